// Black-listed programs that do not want to be ended, started while a host
// monitors: a name that is part of a name on the watcher's ignore list, a
// window swapped for a new one when asked to close, a burst of thirty during
// which the host stops, and two programs that restart each other. Each test judges only the programs it started itself, which are
// staged under names of their own.
#include "TestSupport.h"
#include "WindowFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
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

} // namespace
