// orva-selftest.exe as a host author runs it, here under Wine: every check
// that Wine supports passes, the WMI path (Wine gives no creation events)
// reports "not available" with the fallback in use, its JSON has one entry
// per check, and it leaves nothing behind.
#include "Sha256.h"

#include "OrvaVersion.h"
#include "TestSupport.h"
#include "logging/LogFileIO.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

using namespace orva_test;

namespace {

// The code starts at 0xffffffff, a value that no test here expects, so a run that stored no exit
// code cannot pass for one that ended with 0, 1, 2 or 64.
struct SelftestRun {
    DWORD code = 0xffffffff;
    std::string out;
    // Holds nlohmann's discarded value when the output was not JSON, so tests look at
    // is_discarded() before they index it.
    nlohmann::json json;
};

// Runs the program to its end and gathers exit code, raw output and parsed output. It uses EXPECT
// and not ASSERT because it returns a value, and gtest's ASSERT macros only compile in functions
// returning void. After a failed start the caller still gets a run, and its own checks fail on it.
SelftestRun runSelftest(const std::string& exe, const std::vector<std::string>& args)
{
    ChildProcess selftest;
    SelftestRun run;
    EXPECT_TRUE(selftest.start(commandLine(exe, args)));
    // The self-test bounds its own run well below this.
    EXPECT_TRUE(selftest.waitExit(240000, &run.code));
    run.out = selftest.output();
    // The last argument turns exceptions off: text that is no JSON, such as what --version prints,
    // gives a discarded value instead of ending the test by a throw.
    run.json = nlohmann::json::parse(run.out, nullptr, false);
    return run;
}

std::string selftestExe()
{
    return joinPath(exeDirectory(), "orva-selftest.exe");
}

// The full list for a run without --host-dir. The first test compares it as a set with the names
// reported, so order is free, but a check added to or dropped from the self-test must be changed
// here too. The host-* checks of a --host-dir run are looked up by name instead.
const std::vector<std::string> kLiveChecks = {
    "load-library",       "corner-popup",           "browser-window",        "title-rule",
    "blacklisted-window", "blacklisted-windowless", "quoted-path-not-ended", "wmi-process-events",
    "audit-mode",         "save-while-held",        "stop",                  "shared-log",
    "children-ended"};

// Gives the first entry of that name, or null when there is none. The pointer leads into the JSON
// passed in, so it holds only while the caller's SelftestRun lives.
const nlohmann::json* findCheck(const nlohmann::json& checks, const std::string& name)
{
    for (const nlohmann::json& check : checks) {
        if (check.value("name", "") == name)
            return &check;
    }
    return nullptr;
}

// The report names this PC, this user, the run's moment and the very DLL
// beside the self-test, and sums up its own checks.
void expectIdentityAndSummary(const nlohmann::json& json)
{
    // MAX_COMPUTERNAME_LENGTH leaves out the ending null, hence the one more. The length passed in
    // is the buffer's size in characters, which sizeof gives because a char is one byte.
    char computer[MAX_COMPUTERNAME_LENGTH + 1] = {0};
    DWORD length = sizeof computer;
    ASSERT_TRUE(GetComputerNameA(computer, &length));
    EXPECT_EQ(json["computer"], computer);
    char user[256] = {0};
    DWORD userLength = sizeof user;
    ASSERT_TRUE(GetUserNameA(user, &userLength));
    // GetUserNameA gives the bare account name, while the report may put a domain or PC before it,
    // as in SCHOOL\teacher, so only the end is compared.
    EXPECT_THAT(json["user"].get<std::string>(), ::testing::EndsWith(user));
    EXPECT_EQ(json["selftestVersion"], ORVA_VERSION_TEXT);

    // Within the last few minutes, in UTC.
    SYSTEMTIME now;
    // Read after the self-test has ended, so the time in the report can only be earlier or equal.
    GetSystemTime(&now);
    const std::string time = json["timeUtc"];
    // A text such as 2026-12-06T05:03:09Z has 10 + 1 + 8 + 1 = 20 characters. This has to stop the
    // function on any other length, because the substr offsets below, up to 17, would throw on a
    // short text.
    ASSERT_EQ(time.size(), 20u) << time;
    EXPECT_EQ(time.substr(0, 5), std::to_string(now.wYear) + "-");
    EXPECT_EQ(time.back(), 'Z');
    FILETIME nowFile, thenFile;
    SystemTimeToFileTime(&now, &nowFile);
    // Zeroed so that the milliseconds are 0: the text carries whole seconds, and the rounding down
    // keeps this time from passing the present one.
    SYSTEMTIME then = {};
    then.wYear = static_cast<WORD>(std::stoi(time.substr(0, 4)));
    then.wMonth = static_cast<WORD>(std::stoi(time.substr(5, 2)));
    then.wDay = static_cast<WORD>(std::stoi(time.substr(8, 2)));
    then.wHour = static_cast<WORD>(std::stoi(time.substr(11, 2)));
    then.wMinute = static_cast<WORD>(std::stoi(time.substr(14, 2)));
    then.wSecond = static_cast<WORD>(std::stoi(time.substr(17, 2)));
    ASSERT_TRUE(SystemTimeToFileTime(&then, &thenFile));
    // Joins the two halves of a FILETIME into one count of 100-nanosecond units, which can be
    // compared and subtracted.
    const auto ticks = [](const FILETIME& t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    EXPECT_LE(ticks(thenFile), ticks(nowFile));
    // Five minutes are 5 * 60 * 10000000 = 3000000000 units, more than a signed 32-bit int holds,
    // so the ull suffix is needed. The difference is unsigned: a report time in the future would
    // wrap to a huge number and fail here as well.
    EXPECT_LT(ticks(nowFile) - ticks(thenFile), 5ull * 60 * 10000000);

    const std::string dll = joinPath(exeDirectory(), "OrvaAdBlock.dll");
    EXPECT_EQ(json["library"]["path"], dll);
    EXPECT_EQ(json["library"]["fileVersion"], ORVA_VERSION_TEXT);
    std::string sha;
    unsigned long error = 0;
    // The digest is worked out anew from the DLL on disk, so the report has to describe the file
    // that is really there.
    ASSERT_TRUE(fileSha256Hex(dll, sha, error));
    EXPECT_EQ(json["library"]["sha256"], sha);
    EXPECT_TRUE(json["library"]["problem"].is_null());

    // Recounts the entries, each comparison adding 0 or 1, and holds the summary to them. With the
    // 13 live checks under Wine that is 12 passed, 0 failed and 1 not available.
    size_t passed = 0, failed = 0, unavailable = 0;
    for (const nlohmann::json& check : json["checks"]) {
        passed += check["result"] == "pass";
        failed += check["result"] == "fail";
        unavailable += check["result"] == "not available";
    }
    EXPECT_EQ(json["summary"]["passed"], passed);
    EXPECT_EQ(json["summary"]["failed"], failed);
    EXPECT_EQ(json["summary"]["notAvailable"], unavailable);
}

TEST(SelftestExe, EveryCheckWineSupportsPassesAndTheWmiPathIsNotAvailable)
{
    const SelftestRun run = runSelftest(selftestExe(), {"--json"});
    ASSERT_FALSE(run.json.is_discarded()) << run.out;
    // A check that is not available does not spoil the exit status: only a failed one does, as the
    // --host-dir test shows with status 1.
    EXPECT_EQ(run.code, 0u) << run.out;
    EXPECT_EQ(run.json["exitStatus"], 0);
    EXPECT_TRUE(run.json["error"].is_null()) << run.out;
    ASSERT_TRUE(run.json["environment"]["windows"]["wine"].is_string()) << "the suite runs under Wine";
    // An ASSERT that fails inside this helper ends only the helper, so the checks below still run.
    expectIdentityAndSummary(run.json);

    const nlohmann::json& checks = run.json["checks"];
    ASSERT_TRUE(checks.is_array());
    std::set<std::string> names;
    for (const nlohmann::json& check : checks) {
        SCOPED_TRACE(check.dump());
        ASSERT_TRUE(check["name"].is_string());
        // insert() reports false for a name already held. Without this a doubled entry would go
        // unseen, since the set compared below keeps one of each.
        EXPECT_TRUE(names.insert(check["name"].get<std::string>()).second) << "one entry per check";
        ASSERT_TRUE(check["result"].is_string());
        EXPECT_TRUE(check["timeMs"].is_null() || check["timeMs"].is_number_integer());
        ASSERT_TRUE(check["detail"].is_string());
        EXPECT_FALSE(check["detail"].get<std::string>().empty());
    }
    // Equality works both ways: a missing check fails it, and so does one that kLiveChecks does
    // not know.
    EXPECT_EQ(names, std::set<std::string>(kLiveChecks.begin(), kLiveChecks.end()));
    for (const std::string& name : kLiveChecks) {
        SCOPED_TRACE(name);
        const nlohmann::json* check = findCheck(checks, name);
        ASSERT_NE(check, nullptr);
        if (name == "wmi-process-events") {
            EXPECT_EQ((*check)["result"], "not available");
            // The detail has to tell the host author what takes the place of the events: a look
            // once a second.
            EXPECT_NE((*check)["detail"].get<std::string>().find("once a second"), std::string::npos);
        } else {
            EXPECT_EQ((*check)["result"], "pass") << (*check)["detail"];
        }
    }
    // Each live check measured what it names.
    for (const char* timed : {"corner-popup", "browser-window", "title-rule", "blacklisted-window",
                              "blacklisted-windowless", "save-while-held", "shared-log"}) {
        SCOPED_TRACE(timed);
        // No null test is needed: these names are all in kLiveChecks, and the loop above ended the
        // test if one of them was missing.
        EXPECT_TRUE((*findCheck(checks, timed))["timeMs"].is_number_integer());
    }

    // Nothing left behind: its folder is gone.
    ASSERT_TRUE(run.json["folder"].is_string());
    // The report still names the folder although a run without --keep has removed it, which is
    // what lets the test look for it.
    const std::string folder = run.json["folder"];
    EXPECT_FALSE(folder.empty());
    EXPECT_FALSE(directoryExists(folder)) << folder;
}

TEST(SelftestExe, KeepsItsFolderWhenAskedAndLooksAtTheHostsFolder)
{
    TempDir host("selftest-host");
    // Only the log folder is made. That one difference decides the results below: host-log-folder
    // passes and host-data-folder fails.
    ASSERT_TRUE(makeDirectory(host.file("log")));
    const SelftestRun run = runSelftest(selftestExe(), {"--keep", "--host-dir", host.path(), "--json"});
    ASSERT_FALSE(run.json.is_discarded()) << run.out;
    // The host has made no data folder, so no rule of it could be saved.
    const nlohmann::json* data = findCheck(run.json["checks"], "host-data-folder");
    const nlohmann::json* log = findCheck(run.json["checks"], "host-log-folder");
    ASSERT_NE(data, nullptr);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ((*data)["result"], "fail") << (*data)["detail"];
    EXPECT_EQ((*log)["result"], "pass") << (*log)["detail"];
    // One failed check is enough for status 1, and the JSON is still complete. Status 2 means that
    // nothing could be checked, and 64 that the command line was refused.
    EXPECT_EQ(run.code, 1u);
    EXPECT_EQ(run.json["exitStatus"], 1);
    // The permissions of what the library reads and runs there: under Wine
    // every file may be written, so the live check reports what it found,
    // naming the place; what is not there is not available.
    const struct {
        const char* check;
        std::string path;
        // Whether the place exists in the host folder made above: only the folder itself and its
        // log do. It selects which result is expected in the loop.
        bool there;
    } protectedPlaces[] = {
        {"host-folder-security", host.path(), true},
        {"host-data-security", host.file("data"), false},
        {"host-rule-file-security", host.file("data\\OrvaAdData.db"), false},
        {"host-log-security", host.file("log"), true},
        {"host-dll-security", host.file("OrvaAdBlock.dll"), false},
        {"host-rule-file", host.file("data\\OrvaAdData.db"), false},
    };
    for (const auto& place : protectedPlaces) {
        SCOPED_TRACE(place.check);
        const nlohmann::json* check = findCheck(run.json["checks"], place.check);
        ASSERT_NE(check, nullptr) << run.out;
        const std::string detail = (*check)["detail"];
        EXPECT_NE(detail.find(place.path), std::string::npos) << detail;
        if (place.there) {
            EXPECT_NE((*check)["result"], "not available") << detail;
            // What it found, as SDDL.
            EXPECT_NE(detail.find("[O:"), std::string::npos) << detail;
        } else {
            EXPECT_EQ((*check)["result"], "not available") << detail;
        }
    }
    // Only the self-test's own probe was made there, and it is gone.
    EXPECT_EQ(listFolder(host.path()), std::vector<std::string>{"log"});
    EXPECT_TRUE(listFolder(host.file("log")).empty());

    const std::string folder = run.json["folder"];
    ASSERT_TRUE(directoryExists(folder)) << folder;
    // The kept folder holds what a vendor asks for: the library's log and rules.
    EXPECT_TRUE(fileExists(joinPath(folder, "log\\orva-selftest.OrvaAdBlock.log")));
    EXPECT_TRUE(fileExists(joinPath(folder, "data\\OrvaAdData.db")));
    // With --keep the self-test leaves its folder, so the test has to remove it.
    removeTree(folder);
}

TEST(SelftestExe, RunsItsProgramsFromTheWorkFolderGiven)
{
    TempDir work("selftest-work");
    const SelftestRun run = runSelftest(selftestExe(), {"--work-dir", work.path(), "--keep", "--json"});
    ASSERT_FALSE(run.json.is_discarded()) << run.out;
    EXPECT_EQ(run.code, 0u) << run.out;
    const std::string folder = run.json["folder"];
    // Searching backwards from position 0 can only match at the very start, so a result of 0 means
    // that the folder's path begins with this text.
    EXPECT_EQ(folder.rfind(work.path() + "\\orva-selftest-", 0), 0u) << folder;
    // The programs ran from there: the black-listed copy was blocked there.
    const nlohmann::json* blocked = findCheck(run.json["checks"], "blacklisted-window");
    ASSERT_NE(blocked, nullptr);
    EXPECT_EQ((*blocked)["result"], "pass") << (*blocked)["detail"];
    // A pass alone would not show where the program ran, so the detail must name the copy under
    // this run's own folder.
    EXPECT_NE((*blocked)["detail"].get<std::string>().find(folder + "\\Blocked\\Toolbar.exe"), std::string::npos)
        << (*blocked)["detail"];
    removeTree(folder);
}

TEST(SelftestExe, WithoutTheLibraryBesideItNothingIsChecked)
{
    TempDir dir("selftest-alone");
    const std::string alone = dir.file("orva-selftest.exe");
    ASSERT_TRUE(CopyFileA(selftestExe().c_str(), alone.c_str(), FALSE));
    // The copied program needs its runtime DLLs beside it to start at all. The result of each copy
    // is ignored because a build has just some of them: the dw2 libgcc belongs to 32-bit builds
    // and the seh one to 64-bit builds.
    for (const char* runtime : {"libstdc++-6.dll", "libgcc_s_dw2-1.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll"})
        CopyFileA(joinPath(exeDirectory(), runtime).c_str(), dir.file(runtime).c_str(), FALSE);
    const SelftestRun run = runSelftest(alone, {"--json"});
    ASSERT_FALSE(run.json.is_discarded()) << run.out;
    // Even without the library the output is valid JSON, with the reason in "error", so a script
    // can read it in the same way.
    EXPECT_EQ(run.code, 2u);
    EXPECT_NE(run.json["error"].get<std::string>().find("OrvaAdBlock.dll"), std::string::npos) << run.out;
}

TEST(SelftestExe, RefusesAnUnknownOptionOrAMissingHostFolder)
{
    // Only the exit status matters in these three runs. They ask for no JSON, and what they print
    // is not looked at.
    EXPECT_EQ(runSelftest(selftestExe(), {"--no-such-option"}).code, 64u);
    EXPECT_EQ(runSelftest(selftestExe(), {"--host-dir", "C:\\no\\such\\folder"}).code, 64u);
    EXPECT_EQ(runSelftest(selftestExe(), {"--work-dir", "C:\\no\\such\\folder"}).code, 64u);
}

TEST(SelftestExe, VersionIsItsVersionResourcesFileVersion)
{
    // The expected text is read from the program file itself, so a new version number needs no
    // change here. The comparison is exact: one line and nothing else.
    const std::string version = file_version(selftestExe());
    ASSERT_FALSE(version.empty()) << "orva-selftest.exe has a version resource";
    const SelftestRun run = runSelftest(selftestExe(), {"--version"});
    EXPECT_EQ(run.code, 0u);
    EXPECT_EQ(run.out, "orva-selftest " + version + "\n");
}

} // namespace

