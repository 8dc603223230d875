// Whether a window tested without a match is tested again: a change of its
// rectangle or title within its watch, once per change, while the census
// takes it, and never once it was reported.
#include "engine/WindowRetest.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using std::chrono::milliseconds;

// Checks how a window's current look is judged against the one it was tested with, and how the
// watch applies that judgement to real windows. The table test passes two looks and an age
// straight to judgeWindowRetest. The fixture's tests register windows with watchBoth(), edit
// m_looks or m_census, then call pass() and inspect the snapshot it returns. Passes within a test
// share one watch, so what a pass returns depends on the ones before it. Time is passed in as an
// offset, so nothing sleeps.
WindowLook look(int left, int top, int right, int bottom, const std::string& title)
{
    WindowLook l;
    l.rect = RECT{left, top, right, bottom};
    l.title = title;
    return l;
}

const char* verdictName(RetestVerdict verdict)
{
    switch (verdict) {
    case RetestVerdict::Unchanged: return "unchanged";
    case RetestVerdict::Changed: return "changed";
    case RetestVerdict::PastWatch: return "past its watch";
    }
    return "?";
}

TEST(WindowRetest, ChangesWithinTheWatchAreTestedAgain)
{
    // The base look is 300 wide and 200 high. The moved rows keep that size and the shrunk row
    // keeps its corner, so position and size are shown to count separately.
    const WindowLook tested = look(490, 412, 790, 612, "Loading");
    struct Case {
        const char* what;
        WindowLook now;
        // The watch lasts less than 10000 ms: 9999 still gives Changed, 10000 gives PastWatch. Age
        // outranks the look, as even an unchanged window is PastWatch at 10000.
        int ageMs;
        RetestVerdict expected;
    } cases[] = {
        {"as tested", tested, 600, RetestVerdict::Unchanged},
        {"moved", look(980, 824, 1280, 1024, "Loading"), 600, RetestVerdict::Changed},
        {"moved by one pixel", look(491, 412, 791, 612, "Loading"), 600, RetestVerdict::Changed},
        {"shrunk at its place", look(490, 412, 690, 612, "Loading"), 1500, RetestVerdict::Changed},
        {"taller", look(490, 412, 790, 613, "Loading"), 1500, RetestVerdict::Changed},
        {"retitled", look(490, 412, 790, 612, "Ad Window"), 1500, RetestVerdict::Changed},
        {"title lost", look(490, 412, 790, 612, ""), 1500, RetestVerdict::Changed},
        {"changed just within its watch", look(980, 824, 1280, 1024, "Loading"), 9999, RetestVerdict::Changed},
        {"changed after its watch", look(980, 824, 1280, 1024, "Loading"), 10000, RetestVerdict::PastWatch},
        {"unchanged after its watch", tested, 10000, RetestVerdict::PastWatch},
    };
    for (const Case& c : cases)
        EXPECT_EQ(judgeWindowRetest(tested, c.now, milliseconds(c.ageMs)), c.expected)
            << c.what << ": " << verdictName(judgeWindowRetest(tested, c.now, milliseconds(c.ageMs)));
}

// Real (message-only) windows, so that they exist for the watch; their looks
// come from a table the test changes.
class RetestWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (HWND& w : m_windows) {
            w = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
            // A failure leaves SetUp() here with the remaining handles still null, which
            // TearDown() skips.
            ASSERT_NE(w, nullptr);
            m_looks[w] = look(490, 412, 790, 612, "Loading");
        }
        m_record.m_pid = 4242;
        m_record.m_name = "popup.exe";
        m_record.m_path = "C:\\Ads\\popup.exe";
        m_census[4242] = m_record;
        // The handles go into the census copy alone; m_record, which is what watchBoth() hands
        // over, is never given them.
        m_census[4242].m_windows = {m_windows[0], m_windows[1]};
    }
    void TearDown() override
    {
        for (HWND w : m_windows)
            if (w)
                DestroyWindow(w);
    }

    // atMs counts from m_start, not from the previous pass, so it equals the age of a watch begun
    // by watchBoth().
    WindowSnapshot pass(int atMs)
    {
        return m_watch.takeChanged(m_census, m_start + milliseconds(atMs), [this](HWND w) { return m_looks[w]; });
    }
    // Takes whatever m_looks holds at the call as the tested look, so a second call makes earlier
    // edits the new baseline.
    void watchBoth()
    {
        for (HWND w : m_windows)
            m_watch.watch(w, m_record, m_looks[w], m_start);
    }

    HWND m_windows[2] = {nullptr, nullptr};
    std::map<HWND, WindowLook> m_looks;
    ProcessRecord m_record;
    WindowSnapshot m_census;
    WindowRetestWatch m_watch;
    const PassClock::time_point m_start = PassClock::now();
};

TEST_F(RetestWatchTest, OneTestPerChangeWithTheProcessOfTheWindow)
{
    watchBoth();
    EXPECT_TRUE(pass(300).empty()) << "nothing changed";
    m_looks[m_windows[1]] = look(980, 824, 1280, 1024, "Loading");
    WindowSnapshot retests = pass(600);
    ASSERT_EQ(retests.size(), 1u);
    const ProcessRecord& record = retests.at(4242);
    EXPECT_EQ(record.m_windows, std::vector<HWND>{m_windows[1]});
    EXPECT_EQ(record.m_name, "popup.exe");
    EXPECT_EQ(record.m_path, "C:\\Ads\\popup.exe");
    // The pass at 600 made the moved look the one to compare with, so the same position is no
    // longer a change.
    EXPECT_TRUE(pass(900).empty()) << "the same change is tested once";
    m_looks[m_windows[1]].title = "Ad Window";
    m_looks[m_windows[0]].rect.right = 700;
    retests = pass(1500);
    ASSERT_EQ(retests.size(), 1u);
    EXPECT_EQ(retests.at(4242).m_windows.size(), 2u) << "both windows of one process in one record";
    // Being handed out for a retest does not end the watch; both windows stay in it.
    EXPECT_EQ(m_watch.size(), 2u);
}

TEST_F(RetestWatchTest, ReportedGoneOrPastItsWatchIsLookedAtNoMore)
{
    watchBoth();
    m_watch.forget(m_windows[0]);
    m_looks[m_windows[0]].title = "Ad Window";
    EXPECT_TRUE(pass(600).empty()) << "a reported window is not tested again";

    m_looks[m_windows[1]].title = "Ad Window";
    EXPECT_TRUE(pass(10000).empty()) << "a change after 10 s";
    // Window 0 left through forget(), window 1 because its age reached the limit.
    EXPECT_EQ(m_watch.size(), 0u);

    watchBoth();
    DestroyWindow(m_windows[1]);
    // Cleared so that TearDown() does not destroy the handle a second time. The census and m_looks
    // still list it, so the watch can drop it just because the window no longer exists.
    m_windows[1] = nullptr;
    pass(600);
    EXPECT_EQ(m_watch.size(), 1u) << "a destroyed window is forgotten";
}

TEST_F(RetestWatchTest, AWindowTheCensusDoesNotTakeWaitsForItsTurn)
{
    watchBoth();
    m_census[4242].m_windows = {m_windows[0]}; // window 1 hidden or too small now
    m_looks[m_windows[1]].title = "Ad Window";
    EXPECT_TRUE(pass(600).empty());
    m_census[4242].m_windows = {m_windows[0], m_windows[1]};
    // The change seen while the window was out of the census was not used up at 600; it is handed
    // out once the census lists the window again.
    WindowSnapshot retests = pass(900);
    ASSERT_EQ(retests.size(), 1u);
    EXPECT_EQ(retests.at(4242).m_windows, std::vector<HWND>{m_windows[1]});
    // A handle the census now finds in another process is no longer ours.
    m_looks[m_windows[0]].title = "Ad Window";
    // The watch was started under process 4242, so the changed title of window 0 must not be
    // reported under process 77.
    m_census.erase(4242);
    m_census[77].m_windows = {m_windows[0]};
    EXPECT_TRUE(pass(1200).empty());
}

} // namespace
