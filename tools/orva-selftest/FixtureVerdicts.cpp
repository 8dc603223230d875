/*
 * Derives verdicts from a list of events and an ended flag alone, without system calls or state of
 * its own.
 */
#include "FixtureVerdicts.h"

#include "OrvaBlockReason.h"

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
        // Block and audit events keep the default code -1, so without the flag tests an
        // expectedCode of -1 would match them.
        if (!events[i].block && !events[i].audit && events[i].code == expectedCode)
            return static_cast<int>(i);
    }
    return -1;
}

int findAuditEvent(const std::vector<LibraryEvent>& events)
{
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i].audit)
            return static_cast<int>(i);
    }
    return -1;
}

// The order of the tests sets the priority: a program that ended gives EndedInAudit even if a
// block event came too, and a block event outweighs an audit event. Only the first audit event's
// reason is compared.
AuditFate judgeAuditFate(const std::vector<LibraryEvent>& events, bool ended)
{
    if (ended)
        return AuditFate::EndedInAudit;
    if (hasBlockEvent(events))
        return AuditFate::BlockedInAudit;
    const int audit = findAuditEvent(events);
    if (audit < 0)
        return AuditFate::NotReported;
    return events[audit].reason == ORVA_REASON_CLIENT_BLACK_LIST ? AuditFate::Spared : AuditFate::WrongReason;
}
