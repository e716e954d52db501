/*
 * Routes the members of fourteen IVI digitizer interfaces to the code that serves them. A
 * HALQ_CELLS list names the exceptions of one interface: members answered by a shared body, by
 * another member's body or by another member's whole entry. A member missing from its list is left
 * to a body of its own. Each list takes a macro C and applies it once per cell, and the wrapper
 * and descriptor expansions at the end work from these lists. Delegated and shared-body settings
 * live behind the driver-specific members, so a value written through the class is the one those
 * members read back.
 */
#pragma once

// The IVI digitizer class interfaces of the driver object, over the driver-specific measurement,
// sampling, trigger, arm, channel and reference-oscillator members. A member the class offers
// without a setting of its own runs the driver-specific member's whole entry, nested (DELEGATE),
// or its body (BODY); the features the modules lack answer E_NOTIMPL or message 10. The class's
// sub-interface getters hand out nothing: a client reaches those interfaces by QueryInterface on
// the object.

#include "COM/framework/MemberTables.h"
#include "COM/iface/Clock.h"
#include "COM/iface/Measurement.h"
#include "COM/iface/TriggerArm.h"
#include "platform/ivi/IviInterfaces.h"

// All eight sub-interface getters answer E_NOTIMPL, even for parts that work, such as Acquisition
// and Trigger. A failure here therefore says nothing about whether the feature itself is
// supported.
#define HALQ_CELLS_IIviDigitizer(C)                          \
    C(get_Acquisition, SHARED(ReturnNotImplemented))         \
    C(get_Trigger, SHARED(ReturnNotImplemented))             \
    C(get_Channels, SHARED(ReturnNotImplemented))            \
    C(get_Calibration, SHARED(ReturnNotImplemented))         \
    C(get_Temperature, SHARED(ReturnNotImplemented))         \
    C(get_ReferenceOscillator, SHARED(ReturnNotImplemented)) \
    C(get_SampleClock, SHARED(ReturnNotImplemented))         \
    C(get_Arm, SHARED(ReturnNotImplemented))

// Three kinds of cell meet here. Initiate, Abort and the record counts pass through
// IHalqDsaMeasurement's entries, connection check included, while SampleRate and RecordSize share
// the bodies of the whole-instrument sampling interface. NumRecordsToAcquire is the driver's
// NumRecordsPerTrigger under another name: writing 100 to one makes the other's setter run with
// 100. Changing a driver-specific body or entry named here changes this interface too.
#define HALQ_CELLS_IIviDigitizerAcquisition(C)                                          \
    C(Initiate, DELEGATE(IHalqDsaMeasurement, Initiate))                                \
    C(Abort, DELEGATE(IHalqDsaMeasurement, Abort))                                      \
    C(QueryMinWaveformMemory, SHARED(ReturnNotImplemented))                             \
    C(get_NumAcquiredRecords, DELEGATE(IHalqDsaMeasurement, get_NumAcquiredRecords))    \
    C(get_SampleRate, BODY(IHalqDsaMeasurementSampling_get_SampleRate))                 \
    C(put_SampleRate, BODY(IHalqDsaMeasurementSampling_put_SampleRate))                 \
    C(get_TimeInterleavedChannelListAuto, SHARED(ReportPropertyNotSupported))           \
    C(put_TimeInterleavedChannelListAuto, SHARED(ReportPropertyNotSupported))           \
    C(get_RecordSize, BODY(IHalqDsaMeasurementSampling_get_RecordSize))                 \
    C(put_RecordSize, BODY(IHalqDsaMeasurementSampling_put_RecordSize))                 \
    C(get_NumRecordsToAcquire, DELEGATE(IHalqDsaMeasurement, get_NumRecordsPerTrigger)) \
    C(put_NumRecordsToAcquire, DELEGATE(IHalqDsaMeasurement, put_NumRecordsPerTrigger)) \
    C(get_SampleMode, SHARED(ReportPropertyNotSupported))                               \
    C(put_SampleMode, SHARED(ReportPropertyNotSupported))                               \
    C(get_Status, SHARED(ReturnNotImplemented))                                         \
    C(get_MaxFirstValidPointValue, SHARED(ReturnNotImplemented))                        \
    C(put_MaxFirstValidPointValue, SHARED(ReturnNotImplemented))

// The empty list means no member is redirected or refused, although get_Status above answers
// E_NOTIMPL.
#define HALQ_CELLS_IIviDigitizerAcquisitionStatus(C)

// Holdoff and Delay are the driver trigger's own settings, which IIviScopeTrigger's Holdoff and
// IIviScopeAcquisition's StartTime also reach, so a write through one interface shows through the
// others. ActiveSource, Modifier and OutputEnabled are refused for reading as well as writing.
#define HALQ_CELLS_IIviDigitizerTrigger(C)                                 \
    C(SendSoftwareTrigger, DELEGATE(IHalqDsaTrigger, SendSoftwareTrigger)) \
    C(get_ActiveSource, SHARED(ReportPropertyNotSupported))                \
    C(put_ActiveSource, SHARED(ReportPropertyNotSupported))                \
    C(get_MultiTrigger, SHARED(ReturnNotImplemented))                      \
    C(get_Sources, SHARED(ReturnNotImplemented))                           \
    C(get_Modifier, SHARED(ReportPropertyNotSupported))                    \
    C(put_Modifier, SHARED(ReportPropertyNotSupported))                    \
    C(get_Holdoff, DELEGATE(IHalqDsaTrigger, get_Holdoff))                 \
    C(put_Holdoff, DELEGATE(IHalqDsaTrigger, put_Holdoff))                 \
    C(get_Delay, DELEGATE(IHalqDsaTrigger, get_Delay))                     \
    C(put_Delay, DELEGATE(IHalqDsaTrigger, put_Delay))                     \
    C(get_OutputEnabled, SHARED(ReportPropertyNotSupported))               \
    C(put_OutputEnabled, SHARED(ReportPropertyNotSupported))

// No exceptions, so these members keep their own bodies; the macro must still exist because the
// interface is expanded below like the rest.
#define HALQ_CELLS_IIviDigitizerMultiTrigger(C)

// Count and Name run the bodies of the driver's own source collection, so an index gives the same
// name through either interface.
#define HALQ_CELLS_IIviDigitizerTriggerSources(C)        \
    C(get_Count, BODY(IHalqDsaTriggerSources_get_Count)) \
    C(get_Name, BODY(IHalqDsaTriggerSources_get_Name))

// Setting OutputEnabled would need the active arm source, which this driver does not offer, so the
// setter names itself as the unsupported property.
#define HALQ_CELLS_IIviDigitizerArm(C)                         \
    C(SendSoftwareArm, DELEGATE(IHalqDsaArm, SendSoftwareArm)) \
    C(get_ActiveSource, SHARED(ReportPropertyNotSupported))    \
    C(put_ActiveSource, SHARED(ReportPropertyNotSupported))    \
    C(get_Count, DELEGATE(IHalqDsaArm, get_ArmCount))          \
    C(put_Count, DELEGATE(IHalqDsaArm, put_ArmCount))          \
    C(get_MultiArm, SHARED(ReturnNotImplemented))              \
    C(get_Sources, SHARED(ReturnNotImplemented))               \
    C(get_Delay, DELEGATE(IHalqDsaArm, get_Delay))             \
    C(put_Delay, DELEGATE(IHalqDsaArm, put_Delay))             \
    C(put_OutputEnabled, SHARED(ReportPropertyNotSupported))

#define HALQ_CELLS_IIviDigitizerMultiArm(C)

// As with the trigger sources, the count and the names come from the driver's arm-source
// collection and stay in step with it.
#define HALQ_CELLS_IIviDigitizerArmSources(C)        \
    C(get_Count, BODY(IHalqDsaArmSources_get_Count)) \
    C(get_Name, BODY(IHalqDsaArmSources_get_Name))

// These two bodies also serve IIviScopeChannels and IIviScopeMeasurements, so a change to either
// one shows in all of these collections.
#define HALQ_CELLS_IIviDigitizerChannels(C)        \
    C(get_Count, BODY(IHalqDsaChannels_get_Count)) \
    C(get_Name, BODY(IHalqDsaChannels_get_Name))

#define HALQ_CELLS_IIviDigitizerCalibration(C)

// Temperature is refused with the property message rather than E_NOTIMPL, for the unit as well as
// for the reading.
#define HALQ_CELLS_IIviDigitizerTemperature(C)       \
    C(get_Units, SHARED(ReportPropertyNotSupported)) \
    C(put_Units, SHARED(ReportPropertyNotSupported)) \
    C(get_BoardTemperature, SHARED(ReportPropertyNotSupported))

// The class passes the source as a plain LONG, so Configure and Source have bodies that call the
// driver-specific entries with the driver's enumeration; the value itself is not mapped.
#define HALQ_CELLS_IIviDigitizerReferenceOscillator(C)                                     \
    C(get_ExternalFrequency, DELEGATE(IHalqDsaReferenceOscillator, get_ExternalFrequency)) \
    C(put_ExternalFrequency, DELEGATE(IHalqDsaReferenceOscillator, put_ExternalFrequency)) \
    C(get_OutputEnabled, DELEGATE(IHalqDsaReferenceOscillator, get_OutputEnabled))         \
    C(put_OutputEnabled, DELEGATE(IHalqDsaReferenceOscillator, put_OutputEnabled))

// Unlike the reference oscillator above, nothing listed here reaches a driver setting: setters and
// getters alike return E_NOTIMPL.
#define HALQ_CELLS_IIviDigitizerSampleClock(C)             \
    C(Configure, SHARED(ReturnNotImplemented))             \
    C(get_Source, SHARED(ReturnNotImplemented))            \
    C(put_Source, SHARED(ReturnNotImplemented))            \
    C(get_ExternalFrequency, SHARED(ReturnNotImplemented)) \
    C(put_ExternalFrequency, SHARED(ReturnNotImplemented)) \
    C(get_OutputEnabled, SHARED(ReturnNotImplemented))     \
    C(put_OutputEnabled, SHARED(ReturnNotImplemented))     \
    C(get_ExternalDivider, SHARED(ReturnNotImplemented))   \
    C(put_ExternalDivider, SHARED(ReturnNotImplemented))

// The fourteen interfaces are expanded twice, first for wrappers and then for descriptors. An
// interface added to this group needs its HALQ_CELLS list and a line in both runs, and the list
// must stand above them because a macro has to be defined where it is expanded.
HALQ_IVI_WRAPPERS(IIviDigitizer)
HALQ_IVI_WRAPPERS(IIviDigitizerAcquisition)
HALQ_IVI_WRAPPERS(IIviDigitizerAcquisitionStatus)
HALQ_IVI_WRAPPERS(IIviDigitizerTrigger)
HALQ_IVI_WRAPPERS(IIviDigitizerMultiTrigger)
HALQ_IVI_WRAPPERS(IIviDigitizerTriggerSources)
HALQ_IVI_WRAPPERS(IIviDigitizerArm)
HALQ_IVI_WRAPPERS(IIviDigitizerMultiArm)
HALQ_IVI_WRAPPERS(IIviDigitizerArmSources)
HALQ_IVI_WRAPPERS(IIviDigitizerChannels)
HALQ_IVI_WRAPPERS(IIviDigitizerCalibration)
HALQ_IVI_WRAPPERS(IIviDigitizerTemperature)
HALQ_IVI_WRAPPERS(IIviDigitizerReferenceOscillator)
HALQ_IVI_WRAPPERS(IIviDigitizerSampleClock)
HALQ_IVI_DESCRIPTORS(IIviDigitizer)
HALQ_IVI_DESCRIPTORS(IIviDigitizerAcquisition)
HALQ_IVI_DESCRIPTORS(IIviDigitizerAcquisitionStatus)
HALQ_IVI_DESCRIPTORS(IIviDigitizerTrigger)
HALQ_IVI_DESCRIPTORS(IIviDigitizerMultiTrigger)
HALQ_IVI_DESCRIPTORS(IIviDigitizerTriggerSources)
HALQ_IVI_DESCRIPTORS(IIviDigitizerArm)
HALQ_IVI_DESCRIPTORS(IIviDigitizerMultiArm)
HALQ_IVI_DESCRIPTORS(IIviDigitizerArmSources)
HALQ_IVI_DESCRIPTORS(IIviDigitizerChannels)
HALQ_IVI_DESCRIPTORS(IIviDigitizerCalibration)
HALQ_IVI_DESCRIPTORS(IIviDigitizerTemperature)
HALQ_IVI_DESCRIPTORS(IIviDigitizerReferenceOscillator)
HALQ_IVI_DESCRIPTORS(IIviDigitizerSampleClock)
