// Shared pieces of the file logger's tests: a clock set by hand, a lock
// that counts its use, and loggers on files of a temporary folder.
#ifndef ORVA_TESTS_LOGTESTSUPPORT_H
#define ORVA_TESTS_LOGTESTSUPPORT_H

#include "logging/LogWriter.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orva_log_test {

// Installs a wall clock and a tick counter that move only when told, or,
// with a tick step, a counter that moves on by the step at every reading,
// for its lifetime.
class ManualClock {
public:
    ManualClock(std::int64_t seconds, std::uint32_t tick);
    ~ManualClock();
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;
    void set(std::int64_t seconds, std::uint32_t tick);
    void setSeconds(std::int64_t seconds);
    void setTick(std::uint32_t tick);
    void setTickStep(std::uint32_t step);
    std::int64_t seconds() const;
    std::uint32_t tick() const;

private:
    Log_Clock m_previous;
};

// The logger's lock, counting how often it is taken and how often a lock
// asked to wait for it at all.
class CountingMutex final : public Log_Mutex {
public:
    CountingMutex(const char* name, bool open_now) : m_mutex(name, open_now) {}
    std::int32_t open(const char* name) override { return m_mutex.open(name); }
    std::int32_t close() override { return m_mutex.close(); }
    std::int32_t lock(std::uint32_t timeout) override
    {
        ++m_locks;
        if (timeout != 0)
            ++m_waits;
        return m_mutex.lock(timeout);
    }
    std::int32_t unlock() override { return m_mutex.unlock(); }
    const char* name() const override { return m_mutex.name(); }
    int locks() const { return m_locks.load(); }
    int waits() const { return m_waits.load(); }

private:
    Log_Win32_Process_Mutex m_mutex;
    std::atomic<int> m_locks{0};
    std::atomic<int> m_waits{0};
};

typedef Log_Impl_T<Log_File_Output, CountingMutex, Log_Cfg_Default> Counting_Logger;

// Seconds since 1970 of a local time.
std::int64_t localSeconds(int year, int month, int day, int hour, int minute, int second);

// 2022-02-15 09:30:12 local time, the moment of the examples.
std::int64_t exampleSeconds();

// A configuration for a test logger: everything written, style 255, the
// line clock's base at the given moment and tick.
Log_Cfg_Default testConfig(const std::string& file, std::int64_t startTime, std::uint32_t startTick);

// Opens a logger on cfg; null when the file did not open.
std::unique_ptr<Log_Impl> openLogger(const Log_Cfg_Default& cfg);

// The file's lines, split at "\r\n" (text mode), without the breaks.
std::vector<std::string> fileLines(const std::string& path);

// The prefix of a line of this process and thread: [Px....][Tx....]
std::string processThreadPieces();

// Expected banners (text mode turns each "\n" into "\r\n" on disk).
std::string headBanner(const std::string& title, bool created, const std::string& stamp,
                       const std::string& application, const std::string& version);
std::string tailBanner(const std::string& title, bool end, const std::string& stamp);
std::string onDisk(const std::string& text); // "\n" -> "\r\n"

} // namespace orva_log_test

#endif
