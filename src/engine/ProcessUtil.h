// The image path and file name of the process behind a window, and the debug
// privilege that lets the path lookup open processes of other users.
#ifndef ORVA_ENGINE_PROCESSUTIL_H
#define ORVA_ENGINE_PROCESSUTIL_H

#include <windows.h>

#include <cstdint>
#include <string>

// Enables SeDebugPrivilege in the host's token; true only when the token
// holds the privilege and it is now enabled.
bool enableDebugPrivilege();

// The full Win32 image path of a process (C:\dir\app.exe), or the empty
// string when the process cannot be opened or queried.
std::string getProcessImagePath(std::uint32_t pid);

// The text after the last backslash; empty when there is none.
std::string fileNameFromPath(const std::string& path);

// The process access the path lookup opens a process with.
const DWORD kProcessQueryAccess = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;

// The path of an open process: the full-name query, or the main module's
// file name when that fails or is empty; empty when both fail.
std::string imagePathOfProcess(HANDLE process);

// The two queries the lookup tries in turn, each empty when it fails.
std::string queryFullImageName(HANDLE process);
std::string queryMainModuleFileName(HANDLE process);

#endif
