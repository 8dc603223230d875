// The suspect-popup test on real windows of a fixture process: the browser
// control in the window or a descendant, the title rules, the corners at
// 96 dpi, and hung windows of another process and of this one. Every log line is
// checked in its exact text and level.
#include "detection/BrowserControlScan.h"
#include "detection/PopupCheck.h"
#include "logging/LogFacade.h"
#include "store/OrvaAdDataUtil.h"
#include "util/WinHandle.h"

#include "TestSupport.h"
#include "WindowFixture.h"

#include <boost/format.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <atomic>
#include <mutex>
#include <thread>

using orva_test::WindowFixture;
using orva_test::fixtureEncode;

namespace {

// Runs hasBrowserControl, checkSuspectWindow and readWindowTitle on live windows and compares both
// the answer and the log lines left behind. A test puts its rules into the process-wide rule
// store, has a fixture process create the windows, calls check() on a handle and then expectLog().
// Logged lines arrive twice, through recordLine into g_logLines and through the debugger output
// into m_debug. expectLog() empties both, so it has to follow each step that may log, or the next
// comparison sees leftovers. The sink and the rules outlive a test object, which is why SetUp and
// TearDown both reset them.
struct LogLine {
    std::int32_t level;
    std::string text;
    bool operator==(const LogLine& o) const { return level == o.level && text == o.text; }
};
void PrintTo(const LogLine& line, std::ostream* os) { *os << line.level << " \"" << line.text << "\""; }

// Guards g_logLines, since a line may be logged from a thread other than the test's own.
std::mutex g_logMutex;
std::vector<LogLine> g_logLines;
void recordLine(std::int32_t level, std::string text)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_logLines.push_back({level, text});
}

// The texts as this system writes them, "%s" filled in order.
std::string fill(std::string format, const std::vector<std::string>& values)
{
    // Moves past each inserted value, so a "%s" inside a title is not filled again: "%s-%s" with
    // {"a%s", "b"} becomes "a%s-%s" with at = 3, then "a%s-b". The format needs at least as many
    // "%s" as there are values; otherwise find gives npos and replace throws std::out_of_range.
    std::string::size_type at = 0;
    for (const std::string& value : values) {
        at = format.find("%s", at);
        format.replace(at, 2, value);
        at += value.size();
    }
    return format;
}
// "窗口类名【%s】匹配到疑似广告弹窗【%s】：标题：%s"
std::string browserLine(const std::string& className, const std::string& title)
{
    // The second bracket holds the keyword in lower case, whatever spelling the class itself uses.
    return fill("\xb4\xb0\xbf\xda\xc0\xe0\xc3\xfb\xa1\xbe%s\xa1\xbf\xc6\xa5\xc5\xe4\xb5\xbd\xd2\xc9\xcb\xc6\xb9\xe3"
                "\xb8\xe6\xb5\xaf\xb4\xb0\xa1\xbe%s\xa1\xbf\xa3\xba\xb1\xea\xcc\xe2\xa3\xba%s",
                {className, "internet explorer", title});
}
// "窗口标题【%s】匹配到疑似广告弹窗规则【%s】，类名：%s"
std::string titleLine(const std::string& title, const std::string& rule, const std::string& className)
{
    // Title first and class last, the reverse of browserLine. The rule appears as it is stored,
    // not folded.
    return fill("\xb4\xb0\xbf\xda\xb1\xea\xcc\xe2\xa1\xbe%s\xa1\xbf\xc6\xa5\xc5\xe4\xb5\xbd\xd2\xc9\xcb\xc6\xb9\xe3"
                "\xb8\xe6\xb5\xaf\xb4\xb0\xb9\xe6\xd4\xf2\xa1\xbe%s\xa1\xbf\xa3\xac\xc0\xe0\xc3\xfb\xa3\xba%s",
                {title, rule, className});
}
// "<corner label>匹配到疑似广告弹窗，标题：%s，类名：%s"
std::string cornerLine(const std::string& label, const std::string& title, const std::string& className)
{
    return fill(label + "\xc6\xa5\xc5\xe4\xb5\xbd\xd2\xc9\xcb\xc6\xb9\xe3\xb8\xe6\xb5\xaf\xb4\xb0\xa3\xac\xb1\xea"
                        "\xcc\xe2\xa3\xba%s\xa3\xac\xc0\xe0\xc3\xfb\xa3\xba%s",
                {title, className});
}
// "匹配到疑似广告弹窗：类名：%s，句柄：%p", the handle as Boost.Format's %p prints it
std::string childLine(const std::string& className, HWND child)
{
    // Formatted by Boost.Format and not by printf, because the text of %p is
    // implementation-defined and the two may differ in prefix or padding.
    const std::string handle = (boost::format("%p") % child).str();
    return fill("\xc6\xa5\xc5\xe4\xb5\xbd\xd2\xc9\xcb\xc6\xb9\xe3\xb8\xe6\xb5\xaf\xb4\xb0\xa3\xba\xc0\xe0\xc3\xfb\xa3"
                "\xba%s\xa3\xac\xbe\xe4\xb1\xfa\xa3\xba%s",
                {className, handle});
}

// Spelled out instead of being asked from cornerLabel, so that a changed label fails the tests
// rather than changing both sides of the comparison.
const char kTopRight[] = "\xd3\xd2\xc9\xcf\xbd\xc7\xb4\xb0\xbf\xda";    // 右上角窗口
const char kBottomLeft[] = "\xd7\xf3\xcf\xc2\xbd\xc7\xb4\xb0\xbf\xda";  // 左下角窗口
const char kBottomRight[] = "\xd3\xd2\xcf\xc2\xbd\xc7\xb4\xb0\xbf\xda"; // 右下角窗口

struct Verdict {
    bool matched;
    int code;
    std::string text;
    bool operator==(const Verdict& o) const
    {
        // Code and text count only for a match. check() presets the code to 77, so an unmatched
        // result that still carries 77 equals kNoMatch.
        return matched == o.matched && (!matched || (code == o.code && text == o.text));
    }
};
void PrintTo(const Verdict& v, std::ostream* os)
{
    *os << (v.matched ? "matched, code " + std::to_string(v.code) + ", \"" + v.text + "\"" : "not matched");
}
const Verdict kNoMatch{false, 0, ""};

std::string className(HWND window)
{
    char buffer[512] = {0};
    GetClassNameA(window, buffer, sizeof buffer);
    return buffer;
}

struct ChildWalk {
    std::vector<HWND> children;
};
// Returning TRUE keeps the walk going; FALSE would end it at the first child. The address stays
// valid because EnumChildWindows returns only after the last callback.
BOOL CALLBACK collectChild(HWND child, LPARAM address)
{
    reinterpret_cast<ChildWalk*>(address)->children.push_back(child);
    return TRUE;
}

// Folds independently of the code under test. Bytes above 0x7f fall outside A-Z and are kept,
// whether char is signed or not.
std::string lowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The first descendant, in the system's walk, whose class holds the keyword.
HWND firstBrowserDescendant(HWND window)
{
    // EnumChildWindows also visits children of children. The expected handle is computed from this
    // walk because the order among siblings is the system's and not the order of the specs.
    ChildWalk walk;
    EnumChildWindows(window, &collectChild, reinterpret_cast<LPARAM>(&walk));
    for (HWND child : walk.children)
        if (lowerAscii(className(child)).find("internet explorer") != std::string::npos)
            return child;
    return nullptr;
}

class SuspectWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With an empty tag a debugger line is just the message and its line end, the form
        // expectLog() compares.
        setLogTag("");
        setLogThreshold(32);
        setNarrowSink(&recordLine);
        clearLog();
        setRules({});
    }
    void TearDown() override
    {
        setNarrowSink(nullptr);
        setRules({});
    }
    // Replaces the whole list in the shared store, so rules from an earlier call do not add up.
    static void setRules(const std::vector<std::string>& rules) { ruleStore().getModel()->setSuspectedRules(rules); }
    void clearLog()
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        g_logLines.clear();
        m_debug.clear();
    }
    // The lines logged since the last clear, through the file sink (level
    // and text) and the debugger output (text and line end, no tag).
    void expectLog(const std::vector<LogLine>& expected, const std::string& what)
    {
        std::vector<LogLine> logged;
        {
            // The lock ends with this inner block. clearLog() below takes the same mutex, which is
            // not recursive, so holding it until then would deadlock.
            std::lock_guard<std::mutex> lock(g_logMutex);
            logged = g_logLines;
        }
        EXPECT_EQ(logged, expected) << what;
        std::vector<std::string> debug;
        for (const LogLine& line : expected)
            debug.push_back(line.text + "\r\n");
        EXPECT_EQ(m_debug.lines(), debug) << what;
        clearLog();
    }
    Verdict check(HWND window)
    {
        SuspectResult result;
        result.m_matched = true; // the test must clear it
        result.m_code = 77;
        const bool returned = checkSuspectWindow(window, result);
        // The answer is given twice, as return value and as m_matched, and callers may use either,
        // so they must agree.
        EXPECT_EQ(returned, result.m_matched);
        return Verdict{result.m_matched, result.m_code, result.m_text};
    }
    orva_test::DebugOutputCapture m_debug;
};

// Builds the fixture's "kind:name,keys" text, such as "child:side,parent=host". Values that
// contain a blank are passed through fixtureEncode by the callers.
std::string spec(const std::string& kind, const std::string& name, const std::string& keys)
{
    return kind + ":" + name + (keys.empty() ? "" : "," + keys);
}

TEST_F(SuspectWindowTest, BrowserControlInTheWindowItself)
{
    // The title matches a rule too: the browser test comes first.
    setRules({"offer"});
    WindowFixture fixture;
    // At (500, 400) with 200 x 200 on a 1280 x 1024 desktop the gaps are 500, 400, 580 and 424 px,
    // far beyond the margin of 35, so the corner test cannot produce the match. The same spot
    // serves the title tests.
    ASSERT_TRUE(fixture.start({spec("window", "own", "class=" + fixtureEncode("My INTERNET Explorer Host") +
                                                         ",title=" + fixtureEncode("Browser Offer") +
                                                         ",x=500,y=400,w=200,h=200")}))
        << fixture.output();
    const HWND own = fixture.window("own");

    EXPECT_TRUE(hasBrowserControl(own));
    expectLog({}, "the window's own class: no child line");
    EXPECT_EQ(check(own), (Verdict{true, SUSPECT_BROWSER, "My INTERNET Explorer Host"}));
    expectLog({{2, browserLine("My INTERNET Explorer Host", "Browser Offer")}}, "own class");
}

TEST_F(SuspectWindowTest, BrowserControlAmongTheDescendants)
{
    WindowFixture fixture;
    ASSERT_TRUE(fixture.start({
        spec("window", "host", "class=OrvaHost,title=Host,x=500,y=400,w=300,h=200"),
        spec("child", "embedding", "parent=host,class=" + fixtureEncode("Shell Embedding")),
        spec("child", "browser", "parent=embedding,class=" + fixtureEncode("Internet Explorer_Server")),
        spec("child", "side", "parent=host,class=OrvaSide,x=60"),
        spec("child", "other", "parent=side,class=" + fixtureEncode("Xinternet EXPLORERx")),
        spec("window", "plain", "class=OrvaPlain,title=Plain,x=450,y=350,w=300,h=200"),
        spec("child", "plainchild", "parent=plain,class=" + fixtureEncode("Shell Embedding")),
        spec("child", "plaingrandchild", "parent=plainchild,class=OrvaLeaf"),
    })) << fixture.output();
    const HWND host = fixture.window("host");
    const HWND first = firstBrowserDescendant(host);
    // Two descendants hold the keyword, at different depths and under different parents. Either
    // may be met first, so both are accepted here and the later checks use the one found.
    ASSERT_TRUE(first == fixture.window("browser") || first == fixture.window("other"));

    // The handle is shown in hexadecimal.
    const std::string shown = (boost::format("%p") % first).str();
    EXPECT_EQ(std::strtoull(shown.c_str(), nullptr, 16), reinterpret_cast<UINT_PTR>(first)) << shown;

    EXPECT_TRUE(hasBrowserControl(host));
    // Only the first matching descendant met is logged.
    expectLog({{2, childLine(className(first), first)}}, "scan alone");

    // The verdict and the second line name the top window's class, not the child's. The child line
    // comes first because the scan logs it before the whole test reports.
    EXPECT_EQ(check(host), (Verdict{true, SUSPECT_BROWSER, "OrvaHost"}));
    expectLog({{2, childLine(className(first), first)}, {2, browserLine("OrvaHost", "Host")}}, "whole test");

    EXPECT_FALSE(hasBrowserControl(fixture.window("plain")));
    EXPECT_EQ(check(fixture.window("plain")), kNoMatch);
    expectLog({}, "no browser");
}

TEST_F(SuspectWindowTest, TitleRulesOnRealWindows)
{
    // 131 bytes in all, of which a read keeps the first 127, so "TAIL" is lost entirely.
    const std::string longTitle = std::string(127, 'a') + "TAIL";
    WindowFixture fixture;
    ASSERT_TRUE(fixture.start({spec("window", "offer", "title=" + fixtureEncode("Special OFFER inside") +
                                                           ",x=500,y=400,w=200,h=200"),
                               spec("window", "empty", "title=,x=500,y=400,w=200,h=200"),
                               spec("window", "long", "title=" + longTitle + ",x=500,y=400,w=200,h=200")}))
        << fixture.output();
    const HWND offer = fixture.window("offer"), empty = fixture.window("empty"), longer = fixture.window("long");
    ASSERT_EQ(readWindowTitle(offer), "Special OFFER inside");
    ASSERT_EQ(readWindowTitle(empty), "");
    EXPECT_EQ(readWindowTitle(longer), std::string(127, 'a')); // cut at 127 bytes

    // The row with an empty rule on the empty title is a match whose reported text is empty, so an
    // empty text must not be taken for "no match". The row of 127 letters shows that folding
    // serves the comparison only: the rule is reported in upper case and the title logged in lower
    // case.
    struct Case {
        const char* what;
        HWND window;
        std::vector<std::string> rules;
        bool matches;
        std::string rule;  // as reported
        std::string title; // as logged
    } cases[] = {
        {"first rule in list order", offer, {"nothing", "offer", "special offer"}, true, "offer",
         "Special OFFER inside"},
        {"reported as stored", offer, {"OFFER Inside"}, true, "OFFER Inside", "Special OFFER inside"},
        {"no rule contained", offer, {"sale"}, false, "", ""},
        {"empty rule on the empty title", empty, {"zzz", ""}, true, "", ""},
        {"only an empty rule matches the empty title", empty, {"zzz"}, false, "", ""},
        {"text beyond 127 bytes is not tested", longer, {"tail"}, false, "", ""},
        {"all 127 bytes are tested", longer, {std::string(127, 'A')}, true, std::string(127, 'A'),
         std::string(127, 'a')},
        {"one byte more is not there", longer, {std::string(128, 'a')}, false, "", ""},
    };
    for (const Case& c : cases) {
        setRules(c.rules);
        if (c.matches) {
            EXPECT_EQ(check(c.window), (Verdict{true, SUSPECT_TITLE_RULE, c.rule})) << c.what;
            expectLog({{2, titleLine(c.title, c.rule, "OrvaFixtureWindow")}}, c.what);
        } else {
            EXPECT_EQ(check(c.window), kNoMatch) << c.what;
            expectLog({}, c.what);
        }
    }
}

TEST_F(SuspectWindowTest, CornerWindowsAt96Dpi)
{
    RECT work;
    // The coordinates in the table hold only for a work area of 1280 x 1024 at the origin and for
    // 96 dpi, so any other desktop stops the test here instead of producing misleading mismatches.
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    ASSERT_EQ(work.left, 0);
    ASSERT_EQ(work.top, 0);
    ASSERT_EQ(work.right, 1280);
    ASSERT_EQ(work.bottom, 1024);
    {
        ScreenDC screen;
        ASSERT_EQ(GetDeviceCaps(screen.get(), LOGPIXELSX), 96);
    }
    // For "topright" the right edge is 1045 + 200 = 1245, which leaves 35 px, and the top is 35,
    // so both gaps sit on the limit. "quarter" covers 640 x 512 = 327680, exactly 1280 * 1024 / 4;
    // "overquarter" covers 641 x 512 = 328192 and is rejected for its size.
    struct Case {
        const char* name;
        int x, y, w, h;
        const char* label; // null: not a pop-up
    } cases[] = {
        {"topright", 1045, 35, 200, 200, kTopRight},        // 35 from the right edge and the top
        {"belowtopright", 1045, 36, 200, 200, nullptr},     // one pixel too low
        {"bottomleft", 35, 789, 200, 200, kBottomLeft},
        {"bottomright", 1045, 789, 200, 200, kBottomRight},
        {"topleft", 0, 0, 200, 200, nullptr},               // no such test
        {"strip", 1245, 0, 35, 1024, kTopRight},            // touches top-right and bottom-right
        {"quarter", 640, 0, 640, 512, kTopRight},           // exactly a quarter of the work area
        {"overquarter", 639, 0, 641, 512, nullptr},
        {"middle", 500, 400, 200, 200, nullptr},
    };
    std::vector<std::string> specs;
    // No title or class is asked for, so the expected lines below count on the fixture using the
    // name as title and OrvaFixtureWindow as class.
    for (const Case& c : cases)
        specs.push_back(spec("window", c.name,
                             "x=" + std::to_string(c.x) + ",y=" + std::to_string(c.y) + ",w=" + std::to_string(c.w) +
                                 ",h=" + std::to_string(c.h)));
    WindowFixture fixture;
    ASSERT_TRUE(fixture.start(specs)) << fixture.output();

    for (const Case& c : cases) {
        const HWND window = fixture.window(c.name);
        RECT rect;
        // Confirms the place actually given, since a window manager may move or resize a window
        // and the verdict would then belong to other numbers.
        ASSERT_TRUE(GetWindowRect(window, &rect));
        ASSERT_EQ(rect.left, c.x) << c.name << ": the fixture did not get the asked place";
        ASSERT_EQ(rect.top, c.y) << c.name;
        ASSERT_EQ(rect.right, c.x + c.w) << c.name;
        ASSERT_EQ(rect.bottom, c.y + c.h) << c.name;
        if (c.label) {
            EXPECT_EQ(check(window), (Verdict{true, SUSPECT_CORNER, c.label})) << c.name;
            expectLog({{2, cornerLine(c.label, c.name, "OrvaFixtureWindow")}}, c.name);
        } else {
            EXPECT_EQ(check(window), kNoMatch) << c.name;
            expectLog({}, c.name);
        }
    }

    // A window gone since the census is no pop-up.
    const HWND gone = fixture.window("topright");
    ASSERT_TRUE(fixture.command("destroy topright"));
    EXPECT_EQ(check(gone), kNoMatch);
    expectLog({}, "destroyed window");
}

TEST_F(SuspectWindowTest, AHungWindowOfAnotherProcessIsMatchedByItsTitle)
{
    WindowFixture fixture;
    // A thread of its own lets this window hang while the fixture still takes the "wake" command.
    ASSERT_TRUE(fixture.start({spec("window", "hung", "thread=own,title=" + fixtureEncode("Hung Offer") +
                                                          ",x=500,y=400,w=200,h=200")}))
        << fixture.output();
    const HWND hung = fixture.window("hung");
    setRules({"hung offer"});
    ASSERT_TRUE(fixture.command("hang hung"));
    // The system keeps another process's window text: reading it asks
    // nothing of the hung thread.
    EXPECT_EQ(readWindowTitle(hung), "Hung Offer");
    EXPECT_EQ(check(hung), (Verdict{true, SUSPECT_TITLE_RULE, "hung offer"}));
    expectLog({{2, titleLine("Hung Offer", "hung offer", "OrvaFixtureWindow")}}, "hung, title rule");
    ASSERT_TRUE(fixture.command("wake hung"));
    EXPECT_EQ(readWindowTitle(hung), "Hung Offer");
}

// Takes the window's process id and then the caller's own. Equal ids need a bounded request,
// because reading a title within one process sends a message to the window's thread; for another
// process the system's stored copy is read and no thread has to answer.
TEST(TitleReadWayTest, OnlyThisProcessesWindowsAreAsked)
{
    EXPECT_EQ(titleReadWay(812, 812), TitleReadWay::BoundedRequest);
    EXPECT_EQ(titleReadWay(813, 812), TitleReadWay::SystemCopy);
    EXPECT_EQ(titleReadWay(0, 812), TitleReadWay::SystemCopy) << "a window gone reads as empty either way";
}

// A window of this process on a thread that has stopped answering: the
// plain read would send it WM_GETTEXT without a bound, so it is asked with
// one and reads as the empty title.
TEST_F(SuspectWindowTest, AHungWindowOfThisProcessReadsAsEmptyWithinTheBound)
{
    // Manual-reset and initially unset: once signalled it stays so, and the window thread gets
    // through even if it starts waiting after SetEvent.
    UniqueHandle wake(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    HWND own = nullptr;
    UniqueHandle created(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    std::thread windowThread([&] {
        // Created on this thread because a window's messages are handled by the thread that made
        // it, and only that thread may destroy it. The title is not empty, so an empty result can
        // only come from the read giving up.
        own = CreateWindowExA(0, "STATIC", "Own Offer", WS_POPUP, 500, 400, 200, 200, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
        // Signalled after own is written, so the test thread reads the handle only once it is set.
        SetEvent(created.get());
        WaitForSingleObject(wake.get(), INFINITE); // answers no message meanwhile
        DestroyWindow(own);
    });
    ASSERT_EQ(WaitForSingleObject(created.get(), 20000), WAIT_OBJECT_0);
    ASSERT_NE(own, nullptr);
    // A start value other than "", so that a read that never stored its result cannot pass for an
    // empty title.
    std::string title = "unread";
    std::atomic<bool> done{false};
    std::thread reader([&] {
        title = readWindowTitle(own);
        done = true;
    });
    const bool returned = orva_test::pollUntil([&] { return done.load(); }, 20000);
    SetEvent(wake.get()); // lets a read that went without a bound end too
    // Both threads refer to locals of this test, and destroying a joinable std::thread ends the
    // program, so they are joined before anything is judged. Joining the reader also makes title
    // readable here without a lock.
    reader.join();
    windowThread.join();
    EXPECT_TRUE(returned) << "the read waited on the hung thread without a bound";
    EXPECT_EQ(title, "");
}

} // namespace
