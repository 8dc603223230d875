/*
 * Collects the facts that tell one report from another: computer, user, time, and the version and
 * SHA-256 of the library. gatherRunIdentity asks the system for each and carries on when one
 * cannot be had, leaving that text empty. Only the library's two facts also leave a reason, in
 * libraryProblem. The two formatting functions take plain numbers and ask the system nothing.
 */
#include "RunIdentity.h"

#include "Sha256.h"

#include "OrvaVersion.h"

#include <windows.h>

#define SECURITY_WIN32
#include <security.h>

#include <cstdio>
#include <vector>

namespace {

std::string computerName()
{
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {0};
    DWORD length = sizeof name;
    return GetComputerNameA(name, &length) ? std::string(name, length) : std::string();
}

// The account as the domain knows it; where that form is not given (some
// systems do not answer it for a local account), the bare user name.
std::string userName()
{
    char name[512] = {0};
    ULONG length = sizeof name;
    // On success length no longer counts the terminating null, so it is the length of the text.
    if (GetUserNameExA(NameSamCompatible, name, &length))
        return std::string(name, length);
    DWORD plainLength = sizeof name;
    // GetUserNameA does count the terminating null in its length, so the text is taken up to the
    // null instead.
    return GetUserNameA(name, &plainLength) ? std::string(name) : std::string();
}

std::string utcNow()
{
    SYSTEMTIME now;
    GetSystemTime(&now);
    return utcTimeText(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
}

// The file version of the version resource's fixed part; false when the
// file has no version resource.
bool readFileVersion(const std::string& path, std::string& version, unsigned long& error)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) {
        error = GetLastError();
        return false;
    }
    std::vector<char> data(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedLength = 0;
    if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data()) ||
        !VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &fixedLength) || !fixed ||
        fixedLength < sizeof *fixed) {
        error = GetLastError();
        return false;
    }
    // fixed points into data, so the version must be made into text before data goes.
    version = fileVersionText(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    return true;
}

} // namespace

std::string fileVersionText(unsigned long versionMs, unsigned long versionLs)
{
    return std::to_string(versionMs >> 16) + "." + std::to_string(versionMs & 0xffff) + "." +
           std::to_string(versionLs >> 16) + "." + std::to_string(versionLs & 0xffff);
}

// Every field is padded with zeros to a fixed width, so times with four-digit years sort as text:
// 2026, 1, 5, 3, 7, 9 gives "2026-01-05T03:07:09Z". The caller must pass UTC, since the Z is added
// regardless.
std::string utcTimeText(int year, int month, int day, int hour, int minute, int second)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", year, month, day, hour, minute, second);
    return text;
}

RunIdentity gatherRunIdentity(const std::string& libraryPath)
{
    RunIdentity identity;
    identity.computer = computerName();
    identity.user = userName();
    identity.timeUtc = utcNow();
    identity.libraryPath = libraryPath;
    identity.selftestVersion = ORVA_VERSION_TEXT;
    unsigned long error = 0;
    if (!readFileVersion(libraryPath, identity.libraryVersion, error))
        identity.libraryProblem = "no file version (error " + std::to_string(error) + ")";
    // The hash is tried even when the version failed, and its reason is appended after "; " so
    // that both are kept.
    if (!fileSha256Hex(libraryPath, identity.librarySha256, error))
        identity.libraryProblem += std::string(identity.libraryProblem.empty() ? "" : "; ") +
                                   "cannot be read for its SHA-256 (error " + std::to_string(error) + ")";
    return identity;
}
