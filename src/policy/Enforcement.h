// Carrying out a block: close requests to a process's windows, a second's
// wait, the end of the process if its first window stays, and the host's
// block event.
#ifndef ORVA_POLICY_ENFORCEMENT_H
#define ORVA_POLICY_ENFORCEMENT_H

#include "policy/ProcessRecord.h"

#include "OrvaAdBlock.h"

#include <cstdint>

void enforceBlock(const ProcessRecord& record, const OrvaBlockEvent& blockEvent);

// Ends the process; a process that cannot be opened or ended is left alone.
void terminateProcessById(std::uint32_t pid);

// Whether the process must be ended after its windows were asked to close:
// with no windows there was nothing to close; otherwise only while the first
// window is still visible.
bool processOutlivedCloseRequests(bool hadWindows, bool firstWindowVisible);

#endif
