// The one way a process's image path is looked up: by the census, its
// memory of processes, the process-creation watcher and its fallback, so
// that they all judge a process by the same path.
#ifndef ORVA_UTIL_PROCESSIMAGE_H
#define ORVA_UTIL_PROCESSIMAGE_H

#include <windows.h>

#include <cstdint>
#include <string>

// The access a process is opened with for its image name: granted for more
// processes (protected ones, other users') than the query and memory-read
// rights the module-name query needs.
const DWORD kProcessLimitedAccess = PROCESS_QUERY_LIMITED_INFORMATION;
// The access the module-name query needs.
const DWORD kProcessQueryAccess = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;

// The full Win32 image path of a process (C:\dir\app.exe), or the empty
// string when the process cannot be opened or queried (it may have ended).
std::string processImagePath(std::uint32_t pid);

// The path of an open process: the full-name query, or the main module's
// file name when that fails or is empty; empty when both fail. A handle
// without memory-read rights gets them for the module-name query from a
// second handle, opened while this one keeps the process's id its own.
std::string imagePathOfProcess(HANDLE process);

// The two queries the lookup tries in turn, each empty when it fails. Both
// take paths longer than MAX_PATH, which exist.
std::string queryFullImageName(HANDLE process);
std::string queryMainModuleFileName(HANDLE process);

#endif
