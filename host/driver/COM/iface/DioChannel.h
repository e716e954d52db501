#pragma once

// The DIO channel object's two interfaces: the port's mask, state, width and reporting, and its
// sample timing, the DAC channel's sampling rows under its own name. Sampling makes no connection
// check; every other member checks. ReportingEnabled and Prescaler answer from each object's own
// store while simulating.

#include "COM/framework/MemberTables.h"
#include "COM/iface/DacChannel.h"
#include "COM/include/InterfaceTable.h"

struct IHalqDsaDioChannelSampling;

#define HALQ_DSA_IHalqDsaDioChannel(M)                                                                     \
    M(Configure, (LONG OutputMask, LONG State), (OutputMask, State))                                       \
    M(get_OutputMask, (LONG* val), (val))                                                                  \
    M(put_OutputMask, (LONG val), (val))                                                                   \
    M(get_State, (LONG* val), (val))                                                                       \
    M(put_State, (LONG val), (val))                                                                        \
    M(get_Width, (LONG* val), (val))                                                                       \
    M(get_ReportingEnabled, (VARIANT_BOOL* val), (val))                                                    \
    M(put_ReportingEnabled, (VARIANT_BOOL val), (val))                                                     \
    M(get_Sampling, (IHalqDsaDioChannelSampling** val), (val))
#define HALQ_CELLS_IHalqDsaDioChannel(C)
HALQ_DSA_INTERFACE(IHalqDsaDioChannel, IUnknown)

#define HALQ_DSA_IHalqDsaDioChannelSampling(M) HALQ_DSA_OUTPUT_SAMPLING_MEMBERS(M)
#define HALQ_CELLS_IHalqDsaDioChannelSampling(C)
HALQ_DSA_INTERFACE(IHalqDsaDioChannelSampling, IUnknown)

HALQ_WRAPPERS(IHalqDsaDioChannel)
HALQ_WRAPPERS(IHalqDsaDioChannelSampling)
HALQ_DESCRIPTORS(IHalqDsaDioChannel)
HALQ_DESCRIPTORS(IHalqDsaDioChannelSampling)
