/*
 * Bodies of the oscilloscope view that need more than a macro row: two waveform reads, two
 * multi-property setters and the probe attenuation check. The reads go through repcap::CallModel
 * to the model channel of this object's name. The setters call back into the object's own
 * interface entries one after another and stop at the first failure.
 */
#include "COM/repcap/HalqDsaIviScopeChannel.h"

namespace {

// Each class value equals its driver value, so the map works purely as a range check: 2 passes as
// 2, while 3 finds no pair and is refused in either direction.
constexpr repcap::ValuePair kCouplingPairs[] = {{0, 0}, {1, 1}, {2, 2}};

} // namespace

const repcap::ValueMap HalqDsaIviScopeChannel::kCoupling{kCouplingPairs};

std::span<const platform::com::ComInterfaceEntry> HalqDsaIviScopeChannel::InterfaceMap()
{
    using platform::com::ComEntry;
    // Static because the returned span merely points at the entries.
    static const platform::com::ComInterfaceEntry map[] = {
        ComEntry<HalqDsaIviScopeChannel, ISupportErrorInfo>(),
        ComEntry<HalqDsaIviScopeChannel, IIviScopeMeasurement>(),
        ComEntry<HalqDsaIviScopeChannel, IIviScopeChannel>(),
    };
    return map;
}

HRESULT HalqDsaIviScopeChannel::IIviScopeMeasurement_FetchWaveform(SAFEARRAY**, double* InitialX, double* XIncrement)
{
    // Declared outside the lambda so they outlive the model call. They stay 0.0 if it throws
    // before setting them; otherwise 12.0 and 0.25 give an InitialX of 12.25.
    double seconds = 0.0;
    double fraction = 0.0;
    // A model exception comes back as a failing HRESULT, so the store to InitialX below runs on
    // failure too.
    const HRESULT result = repcap::CallModel<repcap::ChannelItem>(*this, [&](LibDsaChannel& channel) {
        int64_t actualPoints = 0;
        int64_t firstValidPoint = 0;
        double initialXOffset = 0.0;
        // The point counts and the offset are required by the model call but dropped here;
        // XIncrement is bound directly to the caller's variable.
        repcap::MeasurementPart(channel).FetchWaveform({}, actualPoints, firstValidPoint, initialXOffset, seconds,
                                                       fraction, *XIncrement);
    });
    *InitialX = seconds + fraction;
    return result;
}

HRESULT HalqDsaIviScopeChannel::IIviScopeMeasurement_ReadWaveform(LONG MaxTimeMilliseconds, SAFEARRAY**,
                                                                  double* InitialX, double* XIncrement)
{
    double seconds = 0.0;
    double fraction = 0.0;
    const HRESULT result = repcap::CallModel<repcap::ChannelItem>(*this, [&](LibDsaChannel& channel) {
        int64_t actualPoints = 0;
        int64_t firstValidPoint = 0;
        double initialXOffset = 0.0;
        repcap::MeasurementPart(channel).ReadWaveform(MaxTimeMilliseconds, {}, actualPoints, firstValidPoint,
                                                      initialXOffset, seconds, fraction, *XIncrement);
    });
    *InitialX = seconds + fraction;
    return result;
}

HRESULT HalqDsaIviScopeChannel::IIviScopeChannel_Configure(double Range, double Offset, LONG Coupling,
                                                           double ProbeAttenuation, VARIANT_BOOL Enabled)
{
    // Going through the interface runs each property's complete entry, with its own checks and
    // report, instead of the bare body.
    IIviScopeChannel& entries = *this;
    HRESULT result = entries.put_Range(Range);
    // Values already written are not rolled back when a later step fails.
    if (SUCCEEDED(result))
        result = entries.put_Offset(Offset);
    if (SUCCEEDED(result))
        result = entries.put_Coupling(Coupling);
    if (SUCCEEDED(result))
        result = entries.put_ProbeAttenuation(ProbeAttenuation);
    if (SUCCEEDED(result))
        result = entries.put_Enabled(Enabled);
    return result;
}

HRESULT HalqDsaIviScopeChannel::IIviScopeChannel_ConfigureCharacteristics(double InputImpedance,
                                                                          double InputFrequencyMax)
{
    IIviScopeChannel& entries = *this;
    // The impedance belongs to the channel and the frequency to its filter; a refused frequency
    // leaves the new impedance in place.
    const HRESULT result = entries.put_InputImpedance(InputImpedance);
    return SUCCEEDED(result) ? entries.put_InputFrequencyMax(InputFrequencyMax) : result;
}

HRESULT HalqDsaIviScopeChannel::IIviScopeChannel_put_ProbeAttenuation(double val)
{
    const double distance = val - kProbeAttenuation;
    // Squaring covers both signs: 1.0005 gives 2.5e-7 and passes, 1.002 gives 4e-6 and is refused.
    // NaN fails the comparison and is refused as well.
    if (distance * distance <= 1e-6)
        return S_OK;
    // repcap::RefuseValue takes a LONG, which would cut off the fraction, so the double is
    // reported directly.
    CHalqDsaErrorReporter* reporter = GetErrorReporter();
    return reporter != nullptr ? reporter->InvalidValue(kCurrentMember, "val", val, "%g") : E_UNEXPECTED;
}

// The wrappers of the class' interfaces, compiled here once.
HALQ_INSTANTIATE_IVI_WRAPPERS(HalqDsaIviScopeChannel, IIviScopeMeasurement)
HALQ_INSTANTIATE_IVI_WRAPPERS(HalqDsaIviScopeChannel, IIviScopeChannel)
