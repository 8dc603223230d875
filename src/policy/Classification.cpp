/*
 * Judges a process against the stored rule lists, logs the decision and, in classifyProcess, has
 * the process blocked. judgeProcessPaths makes the judgement from the rule model and both paths of
 * the image; the functions above it add one step each, first the log line, then enforcement. The
 * folder, white-list and black-list queries are separate entry points that read the same model
 * through callbacks. No judgement is cached here, so each call works from the model as it then
 * stands.
 */
#include "policy/Classification.h"

#include "logging/LogFacade.h"
#include "policy/Enforcement.h"
#include "policy/ResolvedPath.h"
#include "store/OrvaAdDataUtil.h"
#include "util/PathText.h"
#include "util/TextUtil.h"

#include <boost/format.hpp>

namespace {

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

void logDecision(const char* format, const ProcessRecord& record)
{
    // Each decision text has two placeholders, the process id and then the path. boost::format
    // throws by default on another count, so a new text must keep both in this order.
    writeLog(LOG_LEVEL_INF, (boost::format(format) % record.m_pid % record.m_path).str(), "");
}

const char* decisionLine(ProcessVerdict verdict)
{
    switch (verdict) {
    case ProcessVerdict::SystemWhiteListed: return kSystemWhiteLine;
    case ProcessVerdict::LocalWhiteListed: return kLocalWhiteLine;
    case ProcessVerdict::BlockedByWhiteMode: return kWhiteModeLine;
    case ProcessVerdict::BlockedByBlackList: return kBlackListLine;
    // The remaining verdicts have no text; null tells judgeAndLogProcessRules to write nothing.
    default: return nullptr;
    }
}

} // namespace

// The modes are defined on both sides, and a change of value on one side alone stops the build
// instead of making the rules read one mode as another.
static_assert(kBlockingOffMode == OrvaBlockOff && kWhiteListMode == OrvaBlockWhiteList,
              "the rule decisions use the blocking modes of the interface");

bool matchAdFolderRule(const std::string& processName, const std::string& imagePath, bool anyFolder)
{
    return findAdFolderRuleOf(processName, imagePath, anyFolder).m_matched;
}

FolderRuleMatch findAdFolderRuleOf(const std::string& processName, const std::string& imagePath, bool anyFolder)
{
    // The path as given is tried first, so the file is resolved only when that finds no rule.
    const FolderRuleMatch started = ruleStore().getModel()->readAdDataList([&](const OrvaAdDataList& rules) {
        return findAdFolderRule(rules, processName, imagePath, anyFolder);
    });
    if (started.m_matched)
        return started;
    // A folder reached through a link or another drive letter is still that
    // folder.
    const std::string filePath = resolvedFilePath(imagePath);
    // Without a resolved path there is nothing more to try, and the unmatched result of the first
    // search is the answer.
    if (filePath.empty())
        return started;
    // The name comes from the resolved path, not from processName, because a link may be named
    // differently: a link a.exe to D:\x\b.exe is searched as b.exe in D:\x.
    return ruleStore().getModel()->readAdDataList([&](const OrvaAdDataList& rules) {
        return findAdFolderRule(rules, fileNameFromPath(filePath), filePath, anyFolder);
    });
}

bool isAdWhiteListed(const std::string& processName, const std::string& imagePath)
{
    const std::string name = toLowerAscii(processName);
    // The place is checked only for a listed name; a name that is not listed ends the test at
    // once.
    return ruleStore().getModel()->readAdWhiteList([&](const TextList& list) { return listHolds(list, name); }) &&
           isProtectedPlace(imagePath, systemPlaces());
}

bool isClientBlackListed(const std::string& imagePath)
{
    // The lookup takes the full path as given, folded to lower case; links are not resolved here.
    const std::string path = toLowerAscii(imagePath);
    return ruleStore().getModel()->readClientBlackList([&](const TextList& list) { return listHolds(list, path); });
}

bool isLocalWhiteListed(const std::string& imagePath)
{
    // The folder is worked out once and serves both tests. The host's white list is read only when
    // the built-in test fails, and any entry returned for the same folder counts as a match.
    const SoftwareFolder folder = softwareFolderOf(imagePath);
    return isBuiltinWhiteFolderAt(imagePath, folder.m_key, systemPlaces()) ||
           !ruleStore().getModel()->readClientWhiteList(
               [&](const TextList& list) { return sameSoftwareFolderIn(list, folder); }).empty();
}

// The whole judgement, with the rule that decided: by the path the program
// was started through and by its file's resolved path.
static ProcessJudgement judgeProcessWhole(const ProcessRecord& record)
{
    // Whether the record has windows is part of the judgement, so the same process can be judged
    // differently once a census has filled them in.
    return judgeProcessPaths(*ruleStore().getModel(), record.m_name, record.m_path, resolvedFilePath(record.m_path),
                             !record.m_windows.empty(), systemPlaces());
}

ProcessVerdict judgeProcess(const ProcessRecord& record)
{
    return judgeProcessWhole(record).m_verdict;
}

ProcessJudgement judgeAndLogProcessRules(const ProcessRecord& record)
{
    // The log line and the returned value come from one judgement, so they agree even if the rules
    // change meanwhile.
    const ProcessJudgement judgement = judgeProcessWhole(record);
    if (const char* line = decisionLine(judgement.m_verdict))
        logDecision(line, record);
    return judgement;
}

ProcessVerdict judgeAndLogProcess(const ProcessRecord& record) { return judgeAndLogProcessRules(record).m_verdict; }

bool verdictBlocks(ProcessVerdict verdict)
{
    // A new blocking verdict must be added here as well as to decisionLine; otherwise
    // classifyProcess would report the process as settled without blocking it.
    return verdict == ProcessVerdict::BlockedByWhiteMode || verdict == ProcessVerdict::BlockedByBlackList;
}

bool classifyProcess(const ProcessRecord& record, const OrvaBlockEvent& blockEvent)
{
    const ProcessVerdict verdict = judgeAndLogProcess(record);
    // enforceBlock runs its whole sweep before it returns: about a second of waiting when it takes
    // a process with windows, then a search for followers until 300 ms pass without one being
    // ended.
    if (verdictBlocks(verdict))
        enforceBlock(record, blockEvent);
    // A black-listed process is ended and gives true, a white-listed one is left alone and also
    // gives true; only Undecided gives false.
    return verdict != ProcessVerdict::Undecided;
}
