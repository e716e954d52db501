#pragma once

// Packets for pipeline tests, built with the test-support encoder over word buffers the maker
// keeps alive for as long as it lives (the packets point into them).

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "libvrt/PacketDescriptor.h"
#include "libvrt/VrtPacket.h"
#include "vrtgen/VrtBuilder.h"

namespace halqtest {

// The word buffers, and the two ways every maker turns host-order words into a packet.
class PacketBuffers {
public:
    // A context-only packet for an IF context whose state-and-event word reports `flag`
    // (vrtgen::kFifoOverflow or vrtgen::kTriggerDropped).
    VRTDataPacketPtr event(uint32_t streamId, uint32_t flag) {
        vrtgen::Prefix prefix;
        prefix.streamId = streamId;
        vrtgen::IfContext fields;
        fields.stateEvent = flag;
        std::vector<uint32_t> host;
        vrtgen::appendIfContext(host, prefix, fields);
        return contextOnly(host);
    }

protected:
    PacketDescriptorPtr descriptor(const std::vector<uint32_t>& hostWords) {
        std::vector<uint32_t>& words = buffers.emplace_back();
        for (uint32_t w : hostWords)
            words.push_back(WordFromBigEndian(w));
        return new PacketDescriptor(words.data(), words.size());
    }
    // A context-only packet: the context is its own data packet's one context.
    VRTDataPacketPtr contextOnly(const std::vector<uint32_t>& hostWords) {
        PacketDescriptorPtr words = descriptor(hostWords);
        VRTContextList contexts{new VRTContextPacket(words, 0)};
        return new VRTDataPacket(words, contexts, 0);
    }

private:
    std::deque<std::vector<uint32_t>> buffers;
};

class PacketMaker : public PacketBuffers {
public:
    // IF data with class identifier, integer seconds and picosecond fraction; `trailer` adds the
    // trailer word.
    VRTDataPacketPtr data(uint32_t streamId, std::vector<uint32_t> payload, uint32_t seconds = 0,
                          uint64_t picoseconds = 0, uint32_t packetClass = 1, const uint32_t* trailer = nullptr) {
        vrtgen::Prefix prefix;
        prefix.streamId = streamId;
        prefix.packetClass = static_cast<uint16_t>(packetClass);
        prefix.time = vrtgen::Timestamp{seconds, picoseconds};
        std::vector<uint32_t> words;
        vrtgen::PacketWriter writer(words, prefix);
        for (uint32_t w : payload)
            writer.word(w);
        writer.finish(trailer ? std::optional<uint32_t>(*trailer) : std::nullopt);
        return new VRTDataPacket(descriptor(words), 0, false);
    }
    // Extension data of class 10: count/time pairs.
    VRTDataPacketPtr tach(uint32_t streamId, std::vector<uint32_t> pairs) {
        std::vector<std::pair<int32_t, int32_t>> edges;
        for (std::size_t i = 0; i + 1 < pairs.size(); i += 2)
            edges.emplace_back(int32_t(pairs[i]), int32_t(pairs[i + 1]));
        vrtgen::Prefix prefix;
        prefix.streamId = streamId;
        std::vector<uint32_t> words;
        vrtgen::appendTach(words, prefix, edges);
        return new VRTDataPacket(descriptor(words), 0, false);
    }
    VRTDataPacketPtr fifoOverflow(uint32_t streamId) { return event(streamId, vrtgen::kFifoOverflow); }
    // IF data as `data` makes it, with one associated measurement-info context whose class
    // word says `contextClass` (3 is the known one).
    VRTDataPacketPtr dataWithContext(uint32_t streamId, uint32_t seconds, uint16_t contextClass, uint32_t trailer) {
        vrtgen::Prefix prefix;
        prefix.streamId = streamId;
        prefix.time = vrtgen::Timestamp{seconds, 0};
        vrtgen::MeasurementInfo fields;
        fields.measurementWord = 1;
        std::vector<uint32_t> host;
        vrtgen::appendMeasurementInfo(host, prefix, fields);
        host[3] = (host[3] & 0xFFFF0000U) | contextClass;
        VRTContextList contexts{new VRTContextPacket(descriptor(host), 0)};
        prefix.packetClass = 1;
        std::vector<uint32_t> words;
        vrtgen::PacketWriter writer(words, prefix);
        writer.word(seconds);
        writer.finish(trailer);
        return new VRTDataPacket(descriptor(words), contexts, 0, false);
    }
};

} // namespace halqtest
