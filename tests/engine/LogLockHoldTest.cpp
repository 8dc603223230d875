// A program that holds the log file's lock (its name follows from the
// file's path) holds up neither the library's judging threads nor its stop:
// with the lock held for as long as the test runs, a black-listed program
// is still ended, its lines still reach the file, and OrvaStop(5000)
// succeeds; once the lock is free they are in the file, and it says so.
#include "logging/LogImpl.h"

#include "TestSupport.h"
#include "WindowFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::Contains;
using ::testing::HasSubstr;
using orva_test::WindowFixture;

namespace {

const DWORD kGenerous = 30000;
// "窗口关闭失败，准备关闭进程:"
const char kEndingProcess[] =
    "\xb4\xb0\xbf\xda\xb9\xd8\xb1\xd5\xca\xa7\xb0\xdc\xa3\xac\xd7\xbc\xb1\xb8\xb9\xd8\xb1\xd5\xbd\xf8\xb3\xcc:";
// "日志文件锁已空闲"
const char kFreeAgain[] = "\xc8\xd5\xd6\xbe\xce\xc4\xbc\xfe\xcb\xf8\xd2\xd1\xbf\xd5\xcf\xd0";

class LogLockHoldTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(orva_test::makeDirectory(m_dir.file("data"))); }

    // A fixture process that owns the named lock of the host's log file.
    void holdLogLock(const std::string& host)
    {
        ASSERT_TRUE(orva_test::makeDirectory(m_dir.file("log")));
        const std::string log = m_dir.file("log\\" + host + ".OrvaAdBlock.log");
        ASSERT_TRUE(m_holder.start({}));
        ASSERT_TRUE(m_holder.command("holdmutex " + log_lock_name(log))) << m_holder.output();
        m_log = log;
    }

    std::string stagedFixture(const std::string& folder, const std::string& name)
    {
        return orva_test::stageProgram(m_dir.file(folder), "orva_window_fixture.exe", name);
    }

    orva_test::TempDir m_dir{"orva-loghold"};
    WindowFixture m_holder;
    std::string m_log;
};

TEST_F(LogLockHoldTest, ABlackListedProgramIsEndedWhileTheLockIsHeld)
{
    const std::string host = orva_test::stageProgram(m_dir.path());
    const std::string toolbar = stagedFixture("Toolbar", "Toolbar.exe");
    holdLogLock("orva_test_host");
    orva_test::ChildProcess hostProcess;
    ASSERT_TRUE(hostProcess.start(orva_test::commandLine(host, {"init", "regBlockEvent", "setBlockType|0",
                                                                "insertClientAdData|" + toolbar + "|0", "start",
                                                                "stay"}),
                                  m_dir.path()));
    ASSERT_TRUE(hostProcess.waitForText("STAYING", kGenerous)) << hostProcess.output();

    WindowFixture blocked;
    ASSERT_TRUE(blocked.launch({"window:A,onclose=ignore"}, toolbar));
    EXPECT_TRUE(hostProcess.waitForText("EVENT block " + std::to_string(blocked.pid()) + "|", kGenerous))
        << hostProcess.output();
    EXPECT_TRUE(blocked.process().waitExit(kGenerous)) << "ended while the log's lock is held";
    EXPECT_TRUE(m_holder.process().running()) << "and still held";
    const std::string ending = kEndingProcess + std::to_string(blocked.pid());
    EXPECT_THAT(orva_test::readFile(log_held_file_name(m_log, hostProcess.pid())), HasSubstr(ending))
        << "its lines reach the disk without the lock, in the host's own file beside the log";

    ASSERT_TRUE(m_holder.command("releasemutex " + log_lock_name(m_log)));
    // The next line the library writes finds the lock free again.
    WindowFixture next;
    ASSERT_TRUE(next.start({"window:N"}));
    EXPECT_TRUE(orva_test::pollUntil(
        [&] { return orva_test::readFile(m_log).find(kFreeAgain) != std::string::npos; }, kGenerous))
        << orva_test::readFile(m_log);
    EXPECT_THAT(orva_test::readFile(m_log), HasSubstr(ending)) << "and are moved into the log";
}

TEST_F(LogLockHoldTest, StopSucceedsWhileTheLockIsHeld)
{
    const std::string host = orva_test::stageProgram(m_dir.path(), "orva_c_host.exe");
    holdLogLock("orva_c_host");
    WindowFixture corner;
    ASSERT_TRUE(corner.start({"window:K,x=980,y=824,w=300,h=200"}));
    orva_test::ChildProcess hostProcess;
    ASSERT_TRUE(hostProcess.start(orva_test::commandLine(host, {"load", "init", "setBlockType|0", "regSuspectEvent",
                                                                "regBlockEvent", "start", "waitEvent|30000",
                                                                "stop|5000", "free"}),
                                  m_dir.path()));
    DWORD code = 99;
    ASSERT_TRUE(hostProcess.waitExit(120000, &code)) << hostProcess.output();
    EXPECT_EQ(code, 0u) << hostProcess.output();
    EXPECT_THAT(hostProcess.lines(), Contains("waited=1")) << "the corner pop-up was reported while the lock is held";
    EXPECT_THAT(hostProcess.lines(), Contains("stop=0")) << hostProcess.output();
    EXPECT_TRUE(m_holder.process().running());
}

} // namespace
