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

    const std::vector<std::string> whiteList = model.getAdWhiteList();
    const int white = findListEntry(whiteList, toLowerAscii(processName));
    if (white >= 0)
        return decided(ProcessVerdict::SystemWhiteListed, DecidingRule::WhiteListEntry, std::string(),
                       whiteList[white]);

    const std::string key = softwareFolderKey(imagePath, bytes);
    if (isBuiltinWhiteFolder(key))
        return decided(ProcessVerdict::LocalWhiteListed, DecidingRule::BuiltinWhiteFolder, key, key);
    const std::vector<std::string> clientWhiteList = model.getClientWhiteList();
    const int clientWhite = findSameSoftwareFolder(clientWhiteList, key, bytes);
    if (clientWhite >= 0)
        return decided(ProcessVerdict::LocalWhiteListed, DecidingRule::ClientWhiteListEntry, key,
                       clientWhiteList[clientWhite]);

    if (mode == kWhiteListMode)
        return decided(hasWindows ? ProcessVerdict::BlockedByWhiteMode : ProcessVerdict::NotJudgedYet);

    // The folder rules first; the client black list only when they fail.
    const FolderRuleMatch folder = findAdFolderRule(model.getAdDataList(), processName, imagePath, false, bytes);
    if (folder.m_matched)
        return decided(ProcessVerdict::BlockedByBlackList,
                       folder.m_byKind ? DecidingRule::FolderRuleOfKind : DecidingRule::FolderRuleName,
                       folder.m_key, folder.m_byKind ? std::string() : toLowerAscii(processName));
    const std::vector<std::string> blackList = model.getClientBlackList();
    const int black = findListEntry(blackList, toLowerAscii(imagePath));
    if (black >= 0)
        return decided(ProcessVerdict::BlockedByBlackList, DecidingRule::ClientBlackListEntry, std::string(),
                       blackList[black]);
    return decided(ProcessVerdict::Undecided);
}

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

BlockReason browserBlockReason(const std::string& folderKey)
{
    BlockReason reason;
    reason.m_code = ORVA_REASON_BROWSER_IN_AD_FOLDER;
    reason.m_folder = folderKey;
    return reason;
}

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
