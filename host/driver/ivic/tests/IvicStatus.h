#pragma once

// The IVI-C status codes the library's tests expect, one name each. A test file takes the ones it
// uses with `using ivictest::k...;`.

#include "HalqDsa.h"

namespace ivictest {

constexpr ViStatus kFailure = static_cast<ViStatus>(0xBFFA0000U);        // failure cannot recover
constexpr ViStatus kReadOnly = static_cast<ViStatus>(0xBFFA000DU);       // attribute not writable
constexpr ViStatus kInvalidValue = static_cast<ViStatus>(0xBFFA0010U);
constexpr ViStatus kNotInitialized = static_cast<ViStatus>(0xBFFA001DU);  // no connection to the instrument
constexpr ViStatus kUnknownChannel = static_cast<ViStatus>(0xBFFA0020U); // unknown channel name
constexpr ViStatus kNullPointer = static_cast<ViStatus>(0xBFFA0058U);
constexpr ViStatus kBadRange = static_cast<ViStatus>(0xBFFA0064U);       // selector range not valid
constexpr ViStatus kBadSelector = static_cast<ViStatus>(0xBFFA0066U);    // selector badly formed
constexpr ViStatus kInvalidSession = static_cast<ViStatus>(0xBFFA1190U);
constexpr ViStatus kMaxSizeExceeded = static_cast<ViStatus>(0xBFFA51A5U); // the model's 0x80044006
constexpr ViStatus kNetworkError = static_cast<ViStatus>(0xBFFA51A7U);   // the model's 0x80044001
constexpr ViStatus kUnmapped = static_cast<ViStatus>(0x80000000U);       // an HRESULT with no IVI-C code

} // namespace ivictest
