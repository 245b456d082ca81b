// Monotonic time in nanoseconds: every deadline of the simulator is an absolute point on this clock.
#pragma once

#include <cstdint>
#include <ctime>

using Nanos = int64_t;

inline constexpr Nanos kNanosPerMilli = 1000000;
inline constexpr Nanos kNanosPerSecond = 1000000000;

inline Nanos MonotonicNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<Nanos>(ts.tv_sec) * kNanosPerSecond + ts.tv_nsec;
}

inline timespec ToTimespec(Nanos ns) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ns / kNanosPerSecond);
    ts.tv_nsec = static_cast<long>(ns % kNanosPerSecond);
    return ts;
}
