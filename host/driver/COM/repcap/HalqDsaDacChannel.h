#pragma once

// The DAC channel object: one per waveform output the model lists. Every member but the navigation
// getters looks the model channel up by the object's name on every call and makes one call of the
// channel or of one of its parts (sampling, arbitrary output, standard waveform, random, chirp).
// Write and GetStatus have bodies of their own; their tables are COM/iface/DacChannel.h.

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "COM/iface/DacChannel.h"
#include "COM/repcap/RepCapBody.h"
#include "COM/repcap/RepCapTraits.h"
#include "dsa/dac/ImpDsaDacChannels.h"

namespace dacparts {

// The model refuses an unknown name itself; a null entry is refused the same way.
inline LibDsaDacChannel& ChannelItem(LibDsa& m, const std::string& name)
{
    LibDsaDacChannel* channel = m.dac->Channels->Item.get(name);
    if (channel == nullptr)
        throw Corvane::HalqException(static_cast<int32_t>(0x80047065U), "Unknown name in selector.");
    return *channel;
}

inline LibDsaDacChannelSampling& Sampling(LibDsaDacChannel& c) { return *c.Sampling; }
inline LibDsaDacChannelArbitrary& Arbitrary(LibDsaDacChannel& c) { return *c.Arbitrary; }
inline LibDsaDacChannelStandardWaveform& StandardWaveform(LibDsaDacChannel& c) { return *c.StandardWaveform; }
inline LibDsaDacChannelStandardWaveformRandom& Random(LibDsaDacChannel& c) { return *c.StandardWaveform->Random; }
inline LibDsaDacChannelStandardWaveformChirp& Chirp(LibDsaDacChannel& c) { return *c.StandardWaveform->Chirp; }

} // namespace dacparts

// HALQ_DAC_PROPERTY(I, P, Com, Part): I_get_P and I_put_P on the model property P of that part of
// the channel; HALQ_DAC_GET the getter alone.
#define HALQ_DAC_PROPERTY(I, P, Com, Part) \
    HALQ_REPCAP_PROPERTY(I, P, Com, dacparts::ChannelItem, Part, &repcap::PartT<Part>::P)
// HALQ_DAC_METHOD(I, M, (parameters), (arguments), Part): I_M on the plain model method M of that
// part (repcap::CallMethod).
#define HALQ_DAC_METHOD(I, M, Parameters, Arguments, Part) \
    HALQ_REPCAP_METHOD(I, M, Parameters, Arguments, dacparts::ChannelItem, Part, &repcap::PartT<Part>::M)
#define HALQ_DAC_GET(I, P, Com, Part) \
    HALQ_REPCAP_GET(I, P, Com, dacparts::ChannelItem, Part, &repcap::PartT<Part>::P)

class HalqDsaDacChannel : public _RepCap<HalqDsaDacChannel>,
                          public Wrappers_IHalqDsaDacChannel<HalqDsaDacChannel>,
                          public Wrappers_IHalqDsaDacChannelArbitrary<HalqDsaDacChannel>,
                          public Wrappers_IHalqDsaDacChannelSampling<HalqDsaDacChannel>,
                          public Wrappers_IHalqDsaDacChannelStandardWaveform<HalqDsaDacChannel>,
                          public Wrappers_IHalqDsaDacChannelStandardWaveformRandom<HalqDsaDacChannel>,
                          public Wrappers_IHalqDsaDacChannelStandardWaveformChirp<HalqDsaDacChannel> {
public:
    HALQDSA_REPCAP_TRAITS(DacChannel)
    static std::span<const platform::com::ComInterfaceEntry> InterfaceMap();

    // ---- IHalqDsaDacChannel ----
    HALQ_DAC_METHOD(IHalqDsaDacChannel, Configure,
        (VARIANT_BOOL Enabled, HalqDsaDacOperationModeEnum OperationMode, HalqDsaDacOutputModeEnum OutputMode, double BurstDutyCycle, double RampRate),
        (Enabled, OperationMode, OutputMode, BurstDutyCycle, RampRate), repcap::Whole<LibDsaDacChannel>)
    HALQ_DAC_METHOD(IHalqDsaDacChannel, ClearShutdown, (), (), repcap::Whole<LibDsaDacChannel>)
    HALQ_DAC_PROPERTY(IHalqDsaDacChannel, Enabled, VARIANT_BOOL, repcap::Whole<LibDsaDacChannel>)
    HALQ_DAC_PROPERTY(IHalqDsaDacChannel, OperationMode, HalqDsaDacOperationModeEnum, repcap::Whole<LibDsaDacChannel>)
    HALQ_DAC_GET(IHalqDsaDacChannel, Impedance, double, repcap::Whole<LibDsaDacChannel>)
    HALQ_DAC_PROPERTY(IHalqDsaDacChannel, RampRate, double, repcap::Whole<LibDsaDacChannel>)
    HALQ_DAC_PROPERTY(IHalqDsaDacChannel, OutputMode, HalqDsaDacOutputModeEnum, repcap::Whole<LibDsaDacChannel>)
    HALQ_DAC_PROPERTY(IHalqDsaDacChannel, SummerEnabled, VARIANT_BOOL, repcap::Whole<LibDsaDacChannel>)
    HALQ_DAC_PROPERTY(IHalqDsaDacChannel, Range, double, repcap::Whole<LibDsaDacChannel>)
    HALQ_REPCAP_NAVIGATION(IHalqDsaDacChannel, Arbitrary, IHalqDsaDacChannelArbitrary)
    HALQ_DAC_PROPERTY(IHalqDsaDacChannel, BurstDutyCycle, double, repcap::Whole<LibDsaDacChannel>)
    HALQ_REPCAP_NAVIGATION(IHalqDsaDacChannel, Sampling, IHalqDsaDacChannelSampling)
    HALQ_REPCAP_NAVIGATION(IHalqDsaDacChannel, StandardWaveform, IHalqDsaDacChannelStandardWaveform)
    HALQ_DAC_GET(IHalqDsaDacChannel, State, HalqDsaOutputStateEnum, repcap::Whole<LibDsaDacChannel>)
    HALQ_DAC_GET(IHalqDsaDacChannel, Status, LONG, repcap::Whole<LibDsaDacChannel>)
    HALQ_DAC_PROPERTY(IHalqDsaDacChannel, ShutdownRampRate, HalqDsaDacShutdownRampRateEnum,
                      repcap::Whole<LibDsaDacChannel>)

    // ---- IHalqDsaDacChannelArbitrary ----
    HALQ_DAC_METHOD(IHalqDsaDacChannelArbitrary, Clear, (), (), dacparts::Arbitrary)
    // The samples are copied once, before the lookup; a refused array (null, not one dimension of
    // doubles) returns its HRESULT with no report and no model call, ActualSamples untouched. Once
    // the body ran, ActualSamples holds the samples sent, after a driver failure too (0 when it
    // came before the first packet).
    HRESULT IHalqDsaDacChannelArbitrary_Write(LONG MaxTimeMilliseconds, SAFEARRAY** Data, LONG* ActualSamples);
    HALQ_DAC_METHOD(IHalqDsaDacChannelArbitrary, GetStatus,
        (LONG ArbStatusMask, LONG* Status),
        (ArbStatusMask, Status), dacparts::Arbitrary)
    HALQ_DAC_METHOD(IHalqDsaDacChannelArbitrary, ConfigureWaveform,
        (LONG Handle, double Gain, double Offset),
        (Handle, Gain, Offset), dacparts::Arbitrary)
    HALQ_DAC_METHOD(IHalqDsaDacChannelArbitrary, ConfigureSequence,
        (LONG Handle, double Gain, double Offset),
        (Handle, Gain, Offset), dacparts::Arbitrary)
    HALQ_DAC_PROPERTY(IHalqDsaDacChannelArbitrary, Gain, double, dacparts::Arbitrary)
    HALQ_DAC_PROPERTY(IHalqDsaDacChannelArbitrary, Offset, double, dacparts::Arbitrary)
    HALQ_DAC_PROPERTY(IHalqDsaDacChannelArbitrary, AsyncAdvanceSequence, VARIANT_BOOL, dacparts::Arbitrary)
    HALQ_DAC_PROPERTY(IHalqDsaDacChannelArbitrary, WriteSize, LONG, dacparts::Arbitrary)

    // ---- IHalqDsaDacChannelSampling ----
    HALQ_DAC_METHOD(IHalqDsaDacChannelSampling, Configure,
        (LONGLONG RecordSize, double SampleRate),
        (RecordSize, SampleRate), dacparts::Sampling)
    HALQ_DAC_PROPERTY(IHalqDsaDacChannelSampling, RecordSize, LONGLONG, dacparts::Sampling)
    HALQ_DAC_PROPERTY(IHalqDsaDacChannelSampling, SampleRate, double, dacparts::Sampling)
    HALQ_DAC_PROPERTY(IHalqDsaDacChannelSampling, Span, double, dacparts::Sampling)
    HALQ_DAC_PROPERTY(IHalqDsaDacChannelSampling, ClockFrequency, double, dacparts::Sampling)
    HALQ_DAC_PROPERTY(IHalqDsaDacChannelSampling, Prescaler, LONG, dacparts::Sampling)

    // ---- IHalqDsaDacChannelStandardWaveform ----
    HALQ_DAC_METHOD(IHalqDsaDacChannelStandardWaveform, Configure,
        (HalqDsaWaveformEnum Waveform, double Amplitude, double DCOffset, double Frequency, double StartPhase, HalqDsaWaveformUpdateModeEnum UpdateMode),
        (Waveform, Amplitude, DCOffset, Frequency, StartPhase, UpdateMode), dacparts::StandardWaveform)
    HALQ_DAC_METHOD(IHalqDsaDacChannelStandardWaveform, SendSoftwareUpdate, (), (), dacparts::StandardWaveform)
#define HALQ_DAC_WAVEFORM_PROPERTY(P, Com) \
    HALQ_DAC_PROPERTY(IHalqDsaDacChannelStandardWaveform, P, Com, dacparts::StandardWaveform)
    HALQ_DAC_WAVEFORM_PROPERTY(Amplitude, double)
    HALQ_DAC_WAVEFORM_PROPERTY(DCOffset, double)
    HALQ_DAC_WAVEFORM_PROPERTY(Frequency, double)
    HALQ_DAC_WAVEFORM_PROPERTY(StartPhase, double)
    HALQ_DAC_WAVEFORM_PROPERTY(UpdateMode, HalqDsaWaveformUpdateModeEnum)
    HALQ_DAC_WAVEFORM_PROPERTY(Waveform, HalqDsaWaveformEnum)
    HALQ_DAC_WAVEFORM_PROPERTY(DutyCycleHigh, double)
#undef HALQ_DAC_WAVEFORM_PROPERTY
    HALQ_REPCAP_NAVIGATION(IHalqDsaDacChannelStandardWaveform, Random, IHalqDsaDacChannelStandardWaveformRandom)
    HALQ_REPCAP_NAVIGATION(IHalqDsaDacChannelStandardWaveform, Chirp, IHalqDsaDacChannelStandardWaveformChirp)

    // ---- IHalqDsaDacChannelStandardWaveformRandom and ...Chirp ----
    HALQ_DAC_PROPERTY(IHalqDsaDacChannelStandardWaveformRandom, Seed, LONG, dacparts::Random)
    HALQ_DAC_PROPERTY(IHalqDsaDacChannelStandardWaveformRandom, Type, HalqDsaRandomTypeEnum, dacparts::Random)
    HALQ_DAC_PROPERTY(IHalqDsaDacChannelStandardWaveformRandom, DownConversionEnabled, VARIANT_BOOL,
                      dacparts::Random)
    HALQ_DAC_PROPERTY(IHalqDsaDacChannelStandardWaveformRandom, CenterFrequency, double, dacparts::Random)
    HALQ_DAC_PROPERTY(IHalqDsaDacChannelStandardWaveformChirp, MinFrequency, double, dacparts::Chirp)
    HALQ_DAC_PROPERTY(IHalqDsaDacChannelStandardWaveformChirp, MaxFrequency, double, dacparts::Chirp)
    HALQ_DAC_PROPERTY(IHalqDsaDacChannelStandardWaveformChirp, Type, HalqDsaChirpTypeEnum, dacparts::Chirp)
    HALQ_DAC_PROPERTY(IHalqDsaDacChannelStandardWaveformChirp, Direction, HalqDsaChirpDirectionEnum,
                      dacparts::Chirp)
    HALQ_DAC_PROPERTY(IHalqDsaDacChannelStandardWaveformChirp, Time, double, dacparts::Chirp)
    HALQ_DAC_PROPERTY(IHalqDsaDacChannelStandardWaveformChirp, Mode, HalqDsaChirpModeEnum, dacparts::Chirp)
};
