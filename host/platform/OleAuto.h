#pragma once

// Our stand-in for the OLE Automation pieces the COM forms of the record fetches use: BSTR texts,
// one-dimensional SAFEARRAYs, a least VARIANT and HRESULT codes. The names sit at global scope and
// read as on the platform the driver was designed around, so the COM layer uses them unchanged.
//
// BSTR: a pointer to NUL-terminated UTF-16 whose byte length (32 bits, without the NUL) is stored in
// the four bytes before the pointer. A null BSTR is the empty text everywhere a BSTR is read.
// SAFEARRAY: one dimension only; the element kinds VT_R8, VT_I4, VT_BSTR and VT_VARIANT. An array
// owns its elements: destroying, shrinking or overwriting a BSTR or VARIANT element frees it.
//
// The functions never throw; failures are their HRESULTs or null results.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

typedef int32_t HRESULT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint16_t USHORT;
typedef unsigned int UINT;
typedef char16_t OLECHAR;
typedef OLECHAR* BSTR;
typedef uint16_t VARTYPE;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005U);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003U);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057U);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000EU);
inline constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000BU);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = static_cast<HRESULT>(0x8002000DU);

inline constexpr bool SUCCEEDED(HRESULT result) { return result >= 0; }
inline constexpr bool FAILED(HRESULT result) { return result < 0; }

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_I4 = 3,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_VARIANT = 12,
};

// A least VARIANT: the kinds above, nothing by reference.
struct VARIANT {
    VARTYPE vt;
    union {
        LONG lVal;
        double dblVal;
        BSTR bstrVal;
    };
};

void VariantInit(VARIANT* variant);
// Frees a BSTR payload and leaves VT_EMPTY. E_INVALIDARG for a null pointer or an unknown kind.
HRESULT VariantClear(VARIANT* variant);
// Clears the destination, then copies (a BSTR payload is duplicated). On failure the destination
// is left VT_EMPTY.
HRESULT VariantCopy(VARIANT* destination, const VARIANT* source);

// Null source: a text of `length` NULs. Null result when memory runs out or the byte length does
// not fit 32 bits.
BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);
void SysFreeString(BSTR text);

struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};

inline constexpr USHORT FADF_FIXEDSIZE = 0x0010;
inline constexpr USHORT FADF_HAVEVARTYPE = 0x0080;
inline constexpr USHORT FADF_BSTR = 0x0100;
inline constexpr USHORT FADF_VARIANT = 0x0800;

// cLocks counts SafeArrayLock/SafeArrayAccessData calls not yet undone; a locked array can be
// neither destroyed nor redimensioned. Setting FADF_FIXEDSIZE in fFeatures refuses redimensioning.
struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
    VARTYPE vt; // kept beside the bound rather than in front of the descriptor
};

// New arrays have zeroed elements. Null for an unsupported kind, more than one dimension, or no
// memory.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dimensions, const SAFEARRAYBOUND* bounds);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements);
// S_OK for null; DISP_E_ARRAYISLOCKED while locked (nothing freed).
HRESULT SafeArrayDestroy(SAFEARRAY* array);

HRESULT SafeArrayLock(SAFEARRAY* array);
HRESULT SafeArrayUnlock(SAFEARRAY* array); // E_FAIL when not locked
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);

UINT SafeArrayGetDim(SAFEARRAY* array);
UINT SafeArrayGetElemsize(SAFEARRAY* array);
HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt);
// Dimension numbers count from 1: anything but 1 is DISP_E_BADINDEX. The upper bound of an empty
// array is its lower bound - 1.
HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* bound);
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* bound);

// New element count and lower bound. Kept elements keep their values, new ones are zero, removed
// BSTR/VARIANT elements are freed. DISP_E_ARRAYISLOCKED while locked, E_INVALIDARG for a fixed-size
// array, E_OUTOFMEMORY (array unchanged) when memory runs out.
HRESULT SafeArrayRedim(SAFEARRAY* array, const SAFEARRAYBOUND* bound);

// index points at one LONG (the only dimension). GetElement copies out: a BSTR element into a
// new BSTR at *(BSTR*)value, a VARIANT into *(VARIANT*)value (not cleared first). PutElement copies
// in: for VT_BSTR `value` is the BSTR itself, for VT_VARIANT a VARIANT*, else the element's bytes.
// DISP_E_BADINDEX outside the bounds.
HRESULT SafeArrayGetElement(SAFEARRAY* array, const LONG* index, void* value);
HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* index, const void* value);

namespace platform {

// UTF-8 is this platform's "ANSI code page". Malformed input (bad lead or continuation bytes,
// overlong forms, encoded surrogates, values past U+10FFFF, a cut-off sequence) becomes one U+FFFD
// per maximal bad subsequence; an unpaired surrogate in UTF-16 becomes U+FFFD. Embedded NULs are
// kept.

// An allocated BSTR also for empty input; null only when memory runs out.
BSTR BstrFromUtf8(std::string_view text);
// Throws std::bad_alloc when memory runs out.
std::string Utf8FromBstr(BSTR text);
std::u16string Utf16FromUtf8(std::string_view text);
std::string Utf8FromUtf16(std::u16string_view text);

} // namespace platform
