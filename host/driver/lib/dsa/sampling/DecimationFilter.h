#pragma once

#include <cstdint>

// "Determines the type of decimation filter used." The number travels unchanged as the integer
// of "sampling/filter_type".
enum HalqDsaDecimationFilterEnum : int32_t {
    HalqDsaDecimationFilterNone = 1000,
    HalqDsaDecimationFilterLowLatency = 1001,
    HalqDsaDecimationFilterMedLatency = 1002,
    HalqDsaDecimationFilterHighPerformance = 1003,
};

// The digitizer layer's filter type: the same numbers as a plain 32-bit value.
using DigitizerDecimationFilter = int32_t;
