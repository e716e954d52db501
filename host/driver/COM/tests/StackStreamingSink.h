#pragma once

// The IUnknown half of a client's streaming sink for tests and benchmarks: a free-threaded object
// that lives on the caller's stack and outlives every reference handed out, so its count only
// shows what the driver still holds (1 when it holds nothing). A sink derives from it and writes
// StreamingCallback; OnLastRelease runs when the count reaches 0.

#include <atomic>

#include "COM/include/IHalqDsaStreamingCallback.h"

class StackStreamingSink : public IHalqDsaStreamingCallback {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IHalqDsaStreamingCallback)
            return E_NOINTERFACE;
        *out = static_cast<IHalqDsaStreamingCallback*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++references); }
    ULONG Release() override
    {
        const LONG left = --references;
        if (left == 0)
            OnLastRelease();
        return static_cast<ULONG>(left);
    }

    std::atomic<LONG> references{1};

protected:
    StackStreamingSink() = default;
    ~StackStreamingSink() = default;
    virtual void OnLastRelease() {}
};
