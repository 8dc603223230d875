// Where init looks for the host's folder and names the log and rule files.
#include "engine/ModuleInfo.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// A path without a backslash is its own directory: "client.exe" comes back whole from
// directoryOfModulePath. The base name loses only what follows the last dot, so "my.host.exe"
// gives "my.host".
TEST(ModuleInfo, PathRules)
{
    struct Case {
        std::string path, directory, fileName, baseName;
    } cases[] = {
        {"C:\\Apps\\Client\\client.exe", "C:\\Apps\\Client", "client.exe", "client"},
        {"C:\\Apps\\my.host.exe", "C:\\Apps", "my.host.exe", "my.host"},
        {"client.exe", "client.exe", "client.exe", "client"},
        {"C:\\Apps\\noext", "C:\\Apps", "noext", "noext"},
        {"C:\\x.y\\app", "C:\\x.y", "app", "app"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(directoryOfModulePath(c.path), c.directory) << c.path;
        EXPECT_EQ(fileNameOfModulePath(c.path), c.fileName) << c.path;
        // The base name is taken from the file name, not from the path; otherwise the dot in
        // "C:\x.y\app" would pass for an extension.
        EXPECT_EQ(baseNameOfFileName(fileNameOfModulePath(c.path)), c.baseName) << c.path;
    }
}

TEST(ModuleInfo, LogAndRulePaths)
{
    EXPECT_EQ(logFilePath("C:\\Apps\\Client", "client"), "C:\\Apps\\Client\\log\\client.OrvaAdBlock.log");
    EXPECT_EQ(logFilePath("C:\\Apps", "my.host"), "C:\\Apps\\log\\my.host.OrvaAdBlock.log");
    EXPECT_EQ(ruleFilePath("C:\\Apps\\Client"), "C:\\Apps\\Client\\data\\OrvaAdData.db");
}

TEST(ModuleInfo, TheHostExecutableNotTheLibrary)
{
    EXPECT_EQ(moduleDirectory(), orva_test::exeDirectory());
    // These expectations are tied to the name of the test program; renaming the binary breaks
    // them.
    EXPECT_EQ(moduleFileName(), "engine_test.exe");
    EXPECT_EQ(moduleBaseName(), "engine_test");
    // logFilePath and ruleFilePath put in the backslash themselves.
    EXPECT_NE(moduleDirectory().back(), '\\');
}

} // namespace
