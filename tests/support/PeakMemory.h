#pragma once
// This process's resident memory and its peak, from /proc (Linux), for the
// tests and benches that hold a reader to a memory bound.

#include <QByteArray>
#include <QFile>
#include <functional>

namespace PeakMemory {

// A figure of /proc/self/status ("VmRSS", "VmHWM") in MB; -1 without /proc.
inline double StatusMb(const char* Field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(Field) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// Starts the peak over at the memory held now; false when the system
// does not allow it.
inline bool ResetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// Whether this build holds memory of its own beside the program's:
// AddressSanitizer keeps freed blocks in a quarantine and red zones around
// every block, so the resident memory no longer tells what the code kept.
constexpr bool kSanitizerHoldsMemory =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

// How far the peak rose above the memory held before Work ran, in MB; -1
// when it cannot be measured here (or means nothing, as in a sanitizer build).
inline double PeakGrowthMb(const std::function<void()>& Work)
{
    if (kSanitizerHoldsMemory || !ResetPeak()) {
        Work();
        return -1;
    }
    const double before = StatusMb("VmRSS");
    Work();
    const double peak = StatusMb("VmHWM");
    return before < 0 || peak < 0 ? -1 : peak - before;
}

} // namespace PeakMemory
