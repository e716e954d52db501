#include "COM/repcap/HalqDsaDacChannel.h"

#include <vector>

using dacparts::ChannelItem;
using repcap::CallModel;

std::span<const platform::com::ComInterfaceEntry> HalqDsaDacChannel::InterfaceMap()
{
    using platform::com::ComEntry;
    static const platform::com::ComInterfaceEntry map[] = {
        ComEntry<HalqDsaDacChannel, ISupportErrorInfo>(),
        ComEntry<HalqDsaDacChannel, IHalqDsaDacChannel>(),
        ComEntry<HalqDsaDacChannel, IHalqDsaDacChannelArbitrary>(),
        ComEntry<HalqDsaDacChannel, IHalqDsaDacChannelSampling>(),
        ComEntry<HalqDsaDacChannel, IHalqDsaDacChannelStandardWaveform>(),
        ComEntry<HalqDsaDacChannel, IHalqDsaDacChannelStandardWaveformRandom>(),
        ComEntry<HalqDsaDacChannel, IHalqDsaDacChannelStandardWaveformChirp>(),
    };
    return map;
}

// ---- IHalqDsaDacChannel ----

HRESULT HalqDsaDacChannel::IHalqDsaDacChannel_Configure(VARIANT_BOOL Enabled,
                                                        HalqDsaDacOperationModeEnum OperationMode,
                                                        HalqDsaDacOutputModeEnum OutputMode, double BurstDutyCycle,
                                                        double RampRate)
{
    return CallModel<ChannelItem>(*this, [&](LibDsaDacChannel& channel) {
        channel.Configure(comconv::FlagIn(Enabled), OperationMode, OutputMode, BurstDutyCycle, RampRate);
    });
}

HRESULT HalqDsaDacChannel::IHalqDsaDacChannel_ClearShutdown()
{
    return CallModel<ChannelItem>(*this, [](LibDsaDacChannel& channel) { channel.ClearShutdown(); });
}

// ---- IHalqDsaDacChannelArbitrary ----

HRESULT HalqDsaDacChannel::IHalqDsaDacChannelArbitrary_Clear()
{
    return CallModel<ChannelItem>(*this, [](LibDsaDacChannel& channel) { dacparts::Arbitrary(channel).Clear(); });
}

HRESULT HalqDsaDacChannel::IHalqDsaDacChannelArbitrary_Write(LONG MaxTimeMilliseconds, SAFEARRAY** Data,
                                                             LONG* ActualSamples)
{
    std::vector<double> samples;
    if (const HRESULT read = ReadArrayInput(Data, &samples); FAILED(read))
        return read;
    int32_t written = 0;
    bool ran = false;
    const HRESULT result = repcap::Run(*this, [&](const repcap::BodyContext& c) -> HRESULT {
        ran = true;
        dacparts::Arbitrary(ChannelItem(c.Model(), c.name)).Write(MaxTimeMilliseconds, std::move(samples), written);
        return S_OK;
    });
    // After the failure's report too: the model counts what it sent before it failed.
    if (ran)
        *ActualSamples = written;
    return result;
}

HRESULT HalqDsaDacChannel::IHalqDsaDacChannelArbitrary_GetStatus(LONG ArbStatusMask, LONG* Status)
{
    return CallModel<ChannelItem>(*this, [&](LibDsaDacChannel& channel) {
        int32_t status = 0;
        dacparts::Arbitrary(channel).GetStatus(ArbStatusMask, status);
        *Status = status;
    });
}

HRESULT HalqDsaDacChannel::IHalqDsaDacChannelArbitrary_ConfigureWaveform(LONG Handle, double Gain, double Offset)
{
    return CallModel<ChannelItem>(*this, [&](LibDsaDacChannel& channel) {
        dacparts::Arbitrary(channel).ConfigureWaveform(Handle, Gain, Offset);
    });
}

HRESULT HalqDsaDacChannel::IHalqDsaDacChannelArbitrary_ConfigureSequence(LONG Handle, double Gain, double Offset)
{
    return CallModel<ChannelItem>(*this, [&](LibDsaDacChannel& channel) {
        dacparts::Arbitrary(channel).ConfigureSequence(Handle, Gain, Offset);
    });
}

// ---- IHalqDsaDacChannelSampling ----

HRESULT HalqDsaDacChannel::IHalqDsaDacChannelSampling_Configure(LONGLONG RecordSize, double SampleRate)
{
    return CallModel<ChannelItem>(*this, [&](LibDsaDacChannel& channel) {
        dacparts::Sampling(channel).Configure(RecordSize, SampleRate);
    });
}

// ---- IHalqDsaDacChannelStandardWaveform ----

HRESULT HalqDsaDacChannel::IHalqDsaDacChannelStandardWaveform_Configure(HalqDsaWaveformEnum Waveform,
                                                                        double Amplitude, double DCOffset,
                                                                        double Frequency, double StartPhase,
                                                                        HalqDsaWaveformUpdateModeEnum UpdateMode)
{
    return CallModel<ChannelItem>(*this, [&](LibDsaDacChannel& channel) {
        dacparts::StandardWaveform(channel).Configure(Waveform, Amplitude, DCOffset, Frequency, StartPhase,
                                                      UpdateMode);
    });
}

HRESULT HalqDsaDacChannel::IHalqDsaDacChannelStandardWaveform_SendSoftwareUpdate()
{
    return CallModel<ChannelItem>(*this,
                                  [](LibDsaDacChannel& channel) { dacparts::StandardWaveform(channel).SendSoftwareUpdate(); });
}

// The wrappers of the class' interfaces, compiled here once.
HALQ_INSTANTIATE_WRAPPERS(HalqDsaDacChannel, IHalqDsaDacChannel)
HALQ_INSTANTIATE_WRAPPERS(HalqDsaDacChannel, IHalqDsaDacChannelArbitrary)
HALQ_INSTANTIATE_WRAPPERS(HalqDsaDacChannel, IHalqDsaDacChannelSampling)
HALQ_INSTANTIATE_WRAPPERS(HalqDsaDacChannel, IHalqDsaDacChannelStandardWaveform)
HALQ_INSTANTIATE_WRAPPERS(HalqDsaDacChannel, IHalqDsaDacChannelStandardWaveformRandom)
HALQ_INSTANTIATE_WRAPPERS(HalqDsaDacChannel, IHalqDsaDacChannelStandardWaveformChirp)
