// The live checks: each starts programs of its own (copies of the self-test
// in a child mode) while the library runs in this process, and judges what
// the library did to them.
#ifndef ORVA_SELFTEST_LIVECHECKS_H
#define ORVA_SELFTEST_LIVECHECKS_H

#include "CheckResult.h"
#include "Environment.h"
#include "EventRecorder.h"
#include "LibraryApi.h"

#include <string>
#include <vector>

struct LiveContext {
    const OrvaApi* api = nullptr;
    const EventRecorder* events = nullptr;
    std::string folder;     // the self-test's own folder, the library's host folder
    std::string selfExe;    // the copy of the self-test in it
    std::string blockedExe; // a copy at the path the client black list names
    std::vector<MonitorFacts> monitors; // read before the library started
};

// The four window checks, run side by side: a corner pop-up, a window with an
// embedded browser, a window of the title rule (each must bring a suspect
// event) and a black-listed program with a window (must be blocked and end).
std::vector<CheckResult> runWindowChecks(const LiveContext& context);

// The watcher's checks: a windowless black-listed program (the watcher must
// end it) and a program whose command line quotes that black-listed path
// (must not be ended: programs are judged by their own image path).
std::vector<CheckResult> runWatcherChecks(const LiveContext& context);

// Whether WMI's creation events are used, from the watcher's note in the log
// and the watcher's end of the windowless program (blacklisted-windowless).
CheckResult checkProcessEvents(const LiveContext& context, const CheckResult& windowless);

// Audit mode: a black-listed program with a window must be reported through
// the audit event (reason: the client black list) and keep running, and be
// blocked once audit mode is switched off.
CheckResult checkAuditMode(const LiveContext& context);

// A save while another program holds the rule file open.
CheckResult checkSaveWhileHeld(const LiveContext& context);

// Two instances of one host logging into one file at once.
CheckResult checkSharedLog(const LiveContext& context);

// The host's own log file and rule file in the folder.
std::string libraryLogFile(const LiveContext& context);
std::string ruleFile(const LiveContext& context);

// The whole file, or empty when it cannot be read; others may hold it open.
std::string readWholeFile(const std::string& path);

// A text of the library's own (its corner labels and log lines are code
// page 936 bytes) as this system's code page shows it; what it cannot show
// becomes '?'.
std::string libraryText(const std::string& cp936);

// "Pass"/"fail" checks with the time they measured, and checks that could
// not run (detail says why).
CheckResult passed(const std::string& name, long timeMs, const std::string& detail);
CheckResult failed(const std::string& name, long timeMs, const std::string& detail);
CheckResult unavailable(const std::string& name, long timeMs, const std::string& detail);

#endif
