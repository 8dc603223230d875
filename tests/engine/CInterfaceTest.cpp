// The C interface as a host written in C sees it (tests/programs/orva_c_host.c):
// every function found by its plain name, the errors before init and for
// missing arguments, the size protocol of the getters, and rule operations
// that leave the same rule file as the class's operations of the same name.
#include "RuleFileExamples.h"
#include "TestSupport.h"
#include "logging/LogFileIO.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <iterator>

using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::IsSupersetOf;
using ::testing::Not;

namespace {

// What a save of the empty model writes.
const std::string& kEmptyRuleFile = orva_test::kExample1;

// Each test gets its own temporary folder holding the staged C host and an empty data folder, so
// it starts without a rule file. A test hands the host a list of operations and checks the lines
// it prints: "loaded" for load, one line for each later operation, then "DONE". Several runs in
// one test share the folder, so what one run saved is what the next run's init reads.
class CInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no host is started in a
        // folder that could not be made.
        ASSERT_FALSE(m_dir.path().empty());
        m_host = orva_test::stageProgram(m_dir.path(), "orva_c_host.exe");
        // The library does not make this folder for a save: without it, saving calls return -4, as
        // the test of failing saves below shows.
        ASSERT_TRUE(orva_test::makeDirectory(m_dir.file("data")));
    }

    // Every call is a new process. Rules held in memory end with it, and only what was saved to
    // the folder reaches the next call.
    std::vector<std::string> runHost(const std::vector<std::string>& ops) { return run(m_host, m_dir, ops); }

    // Static, with program and folder passed in, so that tests can also run the class's host or a
    // folder set up differently. It returns a value, which rules out ASSERT macros here: after a
    // failed start or a timeout the lines still come back, perhaps too few. Callers that index
    // into them must check the size first.
    static std::vector<std::string> run(const std::string& program, const orva_test::TempDir& dir,
                                        const std::vector<std::string>& ops)
    {
        orva_test::ChildProcess host;
        EXPECT_TRUE(host.start(orva_test::commandLine(program, ops), dir.path()));
        // Starts as a value other than 0, so that a wait which sets no exit code cannot pass for a
        // clean exit.
        DWORD code = 99;
        EXPECT_TRUE(host.waitExit(60000, &code));
        EXPECT_EQ(code, 0u) << host.output();
        return host.lines();
    }

    // Reads the rule file of the fixture's own folder only. Tests that run a host elsewhere must
    // read that folder's file themselves.
    std::string ruleFile() const { return orva_test::readFile(m_dir.file("data\\OrvaAdData.db")); }

    orva_test::TempDir m_dir{"orva-c"};
    std::string m_host;
};

TEST_F(CInterfaceTest, TheHostFindsEveryFunctionByItsPlainName)
{
    const auto lines = runHost({"load"});
    // The match is exact, so an additional line printed between loading and the end would fail the
    // test too.
    EXPECT_THAT(lines, ElementsAreArray({"loaded", "DONE"}));
}

TEST_F(CInterfaceTest, BeforeInitEveryFunctionSaysSoAndChangesNothing)
{
    // Calls that take a save flag pass 1 here. If one got past the check for init, it would try to
    // write a rule file, which the check for a missing file further down would catch.
    const std::vector<std::string> calls = {
        "start", "stop|1000", "blockAd", "regBlockEvent", "regSuspectEvent", "unregBlockEvent",
        "insertAdData|1|foo|x.exe|1", "removeAdData|1|foo|x.exe|1", "clearAdData|1", "insertAdWhiteData|x.exe|1",
        "removeAdWhiteData|x.exe|1", "clearAdWhiteData|1", "insertClientAdData|c:\\a.exe|1",
        "removeClientAdData|c:\\a.exe|1", "clearClientAdData|1", "insertClientAdWhiteData|c:\\b.exe|1",
        "removeClientAdWhiteData|c:\\b.exe|1", "clearClientAdWhiteData|1", "setSuspectedRules|1|1|Ad",
        "saveAdData", "setAdBlockVersion|v1", "setAdSuspectVersion|v2", "setBlockType|1",
        // Not even a missing argument is looked at before init.
        "insertAdWhiteData|(null)|1", "setSuspectedRules|1|-1"};
    std::vector<std::string> ops = {"load"};
    ops.insert(ops.end(), calls.begin(), calls.end());
    // The host's output shows whether a buffer was touched. It prints one '#' more than the size
    // asked for, so an untouched buffer of 4 appears as five of them, while a NULL buffer or a
    // negative size prints nothing. The number for getBlockType starts as 12345.
    ops.insert(ops.end(), {"getAdBlockVersion|4", "getAdSuspectVersion|0|(null)", "getClientBlackList|2",
                           "getClientWhiteList|-1", "getBlockType"});
    const auto lines = runHost(ops);
    // One line for each operation plus "DONE". This must hold before the lines are indexed below.
    ASSERT_EQ(lines.size(), ops.size() + 1);
    // The line of load comes first, hence i + 1. The expected name is the text before the first
    // '|'; for a call without arguments find gives npos and substr keeps the whole text, so
    // "blockAd" becomes "blockAd=-1".
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(lines[i + 1], calls[i].substr(0, calls[i].find('|')) + "=-1");
    EXPECT_THAT(std::vector<std::string>(lines.begin() + 1 + calls.size(), lines.end() - 1),
                ElementsAreArray({"getAdBlockVersion=-1 #####", "getAdSuspectVersion=-1 ", "getClientBlackList=-1 ###",
                                  "getClientWhiteList=-1 ", "getBlockType=-1 12345"}))
        << "no buffer written";
    EXPECT_FALSE(orva_test::fileExists(m_dir.file("data\\OrvaAdData.db"))) << "nothing saved";

    // A second process, this time with init, finds no rules on disk: the blocking mode is -1 and
    // the black list is only its end byte, followed by seven unused bytes of the 8 and the one
    // beyond them.
    const auto after = runHost({"load", "init", "getBlockType", "getClientBlackList|8", "saveAdData"});
    EXPECT_THAT(after, Contains("getBlockType=0 -1"));
    EXPECT_THAT(after, Contains("getClientBlackList=1 \\0########"));
    EXPECT_EQ(ruleFile(), kEmptyRuleFile);
}

// Audit mode lives in memory only: off after every init, never in the rule
// file, whose bytes stay those of the rules.
TEST_F(CInterfaceTest, AuditModeIsHeldInMemoryOnlyAndOffAfterInit)
{
    // The steps before init need a process of their own, since the next run initialises. 12345 is
    // the value the host put into the number before the call, so the getter did not write it.
    const auto before = runHost({"load", "setAuditMode|1", "getAuditMode", "regBlockReasonEvent", "regAuditEvent"});
    EXPECT_THAT(before, IsSupersetOf({"setAuditMode=-1", "getAuditMode=-1 12345", "regBlockReasonEvent=-1",
                                      "regAuditEvent=-1"}));
    // The order matters: the mode is switched on, read, read with a NULL pointer, switched off and
    // then set to 7, which reads back as 1. The save comes while the mode is on, so that a mode
    // leaking into the file would change its bytes.
    const auto on = runHost({"load", "init", "getAuditMode", "setAuditMode|1", "getAuditMode", "getAuditMode|(null)",
                             "setAuditMode|0", "setAuditMode|7", "getAuditMode", "saveAdData", "regBlockReasonEvent",
                             "regAuditEvent"});
    // Skips the lines of load and init at the front and "DONE" at the end.
    EXPECT_THAT(std::vector<std::string>(on.begin() + 2, on.end() - 1),
                ElementsAreArray({"getAuditMode=0 0", "setAuditMode=0", "getAuditMode=0 1", "getAuditMode=-2 12345",
                                  "setAuditMode=0", "setAuditMode=0", "getAuditMode=0 1", "saveAdData=0",
                                  "regBlockReasonEvent=0", "regAuditEvent=0"}));
    EXPECT_EQ(ruleFile(), kEmptyRuleFile);
    // Reads the file saved while the mode was on, in a new process, and still finds the mode off.
    EXPECT_THAT(runHost({"load", "init", "getAuditMode"}), Contains("getAuditMode=0 0"));
}

TEST_F(CInterfaceTest, AMissingArgumentIsRefusedAndChangesNothing)
{
    // "(null)" makes the host pass a NULL pointer, while nothing between two bars is an empty
    // text. The first gives -2, the second is accepted with 0. Where a call has a save flag it is
    // 1, so a refused call that went through would show in the rule file.
    const struct {
        const char* call;
        int result;
    } cases[] = {
        {"insertAdData|1|(null)|x.exe|1", -2},
        {"insertAdData|1|folder|(null)|1", -2},
        {"removeAdData|1|(null)|x.exe|1", -2},
        {"removeAdData|1|folder|(null)|1", -2},
        {"insertAdWhiteData|(null)|1", -2},
        {"removeAdWhiteData|(null)|1", -2},
        {"insertClientAdData|(null)|1", -2},
        {"removeClientAdData|(null)|1", -2},
        {"insertClientAdWhiteData|(null)|1", -2},
        {"removeClientAdWhiteData|(null)|1", -2},
        {"setSuspectedRules|1|-1", -2},
        {"setSuspectedRules|1|1|(null)", -2},      // no array for one rule
        {"setSuspectedRules|1|2|Ad|(null)", -2},   // a rule that is no text
        {"setAdBlockVersion|(null)", -2},
        {"setAdSuspectVersion|(null)", -2},
        {"getBlockType|(null)", -2},
        {"getAdBlockVersion|-1", -2},
        {"getAdSuspectVersion|4|(null)", -2},
        {"getClientBlackList|-5", -2},
        {"getClientWhiteList|1|(null)", -2},
        {"getSuspectedRules|-1", -2},
        {"getAdWhiteList|3|(null)", -2},
        {"getAdData|-2", -2},
        // Empty texts are texts; the store ignores them, as the class's does.
        {"insertAdWhiteData||1", 0},
        {"insertClientAdData||1", 0},
        {"insertAdData|1|||1", 0},
        {"setSuspectedRules|1|0|(null)", 0},       // no array needed for no rules
        {"setAdSuspectVersion|", 0},
    };
    std::vector<std::string> ops = {"load", "init"};
    for (const auto& c : cases)
        ops.push_back(c.call);
    const auto lines = runHost(ops);
    ASSERT_EQ(lines.size(), ops.size() + 1);
    // Load and init take the first two lines, so case i is on line i + 2. Getters print their
    // buffer or number after a space, and only the part before it is compared: "getBlockType=-2
    // 12345" is cut to "getBlockType=-2".
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string call = cases[i].call;
        const std::string op = call.substr(0, call.find('|'));
        EXPECT_EQ(lines[i + 2].substr(0, lines[i + 2].find(' ')), op + "=" + std::to_string(cases[i].result))
            << call;
    }
    EXPECT_EQ(ruleFile(), kEmptyRuleFile) << "the refused calls saved nothing, the accepted ones stored nothing";
}

// A getter returns the number of bytes the whole result needs, end bytes included, whether or not
// it wrote them. With a buffer of 7, "v1.2" and its NUL fill 5 bytes and three '#' remain: two
// unused ones and the one beyond the buffer, which must never change. One byte short, at 4,
// nothing is written, not even a part.
TEST_F(CInterfaceTest, GettersWriteOnlyIntoABufferThatHoldsTheWholeResult)
{
    // Needs: "v1.2" 5 bytes; "" 1; c:\a.exe and c:\bb.exe 9 + 10 + 1 = 20; the empty list 1.
    const struct {
        const char* call;
        const char* output;
    } cases[] = {
        {"getAdBlockVersion|0|(null)", "getAdBlockVersion=5 "},
        {"getAdBlockVersion|0", "getAdBlockVersion=5 #"},
        {"getAdBlockVersion|4", "getAdBlockVersion=5 #####"},
        {"getAdBlockVersion|5", "getAdBlockVersion=5 v1.2\\0#"},
        {"getAdBlockVersion|7", "getAdBlockVersion=5 v1.2\\0###"},
        {"getAdSuspectVersion|0|(null)", "getAdSuspectVersion=1 "},
        {"getAdSuspectVersion|1", "getAdSuspectVersion=1 \\0#"},
        {"getClientBlackList|0|(null)", "getClientBlackList=20 "},
        {"getClientBlackList|19", "getClientBlackList=20 ####################"},
        {"getClientBlackList|20", "getClientBlackList=20 c:\\a.exe\\0c:\\bb.exe\\0\\0#"},
        {"getClientWhiteList|0|(null)", "getClientWhiteList=1 "},
        {"getClientWhiteList|0", "getClientWhiteList=1 #"},
        {"getClientWhiteList|2", "getClientWhiteList=1 \\0##"},
        {"getBlockType", "getBlockType=0 -1"},
    };
    // The paths go in with capitals and are expected back in lower case, so the comparison also
    // covers how the store folds them. Save flags are 0 because the getters read the model in
    // memory.
    std::vector<std::string> ops = {"load", "init", "setAdBlockVersion|v1.2", "insertClientAdData|C:\\A.exe|0",
                                    "insertClientAdData|c:\\BB.exe|0"};
    for (const auto& c : cases)
        ops.push_back(c.call);
    const auto lines = runHost(ops);
    ASSERT_EQ(lines.size(), ops.size() + 1);
    // Five lines come before the first case: load, init, the version and the two inserts.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(lines[i + 5], cases[i].output) << cases[i].call;
}

TEST_F(CInterfaceTest, TheRuleReadersSayNotInitialisedBeforeInitAndWriteNothing)
{
    const auto lines = runHost({"load", "getSuspectedRules|4", "getAdWhiteList|0|(null)", "getAdData|2"});
    // Sizes 4 and 2 leave five and three '#', one beyond each buffer; the NULL buffer of size 0
    // prints nothing. Before init even a size query gets -1 rather than a size.
    EXPECT_THAT(lines, ElementsAreArray({"loaded", "getSuspectedRules=-1 #####", "getAdWhiteList=-1 ",
                                         "getAdData=-1 ###", "DONE"}));
}

TEST_F(CInterfaceTest, TheRuleReadersGiveBackTheRulesAsStoredAndAsReloaded)
{
    // Suspected rules keep their case and their empty entries (an empty rule
    // matches every title), so the list is read by its size: "Ad Window",
    // "" and "POPUP" need 10 + 1 + 6 + 1 = 18 bytes, "Ad" and "" 3 + 1 + 1 = 5
    // (one more than "Ad" alone). The folder rules come in the order of
    // their folder names: "0\tads\tpopup.exe\tbanner.exe" 27 bytes with its
    // NUL, "1\tgames" 8, the end 1: 36. The white list: 12 + 9 + 1 = 22.
    const std::vector<std::string> reads = {"getSuspectedRules|18", "getAdWhiteList|22", "getAdData|36",
                                            "getAdData|35"};
    // The host prints a NUL as \0, so "\\01\tgames" is the end of the first rule followed by the 1
    // that starts the second. "Ads" and "ads" have become one rule with both programs in the order
    // they were added, and a folder added without a program has no field after its name. The last
    // read is one byte short and leaves its buffer alone.
    const std::vector<std::string> expected = {
        "getSuspectedRules=18 Ad Window\\0\\0POPUP\\0\\0#", "getAdWhiteList=22 notepad.exe\\0calc.exe\\0\\0#",
        "getAdData=36 0\tads\tpopup.exe\tbanner.exe\\01\tgames\\0\\0#",
        "getAdData=36 ####################################"};
    // The inserts have save flag 0; only setSuspectedRules at the end has 1. That one save writes
    // the whole model, including the earlier unsaved changes, and the second run depends on it. A
    // call added after it with flag 0 would be missing from the reload.
    std::vector<std::string> ops = {"load", "init", "insertAdData|1|Games||0", "insertAdData|0|Ads|Popup.exe|0",
                                    "insertAdData|0|ads|Banner.EXE|0", "insertAdWhiteData|Notepad.EXE|0",
                                    "insertAdWhiteData|calc.exe|0", "setSuspectedRules|1|3|Ad Window||POPUP"};
    ops.insert(ops.end(), reads.begin(), reads.end());
    const auto stored = runHost(ops);
    ASSERT_EQ(stored.size(), ops.size() + 1);
    // Counts back from the end, past "DONE", to the lines of the reads, so the setup calls may
    // grow without changing an index.
    EXPECT_EQ(std::vector<std::string>(stored.end() - 1 - reads.size(), stored.end() - 1), expected);

    // A new process reads the same lists, with no inserts of its own, so equal output shows that
    // order, letter case and empty entries survive the file.
    std::vector<std::string> reloadOps = {"load", "init"};
    reloadOps.insert(reloadOps.end(), reads.begin(), reads.end());
    const auto reloaded = runHost(reloadOps);
    ASSERT_EQ(reloaded.size(), reloadOps.size() + 1);
    EXPECT_EQ(std::vector<std::string>(reloaded.begin() + 2, reloaded.end() - 1), expected) << "read from the file";

    // The bar at the end passes an empty second rule: "Ad" with its NUL is 3 bytes, the empty rule
    // 1 and the end 1, together 5. Setting no rules then replaces that list instead of adding to
    // it, which leaves the single end byte.
    const auto trailing = runHost({"load", "init", "setSuspectedRules|0|2|Ad|", "getSuspectedRules|5",
                                   "setSuspectedRules|0|0", "getSuspectedRules|1", "clearAdData|0", "getAdData|1"});
    EXPECT_THAT(trailing, Contains("getSuspectedRules=5 Ad\\0\\0\\0#")) << "an empty last rule is kept";
    EXPECT_THAT(trailing, Contains("getSuspectedRules=1 \\0#"));
    EXPECT_THAT(trailing, Contains("getAdData=1 \\0#"));
}

TEST_F(CInterfaceTest, RuleOperationsLeaveTheRuleFileTheClassLeaves)
{
    // The same changes through the class's host (its setSuspectedRules takes
    // no count) and through the C host, each in a folder of its own.
    const std::vector<std::string> common = {
        "setBlockType|1", "insertAdData|0|Games|Popup.EXE|0", "insertAdData|1|AdFolder||0",
        "removeAdData|7|GAMES|popup.exe|0", "insertAdData|0|Tools|T.exe|0", "insertAdWhiteData|Notepad.EXE|0",
        "insertAdWhiteData|Calc.exe|0", "removeAdWhiteData|CALC.EXE|0", "insertClientAdData|C:\\Foo\\Bar.EXE|0",
        "insertClientAdData|C:\\X.exe|0", "removeClientAdData|c:\\x.EXE|0", "insertClientAdWhiteData|D:\\X\\Y.exe|0",
        "removeClientAdWhiteData|d:\\x\\y.exe|0", "insertClientAdWhiteData|D:\\Z.exe|0", "clearAdData|0",
        "insertAdData|1|Kept||0", "setAdBlockVersion|V1.A", "setAdSuspectVersion|S2"};
    // Only the C host has a load step; the class's host begins with init. Everything else in
    // common is given to both in the same order, which the comparison of the bytes requires.
    std::vector<std::string> classOps = {"init"}, cOps = {"load", "init"};
    classOps.insert(classOps.end(), common.begin(), common.end());
    cOps.insert(cOps.end(), common.begin(), common.end());
    // This call comes last in both lists with save flag 1, so the file holds every change made
    // before it with flag 0.
    classOps.push_back("setSuspectedRules|1|Ad Window|POPUP");
    cOps.push_back("setSuspectedRules|1|2|Ad Window|POPUP");

    orva_test::TempDir classDir("orva-c-class");
    orva_test::makeDirectory(classDir.file("data"));
    run(orva_test::stageProgram(classDir.path()), classDir, classOps);
    const auto lines = runHost(cOps);
    // A negative result prints as "=-", so one search covers all operations. It would also hit a
    // getter that returned an error, but not a value after the space such as "=0 -1".
    EXPECT_THAT(lines, Not(Contains(::testing::HasSubstr("=-")))) << "every call succeeded";
    const std::string expected = orva_test::readFile(classDir.file("data\\OrvaAdData.db"));
    // Makes sure that there is something to compare: two files that were both missing or empty
    // would otherwise count as equal.
    ASSERT_THAT(expected, ::testing::HasSubstr("notepad.exe"));
    EXPECT_EQ(ruleFile(), expected);

    // The clear operations, after a reload of that file.
    runHost({"load", "init", "clearAdWhiteData|0", "clearClientAdData|0", "clearClientAdWhiteData|1"});
    // Only the last of the three clears saves, and its file must lack the entries removed by the
    // first two as well. The folder rule "kept" has to survive, since none of these calls is the
    // one that clears folder rules.
    const std::string cleared = ruleFile();
    EXPECT_THAT(cleared, Not(::testing::HasSubstr("notepad.exe")));
    EXPECT_THAT(cleared, Not(::testing::HasSubstr("bar.exe")));
    EXPECT_THAT(cleared, Not(::testing::HasSubstr("z.exe")));
    EXPECT_THAT(cleared, ::testing::HasSubstr("kept"));
}

TEST_F(CInterfaceTest, ASaveThatWritesNothingSaysSoAndTheChangeStaysMade)
{
    // Every saving call, with its save flag where it has one.
    const std::vector<std::string> saving = {
        "insertAdData|1|foo|x.exe|1", "removeAdData|1|bar|x.exe|1", "clearAdData|1", "insertAdWhiteData|w.exe|1",
        "removeAdWhiteData|v.exe|1", "clearAdWhiteData|1", "insertClientAdData|c:\\a.exe|1",
        "removeClientAdData|c:\\z.exe|1", "clearClientAdData|1", "insertClientAdWhiteData|c:\\b.exe|1",
        "removeClientAdWhiteData|c:\\y.exe|1", "clearClientAdWhiteData|1", "setSuspectedRules|1|1|Ad", "saveAdData",
        "setAdBlockVersion|v1", "setAdSuspectVersion|v2", "setBlockType|1"};
    struct Case {
        const char* what;
        bool dataFolder;
        DWORD share; // of the test's own handle on the rule file; 0: none
    } cases[] = {
        {"no data folder", false, 0},
        {"the rule file held without write sharing", true, FILE_SHARE_READ},
    };
    // Each case gets a folder of its own rather than the fixture's, because SetUp has already made
    // a data folder there and the first case needs it to be absent.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        orva_test::TempDir dir("orva-c-save");
        const std::string host = orva_test::stageProgram(dir.path(), "orva_c_host.exe");
        HANDLE held = INVALID_HANDLE_VALUE;
        if (c.dataFolder) {
            ASSERT_TRUE(orva_test::makeDirectory(dir.file("data")));
            ASSERT_TRUE(orva_test::writeFile(dir.file("data\\OrvaAdData.db"), kEmptyRuleFile));
            // Sharing reads but not writes or deletes lets init in the other process read the
            // file, while opening it for writing or replacing it fails as long as this handle is
            // open. The file is written first because OPEN_EXISTING does not create one.
            held = CreateFileA(dir.file("data\\OrvaAdData.db").c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
        }
        std::vector<std::string> ops = {"load", "init"};
        ops.insert(ops.end(), saving.begin(), saving.end());
        // Run after the failing saves: an insert that asks for no save must give 0, and the two
        // getters show what is in memory.
        ops.insert(ops.end(), {"insertClientAdData|c:\\kept.exe|0", "getClientBlackList|13", "getBlockType"});
        const auto lines = run(host, dir, ops);
        // Closed as soon as the host has ended and before the next ASSERT, which could leave the
        // test and the handle open; the folder can then be removed.
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);
        ASSERT_EQ(lines.size(), ops.size() + 1);
        for (size_t i = 0; i < saving.size(); ++i)
            EXPECT_EQ(lines[i + 2], saving[i].substr(0, saving[i].find('|')) + "=-4");
        EXPECT_EQ(lines[saving.size() + 2], "insertClientAdData=0") << "no save asked for, none failed";
        // c:\a.exe is gone although the save of clearClientAdData failed, so the list holds just
        // the later entry: 11 characters, its NUL and the end make 13.
        EXPECT_EQ(lines[saving.size() + 3], "getClientBlackList=13 c:\\kept.exe\\0\\0#") << "the changes stay made";
        // The mode set by the last of the failing calls is in effect, though it never reached the
        // disk.
        EXPECT_EQ(lines[saving.size() + 4], "getBlockType=0 1");
    }
}

// The getters separate list entries with NULs, so a zero byte inside an entry would make it look
// like two. Such an entry is dropped whole, not cut at the zero: the three good paths need 3 * 9 +
// 1 = 28 bytes, and the version reads as empty rather than "v". The pieces with a zero byte give
// std::string their length, as a plain literal would end at that byte; "9 c:\b", the zero and
// ".exe " are 12 bytes.
TEST_F(CInterfaceTest, TextsWithAZeroByteInTheRuleFileAreLeftOut)
{
    // Five client black-list entries, two of them with a zero byte inside,
    // and a version text with one.
    const std::string bytes = std::string("22 serialization::archive 18 0 1 0\r\n0 0 0 0 0 0 0 0 0 0 0 5 0 ") +
                              "8 c:\\a.exe " + std::string("9 c:\\b\0.exe ", 12) + "8 c:\\c.exe " +
                              std::string("1 \0 ", 4) + "8 c:\\d.exe 0 0 " + std::string("4 v\0v1 ", 7) +
                              "0  0\r\n";
    ASSERT_TRUE(orva_test::writeFile(m_dir.file("data\\OrvaAdData.db"), bytes));
    const auto lines = runHost({"load", "init", "getClientBlackList|28", "getAdBlockVersion|1"});
    EXPECT_THAT(lines, Contains("getClientBlackList=28 c:\\a.exe\\0c:\\c.exe\\0c:\\d.exe\\0\\0#"));
    EXPECT_THAT(lines, Contains("getAdBlockVersion=1 \\0#"));
}

TEST_F(CInterfaceTest, ADamagedRuleFileIsLoggedAndKeptBesideItAtTheFirstSave)
{
    // Ends the example inside the list of suspected rules, so init gets the part before it and
    // reports the file as partial.
    const std::string cut = orva_test::kExample2.substr(0, orva_test::kExample2.find("Ad Win"));
    ASSERT_TRUE(orva_test::writeFile(m_dir.file("data\\OrvaAdData.db"), cut));
    const auto lines = runHost({"load", "init", "insertAdWhiteData|new.exe|1"});
    EXPECT_THAT(lines, Contains("insertAdWhiteData=0"));
    // The copy must have the damaged file's exact bytes, taken before the save put the new rules
    // in its place.
    EXPECT_EQ(orva_test::readFile(m_dir.file("data\\OrvaAdData.db.damaged")), cut);
    EXPECT_THAT(ruleFile(), ::testing::HasSubstr("new.exe"));
    const std::string log = orva_test::readFile(m_dir.file("log\\orva_c_host.OrvaAdBlock.log"));
    // "规则文件未能完整读取：<path>，状态：partial（m_suspectedList）"
    const std::string line = "\xb9\xe6\xd4\xf2\xce\xc4\xbc\xfe\xce\xb4\xc4\xdc\xcd\xea\xd5\xfb\xb6\xc1\xc8\xa1\xa3\xba" +
                             m_dir.file("data\\OrvaAdData.db") +
                             "\xa3\xac\xd7\xb4\xcc\xac\xa3\xbapartial\xa3\xa8m_suspectedList\xa3\xa9";
    EXPECT_THAT(log, ::testing::HasSubstr(line));
    // Equal first and last positions mean a single occurrence. The check before it rules out that
    // both are npos.
    EXPECT_EQ(log.find(line), log.rfind(line)) << "one line";

    // A whole file the next time: no line, and the copy stays as it was.
    runHost({"load", "init", "saveAdData"});
    EXPECT_EQ(orva_test::readFile(m_dir.file("data\\OrvaAdData.db.damaged")), cut);
    const std::string again = orva_test::readFile(m_dir.file("log\\orva_c_host.OrvaAdBlock.log"));
    EXPECT_EQ(again.find(line), again.rfind(line)) << "no new line";
}

// The host is told how init found the rule file, for each outcome, and
// whether the rules came from the temporary file of an unfinished save.
TEST_F(CInterfaceTest, TheHostLearnsHowTheRuleFileWasLoaded)
{
    const std::string& ex2 = orva_test::kExample2;
    const std::string cut = ex2.substr(0, ex2.find("Ad Win"));
    // The first number expected is the size of the detail with its NUL: "m_suspectedList" has 15
    // characters and gives 16, "header" gives 7 and an empty detail 1. The status is 0 for a
    // complete file, 1 for one read in part, 2 for one that could not be read as an archive of a
    // known version and 3 for none. A temporary file changes only fromTemporary; status and detail
    // still describe the rule file.
    struct Case {
        const char* what;
        std::string file;      // empty: none
        std::string temporary; // empty: none
        const char* expected;
    } cases[] = {
        {"complete", ex2, "", "getRuleLoad=1 status=0 fromTemporary=0 detail="},
        {"cut in the suspected rules", cut, "", "getRuleLoad=16 status=1 fromTemporary=0 detail=m_suspectedList"},
        {"cut before the blocking mode", ex2.substr(0, ex2.size() - 3), "",
         "getRuleLoad=12 status=1 fromTemporary=0 detail=m_blockType"},
        {"not an archive", "hello\r\n", "", "getRuleLoad=7 status=2 fromTemporary=0 detail=header"},
        {"newer library version", "22 serialization::archive 19" + ex2.substr(ex2.find(" 0 1 0\r\n")), "",
         "getRuleLoad=16 status=2 fromTemporary=0 detail=library version"},
        {"missing", "", "", "getRuleLoad=1 status=3 fromTemporary=0 detail="},
        {"cut, with a whole temporary file", cut, ex2,
         "getRuleLoad=16 status=1 fromTemporary=1 detail=m_suspectedList"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share the fixture's folder, so both files of the case before must go first. A
        // file that is not there makes DeleteFileA fail, which does not matter here.
        for (const char* name : {"data\\OrvaAdData.db", "data\\OrvaAdData.db.tmp"})
            DeleteFileA(m_dir.file(name).c_str());
        if (!c.file.empty())
            ASSERT_TRUE(orva_test::writeFile(m_dir.file("data\\OrvaAdData.db"), c.file));
        if (!c.temporary.empty())
            ASSERT_TRUE(orva_test::writeFile(m_dir.file("data\\OrvaAdData.db.tmp"), c.temporary));
        // Asks before init, then with enough room, with 2 bytes and with a NULL argument. The
        // lines are searched by content, not by position.
        const auto lines = runHost({"load", "getRuleLoad|64", "init", "getRuleLoad|64", "getRuleLoad|2",
                                    "getRuleLoad|64|(null)", "getBlockType"});
        // -99 is what the host puts into both numbers beforehand, so seeing it means the call
        // wrote neither of them.
        EXPECT_THAT(lines, Contains("getRuleLoad=-1 status=-99 fromTemporary=-99 detail=")) << "before init";
        EXPECT_THAT(lines, Contains(c.expected));
        EXPECT_THAT(lines, Contains("getRuleLoad=-2 status=-99 fromTemporary=-99 detail="));
        // A buffer too small for the detail gets nothing; the status still comes.
        const std::string needed = std::string(c.expected).substr(0, std::string(c.expected).find(" detail="));
        // Only a detail that needs more than 2 bytes is too long for the short read. For a size of
        // 16 the line must have the same size and status with nothing after "detail="; an empty
        // detail needs 1 byte and fits.
        if (std::atoi(needed.c_str() + std::strlen("getRuleLoad=")) > 2) {
            EXPECT_THAT(lines, Contains(needed + " detail="));
        }
    }
    // The blocking mode a cut file leaves is what a host would push again.
    ASSERT_TRUE(orva_test::writeFile(m_dir.file("data\\OrvaAdData.db"), ex2.substr(0, ex2.size() - 3)));
    // The last case wrote a whole temporary file, from which init would take the rules, blocking
    // mode included, instead of from the cut file.
    DeleteFileA(m_dir.file("data\\OrvaAdData.db.tmp").c_str());
    EXPECT_THAT(runHost({"load", "init", "getBlockType"}), Contains("getBlockType=0 -1"));
}

TEST_F(CInterfaceTest, TheLibrarysVersionIsItsVersionResourcesFileVersionAlsoBeforeInit)
{
    // The expected text is read from the staged DLL itself, so a new version number needs no
    // change here.
    const std::string version = file_version(m_dir.file("OrvaAdBlock.dll"));
    ASSERT_FALSE(version.empty()) << "the DLL has a version resource";
    // The needed size counts the NUL and the short one does not. For a version of 7 characters
    // they are 8 and 7, and the short buffer prints as eight '#', one of them beyond its end.
    const std::string size = std::to_string(version.size() + 1);
    const std::string shortSize = std::to_string(version.size());
    const auto lines = runHost({"load", "getLibraryVersion|" + size, "getLibraryVersion|0|(null)",
                                "getLibraryVersion|" + shortSize, "getLibraryVersion|4|(null)", "init",
                                "getLibraryVersion|" + size});
    const std::string whole = "getLibraryVersion=" + size + " " + version + "\\0#";
    // Compares the complete output, so the version has to be the same before and after init. A
    // NULL buffer is fine with size 0, which only asks for the size, and gives -2 with size 4.
    EXPECT_EQ(lines, (std::vector<std::string>{"loaded", whole, "getLibraryVersion=" + size + " ",
                                               "getLibraryVersion=" + size + " " + std::string(version.size() + 1, '#'),
                                               "getLibraryVersion=-2 ", "init=0", whole, "DONE"}))
        << "the size first, a short buffer untouched, a NULL buffer with a size refused";
}

} // namespace

