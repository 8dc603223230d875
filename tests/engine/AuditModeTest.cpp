// Audit mode and the reason for each block, through a host of the DLL: each
// reason's program is blocked with its reason, or in audit mode reported with
// the same reason and left running until audit mode is switched off.
#include "TestSupport.h"
#include "WindowFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>

using orva_test::WindowFixture;
using orva_test::fixtureEncode;

namespace {

const DWORD kGenerous = 30000;
// Longer than the second a block waits for closed windows: a program that
// still runs after it was not blocked.
const DWORD kPastABlock = 2000;

std::string folded(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// One reason: where its program runs, the rules that block it, and what the
// host must be told. "{path}" stands for the program's path, "{folded}" for
// the same folded.
struct ReasonCase {
    const char* label;
    int blockType;
    const char* folder;
    const char* name;
    std::vector<std::string> rules;
    bool browser; // its window holds an embedded browser
    int code;
    const char* folderKey;
    const char* entry;
};

const ReasonCase kReasons[] = {
    {"white-list mode", 1, "Unlisted", "unlisted.exe", {}, false, 1, "", ""},
    {"folder rule of type 1", 0, "AdKind", "kind.exe", {"insertAdData|1|adkind||0"}, false, 2, "adkind", ""},
    {"folder rule naming the program", 0, "AdName", "Named.exe", {"insertAdData|0|adname|named.exe|0"}, false, 3,
     "adname", "named.exe"},
    {"client black list", 0, "Listed", "listed.exe", {"insertClientAdData|{path}|0"}, false, 4, "", "{folded}"},
    {"embedded browser in an advertised folder", 0, "AdBrowser", "popup.exe", {"insertAdData|0|adbrowser|other.exe|0"},
     true, 5, "adbrowser", ""},
};

void PrintTo(const ReasonCase& c, std::ostream* out) { *out << c.label; }

class AuditModeTest : public ::testing::TestWithParam<ReasonCase> {
protected:
    void SetUp() override
    {
        m_hostProgram = orva_test::stageProgram(m_dir.path());
        orva_test::makeDirectory(m_dir.file("data"));
    }

    std::string expand(std::string text, const std::string& path)
    {
        replaceAll(text, "{path}", path);
        replaceAll(text, "{folded}", folded(path));
        return text;
    }

    // The host with the case's rules, monitoring, with every event printed.
    bool startHost(const ReasonCase& c, const std::string& path, const std::vector<std::string>& before)
    {
        std::vector<std::string> ops = {"init", "regBlockEvent", "regBlockReasonEvent", "regAuditEvent",
                                        "regSuspectEvent", "setBlockType|" + std::to_string(c.blockType)};
        for (const std::string& rule : c.rules)
            ops.push_back(expand(rule, path));
        ops.insert(ops.end(), before.begin(), before.end());
        ops.push_back("start");
        ops.push_back("stay");
        return m_host.start(orva_test::commandLine(m_hostProgram, ops), m_dir.path()) &&
               m_host.waitForText("STAYING", kGenerous);
    }

    bool startProgram(const ReasonCase& c, WindowFixture& program, std::string& path)
    {
        path = orva_test::stageProgram(m_dir.file(c.folder), "orva_window_fixture.exe", c.name);
        std::vector<std::string> windows = {"window:A"};
        if (c.browser)
            windows.push_back("child:C,parent=A,class=" + fixtureEncode("Internet Explorer_Server"));
        return program.start(windows, path);
    }

    // The tail every report of the case ends in: code, folder, entry.
    std::string reportTail(const ReasonCase& c, const std::string& path)
    {
        return "|" + std::to_string(c.code) + "|" + c.folderKey + "|" + expand(c.entry, path);
    }

    // The index of the first line that begins with head, or -1.
    int lineIndex(const std::string& head) const
    {
        const std::vector<std::string> lines = m_host.lines();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].compare(0, head.size(), head) == 0)
                return static_cast<int>(i);
        return -1;
    }

    orva_test::TempDir m_dir{"orva-audit"};
    std::string m_hostProgram;
    orva_test::ChildProcess m_host;
};

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The process's name and path as an event line gives them: "pid|name|path".
std::string eventSubject(const std::string& line, const std::string& kind, size_t tailLength)
{
    const std::string body = line.substr(std::string("EVENT ").size() + kind.size() + 1);
    return body.substr(0, body.size() - tailLength);
}

TEST_P(AuditModeTest, AnEnforcedBlockIsFollowedByItsReason)
{
    const ReasonCase& c = GetParam();
    WindowFixture program;
    std::string path = m_dir.file(std::string(c.folder) + "\\" + c.name);
    ASSERT_TRUE(startHost(c, path, {}));
    ASSERT_TRUE(startProgram(c, program, path));

    const std::string pid = std::to_string(program.pid());
    std::string block, reason;
    ASSERT_TRUE(m_host.waitForText("EVENT block " + pid + "|", kGenerous, &block)) << m_host.output();
    ASSERT_TRUE(m_host.waitForText("EVENT reason " + pid + "|", kGenerous, &reason)) << m_host.output();
    const std::string tail = reportTail(c, path);
    EXPECT_TRUE(endsWith(reason, tail)) << reason << " should end in " << tail;
    EXPECT_EQ(eventSubject(reason, "reason", tail.size()), eventSubject(block, "block", 0));
    EXPECT_LT(lineIndex("EVENT block " + pid + "|"), lineIndex("EVENT reason " + pid + "|"))
        << "the reason follows its block";
    EXPECT_TRUE(program.process().waitExit(kGenerous));
    EXPECT_EQ(lineIndex("EVENT audit "), -1) << m_host.output();
}

TEST_P(AuditModeTest, AuditModeReportsTheSameReasonEndsNothingAndEnforcesOnceSwitchedOff)
{
    const ReasonCase& c = GetParam();
    WindowFixture program;
    std::string path = m_dir.file(std::string(c.folder) + "\\" + c.name);
    ASSERT_TRUE(startHost(c, path, {"setAuditMode|1"}));
    ASSERT_TRUE(startProgram(c, program, path));

    const std::string pid = std::to_string(program.pid());
    std::string audit;
    ASSERT_TRUE(m_host.waitForText("EVENT audit " + pid + "|", kGenerous, &audit)) << m_host.output();
    const std::string tail = reportTail(c, path);
    EXPECT_TRUE(endsWith(audit, tail)) << audit << " should end in " << tail;
    EXPECT_EQ(eventSubject(audit, "audit", tail.size()), pid + "|" + c.name + "|" + path);
    EXPECT_FALSE(program.process().waitExit(kPastABlock)) << "audit mode ends nothing";
    EXPECT_FALSE(m_host.waitForText("EVENT block " + pid + "|", 0)) << m_host.output();
    EXPECT_FALSE(m_host.waitForText("EVENT reason " + pid + "|", 0)) << m_host.output();
    // Its own line in the log: "审计模式，仅记录不拦截，PID：【pid】".
    const std::string logFile = m_dir.file("log\\orva_test_host.OrvaAdBlock.log");
    EXPECT_NE(orva_test::readFile(logFile).find("\xc9\xf3\xbc\xc6\xc4\xa3\xca\xbd\xa3\xac\xbd\xf6\xbc\xc7\xc2\xbc"
                                                "\xb2\xbb\xc0\xb9\xbd\xd8\xa3\xacPID\xa3\xba\xa1\xbe" +
                                                pid + "\xa1\xbf"),
              std::string::npos);

    // Switched off while it still runs: judged again, and now blocked.
    ASSERT_TRUE(m_host.writeInput("setAuditMode|0\n"));
    std::string reason;
    EXPECT_TRUE(m_host.waitForText("EVENT block " + pid + "|", kGenerous)) << m_host.output();
    ASSERT_TRUE(m_host.waitForText("EVENT reason " + pid + "|", kGenerous, &reason)) << m_host.output();
    EXPECT_TRUE(endsWith(reason, tail)) << reason;
    EXPECT_TRUE(program.process().waitExit(kGenerous));
}

INSTANTIATE_TEST_SUITE_P(EachReason, AuditModeTest, ::testing::ValuesIn(kReasons),
                         [](const ::testing::TestParamInfo<ReasonCase>& info) {
                             std::string name;
                             for (const char* p = info.param.label; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

class AuditWatcherTest : public ::testing::Test {
protected:
    orva_test::TempDir m_dir{"orva-audit-watch"};
    orva_test::ChildProcess m_host;
};

// A started program without a window reaches the library only through the
// process watcher, which reports it once: audit mode keeps it for the switch.
TEST_F(AuditWatcherTest, AWindowlessProgramIsAuditedThenEndedWhenAuditModeIsSwitchedOff)
{
    const std::string hostProgram = orva_test::stageProgram(m_dir.path());
    orva_test::makeDirectory(m_dir.file("data"));
    const std::string program = orva_test::stageProgram(m_dir.file("Hidden"), "watcher_probe.exe", "hidden.exe");
    ASSERT_TRUE(m_host.start(orva_test::commandLine(hostProgram, {"init", "regBlockEvent", "regBlockReasonEvent",
                                                                  "regAuditEvent", "setBlockType|0",
                                                                  "insertClientAdData|" + program + "|0",
                                                                  "setAuditMode|1", "start", "stay"}),
                             m_dir.path()) &&
                m_host.waitForText("STAYING", kGenerous));
    // The watcher compares process lists from its second one on (see the
    // host events test): a program started before its first list goes
    // unreported, so a second one is started if the first is not heard of.
    const std::string logFile = m_dir.file("log\\orva_test_host.OrvaAdBlock.log");
    ASSERT_TRUE(orva_test::pollUntil(
        [&] { return orva_test::readFile(logFile).find("\xbd\xf8\xb3\xcc\xc1\xd0\xb1\xed") != std::string::npos; },
        kGenerous));
    orva_test::ChildProcess first, second;
    ASSERT_TRUE(first.start(program + " sleep 600000"));
    orva_test::ChildProcess* probe = &first;
    std::string audit;
    if (!m_host.waitForText("EVENT audit " + std::to_string(first.pid()) + "|", 5000, &audit)) {
        ASSERT_TRUE(second.start(program + " sleep 600000"));
        probe = &second;
        ASSERT_TRUE(m_host.waitForText("EVENT audit " + std::to_string(second.pid()) + "|", kGenerous, &audit))
            << m_host.output();
    }
    const std::string pid = std::to_string(probe->pid());
    EXPECT_EQ(audit, "EVENT audit " + pid + "|hidden.exe|" + program + "|4||" + folded(program));
    EXPECT_FALSE(probe->waitExit(kPastABlock)) << "audit mode ends nothing";
    EXPECT_FALSE(m_host.waitForText("EVENT block " + pid + "|", 0)) << m_host.output();

    ASSERT_TRUE(m_host.writeInput("setAuditMode|0\n"));
    std::string reason;
    EXPECT_TRUE(m_host.waitForText("EVENT block " + pid + "|", kGenerous)) << m_host.output();
    EXPECT_TRUE(m_host.waitForText("EVENT reason " + pid + "|", kGenerous, &reason)) << m_host.output();
    EXPECT_EQ(reason, "EVENT reason " + pid + "|hidden.exe|" + program + "|4||" + folded(program));
    EXPECT_TRUE(probe->waitExit(kGenerous)) << "ended once audit mode is off";
}

} // namespace
