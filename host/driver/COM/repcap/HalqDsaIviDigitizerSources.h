#pragma once

// The IVI digitizer views of the trigger and arm sources: one object per source name, beside the
// driver's source object of the same name. The edge slope is the model source's detection; the
// level and hysteresis are those of the trigger source of the name, for an arm source too; the
// coupling is the analog channel's of exactly that name; the type is always the edge type. The
// other trigger types are not supported. The trigger-type getters hand out the same object.

#include "COM/iface/IviDigitizerSources.h"
#include "COM/repcap/IviSourceCells.h"
#include "COM/repcap/RepCapBody.h"
#include "COM/repcap/RepCapTraits.h"

class HalqDsaIviDigitizerTriggerSource
    : public ivisource::SourceBodies<HalqDsaIviDigitizerTriggerSource>,
      public Wrappers_IIviDigitizerTriggerEdge<HalqDsaIviDigitizerTriggerSource>,
      public Wrappers_IIviDigitizerTriggerGlitch<HalqDsaIviDigitizerTriggerSource>,
      public Wrappers_IIviDigitizerTriggerRunt<HalqDsaIviDigitizerTriggerSource>,
      public Wrappers_IIviDigitizerTriggerTV<HalqDsaIviDigitizerTriggerSource>,
      public Wrappers_IIviDigitizerTriggerWidth<HalqDsaIviDigitizerTriggerSource>,
      public Wrappers_IIviDigitizerTriggerWindow<HalqDsaIviDigitizerTriggerSource>,
      public Wrappers_IIviDigitizerTriggerSource<HalqDsaIviDigitizerTriggerSource> {
public:
    HALQDSA_REPCAP_TRAITS(IviDigitizerTriggerSource)
    static std::span<const platform::com::ComInterfaceEntry> InterfaceMap();

    // ---- IIviDigitizerTriggerEdge ----
    HRESULT IIviDigitizerTriggerEdge_Configure(double Level, LONG Slope)
    {
        return ConfigureEdge<IIviDigitizerTriggerSource, IIviDigitizerTriggerEdge>(Level, Slope);
    }
    HALQ_REPCAP_MAPPED_PROPERTY(IIviDigitizerTriggerEdge, Slope, repcap::TriggerSourceItem,
                                repcap::Whole<LibDsaTriggerSource>, &LibDsaTriggerSource::Detection, ivisource::kSlope)

    // ---- IIviDigitizerTriggerSource: level, hysteresis, coupling and type in SourceBodies ----
    HALQ_REPCAP_NAVIGATION(IIviDigitizerTriggerSource, Edge, IIviDigitizerTriggerEdge)
    HALQ_REPCAP_NAVIGATION(IIviDigitizerTriggerSource, Glitch, IIviDigitizerTriggerGlitch)
    HALQ_REPCAP_NAVIGATION(IIviDigitizerTriggerSource, Runt, IIviDigitizerTriggerRunt)
    HALQ_REPCAP_NAVIGATION(IIviDigitizerTriggerSource, TV, IIviDigitizerTriggerTV)
    HALQ_REPCAP_NAVIGATION(IIviDigitizerTriggerSource, Width, IIviDigitizerTriggerWidth)
    HALQ_REPCAP_NAVIGATION(IIviDigitizerTriggerSource, Window, IIviDigitizerTriggerWindow)
};

class HalqDsaIviDigitizerArmSource : public ivisource::SourceBodies<HalqDsaIviDigitizerArmSource>,
                                     public Wrappers_IIviDigitizerArmEdge<HalqDsaIviDigitizerArmSource>,
                                     public Wrappers_IIviDigitizerArmGlitch<HalqDsaIviDigitizerArmSource>,
                                     public Wrappers_IIviDigitizerArmRunt<HalqDsaIviDigitizerArmSource>,
                                     public Wrappers_IIviDigitizerArmTV<HalqDsaIviDigitizerArmSource>,
                                     public Wrappers_IIviDigitizerArmWidth<HalqDsaIviDigitizerArmSource>,
                                     public Wrappers_IIviDigitizerArmWindow<HalqDsaIviDigitizerArmSource>,
                                     public Wrappers_IIviDigitizerArmSource<HalqDsaIviDigitizerArmSource> {
public:
    HALQDSA_REPCAP_TRAITS(IviDigitizerArmSource)
    static std::span<const platform::com::ComInterfaceEntry> InterfaceMap();

    // ---- IIviDigitizerArmEdge ----
    HRESULT IIviDigitizerArmEdge_Configure(double Level, LONG Slope)
    {
        return ConfigureEdge<IIviDigitizerArmSource, IIviDigitizerArmEdge>(Level, Slope);
    }
    HALQ_REPCAP_MAPPED_PROPERTY(IIviDigitizerArmEdge, Slope, repcap::ArmSourceItem, repcap::Whole<LibDsaArmSource>,
                                &LibDsaArmSource::Detection, ivisource::kSlope)

    // ---- IIviDigitizerArmSource: the trigger-source bodies (cells) but for the navigation ----
    HALQ_REPCAP_NAVIGATION(IIviDigitizerArmSource, Edge, IIviDigitizerArmEdge)
    HALQ_REPCAP_NAVIGATION(IIviDigitizerArmSource, Glitch, IIviDigitizerArmGlitch)
    HALQ_REPCAP_NAVIGATION(IIviDigitizerArmSource, Runt, IIviDigitizerArmRunt)
    HALQ_REPCAP_NAVIGATION(IIviDigitizerArmSource, TV, IIviDigitizerArmTV)
    HALQ_REPCAP_NAVIGATION(IIviDigitizerArmSource, Width, IIviDigitizerArmWidth)
    HALQ_REPCAP_NAVIGATION(IIviDigitizerArmSource, Window, IIviDigitizerArmWindow)
};
