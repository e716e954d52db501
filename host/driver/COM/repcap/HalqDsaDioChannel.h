#pragma once

// The DIO channel object: one per digital port the model lists. Every member but the navigation
// getter looks the model port up by the object's name on every call and makes one call of the port
// or of its sampling settings; no body of its own. The tables are COM/iface/DioChannel.h.

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "COM/iface/DioChannel.h"
#include "COM/repcap/RepCapBody.h"
#include "COM/repcap/RepCapTraits.h"
#include "dsa/tach_dio/ImpDsaDioChannel.h"
#include "dsa/tach_dio/ImpDsaDioChannels.h"

namespace dioparts {

// The model refuses an unknown name itself; a null entry is refused the same way.
inline LibDsaDioChannel& ChannelItem(LibDsa& m, const std::string& name)
{
    LibDsaDioChannel* channel = m.dio->Channels->Item.get(name);
    if (channel == nullptr)
        throw Corvane::HalqException(static_cast<int32_t>(0x80047065U), "Unknown name in selector.");
    return *channel;
}

inline LibDsaDioChannelSampling& Sampling(LibDsaDioChannel& c) { return *c.Sampling; }

} // namespace dioparts

#define HALQ_DIO_PROPERTY(I, P, Com, Part) \
    HALQ_REPCAP_PROPERTY(I, P, Com, dioparts::ChannelItem, Part, &repcap::PartT<Part>::P)

class HalqDsaDioChannel : public _RepCap<HalqDsaDioChannel>,
                          public Wrappers_IHalqDsaDioChannel<HalqDsaDioChannel>,
                          public Wrappers_IHalqDsaDioChannelSampling<HalqDsaDioChannel> {
public:
    HALQDSA_REPCAP_TRAITS(DioChannel)
    static std::span<const platform::com::ComInterfaceEntry> InterfaceMap();

    // ---- IHalqDsaDioChannel ----
    HRESULT IHalqDsaDioChannel_Configure(LONG OutputMask, LONG State)
    {
        return repcap::CallModel<dioparts::ChannelItem>(
            *this, [&](LibDsaDioChannel& channel) { channel.Configure(OutputMask, State); });
    }
    HALQ_DIO_PROPERTY(IHalqDsaDioChannel, OutputMask, LONG, repcap::Whole<LibDsaDioChannel>)
    HALQ_DIO_PROPERTY(IHalqDsaDioChannel, State, LONG, repcap::Whole<LibDsaDioChannel>)
    HALQ_REPCAP_GET(IHalqDsaDioChannel, Width, LONG, dioparts::ChannelItem, repcap::Whole<LibDsaDioChannel>,
                    &LibDsaDioChannel::Width)
    HALQ_DIO_PROPERTY(IHalqDsaDioChannel, ReportingEnabled, VARIANT_BOOL, repcap::Whole<LibDsaDioChannel>)
    HALQ_REPCAP_NAVIGATION(IHalqDsaDioChannel, Sampling, IHalqDsaDioChannelSampling)

    // ---- IHalqDsaDioChannelSampling ----
    HRESULT IHalqDsaDioChannelSampling_Configure(LONGLONG RecordSize, double SampleRate)
    {
        return repcap::CallModel<dioparts::ChannelItem>(*this, [&](LibDsaDioChannel& channel) {
            dioparts::Sampling(channel).Configure(RecordSize, SampleRate);
        });
    }
    HALQ_DIO_PROPERTY(IHalqDsaDioChannelSampling, RecordSize, LONGLONG, dioparts::Sampling)
    HALQ_DIO_PROPERTY(IHalqDsaDioChannelSampling, SampleRate, double, dioparts::Sampling)
    HALQ_DIO_PROPERTY(IHalqDsaDioChannelSampling, Span, double, dioparts::Sampling)
    HALQ_DIO_PROPERTY(IHalqDsaDioChannelSampling, ClockFrequency, double, dioparts::Sampling)
    HALQ_DIO_PROPERTY(IHalqDsaDioChannelSampling, Prescaler, LONG, dioparts::Sampling)
};
