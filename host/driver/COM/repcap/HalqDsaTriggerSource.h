#pragma once

// The trigger-source object: one per trigger source name. The driver members reach the model
// trigger source the name finds, looked up again on every call. The IVI LXI sync members run the
// driver member's entry on this object, nested, with the detection checked against the IVI values
// 0 and 1 (Rise and Fall, the same numbers as the driver's); their delay is the whole trigger's.

#include "COM/iface/Sources.h"
#include "COM/repcap/RepCapBody.h"
#include "COM/repcap/RepCapTraits.h"
#include "COM/repcap/SourceLookups.h"

#define HALQ_TRIGGER_SOURCE_PROPERTY(P, Com) \
    HALQ_REPCAP_PROPERTY(IHalqDsaTriggerSource, P, Com, repcap::TriggerSourceItem, \
                         repcap::Whole<LibDsaTriggerSource>, &LibDsaTriggerSource::P)

class HalqDsaTriggerSource : public _RepCap<HalqDsaTriggerSource>,
                             public Wrappers_IHalqDsaTriggerSource<HalqDsaTriggerSource>,
                             public Wrappers_IIviLxiSyncTriggerSource<HalqDsaTriggerSource> {
public:
    HALQDSA_REPCAP_TRAITS(TriggerSource)
    static std::span<const platform::com::ComInterfaceEntry> InterfaceMap();

    // The IVI detections 0 and 1 and the driver's Rise and Fall; High and Low have none.
    static const repcap::ValueMap kDetection;

    // ---- IHalqDsaTriggerSource ----
    HRESULT IHalqDsaTriggerSource_Configure(VARIANT_BOOL Enabled, HalqDsaTriggerSourceDetectionEnum Detection);
    HRESULT IHalqDsaTriggerSource_ConfigureAnalog(VARIANT_BOOL Enabled, HalqDsaTriggerSourceDetectionEnum Detection,
                                                  double Level, double Hysteresis);
    HALQ_TRIGGER_SOURCE_PROPERTY(Detection, HalqDsaTriggerSourceDetectionEnum)
    HALQ_TRIGGER_SOURCE_PROPERTY(Enabled, VARIANT_BOOL)
    HALQ_TRIGGER_SOURCE_PROPERTY(EventId, BSTR)
    HALQ_TRIGGER_SOURCE_PROPERTY(Filter, BSTR)
    HALQ_TRIGGER_SOURCE_PROPERTY(Hysteresis, double)
    HALQ_TRIGGER_SOURCE_PROPERTY(Level, double)

    // ---- IIviLxiSyncTriggerSource ----
    // A Detection outside the map is message 8 for "Detection" and nothing is written; then the
    // trigger's delay, and only when that was written, put_Detection's entry; when that entry
    // fails, the delay stays written.
    HRESULT IIviLxiSyncTriggerSource_Configure(double Delay, IviLxiSyncTriggerSourceDetectionEnum Detection);
    HALQ_REPCAP_ROOT_PROPERTY(IIviLxiSyncTriggerSource, Delay, double, Trigger, &LibDsaTrigger::Delay)
    HALQ_REPCAP_MAPPED_ENTRY(IIviLxiSyncTriggerSource, Detection, IHalqDsaTriggerSource, kDetection)
};

#undef HALQ_TRIGGER_SOURCE_PROPERTY
