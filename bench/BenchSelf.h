// Runs this benchmark again in a process of its own, so that each way it
// measures starts from a fresh process (no threads or caches left by the
// way before it).
#ifndef ORVA_BENCH_BENCHSELF_H
#define ORVA_BENCH_BENCHSELF_H

#include <windows.h>

#include <string>

// This program with arguments appended, sharing this console; waits for it
// and returns its exit code (1 when it could not be started).
inline int runSelf(const std::string& arguments)
{
    char self[MAX_PATH] = {0};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string command = std::string("\"") + self + "\" " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info))
        return 1;
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return static_cast<int>(code);
}

#endif
