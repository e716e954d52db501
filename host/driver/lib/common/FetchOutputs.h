#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/OleAuto.h"
#include "transport/HalqStreamException.h"

// Output helpers that the client-queue and the DDS record fetches share.
namespace fetchoutputs {

// A client-queue fetch of at least this many samples (4 MiB of doubles) converts them in parallel
// parts of about kSamplesPerPart samples, on the calling thread and one worker, once its records
// are taken: one thread converting alone cannot keep up with a few cards, while for a smaller fetch
// starting the parts costs more than it saves.
inline constexpr std::size_t kConvertedInPartsFrom = std::size_t{512} << 10;
inline constexpr std::size_t kSamplesPerPart = std::size_t{64} << 10;

// Copies at most size - 1 characters and the NUL; returns the characters written.
inline std::size_t CopyText(const std::string& text, char* buffer, std::size_t size) {
    if (!buffer || size == 0)
        return 0;
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n;
}

// The length of AppendMergedDescriptions' text of two element lists (PacketJson.h), without
// writing it: "[" + data + ", " + context-only + "]", or 0 when both are empty.
inline std::size_t MergedDescriptionsLength(std::size_t dataElements, std::size_t contextOnlyElements) {
    if (dataElements == 0 && contextOnlyElements == 0)
        return 0;
    return 2 + dataElements + contextOnlyElements + (dataElements != 0 && contextOnlyElements != 0 ? 2 : 0);
}

// A null argument becomes a new empty VT_R8 vector; a given array must hold VT_R8.
inline void CheckOrCreateDoubles(SAFEARRAY** array) {
    if (!array)
        throw HalqStreamException(E_POINTER, "Invalid pointer");
    if (!*array) {
        *array = SafeArrayCreateVector(VT_R8, 0, 0);
        if (!*array)
            throw HalqStreamException(static_cast<int32_t>(0x80047056U), "Could not allocate necessary memory.");
        return;
    }
    VARTYPE vt = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(*array, &vt)) || vt != VT_R8 || SafeArrayGetDim(*array) != 1)
        throw HalqStreamException(E_INVALIDARG, "The parameter is incorrect.");
}

// Before an array grows: one lent over the caller's memory (FADF_AUTO) cannot, so an array of our
// own with the same elements takes its place in the caller's variable, as the member of an
// [in,out] array may put a new one there. False, the variable unchanged, when memory runs out.
inline bool OwnBeforeGrowing(SAFEARRAY** array) {
    if (((*array)->fFeatures & FADF_AUTO) == 0)
        return true;
    SAFEARRAY* own = nullptr;
    if (FAILED(SafeArrayCopy(*array, &own)))
        return false;
    if (FAILED(SafeArrayDestroy(*array))) {
        SafeArrayDestroy(own);
        return false;
    }
    *array = own;
    return true;
}

// An array longer than what a fetch wrote is cut to it, so that what the caller's array held
// before is never handed back as data; a cut that fails only leaves the array longer.
inline void TrimDoubles(SAFEARRAY* array, std::size_t written) {
    if (array->rgsabound[0].cElements <= written)
        return;
    SAFEARRAYBOUND bound{static_cast<ULONG>(written), 0};
    SafeArrayRedim(array, &bound);
}

} // namespace fetchoutputs
