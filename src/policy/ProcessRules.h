// The rule decisions on a process's name and image path, on texts and
// lists only: the software folder key, the list lookups, the folder rules
// and the verdict they add up to. The library's classification and the
// administrators' rule tool both decide here.
#ifndef ORVA_POLICY_PROCESSRULES_H
#define ORVA_POLICY_PROCESSRULES_H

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
    LocalWhiteListed,    // its software folder is a built-in or client white folder
    NotJudgedYet,        // white-list mode, no windows: left to the window census
    BlockedByWhiteMode,  // white-list mode and not exempt
    BlockedByBlackList,  // an advertisement folder rule or the client black list
    Undecided            // black-list mode, no rule matched: test its windows
};

// Which rule gave the verdict.
enum class DecidingRule {
    None,                 // off, white-list mode or undecided: no single rule
    WhiteListEntry,       // entry: the process name on the white list
    BuiltinWhiteFolder,   // entry: the built-in folder equal to the key
    ClientWhiteListEntry, // entry: the client white-list path with the same key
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

// Paths are cut only at backslashes that begin a character and install
// roots and process names are found only where they begin one, by the
// lead bytes of bytes (the system's ANSI code page unless a caller judges
// texts of another).

// The folder that identifies a program's installation: the first folder
// after a known install root, else the file's parent folder.
std::string softwareFolderKey(const std::string& imagePath, const CodePageBytes& bytes = ansiCodePageBytes());

// True when key is one of the folders that are always white.
bool isBuiltinWhiteFolder(const std::string& key);

// The position of the entry equal to text, or -1.
int findListEntry(const std::vector<std::string>& list, const std::string& text);

// The position of the first entry whose software folder key is key, or -1.
int findSameSoftwareFolder(const std::vector<std::string>& paths, const std::string& key,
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

struct FolderRuleMatch {
    bool m_matched = false;
    bool m_byKind = false; // kind 1 (or any folder asked for), not a listed name
    std::string m_key;
};

// The first folder of the path (drive first, then from the root down) that
// is a key of rules and, unless anyFolder is set, whose rule covers the
// process (kind 1, or the name is listed). The process name is cut out of
// the path before it is split, also where it is part of a folder's name.
FolderRuleMatch findAdFolderRule(const OrvaAdDataList& rules, const std::string& processName,
                                 const std::string& imagePath, bool anyFolder,
                                 const CodePageBytes& bytes = ansiCodePageBytes());

// The whole judgement of a process against model, in the order the library
// applies: blocking off, white list, local white list, white-list mode,
// folder rules, client black list. Reads each list in place, under its
// lock, with hash lookups: its cost does not grow with the lists.
ProcessJudgement judgeProcessRules(const OrvaAdDataModel& model, const std::string& processName,
                                   const std::string& imagePath, bool hasWindows,
                                   const CodePageBytes& bytes = ansiCodePageBytes());

#endif
