// The census of top-level windows: the size, shape and exclusion decisions
// as tables, the grouping by process on handles alone, and the whole census
// on real windows of fixture processes. The census sees every window of the
// desktop, so each check looks only at the fixtures' pids and handles.
#include "engine/ProcessUtil.h"
#include "engine/WindowCensus.h"
#include "util/StopSignal.h"

#include "TestSupport.h"
#include "WindowFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using orva_test::WindowFixture;

namespace {

HWND fakeHandle(UINT_PTR value) { return reinterpret_cast<HWND>(value); }

bool recorded(const WindowSnapshot& snapshot, DWORD pid, HWND window)
{
    auto it = snapshot.find(pid);
    return it != snapshot.end() &&
           std::find(it->second.m_windows.begin(), it->second.m_windows.end(), window) != it->second.m_windows.end();
}

CensusSkip screen(HWND window)
{
    CensusCandidate candidate;
    return screenTopLevelWindow(window, candidate);
}

struct EnumerationWalk {
    const std::vector<HWND>* wanted;
    std::vector<HWND> seen;
};

BOOL CALLBACK collectWanted(HWND window, LPARAM address)
{
    EnumerationWalk& walk = *reinterpret_cast<EnumerationWalk*>(address);
    if (std::find(walk.wanted->begin(), walk.wanted->end(), window) != walk.wanted->end())
        walk.seen.push_back(window);
    return TRUE;
}

// The handles of windows among the desktop's top-level windows, in the order
// EnumWindows gives them.
std::vector<HWND> enumerationOrder(const std::vector<HWND>& windows)
{
    EnumerationWalk walk{&windows, {}};
    EnumWindows(&collectWanted, reinterpret_cast<LPARAM>(&walk));
    return walk.seen;
}

// A census together with the enumeration order it met. New windows settle
// their Z order as Wine activates them, a little after they are shown, so
// the order is read before and after the census until both agree.
WindowSnapshot settledCensus(const std::vector<HWND>& windows, std::vector<HWND>& order)
{
    WindowSnapshot snapshot;
    orva_test::pollUntil(
        [&] {
            order = enumerationOrder(windows);
            snapshot = takeWindowSnapshot();
            return enumerationOrder(windows) == order;
        },
        10000, 50);
    return snapshot;
}

std::string spec(const std::string& name, const std::string& keys = std::string())
{
    return "window:" + name + (keys.empty() ? "" : "," + keys);
}

// ---- decisions on numbers and texts --------------------------------------

TEST(CensusShape, LimitsAtTheirBoundaries)
{
    struct Case {
        int w, h;
        CensusSkip expected;
    } cases[] = {
        {200, 200, CensusSkip::None},      {199, 200, CensusSkip::TooSmall},
        {200, 199, CensusSkip::TooSmall},  {1000, 100, CensusSkip::None},
        {1100, 100, CensusSkip::TooWide},  {1099, 100, CensusSkip::None}, // 10.99 truncates to 10
        {200, 799, CensusSkip::None},      {200, 800, CensusSkip::TooTall},
        {0, 500, CensusSkip::EmptyRectangle}, {500, 0, CensusSkip::EmptyRectangle},
        {-300, -300, CensusSkip::None},    // as signed numbers: area 90000, ratios 1
        {-300, 300, CensusSkip::TooSmall},
        // A product beyond 32 bits must not wrap into a negative area.
        {46341, 46341, CensusSkip::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(judgeWindowShape(c.w, c.h), c.expected) << c.w << " x " << c.h;
}

TEST(CensusExclusions, ClassesAndImageNamesCompareWithLetterCase)
{
    struct Case {
        const char* text;
        bool excluded;
    };
    const Case classes[] = {
        {"Windows.UI.Core.CoreWindow", true}, {"Windows.UI.Core.AppWindow", true},
        {"ApplicationFrameWindow", true},     {"tooltips_class32", true},
        {"tooltips_class64", true},           {"SysShadow", true},
        {"sysshadow", false},                 {"SYSSHADOW", false},
        {"Tooltips_Class32", false},          {"SysShadow ", false},
        {"SysShadowX", false},                {"", false},
    };
    for (const Case& c : classes)
        EXPECT_EQ(isExcludedWindowClass(c.text), c.excluded) << c.text;
    const Case images[] = {
        {"explorer.exe", true},  {"Taskmgr.exe", true},  {"msedge.exe", true},
        {"Explorer.EXE", false}, {"taskmgr.exe", false}, {"MSEDGE.EXE", false},
        {"explorer", false},     {"", false},
    };
    for (const Case& c : images)
        EXPECT_EQ(isExcludedImageName(c.text), c.excluded) << c.text;

    // Any program may take those names: they count where ordinary users
    // cannot put a program.
    const SystemPlaces places = typicalSystemPlaces();
    const struct {
        const char* name;
        const char* path;
        bool excluded;
    } placed[] = {
        {"explorer.exe", "C:\\Windows\\explorer.exe", true},
        {"Taskmgr.exe", "C:\\Windows\\System32\\Taskmgr.exe", true},
        {"msedge.exe", "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe", true},
        {"explorer.exe", "D:\\games\\explorer.exe", false},
        {"msedge.exe", "C:\\Users\\ann\\AppData\\Local\\Edge\\msedge.exe", false},
        {"Taskmgr.exe", "C:\\Windows\\Temp\\Taskmgr.exe", false},
        {"explorer.exe", "", false},
        {"Explorer.EXE", "C:\\Windows\\Explorer.EXE", false},
    };
    for (const auto& c : placed)
        EXPECT_EQ(isExcludedImage(c.name, c.path, places), c.excluded) << c.path;
}

TEST(CensusGrouping, OwnedPopupsAndTopChildrenOnHandles)
{
    const HWND a = fakeHandle(0x10), b = fakeHandle(0x20), c = fakeHandle(0x30), other = fakeHandle(0x99);
    struct Case {
        const char* what;
        std::vector<HWND> before;
        HWND parent, top;
        CensusSkip expected;
        std::vector<HWND> after;
    } cases[] = {
        {"appended in order", {a}, nullptr, nullptr, CensusSkip::None, {a, c}},
        {"owner recorded: left out", {a, b}, b, nullptr, CensusSkip::OwnerRecorded, {a, b}},
        {"owner of another process", {a}, other, nullptr, CensusSkip::None, {a, c}},
        {"owner check before the top child", {a, b}, a, b, CensusSkip::OwnerRecorded, {a, b}},
        {"recorded top child replaced", {a, b}, nullptr, a, CensusSkip::None, {b, c}},
        {"unknown top child", {a}, nullptr, other, CensusSkip::None, {a, c}},
    };
    for (const Case& k : cases) {
        ProcessRecord record;
        record.m_windows = k.before;
        EXPECT_EQ(addWindowToRecord(record, c, k.parent, k.top), k.expected) << k.what;
        EXPECT_EQ(record.m_windows, k.after) << k.what;
    }
}

// ---- the census on real windows ------------------------------------------

TEST(CensusWindows, SizeAndShapeLimitsOnRealWindows)
{
    struct Case {
        const char* name;
        int w, h;
        CensusSkip expected;
    } cases[] = {
        {"s200x200", 200, 200, CensusSkip::None},   {"s199x200", 199, 200, CensusSkip::TooSmall},
        {"s1000x100", 1000, 100, CensusSkip::None}, {"s1100x100", 1100, 100, CensusSkip::TooWide},
        {"s200x799", 200, 799, CensusSkip::None},   {"s200x800", 200, 800, CensusSkip::TooTall},
    };
    std::vector<std::string> specs;
    for (const Case& c : cases)
        specs.push_back(spec(c.name, "x=20,y=20,w=" + std::to_string(c.w) + ",h=" + std::to_string(c.h)));
    WindowFixture fixture;
    ASSERT_TRUE(fixture.start(specs)) << fixture.output();

    const WindowSnapshot snapshot = takeWindowSnapshot();
    for (const Case& c : cases) {
        const HWND window = fixture.window(c.name);
        RECT rect;
        ASSERT_TRUE(GetWindowRect(window, &rect)) << c.name;
        ASSERT_EQ(rect.right - rect.left, c.w) << c.name << ": the fixture did not get the asked size";
        ASSERT_EQ(rect.bottom - rect.top, c.h) << c.name;
        EXPECT_EQ(screen(window), c.expected) << c.name << ": " << censusSkipName(screen(window));
        EXPECT_EQ(recorded(snapshot, fixture.pid(), window), c.expected == CensusSkip::None) << c.name;
    }
}

TEST(CensusWindows, MinimisedHiddenAndDisabledWindowsCountOnceNormal)
{
    WindowFixture fixture;
    ASSERT_TRUE(fixture.start({spec("mini", "state=minimised"), spec("hid", "state=hidden"),
                               spec("dis", "disabled=1")}))
        << fixture.output();
    const HWND mini = fixture.window("mini"), hid = fixture.window("hid"), dis = fixture.window("dis");
    EXPECT_EQ(screen(mini), CensusSkip::Minimised);
    EXPECT_EQ(screen(hid), CensusSkip::Hidden);
    EXPECT_EQ(screen(dis), CensusSkip::Disabled);
    EXPECT_EQ(takeWindowSnapshot().count(fixture.pid()), 0u);

    ASSERT_TRUE(fixture.command("restore mini"));
    ASSERT_TRUE(fixture.command("show hid"));
    ASSERT_TRUE(fixture.command("enable dis"));
    std::vector<HWND> order;
    const WindowSnapshot snapshot = settledCensus({mini, hid, dis}, order);
    ASSERT_EQ(snapshot.count(fixture.pid()), 1u);
    EXPECT_EQ(snapshot.at(fixture.pid()).m_windows, order);

    // And out again when they go back.
    ASSERT_TRUE(fixture.command("minimise mini"));
    ASSERT_TRUE(fixture.command("hide hid"));
    ASSERT_TRUE(fixture.command("disable dis"));
    EXPECT_EQ(takeWindowSnapshot().count(fixture.pid()), 0u);
}

TEST(CensusWindows, ExcludedClassesCompareWithLetterCase)
{
    const char* const excluded[] = {"Windows.UI.Core.CoreWindow", "Windows.UI.Core.AppWindow",
                                    "ApplicationFrameWindow",     "tooltips_class32",
                                    "tooltips_class64",           "SysShadow"};
    const char* const respelled[] = {"windows.ui.core.corewindow", "WINDOWS.UI.CORE.APPWINDOW",
                                     "applicationFrameWindow",     "Tooltips_class32",
                                     "TOOLTIPS_CLASS64",           "sysshadow"};
    // Class names live in one atom table of the desktop, letter case
    // ignored, spelled as first registered: each spelling gets the desktop
    // while no other process holds the name.
    for (const auto* names : {&respelled, &excluded}) {
        const bool exact = names == &excluded;
        std::vector<std::string> specs;
        for (size_t i = 0; i < 6; ++i)
            specs.push_back(spec("w" + std::to_string(i), std::string("class=") + (*names)[i]));
        WindowFixture fixture;
        ASSERT_TRUE(fixture.start(specs)) << fixture.output();
        const WindowSnapshot snapshot = takeWindowSnapshot();
        std::vector<HWND> windows;
        for (size_t i = 0; i < 6; ++i) {
            const HWND window = fixture.window("w" + std::to_string(i));
            char className[512] = {0};
            GetClassNameA(window, className, sizeof className);
            ASSERT_STREQ(className, (*names)[i]) << "another process holds this class name";
            EXPECT_EQ(screen(window), exact ? CensusSkip::ExcludedClass : CensusSkip::None)
                << className << ": " << censusSkipName(screen(window));
            windows.push_back(window);
        }
        if (exact) {
            EXPECT_EQ(snapshot.count(fixture.pid()), 0u);
        } else {
            ASSERT_EQ(snapshot.count(fixture.pid()), 1u);
            EXPECT_EQ(snapshot.at(fixture.pid()).m_windows, enumerationOrder(windows));
        }
    }
}

TEST(CensusWindows, EveryWindowOfTheHostProcessIsLeftOut)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "OrvaCensusHostWindow";
    RegisterClassA(&wc);
    struct OwnWindow {
        HWND hwnd;
        OwnWindow(DWORD style, int w, int h)
            : hwnd(CreateWindowExA(0, "OrvaCensusHostWindow", "host", style, 10, 10, w, h, nullptr, nullptr,
                                   GetModuleHandleA(nullptr), nullptr))
        {
            ShowWindow(hwnd, SW_SHOWNOACTIVATE);
        }
        ~OwnWindow() { DestroyWindow(hwnd); }
    };
    // Pop-ups: Wine waits seconds for a window manager when a framed
    // window of this (non-pumping) thread is destroyed.
    const OwnWindow big(WS_POPUP, 900, 700);
    const OwnWindow smallest(WS_POPUP | WS_BORDER, 200, 200);
    ASSERT_TRUE(big.hwnd && smallest.hwnd);
    EXPECT_EQ(screen(big.hwnd), CensusSkip::HostProcess);
    EXPECT_EQ(screen(smallest.hwnd), CensusSkip::HostProcess);
    EXPECT_EQ(takeWindowSnapshot().count(GetCurrentProcessId()), 0u);
}

// The names count in the system's folders only (any program may take them
// where ordinary users may write), and there with their letter case.
TEST(CensusWindows, ExcludedImageNamesCompareWithLetterCaseAndCountInTheSystemsFolders)
{
    struct Case {
        const char* fileName;
        bool inWindows;
        bool excluded;
    } cases[] = {
        {"explorer.exe", true, true},  {"Taskmgr.exe", true, true},  {"msedge.exe", true, true},
        {"Explorer.EXE", true, false}, {"taskmgr.exe", true, false}, {"MSEDGE.exe", true, false},
        {"explorer.exe", false, false}, {"Taskmgr.exe", false, false}, {"msedge.exe", false, false},
    };
    struct Staged {
        std::unique_ptr<orva_test::TempDir> dir;
        std::string program;
        WindowFixture fixture;
    };
    std::vector<std::unique_ptr<Staged>> staged;
    for (const Case& c : cases) {
        auto one = std::make_unique<Staged>();
        one->dir = c.inWindows
                       ? std::make_unique<orva_test::TempDir>("orva-census", orva_test::windowsDirectory())
                       : std::make_unique<orva_test::TempDir>("orva-census");
        one->program = orva_test::stageProgram(one->dir->path(), "orva_window_fixture.exe", c.fileName);
        ASSERT_TRUE(orva_test::fileExists(one->program)) << c.fileName;
        ASSERT_TRUE(one->fixture.start({spec("main")}, one->program)) << c.fileName << one->fixture.output();
        staged.push_back(std::move(one));
    }

    const WindowSnapshot snapshot = takeWindowSnapshot();
    for (size_t i = 0; i < staged.size(); ++i) {
        const Case& c = cases[i];
        WindowFixture& fixture = staged[i]->fixture;
        const HWND window = fixture.window("main");
        EXPECT_EQ(screen(window), c.excluded ? CensusSkip::ExcludedImage : CensusSkip::None) << c.fileName;
        EXPECT_EQ(recorded(snapshot, fixture.pid(), window), !c.excluded) << c.fileName;
        if (!c.excluded && snapshot.count(fixture.pid())) {
            EXPECT_EQ(snapshot.at(fixture.pid()).m_name, c.fileName);
            EXPECT_EQ(snapshot.at(fixture.pid()).m_path, getProcessImagePath(fixture.pid()));
        }
    }
}

TEST(CensusWindows, WindowsOfOneProcessShareOneRecordInEnumerationOrder)
{
    WindowFixture first, second;
    ASSERT_TRUE(first.start({spec("a"), spec("small", "w=100,h=100"), spec("b", "style=overlapped"),
                             spec("c", "x=600,y=400,w=500,h=400")}))
        << first.output();
    ASSERT_TRUE(second.start({spec("z")})) << second.output();

    std::vector<HWND> order;
    const WindowSnapshot snapshot = settledCensus({first.window("a"), first.window("b"), first.window("c")}, order);
    ASSERT_EQ(snapshot.count(first.pid()), 1u);
    const ProcessRecord& record = snapshot.at(first.pid());
    EXPECT_EQ(record.m_windows, order);
    EXPECT_EQ(record.m_pid, first.pid());
    EXPECT_EQ(record.m_name, "orva_window_fixture.exe");
    EXPECT_EQ(record.m_path, orva_test::windowFixtureProgram());

    ASSERT_EQ(snapshot.count(second.pid()), 1u);
    EXPECT_THAT(snapshot.at(second.pid()).m_windows, ElementsAre(second.window("z")));
    EXPECT_EQ(snapshot.at(second.pid()).m_pid, second.pid());
}

TEST(CensusWindows, OwnedPopupWhoseOwnerIsAlreadyRecordedIsLeftOut)
{
    // "later" gets its owner after creation and stays below it, so the owner
    // is met (and recorded) first and "later" is left out. An owned window
    // normally stays above its owner; where it is met before the owner it is
    // kept, and where Wine has put it below, it goes like "later".
    WindowFixture fixture;
    ASSERT_TRUE(fixture.start({spec("later"), spec("owner"), spec("above", "owner=owner")})) << fixture.output();
    ASSERT_TRUE(fixture.command("owner later owner"));
    const HWND later = fixture.window("later"), owner = fixture.window("owner"), above = fixture.window("above");
    ASSERT_EQ(GetParent(later), owner);
    ASSERT_EQ(GetParent(above), owner);
    EXPECT_EQ(screen(later), CensusSkip::None); // it qualifies on its own

    std::vector<HWND> order;
    const WindowSnapshot snapshot = settledCensus({later, owner, above}, order);
    const auto at = [&](HWND w) { return std::find(order.begin(), order.end(), w) - order.begin(); };
    ASSERT_LT(at(owner), at(later)) << "the owner comes first";
    std::vector<HWND> expected;
    for (HWND w : order)
        if (w == owner || at(w) < at(owner))
            expected.push_back(w);
    ASSERT_EQ(snapshot.count(fixture.pid()), 1u);
    EXPECT_EQ(snapshot.at(fixture.pid()).m_windows, expected);
}

// The census that remembers processes across passes gives the records of
// the census that looks every window's process up afresh, also once a
// process has ended and another has started (under Wine ids come back
// quickly, so the new one may well get the old one's id).
TEST(CensusWindows, RememberedProcessesGiveTheRecordsOfFreshLookups)
{
    // Wine starts the desktop's own process with the first program that
    // needs it, handing it that program's error output: were that the first
    // fixture, its output pipe would stay open after it ended.
    ASSERT_TRUE(GetDesktopWindow());
    orva_test::TempDir dir("orva-census-cache");
    orva_test::TempDir system("orva-census-cache", orva_test::windowsDirectory());
    const std::string shell = orva_test::stageProgram(system.path(), "orva_window_fixture.exe", "explorer.exe");
    const std::string other = orva_test::stageProgram(dir.path(), "orva_window_fixture.exe", "second_program.exe");
    auto first = std::make_unique<WindowFixture>();
    WindowFixture excluded;
    ASSERT_TRUE(first->start({spec("a"), spec("b")})) << first->output();
    ASSERT_TRUE(excluded.start({spec("e")}, shell)) << excluded.output();
    const DWORD firstPid = first->pid();

    ProcessLookupCache processes;
    const auto sameForOurs = [&](const std::vector<DWORD>& pids) {
        const WindowSnapshot remembered = takeWindowSnapshot(processes);
        const WindowSnapshot fresh = takeWindowSnapshot();
        for (DWORD pid : pids) {
            if (remembered.count(pid) != fresh.count(pid))
                return false;
            if (!fresh.count(pid))
                continue;
            const ProcessRecord &r = remembered.at(pid), &f = fresh.at(pid);
            if (r.m_windows != f.m_windows || r.m_pid != f.m_pid || r.m_name != f.m_name || r.m_path != f.m_path)
                return false;
        }
        return true;
    };
    // Windows still settling may differ between the two censuses for a moment.
    for (int pass = 0; pass < 3; ++pass)
        EXPECT_TRUE(orva_test::pollUntil([&] { return sameForOurs({firstPid, excluded.pid()}); }, 10000, 50));
    EXPECT_TRUE(processes.holds(firstPid));
    EXPECT_EQ(takeWindowSnapshot(processes).count(excluded.pid()), 0u);

    first.reset();
    ASSERT_TRUE(orva_test::pollUntil([&] { return takeWindowSnapshot(processes).count(firstPid) == 0; }, 10000, 50));
    EXPECT_FALSE(processes.holds(firstPid));

    WindowFixture second;
    ASSERT_TRUE(second.start({spec("s")}, other)) << second.output();
    ASSERT_TRUE(orva_test::pollUntil([&] { return takeWindowSnapshot(processes).count(second.pid()) == 1; }, 10000, 50));
    const ProcessRecord record = takeWindowSnapshot(processes).at(second.pid());
    EXPECT_EQ(record.m_name, "second_program.exe");
    EXPECT_EQ(record.m_path, other);
    EXPECT_EQ(record.m_path, getProcessImagePath(second.pid()));
    EXPECT_TRUE(sameForOurs({firstPid, second.pid()}));
}

// A stop asked for during a census ends it before the next window, in both
// kinds of census: a crowded desktop's census takes seconds, which a host's
// stop must not wait for. The crowd's hidden windows cost the census one
// look each, and each look is counted by the interlude that precedes it.
TEST(CensusWindows, AStopEndsTheCensusBeforeTheNextWindow)
{
    const int kCrowd = 300, kStopAt = 20;
    WindowFixture crowd;
    ASSERT_TRUE(crowd.start({spec("crowd", "count=" + std::to_string(kCrowd) + ",state=hidden")})) << crowd.output();

    int whole = 0;
    takeWindowSnapshot([&] { ++whole; });
    ASSERT_GE(whole, kCrowd) << "the census looks at every window without a stop";

    ProcessLookupCache processes;
    for (bool remembering : {false, true}) {
        SCOPED_TRACE(remembering ? "remembering processes" : "looking up afresh");
        StopSignal stop;
        int looked = 0;
        const CensusInterlude stopAtTwentieth = [&] {
            if (++looked == kStopAt)
                stop.request();
        };
        if (remembering)
            takeWindowSnapshot(processes, stopAtTwentieth, CensusFilter::PopUps, &stop);
        else
            takeWindowSnapshot(stopAtTwentieth, CensusFilter::PopUps, &stop);
        EXPECT_EQ(looked, kStopAt);
    }
}

} // namespace

namespace {

// ---- the lockdown's windows ----------------------------------------------

TEST(CensusLockdown, AWindowCountsWhenAUsablePartOfItIsOnScreen)
{
    const RECT screen = {0, 0, 1280, 1024};
    const RECT twoMonitors = {-1920, 0, 1280, 1080};
    const SIZE minimised = {160, 28};
    struct Case {
        bool minimiseBit;
        RECT window;
        RECT screen;
        CensusSkip skip;
    } cases[] = {
        {false, {0, 0, 1280, 1024}, screen, CensusSkip::None},
        {false, {100, 100, 299, 300}, screen, CensusSkip::None},          // 199 x 200
        {false, {0, 0, 1280, 110}, screen, CensusSkip::None},             // a bar
        {false, {100, 100, 116, 116}, screen, CensusSkip::None},          // the bound
        {false, {100, 100, 115, 300}, screen, CensusSkip::TooSmall},
        {false, {100, 100, 300, 115}, screen, CensusSkip::TooSmall},
        {false, {1270, 100, 1600, 400}, screen, CensusSkip::TooSmall},    // 10 px of it on screen
        {false, {1264, 1008, 1600, 1400}, screen, CensusSkip::None},      // 16 x 16 of it
        {false, {1280, 0, 1600, 300}, screen, CensusSkip::Minimised},     // right beside the screen
        {false, {-1500, 100, -1000, 500}, screen, CensusSkip::Minimised},
        {false, {-1500, 100, -1000, 500}, twoMonitors, CensusSkip::None}, // on the left monitor
        {false, {100, 100, 100, 300}, screen, CensusSkip::Minimised},     // empty
        {false, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, screen, CensusSkip::None},
        // Minimised by the system: placed off screen, or a caption bar.
        {true, {-32000, -32000, -31840, -31972}, screen, CensusSkip::Minimised},
        {true, {0, 996, 160, 1024}, screen, CensusSkip::Minimised},
        {false, {0, 996, 160, 1024}, screen, CensusSkip::None},
        // The bit on a window shown at its size.
        {true, {100, 100, 900, 700}, screen, CensusSkip::None},
        {true, {100, 100, 261, 128}, screen, CensusSkip::None},
        {true, {100, 100, 260, 129}, screen, CensusSkip::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(judgeLockdownWindow(c.minimiseBit, c.window, c.screen, minimised), c.skip)
            << c.minimiseBit << " " << c.window.left << "," << c.window.top << "," << c.window.right << ","
            << c.window.bottom;
    EXPECT_EQ(censusFilterFor(1), CensusFilter::Lockdown);
    for (int mode : {-1, 0, 2, 7})
        EXPECT_EQ(censusFilterFor(mode), CensusFilter::PopUps) << mode;
}

// In white-list mode a program is judged by every window it shows where a
// person can use it: a class, a style bit or a shape of its choice that keeps
// a window out of the pop-up tests does not keep it out of the lockdown.
TEST(CensusLockdown, EveryUsableShownWindowCountsWhateverItsClassStyleOrShape)
{
    struct Case {
        const char* name;
        std::string keys;
        CensusSkip popUps;
        CensusSkip lockdown;
    } cases[] = {
        {"plain", "", CensusSkip::None, CensusSkip::None},
        {"shadow", "class=SysShadow", CensusSkip::ExcludedClass, CensusSkip::None},
        {"tooltip", "class=tooltips_class32", CensusSkip::ExcludedClass, CensusSkip::None},
        {"disabled", "disabled=1", CensusSkip::Disabled, CensusSkip::None},
        {"minimisebit", "minimisebit=1", CensusSkip::Minimised, CensusSkip::None},
        {"small", "w=199,h=200", CensusSkip::TooSmall, CensusSkip::None},
        {"bar", "x=0,y=0,w=1280,h=110", CensusSkip::TooWide, CensusSkip::None},
        {"minimised", "state=minimised", CensusSkip::Minimised, CensusSkip::Minimised},
        {"hidden", "state=hidden", CensusSkip::Hidden, CensusSkip::Hidden},
        {"offscreen", "x=-2000,y=100", CensusSkip::None, CensusSkip::Minimised},
        {"tiny", "w=10,h=10", CensusSkip::TooSmall, CensusSkip::TooSmall},
    };
    // One process per case: the class names live in one atom table.
    std::vector<std::unique_ptr<WindowFixture>> fixtures;
    for (const Case& c : cases) {
        fixtures.push_back(std::make_unique<WindowFixture>());
        ASSERT_TRUE(fixtures.back()->start({spec(c.name, c.keys)})) << c.name << fixtures.back()->output();
    }
    for (size_t i = 0; i < fixtures.size(); ++i) {
        const Case& c = cases[i];
        const HWND window = fixtures[i]->window(c.name);
        CensusCandidate candidate;
        EXPECT_EQ(screenTopLevelWindow(window, candidate), c.popUps) << c.name;
        EXPECT_EQ(screenTopLevelWindow(window, candidate, &lookUpProcessImage, CensusFilter::Lockdown), c.lockdown)
            << c.name;
    }
    const WindowSnapshot lockdown = takeWindowSnapshot(CensusInterlude(), CensusFilter::Lockdown);
    for (size_t i = 0; i < fixtures.size(); ++i)
        EXPECT_EQ(recorded(lockdown, fixtures[i]->pid(), fixtures[i]->window(cases[i].name)),
                  cases[i].lockdown == CensusSkip::None)
            << cases[i].name;
}

} // namespace
