#include "engine/ProcessUtil.h"

#include "util/WinHandle.h"

#include <windows.h>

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

std::string getProcessImagePath(std::uint32_t pid)
{
    // Without the privilege the lookup simply reaches fewer processes.
    enableDebugPrivilege();
    return processImagePath(pid);
}
