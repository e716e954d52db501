/*
 * Lists the COM interfaces of the DAC channel object, compiles their wrappers and holds the one
 * body too long for the header's macros, the arbitrary sample write. That write copies the
 * caller's array, then looks the channel up and sends inside repcap::Run, and hands back the count
 * last.
 */
#include "COM/repcap/HalqDsaDacChannel.h"

#include <vector>

using dacparts::ChannelItem;

std::span<const platform::com::ComInterfaceEntry> HalqDsaDacChannel::InterfaceMap()
{
    using platform::com::ComEntry;
    // Static because the returned span only points at the array and must outlive the call.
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

// ---- IHalqDsaDacChannelArbitrary ----

HRESULT HalqDsaDacChannel::IHalqDsaDacChannelArbitrary_Write(LONG MaxTimeMilliseconds, SAFEARRAY** Data,
                                                             LONG* ActualSamples)
{
    std::vector<double> samples;
    if (const HRESULT read = ReadArrayInput(Data, &samples); FAILED(read))
        return read;
    int32_t written = 0;
    // Tells a body that sent nothing from one that never started, since written is 0 in both
    // cases.
    bool ran = false;
    const HRESULT result = repcap::Run(*this, [&](const repcap::BodyContext& c) -> HRESULT {
        // Set before the lookup, so an unknown channel name still gives the caller a count of 0.
        ran = true;
        // The samples are moved out, so this body can run only once per call.
        dacparts::Arbitrary(ChannelItem(c.Model(), c.name)).Write(MaxTimeMilliseconds, std::move(samples), written);
        return S_OK;
    });
    // After the failure's report too: the model counts what it sent before it failed.
    if (ran)
        *ActualSamples = written;
    return result;
}

// The wrappers of the class' interfaces, compiled here once.
HALQ_INSTANTIATE_WRAPPERS(HalqDsaDacChannel, IHalqDsaDacChannel)
HALQ_INSTANTIATE_WRAPPERS(HalqDsaDacChannel, IHalqDsaDacChannelArbitrary)
HALQ_INSTANTIATE_WRAPPERS(HalqDsaDacChannel, IHalqDsaDacChannelSampling)
HALQ_INSTANTIATE_WRAPPERS(HalqDsaDacChannel, IHalqDsaDacChannelStandardWaveform)
HALQ_INSTANTIATE_WRAPPERS(HalqDsaDacChannel, IHalqDsaDacChannelStandardWaveformRandom)
HALQ_INSTANTIATE_WRAPPERS(HalqDsaDacChannel, IHalqDsaDacChannelStandardWaveformChirp)
