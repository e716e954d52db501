#pragma once

// The event object: one per event name, those the model lists at Initialize and those added at
// run time. The driver members reach the model event the name finds, looked up again on every
// call; the IVI LXI sync members run the driver member's entry on this object, nested, with the
// drive mode (0 Driven, 1 Off, 2 WiredOr) and the slope (0 Rise, 1 Fall) checked around it, the
// same numbers as the driver's.

#include "COM/iface/EventObject.h"
#include "COM/repcap/RepCapBody.h"
#include "COM/repcap/RepCapTraits.h"
#include "COM/repcap/SourceLookups.h"

#define HALQ_EVENT_PROPERTY(P, Com) \
    HALQ_REPCAP_PROPERTY(IHalqDsaEvent, P, Com, repcap::EventItem, repcap::Whole<LibDsaEvent>, &LibDsaEvent::P)

class HalqDsaEvent : public _RepCap<HalqDsaEvent>,
                     public Wrappers_IHalqDsaEvent<HalqDsaEvent>,
                     public Wrappers_IIviLxiSyncEvent<HalqDsaEvent> {
public:
    HALQDSA_REPCAP_TRAITS(Event)
    static std::span<const platform::com::ComInterfaceEntry> InterfaceMap();

    static const repcap::ValueMap kDriveMode;
    static const repcap::ValueMap kSlope;

    // ---- IHalqDsaEvent ----
    HRESULT IHalqDsaEvent_Configure(HalqDsaEventDriveModeEnum DriveMode, BSTR Source, BSTR DestinationPath,
                                    HalqDsaSourceSlopeEnum Slope);
    HALQ_EVENT_PROPERTY(DestinationPath, BSTR)
    HALQ_EVENT_PROPERTY(DriveMode, HalqDsaEventDriveModeEnum)
    HALQ_EVENT_PROPERTY(Slope, HalqDsaSourceSlopeEnum)
    HALQ_EVENT_PROPERTY(Source, BSTR)

    // ---- IIviLxiSyncEvent ----
    // DriveMode is checked first, then Slope (message 8 naming the first refused one); then
    // IHalqDsaEvent::Configure's entry with the same numbers and texts.
    HRESULT IIviLxiSyncEvent_Configure(IviLxiSyncEventDriveModeEnum DriveMode, BSTR Source, BSTR DestinationPath,
                                       IviLxiSyncSourceSlopeEnum Slope);
    HALQ_REPCAP_MAPPED_ENTRY(IIviLxiSyncEvent, Slope, IHalqDsaEvent, kSlope)
    HALQ_REPCAP_MAPPED_ENTRY(IIviLxiSyncEvent, DriveMode, IHalqDsaEvent, kDriveMode)
};

#undef HALQ_EVENT_PROPERTY
