/*
 * Makes one run from start to end and gathers everything into a SelftestReport. runSelftest makes
 * the folder, runHost starts the host in a job and reads back its results file, and childrenEnded
 * then counts what is still running in that job. The order matters: programs are counted before
 * the job is ended, and the job is ended before the folder is removed, because a running program's
 * file cannot be deleted. A failure on the way becomes runError or a check in the report, and the
 * later steps still run.
 */
#include "RunSelftest.h"

#include "HostProtection.h"
#include "LibraryApi.h"
#include "Processes.h"
#include "ResultsFile.h"
#include "SelftestFolder.h"
#include "SelftestNames.h"
#include "WorkFolder.h"

namespace {

// The host's checks take some 15 s under Wine; room for a slow PC.
const unsigned long kHostDeadlineMs = 180000;
// How long programs that the host ended may take to leave the job.
const unsigned long kChildrenEndMs = 5000;

// jobError: 0 when the host ran in the job, else why it did not (a host
// started inside a job of its own on Windows 7 cannot be given another).
CheckResult childrenEnded(const ChildJob& job, unsigned long jobError)
{
    CheckResult result;
    result.name = "children-ended";
    if (jobError != 0) {
        result.outcome = CheckOutcome::NotAvailable;
        result.detail = "the self-test's programs could not be held in a job (error " + std::to_string(jobError) +
                        "), so none are counted; the host ended each of its own";
        return result;
    }
    const unsigned long start = GetTickCount();
    // Programs that were just ended may take a moment to leave the job, so the count gets time to
    // fall to 0 before it is judged.
    waitUntil(kChildrenEndMs, [&] { return job.activeProcesses() == 0; });
    const long left = job.activeProcesses();
    // The unsigned subtraction stays right when GetTickCount wraps to 0 between the two calls.
    result.timeMs = static_cast<long>(GetTickCount() - start);
    if (left == 0) {
        result.outcome = CheckOutcome::Pass;
        result.detail = "every program the self-test started has ended";
    } else if (left < 0) {
        result.outcome = CheckOutcome::NotAvailable;
        result.detail = "the system does not count the programs of a job; the host ended each of its own";
    } else {
        // The detail says the programs are ended now because runSelftest calls endAll straight
        // after this check.
        result.outcome = CheckOutcome::Fail;
        result.detail = std::to_string(left) + " program(s) of the self-test still ran; they are ended now";
    }
    return result;
}

CheckResult folderLeft(const std::string& path)
{
    CheckResult result;
    result.name = "folder-removed";
    result.detail = "could not remove " + path + "; remove it by hand";
    return result;
}

// Runs the host of the live checks in the folder; its results, or the
// reason there are none.
bool runHost(const SelftestFolder& folder, ChildJob& job, unsigned long& jobError, HostResults& results,
             std::string& error)
{
    const std::string resultsFile = folder.path() + "\\" + kResultsFile;
    SelftestChild host;
    unsigned long startError = 0;
    if (!host.start(folder.hostExe(), commandLineOf(folder.hostExe(), {kChildArgument, kModeHost, resultsFile}), true,
                    startError)) {
        error = hostNotStartedText(folder.hostExe(), folder.path(), startError);
        return false;
    }
    // The host is put in the job before it is resumed, so the programs it starts later belong to
    // the job as well. If it cannot be assigned, the run goes on and jobError makes childrenEnded
    // report NotAvailable. Without a valid job, jobError keeps the error from creating it.
    if (job.valid())
        jobError = job.assign(host.handle()) ? 0 : GetLastError();
    host.resume();
    if (!host.waitEnded(kHostDeadlineMs)) {
        error = "the host of the checks did not finish within " + std::to_string(kHostDeadlineMs / 1000) + " s";
        return false;
    }
    if (!readHostResults(resultsFile, results, error)) {
        // The exit code is added because a host that ended early often leaves no file or an
        // incomplete one, and the code may tell why.
        error += " (its exit code " + std::to_string(host.exitCode()) + ")";
        return false;
    }
    return true;
}

} // namespace

SelftestReport runSelftest(const SelftestOptions& options)
{
    SelftestReport report;
    report.identity = gatherRunIdentity(libraryBesideSelf());
    report.environment = gatherEnvironment();
    report.kept = options.keep;

    SelftestFolder folder;
    std::string error, base;
    // If no base is found, make is not called and the folder has no path; remove then has nothing
    // to do and returns true.
    if (workFolderBase(options.workDir, base, error) && folder.make(base, error)) {
        ChildJob job;
        // One value carries both failures, creating the job here and assigning the host in
        // runHost; 0 means that neither happened.
        unsigned long jobError = job.create() ? 0 : GetLastError();
        HostResults results;
        if (runHost(folder, job, jobError, results, error)) {
            report.checks = results.checks;
            report.environment.debugPrivilege = results.debugPrivilege;
        } else {
            report.runError = error;
        }
        // This check is added even when the host failed, for a host that ran out of time may have
        // left programs behind.
        report.checks.push_back(childrenEnded(job, jobError));
        job.endAll();
    } else {
        report.runError = error;
    }
    // The look at a real host's folder does not depend on the live checks, so it is done even when
    // the run broke.
    if (!options.hostDir.empty()) {
        const std::vector<CheckResult> host = checkHostFolder(options.hostDir);
        report.checks.insert(report.checks.end(), host.begin(), host.end());
        const std::vector<CheckResult> protection = checkHostProtection(options.hostDir);
        report.checks.insert(report.checks.end(), protection.begin(), protection.end());
    }
    report.folder = folder.path();
    // Comes after endAll, and a folder that stays behind is reported as a check of its own.
    if (!options.keep && !folder.remove())
        report.checks.push_back(folderLeft(folder.path()));
    // Worked out last, once the host's debugPrivilege is in the environment.
    report.warnings = environmentWarnings(report.environment);
    return report;
}
