/*
 * Lists the interfaces of the DIO channel object and compiles their wrappers; the bodies are
 * inline in the class, so an interface added there needs both a map entry and an instantiation
 * here.
 */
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

// The wrappers of the class' interfaces, compiled here once.
HALQ_INSTANTIATE_WRAPPERS(HalqDsaDioChannel, IHalqDsaDioChannel)
HALQ_INSTANTIATE_WRAPPERS(HalqDsaDioChannel, IHalqDsaDioChannelSampling)
