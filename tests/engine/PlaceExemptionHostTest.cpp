// A lockdown through a host of the DLL, tried as a student would: a plain
// window program copied under a white folder's name, a white-listed
// program's name or a name of the ignore list, where ordinary users may
// write, or started through a link to a black-listed folder. Each is ended
// like a control program beside it, while the same program at the system's
// own places stays.
#include "policy/ResolvedPath.h"
#include "util/TextUtil.h"

#include "TestSupport.h"
#include "WindowFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using orva_test::WindowFixture;

namespace {

const DWORD kGenerous = 30000;

// Every folder of path, from the first missing one down.
void makeDirectories(const std::string& path)
{
    for (std::string::size_type at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1))
        orva_test::makeDirectory(path.substr(0, at));
    orva_test::makeDirectory(path);
}

std::string environmentValue(const char* name)
{
    char value[MAX_PATH] = {0};
    const DWORD length = GetEnvironmentVariableA(name, value, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::string(value, length) : std::string();
}

// The root of the system drive ("C:\"): a folder made there has no install
// root in its path, as a folder on a USB stick or a second drive has none.
std::string systemDriveRoot() { return orva_test::windowsDirectory().substr(0, 3); }

class PlaceExemptionHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_hostProgram = orva_test::stageProgram(m_host.path(), "orva_test_host.exe");
        orva_test::makeDirectory(m_host.file("data"));
        ASSERT_FALSE(m_root.path().empty());
        ASSERT_FALSE(m_windows.path().empty());
        ASSERT_FALSE(m_system32.path().empty());
    }

    // The fixture copied to folder\name; folder and every folder above it
    // are made.
    static std::string stageAt(const std::string& folder, const std::string& name,
                               const std::string& program = "orva_window_fixture.exe")
    {
        makeDirectories(folder);
        return orva_test::stageProgram(folder, program, name);
    }

    bool startHost(const std::vector<std::string>& ops)
    {
        return m_process.start(orva_test::commandLine(m_hostProgram, ops), m_host.path()) &&
               m_process.waitForText("STAYING", kGenerous);
    }

    std::string logText() const { return orva_test::readFile(m_host.file("log\\orva_test_host.OrvaAdBlock.log")); }

    // Whole event heads: Wine's small process ids are often the tail of
    // another's ("44|" inside "2044|").
    static std::string blockOf(DWORD pid) { return "EVENT block " + std::to_string(pid) + "|"; }

    // A fixture with one window of a size and shape the census takes.
    struct Placed {
        std::string program;
        WindowFixture fixture;
    };
    std::unique_ptr<Placed> show(const std::string& program, const std::string& window = "x=200,y=200,w=400,h=300")
    {
        auto placed = std::make_unique<Placed>();
        placed->program = program + " (" + window + ")";
        // Launched, not started: a program to be ended may be ended by the
        // watcher before its window shows.
        EXPECT_TRUE(placed->fixture.launch({"window:W," + window}, program)) << program << placed->fixture.output();
        return placed;
    }

    // Every program of ended is ended with a block event, every one of spared
    // is judged (its decision logged), never blocked and still running.
    // They were all shown together: one deadline for them all.
    void expectEndedAndSpared(const std::vector<std::unique_ptr<Placed>>& ended,
                              const std::vector<std::unique_ptr<Placed>>& spared)
    {
        const ULONGLONG deadline = GetTickCount64() + kGenerous;
        const auto left = [deadline] {
            const ULONGLONG now = GetTickCount64();
            return static_cast<DWORD>(now < deadline ? deadline - now : 0);
        };
        for (const auto& placed : ended) {
            EXPECT_TRUE(m_process.waitForText(blockOf(placed->fixture.pid()), left()))
                << placed->program << " walks out of the lockdown";
            EXPECT_TRUE(placed->fixture.process().waitExit(left())) << placed->program;
        }
        for (const auto& placed : spared) {
            // "PID：【<pid>】" of its decision line.
            const std::string judged = "PID\xa3\xba\xa1\xbe" + std::to_string(placed->fixture.pid()) + "\xa1\xbf";
            EXPECT_TRUE(orva_test::pollUntil([&] { return logText().find(judged) != std::string::npos; }, kGenerous))
                << placed->program << " was never judged";
            EXPECT_FALSE(m_process.waitForText(blockOf(placed->fixture.pid()), 0)) << placed->program;
            EXPECT_TRUE(placed->fixture.process().running()) << placed->program;
        }
    }

    orva_test::TempDir m_host{"orva-places-host"};
    // Folders anyone may make, outside every install root.
    orva_test::TempDir m_root{"orva-places", systemDriveRoot()};
    // A folder of the system's own, where no ordinary user puts a program.
    orva_test::TempDir m_windows{"orva-places", orva_test::windowsDirectory()};
    orva_test::TempDir m_system32{"orva-places", orva_test::windowsDirectory() + "\\System32"};
    std::string m_hostProgram;
    orva_test::ChildProcess m_process;
};

TEST_F(PlaceExemptionHostTest, WhiteListModeEndsProgramsThatOnlyTakeAWhiteFolderOrName)
{
    // A white-listed program's own folder, under a name of its own: its key.
    const std::string programFiles = environmentValue("ProgramFiles");
    ASSERT_FALSE(programFiles.empty());
    orva_test::TempDir vendorDir("orvavendor", programFiles);
    ASSERT_FALSE(vendorDir.path().empty());
    const std::string vendor = vendorDir.path().substr(vendorDir.path().rfind('\\') + 1);
    // The print spooler's colour profiles: a folder of System32 that ordinary
    // users may write.
    const std::string colour = orva_test::windowsDirectory() + "\\System32\\spool\\drivers\\color";
    makeDirectories(colour);
    orva_test::TempDir colourDir("orva-places", colour);

    ASSERT_TRUE(startHost({"init", "regBlockEvent", "setBlockType|1", "insertAdWhiteData|notepad.exe|0",
                           "insertAdWhiteData|explorer.exe|0", "insertAdWhiteData|taskmgr.exe|0",
                           "insertClientAdWhiteData|" + vendorDir.file("QQ\\QQ.exe") + "|0", "start", "stay"}));

    std::vector<std::unique_ptr<Placed>> ended, spared;
    ended.push_back(show(stageAt(m_root.file("other"), "game.exe"))); // the control
    // An install root's name inside a folder of one's own ("appdata\local")
    // makes the next folder the key.
    for (const char* folder : {"windows", "system32", "Desktop\\windows", "Desktop\\system32", "lumenor edu",
                               "qrn_client", "appdata\\local\\system32\\a\\b", "appdata\\local\\wodrel"})
        ended.push_back(show(stageAt(m_root.file(folder), "game.exe")));
    ended.push_back(show(stageAt(m_root.file(vendor), "game.exe")));
    ended.push_back(show(stageAt(m_root.file("Desktop\\x\\" + vendor), "game.exe")));
    ended.push_back(show(stageAt(m_root.file("appdata\\roaming\\" + vendor + "\\bin\\x"), "game.exe")));
    ended.push_back(show(stageAt(colourDir.path(), "game.exe")));
    for (const char* name : {"notepad.exe", "explorer.exe", "Taskmgr.exe"})
        ended.push_back(show(stageAt(m_root.file("games"), name)));

    spared.push_back(show(stageAt(m_windows.file("tools"), "notepad.exe")));
    spared.push_back(show(stageAt(vendorDir.file("QQProtect\\bin"), "x.exe")));
    spared.push_back(show(stageAt(m_system32.path(), "game.exe")));

    expectEndedAndSpared(ended, spared);
}

TEST_F(PlaceExemptionHostTest, BlackListModeAppliesTheBlackRulesPastAWhiteFolderName)
{
    const std::string blackPath = m_root.file("black\\windows\\game.exe");
    ASSERT_TRUE(startHost({"init", "regBlockEvent", "setBlockType|0", "insertAdData|1|games||0",
                           "insertAdData|1|ads||0", "insertAdData|1|app.exe.d||0",
                           "insertClientAdData|" + blackPath + "|0", "start", "stay"}));

    std::vector<std::unique_ptr<Placed>> ended, spared;
    ended.push_back(show(stageAt(m_root.file("games"), "game.exe"))); // the control
    ended.push_back(show(stageAt(m_root.file("games\\system32"), "game.exe")));
    ended.push_back(show(stageAt(m_root.file("black\\windows"), "game.exe")));
    // Named like part of its folder: the folder is still the advertised one.
    ended.push_back(show(stageAt(m_root.file("ads"), "a")));
    ended.push_back(show(stageAt(m_root.file("ads"), "ads")));
    ended.push_back(show(stageAt(m_root.file("app.exe.d"), "app.exe")));

    // A folder rule's name inside the system's folder: the system's own.
    spared.push_back(show(stageAt(m_system32.file("games"), "game.exe")));

    expectEndedAndSpared(ended, spared);
}

// The watcher leaves the system's windowless programs alone by their names;
// a program that only takes such a name is judged, and ended, at its start.
TEST_F(PlaceExemptionHostTest, ANameOfTheIgnoreListElsewhereIsJudgedAtItsStart)
{
    ASSERT_TRUE(startHost({"init", "regBlockEvent", "setBlockType|0", "insertAdData|1|games||0", "start", "stay"}));
    // Processes are reported from the watcher's second process list on; it
    // says how it watches ("...改为每秒比较一次进程列表") just before the first.
    ASSERT_TRUE(orva_test::pollUntil(
        [&] { return logText().find("\xbd\xf8\xb3\xcc\xc1\xd0\xb1\xed") != std::string::npos; }, kGenerous));
    const std::vector<std::string> names = {"probe.exe", "cmd.exe", "conhost.exe", "svchost.exe"};
    std::vector<std::unique_ptr<orva_test::ChildProcess>> probes;
    for (const std::string& name : names) {
        const std::string program = stageAt(m_root.file("games"), name, "watcher_probe.exe");
        probes.push_back(std::make_unique<orva_test::ChildProcess>());
        ASSERT_TRUE(probes.back()->start(orva_test::commandLine(program, {"sleep", "600000"}))) << name;
    }
    const ULONGLONG deadline = GetTickCount64() + kGenerous;
    const auto left = [deadline](DWORD atMost) {
        const ULONGLONG now = GetTickCount64();
        return static_cast<DWORD>(std::min<ULONGLONG>(now < deadline ? deadline - now : 0, atMost));
    };
    for (size_t i = 0; i < names.size(); ++i) {
        // A program that started before the watcher's first list is part of
        // it; a second start of it then must be reported.
        if (!m_process.waitForText(blockOf(probes[i]->pid()), left(10000))) {
            const std::string program = m_root.file("games\\" + names[i]);
            probes[i] = std::make_unique<orva_test::ChildProcess>();
            ASSERT_TRUE(probes[i]->start(orva_test::commandLine(program, {"sleep", "600000"}))) << names[i];
            EXPECT_TRUE(m_process.waitForText(blockOf(probes[i]->pid()), left(kGenerous)))
                << names[i] << " is never judged";
        }
        EXPECT_TRUE(probes[i]->waitExit(left(kGenerous))) << names[i];
    }
}

// A lockdown counts every window a person can use on screen: the filters
// that keep the shell's, tooltips' and shadows' windows out of the pop-up
// tests keep no game in. One process each: class names live in one atom
// table.
TEST_F(PlaceExemptionHostTest, WhiteListModeJudgesAProgramByEveryWindowAPersonCanUse)
{
    ASSERT_TRUE(startHost({"init", "regBlockEvent", "setBlockType|1", "start", "stay"}));
    const std::string game = stageAt(m_root.file("games"), "game.exe");
    std::vector<std::unique_ptr<Placed>> ended;
    ended.push_back(show(game)); // the control
    for (const char* window :
         {"class=SysShadow,x=200,y=200,w=400,h=300", "class=tooltips_class32,x=200,y=200,w=400,h=300",
          "disabled=1,x=200,y=200,w=400,h=300", "minimisebit=1,x=200,y=200,w=400,h=300",
          "x=200,y=200,w=199,h=200", "x=0,y=0,w=1280,h=110"})
        ended.push_back(show(game, window));
    expectEndedAndSpared(ended, {});
}

// The folder "blacklistfolder" and the link "jn" to it, made by the build
// beside the test programs (none where links cannot be made).
std::string linkedFolders() { return orva_test::joinPath(orva_test::exeDirectory(), "place-links"); }

TEST(ResolvedPath, FinalNamesAreWin32Paths)
{
    const struct {
        const char* finalName;
        const char* path;
    } cases[] = {
        {"\\\\?\\C:\\x\\y.exe", "C:\\x\\y.exe"},
        {"\\\\?\\UNC\\server\\share\\y.exe", "\\\\server\\share\\y.exe"},
        {"C:\\x\\y.exe", "C:\\x\\y.exe"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(win32PathOfFinalName(c.finalName), c.path) << c.finalName;
}

TEST(ResolvedPath, FollowsALinkToTheFolder)
{
    const std::string links = linkedFolders();
    if (!orva_test::directoryExists(orva_test::joinPath(links, "jn")))
        GTEST_SKIP() << "no link beside the test programs";
    const std::string name = "file-" + std::to_string(GetCurrentProcessId()) + ".txt";
    const std::string real = orva_test::joinPath(links, "blacklistfolder\\" + name);
    ASSERT_TRUE(orva_test::writeFile(real, "x"));
    EXPECT_EQ(toLowerAscii(resolvedFilePath(orva_test::joinPath(links, "jn\\" + name))), toLowerAscii(real));
    EXPECT_EQ(toLowerAscii(resolvedFilePath(real)), toLowerAscii(real));
    EXPECT_EQ(resolvedFilePath(orva_test::joinPath(links, "jn\\missing.exe")), "");
    EXPECT_EQ(resolvedFilePath(""), "");
    DeleteFileA(real.c_str());
}

// Wine itself reports the image path of such a program resolved, so this
// guards the whole road; the decision on a path that is not resolved yet is
// classification's test (ClassificationTest).
TEST_F(PlaceExemptionHostTest, AProgramStartedThroughALinkIsJudgedByItsFolder)
{
    const std::string links = linkedFolders();
    if (!orva_test::directoryExists(orva_test::joinPath(links, "jn")))
        GTEST_SKIP() << "no link beside the test programs";
    const std::string name = "game-" + std::to_string(GetCurrentProcessId()) + ".exe";
    const std::string real = stageAt(orva_test::joinPath(links, "blacklistfolder"), name);
    ASSERT_TRUE(startHost({"init", "regBlockEvent", "setBlockType|0", "insertClientAdData|" + real + "|0", "start",
                           "stay"}));
    {
        std::vector<std::unique_ptr<Placed>> ended;
        ended.push_back(show(real)); // the control
        ended.push_back(show(orva_test::joinPath(links, "jn\\" + name)));
        expectEndedAndSpared(ended, {});
    }
    DeleteFileA(real.c_str());
}

} // namespace
