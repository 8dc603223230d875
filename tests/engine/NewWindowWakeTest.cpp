// What lets the monitoring loop look at a new window at once: the pause
// between passes, which a wake cuts short but never below the gap between
// early passes, and the hook thread that reports new top-level windows of
// other processes. Nothing here judges time by a clock: a wake that did not
// work shows as a wait that runs into its generous deadline.
#include "engine/NewWindowHook.h"
#include "engine/PassPacer.h"

#include "TestSupport.h"
#include "WindowFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>

using std::chrono::milliseconds;

namespace {

const DWORD kGenerous = 20000;

// Runs fn on a detached thread: true when it returned within timeoutMs. A
// call that hangs is left behind, so the test fails instead of hanging.
bool finishesWithin(const std::function<void()>& fn, DWORD timeoutMs)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([fn, done] {
        fn();
        done->set_value();
    }).detach();
    return finished.wait_for(milliseconds(timeoutMs)) == std::future_status::ready;
}

TEST(PassPacing, RemainingPauseAfterAPass)
{
    struct Case {
        const char* what;
        bool woken;
        int sinceBegan, sinceEnded; // ms
        int expected;
    } cases[] = {
        {"no wake: the whole pause after the pass's end", false, 40, 0, 300},
        {"no wake, partly waited", false, 140, 100, 200},
        {"no wake, pause over", false, 400, 300, 0},
        {"no wake, a late check", false, 900, 800, 0},
        {"wake right after a short pass: the rest of the gap", true, 10, 0, 40},
        {"wake after the gap: at once", true, 80, 20, 0},
        {"wake exactly at the gap", true, 50, 30, 0},
        {"wake near the pause's end: the pause is sooner", true, 30, 290, 10},
        {"wake after a long pass", true, 500, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(remainingPause(c.woken, milliseconds(c.sinceBegan), milliseconds(c.sinceEnded), milliseconds(300),
                                 milliseconds(50))
                      .count(),
                  c.expected)
            << c.what;
}

TEST(PassPacing, WhatEndsAPauseWhereReportedWindowsAreLookedAtBetweenPasses)
{
    const PassClock::time_point t0 = PassClock::now();
    const PassClock::time_point never = PassClock::time_point::max();
    struct Case {
        const char* what;
        bool woken;
        int now, workDue; // ms after t0; the pass is due at 300
        PauseEnd expected;
    } cases[] = {
        {"nothing yet", false, 100, -1, PauseEnd::None},
        {"a report woke the loop", true, 100, -1, PauseEnd::Work},
        {"a look again is due", false, 100, 100, PauseEnd::Work},
        {"a look again later", false, 100, 150, PauseEnd::None},
        {"the pass is due", false, 300, -1, PauseEnd::PassDue},
        {"the pass goes before a wake", true, 300, 0, PauseEnd::PassDue},
    };
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<int>(pauseEnd(c.woken, t0 + milliseconds(c.now), t0 + milliseconds(300),
                                             c.workDue < 0 ? never : t0 + milliseconds(c.workDue))),
                  static_cast<int>(c.expected))
            << c.what;
}

TEST(PassPacing, AWakeEndsTheWaitForTheNextPass)
{
    // A pause no test would wait out: only the wake can end it. Shared with
    // the waits, which outlive the test if the wake fails.
    auto pacer = std::make_shared<PassPacer>(milliseconds(3600000), milliseconds(0));
    auto waiting = std::make_shared<std::atomic<bool>>(false);
    std::thread waker([pacer, waiting] {
        while (!*waiting)
            Sleep(1);
        Sleep(50);
        pacer->wake();
    });
    EXPECT_TRUE(finishesWithin(
        [pacer, waiting] {
            *waiting = true;
            pacer->waitForNextPass(PassClock::now());
        },
        kGenerous));
    waker.join();

    // A wake that came during the pass counts for the wait after it, and is
    // used up by it.
    pacer->wake();
    EXPECT_TRUE(finishesWithin([pacer] { pacer->waitForNextPass(PassClock::now()); }, kGenerous));
    EXPECT_FALSE(finishesWithin([pacer] { pacer->waitForNextPass(PassClock::now()); }, 500))
        << "a used wake woke the loop again";
    pacer->wake(); // lets the waiting thread go
}

TEST(NewWindowHook, WindowEventsThatCount)
{
    struct Case {
        DWORD event;
        LONG objectId, childId;
        bool expected;
    } cases[] = {
        {EVENT_OBJECT_CREATE, OBJID_WINDOW, CHILDID_SELF, true},
        {EVENT_OBJECT_SHOW, OBJID_WINDOW, CHILDID_SELF, true},
        {EVENT_OBJECT_DESTROY, OBJID_WINDOW, CHILDID_SELF, false},
        {EVENT_OBJECT_HIDE, OBJID_WINDOW, CHILDID_SELF, false},
        {EVENT_OBJECT_CREATE, OBJID_CARET, CHILDID_SELF, false},
        {EVENT_OBJECT_SHOW, OBJID_CURSOR, CHILDID_SELF, false},
        {EVENT_OBJECT_CREATE, OBJID_CLIENT, CHILDID_SELF, false},
        {EVENT_OBJECT_CREATE, OBJID_WINDOW, 3, false}, // an element of the window
    };
    for (const Case& c : cases)
        EXPECT_EQ(isWindowAppearing(c.event, c.objectId, c.childId), c.expected)
            << std::hex << c.event << " " << c.objectId << " " << c.childId;
}

TEST(NewWindowHook, ReportsANewWindowOfAnotherProcessAndStops)
{
    // Wine starts the desktop's own process with the first program that
    // needs it, handing it that program's error output: were that the
    // fixture, its output pipe would stay open after it ended.
    ASSERT_TRUE(GetDesktopWindow());
    std::atomic<int> reports{0};
    auto hook = std::make_shared<NewWindowHook>([&reports](HWND) { ++reports; });
    ASSERT_TRUE(hook->start());
    EXPECT_TRUE(hook->running());

    orva_test::WindowFixture fixture;
    ASSERT_TRUE(fixture.start({"window:new"})) << fixture.output();
    EXPECT_TRUE(orva_test::pollUntil([&] { return reports.load() > 0; }, kGenerous));

    EXPECT_TRUE(finishesWithin([hook] { hook->stop(); }, kGenerous)) << "the hook's thread did not end";
    EXPECT_FALSE(hook->running());
    const int afterStop = reports.load();
    orva_test::WindowFixture later;
    ASSERT_TRUE(later.start({"window:later"})) << later.output();
    Sleep(300);
    EXPECT_EQ(reports.load(), afterStop) << "reports after stop";
    EXPECT_TRUE(finishesWithin([hook] { hook->stop(); }, kGenerous)) << "a second stop";
}

TEST(NewWindowHook, AHookThatCannotBeSetLeavesNoThread)
{
    std::atomic<int> reports{0};
    auto hook = std::make_shared<NewWindowHook>([&reports](HWND) { ++reports; },
                                                [](WINEVENTPROC) -> HWINEVENTHOOK { return nullptr; });
    EXPECT_FALSE(hook->start());
    EXPECT_FALSE(hook->running());
    EXPECT_TRUE(finishesWithin([hook] { hook->stop(); }, kGenerous));
    EXPECT_EQ(reports.load(), 0);
}

} // namespace
