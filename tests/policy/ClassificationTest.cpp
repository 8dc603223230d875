// Judging a process from its name and path: the software folder key, the
// advertisement folder rules, the white lists, the client black list and the
// blocking modes.
#include "policy/Classification.h"

#include "policy/ProcessCalls.h"
#include "policy/SweepMemory.h"

#include "logging/LogFacade.h"

#include "store/OrvaAdDataUtil.h"
#include "util/TextUtil.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Rules as a host hands them over: already folded.
class ClassificationTest : public ::testing::Test {
protected:
    // The rule model is shared by the whole test program, so lists or a mode left by one test
    // would change the verdicts of the next. Clearing on both sides also protects a test from
    // whatever ran before this fixture.
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // Leaves the four lists empty and the mode at -1, in which judgeProcess answers BlockingOff
    // whatever the lists hold. A test that wants any other verdict has to set a mode first.
    static void reset()
    {
        auto m = model();
        m->clearAdData();
        m->clearAdWhiteData();
        m->clearClientAdData();
        m->clearClientAdWhiteData();
        m->setBlockType(-1);
    }
    // Asks the store anew on each call. Rules inserted through one returned pointer are seen by
    // the functions under test, which take no model as an argument.
    static std::shared_ptr<OrvaAdDataModel> model() { return ruleStore().getModel(); }

    // Builds a record by hand, without looking at any running process. The window matters most in
    // mode 1: d:\games\x.exe is NotJudgedYet without one and BlockedByWhiteMode with one.
    static ProcessRecord record(const std::string& name, const std::string& path, bool withWindow = true)
    {
        ProcessRecord r;
        r.m_pid = 0xfffffff0u; // no such process: a block ends nothing
        r.m_name = name;
        r.m_path = path;
        // The handle belongs to no window of the test; it is there to make the list non-empty.
        if (withWindow)
            r.m_windows.push_back(reinterpret_cast<HWND>(0x7ffffff0));
        return r;
    }
};

// The key is the folder right after a known marker: "c:\program files\foo\bin\foo.exe" gives
// "foo", not "bin". Where no marker applies, or no folder follows it, the folder holding the file
// is taken, so "c:\program files\tool.exe" gives "program files". A path without a backslash gives
// the empty key.
TEST(SoftwareFolderKey, Examples)
{
    struct Case {
        const char* path;
        const char* key;
    } cases[] = {
        {"c:\\program files\\foo\\bin\\foo.exe", "foo"},
        {"c:\\program files (x86)\\bar\\bar.exe", "bar"},
        {"c:\\windows\\system32\\notepad.exe", "system32"},
        {"c:\\users\\ann\\appdata\\local\\baz\\app\\baz.exe", "baz"},
        {"d:\\games\\qux\\qux.exe", "qux"},
        {"c:\\program files\\tool.exe", "program files"},
        {"tool.exe", ""},
        {"", ""},
        // Letter case does not matter; the path is folded first.
        {"C:\\Program Files\\Foo\\Foo.EXE", "foo"},
        // The first marker in table order wins, not the first in the path:
        // ":\windows\" is tried before "\appdata\local\".
        {"c:\\users\\a\\appdata\\local\\x\\c:\\windows\\y\\z.exe", "y"},
        {"c:\\program files (x86)\\bar\\bin\\bar.exe", "bar"},
        {"c:\\programdata\\vendor\\svc.exe", "vendor"},
        {"c:\\users\\a\\appdata\\roaming\\chat\\chat.exe", "chat"},
        {"c:\\users\\a\\appdata\\locallow\\game\\game.exe", "game"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(softwareFolderKey(c.path), c.key) << c.path;
}

// The two kinds of entry differ in what they ask for. Kind 1 matches when its folder is a
// component of the path, whatever the program is called; kind 0 also wants the program's name to
// be the listed one, unless the last argument waives that.
TEST_F(ClassificationTest, AdFolderRule)
{
    model()->insertAdData(1, "foo", "");
    model()->insertAdData(0, "bar", "bar.exe");
    // The listed name differs from app.exe on purpose: the strict call must fail and the loose one
    // succeed, which shows that the folder "app.exe.d" was still recognised after the file was cut
    // off.
    model()->insertAdData(0, "app.exe.d", "other.exe");
    struct Case {
        const char* name;
        const char* path;
        // The expected results with the last argument false and true. A strict match implies a
        // loose one, so no row has true followed by false.
        bool strict, any;
    } cases[] = {
        {"x.exe", "d:\\foo\\x.exe", true, true},                       // kind 1, any component
        {"y.exe", "c:\\program files\\foo\\bin\\y.exe", true, true},
        {"bar.exe", "c:\\bar\\bar.exe", true, true},                   // the name is listed
        {"BAR.EXE", "C:\\BAR\\BAR.EXE", true, true},                   // both folded
        {"baz.exe", "c:\\bar\\baz.exe", false, true},                  // listed folder, other name
        {"baz.exe", "c:\\other\\baz.exe", false, false},
        {"x.exe", "d:\\foobar\\x.exe", false, false},                  // components match whole
        {"x.exe", "d:/foo/x.exe", false, false},                       // slashes do not split
        // Only the file is cut off the path: a folder whose name holds the
        // program's name stays that folder.
        {"app.exe", "c:\\app.exe.d\\app.exe", false, true},
        {"foo", "c:\\foo", false, false},                              // the name removed: nothing left
    };
    for (const Case& c : cases) {
        // With false, a kind 0 entry needs folder and name: c:\bar\baz.exe fails here because
        // "bar" is listed with bar.exe, and passes the next check, where the folder is enough.
        EXPECT_EQ(matchAdFolderRule(c.name, c.path, false), c.strict) << c.path;
        EXPECT_EQ(matchAdFolderRule(c.name, c.path, true), c.any) << c.path;
    }
    // This path matched through the kind 1 entry a moment ago, so a match now would mean that a
    // removed rule is still in use.
    model()->clearAdData();
    EXPECT_FALSE(matchAdFolderRule("x.exe", "d:\\foo\\x.exe", true));
}

TEST_F(ClassificationTest, WhiteListsAndClientBlackList)
{
    // The first checks run on empty lists, so what is accepted here comes from built-in places.
    // Files directly in c:\windows or its system32 pass, while those in another subfolder such as
    // c:\windows\foo do not.
    EXPECT_FALSE(isAdWhiteListed("a.exe", "c:\\windows\\a.exe"));
    EXPECT_TRUE(isLocalWhiteListed("c:\\windows\\system32\\x.exe"));
    EXPECT_TRUE(isLocalWhiteListed("c:\\windows\\x.exe"));
    EXPECT_FALSE(isLocalWhiteListed("c:\\windows\\foo\\x.exe"));
    EXPECT_TRUE(isLocalWhiteListed("C:\\Program Files\\Lumenor Edu\\client.exe"));
    EXPECT_FALSE(isLocalWhiteListed("tool.exe")) << "the empty key with no client entry";

    model()->insertAdWhiteData("a.exe");
    // The entry names one program but covers its software folder. Both the key and the place
    // count: foo\other\other.exe under Program Files passes, while d:\tools\foo\other.exe has the
    // same key "foo" and is refused.
    model()->insertClientAdWhiteData("c:\\program files\\foo\\foo.exe");
    model()->insertClientAdData("c:\\bad\\bad.exe");
    EXPECT_TRUE(isAdWhiteListed("A.EXE", "C:\\Windows\\A.EXE"));
    // A shortened name must not pass as a prefix of the listed "a.exe".
    EXPECT_FALSE(isAdWhiteListed("a.ex", "C:\\Windows\\a.ex"));
    EXPECT_FALSE(isAdWhiteListed("a.exe", "d:\\games\\a.exe")) << "a place anyone may write";
    EXPECT_TRUE(isLocalWhiteListed("c:\\program files\\foo\\other\\other.exe")) << "beside the entry";
    EXPECT_FALSE(isLocalWhiteListed("d:\\tools\\foo\\other.exe")) << "the same key elsewhere";
    EXPECT_FALSE(isLocalWhiteListed("tool.exe"));
    // The client black list compares the whole path after folding letter case and nothing else, so
    // a doubled backslash or a trailing space makes it a different path.
    EXPECT_TRUE(isClientBlackListed("C:\\Bad\\Bad.exe"));
    EXPECT_FALSE(isClientBlackListed("c:\\bad\\\\bad.exe")) << "another spelling of the path";
    EXPECT_FALSE(isClientBlackListed("c:\\bad\\bad.exe "));

    model()->insertClientAdWhiteData("nobackslash.exe");
    EXPECT_TRUE(isLocalWhiteListed("tool.exe")) << "an entry with the empty key too";
}

// The rows pin the order of the checks: blocking off, system white list, local white list, then
// the mode. Mode 1 blocks what has a window before the black lists are asked, so
// d:\adfolder\sys.exe is BlockedByWhiteMode there and BlockedByBlackList in mode 0.
TEST_F(ClassificationTest, Verdicts)
{
    // The name alone does not exempt: sys.exe passes from c:\windows\adfolder although that folder
    // is listed, but is blocked from d:\adfolder.
    model()->insertAdWhiteData("sys.exe");
    model()->insertAdData(1, "adfolder", "");
    model()->insertClientAdData("d:\\black\\black.exe");
    // Covered by the client black list and by the folder rule at once; either one leads to the
    // same verdict.
    model()->insertClientAdData("d:\\adfolder\\both.exe");
    struct Case {
        // -1 turns blocking off and 1 blocks what is not white-listed. 0 uses the black lists, and
        // so does 7, a value without a rule of its own.
        int mode;
        const char* name;
        const char* path;
        bool windows = false;
        ProcessVerdict verdict;
    } cases[] = {
        {-1, "sys.exe", "d:\\adfolder\\sys.exe", true, ProcessVerdict::BlockingOff},
        {-1, "black.exe", "d:\\black\\black.exe", true, ProcessVerdict::BlockingOff},
        {0, "sys.exe", "c:\\windows\\adfolder\\sys.exe", true, ProcessVerdict::SystemWhiteListed},
        {1, "sys.exe", "c:\\windows\\adfolder\\sys.exe", true, ProcessVerdict::SystemWhiteListed},
        {0, "sys.exe", "d:\\adfolder\\sys.exe", true, ProcessVerdict::BlockedByBlackList},
        {1, "sys.exe", "d:\\adfolder\\sys.exe", true, ProcessVerdict::BlockedByWhiteMode},
        {0, "x.exe", "c:\\windows\\system32\\x.exe", true, ProcessVerdict::LocalWhiteListed},
        {1, "x.exe", "c:\\windows\\x.exe", false, ProcessVerdict::LocalWhiteListed},
        {1, "x.exe", "d:\\games\\x.exe", false, ProcessVerdict::NotJudgedYet},
        {1, "x.exe", "d:\\games\\x.exe", true, ProcessVerdict::BlockedByWhiteMode},
        {1, "x.exe", "c:\\windows\\foo\\x.exe", true, ProcessVerdict::BlockedByWhiteMode},
        {0, "x.exe", "d:\\adfolder\\x.exe", false, ProcessVerdict::BlockedByBlackList},
        {0, "black.exe", "D:\\Black\\Black.exe", true, ProcessVerdict::BlockedByBlackList},
        {0, "both.exe", "d:\\adfolder\\both.exe", true, ProcessVerdict::BlockedByBlackList},
        {0, "x.exe", "d:\\games\\x.exe", true, ProcessVerdict::Undecided},
        {0, "x.exe", "d:\\games\\x.exe", false, ProcessVerdict::Undecided},
        {7, "x.exe", "d:\\adfolder\\x.exe", true, ProcessVerdict::BlockedByBlackList},
        {7, "x.exe", "d:\\games\\x.exe", true, ProcessVerdict::Undecided},
    };
    for (const Case& c : cases) {
        model()->setBlockType(c.mode);
        EXPECT_EQ(judgeProcess(record(c.name, c.path, c.windows)), c.verdict)
            << "mode " << c.mode << " " << c.path << (c.windows ? " with a window" : "");
    }
}

// A program whose software folder is on the client white list is exempt in
// every mode, before any rule that would block it.
TEST_F(ClassificationTest, TheClientWhiteListExemptsBeforeEveryBlock)
{
    // Three rules now cover the same program, two of them calling for a block. The exemption works
    // by the folder's key "teach", which is why helper.exe beside it passes as well.
    model()->insertClientAdWhiteData("e:\\school\\teach\\teach.exe");
    model()->insertClientAdData("e:\\school\\teach\\teach.exe");
    model()->insertAdData(1, "teach", "");
    struct Case {
        int mode;
        const char* name;
        const char* path;
        bool windows;
    } cases[] = {
        {0, "teach.exe", "e:\\school\\teach\\teach.exe", true},  // also black-listed and in a folder rule
        {0, "teach.exe", "E:\\School\\Teach\\Teach.exe", false}, // started, no window yet
        {0, "helper.exe", "e:\\school\\teach\\helper.exe", true}, // another program of the same folder
        {1, "helper.exe", "E:\\School\\Teach\\helper.exe", true}, // white-list mode
        {1, "teach.exe", "e:\\school\\teach\\teach.exe", false},
        {7, "teach.exe", "e:\\school\\teach\\teach.exe", true},
    };
    for (const Case& c : cases) {
        model()->setBlockType(c.mode);
        EXPECT_EQ(judgeProcess(record(c.name, c.path, c.windows)), ProcessVerdict::LocalWhiteListed)
            << "mode " << c.mode << " " << c.path << (c.windows ? " with a window" : "");
    }
    // Mode 0 is needed here, since mode 1 would block this windowed program anyway. Undecided
    // shows that "teacher" matched neither the white-listed key "teach" nor the folder rule of
    // that name.
    model()->setBlockType(0);
    EXPECT_EQ(judgeProcess(record("x.exe", "f:\\teacher\\x.exe")), ProcessVerdict::Undecided)
        << "keys match whole";
}

// Stand-ins for the process calls that open and end any id, so that a block
// of the record's process, which no one runs, is carried out and reported.
HANDLE openAnyProcess(DWORD, DWORD) { return CreateEventA(nullptr, TRUE, FALSE, nullptr); }
// Ignores the time-out it is given and looks at the event once, so the test does not sit through
// real waits. An event not yet set stands for a process still running.
DWORD waitOnProcess(HANDLE process, DWORD) { return WaitForSingleObject(process, 0); }
// Setting the event makes later waits on this handle report the process as gone.
BOOL endAnyProcess(HANDLE process, UINT) { return SetEvent(process); }
const ProcessCalls kEndAnything = {&openAnyProcess, &waitOnProcess, &endAnyProcess};

TEST_F(ClassificationTest, ClassifyLogsEachDecisionAndBlocksOnceWithTheEvent)
{
    // Must come before the first classifyProcess. The record's id belongs to no process, so with
    // the real calls no end could succeed and no block event would arrive.
    setProcessCalls(&kEndAnything);
    model()->insertAdWhiteData("sys.exe");
    model()->insertClientAdData("d:\\black\\black.exe");
    struct Case {
        int mode;
        const char* name;
        const char* path;
        // The expected return value: true when a decision was reached, which includes blocking
        // being off and the exemptions, and false for the undecided last row.
        bool settled;
        // The literals are split after "\xbe" because a hex escape takes in every hex digit that
        // follows: the "4" of the id or the "c" of the path would otherwise become part of it.
        std::string line; // expected log line, empty for none
        int blocks;
        bool windows = false;
    } cases[] = {
        {-1, "black.exe", "d:\\black\\black.exe", true, "", 0},
        // "系统进程、系统白名单进程，直接跳过，PID：【4294967280】，路径：【c:\windows\black\sys.exe】"
        {0, "sys.exe", "c:\\windows\\black\\sys.exe", true,
         "\xcf\xb5\xcd\xb3\xbd\xf8\xb3\xcc\xa1\xa2\xcf\xb5\xcd\xb3\xb0\xd7\xc3\xfb\xb5\xa5\xbd\xf8\xb3\xcc\xa3\xac"
         "\xd6\xb1\xbd\xd3\xcc\xf8\xb9\xfd\xa3\xacPID\xa3\xba\xa1\xbe" "4294967280\xa1\xbf\xa3\xac\xc2\xb7\xbe\xb6"
         "\xa3\xba\xa1\xbe" "c:\\windows\\black\\sys.exe\xa1\xbf", 0},
        // "本地白名单，直接跳过，PID：【4294967280】，路径：【C:\Windows\x.exe】"
        {1, "x.exe", "C:\\Windows\\x.exe", true,
         "\xb1\xbe\xb5\xd8\xb0\xd7\xc3\xfb\xb5\xa5\xa3\xac\xd6\xb1\xbd\xd3\xcc\xf8\xb9\xfd\xa3\xacPID\xa3\xba"
         "\xa1\xbe" "4294967280\xa1\xbf\xa3\xac\xc2\xb7\xbe\xb6\xa3\xba\xa1\xbe" "C:\\Windows\\x.exe\xa1\xbf", 0},
        // "白名单拦截方式，检测到非白名单应用，PID：【4294967280】，路径：【d:\games\x.exe】"
        {1, "x.exe", "d:\\games\\x.exe", true,
         "\xb0\xd7\xc3\xfb\xb5\xa5\xc0\xb9\xbd\xd8\xb7\xbd\xca\xbd\xa3\xac\xbc\xec\xb2\xe2\xb5\xbd\xb7\xc7\xb0\xd7"
         "\xc3\xfb\xb5\xa5\xd3\xa6\xd3\xc3\xa3\xacPID\xa3\xba\xa1\xbe" "4294967280\xa1\xbf\xa3\xac\xc2\xb7\xbe\xb6"
         "\xa3\xba\xa1\xbe" "d:\\games\\x.exe\xa1\xbf", 1, true},
        // "检测到进程黑名单，PID：【4294967280】，路径：【d:\black\black.exe】"
        {0, "black.exe", "d:\\black\\black.exe", true,
         "\xbc\xec\xb2\xe2\xb5\xbd\xbd\xf8\xb3\xcc\xba\xda\xc3\xfb\xb5\xa5\xa3\xacPID\xa3\xba\xa1\xbe" "4294967280"
         "\xa1\xbf\xa3\xac\xc2\xb7\xbe\xb6\xa3\xba\xa1\xbe" "d:\\black\\black.exe\xa1\xbf", 1},
        {0, "x.exe", "d:\\games\\x.exe", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        model()->setBlockType(c.mode);
        // Both captures are made anew for each case and before the call, so the lines they hold
        // belong to this case alone.
        orva_test::DebugOutputCapture debug;
        orva_test::LogSinkCapture sink;
        int blocks = 0;
        std::string blocked;
        // Captures locals by reference, which relies on the event being raised before
        // classifyProcess returns.
        OrvaBlockEvent event = [&](unsigned long pid, const std::string& name, const std::string& path) {
            ++blocks;
            blocked = std::to_string(pid) + "|" + name + "|" + path;
        };
        EXPECT_EQ(classifyProcess(record(c.name, c.path, c.windows), event), c.settled);
        EXPECT_EQ(blocks, c.blocks);
        if (c.blocks) {
            // 4294967280 is 0xfffffff0, the id set by record(), in decimal.
            EXPECT_EQ(blocked, std::string("4294967280|") + c.name + "|" + c.path);
        }
        std::vector<std::string> decisions;
        for (const std::string& line : debug.lines())
            if (line.find("PID") != std::string::npos) // the decision lines, not enforcement's
                decisions.push_back(line);
        if (c.line.empty()) {
            EXPECT_TRUE(decisions.empty());
        } else {
            // Exactly one decision line, ended by "\r\n" in the debug output. The path appears as
            // the record gave it: C:\Windows\x.exe keeps its capitals although it is folded for
            // matching.
            EXPECT_EQ(decisions, std::vector<std::string>{c.line + "\r\n"});
            EXPECT_EQ(sink.levelsOf(c.line), std::vector<std::int32_t>{LOG_LEVEL_INF}) << "reaches the log file";
        }
        // Each case blocks the one record's id anew.
        sweepMemory().release(0xfffffff0u);
    }
    setProcessCalls(nullptr);
}

// A program reached through a link to a black-listed folder is judged by
// that folder: the path it was started through is not the only one. The
// folder "blacklistfolder" and the link "jn" to it are made by the build
// beside the test programs.
TEST_F(ClassificationTest, AProgramStartedThroughALinkIsJudgedByTheFolderItRunsFrom)
{
    const std::string links = orva_test::joinPath(orva_test::exeDirectory(), "place-links");
    if (!orva_test::directoryExists(orva_test::joinPath(links, "jn")))
        GTEST_SKIP() << "no link beside the test programs";
    // The process id in the name keeps two test runs at the same time from writing and deleting
    // each other's file.
    const std::string name = "game-" + std::to_string(GetCurrentProcessId()) + ".exe";
    const std::string real = orva_test::joinPath(links, "blacklistfolder\\" + name);
    const std::string linked = orva_test::joinPath(links, "jn\\" + name);
    // The file is not started, so its content is of no matter; it has to exist for the link to
    // lead to it.
    ASSERT_TRUE(orva_test::writeFile(real, "x"));
    model()->setBlockType(0);
    // Folded here because the lists expect entries in lower case, while the test directory may
    // contain capitals.
    model()->insertClientAdData(toLowerAscii(real));
    // The linked path holds "jn" and not "blacklistfolder", so it can match the entry only once
    // the link has been followed.
    EXPECT_EQ(judgeProcess(record(name, linked)), ProcessVerdict::BlockedByBlackList);
    EXPECT_EQ(judgeProcess(record(name, real)), ProcessVerdict::BlockedByBlackList);
    // Without this the next verdict could still come from the black-list entry and would say
    // nothing about the folder rule.
    model()->clearClientAdData();
    model()->insertAdData(1, "blacklistfolder", "");
    EXPECT_TRUE(matchAdFolderRule(name, linked, true));
    EXPECT_EQ(judgeProcess(record(name, linked)), ProcessVerdict::BlockedByBlackList);
    // reset() clears rules, not files, so the test removes its own.
    DeleteFileA(real.c_str());
}

} // namespace
