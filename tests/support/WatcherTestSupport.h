// What the watcher tests share: a handler that records what it is given,
// and readable comparisons of reports.
#ifndef ORVA_TESTS_WATCHERTESTSUPPORT_H
#define ORVA_TESTS_WATCHERTESTSUPPORT_H

#include "policy/ProcessEvent.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

inline bool operator==(const ProcessEvent& a, const ProcessEvent& b)
{
    return a.m_pid == b.m_pid && a.m_name == b.m_name && a.m_path == b.m_path;
}

inline void PrintTo(const ProcessEvent& event, std::ostream* out)
{
    *out << "{" << event.m_pid << ", \"" << event.m_name << "\", \"" << event.m_path << "\"}";
}

inline ProcessEvent processEvent(std::uint32_t pid, const std::string& name, const std::string& path)
{
    ProcessEvent event;
    event.m_pid = pid;
    event.m_name = name;
    event.m_path = path;
    return event;
}

// The context of recordEvent.
struct EventRecorder {
    std::vector<ProcessEvent> events;
    std::function<void(const ProcessEvent&)> onEvent; // runs inside the handler
};

// A watcher handler: appends the event to the EventRecorder in context.
inline void recordEvent(ProcessEvent event, void* context)
{
    EventRecorder* recorder = static_cast<EventRecorder*>(context);
    recorder->events.push_back(event);
    if (recorder->onEvent)
        recorder->onEvent(event);
}

#endif
