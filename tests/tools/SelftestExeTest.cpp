// orva-selftest.exe as a host author runs it, here under Wine: every check
// that Wine supports passes, the WMI path (Wine gives no creation events)
// reports "not available" with the fallback in use, its JSON has one entry
// per check, and it leaves nothing behind.
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

using namespace orva_test;

namespace {

struct SelftestRun {
    DWORD code = 0xffffffff;
    std::string out;
    nlohmann::json json;
};

SelftestRun runSelftest(const std::string& exe, const std::vector<std::string>& args)
{
    ChildProcess selftest;
    SelftestRun run;
    EXPECT_TRUE(selftest.start(commandLine(exe, args)));
    // The self-test bounds its own run well below this.
    EXPECT_TRUE(selftest.waitExit(240000, &run.code));
    run.out = selftest.output();
    run.json = nlohmann::json::parse(run.out, nullptr, false);
    return run;
}

std::string selftestExe()
{
    return joinPath(exeDirectory(), "orva-selftest.exe");
}

const std::vector<std::string> kLiveChecks = {
    "load-library",       "corner-popup",           "browser-window",        "title-rule",
    "blacklisted-window", "blacklisted-windowless", "quoted-path-not-ended", "wmi-process-events",
    "audit-mode",         "save-while-held",        "stop",                  "shared-log",
    "children-ended"};

const nlohmann::json* findCheck(const nlohmann::json& checks, const std::string& name)
{
    for (const nlohmann::json& check : checks) {
        if (check.value("name", "") == name)
            return &check;
    }
    return nullptr;
}

TEST(SelftestExe, EveryCheckWineSupportsPassesAndTheWmiPathIsNotAvailable)
{
    const SelftestRun run = runSelftest(selftestExe(), {"--json"});
    ASSERT_FALSE(run.json.is_discarded()) << run.out;
    EXPECT_EQ(run.code, 0u) << run.out;
    EXPECT_EQ(run.json["exitStatus"], 0);
    EXPECT_TRUE(run.json["error"].is_null()) << run.out;
    ASSERT_TRUE(run.json["environment"]["windows"]["wine"].is_string()) << "the suite runs under Wine";

    const nlohmann::json& checks = run.json["checks"];
    ASSERT_TRUE(checks.is_array());
    std::set<std::string> names;
    for (const nlohmann::json& check : checks) {
        SCOPED_TRACE(check.dump());
        ASSERT_TRUE(check["name"].is_string());
        EXPECT_TRUE(names.insert(check["name"].get<std::string>()).second) << "one entry per check";
        ASSERT_TRUE(check["result"].is_string());
        EXPECT_TRUE(check["timeMs"].is_null() || check["timeMs"].is_number_integer());
        ASSERT_TRUE(check["detail"].is_string());
        EXPECT_FALSE(check["detail"].get<std::string>().empty());
    }
    EXPECT_EQ(names, std::set<std::string>(kLiveChecks.begin(), kLiveChecks.end()));
    for (const std::string& name : kLiveChecks) {
        SCOPED_TRACE(name);
        const nlohmann::json* check = findCheck(checks, name);
        ASSERT_NE(check, nullptr);
        if (name == "wmi-process-events") {
            EXPECT_EQ((*check)["result"], "not available");
            EXPECT_NE((*check)["detail"].get<std::string>().find("once a second"), std::string::npos);
        } else {
            EXPECT_EQ((*check)["result"], "pass") << (*check)["detail"];
        }
    }
    // Each live check measured what it names.
    for (const char* timed : {"corner-popup", "browser-window", "title-rule", "blacklisted-window",
                              "blacklisted-windowless", "save-while-held", "shared-log"}) {
        SCOPED_TRACE(timed);
        EXPECT_TRUE((*findCheck(checks, timed))["timeMs"].is_number_integer());
    }

    // Nothing left behind: its folder is gone.
    ASSERT_TRUE(run.json["folder"].is_string());
    const std::string folder = run.json["folder"];
    EXPECT_FALSE(folder.empty());
    EXPECT_FALSE(directoryExists(folder)) << folder;
}

TEST(SelftestExe, KeepsItsFolderWhenAskedAndLooksAtTheHostsFolder)
{
    TempDir host("selftest-host");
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
    EXPECT_EQ(run.code, 1u);
    EXPECT_EQ(run.json["exitStatus"], 1);
    // Only the self-test's own probe was made there, and it is gone.
    EXPECT_EQ(listFolder(host.path()), std::vector<std::string>{"log"});
    EXPECT_TRUE(listFolder(host.file("log")).empty());

    const std::string folder = run.json["folder"];
    ASSERT_TRUE(directoryExists(folder)) << folder;
    // The kept folder holds what a vendor asks for: the library's log and rules.
    EXPECT_TRUE(fileExists(joinPath(folder, "log\\orva-selftest.OrvaAdBlock.log")));
    EXPECT_TRUE(fileExists(joinPath(folder, "data\\OrvaAdData.db")));
    removeTree(folder);
}

TEST(SelftestExe, WithoutTheLibraryBesideItNothingIsChecked)
{
    TempDir dir("selftest-alone");
    const std::string alone = dir.file("orva-selftest.exe");
    ASSERT_TRUE(CopyFileA(selftestExe().c_str(), alone.c_str(), FALSE));
    for (const char* runtime : {"libstdc++-6.dll", "libgcc_s_dw2-1.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll"})
        CopyFileA(joinPath(exeDirectory(), runtime).c_str(), dir.file(runtime).c_str(), FALSE);
    const SelftestRun run = runSelftest(alone, {"--json"});
    ASSERT_FALSE(run.json.is_discarded()) << run.out;
    EXPECT_EQ(run.code, 2u);
    EXPECT_NE(run.json["error"].get<std::string>().find("OrvaAdBlock.dll"), std::string::npos) << run.out;
}

TEST(SelftestExe, RefusesAnUnknownOptionOrAMissingHostFolder)
{
    EXPECT_EQ(runSelftest(selftestExe(), {"--no-such-option"}).code, 64u);
    EXPECT_EQ(runSelftest(selftestExe(), {"--host-dir", "C:\\no\\such\\folder"}).code, 64u);
}

} // namespace
