#include "policy/Classification.h"

#include "logging/LogFacade.h"
#include "policy/Enforcement.h"
#include "store/OrvaAdDataUtil.h"
#include "util/TextUtil.h"

#include <boost/format.hpp>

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

// "系统进程、系统白名单进程，直接跳过，PID：【%d】，路径：【%s】"
const char kSystemWhiteLine[] =
    "\xcf\xb5\xcd\xb3\xbd\xf8\xb3\xcc\xa1\xa2\xcf\xb5\xcd\xb3\xb0\xd7\xc3\xfb\xb5\xa5\xbd\xf8\xb3\xcc\xa3\xac"
    "\xd6\xb1\xbd\xd3\xcc\xf8\xb9\xfd\xa3\xacPID\xa3\xba\xa1\xbe%d\xa1\xbf\xa3\xac\xc2\xb7\xbe\xb6\xa3\xba"
    "\xa1\xbe%s\xa1\xbf";
// "本地白名单，直接跳过，PID：【%d】，路径：【%s】"
const char kLocalWhiteLine[] =
    "\xb1\xbe\xb5\xd8\xb0\xd7\xc3\xfb\xb5\xa5\xa3\xac\xd6\xb1\xbd\xd3\xcc\xf8\xb9\xfd\xa3\xacPID\xa3\xba"
    "\xa1\xbe%d\xa1\xbf\xa3\xac\xc2\xb7\xbe\xb6\xa3\xba\xa1\xbe%s\xa1\xbf";
// "白名单拦截方式，检测到非白名单应用，PID：【%d】，路径：【%s】"
const char kWhiteModeLine[] =
    "\xb0\xd7\xc3\xfb\xb5\xa5\xc0\xb9\xbd\xd8\xb7\xbd\xca\xbd\xa3\xac\xbc\xec\xb2\xe2\xb5\xbd\xb7\xc7\xb0\xd7"
    "\xc3\xfb\xb5\xa5\xd3\xa6\xd3\xc3\xa3\xacPID\xa3\xba\xa1\xbe%d\xa1\xbf\xa3\xac\xc2\xb7\xbe\xb6\xa3\xba"
    "\xa1\xbe%s\xa1\xbf";
// "检测到进程黑名单，PID：【%d】，路径：【%s】"
const char kBlackListLine[] =
    "\xbc\xec\xb2\xe2\xb5\xbd\xbd\xf8\xb3\xcc\xba\xda\xc3\xfb\xb5\xa5\xa3\xacPID\xa3\xba\xa1\xbe%d\xa1\xbf"
    "\xa3\xac\xc2\xb7\xbe\xb6\xa3\xba\xa1\xbe%s\xa1\xbf";

bool contains(const std::vector<std::string>& list, const std::string& text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

void logDecision(const char* format, const ProcessRecord& record)
{
    writeLog(LOG_LEVEL_INF, (boost::format(format) % record.m_pid % record.m_path).str(), "");
}

const char* decisionLine(ProcessVerdict verdict)
{
    switch (verdict) {
    case ProcessVerdict::SystemWhiteListed: return kSystemWhiteLine;
    case ProcessVerdict::LocalWhiteListed: return kLocalWhiteLine;
    case ProcessVerdict::BlockedByWhiteMode: return kWhiteModeLine;
    case ProcessVerdict::BlockedByBlackList: return kBlackListLine;
    default: return nullptr;
    }
}

} // namespace

std::string softwareFolderKey(const std::string& imagePath)
{
    const std::string folded = toLowerAscii(imagePath);
    std::string rest = folded;
    bool markerFound = false;
    for (const char* marker : installRootMarkers) {
        const std::string::size_type at = folded.find(marker);
        if (at != std::string::npos) {
            rest = folded.substr(at + std::char_traits<char>::length(marker));
            markerFound = true;
            break;
        }
    }
    std::vector<std::string> parts = splitString(rest, "\\");
    if (parts.size() >= 2)
        return markerFound ? parts.front() : parts[parts.size() - 2];
    // One piece after the marker: the parent folder of the whole path.
    parts = splitString(folded, "\\");
    return parts.size() >= 2 ? parts[parts.size() - 2] : std::string();
}

bool matchAdFolderRule(const std::string& processName, const std::string& imagePath, bool anyFolder)
{
    const OrvaAdDataList rules = ruleStore().getModel()->getAdDataList();
    if (rules.empty())
        return false;
    const std::string name = toLowerAscii(processName);
    std::string path = toLowerAscii(imagePath);
    replaceAll(path, name, "");
    for (const std::string& piece : splitString(path, "\\")) {
        auto rule = rules.find(piece);
        if (rule == rules.end())
            continue;
        if (anyFolder || rule->second.m_type == 1 || contains(rule->second.m_processNames, name))
            return true;
    }
    return false;
}

bool isAdWhiteListed(const std::string& processName)
{
    const std::vector<std::string> list = ruleStore().getModel()->getAdWhiteList();
    return !list.empty() && contains(list, toLowerAscii(processName));
}

bool isClientBlackListed(const std::string& imagePath)
{
    const std::vector<std::string> list = ruleStore().getModel()->getClientBlackList();
    return !list.empty() && contains(list, toLowerAscii(imagePath));
}

bool isLocalWhiteListed(const std::string& imagePath)
{
    const std::string key = softwareFolderKey(imagePath);
    for (const char* folder : builtinWhiteFolders)
        if (key == folder)
            return true;
    const std::vector<std::string> list = ruleStore().getModel()->getClientWhiteList();
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& entry) { return softwareFolderKey(entry) == key; });
}

ProcessVerdict judgeProcess(const ProcessRecord& record)
{
    const int mode = ruleStore().getModel()->getBlockType();
    if (mode == OrvaBlockOff)
        return ProcessVerdict::BlockingOff;
    if (isAdWhiteListed(record.m_name))
        return ProcessVerdict::SystemWhiteListed;
    if (isLocalWhiteListed(record.m_path))
        return ProcessVerdict::LocalWhiteListed;
    if (mode == OrvaBlockWhiteList)
        return record.m_windows.empty() ? ProcessVerdict::NotJudgedYet : ProcessVerdict::BlockedByWhiteMode;
    // The folder rules first; the client black list only when they fail.
    if (matchAdFolderRule(record.m_name, record.m_path, false) || isClientBlackListed(record.m_path))
        return ProcessVerdict::BlockedByBlackList;
    return ProcessVerdict::Undecided;
}

bool classifyProcess(const ProcessRecord& record, const OrvaBlockEvent& blockEvent)
{
    const ProcessVerdict verdict = judgeProcess(record);
    if (const char* line = decisionLine(verdict))
        logDecision(line, record);
    if (verdict == ProcessVerdict::BlockedByWhiteMode || verdict == ProcessVerdict::BlockedByBlackList)
        enforceBlock(record, blockEvent);
    return verdict != ProcessVerdict::Undecided;
}
