/*
 * Declares the streaming interface of the driver object from a single member table, which the
 * macros at the end reuse for its wrappers and descriptors. Data leaves by two routes in the
 * table: a client pulls records with MemoryRead, or registers a sink for a list of channels. The
 * remaining rows switch streaming on and off, edit custom attributes and hold the memory and file
 * settings.
 */
#pragma once

// IHalqDsaStreamingData: streaming to host memory, to rotating files or to a client's sink
// (IHalqDsaStreamingCallback), the memory read, the streams' custom attributes and the file
// settings. MemoryLimitEx is the one property the simulation store answers.
//
// The sink pointer Cb is not checked by the entry: the bodies refuse a null one with the member's
// own name.

#include "COM/framework/MemberTables.h"
#include "COM/include/InterfaceTable.h"
#include "COM/include/IHalqDsaStreamingCallback.h"

// Each row gives a name, the parameter list and the same parameters as bare arguments, in the same
// order. The parentheses keep inner commas together, so MemoryRead's seven parameters still reach
// M as one macro argument. Rows expand in the order written and COM clients call by vtable slot,
// so inserting or moving a row can break clients already built. MemoryLimit is a 32-bit LONG
// ending at 2147483647; a limit of 3000000000 fits only the LONGLONG of MemoryLimitEx.
// UnregisterStreamingCallback takes no channel list, so the sink pointer alone identifies what to
// remove.
#define HALQ_DSA_IHalqDsaStreamingData(M)                                                                  \
    M(EnableStreaming, (), ())                                                                             \
    M(DisableStreaming, (), ())                                                                            \
    M(MemoryRead,                                                                                          \
      (LONG NumRecords, LONG* ActualRecords, BSTR* Channel, SAFEARRAY** Data, SAFEARRAY** TimeSeconds,     \
       SAFEARRAY** TimeFraction, BSTR* AdditionalData),                                                    \
      (NumRecords, ActualRecords, Channel, Data, TimeSeconds, TimeFraction, AdditionalData))               \
    M(RegisterStreamingCallback, (IHalqDsaStreamingCallback* Cb, BSTR ChannelList), (Cb, ChannelList))    \
    M(UnregisterStreamingCallback, (IHalqDsaStreamingCallback* Cb), (Cb))                                  \
    M(SetCustomAttribute, (BSTR Name, BSTR Value), (Name, Value))                                          \
    M(RemoveCustomAttribute, (BSTR Name), (Name))                                                          \
    M(RemoveAllCustomAttributes, (), ())                                                                   \
    M(GetCustomAttributes, (BSTR* Attributes), (Attributes))                                               \
    M(UpdateDataReader, (), ())                                                                            \
    M(get_MemoryChannelList, (BSTR* val), (val))                                                           \
    M(put_MemoryChannelList, (BSTR val), (val))                                                            \
    M(get_Filename, (BSTR* val), (val))                                                                    \
    M(put_Filename, (BSTR val), (val))                                                                     \
    M(get_FileMaxSize, (LONG* val), (val))                                                                 \
    M(put_FileMaxSize, (LONG val), (val))                                                                  \
    M(get_FileCount, (LONG* val), (val))                                                                   \
    M(put_FileCount, (LONG val), (val))                                                                    \
    M(get_FileRotate, (VARIANT_BOOL* val), (val))                                                          \
    M(put_FileRotate, (VARIANT_BOOL val), (val))                                                           \
    M(get_MemoryLimit, (LONG* val), (val))                                                                 \
    M(put_MemoryLimit, (LONG val), (val))                                                                  \
    M(get_NumStreamedRecords, (LONGLONG* val), (val))                                                      \
    M(get_NumMemoryRecords, (LONGLONG* val), (val))                                                        \
    M(get_MemoryLimitEx, (LONGLONG* val), (val))                                                           \
    M(put_MemoryLimitEx, (LONGLONG val), (val))
// The base is IUnknown, so QueryInterface, AddRef and Release come before the table's own members.
// The cells macro is defined only below this line, so the declaration depends on the member table
// alone. That macro is empty: unlike the Data array of the arbitrary waveform's Create,
// MemoryRead's three arrays are not marked IN_ARRAY.
HALQ_DSA_INTERFACE(IHalqDsaStreamingData, IUnknown)

#define HALQ_CELLS_IHalqDsaStreamingData(C)

HALQ_WRAPPERS(IHalqDsaStreamingData)
HALQ_DESCRIPTORS(IHalqDsaStreamingData)
