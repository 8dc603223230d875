// The new-window pipeline on real fixture processes, run in this process as
// a worker would run it: classification, the window tests, blocks and the
// host's events.
#include "engine/AdBlockEngine.h"
#include "engine/NewWindowPipeline.h"
#include "engine/WindowCensus.h"
#include "policy/SweepMemory.h"
#include "logging/LogFacade.h"
#include "store/OrvaAdDataUtil.h"
#include "util/TextUtil.h"

#include "GbkTexts.h"
#include "TestSupport.h"
#include "WindowFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

using orva_test::WindowFixture;
using orva_test::fixtureEncode;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using ::testing::IsEmpty;

namespace {

// An upper limit for waits that normally end much sooner; it is reached only when the awaited
// thing does not happen.
const DWORD kGenerous = 30000;
const std::string kBrowserClass = "Internet Explorer_Server";
// "右下角窗口"
const std::string kBottomRight = "\xd3\xd2\xcf\xc2\xbd\xc7\xb4\xb0\xbf\xda";
// "匹配到疑似广告弹窗", part of every suspect-match log line
const std::string kMatchWords = "\xc6\xa5\xc5\xe4\xb5\xbd\xd2\xc9\xcb\xc6\xb9\xe3\xb8\xe6\xb5\xaf\xb4\xb0";

// The host's side: every event, in order.
struct Events {
    // Guards the lists while callbacks write them. The tests read them without it, which is sound
    // only after processNewWindows has returned or its thread has been joined.
    std::mutex mutex;
    // Each event is flattened to one text, "pid|name|path" or "handle|code|text", so that a
    // matcher compares all its parts and their order at once.
    std::vector<std::string> blocks, suspects;
    bool throwOnFirstSuspect = false;

    // The callback keeps a pointer to this object, so the object must stay where it is for as long
    // as the callback can be called.
    OrvaBlockEvent block()
    {
        return [this](unsigned long pid, const std::string& name, const std::string& path) {
            std::lock_guard<std::mutex> lock(mutex);
            blocks.push_back(std::to_string(pid) + "|" + name + "|" + path);
        };
    }
    OrvaSuspectEvent suspect()
    {
        return [this](HWND const& window, int code, const std::string& text) {
            std::lock_guard<std::mutex> lock(mutex);
            suspects.push_back(orva_test::handleText(window) + "|" + std::to_string(code) + "|" + text);
            // The event is recorded before the throw, so a failed event still counts in the list,
            // and the size test is true for the first one alone. The lock is released as the
            // exception leaves.
            if (throwOnFirstSuspect && suspects.size() == 1)
                throw std::runtime_error("host event failed");
        };
    }
};

// Must build the same text as the callback from Events::suspect, or the comparisons fail on the
// format alone.
std::string suspectOf(HWND window, int code, const std::string& text)
{
    return orva_test::handleText(window) + "|" + std::to_string(code) + "|" + text;
}

// The rule store is shared by the whole test program, so rules are reset both before a test,
// against what others left, and after it, for those that follow.
class PipelineTest : public ::testing::Test {
protected:
    void SetUp() override { resetRules(); }
    void TearDown() override { resetRules(); }
    static void resetRules()
    {
        auto m = ruleStore().getModel();
        m->clearAdData();
        m->clearAdWhiteData();
        m->clearClientAdData();
        m->clearClientAdWhiteData();
        m->setSuspectedRules({});
        // Mode 0 works by the black list and is where each test starts. Tests of the other modes,
        // -1 (off) and 1 (white list), set theirs afterwards.
        m->setBlockType(0);
    }
    static std::shared_ptr<OrvaAdDataModel> rules() { return ruleStore().getModel(); }

    // A copy of the fixture in a folder of the temporary folder.
    std::string stagedFixture(const std::string& folder, const std::string& name = "orva_window_fixture.exe")
    {
        return orva_test::stageProgram(m_dir.file(folder), "orva_window_fixture.exe", name);
    }

    // The census entries of these fixtures, once each shows its windows.
    static WindowSnapshot censusOf(const std::vector<std::pair<WindowFixture*, size_t>>& fixtures)
    {
        WindowSnapshot entries;
        // A fixture counts as ready only when its number of top-level windows is exactly the
        // expected one; one window too many also runs into the deadline. Entries are rebuilt on
        // each try, so nothing stale is kept from an earlier census.
        orva_test::pollUntil(
            [&] {
                const WindowSnapshot all = takeWindowSnapshot();
                entries.clear();
                for (const auto& f : fixtures) {
                    auto it = all.find(f.first->pid());
                    if (it == all.end() || it->second.m_windows.size() != f.second)
                        return false;
                    entries.insert(*it);
                }
                return true;
            },
            kGenerous);
        // After a timeout the last try stopped at the first fixture that was not ready, so at
        // least one entry is missing and this fails. It does not end the test, and the caller gets
        // the incomplete snapshot.
        EXPECT_EQ(entries.size(), fixtures.size());
        return entries;
    }

    // Counts window tests that matched, whether or not the host has an event registered, since the
    // pipeline logs each match.
    static std::vector<std::string> matchLines(const orva_test::DebugOutputCapture& debug)
    {
        std::vector<std::string> lines;
        for (const std::string& line : debug.lines())
            if (line.find(kMatchWords) != std::string::npos)
                lines.push_back(line);
        return lines;
    }

    orva_test::TempDir m_dir{"orva-pipeline"};
};

// Builds a census by hand. The path follows from the process id, so the same id in two snapshots
// is the same program and only its windows can differ.
WindowSnapshot snapshotOf(std::initializer_list<std::pair<std::uint32_t, std::vector<int>>> entries)
{
    WindowSnapshot snapshot;
    for (const auto& e : entries) {
        ProcessRecord& r = snapshot[e.first];
        r.m_pid = e.first;
        r.m_path = "c:\\p" + std::to_string(e.first) + ".exe";
        for (int w : e.second)
            r.m_windows.push_back(reinterpret_cast<HWND>(static_cast<INT_PTR>(w)));
    }
    return snapshot;
}

// A process is handed over with the windows its previous record does not
// hold, and only when it has one: its other windows were tested when they
// were new, and a window that only moved in the Z order, or a window that
// went, brings nothing new to test.
TEST(FindNewProcesses, ProcessesWithNewWindowsAreKeptWithThoseAloneAndLoggedOnce)
{
    // Process 1 is unchanged, 2 has its windows in another order, 3 lost one and 5 is gone: none
    // of them is news. Process 4 gains window 41, 7 gains 72 and 73 around its old 70, and 6 and
    // 812 are new altogether.
    const WindowSnapshot previous =
        snapshotOf({{1, {10}}, {2, {20, 21}}, {3, {30, 31}}, {4, {40}}, {5, {50}}, {7, {70, 71}}});
    const WindowSnapshot current =
        snapshotOf({{1, {10}}, {2, {21, 20}}, {3, {30}}, {4, {40, 41}}, {6, {60}}, {7, {72, 70, 73}}, {812, {8}}});
    orva_test::DebugOutputCapture debug;
    orva_test::LogSinkCapture sink;
    const WindowSnapshot news = findNewProcesses(previous, current);
    std::vector<std::uint32_t> pids;
    for (const auto& e : news)
        pids.push_back(e.first);
    EXPECT_THAT(pids, ElementsAre(4, 6, 7, 812)) << "only processes that show a window new to them";
    const auto windows = [](std::initializer_list<int> handles) {
        std::vector<HWND> list;
        for (int h : handles)
            list.push_back(reinterpret_cast<HWND>(static_cast<INT_PTR>(h)));
        return list;
    };
    EXPECT_EQ(news.at(4).m_windows, windows({41}));
    EXPECT_EQ(news.at(6).m_windows, windows({60}));
    EXPECT_EQ(news.at(7).m_windows, windows({72, 73})) << "the new ones in census order";
    EXPECT_EQ(news.at(7).m_pid, 7u);
    EXPECT_EQ(news.at(7).m_path, "c:\\p7.exe");
    // One line per process, not per window: process 7 has two new windows and still one line. In
    // the text below, the literals are split after a hex escape because a digit or a letter such
    // as c that followed directly would be read as part of the escape.
    ASSERT_EQ(debug.lines().size(), 4u);
    // "新窗口进程id：812，路径【c:\p812.exe】"
    EXPECT_EQ(debug.lines().back(),
              "\xd0\xc2\xb4\xb0\xbf\xda\xbd\xf8\xb3\xccid\xa3\xba" "812\xa3\xac\xc2\xb7\xbe\xb6\xa1\xbe"
              "c:\\p812.exe\xa1\xbf\r\n");
    EXPECT_EQ(sink.levelsOf(""), std::vector<std::int32_t>(4, LOG_LEVEL_INF)) << "every line reaches the log file";
    // Comparing a census with itself must yield nothing, which the next test relies on to single
    // out the effect of a noted failure.
    EXPECT_TRUE(findNewProcesses(current, current).empty());
}

TEST(FindNewProcesses, AProcessThatCouldNotBeEndedIsHandedOverAgainWhileItShowsTheSameWindows)
{
    // Ids of their own: the sweeps' memory is the process's.
    const std::uint32_t pid = 4100000 + GetCurrentProcessId() % 1000;
    const WindowSnapshot current = snapshotOf({{pid, {10}}, {pid + 1, {20}}});
    const std::string path = current.at(pid).m_path;
    ASSERT_TRUE(sweepMemory().noteEndFailure(pid, path));
    // Both arguments are the same census, so no window is new and the one entry can come only from
    // the noted failure.
    EXPECT_EQ(findNewProcesses(current, current).size(), 1u);
    EXPECT_EQ(findNewProcesses(current, current).count(pid), 1u);
    // Another program under that id since is not.
    ASSERT_TRUE(sweepMemory().noteEndFailure(pid + 1, "c:\\another.exe"));
    // Ids are reused by the system, so a failure counts only while the path under that id is still
    // the one noted with it.
    EXPECT_EQ(findNewProcesses(current, current).count(pid + 1), 0u);
    // Once ended, it is not.
    sweepMemory().forgetEndFailure(pid);
    EXPECT_TRUE(findNewProcesses(current, current).empty());
}

TEST_F(PipelineTest, BlockingOffTestsNothingAndRaisesNothing)
{
    // The program below would match in several ways: by its folder, by a corner window and by a
    // browser child. Silence can therefore come only from the mode.
    rules()->setBlockType(-1);
    rules()->insertAdData(1, "adfolder", "");
    WindowFixture fixture;
    ASSERT_TRUE(fixture.start({"window:K,x=980,y=824,w=300,h=200",
                               "window:A", "child:C,parent=A,class=" + fixtureEncode(kBrowserClass)},
                              stagedFixture("adfolder")));
    // Two top-level windows, K and A; the child window does not count in the census.
    const WindowSnapshot entries = censusOf({{&fixture, 2}});
    Events events;
    // The capture starts after the census, so that only what the pipeline itself writes is looked
    // at.
    orva_test::DebugOutputCapture debug;
    processNewWindows(entries, events.block(), events.suspect());
    EXPECT_THAT(events.blocks, IsEmpty());
    EXPECT_THAT(events.suspects, IsEmpty());
    EXPECT_THAT(debug.lines(), IsEmpty());
    EXPECT_TRUE(fixture.process().running());
}

TEST_F(PipelineTest, AdFolderOfKindOneIsBlockedWithoutAWindowTest)
{
    // Kind 1 with an empty program name condemns whatever runs from a folder of this name. The
    // tests below use kind 0 with another program's name, which leaves the process undecided.
    rules()->insertAdData(1, "adfolder", "");
    WindowFixture fixture;
    const std::string program = stagedFixture("adfolder");
    // The browser child would match if windows were tested, so the absence of a match line further
    // down shows that the tests were skipped.
    ASSERT_TRUE(fixture.start({"window:A", "child:C,parent=A,class=" + fixtureEncode(kBrowserClass)}, program));
    const WindowSnapshot entries = censusOf({{&fixture, 1}});
    Events events;
    orva_test::DebugOutputCapture debug;
    processNewWindows(entries, events.block(), events.suspect());
    // The path is expected as the census recorded it, which need not be spelled like the staged
    // path.
    EXPECT_THAT(events.blocks, ElementsAre(std::to_string(fixture.pid()) + "|orva_window_fixture.exe|" +
                                           entries.begin()->second.m_path));
    EXPECT_THAT(events.suspects, IsEmpty());
    EXPECT_THAT(matchLines(debug), IsEmpty()) << "classification settled it: no window was tested";
    EXPECT_TRUE(fixture.process().waitExit(kGenerous));
}

TEST_F(PipelineTest, TheProcessesOfAPassToBlockAreBlockedInOneSweep)
{
    // Black-listed programs that ignore close requests: blocked one after
    // another, each ended only after its own wait, while the others run on
    // and may restart it.
    const std::string program = stagedFixture("blacklisted");
    rules()->insertClientAdData(toLowerAscii(program));
    WindowFixture first, second;
    ASSERT_TRUE(first.start({"window:A,onclose=ignore"}, program));
    ASSERT_TRUE(second.start({"window:B,x=500,onclose=ignore"}, program));
    const WindowSnapshot entries = censusOf({{&first, 1}, {&second, 1}});
    Events events;
    orva_test::DebugOutputCapture debug;
    processNewWindows(entries, events.block(), events.suspect());

    // "准备关闭窗口【" and "窗口关闭失败，准备关闭进程:"
    const std::string closing = "\xd7\xbc\xb1\xb8\xb9\xd8\xb1\xd5\xb4\xb0\xbf\xda\xa1\xbe";
    const std::string ending = "\xb4\xb0\xbf\xda\xb9\xd8\xb1\xd5\xca\xa7\xb0\xdc\xa3\xac\xd7\xbc\xb1\xb8"
                               "\xb9\xd8\xb1\xd5\xbd\xf8\xb3\xcc:";
    // Reduces the debug output to the order of its steps. A sweep asks both programs to close
    // before it ends either; blocking one after the other would read close, end, close, end.
    std::vector<std::string> steps;
    for (const std::string& line : debug.lines()) {
        if (line.compare(0, closing.size(), closing) == 0)
            steps.push_back("close");
        else if (line.compare(0, ending.size(), ending) == 0)
            steps.push_back("end");
    }
    EXPECT_THAT(steps, ElementsAre("close", "close", "end", "end"));
    EXPECT_EQ(events.blocks.size(), 2u);
    EXPECT_TRUE(first.process().waitExit(kGenerous));
    EXPECT_TRUE(second.process().waitExit(kGenerous));
}

TEST_F(PipelineTest, BrowserWindowIsBlockedOnlyWhereAFolderOfItsPathIsListed)
{
    // The folder lists another program only, so classification leaves both
    // processes undecided; the browser window then decides.
    rules()->insertAdData(0, "adfolder", "other.exe");
    const std::string browser = "child:C,parent=A,class=" + fixtureEncode(kBrowserClass);
    const std::string browser2 = "child:D,parent=B,class=" + fixtureEncode(kBrowserClass);
    WindowFixture listed, plain;
    // Windows that only hide when asked to close: the first block ends the
    // process anyway, and the second window's block finds it ended.
    ASSERT_TRUE(listed.start({"window:A,onclose=hide", browser, "window:B,x=500,onclose=hide", browser2},
                             stagedFixture("adfolder")));
    ASSERT_TRUE(plain.start({"window:A,class=PlainFrame", browser}, stagedFixture("elsewhere")));
    const WindowSnapshot entries = censusOf({{&listed, 2}, {&plain, 1}});
    Events events;
    processNewWindows(entries, events.block(), events.suspect());

    const std::string listedBlock =
        std::to_string(listed.pid()) + "|orva_window_fixture.exe|" + entries.at(listed.pid()).m_path;
    // Both windows of the listed process carry a browser child and both are blocked, but the host
    // hears of the process once.
    EXPECT_THAT(events.blocks, ElementsAre(listedBlock)) << "one block event per process";
    // Without a listed folder the same browser child makes the window only suspect, with code 1.
    // The text is the class of the top-level window, not that of the child.
    EXPECT_THAT(events.suspects, ElementsAre(suspectOf(plain.window("A"), 1, "PlainFrame")));
    // Shows that the second window was asked to close as well, and not merely lost when the
    // process ended.
    EXPECT_TRUE(listed.process().waitForText("hidden B", kGenerous));
    EXPECT_TRUE(listed.process().waitExit(kGenerous));
    EXPECT_TRUE(plain.process().running());
}

TEST_F(PipelineTest, TitleRulesAndCornersRaiseSuspectEventsEvenInAListedFolder)
{
    rules()->insertAdData(0, "adfolder", "other.exe");
    rules()->setSuspectedRules({"Offer"});
    WindowFixture fixture;
    ASSERT_TRUE(fixture.start({"window:T,title=" + fixtureEncode("Special Offer"),
                               "window:K,x=980,y=824,w=300,h=200"},
                              stagedFixture("adfolder")));
    const WindowSnapshot entries = censusOf({{&fixture, 2}});
    Events events;
    orva_test::DebugOutputCapture debug;
    processNewWindows(entries, events.block(), events.suspect());
    EXPECT_THAT(events.blocks, IsEmpty());
    // The code tells which test matched and the text what it matched: code 0 carries the title
    // rule, "Offer" and not the title "Special Offer", and code 2 carries the name of the corner.
    EXPECT_THAT(events.suspects, ::testing::UnorderedElementsAre(suspectOf(fixture.window("T"), 0, "Offer"),
                                                                 suspectOf(fixture.window("K"), 2, kBottomRight)));
    EXPECT_EQ(matchLines(debug).size(), 2u);
    EXPECT_TRUE(fixture.process().running());
}

TEST_F(PipelineTest, AWindowThatTurnsSuspectJustAfterItWasFoundIsStillReported)
{
    // Many pop-ups get their title or their place only once they are shown;
    // the worker's pause before the tests lets them settle.
    rules()->setSuspectedRules({"Offer"});
    WindowFixture fixture;
    ASSERT_TRUE(fixture.start({"window:T,title=Welcome", "window:K,x=400,y=300,w=300,h=200"}));
    const WindowSnapshot entries = censusOf({{&fixture, 2}});
    Events events;
    // The pipeline waits 500 ms before its window tests, so it has to run on a thread of its own
    // while this one changes the windows. The changes begin at about 250 ms, in the middle of that
    // pause.
    std::thread worker([&] { processNewWindows(entries, events.block(), events.suspect()); });
    Sleep(250);
    // EXPECT and not ASSERT: an early return here would destroy a thread that has not been joined,
    // which terminates the program.
    EXPECT_TRUE(fixture.command("title T " + fixtureEncode("Special Offer")));
    EXPECT_TRUE(fixture.command("move K 980 824 300 200"));
    // The join must come before the lists are read, as they are read without their mutex.
    worker.join();
    EXPECT_THAT(events.suspects, ::testing::UnorderedElementsAre(suspectOf(fixture.window("T"), 0, "Offer"),
                                                                 suspectOf(fixture.window("K"), 2, kBottomRight)));
}

// The worker's time, moved on only by its own waits, so that the test reads
// when each event fell due without a clock of the machine.
struct FakeClock {
    // Begins at the real time but then stands still, so differences between two readings are exact
    // however slow the machine is.
    PassClock::time_point now = PassClock::now();
    int waits = 0;
    WorkerClock clock()
    {
        WorkerClock c;
        c.now = [this] { return now; };
        c.waitUntil = [this](PassClock::time_point due) {
            ++waits;
            // A due time already past leaves the clock where it is; time must not run backwards.
            now = std::max(now, due);
            return true;
        };
        return c;
    }
};

TEST_F(PipelineTest, PopUpsHandedOverTogetherAreTestedTogetherAPauseAfterTheHandOver)
{
    // Four corner pop-ups of four programs and a black-listed program among
    // them, as at a log-on: each pop-up's test falls due 500 ms after the
    // hand-over, not one pause after another, and the events keep the order
    // of the process ids.
    const std::string blackListed = stagedFixture("black");
    rules()->insertClientAdData(toLowerAscii(blackListed));
    WindowFixture popUps[4], black;
    std::vector<std::pair<WindowFixture*, size_t>> all;
    for (WindowFixture& f : popUps) {
        ASSERT_TRUE(f.start({"window:K,x=980,y=824,w=300,h=200"}));
        all.push_back({&f, 1});
    }
    ASSERT_TRUE(black.start({"window:A"}, blackListed));
    all.push_back({&black, 1});
    const WindowSnapshot entries = censusOf(all);

    FakeClock time;
    // Taken from the fake clock, so it is the zero from which both the pipeline's due times and
    // the reported times are measured.
    const PassClock::time_point handedOver = time.now;
    std::vector<std::pair<std::uint32_t, long long>> reported; // pid, ms after the hand-over
    // Filled before the run so that the event can turn a window into its process id. A window not
    // in the map would be reported as process 0 and fail the comparison.
    std::map<HWND, std::uint32_t> pidOf;
    for (WindowFixture& f : popUps)
        pidOf[f.window("K")] = f.pid();
    Events events;
    const OrvaSuspectEvent suspect = [&](HWND const& window, int, const std::string&) {
        reported.push_back(
            {pidOf[window],
             std::chrono::duration_cast<std::chrono::milliseconds>(time.now - handedOver).count()});
    };
    processNewWindows(entries, events.block(), suspect, handedOver, time.clock());

    // The census is walked in ascending order of process id, so this list fixes the order of the
    // events as well as their time, 500 ms for each. With a pause per process the times would
    // instead be 500, 1000, 1500 and 2000.
    std::vector<std::pair<std::uint32_t, long long>> expected;
    for (const auto& e : entries)
        if (e.first != black.pid())
            expected.push_back({e.first, 500});
    EXPECT_EQ(reported, expected);
    EXPECT_EQ(time.waits, 1) << "one pause for all";
    EXPECT_EQ(events.blocks.size(), 1u);
    EXPECT_TRUE(black.process().waitExit(kGenerous));

    // A worker that starts after the pause has passed waits no more.
    reported.clear();
    time.waits = 0;
    // 700 ms is past the due time of 500 ms, so the tests are due as soon as the worker starts.
    time.now = handedOver + std::chrono::milliseconds(700);
    WindowSnapshot popUpsOnly = entries;
    // The black-listed program has ended by now; only the four pop-ups are handed over a second
    // time.
    popUpsOnly.erase(black.pid());
    processNewWindows(popUpsOnly, events.block(), suspect, handedOver, time.clock());
    EXPECT_EQ(reported.size(), 4u);
    EXPECT_EQ(time.waits, 0);
}

TEST_F(PipelineTest, APopUpHandedOverWithABlackListedProgramIsNotHeldUpByTheSweep)
{
    // The sweep waits a second after its close requests; the pop-up's test
    // falls due meanwhile. The block event, raised at the sweep's end, waits
    // here (up to a generous deadline) for the pop-up's suspect event: it
    // comes while the sweep still runs.
    const std::string blackListed = stagedFixture("black");
    rules()->insertClientAdData(toLowerAscii(blackListed));
    WindowFixture popUp, black;
    ASSERT_TRUE(popUp.start({"window:K,x=980,y=824,w=300,h=200"}));
    ASSERT_TRUE(black.start({"window:A,onclose=ignore"}, blackListed));
    const WindowSnapshot entries = censusOf({{&popUp, 1}, {&black, 1}});

    // Guards the three flags, because the two events are expected to overlap and so to come from
    // different threads.
    std::mutex mutex;
    std::condition_variable changed;
    bool suspected = false, suspectedBeforeBlock = false, blocked = false;
    const OrvaSuspectEvent suspect = [&](HWND const& window, int, const std::string&) {
        std::lock_guard<std::mutex> lock(mutex);
        // Once set, the flag stays set, even if a later event names another window.
        suspected = suspected || window == popUp.window("K");
        changed.notify_all();
    };
    const OrvaBlockEvent block = [&](unsigned long, const std::string&, const std::string&) {
        std::unique_lock<std::mutex> lock(mutex);
        // The wait gives up the mutex, without which the suspect event could not set its flag. It
        // returns the value of the condition, so a pop-up test that runs only after the sweep
        // shows as false once the deadline has passed.
        suspectedBeforeBlock = changed.wait_for(lock, std::chrono::milliseconds(kGenerous), [&] { return suspected; });
        blocked = true;
    };
    processNewWindows(entries, block, suspect);
    // Both events refer to locals of this test, so processNewWindows must not return while its
    // sweep can still raise one.
    EXPECT_TRUE(blocked) << "the worker ended before its sweep";
    EXPECT_TRUE(suspectedBeforeBlock) << "the pop-up's test waited for the sweep";
    EXPECT_TRUE(black.process().waitExit(kGenerous));
}

TEST_F(PipelineTest, AProgramWithManyWindowsHoldsUpNoOtherProgramsPopUp)
{
    // Two programs with a corner pop-up each, handed over together; the one
    // of the lower process id, whose tests would come first, shows thirty
    // more. The other's pop-up is tested among the first windows.
    WindowFixture first, second;
    ASSERT_TRUE(first.start({"window:K,x=980,y=824,w=300,h=200"}));
    ASSERT_TRUE(second.start({"window:K,x=980,y=824,w=300,h=200"}));
    // The system chooses the process ids, so which fixture plays the crowd is settled only after
    // both have started.
    WindowFixture& crowd = first.pid() < second.pid() ? first : second;
    WindowFixture& lone = first.pid() < second.pid() ? second : first;
    ASSERT_TRUE(crowd.command("open window:c,count=30,x=980,y=824,w=300,h=200"));
    // The crowd shows its first window K and the thirty opened later, 31 in all.
    const WindowSnapshot entries = censusOf({{&crowd, 31}, {&lone, 1}});
    Events events;
    processNewWindows(entries, events.block(), events.suspect());
    ASSERT_EQ(events.suspects.size(), 32u);
    const auto at = std::find(events.suspects.begin(), events.suspects.end(),
                              suspectOf(lone.window("K"), 2, kBottomRight));
    ASSERT_NE(at, events.suspects.end());
    // Taking one window of each process in turn puts the lone pop-up at index 0 or 1. Testing
    // process by process would put it at index 31, behind the whole crowd.
    EXPECT_LE(at - events.suspects.begin(), 1) << "the other program's pop-up waited for the crowd's windows";
}

TEST_F(PipelineTest, WhiteListModeBlocksEveryProcessThatIsNotExempt)
{
    rules()->setBlockType(1);
    rules()->insertAdWhiteData("exempt.exe");
    // A white-listed name counts in the system's folders, where ordinary
    // users cannot put a program, and nowhere else.
    orva_test::TempDir system("orva-pipeline", orva_test::windowsDirectory());
    WindowFixture exempt, other, named;
    ASSERT_TRUE(exempt.start({"window:A"}, orva_test::stageProgram(system.path(), "orva_window_fixture.exe",
                                                                   "exempt.exe")));
    ASSERT_TRUE(other.start({"window:A"}, stagedFixture("two")));
    // Has the same file name as the exempt program but runs from an ordinary folder, so the name
    // must not spare it.
    ASSERT_TRUE(named.start({"window:A"}, stagedFixture("one", "exempt.exe")));
    const WindowSnapshot entries = censusOf({{&exempt, 1}, {&other, 1}, {&named, 1}});
    Events events;
    processNewWindows(entries, events.block(), events.suspect());
    // The order in which a sweep reports its processes is left open here.
    EXPECT_THAT(events.blocks,
                UnorderedElementsAre(
                    std::to_string(other.pid()) + "|orva_window_fixture.exe|" + entries.at(other.pid()).m_path,
                    std::to_string(named.pid()) + "|exempt.exe|" + entries.at(named.pid()).m_path));
    EXPECT_TRUE(named.process().waitExit(kGenerous));
    EXPECT_THAT(events.suspects, IsEmpty());
    EXPECT_TRUE(other.process().waitExit(kGenerous));
    EXPECT_TRUE(exempt.process().running());
}

TEST_F(PipelineTest, AThrowingHostEventIsLoggedAndTheWorkerGoesOn)
{
    WindowFixture first, second;
    // Two corner windows in one process, a corner window in the next.
    ASSERT_TRUE(first.start({"window:K,x=980,y=824,w=300,h=200", "window:L,x=0,y=824,w=300,h=200"}));
    ASSERT_TRUE(second.start({"window:K,x=980,y=0,w=300,h=200"}));
    const WindowSnapshot entries = censusOf({{&first, 2}, {&second, 1}});
    Events events;
    // The first event throws after it was recorded. All three corner windows must still show up,
    // which covers both the next window of the same process and the next process.
    events.throwOnFirstSuspect = true;
    orva_test::DebugOutputCapture debug;
    processNewWindows(entries, events.block(), events.suspect());
    EXPECT_EQ(events.suspects.size(), 3u) << "the other window and the next process were still tested";
    // "检测窗口时出现异常，窗口【" ... "】，原因：host event failed"
    EXPECT_TRUE(debug.contains("\xbc\xec\xb2\xe2\xb4\xb0\xbf\xda\xca\xb1\xb3\xf6\xcf\xd6\xd2\xec\xb3\xa3"));
    EXPECT_TRUE(debug.contains("\xd4\xad\xd2\xf2\xa3\xbahost event failed"));
}

TEST_F(PipelineTest, WithoutRegisteredEventsMatchesAreOnlyLogged)
{
    WindowFixture fixture;
    ASSERT_TRUE(fixture.start({"window:K,x=980,y=824,w=300,h=200"}));
    const WindowSnapshot entries = censusOf({{&fixture, 1}});
    orva_test::DebugOutputCapture debug;
    // Default-constructed events stand for a host that registered none; the match must still be
    // logged, once, and nothing may be called.
    processNewWindows(entries, OrvaBlockEvent(), OrvaSuspectEvent());
    EXPECT_EQ(matchLines(debug).size(), 1u);
}

TEST_F(PipelineTest, AStartedProcessIsJudgedWithoutWindows)
{
    // The engine is never started. It only carries the registered block event, and the test plays
    // the process watcher by calling onProcessCreated itself.
    AdBlockEngine engine;
    Events events;
    engine.regBlockEvent(events.block());
    const std::string program = stagedFixture("blacklisted");
    rules()->insertClientAdData(toLowerAscii(program));

    struct Case {
        int mode;
        bool ended;
    } cases[] = {{1, false}, {0, true}};
    // The same black-listed program is judged in both modes, each time in a fresh process. Mode 1
    // must leave it alone and mode 0 must end it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        rules()->setBlockType(c.mode);
        // The event list is shared by both rounds and has to be empty before each.
        events.blocks.clear();
        WindowFixture fixture;
        ASSERT_TRUE(fixture.start({"window:A,onclose=ignore"}, program));
        onProcessCreated(ProcessEvent{fixture.pid(), "orva_window_fixture.exe", program}, &engine);
        if (c.ended) {
            EXPECT_THAT(events.blocks,
                        ElementsAre(std::to_string(fixture.pid()) + "|orva_window_fixture.exe|" + program));
            EXPECT_TRUE(fixture.process().waitExit(kGenerous));
        } else {
            EXPECT_THAT(events.blocks, IsEmpty()) << "white-list mode leaves it to the window census";
            EXPECT_TRUE(fixture.process().running());
        }
    }
    // The last round left mode 0 and the black-list entry in place, so the program would still
    // match; without an engine the call must simply return.
    onProcessCreated(ProcessEvent{1, "x.exe", program}, nullptr);
}

// Programs, windows and rules whose texts are in code page 936; each case
// trips a byte-by-byte reading of those texts.
TEST_F(PipelineTest, TextsOfCodePage936AreReadByCharacter)
{
    using namespace orva_test;
    const std::string frame = "GbkFrame";
    const struct Case {
        const char* what;
        std::string folder;  // where the fixture runs from
        std::string program; // its file name
        // Run after the program has been staged, because a black-list rule needs the full path,
        // which is not known when the table is written.
        std::function<void(const std::string& path)> rules;
        std::vector<std::string> windows;
        size_t topLevel;
        bool blocked; // a block event naming the program, and the program ends
        // Windows are named by their fixture letters here, since their handles exist only once the
        // fixture runs. In the last case the child of A lacks the first letter of the browser
        // class after its leading character and must not match, while the child of B has the whole
        // name after its own and does.
        std::vector<std::pair<std::string, std::string>> suspects; // window, "code|text"
    } cases[] = {
        {"a folder rule on 運動 ends its program", kGbkYunDong, "orva_window_fixture.exe",
         [](const std::string&) { rules()->insertAdData(1, kGbkYunDong, ""); }, {"window:A"}, 1, true, {}},
        {"a black-listed 運動.exe is blocked under its own name", "g5c", kGbkYunDong + ".exe",
         [](const std::string& path) { rules()->insertClientAdData(toLowerAscii(path)); }, {"window:A"}, 1, true,
         {}},
        {"the rule 奖 matches 大奖, not 保存到本地", "titles", "orva_window_fixture.exe",
         [](const std::string&) { rules()->setSuspectedRules({kGbkJiang}); },
         {"window:S,title=" + fixtureEncode(kGbkSaveToLocal), "window:D,x=500,title=" + fixtureEncode(kGbkDaJiang)},
         2, false, {{"D", "0|" + kGbkJiang}}},
        {"the browser keyword begins a character of the class name", "classes", "orva_window_fixture.exe",
         [](const std::string&) {},
         {"window:A,class=" + frame, "child:C,parent=A,class=" + fixtureEncode(kGbkShen + "nternet Explorer_Server"),
          "window:B,x=500,class=" + frame,
          "child:E,parent=B,class=" + fixtureEncode(kGbkYunXing + "Internet Explorer_Server")},
         2, false, {{"B", "1|" + frame}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once for the test, not for each case, so the rules of the case before must be
        // removed here.
        resetRules();
        const std::string program = stagedFixture(c.folder, c.program);
        // Checks that the copy exists under its code page 936 name, so that a staging problem is
        // not mistaken for a failure of the pipeline.
        ASSERT_TRUE(orva_test::fileExists(program));
        c.rules(program);
        WindowFixture fixture;
        ASSERT_TRUE(fixture.start(c.windows, program));
        const WindowSnapshot entries = censusOf({{&fixture, c.topLevel}});
        // The lines below dereference begin(), which an empty snapshot does not allow, and
        // censusOf does not stop the test when it times out.
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries.begin()->second.m_name, c.program) << "the census names the program";
        Events events;
        processNewWindows(entries, events.block(), events.suspect());

        // Both lists stay empty where a case expects nothing, so unexpected events fail the
        // comparison too.
        std::vector<std::string> blocks, suspects;
        if (c.blocked)
            blocks.push_back(std::to_string(fixture.pid()) + "|" + c.program + "|" + entries.begin()->second.m_path);
        for (const auto& s : c.suspects)
            suspects.push_back(orva_test::handleText(fixture.window(s.first)) + "|" + s.second);
        EXPECT_THAT(events.blocks, ::testing::ElementsAreArray(blocks));
        EXPECT_THAT(events.suspects, ::testing::UnorderedElementsAreArray(suspects));
        if (c.blocked)
            EXPECT_TRUE(fixture.process().waitExit(kGenerous));
        else
            EXPECT_TRUE(fixture.process().running());
    }
}

} // namespace
