// A host that loads the DLL, registers both events, hands over its rules and
// starts monitoring; the events cross the DLL boundary with their arguments.
#include "TestSupport.h"
#include "WindowFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using orva_test::WindowFixture;
using orva_test::fixtureEncode;

namespace {

const DWORD kGenerous = 30000;

class HostEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_hostProgram = orva_test::stageProgram(m_dir.path());
        orva_test::makeDirectory(m_dir.file("data"));
    }

    std::string stagedFixture(const std::string& folder, const std::string& name)
    {
        return orva_test::stageProgram(m_dir.file(folder), "orva_window_fixture.exe", name);
    }

    bool startHost(const std::vector<std::string>& ops)
    {
        return m_host.start(orva_test::commandLine(m_hostProgram, ops), m_dir.path()) &&
               m_host.waitForText("STAYING", kGenerous);
    }

    orva_test::TempDir m_dir{"orva-host"};
    std::string m_hostProgram;
    orva_test::ChildProcess m_host;
};

TEST_F(HostEventsTest, BlockAndSuspectEventsReachTheHost)
{
    const std::string toolbar = stagedFixture("Toolbar", "Toolbar.exe");
    // A white-listed name counts where ordinary users cannot put a program.
    orva_test::TempDir system("orva-host", orva_test::windowsDirectory());
    const std::string exempt = orva_test::stageProgram(system.path(), "orva_window_fixture.exe", "exempt.exe");
    ASSERT_TRUE(startHost({"init", "regBlockEvent", "regSuspectEvent", "setBlockType|0",
                           "insertClientAdData|" + toolbar + "|0", "insertAdWhiteData|Exempt.exe|0",
                           "setSuspectedRules|0|Special Offer", "start", "stay"}));

    // Started first, judged first: white-listed, so no event ever names it.
    WindowFixture spared;
    ASSERT_TRUE(spared.start({"window:K,x=980,y=824,w=300,h=200"}, exempt));
    WindowFixture blocked;
    ASSERT_TRUE(blocked.launch({"window:A,onclose=ignore"}, toolbar));
    WindowFixture offer;
    ASSERT_TRUE(offer.start({"window:T,title=" + fixtureEncode("SPECIAL OFFER inside")}));

    const std::string block = "EVENT block " + std::to_string(blocked.pid()) + "|Toolbar.exe|" + toolbar;
    EXPECT_TRUE(m_host.waitForText(block, kGenerous)) << m_host.output();
    EXPECT_TRUE(blocked.process().waitExit(kGenerous)) << "the black-listed program is gone";
    const std::string suspect = "EVENT suspect " + orva_test::handleText(offer.window("T")) + "|0|Special Offer";
    EXPECT_TRUE(m_host.waitForText(suspect, kGenerous)) << m_host.output();

    // Whole event heads: Wine's small process ids are often the tail of
    // another's ("44|" inside "2044|").
    EXPECT_FALSE(m_host.waitForText("EVENT block " + std::to_string(spared.pid()) + "|", 0)) << m_host.output();
    EXPECT_FALSE(m_host.waitForText("EVENT suspect " + orva_test::handleText(spared.window("K")) + "|", 0))
        << m_host.output();
    EXPECT_TRUE(spared.process().running());
}

TEST_F(HostEventsTest, AnUnregisteredEventIsNotRaised)
{
    ASSERT_TRUE(startHost({"init", "regBlockEvent", "regSuspectEvent", "unregSuspectEvent", "setBlockType|0", "start",
                           "stay"}));
    WindowFixture corner;
    ASSERT_TRUE(corner.start({"window:K,x=980,y=824,w=300,h=200"}));
    // The match is logged ("右下角窗口匹配到疑似广告弹窗"), but no event is raised.
    const std::string logFile = m_dir.file("log\\orva_test_host.OrvaAdBlock.log");
    EXPECT_TRUE(orva_test::pollUntil(
        [&] {
            return orva_test::readFile(logFile).find("\xd3\xd2\xcf\xc2\xbd\xc7\xb4\xb0\xbf\xda\xc6\xa5\xc5\xe4") !=
                   std::string::npos;
        },
        kGenerous));
    EXPECT_FALSE(m_host.waitForText("EVENT suspect", 0)) << m_host.output();
}

TEST_F(HostEventsTest, AWindowlessBlackListedProgramIsEndedOnceItStarts)
{
    const std::string hidden = m_dir.file("Hidden");
    const std::string program = orva_test::stageProgram(hidden, "watcher_probe.exe", "hidden.exe");
    const std::string other = m_dir.file("Other");
    const std::string innocent = orva_test::stageProgram(other, "watcher_probe.exe", "innocent.exe");
    ASSERT_TRUE(startHost({"init", "regBlockEvent", "setBlockType|0", "insertClientAdData|" + program + "|0",
                           "start", "stay"}));
    // Processes are reported from the second process list on; the watcher
    // says how it watches ("...改为每秒比较一次进程列表") just before taking the
    // first. A program that started before that list is part of it, so if the
    // first program goes unreported for a while, a second one must be.
    const std::string logFile = m_dir.file("log\\orva_test_host.OrvaAdBlock.log");
    ASSERT_TRUE(orva_test::pollUntil(
        [&] { return orva_test::readFile(logFile).find("\xbd\xf8\xb3\xcc\xc1\xd0\xb1\xed") != std::string::npos; },
        kGenerous));
    // Whoever starts a program chooses its command line: a first quoted part
    // that names another program changes nothing, either way.
    ASSERT_EQ((program + innocent).find(' '), std::string::npos) << "the program's own path would come first, quoted";
    orva_test::ChildProcess naming;
    ASSERT_TRUE(naming.start(innocent + " sleep 600000 \"" + program + "\""));
    const std::string decoyed = program + " sleep 600000 \"C:\\Program Files\\Allowed\\allowed.exe\"";
    orva_test::ChildProcess first, second;
    ASSERT_TRUE(first.start(decoyed));
    orva_test::ChildProcess* probe = &first;
    std::string line;
    if (!m_host.waitForText("EVENT block " + std::to_string(first.pid()) + "|", 5000, &line)) {
        ASSERT_TRUE(second.start(decoyed));
        probe = &second;
        ASSERT_TRUE(m_host.waitForText("EVENT block " + std::to_string(second.pid()) + "|", kGenerous, &line))
            << m_host.output();
    }
    EXPECT_TRUE(probe->waitExit(kGenerous)) << "ended without ever showing a window";
    EXPECT_EQ(line, "EVENT block " + std::to_string(probe->pid()) + "|hidden.exe|" + program);
    EXPECT_TRUE(naming.running()) << "a program is not ended for the path it quotes";
    EXPECT_FALSE(m_host.waitForText("EVENT block " + std::to_string(naming.pid()) + "|", 0)) << m_host.output();
}

// A pop-up whose thread has stopped answering before the library first
// sees it: its title is still read, and matched.
TEST_F(HostEventsTest, AHungPopUpIsReportedByItsTitle)
{
    WindowFixture hung;
    ASSERT_TRUE(hung.start({"window:H,thread=own,x=500,y=400,w=300,h=300,title=" + fixtureEncode("Ad Window hung")}));
    ASSERT_TRUE(hung.command("hang H"));
    ASSERT_TRUE(startHost({"init", "regSuspectEvent", "setBlockType|0", "setSuspectedRules|0|Ad Window", "start",
                           "stay"}));
    const std::string suspect = "EVENT suspect " + orva_test::handleText(hung.window("H")) + "|0|Ad Window";
    EXPECT_TRUE(m_host.waitForText(suspect, kGenerous)) << m_host.output();
    EXPECT_TRUE(hung.command("wake H"));
}

} // namespace
