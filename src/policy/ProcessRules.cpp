#include "policy/ProcessRules.h"

#include "util/CharacterText.h"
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

const char* const builtinWhiteFolders[] = {
    "windows", "system", "system32", "syswow64", "qrn_client", "lumenor edu", "wodrel",
};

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

std::string softwareFolderKey(const std::string& imagePath, const CodePageBytes& bytes)
{
    const std::string folded = toLowerAscii(imagePath);
    std::string rest = folded;
    bool markerFound = false;
    for (const char* marker : installRootMarkers) {
        const std::string::size_type at = findAtCharacter(folded, marker, bytes);
        if (at != std::string::npos) {
            rest = folded.substr(at + std::char_traits<char>::length(marker));
            markerFound = true;
            break;
        }
    }
    // Not the splitters of util/PathText.h: the key is one folder's name
    // counted from the install root, so the path is cut into all of its
    // folders (empty pieces dropped, as a doubled backslash gives them).
    std::vector<std::string> parts = splitString(rest, "\\", bytes);
    if (parts.size() >= 2)
        return markerFound ? parts.front() : parts[parts.size() - 2];
    // One piece after the marker: the parent folder of the whole path.
    parts = splitString(folded, "\\", bytes);
    return parts.size() >= 2 ? parts[parts.size() - 2] : std::string();
}

bool isBuiltinWhiteFolder(const std::string& key)
{
    for (const char* folder : builtinWhiteFolders)
        if (key == folder)
            return true;
    return false;
}

int findListEntry(const std::vector<std::string>& list, const std::string& text)
{
    const auto at = std::find(list.begin(), list.end(), text);
    return at == list.end() ? -1 : static_cast<int>(at - list.begin());
}

int findSameSoftwareFolder(const std::vector<std::string>& paths, const std::string& key, const CodePageBytes& bytes)
{
    const auto at = std::find_if(paths.begin(), paths.end(),
                                 [&](const std::string& entry) { return softwareFolderKey(entry, bytes) == key; });
    return at == paths.end() ? -1 : static_cast<int>(at - paths.begin());
}

namespace {

// The key function the lists keep keys of: the system's code page.
std::string ansiSoftwareFolderKey(const std::string& path) { return softwareFolderKey(path); }

} // namespace

bool listHolds(const TextList& list, const std::string& text) { return list.contains(text); }

void keepSoftwareFolderKeys(const OrvaAdDataModel& model)
{
    model.readClientWhiteList(
        [](const TextList& paths) { return paths.firstWithKey(std::string(), &ansiSoftwareFolderKey); });
}

std::vector<std::string> entriesOfSoftwareFolder(const TextList& paths, const std::string& key,
                                                 const CodePageBytes& bytes)
{
    std::vector<std::string> entries;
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

FolderRuleMatch findAdFolderRule(const OrvaAdDataList& rules, const std::string& processName,
                                 const std::string& imagePath, bool anyFolder, const CodePageBytes& bytes)
{
    FolderRuleMatch match;
    if (rules.empty())
        return match;
    const std::string name = toLowerAscii(processName);
    std::string path = toLowerAscii(imagePath);
    replaceAll(path, name, "", bytes);
    for (const std::string& piece : splitString(path, "\\", bytes)) {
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
                                   const std::string& imagePath, bool hasWindows, const CodePageBytes& bytes)
{
    const int mode = model.getBlockType();
    if (mode == kBlockingOffMode)
        return decided(ProcessVerdict::BlockingOff);

    const std::string name = toLowerAscii(processName);
    if (model.readAdWhiteList([&](const TextList& whiteList) { return listHolds(whiteList, name); }))
        return decided(ProcessVerdict::SystemWhiteListed, DecidingRule::WhiteListEntry, std::string(), name);

    const std::string key = softwareFolderKey(imagePath, bytes);
    if (isBuiltinWhiteFolder(key))
        return decided(ProcessVerdict::LocalWhiteListed, DecidingRule::BuiltinWhiteFolder, key, key);
    const std::vector<std::string> clientWhite = model.readClientWhiteList(
        [&](const TextList& clientWhiteList) { return entriesOfSoftwareFolder(clientWhiteList, key, bytes); });
    if (!clientWhite.empty())
        return decided(ProcessVerdict::LocalWhiteListed, DecidingRule::ClientWhiteListEntry, key,
                       clientWhite.front());

    if (mode == kWhiteListMode)
        return decided(hasWindows ? ProcessVerdict::BlockedByWhiteMode : ProcessVerdict::NotJudgedYet);

    // The folder rules first; the client black list only when they fail.
    const FolderRuleMatch folder = model.readAdDataList([&](const OrvaAdDataList& rules) {
        return findAdFolderRule(rules, processName, imagePath, false, bytes);
    });
    if (folder.m_matched)
        return decided(ProcessVerdict::BlockedByBlackList,
                       folder.m_byKind ? DecidingRule::FolderRuleOfKind : DecidingRule::FolderRuleName,
                       folder.m_key, folder.m_byKind ? std::string() : name);
    const std::string path = toLowerAscii(imagePath);
    if (model.readClientBlackList([&](const TextList& blackList) { return listHolds(blackList, path); }))
        return decided(ProcessVerdict::BlockedByBlackList, DecidingRule::ClientBlackListEntry, std::string(), path);
    return decided(ProcessVerdict::Undecided);
}
