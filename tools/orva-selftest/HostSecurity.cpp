/*
 * Reads the owner and access list of a file or folder into plain facts, judges whether ordinary
 * users could change it, and words the result. The facts come from a path or from an SDDL string,
 * and both ways end in factsOfDescriptor, so the judgement can also be run without a file.
 * judgeOrdinaryUserAccess takes those facts and securityDetail takes its judgement; both must get
 * the same folder flag, since it selects the rights as well as their names.
 */
#include "HostSecurity.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <vector>

namespace {

// A group's SID in text form, for comparing with what sidText returns, and the name shown in
// reports.
struct OrdinaryGroup {
    const char* sid;
    const char* name;
};

// The groups every interactive user's token holds.
const OrdinaryGroup kOrdinaryGroups[] = {
    {"S-1-1-0", "Everyone"},
    {"S-1-5-32-545", "Users"},
    {"S-1-5-11", "Authenticated Users"},
    {"S-1-5-4", "INTERACTIVE"},
};

// Rights that let a user change what the library reads or runs. Reading,
// running and the attributes are left to anybody.
const unsigned long kWriteData = FILE_WRITE_DATA;         // a folder: add a file
const unsigned long kAppendData = FILE_APPEND_DATA;       // a folder: add a subfolder
// On a folder this right allows its contents to be deleted even where the entries themselves do
// not grant DELETE.
const unsigned long kDeleteChild = FILE_DELETE_CHILD;     // folders only
// kDeleteChild is left out because it has a meaning only for folders; rightsThatMatter adds it for
// them.
const unsigned long kChangingRights = kWriteData | kAppendData | DELETE | WRITE_DAC | WRITE_OWNER;

// Replaces generic rights by the file rights they stand for. GENERIC_WRITE, for example, becomes
// FILE_GENERIC_WRITE, which holds the write and append bits. Without this step an entry with only
// GENERIC_ALL would share no bit with kChangingRights and go unnoticed.
unsigned long mapGenericRights(unsigned long mask)
{
    if (mask & GENERIC_ALL)
        mask |= FILE_ALL_ACCESS;
    if (mask & GENERIC_WRITE)
        mask |= FILE_GENERIC_WRITE;
    if (mask & GENERIC_READ)
        mask |= FILE_GENERIC_READ;
    if (mask & GENERIC_EXECUTE)
        mask |= FILE_GENERIC_EXECUTE;
    return mask & ~(GENERIC_ALL | GENERIC_WRITE | GENERIC_READ | GENERIC_EXECUTE);
}

unsigned long rightsThatMatter(bool folder)
{
    return kChangingRights | (folder ? kDeleteChild : 0);
}

// Memory the system hands out with LocalAlloc, freed with LocalFree.
template <class Pointer>
class LocalMemory
{
public:
    LocalMemory() = default;
    ~LocalMemory()
    {
        if (m_pointer)
            LocalFree(m_pointer);
    }
    // A copy would free the same block a second time.
    LocalMemory(const LocalMemory&) = delete;
    LocalMemory& operator=(const LocalMemory&) = delete;
    // For one call per object: a second would overwrite the pointer without freeing the first
    // block.
    Pointer* receive() { return &m_pointer; }
    Pointer get() const { return m_pointer; }

private:
    Pointer m_pointer = nullptr;
};

// Gives empty text for a null SID or one that cannot be converted; empty text matches no ordinary
// group.
std::string sidText(PSID sid)
{
    LocalMemory<LPSTR> text;
    if (!sid || !ConvertSidToStringSidA(sid, text.receive()))
        return std::string();
    // The text is copied into the returned string before the destructor frees the system's block.
    return text.get();
}

// The owner and the allowed and denied entries of a descriptor.
bool factsOfDescriptor(PSECURITY_DESCRIPTOR descriptor, SecurityFacts& facts)
{
    // The owner and the DACL are pointers into the descriptor, so they are not freed here and must
    // not be used after it is gone.
    PSID owner = nullptr;
    BOOL ownerDefaulted = FALSE;
    if (GetSecurityDescriptorOwner(descriptor, &owner, &ownerDefaulted))
        facts.ownerSid = sidText(owner);
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted))
        return false;
    // A DACL that is absent or null lets everybody do everything, so both count as none. One that
    // is present but has no entries grants nothing, and gives hasDacl true with an empty aces.
    facts.hasDacl = present && dacl;
    facts.aces.clear();
    if (!facts.hasDacl)
        return true;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry))
            return false;
        const ACE_HEADER* header = static_cast<const ACE_HEADER*>(entry);
        // Files carry no object or callback entries; an audit entry is no
        // part of a DACL.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_DENIED_ACE_TYPE)
            continue;
        // Both kinds share this layout.
        const ACCESS_ALLOWED_ACE* ace = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        AceFacts facet;
        facet.allow = header->AceType == ACCESS_ALLOWED_ACE_TYPE;
        // The SID is stored inside the entry, beginning at SidStart, so the address of that field
        // is the address of the SID.
        facet.sid = sidText(const_cast<DWORD*>(&ace->SidStart));
        facet.mask = ace->Mask;
        // Such an entry is only passed on to children and has no effect on the object itself.
        facet.inheritOnly = (header->AceFlags & INHERIT_ONLY_ACE) != 0;
        facet.inherited = (header->AceFlags & INHERITED_ACE) != 0;
        facts.aces.push_back(facet);
    }
    return true;
}

} // namespace

// Returns an empty string, not null, for any other SID, so callers test the first character.
const char* ordinaryGroupName(const std::string& sid)
{
    for (const OrdinaryGroup& group : kOrdinaryGroups)
        if (sid == group.sid)
            return group.name;
    return "";
}

// Judges a user who holds all the ordinary groups at once: decided is shared between them, so an
// entry for one group also settles the rights for the others.
SecurityJudgement judgeOrdinaryUserAccess(const SecurityFacts& facts, bool folder)
{
    SecurityJudgement judgement;
    const unsigned long matter = rightsThatMatter(folder);
    if (!facts.hasDacl) {
        judgement.verdict = SecurityVerdict::NoAccessControl;
        // Without an access list every right that matters is granted, which is recorded as a grant
        // to Everyone.
        judgement.grants.push_back({"S-1-1-0", matter, false});
        return judgement;
    }
    // The system's check: each entry in order decides the rights no entry
    // before it decided.
    unsigned long decided = 0;
    for (const AceFacts& ace : facts.aces) {
        // Entries for other SIDs are skipped, allowing or denying, since an ordinary user need not
        // hold them.
        if (ace.inheritOnly || !*ordinaryGroupName(ace.sid))
            continue;
        // Only rights still open count. If Everyone is first denied DELETE and Users are then
        // allowed DELETE and WRITE_DAC, just WRITE_DAC is granted; with an allowing entry for
        // DELETE first, a later denial changes nothing.
        const unsigned long rights = mapGenericRights(ace.mask) & matter & ~decided;
        decided |= rights;
        if (!ace.allow || rights == 0)
            continue;
        // Several entries for one group are merged into one grant, so the report names the group
        // once; a single inherited entry marks the whole grant as inherited.
        auto same = std::find_if(judgement.grants.begin(), judgement.grants.end(),
                                 [&](const OrdinaryGrant& grant) { return grant.sid == ace.sid; });
        if (same == judgement.grants.end()) {
            judgement.grants.push_back({ace.sid, rights, ace.inherited});
        } else {
            same->rights |= rights;
            same->inherited = same->inherited || ace.inherited;
        }
    }
    if (!judgement.grants.empty())
        judgement.verdict = SecurityVerdict::OrdinaryUsersMayChange;
    else if (*ordinaryGroupName(facts.ownerSid)) {
        // An owner may always change the permissions.
        judgement.verdict = SecurityVerdict::OwnedByOrdinaryUsers;
        // securityDetail reads the owner's name from grants[0], so this verdict must never come
        // without a grant.
        judgement.grants.push_back({facts.ownerSid, WRITE_DAC, false});
    }
    return judgement;
}

// Lists the rights in the table's order: write and delete together read "add files, delete" for a
// folder and "write, delete" for a file. Bits that are not in the table are passed over.
std::string rightsText(unsigned long rights, bool folder)
{
    struct Named {
        unsigned long right;
        const char* file;
        const char* folder;
    } const names[] = {
        {kWriteData, "write", "add files"},
        {kAppendData, "append", "add folders"},
        {DELETE, "delete", "delete"},
        {kDeleteChild, "delete", "delete what it holds"},
        {WRITE_DAC, "change permissions", "change permissions"},
        {WRITE_OWNER, "take ownership", "take ownership"},
    };
    std::string text;
    for (const Named& name : names) {
        if (!(rights & name.right))
            continue;
        text += (text.empty() ? "" : ", ");
        text += folder ? name.folder : name.file;
    }
    return text;
}

std::string securityDetail(const std::string& path, bool folder, const SecurityJudgement& judgement)
{
    switch (judgement.verdict) {
    case SecurityVerdict::Protected:
        return path + ": ordinary users (Everyone, Users, Authenticated Users, INTERACTIVE) may not write, delete or "
                      "change its permissions";
    case SecurityVerdict::NoAccessControl:
        return path + " has no access control list: everybody may change it; give it one that lets Users read" +
               (folder ? " and list it" : " it") + " only";
    case SecurityVerdict::OwnedByOrdinaryUsers:
        return path + " is owned by " + ordinaryGroupName(judgement.grants[0].sid) +
               ", so every user may change its permissions; make Administrators its owner";
    case SecurityVerdict::OrdinaryUsersMayChange:
        // The only verdict that can have several grants is worded below the switch, one clause for
        // each group.
        break;
    }
    std::string detail = path + ":";
    bool inherited = false;
    for (size_t i = 0; i < judgement.grants.size(); ++i) {
        const OrdinaryGrant& grant = judgement.grants[i];
        detail += std::string(i ? ";" : "") + " " + ordinaryGroupName(grant.sid) + " may " +
                  rightsText(grant.rights, folder);
        inherited = inherited || grant.inherited;
    }
    // The length is tested first because size() - 4 would wrap around for a shorter path.
    detail += std::string(": remove those rights so that ordinary users may only read") +
              (folder ? " and list it" : (path.size() > 4 && path.compare(path.size() - 4, 4, ".dll") == 0
                                              ? " and run it"
                                              : " it"));
    // One inherited grant is enough for the hint, since an inherited right cannot be removed on
    // the object alone while it still inherits.
    if (inherited)
        detail += " (they are inherited: change them on the folder above, or stop the inheritance here)";
    return detail;
}

bool securityFactsFromSddl(const std::string& sddl, SecurityFacts& facts)
{
    LocalMemory<PSECURITY_DESCRIPTOR> descriptor;
    // The && keeps factsOfDescriptor from running on a null descriptor when the text cannot be
    // parsed.
    return ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, descriptor.receive(),
                                                                nullptr) &&
           factsOfDescriptor(descriptor.get(), facts);
}

bool securityFactsOfPath(const std::string& path, SecurityFacts& facts, std::string& sddl, unsigned long& error)
{
    LocalMemory<PSECURITY_DESCRIPTOR> descriptor;
    // The function may be declared with a non-const name, so it gets a writable copy, which needs
    // its own terminating zero.
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    const DWORD status = GetNamedSecurityInfoA(name.data(), SE_FILE_OBJECT,
                                               OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                                               nullptr, nullptr, nullptr, descriptor.receive());
    if (status != ERROR_SUCCESS) {
        // GetNamedSecurityInfo returns its error code directly instead of setting it for
        // GetLastError.
        error = status;
        return false;
    }
    if (!factsOfDescriptor(descriptor.get(), facts)) {
        error = GetLastError();
        return false;
    }
    LocalMemory<LPSTR> text;
    // The text is an extra for the report: if the conversion fails, sddl stays empty and the facts
    // still count as read.
    sddl.clear();
    if (ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor.get(), SDDL_REVISION_1,
                                                             OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                                             text.receive(), nullptr))
        sddl = text.get();
    return true;
}
