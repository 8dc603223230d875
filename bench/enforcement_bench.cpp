// Enforcement against black-listed programs that fight back. Figures only:
//   - a program already running when monitoring starts, with 1 and with 10
//     windows that stop answering as soon as they are asked to close (each
//     on a thread of its own), from the start to the program's end; floor:
//     the same program with windows that ignore the request but go on
//     answering (the first census, the worker and the 1 s wait);
//   - two windowless programs that restart each other as soon as one ends:
//     from the pair's start until neither runs for good (none seen for 3 s
//     on end), and how many programs of the pair were seen; floor: one
//     windowless program, from its start to its end (the watcher's second
//     list and the 1 s wait).
// The same source builds against the former library: run it there for the
// figures before.
//   enforcement_bench [runs=5]
#include "BenchClock.h"
#include "engine/AdBlockEngine.h"
#include "store/OrvaAdDataUtil.h"
#include "util/TextUtil.h"

#include "TestSupport.h"
#include "WindowFixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

using orva_test::WindowFixture;

namespace {

const DWORD kDeadlineMs = 30000;
// "进程列表": the watcher's note just before its first process list.
const char kProcessListWords[] = "\xbd\xf8\xb3\xcc\xc1\xd0\xb1\xed";

void report(const char* what, std::vector<double> samples, const char* floor)
{
    if (samples.empty()) {
        std::printf("| %-58s | no sample |\n", what);
        return;
    }
    std::sort(samples.begin(), samples.end());
    std::printf("| %-58s | %4u | %8.1f | %8.1f | %8.1f | %-16s |\n", what, static_cast<unsigned>(samples.size()),
                samples[samples.size() / 2], samples.front(), samples.back(), floor);
    std::fflush(stdout);
}

std::vector<std::string> windowSpecs(int count, const char* onClose)
{
    std::vector<std::string> specs;
    for (int i = 0; i < count; ++i)
        specs.push_back("window:W" + std::to_string(i) + ",thread=own,onclose=" + onClose +
                        ",x=" + std::to_string(20 + 40 * i));
    return specs;
}

// From the start of monitoring to the end of a black-listed program that
// was already running; negative when it was not ended in time.
double runningProgramEndedMs(AdBlockEngine& engine, const std::string& program, int windows, const char* onClose)
{
    WindowFixture fixture;
    if (!fixture.start(windowSpecs(windows, onClose), program))
        return -1;
    const double startedAt = nowMs();
    engine.start();
    const bool ended = fixture.process().waitExit(kDeadlineMs);
    const double took = nowMs() - startedAt;
    engine.stop(10000);
    return ended ? took : -1;
}

bool waitForWatcher(const orva_test::DebugOutputCapture& debug)
{
    return orva_test::pollUntil([&] { return debug.contains(kProcessListWords); }, kDeadlineMs);
}

// One windowless black-listed program, from its start to its end.
double windowlessEndedMs(AdBlockEngine& engine, const std::string& program)
{
    orva_test::DebugOutputCapture debug;
    engine.start();
    double took = -1;
    if (waitForWatcher(debug)) {
        WindowFixture fixture;
        const double startedAt = nowMs();
        if (fixture.start({}, program) && fixture.process().waitExit(kDeadlineMs))
            took = nowMs() - startedAt;
    }
    engine.stop(10000);
    return took;
}

// The pair, from its start until neither runs for good; negative when it
// still ran at the deadline. seen counts the programs of the pair seen.
double pairGoneMs(AdBlockEngine& engine, const std::string& first, const std::string& second,
                  const std::vector<std::string>& names, std::size_t& seen)
{
    orva_test::DebugOutputCapture debug;
    engine.start();
    double took = -1;
    std::set<DWORD> pids;
    if (waitForWatcher(debug)) {
        const ULONGLONG until = GetTickCount64() + kDeadlineMs + 10000;
        orva_test::ChildProcess pair;
        const double startedAt = nowMs();
        const std::string partner =
            "partner:program=" + orva_test::fixtureEncode(second) + ",pid=0,until=" + std::to_string(until);
        if (pair.start(orva_test::commandLine(first, {partner}))) {
            double lastSeen = startedAt;
            while (nowMs() - startedAt < kDeadlineMs) {
                const std::vector<DWORD> running = orva_test::runningProcessesNamed(names);
                pids.insert(running.begin(), running.end());
                if (!running.empty())
                    lastSeen = nowMs();
                else if (nowMs() - lastSeen >= 3000) {
                    took = lastSeen - startedAt;
                    break;
                }
                Sleep(20);
            }
        }
        orva_test::endProcessesNamed(names);
    }
    engine.stop(10000);
    seen = pids.size();
    return took;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    orva_test::TempDir dir("orva-enforcement-bench");
    auto folder = [&](const std::string& name) {
        const std::string path = dir.file(name);
        orva_test::makeDirectory(path);
        return path;
    };
    const std::string hung = orva_test::stageProgram(folder("Hung"), "orva_window_fixture.exe", "hung.exe");
    const std::string windowless =
        orva_test::stageProgram(folder("Windowless"), "orva_window_fixture.exe", "windowless.exe");
    const std::vector<std::string> names = {"revive-a.exe", "revive-b.exe"};
    const std::string first = orva_test::stageProgram(folder("ReviveA"), "orva_window_fixture.exe", names[0]);
    const std::string second = orva_test::stageProgram(folder("ReviveB"), "orva_window_fixture.exe", names[1]);

    auto model = ruleStore().getModel();
    model->setBlockType(0);
    for (const std::string& program : {hung, windowless, first, second})
        model->insertClientAdData(toLowerAscii(program));
    AdBlockEngine engine;

    std::printf("| %-58s | runs | median ms | min ms | max ms | floor |\n", "figure");
    std::printf("|---|---|---|---|---|---|\n");
    struct Hung {
        const char* what;
        int windows;
        const char* onClose;
        const char* floor;
    } hungCases[] = {
        {"running program, 1 answering window -> ended (floor)", 1, "ignore", "pass + 1000 ms"},
        {"running program, 1 window hung on close -> ended", 1, "hang", "pass + 1000 ms"},
        {"running program, 10 answering windows -> ended (floor)", 10, "ignore", "pass + 1000 ms"},
        {"running program, 10 windows hung on close -> ended", 10, "hang", "pass + 1000 ms"},
    };
    for (const Hung& c : hungCases) {
        std::vector<double> samples;
        for (int i = 0; i < runs; ++i) {
            const double ms = runningProgramEndedMs(engine, hung, c.windows, c.onClose);
            if (ms >= 0)
                samples.push_back(ms);
            else
                std::printf("| %-58s | not ended within %u ms |\n", c.what, static_cast<unsigned>(kDeadlineMs));
        }
        report(c.what, samples, c.floor);
    }

    std::vector<double> single;
    for (int i = 0; i < runs; ++i) {
        const double ms = windowlessEndedMs(engine, windowless);
        if (ms >= 0)
            single.push_back(ms);
    }
    report("one windowless program started -> ended (floor)", single, "list + 1000 ms");

    std::vector<double> pair;
    for (int i = 0; i < runs; ++i) {
        std::size_t seen = 0;
        const double ms = pairGoneMs(engine, first, second, names, seen);
        std::printf("| reviving pair, run %d: %s after %.1f ms, %u programs of the pair seen |\n", i + 1,
                    ms >= 0 ? "gone for good" : "still restarting", ms >= 0 ? ms : static_cast<double>(kDeadlineMs),
                    static_cast<unsigned>(seen));
        if (ms >= 0)
            pair.push_back(ms);
    }
    report("reviving pair started -> gone for good", pair, "list + 1000 ms");
    return 0;
}
