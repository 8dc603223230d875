// The process helpers on real processes: image paths, file names and the
// debug privilege as the token allows it.
#include "engine/ProcessUtil.h"

#include "util/WinHandle.h"

#include "TestSupport.h"
#include "WindowFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

std::string lowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The attributes of SeDebugPrivilege in this process's token; -1 when the
// token does not hold it.
long debugPrivilegeAttributes()
{
    UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.receive()))
        return -1;
    LUID luid;
    LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &luid);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenPrivileges, nullptr, 0, &size);
    std::vector<char> buffer(size);
    if (!GetTokenInformation(token.get(), TokenPrivileges, buffer.data(), size, &size))
        return -1;
    const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
    for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
        const LUID& l = privileges->Privileges[i].Luid;
        if (l.LowPart == luid.LowPart && l.HighPart == luid.HighPart)
            return static_cast<long>(privileges->Privileges[i].Attributes);
    }
    return -1;
}

bool setDebugPrivilegeAttributes(DWORD attributes)
{
    UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, token.receive()))
        return false;
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &privileges.Privileges[0].Luid);
    privileges.Privileges[0].Attributes = attributes;
    return AdjustTokenPrivileges(token.get(), FALSE, &privileges, sizeof privileges, nullptr, nullptr) &&
           GetLastError() == ERROR_SUCCESS;
}

TEST(ProcessUtil, FileNameFromPath)
{
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"C:\\Windows\\explorer.exe", "explorer.exe"},
        {"Z:\\a b\\c\\App.EXE", "App.EXE"},
        {"notepad.exe", ""},
        {"C:\\dir\\", ""},
        {"", ""},
        {"\\x", "x"},
        {"C:/dir/app.exe", ""}, // only the backslash separates
        {"C:\\\xd6\xd0\xce\xc4\\\xb3\xcc\xd0\xf2.exe", "\xb3\xcc\xd0\xf2.exe"}, // 中文\程序.exe
    };
    for (const Case& c : cases)
        EXPECT_EQ(fileNameFromPath(c.path), c.name) << c.path;
}

TEST(ProcessUtil, ImagePathOfRealProcesses)
{
    orva_test::WindowFixture fixture;
    ASSERT_TRUE(fixture.start({})) << fixture.output();
    const std::string expected = orva_test::windowFixtureProgram();
    EXPECT_EQ(getProcessImagePath(fixture.pid()), expected);
    EXPECT_EQ(fileNameFromPath(getProcessImagePath(fixture.pid())), "orva_window_fixture.exe");

    // Both queries the lookup tries give the same path, so the second one
    // stands in for the first when that fails.
    UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, fixture.pid()));
    ASSERT_TRUE(process);
    EXPECT_EQ(queryFullImageName(process.get()), expected);
    EXPECT_EQ(queryMainModuleFileName(process.get()), expected);

    char own[MAX_PATH] = {0};
    GetModuleFileNameA(nullptr, own, MAX_PATH);
    EXPECT_EQ(getProcessImagePath(GetCurrentProcessId()), own);
}

TEST(ProcessUtil, TheShellProcessOfTheDesktop)
{
    DWORD shell = 0;
    GetWindowThreadProcessId(GetDesktopWindow(), &shell);
    ASSERT_NE(shell, 0u);
    const std::string path = getProcessImagePath(shell);
    EXPECT_EQ(fileNameFromPath(path), "explorer.exe") << path;
    EXPECT_EQ(lowerAscii(path).substr(0, 11), "c:\\windows\\") << path;
}

TEST(ProcessUtil, ProcessesThatDoNotExistGiveEmptyTexts)
{
    for (std::uint32_t pid : {0u, 0x7ffffff0u, 0xfffffff0u}) {
        EXPECT_EQ(getProcessImagePath(pid), "") << pid;
        EXPECT_EQ(fileNameFromPath(getProcessImagePath(pid)), "") << pid;
    }
}

TEST(ProcessUtil, EnableDebugPrivilegeReportsWhatTheTokenAllows)
{
    const long before = debugPrivilegeAttributes();
    EXPECT_EQ(enableDebugPrivilege(), before != -1);
    if (before == -1)
        return;
    EXPECT_TRUE(debugPrivilegeAttributes() & SE_PRIVILEGE_ENABLED);
    EXPECT_TRUE(enableDebugPrivilege()); // already enabled: still true
    EXPECT_TRUE(debugPrivilegeAttributes() & SE_PRIVILEGE_ENABLED);
}

// Runs in a child of the test below: it strips the privilege from its own
// token for good, which no other test of this program should meet.
TEST(ProcessUtilChild, DISABLED_WithoutThePrivilegeInTheToken)
{
    if (debugPrivilegeAttributes() != -1) {
        ASSERT_TRUE(setDebugPrivilegeAttributes(SE_PRIVILEGE_REMOVED));
    }
    ASSERT_EQ(debugPrivilegeAttributes(), -1);
    EXPECT_FALSE(enableDebugPrivilege());
    EXPECT_EQ(debugPrivilegeAttributes(), -1); // the failed change left the token alone
    // Processes of the same user are still reached.
    char own[MAX_PATH] = {0};
    GetModuleFileNameA(nullptr, own, MAX_PATH);
    EXPECT_EQ(getProcessImagePath(GetCurrentProcessId()), own);
}

TEST(ProcessUtil, EnableDebugPrivilegeIsFalseForATokenWithoutIt)
{
    char self[MAX_PATH] = {0};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    orva_test::ChildProcess child;
    ASSERT_TRUE(child.start(orva_test::commandLine(
        self, {"--gtest_also_run_disabled_tests", "--gtest_filter=ProcessUtilChild.DISABLED_WithoutThePrivilegeInTheToken"})));
    DWORD exitCode = 1;
    ASSERT_TRUE(child.waitExit(60000, &exitCode));
    EXPECT_EQ(exitCode, 0u) << child.output();
    EXPECT_NE(child.output().find("[  PASSED  ] 1 test"), std::string::npos) << child.output();
}

} // namespace
