#pragma once

// A plain IUnknown whose count a test reads back, and which records that it was destroyed, so that a
// test can pin exact reference counts and check that nothing leaked or was released twice.

#include <atomic>

#include "platform/com/Unknown.h"

namespace platform::testing {

struct CountedObject final : IUnknown {
    // The interface identifier tests ask the object for besides IUnknown.
    static constexpr IID kIid = platform::MakeGuid("7F8B1C20-2D4E-4A55-9B0E-6A1D2C3B4A50");

    explicit CountedObject(std::atomic<int>* destroyed = nullptr) : destroyed_(destroyed) {}

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != kIid)
            return E_NOINTERFACE;
        AddRef();
        *out = static_cast<IUnknown*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++count); }
    ULONG Release() override
    {
        const int left = --count;
        if (left == 0) {
            if (destroyed_ != nullptr)
                ++*destroyed_;
            delete this;
        }
        return static_cast<ULONG>(left);
    }

    std::atomic<int> count{1}; // the creator's reference

private:
    ~CountedObject() = default;
    std::atomic<int>* destroyed_;
};

} // namespace platform::testing
