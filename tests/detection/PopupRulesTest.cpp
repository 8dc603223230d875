// The decisions of the suspect-popup test on texts and numbers: title rules,
// the browser keyword, the size test and the corners with their margins.
#include "detection/BrowserControlScan.h"
#include "detection/PopupCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the pure decisions on tables of cases, without making a window. Text rows go through
// findTitleRule and containsBrowserKeyword, rectangle rows through judgeCornerPopup, with limits
// taken from the values pinned for cornerMarginForDpi; cornerLabel is checked on its own. A
// failing row is named in its message. The tests share no state, so rows can be added or
// reordered, but the order of the rules inside a title row is part of its input.
RECT rect(int left, int top, int right, int bottom) { return RECT{left, top, right, bottom}; }

// A 100 x 100 window with its top-left corner at (left, top).
RECT square(int left, int top) { return rect(left, top, left + 100, top + 100); }

// Serves the failure messages only. The switch has no default, so a compiler that warns about
// unhandled enumerators points here when CornerVerdict grows; until then a new value prints as
// "?".
const char* verdictName(CornerVerdict verdict)
{
    switch (verdict) {
    case CornerVerdict::TooLarge: return "too large";
    case CornerVerdict::NotInCorner: return "not in a corner";
    case CornerVerdict::TopRight: return "top-right";
    case CornerVerdict::BottomLeft: return "bottom-left";
    case CornerVerdict::BottomRight: return "bottom-right";
    }
    return "?";
}

// List order decides, not the position in the title: for "Great Offer Today" with {"sale",
// "today", "offer"}, rule 0 misses and rule 1 hits, so the answer is 1 although "Offer" stands
// earlier in the title.
TEST(TitleRules, FirstRuleInListOrderWithAsciiFoldingOnly)
{
    struct Case {
        const char* what;
        std::string title;
        std::vector<std::string> rules;
        // A zero-based index into rules, so 0 is a hit; -1 alone means that no rule matched.
        int expected;
    } cases[] = {
        {"no rules", "Great Offer", {}, -1},
        {"no rule contained", "Great Offer", {"sale", "free"}, -1},
        {"first in list order, not the longest", "Great Offer Today", {"offer", "great offer today"}, 0},
        {"an earlier miss is passed over", "Great Offer Today", {"sale", "today", "offer"}, 1},
        {"upper-case rule, lower-case title", "special offer", {"OFFER"}, 0},
        {"lower-case rule, upper-case title", "SPECIAL OFFER", {"offer"}, 0},
        {"empty rule matches a title", "anything", {"zzz", ""}, 1},
        {"empty rule matches the empty title", "", {""}, 0},
        {"only an empty rule matches the empty title", "", {"a", ""}, 1},
        // 0xC4 and 0xE4 are one letter in Latin-1; here they stay two bytes.
        {"bytes above 0x7f are not folded", "\xc4\xe3", {"\xe4\xe3"}, -1},
        {"double-byte text matches byte for byte", "\xb9\xe3\xb8\xe6", {"\xb9\xe3\xb8\xe6"}, 0}, // 广告
        // The tail of 中 and the head of 文: a plain byte search would find
        // it, but a rule matches whole characters only.
        {"across a character boundary", "\xd6\xd0\xce\xc4", {"\xd0\xce"}, -1},
        {"a rule longer than the title", "ad", {"advert"}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findTitleRule(c.title, c.rules), c.expected) << c.what;
}

// The keyword may stand anywhere in the class name and in any mix of case, but its blank must be
// exactly one: "InternetExplorer" has none and "Internet  Explorer" has two, so both fail.
TEST(BrowserKeyword, ClassNamesThatHoldIt)
{
    EXPECT_STREQ(kBrowserKeyword, "internet explorer");
    struct Case {
        const char* className;
        bool expected;
    } cases[] = {
        {"Internet Explorer_Server", true}, {"INTERNET EXPLORER", true},
        {"internet explorer", true},        {"MyInternet ExplorerHost", true},
        {"Shell Embedding", false},         {"InternetExplorer", false},
        {"Internet  Explorer", false},      {"Internet Explore", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(containsBrowserKeyword(c.className), c.expected) << c.className;
}

// The margins fit 35 px scaled by dpi / 96 and rounded down: 35 * 120 / 96 = 43.75 gives 43, and
// 35 * 144 / 96 = 52.5 gives 52. Rounding to nearest would give 44 and 53 and fail here.
TEST(CornerGeometry, MarginsAtCommonDpis)
{
    const struct {
        int dpi, margin;
    } margins[] = {{96, 35}, {120, 43}, {144, 52}, {168, 61}, {192, 70}};
    const RECT work = rect(0, 0, 1280, 1024);
    for (const auto& m : margins) {
        EXPECT_EQ(cornerMarginForDpi(m.dpi), m.margin) << m.dpi;
        // Left and top: the window's own coordinates; right and bottom: the
        // gap to the work area's edge.
        const int in = m.margin, out = m.margin + 1;
        // At 96 dpi rightIn is 1280 - 100 - 35 = 1145, so the window ends at 1245 and leaves 35
        // px; rightOut is 1144 and leaves 36. A larger coordinate means a smaller gap here, the
        // reverse of left and top.
        const int rightIn = 1280 - 100 - in, rightOut = 1280 - 100 - out;
        const int bottomIn = 1024 - 100 - in, bottomOut = 1024 - 100 - out;
        // The misses beside a corner move one coordinate past the margin and keep the other on it,
        // so each depends on a single comparison. A gap equal to the margin still counts as
        // inside.
        struct Case {
            const char* what;
            RECT window;
            CornerVerdict expected;
        } cases[] = {
            {"top-right at the margin", square(rightIn, in), CornerVerdict::TopRight},
            {"top-right, top past the margin", square(rightIn, out), CornerVerdict::NotInCorner},
            {"top-right, right past the margin", square(rightOut, in), CornerVerdict::NotInCorner},
            {"bottom-left at the margin", square(in, bottomIn), CornerVerdict::BottomLeft},
            {"bottom-left, left past the margin", square(out, bottomIn), CornerVerdict::NotInCorner},
            {"bottom-left, bottom past the margin", square(in, bottomOut), CornerVerdict::NotInCorner},
            {"bottom-right at the margin", square(rightIn, bottomIn), CornerVerdict::BottomRight},
            {"bottom-right, right past the margin", square(rightOut, bottomIn), CornerVerdict::NotInCorner},
            {"bottom-right, bottom past the margin", square(rightIn, bottomOut), CornerVerdict::NotInCorner},
            {"top-left is no corner", square(0, 0), CornerVerdict::NotInCorner},
        };
        for (const Case& c : cases)
            EXPECT_EQ(judgeCornerPopup(c.window, work, m.dpi), c.expected)
                << m.dpi << " dpi, " << c.what << ": " << verdictName(judgeCornerPopup(c.window, work, m.dpi));
    }
}

// Size is judged before corners: 800 x 600 = 480000 is exactly a quarter of 1600 x 1200 and still
// gets its corner, while 801 x 600 = 480600 is TooLarge in the same place. A gap below zero counts
// as within the margin, so a window hanging over an edge keeps its corner.
TEST(CornerGeometry, SizeTestAndCornersOnScreenCoordinates)
{
    const RECT screen = rect(0, 0, 1280, 1024);
    // With the work area ending at 984, a window whose bottom is 970 leaves 14 px and is
    // bottom-left; measured from the screen's 1024 it would leave 54 and miss. The strip fits both
    // right-hand corners, so top-right has to win over bottom-right.
    struct Case {
        const char* what;
        RECT window, work;
        CornerVerdict expected;
    } cases[] = {
        {"exactly a quarter is tested for corners", rect(800, 0, 1600, 600), rect(0, 0, 1600, 1200),
         CornerVerdict::TopRight},
        {"one column more is too large", rect(799, 0, 1600, 600), rect(0, 0, 1600, 1200), CornerVerdict::TooLarge},
        {"the whole work area", screen, screen, CornerVerdict::TooLarge},
        {"no top-left test", rect(0, 0, 200, 200), screen, CornerVerdict::NotInCorner},
        {"the middle of the screen", rect(500, 400, 700, 600), screen, CornerVerdict::NotInCorner},
        {"a strip along the right edge is top-right", rect(1245, 0, 1280, 1024), screen, CornerVerdict::TopRight},
        {"past the right and top edges", rect(1200, -50, 1350, 100), screen, CornerVerdict::TopRight},
        {"past the left and bottom edges", rect(-80, 950, 120, 1100), screen, CornerVerdict::BottomLeft},
        {"taskbar on top, bottom-right from the work area", rect(1180, 924, 1280, 1024), rect(0, 40, 1280, 1024),
         CornerVerdict::BottomRight},
        {"taskbar at the bottom: bottom measured from the work area", rect(0, 870, 100, 970),
         rect(0, 0, 1280, 984), CornerVerdict::BottomLeft},
        {"taskbar on the right: right measured from the work area", rect(1100, 0, 1200, 100),
         rect(0, 0, 1220, 1024), CornerVerdict::TopRight},
    };
    for (const Case& c : cases)
        EXPECT_EQ(judgeCornerPopup(c.window, c.work, 96), c.expected)
            << c.what << ": " << verdictName(judgeCornerPopup(c.window, c.work, 96));
}

// The corners of the monitor a window is on, on desktops of classroom PCs:
// a second screen right or left of the primary (negative coordinates there),
// taskbars on every side, 96 and 144 dpi. Each work area is that monitor's
// own; the primary is (0, 0, 1280, 1024) throughout. Every row here was
// judged wrongly while left and top were the screen's own coordinates.
TEST(CornerGeometry, CornersOfTheWindowsOwnMonitor)
{
    const RECT rightScreen = rect(1280, 0, 2560, 1024);
    const RECT leftScreen = rect(-1280, 0, 0, 1024);
    const RECT rightScreenBottomBar = rect(1280, 0, 2560, 984);
    const RECT leftScreenRightBar = rect(-1280, 0, -62, 1024);
    const RECT topBar = rect(0, 40, 1280, 1024);
    const RECT leftBar = rect(62, 0, 1280, 1024);
    const RECT rightScreenTopBar = rect(1280, 40, 2560, 1024);
    // Gaps are taken from the edges of work, also where coordinates are negative. A window at x =
    // -790 on the left screen is -790 - (-1280) = 490 px from its left edge, so it is in no corner
    // although -790 itself is below 35.
    struct Case {
        const char* what;
        RECT window, work;
        // The margin is 52 at 144 dpi, so the rows with 112 - 60 = 52 and 114 - 62 = 52 sit right
        // on the limit; with the 35 of 96 dpi they would be NotInCorner.
        int dpi;
        CornerVerdict expected;
    } cases[] = {
        {"right screen: its bottom-left corner", rect(1280, 824, 1580, 1024), rightScreen, 96,
         CornerVerdict::BottomLeft},
        {"right screen: bottom-left, 35 px in", rect(1315, 789, 1615, 989), rightScreen, 96,
         CornerVerdict::BottomLeft},
        {"right screen with a bottom taskbar: bottom-left", rect(1280, 784, 1580, 984), rightScreenBottomBar, 96,
         CornerVerdict::BottomLeft},
        {"left screen: the middle of its bottom edge", rect(-790, 824, -490, 1024), leftScreen, 96,
         CornerVerdict::NotInCorner},
        {"left screen: bottom edge, 100 px from its left", rect(-1180, 824, -880, 1024), leftScreen, 96,
         CornerVerdict::NotInCorner},
        {"left screen: its bottom-right corner", rect(-300, 824, 0, 1024), leftScreen, 96,
         CornerVerdict::BottomRight},
        {"left screen with a right taskbar: bottom-right", rect(-362, 824, -62, 1024), leftScreenRightBar, 96,
         CornerVerdict::BottomRight},
        {"taskbar on top: flush with the work area's top-right", rect(980, 40, 1280, 240), topBar, 96,
         CornerVerdict::TopRight},
        {"taskbar on top: 35 px below it", rect(980, 75, 1280, 275), topBar, 96, CornerVerdict::TopRight},
        {"60 px taskbar on top at 144 dpi: flush", rect(980, 60, 1280, 260), rect(0, 60, 1280, 1024), 144,
         CornerVerdict::TopRight},
        {"60 px taskbar on top at 144 dpi: 52 px below it", rect(980, 112, 1280, 312), rect(0, 60, 1280, 1024), 144,
         CornerVerdict::TopRight},
        {"taskbar on the left: flush with the bottom-left", rect(62, 824, 362, 1024), leftBar, 96,
         CornerVerdict::BottomLeft},
        {"taskbar on the left at 144 dpi: 52 px in", rect(114, 824, 414, 1024), leftBar, 144,
         CornerVerdict::BottomLeft},
        {"right screen with a top taskbar: top-right", rect(2260, 40, 2560, 240), rightScreenTopBar, 96,
         CornerVerdict::TopRight},
    };
    for (const Case& c : cases)
        EXPECT_EQ(judgeCornerPopup(c.window, c.work, c.dpi), c.expected)
            << c.what << ": " << verdictName(judgeCornerPopup(c.window, c.work, c.dpi));
}

// Compares raw bytes, written as escapes so that the expected text does not depend on the encoding
// the source is compiled in.
TEST(CornerGeometry, LabelsInCodePage936)
{
    EXPECT_STREQ(cornerLabel(CornerVerdict::TopRight), "\xd3\xd2\xc9\xcf\xbd\xc7\xb4\xb0\xbf\xda");    // 右上角窗口
    EXPECT_STREQ(cornerLabel(CornerVerdict::BottomLeft), "\xd7\xf3\xcf\xc2\xbd\xc7\xb4\xb0\xbf\xda");  // 左下角窗口
    EXPECT_STREQ(cornerLabel(CornerVerdict::BottomRight), "\xd3\xd2\xcf\xc2\xbd\xc7\xb4\xb0\xbf\xda"); // 右下角窗口
    // A verdict that is no corner has no label, so a caller must test for null before making a
    // std::string of it.
    EXPECT_EQ(cornerLabel(CornerVerdict::NotInCorner), nullptr);
    EXPECT_EQ(cornerLabel(CornerVerdict::TooLarge), nullptr);
}

} // namespace
