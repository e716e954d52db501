#pragma once

// The analog channel's sampling interface: each member reaches the model channel's sampling part
// unchanged. DownsamplingFactor, FilterType and GroupDelay answer from each object's own store while
// simulating. SetFilterCoefficients reads the caller's array of doubles before anything else and
// checks no count; GetFilterCoefficients hands out a new array.

#include "COM/framework/MemberTables.h"
#include "dsa/sampling/DecimationFilter.h"

#define HALQ_DSA_IHalqDsaChannelSampling(M)                                                             \
    M(get_ClockFrequency, (double* val), (val))                                                         \
    M(put_ClockFrequency, (double val), (val))                                                          \
    M(Configure, (LONGLONG RecordSize, double SampleRate, VARIANT_BOOL Oversample),                     \
      (RecordSize, SampleRate, Oversample))                                                             \
    M(get_Oversample, (VARIANT_BOOL* val), (val))                                                       \
    M(put_Oversample, (VARIANT_BOOL val), (val))                                                        \
    M(get_RecordSize, (LONGLONG* val), (val))                                                           \
    M(put_RecordSize, (LONGLONG val), (val))                                                            \
    M(get_SampleRate, (double* val), (val))                                                             \
    M(put_SampleRate, (double val), (val))                                                              \
    M(get_Span, (double* val), (val))                                                                   \
    M(put_Span, (double val), (val))                                                                    \
    M(get_Prescaler, (LONG* val), (val))                                                                \
    M(put_Prescaler, (LONG val), (val))                                                                 \
    M(get_Multipass, (VARIANT_BOOL* val), (val))                                                        \
    M(put_Multipass, (VARIANT_BOOL val), (val))                                                         \
    M(get_DownsamplingFactor, (LONG* val), (val))                                                       \
    M(put_DownsamplingFactor, (LONG val), (val))                                                        \
    M(get_FilterType, (HalqDsaDecimationFilterEnum* val), (val))                                        \
    M(put_FilterType, (HalqDsaDecimationFilterEnum val), (val))                                         \
    M(GetFilterCoefficients, (SAFEARRAY** FilterCoefficients), (FilterCoefficients))                    \
    M(get_GroupDelay, (double* val), (val))                                                             \
    M(put_GroupDelay, (double val), (val))                                                              \
    M(SetFilterCoefficients, (SAFEARRAY** FilterCoefficients), (FilterCoefficients))
#define HALQ_CELLS_IHalqDsaChannelSampling(C) C(SetFilterCoefficients, IN_ARRAY(FilterCoefficients))
HALQ_DSA_INTERFACE(IHalqDsaChannelSampling, IUnknown)

HALQ_WRAPPERS(IHalqDsaChannelSampling)
HALQ_DESCRIPTORS(IHalqDsaChannelSampling)
