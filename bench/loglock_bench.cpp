// From a black-listed program showing its window to its end, with a host
// that monitors, in two ways side by side: nobody else holds the log file's
// lock, and another program holds it for the whole run (as any program can:
// the lock's name follows from the file's path). Floor, measured in the
// same run: from a fixture's window shown to its end when the benchmark
// itself tells it to quit (what starting, watching and ending a process
// costs here), plus the design's 1 s wait after the close requests.
//   loglock_bench [runs=10]
#include "BenchClock.h"
#include "logging/LogImpl.h"

#include "TestSupport.h"
#include "WindowFixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using orva_test::WindowFixture;

namespace {

void report(const char* what, std::vector<double> samples)
{
    if (samples.empty()) {
        std::printf("| %-36s | none  |\n", what);
        return;
    }
    std::sort(samples.begin(), samples.end());
    std::printf("| %-36s | %4u | %7.1f | %7.1f | %7.1f | %7.1f |\n", what, static_cast<unsigned>(samples.size()),
                samples[samples.size() / 2],
                samples[std::min(samples.size() - 1, static_cast<size_t>(samples.size() * 0.95))], samples.front(),
                samples.back());
    std::fflush(stdout);
}

// Milliseconds from each black-listed program's window to its end.
std::vector<double> endings(bool held, int runs)
{
    std::vector<double> samples;
    orva_test::TempDir dir("orva-loglock-bench");
    orva_test::makeDirectory(dir.file("data"));
    orva_test::makeDirectory(dir.file("log"));
    orva_test::makeDirectory(dir.file("Toolbar"));
    const std::string host = orva_test::stageProgram(dir.path());
    const std::string toolbar = orva_test::stageProgram(dir.file("Toolbar"), "orva_window_fixture.exe", "Toolbar.exe");
    WindowFixture holder;
    if (held && (!holder.start({}) ||
                 !holder.command("holdmutex " + log_lock_name(dir.file("log\\orva_test_host.OrvaAdBlock.log")))))
        return samples;
    orva_test::ChildProcess hostProcess;
    if (!hostProcess.start(orva_test::commandLine(host, {"init", "regBlockEvent", "setBlockType|0",
                                                         "insertClientAdData|" + toolbar + "|0", "start", "stay"}),
                           dir.path()) ||
        !hostProcess.waitForText("STAYING", 30000))
        return samples;
    for (int i = 0; i < runs; ++i) {
        WindowFixture blocked;
        if (!blocked.start({"window:A,onclose=ignore"}, toolbar))
            continue;
        const double shown = nowMs();
        if (blocked.process().waitExit(120000))
            samples.push_back(nowMs() - shown);
    }
    return samples;
}

std::vector<double> quitFloor(int runs)
{
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        WindowFixture fixture;
        if (!fixture.start({"window:A"}))
            continue;
        const double shown = nowMs();
        fixture.process().writeInput("quit\n");
        if (fixture.process().waitExit(30000))
            samples.push_back(nowMs() - shown);
    }
    return samples;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 10;
    // The desktop's own process must not come with a fixture (see census_bench).
    GetDesktopWindow();
    std::printf("| %-36s | runs |  median |     p95 |     min |     max |\n", "ms from window shown to end");
    std::printf("|--------------------------------------|-----:|--------:|--------:|--------:|--------:|\n");
    // The floor's own figure, then with the design's wait added, so that the
    // row that says it includes the wait does.
    const std::vector<double> quit = quitFloor(runs);
    std::vector<double> quitAndWait = quit;
    for (double& ms : quitAndWait)
        ms += 1000;
    report("floor: told to quit", quit);
    report("floor: told to quit, + 1000 ms wait", quitAndWait);
    report("black-listed, log lock free", endings(false, runs));
    report("black-listed, log lock held", endings(true, runs));
    return 0;
}
