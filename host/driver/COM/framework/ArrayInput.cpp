/*
 * Checks a caller's SAFEARRAY and copies its elements into a vector; the three overloads share one
 * template and differ only in the VARTYPE they pair with the element type.
 */
#include "COM/framework/ArrayInput.h"

namespace {

template <class T>
HRESULT Read(SAFEARRAY** array, VARTYPE kind, std::vector<T>* values)
{
    if (array == nullptr)
        return E_POINTER;
    SAFEARRAY* input = *array;
    if (input == nullptr || SafeArrayGetDim(input) != 1)
        return E_INVALIDARG;
    VARTYPE vt = VT_EMPTY;
    // The size test backs the cast below, which steps through the data in units of T.
    if (FAILED(SafeArrayGetVartype(input, &vt)) || vt != kind || SafeArrayGetElemsize(input) != sizeof(T))
        return E_INVALIDARG;
    void* data = nullptr;
    if (const HRESULT locked = SafeArrayAccessData(input, &data); FAILED(locked))
        return locked;
    const T* first = static_cast<const T*>(data);
    // The copy can run out of memory; the lock is given back before the exception leaves, or the
    // caller could no longer destroy the array.
    try {
        values->assign(first, first + input->rgsabound[0].cElements);
    } catch (...) {
        SafeArrayUnaccessData(input);
        throw;
    }
    SafeArrayUnaccessData(input);
    return S_OK;
}

} // namespace

HRESULT ReadArrayInput(SAFEARRAY** array, std::vector<double>* values) { return Read(array, VT_R8, values); }
HRESULT ReadArrayInput(SAFEARRAY** array, std::vector<int32_t>* values) { return Read(array, VT_I4, values); }
HRESULT ReadArrayInput(SAFEARRAY** array, std::vector<int16_t>* values) { return Read(array, VT_I2, values); }
