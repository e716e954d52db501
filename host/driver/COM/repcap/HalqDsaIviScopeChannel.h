#pragma once

// The IVI oscilloscope view of an analog channel: one object per channel name, beside the channel
// object of the same name. Range, Enabled, input impedance and maximum input frequency are the
// channel's own settings, through the same bodies as the channel object's; Coupling is the
// channel's within the scope's three values; offset and probe attenuation are fixed; the plain
// waveform reads go to the channel's measurement part; everything else is not supported.

#include "COM/iface/IviScope.h"
#include "COM/repcap/RepCapBody.h"
#include "COM/repcap/RepCapTraits.h"

class HalqDsaIviScopeChannel : public _RepCap<HalqDsaIviScopeChannel>,
                               public Wrappers_IIviScopeMeasurement<HalqDsaIviScopeChannel>,
                               public Wrappers_IIviScopeChannel<HalqDsaIviScopeChannel> {
public:
    HALQDSA_REPCAP_TRAITS(IviScopeChannel)
    static std::span<const platform::com::ComInterfaceEntry> InterfaceMap();

    // The scope's vertical coupling: AC 0, DC 1, Gnd 2, the channel's own values.
    static const repcap::ValueMap kCoupling;
    static constexpr double kOffset = 0.0;
    static constexpr double kProbeAttenuation = 1.0;

    // ---- IIviScopeMeasurement ----
    // The channel measurement part refuses every read; InitialX becomes its start time (0.0), the
    // array and XIncrement stay as the caller passed them.
    HRESULT IIviScopeMeasurement_FetchWaveform(SAFEARRAY** WaveformArray, double* InitialX, double* XIncrement);
    HRESULT IIviScopeMeasurement_ReadWaveform(LONG MaxTimeMilliseconds, SAFEARRAY** WaveformArray, double* InitialX,
                                              double* XIncrement);

    // ---- IIviScopeChannel ----
    // The entries put_Range, put_Offset, put_Coupling, put_ProbeAttenuation and put_Enabled of this
    // object in turn, up to the first failure, which is returned as it came. The offset is fixed, so
    // its entry refuses every value (message 10): the range is written, nothing after it.
    HRESULT IIviScopeChannel_Configure(double Range, double Offset, LONG Coupling, double ProbeAttenuation,
                                       VARIANT_BOOL Enabled);
    // The entries put_InputImpedance, then on success put_InputFrequencyMax.
    HRESULT IIviScopeChannel_ConfigureCharacteristics(double InputImpedance, double InputFrequencyMax);
    HALQ_REPCAP_MAPPED_PROPERTY(IIviScopeChannel, Coupling, repcap::ChannelItem, repcap::Whole<LibDsaChannel>,
                                &LibDsaChannel::Coupling, kCoupling)
    HALQ_REPCAP_PROPERTY(IIviScopeChannel, Enabled, VARIANT_BOOL, repcap::ChannelItem, repcap::Whole<LibDsaChannel>,
                         &LibDsaChannel::Enabled)
    HALQ_REPCAP_PROPERTY(IIviScopeChannel, InputFrequencyMax, double, repcap::ChannelItem, repcap::FilterPart,
                         &LibDsaFilter::MaxFrequency)
    HALQ_REPCAP_PROPERTY(IIviScopeChannel, InputImpedance, double, repcap::ChannelItem, repcap::Whole<LibDsaChannel>,
                         &LibDsaChannel::Impedance)
    HALQ_REPCAP_FIXED(IIviScopeChannel, Offset, double, kOffset)
    HALQ_REPCAP_FIXED(IIviScopeChannel, ProbeAttenuation, double, kProbeAttenuation)
    // Accepted without effect within 0.001 of 1.0 (its square distance at most 1e-6); message 8
    // otherwise.
    HRESULT IIviScopeChannel_put_ProbeAttenuation(double val);
    HALQ_REPCAP_PROPERTY(IIviScopeChannel, Range, double, repcap::ChannelItem, repcap::Whole<LibDsaChannel>,
                         &LibDsaChannel::Range)
};
