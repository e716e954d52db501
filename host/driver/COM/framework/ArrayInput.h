#pragma once

// An [in] SAFEARRAY read into a vector before the model sees it. The array must be there, hold the
// element kind the member names (VT_R8 for samples and coefficients, VT_I4 for handles and loop
// counts, VT_I2 for TEDS words) and have one dimension: otherwise E_POINTER (null pointer) or
// E_INVALIDARG, and a failed lock its own HRESULT. No error information is set; the body returns the HRESULT as it is and the
// model is not called. Elements are copied in storage order; the lower bound does not matter.

#include <cstdint>
#include <vector>

#include "platform/OleAuto.h"

HRESULT ReadArrayInput(SAFEARRAY** array, std::vector<double>* values);
HRESULT ReadArrayInput(SAFEARRAY** array, std::vector<int32_t>* values);
HRESULT ReadArrayInput(SAFEARRAY** array, std::vector<int16_t>* values);
