// Feeds an arbitrary word stream, cut into arbitrary chunks, through a card's packetizer the way
// the card I/O thread does (one pool buffer per engine read, reset after a stream error), and
// checks what comes out against the words that went in:
// - every packet handed on belongs to a registered stream;
// - its pieces hold exactly the packet size announced by its header, are consecutive in the input
//   and lie inside the words written to their buffers;
// - its words are the input words, unchanged, for as long as it is held (the pool never refills a
//   buffer a live packet uses);
// - once every packet and the packetizer are gone, no pool buffer is left active.
//
// Input: byte 0 picks the buffer size in words, byte 1 the streams registered (bit i: channel i + 1
// of card 101; bit 7 also the DIO stream); then chunks, each one length byte (words, cut to the
// buffer size) followed by its words as they came off the wire.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>
#include <unordered_map>
#include <vector>

#include "common/CardIOManager.h"
#include "libvrt/HalqPacketDecodeException.h"
#include "libvrt/PacketPool.h"
#include "transport/ErrorStore.h"
#include "transport/HalqStreamException.h"

namespace {

constexpr uint32_t kCardKey = 101;
constexpr uint32_t kCardBits = (1u << 16) | (1u << 8); // chassis 1, slot 1
constexpr std::size_t kHeldPackets = 48;               // packets a slow reader keeps alive
constexpr std::size_t kPoolLimit = 1024;               // buffers

void check(bool condition)
{
    if (!condition)
        std::abort();
}

struct Chunk {
    std::size_t flatOffset;
    uint32_t words;
};

struct Held {
    VRTDataPacketPtr packet;
    // The packet's own words and those of each associated context packet, in the input.
    std::vector<std::size_t> flatOffsets;
};

class Harness {
public:
    explicit Harness(uint32_t wordsPerBuffer) : pool(wordsPerBuffer, 4) { pool.setLimit(kPoolLimit); }

    // Where the packet's words sit in the input; aborts when they are not exactly one packet there.
    std::size_t locate(const PacketDescriptor& descriptor) const
    {
        const SubPacketList* parts = descriptor.subPackets();
        check(parts != nullptr && !parts->empty());
        std::size_t start = 0;
        std::size_t next = 0;
        std::size_t total = 0;
        for (std::size_t i = 0; i < parts->size(); ++i) {
            const SubPacket& piece = (*parts)[i];
            const auto found = chunks.find(piece.handle().get());
            check(found != chunks.end());
            const uint32_t* base = piece.handle()->wordBase();
            check(piece.wordBase() >= base);
            const auto inChunk = static_cast<std::size_t>(piece.wordBase() - base);
            check(inChunk + piece.wordLength() <= found->second.words);
            const std::size_t at = found->second.flatOffset + inChunk;
            if (i == 0)
                start = at;
            else
                check(at == next);
            next = at + piece.wordLength();
            total += piece.wordLength();
        }
        check(total == descriptor.packetSize());
        check(descriptor.wordsHeld() == total);
        check(next <= flat.size());
        return start;
    }

    void verify(const PacketDescriptor& descriptor, std::size_t flatOffset) const
    {
        for (std::size_t i = 0; i < descriptor.packetSize(); ++i)
            check(descriptor.wordAt(i) == WordFromBigEndian(flat[flatOffset + i]));
    }

    void verify(const Held& held) const
    {
        verify(held.packet->getDescriptor(), held.flatOffsets[0]);
        for (std::size_t i = 0; i < held.packet->contexts.size(); ++i)
            verify(held.packet->contexts[i]->getDescriptor(), held.flatOffsets[i + 1]);
    }

    void deliver(const VRTDataPacketPtr& packet)
    {
        check(packet != nullptr);
        check(registered.count(packet->getStreamId()) == 1);
        Held held{packet, {locate(packet->getDescriptor())}};
        for (const VRTContextPacketPtr& context : packet->contexts) {
            check(context != nullptr);
            check(context->getStreamId() == packet->getStreamId());
            held.flatOffsets.push_back(locate(context->getDescriptor()));
        }
        verify(held);
        held_.push_back(std::move(held));
        if (held_.size() > kHeldPackets)
            held_.pop_front();
    }

    // One engine read: a pool buffer filled with `words` words. False when the pool is exhausted
    // even with every held packet let go.
    bool fill(const uint8_t* bytes, uint32_t words, PacketBufferHandlePtr& handle)
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                handle = pool.nextBuffer();
                break;
            } catch (const HalqStreamException&) {
                if (attempt == 1)
                    return false;
                for (const Held& held : held_)
                    verify(held);
                held_.clear();
            }
        }
        check(!handle->isActive());
        check(words <= handle->wordLength());
        chunks[handle.get()] = Chunk{flat.size(), words};
        if (words != 0) {
            std::memcpy(handle->wordBase(), bytes, std::size_t{words} * 4);
            const std::size_t before = flat.size();
            flat.resize(before + words);
            std::memcpy(flat.data() + before, bytes, std::size_t{words} * 4);
        }
        return true;
    }

    void finish()
    {
        for (const Held& held : held_)
            verify(held);
        held_.clear();
    }

    PacketPool pool;
    std::set<uint32_t> registered;
    std::vector<uint32_t> flat;
    std::unordered_map<const PacketBufferHandle*, Chunk> chunks;

private:
    std::deque<Held> held_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const uint32_t wordsPerBuffer = (data[0] & 0x80) ? 1024 : 1 + (data[0] & 0x3F);
    Harness harness(wordsPerBuffer);
    std::vector<uint32_t> ids;
    for (uint32_t channel = 1; channel <= 7; ++channel) {
        if (data[1] & (1u << (channel - 1)))
            ids.push_back(kCardBits | channel);
    }
    if (data[1] & 0x80)
        ids.push_back(0x80000000u | kCardBits | 1);
    ids.push_back(0x00020301u); // another card's stream: never registered here
    for (const uint32_t id : ids) {
        if (StreamIdCardKey(id) == kCardKey)
            harness.registered.insert(id);
    }

    ErrorStore errors;
    {
        Packetizer packetizer(kCardKey, nullptr, [&](const VRTDataPacketPtr& packet) { harness.deliver(packet); },
                              &errors, ids);
        std::size_t at = 2;
        while (at < size) {
            uint32_t words = data[at++];
            if (words > wordsPerBuffer)
                words = words % (wordsPerBuffer + 1);
            const std::size_t available = (size - at) / 4;
            if (words > available)
                words = static_cast<uint32_t>(available);
            PacketBufferHandlePtr handle;
            if (!harness.fill(data + at, words, handle))
                break;
            at += std::size_t{words} * 4;
            try {
                packetizer.split(handle, words);
            } catch (const HalqStreamException&) {
                // The card thread ends on a stream error and its splitter is reset.
                packetizer.reset();
            } catch (const HalqPacketDecodeException&) {
                packetizer.reset();
            }
            if (words == 0 && available == 0)
                break;
        }
        harness.finish();
    }
    check(harness.pool.activeBufferCount() == 0);
    return 0;
}
