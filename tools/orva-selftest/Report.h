// The self-test's report: a table for a person, or one JSON object for
// collecting from many PCs.
#ifndef ORVA_SELFTEST_REPORT_H
#define ORVA_SELFTEST_REPORT_H

#include "CheckResult.h"
#include "Environment.h"
#include "RunIdentity.h"

#include <nlohmann/json.hpp>

#include <ostream>
#include <string>
#include <vector>

struct SelftestReport {
    RunIdentity identity;
    EnvironmentFacts environment;
    std::vector<std::string> warnings;
    std::vector<CheckResult> checks;
    std::string folder;
    bool kept = false;
    std::string runError; // why the run itself broke, if it did
};

// {"tool", "selftestVersion", "computer", "user", "timeUtc", "library":
// {"path", "fileVersion", "sha256", "problem"}, "environment", "warnings",
// "checks": [{"name", "result", "timeMs", "detail"}], "folder", "kept",
// "error", "result", "exitStatus", "summary": {"passed", "failed",
// "notAvailable"}}
nlohmann::json reportToJson(const SelftestReport& report);

// The table; texts in the ANSI code page, as the console shows them.
void printReport(std::ostream& out, const SelftestReport& report);

// The run's verdict: NoChecks when the run itself broke, else its checks'.
RunVerdict reportVerdict(const SelftestReport& report);

// The sentence for a run's verdict.
const char* verdictText(RunVerdict verdict);

#endif
