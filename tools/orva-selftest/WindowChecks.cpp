// The window checks: four fixture programs shown at once, each judged only
// by the events and the fate of its own process.
#include "LiveChecks.h"
#include "WorkFolder.h"

#include "Environment.h"
#include "FixtureVerdicts.h"
#include "Processes.h"
#include "SelftestNames.h"

#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// How long a window may take to be reported or its program to end: a census
// every 300 ms, the worker's 500 ms pause and the second that enforcement
// gives a window to close, with room for a slow or busy PC.
const unsigned long kWindowDeadlineMs = 15000;

struct WindowCase {
    const char* name;
    const char* mode;
    int suspectCode;  // the expected suspect event's code; -1: a block instead
    bool blockedCopy; // runs from the black-listed path
    std::string what;
};

const WindowCase kCases[] = {
    {"corner-popup", kModeCorner, 2, false, "a small window in the bottom-right corner"},
    {"browser-window", kModeBrowser, 1, false, "a window with an embedded-browser child"},
    {"title-rule", kModeTitle, 0, false, "a window whose title holds a suspected-window rule"},
    {"blacklisted-window", kModeWindow, -1, true, "a black-listed program with a window"},
};

// The four cases, and on a PC of several monitors a corner pop-up on one
// that is not the primary: corners belong to the monitor a window is on.
std::vector<WindowCase> windowCases(const std::vector<MonitorFacts>& monitors)
{
    std::vector<WindowCase> cases(std::begin(kCases), std::end(kCases));
    if (const MonitorFacts* other = firstOtherMonitor(monitors))
        cases.push_back({"corner-popup-other-monitor", kModeCornerOther, 2, false,
                         "a small window in the bottom-right corner of the monitor " +
                             rectText(other->left, other->top, other->right, other->bottom) + " (work area " +
                             rectText(other->workLeft, other->workTop, other->workRight, other->workBottom) +
                             "), not the primary"});
    return cases;
}

struct Running {
    const WindowCase* spec = nullptr;
    SelftestChild child;
    unsigned long startError = 0;
    unsigned long shownTick = 0;  // read off its window while it stands
    unsigned long endedTick = 0;  // when its end was first seen
    bool decided = false;
};

BOOL CALLBACK findShownStamp(HWND window, LPARAM parameter)
{
    Running& running = *reinterpret_cast<Running*>(parameter);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == running.child.pid()) {
        if (const unsigned long tick = shownTickOf(window)) {
            running.shownTick = tick;
            return FALSE;
        }
    }
    return TRUE;
}

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// A suspect event's text for a person: the corner labels are the library's
// own texts, the others (the rule, the window class) the system's.
std::string suspectText(const LibraryEvent& event)
{
    return quoted(event.code == 2 ? libraryText(event.text) : event.text);
}

// What the library said about a process, for a failure's detail.
std::string seenText(const std::vector<LibraryEvent>& events)
{
    if (events.empty())
        return "no event for it";
    std::string text = "events for it:";
    for (const LibraryEvent& event : events)
        text += event.block ? " block" : " suspect code " + std::to_string(event.code) + " " + suspectText(event);
    return text;
}

// Whether the case is settled now; fills result when it is.
bool judgeSuspectCase(Running& running, const std::vector<LibraryEvent>& events, CheckResult& result)
{
    const int found = findSuspectEvent(events, running.spec->suspectCode);
    if (found < 0)
        return false;
    const LibraryEvent& event = events[found];
    const unsigned long shown = event.shownTick ? event.shownTick : running.shownTick;
    const unsigned long from = shown ? shown : running.child.startTick();
    result = passed(running.spec->name, static_cast<long>(event.tick - from),
                    running.spec->what + ": suspect event code " + std::to_string(event.code) + " " +
                        suspectText(event) + (shown ? " after the window showed" : " after the program started"));
    return true;
}

bool judgeBlockCase(Running& running, const std::vector<LibraryEvent>& events, CheckResult& result)
{
    if (judgeProgramFate(events, running.endedTick != 0) != ProgramFate::Blocked)
        return false;
    std::string path;
    for (const LibraryEvent& event : events) {
        if (event.block)
            path = event.text;
    }
    const unsigned long from = running.shownTick ? running.shownTick : running.child.startTick();
    result = passed(running.spec->name, static_cast<long>(running.endedTick - from),
                    running.spec->what + ": block event for " + path + ", program ended " +
                        (running.shownTick ? "after its window showed" : "after it started"));
    return true;
}

CheckResult undecided(const Running& running, const std::vector<LibraryEvent>& events)
{
    std::string detail = running.spec->what + ": ";
    if (running.spec->suspectCode >= 0) {
        detail += "no suspect event code " + std::to_string(running.spec->suspectCode);
    } else {
        switch (judgeProgramFate(events, running.endedTick != 0)) {
        case ProgramFate::EndedWithoutBlock: detail += "the program ended, but without a block event"; break;
        case ProgramFate::BlockedButRunning: detail += "block event, but the program still runs"; break;
        default: detail += "not blocked"; break;
        }
    }
    detail += " within " + std::to_string(kWindowDeadlineMs / 1000) + " s (" + seenText(events) + ")";
    if (!running.shownTick)
        detail += "; its window was never seen";
    if (running.endedTick && running.spec->suspectCode >= 0)
        detail += "; the program ended, exit code " + std::to_string(running.child.exitCode());
    return failed(running.spec->name, -1, detail);
}

} // namespace

std::vector<CheckResult> runWindowChecks(const LiveContext& context)
{
    const std::vector<WindowCase> specs = windowCases(context.monitors);
    std::vector<std::unique_ptr<Running>> cases;
    for (const WindowCase& spec : specs) {
        std::unique_ptr<Running> running(new Running);
        running->spec = &spec;
        const std::string& exe = spec.blockedCopy ? context.blockedExe : context.selfExe;
        running->child.start(exe, commandLineOf(exe, {kChildArgument, spec.mode}), false, running->startError);
        cases.push_back(std::move(running));
    }

    std::vector<CheckResult> results(cases.size());
    waitUntil(kWindowDeadlineMs, [&] {
        bool all = true;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            Running& running = *cases[i];
            if (running.decided || !running.child.started())
                continue;
            if (!running.shownTick)
                EnumWindows(findShownStamp, reinterpret_cast<LPARAM>(&running));
            if (!running.endedTick && !running.child.running())
                running.endedTick = GetTickCount();
            const std::vector<LibraryEvent> events = context.events->eventsOf(running.child.pid());
            running.decided = running.spec->suspectCode >= 0 ? judgeSuspectCase(running, events, results[i])
                                                             : judgeBlockCase(running, events, results[i]);
            all = all && running.decided;
        }
        return all;
    });

    for (std::size_t i = 0; i < cases.size(); ++i) {
        Running& running = *cases[i];
        if (!running.child.started())
            results[i] = couldNotStartInWorkFolder(running.spec->name, running.spec->what, context.folder,
                                                   running.startError);
        else if (!running.decided)
            results[i] = undecided(running, context.events->eventsOf(running.child.pid()));
        running.child.end();
    }
    return results;
}
