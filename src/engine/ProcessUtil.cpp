#ifndef PSAPI_VERSION
#define PSAPI_VERSION 2 // K32GetModuleFileNameExA from kernel32
#endif
#include "engine/ProcessUtil.h"

#include "util/WinHandle.h"

#include <psapi.h>

#include <cstring>

namespace {

const DWORD kPathBufferSize = MAX_PATH;

} // namespace

bool enableDebugPrivilege()
{
    UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, token.receive()))
        return false;
    LUID debugPrivilege;
    if (!LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &debugPrivilege))
        return false;
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Luid = debugPrivilege;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    // The call succeeds even when the token lacks the privilege; only the
    // last error (ERROR_NOT_ALL_ASSIGNED) tells.
    const BOOL adjusted = AdjustTokenPrivileges(token.get(), FALSE, &privileges, sizeof privileges, nullptr, nullptr);
    return adjusted && GetLastError() == ERROR_SUCCESS;
}

std::string queryFullImageName(HANDLE process)
{
    char buffer[kPathBufferSize] = {0};
    DWORD size = kPathBufferSize;
    if (!QueryFullProcessImageNameA(process, 0, buffer, &size))
        return std::string();
    return std::string(buffer, size < kPathBufferSize ? size : kPathBufferSize);
}

std::string queryMainModuleFileName(HANDLE process)
{
    char buffer[kPathBufferSize] = {0};
    if (!K32GetModuleFileNameExA(process, nullptr, buffer, kPathBufferSize))
        return std::string();
    // A path that fills the buffer may come back without its terminating zero.
    const void* end = std::memchr(buffer, 0, kPathBufferSize);
    return std::string(buffer, end ? static_cast<const char*>(end) - buffer : kPathBufferSize);
}

std::string getProcessImagePath(std::uint32_t pid)
{
    // Without the privilege the lookup simply reaches fewer processes.
    enableDebugPrivilege();
    UniqueHandle process(OpenProcess(kProcessQueryAccess, FALSE, pid));
    if (!process)
        return std::string();
    return imagePathOfProcess(process.get());
}

std::string imagePathOfProcess(HANDLE process)
{
    std::string path = queryFullImageName(process);
    if (path.empty())
        path = queryMainModuleFileName(process);
    return path;
}

std::string fileNameFromPath(const std::string& path)
{
    const std::string::size_type slash = path.rfind('\\');
    if (slash == std::string::npos)
        return std::string();
    return path.substr(slash + 1);
}
