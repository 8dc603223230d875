// One started process as the process-creation watcher reports it.
#ifndef ORVA_POLICY_PROCESSEVENT_H
#define ORVA_POLICY_PROCESSEVENT_H

#include <cstdint>
#include <string>

struct ProcessEvent {
    std::uint32_t m_pid = 0;
    std::string m_name; // file name as reported, letter case unchanged
    std::string m_path; // first quoted part of the command line, or empty
};

#endif
