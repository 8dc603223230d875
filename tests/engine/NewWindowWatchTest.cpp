// The watch over windows the new-window hook reported: which looks keep a
// window watched, how often it is looked at, and what the watch hands out.
#include "engine/NewWindowWatch.h"

#include <gtest/gtest.h>

using std::chrono::milliseconds;

namespace {

// Makes a handle out of a plain number. The watch tests need handles only as distinct keys, so no
// real window has to stand behind them.
HWND handle(int n) { return reinterpret_cast<HWND>(static_cast<INT_PTR>(n)); }

// A window that is gone is Never, even with no skip reason. An existing window without one
// qualifies at any age. Reasons that cannot change are Never from the first look; those that may
// pass are NotYet up to 1999 ms and GaveUp from 2000 ms on.
TEST(NewWindowWatch, WhatALookAtAReportedWindowSays)
{
    struct Case {
        bool exists;
        CensusSkip skip;
        int sinceReported; // ms
        WatchVerdict expected;
    } cases[] = {
        {true, CensusSkip::None, 0, WatchVerdict::Qualifies},
        {true, CensusSkip::None, 5000, WatchVerdict::Qualifies},
        {true, CensusSkip::Hidden, 0, WatchVerdict::NotYet}, // reported as it was created
        {true, CensusSkip::Minimised, 100, WatchVerdict::NotYet},
        {true, CensusSkip::Disabled, 100, WatchVerdict::NotYet},
        {true, CensusSkip::EmptyRectangle, 100, WatchVerdict::NotYet},
        {true, CensusSkip::TooSmall, 1999, WatchVerdict::NotYet},
        {true, CensusSkip::TooWide, 100, WatchVerdict::NotYet},
        {true, CensusSkip::TooTall, 100, WatchVerdict::NotYet},
        {true, CensusSkip::Hidden, 2000, WatchVerdict::GaveUp},
        {true, CensusSkip::TooSmall, 60000, WatchVerdict::GaveUp},
        {true, CensusSkip::ExcludedClass, 0, WatchVerdict::Never},
        {true, CensusSkip::HostProcess, 0, WatchVerdict::Never},
        {true, CensusSkip::ExcludedImage, 0, WatchVerdict::Never},
        {true, CensusSkip::NullHandle, 0, WatchVerdict::Never},
        {false, CensusSkip::Hidden, 0, WatchVerdict::Never}, // gone
        {false, CensusSkip::None, 0, WatchVerdict::Never},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(watchVerdictName(judgeWatchedWindow(c.exists, c.skip, milliseconds(c.sinceReported))),
                     watchVerdictName(c.expected))
            << c.exists << " " << censusSkipName(c.skip) << " " << c.sinceReported;
}

// The next look comes after as long as the window has been watched, but at least 20 ms. Looks that
// happen on time therefore fall at ages 20, 40, 80, 160 and so on up to 1280, each age double the
// last.
TEST(NewWindowWatch, LooksComeEverLessOften)
{
    struct Case {
        int sinceReported, expected; // ms
    } cases[] = {{0, 20}, {5, 20}, {20, 20}, {40, 40}, {300, 300}, {1280, 1280}};
    for (const Case& c : cases)
        EXPECT_EQ(nextLookAfter(milliseconds(c.sinceReported)).count(), c.expected) << c.sinceReported;
}

// With no pass before, the elapsed time does not count, so 0 ms is due there and not due
// otherwise. The limit itself is due: 299 ms is refused, 300 ms is not.
TEST(NewWindowWatch, AProcessHasItsOwnPassesAtTheCensussPaceAtMost)
{
    struct Case {
        bool passedBefore;
        int sinceLastPass; // ms
        bool expected;
    } cases[] = {{false, 0, true}, {true, 0, false}, {true, 299, false}, {true, 300, true}, {true, 5000, true}};
    for (const Case& c : cases)
        EXPECT_EQ(processPassDue(c.passedBefore, milliseconds(c.sinceLastPass)), c.expected)
            << c.passedBefore << " " << c.sinceLastPass;
    EXPECT_EQ(processPassGap().count(), 300);
}

TEST(NewWindowWatch, HandsOutWhatIsDueAndTakesBackWhatIsNotYet)
{
    NewWindowWatch watch;
    // Each call gets its time as an offset from t0, so the test checks exact due times without
    // sleeping.
    const PassClock::time_point t0 = PassClock::now();
    // An empty watch answers with the latest possible time, which a caller can compare like any
    // other due time.
    EXPECT_EQ(watch.nextDue(), PassClock::time_point::max());
    EXPECT_TRUE(watch.report(handle(1), t0));
    EXPECT_TRUE(watch.report(handle(2), t0 + milliseconds(5)));
    EXPECT_EQ(watch.nextDue(), t0) << "a report is due at once";

    std::vector<WatchedWindow> due = watch.takeDue(t0 + milliseconds(5));
    ASSERT_EQ(due.size(), 2u);
    EXPECT_EQ(due[0].window, handle(1));
    EXPECT_EQ(due[1].window, handle(2));
    EXPECT_TRUE(watch.takeDue(t0 + milliseconds(5)).empty()) << "taken out";

    // Window 1 is not yet qualifying: back, due 20 ms later.
    watch.lookAgainLater(due[0], t0 + milliseconds(5));
    EXPECT_EQ(watch.nextDue(), t0 + milliseconds(25));
    EXPECT_TRUE(watch.takeDue(t0 + milliseconds(24)).empty());
    // Reported again before that: due at once, and once only.
    EXPECT_TRUE(watch.report(handle(1), t0 + milliseconds(10)));
    // The second report moves the due time from 25 ms forward to 10 ms and adds no second entry.
    due = watch.takeDue(t0 + milliseconds(10));
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].reported, t0) << "the first report counts for the time it has waited";
    EXPECT_TRUE(watch.takeDue(t0 + milliseconds(1000)).empty());

    // Held back until a given time (its process had a pass just now).
    watch.lookAgainAt(due[0], t0 + milliseconds(310));
    EXPECT_TRUE(watch.takeDue(t0 + milliseconds(309)).empty());
    EXPECT_EQ(watch.takeDue(t0 + milliseconds(310)).size(), 1u);

    // After clear, even an entry that is long overdue must not come out.
    watch.report(handle(3), t0);
    watch.clear();
    EXPECT_TRUE(watch.takeDue(t0 + milliseconds(1000)).empty());
}

TEST(NewWindowWatch, AFullWatchDropsNewReports)
{
    // A program that creates windows by the thousand: the watch stays
    // bounded and the census finds the rest.
    NewWindowWatch watch;
    const PassClock::time_point t0 = PassClock::now();
    int accepted = 0;
    // Counting starts at 1 because 0 would make a null handle. The first 256 handles are taken and
    // the other 744 refused, so handle 1 below is one already watched.
    for (int i = 1; i <= 1000; ++i)
        accepted += watch.report(handle(i), t0) ? 1 : 0;
    EXPECT_EQ(accepted, 256);
    EXPECT_TRUE(watch.report(handle(1), t0)) << "a window watched already is no new entry";
    // Still 256: the repeated report of handle 1 was accepted without growing the watch.
    EXPECT_EQ(watch.takeDue(t0).size(), 256u);
}

} // namespace
