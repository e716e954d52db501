#include "COM/framework/ArrayOutput.h"

#include <algorithm>
#include <new>

#include "transport/HalqException.h"

namespace {

template <class T>
void Store(const std::vector<T>& values, VARTYPE kind, SAFEARRAY** out)
{
    const ArrayOutputSeam& calls = ArrayOutputCalls();
    SAFEARRAY* array = calls.create(kind, 0, static_cast<ULONG>(values.size()));
    if (array == nullptr)
        throw std::bad_alloc();
    void* data = nullptr;
    if (FAILED(calls.access(array, &data))) {
        calls.destroy(array);
        throw Corvane::HalqException(static_cast<int32_t>(0x80044000U), "Failed to convert vector to SAFEARRAY");
    }
    std::copy(values.begin(), values.end(), static_cast<T*>(data));
    SafeArrayUnaccessData(array);
    *out = array;
}

} // namespace

ArrayOutputSeam& ArrayOutputCalls()
{
    static ArrayOutputSeam calls;
    return calls;
}

void StoreArrayOutput(const std::vector<double>& values, SAFEARRAY** out) { Store(values, VT_R8, out); }
void StoreArrayOutput(const std::vector<int16_t>& values, SAFEARRAY** out) { Store(values, VT_I2, out); }
