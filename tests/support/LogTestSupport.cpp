/*
 * Lets the logger tests fix the time, open a logger and compare its file with text built here. The
 * clock values are process-wide, because the logger calls plain functions that carry no object;
 * ManualClock writes them and swaps those functions in and out. Expected text is built with plain
 * line feeds and goes through onDisk when raw file bytes are compared, while fileLines takes the
 * other way and splits the file.
 */
#include "LogTestSupport.h"

#include "TestSupport.h"

#include <atomic>
#include <cstdio>
#include <ctime>

namespace orva_log_test {

namespace {

// Shared by all ManualClock objects, so two alive at once would move each other's time. Atomic
// because threads may log while a test sets them.
std::atomic<std::int64_t> g_seconds{0};
std::atomic<std::uint32_t> g_tick{0};
std::atomic<std::uint32_t> g_tickStep{0};

std::int64_t manualSeconds() { return g_seconds.load(); }
// Returns the tick before the step: from 100 with step 5, readings give 100, 105, 110.
std::uint32_t manualTick() { return g_tick.fetch_add(g_tickStep.load()); }

} // namespace

// The values are set first, so the logger never reads stale ones through the new clock.
ManualClock::ManualClock(std::int64_t seconds, std::uint32_t tick)
{
    set(seconds, tick);
    m_previous = set_log_clock(Log_Clock{&manualSeconds, &manualTick});
}

ManualClock::~ManualClock()
{
    set_log_clock(m_previous);
    // A step left behind would make the next test's clock move by itself.
    g_tickStep.store(0);
}

void ManualClock::set(std::int64_t seconds, std::uint32_t tick)
{
    g_seconds.store(seconds);
    g_tick.store(tick);
}

void ManualClock::setSeconds(std::int64_t seconds) { g_seconds.store(seconds); }
void ManualClock::setTick(std::uint32_t tick) { g_tick.store(tick); }
void ManualClock::setTickStep(std::uint32_t step) { g_tickStep.store(step); }
std::int64_t ManualClock::seconds() const { return g_seconds.load(); }
// Looks without advancing, unlike a reading by the logger.
std::uint32_t ManualClock::tick() const { return g_tick.load(); }

std::int64_t localSeconds(int year, int month, int day, int hour, int minute, int second)
{
    // The structure counts years from 1900 and months from 0, so February 2022 is stored as 122
    // and 1.
    struct tm local = {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // Lets the runtime decide whether daylight saving time applies on that date.
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(_mktime64(&local));
}

std::int64_t exampleSeconds() { return localSeconds(2022, 2, 15, 9, 30, 12); }

Log_Cfg_Default testConfig(const std::string& file, std::int64_t startTime, std::uint32_t startTick)
{
    Log_Cfg_Default cfg(file, "Test Log", 0);
    cfg.set_level(-1);
    cfg.set_start_time(startTime);
    cfg.set_start_tick(startTick);
    return cfg;
}

std::unique_ptr<Log_Impl> openLogger(const Log_Cfg_Default& cfg)
{
    std::unique_ptr<Log_Impl> logger(new Log_Impl());
    if (logger->open(&cfg, nullptr, 0) != 0)
        return nullptr;
    return logger;
}

std::vector<std::string> fileLines(const std::string& path)
{
    const std::string bytes = orva_test::readFile(path);
    std::vector<std::string> lines;
    std::string::size_type begin = 0;
    while (begin < bytes.size()) {
        // "a\r\n\r\nb" gives "a", "" and "b"; a break at the very end adds no empty line.
        const std::string::size_type end = bytes.find("\r\n", begin);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(begin));
            break;
        }
        lines.push_back(bytes.substr(begin, end - begin));
        begin = end + 2;
    }
    return lines;
}

std::string processThreadPieces()
{
    char text[64];
    // Pads to at least four hexadecimal digits: process 26 shows as [Px001a], longer numbers stay
    // whole.
    std::snprintf(text, sizeof text, "[Px%04lx][Tx%04lx]", GetCurrentProcessId(), GetCurrentThreadId());
    return text;
}

std::string headBanner(const std::string& title, bool created, const std::string& stamp,
                       const std::string& application, const std::string& version)
{
    const std::string rule(61, '=');
    char pid[64];
    std::snprintf(pid, sizeof pid, "PID: %lu (0x%04lx) Version: ", GetCurrentProcessId(), GetCurrentProcessId());
    return rule + "\n\tLumenor log file\n\tSubject:\t" + title + "\n\t" + (created ? "Created" : "Continued") +
           "-Time:\t" + stamp + "\n\tApplication:\t" + application + "\n\t" + pid + version + "\n" + rule + "\n";
}

std::string tailBanner(const std::string& title, bool end, const std::string& stamp)
{
    const std::string rule(61, '=');
    char pid[64];
    std::snprintf(pid, sizeof pid, "PID: %lu (0x%04lx)", GetCurrentProcessId(), GetCurrentProcessId());
    return rule + "\n\t" + title + " " + (end ? "End" : "Continue") + "-Time: " + stamp + "\n\t" + pid + "\n" +
           rule + "\n";
}

std::string onDisk(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

} // namespace orva_log_test
