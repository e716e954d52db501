#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <boost/container/small_vector.hpp>
#include <boost/intrusive_ptr.hpp>

#include "libvrt/PacketDescriptor.h"
#include "libvrt/StreamId.h"

class ContextTextCache;

// The driver's VITA-49 packet classes. A packet sits over a PacketDescriptor, which holds the
// words (in the pool buffers, never copied) and the parsed prefix. Packets are built on a card I/O
// thread and read-only afterwards, except for the decode-problem flag that writing a description
// may still set (atomic, so readers of a shared packet may describe it at once).

// Packet types (header bits 31-28) the driver turns into packets.
enum VRTPacketType : uint32_t {
    VRT_IF_DATA = 1,
    VRT_EXT_DATA = 3,
    VRT_IF_CONTEXT = 4,
    VRT_EXT_CONTEXT = 5,
};

// Packet class codes (low 16 bits of class identifier word 2), the driver's own.
enum VRTPacketClass : uint32_t {
    VRT_CLASS_IF_MEAS_INT32 = 1,
    VRT_CLASS_IF_MEAS_INFO = 2,
    VRT_CLASS_EX_MEAS_INFO = 3,
    VRT_CLASS_TIMESTAMP_INT32 = 10,
    VRT_CLASS_DECIMATION_INFO = 11,
    VRT_CLASS_MULTIFUNCTION_INFO = 12,
    VRT_CLASS_IF_MEAS_FLOAT32 = 13,
};
// Information class code of a multifunction trigger context.
inline constexpr uint32_t VRT_INFO_CLASS_TRIGGER = 8;

class VRTPacket {
public:
    // Takes a reference on the descriptor; fills the timestamps.
    VRTPacket(PacketDescriptorPtr descriptor, uint16_t expectedPacketCount);
    virtual ~VRTPacket();
    VRTPacket(const VRTPacket&) = delete;
    VRTPacket& operator=(const VRTPacket&) = delete;

    static void* operator new(std::size_t size) { return ScalableAllocate(size); }
    // Sized: packets are deleted through the virtual destructor, which passes the full size.
    static void operator delete(void* p, std::size_t size) { ScalableFree(p, size); }

    const PacketDescriptor& getDescriptor() const { return *descriptor; }
    const PacketDescriptorPtr& getDescriptorPtr() const { return descriptor; }
    uint32_t getStreamId() const { return descriptor->streamId; }
    uint32_t getPacketType() const { return descriptor->packetType(); }
    uint32_t getPacketClass() const { return descriptor->packetClassCode(); }
    uint32_t getPacketCount() const { return descriptor->packetCount(); }
    uint32_t getPacketSize() const { return descriptor->packetSize(); }

    // 1 with TSI, plus 2 with TSF.
    unsigned timestamp_words() const;
    // Multifunction name for packet classes 11 and 12, else the channel name; with card prefix.
    std::string stream_name() const;

    PacketDescriptorPtr descriptor;
    uint16_t expectedPacketCount = 0;
    uint32_t integerSeconds = 0;
    // TSF 2 (real-time picoseconds) only; 0 otherwise.
    double fractionalSeconds = 0.0;
};

// What the words of a context packet after its prefix decode to: its context indicator and the
// fields it announces.
struct VRTContextFields {
    bool triggerDropped = false;
    bool fifoOverflow = false;
    bool triggerTimeZero = false;
    bool emptyContext = false;
    uint32_t repeatCount = 1;
    uint32_t cif = 0;
    uint32_t stateEvent = 0;
    double bandwidth = 0.0;
    double referenceLevel = 0.0;
    uint32_t overRangeCount = 0;
    double sampleRate = 0.0;
    double temperature = 0.0;
    // Extended measurement context (class 3).
    uint32_t measurementWord = 0;
    uint32_t secondWord = 0;
    uint32_t weightingWord = 0;
    uint32_t euWord = 0;
    // Word index of the engineering-units word; its n value words follow it.
    uint32_t euIndex = 0;
    uint32_t blockWords[2] = {0, 0};
    // Word index of the variable part after the two-word block.
    uint32_t blockVariableIndex = 0;
    double referenceJunction = 0.0;
    // Trigger time (classes 3 and 12).
    uint32_t triggerSeconds = 0;
    double triggerFraction = 0.0;
    uint32_t triggerSource = 0;
    std::map<uint32_t, double, StreamIdLess> rpm;
    std::map<uint32_t, uint32_t, StreamIdLess> dio;
    // Class 11.
    uint32_t decimation = 0;
    double holdoff = 0.0;
};

class VRTContextPacket : public VRTPacket, public VRTContextFields {
public:
    // Decodes the context fields. Throws HalqStreamException 0x8004400e "Not enough bytes given"
    // when the packet is too short for its context indicator or a field it announces.
    VRTContextPacket(PacketDescriptorPtr descriptor, uint16_t expectedPacketCount);
    // Takes the fields decoded from a packet whose header (its packet count aside), class
    // identifier and words after the prefix are this one's (ContextDecodeCache), with the decode
    // problem that packet's decoding found when `decodeProblem` is set.
    VRTContextPacket(PacketDescriptorPtr descriptor, uint16_t expectedPacketCount, const VRTContextFields& decoded,
                     bool decodeProblem);
    ~VRTContextPacket() override;

    // Class 3 with engineering units (CIF bit 27) of kind 0: the stream's samples are raw counts.
    bool is_unscaled() const;
    // Information class 8, packet class 12.
    bool is_multifunction_trigger() const;
    // Throws 0x8004400e "Not enough bytes given" unless index < packet size.
    void check_index(std::size_t index) const;

    // Engineering-units word: value-word count n (bits 7-0) and kind (bits 23-16).
    uint32_t euCount() const { return euWord & 0xFF; }
    uint32_t euKind() const { return (euWord >> 16) & 0xFF; }
    bool hasDecodeProblem() const { return decodeProblem.load(std::memory_order_relaxed); }
    void setDecodeProblem() { decodeProblem.store(true, std::memory_order_relaxed); }

    // Appends the description object (PacketJson.h); true when it has members. An extension
    // class without decoder sets the decode problem.
    bool append_description(std::string& out);

    std::atomic<int32_t> refCount{0};
    // An undecoded CIF bit, words left after the fields, or an extension class without decoder.
    std::atomic<bool> decodeProblem{false};

private:
    void decodeIfContext(std::size_t index);
    void decodeExMeasInfo(std::size_t index);
    void decodeNoFields(std::size_t index);
    void decodeDecimationInfo(std::size_t index);
    void decodeMultifunctionInfo(std::size_t index);
    uint64_t readWord64(std::size_t& index) const;
    uint32_t readWord(std::size_t& index) const;
    void finishFields(std::size_t next, uint32_t decodedBits);
};
void intrusive_ptr_add_ref(VRTContextPacket* packet);
void intrusive_ptr_release(VRTContextPacket* packet);
using VRTContextPacketPtr = boost::intrusive_ptr<VRTContextPacket>;

// The fields of the last few contexts a stream decoded, each kept with the words they came from.
// A card sends a stream's contexts again with every record, alike but for their stream id, packet
// count and timestamps: a context whose other words match a kept one's takes the kept fields
// rather than decoding its words again. Multifunction contexts, whose trigger time changes with
// every record, and contexts longer than kMaxWords are decoded every time. One thread at a time.
class ContextDecodeCache {
public:
    // The context packet over the descriptor, as MakePacket<VRTContextPacket> makes it (and
    // throwing as it does).
    VRTContextPacketPtr make(const PacketDescriptorPtr& descriptor, uint16_t expectedPacketCount);

private:
    static constexpr std::size_t kEntries = 4;
    static constexpr std::size_t kMaxWords = 32;
    struct Entry {
        // The header with its packet count zeroed, which fixes the type, the size and the prefix.
        uint32_t header = 0;
        uint32_t classId1 = 0;
        uint32_t classId2 = 0;
        // The words after the prefix, in wire order.
        std::array<uint32_t, kMaxWords> words{};
        std::size_t wordCount = 0;
        VRTContextFields fields;
        bool decodeProblem = false;
    };
    std::vector<Entry> entries;
    std::size_t next = 0;
};

// Context packets in arrival order. A data packet carries a few (two for a digitizer channel's
// records): held in the packet itself, so that neither the card's I/O thread that makes the packet
// nor the reader that frees it goes to the allocator for them.
using VRTContextList = boost::container::small_vector<VRTContextPacketPtr, 3>;

class VRTDataPacket : public VRTPacket {
public:
    // With the contexts pending for it (the caller's list is emptied); reads the trailer when T is
    // set; unscaled when `unscaled` or is_unscaled holds. Throws HalqStreamException 0x8004400e
    // "Packet size is corrupted or invalid" when T is set but the size leaves no trailer word.
    VRTDataPacket(PacketDescriptorPtr descriptor, VRTContextList& contexts, uint16_t expectedPacketCount,
                  bool unscaled);
    // Context-only: carries the contexts of an event (FIFO overflow, dropped trigger, multifunction
    // trigger), no samples, no trailer read; unscaled only when is_unscaled holds.
    VRTDataPacket(PacketDescriptorPtr descriptor, VRTContextList& contexts, uint16_t expectedPacketCount);
    // Without contexts; unscaled when `unscaled` holds or the stream is a DIO stream.
    VRTDataPacket(PacketDescriptorPtr descriptor, uint16_t expectedPacketCount, bool unscaled);
    ~VRTDataPacket() override;

    // 0 for a context-only packet; else size - prefix - (1 with trailer).
    unsigned payload_length() const;
    unsigned payload_offset() const;
    // DIO stream, or an associated context marks raw counts.
    bool is_unscaled() const;

    // Appends the description array (PacketJson.h): the non-empty descriptions of its contexts,
    // the trailer's, the lost-packet warning; true when it has elements. With a cache, the
    // contexts' texts come from it.
    bool append_description(std::string& out, ContextTextCache* contexts = nullptr);

    std::atomic<int32_t> refCount{0};
    VRTContextList contexts;
    bool unscaled = false;
    bool contextOnly = false;
    uint32_t trailer = 0;

private:
    void readTrailer();
};
void intrusive_ptr_add_ref(VRTDataPacket* packet);
void intrusive_ptr_release(VRTDataPacket* packet);
using VRTDataPacketPtr = boost::intrusive_ptr<VRTDataPacket>;

// The room a packet made over a descriptor with this header takes in the descriptor's allocation
// (PacketDescriptor::create): a context packet's for the context types, a data packet's for the
// data types, none for another type, which no packet is made of.
std::size_t PacketRoomFor(uint32_t header);

// A packet over `descriptor`, made in the descriptor's room when it has room for it, else
// allocated on its own. Its last release destroys it either way.
template <class Packet, class... Args>
boost::intrusive_ptr<Packet> MakePacket(const PacketDescriptorPtr& descriptor, Args&&... args) {
    if (void* room = descriptor->takeRoom(sizeof(Packet)))
        return boost::intrusive_ptr<Packet>(::new (room) Packet(descriptor, std::forward<Args>(args)...));
    return boost::intrusive_ptr<Packet>(new Packet(descriptor, std::forward<Args>(args)...));
}
