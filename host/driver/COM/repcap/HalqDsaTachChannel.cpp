/*
 * Bodies of the tach channel that are not plain property rows: configuring the channel, and
 * reading and clearing its FIFO. Each looks the channel up by name inside the repcap frame, which
 * turns exceptions into reports and HRESULTs. The FIFO read collects into locals first, then hands
 * both time-stamp lists to StoreTimeStamps.
 */
#include "COM/repcap/HalqDsaTachChannel.h"

#include "COM/framework/CallerOutputs.h"

using repcap::CallModel;
using tachparts::ChannelItem;

void tachparts::StoreTimeStamps(const std::vector<double>& seconds, SAFEARRAY** secondsOut,
                                const std::vector<double>& fractions, SAFEARRAY** fractionsOut)
{
    // Both pairs go in one call so they are replaced together; two separate stores could leave new
    // seconds beside old fractions.
    StoreArrayOutputs({{seconds, secondsOut}, {fractions, fractionsOut}});
}

std::span<const platform::com::ComInterfaceEntry> HalqDsaTachChannel::InterfaceMap()
{
    using platform::com::ComEntry;
    // The Pulses and FIFO getters query this same object for their interfaces, so both are listed
    // here.
    static const platform::com::ComInterfaceEntry map[] = {
        ComEntry<HalqDsaTachChannel, ISupportErrorInfo>(),
        ComEntry<HalqDsaTachChannel, IHalqDsaTachChannel>(),
        ComEntry<HalqDsaTachChannel, IHalqDsaTachChannelPulses>(),
        ComEntry<HalqDsaTachChannel, IHalqDsaTachChannelFIFO>(),
    };
    return map;
}

HRESULT HalqDsaTachChannel::IHalqDsaTachChannel_Configure(VARIANT_BOOL Enabled, double Range,
                                                          HalqDsaCouplingEnum Coupling, double Level,
                                                          HalqDsaTachSlopeEnum Slope, double Hysteresis,
                                                          double MaxFrequency, double MinFrequency,
                                                          double PulsesPerRevolution)
{
    return CallModel<ChannelItem>(*this, [&](LibDsaTachChannel& channel) {
        // All nine settings travel in one model call, under a single lookup and hold of the model
        // items.
        channel.Configure(comconv::FlagIn(Enabled), Range, Coupling, Level, Slope, Hysteresis, MaxFrequency,
                          MinFrequency, PulsesPerRevolution);
    });
}

HRESULT HalqDsaTachChannel::IHalqDsaTachChannelFIFO_Read(LONG MaxTimeMilliseconds, LONG NumCounts,
                                                         LONG* ActualCounts, SAFEARRAY** TimeSeconds,
                                                         SAFEARRAY** TimeFraction)
{
    return repcap::Run(*this, [&](const repcap::BodyContext& c) -> HRESULT {
        // The model works on this copy, so the caller's variable changes just at the two
        // assignments below.
        int32_t count = *ActualCounts;
        // If the model sets the count to 40 and then throws a driver exception, the caller gets 40
        // along with the failure. A std::bad_alloc passes the handler by and leaves ActualCounts
        // alone.
        try {
            std::vector<double> seconds;
            std::vector<double> fractions;
            tachparts::Fifo(ChannelItem(c.Model(), c.name)).Read(MaxTimeMilliseconds, NumCounts, count, seconds,
                                                                 fractions);
            // Inside the try, so an array that cannot be locked also reports the count already
            // taken.
            tachparts::StoreTimeStamps(seconds, TimeSeconds, fractions, TimeFraction);
        } catch (const Corvane::HalqException&) {
            *ActualCounts = count;
            // Rethrown unchanged so that the frame can still report its code and text.
            throw;
        }
        *ActualCounts = count;
        return S_OK;
    });
}

HRESULT HalqDsaTachChannel::IHalqDsaTachChannelFIFO_Clear()
{
    // An unknown name throws in the lookup, before anything is cleared.
    return CallModel<ChannelItem>(*this, [](LibDsaTachChannel& channel) { tachparts::Fifo(channel).Clear(); });
}

// The wrappers of the class' interfaces, compiled here once.
HALQ_INSTANTIATE_WRAPPERS(HalqDsaTachChannel, IHalqDsaTachChannel)
HALQ_INSTANTIATE_WRAPPERS(HalqDsaTachChannel, IHalqDsaTachChannelPulses)
HALQ_INSTANTIATE_WRAPPERS(HalqDsaTachChannel, IHalqDsaTachChannelFIFO)
