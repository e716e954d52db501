#include "common/CardIOManager.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <numeric>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include <boost/thread/thread.hpp>

#include "common/CardEngine.h"
#include "common/OutputPacket.h"
#include "libvrt/PacketPool.h"
#include "transport/ErrorStore.h"
#include "transport/HalqException.h"
#include "vrtgen/GoldenCases.h"

namespace {

using namespace std::chrono_literals;

constexpr int32_t kInvalidVrt = static_cast<int32_t>(0x8004400EU);
constexpr int32_t kNetError = static_cast<int32_t>(0x80044001U);

// Card 102 (chassis 1, slot 2) and two of its streams.
constexpr uint32_t kCard = 102;
constexpr uint32_t kStreamA = 0x00010201;
constexpr uint32_t kStreamB = 0x00010202;
constexpr uint32_t kOtherCardStream = 0x00010301;

// An extension data packet (type 3, no class id, no timestamps, no trailer): routed by the
// records without waiting for a context. Host-order words; Wire() makes them big-endian.
std::vector<uint32_t> ExtDataPacket(uint32_t streamId, uint32_t count, uint32_t payloadWords, uint32_t seed)
{
    std::vector<uint32_t> words{(3U << 28) | ((count & 0xFU) << 16) | (payloadWords + 2), streamId};
    for (uint32_t i = 0; i < payloadWords; ++i)
        words.push_back(seed + i);
    return words;
}

std::vector<uint32_t> Wire(std::vector<uint32_t> words)
{
    for (uint32_t& word : words)
        word = htonl(word);
    return words;
}

std::vector<uint32_t> PacketWords(const PacketDescriptor& descriptor)
{
    std::vector<uint32_t> words;
    for (uint32_t i = 0; i < descriptor.packetSize(); ++i)
        words.push_back(descriptor.wordAt(i));
    return words;
}

std::vector<std::string> ThreadErrors(ErrorStore& errors)
{
    std::vector<std::string> texts;
    for (;;) {
        int32_t code = 0;
        std::string text;
        errors.popError(code, text);
        if (code == 0)
            return texts;
        texts.push_back(std::to_string(code) + " " + text);
    }
}

class PacketizerTest : public ::testing::Test {
protected:
    static constexpr uint32_t kWordsPerBuffer = 32;

    // Copies the next `count` words of `stream` into a fresh pool buffer and splits them.
    void feed(const std::vector<uint32_t>& stream, size_t& position, uint32_t count)
    {
        PacketBufferHandlePtr handle = pool.nextBuffer();
        std::memcpy(handle->wordBase(), stream.data() + position, count * sizeof(uint32_t));
        position += count;
        packetizer.split(handle, count);
    }

    ErrorStore errors;
    std::vector<VRTDataPacketPtr> delivered;
    PacketPool pool{kWordsPerBuffer, 8};
    Packetizer packetizer{kCard, nullptr, [this](const VRTDataPacketPtr& packet) { delivered.push_back(packet); },
                          &errors, std::vector<uint32_t>{kStreamB, kStreamA, kStreamA, kOtherCardStream}};
};

TEST_F(PacketizerTest, RegistersOnlyItsCardsStreamsOnce)
{
    EXPECT_EQ(packetizer.recordCount(), 2U);
    EXPECT_NE(packetizer.record(kStreamA), nullptr);
    EXPECT_NE(packetizer.record(kStreamB), nullptr);
    EXPECT_EQ(packetizer.record(kOtherCardStream), nullptr);
}

TEST_F(PacketizerTest, PacketsCutAtAnyWordBecomeOneDescriptorEach)
{
    // Three packets: 7, 12 and 3 words (22 in all).
    std::vector<uint32_t> packets[] = {ExtDataPacket(kStreamA, 0, 5, 100), ExtDataPacket(kStreamB, 0, 10, 200),
                                       ExtDataPacket(kStreamA, 1, 1, 300)};
    std::vector<uint32_t> stream;
    for (const auto& packet : packets)
        stream.insert(stream.end(), packet.begin(), packet.end());
    const std::vector<uint32_t> wire = Wire(stream);

    struct Case {
        const char* name;
        std::vector<uint32_t> reads;   // words per read, summing to 22
        std::vector<size_t> parts;     // sub-packets of each packet
    };
    const Case cases[] = {
        {"one read", {22}, {1, 1, 1}},
        {"header is the last word of a buffer", {8, 14}, {1, 2, 1}},
        {"second packet over three reads", {9, 4, 9}, {1, 3, 1}},
        {"a read ends exactly at a packet end", {7, 12, 3}, {1, 1, 1}},
        {"one word per read", std::vector<uint32_t>(22, 1), {7, 12, 3}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << c.name);
        delivered.clear();
        size_t position = 0;
        for (const uint32_t count : c.reads)
            feed(wire, position, count);
        ASSERT_EQ(position, wire.size());
        EXPECT_TRUE(packetizer.atPacketStart());
        ASSERT_EQ(delivered.size(), std::size(packets));
        for (size_t p = 0; p < delivered.size(); ++p) {
            SCOPED_TRACE(testing::Message() << "packet " << p);
            const PacketDescriptor& descriptor = delivered[p]->getDescriptor();
            EXPECT_EQ(PacketWords(descriptor), packets[p]);
            ASSERT_FALSE(descriptor.isContiguous());
            EXPECT_EQ(descriptor.subPackets()->size(), c.parts[p]);
            // No copy: every sub-packet points into its own pool buffer.
            for (const SubPacket& part : *descriptor.subPackets()) {
                EXPECT_GE(part.wordBase(), part.handle()->wordBase());
                EXPECT_LE(part.wordBase() + part.wordLength(),
                          part.handle()->wordBase() + part.handle()->wordLength());
            }
        }
    }
    EXPECT_TRUE(ThreadErrors(errors).empty());
}

// A packet longer than the pieces a list holds inline (a 4,096-sample record over 512-word
// buffers: here 263 words over 32-word ones), wherever it starts in its first buffer: every word
// in order, one piece per buffer, and no buffer left in use once the packet is gone.
TEST_F(PacketizerTest, APacketOverManyFullBuffersKeepsAPieceOfEach)
{
    const std::vector<uint32_t> big = ExtDataPacket(kStreamA, 0, 261, 1000);
    struct Case {
        uint32_t offset; // words of a packet of stream B in front of it
        size_t parts;
    };
    const Case cases[] = {{0, 9}, {2, 9}, {31, 10}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": offset " << c.offset);
        std::vector<uint32_t> stream;
        if (c.offset != 0)
            stream = ExtDataPacket(kStreamB, static_cast<uint32_t>(i), c.offset - 2, 1);
        stream.insert(stream.end(), big.begin(), big.end());
        const std::vector<uint32_t> wire = Wire(stream);
        delivered.clear();
        size_t position = 0;
        while (position < wire.size())
            feed(wire, position, std::min<uint32_t>(kWordsPerBuffer, static_cast<uint32_t>(wire.size() - position)));
        ASSERT_FALSE(delivered.empty());
        const PacketDescriptor& descriptor = delivered.back()->getDescriptor();
        EXPECT_EQ(PacketWords(descriptor), big);
        ASSERT_NE(descriptor.subPackets(), nullptr);
        EXPECT_EQ(descriptor.subPackets()->size(), c.parts);
        delivered.clear();
        EXPECT_EQ(pool.activeBufferCount(), 0U);
    }
    EXPECT_TRUE(ThreadErrors(errors).empty());
}

TEST_F(PacketizerTest, ABufferStaysOutOfReuseWhileAPacketUsesIt)
{
    const std::vector<uint32_t> wire = Wire(ExtDataPacket(kStreamA, 0, 8, 1));
    PacketBufferHandlePtr first = pool.nextBuffer();
    std::memcpy(first->wordBase(), wire.data(), 4 * sizeof(uint32_t));
    packetizer.split(first, 4);
    EXPECT_TRUE(first->isActive()); // the half-collected packet holds it
    PacketBufferHandlePtr second = pool.nextBuffer();
    std::memcpy(second->wordBase(), wire.data() + 4, 6 * sizeof(uint32_t));
    packetizer.split(second, 6);
    ASSERT_EQ(delivered.size(), 1U);
    EXPECT_TRUE(first->isActive());
    EXPECT_TRUE(second->isActive());
    delivered.clear();
    EXPECT_FALSE(first->isActive());
    EXPECT_FALSE(second->isActive());
}

TEST_F(PacketizerTest, ASizeBelowTwoFailsAndResetStartsAFreshSplit)
{
    for (const uint32_t size : {0U, 1U}) {
        SCOPED_TRACE(testing::Message() << "size " << size);
        delivered.clear();
        std::vector<uint32_t> stream = ExtDataPacket(kStreamA, 0, 2, 9);
        stream[0] = (stream[0] & ~0xFFFFU) | size;
        const std::vector<uint32_t> bad = Wire(stream);
        size_t position = 0;
        try {
            feed(bad, position, static_cast<uint32_t>(bad.size()));
            ADD_FAILURE() << "no exception";
        } catch (const HalqStreamException& error) {
            EXPECT_EQ(error.code, kInvalidVrt);
            EXPECT_EQ(error.message, "Not enough bytes given");
        }
        packetizer.reset();
        const std::vector<uint32_t> good = Wire(ExtDataPacket(kStreamA, 0, 2, 9));
        position = 0;
        feed(good, position, static_cast<uint32_t>(good.size()));
        ASSERT_EQ(delivered.size(), 1U);
        EXPECT_EQ(delivered[0]->getStreamId(), kStreamA);
    }
}

TEST_F(PacketizerTest, ResetDropsAHalfCollectedPacket)
{
    const std::vector<uint32_t> first = Wire(ExtDataPacket(kStreamA, 0, 8, 1));
    size_t position = 0;
    feed(first, position, 5);
    EXPECT_FALSE(packetizer.atPacketStart());
    packetizer.reset();
    EXPECT_TRUE(packetizer.atPacketStart());
    const std::vector<uint32_t> next = Wire(ExtDataPacket(kStreamB, 0, 3, 50));
    position = 0;
    feed(next, position, static_cast<uint32_t>(next.size()));
    ASSERT_EQ(delivered.size(), 1U);
    EXPECT_EQ(PacketWords(delivered[0]->getDescriptor()), ExtDataPacket(kStreamB, 0, 3, 50));
}

TEST_F(PacketizerTest, UnknownStreamsAreReportedPerPacketAndOthersKeepFlowing)
{
    // A DIO id of this card without a record: printed as a signed number.
    constexpr uint32_t kUnknown = 0x80010205;
    std::vector<uint32_t> stream;
    for (const auto& packet : {ExtDataPacket(kUnknown, 0, 2, 1), ExtDataPacket(kStreamA, 0, 2, 2),
                               ExtDataPacket(kUnknown, 1, 2, 3), ExtDataPacket(kStreamB, 0, 2, 4)})
        stream.insert(stream.end(), packet.begin(), packet.end());
    const std::vector<uint32_t> wire = Wire(stream);
    size_t position = 0;
    feed(wire, position, static_cast<uint32_t>(wire.size()));

    ASSERT_EQ(delivered.size(), 2U);
    EXPECT_EQ(delivered[0]->getStreamId(), kStreamA);
    EXPECT_EQ(delivered[1]->getStreamId(), kStreamB);
    EXPECT_THROW(errors.checkThreadErrors(), Corvane::HalqException);
    const std::vector<std::string> queued = ThreadErrors(errors);
    ASSERT_EQ(queued.size(), 2U);
    for (const std::string& text : queued) {
        EXPECT_NE(text.find(std::to_string(kInvalidVrt)), std::string::npos) << text;
        EXPECT_NE(text.find("Received packet from unknown stream ID " +
                            std::to_string(static_cast<int32_t>(kUnknown))),
                  std::string::npos)
            << text;
    }
}

TEST_F(PacketizerTest, ClearingAndRemovingKeepTheRecordsRoutable)
{
    packetizer.removeStream(0x00010299); // no record: nothing happens
    packetizer.removeStream(kStreamA);
    packetizer.clearStreams();
    EXPECT_EQ(packetizer.recordCount(), 2U);
    const std::vector<uint32_t> wire = Wire(ExtDataPacket(kStreamA, 0, 2, 7));
    size_t position = 0;
    feed(wire, position, static_cast<uint32_t>(wire.size()));
    ASSERT_EQ(delivered.size(), 1U);
    EXPECT_EQ(packetizer.record(kStreamA)->discard.load(), 0);
}

// A receive's packets go on together, after its last buffer is cut: a corrupt size in a later
// buffer still lets the packets cut before it go on, and the failure is the split's own.
TEST_F(PacketizerTest, PacketsCutBeforeAFailureInTheSameReceiveStillGoOn)
{
    std::vector<uint32_t> stream = ExtDataPacket(kStreamA, 0, 3, 1);
    const std::vector<uint32_t> second = ExtDataPacket(kStreamB, 0, 2, 20);
    stream.insert(stream.end(), second.begin(), second.end());
    const std::size_t badAt = stream.size();
    stream.push_back((3U << 28) | 1U); // a header whose size is below 2
    const std::vector<uint32_t> wire = Wire(stream);
    PacketBufferHandlePtr handles[2] = {pool.nextBuffer(), pool.nextBuffer()};
    std::memcpy(handles[0]->wordBase(), wire.data(), 5 * sizeof(uint32_t));
    std::memcpy(handles[1]->wordBase(), wire.data() + 5, (wire.size() - 5) * sizeof(uint32_t));
    const uint32_t words[2] = {5, static_cast<uint32_t>(wire.size() - 5)};
    ASSERT_LT(5U, badAt);
    try {
        packetizer.split(handles, words, 2);
        ADD_FAILURE() << "no exception";
    } catch (const HalqStreamException& error) {
        EXPECT_EQ(error.code, kInvalidVrt);
        EXPECT_EQ(error.message, "Not enough bytes given");
    }
    ASSERT_EQ(delivered.size(), 2U);
    EXPECT_EQ(PacketWords(delivered[0]->getDescriptor()), ExtDataPacket(kStreamA, 0, 3, 1));
    EXPECT_EQ(PacketWords(delivered[1]->getDescriptor()), second);
}

// A caller's clear returns only once the packets of a split under way have gone on: a measurement
// start empties the records before it switches its own streams on, and a packet of the old
// measurement handed on after that would join the new one's records.
TEST_F(PacketizerTest, AClearWaitsForThePacketsOfASplitUnderWay)
{
    const std::pair<const char*, std::function<void(Packetizer&)>> clears[] = {
        {"clearStreams", [](Packetizer& p) { p.clearStreams(); }},
        {"removeStream", [](Packetizer& p) { p.removeStream(kStreamA); }},
    };
    for (std::size_t i = 0; i < std::size(clears); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << clears[i].first);
        std::mutex gate;
        std::condition_variable changed;
        bool inSink = false;
        bool released = false;
        std::size_t handed = 0;
        Packetizer held{kCard, nullptr,
                        [&](const VRTDataPacketPtr&) {
                            std::unique_lock<std::mutex> hold(gate);
                            inSink = true;
                            changed.notify_all();
                            changed.wait(hold, [&] { return released; });
                            ++handed;
                        },
                        &errors, std::vector<uint32_t>{kStreamA}};
        std::vector<uint32_t> stream = ExtDataPacket(kStreamA, 0, 2, 1);
        const std::vector<uint32_t> next = ExtDataPacket(kStreamA, 1, 2, 5);
        stream.insert(stream.end(), next.begin(), next.end());
        const std::vector<uint32_t> wire = Wire(stream);
        PacketBufferHandlePtr handle = pool.nextBuffer();
        std::memcpy(handle->wordBase(), wire.data(), wire.size() * sizeof(uint32_t));

        std::thread card([&] { held.split(handle, static_cast<uint32_t>(wire.size())); });
        {
            std::unique_lock<std::mutex> hold(gate);
            changed.wait(hold, [&] { return inSink; });
        }
        std::atomic<bool> cleared{false};
        std::thread caller([&] {
            clears[i].second(held);
            cleared = true;
        });
        std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(cleared.load()) << "the clear returned while the split was handing its packets on";
        {
            const std::lock_guard<std::mutex> hold(gate);
            released = true;
            changed.notify_all();
        }
        card.join();
        caller.join();
        EXPECT_TRUE(cleared.load());
        EXPECT_EQ(handed, 2U);
    }
}

// ---------------------------------------------------------------------------------------------
// Output packets

TEST(OutputPacket, SampleWordsUseTheSigned24BitFullScale)
{
    struct Case {
        double value;
        uint32_t word;
    };
    const Case cases[] = {
        {1.0, 0x007FFFFF},        {2.5, 0x007FFFFF},   {std::numeric_limits<double>::infinity(), 0x007FFFFF},
        {-1.0, 0xFF800000},       {-7.0, 0xFF800000},  {-std::numeric_limits<double>::infinity(), 0xFF800000},
        {0.5, 0x00400000},        {-0.5, 0xFFC00000},  {0.0, 0},
        {1.0 / 8388608.0, 1},     {0.9 / 8388608.0, 0}, {-0.9 / 8388608.0, 0},
        {std::nan(""), 0},        {0.99999999, 0x007FFFFF}, {-0.99999999, 0xFF800001},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << cases[i].value);
        EXPECT_EQ(OutputSampleWord(cases[i].value), cases[i].word);
    }
    // The packet builder converts several samples at once and the rest one by one; it must give
    // the same words, in network order, whichever lane or the remainder a value falls in. Each
    // row is repeated so that its copies cover every position in a group of eight, and a count
    // of 0 to 7 leading fillers shifts the whole table.
    for (size_t lead = 0; lead < 8; ++lead) {
        std::vector<double> samples(lead, 0.25);
        for (size_t copy = 0; copy < 8; ++copy)
            for (const Case& c : cases)
                samples.push_back(c.value);
        const std::vector<uint32_t> wire = BuildOutputPacket(1, 0, samples);
        ASSERT_EQ(wire.size(), samples.size() + kOutputPacketPrefixWords);
        for (size_t s = 0; s < samples.size(); ++s) {
            const uint32_t expected = s < lead ? 0x00200000U : cases[(s - lead) % std::size(cases)].word;
            ASSERT_EQ(ntohl(wire[kOutputPacketPrefixWords + s]), expected)
                << "lead " << lead << ", sample " << s << ": " << samples[s];
        }
    }
}

TEST(OutputPacket, PrefixCarriesTypeCountSizeStreamAndClass)
{
    const std::vector<uint32_t> wire = BuildOutputPacket(0x00010203, 0x1B, {0.5, -0.5});
    ASSERT_EQ(wire.size(), 6U);
    std::vector<uint32_t> words;
    for (const uint32_t w : wire)
        words.push_back(ntohl(w));
    EXPECT_EQ(words[0] >> 28, 1U);             // IF data with stream id
    EXPECT_EQ((words[0] >> 27) & 1, 1U);       // class id present
    EXPECT_EQ((words[0] >> 16) & 0xF, 0xBU);   // the count's low 4 bits
    EXPECT_EQ(words[0] & 0xFFFF, 6U);
    EXPECT_EQ(words[1], 0x00010203U);
    EXPECT_EQ(words[2], kOutputPacketOui);
    EXPECT_EQ(words[3], 0x00010001U);
    EXPECT_EQ(words[4], 0x00400000U);
    EXPECT_EQ(words[5], 0xFFC00000U);
}

// The rows of the test-support encoder's golden table, whose words its own tests read back.
TEST(OutputPacket, GoldenTableSamplesCodeToTheirWords)
{
    namespace golden = vrtgen::golden;
    std::vector<double> values;
    for (const golden::OutputCase& row : golden::kOutputCases) {
        SCOPED_TRACE(testing::Message() << "value " << row.value);
        EXPECT_EQ(OutputSampleWord(row.value), row.word);
        values.push_back(row.value);
    }
    // The same words in a whole packet, after its four prefix words.
    const std::vector<uint32_t> wire = BuildOutputPacket(0x00010201u, 0, values);
    ASSERT_EQ(wire.size(), kOutputPacketPrefixWords + values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "packet sample " << i);
        EXPECT_EQ(WordFromBigEndian(wire[kOutputPacketPrefixWords + i]), golden::kOutputCases[i].word);
    }
}

// An engine that plays back scripted reads and records the writes.
class FakeEngine : public CardEngine {
public:
    struct Read {
        std::vector<uint32_t> words; // wire order
        bool lose = false;           // throw "connection lost" instead
    };

    void validate() override {}
    void connect() override { connected = true; }
    void disconnect() override { connected = false; }
    void reconnect() override { connected = true; }
    void cancel() override { ++cancels; }
    uint32_t read(uint32_t* buffer, uint32_t capacityWords) override
    {
        std::unique_lock<std::mutex> guard(lock);
        if (reads.empty()) {
            guard.unlock();
            boost::this_thread::sleep_for(boost::chrono::milliseconds(5));
            return 0;
        }
        Read next = std::move(reads.front());
        reads.pop_front();
        if (next.lose) {
            connected = false;
            throw HalqCardIOException(kNetError, "connection lost");
        }
        const auto count = std::min<uint32_t>(capacityWords, static_cast<uint32_t>(next.words.size()));
        std::memcpy(buffer, next.words.data(), count * sizeof(uint32_t));
        return count;
    }
    std::size_t buffersPerRead() const override { return perRead; }
    // A scripted read spread over the buffers in order (each full before the next), as a socket's
    // receive does; words beyond them are dropped.
    std::size_t readBuffers(uint32_t* const* buffers, std::size_t count, uint32_t capacityWords,
                            uint32_t* words) override
    {
        std::vector<uint32_t> all(static_cast<size_t>(count) * capacityWords);
        const uint32_t got = read(all.data(), static_cast<uint32_t>(all.size()));
        std::size_t filled = 0;
        for (uint32_t at = 0; at < got; at += capacityWords, ++filled) {
            words[filled] = std::min(capacityWords, got - at);
            std::memcpy(buffers[filled], all.data() + at, words[filled] * sizeof(uint32_t));
        }
        return filled;
    }
    uint32_t write(const void* bytes, uint32_t lengthBytes, int64_t timeLimitNs, const ExchangeStops*) override
    {
        if (throwOnWrite)
            throw HalqCardIOException(kNetError, "Error writing to socket: 32");
        const auto* words = static_cast<const uint32_t*>(bytes);
        std::vector<uint32_t> packet;
        for (uint32_t i = 0; i < lengthBytes / 4; ++i)
            packet.push_back(ntohl(words[i]));
        writes.push_back(std::move(packet));
        limits.push_back(timeLimitNs);
        if (writesTaken >= 0 && static_cast<int64_t>(writes.size()) > writesTaken)
            return 0;
        return acceptBytes < 0 ? lengthBytes : static_cast<uint32_t>(acceptBytes);
    }
    uint32_t awaitRoom(uint32_t wantBytes, int64_t, const ExchangeStops*) override
    {
        roomAsked.push_back(wantBytes);
        return room < 0 ? wantBytes : std::min(wantBytes, static_cast<uint32_t>(room));
    }
    bool isConnected() const override { return connected; }

    void queue(Read read)
    {
        std::lock_guard<std::mutex> guard(lock);
        reads.push_back(std::move(read));
    }

    std::atomic<bool> connected{true};
    std::atomic<int> cancels{0};
    std::mutex lock;
    std::deque<Read> reads;
    std::vector<std::vector<uint32_t>> writes;
    std::vector<int64_t> limits;
    int64_t acceptBytes = -1; // bytes a write reports, -1 = all
    int64_t writesTaken = -1; // writes recorded before every later one reports 0, -1 = no limit
    bool throwOnWrite = false;
    std::size_t perRead = 1; // buffers a read fills at most
    int64_t room = -1;       // bytes awaitRoom reports at most, -1 = all asked for
    std::vector<uint32_t> roomAsked;
};

class CardIOManagerTest : public ::testing::Test {
protected:
    CardIOManagerTest()
    {
        auto fake = std::make_unique<FakeEngine>();
        engine = fake.get();
        auto packetizer = std::make_shared<Packetizer>(
            kCard, nullptr,
            [this](const VRTDataPacketPtr& packet) {
                std::lock_guard<std::mutex> guard(deliveredLock);
                delivered.push_back(packet);
            },
            &errors, std::vector<uint32_t>{kStreamA, kStreamB});
        card = std::make_unique<CardIOManager>(std::move(fake), packetizer, &errors, 32, 4);
    }

    size_t deliveredCount()
    {
        std::lock_guard<std::mutex> guard(deliveredLock);
        return delivered.size();
    }

    // Waits up to `limit` for the thread to end by itself.
    static bool Ends(boost::thread& thread, std::chrono::milliseconds limit)
    {
        return thread.try_join_for(boost::chrono::milliseconds(limit.count()));
    }

    ErrorStore errors;
    FakeEngine* engine = nullptr;
    std::unique_ptr<CardIOManager> card;
    std::mutex deliveredLock;
    std::vector<VRTDataPacketPtr> delivered;
};

// A receive that fills several pool buffers (32 words each here) gives the same packets as one
// buffer a receive, and the buffers it left empty are the next receive's.
TEST_F(CardIOManagerTest, AReceiveOverSeveralBuffersSplitsThemInOrder)
{
    engine->perRead = 3;
    const std::vector<uint32_t> first = ExtDataPacket(kStreamA, 0, 28, 100);  // 30 words
    const std::vector<uint32_t> second = ExtDataPacket(kStreamB, 0, 23, 200); // 25 words
    std::vector<uint32_t> wire = Wire(first);
    const std::vector<uint32_t> secondWire = Wire(second);
    wire.insert(wire.end(), secondWire.begin(), secondWire.begin() + 10);
    engine->queue({wire});                                                     // 40 words: 2 buffers
    engine->queue({{secondWire.begin() + 10, secondWire.end()}});
    card->step();
    card->step();
    ASSERT_EQ(deliveredCount(), 2U);
    EXPECT_EQ(PacketWords(delivered[0]->getDescriptor()), first);
    EXPECT_EQ(PacketWords(delivered[1]->getDescriptor()), second);
    // The second packet lies in buffers 0 to 2: the third buffer of the first receive stayed empty
    // and took the second receive's words.
    const SubPacketList* parts = delivered[1]->getDescriptor().subPackets();
    ASSERT_EQ(parts->size(), 3U);
    EXPECT_EQ((*parts)[2].handle()->wordBase(), (*parts)[1].handle()->wordBase() + 32);
    EXPECT_EQ(card->pool().bufferCount(), 4U);
}

TEST_F(CardIOManagerTest, ThreadEndsOnALostConnectionWithOneQueuedError)
{
    const std::vector<uint32_t> wire = Wire(ExtDataPacket(kStreamA, 0, 6, 1));
    engine->queue({{wire.begin(), wire.begin() + 3}});
    engine->queue({{wire.begin() + 3, wire.end()}});
    engine->queue({{}, true});
    boost::thread thread([this] { card->run(); });
    ASSERT_TRUE(Ends(thread, 2000ms));
    EXPECT_NE(card->threadId(), 0U);
    EXPECT_EQ(deliveredCount(), 1U);
    EXPECT_TRUE(card->packetizer().atPacketStart());
    EXPECT_GE(engine->cancels.load(), 1);
    const std::vector<std::string> queued = ThreadErrors(errors);
    ASSERT_EQ(queued.size(), 1U);
    EXPECT_NE(queued[0].find(std::to_string(kNetError)), std::string::npos) << queued[0];
    EXPECT_NE(queued[0].find("connection lost"), std::string::npos) << queued[0];
}

TEST_F(CardIOManagerTest, ACorruptSizeEndsTheThreadAndLeavesTheEngineConnected)
{
    std::vector<uint32_t> packet = ExtDataPacket(kStreamA, 0, 2, 1);
    packet[0] &= ~0xFFFFU;
    engine->queue({Wire(packet)});
    boost::thread thread([this] { card->run(); });
    ASSERT_TRUE(Ends(thread, 2000ms));
    EXPECT_TRUE(engine->isConnected());
    const std::vector<std::string> queued = ThreadErrors(errors);
    ASSERT_EQ(queued.size(), 1U);
    EXPECT_NE(queued[0].find("Not enough bytes given"), std::string::npos) << queued[0];
}

TEST_F(CardIOManagerTest, InterruptStopsAWaitingThreadWithoutAnError)
{
    boost::thread thread([this] { card->run(); });
    EXPECT_FALSE(Ends(thread, 50ms));
    thread.interrupt();
    ASSERT_TRUE(Ends(thread, 1000ms));
    EXPECT_TRUE(ThreadErrors(errors).empty());
    EXPECT_GE(engine->cancels.load(), 1);
}

TEST_F(CardIOManagerTest, ADisconnectedEngineIsNotReadUntilTheThreadStops)
{
    engine->connected = false;
    const std::vector<uint32_t> wire = Wire(ExtDataPacket(kStreamA, 0, 2, 1));
    engine->queue({wire});
    card->step(); // returns at once without reading
    EXPECT_EQ(engine->reads.size(), 1U);
    boost::thread thread([this] { card->run(); });
    EXPECT_FALSE(Ends(thread, 60ms));
    EXPECT_EQ(deliveredCount(), 0U);
    thread.interrupt();
    ASSERT_TRUE(Ends(thread, 1000ms));
}

TEST_F(CardIOManagerTest, WaveformsSplitIntoPacketsWithConsecutiveCounts)
{
    struct Case {
        size_t samples;
        std::vector<uint32_t> packetSizes;
    };
    const Case cases[] = {
        {0, {}},
        {1, {5}},
        {65531, {65535}},
        {65532, {65535, 5}},
        {2 * 65531 + 7, {65535, 65535, 11}},
    };
    uint32_t expectedCount = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << cases[i].samples << " samples");
        engine->writes.clear();
        engine->limits.clear();
        std::vector<double> samples(cases[i].samples);
        for (size_t s = 0; s < samples.size(); ++s)
            samples[s] = (static_cast<double>(s % 1000) - 500.0) / 1000.0;
        card->writeWaveform(kStreamA, samples, nullptr);
        ASSERT_EQ(engine->writes.size(), cases[i].packetSizes.size());
        size_t sample = 0;
        for (size_t p = 0; p < engine->writes.size(); ++p) {
            const std::vector<uint32_t>& words = engine->writes[p];
            EXPECT_EQ(words[0] & 0xFFFF, cases[i].packetSizes[p]);
            EXPECT_EQ(words.size(), cases[i].packetSizes[p]);
            EXPECT_EQ((words[0] >> 16) & 0xF, expectedCount);
            EXPECT_EQ(words[1], kStreamA);
            EXPECT_EQ(engine->limits[p], 1000000000);
            for (size_t w = 4; w < words.size(); ++w, ++sample)
                ASSERT_EQ(words[w], OutputSampleWord(samples[sample])) << "sample " << sample;
            expectedCount = (expectedCount + 1) % 16;
        }
        EXPECT_EQ(sample, samples.size());
    }
}

// A card that does not take a packet of a waveform cannot complete it: the packets after it are
// not sent, and the next waveform's first packet carries the count the untaken one would have used.
TEST_F(CardIOManagerTest, AWaveformStopsAtThePacketTheCardDoesNotTake)
{
    struct Case {
        int64_t writesTaken;
        bool complete;
        size_t attempts;
    };
    const Case cases[] = {
        {0, false, 1},
        {1, false, 2},
        {3, false, 4},
        {4, true, 4},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << cases[i].writesTaken << " packets taken");
        card->clearOutputCounters();
        engine->writes.clear();
        engine->writesTaken = cases[i].writesTaken;
        EXPECT_EQ(card->writeWaveform(kStreamA, std::vector<double>(3 * 65531 + 1, 0.5), nullptr), cases[i].complete);
        EXPECT_EQ(engine->writes.size(), cases[i].attempts);

        engine->writesTaken = -1;
        const size_t next = engine->writes.size();
        EXPECT_TRUE(card->writeWaveform(kStreamA, {0.25}, nullptr));
        ASSERT_EQ(engine->writes.size(), next + 1);
        const auto taken = static_cast<uint32_t>(std::min<int64_t>(cases[i].writesTaken, 4));
        EXPECT_EQ((engine->writes.back()[0] >> 16) & 0xF, taken);
    }
}

// A packet that did not go out whole uses no count: the card sees the stream's counts without a
// gap. Socket writes are whole or nothing; a device write reporting part counts as nothing sent.
TEST_F(CardIOManagerTest, PacketCountsWrapPerStreamAndAdvanceOnlyWithAPacketSent)
{
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(card->writePacket(kStreamA, {0.1, 0.2}, 1000, nullptr), 2U);
    EXPECT_EQ(card->writePacket(kStreamB, {0.1}, 1000, nullptr), 1U);
    ASSERT_EQ(engine->writes.size(), 18U);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ((engine->writes[i][0] >> 16) & 0xF, static_cast<uint32_t>(i % 16)) << "packet " << i;
    EXPECT_EQ((engine->writes[17][0] >> 16) & 0xF, 0U); // streams count independently
    EXPECT_EQ(engine->limits[17], 1000);

    struct Case {
        const char* name;
        int64_t acceptBytes;
        bool throws;
        uint32_t result;
        uint32_t nextCount; // of the following packet of stream B
    };
    const Case cases[] = {
        {"nothing written", 0, false, 0, 1},
        {"written whole", -1, false, 3, 3},
        {"engine failure", -1, true, 0, 4},
        {"part written", 24, false, 0, 5},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << cases[i].name);
        engine->acceptBytes = cases[i].acceptBytes;
        engine->throwOnWrite = cases[i].throws;
        if (cases[i].throws) {
            EXPECT_THROW(card->writePacket(kStreamB, {0.1, 0.2, 0.3}, 1000, nullptr), HalqCardIOException);
        } else {
            EXPECT_EQ(card->writePacket(kStreamB, {0.1, 0.2, 0.3}, 1000, nullptr), cases[i].result);
        }
        engine->acceptBytes = -1;
        engine->throwOnWrite = false;
        card->writePacket(kStreamB, {0.0}, 1000, nullptr);
        EXPECT_EQ((engine->writes.back()[0] >> 16) & 0xF, cases[i].nextCount);
    }

    card->clearOutputCounters();
    card->writePacket(kStreamA, {0.0}, 1000, nullptr);
    EXPECT_EQ((engine->writes.back()[0] >> 16) & 0xF, 0U);
}

TEST_F(CardIOManagerTest, AnOversizePacketIsCutToTheLargestSize)
{
    EXPECT_EQ(card->writePacket(kStreamA, std::vector<double>(70000, 0.25), 1000, nullptr), 65531U);
    ASSERT_EQ(engine->writes.size(), 1U);
    EXPECT_EQ(engine->writes[0][0] & 0xFFFF, 65535U);
    EXPECT_EQ(engine->writes[0].size(), 65535U);
}

// A card slower than a packet within the limit has made room for part of it: that part goes out
// as a whole packet of its own (its size field counting what it holds) and is what the write
// reports; with no room for one sample nothing goes out and the count waits. A waveform's packets
// go whole whatever the room.
TEST_F(CardIOManagerTest, APacketIsCutToTheRoomTheCardMadeWithinTheLimit)
{
    struct Case {
        int64_t room;
        uint32_t result;
        std::size_t packetWords; // of the packet written, 0: none
        uint32_t nextCount;      // of the following packet
    };
    const Case cases[] = {
        {-1, 5, 9, 1},
        {16 + 4 * 5, 5, 9, 3},
        {16 + 4 * 3 + 3, 3, 7, 5},
        {16 + 4, 1, 5, 7},
        {16 + 3, 0, 0, 8},
        {0, 0, 0, 9},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": room " << cases[i].room);
        engine->writes.clear();
        engine->roomAsked.clear();
        engine->room = cases[i].room;
        EXPECT_EQ(card->writePacket(kStreamA, {0.1, 0.2, 0.3, 0.4, 0.5}, 1000, nullptr), cases[i].result);
        EXPECT_EQ(engine->roomAsked, std::vector<uint32_t>{16 + 4 * 5});
        ASSERT_EQ(engine->writes.size(), cases[i].packetWords == 0 ? 0U : 1U);
        if (cases[i].packetWords > 0) {
            EXPECT_EQ(engine->writes[0].size(), cases[i].packetWords);
            EXPECT_EQ(engine->writes[0][0] & 0xFFFF, cases[i].packetWords);
            EXPECT_EQ(engine->writes[0][4], OutputSampleWord(0.1));
        }
        engine->room = -1;
        card->writePacket(kStreamA, {0.0}, 1000, nullptr);
        EXPECT_EQ((engine->writes.back()[0] >> 16) & 0xF, cases[i].nextCount);
    }

    engine->writes.clear();
    engine->roomAsked.clear();
    engine->room = 16 + 4;
    EXPECT_TRUE(card->writeWaveform(kStreamB, std::vector<double>(65531 + 2, 0.5), nullptr));
    EXPECT_TRUE(engine->roomAsked.empty());
    ASSERT_EQ(engine->writes.size(), 2U);
    EXPECT_EQ(engine->writes[0].size(), 65535U);
    EXPECT_EQ(engine->writes[1].size(), 6U);
}

} // namespace
