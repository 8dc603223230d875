// Whether ordinary users (the groups every student's token holds: Everyone,
// Users, Authenticated Users, INTERACTIVE) may change a file or folder of
// the host: write it, delete it or change its permissions. A student who
// can write the rule file can turn blocking off. The decision is made over
// a security descriptor's facts; reading them from a path or from SDDL is
// apart from it.
#ifndef ORVA_SELFTEST_HOSTSECURITY_H
#define ORVA_SELFTEST_HOSTSECURITY_H

#include <string>
#include <vector>

// One access-control entry of a DACL, in its order.
struct AceFacts {
    bool allow = true;        // an allowed entry; false: a denied one
    std::string sid;          // "S-1-5-32-545"
    unsigned long mask = 0;   // as written, generic rights included
    bool inheritOnly = false; // for what the folder holds, not the folder itself
    bool inherited = false;   // comes from the folder above
};

struct SecurityFacts {
    bool hasDacl = true; // false: no DACL at all, which lets everybody do everything
    std::string ownerSid;
    std::vector<AceFacts> aces;
};

enum class SecurityVerdict {
    Protected,             // no ordinary user may write, delete or change permissions
    NoAccessControl,       // no DACL: everybody may do everything
    OwnedByOrdinaryUsers,  // the owner is such a group, which may always change permissions
    OrdinaryUsersMayChange // an allowed entry gives such a group one of those rights
};

// The rights an ordinary user holds, and which group's entry gave each.
struct OrdinaryGrant {
    std::string sid;
    unsigned long rights = 0; // of the rights that matter
    bool inherited = false;
};

struct SecurityJudgement {
    SecurityVerdict verdict = SecurityVerdict::Protected;
    std::vector<OrdinaryGrant> grants;
};

// As the system's access check over a token holding the four groups: the
// entries in their order, a denied right staying denied, generic rights
// mapped as for files. For a folder, deleting what it holds counts too.
SecurityJudgement judgeOrdinaryUserAccess(const SecurityFacts& facts, bool folder);

// "Users", "Everyone", ...; "" for another SID.
const char* ordinaryGroupName(const std::string& sid);

// "write, delete, change permissions".
std::string rightsText(unsigned long rights, bool folder);

// The sentence of a check: what was found and, when it is not protected,
// which group may do what and what to change.
std::string securityDetail(const std::string& path, bool folder, const SecurityJudgement& judgement);

// The facts of a security descriptor given in SDDL, as the tests and an
// administrator write them; false when the text is no descriptor.
bool securityFactsFromSddl(const std::string& sddl, SecurityFacts& facts);

// The owner and DACL of a file or folder, and the same in SDDL (what was
// found, for the report); false with the system's error.
bool securityFactsOfPath(const std::string& path, SecurityFacts& facts, std::string& sddl, unsigned long& error);

#endif
