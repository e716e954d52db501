#pragma once

// Our stand-in for the OLE Automation pieces the COM layer uses: BSTR texts, one-dimensional
// SAFEARRAYs, VARIANTs and HRESULT codes. The names sit at global scope and read as on the
// platform the driver was designed around, so the COM layer uses them unchanged.
//
// BSTR: a pointer to NUL-terminated UTF-16 whose byte length (32 bits, without the NUL) is stored in
// the four bytes before the pointer. A null BSTR is the empty text everywhere a BSTR is read;
// OLECHAR is char16_t, so u"" literals are OLECHAR texts.
// SAFEARRAY: one dimension only; the element kinds VT_I1, VT_UI1, VT_I2, VT_I4, VT_R8, VT_BSTR and
// VT_VARIANT. An array owns its elements: destroying, shrinking or overwriting a BSTR or VARIANT
// element frees it.
//
// Integer widths are fixed: the designed-for platform's "long" is 32 bits, so LONG, ULONG and DWORD
// are 32 bits here and no COM signature uses C long (a test checks the sizes).
//
// The functions never throw; failures are their HRESULTs or null results.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/PlatformApi.h"

typedef int32_t HRESULT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint32_t DWORD;
typedef uint16_t USHORT;
typedef uint16_t WORD;
typedef int16_t SHORT;
typedef uint8_t BYTE;
typedef char CHAR;
typedef int32_t INT;
typedef unsigned int UINT;
typedef int32_t BOOL;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef char16_t OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef OLECHAR* BSTR;
typedef uint16_t VARTYPE;
typedef int16_t VARIANT_BOOL;

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001U);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002U);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003U);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005U);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFU);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057U);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000EU);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005U);
inline constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009U);
inline constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000AU);
inline constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000BU);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = static_cast<HRESULT>(0x8002000DU);
inline constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106U);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110U);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111U);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154U);
inline constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0U);

inline constexpr bool SUCCEEDED(HRESULT result) { return result >= 0; }
inline constexpr bool FAILED(HRESULT result) { return result < 0; }

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

struct IUnknown;
struct IDispatch;
struct SAFEARRAY;
struct VARIANT;

// The kinds above. VT_VARIANT exists only with VT_BYREF (a VARIANT* payload) or inside an array.
// VT_ARRAY combines with any scalar kind and owns its SAFEARRAY; VT_BYREF points at storage the
// VARIANT does not own. VT_UNKNOWN and VT_DISPATCH hold one counted reference; an IDispatch is only
// ever used through its IUnknown members.
struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        ULONGLONG ullVal;
        LONG lVal;
        ULONG ulVal;
        INT intVal;
        SHORT iVal;
        USHORT uiVal;
        CHAR cVal;
        BYTE bVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        LONGLONG* pllVal;
        ULONGLONG* pullVal;
        LONG* plVal;
        ULONG* pulVal;
        INT* pintVal;
        SHORT* piVal;
        USHORT* puiVal;
        CHAR* pcVal;
        BYTE* pbVal;
        float* pfltVal;
        double* pdblVal;
        VARIANT_BOOL* pboolVal;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        void* byref;
    };
};

HALQ_PLATFORM_API void VariantInit(VARIANT* variant);
// Frees what the VARIANT owns (a BSTR, an array, a reference) and leaves VT_EMPTY. E_INVALIDARG for
// a null pointer or an unknown kind; DISP_E_ARRAYISLOCKED (nothing freed) for a locked array.
HALQ_PLATFORM_API HRESULT VariantClear(VARIANT* variant);
// Clears the destination, then copies: a BSTR or an array is duplicated, a reference is added, a
// by-reference VARIANT copies the pointer. On failure the destination is left VT_EMPTY.
HALQ_PLATFORM_API HRESULT VariantCopy(VARIANT* destination, const VARIANT* source);

// Conversions between VT_I4, VT_R8, VT_BOOL and VT_BSTR sources (also by reference) and VT_I4,
// VT_R8 and VT_BOOL targets; the same kind copies. R8 to I4 rounds half to even; a value outside
// LONG (or not a number) is DISP_E_OVERFLOW. A BSTR is parsed whole as a C-locale number (white
// space around it allowed), or for VT_BOOL also as "true"/"false" in any letter case; anything else
// is DISP_E_TYPEMISMATCH. Non-zero is true; true is VARIANT_TRUE (-1) as a number. Every other pair
// is DISP_E_TYPEMISMATCH. The destination is changed only on success; it may be the source. Flags
// are accepted and ignored.
HALQ_PLATFORM_API HRESULT VariantChangeType(VARIANT* destination, const VARIANT* source, USHORT flags,
                                            VARTYPE vt);

// Null source: a text of `length` NULs. Null result when memory runs out or the byte length does
// not fit 32 bits.
HALQ_PLATFORM_API BSTR SysAllocString(const OLECHAR* text);
HALQ_PLATFORM_API BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
HALQ_PLATFORM_API UINT SysStringLen(BSTR text);
HALQ_PLATFORM_API UINT SysStringByteLen(BSTR text);
HALQ_PLATFORM_API void SysFreeString(BSTR text);

struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};

// FADF_AUTO: the array lies over memory its maker keeps (a C caller's array lent for one call).
// Destroying it frees the descriptor only, shrinking only lowers the count, and growing it fails
// with E_INVALIDARG, leaving it as it was. A copy of it owns its memory.
inline constexpr USHORT FADF_AUTO = 0x0001;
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

// New arrays have zeroed elements. Null for an unsupported kind, more than one dimension, more
// elements than a LONG counts, or no memory.
HALQ_PLATFORM_API SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dimensions, const SAFEARRAYBOUND* bounds);
HALQ_PLATFORM_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements);
// A new array of the same kind, bounds and values (BSTR and VARIANT elements duplicated), unlocked.
// E_INVALIDARG for null arguments, E_OUTOFMEMORY (nothing left behind) when memory runs out.
HALQ_PLATFORM_API HRESULT SafeArrayCopy(SAFEARRAY* source, SAFEARRAY** copy);
// S_OK for null; DISP_E_ARRAYISLOCKED while locked (nothing freed).
HALQ_PLATFORM_API HRESULT SafeArrayDestroy(SAFEARRAY* array);

HALQ_PLATFORM_API HRESULT SafeArrayLock(SAFEARRAY* array);
HALQ_PLATFORM_API HRESULT SafeArrayUnlock(SAFEARRAY* array); // E_FAIL when not locked
HALQ_PLATFORM_API HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
HALQ_PLATFORM_API HRESULT SafeArrayUnaccessData(SAFEARRAY* array);

HALQ_PLATFORM_API UINT SafeArrayGetDim(SAFEARRAY* array);
HALQ_PLATFORM_API UINT SafeArrayGetElemsize(SAFEARRAY* array);
HALQ_PLATFORM_API HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt);
// Dimension numbers count from 1: anything but 1 is DISP_E_BADINDEX. The upper bound of an empty
// array is its lower bound - 1.
HALQ_PLATFORM_API HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* bound);
HALQ_PLATFORM_API HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* bound);

// New element count and lower bound. Kept elements keep their values, new ones are zero, removed
// BSTR/VARIANT elements are freed (those of an FADF_AUTO array are its maker's). DISP_E_ARRAYISLOCKED while locked, E_INVALIDARG for a fixed-size
// array or a count beyond LONG, E_OUTOFMEMORY (array unchanged) when memory runs out.
HALQ_PLATFORM_API HRESULT SafeArrayRedim(SAFEARRAY* array, const SAFEARRAYBOUND* bound);

// index points at one LONG (the only dimension). GetElement copies out: a BSTR element into a
// new BSTR at *(BSTR*)value, a VARIANT into *(VARIANT*)value (not cleared first). PutElement copies
// in: for VT_BSTR `value` is the BSTR itself, for VT_VARIANT a VARIANT*, else the element's bytes.
// DISP_E_BADINDEX outside the bounds.
HALQ_PLATFORM_API HRESULT SafeArrayGetElement(SAFEARRAY* array, const LONG* index, void* value);
HALQ_PLATFORM_API HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* index, const void* value);

namespace platform {

// UTF-8 is this platform's "ANSI code page". Malformed input (bad lead or continuation bytes,
// overlong forms, encoded surrogates, values past U+10FFFF, a cut-off sequence) becomes one U+FFFD
// per maximal bad subsequence; an unpaired surrogate in UTF-16 becomes U+FFFD. Embedded NULs are
// kept.

// An allocated BSTR also for empty input; null only when memory runs out.
HALQ_PLATFORM_API BSTR BstrFromUtf8(std::string_view text);
// Throws std::bad_alloc when memory runs out.
HALQ_PLATFORM_API std::string Utf8FromBstr(BSTR text);
// For copies into a caller's buffer: the bytes of Utf8FromBstr's text, and that text written to
// `out` when it fits `room` bytes (no NUL added): the end of what was written, or null when it
// does not fit.
HALQ_PLATFORM_API size_t Utf8LengthOfBstr(BSTR text);
HALQ_PLATFORM_API char* Utf8FromBstrInto(BSTR text, char* out, size_t room);
HALQ_PLATFORM_API std::u16string Utf16FromUtf8(std::string_view text);
HALQ_PLATFORM_API std::string Utf8FromUtf16(std::u16string_view text);

// The boundary form for texts leaving the model: a narrow text becomes a BSTR that ends at the
// text's first NUL (what follows it is dropped, as a C string would drop it). Null only when memory
// runs out.
HALQ_PLATFORM_API BSTR BstrFromNarrow(std::string_view text);

// A one-dimensional FADF_AUTO array of `elements` elements of kind `vt` over `data`, lower bound
// 0: the caller's memory lent to a call that fills an array, so that it fills it in place. Null for
// an unsupported kind, a null `data`, more elements than a LONG counts, or no memory.
HALQ_PLATFORM_API SAFEARRAY* LendVector(VARTYPE vt, void* data, ULONG elements);

} // namespace platform
