/*
 * Holds the event object's value tables, its interface list and its two Configure bodies. The
 * driver's Configure converts the texts and calls the model event; the IVI one checks its two
 * enums against the tables and then goes through the driver's entry, so the model is reached by
 * one path only.
 */
#include "COM/repcap/HalqDsaEvent.h"

#include <string>

namespace {

// Each pair sets an IVI number beside the driver's enum value: 2 gives WiredOr, while 3 has no
// pair and is refused.
constexpr repcap::ValuePair kDriveModePairs[] = {{0, HalqDsaEventDriveModeDriven},
                                                 {1, HalqDsaEventDriveModeOff},
                                                 {2, HalqDsaEventDriveModeWiredOr}};
constexpr repcap::ValuePair kSlopePairs[] = {{0, HalqDsaSourceSlopeRise}, {1, HalqDsaSourceSlopeFall}};

} // namespace

const repcap::ValueMap HalqDsaEvent::kDriveMode{kDriveModePairs};
const repcap::ValueMap HalqDsaEvent::kSlope{kSlopePairs};

std::span<const platform::com::ComInterfaceEntry> HalqDsaEvent::InterfaceMap()
{
    using platform::com::ComEntry;
    static const platform::com::ComInterfaceEntry map[] = {
        ComEntry<HalqDsaEvent, ISupportErrorInfo>(),
        ComEntry<HalqDsaEvent, IHalqDsaEvent>(),
        ComEntry<HalqDsaEvent, IIviLxiSyncEvent>(),
    };
    return map;
}

HRESULT HalqDsaEvent::IHalqDsaEvent_Configure(HalqDsaEventDriveModeEnum DriveMode, BSTR Source, BSTR DestinationPath,
                                              HalqDsaSourceSlopeEnum Slope)
{
    return repcap::CallModel<repcap::EventItem>(*this, [&](LibDsaEvent& event) {
        std::string destinationPath = comconv::TextIn(DestinationPath);
        std::string source = comconv::TextIn(Source);
        event.Configure(DriveMode, std::move(source), std::move(destinationPath), Slope);
    });
}

HRESULT HalqDsaEvent::IIviLxiSyncEvent_Configure(IviLxiSyncEventDriveModeEnum DriveMode, BSTR Source,
                                                 BSTR DestinationPath, IviLxiSyncSourceSlopeEnum Slope)
{
    // An empty result means the number is not in the table. Returning at once keeps Slope
    // unchecked and the model untouched.
    const std::optional<LONG> driveMode = repcap::MapIn(kDriveMode, DriveMode);
    if (!driveMode)
        return repcap::RefuseValue(*this, "DriveMode", DriveMode);
    const std::optional<LONG> slope = repcap::MapIn(kSlope, Slope);
    if (!slope)
        return repcap::RefuseValue(*this, "Slope", Slope);
    // Called through the interface, not as IHalqDsaEvent_Configure, so that the driver member's
    // wrapper runs too. The casts are sound because both numbers came out of the tables.
    return static_cast<IHalqDsaEvent&>(*this).Configure(static_cast<HalqDsaEventDriveModeEnum>(*driveMode), Source,
                                                        DestinationPath, static_cast<HalqDsaSourceSlopeEnum>(*slope));
}

// The wrappers of the class' interfaces, compiled here once.
HALQ_INSTANTIATE_WRAPPERS(HalqDsaEvent, IHalqDsaEvent)
HALQ_INSTANTIATE_IVI_WRAPPERS(HalqDsaEvent, IIviLxiSyncEvent)
