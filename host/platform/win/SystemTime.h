#pragma once

// The clock and thread helpers the framework's trace and timing code use: a high-resolution
// counter (steady nanoseconds, so its frequency is 1e9), the local time with milliseconds, and the
// kernel's id of the calling thread.

#include <cstdint>

#include "platform/OleAuto.h"

namespace platform::win {

inline constexpr int64_t kCounterFrequency = 1000000000;

// Nanoseconds on the steady clock: never goes back, not related to the calendar.
HALQ_PLATFORM_API int64_t QueryCounter();
HALQ_PLATFORM_API int64_t CounterFrequency();

struct LocalTime {
    int32_t year;        // e.g. 2019
    int32_t month;       // 1 to 12
    int32_t dayOfWeek;   // 0 (Sunday) to 6
    int32_t day;         // 1 to 31
    int32_t hour;        // 0 to 23
    int32_t minute;      // 0 to 59
    int32_t second;      // 0 to 60 (a leap second)
    int32_t millisecond; // 0 to 999
};

// The calendar time now in the process's time zone.
HALQ_PLATFORM_API LocalTime GetLocalTime();
// The same for a given calendar time (seconds and milliseconds since 1970 UTC).
HALQ_PLATFORM_API LocalTime LocalTimeOf(int64_t secondsSinceEpoch, int32_t millisecond);

// The kernel's thread id of the calling thread (gettid), unique among live threads of the system.
HALQ_PLATFORM_API uint32_t CurrentThreadId();

} // namespace platform::win
