#include "COM/framework/ComConversions.h"

#include <algorithm>
#include <new>

#include "transport/HalqException.h"

namespace comconv {

std::string TextIn(BSTR text) { return platform::Utf8FromBstr(text); }

BSTR TextOut(std::string_view text)
{
    BSTR result = platform::BstrFromNarrow(text);
    if (result == nullptr)
        throw std::bad_alloc();
    return result;
}

SAFEARRAY* DoublesOut(const std::vector<double>& values)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(values.size()));
    if (array == nullptr)
        throw std::bad_alloc();
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data))) {
        SafeArrayDestroy(array);
        throw Corvane::HalqException(static_cast<int32_t>(0x80044000U), "Failed to convert vector to SAFEARRAY");
    }
    std::copy(values.begin(), values.end(), static_cast<double*>(data));
    SafeArrayUnaccessData(array);
    return array;
}

} // namespace comconv
