#include "COM/HalqDsa/StreamingCallbackAdapter.h"

#include <algorithm>

#include "platform/OleAuto.h"
#include "transport/HalqException.h"

namespace {

constexpr int32_t kInternalError = static_cast<int32_t>(0x80044000U);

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

// Marks the adapter as invoking on this thread for the scope's life.
class InvokingScope {
public:
    explicit InvokingScope(std::atomic<std::thread::id>& invoking) : invoking_(invoking)
    {
        invoking_.store(std::this_thread::get_id());
    }
    ~InvokingScope() { invoking_.store(std::thread::id()); }

private:
    std::atomic<std::thread::id>& invoking_;
};

} // namespace

StreamingCallbackAdapter::~StreamingCallbackAdapter() = default;

void StreamingCallbackAdapter::Invoke(int32_t numRecords, const std::string& channels, const std::vector<double>& data,
                                      const std::vector<double>& timestampSeconds,
                                      const std::vector<double>& timestampFractional,
                                      const std::string& additionalData)
{
    {
        InvokingScope scope(invoking_);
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
    // Retirement happens only on this thread, inside the call above.
    if (retired_) {
        sink_->Release();
        done_.store(true, std::memory_order_release);
    }
}

void StreamingCallbackAdapter::Retire()
{
    if (retired_)
        return;
    sink_->AddRef();
    retired_ = true;
}
