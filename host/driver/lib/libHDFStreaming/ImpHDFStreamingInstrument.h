#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <H5Cpp.h>

#include "libHDFStreaming/ImpHDFStreamingAttribute.h"

class ImpHDFStreaming;
class ImpHDFStreamingChannel;

// One card's slot group ("Slot <chassis x 100 + slot>") in a streaming file.
class ImpHDFStreamingInstrument : public ImpHDFStreamingAttribute<H5::Group> {
public:
    ImpHDFStreamingInstrument(ImpHDFStreaming* owner, int cardKey, H5::Group group);
    ~ImpHDFStreamingInstrument() override;

    // The channel object of the stream, made with a group called `name` under the slot group on
    // first use; later calls return it and ignore the name.
    ImpHDFStreamingChannel* getChannel(uint32_t streamId, const std::string& name);

    ImpHDFStreaming* owner() const { return file; }
    int cardKey() const { return key; }

private:
    ImpHDFStreaming* file;
    int key;
    std::map<uint32_t, std::unique_ptr<ImpHDFStreamingChannel>> channels;
    // The channel groups made here, kept open until the instrument goes.
    std::vector<H5::Group> channelGroups;
};
