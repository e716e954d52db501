#pragma once

// The arm-source object: one per arm source name. The driver members reach the model arm source
// the name finds (its RPM part for IHalqDsaArmSourceRPM), looked up again on every call; the IVI
// LXI sync members run the driver member's entry on this object, nested, with the detection
// checked against the IVI values 0 to 3 (Rise, Fall, High, Low), the same numbers as the driver's.

#include "COM/iface/Sources.h"
#include "COM/repcap/RepCapBody.h"
#include "COM/repcap/RepCapTraits.h"
#include "COM/repcap/SourceLookups.h"

#define HALQ_ARM_SOURCE_PROPERTY(P, Com) \
    HALQ_REPCAP_PROPERTY(IHalqDsaArmSource, P, Com, repcap::ArmSourceItem, repcap::Whole<LibDsaArmSource>, \
                         &LibDsaArmSource::P)
#define HALQ_ARM_SOURCE_RPM_PROPERTY(P) \
    HALQ_REPCAP_PROPERTY(IHalqDsaArmSourceRPM, P, double, repcap::ArmSourceItem, repcap::RpmPart, &LibDsaArmSourceRpm::P)

class HalqDsaArmSource : public _RepCap<HalqDsaArmSource>,
                         public Wrappers_IHalqDsaArmSource<HalqDsaArmSource>,
                         public Wrappers_IIviLxiSyncArmSource<HalqDsaArmSource>,
                         public Wrappers_IHalqDsaArmSourceRPM<HalqDsaArmSource> {
public:
    HALQDSA_REPCAP_TRAITS(ArmSource)
    static std::span<const platform::com::ComInterfaceEntry> InterfaceMap();

    // The IVI detections 0 to 3 and the driver's, one to one; the RPM detections have none.
    static const repcap::ValueMap kDetection;

    // ---- IHalqDsaArmSource ----
    HRESULT IHalqDsaArmSource_Configure(VARIANT_BOOL Enabled, HalqDsaArmSourceDetectionEnum Detection);
    HALQ_ARM_SOURCE_PROPERTY(Detection, HalqDsaArmSourceDetectionEnum)
    HALQ_ARM_SOURCE_PROPERTY(Enabled, VARIANT_BOOL)
    HALQ_ARM_SOURCE_PROPERTY(EventId, BSTR)
    HALQ_ARM_SOURCE_PROPERTY(Filter, BSTR)
    HALQ_REPCAP_NAVIGATION(IHalqDsaArmSource, RPM, IHalqDsaArmSourceRPM)
    HALQ_ARM_SOURCE_PROPERTY(Pattern, LONG)

    // ---- IHalqDsaArmSourceRPM ----
    HALQ_ARM_SOURCE_RPM_PROPERTY(Minimum)
    HALQ_ARM_SOURCE_RPM_PROPERTY(Maximum)
    HALQ_ARM_SOURCE_RPM_PROPERTY(Interval)

    // ---- IIviLxiSyncArmSource ----
    // A Detection outside the map is message 8 for "Detection" and nothing is called; otherwise
    // IHalqDsaArmSource::Configure's entry with Enabled unchanged.
    HRESULT IIviLxiSyncArmSource_Configure(VARIANT_BOOL Enabled, IviLxiSyncArmSourceDetectionEnum Detection);
    HALQ_REPCAP_MAPPED_ENTRY(IIviLxiSyncArmSource, Detection, IHalqDsaArmSource, kDetection)
};

#undef HALQ_ARM_SOURCE_PROPERTY
#undef HALQ_ARM_SOURCE_RPM_PROPERTY
