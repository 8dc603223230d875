// The bounded wait for a log file's lock: the verdicts on each wait, and a
// logger whose file lock another holder keeps (as any program can, since
// the lock's name follows from the file's path): its lines still reach the
// disk, in a held file of the logger's own, only the first of them waits,
// nothing rotates meanwhile, and once the lock is free they are moved into
// the file, which says so once.
#include "logging/LogLockWait.h"

#include "LogTestSupport.h"
#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

using ::testing::HasSubstr;
using ::testing::Not;
using namespace orva_log_test;

namespace {

const DWORD kGenerous = 20000;

TEST(LogLockWaitTest, VerdictsOnAWait)
{
    struct Case {
        std::int32_t result;
        bool bypassing;
        LogLockVerdict verdict;
        bool held;
    } cases[] = {
        {0, false, LogLockVerdict::Held, true},
        {0, true, LogLockVerdict::HeldAgain, true},
        {kLogLockTimedOut, false, LogLockVerdict::Bypassed, false},
        {kLogLockTimedOut, true, LogLockVerdict::Bypassed, false},
        {ERROR_INVALID_HANDLE, false, LogLockVerdict::Unusable, false},
        {-1, true, LogLockVerdict::Unusable, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.result << " bypassing=" << c.bypassing);
        EXPECT_EQ(judgeLogLockWait(c.result, c.bypassing), c.verdict);
        EXPECT_EQ(logLockHeld(c.verdict), c.held);
    }
    EXPECT_EQ(logLockWaitFor(false), kLogLockWaitMs);
    EXPECT_EQ(logLockWaitFor(true), 0u) << "once the lock is known taken, no line waits for it";
    EXPECT_GT(kLogLockWaitMs, 0u);
    EXPECT_LE(kLogLockWaitMs, 1000u);
    EXPECT_LE(kLogStartupLockWaitMs, 1000u);
}

TEST(LogLockWaitTest, TheMutexSaysWhenTheWaitRanOut)
{
    const std::string name = "Orva_Test_Lock_" + std::to_string(GetCurrentProcessId());
    Log_Win32_Process_Mutex mine(name.c_str(), true);
    std::atomic<std::int32_t> other{-99};
    ASSERT_EQ(mine.lock(0), 0);
    std::thread([&] {
        Log_Win32_Process_Mutex theirs(name.c_str(), true);
        other = theirs.lock(0);
    }).join();
    mine.unlock();
    EXPECT_EQ(other.load(), kLogLockTimedOut);
}

// Owns a log file's named lock on a thread of its own until released, as
// another program would.
class ForeignHolder {
public:
    explicit ForeignHolder(const std::string& file)
        : m_name(log_lock_name(file)), m_release(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
          m_holding(CreateEventA(nullptr, TRUE, FALSE, nullptr))
    {
        m_thread = std::thread([this] {
            UniqueHandle mutex(CreateMutexA(nullptr, FALSE, m_name.c_str()));
            WaitForSingleObject(mutex.get(), INFINITE);
            SetEvent(m_holding.get());
            WaitForSingleObject(m_release.get(), INFINITE);
            ReleaseMutex(mutex.get());
        });
        WaitForSingleObject(m_holding.get(), kGenerous);
    }
    ~ForeignHolder() { release(); }
    void release()
    {
        SetEvent(m_release.get());
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::string m_name;
    UniqueHandle m_release, m_holding;
    std::thread m_thread;
};

// "日志文件锁已空闲：此前它被另一程序占用，有" ... "行未等锁写入"
const std::string kFreeAgainStart = "\xc8\xd5\xd6\xbe\xce\xc4\xbc\xfe\xcb\xf8\xd2\xd1\xbf\xd5\xcf\xd0";
const std::string kFreeAgainEnd = "\xd0\xd0\xce\xb4\xb5\xc8\xcb\xf8\xd0\xb4\xc8\xeb";

// Runs write on a thread of its own; true when it ended within the deadline.
// A write that never ends is let go by releasing the holder, so the test
// fails instead of hanging.
bool endsWhileHeld(ForeignHolder& holder, const std::function<void()>& write)
{
    std::atomic<bool> done{false};
    std::thread writer([&] {
        write();
        done = true;
    });
    const bool ended = orva_test::pollUntil([&] { return done.load(); }, kGenerous);
    if (!ended)
        holder.release();
    writer.join();
    return ended;
}

TEST(LogLockWaitTest, LinesGoOutPastAForeignHoldAndTheFileSaysWhenItEnds)
{
    orva_test::TempDir dir("orva-loglockwait");
    const std::string file = dir.file("held.log");
    Log_Cfg_Default cfg = testConfig(file, 0, 0);
    cfg.set_head(false);
    Counting_Logger logger;
    ASSERT_EQ(logger.open(&static_cast<const Log_Cfg_Default&>(cfg), nullptr, 0), 0);
    logger.log_msg(8, "before the hold");
    auto* lock = static_cast<CountingMutex*>(logger.lock_object());
    const int waitsBefore = lock->waits();

    ForeignHolder holder(file);
    const int threads = 4, perThread = 50;
    EXPECT_TRUE(endsWhileHeld(holder, [&] {
        std::vector<std::thread> writers;
        for (int t = 0; t < threads; ++t)
            writers.emplace_back([&, t] {
                for (int n = 0; n < perThread; ++n)
                    log_flushed(&logger, LOG_LEVEL_INF, "held T%d N%d", t, n);
            });
        for (std::thread& w : writers)
            w.join();
    })) << "a line waited for the lock for as long as it was held";
    EXPECT_EQ(lock->waits() - waitsBefore, 1) << "only the first line of the hold waits for it";
    const std::string held = log_held_file_name(file, GetCurrentProcessId());
    const std::string during = orva_test::readFile(held);
    for (int t = 0; t < threads; ++t)
        for (int n = 0; n < perThread; ++n)
            ASSERT_THAT(during, HasSubstr(" held T" + std::to_string(t) + " N" + std::to_string(n) + "\r\n"))
                << "every line is on disk while the lock is held, in the logger's own held file";
    EXPECT_THAT(orva_test::readFile(file), Not(HasSubstr(" held T"))) << "the log itself is not written without the lock";
    EXPECT_THAT(during, Not(HasSubstr(kFreeAgainStart)));

    holder.release();
    log_flushed(&logger, LOG_LEVEL_INF, "after the hold");
    const std::vector<std::string> lines = fileLines(file);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_THAT(lines[lines.size() - 2], HasSubstr("[WAN]"));
    EXPECT_THAT(lines[lines.size() - 2],
                HasSubstr(kFreeAgainStart + "\xa3\xba\xb4\xcb\xc7\xb0\xcb\xfc\xb1\xbb\xc1\xed\xd2\xbb\xb3\xcc\xd0\xf2"
                                            "\xd5\xbc\xd3\xc3\xa3\xac\xd3\xd0" +
                          std::to_string(threads * perThread) + kFreeAgainEnd + held))
        << "said once the lock is free again, with the count of lines written without it and where";
    EXPECT_THAT(lines.back(), HasSubstr(" after the hold"));
    EXPECT_FALSE(orva_test::fileExists(held)) << "its lines were moved into the log";
    std::vector<int> next(threads, 0);
    for (const std::string& line : lines) {
        int t = 0, n = 0;
        const std::string::size_type at = line.find(" held T");
        if (at == std::string::npos)
            continue;
        ASSERT_EQ(std::sscanf(line.c_str() + at, " held T%d N%d", &t, &n), 2) << line;
        ASSERT_TRUE(t >= 0 && t < threads) << line;
        EXPECT_EQ(n, next[t]++) << "each thread's lines whole and in their order: " << line;
    }
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(next[t], perThread);
    log_flushed(&logger, LOG_LEVEL_INF, "later");
    const std::string all = orva_test::readFile(file);
    EXPECT_EQ(all.find(kFreeAgainStart), all.rfind(kFreeAgainStart)) << "said once";
    EXPECT_EQ(lock->waits() - waitsBefore, 2) << "lines wait their turn again";
}

TEST(LogLockWaitTest, NothingRotatesWithoutTheLock)
{
    orva_test::TempDir dir("orva-loglockrotate");
    const std::string file = dir.file("small.log");
    Log_Cfg_Default cfg = testConfig(file, 0, 0);
    cfg.set_head(false);
    cfg.set_maxsize(256);
    cfg.set_maxcount(0);
    auto logger = openLogger(cfg);
    ASSERT_TRUE(logger);
    ForeignHolder holder(file);
    EXPECT_TRUE(endsWhileHeld(holder, [&] {
        for (int n = 0; n < 20; ++n)
            log_flushed(logger.get(), LOG_LEVEL_INF, "line N%02d of some length", n);
    }));
    EXPECT_EQ(orva_test::listFolder(dir.path()).size(), 2u)
        << "another instance may be writing the file: it is rotated only under the lock (beside it: the held file)";
    holder.release();
    log_flushed(logger.get(), LOG_LEVEL_INF, "after");
    EXPECT_GT(orva_test::listFolder(dir.path()).size(), 1u) << "and rotates once the lock is back";
}

// The held file is written in the log's own mode and moved through the
// log's stream: a text-mode line break must not come out doubled, and a
// Ctrl-Z byte (which a window title may hold) must not end the move.
TEST(LogLockWaitTest, HeldLinesMoveIntoTheLogByteForByte)
{
    orva_test::TempDir dir("orva-loghelded");
    struct Case {
        std::int32_t logMode;
        const char* held;
        const char* expected;
        std::uint32_t lines;
    } cases[] = {
        {0, "one\r\ntwo \x1a three\r\n", "one\r\ntwo \x1a three\r\n", 2},
        {0, "whole\r\ncut sh", "whole\r\ncut sh", 1},
        {1, "raw\nbytes\r\n", "raw\nbytes\r\n", 2},
        {0, "", "", 0},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index);
        const std::string log = dir.file("case" + std::to_string(index++) + ".log");
        const std::string held = log_held_file_name(log, 42);
        ASSERT_TRUE(orva_test::writeFile(held, c.held));
        Log_File_Output out;
        ASSERT_EQ(out.open(log.c_str(), nullptr, c.logMode, 0), 0);
        std::uint32_t lines = 99;
        EXPECT_TRUE(move_held_lines(held, out, log_text_mode(c.logMode), lines));
        out.close();
        EXPECT_EQ(orva_test::readFile(log), c.expected);
        EXPECT_EQ(lines, c.lines);
    }
    std::uint32_t lines = 0;
    Log_File_Output out;
    EXPECT_FALSE(move_held_lines(dir.file("none.held"), out, true, lines)) << "no held file, nothing moved";
    EXPECT_EQ(log_held_mode(2), 0) << "a log opened to be emptied still keeps its held lines";
    EXPECT_EQ(log_held_mode(3), 1);
}

// An instance that ended while the lock was taken leaves its held file; a
// logger of a later process with the same id (ids are reused quickly) moves
// those lines into the log when it opens it.
TEST(LogLockWaitTest, AHeldFileLeftBehindIsMovedInAtOpen)
{
    orva_test::TempDir dir("orva-logheldleft");
    const std::string file = dir.file("left.log");
    const std::string held = log_held_file_name(file, GetCurrentProcessId());
    ASSERT_TRUE(orva_test::writeFile(held, "left line one\r\nleft line two\r\n"));
    Log_Cfg_Default cfg = testConfig(file, 0, 0);
    cfg.set_head(false);
    auto logger = openLogger(cfg);
    ASSERT_TRUE(logger);
    const std::vector<std::string> lines = fileLines(file);
    ASSERT_EQ(lines.size(), 3u) << orva_test::readFile(file);
    EXPECT_EQ(lines[0], "left line one");
    EXPECT_EQ(lines[1], "left line two");
    EXPECT_THAT(lines[2], HasSubstr(kFreeAgainStart));
    EXPECT_THAT(lines[2], HasSubstr("2" + kFreeAgainEnd + held));
    EXPECT_FALSE(orva_test::fileExists(held));
}

} // namespace
