#pragma once

// The streaming-callback sink a client implements and registers with the driver's streaming
// interface. The driver calls it on its own callback thread, in no apartment and without holding
// the driver object's lock, so it must be callable from any thread. The texts and arrays belong to
// the driver and are freed when the call returns; a sink copies what it keeps. The driver ignores
// the HRESULT.

#include "COM/include/InterfaceTable.h"

#define HALQ_DSA_IHalqDsaStreamingCallback(M)                                                                     \
    M(StreamingCallback,                                                                                          \
      (LONG NumRecords, BSTR Channels, SAFEARRAY** Data, SAFEARRAY** TimestampSeconds,                            \
       SAFEARRAY** TimestampFractional, BSTR AdditionalData),                                                     \
      (NumRecords, Channels, Data, TimestampSeconds, TimestampFractional, AdditionalData))
HALQ_DSA_INTERFACE(IHalqDsaStreamingCallback, IUnknown)
