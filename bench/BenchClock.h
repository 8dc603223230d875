// Clocks the benchmarks read: a monotonic millisecond clock and processor
// times in milliseconds.
#ifndef ORVA_BENCH_BENCHCLOCK_H
#define ORVA_BENCH_BENCHCLOCK_H

#include <windows.h>

inline double nowMs()
{
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

inline double fileTimeMs(const FILETIME& t)
{
    return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) /
           10000.0;
}

#endif
