/*
 * Gives the arm-source COM object its interface table and its two Configure methods. The IVI
 * Configure translates the detection through kDetection and then enters the driver interface's
 * Configure, so the model is configured from one place. The detection map is built from a constant
 * table and shared by all arm sources.
 */
#include "COM/repcap/HalqDsaArmSource.h"

namespace {

// The IVI number comes first, the driver's detection second: 2 gives
// HalqDsaArmSourceDetectionHigh, while 4 has no pair and is refused.
constexpr repcap::ValuePair kDetectionPairs[] = {{0, HalqDsaArmSourceDetectionRise},
                                                 {1, HalqDsaArmSourceDetectionFall},
                                                 {2, HalqDsaArmSourceDetectionHigh},
                                                 {3, HalqDsaArmSourceDetectionLow}};

} // namespace

const repcap::ValueMap HalqDsaArmSource::kDetection{kDetectionPairs};

std::span<const platform::com::ComInterfaceEntry> HalqDsaArmSource::InterfaceMap()
{
    using platform::com::ComEntry;
    static const platform::com::ComInterfaceEntry map[] = {
        ComEntry<HalqDsaArmSource, ISupportErrorInfo>(),
        ComEntry<HalqDsaArmSource, IHalqDsaArmSource>(),
        ComEntry<HalqDsaArmSource, IIviLxiSyncArmSource>(),
        ComEntry<HalqDsaArmSource, IHalqDsaArmSourceRPM>(),
    };
    return map;
}

HRESULT HalqDsaArmSource::IHalqDsaArmSource_Configure(VARIANT_BOOL Enabled, HalqDsaArmSourceDetectionEnum Detection)
{
    // VARIANT_TRUE is -1, so the comparison with VARIANT_FALSE makes both -1 and 1 true.
    return repcap::CallModel<repcap::ArmSourceItem>(
        *this, [&](LibDsaArmSource& source) { source.Configure(Enabled != VARIANT_FALSE, Detection); });
}

HRESULT HalqDsaArmSource::IIviLxiSyncArmSource_Configure(VARIANT_BOOL Enabled,
                                                         IviLxiSyncArmSourceDetectionEnum Detection)
{
    const std::optional<LONG> mapped = repcap::MapIn(kDetection, Detection);
    if (!mapped)
        return repcap::RefuseValue(*this, "Detection", Detection);
    // The cast selects which of the inherited Configure entries runs.
    return static_cast<IHalqDsaArmSource&>(*this).Configure(Enabled,
                                                            static_cast<HalqDsaArmSourceDetectionEnum>(*mapped));
}

// The wrappers of the class' interfaces, compiled here once.
HALQ_INSTANTIATE_WRAPPERS(HalqDsaArmSource, IHalqDsaArmSource)
HALQ_INSTANTIATE_IVI_WRAPPERS(HalqDsaArmSource, IIviLxiSyncArmSource)
HALQ_INSTANTIATE_WRAPPERS(HalqDsaArmSource, IHalqDsaArmSourceRPM)
