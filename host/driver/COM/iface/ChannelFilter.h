/*
 * Declares four of the interfaces that the channel's navigation getters hand out, each from its
 * own table of rows with a table of cells for the exceptions. A call enters through the
 * interface's wrapper and goes on to the matching part of the model channel. The IVI channel
 * tables delegate to the filter and measurement rows by name, so those two tables serve two sets
 * of clients. For each interface the rows and cells come first, then the declaration and its
 * count, and the wrappers last.
 */
#pragma once

// The analog channel's filter, waveform, overload and TEDS interfaces. Each member reaches one part
// of the model channel; the TEDS arrays are 16-bit (VT_I2), read back as new arrays and written from
// the caller's one-dimensional array.

#include "COM/framework/MemberTables.h"
#include "dsa/channels/ImpDsaChannelFilter.h"

// Configure takes the lower frequency first, while the property rows list the upper one first.
// Both are doubles, so the compiler does not notice swapped arguments. Configure carries neither
// Type nor Bypass; those go through their own setters.
#define HALQ_DSA_IHalqDsaChannelFilter(M)                                                   \
    M(Configure, (double MinFrequency, double MaxFrequency), (MinFrequency, MaxFrequency)) \
    M(get_Bypass, (VARIANT_BOOL* val), (val))                                              \
    M(put_Bypass, (VARIANT_BOOL val), (val))                                               \
    M(get_MaxFrequency, (double* val), (val))                                              \
    M(put_MaxFrequency, (double val), (val))                                               \
    M(get_MinFrequency, (double* val), (val))                                              \
    M(put_MinFrequency, (double val), (val))                                               \
    M(get_Type, (HalqDsaFilterEnum* val), (val))                                           \
    M(put_Type, (HalqDsaFilterEnum val), (val))
// No exceptions: the parameters are plain scalars, with no array or secret to mark.
#define HALQ_CELLS_IHalqDsaChannelFilter(C)
// One method and four getter and setter pairs make the nine members asserted below.
HALQ_DSA_INTERFACE(IHalqDsaChannelFilter, IUnknown)
static_assert(IHalqDsaChannelFilter::kOwnMembers == 9);

// The model refuses both on every call; the scalars are [in,out] (checked, never cleared) and the
// array keeps what it held.
#define HALQ_DSA_IHalqDsaChannelMeasurement(M)                                                                   \
    M(FetchWaveform,                                                                                             \
      (SAFEARRAY** WaveformArray, LONGLONG* ActualPoints, LONGLONG* FirstValidPoint, double* InitialXOffset,     \
       double* InitialXTimeSeconds, double* InitialXTimeFraction, double* XIncrement),                           \
      (WaveformArray, ActualPoints, FirstValidPoint, InitialXOffset, InitialXTimeSeconds, InitialXTimeFraction, \
       XIncrement))                                                                                              \
    M(ReadWaveform,                                                                                              \
      (LONGLONG MaxTimeMilliseconds, SAFEARRAY** WaveformArray, LONGLONG* ActualPoints, LONGLONG* FirstValidPoint, \
       double* InitialXOffset, double* InitialXTimeSeconds, double* InitialXTimeFraction, double* XIncrement),   \
      (MaxTimeMilliseconds, WaveformArray, ActualPoints, FirstValidPoint, InitialXOffset, InitialXTimeSeconds,   \
       InitialXTimeFraction, XIncrement))
// Neither WaveformArray is marked here, whereas the IVI measurement table marks its own as in and
// out. An IVI FetchWaveformReal64 call runs through both tables, because the driver entry is
// nested inside it.
#define HALQ_CELLS_IHalqDsaChannelMeasurement(C)
// ReadWaveform has FetchWaveform's seven parameters after a time limit in milliseconds. That limit
// is 64 bits wide, which is why the IVI method with a 32-bit limit cannot simply delegate to it.
HALQ_DSA_INTERFACE(IHalqDsaChannelMeasurement, IUnknown)
static_assert(IHalqDsaChannelMeasurement::kOwnMembers == 2);

// Status, LatchEnabled, Indicator and EventEnabled are bit masks the modules define.
#define HALQ_DSA_IHalqDsaChannelOverload(M)                                                            \
    M(Clear, (LONG Mask), (Mask))                                                                      \
    M(Configure,                                                                                       \
      (LONG LatchEnabled, LONG Indicator, VARIANT_BOOL UserLimitEnabled, double UserLowerLimit,        \
       double UserUpperLimit),                                                                         \
      (LatchEnabled, Indicator, UserLimitEnabled, UserLowerLimit, UserUpperLimit))                     \
    M(get_Status, (LONG* val), (val))                                                                  \
    M(get_UserLimitEnabled, (VARIANT_BOOL* val), (val))                                                \
    M(put_UserLimitEnabled, (VARIANT_BOOL val), (val))                                                 \
    M(get_UserUpperLimit, (double* val), (val))                                                        \
    M(put_UserUpperLimit, (double val), (val))                                                         \
    M(get_UserLowerLimit, (double* val), (val))                                                        \
    M(put_UserLowerLimit, (double val), (val))                                                         \
    M(get_LatchEnabled, (LONG* val), (val))                                                            \
    M(put_LatchEnabled, (LONG val), (val))                                                             \
    M(get_Indicator, (LONG* val), (val))                                                               \
    M(put_Indicator, (LONG val), (val))                                                                \
    M(get_OTDEnabled, (VARIANT_BOOL* val), (val))                                                      \
    M(put_OTDEnabled, (VARIANT_BOOL val), (val))                                                       \
    M(get_EventEnabled, (LONG* val), (val))                                                            \
    M(put_EventEnabled, (LONG val), (val))
// LatchEnabled and EventEnabled are LONG masks despite their names, unlike UserLimitEnabled and
// OTDEnabled. Passing VARIANT_TRUE, which is -1, to a mask would set all 32 bits; a mask of 5
// names bits 0 and 2.
#define HALQ_CELLS_IHalqDsaChannelOverload(C)
// Configure covers five of the seven writable properties; OTDEnabled and EventEnabled have only
// their setters. Its limits go lower then upper, the reverse of the property rows. Two methods,
// the read-only Status and seven pairs give 2 + 1 + 14 = 17.
HALQ_DSA_INTERFACE(IHalqDsaChannelOverload, IUnknown)
static_assert(IHalqDsaChannelOverload::kOwnMembers == 17);

// The three array methods have identical parameter types, so nothing in a row tells reading from
// writing. Elements are signed 16-bit values: a client sees the bit pattern 0xFFFF as -1. Under
// COM's rules the caller destroys the arrays that the two Read methods hand out.
#define HALQ_DSA_IHalqDsaChannelTEDS(M)          \
    M(ReadURN, (SAFEARRAY** URN), (URN))         \
    M(ReadTEDS, (SAFEARRAY** TEDS), (TEDS))      \
    M(WriteTEDS, (SAFEARRAY** TEDS), (TEDS))     \
    M(get_Enabled, (VARIANT_BOOL* val), (val))   \
    M(put_Enabled, (VARIANT_BOOL val), (val))
// Marks the one array that travels from the caller to the driver. Without this cell WriteTEDS
// would look just like ReadTEDS, whose array is a result.
#define HALQ_CELLS_IHalqDsaChannelTEDS(C) C(WriteTEDS, IN_ARRAY(TEDS))
// The count of five is three array methods plus the Enabled pair.
HALQ_DSA_INTERFACE(IHalqDsaChannelTEDS, IUnknown)
static_assert(IHalqDsaChannelTEDS::kOwnMembers == 5);

// The channel objects' layers, and each interface's descriptors for tests.
HALQ_WRAPPERS(IHalqDsaChannelFilter)
HALQ_WRAPPERS(IHalqDsaChannelMeasurement)
HALQ_WRAPPERS(IHalqDsaChannelOverload)
HALQ_WRAPPERS(IHalqDsaChannelTEDS)
HALQ_DESCRIPTORS(IHalqDsaChannelFilter)
HALQ_DESCRIPTORS(IHalqDsaChannelMeasurement)
HALQ_DESCRIPTORS(IHalqDsaChannelOverload)
HALQ_DESCRIPTORS(IHalqDsaChannelTEDS)
