#include "libHDFStreaming/ImpHDFStreamingInstrument.h"

#include <cassert>

#include "libHDFStreaming/ImpHDFStreaming.h"
#include "libHDFStreaming/ImpHDFStreamingChannel.h"
#include "transport/ErrorStore.h"
#include "transport/HalqDiskStreamException.h"

ImpHDFStreamingInstrument::ImpHDFStreamingInstrument(ImpHDFStreaming* owner, int cardKey, H5::Group group)
    : ImpHDFStreamingAttribute<H5::Group>(std::move(group)), file(owner), key(cardKey)
{
}

ImpHDFStreamingInstrument::~ImpHDFStreamingInstrument()
{
    // The slot group first, then each channel object (its tables and group), then the channel
    // groups kept here; HDF5 closes the objects once nothing refers to them any more.
    try {
        location.close();
        channels.clear();
        for (H5::Group& group : channelGroups) group.close();
        channelGroups.clear();
    } catch (...) {
    }
}

ImpHDFStreamingChannel* ImpHDFStreamingInstrument::getChannel(uint32_t streamId, const std::string& name)
{
    assert(streamId != 0 && "slotinfo != 0");
    const auto found = channels.find(streamId);
    if (found != channels.end()) return found->second.get();
    H5::Group group = file->createGroup(location.getId(), name, ImpHDFStreaming::kTables);
    channelGroups.push_back(group);
    auto channel = std::make_unique<ImpHDFStreamingChannel>(this, std::move(group));
    ImpHDFStreamingChannel* made = channel.get();
    channels.emplace(streamId, std::move(channel));
    return made;
}
