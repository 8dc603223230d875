// The rule decisions on a process's name and image path, on texts and
// lists only: the software folder key, the list lookups, the folder rules
// and the verdict they add up to. The library's classification and the
// administrators' rule tool both decide here. A program picks its own name
// and may be copied into any folder its user can write, so a name or a
// folder's name exempts only at the place it stands for, judged against the
// system's folders the caller gives (SystemPlaces).
#ifndef ORVA_POLICY_PROCESSRULES_H
#define ORVA_POLICY_PROCESSRULES_H

#include "policy/BlockReason.h"
#include "policy/SystemPlaces.h"
#include "store/OrvaAdDataModel.h"
#include "util/CodePageBytes.h"


#include <string>
#include <vector>

// The blocking modes that have a meaning of their own (the values of
// OrvaBlockType); every other value is black-list mode.
const int kBlockingOffMode = -1;
const int kWhiteListMode = 1;

// What the rules say about one process.
enum class ProcessVerdict {
    BlockingOff,         // mode -1: nothing is judged
    SystemWhiteListed,   // its file name is on the host's white list
    LocalWhiteListed,    // its software folder is a built-in or client white folder, at its place
    NotJudgedYet,        // white-list mode, no windows: left to the window census
    BlockedByWhiteMode,  // white-list mode and not exempt
    BlockedByBlackList,  // an advertisement folder rule or the client black list
    Undecided            // black-list mode, no rule matched: test its windows
};

// Which rule gave the verdict.
enum class DecidingRule {
    None,                 // off, white-list mode or undecided: no single rule
    WhiteListEntry,       // entry: the process name on the white list (in a protected place)
    BuiltinWhiteFolder,   // entry: the built-in folder equal to the key (at the system's folder)
    ClientWhiteListEntry, // entry: the client white-list path with the same key folder
    FolderRuleOfKind,     // key: the folder rule of kind 1 on the path
    FolderRuleName,       // key: the folder rule; entry: the process name it lists
    ClientBlackListEntry  // entry: the client black-list path
};

struct ProcessJudgement {
    ProcessVerdict m_verdict = ProcessVerdict::Undecided;
    DecidingRule m_rule = DecidingRule::None;
    std::string m_key;   // the software folder key or the folder rule's key
    std::string m_entry; // the list entry that decided
};

// The reason a blocking judgement gives; code 0 for any other. The library
// and the administrators' rule tool both tell it from here.
BlockReason blockReasonOf(const ProcessJudgement& judgement);

// A window with an embedded browser blocks its process when a folder of its
// path has a folder rule: the reason, with that rule's key.
BlockReason browserBlockReason(const std::string& folderKey);

// A few words for a reason code, for people: "white-list mode", "folder rule
// of type 1", ...; "" for 0 or an unknown code.
const char* blockReasonName(int code);

// Paths are cut only at backslashes that begin a character and install
// roots and process names are found only where they begin one, by the
// lead bytes of bytes (the system's ANSI code page unless a caller judges
// texts of another).

// A program's software folder: the folder that identifies its installation,
// the first folder after a known install root, else the file's parent
// folder. m_place is the path up to and including that folder, as folded
// pieces (empty with the empty key).
struct SoftwareFolder {
    std::string m_key;
    std::vector<std::string> m_place;
};
SoftwareFolder softwareFolderOf(const std::string& imagePath, const CodePageBytes& bytes = ansiCodePageBytes());

// The key of softwareFolderOf.
std::string softwareFolderKey(const std::string& imagePath, const CodePageBytes& bytes = ansiCodePageBytes());

// True when key is one of the folders that are always white where they
// really are.
bool isBuiltinWhiteFolder(const std::string& key);

// True when key is a built-in white folder and imagePath lies at that
// folder's real place: the system's folder names in the system's folders
// (outside their user-writable folders), the host's folder names right
// inside a program-files or the program-data folder. A folder of the same
// name anywhere else exempts nothing.
bool isBuiltinWhiteFolderAt(const std::string& imagePath, const std::string& key, const SystemPlaces& places,
                            const CodePageBytes& bytes = ansiCodePageBytes());

// A client white-list entry exempts the programs of its own software
// folder: the same key at the same place, so that software installed
// beside the listed program stays exempt and a folder of that name
// elsewhere does not.
bool sharesSoftwareFolder(const SoftwareFolder& program, const SoftwareFolder& entry);

// The position of the entry equal to text, or -1.
int findListEntry(const std::vector<std::string>& list, const std::string& text);

// The position of the first entry whose software folder is program's, or -1.
int findSameSoftwareFolder(const std::vector<std::string>& paths, const SoftwareFolder& program,
                           const CodePageBytes& bytes = ansiCodePageBytes());

// The white list names programs by file name alone, which any program can
// take: a name on it counts only for a program in a place ordinary users
// cannot write (isProtectedPlace). A program installed for one user is
// exempted by its path, on the client white list. The position of the
// entry that exempts the program, or -1.
int findWhiteListedName(const std::vector<std::string>& whiteList, const std::string& processName,
                        const std::string& imagePath, const SystemPlaces& places,
                        const CodePageBytes& bytes = ansiCodePageBytes());

// The same lookups in one of the model's hashed lists, under its lock (see
// OrvaAdDataModel::readAdWhiteList): a hash lookup each, however long the
// list. Each entry's software folder key is computed once and kept with it
// for the system's code page; for the texts of another code page, every
// entry's key is computed afresh. The entries whose key is key, in list
// order (empty when none).
bool listHolds(const TextList& list, const std::string& text);
// Computes the keys the client white list keeps with its entries now (for
// the system's code page), so that the first judgement after a load of a
// long list does not wait for them; from then on an insert keeps its own.
void keepSoftwareFolderKeys(const OrvaAdDataModel& model);
std::vector<std::string> entriesOfSoftwareFolder(const TextList& paths, const std::string& key,
                                                 const CodePageBytes& bytes = ansiCodePageBytes());
// The first entry of paths that shares program's software folder (the same
// key at the same place), found among the entries of its key by hash; empty
// when none.
std::string sameSoftwareFolderIn(const TextList& paths, const SoftwareFolder& program,
                                 const CodePageBytes& bytes = ansiCodePageBytes());

struct FolderRuleMatch {
    bool m_matched = false;
    bool m_byKind = false; // kind 1 (or any folder asked for), not a listed name
    std::string m_key;
};

// The first folder of the path (drive first, then from the root down) that
// is a key of rules and, unless anyFolder is set, whose rule covers the
// process (kind 1, or the name is listed). The path's last piece, when it
// is the process's own name, is the file and no folder.
FolderRuleMatch findAdFolderRule(const OrvaAdDataList& rules, const std::string& processName,
                                 const std::string& imagePath, bool anyFolder,
                                 const CodePageBytes& bytes = ansiCodePageBytes());

// The whole judgement of a process against model, in the order the library
// applies: blocking off, white list, local white list, white-list mode,
// folder rules, client black list. Reads each list in place, under its
// lock, with hash lookups: its cost does not grow with the lists. places
// are the system's folders, which decide where a name or a folder's name
// exempts.
ProcessJudgement judgeProcessRules(const OrvaAdDataModel& model, const std::string& processName,
                                   const std::string& imagePath, bool hasWindows, const SystemPlaces& places,
                                   const CodePageBytes& bytes = ansiCodePageBytes());

// The judgement of a program by both of its paths: startedPath, the one it
// was started through (and named by), and filePath, the one of the file it
// runs from as the system resolves it (links and substituted drives
// followed; empty when unknown). A black rule on either path blocks it; else
// an exemption of either path exempts it (only an administrator can put a
// link in the places that exempt); else it goes as its started path. The
// file's judgement goes by the file's own name.
ProcessJudgement judgeProcessPaths(const OrvaAdDataModel& model, const std::string& processName,
                                   const std::string& startedPath, const std::string& filePath, bool hasWindows,
                                   const SystemPlaces& places, const CodePageBytes& bytes = ansiCodePageBytes());

#endif
