#pragma once

// The streaming-callback sink a client implements and registers with the driver's streaming
// interface. The driver calls it on its own callback thread, in no apartment and without holding
// the driver object's lock, so it must be callable from any thread. The texts and arrays belong to
// the driver and are freed when the call returns; a sink copies what it keeps.

#include "COM/resources/HalqDsaIds.h"
#include "platform/OleAuto.h"
#include "platform/com/Unknown.h"

struct IHalqDsaStreamingCallback : IUnknown {
    static constexpr IID kIid = IID_IHalqDsaStreamingCallback;
    // The driver ignores the HRESULT.
    virtual HRESULT StreamingCallback(LONG NumRecords, BSTR Channels, SAFEARRAY** Data, SAFEARRAY** TimestampSeconds,
                                      SAFEARRAY** TimestampFractional, BSTR AdditionalData) = 0;

protected:
    ~IHalqDsaStreamingCallback() = default;
};
