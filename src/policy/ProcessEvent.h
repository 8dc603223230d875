// One started process as the process-creation watcher reports it.
#ifndef ORVA_POLICY_PROCESSEVENT_H
#define ORVA_POLICY_PROCESSEVENT_H

#include <cstdint>
#include <string>

struct ProcessEvent {
    std::uint32_t m_pid = 0;
    std::string m_name; // file name as reported, letter case unchanged
    std::string m_path; // full image path of the started program, or empty
};

// The full image path of a running process, found by its id; empty when the
// process cannot be opened (it may have ended already).
typedef std::string (*ImagePathLookup)(std::uint32_t pid);

#endif
