#pragma once

// A vector leaving a body as the caller's [out] or [in,out] SAFEARRAY: a new one-dimensional array
// of the element's kind (VT_R8 for doubles, VT_I2 for 16-bit integers), lower bound 0, as many
// elements as the vector, an empty vector giving an empty array, never null. The array the caller's
// parameter held is destroyed once the new one is filled (null: nothing to destroy; CallerOutputs.h
// has the rule); on any failure the parameter keeps pointing to it, whole.
//
// An array that cannot be created throws std::bad_alloc (the body reports message 20); one whose
// data cannot be locked is destroyed, and a held array still locked is refused, with the driver
// exception 0x80044000 "Failed to convert vector to SAFEARRAY".

#include <cstdint>
#include <vector>

#include "platform/OleAuto.h"

// The array calls, replaceable so that a test can make creation or the lock fail and count what
// is destroyed. Tests put the defaults back.
struct ArrayOutputSeam {
    SAFEARRAY* (*create)(VARTYPE kind, LONG lowerBound, ULONG count) = &SafeArrayCreateVector;
    HRESULT (*access)(SAFEARRAY* array, void** data) = &SafeArrayAccessData;
    HRESULT (*destroy)(SAFEARRAY* array) = &SafeArrayDestroy;
};
ArrayOutputSeam& ArrayOutputCalls();

void StoreArrayOutput(const std::vector<double>& values, SAFEARRAY** out);
void StoreArrayOutput(const std::vector<int16_t>& values, SAFEARRAY** out);
