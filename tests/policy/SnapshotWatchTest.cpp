// Watching by comparing process lists: scripted lists for the decisions,
// and the system's own list and image paths for the calls behind them.
#include "WatcherTestSupport.h"

#include "engine/AdBlockEngine.h"
#include "policy/ProcessMonitor.h"
#include "policy/ProcessSnapshotWatch.h"
#include "util/TextUtil.h"

#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;

namespace {

RunningProcess running(std::uint32_t pid, const std::string& name)
{
    RunningProcess process;
    process.m_pid = pid;
    process.m_name = name;
    return process;
}

// One round of the watch: the list it is given (or none: the list could not
// be taken) and what it reports.
struct Round {
    bool taken;
    ProcessList list;
    std::vector<ProcessEvent> reported;
};

const Round kNoList = {false, {}, {}};

std::string pathOf(std::uint32_t pid)
{
    // Pid 13 stands for a process whose image path cannot be read, pids 5
    // and 6 for programs in the system's folder.
    if (pid == 13)
        return std::string();
    return (pid == 5 || pid == 6 ? "C:\\Windows\\System32\\" : "C:\\apps\\") + std::to_string(pid) + ".exe";
}

// Runs the watch over the rounds, the first one the baseline; checks what
// each round reported and that each later round waited one period first.
void runRounds(const std::vector<Round>& rounds)
{
    std::size_t next = 0;
    std::vector<std::vector<ProcessEvent>> perRound(rounds.size());
    EventRecorder recorder;
    recorder.onEvent = [&](const ProcessEvent& event) { perRound[next - 1].push_back(event); };
    ProcessMonitor monitor(watcherIgnoreList);
    monitor.setCallback(&recordEvent, &recorder);

    std::vector<DWORD> pauses;
    std::vector<std::size_t> roundsAtBaseline;
    SnapshotWatchOptions options;
    options.periodMs = 1000;
    options.takeList = [&](ProcessList& list) {
        const Round& round = rounds[next++];
        list = round.list;
        return round.taken;
    };
    options.imagePath = &pathOf;
    options.pause = [&](DWORD ms) { pauses.push_back(ms); };
    options.keepRunning = [&]() { return next < rounds.size(); };
    options.onBaseline = [&]() { roundsAtBaseline.push_back(next); };
    watchProcessSnapshots(monitor, options);

    EXPECT_THAT(roundsAtBaseline, ElementsAre(1u));
    for (std::size_t i = 0; i < rounds.size(); ++i) {
        SCOPED_TRACE("round " + std::to_string(i));
        EXPECT_EQ(perRound[i], rounds[i].reported);
    }
    EXPECT_EQ(pauses, std::vector<DWORD>(rounds.size() - 1, 1000));
}

TEST(SnapshotWatch, TheFirstListIsTheBaselineAndLaterOnesReportWhatIsNew)
{
    runRounds({
        {true, {running(1, "a.exe"), running(2, "b.exe")}, {}},
        {true, {running(1, "a.exe"), running(2, "b.exe"), running(3, "Calc.exe")},
         {processEvent(3, "Calc.exe", "C:\\apps\\3.exe")}},
        // Ended processes are not reported; two new ones come in list order.
        {true, {running(3, "Calc.exe"), running(9, "z.exe"), running(4, "draw.exe")},
         {processEvent(9, "z.exe", "C:\\apps\\9.exe"), processEvent(4, "draw.exe", "C:\\apps\\4.exe")}},
        {true, {running(3, "Calc.exe"), running(9, "z.exe"), running(4, "draw.exe")}, {}},
    });
}

TEST(SnapshotWatch, AnIdTakenOverByAnotherProgramIsANewProcess)
{
    runRounds({
        {true, {running(1, "a.exe"), running(2, "b.exe")}, {}},
        {true, {running(1, "a.exe"), running(2, "other.exe")}, {processEvent(2, "other.exe", "C:\\apps\\2.exe")}},
    });
}

TEST(SnapshotWatch, IgnoredNamesAndUnreadablePathsAsForEvents)
{
    runRounds({
        {true, {running(1, "a.exe")}, {}},
        {true,
         {running(1, "a.exe"), running(5, "CMD.EXE"), running(6, "WmiPrvSE.exe"), running(7, "md.exe"),
          running(8, ""), running(13, "locked.exe"), running(14, "cmd.exe")},
         // A listed name elsewhere than in the system's folders is anyone's.
         {processEvent(7, "md.exe", "C:\\apps\\7.exe"), processEvent(13, "locked.exe", ""),
          processEvent(14, "cmd.exe", "C:\\apps\\14.exe")}},
    });
}

TEST(SnapshotWatch, AListThatCannotBeTakenChangesNothing)
{
    runRounds({
        {true, {running(1, "a.exe")}, {}},
        kNoList,
        // Compared with the last list taken, not with an empty one.
        {true, {running(1, "a.exe"), running(2, "b.exe")}, {processEvent(2, "b.exe", "C:\\apps\\2.exe")}},
        kNoList,
        kNoList,
        {true, {running(2, "b.exe"), running(3, "calc.exe")}, {processEvent(3, "calc.exe", "C:\\apps\\3.exe")}},
    });
}

TEST(SnapshotWatch, WithoutAFirstListTheFirstOneTakenIsTheBaseline)
{
    runRounds({
        kNoList,
        {true, {running(1, "a.exe")}, {}},
        {true, {running(1, "a.exe"), running(2, "b.exe")}, {processEvent(2, "b.exe", "C:\\apps\\2.exe")}},
    });
}

TEST(SnapshotWatch, TheSystemListHoldsThisProcessAndItsImagePath)
{
    char own[MAX_PATH] = {0};
    ASSERT_GT(GetModuleFileNameA(nullptr, own, MAX_PATH), 0u);
    const std::string ownPath = own;
    const std::string ownName = ownPath.substr(ownPath.rfind('\\') + 1);

    ProcessList list;
    ASSERT_TRUE(takeProcessList(list));
    const std::uint32_t pid = GetCurrentProcessId();
    bool found = false;
    for (const RunningProcess& process : list)
        found = found || (process.m_pid == pid && toLowerAscii(process.m_name) == toLowerAscii(ownName));
    EXPECT_TRUE(found) << ownName;

    EXPECT_EQ(toLowerAscii(processImagePath(pid)), toLowerAscii(ownPath));
    EXPECT_EQ(processImagePath(0), "");
    // An id no process has (ids are multiples of four).
    EXPECT_EQ(processImagePath(0xfffffff1u), "");
}

} // namespace
