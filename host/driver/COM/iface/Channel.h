/*
 * Builds the analog channel's COM surface from macro tables. A row gives a member's name, its
 * parameter list and the arguments to pass on; a cell says which body answers a member or how one
 * of its parameters is traced. An IVI call with a DELEGATE cell enters the named driver member on
 * the same object, so that member's checks and its model call serve both views. The tables do
 * nothing until the INTERFACE, WRAPPERS and DESCRIPTORS lines expand them, so each table must be
 * defined above the lines that use it. The count assertions tie the tables to the interfaces they
 * describe.
 */
#pragma once

// The analog channel object's interfaces: the driver's channel interface with its eleven
// sub-interfaces, and the cells of the five IVI digitizer channel interfaces, whose rows are in
// platform/ivi/IviInterfaces.h. The IVI members make no model call of their own: they run the
// driver member's entry on the same object (its whole frame nested inside theirs), navigate, or
// answer with the shared bodies of unsupported features.

#include "COM/framework/MemberTables.h"
#include "COM/iface/ChannelFilter.h"
#include "COM/iface/ChannelSampling.h"
#include "COM/iface/ChannelStrain.h"
#include "COM/iface/ChannelTemperature.h"
#include "dsa/channels/ImpDsaChannel.h"
#include "platform/ivi/IviInterfaces.h"

// The getters of another interface navigate to the same object and skip the connection check.
#define HALQ_DSA_IHalqDsaChannel(M)                                                                          \
    M(AutoCal, (), ())                                                                                      \
    M(AutoRangeOnce, (), ())                                                                                \
    M(Configure,                                                                                            \
      (VARIANT_BOOL Enabled, HalqDsaCouplingEnum Coupling, double Range, HalqDsaChannelModeEnum Mode,       \
       HalqDsaChannelFunctionEnum Function),                                                                \
      (Enabled, Coupling, Range, Mode, Function))                                                           \
    M(AutoZero, (), ())                                                                                     \
    M(get_AutoRangeDirection, (HalqDsaAutoRangeDirectionEnum* val), (val))                                  \
    M(put_AutoRangeDirection, (HalqDsaAutoRangeDirectionEnum val), (val))                                   \
    M(get_AutoRangeMode, (HalqDsaAutoRangeModeEnum* val), (val))                                            \
    M(put_AutoRangeMode, (HalqDsaAutoRangeModeEnum val), (val))                                             \
    M(get_Coupling, (HalqDsaCouplingEnum* val), (val))                                                      \
    M(put_Coupling, (HalqDsaCouplingEnum val), (val))                                                       \
    M(get_Enabled, (VARIANT_BOOL* val), (val))                                                              \
    M(put_Enabled, (VARIANT_BOOL val), (val))                                                               \
    M(get_Filter, (IHalqDsaChannelFilter** val), (val))                                                     \
    M(get_Function, (HalqDsaChannelFunctionEnum* val), (val))                                               \
    M(put_Function, (HalqDsaChannelFunctionEnum val), (val))                                                \
    M(get_IEPECurrent, (double* val), (val))                                                                \
    M(put_IEPECurrent, (double val), (val))                                                                 \
    M(get_Impedance, (double* val), (val))                                                                  \
    M(put_Impedance, (double val), (val))                                                                   \
    M(get_Measurement, (IHalqDsaChannelMeasurement** val), (val))                                           \
    M(get_Members, (BSTR* val), (val))                                                                      \
    M(get_Mode, (HalqDsaChannelModeEnum* val), (val))                                                       \
    M(put_Mode, (HalqDsaChannelModeEnum val), (val))                                                        \
    M(get_Offset, (double* val), (val))                                                                     \
    M(put_Offset, (double val), (val))                                                                      \
    M(get_Overload, (IHalqDsaChannelOverload** val), (val))                                                 \
    M(get_Range, (double* val), (val))                                                                      \
    M(put_Range, (double val), (val))                                                                       \
    M(get_Strain, (IHalqDsaChannelStrain** val), (val))                                                     \
    M(get_TEDS, (IHalqDsaChannelTEDS** val), (val))                                                         \
    M(get_Temperature, (IHalqDsaChannelTemperature** val), (val))                                           \
    M(get_Transducer, (IHalqDsaChannelTransducer** val), (val))                                             \
    M(get_Weighting, (HalqDsaWeightingEnum* val), (val))                                                    \
    M(put_Weighting, (HalqDsaWeightingEnum val), (val))                                                     \
    M(get_Sampling, (IHalqDsaChannelSampling** val), (val))
// Empty because no row above carries a secret or an array, and because these members are where IVI
// cells lead rather than members that lead elsewhere. Eight cells of the IVI channel table
// delegate to rows above: the getter and setter of Impedance, Range, Offset and Enabled. Renaming
// one of those rows means changing its cell too, and changing what one does changes the IVI member
// with it.
#define HALQ_CELLS_IHalqDsaChannel(C)
// Declares the interface from the rows, directly on IUnknown. COM clients call through vtable
// positions, so the order of the rows is part of the contract: after IUnknown's three methods,
// AutoCal is the fourth slot. The assertion below counts own members without those three: 4
// methods, 11 getter and setter pairs, get_Members and 8 navigation getters, 4 + 22 + 1 + 8 = 35.
// It catches a lost or added row, but two swapped rows still count 35.
HALQ_DSA_INTERFACE(IHalqDsaChannel, IUnknown)
static_assert(IHalqDsaChannel::kOwnMembers == 35);

// Configure (four entries in turn, stopping at the first failure) and the coupling pair (the IVI
// value map around the driver entry) have bodies of their own. InputConnectorSelection accepts
// only 1, as the scope's minimum point count does.
#define HALQ_CELLS_IIviDigitizerChannel(C)                                              \
    C(get_InputImpedance, DELEGATE(IHalqDsaChannel, get_Impedance))                     \
    C(put_InputImpedance, DELEGATE(IHalqDsaChannel, put_Impedance))                     \
    C(get_Range, DELEGATE(IHalqDsaChannel, get_Range))                                  \
    C(put_Range, DELEGATE(IHalqDsaChannel, put_Range))                                  \
    C(get_Offset, DELEGATE(IHalqDsaChannel, get_Offset))                                \
    C(put_Offset, DELEGATE(IHalqDsaChannel, put_Offset))                                \
    C(get_Enabled, DELEGATE(IHalqDsaChannel, get_Enabled))                              \
    C(put_Enabled, DELEGATE(IHalqDsaChannel, put_Enabled))                              \
    C(get_Temperature, SHARED(ReportPropertyNotSupported))                              \
    C(get_TimeInterleavedChannelList, SHARED(ReportPropertyNotSupported))               \
    C(put_TimeInterleavedChannelList, SHARED(ReportPropertyNotSupported))               \
    C(get_DataInterleavedChannelList, SHARED(ReportPropertyNotSupported))               \
    C(put_DataInterleavedChannelList, SHARED(ReportPropertyNotSupported))               \
    C(get_InputConnectorSelection, SHARED(ReportPropertyNotSupported))                  \
    C(put_InputConnectorSelection, BODY(IIviScopeAcquisition_put_NumberOfPointsMin))

// All seven members run the driver filter's entries, so this view has no behaviour of its own and
// a change to the driver's filter shows up here as well. The driver interface has nine members;
// the two left over, get_Type and put_Type, have no counterpart here, so a client holding just
// this interface can set the band and the bypass but not the filter type.
#define HALQ_CELLS_IIviDigitizerChannelFilter(C)                          \
    C(Configure, DELEGATE(IHalqDsaChannelFilter, Configure))              \
    C(get_MaxFrequency, DELEGATE(IHalqDsaChannelFilter, get_MaxFrequency)) \
    C(put_MaxFrequency, DELEGATE(IHalqDsaChannelFilter, put_MaxFrequency)) \
    C(get_MinFrequency, DELEGATE(IHalqDsaChannelFilter, get_MinFrequency)) \
    C(put_MinFrequency, DELEGATE(IHalqDsaChannelFilter, put_MinFrequency)) \
    C(get_Bypass, DELEGATE(IHalqDsaChannelFilter, get_Bypass))            \
    C(put_Bypass, DELEGATE(IHalqDsaChannelFilter, put_Bypass))

// The waveform arrays are traced InOut. ReadWaveformReal64 widens its 32-bit time limit, so it has a
// body of its own.
#define HALQ_CELLS_IIviDigitizerChannelMeasurement(C)                                                \
    C(FetchWaveformReal64, INOUT_ARRAY(WaveformArray))                                               \
    C(FetchWaveformReal64, DELEGATE(IHalqDsaChannelMeasurement, FetchWaveform))                      \
    C(FetchWaveformInt8, INOUT_ARRAY(WaveformArray))                                                 \
    C(FetchWaveformInt8, SHARED(ReturnNotImplemented))                                               \
    C(FetchWaveformInt16, INOUT_ARRAY(WaveformArray))                                                \
    C(FetchWaveformInt16, SHARED(ReturnNotImplemented))                                              \
    C(FetchWaveformInt32, INOUT_ARRAY(WaveformArray))                                                \
    C(FetchWaveformInt32, SHARED(ReturnNotImplemented))                                              \
    C(ReadWaveformInt16, INOUT_ARRAY(WaveformArray))                                                 \
    C(ReadWaveformInt16, SHARED(ReturnNotImplemented))                                               \
    C(ReadWaveformInt32, INOUT_ARRAY(WaveformArray))                                                 \
    C(ReadWaveformInt32, SHARED(ReturnNotImplemented))                                               \
    C(ReadWaveformInt8, INOUT_ARRAY(WaveformArray))                                                  \
    C(ReadWaveformInt8, SHARED(ReturnNotImplemented))                                                \
    C(ReadWaveformReal64, INOUT_ARRAY(WaveformArray))

// Configure runs this interface's put_Enabled entry, which refuses, so it never reaches
// put_CenterFrequency.
#define HALQ_CELLS_IIviDigitizerChannelDownconversion(C)   \
    C(get_Enabled, SHARED(ReturnNotImplemented))           \
    C(put_Enabled, SHARED(ReturnNotImplemented))           \
    C(get_CenterFrequency, SHARED(ReturnNotImplemented))   \
    C(put_CenterFrequency, SHARED(ReturnNotImplemented))   \
    C(get_IQInterleaved, SHARED(ReturnNotImplemented))     \
    C(put_IQInterleaved, SHARED(ReturnNotImplemented))

// Each method has two cells that do different jobs: INOUT_ARRAY sets how its array is traced, and
// SHARED supplies the body that answers. Keep both when editing one, since the trace still needs
// the array's direction for a call that is refused. The refusal is ReportMethodNotSupported, not
// the ReturnNotImplemented used by the single-record integer methods, so the two tables are not
// interchangeable.
#define HALQ_CELLS_IIviDigitizerChannelMultiRecordMeasurement(C)          \
    C(FetchMultiRecordWaveformInt16, INOUT_ARRAY(WaveformArray))          \
    C(FetchMultiRecordWaveformInt16, SHARED(ReportMethodNotSupported))    \
    C(FetchMultiRecordWaveformInt8, INOUT_ARRAY(WaveformArray))           \
    C(FetchMultiRecordWaveformInt8, SHARED(ReportMethodNotSupported))     \
    C(FetchMultiRecordWaveformInt32, INOUT_ARRAY(WaveformArray))          \
    C(FetchMultiRecordWaveformInt32, SHARED(ReportMethodNotSupported))    \
    C(FetchMultiRecordWaveformReal64, INOUT_ARRAY(WaveformArray))         \
    C(FetchMultiRecordWaveformReal64, SHARED(ReportMethodNotSupported))

// The class interfaces' rows are the platform's; their counts are what these cells assume.
static_assert(IIviDigitizerChannel::kOwnMembers == 22);
// Seven members and seven cells, one each. If the platform's rows gained a member, this would stop
// the build until the table above says how that member is answered.
static_assert(IIviDigitizerChannelFilter::kOwnMembers == 7);
// Eight methods against fifteen cells: each method has an INOUT_ARRAY cell, which makes 8, and
// seven also have a cell naming their body. The eighth, ReadWaveformReal64, has only the trace
// cell, as its body is written separately. FetchWaveformReal64 is the only one here that
// delegates, so its answer comes from the driver's FetchWaveform entry, while the six integer
// methods are answered by the shared body.
static_assert(IIviDigitizerChannelMeasurement::kOwnMembers == 8);
// Six of the seven members have a cell; the seventh is Configure, which has its own body and calls
// put_Enabled first. Giving put_Enabled a body that succeeds would therefore also change
// Configure, which would then go on to put_CenterFrequency.
static_assert(IIviDigitizerChannelDownconversion::kOwnMembers == 7);
// Four methods with two cells each, eight cells in all. The number of cells is not the number of
// members, so compare this count with the distinct method names in the table.
static_assert(IIviDigitizerChannelMultiRecordMeasurement::kOwnMembers == 4);

// The channel object's layers are expanded here, once its tables are complete. The driver
// interface uses HALQ_WRAPPERS because its rows are in this header, and the five IVI interfaces
// use HALQ_IVI_WRAPPERS because theirs come from the platform header. The filter, measurement,
// overload, TEDS, sampling and strain interfaces are missing from the list on purpose: the headers
// included above already expand theirs, and repeating one here would define the same names twice.
// The descriptor lines follow the same split between driver and IVI macros.
HALQ_WRAPPERS(IHalqDsaChannel)
HALQ_IVI_WRAPPERS(IIviDigitizerChannel)
HALQ_IVI_WRAPPERS(IIviDigitizerChannelFilter)
HALQ_IVI_WRAPPERS(IIviDigitizerChannelMeasurement)
HALQ_IVI_WRAPPERS(IIviDigitizerChannelDownconversion)
HALQ_IVI_WRAPPERS(IIviDigitizerChannelMultiRecordMeasurement)
HALQ_DESCRIPTORS(IHalqDsaChannel)
HALQ_IVI_DESCRIPTORS(IIviDigitizerChannel)
HALQ_IVI_DESCRIPTORS(IIviDigitizerChannelFilter)
HALQ_IVI_DESCRIPTORS(IIviDigitizerChannelMeasurement)
HALQ_IVI_DESCRIPTORS(IIviDigitizerChannelDownconversion)
HALQ_IVI_DESCRIPTORS(IIviDigitizerChannelMultiRecordMeasurement)
