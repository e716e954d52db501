#pragma once

// Texts and arrays across the C boundary: C text to BSTR, BSTR into a caller's buffer by the IVI
// string-buffer rule, caller arrays to new one-dimensional SAFEARRAYs (lower bound 0) and back.
// Narrow texts are UTF-8, this platform's ANSI code page.

#include <cstdint>
#include <utility>

#include "platform/OleAuto.h"
#include "platform/ivi/ViTypes.h"

namespace halq::ivic {

class ScopedBstr {
public:
    ScopedBstr() = default;
    explicit ScopedBstr(BSTR text) : text_(text) {}
    ScopedBstr(ScopedBstr&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
    ScopedBstr& operator=(ScopedBstr&& other) noexcept
    {
        std::swap(text_, other.text_);
        return *this;
    }
    ~ScopedBstr() { SysFreeString(text_); }
    BSTR get() const { return text_; }
    BSTR* put()
    {
        SysFreeString(std::exchange(text_, nullptr));
        return &text_;
    }

private:
    BSTR text_ = nullptr;
};

class ScopedSafeArray {
public:
    ScopedSafeArray() = default;
    explicit ScopedSafeArray(SAFEARRAY* array) : array_(array) {}
    ScopedSafeArray(ScopedSafeArray&& other) noexcept : array_(std::exchange(other.array_, nullptr)) {}
    ScopedSafeArray& operator=(ScopedSafeArray&& other) noexcept
    {
        std::swap(array_, other.array_);
        return *this;
    }
    ~ScopedSafeArray() { SafeArrayDestroy(array_); }
    SAFEARRAY* get() const { return array_; }
    // The variable a member reads and may replace; whatever it holds afterwards is destroyed here.
    SAFEARRAY** put() { return &array_; }

private:
    SAFEARRAY* array_ = nullptr;
};

inline VARIANT_BOOL ToVariantBool(ViBoolean value) { return value != 0 ? VARIANT_TRUE : VARIANT_FALSE; }
inline ViBoolean ToViBoolean(VARIANT_BOOL value) { return value != 0 ? VI_TRUE : VI_FALSE; }

// A null text gives a null BSTR. Throws std::bad_alloc when the BSTR cannot be allocated: a null
// BSTR would reach the driver as an empty name or value, which the caller did not pass.
ScopedBstr AnsiToBstr(ViConstString text);

// The string-buffer rule: the size counts the NUL; a null buffer or size 0 writes nothing and gives
// the size the text needs; a negative size copies the whole text (the caller vouches for its room);
// a text that does not fit is cut and terminated and gives the size it needs; else 0.
ViInt32 CopyBstrToBufferChecked(BSTR text, ViChar* buffer, ViInt32 size);
inline ViInt32 CopyBstrToBuffer(const ScopedBstr& text, ViChar* buffer, ViInt32 size)
{
    return CopyBstrToBufferChecked(text.get(), buffer, size);
}

// Caller array to a new SAFEARRAY: a null source or a count no array can have (negative) gives a
// null array; 64-bit counts are limited to 2147483647 first. Throws std::bad_alloc when the array
// cannot be created for a valid count, and fails with 0x80000000 (the array destroyed) when its
// data cannot be locked: a member would otherwise receive zeros the caller never passed.
ViStatus SafeArrayFromInt32Array(SAFEARRAY** out, const ViInt32* source, ViInt32 count);
ViStatus SafeArrayFromReal64Array(SAFEARRAY** out, const ViReal64* source, ViInt32 count);
ViStatus SafeArrayFromReal64ArrayInt64Count(SAFEARRAY** out, const ViReal64* source, ViInt64 count);
ViStatus SafeArrayFromInt8Array(SAFEARRAY** out, const ViInt8* source, ViInt64 count);
ViStatus SafeArrayFromInt32ArrayInt64Count(SAFEARRAY** out, const ViInt32* source, ViInt64 count);
ViStatus SafeArrayFromInt16Array(SAFEARRAY** out, const ViInt16* source, ViInt64 count);

// The count a 64-bit size gives an array: unchanged within 32 bits, else 2^31 - 1 above and -2^31
// below, so every negative size stays negative (a null array in, no room to copy back into).
ViInt32 ClampArrayCount(ViInt64 count);

// SAFEARRAY back into a caller array: 0 or 0x80000000. A null caller array gives 0x80000000 and
// touches nothing; a null SAFEARRAY copies nothing and reports 0; a negative caller count copies
// nothing and reports 0; an array whose elements are not of the caller's width gives 0x80000000
// and copies nothing. The 32-bit-count forms clear the count first and accept a null count
// pointer; the 64-bit-count forms store it only on success.
ViStatus CopySafeArrayToReal64Array(SAFEARRAY* array, ViInt32 count, ViReal64* target, ViInt32* actual);
ViStatus CopySafeArrayToInt16ArrayInt32Count(SAFEARRAY* array, ViInt32 count, ViInt16* target, ViInt32* actual);
ViStatus CopySafeArrayToInt8Array(SAFEARRAY* array, ViInt32 count, ViInt8* target, ViInt64* actual);
ViStatus CopySafeArrayToInt16Array(SAFEARRAY* array, ViInt32 count, ViInt16* target, ViInt64* actual);
ViStatus CopySafeArrayToInt32Array(SAFEARRAY* array, ViInt32 count, ViInt32* target, ViInt64* actual);
ViStatus CopySafeArrayToInt64Array(SAFEARRAY* array, ViInt32 count, ViInt64* target, ViInt64* actual);

// Test seam: the lock the array copies use (SafeArrayAccessData unless a test replaces it).
using ArrayDataAccess = HRESULT (*)(SAFEARRAY* array, void** data);
ArrayDataAccess SetArrayDataAccessForTest(ArrayDataAccess access);

} // namespace halq::ivic
