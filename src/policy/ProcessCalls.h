// The system calls that end a process: opening it, waiting on it and ending
// it. The system's own unless a test sets others, so that a table can make an
// end fail (which it never does under Wine) and see the order of the calls.
#ifndef ORVA_POLICY_PROCESSCALLS_H
#define ORVA_POLICY_PROCESSCALLS_H

#include <windows.h>

struct ProcessCalls {
    // As OpenProcess: a handle, or null with the error in GetLastError.
    HANDLE (*open)(DWORD access, DWORD pid);
    // As WaitForSingleObject on a process handle.
    DWORD (*wait)(HANDLE process, DWORD timeoutMs);
    // As TerminateProcess: FALSE with the error in GetLastError.
    BOOL (*terminate)(HANDLE process, UINT exitCode);
};

const ProcessCalls& systemProcessCalls();

// The calls the sweeps use; calls (null for the system's) must outlive every
// sweep that runs meanwhile.
const ProcessCalls& processCalls();
void setProcessCalls(const ProcessCalls* calls);

#endif
