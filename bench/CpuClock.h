#pragma once

// CPU time of the process or the calling thread, in seconds, for the rows that measure it.

#include <time.h>

namespace halqbench {

inline double CpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

} // namespace halqbench
