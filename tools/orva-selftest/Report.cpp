/*
 * Turns one finished SelftestReport into two forms: a JSON object and a text for people to read.
 * Both take the verdict from reportVerdict and the counts from countOutcomes, so the result, the
 * exit status and the summary agree between them. A value that was not found is null in the JSON
 * and mostly "-" in the text. Names, paths and messages are converted to UTF-8 for the JSON, while
 * the text gets their bytes unchanged.
 */
#include "Report.h"

#include "ResultsFile.h"

#include <iomanip>

namespace {

std::string windowsText(const EnvironmentFacts& facts)
{
    std::string text = "Windows " + std::to_string(facts.major) + "." + std::to_string(facts.minor) + " build " +
                       std::to_string(facts.build);
    // An empty wine leaves the suffix out; the JSON gives null for it instead.
    if (!facts.wine.empty())
        text += " (Wine " + facts.wine + ")";
    return text;
}

nlohmann::json environmentToJson(const EnvironmentFacts& facts)
{
    nlohmann::json json = nlohmann::json::object();
    // In nlohmann's braces a list made up of pairs that each begin with a string becomes an
    // object, so this gives named fields. A default-made json is null, and both sides of the ?:
    // have to be json for the types to agree.
    json["windows"] = {{"major", facts.major}, {"minor", facts.minor}, {"build", facts.build},
                       {"wine", facts.wine.empty() ? nlohmann::json() : nlohmann::json(facts.wine)}};
    json["architecture"] = facts.architecture;
    json["ansiCodePage"] = facts.ansiCodePage;
    json["oemCodePage"] = facts.oemCodePage;
    json["elevated"] = facts.elevated;
    json["integrityLevel"] = facts.integrityLevel;
    json["seDebugPrivilege"] = facts.debugPrivilege;
    json["session"] = {{"id", facts.sessionId}, {"console", facts.consoleSessionId}};
    json["dpi"] = facts.dpi;
    // 0 stands for a DPI that was not read; printReport shows it as "-".
    json["screenDpi"] = facts.screenDpi != 0 ? nlohmann::json(facts.screenDpi) : nlohmann::json();
    json["dpiAwareness"] = facts.dpiAwareness;
    // Four plain numbers are no name and value pairs, so this becomes an array; its order is left,
    // top, right, bottom, as for each monitor.
    json["workArea"] = {facts.workLeft, facts.workTop, facts.workRight, facts.workBottom};
    // Set to an array beforehand, so that a system without listed monitors gives [] and the key is
    // still there.
    json["monitors"] = nlohmann::json::array();
    for (const MonitorFacts& monitor : facts.monitors)
        json["monitors"].push_back({{"rect", {monitor.left, monitor.top, monitor.right, monitor.bottom}},
                                    {"workArea", {monitor.workLeft, monitor.workTop, monitor.workRight,
                                                  monitor.workBottom}},
                                    {"primary", monitor.primary}});
    return json;
}

// nlohmann's dump throws by default on a string that is not valid UTF-8, so ANSI text has to be
// converted before it goes in.
nlohmann::json textOrNull(const std::string& text)
{
    return text.empty() ? nlohmann::json() : nlohmann::json(ansiToUtf8(text));
}

nlohmann::json libraryToJson(const RunIdentity& identity)
{
    // The path is written even when empty; the other three become null then.
    return {{"path", ansiToUtf8(identity.libraryPath)},
            {"fileVersion", textOrNull(identity.libraryVersion)},
            {"sha256", textOrNull(identity.librarySha256)},
            {"problem", textOrNull(identity.libraryProblem)}};
}

std::string orDash(const std::string& text)
{
    return text.empty() ? "-" : text;
}

std::string summaryText(const OutcomeCounts& counts)
{
    return std::to_string(counts.passed) + " passed, " + std::to_string(counts.failed) + " failed, " +
           std::to_string(counts.notAvailable) + " not available";
}

std::string timeText(long timeMs)
{
    // A negative time means there is none to show, while 0 prints as "0 ms".
    return timeMs >= 0 ? std::to_string(timeMs) + " ms" : "-";
}

} // namespace

const char* verdictText(RunVerdict verdict)
{
    // Without a default a compiler can warn when a new verdict has no text here; the return below
    // the switch serves values outside the enumeration.
    switch (verdict) {
    case RunVerdict::Passed: return "every check passed";
    case RunVerdict::PassedWithUnavailable: return "every check passed or could not run for the reason it names";
    case RunVerdict::Failed: return "a check failed";
    case RunVerdict::UnavailableUnexplained: return "a check did not run and names no reason";
    case RunVerdict::NoChecks: return "the self-test could not run its checks (see error)";
    }
    return "";
}

RunVerdict reportVerdict(const SelftestReport& report)
{
    // A run error outranks the checks: even if those already gathered all passed, the verdict is
    // NoChecks. Both forms still list and count them.
    return report.runError.empty() ? judgeRun(report.checks) : RunVerdict::NoChecks;
}

nlohmann::json reportToJson(const SelftestReport& report)
{
    const RunVerdict verdict = reportVerdict(report);
    // nlohmann::json keeps its keys sorted by name, so the order of the assignments below does not
    // show in the output.
    nlohmann::json json = nlohmann::json::object();
    json["tool"] = "orva-selftest";
    const RunIdentity& identity = report.identity;
    json["selftestVersion"] = identity.selftestVersion;
    json["computer"] = ansiToUtf8(identity.computer);
    json["user"] = ansiToUtf8(identity.user);
    json["timeUtc"] = identity.timeUtc;
    json["library"] = libraryToJson(identity);
    json["environment"] = environmentToJson(report.environment);
    json["warnings"] = nlohmann::json::array();
    for (const std::string& warning : report.warnings)
        json["warnings"].push_back(ansiToUtf8(warning));
    // As with the warnings, a run without checks gives an empty array and not a missing key.
    json["checks"] = nlohmann::json::array();
    for (const CheckResult& check : report.checks)
        json["checks"].push_back(checkToJson(check));
    json["folder"] = ansiToUtf8(report.folder);
    json["kept"] = report.kept;
    json["error"] = report.runError.empty() ? nlohmann::json() : nlohmann::json(ansiToUtf8(report.runError));
    json["result"] = verdictText(verdict);
    // The same number that printReport names in its result line, so a reader of the JSON need not
    // interpret the wording of the result.
    json["exitStatus"] = exitStatusOf(verdict);
    const OutcomeCounts counts = countOutcomes(report.checks);
    // Counted from the checks alone, so the numbers can show passes beside a result that reports a
    // run error.
    json["summary"] = {{"passed", counts.passed}, {"failed", counts.failed}, {"notAvailable", counts.notAvailable}};
    return json;
}

void printReport(std::ostream& out, const SelftestReport& report)
{
    const EnvironmentFacts& facts = report.environment;
    const RunIdentity& identity = report.identity;
    out << "OrvaAdBlock self-test " << identity.selftestVersion << " (" << facts.architecture << ")\n";
    out << "  computer         " << orDash(identity.computer) << ", user " << orDash(identity.user) << "\n";
    out << "  time             " << identity.timeUtc << " (UTC)\n";
    out << "  library          " << identity.libraryPath << "\n";
    out << "  file version     " << orDash(identity.libraryVersion) << ", SHA-256 " << orDash(identity.librarySha256)
        << "\n";
    if (!identity.libraryProblem.empty())
        out << "  library problem  " << identity.libraryProblem << "\n";
    out << "  system           " << windowsText(facts) << "\n";
    out << "  code pages       ANSI " << facts.ansiCodePage << ", OEM " << facts.oemCodePage << "\n";
    out << "  token            elevated: " << facts.elevated << ", integrity level: " << facts.integrityLevel
        << ", SeDebugPrivilege: " << facts.debugPrivilege << "\n";
    out << "  session          " << facts.sessionId << " (console session " << facts.consoleSessionId << ")\n";
    // Two readings of the DPI side by side: the one this process sees, which depends on its DPI
    // awareness, and the one read system-aware.
    out << "  screen           " << facts.dpi << " DPI as this process sees it (DPI awareness: "
        << facts.dpiAwareness << "), "
        << (facts.screenDpi ? std::to_string(facts.screenDpi) + " DPI read system-aware" : std::string("-"))
        << ", work area "
        << rectText(facts.workLeft, facts.workTop, facts.workRight, facts.workBottom) << "\n";
    for (const MonitorFacts& monitor : facts.monitors)
        out << "  monitor          " << rectText(monitor.left, monitor.top, monitor.right, monitor.bottom)
            << (monitor.primary ? " primary" : "") << ", work area "
            << rectText(monitor.workLeft, monitor.workTop, monitor.workRight, monitor.workBottom) << "\n";
    for (const std::string& warning : report.warnings)
        out << "  warning          " << warning << "\n";
    out << "\n";
    // setw holds for the next output only and is repeated per column, while left and right stay
    // set until changed. The widths 24, 15 and 9 must match those of the rows below, or the heads
    // no longer stand over their columns.
    out << std::left << std::setw(24) << "check" << std::setw(15) << "result" << std::right << std::setw(9)
        << "time" << "  detail\n";
    // A longer name is not cut but pushes its row to the right: "blacklisted-windowless" has 22
    // letters and leaves two spaces, one of more than 24 would shift the result.
    for (const CheckResult& check : report.checks)
        out << std::left << std::setw(24) << check.name << std::setw(15) << outcomeText(check.outcome) << std::right
            << std::setw(9) << timeText(check.timeMs) << "  " << check.detail << "\n";
    out << "\n";
    if (!report.runError.empty())
        out << "error: " << report.runError << "\n";
    if (!report.folder.empty())
        out << "folder: " << report.folder << (report.kept ? " (kept)" : "") << "\n";
    // Worked out again from the same report as in reportToJson, which gives the same answer as
    // long as the report is not changed between the two calls.
    const RunVerdict verdict = reportVerdict(report);
    out << "result: " << verdictText(verdict) << " (exit status " << exitStatusOf(verdict) << ")\n";
    out << "summary: " << summaryText(countOutcomes(report.checks)) << "\n";
}
