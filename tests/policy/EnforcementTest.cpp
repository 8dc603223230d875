// Blocking real processes of the window fixture: close requests to each
// window, the end of the process unless it ends by itself (at once when it
// has no windows, after a short grace when it destroyed them), one block
// event per process ended or closed, and ends that fail, over stand-ins for
// the process calls.
#include "policy/Enforcement.h"

#include "policy/ProcessCalls.h"
#include "policy/SweepFollowers.h"
#include "policy/SweepMemory.h"

#include "engine/CensusWindowCheck.h"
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
        bool hadWindows, running, showing, left, graceOver;
        EndVerdict verdict;
        bool ends;
    } cases[] = {
        {false, true, false, false, false, EndVerdict::EndAtOnce, true},
        {false, false, false, false, false, EndVerdict::GoneBeforeEnd, false},
        {true, true, true, true, false, EndVerdict::EndStillShowing, true},
        {true, true, true, false, false, EndVerdict::EndStillShowing, true}, // a new window in place of the old
        {true, true, false, true, false, EndVerdict::EndHidden, true},
        {true, true, false, true, true, EndVerdict::EndHidden, true},
        {true, true, false, false, false, EndVerdict::AwaitExit, false},
        {true, true, false, false, true, EndVerdict::EndAfterGrace, true},
        {true, false, false, false, false, EndVerdict::ClosedByItself, false},
        {true, false, false, false, true, EndVerdict::ClosedByItself, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hadWindows << c.running << c.showing << c.left << c.graceOver);
        EndFacts facts;
        facts.hadWindows = c.hadWindows;
        facts.running = c.running;
        facts.showing = c.showing;
        facts.windowsLeft = c.left;
        facts.graceOver = c.graceOver;
        EXPECT_EQ(decideEnd(facts), c.verdict);
        EXPECT_EQ(verdictEnds(c.verdict), c.ends);
    }
}

TEST(Enforcement, TheHostHearsOnlyOfAProgramEndedOrClosed)
{
    const struct {
        EndVerdict verdict;
        EndResult result;
        bool reported;
    } cases[] = {
        {EndVerdict::EndAtOnce, EndResult::Ended, true},
        {EndVerdict::EndAtOnce, EndResult::WasGone, false}, // ended by itself, never asked
        {EndVerdict::EndAtOnce, EndResult::Failed, false},
        {EndVerdict::EndStillShowing, EndResult::Ended, true},
        {EndVerdict::EndStillShowing, EndResult::WasGone, true}, // closed just before its end
        {EndVerdict::EndHidden, EndResult::Failed, false},
        {EndVerdict::EndAfterGrace, EndResult::Ended, true},
        {EndVerdict::ClosedByItself, EndResult::NotTried, true},
        {EndVerdict::GoneBeforeEnd, EndResult::NotTried, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.verdict) << "/" << static_cast<int>(c.result));
        EXPECT_EQ(reportsBlock(c.verdict, c.result), c.reported);
    }
}

TEST(Enforcement, AProcessStillRunningAfterTheWaitIsEndedWhateverItsWindows)
{
    struct Case {
        const char* what;
        std::vector<std::string> specs;
        bool endedByUs;
    } cases[] = {
        {"both close, and the program ends", {"window:A", "window:B,x=500"}, false},
        {"both close, the program runs on", {"window:A", "window:B,x=500", kKeepAlive}, true},
        {"one closes, one hides", {"window:A", "window:B,x=500,onclose=hide", kKeepAlive}, true},
        {"both hide", {"window:A,onclose=hide", "window:B,x=500,onclose=hide"}, true},
        {"the first closes, the second stays", {"window:A", "window:B,x=500,onclose=ignore"}, true},
        {"the first stays", {"window:A,onclose=ignore", "window:B,x=500"}, true},
        {"both stay", {"window:A,onclose=ignore", "window:B,x=500,onclose=ignore"}, true},
        // Ignores the request, shows a new window and destroys the old one.
        {"the first is swapped for a new one", {"window:A,onclose=recreate", "window:B,x=500"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowFixture fixture;
        ASSERT_TRUE(fixture.start(c.specs));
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
        EXPECT_TRUE(ended(fixture));
        // "exit" is the fixture's own last line: a program that is ended never says it.
        EXPECT_EQ(fixture.output().find("\nexit") == std::string::npos, c.endedByUs) << fixture.output();
    }
}

TEST(Enforcement, AProgramThatClosesOnRequestIsSparedOneThatTakesLongerOrHidesIsEnded)
{
    struct Case {
        const char* what;
        std::vector<std::string> specs;
        bool endedByUs;
    } cases[] = {
        {"destroyed 350 ms after the request", {"window:A,closedelay=350"}, false},
        {"hidden 350 ms after the request", {"window:A,onclose=hide,closedelay=350"}, true},
        {"hidden 1 s after the request, at the end of the wait", {"window:A,onclose=hide,closedelay=1000"}, true},
        {"hidden, shown again 2 s later", {"window:A,onclose=hide,reshow=2000"}, true},
        {"destroyed 2 s after the request", {"window:A,closedelay=2000"}, true},
        // Its window goes 700 ms after the request; at the end of the wait
        // it still runs, and ends by itself within the grace, or not.
        {"ends 500 ms after its window", {"window:A,closedelay=700,exitdelay=500"}, false},
        {"ends 3 s after its window", {"window:A,closedelay=700,exitdelay=3000"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowFixture fixture;
        ASSERT_TRUE(fixture.start(c.specs));
        Blocks blocks;
        orva_test::DebugOutputCapture debug;
        enforceBlock(recordOf(fixture, {"A"}), blocks.event());
        EXPECT_EQ(blocks.count.load(), 1);
        EXPECT_EQ(debug.contains(endingLine(fixture.pid())), c.endedByUs);
        EXPECT_TRUE(ended(fixture));
        EXPECT_EQ(fixture.output().find("\nexit") == std::string::npos, c.endedByUs) << fixture.output();
    }
}

TEST(Enforcement, AProgramWhoseWindowIsGoneAlreadyIsEndedAfterTheGrace)
{
    WindowFixture fixture;
    ASSERT_TRUE(fixture.start({"window:A", kKeepAlive}));
    const ProcessRecord record = recordOf(fixture, {"A"});
    ASSERT_TRUE(fixture.command("destroy A"));
    Blocks blocks;
    enforceBlock(record, blocks.event());
    EXPECT_EQ(blocks.count.load(), 1);
    EXPECT_TRUE(ended(fixture));
}

TEST(Enforcement, ARecordWithoutWindowsEndsTheProcessAtOnce)
{
    WindowFixture fixture;
    ASSERT_TRUE(fixture.start({"window:A,onclose=ignore"}));
    ProcessRecord record = recordOf(fixture, {});
    orva_test::DebugOutputCapture debug;
    Blocks blocks;
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread blocker([record, event = blocks.event(), done] {
        enforceBlock(record, event);
        *done = true;
    });
    EXPECT_TRUE(ended(fixture));
    blocker.join();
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
    // The windowless one is ended before any close request; the others'
    // ends follow one another after the one wait.
    EXPECT_EQ(debug.lines(),
              (std::vector<std::string>{endingLine(windowless.pid()), closingLine(records[0].m_windows[0]),
                                        closingLine(records[1].m_windows[0]), endingLine(first.pid()),
                                        endingLine(second.pid())}));
    EXPECT_EQ(blocked, (std::vector<std::string>{std::to_string(first.pid()), std::to_string(second.pid()),
                                                 std::to_string(windowless.pid())}));
    EXPECT_TRUE(ended(first));
    EXPECT_TRUE(ended(second));
    EXPECT_TRUE(ended(windowless));
    EXPECT_THAT(windowless.output(), ::testing::Not(::testing::HasSubstr("close-request")));
}

TEST(Enforcement, NoEventForAProcessGoneBeforeItsEndNorWhenUnregistered)
{
    // A process that has exited already was not blocked: the host hears
    // nothing of it, whichever road judged it.
    for (bool withWindow : {false, true}) {
        SCOPED_TRACE(withWindow);
        WindowFixture gone;
        ASSERT_TRUE(gone.start({"window:A"}));
        ProcessRecord record = recordOf(gone, withWindow ? std::vector<std::string>{"A"} : std::vector<std::string>{});
        ASSERT_TRUE(gone.command("quit"));
        ASSERT_TRUE(ended(gone));
        Blocks blocks;
        enforceBlock(record, blocks.event());
        EXPECT_EQ(blocks.count.load(), 0);
    }

    WindowFixture fixture;
    ASSERT_TRUE(fixture.start({"window:A,onclose=ignore"}));
    enforceBlock(recordOf(fixture, {"A"}), OrvaBlockEvent());
    EXPECT_TRUE(ended(fixture));
}

TEST(Enforcement, AProgramThatProtectsItselfIsLoggedOnceWithItsErrorUnreportedAndTriedAgain)
{
    // No one may open it, and it ignores the close request: without the
    // debug privilege (a host run elevated) it cannot be ended.
    WindowFixture fixture;
    ASSERT_TRUE(fixture.start({"protect:self", "window:A,onclose=ignore"}));
    ASSERT_THAT(fixture.output(), ::testing::HasSubstr("protected"));
    const ProcessRecord record = recordOf(fixture, {"A"});
    // "结束进程失败，PID：【<pid>】，路径：【<path>】，原因：" ... "（错误码5）"
    const std::string failedHead = "\xbd\xe1\xca\xf8\xbd\xf8\xb3\xcc\xca\xa7\xb0\xdc\xa3\xacPID\xa3\xba\xa1\xbe" +
                                   std::to_string(fixture.pid()) + "\xa1\xbf\xa3\xac\xc2\xb7\xbe\xb6\xa3\xba\xa1\xbe" +
                                   record.m_path + "\xa1\xbf";
    orva_test::LogSinkCapture sink;
    Blocks blocks;
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        enforceBlock(record, blocks.event());
        EXPECT_TRUE(fixture.process().running()) << fixture.output();
        EXPECT_EQ(blocks.count.load(), 0) << "not blocked: not reported";
        EXPECT_TRUE(endFailedFor(record.m_pid, record.m_path)) << "handed over again by the census";
        const auto failures = sink.linesOf(failedHead);
        ASSERT_EQ(failures.size(), 1u) << "logged once, however often it is tried";
        EXPECT_EQ(failures[0].first, LOG_LEVEL_ERR);
        EXPECT_THAT(failures[0].second, ::testing::EndsWith("\xb4\xed\xce\xf3\xc2\xeb" "5\xa3\xa9"));
    }
    EXPECT_EQ(fixture.process().waitForText("close-request A", 0), true) << "asked to close each time";
    ASSERT_TRUE(fixture.command("quit"));
}

// Stand-ins for the process calls: each call is recorded; open and
// terminate fail with the error asked for. A handle is an event that the
// end sets, so that waiting on it tells whether the "process" ended.
struct FakeProcessCalls {
    static std::vector<std::string> calls;
    static DWORD openError;
    static DWORD terminateError;
    static HANDLE open(DWORD, DWORD)
    {
        calls.push_back("open");
        if (openError) {
            SetLastError(openError);
            return nullptr;
        }
        return CreateEventA(nullptr, TRUE, FALSE, nullptr);
    }
    static DWORD wait(HANDLE process, DWORD)
    {
        calls.push_back("wait");
        return WaitForSingleObject(process, 0);
    }
    static BOOL terminate(HANDLE process, UINT)
    {
        calls.push_back("terminate");
        if (terminateError) {
            SetLastError(terminateError);
            return FALSE;
        }
        SetEvent(process);
        return TRUE;
    }
};
std::vector<std::string> FakeProcessCalls::calls;
DWORD FakeProcessCalls::openError = 0;
DWORD FakeProcessCalls::terminateError = 0;
const ProcessCalls kFakeCalls = {&FakeProcessCalls::open, &FakeProcessCalls::wait, &FakeProcessCalls::terminate};

class FakeEnds : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeProcessCalls::calls.clear();
        FakeProcessCalls::openError = 0;
        FakeProcessCalls::terminateError = 0;
        setProcessCalls(&kFakeCalls);
    }
    void TearDown() override { setProcessCalls(nullptr); }

    // A windowless record of a program no process list holds, under an id
    // of its own (the sweeps remember the ids they took).
    static ProcessRecord unkillable(std::uint32_t pid)
    {
        ProcessRecord record;
        record.m_pid = pid;
        record.m_name = "unkillable.exe";
        record.m_path = "C:\\nowhere\\unkillable-" + std::to_string(GetCurrentProcessId()) + ".exe";
        return record;
    }
};

// "结束进程失败，PID：【<pid>】": the head of the failure line.
std::string endFailedHead(std::uint32_t pid)
{
    return "\xbd\xe1\xca\xf8\xbd\xf8\xb3\xcc\xca\xa7\xb0\xdc\xa3\xacPID\xa3\xba\xa1\xbe" + std::to_string(pid) + "\xa1\xbf";
}

TEST_F(FakeEnds, AnEndThatFailsIsLoggedOnceWithItsErrorUnreportedAndTriedAgain)
{
    const struct {
        const char* what;
        DWORD openError, terminateError;
        std::vector<std::string> calls;
        bool ends;
    } cases[] = {
        // Whether it ended before the sweep, before the decision, before the end.
        {"ended", 0, 0, {"open", "wait", "wait", "wait", "terminate"}, true},
        // ... and whether it ended meanwhile, once the end failed.
        {"the end is refused", 0, ERROR_ACCESS_DENIED, {"open", "wait", "wait", "wait", "terminate", "wait"}, false},
        // Every access is asked for in turn, from the most to the least.
        {"it cannot be opened", ERROR_ACCESS_DENIED, 0, {"open", "open", "open"}, false},
    };
    std::uint32_t pid = 4000000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProcessRecord record = unkillable(pid += 4);
        FakeProcessCalls::calls.clear();
        FakeProcessCalls::openError = c.openError;
        FakeProcessCalls::terminateError = c.terminateError;
        orva_test::LogSinkCapture sink;
        Blocks blocks;
        enforceBlock(record, blocks.event());
        EXPECT_EQ(FakeProcessCalls::calls, c.calls);
        EXPECT_EQ(blocks.count.load(), c.ends ? 1 : 0);
        EXPECT_EQ(endFailedFor(record.m_pid, record.m_path), !c.ends);
        const auto failures = sink.linesOf(endFailedHead(record.m_pid));
        ASSERT_EQ(failures.size(), c.ends ? 0u : 1u);
        if (!c.ends) {
            EXPECT_EQ(failures[0].first, LOG_LEVEL_ERR);
            EXPECT_THAT(failures[0].second, ::testing::HasSubstr(record.m_path));
            // The error's code closes the line: "（错误码5）".
            EXPECT_THAT(failures[0].second, ::testing::EndsWith("\xb4\xed\xce\xf3\xc2\xeb" "5\xa3\xa9"));
        }
        // The next judgement tries again, as the first did; a failure is
        // logged once per process. Once the end succeeds, it is forgotten.
        FakeProcessCalls::calls.clear();
        enforceBlock(record, blocks.event());
        EXPECT_EQ(FakeProcessCalls::calls, c.ends ? std::vector<std::string>{"open"} : c.calls)
            << "an ended process is left alone";
        EXPECT_EQ(sink.linesOf(endFailedHead(record.m_pid)).size(), c.ends ? 0u : 1u);
        EXPECT_EQ(blocks.count.load(), c.ends ? 1 : 0) << "one block event per process";
        FakeProcessCalls::openError = 0;
        FakeProcessCalls::terminateError = 0;
        enforceBlock(record, blocks.event());
        EXPECT_FALSE(endFailedFor(record.m_pid, record.m_path));
        EXPECT_EQ(blocks.count.load(), 1);
    }
}

TEST(SweepMemory, ASecondSweepOfAProcessTakesItOnlyWhenItsIdWentToAnother)
{
    const struct {
        bool known;
        std::uint64_t knownCreation;
        bool opened;
        std::uint64_t creation;
        ClaimVerdict verdict;
    } cases[] = {
        {false, 0, true, 7, ClaimVerdict::Take},
        {false, 0, false, 0, ClaimVerdict::Take},
        {true, 7, true, 7, ClaimVerdict::AlreadySwept},
        {true, 7, false, 0, ClaimVerdict::AlreadySwept}, // gone: the first sweep ended it
        {true, 7, true, 0, ClaimVerdict::AlreadySwept},  // its times unreadable: the same, as far as is known
        {true, 7, true, 9, ClaimVerdict::TakeReused},
        {true, 0, true, 9, ClaimVerdict::TakeReused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.known << c.knownCreation << c.opened << c.creation);
        EXPECT_EQ(claimDecision(c.known, c.knownCreation, c.opened, c.creation), c.verdict);
    }
    // A claim is kept for a while, then forgotten; one given up is taken again.
    SweepMemory memory;
    const auto now = SweepMemory::Clock::now();
    EXPECT_EQ(memory.claim(10, true, 7, now), ClaimVerdict::Take);
    EXPECT_EQ(memory.claim(10, true, 7, now + std::chrono::seconds(1)), ClaimVerdict::AlreadySwept);
    EXPECT_EQ(memory.claim(10, true, 7, now + SweepMemory::kClaimKept), ClaimVerdict::Take);
    memory.release(10);
    EXPECT_EQ(memory.claim(10, true, 7, now + SweepMemory::kClaimKept), ClaimVerdict::Take);
}

TEST(SweepFollowers, ChildrenOfTheSweepAndCopiesOfItsProgramsAreLookedAtOnce)
{
    auto listed = [](std::uint32_t pid, std::uint32_t parent, const char* name) {
        RunningProcess process;
        process.m_pid = pid;
        process.m_parentPid = parent;
        process.m_name = name;
        return process;
    };
    const ProcessList list = {listed(10, 4, "relay.exe"),  listed(11, 10, "next.exe"),   listed(12, 11, "third.exe"),
                              listed(13, 4, "RELAY.EXE"),  listed(14, 4, "other.exe"),   listed(15, 10, "relay.exe"),
                              listed(16, 4, "relay.exe"),  listed(99, 10, "host.exe"),   listed(0, 10, "idle")};
    SweepScope scope;
    scope.swept = {10};
    scope.fileNames = {"relay.exe"};
    scope.lookedAt = {10, 16};
    scope.self = 99;
    std::vector<std::string> found;
    for (const Follower& follower : findFollowers(list, scope))
        found.push_back(std::to_string(follower.process.m_pid) +
                        (follower.reason == FollowReason::Child ? " child" : " copy"));
    // 12 is a grandchild: it follows once its parent 11 is taken. 16 was
    // looked at already, 99 is the host itself.
    EXPECT_EQ(found, (std::vector<std::string>{"11 child", "13 copy", "15 child"}));
}

} // namespace
