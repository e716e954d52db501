#include "COM/HalqDsa/StreamingCallbackAdapter.h"

#include <algorithm>

#include "platform/OleAuto.h"
#include "transport/HalqException.h"

namespace {

constexpr int32_t kInternalError = static_cast<int32_t>(0x80044000U);

// Deliveries the thread is inside; a sink may be called again from a nested delivery.
thread_local int tDeliveries = 0;

[[noreturn]] void ThrowAllocationFailure()
{
    throw Corvane::HalqException(kInternalError, "Callback function internals failed to allocate memory");
}

// The five values of one delivery, freed on every way out.
struct Delivery {
    ~Delivery()
    {
        SysFreeString(channels);
        SysFreeString(additionalData);
        for (SAFEARRAY* array : arrays)
            SafeArrayDestroy(array);
    }
    BSTR channels = nullptr;
    BSTR additionalData = nullptr;
    SAFEARRAY* arrays[3] = {};
};

void Fill(SAFEARRAY* array, const std::vector<double>& values)
{
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data)))
        throw Corvane::HalqException(kInternalError, "Failed to convert vector to SAFEARRAY");
    std::copy(values.begin(), values.end(), static_cast<double*>(data));
    SafeArrayUnaccessData(array);
}

} // namespace

// One delivery's bookkeeping, on every way out of Invoke. Its end is the last the delivering
// thread touches of the adapter: a retired adapter may be freed as soon as no call is counted.
class StreamingCallbackAdapter::DeliveryScope {
public:
    explicit DeliveryScope(StreamingCallbackAdapter& adapter) : adapter_(adapter)
    {
        adapter_.state_.fetch_add(kCall);
        ++tDeliveries;
    }
    ~DeliveryScope()
    {
        --tDeliveries;
        if ((adapter_.state_.load() & kRetired) != 0)
            adapter_.ReleaseOnce();
        adapter_.state_.fetch_sub(kCall);
    }
    DeliveryScope(const DeliveryScope&) = delete;
    DeliveryScope& operator=(const DeliveryScope&) = delete;

private:
    StreamingCallbackAdapter& adapter_;
};

bool StreamingCallbackAdapter::Delivering() { return tDeliveries > 0; }

StreamingCallbackAdapter::~StreamingCallbackAdapter()
{
    if ((state_.load() & kRetired) != 0)
        ReleaseOnce();
}

void StreamingCallbackAdapter::Invoke(int32_t numRecords, const std::string& channels, const std::vector<double>& data,
                                      const std::vector<double>& timestampSeconds,
                                      const std::vector<double>& timestampFractional,
                                      const std::string& additionalData)
{
    // Declared first, so that it ends after the delivery's values are freed.
    DeliveryScope scope(*this);
    Delivery delivery;
    delivery.channels = platform::BstrFromNarrow(channels);
    if (delivery.channels == nullptr)
        ThrowAllocationFailure();
    const std::vector<double>* vectors[3] = {&data, &timestampSeconds, &timestampFractional};
    for (int i = 0; i < 3; ++i) {
        delivery.arrays[i] = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(vectors[i]->size()));
        if (delivery.arrays[i] == nullptr)
            ThrowAllocationFailure();
    }
    for (int i = 0; i < 3; ++i)
        Fill(delivery.arrays[i], *vectors[i]);
    delivery.additionalData = platform::BstrFromNarrow(additionalData);
    if (delivery.additionalData == nullptr)
        ThrowAllocationFailure();
    sink_->StreamingCallback(numRecords, delivery.channels, &delivery.arrays[0], &delivery.arrays[1],
                             &delivery.arrays[2], delivery.additionalData);
}

void StreamingCallbackAdapter::Retire()
{
    if ((state_.load() & kRetired) != 0)
        return;
    sink_->AddRef();
    state_.fetch_or(kRetired);
}

void StreamingCallbackAdapter::ReleaseOnce()
{
    if (!released_.exchange(true))
        sink_->Release();
}
