// With the real host's folder: whether students can change what the library
// there reads and runs (the folder, data, the rule file, log and the DLL),
// and in what state the library's reader finds the rule file.
#ifndef ORVA_SELFTEST_HOSTPROTECTION_H
#define ORVA_SELFTEST_HOSTPROTECTION_H

#include "CheckResult.h"

#include <string>
#include <vector>

// host-folder-security, host-data-security, host-rule-file-security,
// host-log-security, host-dll-security, then host-rule-file.
std::vector<CheckResult> checkHostProtection(const std::string& hostDir);

// The rule file as the library reads it: pass when complete, fail when
// partial (where reading stopped) or refused (why), with what it holds;
// not available when there is none yet.
CheckResult ruleFileCheck(const std::string& path);

#endif
