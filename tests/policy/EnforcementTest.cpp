// Blocking real processes of the window fixture: close requests to each
// window, the end of the process only while it still shows a window the
// census would take, and one block event per process.
#include "policy/Enforcement.h"

#include "engine/CensusWindowTest.h"
#include "logging/LogFacade.h"

#include "TestSupport.h"
#include "WindowFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

using orva_test::WindowFixture;

namespace {

const DWORD kGenerous = 30000;

// The engine hands enforcement the census's test of a window; so do these tests.
const bool kCensusTestSet = (setShownWindowTest(&censusWouldTakeWindow), true);

// A window too small for the census, which keeps the fixture running once
// its other windows are gone (it ends with its last window).
const char kKeepAlive[] = "window:S,x=900,y=100,w=100,h=100,onclose=ignore";

struct Blocks {
    std::atomic<int> count{0};
    std::string last;
    OrvaBlockEvent event()
    {
        return [this](unsigned long pid, const std::string& name, const std::string& path) {
            last = std::to_string(pid) + "|" + name + "|" + path;
            ++count;
        };
    }
};

ProcessRecord recordOf(WindowFixture& fixture, const std::vector<std::string>& windows)
{
    ProcessRecord record;
    record.m_pid = fixture.pid();
    record.m_name = "orva_window_fixture.exe";
    record.m_path = orva_test::windowFixtureProgram();
    for (const std::string& name : windows)
        record.m_windows.push_back(fixture.window(name));
    return record;
}

bool ended(WindowFixture& fixture) { return fixture.process().waitExit(kGenerous); }

std::string handleText(HWND window)
{
    std::ostringstream out;
    out << static_cast<const void*>(window);
    return out.str();
}

// "准备关闭窗口【%p】..." and "窗口关闭失败，准备关闭进程:%d..."
std::string closingLine(HWND window)
{
    return "\xd7\xbc\xb1\xb8\xb9\xd8\xb1\xd5\xb4\xb0\xbf\xda\xa1\xbe" + handleText(window) + "\xa1\xbf...\r\n";
}
std::string endingLine(DWORD pid)
{
    return "\xb4\xb0\xbf\xda\xb9\xd8\xb1\xd5\xca\xa7\xb0\xdc\xa3\xac\xd7\xbc\xb1\xb8\xb9\xd8\xb1\xd5\xbd\xf8\xb3\xcc:" +
           std::to_string(pid) + "...\r\n";
}

TEST(Enforcement, TheDecisionAfterTheWait)
{
    const struct {
        bool hadWindows, running, showing;
        BlockOutcome outcome;
        bool ends;
    } cases[] = {
        {false, true, false, BlockOutcome::EndedWithoutWindows, true},
        {false, false, false, BlockOutcome::EndedWithoutWindows, true},
        {true, true, true, BlockOutcome::EndedStillShowing, true},
        {true, true, false, BlockOutcome::SparedClosed, false},
        {true, false, false, BlockOutcome::SparedGone, false},
        {true, false, true, BlockOutcome::SparedGone, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hadWindows << c.running << c.showing);
        EXPECT_EQ(judgeAfterCloseRequests(c.hadWindows, c.running, c.showing), c.outcome);
        EXPECT_EQ(endsProcess(c.outcome), c.ends);
        // Reported as blocked unless it was to be ended and still runs.
        EXPECT_TRUE(reportsBlock(c.outcome, false));
        EXPECT_EQ(reportsBlock(c.outcome, true), !c.ends);
    }
}

TEST(Enforcement, TheProcessIsEndedWhileItStillShowsAnyWindowTheCensusWouldTake)
{
    struct Case {
        const char* what;
        const char* first;  // onclose of the first window
        const char* second; // onclose of the second
        bool endedByUs;
    } cases[] = {
        {"both close", "destroy", "destroy", false},
        {"one closes, one hides", "destroy", "hide", false},
        {"the first closes, the second stays", "destroy", "ignore", true},
        {"the first stays", "ignore", "destroy", true},
        {"both stay", "ignore", "ignore", true},
        // Ignores the request, shows a new window and destroys the old one.
        {"the first is swapped for a new one", "recreate", "destroy", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowFixture fixture;
        ASSERT_TRUE(fixture.start({std::string("window:A,onclose=") + c.first,
                                   std::string("window:B,x=500,onclose=") + c.second, kKeepAlive}));
        const ProcessRecord record = recordOf(fixture, {"A", "B"});
        orva_test::DebugOutputCapture debug;
        orva_test::LogSinkCapture sink;
        Blocks blocks;
        enforceBlock(record, blocks.event());

        EXPECT_TRUE(fixture.process().waitForText("close-request A", kGenerous));
        EXPECT_TRUE(fixture.process().waitForText("close-request B", kGenerous));
        EXPECT_EQ(blocks.count.load(), 1);
        EXPECT_EQ(blocks.last, std::to_string(fixture.pid()) + "|orva_window_fixture.exe|" +
                                   orva_test::windowFixtureProgram());
        std::vector<std::string> expected = {closingLine(record.m_windows[0]), closingLine(record.m_windows[1])};
        if (c.endedByUs)
            expected.push_back(endingLine(fixture.pid()));
        EXPECT_EQ(debug.lines(), expected);
        EXPECT_EQ(sink.levelsOf(""), std::vector<std::int32_t>(expected.size(), LOG_LEVEL_INF))
            << "every line reaches the log file";
        if (c.endedByUs) {
            EXPECT_TRUE(ended(fixture));
        } else {
            EXPECT_TRUE(fixture.process().running()) << fixture.output();
        }
    }
}

TEST(Enforcement, AWindowThatClosesWithinTheWaitIsSparedOneThatTakesLongerIsEnded)
{
    // The small window stays, so that the fixture does not end by itself.
    struct Case {
        const char* what;
        const char* first;
        bool endedByUs;
    } cases[] = {
        {"destroyed 350 ms after the request", "window:A,closedelay=350", false},
        {"hidden 350 ms after the request", "window:A,onclose=hide,closedelay=350", false},
        {"destroyed 2 s after the request", "window:A,closedelay=2000", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowFixture fixture;
        ASSERT_TRUE(fixture.start({c.first, kKeepAlive}));
        Blocks blocks;
        orva_test::DebugOutputCapture debug;
        enforceBlock(recordOf(fixture, {"A"}), blocks.event());
        EXPECT_EQ(blocks.count.load(), 1);
        EXPECT_EQ(debug.contains(endingLine(fixture.pid())), c.endedByUs);
        if (c.endedByUs) {
            EXPECT_TRUE(ended(fixture));
        } else {
            EXPECT_TRUE(fixture.process().running()) << fixture.output();
        }
    }
}

TEST(Enforcement, AFirstWindowThatNoLongerExistsCountsAsClosed)
{
    WindowFixture fixture;
    ASSERT_TRUE(fixture.start({"window:A", kKeepAlive}));
    const ProcessRecord record = recordOf(fixture, {"A"});
    ASSERT_TRUE(fixture.command("destroy A"));
    Blocks blocks;
    enforceBlock(record, blocks.event());
    EXPECT_EQ(blocks.count.load(), 1);
    EXPECT_TRUE(fixture.process().running());
}

TEST(Enforcement, ARecordWithoutWindowsEndsTheProcessAfterTheWait)
{
    WindowFixture fixture;
    ASSERT_TRUE(fixture.start({"window:A,onclose=ignore"}));
    ProcessRecord record = recordOf(fixture, {});
    orva_test::DebugOutputCapture debug;
    Blocks blocks;
    enforceBlock(record, blocks.event());
    EXPECT_TRUE(ended(fixture));
    EXPECT_EQ(blocks.count.load(), 1);
    EXPECT_EQ(debug.lines(), std::vector<std::string>{endingLine(fixture.pid())});
    EXPECT_THAT(fixture.output(), ::testing::Not(::testing::HasSubstr("close-request")));
}

TEST(Enforcement, AHungWindowDoesNotHoldUpTheOthersCloseRequests)
{
    WindowFixture fixture;
    ASSERT_TRUE(fixture.start({"window:H,thread=own,onclose=ignore", "window:B,x=500,onclose=ignore"}));
    ASSERT_TRUE(fixture.command("hang H"));
    const ProcessRecord record = recordOf(fixture, {"H", "B"});
    Blocks blocks;
    auto done = std::make_shared<std::atomic<bool>>(false);
    const ULONGLONG startedAt = GetTickCount64();
    std::thread blocker([record, event = blocks.event(), done] {
        enforceBlock(record, event);
        *done = true;
    });
    const bool nextAsked = fixture.process().waitForText("close-request B", kGenerous);
    const ULONGLONG heldUpMs = GetTickCount64() - startedAt;
    if (!orva_test::pollUntil([&] { return done->load(); }, kGenerous))
        fixture.command("wake H"); // a close request without a bound waits for this
    blocker.join();
    ASSERT_TRUE(nextAsked);
    std::printf("a hung first window held up the next close request by %llu ms\n", heldUpMs);
    EXPECT_LT(heldUpMs, 3000u);
    EXPECT_TRUE(done->load());
    EXPECT_TRUE(ended(fixture)) << "the hung first window is still visible";
    EXPECT_EQ(blocks.count.load(), 1);
}

TEST(Enforcement, TenWindowsThatHangWhenAskedToCloseCostOneWaitNotTenTimeOuts)
{
    // Each on a thread of its own, which stops answering as soon as its
    // window is asked to close: a request that waited for an answer would
    // wait out its whole time-out on every one of them in turn.
    const int kWindows = 10;
    std::vector<std::string> specs, names;
    for (int i = 0; i < kWindows; ++i) {
        names.push_back("H" + std::to_string(i));
        specs.push_back("window:" + names.back() + ",thread=own,onclose=hang,x=" + std::to_string(20 + 40 * i));
    }
    WindowFixture fixture;
    ASSERT_TRUE(fixture.start(specs));
    const ProcessRecord record = recordOf(fixture, names);
    Blocks blocks;
    auto done = std::make_shared<std::atomic<bool>>(false);
    const ULONGLONG startedAt = GetTickCount64();
    std::thread blocker([record, event = blocks.event(), done] {
        enforceBlock(record, event);
        *done = true;
    });
    const bool returned = orva_test::pollUntil([&] { return done->load(); }, kGenerous);
    const ULONGLONG tookMs = GetTickCount64() - startedAt;
    blocker.join();
    ASSERT_TRUE(returned);
    std::printf("ten windows that hang on their close request: the block took %llu ms\n", tookMs);
    for (const std::string& name : names)
        EXPECT_TRUE(fixture.process().waitForText("close-request " + name, 0)) << name << fixture.output();
    // Ten one-second time-outs one after another take ten seconds at least;
    // the wait after the requests is one second.
    EXPECT_LT(tookMs, 10u * 1000u);
    EXPECT_TRUE(ended(fixture));
    EXPECT_EQ(blocks.count.load(), 1);
}

TEST(Enforcement, OneSweepAsksEveryProcessFirstAndEndsThemTogether)
{
    WindowFixture first, second, windowless;
    ASSERT_TRUE(first.start({"window:A,onclose=ignore"}));
    ASSERT_TRUE(second.start({"window:B,x=500,onclose=ignore"}));
    ASSERT_TRUE(windowless.start({kKeepAlive}));
    const std::vector<ProcessRecord> records = {recordOf(first, {"A"}), recordOf(second, {"B"}),
                                                recordOf(windowless, {})};
    orva_test::DebugOutputCapture debug;
    std::vector<std::string> blocked;
    enforceBlocks(records, [&](unsigned long pid, const std::string&, const std::string&) {
        blocked.push_back(std::to_string(pid));
    });
    EXPECT_EQ(debug.lines(),
              (std::vector<std::string>{closingLine(records[0].m_windows[0]), closingLine(records[1].m_windows[0]),
                                        endingLine(first.pid()), endingLine(second.pid()),
                                        endingLine(windowless.pid())}));
    EXPECT_EQ(blocked, (std::vector<std::string>{std::to_string(first.pid()), std::to_string(second.pid()),
                                                 std::to_string(windowless.pid())}));
    EXPECT_TRUE(ended(first));
    EXPECT_TRUE(ended(second));
    EXPECT_TRUE(ended(windowless));
    EXPECT_THAT(windowless.output(), ::testing::Not(::testing::HasSubstr("close-request")));
}

TEST(Enforcement, TheEventIsRaisedForAProcessGoneAlreadyAndNeverWhenUnregistered)
{
    // A process that has exited already: ending it fails quietly, and it
    // does not run on.
    WindowFixture gone;
    ASSERT_TRUE(gone.start({"window:A"}));
    ProcessRecord record = recordOf(gone, {});
    ASSERT_TRUE(gone.command("quit"));
    ASSERT_TRUE(ended(gone));
    Blocks blocks;
    enforceBlock(record, blocks.event());
    EXPECT_EQ(blocks.count.load(), 1);

    WindowFixture fixture;
    ASSERT_TRUE(fixture.start({"window:A,onclose=ignore"}));
    enforceBlock(recordOf(fixture, {"A"}), OrvaBlockEvent());
    EXPECT_TRUE(ended(fixture));
}

} // namespace
