/*
 * Gives check outcomes their texts and reduces a run's results to one verdict, which exitStatusOf
 * turns into the process's status. outcomeFromText searches through outcomeText, so what one
 * writes the other reads back.
 */
#include "CheckResult.h"

const char* outcomeText(CheckOutcome outcome)
{
    switch (outcome) {
    case CheckOutcome::Pass: return "pass";
    case CheckOutcome::Fail: return "fail";
    case CheckOutcome::NotAvailable: return "not available";
    }
    return "fail";
}

// The match is exact, case included; on false, outcome keeps the value it had.
bool outcomeFromText(const std::string& text, CheckOutcome& outcome)
{
    for (CheckOutcome candidate : {CheckOutcome::Pass, CheckOutcome::Fail, CheckOutcome::NotAvailable}) {
        if (text == outcomeText(candidate)) {
            outcome = candidate;
            return true;
        }
    }
    return false;
}

// The first check that decides ends the walk, so order matters: an unexplained NotAvailable ahead
// of a Fail gives UnavailableUnexplained, the reverse gives Failed, and both exit with 1. The
// empty list is answered first, as the loop would let it through as Passed.
RunVerdict judgeRun(const std::vector<CheckResult>& checks)
{
    if (checks.empty())
        return RunVerdict::NoChecks;
    bool unavailable = false;
    for (const CheckResult& check : checks) {
        if (check.outcome == CheckOutcome::Fail)
            return RunVerdict::Failed;
        if (check.outcome == CheckOutcome::NotAvailable) {
            // A check that did not run is excused only by its reason.
            if (check.detail.empty())
                return RunVerdict::UnavailableUnexplained;
            unavailable = true;
        }
    }
    return unavailable ? RunVerdict::PassedWithUnavailable : RunVerdict::Passed;
}

OutcomeCounts countOutcomes(const std::vector<CheckResult>& checks)
{
    OutcomeCounts counts;
    for (const CheckResult& check : checks) {
        switch (check.outcome) {
        case CheckOutcome::Pass: ++counts.passed; break;
        case CheckOutcome::Fail: ++counts.failed; break;
        case CheckOutcome::NotAvailable: ++counts.notAvailable; break;
        }
    }
    return counts;
}

int exitStatusOf(RunVerdict verdict)
{
    switch (verdict) {
    case RunVerdict::Passed:
    case RunVerdict::PassedWithUnavailable: return 0;
    case RunVerdict::Failed:
    case RunVerdict::UnavailableUnexplained: return 1;
    case RunVerdict::NoChecks: return 2;
    }
    return 2;
}
