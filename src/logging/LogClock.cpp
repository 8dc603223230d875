/*
 * Supplies the time for log stamps in three steps: two replaceable readings give wall seconds and
 * counter milliseconds, line_clock merges them into one reading, and format_stamp turns that into
 * local-time text. The readings sit in process-wide atomic pointers, so a replacement reaches
 * every later call made through them.
 */
#include "logging/LogClock.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <ctime>

namespace {

std::int64_t system_wall_seconds() { return static_cast<std::int64_t>(_time64(nullptr)); }
std::uint32_t system_tick_count() { return static_cast<std::uint32_t>(GetTickCount()); }

// Neither pointer is ever null, since set_log_clock stores the system function in place of a null
// member; the readers call through without a check.
std::atomic<std::int64_t (*)()> g_wall_seconds{&system_wall_seconds};
std::atomic<std::uint32_t (*)()> g_tick_count{&system_tick_count};

} // namespace

Log_Clock set_log_clock(const Log_Clock& clock)
{
    Log_Clock previous;
    previous.wall_seconds = g_wall_seconds.exchange(clock.wall_seconds ? clock.wall_seconds : &system_wall_seconds);
    previous.tick_count = g_tick_count.exchange(clock.tick_count ? clock.tick_count : &system_tick_count);
    return previous;
}

std::int64_t log_wall_seconds() { return g_wall_seconds.load()(); }
std::uint32_t log_tick_count() { return g_tick_count.load()(); }

Log_Clock_Reading line_clock(std::int64_t now, std::uint32_t tick, std::int64_t start_time,
                             std::uint32_t start_tick)
{
    Log_Clock_Reading reading;
    // Unsigned subtraction survives a wrap of the counter: start_tick 4294967000 and tick 704 give
    // elapsed 1000, one second and 0 milliseconds after the base.
    if (now >= start_time && start_tick != 0) {
        // The counter wraps every cycle; whole cycles come from the wall clock.
        const std::uint32_t elapsed = tick - start_tick;
        const std::int64_t periods = (now - start_time) / kTickCycleSeconds;
        reading.seconds = start_time + periods * kTickCycleSeconds + elapsed / 1000;
        reading.milliseconds = elapsed % 1000;
    } else {
        reading.seconds = now;
        reading.milliseconds = tick % 1000;
    }
    return reading;
}

char* format_stamp(char* out, std::size_t size, const Log_Clock_Reading& reading, bool file_form,
                   bool short_form)
{
    if (!out || size == 0)
        return out;
    out[0] = '\0';
    const __time64_t seconds = static_cast<__time64_t>(reading.seconds);
    struct tm local = {};
    if (_localtime64_s(&local, &seconds) != 0)
        return out;
    const char* pattern = file_form ? "%Y-%m-%d_%H-%M-%S" : short_form ? "%H:%M:%S" : "%y/%m/%d-%H:%M:%S";
    const std::size_t length = std::strftime(out, size, pattern, &local);
    // strftime returns 0 when the text does not fit and leaves the buffer's contents undefined, so
    // it is terminated again.
    if (length == 0) {
        out[0] = '\0';
        return out;
    }
    if (!file_form)
        std::snprintf(out + length, size - length, " %03u", static_cast<unsigned>(reading.milliseconds % 1000));
    return out;
}
