/*
 * Checks how a packet pool hands out fixed-size buffers in round-robin order, and how packet
 * descriptors read packets laid over such buffers. The pool tests keep buffers active through
 * sub-packet lists or descriptors, then compare counts and base addresses to see which buffer
 * comes next, when the pool grows and what a limit or a trim changes. The descriptor tests build
 * packets in host order, store them big-endian and read them back through the descriptor. No pool
 * is shared between tests, but within one the order of calls matters, because a hand-out moves the
 * round robin on for the next.
 */
#include "libvrt/PacketPool.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libvrt/PacketDescriptor.h"
#include "transport/HalqStreamException.h"

namespace {

// The literal has its top bit set and so is unsigned; the cast gives the signed value that the
// tests compare with the exception's code.
constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x80047056U);

// FAIL returns from this helper only, so a caller goes on with its remaining checks after a
// failure here. An exception of another type passes through to the test framework.
void ExpectOutOfMemory(PacketPool& pool) {
    try {
        pool.nextBuffer();
        FAIL() << "the pool handed out a buffer";
    } catch (const HalqStreamException& e) {
        EXPECT_EQ(kOutOfMemory, e.code);
        EXPECT_EQ("Could not allocate necessary memory.", e.message);
    }
}

// A piece of a buffer, as the splitter makes them, keeping the buffer active.
SubPacketListPtr Hold(const PacketBufferHandlePtr& handle, uint32_t words = 1) {
    SubPacketListPtr parts = MakeSubPacketList();
    // The handle in the list is what keeps the buffer active, so the default range of one word is
    // enough for tests that never read it.
    parts->emplace_back(handle, handle->wordBase(), words);
    return parts;
}

// Writes `host` words big-endian into consecutive pool buffers, cutting after each length in
// `pieces`, and returns the descriptor over the pieces.
PacketDescriptorPtr SplitIntoBuffers(PacketPool& pool, const std::vector<uint32_t>& host,
                                     const std::vector<uint32_t>& pieces) {
    SubPacketListPtr parts = MakeSubPacketList();
    std::size_t at = 0;
    // The lengths must add up to the size of `host`, and none may exceed the pool's buffer length.
    // With 16-word buffers and pieces {3, 4, 3}, the first piece fills words 13 to 15 of its
    // buffer and the others start at word 0 of theirs. The list holds each handle, so a later
    // hand-out in this loop cannot give the same buffer again.
    for (uint32_t length : pieces) {
        PacketBufferHandlePtr handle = pool.nextBuffer();
        // Place the piece at the end of the buffer where it ends a read, at the start otherwise.
        uint32_t* base = parts->empty() ? handle->wordBase() + handle->wordLength() - length : handle->wordBase();
        for (uint32_t i = 0; i < length; ++i)
            base[i] = WordFromBigEndian(host[at + i]);
        parts->emplace_back(handle, base, length);
        at += length;
    }
    return PacketDescriptorPtr(new PacketDescriptor(parts));
}

// Needs a size of at least 2, as the header and stream id are written unconditionally, and one
// that fits the header's 16-bit size field. Later words carry their own index: word 5 holds 1005,
// so a misplaced word shows up in a comparison.
std::vector<uint32_t> CountingPacket(uint32_t size) {
    std::vector<uint32_t> host(size);
    host[0] = (1U << 28) | size;  // IF data, no class id, no timestamps
    host[1] = 0x00010203;
    for (uint32_t i = 2; i < size; ++i)
        host[i] = 1000 + i;
    return host;
}

TEST(PacketPool, GrowsBy128WhenEveryBufferIsHeld) {
    PacketPool pool(16, 3);
    ASSERT_EQ(3U, pool.bufferCount());
    std::vector<SubPacketListPtr> queued;
    std::vector<uint32_t*> bases;
    for (int i = 0; i < 3; ++i) {
        PacketBufferHandlePtr handle = pool.nextBuffer();
        bases.push_back(handle->wordBase());
        queued.push_back(Hold(handle));
    }
    EXPECT_EQ(3U, pool.bufferCount()) << "no growth while free buffers remain";
    // All three buffers are active, so this call adds a step of 128: 3 + 128 = 131 buffers, in a
    // second region.
    PacketBufferHandlePtr fresh = pool.nextBuffer();
    EXPECT_EQ(131U, pool.bufferCount());
    EXPECT_EQ(2U, pool.regionCount());
    for (uint32_t* base : bases)
        EXPECT_NE(base, fresh->wordBase()) << "an active buffer was handed out";
    EXPECT_EQ(0U, reinterpret_cast<uintptr_t>(fresh->wordBase()) % 16);
}

TEST(PacketPool, ReleasedBufferIsReusedWithoutGrowth) {
    PacketPool pool(16, 2);
    PacketBufferHandlePtr first = pool.nextBuffer();
    uint32_t* firstBase = first->wordBase();
    PacketDescriptorPtr descriptor = SplitIntoBuffers(pool, CountingPacket(4), {4});
    SubPacketListPtr held = Hold(first);
    // Dropping the local handle releases nothing yet, since `held` still refers to the same
    // buffer; both buffers stay active until the list goes.
    first.reset();
    EXPECT_EQ(2U, pool.activeBufferCount());
    held.reset();
    EXPECT_EQ(1U, pool.activeBufferCount()) << "the descriptor still holds the second buffer";
    descriptor.reset();
    EXPECT_EQ(0U, pool.activeBufferCount());
    // Both buffers have been handed out once, so the round robin has wrapped and its next
    // candidate is the first one, now free.
    EXPECT_EQ(firstBase, pool.nextBuffer()->wordBase()) << "round robin starts over at the released buffer";
    EXPECT_EQ(2U, pool.bufferCount());
}

TEST(PacketPool, LimitCutsGrowthAndThenFails) {
    struct Row {
        std::size_t initial, limit;
        // In the second row the step of 128 is cut to 97, which takes 3 buffers exactly to the
        // limit of 100.
        std::size_t expectAfterGrowth;  // 0: the growth fails
    };
    const Row rows[] = {
        {3, 0, 131},  // no limit
        {3, 100, 100},
        {3, 3, 0},  // at the limit and the next buffer active
        {4, 3, 0},  // already beyond the limit
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        PacketPool pool(8, rows[i].initial);
        // The limit is set after construction, which is how the last row can start with 4 buffers
        // under a limit of 3.
        pool.setLimit(rows[i].limit);
        std::vector<SubPacketListPtr> queued;
        for (std::size_t b = 0; b < rows[i].initial; ++b)
            queued.push_back(Hold(pool.nextBuffer()));
        if (rows[i].expectAfterGrowth == 0) {
            ExpectOutOfMemory(pool);
            // A failed growth must leave the pool at its former size.
            EXPECT_EQ(rows[i].initial, pool.bufferCount());
        } else {
            EXPECT_NO_THROW(pool.nextBuffer());
            EXPECT_EQ(rows[i].expectAfterGrowth, pool.bufferCount());
        }
    }
}

TEST(PacketPool, ZeroSizedBuffersCannotBeAllocated) {
    try {
        // The constructor itself has to throw, because it allocates the initial buffers.
        PacketPool pool(0, 4);
        FAIL() << "made a pool of empty buffers";
    } catch (const HalqStreamException& e) {
        EXPECT_EQ(kOutOfMemory, e.code);
    }
}

TEST(PacketPool, TrimKeepsTheFirstStepAndFreesTheRestWhenUnused) {
    PacketPool pool(512, 384);
    PacketBufferHandlePtr first = pool.nextBuffer();
    uint32_t* firstBase = first->wordBase();
    std::vector<SubPacketListPtr> queued = {Hold(first)};
    // From here only `queued` keeps the first buffer active, so clearing the list later is enough
    // to free it for the final hand-out.
    first.reset();
    for (int i = 1; i < 384; ++i)
        queued.push_back(Hold(pool.nextBuffer()));
    // A packet in the second growth step that outlives the trim.
    PacketDescriptorPtr late = SplitIntoBuffers(pool, CountingPacket(6), {6});
    // The loop used up the initial 384 buffers, so the late packet's buffer came from a growth
    // step: 384 + 128 = 512.
    ASSERT_EQ(512U, pool.bufferCount());

    pool.trim();
    EXPECT_EQ(384U, pool.bufferCount());
    EXPECT_EQ(1U, pool.regionCount());
    EXPECT_EQ(1005U, late->wordAt(5)) << "words of a trimmed step stay readable while a packet holds them";
    late.reset();
    // Without this release the first buffer would still be active when the round robin returns to
    // it.
    queued.clear();
    EXPECT_EQ(firstBase, pool.nextBuffer()->wordBase()) << "the round robin restarts at the first buffer";
}

// The buffers of one receive come in the order single hand-outs would give them, stop before an
// active buffer or at the pool's end without growing it, and those left unfilled come again next;
// after anything else moved the round robin nothing goes back, so no buffer is handed out twice.
TEST(PacketPool, BuffersOfOneReceiveFollowTheRoundRobin) {
    PacketPool pool(16, 8);
    std::vector<uint32_t*> order;
    SubPacketListPtr holdThree;
    // Going once through all 8 buffers records their order and brings the round robin back to the
    // start, with only the buffer at index 3 still active.
    for (int i = 0; i < 8; ++i) {
        PacketBufferHandlePtr handle = pool.nextBuffer();
        order.push_back(handle->wordBase());
        if (i == 3)
            holdThree = Hold(handle);
    }
    // Reads just the first `n` entries, as those beyond the count of the latest receive are not
    // part of its result.
    const auto bases = [](const PacketBufferHandlePtr* handles, std::size_t n) {
        std::vector<uint32_t*> out;
        for (std::size_t i = 0; i < n; ++i)
            out.push_back(handles[i]->wordBase());
        return out;
    };
    PacketBufferHandlePtr got[16];

    std::size_t n = pool.nextBuffers(8, got);
    EXPECT_EQ(bases(got, n), (std::vector<uint32_t*>{order[0], order[1], order[2]})) << "stops before the active buffer";
    // Two went unfilled: they come first in the next receive.
    pool.returnBuffers(2);
    n = pool.nextBuffers(2, got);
    EXPECT_EQ(bases(got, n), (std::vector<uint32_t*>{order[1], order[2]}));
    EXPECT_EQ(8U, pool.bufferCount()) << "the hand-outs after the first do not grow the pool";
    // The next candidate is the active buffer at index 3. Only the first hand-out of a receive may
    // grow the pool, so it adds 128 buffers to the 8, and the whole receive is then served from
    // the new step.
    n = pool.nextBuffers(8, got);
    ASSERT_EQ(8U, n) << "the active buffer grows a fresh step of free buffers";
    EXPECT_EQ(136U, pool.bufferCount());
    for (uint32_t* base : order)
        EXPECT_NE(base, got[0]->wordBase());

    // A single hand-out or a trim after the receive: the return does nothing.
    for (const bool trim : {false, true}) {
        SCOPED_TRACE(trim ? "trim" : "nextBuffer");
        n = pool.nextBuffers(4, got);
        ASSERT_EQ(4U, n);
        const std::vector<uint32_t*> taken = bases(got, n);
        PacketBufferHandlePtr single;
        if (trim)
            pool.trim();
        else
            single = pool.nextBuffer();
        pool.returnBuffers(3);
        const PacketBufferHandlePtr following = pool.nextBuffer();
        if (trim) {
            EXPECT_EQ(order[0], following->wordBase()) << "after a trim the round robin starts at the first";
        } else {
            EXPECT_NE(following->wordBase(), single->wordBase());
            for (uint32_t* base : taken)
                EXPECT_NE(base, following->wordBase()) << "a buffer of the receive came again";
        }
    }
    // A receive ends at the pool's end; the next one starts at the first buffer.
    holdThree.reset();
    // The trim case's last hand-out took index 0, so this receive starts at index 1 and yields 7
    // buffers, not the 16 asked for, because it does not wrap.
    n = pool.nextBuffers(16, got);
    EXPECT_EQ(bases(got, n), std::vector<uint32_t*>(order.begin() + 1, order.end()));
    n = pool.nextBuffers(1, got);
    EXPECT_EQ(bases(got, n), std::vector<uint32_t*>{order[0]});
}

TEST(PacketDescriptor, WordsOfAPacketSplitOverBuffers) {
    const std::vector<uint32_t> host = CountingPacket(10);
    // Splits such as {1, 9} put the header and the stream id in different buffers, so parsing has
    // to cross a boundary too.
    const std::vector<std::vector<uint32_t>> splits = {{10}, {1, 9}, {9, 1}, {3, 4, 3}, {2, 2, 2, 2, 2}};
    for (std::size_t s = 0; s < splits.size(); ++s) {
        SCOPED_TRACE("split " + std::to_string(s));
        PacketPool pool(16, 8);
        PacketDescriptorPtr descriptor = SplitIntoBuffers(pool, host, splits[s]);
        EXPECT_EQ(10U, descriptor->packetSize());
        EXPECT_EQ(0x00010203U, descriptor->streamId);
        for (uint32_t i = 0; i < 10; ++i)
            EXPECT_EQ(host[i], descriptor->wordAt(i)) << "word " << i;
        try {
            descriptor->wordAt(10);
            FAIL() << "read past the packet";
        } catch (const HalqStreamException& e) {
            EXPECT_EQ(static_cast<int32_t>(0x80044000U), e.code);
            EXPECT_EQ("Packet Index out of Range", e.message);
        }
        // The iterator walks the runs in order from any start.
        for (uint32_t start = 0; start <= 10; ++start) {
            std::vector<uint32_t> seen;
            PacketDescriptor::WordIterator it = descriptor->seek(start);
            while (!it.atEnd()) {
                // The iterator exposes the stored big-endian words, unlike `wordAt`, which returns
                // them in host order.
                for (const uint32_t* w = it.current; w != it.end; ++w)
                    seen.push_back(WordFromBigEndian(*w));
                descriptor->nextSegment(it);
            }
            EXPECT_EQ(std::vector<uint32_t>(host.begin() + start, host.end()), seen) << "from " << start;
        }
    }
}

TEST(PacketDescriptor, ContiguousAndListFormsParseAlike) {
    struct Row {
        uint32_t header;
        std::vector<uint32_t> rest;
        // Null means the packet must parse; otherwise this is the exact message expected.
        const char* error;
    };
    // The first row's prefix is header 1, stream id 1, class id 2, integer seconds 1 and
    // fractional seconds 2, or 7 words, leaving one of payload. The third and fourth rows state a
    // size of 3, but their flags call for a prefix of 4.
    const Row rows[] = {
        {(4U << 28) | (1U << 27) | (1U << 22) | (2U << 20) | 8, {7, 0x123456, 0x00020002, 100, 0, 5, 0}, nullptr},
        {(1U << 28) | 1, {}, "Not enough bytes given"},
        {(1U << 28) | (1U << 27) | 3, {7, 1}, "Packet size is corrupted or invalid"},
        {(1U << 28) | (3U << 20) | 3, {7, 1}, "Packet size is corrupted or invalid"},
        // A size beyond the words held.
        {(1U << 28) | 5, {7, 1}, "Packet size is corrupted or invalid"},
        {(4U << 28) | (1U << 27) | (1U << 22) | (2U << 20) | 9, {7, 0x123456, 0x00020002, 100, 0, 5, 0},
         "Packet size is corrupted or invalid"},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        std::vector<uint32_t> host = {rows[i].header};
        host.insert(host.end(), rows[i].rest.begin(), rows[i].rest.end());
        std::vector<uint32_t> wire(host.size());
        for (std::size_t w = 0; w < host.size(); ++w)
            wire[w] = WordFromBigEndian(host[w]);
        PacketPool pool(16, 4);
        // Both forms get the same words, the list as a single piece, so a differing result can
        // only come from how the descriptor was constructed.
        for (int form = 0; form < 2; ++form) {
            SCOPED_TRACE(form == 0 ? "contiguous" : "list");
            try {
                PacketDescriptorPtr d = form == 0 ? PacketDescriptorPtr(new PacketDescriptor(wire.data(), wire.size()))
                                                  : SplitIntoBuffers(pool, host, {uint32_t(host.size())});
                ASSERT_EQ(nullptr, rows[i].error) << "parsed";
                EXPECT_EQ(7U, d->streamId);
                EXPECT_EQ(0x123456U, d->classId1);
                EXPECT_EQ(2U, d->packetClassCode());
                EXPECT_EQ(2U, d->informationClassCode());
                EXPECT_EQ(100U, d->integerSeconds);
                EXPECT_EQ(0U, d->fractionalHigh);
                EXPECT_EQ(5U, d->fractionalLow);
                EXPECT_EQ(7U, d->prefixLength());
            } catch (const HalqStreamException& e) {
                // Ends the test when a valid row throws, before its null `error` could be compared
                // with the message.
                ASSERT_NE(nullptr, rows[i].error) << e.message;
                EXPECT_EQ(static_cast<int32_t>(0x8004400EU), e.code);
                EXPECT_EQ(rows[i].error, e.message);
            }
        }
    }
}

}  // namespace
