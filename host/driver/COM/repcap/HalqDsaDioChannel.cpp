#include "COM/repcap/HalqDsaDioChannel.h"

std::span<const platform::com::ComInterfaceEntry> HalqDsaDioChannel::InterfaceMap()
{
    using platform::com::ComEntry;
    static const platform::com::ComInterfaceEntry map[] = {
        ComEntry<HalqDsaDioChannel, ISupportErrorInfo>(),
        ComEntry<HalqDsaDioChannel, IHalqDsaDioChannel>(),
        ComEntry<HalqDsaDioChannel, IHalqDsaDioChannelSampling>(),
    };
    return map;
}
