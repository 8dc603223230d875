// The DLL's own exceptions never end a host, whatever runtime the host
// brings: hosts built the ordinary ways (the C interface's host in C and
// compiled as C++ by g++ with its default flags, a host of the class with the
// shared C++ runtime) and a C host that loads the toolchain's runtime DLLs
// before or after the DLL, each meeting every path on which the library
// throws and catches inside itself: a rule file cut inside a list, one with
// a huge length, refused ones, one too large for the host's memory, a save
// that writes nothing and one that runs out of memory. Each host must end
// normally, having logged what it met.
#include "RuleFileExamples.h"
#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

// What a mingw program built with default flags imports, or a plugin or a
// GUI toolkit built with mingw loads.
const char* const kRuntimeDlls[] = {"loadLibrary|libgcc_s_dw2-1.dll", "loadLibrary|libstdc++-6.dll"};

struct Host {
    const char* what;
    const char* program;
    bool cInterface;                    // the C host's operations, else the class host's
    std::vector<std::string> beforeLoad; // operations before the DLL is loaded
    std::vector<std::string> afterLoad;  // operations between loading it and init
};

std::vector<Host> hosts()
{
    const std::vector<std::string> runtime(std::begin(kRuntimeDlls), std::end(kRuntimeDlls));
    // Loaded, used and unloaded once before: the second load registers
    // its tables afresh, and the first unload let go of them.
    std::vector<std::string> runtimeAndOneCycle = runtime;
    runtimeAndOneCycle.insert(runtimeAndOneCycle.end(), {"load", "init", "free"});
    return {
        {"a C host", "orva_c_host.exe", true, {}, {}},
        {"a C host that loads the runtime DLLs first", "orva_c_host.exe", true, runtime, {}},
        {"a C host that loads the runtime DLLs first and the DLL a second time", "orva_c_host.exe", true,
         runtimeAndOneCycle, {}},
        {"a C host that loads the runtime DLLs after the DLL", "orva_c_host.exe", true, {}, runtime},
        {"a C++ host of the C interface built with default flags", "orva_c_host_cxx.exe", true, {}, {}},
        {"a C++ host of the class with the shared runtime", "orva_test_host.exe", false, {}, {}},
    };
}

// "规则文件未能完整读取：" and "，状态：" in code page 936.
const std::string kNotWhole = "\xb9\xe6\xd4\xf2\xce\xc4\xbc\xfe\xce\xb4\xc4\xdc\xcd\xea\xd5\xfb\xb6\xc1\xc8\xa1\xa3\xba";
const std::string kStatus = "\xa3\xac\xd7\xb4\xcc\xac\xa3\xba";
// "规则文件保存失败：" in code page 936.
const std::string kSaveFailed = "\xb9\xe6\xd4\xf2\xce\xc4\xbc\xfe\xb1\xa3\xb4\xe6\xca\xa7\xb0\xdc\xa3\xba";

const std::string kNoFolders = "22 serialization::archive 18 0 1 0\r\n0 0 0 0 0 ";

// When the host has used up its address space: never, before init (the
// load meets a file too large for what is left) or after it (a save).
enum class AddressSpace { Free, TakenBeforeInit, TakenAfterInit };

// One path on which the library throws and catches: the rule file the host
// finds (none when empty), whether it has a data folder, when its address
// space is used up, what the save of an insert returns, and the log line
// that must tell of it: its text before and after the rule file's path.
struct Path {
    const char* what;
    std::string ruleFile;
    bool dataFolder;
    AddressSpace addressSpace;
    const char* insertResult;
    std::string loggedBefore;
    std::string loggedAfter;
};

std::vector<Path> paths()
{
    const std::string& whole = orva_test::kExample2;
    // The folder rule's class information raised from "0 0" to "0 1".
    std::string newer = whole;
    newer.replace(newer.find("abc 0 0 1 3"), 11, "abc 0 1 1 3");
    // A whole file whose version text alone is 48 MiB: more than a host
    // whose address space is used up can read or write.
    const std::size_t largeText = 48u << 20;
    const std::string large = kNoFolders + "0 0 0 0 0 0 0 0 0 0 " + std::to_string(largeText) + " " +
                              std::string(largeText, 'v') + " 0  -1\r\n";
    const AddressSpace free = AddressSpace::Free;
    return {
        {"a rule file cut inside a list", whole.substr(0, whole.find("Ad Win")), true, free, "insertAdWhiteData=0",
         kNotWhole, kStatus + "partial\xa3\xa8m_suspectedList\xa3\xa9"},
        {"a rule file with a length of 300,000,000 bytes", kNoFolders + "0 0 0 0 0 0 1 0 300000000 c:\\a.exe", true,
         free, "insertAdWhiteData=0", kNotWhole, kStatus + "partial"},
        {"a rule file of a newer class version", newer, true, free, "insertAdWhiteData=0", kNotWhole,
         kStatus + "partial\xa3\xa8m_adDataList\xa3\xa9"},
        {"a rule file of another library version", "22 serialization::archive 19 0 1 0\r\n0 0 0 0 0  0  -1\r\n", true,
         free, "insertAdWhiteData=0", kNotWhole, kStatus + "refused\xa3\xa8library version\xa3\xa9"},
        {"a rule file too large for the host's memory", large, true, AddressSpace::TakenBeforeInit,
         "insertAdWhiteData=0", kNotWhole, kStatus + "refused\xa3\xa8memory\xa3\xa9"},
        {"a save that writes nothing (no data folder)", "", false, free, "insertAdWhiteData=-4", kSaveFailed, ""},
        {"a save that runs out of memory", large, true, AddressSpace::TakenAfterInit, "insertAdWhiteData=-4",
         kSaveFailed, ""},
    };
}

std::vector<std::string> operationsFor(const Host& host, const Path& path)
{
    std::vector<std::string> ops;
    if (host.cInterface) {
        ops.insert(ops.end(), host.beforeLoad.begin(), host.beforeLoad.end());
        ops.push_back("load");
        ops.insert(ops.end(), host.afterLoad.begin(), host.afterLoad.end());
    }
    // Once the DLL is in, as a host that has run for long.
    if (path.addressSpace == AddressSpace::TakenBeforeInit)
        ops.push_back("takeAddressSpace");
    ops.push_back("init");
    if (path.addressSpace == AddressSpace::TakenAfterInit)
        ops.push_back("takeAddressSpace");
    ops.push_back("insertAdWhiteData|new.exe|1");
    ops.push_back(host.cInterface ? "getAdWhiteList|64" : "printRules");
    return ops;
}

class HostRuntimeTest : public ::testing::Test {};

TEST_F(HostRuntimeTest, NoPathOnWhichTheLibraryThrowsEndsAnyHost)
{
    for (const Host& host : hosts()) {
        for (const Path& path : paths()) {
            SCOPED_TRACE(std::string(host.what) + ", " + path.what);
            orva_test::TempDir dir("orva-rt");
            const std::string program = orva_test::stageProgram(dir.path(), host.program);
            const std::string ruleFile = dir.file("data\\OrvaAdData.db");
            if (path.dataFolder) {
                ASSERT_TRUE(orva_test::makeDirectory(dir.file("data")));
                ASSERT_TRUE(path.ruleFile.empty() || orva_test::writeFile(ruleFile, path.ruleFile));
            }

            orva_test::ChildProcess child;
            ASSERT_TRUE(child.start(orva_test::commandLine(program, operationsFor(host, path)), dir.path()));
            DWORD code = 99;
            ASSERT_TRUE(child.waitExit(60000, &code)) << child.output();
            EXPECT_EQ(code, 0u) << "the host was ended (3 is std::terminate):\n" << child.output();
            const auto lines = child.lines();
            EXPECT_THAT(lines, Contains("DONE"));
            if (path.addressSpace != AddressSpace::Free) {
                EXPECT_THAT(lines, Contains("takeAddressSpace=1"));
            }
            if (std::count(host.beforeLoad.begin(), host.beforeLoad.end(), "free")) {
                EXPECT_THAT(lines, Contains("unloaded=1"));
            }
            if (host.cInterface) {
                EXPECT_THAT(lines, Contains("init=0"));
                EXPECT_THAT(lines, Contains(path.insertResult));
            }
            EXPECT_THAT(lines, Contains(HasSubstr("new.exe"))) << "the rules read on";

            const std::string base = std::string(host.program).substr(0, std::string(host.program).rfind('.'));
            const std::string log = orva_test::readFile(dir.file("log\\" + base + ".OrvaAdBlock.log"));
            EXPECT_THAT(log, HasSubstr(path.loggedBefore + ruleFile + path.loggedAfter));
        }
    }
}

} // namespace
