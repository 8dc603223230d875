// One line of the self-test's report: a check, how it came out, how long the
// thing it measures took and what the host author should know about it; and
// the run's verdict over all of them.
#ifndef ORVA_SELFTEST_CHECKRESULT_H
#define ORVA_SELFTEST_CHECKRESULT_H

#include <string>
#include <vector>

enum class CheckOutcome {
    Pass,
    Fail,
    // The check could not run on this PC; its detail says why and what the
    // library does instead.
    NotAvailable
};

struct CheckResult {
    std::string name;
    CheckOutcome outcome = CheckOutcome::Fail;
    long timeMs = -1; // -1 when nothing was measured
    std::string detail;
};

// "pass", "fail", "not available".
const char* outcomeText(CheckOutcome outcome);
// False when text names no outcome.
bool outcomeFromText(const std::string& text, CheckOutcome& outcome);

enum class RunVerdict {
    Passed,                 // every check passed
    PassedWithUnavailable,  // the rest could not run, each for a reason it names
    Failed,                 // at least one check failed
    UnavailableUnexplained, // a check did not run and does not say why
    NoChecks                // nothing was checked at all: the run itself broke
};

RunVerdict judgeRun(const std::vector<CheckResult>& checks);

// How many checks came out each way: the report's summary.
struct OutcomeCounts {
    size_t passed = 0;
    size_t failed = 0;
    size_t notAvailable = 0;
};

OutcomeCounts countOutcomes(const std::vector<CheckResult>& checks);

// The process's exit status: 0 only for Passed and PassedWithUnavailable,
// 1 when a check failed or did not say why it could not run, 2 when nothing
// was checked.
int exitStatusOf(RunVerdict verdict);

#endif
