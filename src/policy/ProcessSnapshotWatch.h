// Watching process creation without WMI: the process list is compared with
// the one taken a second before, and each process that is new in it is
// reported with its id, its file name and the full path of its image.
#ifndef ORVA_POLICY_PROCESSSNAPSHOTWATCH_H
#define ORVA_POLICY_PROCESSSNAPSHOTWATCH_H

#include "util/ProcessImage.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ProcessMonitor;

// One entry of a process list.
struct RunningProcess {
    std::uint32_t m_pid = 0;
    std::string m_name; // image file name, as the process list gives it
    std::uint32_t m_parentPid = 0; // the process that started it (the id may be stale)
};

typedef std::vector<RunningProcess> ProcessList;

// The entries of current that previous does not hold, in current's order.
// An entry counts as the same process only with the same id and name, so an
// id that a new program took over from an ended one within the period is
// still seen.
ProcessList startedSince(const ProcessList& previous, const ProcessList& current);

// Replaces list by the system's process list, in one system call; false
// when it cannot be taken.
bool takeProcessList(ProcessList& list);

struct SnapshotWatchOptions {
    DWORD periodMs = 1000;
    std::function<bool(ProcessList&)> takeList;          // takeProcessList when empty
    std::function<std::string(std::uint32_t)> imagePath; // processImagePath when empty
    std::function<void(DWORD)> pause;                    // Sleep when empty
    std::function<bool()> keepRunning;                   // for ever when empty
    // Called once, after the first list was asked for (the baseline).
    std::function<void()> onBaseline;
};

// Takes a baseline list, then once a period a new list, and reports each
// process that is new in it through monitor. A list that cannot be taken
// changes nothing: the last one taken stays the comparison.
void watchProcessSnapshots(const ProcessMonitor& monitor, const SnapshotWatchOptions& options = SnapshotWatchOptions());

#endif
