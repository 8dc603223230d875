// The portable timing of the benchmarks that also build natively: a steady
// clock read in milliseconds and the median of a run's figures.
#ifndef ORVA_BENCH_BENCHTIMING_H
#define ORVA_BENCH_BENCHTIMING_H

#include <algorithm>
#include <chrono>
#include <vector>

typedef std::chrono::steady_clock Clock;

inline double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

#endif
