/*
 * Moves texts and numeric arrays between the caller's C buffers and Automation types. The public
 * array functions only pick the VARTYPE, limit a 64-bit count and reject a null count pointer;
 * FromArray and ToArray do the copying for every element type. Both lock the array through the
 * function held in gAccess, the one piece of shared state, and give the lock back with
 * SafeArrayUnaccessData before they return. Texts take a separate path through the platform's
 * UTF-8 converters.
 */
#include "ivic/Marshalling.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "ivic/StatusCodes.h"

namespace halq::ivic {
namespace {

std::atomic<ArrayDataAccess> gAccess{&SafeArrayAccessData};

template <class T>
ViStatus FromArray(SAFEARRAY** out, VARTYPE vt, const T* source, ViInt64 count)
{
    *out = nullptr;
    if (source == nullptr || count < 0)
        return VI_SUCCESS;
    // A count of 0 with a non-null source still creates an array, an empty one, so the receiver
    // can tell it from the null array above.
    SAFEARRAY* array = SafeArrayCreateVector(vt, 0, static_cast<ULONG>(count));
    if (array == nullptr)
        throw std::bad_alloc();
    void* data = nullptr;
    if (FAILED(gAccess.load()(array, &data))) {
        SafeArrayDestroy(array);
        return kStatusUnmapped;
    }
    // The data pointer of an empty array may be null, which memcpy does not accept even for zero
    // bytes.
    if (count > 0)
        std::memcpy(data, source, static_cast<size_t>(count) * sizeof(T));
    // A locked array cannot be destroyed, so the lock must go before the array is handed over.
    SafeArrayUnaccessData(array);
    *out = array;
    return VI_SUCCESS;
}

template <class T, class Count>
ViStatus ToArray(SAFEARRAY* array, ViInt32 count, T* target, Count* actual)
{
    // Count is ViInt32 or ViInt64, told apart by size. The 32-bit form shows 0 after any failure
    // below, while the 64-bit form leaves the caller's value as it was.
    constexpr bool kNarrowCount = sizeof(Count) == sizeof(ViInt32);
    if (target == nullptr)
        return kStatusUnmapped;
    if (kNarrowCount && actual != nullptr)
        *actual = 0;
    if (array == nullptr || count <= 0) {
        if (actual != nullptr)
            *actual = 0;
        return VI_SUCCESS;
    }
    // Elements of another width than the caller's would be copied as bytes they are not, or
    // read past the array's end: a failed copy.
    if (SafeArrayGetElemsize(array) != sizeof(T))
        return kStatusUnmapped;
    LONG upper = 0;
    void* data = nullptr;
    if (FAILED(SafeArrayGetUBound(array, 1, &upper)) || FAILED(gAccess.load()(array, &data)))
        return kStatusUnmapped;
    // The upper bound of five elements is 4, giving 5, and that of an empty vector is -1, giving
    // 0. Widening before the addition keeps the largest LONG from overflowing.
    const ViInt64 available = static_cast<ViInt64>(upper) + 1;
    // With 4 elements and a caller count of 10, 4 are copied and reported; with a count of 3 the
    // fourth is dropped and the call still succeeds.
    const ViInt64 n = std::max<ViInt64>(0, std::min<ViInt64>(count, available));
    if (n > 0)
        std::memcpy(target, data, static_cast<size_t>(n) * sizeof(T));
    SafeArrayUnaccessData(array);
    if (actual != nullptr)
        *actual = static_cast<Count>(n);
    return VI_SUCCESS;
}

} // namespace

ScopedBstr AnsiToBstr(ViConstString text)
{
    if (text == nullptr)
        return ScopedBstr();
    BSTR converted = platform::BstrFromUtf8(text);
    if (converted == nullptr)
        throw std::bad_alloc();
    return ScopedBstr(converted);
}

ViInt32 CopyBstrToBufferChecked(BSTR text, ViChar* buffer, ViInt32 size)
{
    // A text that fits (a Read's additional data of megabytes) is written straight into the
    // caller's buffer in one pass; only a cut one goes through a copy of its own.
    const auto needed = [&](size_t length) {
        return static_cast<ViInt32>(
            std::min<ViInt64>(static_cast<ViInt64>(length) + 1, std::numeric_limits<ViInt32>::max()));
    };
    if (buffer == nullptr || size == 0)
        return needed(platform::Utf8LengthOfBstr(text));
    // A negative size is a buffer the caller vouches for, however long the text.
    const size_t room = size < 0 ? platform::Utf8LengthOfBstr(text) : static_cast<size_t>(size) - 1;
    // Room leaves out the NUL: size 4 gives room 3, so "abc" fits and its NUL lands in buffer[3].
    if (char* const end = platform::Utf8FromBstrInto(text, buffer, room)) {
        *end = '\0';
        return 0;
    }
    // For "hello" and size 4 this writes "hel" and a NUL and returns 6, the size a second call
    // needs.
    const std::string narrow = platform::Utf8FromBstr(text);
    const ViInt32 result = needed(narrow.size());
    std::memcpy(buffer, narrow.data(), static_cast<size_t>(size) - 1);
    buffer[size - 1] = '\0';
    return result;
}

ViInt32 ClampArrayCount(ViInt64 count)
{
    // Both ends: a size below -2^31 cut to its low 32 bits could come out positive, and the caller's
    // array would be taken for one it is not.
    return static_cast<ViInt32>(
        std::clamp<ViInt64>(count, std::numeric_limits<ViInt32>::min(), std::numeric_limits<ViInt32>::max()));
}

ViStatus SafeArrayFromInt32Array(SAFEARRAY** out, const ViInt32* source, ViInt32 count)
{
    return FromArray(out, VT_I4, source, count);
}
ViStatus SafeArrayFromReal64Array(SAFEARRAY** out, const ViReal64* source, ViInt32 count)
{
    return FromArray(out, VT_R8, source, count);
}
ViStatus SafeArrayFromReal64ArrayInt64Count(SAFEARRAY** out, const ViReal64* source, ViInt64 count)
{
    return FromArray(out, VT_R8, source, ClampArrayCount(count));
}
ViStatus SafeArrayFromInt8Array(SAFEARRAY** out, const ViInt8* source, ViInt64 count)
{
    return FromArray(out, VT_I1, source, ClampArrayCount(count));
}
ViStatus SafeArrayFromInt32ArrayInt64Count(SAFEARRAY** out, const ViInt32* source, ViInt64 count)
{
    return FromArray(out, VT_I4, source, ClampArrayCount(count));
}
ViStatus SafeArrayFromInt16Array(SAFEARRAY** out, const ViInt16* source, ViInt64 count)
{
    return FromArray(out, VT_I2, source, ClampArrayCount(count));
}

ViStatus CopySafeArrayToReal64Array(SAFEARRAY* array, ViInt32 count, ViReal64* target, ViInt32* actual)
{
    return ToArray(array, count, target, actual);
}
ViStatus CopySafeArrayToInt16ArrayInt32Count(SAFEARRAY* array, ViInt32 count, ViInt16* target, ViInt32* actual)
{
    return ToArray(array, count, target, actual);
}
ViStatus CopySafeArrayToInt8Array(SAFEARRAY* array, ViInt32 count, ViInt8* target, ViInt64* actual)
{
    return actual == nullptr ? kStatusUnmapped : ToArray(array, count, target, actual);
}
ViStatus CopySafeArrayToInt16Array(SAFEARRAY* array, ViInt32 count, ViInt16* target, ViInt64* actual)
{
    return actual == nullptr ? kStatusUnmapped : ToArray(array, count, target, actual);
}
ViStatus CopySafeArrayToInt32Array(SAFEARRAY* array, ViInt32 count, ViInt32* target, ViInt64* actual)
{
    return actual == nullptr ? kStatusUnmapped : ToArray(array, count, target, actual);
}
ViStatus CopySafeArrayToInt64Array(SAFEARRAY* array, ViInt32 count, ViInt64* target, ViInt64* actual)
{
    return actual == nullptr ? kStatusUnmapped : ToArray(array, count, target, actual);
}

// Returns the function in use until now, so that a test can put it back.
ArrayDataAccess SetArrayDataAccessForTest(ArrayDataAccess access) { return gAccess.exchange(access); }

} // namespace halq::ivic
