#pragma once

// The analog channel's sampling interface: each member reaches the model channel's sampling part
// unchanged. DownsamplingFactor, FilterType and GroupDelay answer from each object's own store while
// simulating. SetFilterCoefficients reads the caller's array of doubles before anything else and
// checks no count; GetFilterCoefficients hands out a new array.

#include "COM/framework/MemberTables.h"
#include "COM/iface/Measurement.h"

// The same rows as the driver object's sampling interface, in its own slots and store keys.
#define HALQ_DSA_IHalqDsaChannelSampling(M) HALQ_DSA_SAMPLING_MEMBERS(M)
#define HALQ_CELLS_IHalqDsaChannelSampling(C) HALQ_DSA_SAMPLING_CELLS(C)
HALQ_DSA_INTERFACE(IHalqDsaChannelSampling, IUnknown)
static_assert(IHalqDsaChannelSampling::kOwnMembers == 23);

HALQ_WRAPPERS(IHalqDsaChannelSampling)
HALQ_DESCRIPTORS(IHalqDsaChannelSampling)
