// orva-rules.exe as an administrator runs it beside the DLL, on a rule file
// that the library's own save writes here: its texts come out as UTF-8 and
// go back in as the same bytes.
#include "logging/LogFileIO.h"
#include "store/OrvaAdDataUtil.h"

#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace orva_test;
using ::testing::HasSubstr;

namespace {

// "广告商" and "广告" in code page 936 and in UTF-8.
const char kAdVendorGbk[] = "\xb9\xe3\xb8\xe6\xc9\xcc";
const char kAdGbk[] = "\xb9\xe3\xb8\xe6";
const char kAdVendorUtf8[] = "\xe5\xb9\xbf\xe5\x91\x8a\xe5\x95\x86";

struct ToolRun {
    DWORD code = 0xffffffff;
    std::string out;
};

ToolRun runTool(const std::vector<std::string>& args)
{
    ChildProcess tool;
    ToolRun run;
    EXPECT_TRUE(tool.start(commandLine(joinPath(exeDirectory(), "orva-rules.exe"), args)));
    EXPECT_TRUE(tool.waitExit(60000, &run.code));
    run.out = tool.output();
    return run;
}

// Wine takes a program's locale, and so its ANSI code page, from the Unix
// environment it is started in, not from the Windows environment a Windows
// parent hands down: the tool is started through a Unix shell and wine, the
// way an administrator's shell on another PC would start it. Wine hands a
// Unix program neither the parent's pipes nor, later, its end, so the
// shell writes the tool's output and then its exit code to a file on drive
// Z: (the Unix root), moved into place once whole.
ToolRun runToolUnderLocale(const char* locale, const std::vector<std::string>& args)
{
    const std::string output = joinPath(exeDirectory(), "orva-rules-" + std::to_string(GetCurrentProcessId()) + ".out");
    std::string unixOutput = output.substr(2); // without "Z:"
    std::replace(unixOutput.begin(), unixOutput.end(), '\\', '/');
    DeleteFileA(output.c_str());
    const std::string script = std::string("LANG=") + locale + " LC_ALL=" + locale + " wine \"$0\" \"$@\" </dev/null >" +
                               unixOutput + ".part 2>&1; echo \"exit status $?\" >>" + unixOutput + ".part; mv " +
                               unixOutput + ".part " + unixOutput;
    std::vector<std::string> shellArgs{"-c", script, joinPath(exeDirectory(), "orva-rules.exe")};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    ChildProcess shell;
    EXPECT_TRUE(shell.start(commandLine("Z:\\bin\\sh", shellArgs)));
    ToolRun run;
    const DWORD start = GetTickCount();
    while (GetFileAttributesA(output.c_str()) == INVALID_FILE_ATTRIBUTES && GetTickCount() - start < 60000)
        Sleep(50);
    run.out = readFile(output);
    DeleteFileA(output.c_str());
    const size_t status = run.out.rfind("exit status ");
    EXPECT_NE(status, std::string::npos) << run.out;
    if (status != std::string::npos)
        run.code = static_cast<DWORD>(std::stoul(run.out.substr(status + 12)));
    return run;
}

// The rules as a host hands them over, saved by the library.
std::string saveHostRules(const std::string& path)
{
    OrvaAdDataUtil store;
    store.setDataFile(path);
    auto model = store.getModel();
    model->insertAdData(0, "games", "popup.exe");
    model->insertAdData(1, kAdVendorGbk, "");
    model->insertAdWhiteData("notepad.exe");
    model->insertClientAdData("c:\\program files\\toolbar\\toolbar.exe");
    model->insertClientAdWhiteData("c:\\program files\\classroom\\client.exe");
    model->setSuspectedRules({kAdGbk, "Ad Window"});
    model->setAdBlockVersion("2026.12.22");
    model->setAdSuspectVersion("7");
    model->setBlockType(0);
    EXPECT_EQ(store.save().m_status, RuleSaveStatus::Replaced);
    return readFile(path);
}

TEST(OrvaRulesExe, ShowsAndWritesBackWhatTheLibrarySaved)
{
    TempDir dir("orva-rules-exe");
    const std::string rules = dir.file("OrvaAdData.db");
    const std::string saved = saveHostRules(rules);
    // The native suite reads the same bytes from its fixture.
    EXPECT_EQ(saved, readFile(std::string(ORVA_RULES_DATA) + "\\wine-written.db"));

    const ToolRun shown = runTool({"show", rules, "--json"});
    EXPECT_EQ(shown.code, 0u);
    EXPECT_NE(shown.out.find(std::string("\"key\": \"") + kAdVendorUtf8 + "\""), std::string::npos) << shown.out;

    const std::string json = dir.file("rules.json");
    ASSERT_TRUE(writeFile(json, shown.out));
    const std::string copy = dir.file("copy.db");
    const ToolRun imported = runTool({"import", copy, "--json-file", json});
    EXPECT_EQ(imported.code, 0u) << imported.out;
    EXPECT_EQ(readFile(copy), saved);

    // Blocked: exit status 1.
    const ToolRun explained = runTool({"explain", rules, "--path", "d:\\games\\popup.exe", "--json"});
    EXPECT_EQ(explained.code, 1u);
    EXPECT_NE(explained.out.find("\"rule\": \"folderRules: games: popup.exe\""), std::string::npos)
        << explained.out;
}

TEST(OrvaRulesExe, ExitStatus)
{
    TempDir dir("orva-rules-exe");
    const std::string saved = saveHostRules(dir.file("rules.db"));
    ASSERT_TRUE(writeFile(dir.file("cut.db"), saved.substr(0, saved.size() / 2)));
    struct Case {
        std::vector<std::string> args;
        DWORD code;
    } cases[] = {
        {{"check", dir.file("rules.db")}, 0},
        {{"check", dir.file("cut.db")}, 1},
        {{"check", dir.file("absent.db")}, 2},
        {{"check", dir.path()}, 2},
        {{"check"}, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(commandLine("orva-rules", c.args));
        EXPECT_EQ(runTool(c.args).code, c.code);
    }
}

TEST(OrvaRulesExe, VersionIsItsVersionResourcesFileVersion)
{
    const std::string version = file_version(joinPath(exeDirectory(), "orva-rules.exe"));
    ASSERT_FALSE(version.empty()) << "orva-rules.exe has a version resource";
    const ToolRun run = runTool({"--version"});
    EXPECT_EQ(run.code, 0u);
    EXPECT_EQ(run.out, "orva-rules " + version + "\n");
}

// On a PC whose ANSI code page is not 936 the Chinese of an argument has no
// ANSI form: the tool reads its command line in Unicode and converts it to
// the rule file's code page itself.
TEST(OrvaRulesExe, ReadsChineseArgumentsOnAPcOfAnotherCodePage)
{
    TempDir dir("orva-rules-exe");
    // "游戏" in code page 936.
    const std::string games = "\xd3\xce\xcf\xb7";
    const std::string rules = dir.file("OrvaAdData.db");
    {
        OrvaAdDataUtil store;
        store.setDataFile(rules);
        store.getModel()->insertAdData(1, games, "");
        store.getModel()->setBlockType(0);
        ASSERT_EQ(store.save().m_status, RuleSaveStatus::Replaced);
    }
    // This suite's command line is in 936; the system hands the tool the
    // same characters in Unicode, which its ANSI code page (1252) cannot
    // write.
    const ToolRun explained = runToolUnderLocale("C.UTF-8", {"explain", rules, "--path", "D:\\" + games + "\\Game.exe"});
    EXPECT_EQ(explained.code, 1u);
    EXPECT_THAT(explained.out, HasSubstr("verdict: blocked"));
    // The rule's text has no form in the tool's ANSI code page, so it is
    // shown byte by byte: the tool did run under another code page.
    EXPECT_THAT(explained.out, HasSubstr("rule: folderRules: \\xd3\\xce\\xcf\\xb7"));
}

} // namespace

