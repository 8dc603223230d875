// The watcher on this system: the real subscription, and the fallback that
// compares process lists, shown with programs of the tests that never show a
// window. Each test judges only the processes it started itself.
#include "policy/WmiProcessEvents.h"
#include "util/TextUtil.h"
#include "util/WinHandle.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <thread>

namespace {

// "初始化COM库组件失败。错误码："
const std::string kComInitFailed =
    "\xb3\xf5\xca\xbc\xbb\xaf" "COM\xbf\xe2\xd7\xe9\xbc\xfe\xca\xa7\xb0\xdc\xa1\xa3\xb4\xed\xce\xf3\xc2\xeb\xa3\xba";
// "），改为每秒比较一次进程列表" after the code
const std::string kFallbackHead = orva_test::watcherFallbackHead();
const std::string kFallbackTail =
    "\xa3\xa9\xa3\xac\xb8\xc4\xce\xaa\xc3\xbf\xc3\xeb\xb1\xc8\xbd\xcf\xd2\xbb\xb4\xce\xbd\xf8\xb3\xcc\xc1\xd0"
    "\xb1\xed";

std::string fallbackLine(long result) { return kFallbackHead + std::to_string(result) + kFallbackTail; }

const DWORD kStartDeadlineMs = 30000;
const DWORD kReportDeadlineMs = 20000;

std::string probe() { return orva_test::joinPath(orva_test::exeDirectory(), "watcher_probe.exe"); }

// Starts program as a windowless sleeper that outlives the test; more
// arguments only lengthen its command line.
std::unique_ptr<orva_test::ChildProcess> sleeper(const std::string& program,
                                                 const std::vector<std::string>& more = {})
{
    std::vector<std::string> args = {"sleep", "120000"};
    args.insert(args.end(), more.begin(), more.end());
    std::unique_ptr<orva_test::ChildProcess> child(new orva_test::ChildProcess);
    EXPECT_TRUE(child->start(orva_test::commandLine(program, args))) << program;
    return child;
}

std::string reportPrefix(DWORD pid) { return "REPORT " + std::to_string(pid) + "|"; }

bool reported(const orva_test::ChildProcess& watcher, DWORD pid)
{
    return watcher.output().find(reportPrefix(pid)) != std::string::npos;
}

// A staged copy of the probe in its own folder, plus copies under other names.
class StagedPrograms
{
public:
    StagedPrograms() { m_probe = orva_test::stageProgram(m_dir.path(), "watcher_probe.exe"); }
    const std::string& probe() const { return m_probe; }
    std::string copyAs(const std::string& name) const
    {
        const std::string copy = m_dir.file(name);
        EXPECT_TRUE(CopyFileA(m_probe.c_str(), copy.c_str(), FALSE)) << copy;
        return copy;
    }
    // A copy in a folder of the system's own, where the names of the ignore
    // list count.
    std::string systemCopyAs(const std::string& name) const
    {
        return orva_test::stageProgram(m_systemDir.path(), "watcher_probe.exe", name);
    }

private:
    orva_test::TempDir m_dir{"orva-watcher"};
    orva_test::TempDir m_systemDir{"orva-watcher", orva_test::windowsDirectory()};
    std::string m_probe;
};

TEST(LiveWatcher, TheSubscriptionOnThisSystem)
{
    std::ostringstream out;
    WmiSetupResult result;
    HRESULT comAfterwards = E_FAIL;
    std::thread([&]() {
        WmiSubscription subscription;
        result = subscribeToProcessCreation(out, systemWmiSetupCalls(), subscription);
        if (result.failedStep == WmiSetupStep::None)
            return; // left to the end of the thread, with COM
        // A failed subscription leaves the thread without COM: a new
        // apartment of any kind can be entered.
        ComInitialisation::initialise(COINIT_APARTMENTTHREADED, comAfterwards);
    }).join();
    EXPECT_EQ(out.str(), "");
    if (orva_test::underWine()) {
        // Wine answers the creation-event query with WBEM_E_FAILED.
        EXPECT_EQ(result.failedStep, WmiSetupStep::ExecNotificationQuery);
        EXPECT_EQ(result.result, static_cast<HRESULT>(WBEM_E_FAILED));
        EXPECT_EQ(comAfterwards, S_OK);
    } else {
        EXPECT_EQ(result.failedStep, WmiSetupStep::None);
    }
}

TEST(LiveWatcher, WithCOMRefusedTheWatcherSaysSoAndComparesProcessLists)
{
    StagedPrograms programs;
    // Running before the watcher: part of its baseline, never reported.
    auto before = sleeper(programs.probe());

    orva_test::ChildProcess watcher;
    ASSERT_TRUE(watcher.start(orva_test::commandLine(probe(), {"watch", "sta"})));
    // RPC_E_CHANGED_MODE: the thread's apartment is single-threaded already.
    const std::string comLine = kComInitFailed + "-2147417850";
    EXPECT_TRUE(watcher.waitForLine([&](const std::string& l) { return l == comLine; }, kStartDeadlineMs))
        << watcher.output();
    const std::string logLine = "LOG " + fallbackLine(RPC_E_CHANGED_MODE);
    ASSERT_TRUE(watcher.waitForLine([&](const std::string& l) { return l.find(logLine) == 0; }, kStartDeadlineMs))
        << watcher.output();

    auto ignored1 = sleeper(programs.systemCopyAs("WmiPrvSE.exe"));
    auto ignored2 = sleeper(programs.systemCopyAs("cmd.exe"));
    // The name alone, where anyone may put a program.
    auto anyonesCmd = sleeper(programs.copyAs("cmd.exe"));
    // Part of "tasklist.exe" in the list's text, but no listed name.
    auto partOfAName = sleeper(programs.copyAs("st.exe"));
    auto started = sleeper(programs.probe());
    std::string line;
    ASSERT_TRUE(watcher.waitForText(reportPrefix(started->pid()), kReportDeadlineMs, &line)) << watcher.output();
    EXPECT_EQ(toLowerAscii(line), toLowerAscii(reportPrefix(started->pid()) + "watcher_probe.exe|" + programs.probe()));

    // A program started after that report comes in a later round, after
    // every report of the rounds that saw the programs started earlier.
    auto fence = sleeper(programs.probe());
    ASSERT_TRUE(watcher.waitForText(reportPrefix(fence->pid()), kReportDeadlineMs)) << watcher.output();
    EXPECT_FALSE(reported(watcher, before->pid())) << watcher.output();
    EXPECT_FALSE(reported(watcher, ignored1->pid())) << watcher.output();
    EXPECT_FALSE(reported(watcher, ignored2->pid())) << watcher.output();
    EXPECT_TRUE(reported(watcher, partOfAName->pid())) << watcher.output();
    EXPECT_TRUE(reported(watcher, anyonesCmd->pid())) << watcher.output();
}

TEST(LiveWatcher, WhereWmiGivesNoEventsTheWatcherFallsBackSilently)
{
    if (!orva_test::underWine())
        GTEST_SKIP() << "WMI's creation events work here";
    StagedPrograms programs;
    orva_test::ChildProcess watcher;
    ASSERT_TRUE(watcher.start(orva_test::commandLine(probe(), {"watch"})));
    const std::string logLine = "LOG " + fallbackLine(static_cast<long>(WBEM_E_FAILED));
    ASSERT_TRUE(watcher.waitForLine([&](const std::string& l) { return l.find(logLine) == 0; }, kStartDeadlineMs))
        << watcher.output();

    // Its command line quotes another program first: the report still
    // names the program that runs.
    ASSERT_EQ(programs.probe().find(' '), std::string::npos) << "the program's own path would come first, quoted";
    auto started = sleeper(programs.probe(), {"C:\\Program Files\\Allowed\\allowed.exe"});
    std::string line;
    ASSERT_TRUE(watcher.waitForText(reportPrefix(started->pid()), kReportDeadlineMs, &line)) << watcher.output();
    EXPECT_EQ(toLowerAscii(line), toLowerAscii(reportPrefix(started->pid()) + "watcher_probe.exe|" + programs.probe()));
    // A failed query writes nothing of its own to standard output.
    for (const std::string& l : watcher.lines())
        EXPECT_TRUE(l.compare(0, 4, "LOG ") == 0 || l.compare(0, 7, "REPORT ") == 0) << l;
}

} // namespace
