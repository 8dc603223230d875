#include "FixtureVerdicts.h"

namespace {

bool hasBlockEvent(const std::vector<LibraryEvent>& events)
{
    for (const LibraryEvent& event : events) {
        if (event.block)
            return true;
    }
    return false;
}

} // namespace

ProgramFate judgeProgramFate(const std::vector<LibraryEvent>& events, bool ended)
{
    const bool block = hasBlockEvent(events);
    if (block)
        return ended ? ProgramFate::Blocked : ProgramFate::BlockedButRunning;
    return ended ? ProgramFate::EndedWithoutBlock : ProgramFate::Running;
}

int findSuspectEvent(const std::vector<LibraryEvent>& events, int expectedCode)
{
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (!events[i].block && events[i].code == expectedCode)
            return static_cast<int>(i);
    }
    return -1;
}
