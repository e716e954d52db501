/*
 * Turns received packet descriptors into context and data packets. The base constructor takes the
 * timestamp from the descriptor; a context packet then walks the fields announced by its indicator
 * word `cif`, and a data packet reads its trailer and takes over the contexts pending for it. A
 * packet too short for what it announces throws, while leftover words or unknown indicator bits
 * only mark a decode problem and keep the packet. ContextDecodeCache copies the fields of an equal
 * earlier context instead of decoding again. Packets are reference counted, and the last release
 * goes through DestroyPacket.
 */
#include "libvrt/VrtPacket.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <utility>

#include "transport/HalqStreamException.h"

namespace {

constexpr int32_t kInvalidVrtData = static_cast<int32_t>(0x8004400EU);
constexpr double kTwoPow20 = 1048576.0;

[[noreturn]] void ThrowNotEnoughBytes() { throw HalqStreamException(kInvalidVrtData, "Not enough bytes given"); }

bool Bit(uint32_t word, unsigned bit) { return (word >> bit) & 1U; }

// Copies the bits rather than converting the number: 0x3F800000 becomes 1.0.
float FloatFromWord(uint32_t word) {
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

// CIF bits outside each decoder's set; any of them set is a decode problem.
constexpr uint32_t kIfContextUndecoded = 0x0000FFFFU;
// Leaves out bits 30 to 24, which decodeExMeasInfo reads, and bit 31, which is in none of these
// masks and so raises no problem by itself.
constexpr uint32_t kExMeasInfoUndecoded = 0x00FFFFFFU;
constexpr uint32_t kNoFieldsUndecoded = 0x1FFFFFFFU;
constexpr uint32_t kDecimationUndecoded = 0x1FFFFFFFU;
constexpr uint32_t kMultifunctionUndecoded = 0x03FFFFFFU;

// The last release of a packet. One made in its descriptor's room is only destroyed: the room is
// freed with the descriptor, whose reference it gives up last.
void DestroyPacket(VRTPacket* packet) {
    if (!packet->descriptor->holdsInRoom(packet)) {
        delete packet;
        return;
    }
    // The reference moves to a local first. Left in the packet, it could be the last one and free
    // the room while the destructor is still running in it.
    const PacketDescriptorPtr descriptor = std::move(packet->descriptor);
    packet->~VRTPacket();
}

static_assert(alignof(VRTContextPacket) <= alignof(std::max_align_t) &&
              alignof(VRTDataPacket) <= alignof(std::max_align_t));

}  // namespace

std::size_t PacketRoomFor(uint32_t header) {
    // The top four bits of the header are the packet type; a type with no packet class here gets
    // 0.
    switch (header >> 28) {
    case VRT_IF_CONTEXT:
    case VRT_EXT_CONTEXT:
        return sizeof(VRTContextPacket);
    case VRT_IF_DATA:
    case VRT_EXT_DATA:
        return sizeof(VRTDataPacket);
    default:
        return 0;
    }
}

// --- VRTPacket ---

VRTPacket::VRTPacket(PacketDescriptorPtr d, uint16_t expected) : descriptor(std::move(d)), expectedPacketCount(expected) {
    assert(descriptor);
    if (descriptor->tsi() != 0)
        integerSeconds = descriptor->integerSeconds;
    // Only code 2 is read as picoseconds: high word 116 and low word 1783793664 make 500000000000,
    // or 0.5 s. Other non-zero codes leave the fraction at its default, yet timestamp_words still
    // counts their two words.
    if (descriptor->tsf() == 2) {
        const uint64_t picoseconds = (uint64_t{descriptor->fractionalHigh} << 32) | descriptor->fractionalLow;
        fractionalSeconds = static_cast<double>(picoseconds) * 1e-12;
    }
}

VRTPacket::~VRTPacket() = default;

unsigned VRTPacket::timestamp_words() const {
    return (descriptor->tsi() != 0 ? 1U : 0U) + (descriptor->tsf() != 0 ? 2U : 0U);
}

std::string VRTPacket::stream_name() const {
    const uint32_t packetClass = getPacketClass();
    // The packet class picks the naming scheme: stream number 1 of card 101 is "101!DAC1" for
    // these two classes and "101!CH1" for the others.
    if (packetClass == VRT_CLASS_DECIMATION_INFO || packetClass == VRT_CLASS_MULTIFUNCTION_INFO)
        return StreamIdToMultifunctionName(getStreamId(), true);
    return StreamIdToChannelName(getStreamId(), true);
}

// --- VRTContextPacket ---

VRTContextPacket::VRTContextPacket(PacketDescriptorPtr d, uint16_t expected) : VRTPacket(std::move(d), expected) {
    const std::size_t prefix = descriptor->prefixLength();
    // The indicator word must follow the prefix, so a prefix of 7 words needs a packet of at least
    // 8.
    if (descriptor->packetSize() < prefix + 1)
        ThrowNotEnoughBytes();
    const std::size_t cifIndex = prefix;
    check_index(cifIndex);
    cif = descriptor->wordAt(cifIndex);
    // No field is announced, so nothing further is looked at and words after the indicator raise
    // no decode problem.
    if (cif == 0) {
        emptyContext = true;
        return;
    }
    const std::size_t first = cifIndex + 1;
    if (getPacketType() == VRT_IF_CONTEXT) {
        decodeIfContext(first);
    } else if (getPacketType() == VRT_EXT_CONTEXT) {
        switch (getPacketClass()) {
        case VRT_CLASS_EX_MEAS_INFO:
            decodeExMeasInfo(first);
            break;
        // These classes carry no fields to decode, so decodeNoFields only checks that nothing
        // unexpected follows.
        case 6:
        case 9:
            decodeNoFields(first);
            break;
        case VRT_CLASS_DECIMATION_INFO:
            decodeDecimationInfo(first);
            break;
        case VRT_CLASS_MULTIFUNCTION_INFO:
            decodeMultifunctionInfo(first);
            break;
        default:
            // No decoder for this class: readers report it.
            setDecodeProblem();
            break;
        }
    }
}

// Takes fields already decoded from another packet. It checks no sizes and reads no words, so the
// caller must have matched this descriptor's words with those the fields came from; `euIndex` and
// `blockVariableIndex` are positions in the packet and would otherwise point at the wrong words.
VRTContextPacket::VRTContextPacket(PacketDescriptorPtr d, uint16_t expected, const VRTContextFields& decoded,
                                   bool problem)
    : VRTPacket(std::move(d), expected), VRTContextFields(decoded) {
    if (problem)
        setDecodeProblem();
}

VRTContextPacket::~VRTContextPacket() = default;

void VRTContextPacket::check_index(std::size_t index) const {
    if (index >= descriptor->packetSize())
        ThrowNotEnoughBytes();
}

// Checks before it reads and moves `index` on, so a decoder that only uses this cannot run past
// the packet's end.
uint32_t VRTContextPacket::readWord(std::size_t& index) const {
    check_index(index);
    return descriptor->wordAt(index++);
}

uint64_t VRTContextPacket::readWord64(std::size_t& index) const {
    // Two statements fix the order, high word first; within one expression the two calls could run
    // in either order.
    const uint64_t high = readWord(index);
    const uint64_t low = readWord(index);
    return (high << 32) | low;
}

// `next` is the position after the last field read. Anything left there was not understood, but
// the fields decoded so far stay usable, so this marks the packet rather than throwing.
void VRTContextPacket::finishFields(std::size_t next, uint32_t undecodedBits) {
    if (next < descriptor->packetSize() || (cif & undecodedBits) != 0)
        setDecodeProblem();
}

void VRTContextPacket::decodeIfContext(std::size_t index) {
    // Bits 30 to 16, high to low; each field is read or skipped by its word count.
    if (Bit(cif, 30))
        readWord(index);
    // Fixed point with 20 fractional bits: 26843545600 becomes 25600.0.
    if (Bit(cif, 29))
        bandwidth = static_cast<double>(readWord64(index)) / kTwoPow20;
    // Four two-word fields that are not kept. They must still be read, or every later field would
    // be taken from the wrong position.
    for (unsigned bit = 28; bit >= 25; --bit)
        if (Bit(cif, bit))
            readWord64(index);
    if (Bit(cif, 24))
        referenceLevel = static_cast<double>(readWord(index) & 0xFFFF) / 64.0;
    if (Bit(cif, 23))
        readWord(index);
    if (Bit(cif, 22))
        overRangeCount = readWord(index);
    if (Bit(cif, 21))
        sampleRate = static_cast<double>(readWord64(index)) / kTwoPow20;
    if (Bit(cif, 20))
        readWord64(index);
    if (Bit(cif, 19))
        readWord(index);
    if (Bit(cif, 18))
        temperature = static_cast<double>(readWord(index) & 0xFFFF) / 32.0;
    if (Bit(cif, 17))
        readWord64(index);
    if (Bit(cif, 16)) {
        // The whole word is kept beside the two flags drawn from it; 0x0000000C sets both.
        stateEvent = readWord(index);
        triggerDropped = Bit(stateEvent, 2);
        fifoOverflow = Bit(stateEvent, 3);
    }
    finishFields(index, kIfContextUndecoded);
}

// Fields follow in the order of their bits, high to low. Two of them have a variable length that
// is known only once their fixed words have been read.
void VRTContextPacket::decodeExMeasInfo(std::size_t index) {
    if (Bit(cif, 30))
        measurementWord = readWord(index);
    if (Bit(cif, 29))
        secondWord = readWord(index);
    if (Bit(cif, 28))
        weightingWord = readWord(index);
    if (Bit(cif, 27)) {
        euIndex = static_cast<uint32_t>(index);
        euWord = readWord(index);
        // euCount relies on `euWord`, so that is read first. With `index` at 11 and n at 4 the
        // words are 11 to 14: checking 14 covers them all, and `index` goes on to 15. With n at 0
        // there is no last word to check.
        const std::size_t n = euCount();
        if (n > 0)
            check_index(index + n - 1);
        index += n;
    }
    if (Bit(cif, 26)) {
        blockWords[0] = readWord(index);
        blockWords[1] = readWord(index);
        // The upper half of the second word counts the variable words: 0x00030000 means 3.
        const std::size_t m = blockWords[1] >> 16;
        blockVariableIndex = static_cast<uint32_t>(index);
        // The variable part is skipped, but it must lie inside the packet like any field.
        if (m > 0)
            check_index(index + m - 1);
        index += m;
    }
    if (Bit(cif, 25)) {
        triggerSeconds = readWord(index);
        const uint64_t picoseconds = readWord64(index);
        triggerFraction = static_cast<double>(picoseconds) * 1e-12;
        // Tested on the integers as received, not on the converted fraction.
        triggerTimeZero = triggerSeconds == 0 && picoseconds == 0;
    }
    if (Bit(cif, 24))
        referenceJunction = static_cast<double>(FloatFromWord(readWord(index)));
    finishFields(index, kExMeasInfoUndecoded);
}

void VRTContextPacket::decodeNoFields(std::size_t index) { finishFields(index, kNoFieldsUndecoded); }

void VRTContextPacket::decodeDecimationInfo(std::size_t index) {
    // A plain count, unlike the holdoff after it, which has 20 fractional bits: 1572864 becomes
    // 1.5.
    if (Bit(cif, 30))
        decimation = readWord(index);
    if (Bit(cif, 29))
        holdoff = static_cast<double>(readWord64(index)) / kTwoPow20;
    finishFields(index, kDecimationUndecoded);
}

void VRTContextPacket::decodeMultifunctionInfo(std::size_t index) {
    if (Bit(cif, 30)) {
        // The trigger time takes two words here, seconds and nanoseconds, not the three with
        // picoseconds of decodeExMeasInfo: 250000000 becomes 0.25.
        triggerSeconds = readWord(index);
        const uint32_t nanoseconds = readWord(index);
        triggerFraction = static_cast<double>(nanoseconds) * 1e-9;
        triggerTimeZero = triggerSeconds == 0 && nanoseconds == 0;
    }
    if (Bit(cif, 29))
        triggerSource = readWord(index);
    if (Bit(cif, 28)) {
        // Every pair is bounds-checked, so a count beyond the packet stops at its end.
        const uint32_t count = readWord(index);
        for (uint32_t i = 0; i < count; ++i) {
            // The id is read in its own statement because it comes before its value. An id that
            // comes twice keeps the later value.
            const uint32_t id = readWord(index);
            rpm[id] = static_cast<double>(FloatFromWord(readWord(index)));
        }
    }
    if (Bit(cif, 27)) {
        // Laid out like the rpm pairs, but the value is kept as a raw word, not read as a float.
        const uint32_t count = readWord(index);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t id = readWord(index);
            dio[id] = readWord(index);
        }
    }
    if (Bit(cif, 26))
        repeatCount = readWord(index);
    finishFields(index, kMultifunctionUndecoded);
}

bool VRTContextPacket::is_unscaled() const {
    // The kind counts only when bit 27 announced the field; without it `euWord` was never read
    // from the packet.
    return getPacketClass() == VRT_CLASS_EX_MEAS_INFO && Bit(cif, 27) && euKind() == 0;
}

bool VRTContextPacket::is_multifunction_trigger() const {
    return descriptor->informationClassCode() == VRT_INFO_CLASS_TRIGGER &&
           getPacketClass() == VRT_CLASS_MULTIFUNCTION_INFO;
}

void intrusive_ptr_add_ref(VRTContextPacket* packet) {
    // Relaxed is enough, since a new reference is made from one that already keeps the packet
    // alive.
    [[maybe_unused]] const int32_t before = packet->refCount.fetch_add(1, std::memory_order_relaxed);
    assert(before >= 0);
}

void intrusive_ptr_release(VRTContextPacket* packet) {
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire and release order makes what other threads did with the packet visible before it
    // is destroyed.
    const int32_t before = packet->refCount.fetch_sub(1, std::memory_order_acq_rel);
    assert(before > 0);
    if (before == 1)
        DestroyPacket(packet);
}

// --- ContextDecodeCache ---

VRTContextPacketPtr ContextDecodeCache::make(const PacketDescriptorPtr& descriptor, uint16_t expected) {
    const PacketDescriptor& d = *descriptor;
    const std::size_t prefix = d.prefixLength();
    const std::size_t size = d.packetSize();
    // These contexts bypass the cache: those with nothing after the prefix, for which the
    // constructor throws, those longer than an entry holds, and multifunction contexts.
    if (size <= prefix || size - prefix > kMaxWords || d.packetClassCode() == VRT_CLASS_MULTIFUNCTION_INFO)
        return MakePacket<VRTContextPacket>(descriptor, expected);
    // Header bits 19-16: the packet count.
    const uint32_t header = d.header & ~0x000F0000U;
    const std::size_t count = size - prefix;
    // The words in wire order, compared where they lie when one piece holds them all (as it nearly
    // always does), else gathered from the pieces.
    std::array<uint32_t, kMaxWords> gathered;
    const uint32_t* words = gathered.data();
    // Entries keep their words in wire order, so a run in one piece is compared without
    // conversion. wordAt gives host order, which is why the gathered words are converted back.
    if (const PacketDescriptor::WordIterator at = d.seek(prefix); at.available() >= count) {
        words = at.current;
    } else {
        for (std::size_t i = 0; i < count; ++i)
            gathered[i] = WordFromBigEndian(d.wordAt(prefix + i));
    }
    // The header, packet count masked out, and the class ids select the decoder, and the words
    // after the prefix supply its input. Stream id and timestamp may differ: the new packet takes
    // those from its own descriptor.
    for (const Entry& entry : entries)
        if (entry.header == header && entry.wordCount == count && entry.classId1 == d.classId1 &&
            entry.classId2 == d.classId2 && std::equal(words, words + count, entry.words.begin()))
            return MakePacket<VRTContextPacket>(descriptor, expected, entry.fields, entry.decodeProblem);
    // Decoded before any entry is touched, so a context that throws leaves the cache unchanged.
    VRTContextPacketPtr context = MakePacket<VRTContextPacket>(descriptor, expected);
    if (entries.size() < kEntries)
        entries.emplace_back();
    Entry& entry = entries[next];
    // Once kEntries exist, the entries are overwritten in turn, oldest first.
    next = (next + 1) % kEntries;
    entry.header = header;
    entry.classId1 = d.classId1;
    entry.classId2 = d.classId2;
    std::copy(words, words + count, entry.words.begin());
    entry.wordCount = count;
    // Copies the decoded fields only; the descriptor stays with the packet.
    entry.fields = *context;
    // Nobody else holds the packet yet: the flag is its decoding's alone.
    entry.decodeProblem = context->hasDecodeProblem();
    return context;
}

// --- VRTDataPacket ---

VRTDataPacket::VRTDataPacket(PacketDescriptorPtr d, VRTContextList& pending, uint16_t expected, bool unscaledData)
    : VRTPacket(std::move(d), expected) {
    // The trailer check may throw: the pending contexts stay with the caller then.
    readTrailer();
    contexts = std::move(pending);
    // A moved-from list is valid but not certain to be empty, and the caller goes on collecting
    // into it.
    pending.clear();
    unscaled = unscaledData || is_unscaled();
}

VRTDataPacket::VRTDataPacket(PacketDescriptorPtr d, VRTContextList& pending, uint16_t expected)
    : VRTPacket(std::move(d), expected), contexts(std::move(pending)), contextOnly(true) {
    // Reads no trailer: a packet of contexts alone has a payload length of 0 whatever its
    // descriptor says.
    pending.clear();
    // Has to follow the move of the contexts, because is_unscaled searches this packet's own list.
    unscaled = is_unscaled();
}

VRTDataPacket::VRTDataPacket(PacketDescriptorPtr d, uint16_t expected, bool unscaledData)
    : VRTPacket(std::move(d), expected) {
    readTrailer();
    // DIO samples are raw counts whether or not contexts came with them: a stream's context comes
    // with its first data packet only, and the later ones must not be scaled by 2^-24.
    unscaled = unscaledData || is_unscaled();
}

VRTDataPacket::~VRTDataPacket() = default;

void VRTDataPacket::readTrailer() {
    if (!descriptor->hasTrailer())
        return;
    const uint32_t size = descriptor->packetSize();
    // A trailer needs a word of its own after the prefix; else the payload length would wrap.
    if (size < descriptor->prefixLength() + 1)
        throw HalqStreamException(kInvalidVrtData, "Packet size is corrupted or invalid");
    // The trailer is the packet's last word, and payload_length leaves it out.
    trailer = descriptor->wordAt(size - 1);
}

unsigned VRTDataPacket::payload_length() const {
    if (contextOnly)
        return 0;
    const unsigned size = descriptor->packetSize();
    const unsigned used = descriptor->prefixLength() + (descriptor->hasTrailer() ? 1U : 0U);
    // 1032 words with a prefix of 7 and a trailer leave 1024. A packet without a trailer had no
    // size check when it was made, so a size below the prefix gives 0 here instead of wrapping.
    return size > used ? size - used : 0;
}

unsigned VRTDataPacket::payload_offset() const { return descriptor->prefixLength(); }

bool VRTDataPacket::is_unscaled() const {
    if (StreamIdIsDio(getStreamId()))
        return true;
    // One unscaled context is enough to make the whole packet unscaled.
    for (const VRTContextPacketPtr& context : contexts)
        if (context->is_unscaled())
            return true;
    return false;
}

void intrusive_ptr_add_ref(VRTDataPacket* packet) {
    [[maybe_unused]] const int32_t before = packet->refCount.fetch_add(1, std::memory_order_relaxed);
    assert(before >= 0);
}

void intrusive_ptr_release(VRTDataPacket* packet) {
    const int32_t before = packet->refCount.fetch_sub(1, std::memory_order_acq_rel);
    assert(before > 0);
    // Destroying a data packet also drops its references to its contexts, which may be their last.
    if (before == 1)
        DestroyPacket(packet);
}
