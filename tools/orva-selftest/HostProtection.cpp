/*
 * Checks a host's folder in two ways: who may change its files and folders, and what state its
 * rule file is in. checkHostProtection builds the paths and passes each through securityCheck,
 * which reads the permissions and has HostSecurity judge and word them. ruleFileCheck then loads
 * the rule file itself and turns its status into a result.
 */
#include "HostProtection.h"

#include "HostSecurity.h"
#include "RuleFileStatus.h"
#include "SelftestFolder.h"
#include "SelftestNames.h"

#include <windows.h>

namespace {

// One path to examine; folder decides which rights count as a change and how they are worded.
struct Protected {
    const char* check;
    std::string path;
    bool folder;
};

CheckResult securityCheck(const Protected& target)
{
    CheckResult result;
    result.name = target.check;
    const DWORD attributes = GetFileAttributesA(target.path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // A missing path is no failure, since a host that has not run yet may have no log or rule
        // file.
        result.outcome = CheckOutcome::NotAvailable;
        result.detail = target.path + " does not exist: nothing to protect there yet";
        return result;
    }
    SecurityFacts facts;
    std::string sddl;
    unsigned long error = 0;
    if (!securityFactsOfPath(target.path, facts, sddl, error)) {
        result.outcome = CheckOutcome::NotAvailable;
        result.detail = "the permissions of " + target.path + " cannot be read, error " + std::to_string(error);
        return result;
    }
    const SecurityJudgement judgement = judgeOrdinaryUserAccess(facts, target.folder);
    // Every verdict other than Protected fails, including a missing access list and an ordinary
    // group as owner.
    result.outcome = judgement.verdict == SecurityVerdict::Protected ? CheckOutcome::Pass : CheckOutcome::Fail;
    // What was read, for whoever must change it (and under Wine, whose
    // descriptors need not match what its files allow).
    result.detail = securityDetail(target.path, target.folder, judgement) + (sddl.empty() ? "" : " [" + sddl + "]");
    return result;
}

} // namespace

CheckResult ruleFileCheck(const std::string& path)
{
    CheckResult result;
    result.name = "host-rule-file";
    const RuleFileShown file = loadRuleFileAsLibrary(path);
    // This must come before the switch: the status still describes the damaged main file, so a
    // Partial or Refused there would be reported as a failure although the rules were recovered.
    if (file.m_report.m_fromTemporary) {
        // An unfinished save: the library has every rule, and its next save
        // mends the file.
        result.outcome = CheckOutcome::Pass;
        result.detail = path + ": " + ruleFileStatusName(file.m_report.m_status) +
                        ", but the rules came from the whole temporary file of an unfinished save beside it (" +
                        ruleCountsText(*file.m_model) + "); the next save mends the file";
        return result;
    }
    switch (file.m_report.m_status) {
    case RuleFileStatus::Complete:
        result.outcome = CheckOutcome::Pass;
        result.detail = path + ": complete (" + ruleCountsText(*file.m_model) + ")";
        break;
    // Partial fails although some rules were read, because those after the stopping point are
    // lost.
    case RuleFileStatus::Partial:
        result.outcome = CheckOutcome::Fail;
        result.detail = path + ": partial: reading stopped in " + stoppedInField(file) + "; the library keeps " +
                        ruleCountsText(*file.m_model) + " and loses the rest";
        break;
    case RuleFileStatus::Refused:
        result.outcome = CheckOutcome::Fail;
        result.detail = path + ": refused (" + refusalReason(file) + "): the library starts without rules";
        break;
    // Takes the statuses not named above; m_notAFile only chooses the wording. m_model is not
    // touched here or for Refused, only where rules were read.
    default:
        result.outcome = CheckOutcome::NotAvailable;
        result.detail = path + (file.m_notAFile ? " is not a file" : " does not exist") +
                        ": the library starts without rules until the host saves some";
        break;
    }
    return result;
}

std::vector<CheckResult> checkHostProtection(const std::string& hostDir)
{
    const std::string dir = withoutTrailingBackslash(hostDir);
    const std::string ruleFile = dir + "\\data\\OrvaAdData.db";
    // The results come out in this order, followed by the rule file's contents check.
    const Protected targets[] = {
        {"host-folder-security", dir, true},
        {"host-data-security", dir + "\\data", true},
        {"host-rule-file-security", ruleFile, false},
        {"host-log-security", dir + "\\log", true},
        {"host-dll-security", dir + "\\" + kLibraryFile, false},
    };
    std::vector<CheckResult> checks;
    for (const Protected& target : targets)
        checks.push_back(securityCheck(target));
    // The rule file thus gets two independent results: one for its permissions, one for what it
    // holds.
    checks.push_back(ruleFileCheck(ruleFile));
    return checks;
}
