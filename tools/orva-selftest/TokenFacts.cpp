/*
 * Reads facts from the process's own access token and turns them into short words for the report.
 * Each query opens the token anew and copies one class of information into a byte buffer, so no
 * state is kept between calls. An empty buffer stands for any failure, and the public functions
 * check the buffer's size before casting it, answering "unknown" when it is too small.
 */
#include "TokenFacts.h"

#include "util/WinHandle.h"

#include <vector>

namespace {

// The result of opening is not reported here; the caller tests the handle instead.
UniqueHandle ownToken()
{
    UniqueHandle token;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.receive());
    return token;
}

// The token's information of one class; empty when it cannot be read.
std::vector<unsigned char> tokenInformation(TOKEN_INFORMATION_CLASS kind)
{
    std::vector<unsigned char> bytes;
    const UniqueHandle token = ownToken();
    if (!token)
        return bytes;
    DWORD size = 0;
    // With no buffer this call is expected to fail; it serves only to learn the size needed, which
    // varies with the number of privileges and the length of the SID.
    GetTokenInformation(token.get(), kind, nullptr, 0, &size);
    if (size == 0)
        return bytes;
    bytes.resize(size);
    if (!GetTokenInformation(token.get(), kind, bytes.data(), size, &size))
        bytes.clear();
    return bytes;
}

} // namespace

std::string elevationState()
{
    const std::vector<unsigned char> bytes = tokenInformation(TokenElevation);
    if (bytes.size() < sizeof(TOKEN_ELEVATION))
        return "unknown";
    return reinterpret_cast<const TOKEN_ELEVATION*>(bytes.data())->TokenIsElevated ? "yes" : "no";
}

std::string integrityLevelName(unsigned long rid)
{
    switch (rid) {
    case SECURITY_MANDATORY_UNTRUSTED_RID: return "untrusted";
    case SECURITY_MANDATORY_LOW_RID: return "low";
    case SECURITY_MANDATORY_MEDIUM_RID: return "medium";
    // Medium is 0x2000, so this case matches 0x2100. A level between the named ones, such as
    // 0x2200, falls through to the default and prints as "8704".
    case SECURITY_MANDATORY_MEDIUM_RID + 0x100: return "medium-plus";
    case SECURITY_MANDATORY_HIGH_RID: return "high";
    case SECURITY_MANDATORY_SYSTEM_RID: return "system";
    default: return std::to_string(rid);
    }
}

std::string integrityLevel()
{
    const std::vector<unsigned char> bytes = tokenInformation(TokenIntegrityLevel);
    if (bytes.size() < sizeof(TOKEN_MANDATORY_LABEL))
        return "unknown";
    // The SID pointer leads into bytes, so the buffer must outlive every use of it.
    PSID sid = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(bytes.data())->Label.Sid;
    if (!sid || !IsValidSid(sid) || *GetSidSubAuthorityCount(sid) == 0)
        return "unknown";
    // The level is the SID's last part: S-1-16-12288 has one sub-authority, so index 0 gives
    // 12288, which is "high". A count of zero was ruled out above, since count - 1 would wrap
    // round.
    return integrityLevelName(*GetSidSubAuthority(sid, *GetSidSubAuthorityCount(sid) - 1));
}

std::string debugPrivilegeState()
{
    // The system assigns a privilege's LUID at run time, so it is looked up by name rather than
    // written as a constant.
    LUID debug;
    if (!LookupPrivilegeValueA(nullptr, "SeDebugPrivilege", &debug))
        return "unknown";
    const std::vector<unsigned char> bytes = tokenInformation(TokenPrivileges);
    if (bytes.size() < sizeof(DWORD))
        return "unknown";
    const TOKEN_PRIVILEGES* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(bytes.data());
    for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
        const LUID_AND_ATTRIBUTES& entry = privileges->Privileges[i];
        if (entry.Luid.LowPart == debug.LowPart && entry.Luid.HighPart == debug.HighPart)
            return (entry.Attributes & SE_PRIVILEGE_ENABLED) ? "enabled" : "held but not enabled";
    }
    return "not held";
}
