/*
 * Reads the steady clock, the calendar clock and the thread id; GetLocalTime takes one clock
 * reading and passes both its seconds and its milliseconds to LocalTimeOf, so the two parts belong
 * to the same moment.
 */
#include "platform/win/SystemTime.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <ctime>

namespace platform::win {

int64_t QueryCounter()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t CounterFrequency()
{
    return kCounterFrequency;
}

LocalTime LocalTimeOf(int64_t secondsSinceEpoch, int32_t millisecond)
{
    const time_t seconds = static_cast<time_t>(secondsSinceEpoch);
    struct tm parts {};
    ::localtime_r(&seconds, &parts);
    // struct tm counts years from 1900 and months from 0, so a tm_year of 119 gives 2019.
    return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_wday, parts.tm_mday,
                     parts.tm_hour,        parts.tm_min,     parts.tm_sec,  millisecond};
}

LocalTime GetLocalTime()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return LocalTimeOf(now.tv_sec, static_cast<int32_t>(now.tv_nsec / 1000000));
}

uint32_t CurrentThreadId()
{
    return static_cast<uint32_t>(::syscall(SYS_gettid));
}

} // namespace platform::win
