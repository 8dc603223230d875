// A save while another program (a virus scanner, a backup tool) holds the
// rule file open so that it cannot be replaced.
#include "LiveChecks.h"
#include "WorkFolder.h"

#include "LibraryLog.h"
#include "Processes.h"
#include "SelftestNames.h"

namespace {

const unsigned long kHolderReadyMs = 15000;

// A client white-list entry that marks this save: the library folds paths
// to lower case, so it is written in lower case.
std::string saveMarker()
{
    // The process id keeps an entry left by a run with another id from passing for this save.
    return "c:\\orva-selftest\\saved-while-held-" + std::to_string(GetCurrentProcessId()) + ".exe";
}

} // namespace

// Starts a second copy of the self-test that holds the rule file, adds a marker entry, saves, and
// looks for the marker in the file on disk.
CheckResult checkSaveWhileHeld(const LiveContext& context)
{
    const char name[] = "save-while-held";
    const std::string rules = ruleFile(context);
    const std::string eventName = "OrvaSelfTest_Held_" + std::to_string(GetCurrentProcessId());
    // A manual-reset event, made before the holder starts so that the holder can find it by name.
    UniqueHandle ready(CreateEventA(nullptr, TRUE, FALSE, eventName.c_str()));
    if (!ready)
        return failed(name, -1, "could not make the event for the holding program, error " +
                                    std::to_string(GetLastError()));

    SelftestChild holder;
    unsigned long error = 0;
    if (!holder.start(context.selfExe, commandLineOf(context.selfExe, {kChildArgument, kModeHold, rules, eventName}),
                      false, error))
        return couldNotStartInWorkFolder(name, "the holding program", context.folder, error);
    // Waiting on the process too means that a holder which ends early fails the check at once, not
    // after 15 s. If both are signalled, the lower index wins, so ready comes first.
    HANDLE waits[] = {ready.get(), holder.handle()};
    if (WaitForMultipleObjects(2, waits, FALSE, kHolderReadyMs) != WAIT_OBJECT_0)
        return failed(name, -1, "the holding program could not open " + rules);

    // The log's size before the save marks where new text begins, so an older failure line is not
    // taken for this one.
    const std::size_t logBefore = readWholeFile(libraryLogFile(context)).size();
    const std::string marker = saveMarker();
    context.api->insertClientAdWhiteData(marker.c_str(), 0);
    const unsigned long start = GetTickCount();
    context.api->saveAdData();
    const long took = static_cast<long>(GetTickCount() - start);

    // The file is read while the holder still runs, so the result shows what the save achieved
    // against the open file.
    const std::string saved = readWholeFile(rules);
    const std::string newLog = readWholeFile(libraryLogFile(context)).substr(logBefore);
    holder.end();
    if (saved.find(marker) != std::string::npos)
        return passed(name, took, "saved while another program held the rule file open (written in place)");
    std::string detail = "the rule file held open did not get the change";
    const std::size_t failure = newLog.find(saveFailedLineStart());
    // The logged line is cut at its line end; when there is none, the count is huge and substr
    // stops at the end of the text.
    if (failure != std::string::npos)
        detail += "; the library logged: " +
                  libraryText(newLog.substr(failure, newLog.find_first_of("\r\n", failure) - failure));
    return failed(name, took, detail);
}
