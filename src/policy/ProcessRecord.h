// One process as the judging code sees it, and one census of the desktop.
#ifndef ORVA_POLICY_PROCESSRECORD_H
#define ORVA_POLICY_PROCESSRECORD_H

#include "policy/BlockReason.h"

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ProcessRecord {
    std::vector<HWND> m_windows; // new qualifying top-level windows, census order; empty for a watcher report
    std::uint32_t m_pid = 0;
    std::string m_name;          // image file name
    std::string m_path;          // full image path (watcher: first quoted part of the command line)
    BlockReason m_reason;        // set by the judgement that blocks it
};

// Process id to record, iterated in ascending process id.
typedef std::map<std::uint32_t, ProcessRecord> WindowSnapshot;

#endif
