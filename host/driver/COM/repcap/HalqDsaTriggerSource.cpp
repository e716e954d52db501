/*
 * Bodies of the trigger source's Configure methods, plus the map between IVI and driver
 * detections. The two driver methods each make one call on the model source found by name. The IVI
 * method instead checks the detection, writes the shared trigger's delay, then goes through this
 * object's own put_Detection entry.
 */
#include "COM/repcap/HalqDsaTriggerSource.h"

namespace {

// IVI value on the left, driver value on the right: an incoming 1 becomes Fall, while 2 has no
// pair and is refused.
constexpr repcap::ValuePair kDetectionPairs[] = {{0, HalqDsaTriggerSourceDetectionRise},
                                                 {1, HalqDsaTriggerSourceDetectionFall}};

} // namespace

// The span owns nothing, so the pairs it views need static storage.
const repcap::ValueMap HalqDsaTriggerSource::kDetection{kDetectionPairs};

std::span<const platform::com::ComInterfaceEntry> HalqDsaTriggerSource::InterfaceMap()
{
    using platform::com::ComEntry;
    static const platform::com::ComInterfaceEntry map[] = {
        ComEntry<HalqDsaTriggerSource, ISupportErrorInfo>(),
        ComEntry<HalqDsaTriggerSource, IHalqDsaTriggerSource>(),
        ComEntry<HalqDsaTriggerSource, IIviLxiSyncTriggerSource>(),
    };
    return map;
}

HRESULT HalqDsaTriggerSource::IHalqDsaTriggerSource_Configure(VARIANT_BOOL Enabled,
                                                              HalqDsaTriggerSourceDetectionEnum Detection)
{
    // Comparing with VARIANT_FALSE makes any nonzero flag true, 1 as well as the standard -1.
    return repcap::CallModel<repcap::TriggerSourceItem>(
        *this, [&](LibDsaTriggerSource& source) { source.Configure(Enabled != VARIANT_FALSE, Detection); });
}

HRESULT HalqDsaTriggerSource::IHalqDsaTriggerSource_ConfigureAnalog(VARIANT_BOOL Enabled,
                                                                    HalqDsaTriggerSourceDetectionEnum Detection,
                                                                    double Level, double Hysteresis)
{
    return repcap::CallModel<repcap::TriggerSourceItem>(*this, [&](LibDsaTriggerSource& source) {
        source.ConfigureAnalog(Enabled != VARIANT_FALSE, Detection, Level, Hysteresis);
    });
}

HRESULT HalqDsaTriggerSource::IIviLxiSyncTriggerSource_Configure(double Delay,
                                                                 IviLxiSyncTriggerSourceDetectionEnum Detection)
{
    // Mapped before the first write, so a refused detection leaves the delay as it was.
    const std::optional<LONG> mapped = repcap::MapIn(kDetection, Detection);
    if (!mapped)
        return repcap::RefuseValue(*this, "Detection", Detection);
    // This takes and releases the model items' lock by itself. The put_Detection entry below takes
    // it again, so the two steps must stay in sequence and not be nested in one Run.
    const HRESULT delay = repcap::PutRootProperty<Trigger, &LibDsaTrigger::Delay>(*this, Delay);
    if (FAILED(delay))
        return delay;
    // The cast is in range because the map's driver values are enumerators of this type.
    return static_cast<IHalqDsaTriggerSource&>(*this).put_Detection(
        static_cast<HalqDsaTriggerSourceDetectionEnum>(*mapped));
}

// The wrappers of the class' interfaces, compiled here once.
HALQ_INSTANTIATE_WRAPPERS(HalqDsaTriggerSource, IHalqDsaTriggerSource)
HALQ_INSTANTIATE_IVI_WRAPPERS(HalqDsaTriggerSource, IIviLxiSyncTriggerSource)
