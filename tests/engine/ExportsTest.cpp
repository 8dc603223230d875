// The exported interface as a host sees it: a copy of the test host in a
// fresh folder per case, since init, the rule file and the log folder all
// belong to the host's executable and live for its process.
#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;

namespace {

const std::string kExample1 =
    "22 serialization::archive 18 0 1 0\r\n"
    "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0  0  -1\r\n";

const std::string kExample2 =
    "22 serialization::archive 18 0 1 0\r\n"
    "0 0 0 2 0 0 0 3 abc 0 0 1 3 abc 0 0 0 0 3 def 0 3 def 2 0 5 x.exe 5 y.exe 1 0 5 a.exe "
    "1 0 9 Ad Window 0 0 1 0 14 c:\\tools\\t.exe 3 1.0 0  0\r\n";

class ExportsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_dir.path().empty());
        m_host = orva_test::stageProgram(m_dir.path());
        ASSERT_TRUE(orva_test::makeDirectory(m_dir.file("data")));
    }

    // Runs the host with the given operations; returns its output lines.
    std::vector<std::string> runHost(const std::vector<std::string>& ops)
    {
        orva_test::ChildProcess host;
        EXPECT_TRUE(host.start(orva_test::commandLine(m_host, ops), m_dir.path()));
        DWORD code = 99;
        EXPECT_TRUE(host.waitExit(60000, &code));
        EXPECT_EQ(code, 0u) << host.output();
        return host.lines();
    }

    std::string ruleFile() const { return orva_test::readFile(m_dir.file("data\\OrvaAdData.db")); }

    orva_test::TempDir m_dir{"orva-exports"};
    std::string m_host;
};

std::vector<std::string> state(const std::vector<std::string>& lines, size_t from)
{
    return std::vector<std::string>(lines.begin() + from, lines.begin() + from + 5);
}

const std::vector<std::string> kEmptyState = {"blockType=0", "adBlockVersion=", "adSuspectVersion=",
                                              "clientBlack=", "clientWhite="};

TEST_F(ExportsTest, CallsBeforeInitLeaveNoTrace)
{
    const auto lines = runHost({"regBlockEvent", "insertAdWhiteData|x.exe|1", "insertAdData|1|foo||1",
                                "insertClientAdData|c:\\a.exe|1", "insertClientAdWhiteData|c:\\b.exe|1",
                                "setSuspectedRules|1|Ad", "setAdBlockVersion|v1", "setAdSuspectVersion|v2",
                                "setBlockType|1", "saveAdData", "start", "blockAd", "print", "init", "print",
                                "saveAdData"});
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(state(lines, 0), kEmptyState);
    EXPECT_EQ(state(lines, 5), (std::vector<std::string>{"blockType=-1", "adBlockVersion=", "adSuspectVersion=",
                                                         "clientBlack=", "clientWhite="}));
    EXPECT_EQ(ruleFile(), kExample1);
}

TEST_F(ExportsTest, InitLoadsTheRuleFileBesideTheHost)
{
    ASSERT_TRUE(orva_test::writeFile(m_dir.file("data\\OrvaAdData.db"), kExample2));
    const auto lines = runHost({"init", "print", "saveAdData"});
    EXPECT_EQ(state(lines, 0), (std::vector<std::string>{"blockType=0", "adBlockVersion=1.0", "adSuspectVersion=",
                                                         "clientBlack=", "clientWhite=c:\\tools\\t.exe"}));
    EXPECT_EQ(ruleFile(), kExample2);
}

TEST_F(ExportsTest, InsertsFoldTheirTextsAndRulesAndVersionsKeepTheirCase)
{
    const auto lines = runHost({"init", "insertAdWhiteData|Notepad.EXE|1", "insertAdData|0|Games|Popup.EXE|0",
                                "insertClientAdData|C:\\Foo\\Bar.EXE|0", "insertClientAdWhiteData|D:\\X\\Y.exe|0",
                                "setSuspectedRules|0|Ad Window|POPUP", "setAdBlockVersion|V1.A", "print"});
    EXPECT_THAT(lines, ::testing::Contains("clientBlack=c:\\foo\\bar.exe"));
    EXPECT_THAT(lines, ::testing::Contains("clientWhite=d:\\x\\y.exe"));
    EXPECT_THAT(lines, ::testing::Contains("adBlockVersion=V1.A"));
    const std::string file = ruleFile();
    EXPECT_THAT(file, HasSubstr(" 5 games 0 0 0 5 games 0 0 1 0 9 popup.exe 1 0 11 notepad.exe 2 0 9 Ad Window 5 POPUP "
                                "1 0 14 c:\\foo\\bar.exe 1 0 10 d:\\x\\y.exe 4 V1.A 0  -1\r\n"));

    runHost({"init", "removeAdWhiteData|NOTEPAD.exe|1"});
    EXPECT_THAT(ruleFile(), ::testing::Not(HasSubstr("notepad.exe")));
}

TEST_F(ExportsTest, ChangesWithoutSaveReachTheFileWithTheNextSave)
{
    struct Case {
        const char* what;
        std::vector<std::string> ops;
        bool saved;
    } cases[] = {
        {"no save", {"init", "insertAdWhiteData|a.exe|0", "clearAdData|0"}, false},
        {"saveAdData", {"init", "insertAdWhiteData|a.exe|0", "saveAdData"}, true},
        {"another change with save", {"init", "insertAdWhiteData|a.exe|0", "clearClientAdData|1"}, true},
        {"setBlockType", {"init", "insertAdWhiteData|a.exe|0", "setBlockType|-1"}, true},
        {"setAdBlockVersion", {"init", "insertAdWhiteData|a.exe|0", "setAdBlockVersion|"}, true},
        {"setAdSuspectVersion", {"init", "insertAdWhiteData|a.exe|0", "setAdSuspectVersion|"}, true},
        {"removal of nothing with save", {"init", "insertAdWhiteData|a.exe|0", "removeAdData|0|nope||1"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(orva_test::writeFile(m_dir.file("data\\OrvaAdData.db"), kExample1));
        runHost(c.ops);
        EXPECT_EQ(ruleFile().find("5 a.exe") != std::string::npos, c.saved) << ruleFile();
    }
}

TEST_F(ExportsTest, NoDataFolderMeansNoSaveAndNoComplaint)
{
    orva_test::removeTree(m_dir.file("data"));
    const auto lines = runHost({"init", "setBlockType|1", "insertAdWhiteData|a.exe|1", "print"});
    EXPECT_EQ(lines[0], "blockType=1");
    EXPECT_FALSE(orva_test::directoryExists(m_dir.file("data")));
}

} // namespace
