// Judging a process from its image file name and path against the blocking
// mode and the host's rule lists, before any of its windows is looked at.
#ifndef ORVA_POLICY_CLASSIFICATION_H
#define ORVA_POLICY_CLASSIFICATION_H

#include "policy/ProcessRecord.h"
#include "policy/ProcessRules.h"

#include "OrvaAdBlock.h"

#include <string>

// Settles a process: logs, and blocks when the rules say so. True when the
// process is settled (off, exempt or blocked); false when its windows
// should be tested.
bool classifyProcess(const ProcessRecord& record, const OrvaBlockEvent& blockEvent);

// Judges and logs the decision, without blocking: for a caller that blocks
// several processes in one sweep.
ProcessVerdict judgeAndLogProcess(const ProcessRecord& record);
// The same, with the rule that decided, for a caller that tells the host why.
ProcessJudgement judgeAndLogProcessRules(const ProcessRecord& record);

// Whether the verdict blocks the process.
bool verdictBlocks(ProcessVerdict verdict);

// The verdict alone, without logging or blocking. The process is judged by
// its path and by the path of its file as the system resolves it.
ProcessVerdict judgeProcess(const ProcessRecord& record);

// A folder of the path (drive first, then from the root down), or of the
// path of its file as the system resolves it, is a key of the advertisement
// rules and, unless anyFolder is set, the rule covers the process (kind 1,
// or the name is listed).
bool matchAdFolderRule(const std::string& processName, const std::string& imagePath, bool anyFolder);
// The same test, with the folder that matched.
FolderRuleMatch findAdFolderRuleOf(const std::string& processName, const std::string& imagePath, bool anyFolder);

// Exemptions count where the program really is: a white-listed name only in
// a place ordinary users cannot write, a white folder only at its real place
// (see policy/ProcessRules.h); judged at this system's folders.
bool isAdWhiteListed(const std::string& processName, const std::string& imagePath);
bool isLocalWhiteListed(const std::string& imagePath);
bool isClientBlackListed(const std::string& imagePath);

#endif
