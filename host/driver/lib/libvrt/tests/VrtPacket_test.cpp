/*
 * Exercises the decoding of VRT packets, from raw 32-bit words up to names, sizes, timestamps,
 * payloads and context fields, and then the memory and caching around it. A test fills in a Words
 * value, which host() lays out as host-order words; Descriptor swaps these to wire order and wraps
 * them, and a data or context packet is built over the result and its fields compared. Malformed
 * input must surface as a HalqStreamException with one fixed code and an exact text. The later
 * tests follow who still holds a pool buffer, and check that contexts made through a cache equal
 * those decoded directly.
 */
#include "libvrt/VrtPacket.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libvrt/PacketPool.h"
#include "libvrt/StreamId.h"
#include "transport/HalqStreamException.h"

namespace {

// The literal is above the largest signed 32-bit value, so it is cast once here to compare with
// the exception's signed code.
constexpr int32_t kInvalidVrtData = static_cast<int32_t>(0x8004400EU);

// Copies the bytes instead of casting a pointer, which would break the aliasing rules; 1.0f gives
// 0x3F800000.
uint32_t FloatBits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, sizeof w);
    return w;
}

// Builds one packet's words (host order) from its fields; the size field is computed unless
// forced.
struct Words {
    // 1 is a data packet; IfContext sets 4 and ExtContext sets 5. The value goes into the top four
    // header bits unmasked, so it must stay below 16.
    uint32_t type = 1;
    uint32_t count = 0;
    bool classId = true;
    uint32_t infoClass = 0;
    uint32_t packetClass = 1;
    // tsi and tsf are two-bit header fields that are not masked in host(), so a value above 3
    // would spill into neighbouring bits. Non-zero also decides whether the timestamp words are
    // written.
    uint32_t tsi = 0;
    uint32_t tsf = 0;
    bool trailer = false;
    // Chassis 1, slot 2, channel 3 in the layout that the naming tests use.
    uint32_t streamId = 0x00010203;
    uint32_t seconds = 0;
    uint64_t picoseconds = 0;
    std::vector<uint32_t> body;
    uint32_t trailerWord = 0;
    // Negative means "use the real word count". Zero can't be the marker, since a header
    // announcing size 0 is itself a tested case.
    int forcedSize = -1;

    // Writes the words in packet order: header, stream id, two class words, seconds, two fraction
    // words, body, trailer. The optional ones appear under the same conditions that set their
    // header bits, so header and contents agree unless a size is forced.
    std::vector<uint32_t> host() const {
        std::vector<uint32_t> w;
        // Holds the header's place; it can be filled in only at the end, when the number of words
        // is known.
        w.push_back(0);
        w.push_back(streamId);
        if (classId) {
            w.push_back(0x00123456);
            w.push_back((infoClass << 16) | packetClass);
        }
        if (tsi)
            w.push_back(seconds);
        // The 64-bit fraction goes high word first.
        if (tsf) {
            w.push_back(static_cast<uint32_t>(picoseconds >> 32));
            w.push_back(static_cast<uint32_t>(picoseconds));
        }
        w.insert(w.end(), body.begin(), body.end());
        if (trailer)
            w.push_back(trailerWord);
        // A forced size changes only what the header claims. The vector keeps its real length, so
        // a test can make the two disagree.
        const uint32_t size = forcedSize >= 0 ? static_cast<uint32_t>(forcedSize) : static_cast<uint32_t>(w.size());
        // With the defaults and no body there are 4 words, and the header is 0x10000000 for the
        // type, plus 0x08000000 for the class id, plus 4, so 0x18000004.
        w[0] = (type << 28) | (classId ? 1U << 27 : 0) | (trailer ? 1U << 26 : 0) | (tsi << 22) | (tsf << 20) |
               ((count & 0xF) << 16) | (size & 0xFFFF);
        return w;
    }
};

// Uses the decoding function to encode: a byte swap undoes itself, so the same call works in both
// directions.
std::vector<uint32_t> ToWire(const std::vector<uint32_t>& host) {
    std::vector<uint32_t> wire(host.size());
    for (std::size_t i = 0; i < host.size(); ++i)
        wire[i] = WordFromBigEndian(host[i]);
    return wire;
}

// Descriptor over the packet's wire words; the words are kept for the whole test program, since a
// contiguous descriptor does not own them.
PacketDescriptorPtr Descriptor(const std::vector<uint32_t>& host) {
    // Adding at the end of a deque does not move its earlier elements, so descriptors made before
    // keep valid pointers.
    static std::deque<std::vector<uint32_t>> keep;
    keep.push_back(ToWire(host));
    // The descriptor's constructor checks the prefix and throws on a bad size, so a caller
    // expecting an error must have this call inside its try block.
    return PacketDescriptorPtr(new PacketDescriptor(keep.back().data(), keep.back().size()));
}

// Passes only if building the descriptor, or with asContext the context packet over it, throws the
// given text with the invalid-data code. FAIL returns from this helper alone, so a caller's loop
// over rows goes on after a failure.
void ExpectStreamError(const std::vector<uint32_t>& host, const std::string& text, bool asContext) {
    try {
        PacketDescriptorPtr descriptor = Descriptor(host);
        if (asContext)
            VRTContextPacket context(descriptor, 0);
        FAIL() << "no exception, expected " << text;
    } catch (const HalqStreamException& e) {
        EXPECT_EQ(kInvalidVrtData, e.code);
        EXPECT_EQ(text, e.message);
    }
}

// The indicator word comes first in the body and the fields follow from its highest set bit to its
// lowest. The helper does not check that bits and fields match, which lets tests pass too few or
// too many words.
Words IfContext(uint32_t cif, std::vector<uint32_t> fields) {
    Words w;
    w.type = 4;
    w.packetClass = 2;
    w.body = {cif};
    w.body.insert(w.body.end(), fields.begin(), fields.end());
    return w;
}

// Same layout as IfContext, but the packet class now decides what an indicator bit means: bit 30
// is the measurement word in class 3, the trigger time in class 12 and the decimation in class 11.
Words ExtContext(uint32_t packetClass, uint32_t cif, std::vector<uint32_t> fields, uint32_t infoClass = 0) {
    Words w = IfContext(cif, std::move(fields));
    w.type = 5;
    w.packetClass = packetClass;
    w.infoClass = infoClass;
    return w;
}

TEST(StreamIdNaming, NamesFollowTheStreamLayout) {
    struct Row {
        uint32_t id;
        int kind;  // 0 channel, 1 multifunction, 2 trigger source
        bool prefix;
        const char* name;
    };
    const uint32_t card = 0x00010200;  // chassis 1, slot 2
    // The prefix is the chassis number followed by the slot in two decimal digits: 0x00020A07 is
    // chassis 2, slot 10, hence 210. Multifunction channels count in ranges: 3 and 9 are DACs by
    // their own number, 10 to 39 are tachometers less 10 (39 gives TACH29), and 41 starts over at
    // TACH1. A non-zero top byte becomes a suffix such as .5, while its high bit marks a DIO
    // stream.
    const Row rows[] = {
        {card | 3, 0, true, "102!CH3"},
        {card | 3, 0, false, "CH3"},
        {0x05000000U | card | 3, 0, true, "102!CH3.5"},
        {0x80000000U | card | 3, 0, true, "102!DIO"},
        {0x00020A07, 0, true, "210!CH7"},
        {card | 0, 1, true, "102!MfuncInfo"},
        {card | 3, 1, true, "102!DAC3"},
        {card | 9, 1, false, "DAC9"},
        {card | 10, 1, true, "102!TACH0"},
        {card | 12, 1, true, "102!TACH2"},
        {card | 39, 1, true, "102!TACH29"},
        {card | 41, 1, true, "102!TACH1"},
        {card | 0, 2, true, "102!EXT"},
        {card | 12, 2, true, "102!TACH2"},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + " expecting " + r.name);
        // The trigger source function takes no prefix flag and its names carry the prefix, so that
        // column has no effect for kind 2.
        std::string name = r.kind == 0   ? StreamIdToChannelName(r.id, r.prefix)
                           : r.kind == 1 ? StreamIdToMultifunctionName(r.id, r.prefix)
                                         : StreamIdToTriggerSourceName(r.id);
        EXPECT_EQ(r.name, name);
    }
}

TEST(StreamIdNaming, OrderIsChassisSlotDioChannelTopByte) {
    // Given shuffled; expected in this order.
    const std::vector<uint32_t> ordered = {
        0x00010101,              // chassis 1 slot 1 ch 1
        0x05010101,              // same channel, sub-index 5
        0x80010100,              // DIO of 1/1 (after every analog stream of that card)
        0x00010201,              // chassis 1 slot 2
        0x00020001,              // chassis 2 slot 0
    };
    // Sorting by plain number would put 0x05010101 and 0x80010100 last, behind chassis 2. The set
    // also drops ids its comparison finds equivalent, so getting five back shows that the order
    // tells them all apart.
    std::set<uint32_t, StreamIdLess> ids = {ordered[3], ordered[2], ordered[4], ordered[0], ordered[1]};
    EXPECT_EQ(ordered, std::vector<uint32_t>(ids.begin(), ids.end()));
}

// Two different refusals: a size below the two words of header and stream id is "not enough",
// while a size of two or more that can't hold the announced class id or timestamp is "corrupted".
TEST(PacketPrefix, ChecksTheSizeAgainstWhatTheHeaderAnnounces) {
    struct Row {
        Words words;
        const char* error;  // nullptr: parses
    };
    Words sizeOne;
    sizeOne.forcedSize = 1;
    Words sizeZero;
    sizeZero.forcedSize = 0;
    Words classIdInThree;
    // Header, stream id and two class words need 4. The buffer does hold 4, so it is the announced
    // size that gets refused.
    classIdInThree.forcedSize = 3;
    Words tsiNoRoom;
    tsiNoRoom.classId = false;
    tsiNoRoom.tsi = 1;
    // Header and stream id fill both words, leaving none for the seconds.
    tsiNoRoom.forcedSize = 2;
    Words tsfOneWord;
    tsfOneWord.classId = false;
    tsfOneWord.tsf = 2;
    // The built packet has 5 words, so the buffer is long enough; the announced 3 leaves one word
    // for a fraction that takes two.
    tsfOneWord.body = {0};
    tsfOneWord.forcedSize = 3;
    // The smallest accepted packet: header and stream id, size 2, with an empty payload.
    Words minimal;
    minimal.classId = false;
    const Row rows[] = {
        {sizeZero, "Not enough bytes given"},
        {sizeOne, "Not enough bytes given"},
        {classIdInThree, "Packet size is corrupted or invalid"},
        {tsiNoRoom, "Packet size is corrupted or invalid"},
        {tsfOneWord, "Packet size is corrupted or invalid"},
        {minimal, nullptr},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        if (rows[i].error)
            ExpectStreamError(rows[i].words.host(), rows[i].error, false);
        else
            EXPECT_NO_THROW(Descriptor(rows[i].words.host()));
    }
}

TEST(PacketPrefix, SizeBeyondTheGivenWordsIsRefusedAtConstruction) {
    struct Row {
        uint32_t announced;  // header size; the buffer holds 6 words
        const char* error;   // nullptr: parses
    };
    const Row rows[] = {
        {7, "Packet size is corrupted or invalid"},
        {40, "Packet size is corrupted or invalid"},
        {0xFFFF, "Packet size is corrupted or invalid"},
        {6, nullptr},
        {5, nullptr},  // a shorter packet: the words after it are not part of it
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + " size " + std::to_string(rows[i].announced));
        Words w;
        w.body = {1, 2};
        std::vector<uint32_t> host = w.host();
        // The rows are chosen around a buffer of exactly 6 words (header, stream id, two class
        // words, two body words), so this must hold before they mean anything.
        ASSERT_EQ(6U, host.size());
        // Replaces only the low 16 bits, which hold the size, and leaves the flags as built.
        host[0] = (host[0] & ~0xFFFFU) | rows[i].announced;
        if (rows[i].error) {
            ExpectStreamError(host, rows[i].error, false);
            continue;
        }
        PacketDescriptorPtr descriptor = Descriptor(host);
        EXPECT_EQ(rows[i].announced, descriptor->wordsHeld());
        // The first index past the packet must throw even where the buffer goes on: with size 5,
        // word 5 exists in memory but belongs to no field of this packet.
        EXPECT_THROW(descriptor->wordAt(rows[i].announced), HalqStreamException);
    }
}

// Storage filled with junk before a packet object is built in it, so that a field the
// constructors leave unset shows as junk instead of a lucky zero.
template <typename T>
struct JunkStorage {
    // A plain byte array has alignment 1, so it must be aligned for T before an object can be
    // built in it.
    alignas(T) unsigned char bytes[sizeof(T)];
    JunkStorage() { std::memset(bytes, 0xA5, sizeof bytes); }
    void* get() { return bytes; }
};

TEST(PacketPrefix, FieldsAbsentFromThePacketAreZero) {
    struct Row {
        bool classId;
        uint32_t tsi, tsf;
    };
    // The last two rows differ in the kind of fraction: 2 is picoseconds, and 1 is carried in the
    // packet but not turned into a fraction of a second.
    const Row rows[] = {{false, 0, 0}, {true, 0, 0}, {false, 1, 0}, {false, 0, 2}, {false, 0, 1}};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        Words w;
        w.classId = rows[i].classId;
        w.packetClass = 1;
        w.tsi = rows[i].tsi;
        w.tsf = rows[i].tsf;
        w.seconds = 77;
        // Half a second. It needs more than 32 bits and splits into a high word of 116 and a low
        // word of 1783793664, so both halves are non-zero and a lost one would show.
        w.picoseconds = 500000000000ULL;
        w.body = {1, 2};
        const std::vector<uint32_t> wire = ToWire(w.host());

        JunkStorage<PacketDescriptor> descriptorStorage;
        // The leading :: picks the global placement form, so an operator new declared by the class
        // can't take the call. The descriptor reads from wire, which has to outlive it.
        auto* d = ::new (descriptorStorage.get()) PacketDescriptor(wire.data(), wire.size());
        EXPECT_EQ(rows[i].classId ? 0x00123456U : 0U, d->classId1);
        EXPECT_EQ(rows[i].classId ? 1U : 0U, d->classId2);
        EXPECT_EQ(rows[i].tsi ? 77U : 0U, d->integerSeconds);
        // The descriptor keeps the raw fraction words for either kind; the choice by kind is made
        // later, in the packet.
        EXPECT_EQ(rows[i].tsf ? 500000000000ULL >> 32 : 0U, d->fractionalHigh);
        EXPECT_EQ(rows[i].tsf ? 500000000000ULL & 0xFFFFFFFFU : 0U, d->fractionalLow);
        // Nothing else would destroy the object: the storage is only bytes to the compiler. The
        // same goes for the packets built this way below.
        d->~PacketDescriptor();

        // The packet object over a descriptor of its own (the packet releases what it holds).
        PacketDescriptorPtr descriptor = Descriptor(w.host());
        JunkStorage<VRTDataPacket> packetStorage;
        auto* packet = ::new (packetStorage.get()) VRTDataPacket(descriptor, 0, false);
        EXPECT_EQ(rows[i].tsi ? 77U : 0U, packet->integerSeconds);
        EXPECT_EQ(rows[i].tsf == 2 ? 0.5 : 0.0, packet->fractionalSeconds);
        EXPECT_EQ(0U, packet->trailer);
        EXPECT_FALSE(packet->unscaled);
        EXPECT_FALSE(packet->contextOnly);
        packet->~VRTDataPacket();
    }
}

TEST(VRTContextPacket, FieldsNotInTheIndicatorAreZero) {
    // CIF 0 decodes nothing; an IF context with only the sample rate decodes one field.
    const Words rows[] = {IfContext(0, {}), IfContext(1U << 21, {0, 1U << 20})};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        PacketDescriptorPtr descriptor = Descriptor(rows[i].host());
        JunkStorage<VRTContextPacket> storage;
        auto* c = ::new (storage.get()) VRTContextPacket(descriptor, 0);
        EXPECT_EQ(i == 0 ? 0.0 : 1.0, c->sampleRate);
        EXPECT_EQ(i == 0, c->emptyContext);
        EXPECT_FALSE(c->triggerDropped);
        EXPECT_FALSE(c->fifoOverflow);
        EXPECT_FALSE(c->triggerTimeZero);
        EXPECT_FALSE(c->hasDecodeProblem());
        // The repeat count is the exception among the absent fields: it defaults to 1, not 0.
        EXPECT_EQ(1U, c->repeatCount);
        EXPECT_EQ(0U, c->stateEvent);
        EXPECT_EQ(0.0, c->bandwidth);
        EXPECT_EQ(0.0, c->referenceLevel);
        EXPECT_EQ(0U, c->overRangeCount);
        EXPECT_EQ(0.0, c->temperature);
        EXPECT_EQ(0U, c->euWord);
        EXPECT_EQ(0U, c->triggerSeconds);
        EXPECT_EQ(0.0, c->triggerFraction);
        EXPECT_EQ(0U, c->triggerSource);
        EXPECT_EQ(0U, c->decimation);
        EXPECT_EQ(0.0, c->holdoff);
        EXPECT_EQ(0.0, c->referenceJunction);
        c->~VRTContextPacket();
    }
}

TEST(VRTPacketTimestamps, PicosecondFractionOnlyForRealTimeKind) {
    struct Row {
        uint32_t tsi, tsf;
        uint32_t seconds;
        uint64_t picoseconds;
        double expectSeconds, expectFraction;
        unsigned words;
    };
    // Seconds are taken for either non-zero tsi shown, but the fraction is converted for tsf 2
    // alone. In the second row the same 500000000000 is present and still yields 0.0, though its
    // two words count in the timestamp's length.
    const Row rows[] = {
        {1, 2, 1700000000, 500000000000ULL, 1700000000.0, 0.5, 3},
        {1, 1, 42, 500000000000ULL, 42.0, 0.0, 3},
        {0, 2, 0, 250000000000ULL, 0.0, 0.25, 2},
        {2, 0, 7, 0, 7.0, 0.0, 1},
        {0, 0, 0, 0, 0.0, 0.0, 0},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        Words w;
        w.tsi = rows[i].tsi;
        w.tsf = rows[i].tsf;
        w.seconds = rows[i].seconds;
        w.picoseconds = rows[i].picoseconds;
        w.body = {1, 2, 3};
        PacketDescriptorPtr pd = Descriptor(w.host());
        VRTDataPacketPtr packet(new VRTDataPacket(pd, 0, false));
        EXPECT_DOUBLE_EQ(rows[i].expectSeconds, static_cast<double>(packet->integerSeconds));
        EXPECT_DOUBLE_EQ(rows[i].expectFraction, packet->fractionalSeconds);
        EXPECT_EQ(rows[i].words, packet->timestamp_words());
        // The payload is 3 words in every row, so a miscounted timestamp would show up here as a
        // longer or shorter payload.
        EXPECT_EQ(3U, packet->payload_length());
    }
}

TEST(VRTDataPacket, PayloadLengthLeavesOutPrefixAndTrailer) {
    Words w;
    w.tsi = 1;
    w.tsf = 2;
    w.trailer = true;
    w.trailerWord = 0xC00C0000;
    // The prefix is 1 header + 1 stream id + 2 class + 1 seconds + 2 fraction = 7 words; with 92
    // of payload and 1 trailer that makes 100.
    w.body.assign(92, 0x11);
    PacketDescriptorPtr pd = Descriptor(w.host());
    ASSERT_EQ(100U, pd->packetSize());
    VRTContextList none;
    VRTDataPacketPtr packet(new VRTDataPacket(pd, none, 0, false));
    EXPECT_EQ(92U, packet->payload_length());
    EXPECT_EQ(7U, packet->payload_offset());
    EXPECT_EQ(0xC00C0000U, packet->trailer);

    // Without the last argument the packet only carries contexts: it reports no payload and a zero
    // trailer, although the descriptor underneath has both.
    VRTDataPacketPtr contextOnly(new VRTDataPacket(pd, none, 0));
    EXPECT_EQ(0U, contextOnly->payload_length());
    EXPECT_TRUE(contextOnly->contextOnly);
    EXPECT_EQ(0U, contextOnly->trailer);
}

// The prefix takes 4 words and the trailer 1, so a size of 4 leaves a payload of 4 - 4 - 1 = -1,
// which unsigned arithmetic would turn into billions of words.
TEST(VRTDataPacket, TrailerWithoutRoomIsAnInvalidFrameNotAHugePayload) {
    Words w;
    w.trailer = true;
    std::vector<uint32_t> host = w.host();
    host[0] = (host[0] & ~0xFFFFU) | 4;  // the trailer word would be the class word
    // This must succeed, since a size of 4 covers the prefix exactly. The trailer is checked only
    // when the data packet is built, which is why this line stands outside the try block.
    PacketDescriptorPtr pd = Descriptor(host);
    VRTContextPacketPtr context(new VRTContextPacket(Descriptor(IfContext(0, {}).host()), 0));
    VRTContextList pending = {context};
    try {
        VRTDataPacket packet(pd, pending, 0, false);
        FAIL() << "accepted";
    } catch (const HalqStreamException& e) {
        EXPECT_EQ(kInvalidVrtData, e.code);
        EXPECT_EQ("Packet size is corrupted or invalid", e.message);
    }
    // The constructor has to check the size before it takes the contexts out of the list,
    // otherwise a refused packet would lose them.
    EXPECT_EQ(1U, pending.size()) << "the pending contexts are kept by the caller";
}

TEST(VRTDataPacket, UnscaledForDioStreamsAndRawCountContexts) {
    Words data;
    data.body = {1};
    Words dio = data;
    // The high bit of the stream id marks a DIO stream, which is unscaled with no context at all.
    dio.streamId = 0x80010200;
    // Bit 27 of class 3 is the engineering-unit word, with the kind in its high half and the
    // number of values in its low half. Kind 0 means raw counts; kind 1 below, also with no
    // values, means scaled.
    VRTContextPacketPtr raw(new VRTContextPacket(Descriptor(ExtContext(3, 1U << 27, {0x00000000}).host()), 0));
    VRTContextPacketPtr unitScale(
        new VRTContextPacket(Descriptor(ExtContext(3, 1U << 27, {0x00010000}).host()), 0));
    ASSERT_TRUE(raw->is_unscaled());
    ASSERT_FALSE(unitScale->is_unscaled());

    EXPECT_TRUE(VRTDataPacketPtr(new VRTDataPacket(Descriptor(dio.host()), 0, false))->unscaled);
    EXPECT_FALSE(VRTDataPacketPtr(new VRTDataPacket(Descriptor(data.host()), 0, false))->unscaled);
    EXPECT_TRUE(VRTDataPacketPtr(new VRTDataPacket(Descriptor(data.host()), 0, true))->unscaled);
    // The raw context comes second, so the constructor has to look beyond the first one. A single
    // raw context is enough to make the packet unscaled.
    VRTContextList withRaw = {unitScale, raw};
    VRTDataPacketPtr packet(new VRTDataPacket(Descriptor(data.host()), withRaw, 0, false));
    EXPECT_TRUE(packet->unscaled);
    // The constructor moves the pending contexts into the packet, in their order, and leaves the
    // caller's list empty.
    EXPECT_TRUE(withRaw.empty());
    ASSERT_EQ(2U, packet->contexts.size());
    EXPECT_EQ(unitScale, packet->contexts[0]);
}

TEST(VRTContextPacket, ShortPacketsAreInvalidFrames) {
    // Two words, header and stream id: the prefix is accepted, and the failure comes from the
    // missing indicator word.
    Words headerOnly = IfContext(0, {});
    headerOnly.classId = false;
    headerOnly.body.clear();
    Words truncatedField = IfContext(1U << 29, {0});  // bandwidth needs two words
    // The unit word 0x00030002 announces two values and only one follows.
    Words euValuesMissing = ExtContext(3, 1U << 27, {0x00030002, 5});
    // The high half of the block's second word is the length of its variable part: 4 words are
    // announced and 1 is there.
    Words blockVariablePartMissing = ExtContext(3, 1U << 26, {0, 0x00040000, 1});
    // A list count comes straight from the packet. One million pairs would be two million words,
    // with one pair present, so the count has to be checked against the packet's end.
    Words rpmListBeyondPacket = ExtContext(12, 1U << 28, {1000000, 0x00010201, FloatBits(1.0f)});
    const Words rows[] = {headerOnly, truncatedField, euValuesMissing, blockVariablePartMissing, rpmListBeyondPacket};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        ExpectStreamError(rows[i].host(), "Not enough bytes given", true);
    }
}

// An indicator of 0 is valid and differs from a missing one, which the test above expects to
// throw.
TEST(VRTContextPacket, EmptyIndicatorDecodesNothing) {
    VRTContextPacketPtr context(new VRTContextPacket(Descriptor(IfContext(0, {}).host()), 0));
    EXPECT_TRUE(context->emptyContext);
    EXPECT_FALSE(context->hasDecodeProblem());
    EXPECT_EQ(1U, context->repeatCount);
}

TEST(VRTContextPacket, IfContextFieldsAndDecodeProblems) {
    const uint32_t cif = (1U << 29) | (1U << 24) | (1U << 22) | (1U << 21) | (1U << 18) | (1U << 16);
    // bandwidth 2.5 MHz x 2^20, reference level 320, over-range 7, sample rate 51200 x 2^20,
    // temperature 800, state-and-event 0.
    const uint64_t bw = uint64_t{2500000} << 20;
    const uint64_t sr = uint64_t{51200} << 20;
    // Bandwidth and sample rate have 20 fractional bits. The reference level uses the low half of
    // its word in steps of 1/64, so 0x0140 = 320 gives 5.0 and the 0xABCD above it must be
    // ignored. The temperature is in steps of 1/32, so 800 gives 25.0.
    const std::vector<uint32_t> fields = {static_cast<uint32_t>(bw >> 32), static_cast<uint32_t>(bw), 0xABCD0140, 7,
                                          static_cast<uint32_t>(sr >> 32), static_cast<uint32_t>(sr), 0x00000320, 0};
    struct Row {
        uint32_t cif;
        std::vector<uint32_t> fields;
        bool problem;
    };
    std::vector<uint32_t> extra = fields;
    extra.push_back(0);
    // A word left over after the last field, or an indicator bit without a decoder such as 15,
    // sets the problem flag but does not throw, and the known fields keep their values. Bit 31
    // takes no word and is no problem.
    const Row rows[] = {
        {cif, fields, false},
        {cif, extra, true},
        {cif | (1U << 15), fields, true},
        {cif | (1U << 31), fields, false},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        VRTContextPacketPtr c(new VRTContextPacket(Descriptor(IfContext(rows[i].cif, rows[i].fields).host()), 0));
        EXPECT_DOUBLE_EQ(2500000.0, c->bandwidth);
        EXPECT_DOUBLE_EQ(5.0, c->referenceLevel);
        EXPECT_EQ(7U, c->overRangeCount);
        EXPECT_DOUBLE_EQ(51200.0, c->sampleRate);
        EXPECT_DOUBLE_EQ(25.0, c->temperature);
        EXPECT_EQ(rows[i].problem, c->hasDecodeProblem());
    }
}

TEST(VRTContextPacket, SkippedIfFieldsKeepTheWordPositions) {
    // Reference point (1), IF reference frequency (2), gain (1), timestamp calibration (1), device
    // id (2) are skipped; the over-range count after them must still be found.
    const uint32_t cif = (1U << 30) | (1U << 28) | (1U << 23) | (1U << 22) | (1U << 19) | (1U << 17);
    VRTContextPacketPtr c(
        new VRTContextPacket(Descriptor(IfContext(cif, {9, 9, 9, 9, 1234, 9, 9, 9}).host()), 0));
    EXPECT_EQ(1234U, c->overRangeCount);
    EXPECT_FALSE(c->hasDecodeProblem());
}

TEST(VRTContextPacket, StateAndEventBitsMarkEvents) {
    struct Row {
        uint32_t word;
        bool dropped, overflow;
    };
    // Bit 2 marks a dropped trigger and bit 3 a FIFO overflow. The last row sets every other bit,
    // so that none of them is mistaken for either.
    const Row rows[] = {{0x4, true, false}, {0x8, false, true}, {0xC, true, true}, {0xFFFFFFF3U, false, false}};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        VRTContextPacketPtr c(new VRTContextPacket(Descriptor(IfContext(1U << 16, {rows[i].word}).host()), 0));
        EXPECT_EQ(rows[i].dropped, c->triggerDropped);
        EXPECT_EQ(rows[i].overflow, c->fifoOverflow);
        EXPECT_EQ(rows[i].word, c->stateEvent);
    }
}

TEST(VRTContextPacket, ExtendedMeasurementContext) {
    // Seven fields in 14 words: measurement, second and weighting word with one each, the units
    // with 1 + 2, the block with 2 + 2, the trigger time with 3 and a float temperature with 1.
    const uint32_t cif = (1U << 30) | (1U << 29) | (1U << 28) | (1U << 27) | (1U << 26) | (1U << 25) | (1U << 24);
    const uint64_t ps = 250000000000ULL;
    VRTContextPacketPtr c(new VRTContextPacket(
        Descriptor(ExtContext(3, cif,
                          {0x00170052, 0xDEAD, 0x01, 0x00030002, 0x01000000, 0x00800000, 0x00, 0x00020000, 0x11, 0x22,
                           12, static_cast<uint32_t>(ps >> 32), static_cast<uint32_t>(ps), FloatBits(21.5f)})
                   .host()),
        0));
    EXPECT_EQ(0x00170052U, c->measurementWord);
    EXPECT_EQ(0xDEADU, c->secondWord);
    EXPECT_EQ(1U, c->weightingWord);
    EXPECT_EQ(3U, c->euKind());
    EXPECT_EQ(2U, c->euCount());
    // Unit values and the block's variable part are found by index into the packet's words, so
    // reading them needs the descriptor. euIndex points at the unit word itself, and the first
    // value is one further.
    EXPECT_EQ(0x01000000U, c->getDescriptor().wordAt(c->euIndex + 1));
    EXPECT_EQ(0x00020000U, c->blockWords[1]);
    EXPECT_EQ(0x11U, c->getDescriptor().wordAt(c->blockVariableIndex));
    EXPECT_EQ(12U, c->triggerSeconds);
    EXPECT_DOUBLE_EQ(0.25, c->triggerFraction);
    EXPECT_FALSE(c->triggerTimeZero);
    EXPECT_DOUBLE_EQ(21.5, c->referenceJunction);
    EXPECT_FALSE(c->hasDecodeProblem());
    EXPECT_FALSE(c->is_unscaled());

    // Zero seconds and a zero fraction raise a flag of their own, apart from the case above where
    // the trigger time is set.
    VRTContextPacketPtr zero(new VRTContextPacket(Descriptor(ExtContext(3, 1U << 25, {0, 0, 0}).host()), 0));
    EXPECT_TRUE(zero->triggerTimeZero);
}

TEST(VRTContextPacket, MultifunctionContext) {
    // In class 12 the trigger time is seconds and nanoseconds, two words, so 500000000 gives 0.5;
    // class 3 uses seconds and a 64-bit picosecond count. The RPM and DIO lists each start with
    // their number of id and value pairs.
    const uint32_t cif = (1U << 30) | (1U << 29) | (1U << 28) | (1U << 27) | (1U << 26);
    VRTContextPacketPtr c(new VRTContextPacket(
        Descriptor(ExtContext(12, cif,
                          {5, 500000000, 0x0001020B,                                                    // time, source
                           2, 0x0001020A, FloatBits(100.0f), 0x0001020A, FloatBits(250.0f),             // RPM
                           1, 0x80010200, 0x5A,                                                         // DIO
                           3},
                          8)
                   .host()),
        0));
    EXPECT_EQ(5U, c->triggerSeconds);
    EXPECT_DOUBLE_EQ(0.5, c->triggerFraction);
    EXPECT_EQ(0x0001020BU, c->triggerSource);
    ASSERT_EQ(1U, c->rpm.size());
    EXPECT_DOUBLE_EQ(250.0, c->rpm.at(0x0001020A)) << "a repeated stream keeps the last RPM";
    EXPECT_EQ(0x5AU, c->dio.at(0x80010200));
    EXPECT_EQ(3U, c->repeatCount);
    EXPECT_TRUE(c->is_multifunction_trigger());
    EXPECT_FALSE(c->hasDecodeProblem());
}

TEST(VRTContextPacket, ExtensionClassesWithoutFieldsOrDecoder) {
    struct Row {
        uint32_t packetClass, cif;
        std::vector<uint32_t> fields;
        bool problem;
    };
    // Bits 29 of class 6 and 31 of class 9 are accepted without any field word. An unknown bit, or
    // class 7, which has no decoder here, is reported through the problem flag and must not throw.
    const Row rows[] = {
        {6, 1U << 29, {}, false},        {9, 1U << 31, {}, false},  {6, 1U << 28, {}, true},
        {9, 1U << 29, {0}, true},        {7, 1U << 30, {}, true},   {11, (1U << 30) | (1U << 29), {4, 0, 3U << 20}, false},
        {11, 1U << 28, {}, true},        {12, 1U << 25, {}, true},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        VRTContextPacketPtr c(
            new VRTContextPacket(Descriptor(ExtContext(rows[i].packetClass, rows[i].cif, rows[i].fields).host()), 0));
        EXPECT_EQ(rows[i].problem, c->hasDecodeProblem());
    }
    // The words of the sixth row again, now for their values: decimation 4, and a holdoff of 3 <<
    // 20 over two words, which with 20 fractional bits is 3.0.
    VRTContextPacketPtr decimation(
        new VRTContextPacket(Descriptor(ExtContext(11, (1U << 30) | (1U << 29), {4, 0, 3U << 20}).host()), 0));
    EXPECT_EQ(4U, decimation->decimation);
    EXPECT_DOUBLE_EQ(3.0, decimation->holdoff);
}

TEST(VRTPacket, StreamNameUsesMultifunctionNamesForClasses11And12) {
    Words w = ExtContext(12, 0, {});
    // Channel 12 is read by the class of the packet: 12 - 10 gives TACH2 in class 12, while class
    // 3 keeps the plain CH12.
    w.streamId = 0x0001020C;
    VRTContextPacketPtr multifunction(new VRTContextPacket(Descriptor(w.host()), 0));
    EXPECT_EQ("102!TACH2", multifunction->stream_name());
    w.packetClass = 3;
    VRTContextPacketPtr measurement(new VRTContextPacket(Descriptor(w.host()), 0));
    EXPECT_EQ("102!CH12", measurement->stream_name());
}

}  // namespace

// A card's packet is made in its descriptor's room, whether the room is allocated with the
// descriptor or made ahead by the card's DescriptorMemory (which may be gone by then, as a card's
// packetizer is); an event's data packet over the same context descriptor is allocated on its own.
// The pool buffer (and the room) stay until the last of the three holders lets go, in any order,
// and each packet reads its fields until it is released.
TEST(VRTPacketRoom, APacketInItsDescriptorsRoomLastsUntilTheLastHolderGoes) {
    enum Holder { kContext, kEvent, kDescriptor };
    const std::vector<std::vector<Holder>> orders = {
        {kContext, kEvent, kDescriptor}, {kDescriptor, kEvent, kContext}, {kEvent, kDescriptor, kContext},
        {kDescriptor, kContext, kEvent}};
    // A lone state word with the overflow bit set, which gives each holder a non-zero field to
    // read back after the others have let go.
    const std::vector<uint32_t> wire = ToWire(IfContext(1U << 16, {0x8}).host());
    for (const bool madeAhead : {false, true})
    for (std::size_t i = 0; i < orders.size(); ++i) {
        SCOPED_TRACE("order " + std::to_string(i) + (madeAhead ? ", memory made ahead" : ""));
        PacketPool pool(64, 1);
        PacketBufferHandlePtr handle = pool.nextBuffer();
        std::copy(wire.begin(), wire.end(), handle->wordBase());
        SubPacketList parts;
        parts.emplace_back(handle, handle->wordBase(), static_cast<uint32_t>(wire.size()));
        // The part list holds the buffer from here on. Keeping this local handle as well would
        // hold the count at 1 and hide whether the last holder releases it.
        handle.reset();
        // The room is worked out from the header alone, which has to be back in host order first.
        const std::size_t room = PacketRoomFor(WordFromBigEndian(wire[0]));
        PacketDescriptorPtr descriptor;
        if (madeAhead) {
            // Ends with this block, before a packet is made, so the descriptor has to keep its
            // storage alive by itself.
            DescriptorMemory memory(room);
            descriptor = PacketDescriptor::create(std::move(parts), memory);
        } else {
            descriptor = PacketDescriptor::create(std::move(parts), room);
        }
        VRTContextPacketPtr context = MakePacket<VRTContextPacket>(descriptor, uint16_t{0});
        VRTContextList pending{context};
        // The event takes over the pending list and so shares ownership of the context. That is
        // why the context can still be read through it after context.reset().
        VRTDataPacketPtr event = MakePacket<VRTDataPacket>(descriptor, pending, uint16_t{0});
        EXPECT_TRUE(descriptor->holdsInRoom(context.get()));
        EXPECT_FALSE(descriptor->holdsInRoom(event.get())) << "the room holds one packet";
        const std::vector<Holder>& order = orders[i];
        for (std::size_t step = 0; step < order.size(); ++step) {
            // Checked before each of the three releases: the buffer must still be held however
            // many holders have already gone.
            EXPECT_EQ(1U, pool.activeBufferCount()) << "before release " << step;
            switch (order[step]) {
            case kContext:
                context.reset();
                if (event) {
                    EXPECT_TRUE(event->contexts.front()->fifoOverflow);
                }
                break;
            case kEvent:
                event.reset();
                if (context) {
                    EXPECT_TRUE(context->fifoOverflow);
                }
                break;
            case kDescriptor:
                descriptor.reset();
                break;
            }
            if (context) {
                EXPECT_EQ(0x8U, context->stateEvent);
            }
            if (event) {
                EXPECT_EQ(0x00010203U, event->getStreamId());
            }
        }
        EXPECT_EQ(0U, pool.activeBufferCount());
    }
}

// A packet the card's memory made ahead cannot hold (a corrupt size) fails as the descriptor's
// own check says, and the memory goes on: the next packet is made in the room it keeps.
TEST(VRTPacketRoom, MemoryMadeAheadServesOnAfterARefusedPacket) {
    const std::vector<uint32_t> good = ToWire(IfContext(1U << 16, {0x8}).host());
    std::vector<uint32_t> corrupt = good;
    // One word more than the packet has (the swap turns either way).
    corrupt[0] = WordFromBigEndian((WordFromBigEndian(good[0]) & ~0xFFFFU) | static_cast<uint32_t>(good.size() + 1));
    PacketPool pool(64, 2);
    DescriptorMemory memory(PacketRoomFor(WordFromBigEndian(good[0])));
    // The returned list is the buffer's sole holder, since the handle ends with the call. The
    // pool's count therefore shows directly whether a descriptor let go of its parts.
    auto parts = [&pool](const std::vector<uint32_t>& wire) {
        PacketBufferHandlePtr handle = pool.nextBuffer();
        std::copy(wire.begin(), wire.end(), handle->wordBase());
        SubPacketList list;
        list.emplace_back(handle, handle->wordBase(), static_cast<uint32_t>(wire.size()));
        return list;
    };
    // The second round needs the room again after both a refusal and a packet that was made and
    // released, so it shows the memory is reusable after either.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        try {
            PacketDescriptor::create(parts(corrupt), memory);
            // Records the failure and carries on, where FAIL would leave the test before the good
            // packet is tried.
            ADD_FAILURE() << "a size beyond the words held was taken";
        } catch (const HalqStreamException& error) {
            EXPECT_EQ(static_cast<int32_t>(0x8004400EU), error.code);
            EXPECT_EQ("Packet size is corrupted or invalid", error.message);
        }
        EXPECT_EQ(0U, pool.activeBufferCount()) << "the refused packet's buffer is let go";
        // Descriptor and context end with each round, in reverse order of declaration, which frees
        // the room and the buffer for the next one.
        const PacketDescriptorPtr descriptor = PacketDescriptor::create(parts(good), memory);
        const VRTContextPacketPtr context = MakePacket<VRTContextPacket>(descriptor, uint16_t{0});
        EXPECT_TRUE(descriptor->holdsInRoom(context.get()));
        EXPECT_EQ(0x8U, context->stateEvent);
    }
    EXPECT_EQ(0U, pool.activeBufferCount());
}

// Compares the doubles exactly, since both contexts should come from the same arithmetic on the
// same words. A field added to VRTContextPacket has to be added here too, or a cache that returns
// a stale value for it goes unnoticed.
void ExpectSameFields(const VRTContextPacket& expected, const VRTContextPacket& actual) {
    EXPECT_EQ(expected.triggerDropped, actual.triggerDropped);
    EXPECT_EQ(expected.fifoOverflow, actual.fifoOverflow);
    EXPECT_EQ(expected.hasDecodeProblem(), actual.hasDecodeProblem());
    EXPECT_EQ(expected.triggerTimeZero, actual.triggerTimeZero);
    EXPECT_EQ(expected.emptyContext, actual.emptyContext);
    EXPECT_EQ(expected.repeatCount, actual.repeatCount);
    EXPECT_EQ(expected.cif, actual.cif);
    EXPECT_EQ(expected.stateEvent, actual.stateEvent);
    EXPECT_EQ(expected.bandwidth, actual.bandwidth);
    EXPECT_EQ(expected.referenceLevel, actual.referenceLevel);
    EXPECT_EQ(expected.overRangeCount, actual.overRangeCount);
    EXPECT_EQ(expected.sampleRate, actual.sampleRate);
    EXPECT_EQ(expected.temperature, actual.temperature);
    EXPECT_EQ(expected.measurementWord, actual.measurementWord);
    EXPECT_EQ(expected.secondWord, actual.secondWord);
    EXPECT_EQ(expected.weightingWord, actual.weightingWord);
    EXPECT_EQ(expected.euWord, actual.euWord);
    // Positions count words from the start of the packet, so they must agree even when one packet
    // is contiguous and the other lies in several buffers.
    EXPECT_EQ(expected.euIndex, actual.euIndex);
    EXPECT_EQ(expected.blockWords[0], actual.blockWords[0]);
    EXPECT_EQ(expected.blockWords[1], actual.blockWords[1]);
    EXPECT_EQ(expected.blockVariableIndex, actual.blockVariableIndex);
    EXPECT_EQ(expected.referenceJunction, actual.referenceJunction);
    EXPECT_EQ(expected.triggerSeconds, actual.triggerSeconds);
    EXPECT_EQ(expected.triggerFraction, actual.triggerFraction);
    EXPECT_EQ(expected.triggerSource, actual.triggerSource);
    EXPECT_EQ(expected.rpm, actual.rpm);
    EXPECT_EQ(expected.dio, actual.dio);
    EXPECT_EQ(expected.decimation, actual.decimation);
    EXPECT_EQ(expected.holdoff, actual.holdoff);
    // The packet's own prefix, never the kept one's.
    EXPECT_EQ(expected.getStreamId(), actual.getStreamId());
    EXPECT_EQ(expected.getPacketCount(), actual.getPacketCount());
    EXPECT_EQ(expected.integerSeconds, actual.integerSeconds);
    EXPECT_EQ(expected.fractionalSeconds, actual.fractionalSeconds);
    EXPECT_EQ(expected.expectedPacketCount, actual.expectedPacketCount);
}

// One stream's contexts in a row through one cache: each must come out as its own decoding does,
// whether its words match a kept context's (another stream id, count or time) or differ from it in
// one field word, the class, the size or the prefix.
TEST(ContextDecodeCache, EveryContextHasTheFieldsOfItsOwnWords) {
    const uint32_t ifCif = (1U << 29) | (1U << 24) | (1U << 21) | (1U << 16);
    // Bandwidth 5, reference level 192 / 64 = 3, sample rate 10, and a state word with neither
    // event bit set.
    const std::vector<uint32_t> ifFields = {0, 5U << 20, 3 * 64, 0, 10U << 20, 0xC0000000U};
    Words timed = IfContext(ifCif, ifFields);
    timed.tsi = 1;
    timed.tsf = 2;
    timed.seconds = 7;
    timed.picoseconds = 250000000000ULL;
    // The body is the same as before and only the prefix differs, so decoded fields may be reused
    // but the stream id, count and seconds must be this packet's own.
    Words later = timed;
    later.count = 1;
    later.seconds = 8;
    later.streamId = 0x00010204;
    Words overflow = later;
    // Differs in the last field word alone, and there by the overflow bit, so a comparison that
    // stops one word early would miss the event.
    overflow.body.back() = 0xC0000008U;
    Words untimed = IfContext(ifCif, ifFields);
    Words longer = timed;
    // The extra word leaves the fields as they were but sets the decode problem, so a match must
    // also take the length into account.
    longer.body.push_back(0);
    Words longerLater = longer;
    longerLater.count = 5;
    // In class 3 these are measurement word 1, then a unit word of kind 1 with one value, 7. In
    // class 11 the same first word is the decimation, so equal words alone do not make equal
    // contexts.
    const std::vector<uint32_t> measurementFields = {1, (1U << 16) | 1, 7};
    const uint32_t measurementCif = (1U << 30) | (1U << 27);
    const Words measurement = ExtContext(3, measurementCif, measurementFields);
    const Words decimation = ExtContext(11, measurementCif, measurementFields);
    const Words sameAsMeasurementOtherInfoClass = ExtContext(3, measurementCif, measurementFields, 8);
    const Words multifunction = ExtContext(12, 1U << 28, {1, 0x0001020A, FloatBits(100.0f)});
    const Words multifunctionLater = ExtContext(12, 1U << 28, {1, 0x0001020A, FloatBits(120.0f)});
    const Words empty = IfContext(0, {});
    const struct Row {
        const char* name;
        Words words;
    } rows[] = {
        {"timed", timed},
        {"another stream, count and time", later},
        {"a state word that differs", overflow},
        {"without timestamps", untimed},
        {"a word past the fields", longer},
        {"that again with another count", longerLater},
        {"measurement", measurement},
        {"the same words as decimation", decimation},
        {"another information class", sameAsMeasurementOtherInfoClass},
        {"multifunction", multifunction},
        {"multifunction, another RPM", multifunctionLater},
        {"empty", empty},
        {"timed once more, after evictions", later},
        {"measurement once more", measurement},
    };
    // The rows in one buffer, then cut into pieces of 5 words, as a card's buffers cut packets; the
    // second pass meets the contexts the first kept.
    ContextDecodeCache cache;
    PacketPool pool(5, 16);
    for (const bool inPieces : {false, true}) {
        for (std::size_t i = 0; i < std::size(rows); ++i) {
            SCOPED_TRACE(std::string(inPieces ? "in pieces, " : "") + "row " + std::to_string(i) + ": " + rows[i].name);
            const std::vector<uint32_t> host = rows[i].words.host();
            // Varies from row to row, so an expected count kept from an earlier context would show
            // as a difference.
            const auto expectedCount = static_cast<uint16_t>(i & 0xF);
            PacketDescriptorPtr descriptor = Descriptor(host);
            if (inPieces) {
                const std::vector<uint32_t> wire = ToWire(host);
                SubPacketList parts;
                // The timed packet has 4 + 3 + 7 = 14 words and is cut into 5, 5 and 4. The first
                // piece ends after the seconds, which puts the fraction and the indicator in the
                // second.
                for (std::size_t at = 0; at < wire.size(); at += 5) {
                    PacketBufferHandlePtr handle = pool.nextBuffer();
                    const auto length = static_cast<uint32_t>(std::min<std::size_t>(5, wire.size() - at));
                    std::copy_n(wire.begin() + static_cast<std::ptrdiff_t>(at), length, handle->wordBase());
                    parts.emplace_back(handle, handle->wordBase(), length);
                }
                descriptor = PacketDescriptor::create(std::move(parts), 0);
            }
            // The reference for both passes: decoded without the cache from a contiguous copy of
            // the same words.
            const VRTContextPacket direct(Descriptor(host), expectedCount);
            const VRTContextPacketPtr cached = cache.make(descriptor, expectedCount);
            ExpectSameFields(direct, *cached);
        }
    }
}

TEST(ContextDecodeCache, AShortContextFailsAsItsDecodingDoes) {
    ContextDecodeCache cache;
    Words noIndicator = IfContext(0, {});
    noIndicator.body.clear();
    // The sample rate needs two words and gets one.
    const Words missingField = IfContext(1U << 21, {0});
    // The packet without an indicator comes twice, with another failure between, so a failed
    // decoding that left something behind in the cache would show on the repeat.
    for (const Words& words : {noIndicator, missingField, noIndicator}) {
        try {
            cache.make(Descriptor(words.host()), 0);
            FAIL() << "no exception";
        } catch (const HalqStreamException& e) {
            EXPECT_EQ(kInvalidVrtData, e.code);
            EXPECT_EQ("Not enough bytes given", e.message);
        }
    }
}
