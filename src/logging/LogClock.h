// The wall clock and the tick counter behind one seam, and the line clock
// that stamps log lines, banners and backup names. Tests replace the two
// readings to drive the clock without waiting.
#ifndef ORVA_LOGGING_LOGCLOCK_H
#define ORVA_LOGGING_LOGCLOCK_H

#include <cstddef>
#include <cstdint>

struct Log_Clock {
    std::int64_t (*wall_seconds)(); // seconds since 1970
    std::uint32_t (*tick_count)();  // milliseconds since system start
};

// Replaces the clock readings (a null member restores the system's) and
// returns the previous pair.
Log_Clock set_log_clock(const Log_Clock& clock);
std::int64_t log_wall_seconds();
std::uint32_t log_tick_count();

// One reading of the line clock.
struct Log_Clock_Reading {
    std::int64_t seconds;
    std::uint32_t milliseconds;
};

// Length in seconds of one full cycle of the 32-bit millisecond counter.
const std::int64_t kTickCycleSeconds = 4294967;

// The line clock follows the tick counter from its base (start time and the
// tick count read with it) so that lines within one second get increasing
// milliseconds; before the base, or without one, it is the wall clock with
// the counter's milliseconds.
Log_Clock_Reading line_clock(std::int64_t now, std::uint32_t tick, std::int64_t start_time,
                             std::uint32_t start_tick);

// Size of the buffer a stamp is built in.
const std::size_t kLogStampSize = 128;

// Writes the stamp of a reading in local time: the file-name form
// 2022-02-15_09-30-12, the short form 09:30:12 345 or the long form
// 22/02/15-09:30:12 345. Always terminated; empty when the time cannot be
// converted.
char* format_stamp(char* out, std::size_t size, const Log_Clock_Reading& reading, bool file_form,
                   bool short_form);

#endif
