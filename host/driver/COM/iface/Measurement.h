#pragma once

// The driver object's measurement interface and the whole-instrument sampling interface. Sampling
// is a navigation getter and works before Initialize; every other member checks the connection.
// DownsamplingFactor, FilterType and GroupDelay answer from the driver object's store while
// simulating.

#include "COM/framework/MemberTables.h"
#include "COM/include/InterfaceTable.h"
#include "dsa/measurement/ImpDsaMeasurement.h"
#include "dsa/sampling/DecimationFilter.h"

struct IHalqDsaMeasurementSampling;

// Read's six pointers are [in,out]: checked in order, never cleared, traced Out, so the entry record
// shows only MaxTimeMilliseconds and NumRecords; the model fills the caller's arrays and texts in
// place.
#define HALQ_DSA_IHalqDsaMeasurement(M)                                                                   \
    M(Initiate, (), ())                                                                                   \
    M(Abort, (), ())                                                                                      \
    M(Read,                                                                                               \
      (LONG MaxTimeMilliseconds, LONG NumRecords, LONG* ActualRecords, BSTR* Channel, SAFEARRAY** Data,   \
       SAFEARRAY** TimeSeconds, SAFEARRAY** TimeFraction, BSTR* AdditionalData),                          \
      (MaxTimeMilliseconds, NumRecords, ActualRecords, Channel, Data, TimeSeconds, TimeFraction,          \
       AdditionalData))                                                                                   \
    M(WaitForMeasurementComplete, (LONG MaxTimeMilliseconds), (MaxTimeMilliseconds))                      \
    M(get_NumRecordsPerTrigger, (LONGLONG* val), (val))                                                   \
    M(put_NumRecordsPerTrigger, (LONGLONG val), (val))                                                    \
    M(get_State, (HalqDsaMeasurementStateEnum* val), (val))                                               \
    M(get_NumAcquiredRecords, (LONGLONG* val), (val))                                                     \
    M(get_NumFIFORecords, (LONGLONG* val), (val))                                                         \
    M(get_FIFOMode, (HalqDsaFifoModeEnum* val), (val))                                                    \
    M(put_FIFOMode, (HalqDsaFifoModeEnum val), (val))                                                     \
    M(get_DataFormat, (HalqDsaDataFormatEnum* val), (val))                                                \
    M(put_DataFormat, (HalqDsaDataFormatEnum val), (val))                                                 \
    M(get_Sampling, (IHalqDsaMeasurementSampling** val), (val))
#define HALQ_CELLS_IHalqDsaMeasurement(C)
HALQ_DSA_INTERFACE(IHalqDsaMeasurement, IUnknown)

// The sampling members, shared by the driver object's sampling interface and the channel sampling
// interface: each table hands its M to this list, and the expansion gives every row the table's own
// interface name, so the two keep their own slots, member ids, records and store keys
// ("<Interface>.FilterType"). The channel table is then
//     #define HALQ_DSA_IHalqDsaChannelSampling(M) HALQ_DSA_SAMPLING_MEMBERS(M)
//     #define HALQ_CELLS_IHalqDsaChannelSampling(C) HALQ_DSA_SAMPLING_CELLS(C)
// GetFilterCoefficients's array is [in,out]: checked, not cleared; the body replaces it.
#define HALQ_DSA_SAMPLING_MEMBERS(M)                                                                      \
    M(Configure, (LONGLONG RecordSize, double SampleRate, VARIANT_BOOL Oversample),                       \
      (RecordSize, SampleRate, Oversample))                                                               \
    M(GetFilterCoefficients, (SAFEARRAY** FilterCoefficients), (FilterCoefficients))                      \
    M(SetFilterCoefficients, (SAFEARRAY** FilterCoefficients), (FilterCoefficients))                      \
    M(get_ClockFrequency, (double* val), (val))                                                           \
    M(put_ClockFrequency, (double val), (val))                                                            \
    M(get_Oversample, (VARIANT_BOOL* val), (val))                                                         \
    M(put_Oversample, (VARIANT_BOOL val), (val))                                                          \
    M(get_RecordSize, (LONGLONG* val), (val))                                                             \
    M(put_RecordSize, (LONGLONG val), (val))                                                              \
    M(get_SampleRate, (double* val), (val))                                                               \
    M(put_SampleRate, (double val), (val))                                                                \
    M(get_Span, (double* val), (val))                                                                     \
    M(put_Span, (double val), (val))                                                                      \
    M(get_Prescaler, (LONG* val), (val))                                                                  \
    M(put_Prescaler, (LONG val), (val))                                                                   \
    M(get_Multipass, (VARIANT_BOOL* val), (val))                                                          \
    M(put_Multipass, (VARIANT_BOOL val), (val))                                                           \
    M(get_DownsamplingFactor, (LONG* val), (val))                                                         \
    M(put_DownsamplingFactor, (LONG val), (val))                                                          \
    M(get_FilterType, (HalqDsaDecimationFilterEnum* val), (val))                                          \
    M(put_FilterType, (HalqDsaDecimationFilterEnum val), (val))                                           \
    M(get_GroupDelay, (double* val), (val))                                                               \
    M(put_GroupDelay, (double val), (val))
#define HALQ_DSA_SAMPLING_CELLS(C) C(SetFilterCoefficients, IN_ARRAY(FilterCoefficients))

#define HALQ_DSA_IHalqDsaMeasurementSampling(M) HALQ_DSA_SAMPLING_MEMBERS(M)
#define HALQ_CELLS_IHalqDsaMeasurementSampling(C) HALQ_DSA_SAMPLING_CELLS(C)
HALQ_DSA_INTERFACE(IHalqDsaMeasurementSampling, IUnknown)

HALQ_WRAPPERS(IHalqDsaMeasurement)
HALQ_WRAPPERS(IHalqDsaMeasurementSampling)
HALQ_DESCRIPTORS(IHalqDsaMeasurement)
HALQ_DESCRIPTORS(IHalqDsaMeasurementSampling)
