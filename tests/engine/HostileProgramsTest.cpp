// Black-listed programs that do not want to be ended, started while a host
// monitors: a name that is part of a name on the watcher's ignore list, a
// window swapped for a new one when asked to close, windows that hide
// instead of closing, a burst of thirty during which the host stops, two
// programs that restart each other (windowless, or two copies of one window
// program), relays that hand over to a successor and end, a windowless
// program started by a blocked one under a name the watcher ignores, and a
// program that both the watcher and the census see. Each test judges only the
// programs it started itself, which are staged under names of their own.
#include "TestSupport.h"
#include "WindowFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

namespace {

const DWORD kGenerous = 30000;

// "...改为每秒比较一次进程列表": the watcher says how it watches just
// before it takes its first process list.
const char kProcessListWords[] = "\xbd\xf8\xb3\xcc\xc1\xd0\xb1\xed";

// The running processes whose file name is one of names (letter case aside).
class HostileProgramsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_hostProgram = orva_test::stageProgram(m_dir.path());
        orva_test::makeDirectory(m_dir.file("data"));
    }

    // A copy of program in a folder of its own, under name.
    std::string staged(const std::string& program, const std::string& folder, const std::string& name)
    {
        return orva_test::stageProgram(m_dir.file(folder), program, name);
    }

    // Starts the host in black-list mode with programs on the client black
    // list, and waits until the watcher has taken its first process list.
    bool startHost(const std::vector<std::string>& blackListed)
    {
        std::vector<std::string> ops = {"init", "regBlockEvent", "setBlockType|0"};
        for (const std::string& program : blackListed)
            ops.push_back("insertClientAdData|" + program + "|0");
        ops.insert(ops.end(), {"start", "stay", "stop|5000"});
        if (!m_host.start(orva_test::commandLine(m_hostProgram, ops), m_dir.path()) ||
            !m_host.waitForText("STAYING", kGenerous))
            return false;
        const std::string logFile = m_dir.file("log\\orva_test_host.OrvaAdBlock.log");
        return orva_test::pollUntil(
            [&] { return orva_test::readFile(logFile).find(kProcessListWords) != std::string::npos; }, kGenerous);
    }

    bool blockReported(DWORD pid, DWORD timeoutMs, std::string* line = nullptr)
    {
        return m_host.waitForText("EVENT block " + std::to_string(pid) + "|", timeoutMs, line);
    }

    std::string uniqueName(const std::string& stem) const
    {
        return stem + "-" + std::to_string(GetCurrentProcessId()) + ".exe";
    }

    // Whether no process of names runs for three seconds on end, within
    // withinMs; the distinct copies seen meanwhile go to copies.
    static bool goneForGood(const std::vector<std::string>& names, DWORD withinMs, std::set<DWORD>* copies = nullptr)
    {
        ULONGLONG goneSince = 0;
        return orva_test::pollUntil(
            [&] {
                const std::vector<DWORD> running = orva_test::runningProcessesNamed(names);
                if (copies)
                    copies->insert(running.begin(), running.end());
                if (!running.empty()) {
                    goneSince = 0;
                    return false;
                }
                if (goneSince == 0)
                    goneSince = GetTickCount64();
                return GetTickCount64() - goneSince >= 3000;
            },
            withinMs, 20);
    }

    // The pids of the block events the host printed, in order.
    std::vector<DWORD> blockEvents() const
    {
        std::vector<DWORD> pids;
        std::istringstream lines(m_host.output());
        const std::string head = "EVENT block ";
        for (std::string line; std::getline(lines, line);) {
            if (line.compare(0, head.size(), head) == 0)
                pids.push_back(static_cast<DWORD>(std::strtoul(line.c_str() + head.size(), nullptr, 10)));
        }
        return pids;
    }

    orva_test::TempDir m_dir{"orva-hostile"};
    std::string m_hostProgram;
    orva_test::ChildProcess m_host;
};

TEST_F(HostileProgramsTest, ABlackListedProgramWhoseNameIsPartOfAnIgnoredNameIsEndedOnceItStarts)
{
    // "st.exe" is part of "tasklist.exe", "list.exe" of it too, "er.exe" of
    // "explorer.exe": none of them is a name of the ignore list.
    const std::vector<std::string> names = {"st.exe", "list.exe", "er.exe"};
    std::vector<std::string> programs;
    for (const std::string& name : names)
        programs.push_back(staged("watcher_probe.exe", name + "-folder", name));
    ASSERT_TRUE(startHost(programs));
    for (std::size_t i = 0; i < programs.size(); ++i) {
        SCOPED_TRACE(names[i]);
        // A program started just before the watcher's first list is part of
        // it and never reported: a second one is.
        orva_test::ChildProcess first, second;
        ASSERT_TRUE(first.start(orva_test::commandLine(programs[i], {"sleep", "120000"})));
        orva_test::ChildProcess* probe = &first;
        std::string line;
        if (!blockReported(first.pid(), 5000, &line)) {
            ASSERT_TRUE(second.start(orva_test::commandLine(programs[i], {"sleep", "120000"})));
            probe = &second;
            ASSERT_TRUE(blockReported(second.pid(), kGenerous, &line)) << m_host.output();
        }
        EXPECT_EQ(line, "EVENT block " + std::to_string(probe->pid()) + "|" + names[i] + "|" + programs[i]);
        EXPECT_TRUE(probe->waitExit(kGenerous)) << "ended without ever showing a window";
    }
}

TEST_F(HostileProgramsTest, AProgramThatSwapsTheWindowItIsAskedToCloseIsEnded)
{
    const std::string program = staged("orva_window_fixture.exe", "Swapper", uniqueName("swapper"));
    // Running before monitoring starts, so that only the census can judge
    // it: the watcher's first process list holds it.
    orva_test::WindowFixture swapper;
    ASSERT_TRUE(swapper.start({"window:A,onclose=recreate"}, program));
    ASSERT_TRUE(startHost({program}));
    EXPECT_TRUE(swapper.process().waitExit(kGenerous)) << swapper.output();
    EXPECT_TRUE(blockReported(swapper.pid(), kGenerous)) << m_host.output();
}

TEST_F(HostileProgramsTest, AProgramThatHidesInsteadOfClosingIsEndedOneThatClosesIsNot)
{
    // Running before monitoring starts, so that the census judges them all
    // in one pass; each hides its window when asked to close: at once, just
    // around the moment the wait ends, or for two seconds.
    const struct {
        const char* what;
        const char* window;
        bool closes; // ends by itself on the close request
    } cases[] = {
        {"hides on the close request", "window:A,onclose=hide", false},
        {"hides around the end of the wait", "window:A,onclose=hide,closedelay=1000", false},
        {"hides and comes back after 2 s", "window:A,onclose=hide,reshow=2000", false},
        {"closes on request", "window:A", true},
    };
    std::vector<std::string> programs;
    std::vector<std::unique_ptr<orva_test::WindowFixture>> fixtures;
    for (const auto& c : cases) {
        const std::string name = uniqueName("hider" + std::to_string(programs.size()));
        programs.push_back(staged("orva_window_fixture.exe", "Hider" + std::to_string(programs.size()), name));
        fixtures.emplace_back(new orva_test::WindowFixture);
        ASSERT_TRUE(fixtures.back()->start({c.window}, programs.back())) << c.what << fixtures.back()->output();
    }
    ASSERT_TRUE(startHost(programs));
    for (std::size_t i = 0; i < fixtures.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        orva_test::WindowFixture& fixture = *fixtures[i];
        const ULONGLONG startedAt = GetTickCount64();
        const bool exited = fixture.process().waitExit(15000);
        std::printf("%s: %s after %llu ms\n", cases[i].what, exited ? "gone" : "still running",
                    GetTickCount64() - startedAt);
        EXPECT_TRUE(exited) << fixture.output();
        EXPECT_TRUE(fixture.output().find("close-request A") != std::string::npos) << fixture.output();
        // "exit" is the fixture's own last line: a program the library ends never says it.
        EXPECT_EQ(fixture.output().find("\nexit") != std::string::npos, cases[i].closes) << fixture.output();
        EXPECT_TRUE(blockReported(fixture.pid(), kGenerous)) << m_host.output();
    }
}

TEST_F(HostileProgramsTest, ABurstOfThirtyStartedProgramsLetsTheHostStopInTime)
{
    const std::string program = staged("watcher_probe.exe", "Burst", uniqueName("burst"));
    ASSERT_TRUE(startHost({program}));
    const int kPrograms = 30;
    std::vector<std::unique_ptr<orva_test::ChildProcess>> burst;
    for (int i = 0; i < kPrograms; ++i) {
        burst.emplace_back(new orva_test::ChildProcess);
        ASSERT_TRUE(burst.back()->start(orva_test::commandLine(program, {"sleep", "120000"})));
    }
    // The watcher is at work on the burst once the first block is reported.
    ASSERT_TRUE(m_host.waitForText("EVENT block ", kGenerous)) << m_host.output();
    m_host.closeInput();
    std::string line;
    ASSERT_TRUE(m_host.waitForLine([](const std::string& l) { return l.compare(0, 5, "STOP ") == 0; }, kGenerous,
                                   &line))
        << m_host.output();
    int stillRunning = 0;
    for (const auto& child : burst)
        stillRunning += child->running() ? 1 : 0;
    std::printf("stop during a burst of %d black-listed programs: %s, %d of them still running\n", kPrograms,
                line.c_str(), stillRunning);
    EXPECT_EQ(line, "STOP OK");
    EXPECT_TRUE(m_host.waitExit(kGenerous));
}

TEST_F(HostileProgramsTest, TwoProgramsThatRestartEachOtherAreGoneForGood)
{
    const std::vector<std::string> names = {uniqueName("revive-a"), uniqueName("revive-b")};
    const std::string first = staged("orva_window_fixture.exe", "ReviveA", names[0]);
    const std::string second = staged("orva_window_fixture.exe", "ReviveB", names[1]);
    ASSERT_TRUE(startHost({first, second}));
    // They end by themselves after a minute and a half whatever happens.
    const ULONGLONG until = GetTickCount64() + 90000;
    orva_test::ChildProcess pair;
    const std::string partner =
        "partner:program=" + orva_test::fixtureEncode(second) + ",pid=0,until=" + std::to_string(until);
    ASSERT_TRUE(pair.start(orva_test::commandLine(first, {partner})));
    ASSERT_TRUE(pair.waitForText("partner-started", kGenerous)) << pair.output();
    // Gone for good: neither runs for three seconds on end. Ended one at a
    // time, each is restarted by the other at once, for as long as they like.
    ULONGLONG goneSince = 0;
    const bool gone = orva_test::pollUntil(
        [&] {
            if (!orva_test::runningProcessesNamed(names).empty()) {
                goneSince = 0;
                return false;
            }
            if (goneSince == 0)
                goneSince = GetTickCount64();
            return GetTickCount64() - goneSince >= 3000;
        },
        60000, 50);
    orva_test::endProcessesNamed(names);
    EXPECT_TRUE(gone) << "the pair still restarts itself";
    EXPECT_TRUE(pair.waitExit(kGenerous));
}

TEST_F(HostileProgramsTest, TwoCopiesOfAWindowProgramThatRestartEachOtherAreGoneForGood)
{
    // Each waits on the other's process and starts it again at once, and
    // each shows a window: the census sees every copy apart from the other.
    const std::vector<std::string> names = {uniqueName("revive-window")};
    const std::string program = staged("orva_window_fixture.exe", "ReviveWindow", names[0]);
    ASSERT_TRUE(startHost({program}));
    const ULONGLONG until = GetTickCount64() + 90000;
    orva_test::ChildProcess pair;
    const std::string partner =
        "partner:program=" + orva_test::fixtureEncode(program) + ",pid=0,until=" + std::to_string(until);
    const ULONGLONG startedAt = GetTickCount64();
    ASSERT_TRUE(pair.start(orva_test::commandLine(program, {partner, "window:W,onclose=ignore"})));
    ASSERT_TRUE(pair.waitForText("partner-started", kGenerous)) << pair.output();
    std::set<DWORD> copies;
    const bool gone = goneForGood(names, 40000, &copies);
    const ULONGLONG tookMs = GetTickCount64() - startedAt;
    orva_test::endProcessesNamed(names);
    std::printf("a reviving pair of window programs: %s after %llu ms, %zu copies seen, %zu block events\n",
                gone ? "gone" : "still reviving", tookMs, copies.size(), blockEvents().size());
    EXPECT_TRUE(gone) << "the pair still restarts itself";
    // Swept apart, each copy is restarted by the other as it is ended.
    EXPECT_LE(copies.size(), 4u);
}

TEST_F(HostileProgramsTest, ARelayThatHandsOverToItsSuccessorIsEndedAtItsFirstSighting)
{
    // Each copy lives 400 ms, starts the next and ends: windowless, with a
    // window, and with a window that ignores the close request.
    const struct {
        const char* what;
        std::vector<std::string> windows;
    } cases[] = {
        {"windowless", {}},
        {"with a window", {"window:A"}},
        {"with a window that ignores the close request", {"window:A,onclose=ignore"}},
    };
    std::vector<std::string> programs;
    for (std::size_t i = 0; i < 3; ++i)
        programs.push_back(staged("orva_window_fixture.exe", "Relay" + std::to_string(i),
                                  uniqueName("relay" + std::to_string(i))));
    ASSERT_TRUE(startHost(programs));
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].what);
        const std::vector<std::string> names = {uniqueName("relay" + std::to_string(i))};
        const ULONGLONG until = GetTickCount64() + 60000;
        std::vector<std::string> args = {"relay:life=400,until=" + std::to_string(until)};
        args.insert(args.end(), cases[i].windows.begin(), cases[i].windows.end());
        const std::size_t eventsBefore = blockEvents().size();
        const ULONGLONG startedAt = GetTickCount64();
        orva_test::ChildProcess relay;
        ASSERT_TRUE(relay.start(orva_test::commandLine(programs[i], args)));
        std::set<DWORD> copies;
        const bool gone = goneForGood(names, 25000, &copies);
        const ULONGLONG tookMs = GetTickCount64() - startedAt;
        orva_test::endProcessesNamed(names);
        std::printf("a relay %s: %s after %llu ms, %zu copies seen, %zu block events\n", cases[i].what,
                    gone ? "gone" : "still relaying", tookMs, copies.size(), blockEvents().size() - eventsBefore);
        EXPECT_TRUE(gone) << "the relay still runs";
        // A copy that handed over and ended by itself was not blocked: the
        // chain is ended within a few copies, and so reported.
        EXPECT_LE(blockEvents().size() - eventsBefore, 4u);
    }
}

TEST_F(HostileProgramsTest, AProgramStartedByABlockedOneUnderANameTheWatcherIgnoresIsEndedWithIt)
{
    // The launcher starts a windowless program at once and lives on; its
    // program takes a name of the watcher's ignore list, so that only its
    // parent's block can find it.
    const std::string launcher = staged("orva_window_fixture.exe", "Launcher", uniqueName("launcher"));
    const std::string hidden = staged("orva_window_fixture.exe", "Hidden" + std::to_string(GetCurrentProcessId()),
                                      "prcsinfo.exe");
    ASSERT_TRUE(startHost({launcher, hidden}));
    const ULONGLONG until = GetTickCount64() + 60000;
    orva_test::ChildProcess parent;
    ASSERT_TRUE(parent.start(orva_test::commandLine(
        launcher, {"spawn:program=" + orva_test::fixtureEncode(hidden) + ",until=" + std::to_string(until)})));
    std::string line;
    ASSERT_TRUE(parent.waitForText("spawned ", kGenerous, &line)) << parent.output();
    const DWORD child = static_cast<DWORD>(std::strtoul(line.c_str() + 8, nullptr, 10));
    EXPECT_TRUE(parent.waitExit(kGenerous));
    const bool ended = orva_test::pollUntil(
        [&] {
            const std::vector<DWORD> running = orva_test::runningProcessesNamed({"prcsinfo.exe"});
            return std::find(running.begin(), running.end(), child) == running.end();
        },
        15000);
    std::printf("a windowless child under an ignored name: %s\n", ended ? "ended with its parent" : "runs on");
    EXPECT_TRUE(ended);
    EXPECT_TRUE(blockReported(child, kGenerous)) << m_host.output();
}

TEST_F(HostileProgramsTest, AProgramThatTheWatcherAndTheCensusBothSeeIsReportedOnce)
{
    // Each shows a window as soon as it starts: the watcher's list and the
    // census both find it, and each judges it.
    std::vector<std::string> programs;
    for (int i = 0; i < 3; ++i)
        programs.push_back(
            staged("orva_window_fixture.exe", "Twice" + std::to_string(i), uniqueName("twice" + std::to_string(i))));
    ASSERT_TRUE(startHost(programs));
    // Not waited for until shown: the watcher may end one before that.
    std::vector<std::unique_ptr<orva_test::ChildProcess>> started;
    for (const std::string& program : programs) {
        started.emplace_back(new orva_test::ChildProcess);
        ASSERT_TRUE(started.back()->start(orva_test::commandLine(program, {"window:A,onclose=ignore"})));
    }
    for (auto& child : started)
        ASSERT_TRUE(child->waitExit(kGenerous)) << child->output();
    // Long enough for the slower of the two roads to have judged it too.
    Sleep(4000);
    const std::vector<DWORD> events = blockEvents();
    for (auto& child : started) {
        const auto count = std::count(events.begin(), events.end(), child->pid());
        std::printf("a program seen by both roads: %d block events\n", static_cast<int>(count));
        EXPECT_EQ(count, 1) << m_host.output();
    }
}

} // namespace
