// Module input as VRT packets: the bytes are big-endian words, cut into packets by their size
// fields. Each packet is parsed both over one contiguous buffer and as a chain of pool pieces, run
// through a stream record (counts, contexts, events), decoded as samples and tach pairs, and its
// context fields described. Malformed packets must end in driver errors, never in a crash.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "libvrt/PacketDecoder.h"
#include "libvrt/PacketPool.h"
#include "libvrt/VrtPacket.h"
#include "transport/HalqStreamException.h"

namespace {

void Exercise(const PacketDescriptorPtr& descriptor, StreamRecord& record) {
    try {
        record.addPacket(descriptor);
    } catch (const HalqStreamException&) {
    }
    const uint32_t type = descriptor->packetType();
    try {
        if (type == VRT_IF_CONTEXT || type == VRT_EXT_CONTEXT) {
            VRTContextPacketPtr context(new VRTContextPacket(descriptor, 0));
            std::string description;
            context->append_description(description);
        } else {
            VRTDataPacketPtr packet(new VRTDataPacket(descriptor, 0, false));
            std::vector<double> samples(packet->payload_length() + 1);
            try {
                DecodePacket(samples.data(), samples.size(), *packet, VRT_INT32_SCALE);
            } catch (const HalqPacketDecodeException&) {
            }
            double seconds = 0, fraction = 0;
            DecodeTimestamp(*packet, seconds, fraction);
            std::vector<double> counts, times;
            try {
                DecodeTachPacket(counts, times, *packet);
            } catch (const HalqPacketDecodeException&) {
            }
            std::string description;
            packet->append_description(description);
        }
    } catch (const HalqStreamException&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::size_t wordCount = size / 4;
    std::vector<uint32_t> wire(wordCount);
    if (wordCount > 0)
        std::memcpy(wire.data(), data, wordCount * 4);

    // Small buffers, so that packets span several pieces.
    PacketPool pool(7, 4);
    std::atomic<bool> unscaled{false};
    std::size_t delivered = 0;
    StreamRecord record(0, [&](const VRTDataPacketPtr& p) { delivered += p->payload_length() > 0; }, nullptr,
                        &unscaled);

    std::size_t at = 0;
    while (at < wordCount) {
        const std::size_t remaining = wordCount - at;
        const std::size_t announced = WordFromBigEndian(wire[at]) & 0xFFFF;
        const std::size_t length = announced < 2 ? 1 : std::min(announced, remaining);
        try {
            Exercise(PacketDescriptorPtr(new PacketDescriptor(wire.data() + at, length)), record);
        } catch (const HalqStreamException&) {
        }
        try {
            SubPacketListPtr parts = MakeSubPacketList();
            for (std::size_t copied = 0; copied < length;) {
                PacketBufferHandlePtr handle = pool.nextBuffer();
                const std::size_t n = std::min<std::size_t>(handle->wordLength(), length - copied);
                std::memcpy(handle->wordBase(), wire.data() + at + copied, n * 4);
                parts->emplace_back(handle, handle->wordBase(), static_cast<uint32_t>(n));
                copied += n;
            }
            Exercise(PacketDescriptorPtr(new PacketDescriptor(parts)), record);
        } catch (const HalqStreamException&) {
        }
        at += length;
    }
    return 0;
}
