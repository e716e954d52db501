#pragma once

// The process's resident memory as the kernel counts it (/proc/self/status), for tests that bound
// what a call may make the process grow: resetPeakResident, the call, then peakResident against
// the resident size before it.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace halqtest {

// The kilobytes of one /proc/self/status line ("VmRSS", "VmHWM"), in bytes; 0 when absent.
inline int64_t statusBytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, field.size() + 1, field + ":") != 0)
            continue;
        std::istringstream value(line.substr(field.size() + 1));
        int64_t kilobytes = 0;
        value >> kilobytes;
        return kilobytes * 1024;
    }
    return 0;
}

inline int64_t residentBytes() { return statusBytes("VmRSS"); }
inline int64_t peakResident() { return statusBytes("VmHWM"); }

// Starts the peak anew from the resident size now; false when the kernel does not let it.
inline bool resetPeakResident()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.close();
    return static_cast<bool>(clear);
}

} // namespace halqtest
