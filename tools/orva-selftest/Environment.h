// What the self-test reports about the PC before its checks: the system,
// its code page, the token, the session and the screens; with a host's
// folder, whether the library could write its rules and log beside it.
#ifndef ORVA_SELFTEST_ENVIRONMENT_H
#define ORVA_SELFTEST_ENVIRONMENT_H

#include "CheckResult.h"

#include <string>
#include <vector>

struct MonitorFacts {
    long left = 0, top = 0, right = 0, bottom = 0;
    long workLeft = 0, workTop = 0, workRight = 0, workBottom = 0; // the monitor's own work area
    bool primary = false;
};

// Every monitor with its work area, in the system's order.
std::vector<MonitorFacts> readMonitors();
// The first monitor that is not the primary; null on a PC of one monitor.
const MonitorFacts* firstOtherMonitor(const std::vector<MonitorFacts>& monitors);

// A rectangle as the report shows it: "(left,top)-(right,bottom)".
std::string rectText(long left, long top, long right, long bottom);

struct EnvironmentFacts {
    unsigned long major = 0, minor = 0, build = 0;
    std::string wine;              // Wine's version when run under Wine
    std::string architecture;      // "x86" or "x64": the self-test's and the DLL's
    unsigned ansiCodePage = 0;
    unsigned oemCodePage = 0;
    std::string elevated;          // TokenFacts
    std::string integrityLevel;
    std::string debugPrivilege;    // after the library ran, from its host
    unsigned long sessionId = 0;
    unsigned long consoleSessionId = 0;
    int dpi = 0;                   // as this process sees it: a host without a DPI-aware manifest
    int screenDpi = 0;             // the screen's own, read system-aware; 0 where the system cannot tell
    std::string dpiAwareness;      // of this process: "unaware", "system", "per-monitor", or "unknown"
    long workLeft = 0, workTop = 0, workRight = 0, workBottom = 0;
    std::vector<MonitorFacts> monitors;
};

EnvironmentFacts gatherEnvironment();

// The warnings the facts call for (the code page not 936, a session that is
// not the console's, ...); empty when there is none.
std::vector<std::string> environmentWarnings(const EnvironmentFacts& facts);

// Whether the library could write "data" and "log" in the folder of a real
// host: two checks, host-data-folder and host-log-folder. Only a file of
// the self-test's own is made there, and removed at once.
std::vector<CheckResult> checkHostFolder(const std::string& hostDir);

#endif
