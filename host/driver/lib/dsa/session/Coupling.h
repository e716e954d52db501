#pragma once

// The input coupling of the analog and the tach channels: one type for both areas, since a body
// that reaches both includes both headers.

#include <cstdint>

// The numbers travel unchanged in both directions, whether or not they name a member.
enum HalqDsaCouplingEnum : int32_t {
    HalqDsaCouplingAC = 0,
    HalqDsaCouplingDC = 1,
    HalqDsaCouplingGnd = 2,
};
