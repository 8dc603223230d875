/*
 * Routes the opening, waiting on and ending of a process through one swappable table of function
 * pointers, held in an atomic pointer whose null stands for the system's own.
 */
#include "policy/ProcessCalls.h"

#include <atomic>

namespace {

HANDLE systemOpen(DWORD access, DWORD pid) { return OpenProcess(access, FALSE, pid); }
DWORD systemWait(HANDLE process, DWORD timeoutMs) { return WaitForSingleObject(process, timeoutMs); }
BOOL systemTerminate(HANDLE process, UINT exitCode) { return TerminateProcess(process, exitCode); }

const ProcessCalls kSystemCalls = {&systemOpen, &systemWait, &systemTerminate};

std::atomic<const ProcessCalls*> g_calls{nullptr};

} // namespace

const ProcessCalls& systemProcessCalls() { return kSystemCalls; }

const ProcessCalls& processCalls()
{
    // Loaded once, so a table cleared between the test and the use cannot give a null reference.
    const ProcessCalls* calls = g_calls.load();
    return calls ? *calls : kSystemCalls;
}

void setProcessCalls(const ProcessCalls* calls) { g_calls.store(calls); }
