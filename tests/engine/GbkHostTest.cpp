// A host whose folder and name are in code page 936 keeps its rule file
// and its log beside its executable: 運 (DF 5C) ends in a backslash byte.
#include "engine/ModuleInfo.h"

#include "GbkTexts.h"
#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace orva_test;
using ::testing::HasSubstr;

namespace {

TEST(GbkHost, FolderFileNameAndBaseName)
{
    const std::string path = "C:\\" + kGbkYun + "\\" + kGbkYunDong + ".exe";
    // A search for the last backslash byte would stop inside the 運 of the file name and split it
    // there, leaving 動.exe as the name. The right cut is at the real separator before it.
    EXPECT_EQ(directoryOfModulePath(path), "C:\\" + kGbkYun);
    EXPECT_EQ(fileNameOfModulePath(path), kGbkYunDong + ".exe");
    EXPECT_EQ(baseNameOfFileName(fileNameOfModulePath(path)), kGbkYunDong);
    EXPECT_EQ(directoryOfModulePath(kGbkYunDong + ".exe"), kGbkYunDong + ".exe") << "no backslash: kept whole";
}

TEST(GbkHost, SavesItsRulesAndWritesItsLogBesideIt)
{
    TempDir dir("orva-gbk-host");
    const std::string folder = dir.file(kGbkYun);
    ASSERT_TRUE(makeDirectory(folder));
    ASSERT_TRUE(makeDirectory(joinPath(folder, "data")));
    // The copy is renamed, so both the folder and the host's own name carry the backslash byte.
    const std::string host = stageProgram(folder, "orva_test_host.exe", kGbkYunDong + ".exe");
    ASSERT_TRUE(fileExists(host));

    ChildProcess child;
    ASSERT_TRUE(child.start(commandLine(host, {"init", "insertAdWhiteData|a.exe|1"}), folder));
    DWORD code = 99;
    ASSERT_TRUE(child.waitExit(60000, &code));
    EXPECT_EQ(code, 0u) << child.output();

    // The flag 1 saves the insert at once, and the 5 is the length of a.exe. Finding it here shows
    // the file went into this folder and not one cut short.
    EXPECT_THAT(readFile(joinPath(folder, "data\\OrvaAdData.db")), HasSubstr(" 5 a.exe "));
    const std::string log = joinPath(folder, "log\\" + kGbkYunDong + ".OrvaAdBlock.log");
    EXPECT_TRUE(fileExists(log)) << "the log is named after the host's base name, 運動";
    EXPECT_FALSE(readFile(log).empty());
}

} // namespace
