#include "COM/repcap/HalqDsaTachChannel.h"

#include <algorithm>
#include <memory>
#include <new>

using repcap::CallModel;
using tachparts::ChannelItem;

namespace {

struct SeamDestroy {
    void operator()(SAFEARRAY* array) const { ArrayOutputCalls().destroy(array); }
};
using MadeArray = std::unique_ptr<SAFEARRAY, SeamDestroy>;

MadeArray MakeDoubles(std::size_t count)
{
    MadeArray array(ArrayOutputCalls().create(VT_R8, 0, static_cast<ULONG>(count)));
    if (!array)
        throw std::bad_alloc();
    return array;
}

void Fill(SAFEARRAY* array, const std::vector<double>& values)
{
    void* data = nullptr;
    if (FAILED(ArrayOutputCalls().access(array, &data)))
        throw Corvane::HalqException(static_cast<int32_t>(0x80044000U), "Failed to convert vector to SAFEARRAY");
    std::copy(values.begin(), values.end(), static_cast<double*>(data));
    SafeArrayUnaccessData(array);
}

void Replace(SAFEARRAY** out, MadeArray made)
{
    if (*out != nullptr)
        ArrayOutputCalls().destroy(*out);
    *out = made.release();
}

} // namespace

void tachparts::StoreTimeStamps(const std::vector<double>& seconds, SAFEARRAY** secondsOut,
                                const std::vector<double>& fractions, SAFEARRAY** fractionsOut)
{
    MadeArray first = MakeDoubles(seconds.size());
    MadeArray second = MakeDoubles(fractions.size());
    Fill(first.get(), seconds);
    Fill(second.get(), fractions);
    Replace(secondsOut, std::move(first));
    Replace(fractionsOut, std::move(second));
}

std::span<const platform::com::ComInterfaceEntry> HalqDsaTachChannel::InterfaceMap()
{
    using platform::com::ComEntry;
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
        channel.Configure(comconv::FlagIn(Enabled), Range, Coupling, Level, Slope, Hysteresis, MaxFrequency,
                          MinFrequency, PulsesPerRevolution);
    });
}

HRESULT HalqDsaTachChannel::IHalqDsaTachChannelFIFO_Read(LONG MaxTimeMilliseconds, LONG NumCounts,
                                                         LONG* ActualCounts, SAFEARRAY** TimeSeconds,
                                                         SAFEARRAY** TimeFraction)
{
    return repcap::Run(*this, [&](const repcap::BodyContext& c) -> HRESULT {
        int32_t count = *ActualCounts;
        try {
            std::vector<double> seconds;
            std::vector<double> fractions;
            tachparts::Fifo(ChannelItem(c.Model(), c.name)).Read(MaxTimeMilliseconds, NumCounts, count, seconds,
                                                                 fractions);
            tachparts::StoreTimeStamps(seconds, TimeSeconds, fractions, TimeFraction);
        } catch (const Corvane::HalqException&) {
            *ActualCounts = count;
            throw;
        }
        *ActualCounts = count;
        return S_OK;
    });
}

HRESULT HalqDsaTachChannel::IHalqDsaTachChannelFIFO_Clear()
{
    return CallModel<ChannelItem>(*this, [](LibDsaTachChannel& channel) { tachparts::Fifo(channel).Clear(); });
}
