/*
 * Maps the members of twelve IVI scope interfaces onto driver features the object already has, or
 * onto shared refusals. It follows the scheme of the digitizer class: a list names the redirected
 * or refused members, a member not listed keeps its own body, and the expansions at the end turn
 * the lists into wrappers and descriptors. Because both classes reach the same trigger,
 * measurement and channel members, a setting made through one class is visible through the other.
 */
#pragma once

// The IVI scope class interfaces of the driver object: normal acquisition on the "ALL" channel's
// sampling, edge and immediate triggering on the first enabled trigger source. The start time and
// holdoff are the driver trigger's delay and holdoff, run as its whole entries, nested; the counts
// and names of the channel collections are the driver's channel collection's bodies. The class's
// sub-interface getters hand out nothing: a client reaches those interfaces by QueryInterface on
// the object.

#include "COM/framework/MemberTables.h"
#include "COM/iface/Measurement.h"
#include "COM/iface/TriggerArm.h"
#include "platform/ivi/IviInterfaces.h"

// As in the digitizer root, E_NOTIMPL from these getters does not mean the feature is absent.
#define HALQ_CELLS_IIviScope(C)                         \
    C(get_Acquisition, SHARED(ReturnNotImplemented))    \
    C(get_Channels, SHARED(ReturnNotImplemented))       \
    C(get_Measurements, SHARED(ReturnNotImplemented))   \
    C(get_ReferenceLevel, SHARED(ReturnNotImplemented)) \
    C(get_Trigger, SHARED(ReturnNotImplemented))

// StartTime is the trigger delay: writing 0.5 runs the driver trigger's Delay setter with 0.5, and
// IIviDigitizerTrigger's Delay then reads the same setting. NumberOfPointsMin is not listed, so
// its setter has a body here, which Type of the digitizer trigger and arm sources also runs; a
// change to it must suit those callers too.
#define HALQ_CELLS_IIviScopeAcquisition(C)                       \
    C(get_NumberOfAverages, SHARED(ReportPropertyNotSupported))  \
    C(put_NumberOfAverages, SHARED(ReportPropertyNotSupported))  \
    C(get_NumberOfEnvelopes, SHARED(ReportPropertyNotSupported)) \
    C(put_NumberOfEnvelopes, SHARED(ReportPropertyNotSupported)) \
    C(get_Interpolation, SHARED(ReportPropertyNotSupported))     \
    C(put_Interpolation, SHARED(ReportPropertyNotSupported))     \
    C(get_SampleMode, SHARED(ReportPropertyNotSupported))        \
    C(get_StartTime, DELEGATE(IHalqDsaTrigger, get_Delay))       \
    C(put_StartTime, DELEGATE(IHalqDsaTrigger, put_Delay))

// Initiate and Abort run the same measurement entries as the digitizer acquisition, so both
// classes start and stop one and the same measurement. Count and Name come from the channel
// collection, which gives this collection one entry per channel.
#define HALQ_CELLS_IIviScopeMeasurements(C)              \
    C(get_Count, BODY(IHalqDsaChannels_get_Count))       \
    C(get_Name, BODY(IHalqDsaChannels_get_Name))         \
    C(Initiate, DELEGATE(IHalqDsaMeasurement, Initiate)) \
    C(Abort, DELEGATE(IHalqDsaMeasurement, Abort))       \
    C(AutoSetup, SHARED(ReportMethodNotSupported))

// The same two bodies as in the measurements collection, so an index names the same channel in
// both.
#define HALQ_CELLS_IIviScopeChannels(C)            \
    C(get_Count, BODY(IHalqDsaChannels_get_Count)) \
    C(get_Name, BODY(IHalqDsaChannels_get_Name))

// Nothing listed here is supported. Configure gets the method message and the level properties get
// the property message, so the error matches the kind of member called.
#define HALQ_CELLS_IIviScopeReferenceLevel(C)       \
    C(Configure, SHARED(ReportMethodNotSupported))  \
    C(get_High, SHARED(ReportPropertyNotSupported)) \
    C(put_High, SHARED(ReportPropertyNotSupported)) \
    C(get_Low, SHARED(ReportPropertyNotSupported))  \
    C(put_Low, SHARED(ReportPropertyNotSupported))  \
    C(get_Mid, SHARED(ReportPropertyNotSupported))  \
    C(put_Mid, SHARED(ReportPropertyNotSupported))

// Holdoff is shared with the driver's own trigger and the digitizer class. Two sorts of refusal
// appear: unsupported settings report the property message, while the six sub-interface getters
// return E_NOTIMPL, get_Edge among them although edge triggering works.
#define HALQ_CELLS_IIviScopeTrigger(C)                     \
    C(put_Continuous, SHARED(ReportPropertyNotSupported))  \
    C(get_Continuous, SHARED(ReportPropertyNotSupported))  \
    C(put_Modifier, SHARED(ReportPropertyNotSupported))    \
    C(get_Modifier, SHARED(ReportPropertyNotSupported))    \
    C(put_Holdoff, DELEGATE(IHalqDsaTrigger, put_Holdoff)) \
    C(get_Holdoff, DELEGATE(IHalqDsaTrigger, get_Holdoff)) \
    C(get_AcLine, SHARED(ReturnNotImplemented))            \
    C(get_Edge, SHARED(ReturnNotImplemented))              \
    C(get_Glitch, SHARED(ReturnNotImplemented))            \
    C(get_Runt, SHARED(ReturnNotImplemented))              \
    C(get_TV, SHARED(ReturnNotImplemented))                \
    C(get_Width, SHARED(ReturnNotImplemented))

#define HALQ_CELLS_IIviScopeTriggerAcLine(C)         \
    C(put_Slope, SHARED(ReportPropertyNotSupported)) \
    C(get_Slope, SHARED(ReportPropertyNotSupported))

// Empty because edge triggering is supported: no member is refused or redirected.
#define HALQ_CELLS_IIviScopeTriggerEdge(C)

// The lower-case condition and polarity are this interface's own spellings, unlike the digitizer's
// Condition and Polarity. Cell names are macro tokens, so their case must be kept.
#define HALQ_CELLS_IIviScopeTriggerGlitch(C)             \
    C(Configure, SHARED(ReportMethodNotSupported))       \
    C(put_condition, SHARED(ReportPropertyNotSupported)) \
    C(get_condition, SHARED(ReportPropertyNotSupported)) \
    C(put_polarity, SHARED(ReportPropertyNotSupported))  \
    C(get_polarity, SHARED(ReportPropertyNotSupported))  \
    C(put_Width, SHARED(ReportPropertyNotSupported))     \
    C(get_Width, SHARED(ReportPropertyNotSupported))

// Configure reports the method message here and in the other unsupported scope trigger types,
// whereas the digitizer trigger sources use the property message for it.
#define HALQ_CELLS_IIviScopeTriggerRunt(C)                   \
    C(Configure, SHARED(ReportMethodNotSupported))           \
    C(put_polarity, SHARED(ReportPropertyNotSupported))      \
    C(get_polarity, SHARED(ReportPropertyNotSupported))      \
    C(put_ThresholdHigh, SHARED(ReportPropertyNotSupported)) \
    C(get_ThresholdHigh, SHARED(ReportPropertyNotSupported)) \
    C(put_ThresholdLow, SHARED(ReportPropertyNotSupported))  \
    C(get_ThresholdLow, SHARED(ReportPropertyNotSupported))

// The interface is spelled Tv, although the getter on IIviScopeTrigger is get_TV; the list's name
// has to follow the interface.
#define HALQ_CELLS_IIviScopeTriggerTv(C)                    \
    C(Configure, SHARED(ReportMethodNotSupported))          \
    C(put_LineNumber, SHARED(ReportPropertyNotSupported))   \
    C(get_LineNumber, SHARED(ReportPropertyNotSupported))   \
    C(put_Event, SHARED(ReportPropertyNotSupported))        \
    C(get_Event, SHARED(ReportPropertyNotSupported))        \
    C(put_polarity, SHARED(ReportPropertyNotSupported))     \
    C(get_polarity, SHARED(ReportPropertyNotSupported))     \
    C(put_SignalFormat, SHARED(ReportPropertyNotSupported)) \
    C(get_SignalFormat, SHARED(ReportPropertyNotSupported))

// Condition, polarity and both thresholds are refused for reading and writing, so no part of a
// width trigger can be set up.
#define HALQ_CELLS_IIviScopeTriggerWidth(C)                  \
    C(Configure, SHARED(ReportMethodNotSupported))           \
    C(put_condition, SHARED(ReportPropertyNotSupported))     \
    C(get_condition, SHARED(ReportPropertyNotSupported))     \
    C(put_polarity, SHARED(ReportPropertyNotSupported))      \
    C(get_polarity, SHARED(ReportPropertyNotSupported))      \
    C(put_ThresholdLow, SHARED(ReportPropertyNotSupported))  \
    C(get_ThresholdLow, SHARED(ReportPropertyNotSupported))  \
    C(put_ThresholdHigh, SHARED(ReportPropertyNotSupported)) \
    C(get_ThresholdHigh, SHARED(ReportPropertyNotSupported))

// All twelve interfaces appear once under wrappers and once under descriptors; one added to this
// group needs both lines as well as a cell list above, even an empty one.
HALQ_IVI_WRAPPERS(IIviScope)
HALQ_IVI_WRAPPERS(IIviScopeAcquisition)
HALQ_IVI_WRAPPERS(IIviScopeMeasurements)
HALQ_IVI_WRAPPERS(IIviScopeChannels)
HALQ_IVI_WRAPPERS(IIviScopeReferenceLevel)
HALQ_IVI_WRAPPERS(IIviScopeTrigger)
HALQ_IVI_WRAPPERS(IIviScopeTriggerAcLine)
HALQ_IVI_WRAPPERS(IIviScopeTriggerEdge)
HALQ_IVI_WRAPPERS(IIviScopeTriggerGlitch)
HALQ_IVI_WRAPPERS(IIviScopeTriggerRunt)
HALQ_IVI_WRAPPERS(IIviScopeTriggerTv)
HALQ_IVI_WRAPPERS(IIviScopeTriggerWidth)
HALQ_IVI_DESCRIPTORS(IIviScope)
HALQ_IVI_DESCRIPTORS(IIviScopeAcquisition)
HALQ_IVI_DESCRIPTORS(IIviScopeMeasurements)
HALQ_IVI_DESCRIPTORS(IIviScopeChannels)
HALQ_IVI_DESCRIPTORS(IIviScopeReferenceLevel)
HALQ_IVI_DESCRIPTORS(IIviScopeTrigger)
HALQ_IVI_DESCRIPTORS(IIviScopeTriggerAcLine)
HALQ_IVI_DESCRIPTORS(IIviScopeTriggerEdge)
HALQ_IVI_DESCRIPTORS(IIviScopeTriggerGlitch)
HALQ_IVI_DESCRIPTORS(IIviScopeTriggerRunt)
HALQ_IVI_DESCRIPTORS(IIviScopeTriggerTv)
HALQ_IVI_DESCRIPTORS(IIviScopeTriggerWidth)
