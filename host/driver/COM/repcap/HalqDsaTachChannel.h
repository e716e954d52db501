#pragma once

// The tach channel object: one per tach input the model lists. Every member but the navigation
// getters looks the model channel up by the object's name on every call and makes one call of the
// channel, its pulse synthesizer or its FIFO. The FIFO's Read has a body of its own; the tables are
// COM/iface/TachChannel.h.

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "COM/iface/TachChannel.h"
#include "COM/repcap/RepCapBody.h"
#include "COM/repcap/RepCapTraits.h"
#include "dsa/tach_dio/ImpDsaTachChannel.h"
#include "dsa/tach_dio/ImpDsaTachChannels.h"

namespace tachparts {

// The model refuses an unknown name itself; a null entry is refused the same way.
inline LibDsaTachChannel& ChannelItem(LibDsa& m, const std::string& name)
{
    LibDsaTachChannel* channel = m.tach->Channels->Item.get(name);
    if (channel == nullptr)
        throw Corvane::HalqException(static_cast<int32_t>(0x80047065U), "Unknown name in selector.");
    return *channel;
}

inline LibDsaTachPulses& Pulses(LibDsaTachChannel& c) { return *c.Pulses; }
inline LibDsaTachFifo& Fifo(LibDsaTachChannel& c) { return *c.FIFO; }

// Read's two time-stamp lists as new arrays in the caller's parameters: both are made before either
// is filled and replace what the parameters held only once both are filled. An array that cannot be
// made throws std::bad_alloc, one whose data cannot be locked the driver exception 0x80044000; in
// both cases every array made here is destroyed and the parameters keep what they held. Through
// the array output's seam (ArrayOutputCalls).
void StoreTimeStamps(const std::vector<double>& seconds, SAFEARRAY** secondsOut, const std::vector<double>& fractions,
                     SAFEARRAY** fractionsOut);

} // namespace tachparts

// HALQ_TACH_PROPERTY(I, P, Com, Part): I_get_P and I_put_P on the model property P of that part of
// the channel; HALQ_TACH_GET the getter alone.
#define HALQ_TACH_PROPERTY(I, P, Com, Part) \
    HALQ_REPCAP_PROPERTY(I, P, Com, tachparts::ChannelItem, Part, &repcap::PartT<Part>::P)
#define HALQ_TACH_GET(I, P, Com, Part) \
    HALQ_REPCAP_GET(I, P, Com, tachparts::ChannelItem, Part, &repcap::PartT<Part>::P)

class HalqDsaTachChannel : public _RepCap<HalqDsaTachChannel>,
                           public Wrappers_IHalqDsaTachChannel<HalqDsaTachChannel>,
                           public Wrappers_IHalqDsaTachChannelPulses<HalqDsaTachChannel>,
                           public Wrappers_IHalqDsaTachChannelFIFO<HalqDsaTachChannel> {
public:
    HALQDSA_REPCAP_TRAITS(TachChannel)
    static std::span<const platform::com::ComInterfaceEntry> InterfaceMap();

    // ---- IHalqDsaTachChannel ----
    HRESULT IHalqDsaTachChannel_Configure(VARIANT_BOOL Enabled, double Range, HalqDsaCouplingEnum Coupling,
                                          double Level, HalqDsaTachSlopeEnum Slope, double Hysteresis,
                                          double MaxFrequency, double MinFrequency, double PulsesPerRevolution);
    HALQ_REPCAP_NAVIGATION(IHalqDsaTachChannel, Pulses, IHalqDsaTachChannelPulses)
    HALQ_REPCAP_NAVIGATION(IHalqDsaTachChannel, FIFO, IHalqDsaTachChannelFIFO)
#define HALQ_TACH_CHANNEL_PROPERTY(P, Com) \
    HALQ_TACH_PROPERTY(IHalqDsaTachChannel, P, Com, repcap::Whole<LibDsaTachChannel>)
    HALQ_TACH_CHANNEL_PROPERTY(Coupling, HalqDsaCouplingEnum)
    HALQ_TACH_CHANNEL_PROPERTY(Enabled, VARIANT_BOOL)
    HALQ_TACH_GET(IHalqDsaTachChannel, Impedance, double, repcap::Whole<LibDsaTachChannel>)
    HALQ_TACH_CHANNEL_PROPERTY(Level, double)
    HALQ_TACH_CHANNEL_PROPERTY(Hysteresis, double)
    HALQ_TACH_CHANNEL_PROPERTY(Slope, HalqDsaTachSlopeEnum)
    HALQ_TACH_CHANNEL_PROPERTY(MaxFrequency, double)
    HALQ_TACH_CHANNEL_PROPERTY(MinFrequency, double)
    HALQ_TACH_CHANNEL_PROPERTY(Range, double)
    HALQ_TACH_CHANNEL_PROPERTY(PulsesPerRevolution, double)
    HALQ_TACH_GET(IHalqDsaTachChannel, RPM, double, repcap::Whole<LibDsaTachChannel>)
#undef HALQ_TACH_CHANNEL_PROPERTY

    // ---- IHalqDsaTachChannelPulses ----
    HALQ_TACH_PROPERTY(IHalqDsaTachChannelPulses, Multiplier, LONG, tachparts::Pulses)
    HALQ_TACH_PROPERTY(IHalqDsaTachChannelPulses, Divider, LONG, tachparts::Pulses)

    // ---- IHalqDsaTachChannelFIFO ----
    // The model starts from the caller's ActualCounts and overwrites it with the counts taken; the
    // arrays leave as StoreTimeStamps says. After a driver failure ActualCounts still receives the
    // model's count (the caller's when the model set none) and the arrays stay; when an array
    // cannot be made (message 20) all three stay as passed.
    HRESULT IHalqDsaTachChannelFIFO_Read(LONG MaxTimeMilliseconds, LONG NumCounts, LONG* ActualCounts,
                                         SAFEARRAY** TimeSeconds, SAFEARRAY** TimeFraction);
    HRESULT IHalqDsaTachChannelFIFO_Clear();
    HALQ_TACH_GET(IHalqDsaTachChannelFIFO, Count, LONG, tachparts::Fifo)
    HALQ_TACH_PROPERTY(IHalqDsaTachChannelFIFO, StreamingEnabled, VARIANT_BOOL, tachparts::Fifo)
};
