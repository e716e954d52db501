/*
 * Checks how an arbitrary-waveform DAC channel streams samples to its card and which keys its
 * commands and settings use. Two channels of one card share a session, a URL table, a fake data
 * path and one memory object, which holds the write size and the stop state. A Write reads the
 * channel's stream id, brings up the data connection, then sends packets until the samples, the
 * write size or the time budget run out. The tests script the fake before the call and afterwards
 * compare the recorded packets, restarts, gets and puts. Those records pile up over calls, so a
 * test that makes several calls clears them in between.
 */
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/DDSDataReceiver.h"
#include "dsa/dac/ImpDsaDacChannelArbitrary.h"
#include "dsa/dac/tests/DacArbitraryFixture.h"
#include "dsa/tests/SessionFixture.h"
#include "transport/HalqException.h"

using halqtest::code;
using halqtest::failure;

namespace {

using namespace std::chrono_literals;

// Nanoseconds in a millisecond, because the recorded packet limits are in nanoseconds while Write
// takes its budget in milliseconds.
constexpr int64_t kMs = 1'000'000;
// The most samples one packet carries. With no write size, 65532 samples travel as one packet of
// 65531 and one of 1.
constexpr size_t kPacket = 65531;
// Bytes 2 and 1 name chassis 1, slot 2: card 102, the channel's own card.
constexpr int32_t kOwnStreamId = 0x00010210;

class DacChannelArbitraryTest : public ::testing::Test, public halqtest::DacArbitraryFixture {
protected:
    // Members are initialised in the order of their declaration, so both paths must stay declared
    // before the channels that use them. Both channels get the same memory object, which is why a
    // size or a stop set through one also holds for the other.
    DacChannelArbitraryTest()
        : dac1Path(std::string(card1) + "dac/channels/DAC1/"), dac2Path(std::string(card1) + "dac/channels/DAC2/"),
          dac1(&session, clients->addAddressGroup({dac1Path}), &memory),
          dac2(&session, clients->addAddressGroup({dac2Path}), &memory)
    {
        clients->values[dac1Path + "stream_id"] = zure::Object(kOwnStreamId);
        // Adding 1 changes only the lowest byte (0x10 to 0x11), so DAC2 still belongs to card 102.
        clients->values[dac2Path + "stream_id"] = zure::Object(kOwnStreamId + 1);
    }

    // Sample i is i / 2^23 (exact in 24 bits), so a packet's first sample tells where it began.
    static std::vector<double> Ramp(size_t count)
    {
        std::vector<double> samples(count);
        // The modulo keeps every sample below 1.0, however long the ramp is.
        for (size_t i = 0; i < count; ++i)
            samples[i] = static_cast<double>(i % (1 << 23)) / 8388608.0;
        return samples;
    }

    const std::string dac1Path;
    const std::string dac2Path;
    ImpDsaDacChannelArbitrary dac1;
    ImpDsaDacChannelArbitrary dac2;
};

TEST_F(DacChannelArbitraryTest, WriteSendsWithinTheWriteSizeAndTheTimeBudget)
{
    // One row is one Write: takes scripts how many samples each packet gets rid of, where a
    // missing entry means the whole packet, and packetTime is the time each packet uses up.
    struct Case {
        const char* name;
        int32_t writeSize;
        size_t samples;
        int32_t maxTimeMs;
        std::chrono::nanoseconds packetTime;
        std::vector<uint32_t> takes;
        std::vector<size_t> packetSizes;
        std::vector<int64_t> limits;
        int32_t actual;
    };
    // A write size above zero caps the whole call and not each packet: size 100 with 250 samples
    // sends 100 and stops. Each packet's limit is the smaller of 1000 ms and the budget left. With
    // 200 ms and packets of 150 ms the limits are 200 and 50, and then nothing is left for a third
    // packet.
    const std::vector<Case> cases = {
        {"no limit, two packets", 0, 2 * kPacket, 5000, 0ns, {}, {kPacket, kPacket}, {1000 * kMs, 1000 * kMs},
         2 * kPacket},
        {"default size, one more", 65531, kPacket + 1, 5000, 0ns, {}, {kPacket}, {1000 * kMs}, kPacket},
        {"no limit, one more", 0, kPacket + 1, 5000, 0ns, {}, {kPacket, 1}, {1000 * kMs, 1000 * kMs}, kPacket + 1},
        {"size 100", 100, 250, 5000, 0ns, {}, {100}, {1000 * kMs}, 100},
        {"empty", 0, 0, 5000, 0ns, {}, {}, {}, 0},
        {"time 0", 0, 10, 0, 0ns, {}, {}, {}, 0},
        {"time negative", 0, 10, -5, 0ns, {}, {}, {}, 0},
        {"200 ms budget", 0, 3 * kPacket, 200, 150ms, {}, {kPacket, kPacket}, {200 * kMs, 50 * kMs}, 2 * kPacket},
        // Beyond 2,147 ms the budget no longer fits 32 bits.
        {"3000 ms budget", 0, 4 * kPacket, 3000, 1000ms, {}, {kPacket, kPacket, kPacket},
         {1000 * kMs, 1000 * kMs, 1000 * kMs}, 3 * kPacket},
        {"partial packet continues", 0, kPacket, 5000, 0ns, {1000}, {kPacket, kPacket - 1000},
         {1000 * kMs, 1000 * kMs}, kPacket},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& row = cases[i];
        SCOPED_TRACE("row " + std::to_string(i) + " " + row.name);
        // The rows share one fixture, so each sets the script and empties the records of the row
        // before it.
        memory.writeSize = row.writeSize;
        data->packets.clear();
        data->takes.assign(row.takes.begin(), row.takes.end());
        data->packetTime = row.packetTime;
        data->bringUps = 0;
        clients->gets.clear();
        // The value -9 is one that Write does not produce, so a 0 in the empty and no-time rows
        // proves that Write stored it.
        int32_t actual = -9;
        ASSERT_EQ(dac1.Write(row.maxTimeMs, Ramp(row.samples), actual), 0);
        EXPECT_EQ(actual, row.actual);
        // The connection is brought up once and the stream id read once per call, even in the rows
        // that send no packet.
        EXPECT_EQ(data->bringUps, 1);
        EXPECT_EQ(clients->gets, std::vector<std::string>{dac1Path + "stream_id"});
        // This has to be fatal, because the loop below uses the packet number as an index into the
        // row's lists.
        ASSERT_EQ(data->packets.size(), row.packetSizes.size());
        size_t first = 0;
        for (size_t p = 0; p < data->packets.size(); ++p) {
            const auto& packet = data->packets[p];
            EXPECT_EQ(packet.cardKey, 102) << "packet " << p;
            EXPECT_EQ(packet.streamId, kOwnStreamId) << "packet " << p;
            EXPECT_EQ(packet.samples.size(), row.packetSizes[p]) << "packet " << p;
            EXPECT_EQ(packet.timeLimitNs, row.limits[p]) << "packet " << p;
            EXPECT_EQ(packet.samples.front(), static_cast<double>(first) / 8388608.0) << "packet " << p;
            // The next packet must begin after what was taken, not after what was offered. In the
            // partial row 1000 of 65531 samples are taken, so the second packet starts at sample
            // 1000 and holds the other 64531.
            first += row.takes.size() > p ? row.takes[p] : packet.samples.size();
        }
    }
}

TEST_F(DacChannelArbitraryTest, WriteFailsOnAPacketNobodyTookAndOnAForeignCard)
{
    memory.writeSize = 0;
    // The first packet is taken whole and the second not at all. Zero progress ends the Write with
    // an exception, where a partial take would have gone on.
    data->takes = {kPacket, 0};
    int32_t actual = -9;
    auto e = failure([&] { dac1.Write(5000, Ramp(3 * kPacket), actual); });
    EXPECT_EQ(e.code, code(0x80044000U));
    EXPECT_EQ(e.message, "An internal error has occurred: Failed to write arbitrary data.");
    // The count is stored although Write throws, so a caller can tell that 65531 samples went out
    // before the failure.
    EXPECT_EQ(actual, static_cast<int32_t>(kPacket));
    EXPECT_EQ(data->packets.size(), 2u);

    // Card 103 is another card than the channel's: nothing goes to its engine.
    data->packets.clear();
    clients->values[dac1Path + "stream_id"] = zure::Object(0x00010300);
    // Back to the sentinel, so the 0 below shows that the count is stored even when no packet was
    // sent.
    actual = -9;
    e = failure([&] { dac1.Write(5000, Ramp(10), actual); });
    EXPECT_EQ(e.message, "An internal error has occurred: Failed to write arbitrary data.");
    EXPECT_EQ(actual, 0);
    EXPECT_TRUE(data->packets.empty());
}

// StopWrites while a Write sends (Close and Reset call it before they wait for the model's items)
// ends that Write after the packet in flight, as its budget running out would; until ResumeWrites
// a Write sends nothing, and after it everything again.
TEST_F(DacChannelArbitraryTest, StoppedWritesEndAfterThePacketInFlightUntilResumed)
{
    // Without a size limit all three packets would be due, so only the stop can explain a shorter
    // result.
    memory.writeSize = 0;
    // The hook runs inside Write, once the packet is recorded, and so stops the writes from the
    // middle of a transfer without a second thread.
    data->onPacket = [&] {
        if (data->packets.size() == 1)
            memory.StopWrites();
    };
    int32_t actual = -9;
    // A stopped Write returns 0 like a finished one; only the count shows that 131062 of the
    // 196593 samples were not sent.
    ASSERT_EQ(dac1.Write(5000, Ramp(3 * kPacket), actual), 0);
    EXPECT_EQ(actual, static_cast<int32_t>(kPacket));
    EXPECT_EQ(data->packets.size(), 1u);

    // The hook must go before the records are cleared, or the first packet after ResumeWrites
    // would count as number one again and stop that Write too.
    data->onPacket = {};
    data->packets.clear();
    actual = -9;
    // The stop came during a Write on the first channel but holds for the second as well, since
    // the state is in the shared memory object.
    ASSERT_EQ(dac2.Write(5000, Ramp(3 * kPacket), actual), 0);
    EXPECT_EQ(actual, 0);
    EXPECT_TRUE(data->packets.empty());

    memory.ResumeWrites();
    ASSERT_EQ(dac1.Write(5000, Ramp(3 * kPacket), actual), 0);
    EXPECT_EQ(actual, static_cast<int32_t>(3 * kPacket));
    EXPECT_EQ(data->packets.size(), 3u);
}

// Clear restarts the data connection of the channel's own card only; a stream id that names
// another card of the session, or no card, restarts nothing. The module's FIFO is cleared either way.
TEST_F(DacChannelArbitraryTest, ClearRestartsOnlyTheChannelsOwnCard)
{
    struct Case {
        const char* name;
        int32_t streamId;
        bool restarts;
    };
    // Only the two middle bytes decide: 0x000102FF still gives chassis 1, slot 2, while 0x00020110
    // gives chassis 2, slot 1, which is a different card.
    const Case cases[] = {
        {"the channel's card", kOwnStreamId, true},
        {"the channel's card, another channel byte", 0x000102FF, true},
        {"the session's other card", 0x00010300, false},
        {"no card of the session", 0x00090900, false},
        {"chassis and slot swapped", 0x00020110, false},
        {"unset (-1)", -1, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& row = cases[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << row.name);
        clients->values[dac1Path + "stream_id"] = zure::Object(int64_t{row.streamId});
        data->restarts.clear();
        clients->puts.clear();
        ASSERT_EQ(dac1.Clear(), 0);
        // The restart is asked for with the full stream id as it was read, channel byte included,
        // and not with the card number.
        EXPECT_EQ(data->restarts, row.restarts ? std::vector<int32_t>{row.streamId} : std::vector<int32_t>{});
        ASSERT_EQ(clients->puts.size(), 1u);
        EXPECT_EQ(clients->puts[0].urls, TextList{dac1Path + "arbitrary/clear"});
    }
}

TEST_F(DacChannelArbitraryTest, WriteRefusesDdsAndDisabledDataReaderAfterReadingTheStreamId)
{
    session.ddsDataReceiver = new DDSDataReceiver(session.errorStore);
    int32_t actual = -9;
    EXPECT_EQ(failure([&] { dac1.Write(100, Ramp(10), actual); }).message,
              "Does not support this class-compliant feature: method Write.");
    // The receiver is taken away first, so that the second refusal can come from the option alone.
    session.ddsDataReceiver = nullptr;
    session.options.dataReaderEnabled = false;
    EXPECT_EQ(failure([&] { dac1.Write(100, Ramp(10), actual); }).message,
              "Operation not allowed when DataReaderEnabled is set to False: Write");
    // These refusals leave the caller's count alone, unlike the failed Writes on a foreign card,
    // which set it to 0.
    EXPECT_EQ(actual, -9);
    // One entry for each attempt: the stream id is read before either condition is checked, but no
    // connection is brought up.
    EXPECT_EQ(clients->gets, std::vector<std::string>(2, dac1Path + "stream_id"));
    EXPECT_TRUE(data->packets.empty());
    EXPECT_EQ(data->bringUps, 0);
}

TEST_F(DacChannelArbitraryTest, TheWriteSizeIsOneValueForEveryChannel)
{
    int32_t value = 0;
    EXPECT_EQ(dac2.get_WriteSize(value), 0);
    EXPECT_EQ(value, 65531);
    EXPECT_EQ(dac1.WriteSize.put(100), 0);
    EXPECT_EQ(dac2.WriteSize.get(value), 0);
    EXPECT_EQ(value, 100);
    // A negative size is refused and the old 100 stays in force, whereas 0 is valid and means no
    // limit.
    const auto e = failure([&] { dac2.put_WriteSize(-1); });
    EXPECT_EQ(e.code, code(0x80047010U));
    EXPECT_EQ(e.message, "Invalid value (-1) for method WriteSize, parameter WriteSize.");
    EXPECT_EQ(dac1.get_WriteSize(value), 0);
    EXPECT_EQ(value, 100);
    EXPECT_EQ(dac2.put_WriteSize(0), 0);
    EXPECT_EQ(memory.writeSize.load(), 0);
    // The size is kept on the host, so neither reading nor setting it makes a request.
    EXPECT_TRUE(clients->puts.empty());
    EXPECT_TRUE(clients->gets.empty());

    // Even this host-side value needs a connected session: both accessors throw, and the 5 is not
    // stored.
    session.state->initialized = false;
    EXPECT_EQ(failure([&] { dac1.get_WriteSize(value); }).code, code(0x8004701DU));
    EXPECT_EQ(failure([&] { dac1.put_WriteSize(5); }).code, code(0x8004701DU));
    EXPECT_EQ(memory.writeSize.load(), 0);
}

TEST_F(DacChannelArbitraryTest, WritersOnTwoChannelsOfOneCardAtOnce)
{
    clients->values[dac2Path + "stream_id"] = zure::Object(kOwnStreamId + 1);
    // The size is shared, so a Write may use the one set by the other thread. If 200 is stored
    // between this thread's put of 100 and its Write, the count is 200.
    auto writer = [](ImpDsaDacChannelArbitrary& channel, int32_t size) {
        for (int i = 0; i < 50; ++i) {
            channel.put_WriteSize(size);
            int32_t actual = 0;
            channel.Write(1000, std::vector<double>(300, 0.5), actual);
            EXPECT_TRUE(actual == 100 || actual == 200 || actual == 300) << actual;
        }
    };
    // std::thread copies its arguments, so std::ref is needed to make both threads work on the
    // fixture's own channels.
    std::thread first(writer, std::ref(dac1), 100);
    std::thread second(writer, std::ref(dac2), 200);
    first.join();
    second.join();
    // Fifty Writes on each of two threads, each short enough for one packet, give 100. The records
    // may be read only after both joins.
    EXPECT_EQ(data->packets.size(), 100u);
}

TEST_F(DacChannelArbitraryTest, CommandsAndSettingsGoToTheChannelsKeys)
{
    // GetStatus takes two requests, a put of the mask and a get of the result. The constant for
    // all statuses travels as -1.
    clients->values[dac1Path + "arbitrary/get_status"] = zure::Object(5);
    int32_t status = 0;
    ASSERT_EQ(dac1.GetStatus(HalqDsaArbStatusAll, status), 0);
    EXPECT_EQ(status, 5);
    ASSERT_EQ(clients->puts.size(), 1u);
    EXPECT_EQ(clients->puts[0].urls, TextList{dac1Path + "arbitrary/status_mask"});
    EXPECT_TRUE(clients->puts[0].values[0] == zure::Object(-1));
    EXPECT_EQ(clients->gets.back(), dac1Path + "arbitrary/get_status");

    clients->puts.clear();
    ASSERT_EQ(dac1.Clear(), 0);
    EXPECT_EQ(data->restarts, std::vector<int32_t>{kOwnStreamId});
    ASSERT_EQ(clients->puts.size(), 1u);
    EXPECT_EQ(clients->puts[0].urls, TextList{dac1Path + "arbitrary/clear"});
    EXPECT_TRUE(clients->puts[0].values[0] == zure::Object(0));

    const TextList batch{dac1Path + "arbitrary/handle_id", dac1Path + "arbitrary/gain",
                         dac1Path + "arbitrary/offset"};
    // The first pass calls ConfigureWaveform and the second ConfigureSequence. Both put the
    // handle, gain and offset in one batch on the same keys, and the negative handle goes through
    // unchanged.
    for (int which = 0; which < 2; ++which) {
        clients->puts.clear();
        ASSERT_EQ(which ? dac1.ConfigureSequence(-4, 0.5, 0.25) : dac1.ConfigureWaveform(-4, 0.5, 0.25), 0);
        ASSERT_EQ(clients->puts.size(), 1u) << which;
        EXPECT_EQ(clients->puts[0].urls, batch);
        EXPECT_TRUE(clients->puts[0].values[0] == zure::Object(-4));
        EXPECT_TRUE(clients->puts[0].values[1] == zure::Object(0.5));
        EXPECT_TRUE(clients->puts[0].values[2] == zure::Object(0.25));
    }

    // What is put lands in the URL table, so the gets below read back the values just written.
    EXPECT_EQ(dac1.Gain.put(0.75), 0);
    EXPECT_EQ(dac1.AsyncAdvanceSequence.put(true), 0);
    double gain = 0;
    bool advance = false;
    EXPECT_EQ(dac1.get_Gain(gain), 0);
    EXPECT_EQ(dac1.get_AsyncAdvanceSequence(advance), 0);
    EXPECT_EQ(gain, 0.75);
    EXPECT_TRUE(advance);
    double offset = 3;
    // One refused key serves both checks: the property getter names the property and leaves the 3
    // in place, while ConfigureSequence, whose batch includes the offset, names the method.
    clients->statuses[dac1Path + "arbitrary/offset"] = 404;
    EXPECT_EQ(failure([&] { dac1.get_Offset(offset); }).message,
              "Does not support this class-compliant feature: property offset");
    EXPECT_EQ(offset, 3);
    EXPECT_EQ(failure([&] { dac1.ConfigureSequence(1, 1.0, 0.0); }).message,
              "Does not support this class-compliant feature: method ConfigureSequence.");
}

} // namespace
