// Two instances of one host (two copies of the self-test started from one
// folder) log into the same file at the same moment.
#include "LiveChecks.h"
#include "WorkFolder.h"

#include "LibraryLog.h"
#include "Processes.h"
#include "SelftestNames.h"

namespace {

// The count goes to each writer as an argument and to the judge as the expectation, so both sides
// work from one number.
const int kLinesPerWriter = 100;
// Applies afresh to each wait. The check waits at most three times, twice for readiness and once
// for the end, so it can take up to 180 s in all.
const unsigned long kWriterDeadlineMs = 60000;

// Joins the counts with commas, for example "100 of 100 lines of process 4711, 97 of 100 lines of
// process 4712".
std::string verdictText(const SharedLogReport& report)
{
    std::string counts;
    for (const auto& entry : report.linesPerPid)
        counts += (counts.empty() ? "" : ", ") + std::to_string(entry.second) + " of " +
                  std::to_string(kLinesPerWriter) + " lines of process " + std::to_string(entry.first);
    switch (report.verdict) {
    case SharedLogVerdict::Whole: return "every line whole: " + counts;
    case SharedLogVerdict::LineCut: return "a line was cut into by the other instance: " + libraryText(report.firstCutLine);
    case SharedLogVerdict::LinesMissing: return "lines were lost: " + counts;
    }
    return counts;
}

} // namespace

// Starts both writers, holds them until each has reported ready, releases them together and judges
// the log once both have ended. A writer that cannot start makes the check unavailable; one that
// ends early or stalls fails it.
CheckResult checkSharedLog(const LiveContext& context)
{
    const char name[] = "shared-log";
    const std::string folder = context.folder + "\\" + kSharedFolder;
    const std::string exe = folder + "\\orva-selftest.exe";
    // The process id in the signal names keeps two self-tests running at once from releasing each
    // other's writers.
    const std::string id = std::to_string(GetCurrentProcessId());
    const std::string readyName = "OrvaSelfTest_LogReady_" + id;
    const std::string goName = "OrvaSelfTest_LogGo_" + id;
    // A semaphore counts, so two writers reporting at the same moment leave two signals; an event
    // would merge them into one.
    UniqueHandle ready(CreateSemaphoreA(nullptr, 0, 2, readyName.c_str()));
    // Manual reset: one SetEvent lets both writers through, even one that begins to wait only
    // afterwards.
    UniqueHandle go(CreateEventA(nullptr, TRUE, FALSE, goName.c_str()));
    if (!ready || !go)
        return failed(name, -1, "could not make the writers' signals, error " + std::to_string(GetLastError()));

    SelftestChild writers[2];
    std::vector<std::uint32_t> pids;
    for (SelftestChild& writer : writers) {
        unsigned long error = 0;
        if (!writer.start(exe,
                          commandLineOf(exe, {kChildArgument, kModeLogWriter, std::to_string(kLinesPerWriter),
                                              readyName, goName}),
                          false, error))
            return couldNotStartInWorkFolder(name, "a second instance", context.folder, error);
        pids.push_back(writer.pid());
    }
    // Each pass takes one ready signal. The process handles are in the wait because they become
    // signalled when a writer ends, so a crash shows at once instead of after the full deadline.
    // The ready signal has index 0 and wins when several are set.
    for (int i = 0; i < 2; ++i) {
        HANDLE waits[] = {ready.get(), writers[0].handle(), writers[1].handle()};
        if (WaitForMultipleObjects(3, waits, FALSE, kWriterDeadlineMs) != WAIT_OBJECT_0)
            return failed(name, -1, "an instance did not initialise the library (exit codes " +
                                        std::to_string(writers[0].exitCode()) + ", " +
                                        std::to_string(writers[1].exitCode()) + ")");
    }
    const unsigned long start = GetTickCount();
    SetEvent(go.get());
    HANDLE both[] = {writers[0].handle(), writers[1].handle()};
    // Waits for both to end, so the log is read only when neither can still be writing to it.
    if (WaitForMultipleObjects(2, both, TRUE, kWriterDeadlineMs) != WAIT_OBJECT_0)
        return failed(name, -1, "the two instances did not finish logging within " +
                                    std::to_string(kWriterDeadlineMs / 1000) + " s");
    // Unsigned subtraction gives the right span even when the tick count wraps to zero in between.
    const long took = static_cast<long>(GetTickCount() - start);

    const std::string logFile = folder + "\\log\\orva-selftest.OrvaAdBlock.log";
    const SharedLogReport report =
        judgeSharedLog(splitLogLines(readWholeFile(logFile)), pids, kLinesPerWriter, saveFailedLineStart());
    const std::string detail = "two instances, " + std::to_string(kLinesPerWriter) + " lines each: " +
                               verdictText(report);
    return report.verdict == SharedLogVerdict::Whole ? passed(name, took, detail) : failed(name, took, detail);
}
