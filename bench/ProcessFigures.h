#pragma once
// What a bench step costs its own process: peak resident memory, processor
// time, and the one-line figure the benches print.
#include <QString>
#include <cstdio>
#include <sys/resource.h>

namespace ProcessFigures {

inline double PeakResidentMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

// Processor time used so far (user and system), in ms: on a machine that
// others share it says more than the clock.
inline double CpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

inline void Print(const QString& name, double value, const char* unit)
{
    std::printf("%s %.1f %s\n", qPrintable(name), value, unit);
    std::fflush(stdout);
}

} // namespace ProcessFigures
