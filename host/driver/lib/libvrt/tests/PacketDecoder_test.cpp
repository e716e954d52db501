/*
 * Builds VRT packets word by word and checks what the driver makes of them, from the pairing of
 * contexts with data in a stream record to sample, timestamp and tach decoding and the assembly of
 * DDS messages. The packet builders work in host-order words; Descriptor, Split and ToOctets then
 * turn these into big-endian memory, pool buffers or message octets. The record tests feed packets
 * in arrival order to a StreamRecord and look at what its sink receives, so the order of the add
 * calls is part of each case. The decoding tests fill their output with marker values first, so
 * that writes beyond the expected samples show.
 */
#include "libvrt/PacketDecoder.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <jansson.h>

#include "libvrt/PacketPool.h"
#include "transport/DDSDataTypes.h"
#include "transport/ErrorStore.h"
#include "transport/HalqStreamException.h"

namespace {

// The code of malformed packets. The literal does not fit a signed 32-bit integer, so it is
// written unsigned and cast, which makes it negative.
constexpr int32_t kInvalidVrtData = static_cast<int32_t>(0x8004400EU);
// Carried by the exception for a packet class without decoder and by the warning for a capped
// repeat count.
constexpr int32_t kNewerRevision = static_cast<int32_t>(0x00044001U);
constexpr uint32_t kStream = 0x00010201;  // 102!CH1

// Copying the bytes gives the bit pattern without breaking the aliasing rules, as a pointer cast
// would: 2.5f gives 0x40200000.
uint32_t FloatBits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, sizeof w);
    return w;
}

// Host-order words of one packet: header, stream id, class id, then `body`; optional trailer.
std::vector<uint32_t> PacketWords(uint32_t type, uint32_t count, uint32_t packetClass, std::vector<uint32_t> body,
                                  uint32_t infoClass = 0, bool trailer = false, uint32_t streamId = kStream) {
    // The header stays 0 until the size is known. The last word packs the information class into
    // its high half and the packet class into its low half.
    std::vector<uint32_t> w = {0, streamId, 0x00123456, (infoClass << 16) | packetClass};
    w.insert(w.end(), body.begin(), body.end());
    if (trailer)
        w.push_back(0);
    // Type in bits 31-28, class identifier present in bit 27, trailer in bit 26, count in bits
    // 19-16, size in words in the low 16. IfData(5) gives 0x18050006: type 1, count 5, four prefix
    // words and two samples. The timestamp bits stay clear, so the body starts at word 4.
    w[0] = (type << 28) | (1U << 27) | (trailer ? 1U << 26 : 0) | ((count & 0xF) << 16) | uint32_t(w.size());
    return w;
}

// The byte swap is its own inverse, so the reading function serves for writing too.
std::vector<uint32_t> ToWire(const std::vector<uint32_t>& host) {
    std::vector<uint32_t> wire(host.size());
    for (std::size_t i = 0; i < host.size(); ++i)
        wire[i] = WordFromBigEndian(host[i]);
    return wire;
}

// DDS payloads are plain octets; copying the swapped words keeps their big-endian order.
std::vector<uint8_t> ToOctets(const std::vector<uint32_t>& host) {
    std::vector<uint32_t> wire = ToWire(host);
    std::vector<uint8_t> octets(wire.size() * 4);
    std::memcpy(octets.data(), wire.data(), octets.size());
    return octets;
}

PacketDescriptorPtr Descriptor(const std::vector<uint32_t>& host) {
    // The descriptor points at words it does not copy. The static deque keeps them for the whole
    // run and does not move them when later packets are added.
    static std::deque<std::vector<uint32_t>> keep;
    keep.push_back(ToWire(host));
    return PacketDescriptorPtr(new PacketDescriptor(keep.back().data(), keep.back().size()));
}

// The packet in pool buffers, cut into pieces of the given lengths.
PacketDescriptorPtr Split(PacketPool& pool, const std::vector<uint32_t>& host, const std::vector<uint32_t>& pieces) {
    // Each piece gets a pool buffer of its own. The lengths must add up to the packet's word
    // count, and a piece must fit its buffer.
    SubPacketListPtr parts = MakeSubPacketList();
    std::size_t at = 0;
    for (uint32_t length : pieces) {
        PacketBufferHandlePtr handle = pool.nextBuffer();
        for (uint32_t i = 0; i < length; ++i)
            handle->wordBase()[i] = WordFromBigEndian(host[at + i]);
        parts->emplace_back(handle, handle->wordBase(), length);
        at += length;
    }
    return PacketDescriptorPtr(new PacketDescriptor(parts));
}

// Packet class 1 holds 32-bit integer samples, so the default body is two of them.
std::vector<uint32_t> IfData(uint32_t count, std::vector<uint32_t> samples = {1, 2}) {
    return PacketWords(1, count, 1, std::move(samples));
}
// Class 4 is a data packet from which DecodePacket takes no samples; the record tests use it where
// only the delivery matters.
std::vector<uint32_t> ExtData(uint32_t count) { return PacketWords(3, count, 4, {9}); }
// Indicator bit 16 announces one field, the state and event word. Its bit 3 marks a FIFO overflow
// and its bit 2 a dropped trigger; with 0 the context is an ordinary one that waits for data.
std::vector<uint32_t> IfContext(uint32_t count, uint32_t stateEvent = 0) {
    return PacketWords(4, count, 2, {1U << 16, stateEvent});
}

// A stream record whose sink keeps what it receives.
struct RecordFixture : ::testing::Test {
    // Declared before the record, which holds this flag's address and a sink that writes to the
    // delivered list. Members are destroyed in reverse order, so the record goes first.
    std::atomic<bool> unscaledFlag{false};
    std::vector<VRTDataPacketPtr> delivered;
    StreamRecord record{kStream, [this](const VRTDataPacketPtr& p) { delivered.push_back(p); }, nullptr,
                        &unscaledFlag};

    void add(const std::vector<uint32_t>& host) { record.addPacket(Descriptor(host)); }
};

// The expected count is the last one of the same type plus 1, modulo 16 as the header field has
// four bits. A gap does not stop the delivery, and counting goes on from the actual value: after
// 12 comes 13, whatever was expected before.
TEST_F(RecordFixture, PacketCountsAreCheckedPerPacketType) {
    struct Row {
        uint32_t type, count;
        uint16_t expected;  // the expected count the delivered packet carries
    };
    // Extension data packets are delivered even without contexts, so every row yields one packet.
    const Row rows[] = {
        {3, 9, 9},    // first of its type: always matches
        {3, 10, 10},  //
        {3, 12, 11},  // a gap: expected 11, actual 12
        {3, 15, 13},  //
        {3, 0, 0},    // wraps after 15
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        add(ExtData(rows[i].count));
        // An ASSERT, because back() on an empty list is undefined.
        ASSERT_EQ(i + 1, delivered.size());
        EXPECT_EQ(rows[i].expected, delivered.back()->expectedPacketCount);
        EXPECT_EQ(rows[i].count, delivered.back()->getPacketCount());
    }
}

// The context with count 2 arrives between data packets 5 and 7, yet the second data packet
// expects 6: the context's count does not touch the data's.
TEST_F(RecordFixture, ContextAndDataCountsAreSeparate) {
    add(IfData(5));
    add(IfContext(2));
    add(IfData(7));
    ASSERT_EQ(2U, delivered.size());
    EXPECT_TRUE(delivered[0]->contexts.empty());
    EXPECT_EQ(6U, delivered[1]->expectedPacketCount);
    EXPECT_EQ(7U, delivered[1]->getPacketCount());
    ASSERT_EQ(1U, delivered[1]->contexts.size());
    EXPECT_EQ(2U, delivered[1]->contexts[0]->expectedPacketCount) << "first context never gives a gap";
}

// Contexts wait in arrival order and go to the first data packet after them, which empties the
// pending list, so a later packet does not carry them again.
TEST_F(RecordFixture, PendingContextsAttachToTheNextDataPacket) {
    add(IfContext(0));
    add(IfContext(1));
    add(IfData(0));
    ASSERT_EQ(1U, delivered.size());
    ASSERT_EQ(2U, delivered[0]->contexts.size());
    EXPECT_EQ(0U, delivered[0]->contexts[0]->getPacketCount());
    EXPECT_EQ(1U, delivered[0]->contexts[1]->getPacketCount());
    EXPECT_FALSE(delivered[0]->contextOnly);
    EXPECT_TRUE(record.pending.empty());

    // Data without new contexts is delivered without contexts, IF data as well as extension data;
    // its scale follows the unscaled data flag.
    add(IfData(1, {7, 8, 9}));
    ASSERT_EQ(2U, delivered.size()) << "IF data without new contexts was dropped";
    EXPECT_TRUE(delivered[1]->contexts.empty());
    EXPECT_FALSE(delivered[1]->contextOnly);
    EXPECT_FALSE(delivered[1]->unscaled);
    EXPECT_EQ(3U, delivered[1]->payload_length());
    add(ExtData(0));
    ASSERT_EQ(3U, delivered.size());
    EXPECT_TRUE(delivered[2]->contexts.empty());
    // The flag is read as each packet is built, so setting it between two packets changes the
    // second one only.
    unscaledFlag = true;
    // A float32 packet (class 13, one sample of 1.0) takes the unscaled mark from the flag as the
    // integer packets do.
    add(PacketWords(1, 2, 13, {0x3F800000}));
    ASSERT_EQ(4U, delivered.size());
    EXPECT_TRUE(delivered[3]->contexts.empty());
    EXPECT_TRUE(delivered[3]->unscaled);
}

TEST(StreamRecordDio, EveryDataPacketOfADioStreamIsRawCounts) {
    // DIO samples are bit states: with the unscaled data flag clear they must not be scaled by
    // 2^-24 once the stream's one context has been taken by its first data packet.
    constexpr uint32_t kDio = 0x80010201;  // 102!DIO
    std::atomic<bool> unscaled{false};
    std::vector<VRTDataPacketPtr> delivered;
    StreamRecord record(kDio, [&](const VRTDataPacketPtr& p) { delivered.push_back(p); }, nullptr, &unscaled);
    const std::vector<uint32_t> packets[] = {
        PacketWords(4, 0, 2, {1U << 16, 0}, 0, false, kDio),  // IF context, pending
        PacketWords(1, 0, 1, {1, 0}, 0, false, kDio),         // IF data taking the context
        PacketWords(1, 1, 1, {0, 1}, 0, false, kDio),         // IF data, nothing pending
        PacketWords(3, 0, 4, {9}, 0, false, kDio),            // extension data, nothing pending
    };
    for (const auto& words : packets)
        record.addPacket(Descriptor(words));
    ASSERT_EQ(3U, delivered.size());
    EXPECT_EQ(1U, delivered[0]->contexts.size());
    // The first packet is built with contexts and the other two without, so both ways of building
    // a data packet have to recognise the DIO stream.
    for (std::size_t i = 0; i < delivered.size(); ++i) {
        SCOPED_TRACE("delivered packet " + std::to_string(i));
        EXPECT_TRUE(delivered[i]->unscaled);
    }
    EXPECT_FALSE(unscaled.load()) << "a DIO stream does not change the session's flag";
}

// The sink is called once per repeat up to 65535. One more, 65536, is the first count to be cut
// and to leave a warning.
TEST(StreamRecordRepeats, EventRepeatsAreCappedWithAWarning) {
    struct Row {
        uint32_t repeatCount;
        std::size_t deliveries;
        bool warned;
    };
    const Row rows[] = {
        {65535, 65535, false},
        {65536, 65535, true},
        {0xFFFFFFFFU, 65535, true},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + " repeat count " + std::to_string(rows[i].repeatCount));
        ErrorStore errors;
        std::atomic<bool> unscaled{false};
        std::size_t deliveries = 0;
        StreamRecord record(kStream, [&](const VRTDataPacketPtr&) { ++deliveries; }, &errors, &unscaled);
        // Type 5, packet class 12 and information class 8 make a multifunction trigger; indicator
        // bit 26 announces the repeat count that follows.
        record.addPacket(Descriptor(PacketWords(5, 0, 12, {1U << 26, rows[i].repeatCount}, 8)));
        EXPECT_EQ(rows[i].deliveries, deliveries);
        int32_t code = 0;
        std::string text;
        // Popping from an empty store leaves code 0, which is how the row without a warning is
        // told apart.
        errors.popError(code, text);
        if (rows[i].warned) {
            EXPECT_EQ(kNewerRevision, code);
            EXPECT_NE(std::string::npos, text.find("VRT Packet Format")) << text;
            errors.popError(code, text);
            EXPECT_EQ(0, code) << "one warning per capped event";
        } else {
            EXPECT_EQ(0, code) << text;
        }
    }
    // Without an error store the count is capped all the same.
    std::atomic<bool> unscaled{false};
    // With no store to take the warning the record must skip it, not go through the null pointer,
    // and still stop at 65535.
    std::size_t deliveries = 0;
    StreamRecord record(kStream, [&](const VRTDataPacketPtr&) { ++deliveries; }, nullptr, &unscaled);
    record.addPacket(Descriptor(PacketWords(5, 0, 12, {1U << 26, 0x7FFFFFFFU}, 8)));
    EXPECT_EQ(65535U, deliveries);
}

// An event context does not wait for data: it goes out at once in a context-only packet, together
// with the contexts pending before it. A multifunction trigger is delivered as often as its repeat
// count says, so 3 gives three deliveries; a count of 0 still gives one.
TEST_F(RecordFixture, EventContextsAreDeliveredAtOnce) {
    struct Row {
        std::vector<uint32_t> event;
        std::size_t deliveries;
    };
    const std::vector<uint32_t> mfTrigger = {1U << 26};  // repeat count only
    const Row rows[] = {
        {IfContext(1, 1U << 3), 1},  // FIFO overflow
        {IfContext(1, 1U << 2), 1},  // trigger dropped
        {PacketWords(5, 1, 12, {1U << 26, 3}, 8), 3},
        {PacketWords(5, 1, 12, {1U << 26, 0}, 8), 1},
        {PacketWords(5, 1, 12, {1U << 26, 3}, 7), 0},  // not a trigger context: stays pending
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        // Both lists are cleared because one record serves all rows, and a context left pending by
        // one row would be counted in the next.
        delivered.clear();
        record.pending.clear();
        // This plain context is pending when the event arrives, which gives the two contexts
        // expected below.
        add(IfContext(0));
        add(rows[i].event);
        ASSERT_EQ(rows[i].deliveries, delivered.size());
        for (const VRTDataPacketPtr& p : delivered) {
            EXPECT_EQ(delivered[0], p) << "the same packet each time";
            EXPECT_TRUE(p->contextOnly);
            EXPECT_EQ(0U, p->payload_length());
            EXPECT_EQ(2U, p->contexts.size()) << "carries every context pending until then";
        }
        // A delivery takes the whole pending list. The row with information class 7 delivers
        // nothing, so the plain context and its own both stay.
        EXPECT_EQ(rows[i].deliveries ? 0U : 2U, record.pending.size());
    }
}

// The two records stand for streams of different cards that share one flag, so a raw-count context
// on the first also changes how the second marks its data.
TEST_F(RecordFixture, RawCountContextMakesLaterDataUnscaledOnEveryRecord) {
    std::vector<VRTDataPacketPtr> other;
    StreamRecord otherCard(0x00010301, [&](const VRTDataPacketPtr& p) { other.push_back(p); }, nullptr,
                           &unscaledFlag);
    add(ExtData(0));
    ASSERT_FALSE(delivered.back()->unscaled);
    // Indicator bit 27 announces the engineering-units word. Its value 0 means no value words and
    // kind 0, which marks raw counts.
    add(PacketWords(5, 0, 3, {1U << 27, 0x00000000}));  // engineering units of kind 0
    // The flag is set when the context arrives, before a data packet has taken it.
    EXPECT_TRUE(unscaledFlag.load());
    otherCard.addPacket(Descriptor(PacketWords(3, 0, 4, {9}, 0, false, 0x00010301)));
    ASSERT_EQ(1U, other.size());
    EXPECT_TRUE(other[0]->unscaled);
}

// Types 2 and 7 are not among those the driver turns into packets, so they vanish without an
// error. With discard set, data and contexts are dropped alike, and no context is left pending for
// later data.
TEST_F(RecordFixture, DiscardedAndUnknownTypesAreDropped) {
    add(PacketWords(2, 0, 1, {1}));
    add(PacketWords(7, 0, 1, {1}));
    EXPECT_TRUE(delivered.empty());
    record.discard = 1;
    add(ExtData(0));
    add(IfContext(0));
    EXPECT_TRUE(delivered.empty());
    EXPECT_TRUE(record.pending.empty());
}

TEST_F(RecordFixture, MalformedContextThrowsWithTheLockReleased) {
    add(IfContext(0));
    try {
        // The bandwidth takes two words but only one follows the indicator, so building the
        // context throws.
        add(PacketWords(4, 1, 2, {1U << 29, 0}));  // bandwidth field cut short
        FAIL() << "accepted";
    } catch (const HalqStreamException& e) {
        EXPECT_EQ(kInvalidVrtData, e.code);
        EXPECT_EQ("Not enough bytes given", e.message);
    }
    // Only the good context is queued: the failed one left nothing behind in the pending list.
    EXPECT_EQ(1U, record.pending.size());
    add(IfContext(2));  // would dead-lock if the lock were still held
    add(IfData(0));
    ASSERT_EQ(1U, delivered.size());
    ASSERT_EQ(2U, delivered[0]->contexts.size());
    // After the good context with count 0 and the failed one with count 1, the next expects 2. The
    // count is therefore stored even though decoding the packet fails.
    EXPECT_EQ(2U, delivered[0]->contexts[1]->expectedPacketCount) << "the failed packet's count was stored";
}

// --- decoding ---

double* Aligned(std::vector<double>& storage, std::size_t offset) {
    // Moves up to the next 16-byte boundary, then by the given number of doubles, so an offset of
    // 0 is aligned and 1 is not. An address 8 bytes past a boundary skips one double; the outer
    // remainder turns a skip of 16 into 0. The storage needs room for that extra double.
    auto address = reinterpret_cast<uintptr_t>(storage.data());
    const std::size_t skip = ((16 - address % 16) % 16) / sizeof(double);
    return storage.data() + skip + offset;
}

TEST(DecodePacket, SampleValues) {
    struct Row {
        uint32_t packetClass;
        uint32_t word;
        double scale;
        double expect;
    };
    // Integer words are signed: 0xFFFFFFFF is -1 and gives -2^-24 under the default scale, while
    // 0x100 gives 256 / 2^24 = 2^-16. Class 13 words are floats that ignore the scale, so
    // 0x3F800000 stays 1.0.
    const Row rows[] = {
        {1, 0x00000100, VRT_INT32_SCALE, std::ldexp(1.0, -16)},
        {1, 0xFFFFFFFF, VRT_INT32_SCALE, -std::ldexp(1.0, -24)},
        {1, 0x80000000, 1.0, -2147483648.0},
        {1, 0x7FFFFFFF, 1.0, 2147483647.0},
        {13, 0x3F800000, VRT_INT32_SCALE, 1.0},
        {13, 0xC0490FDB, 1.0, static_cast<double>(-3.14159274f)},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        // Nine copies: the four-word path, its tail and the unaligned start all see the value.
        VRTDataPacketPtr packet(new VRTDataPacket(
            Descriptor(PacketWords(1, 0, rows[i].packetClass, std::vector<uint32_t>(9, rows[i].word))), 0, false));
        // Room for just the packet takes cached stores; room beyond the last-level cache (the
        // rest of a large fetch) takes non-temporal stores. Both give the same samples.
        for (const std::size_t room : {std::size_t{9}, std::size_t{1} << 40})
            for (std::size_t offset = 0; offset < 2; ++offset) {
                // Sixteen slots hold the alignment skip, the offset, nine samples and the guard
                // slot after them.
                std::vector<double> storage(16, 99.0);
                double* out = Aligned(storage, offset);
                ASSERT_EQ(out + 9, DecodePacket(out, room, *packet, rows[i].scale));
                for (int s = 0; s < 9; ++s)
                    EXPECT_DOUBLE_EQ(rows[i].expect, out[s]) << "room " << room << " offset " << offset << " sample " << s;
                EXPECT_EQ(99.0, out[9]) << "wrote past the payload";
            }
    }
}

TEST(DecodePacket, PayloadAcrossThreeBuffersInOrder) {
    PacketPool pool(16, 4);
    // Multiples of 256 scaled by 1/256 give back the sample's index exactly, so a piece read out
    // of order or twice shows at once.
    std::vector<uint32_t> samples;
    for (uint32_t i = 0; i < 21; ++i)
        samples.push_back(i * 256);
    const std::vector<uint32_t> host = PacketWords(1, 0, 1, samples, 0, true);  // 4 + 21 + trailer
    // Each split adds up to 26 words. The first cuts inside the four-word prefix, so its first
    // buffer holds no samples; the second gives payload runs of 2, 13 and 6; the last leaves the
    // trailer alone in its buffer.
    const std::vector<std::vector<uint32_t>> splits = {{3, 16, 7}, {6, 13, 7}, {10, 15, 1}};
    for (std::size_t s = 0; s < splits.size(); ++s) {
        SCOPED_TRACE("split " + std::to_string(s));
        VRTDataPacketPtr packet(new VRTDataPacket(Split(pool, host, splits[s]), 0, false));
        ASSERT_EQ(21U, packet->payload_length());
        for (std::size_t offset = 0; offset < 2; ++offset) {
            std::vector<double> storage(32, -1.0);
            double* out = Aligned(storage, offset);
            // The room is exactly the 21 samples, so counting the trailer as payload would make
            // the call fail.
            ASSERT_EQ(out + 21, DecodePacket(out, 21, *packet, 1.0 / 256));
            for (uint32_t i = 0; i < 21; ++i)
                EXPECT_EQ(double(i), out[i]) << "sample " << i;
            EXPECT_EQ(-1.0, out[21]) << "the trailer is not a sample";
        }
    }
}

// Three outcomes must stay distinct: a null result for too little room or a context-only packet,
// the unchanged output pointer for classes that hold no samples, and an exception for a class that
// cannot be decoded.
TEST(DecodePacket, RoomTypesAndClasses) {
    std::vector<double> out(8, 0.0);
    VRTDataPacketPtr ifData(new VRTDataPacket(Descriptor(IfData(0, {1, 2, 3})), 0, false));
    EXPECT_EQ(nullptr, DecodePacket(out.data(), 2, *ifData, 1.0)) << "too little room";
    EXPECT_EQ(out.data() + 3, DecodePacket(out.data(), 3, *ifData, 1.0));

    for (uint32_t packetClass : {4U, 5U, 7U, 8U}) {
        VRTDataPacketPtr noSamples(new VRTDataPacket(Descriptor(PacketWords(3, 0, packetClass, {1, 2})), 0, false));
        EXPECT_EQ(out.data(), DecodePacket(out.data(), 8, *noSamples, 1.0)) << "class " << packetClass;
    }
    // The context-only constructor takes the list by non-const reference, so it needs a named list
    // even when there is nothing to hand over.
    VRTContextList none;
    VRTDataPacketPtr contextOnly(new VRTDataPacket(Descriptor(IfContext(0, 1U << 3)), none, 0));
    EXPECT_EQ(nullptr, DecodePacket(out.data(), 8, *contextOnly, 1.0));

    // The class must suit the packet type: class 2 is a context class under IF data here, and
    // class 10 holds tach pairs, which DecodeTachPacket reads instead.
    const std::vector<std::vector<uint32_t>> unknown = {PacketWords(1, 0, 2, {1}), PacketWords(3, 0, 10, {1, 2}),
                                                        PacketWords(3, 0, 6, {1})};
    for (std::size_t i = 0; i < unknown.size(); ++i) {
        SCOPED_TRACE("unknown class row " + std::to_string(i));
        VRTDataPacketPtr packet(new VRTDataPacket(Descriptor(unknown[i]), 0, false));
        try {
            DecodePacket(out.data(), 8, *packet, 1.0);
            FAIL() << "decoded";
        } catch (const HalqPacketDecodeException& e) {
            EXPECT_EQ(kNewerRevision, e.code);
            EXPECT_EQ("VRT Packet Format", e.message);
        }
    }
}

TEST(DecodePacket, WordsMissingUnderTheSizeNeverReachTheDecoder) {
    std::vector<uint32_t> host = IfData(0, {1, 2, 3, 4});
    // Replaces only the size in the low 16 bits. The four prefix words and four samples stay, so
    // four announced words do not exist.
    host[0] = (host[0] & ~0xFFFFU) | 12;  // announces 12 words, 8 given
    try {
        VRTDataPacketPtr packet(new VRTDataPacket(Descriptor(host), 0, false));
        FAIL() << "a packet over words it does not hold was built";
    } catch (const HalqStreamException& e) {
        EXPECT_EQ(kInvalidVrtData, e.code);
        EXPECT_EQ("Packet size is corrupted or invalid", e.message);
    }
}

TEST(DecodeTimestamp, FillsOnlyTheAnnouncedSlots) {
    // Bits 23-22 hold 1 (whole seconds) and bits 21-20 hold 2 (picoseconds). Bit 27 is clear, so
    // the timestamp follows the stream id directly: 77 s, then 0x746A528800 = 500,000,000,000 ps =
    // 0.5 s. The last word is the single sample.
    std::vector<uint32_t> host = {(1U << 28) | (1U << 22) | (2U << 20) | 6, kStream, 77, 0x00000074, 0x6A528800, 5};
    VRTDataPacketPtr packet(new VRTDataPacket(Descriptor(host), 0, false));
    double seconds = -1, fraction = -1;
    EXPECT_EQ(3U, DecodeTimestamp(*packet, seconds, fraction));
    EXPECT_EQ(77.0, seconds);
    EXPECT_DOUBLE_EQ(0.5, fraction);

    VRTDataPacketPtr none(new VRTDataPacket(Descriptor(IfData(0)), 0, false));
    // A packet without timestamp returns 0 and leaves both values as they were, so a caller must
    // set them or look at the result.
    seconds = fraction = -1;
    EXPECT_EQ(0U, DecodeTimestamp(*none, seconds, fraction));
    EXPECT_EQ(-1.0, seconds);
    EXPECT_EQ(-1.0, fraction);
}

TEST(DecodeTachPacket, PairsOfCountAndNanoseconds) {
    // The vectors start with an entry each to show that decoding appends and does not overwrite.
    std::vector<double> counts = {1.0}, times = {2.0};
    // Two pairs of edge count and nanoseconds: 5 at 0.25 s and 6 at 0.5 s.
    VRTDataPacketPtr tach(new VRTDataPacket(Descriptor(PacketWords(3, 0, 10, {5, 250000000, 6, 500000000})), 0, false));
    EXPECT_EQ(2U, DecodeTachPacket(counts, times, *tach));
    EXPECT_EQ((std::vector<double>{1.0, 5.0, 6.0}), counts);
    ASSERT_EQ(3U, times.size());
    EXPECT_DOUBLE_EQ(0.25, times[1]);
    EXPECT_DOUBLE_EQ(0.5, times[2]);

    VRTDataPacketPtr ifData(new VRTDataPacket(Descriptor(IfData(0)), 0, false));
    // A packet that is not extension data gives no edges and no error. Extension data of another
    // class throws, as checked next.
    EXPECT_EQ(0U, DecodeTachPacket(counts, times, *ifData));

    VRTDataPacketPtr wrongClass(new VRTDataPacket(Descriptor(PacketWords(3, 0, 4, {1, 2})), 0, false));
    EXPECT_THROW(DecodeTachPacket(counts, times, *wrongClass), HalqPacketDecodeException);

    // An empty payload and an odd number of words both fail, since edges come in pairs of words.
    const std::vector<std::vector<uint32_t>> bad = {PacketWords(3, 0, 10, {}), PacketWords(3, 0, 10, {1, 2, 3})};
    for (std::size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE("bad row " + std::to_string(i));
        VRTDataPacketPtr packet(new VRTDataPacket(Descriptor(bad[i]), 0, false));
        try {
            DecodeTachPacket(counts, times, *packet);
            FAIL() << "decoded";
        } catch (const HalqStreamException& e) {
            EXPECT_EQ(kInvalidVrtData, e.code);
            EXPECT_EQ("Failed to unpack data", e.message);
        }
    }
    // One entry from the start plus two from the good packet. The packet of three words appended
    // nothing, although its first pair was complete.
    EXPECT_EQ(3U, counts.size()) << "a failed packet appends nothing";
}

// The limit itself still counts as cached: output that exactly fills the last-level cache takes
// ordinary stores, and one sample more switches over. The 16384 samples, 128 KiB, assume a cache
// at least that large.
TEST(ConvertSamples, NonTemporalStoresOnlyForOutputBeyondTheLastLevelCache) {
    const std::size_t cacheSamples = LastLevelCacheBytes() / sizeof(double);
    EXPECT_EQ(SampleStores::Cached, StoresForRemainingOutput(0));
    EXPECT_EQ(SampleStores::Cached, StoresForRemainingOutput(16384));
    EXPECT_EQ(SampleStores::Cached, StoresForRemainingOutput(cacheSamples));
    EXPECT_EQ(SampleStores::NonTemporal, StoresForRemainingOutput(cacheSamples + 1));
}

// The kernel's cache folders as a processor of each kind lists them: the highest level's size
// counts, whatever the order of the folders, their gaps or units; what cannot be read is passed by.
TEST(ConvertSamples, TheCacheSizeIsTheHighestLevelTheKernelLists) {
    struct Cache {
        int index;
        const char* level;
        const char* size;
    };
    const struct Row {
        const char* name;
        std::vector<Cache> caches;
        std::size_t bytes;
    } rows[] = {
        {"a split L3 (8 MB a complex)", {{0, "1", "32K"}, {1, "1", "64K"}, {2, "2", "512K"}, {3, "3", "8192K"}}, 8u << 20},
        {"the last level listed first, a gap", {{0, "3", "32M"}, {2, "1", "32K"}, {5, "2", "1024K"}}, 32u << 20},
        {"bytes without a unit", {{0, "2", "262144"}}, 262144},
        {"an unreadable size passed by", {{0, "2", "1M"}, {1, "3", "big"}, {2, "3", ""}}, 1u << 20},
        {"no folders", {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string root = "/tmp/halq-cache-test-XXXXXX";
        // mkdtemp writes the unique name over the X's, so it needs the string's own writable
        // buffer.
        ASSERT_NE(nullptr, ::mkdtemp(root.data()));
        // Lays out the folders as the kernel does, one indexN folder per cache with a level and a
        // size file, each ending in a newline.
        for (const Cache& cache : row.caches) {
            const std::string folder = root + "/index" + std::to_string(cache.index);
            std::filesystem::create_directory(folder);
            std::ofstream(folder + "/level") << cache.level << "\n";
            std::ofstream(folder + "/size") << cache.size << "\n";
        }
        // With an unreadable level 3 size, the 1M of level 2 counts. An EXPECT rather than an
        // ASSERT lets the folder be removed after a mismatch too.
        EXPECT_EQ(row.bytes, ListedCacheBytes(root));
        std::filesystem::remove_all(root);
    }
    // A root that does not exist counts like one without cache folders.
    EXPECT_EQ(0u, ListedCacheBytes("/nonexistent/cache"));
}

TEST(ConvertSamples, MatchesWordByWordConversionForEveryAlignment) {
    // The highest word read is 3 + 20 = 23, well inside the 40.
    std::vector<uint32_t> wire(40);
    // The words differ from each other, so a misplaced one shows. Their top bit is set, which
    // makes them negative both as integers and as floats.
    for (std::size_t i = 0; i < wire.size(); ++i)
        wire[i] = WordFromBigEndian(static_cast<uint32_t>(i * 0x01010101U + 0x80000001U));
    // Counts past two 8-sample steps and destination offsets past 32 bytes reach every prologue,
    // block and tail of both store kinds; kind 2 is the default.
    for (int kind = 0; kind < 3; ++kind)
    for (std::size_t start = 0; start < 4; ++start)
        for (std::size_t count = 0; count < 21; ++count)
            for (std::size_t offset = 0; offset < 4; ++offset) {
                SCOPED_TRACE("kind " + std::to_string(kind) + " start " + std::to_string(start) + " count " +
                             std::to_string(count) + " offset " + std::to_string(offset));
                std::vector<double> a(32, 7.0), b(32, 7.0);
                // At most one double is skipped, then come up to 3 of offset, 20 samples and the
                // guard: 25 of the 32 slots.
                double* ia = Aligned(a, offset);
                double* fb = Aligned(b, offset);
                // Shifts the source by whole words, so its alignment varies apart from the
                // destination's.
                const uint32_t* first = wire.data() + start;
                const SampleStores stores = kind == 0 ? SampleStores::Cached : SampleStores::NonTemporal;
                // Halving a 32-bit integer is exact in a double, so the results can be compared
                // for equality.
                ASSERT_EQ(ia + count, kind == 2 ? ConvertInt32Samples(ia, first, first + count, 0.5)
                                                : ConvertInt32Samples(ia, first, first + count, 0.5, stores));
                ASSERT_EQ(fb + count, kind == 2 ? ConvertFloat32Samples(fb, first, first + count)
                                                : ConvertFloat32Samples(fb, first, first + count, stores));
                for (std::size_t i = 0; i < count; ++i) {
                    // The reference value is worked out one word at a time, apart from the block
                    // code under test.
                    const uint32_t host = WordFromBigEndian(first[i]);
                    float f;
                    std::memcpy(&f, &host, sizeof f);
                    EXPECT_EQ(static_cast<int32_t>(host) * 0.5, ia[i]);
                    // A NaN is not equal even to itself, so it is checked by kind and not by
                    // value.
                    if (std::isnan(f))
                        EXPECT_TRUE(std::isnan(fb[i]));
                    else
                        EXPECT_EQ(static_cast<double>(f), fb[i]);
                }
                // With a count of 0 this is the first slot, so an empty input must write nothing
                // at all.
                EXPECT_EQ(7.0, ia[count]);
                EXPECT_EQ(7.0, fb[count]);
            }
}

// --- DDS sample messages ---

MultiSampleParameterDataPYX DataEntry(uint32_t id, DataType type, std::vector<uint32_t> words, int64_t seconds = 0,
                                      uint32_t ns = 0) {
    MultiSampleParameterDataPYX entry;
    entry.parameterID = id;
    entry.dataType = type;
    // The payload holds the sample words alone, without a VRT prefix; id, type and time travel in
    // the entry's own fields.
    entry.payload = ToOctets(words);
    entry.time.seconds = seconds;
    entry.time.nanoseconds = ns;
    return entry;
}

VrtContextData ContextEntry(uint32_t id, std::vector<uint32_t> host) {
    VrtContextData entry;
    entry.parameterID = id;
    // Here the payload is a whole VRT packet, prefix included. The id is given apart from the
    // stream id inside the packet, so a test must keep the two in step.
    entry.payload = ToOctets(host);
    return entry;
}

TEST(AssembleDdsRecords, ConvertsEntriesInStreamIdOrder) {
    MultiSampleParameterDataArray message;
    // Listed out of order on purpose. Records come out as CH1, CH2, CH3 and then DIO, whose id has
    // the top bit set.
    message.dataArray = {
        DataEntry(0x00010202, DataType::EuReal32, {FloatBits(2.5f)}, 11, 500000000),
        DataEntry(0x00010201, DataType::EuFixedInt32, {0x00000100, 0xFFFFFFFF}, 10, 250000000),
        DataEntry(0x00010201, DataType::RawInt32, {1, 2, 3}),  // repeated stream: the first wins
        DataEntry(0x80010200, DataType::EuFixedInt32, {7}, 12),
        DataEntry(0x00010203, DataType::RawInt32, {0x10}, 13),
    };
    // 1 + 2 + 3 + 1 + 1. The repeated stream is counted although it is not written, so the total
    // is room enough, not the number of samples to come.
    EXPECT_EQ(8U, TotalPayloadWords(message));

    std::vector<double> samples(10, -9.0), seconds(6, -9.0), fractions(6, -9.0);
    std::vector<std::string> names = {"first"};
    // Both indexes start at 1 to show that output goes on from where the caller stands; slot 0
    // keeps its -9.
    std::size_t sampleIndex = 1, recordIndex = 1;
    std::string recordText, contextOnlyText;
    const std::size_t written = AssembleDdsRecords(message, samples.data(), sampleIndex, names, seconds.data(),
                                                   fractions.data(), recordIndex, recordText, contextOnlyText, false);
    // The text is a comma-separated run of elements without brackets, so it is wrapped into an
    // array before parsing; an empty text then gives an empty array.
    json_t* records = json_loads(("[" + recordText + "]").c_str(), 0, nullptr);
    json_t* contextOnly = json_loads(("[" + contextOnlyText + "]").c_str(), 0, nullptr);
    EXPECT_EQ(5U, written);
    // 1 plus the 5 samples written; the record index likewise moves from 1 to 5 for the four
    // streams.
    EXPECT_EQ(6U, sampleIndex);
    EXPECT_EQ(5U, recordIndex);
    EXPECT_EQ((std::vector<std::string>{"first", "102!CH1", "102!CH2", "102!CH3", "102!DIO"}), names);
    // The fixed-point counts 256 and -1 are scaled by 2^-24, the float keeps its 2.5 and the raw
    // 0x10 becomes 16. The DIO entry is typed as fixed-point but stays 7, since its samples are
    // bit states.
    EXPECT_EQ((std::vector<double>{-9.0, std::ldexp(1.0, -16), -std::ldexp(1.0, -24), 2.5, 16.0, 7.0, -9.0, -9.0, -9.0,
                                   -9.0}),
              samples);
    EXPECT_EQ((std::vector<double>{-9.0, 10.0, 11.0, 13.0, 12.0, -9.0}), seconds);
    EXPECT_DOUBLE_EQ(0.25, fractions[1]);
    EXPECT_DOUBLE_EQ(0.5, fractions[2]);
    // A stream without contexts still has its element here, so the array lines up with the names
    // and times.
    EXPECT_EQ(4U, json_array_size(records));
    EXPECT_EQ(0U, json_array_size(contextOnly));
    json_decref(records);
    json_decref(contextOnly);
}

TEST(AssembleDdsRecords, RawFlagKeepsCountsAndContextsGoToTheirStreams) {
    MultiSampleParameterDataArray message;
    message.dataArray = {DataEntry(0x00010201, DataType::Octet, {0x00000100})};
    // Over-range count 3 for the stream with data; a FIFO overflow of a stream without data.
    message.ifContextArray = {ContextEntry(0x00010201, PacketWords(4, 0, 2, {1U << 22, 3}, 0, false, 0x00010201)),
                              ContextEntry(0x00010205, PacketWords(4, 0, 2, {1U << 16, 1U << 3}, 0, false, 0x00010205))};
    std::vector<double> samples(1), seconds(1), fractions(1);
    std::vector<std::string> names;
    std::size_t sampleIndex = 0, recordIndex = 0;
    std::string recordText, contextOnlyText;
    // The last argument asks for raw counts, so the word 0x100 comes out as 256.
    AssembleDdsRecords(message, samples.data(), sampleIndex, names, seconds.data(), fractions.data(), recordIndex,
                       recordText, contextOnlyText, true);
    json_t* records = json_loads(("[" + recordText + "]").c_str(), 0, nullptr);
    json_t* contextOnly = json_loads(("[" + contextOnlyText + "]").c_str(), 0, nullptr);
    EXPECT_EQ(256.0, samples[0]);

    char* text = json_dumps(records, JSON_PRESERVE_ORDER);
    ASSERT_NE(nullptr, text);
    // The search text includes the space after the colon that json_dumps writes by default.
    EXPECT_NE(nullptr, std::strstr(text, "\"Over-Range Count\": 3")) << text;
    EXPECT_EQ(nullptr, std::strstr(text, "Fifo Overflow")) << text;
    // json_dumps allocates the string and leaves it to the caller to free.
    std::free(text);
    ASSERT_EQ(1U, json_array_size(contextOnly));
    // json_array_get lends its element without a new reference, so the element must not be
    // released and is used before the array goes.
    json_t* orphan = json_array_get(contextOnly, 0);
    ASSERT_TRUE(json_is_array(orphan)) << "merged like a context-only packet's description";
    text = json_dumps(orphan, JSON_PRESERVE_ORDER);
    EXPECT_NE(nullptr, std::strstr(text, "Fifo Overflow")) << text;
    std::free(text);
    json_decref(records);
    json_decref(contextOnly);
}

}  // namespace

namespace {

TEST(AssembleDdsRecords, MalformedContextFailsBeforeAnyOutput) {
    MultiSampleParameterDataArray message;
    message.dataArray = {DataEntry(0x00010201, DataType::Octet, {1, 2})};
    // Announces a bandwidth field that the 16 octets cannot hold.
    message.extContextArray = {ContextEntry(0x00010201, {(4U << 28) | 6, 0x00010201, 1U << 29, 0})};
    std::vector<double> samples(2, -1.0), seconds(1, -1.0), fractions(1, -1.0);
    std::vector<std::string> names;
    std::size_t sampleIndex = 0, recordIndex = 0;
    std::string recordText, contextOnlyText;
    // The data entry is sound by itself. Contexts must therefore be decoded before samples are
    // converted, or the failure would leave half a message in the caller's buffers.
    EXPECT_THROW(AssembleDdsRecords(message, samples.data(), sampleIndex, names, seconds.data(), fractions.data(),
                                    recordIndex, recordText, contextOnlyText, false),
                 HalqStreamException);
    json_t* records = json_loads(("[" + recordText + "]").c_str(), 0, nullptr);
    json_t* contextOnly = json_loads(("[" + contextOnlyText + "]").c_str(), 0, nullptr);
    // Indexes, names and samples are as the caller left them, so nothing needs undoing after the
    // exception.
    EXPECT_EQ(0U, sampleIndex);
    EXPECT_EQ(0U, recordIndex);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(-1.0, samples[0]);
    EXPECT_EQ(0U, json_array_size(records));
    json_decref(records);
    json_decref(contextOnly);
}

}  // namespace
