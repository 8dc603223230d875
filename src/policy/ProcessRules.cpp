/*
 * Judges a program by its name and image path against the model's lists and tells which rule
 * decided. The path is folded to lower case and cut into a software folder, a key plus the place
 * it stands in; white lists are asked before the mode and the black lists, so an exemption wins
 * within one path. judgeProcessPaths runs that judgement for up to two paths of one process and
 * merges the results, and blockReasonOf turns a blocking judgement into the reason the host is
 * given.
 */
#include "policy/ProcessRules.h"

#include "util/CharacterText.h"
#include "util/PathText.h"
#include "util/TextUtil.h"

#include <algorithm>

namespace {

// Where installed software lives; the folder right after the first marker
// found names the program.
const char* const installRootMarkers[] = {
    ":\\programdata\\",
    ":\\windows\\",
    ":\\program files\\",
    ":\\program files (x86)\\",
    "\\appdata\\local\\",
    "\\appdata\\locallow\\",
    "\\appdata\\roaming\\",
};

// The system's folders: white only inside the system's real folders.
const char* const builtinSystemFolders[] = {"windows", "system", "system32", "syswow64"};
// The host's own installation folders: white only where software is
// installed for every user.
const char* const builtinHostFolders[] = {"qrn_client", "lumenor edu", "wodrel"};

// The array's size is deduced, so a table can grow without a count to keep in step. The comparison
// is exact: text must be in lower case already.
template <size_t N>
bool isOneOf(const char* const (&names)[N], const std::string& text)
{
    for (const char* name : names)
        if (text == name)
            return true;
    return false;
}

// The folder pieces of path up to and including the one at index key.
std::vector<std::string> placeUpTo(const std::vector<std::string>& pieces, std::size_t key)
{
    // The end is one past key, so key must be a valid index: "c:", "tools", "a.exe" with key 1
    // gives "c:", "tools".
    return std::vector<std::string>(pieces.begin(), pieces.begin() + key + 1);
}

ProcessJudgement decided(ProcessVerdict verdict, DecidingRule rule = DecidingRule::None,
                         const std::string& key = std::string(), const std::string& entry = std::string())
{
    ProcessJudgement judgement;
    judgement.m_verdict = verdict;
    judgement.m_rule = rule;
    judgement.m_key = key;
    judgement.m_entry = entry;
    return judgement;
}

} // namespace

// Gives the folder that names a program. "C:\Program Files\Foo\bin\a.exe" has the key "foo" and
// the place "c:", "program files", "foo"; "D:\Games\Foo\a.exe" holds no marker and takes its
// parent folder, also "foo", but in another place.
SoftwareFolder softwareFolderOf(const std::string& imagePath, const CodePageBytes& bytes)
{
    const std::string folded = toLowerAscii(imagePath);
    std::string::size_type restAt = 0;
    bool markerFound = false;
    // Markers are tried in the table's order, not by where they stand in the path: below
    // "c:\windows\system32\" a later "\appdata\local\" is not considered, as ":\windows\" comes
    // first.
    for (const char* marker : installRootMarkers) {
        const std::string::size_type at = findAtCharacter(folded, marker, bytes);
        if (at != std::string::npos) {
            restAt = at + std::char_traits<char>::length(marker);
            markerFound = true;
            break;
        }
    }
    // Not the splitters of util/PathText.h: the key is one folder's name
    // counted from the install root, so the path is cut into all of its
    // folders (empty pieces dropped, as a doubled backslash gives them).
    SoftwareFolder folder;
    const std::vector<std::string> rest = splitString(folded.substr(restAt), "\\", bytes);
    // Two pieces mean a folder with something below it. "c:\windows\notepad.exe" leaves one piece,
    // so it falls through to the parent folder and gets the key "windows". The flag is needed
    // because without a marker the rest is the whole path.
    if (rest.size() >= 2 && markerFound) {
        // The install root's pieces, then its first folder: the marker ends
        // in a backslash, so the root splits into whole pieces.
        folder.m_place = splitString(folded.substr(0, restAt), "\\", bytes);
        folder.m_place.push_back(rest.front());
        folder.m_key = rest.front();
        return folder;
    }
    // No marker, or one piece after it: the parent folder of the whole path.
    const std::vector<std::string> parts = splitString(folded, "\\", bytes);
    // A bare file name or an empty path has no parent folder; key and place stay empty.
    if (parts.size() < 2)
        return folder;
    folder.m_place = placeUpTo(parts, parts.size() - 2);
    folder.m_key = folder.m_place.back();
    return folder;
}

std::string softwareFolderKey(const std::string& imagePath, const CodePageBytes& bytes)
{
    return softwareFolderOf(imagePath, bytes).m_key;
}

// Goes by the name alone, wherever the folder lies; isBuiltinWhiteFolderAt adds the test of the
// place.
bool isBuiltinWhiteFolder(const std::string& key)
{
    return isOneOf(builtinSystemFolders, key) || isOneOf(builtinHostFolders, key);
}

// The key must be the one softwareFolderOf gives for the same path. A system name is settled by
// the place alone and never goes on to the host's folders.
bool isBuiltinWhiteFolderAt(const std::string& imagePath, const std::string& key, const SystemPlaces& places,
                            const CodePageBytes& bytes)
{
    if (isOneOf(builtinSystemFolders, key))
        return judgePlace(imagePath, places, bytes) == PlaceKind::SystemFolder;
    return isOneOf(builtinHostFolders, key) && isInstalledFolder(imagePath, key, places, bytes);
}

// The key alone is not enough: "foo" under "c:\program files" and "foo" under "d:\games" are
// different software. The key is compared first, which spares most comparisons of the places.
bool sharesSoftwareFolder(const SoftwareFolder& program, const SoftwareFolder& entry)
{
    return program.m_key == entry.m_key && program.m_place == entry.m_place;
}

// Index of the first equal entry, or -1. Letter case counts, so callers pass folded text.
int findListEntry(const std::vector<std::string>& list, const std::string& text)
{
    const auto at = std::find(list.begin(), list.end(), text);
    return at == list.end() ? -1 : static_cast<int>(at - list.begin());
}

// Each entry's folder is worked out afresh, so the cost grows with the list. Entries may be in any
// letter case, since softwareFolderOf folds them.
int findSameSoftwareFolder(const std::vector<std::string>& paths, const SoftwareFolder& program,
                           const CodePageBytes& bytes)
{
    const auto at = std::find_if(paths.begin(), paths.end(), [&](const std::string& entry) {
        return sharesSoftwareFolder(program, softwareFolderOf(entry, bytes));
    });
    return at == paths.end() ? -1 : static_cast<int>(at - paths.begin());
}

// A listed name counts only in a protected place; otherwise the result is -1, as for a name not
// listed. Only processName is folded here, so the entries must be in lower case.
int findWhiteListedName(const std::vector<std::string>& whiteList, const std::string& processName,
                        const std::string& imagePath, const SystemPlaces& places, const CodePageBytes& bytes)
{
    const int entry = findListEntry(whiteList, toLowerAscii(processName));
    return entry >= 0 && isProtectedPlace(imagePath, places, bytes) ? entry : -1;
}

namespace {

// The key function the lists keep keys of: the system's code page.
std::string ansiSoftwareFolderKey(const std::string& path) { return softwareFolderKey(path); }

} // namespace

bool listHolds(const TextList& list, const std::string& text) { return list.contains(text); }

void keepSoftwareFolderKeys(const OrvaAdDataModel& model)
{
    // The answer for the empty key is dropped; the call is made for the keys the list keeps, with
    // the same key function that entriesOfSoftwareFolder asks with.
    model.readClientWhiteList(
        [](const TextList& paths) { return paths.firstWithKey(std::string(), &ansiSoftwareFolderKey); });
}

std::vector<std::string> entriesOfSoftwareFolder(const TextList& paths, const std::string& key,
                                                 const CodePageBytes& bytes)
{
    std::vector<std::string> entries;
    // The kept keys were made with the system's code page, so they serve only when bytes is that
    // very object. Any other table, compared by address, takes the scan below, which works out
    // each key with bytes.
    if (&bytes == &ansiCodePageBytes()) {
        for (const std::string* entry : paths.allWithKey(key, &ansiSoftwareFolderKey))
            entries.push_back(*entry);
        return entries;
    }
    for (const std::string& entry : paths)
        if (softwareFolderKey(entry, bytes) == key)
            entries.push_back(entry);
    return entries;
}

// Narrows by key first and then compares places. The entry is returned as a copy, so it can leave
// the model's read call; empty means none was found.
std::string sameSoftwareFolderIn(const TextList& paths, const SoftwareFolder& program, const CodePageBytes& bytes)
{
    // The entries of the key are few; each one's place is worked out here.
    for (const std::string& entry : entriesOfSoftwareFolder(paths, program.m_key, bytes))
        if (sharesSoftwareFolder(program, softwareFolderOf(entry, bytes)))
            return entry;
    return std::string();
}

// Folders are tried from the drive inwards and the first rule that applies wins; a rule found that
// does not apply leaves the search running. With anyFolder set, a listed folder is enough,
// whatever its type or names, and the match counts as by kind.
FolderRuleMatch findAdFolderRule(const OrvaAdDataList& rules, const std::string& processName,
                                 const std::string& imagePath, bool anyFolder, const CodePageBytes& bytes)
{
    FolderRuleMatch match;
    if (rules.empty())
        return match;
    const std::string name = toLowerAscii(processName);
    // For "c:\foo\a.exe" and the name "a.exe" the folders are "c:" and "foo". A last piece that
    // differs from the name stays in and is looked up like a folder.
    std::vector<std::string> pieces = splitString(toLowerAscii(imagePath), "\\", bytes);
    // The program's own file is no folder; a folder whose name holds the
    // program's name is still that folder.
    if (!pieces.empty() && pieces.back() == name)
        pieces.pop_back();
    for (const std::string& piece : pieces) {
        auto rule = rules.find(piece);
        if (rule == rules.end())
            continue;
        const bool byKind = anyFolder || rule->second.m_type == 1;
        if (byKind || findListEntry(rule->second.m_processNames, name) >= 0) {
            match.m_matched = true;
            match.m_byKind = byKind;
            match.m_key = piece;
            return match;
        }
    }
    return match;
}

ProcessJudgement judgeProcessRules(const OrvaAdDataModel& model, const std::string& processName,
                                   const std::string& imagePath, bool hasWindows, const SystemPlaces& places,
                                   const CodePageBytes& bytes)
{
    // Read once, so the whole judgement follows one mode even if it is changed meanwhile.
    const int mode = model.getBlockType();
    if (mode == kBlockingOffMode)
        return decided(ProcessVerdict::BlockingOff);

    const std::string name = toLowerAscii(processName);
    if (model.readAdWhiteList([&](const TextList& whiteList) { return listHolds(whiteList, name); }) &&
        isProtectedPlace(imagePath, places, bytes))
        return decided(ProcessVerdict::SystemWhiteListed, DecidingRule::WhiteListEntry, std::string(), name);

    // Worked out once for both folder white lists below, so that they judge the same key and
    // place.
    const SoftwareFolder folder = softwareFolderOf(imagePath, bytes);
    const std::string& key = folder.m_key;
    if (isBuiltinWhiteFolderAt(imagePath, key, places, bytes))
        return decided(ProcessVerdict::LocalWhiteListed, DecidingRule::BuiltinWhiteFolder, key, key);
    const std::string clientWhite = model.readClientWhiteList(
        [&](const TextList& clientWhiteList) { return sameSoftwareFolderIn(clientWhiteList, folder, bytes); });
    if (!clientWhite.empty())
        return decided(ProcessVerdict::LocalWhiteListed, DecidingRule::ClientWhiteListEntry, key,
                       clientWhite);

    // Reached only by programs no white list exempts. One without windows is left open instead of
    // blocked, and the black lists are not consulted in this mode.
    if (mode == kWhiteListMode)
        return decided(hasWindows ? ProcessVerdict::BlockedByWhiteMode : ProcessVerdict::NotJudgedYet);

    // The folder rules first; the client black list only when they fail.
    const FolderRuleMatch rule = model.readAdDataList([&](const OrvaAdDataList& rules) {
        return findAdFolderRule(rules, processName, imagePath, false, bytes);
    });
    // A rule that matched by kind names no program, so its entry stays empty; one that matched by
    // name passes on the folded name.
    if (rule.m_matched)
        return decided(ProcessVerdict::BlockedByBlackList,
                       rule.m_byKind ? DecidingRule::FolderRuleOfKind : DecidingRule::FolderRuleName,
                       rule.m_key, rule.m_byKind ? std::string() : name);
    // The client black list is asked for the whole folded path, not the software folder, so other
    // programs beside a listed one are not hit.
    const std::string path = toLowerAscii(imagePath);
    if (model.readClientBlackList([&](const TextList& blackList) { return listHolds(blackList, path); }))
        return decided(ProcessVerdict::BlockedByBlackList, DecidingRule::ClientBlackListEntry, std::string(), path);
    return decided(ProcessVerdict::Undecided);
}

// A judgement that does not block gives a default reason, with no code, folder or entry set here.
// The folder is filled only for folder rules, the entry only where a name or path decided.
BlockReason blockReasonOf(const ProcessJudgement& judgement)
{
    BlockReason reason;
    if (judgement.m_verdict == ProcessVerdict::BlockedByWhiteMode) {
        reason.m_code = ORVA_REASON_WHITE_LIST_MODE;
        return reason;
    }
    if (judgement.m_verdict != ProcessVerdict::BlockedByBlackList)
        return reason;
    switch (judgement.m_rule) {
    case DecidingRule::FolderRuleOfKind:
        reason.m_code = ORVA_REASON_FOLDER_RULE_TYPE_1;
        reason.m_folder = judgement.m_key;
        break;
    case DecidingRule::FolderRuleName:
        reason.m_code = ORVA_REASON_FOLDER_RULE_NAME;
        reason.m_folder = judgement.m_key;
        reason.m_entry = judgement.m_entry;
        break;
    case DecidingRule::ClientBlackListEntry:
        reason.m_code = ORVA_REASON_CLIENT_BLACK_LIST;
        reason.m_entry = judgement.m_entry;
        break;
    default:
        break;
    }
    return reason;
}

// Built from the folder key directly, as judgeProcessRules has no rule that leads to this code.
BlockReason browserBlockReason(const std::string& folderKey)
{
    BlockReason reason;
    reason.m_code = ORVA_REASON_BROWSER_IN_AD_FOLDER;
    reason.m_folder = folderKey;
    return reason;
}

// An unknown code gives an empty text, never null, so the result can be logged unchecked. The
// texts are literals: they stay valid and must not be freed.
const char* blockReasonName(int code)
{
    switch (code) {
    case ORVA_REASON_WHITE_LIST_MODE: return "white-list mode";
    case ORVA_REASON_FOLDER_RULE_TYPE_1: return "folder rule of type 1";
    case ORVA_REASON_FOLDER_RULE_NAME: return "folder rule naming the program";
    case ORVA_REASON_CLIENT_BLACK_LIST: return "client black list";
    case ORVA_REASON_BROWSER_IN_AD_FOLDER: return "embedded browser in a folder of the folder rules";
    default: return "";
    }
}

namespace {

bool isExempt(ProcessVerdict verdict)
{
    return verdict == ProcessVerdict::SystemWhiteListed || verdict == ProcessVerdict::LocalWhiteListed;
}

} // namespace

// A black-list block on either path beats an exemption on the other, and an exemption beats the
// remaining verdicts. So a started path that is white-listed does not shield a file that is
// black-listed, while a white-listed file lifts a white-list-mode block of the started path.
ProcessJudgement judgeProcessPaths(const OrvaAdDataModel& model, const std::string& processName,
                                   const std::string& startedPath, const std::string& filePath, bool hasWindows,
                                   const SystemPlaces& places, const CodePageBytes& bytes)
{
    const ProcessJudgement started = judgeProcessRules(model, processName, startedPath, hasWindows, places, bytes);
    if (filePath.empty() || pathPieces(filePath, bytes) == pathPieces(startedPath, bytes))
        return started;
    // The file is judged under its own name, which may differ from processName, so name rules can
    // match either.
    const ProcessJudgement file =
        judgeProcessRules(model, fileNameFromPath(filePath, bytes), filePath, hasWindows, places, bytes);
    // The started path comes first, so its rule is the one reported when both are blocked; the
    // same order holds for exemptions.
    for (const ProcessJudgement* judgement : {&started, &file})
        if (judgement->m_verdict == ProcessVerdict::BlockedByBlackList)
            return *judgement;
    for (const ProcessJudgement* judgement : {&started, &file})
        if (isExempt(judgement->m_verdict))
            return *judgement;
    return started;
}
