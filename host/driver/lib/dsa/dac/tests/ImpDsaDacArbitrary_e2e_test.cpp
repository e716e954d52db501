#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/StreamManager.h"
#include "dsa/dac/ImpDsaDacArbitrary.h"
#include "dsa/dac/ImpDsaDacChannel.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/session/ImpDsaUtility.h"
#include "dsa/tests/SessionFixture.h"
#include "testsupport/SimFixture.h"
#include "transport/HalqException.h"

constexpr int32_t code(uint32_t value) { return static_cast<int32_t>(value); }
using halqtest::failure;
using halqtest::SimFixture;
using halqtest::SimResource;

namespace {

// The session's stream manager with the pauses between download polls shortened and counted.
class NoSleepDataPath : public DacDataPath {
public:
    using DacDataPath::DacDataPath;
    // A short real pause, so that a download the loaded simulator is still taking in gets the
    // time it needs within the poll budget, while a never-completing one ends within a second.
    void Sleep(std::chrono::milliseconds) override
    {
        ++sleeps;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    int sleeps = 0;
};

// The samples as the card receives them: x 2^23 truncated toward zero, the ends clipped.
std::vector<int32_t> Codes(const std::vector<double>& samples)
{
    std::vector<int32_t> codes;
    for (const double x : samples)
        codes.push_back(std::isnan(x) ? 0 : x >= 1.0 ? 0x7FFFFF : x <= -1.0 ? -0x800000 : static_cast<int32_t>(x * 8388608.0));
    return codes;
}

std::vector<double> Ramp(size_t count)
{
    std::vector<double> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = -1.0 + 2.0 * static_cast<double>(i % 4096) / 4096.0;
    return samples;
}

// A digitizer in slot 1 and multi-function cards in slots 2 and 3 (card numbers 201 and 301).
class DacArbitraryE2eTest : public ::testing::Test {
protected:
    DacArbitraryE2eTest() : sim(halqsim::SimulatorConfig::make(1, {"digitizer", "mfunc", "mfunc"})) {}

    void SetUp() override
    {
        try {
            ASSERT_EQ(root.Initialize(SimResource(sim), false, false, "Cache=false"), 0);
        } catch (const Corvane::HalqException& e) {
            FAIL() << std::hex << e.code << " " << e.message;
        }
        auto path = std::make_unique<NoSleepDataPath>(&root);
        data = path.get();
        arbitrary().dataPath = std::move(path);
    }
    void TearDown() override { root.Close(); }

    ImpDsaDacArbitrary& arbitrary() { return *root.dac->arbitrary; }
    halqsim::DacStream& stream(const char* card) { return sim->dacStream(0, card); }
    ImpDsaDacChannelArbitrary& channelArbitrary(const std::string& name)
    {
        auto* channel = static_cast<ImpDsaDacChannel*>(root.dac->channels->get_Item(name));
        return *static_cast<ImpDsaDacChannelArbitrary*>(channel->Arbitrary);
    }
    // Writes the samples from `sent` on, a Write of what is left per call, until all are taken or
    // `calls` calls were made; how many samples were taken by then, counting the `sent` ones.
    size_t WriteRest(ImpDsaDacChannelArbitrary& out, const std::vector<double>& samples, size_t sent, int calls)
    {
        for (int call = 0; call < calls && sent < samples.size(); ++call) {
            int32_t actual = 0;
            const int32_t status =
                out.Write(5000, std::vector<double>(samples.begin() + static_cast<long>(sent), samples.end()), actual);
            EXPECT_EQ(status, 0) << "call " << call << " at sample " << sent;
            if (status != 0)
                break;
            sent += static_cast<size_t>(actual);
        }
        return sent;
    }
    // What the card received on `channel` once it holds `count` samples, or after `waits` pauses of 10 ms.
    std::vector<int32_t> ReceivedSamples(const char* card, const char* channel, size_t count, int waits)
    {
        std::vector<int32_t> got = stream(card).channelSamples(channel);
        for (int wait = 0; wait < waits && got.size() < count; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            got = stream(card).channelSamples(channel);
        }
        return got;
    }
    void ExpectCleanPackets()
    {
        for (const char* card : {"slot2_1", "slot3_1"}) {
            EXPECT_EQ(stream(card).malformedPackets(), 0u) << card;
            EXPECT_EQ(stream(card).unknownPackets(), 0u) << card;
        }
    }

    SimFixture sim;
    ImpDsa root;
    NoSleepDataPath* data = nullptr;
};

TEST_F(DacArbitraryE2eTest, CreateDownloadsTheSamplesToEveryCard)
{
    std::vector<double> samples = Ramp(2 * 65531 + 17);
    samples[5] = std::nan("");
    samples[6] = 1.0;
    int32_t handle = 0;
    ASSERT_EQ(arbitrary().Waveform->Create(samples, handle), 0);
    EXPECT_EQ(handle, 1);
    const std::vector<int32_t> expected = Codes(samples);
    for (const char* card : {"slot2_1", "slot3_1"}) {
        const std::vector<int32_t> got = stream(card).waveformSamples(handle);
        ASSERT_EQ(got.size(), expected.size()) << card;
        EXPECT_TRUE(got == expected) << card;
    }
    ExpectCleanPackets();

    int32_t second = 0;
    ASSERT_EQ(arbitrary().Waveform->Create(Ramp(8), second), 0);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(arbitrary().Waveform->Clear(handle), 0);
    EXPECT_EQ(stream("slot2_1").waveformCount(), 1);
    EXPECT_EQ(arbitrary().ClearMemory(), 0);
    EXPECT_EQ(stream("slot3_1").waveformCount(), 0);
}

TEST_F(DacArbitraryE2eTest, CreateStopsAtACardThatNeverCompletesTheDownload)
{
    stream("slot2_1").setDownloadDelay(std::nullopt);
    int32_t handle = -5;
    const auto e = failure([&] { arbitrary().Waveform->Create(Ramp(100), handle); });
    EXPECT_EQ(e.code, code(0x80044206U));
    EXPECT_EQ(e.message, "Failed to program arbitrary waveform: Data transfer did not complete");
    EXPECT_EQ(handle, -5);
    EXPECT_EQ(data->sleeps, 100);
    EXPECT_EQ(stream("slot2_1").waveformSamples(1).size(), 100u);
    EXPECT_TRUE(stream("slot3_1").waveformSamples(1).empty());
}

TEST_F(DacArbitraryE2eTest, CardsThatAllocateDifferentHandlesFailTheCreate)
{
    stream("slot3_1").setNextHandle(40);
    int32_t handle = -5;
    EXPECT_EQ(failure([&] { arbitrary().Waveform->Create(Ramp(10), handle); }).code, code(0x80044050U));
    EXPECT_EQ(handle, -5);
    EXPECT_EQ(failure([&] { arbitrary().Sequence->Create({1}, {1}, handle); }).code, code(0x80044050U));
}

TEST_F(DacArbitraryE2eTest, ASequenceOfStoredWaveformsPlaysOnAChannel)
{
    int32_t waveform = 0;
    ASSERT_EQ(arbitrary().Waveform->Create(Ramp(64), waveform), 0);
    int32_t sequence = 0;
    ASSERT_EQ(arbitrary().Sequence->Create({waveform, waveform}, {3, 0}, sequence), 0);
    EXPECT_EQ(sequence, 1);
    zure::Object expected;
    expected.insert("id", zure::Object());
    expected.insert("count", zure::Object());
    expected["id"][0] = zure::Object(waveform);
    expected["id"][1] = zure::Object(waveform);
    expected["count"][0] = zure::Object(3);
    expected["count"][1] = zure::Object(0);
    EXPECT_TRUE(stream("slot3_1").sequenceData(sequence) == expected);

    ImpDsaDacChannelArbitrary& out = channelArbitrary("301!DAC2");
    ASSERT_EQ(out.ConfigureSequence(sequence, 0.5, 0.125), 0);
    double gain = 0;
    int32_t limit = 0;
    EXPECT_EQ(out.get_Gain(gain), 0);
    EXPECT_EQ(gain, 0.5);
    EXPECT_EQ(arbitrary().Sequence->get_LoopCountMax(limit), 0);
    EXPECT_EQ(limit, 65535);
    EXPECT_EQ(arbitrary().Waveform->SizeMax.get(limit), 0);
    EXPECT_EQ(limit, 16777216);
}

TEST_F(DacArbitraryE2eTest, WriteStreamsEverySampleOnceAndInOrder)
{
    ImpDsaDacChannelArbitrary& out = channelArbitrary("201!DAC1");
    ASSERT_EQ(out.put_WriteSize(0), 0);
    const std::vector<double> samples = Ramp(3 * 65531 + 5);
    // Whatever the socket takes per call, the next call continues at the first sample not taken.
    ASSERT_EQ(WriteRest(out, samples, 0, 100), samples.size());
    const std::vector<int32_t> expected = Codes(samples);
    const std::vector<int32_t> got = ReceivedSamples("slot2_1", "DAC1", expected.size(), 500);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
    EXPECT_TRUE(stream("slot2_1").channelSamples("DAC2").empty());
    ExpectCleanPackets();

    int32_t status = 0;
    stream("slot2_1").setStatusBits("DAC1", 5);
    ASSERT_EQ(out.GetStatus(HalqDsaArbStatusFull, status), 0);
    EXPECT_EQ(status, 4);
    ASSERT_EQ(out.GetStatus(HalqDsaArbStatusAll, status), 0);
    EXPECT_EQ(status, 1);
    ASSERT_EQ(out.GetStatus(HalqDsaArbStatusAll, status), 0);
    EXPECT_EQ(status, 0);

    ASSERT_EQ(out.Clear(), 0);
    EXPECT_TRUE(stream("slot2_1").channelSamples("DAC1").empty());
    // The restarted connection takes the next write from packet count 0.
    int32_t actual = 0;
    ASSERT_EQ(out.Write(5000, Ramp(10), actual), 0);
    EXPECT_EQ(actual, 10);
    EXPECT_EQ(ReceivedSamples("slot2_1", "DAC1", 10, 500).size(), 10u);
    ExpectCleanPackets();
}

// The first Writes of a session, on two channels of one card at once, find no card engines yet:
// one of them makes them and the other waits for it, so that every card is connected once and
// neither writer's samples go out on a connection the other is replacing.
TEST_F(DacArbitraryE2eTest, FirstWritesOnTwoChannelsAtOnceBringTheStreamsUpOnce)
{
    ASSERT_FALSE(root.streamManager->isInitialized());
    const char* const cards[] = {"slot1_1", "slot2_1", "slot3_1"};
    ImpDsaDacChannelArbitrary* const outs[2] = {&channelArbitrary("201!DAC1"), &channelArbitrary("201!DAC2")};
    ASSERT_EQ(outs[0]->put_WriteSize(0), 0);
    const std::vector<double> samples = Ramp(2 * 65531 + 7);
    std::atomic<int> ready{0};
    int32_t status[2] = {-1, -1};
    int32_t actual[2] = {0, 0};
    auto writer = [&](int w) {
        ++ready;
        while (ready < 2) {
        }
        status[w] = outs[w]->Write(5000, samples, actual[w]);
    };
    std::thread first(writer, 0);
    std::thread second(writer, 1);
    first.join();
    second.join();

    for (int w = 0; w < 2; ++w) {
        EXPECT_EQ(status[w], 0) << "writer " << w;
        EXPECT_EQ(static_cast<size_t>(actual[w]), samples.size()) << "writer " << w;
    }
    for (const char* card : cards)
        EXPECT_EQ(sim->dataPort(0, card).connections(), 1) << card;
    const std::vector<int32_t> expected = Codes(samples);
    for (const char* channel : {"DAC1", "DAC2"}) {
        const std::vector<int32_t> got = ReceivedSamples("slot2_1", channel, expected.size(), 500);
        EXPECT_TRUE(got == expected) << channel << ": " << got.size() << " samples";
    }
    ExpectCleanPackets();
}

// A card whose output FIFO is full stops reading its data connection. Against a stalled FIFO,
// Write fails once a packet finds no room within its limit, with the samples of the packets sent
// before it reported as taken: once the FIFO plays, the card holds exactly those, and later Writes
// continue there, so that the card receives every sample once, in order, in whole packets.
TEST_F(DacArbitraryE2eTest, WriteUnderBackPressureLosesAndRepeatsNothing)
{
    ImpDsaDacChannelArbitrary& out = channelArbitrary("201!DAC1");
    ASSERT_EQ(out.put_WriteSize(0), 0);
    sim->setValue(0, "slot2_1", "mfunc_1_2/dac/channels/DAC1/enabled", zure::Object(true));
    stream("slot2_1").setFifo({halqsim::DacFifoMode::Stalled, 8192, 1.0});
    // Far more than the socket buffers on both sides hold. The budget outlasts the packets that
    // fit there even on a loaded machine (a Write whose budget runs out between packets returns
    // without an error), so the call ends at the packet that finds no room.
    const std::vector<double> samples = Ramp(40 * 65531 + 3);
    int32_t actual = 0;
    const Corvane::HalqException stalled = failure([&] { out.Write(5000, samples, actual); });
    EXPECT_EQ(stalled.code, code(0x80044000U));
    EXPECT_NE(stalled.message.find("Failed to write arbitrary data"), std::string::npos) << stalled.message;
    EXPECT_GT(actual, 0);
    EXPECT_LT(static_cast<size_t>(actual), samples.size()) << "a stalled card takes only what the buffers hold";
    const std::vector<int32_t> expected = Codes(samples);
    stream("slot2_1").setFifo({halqsim::DacFifoMode::Unlimited, 8192, 1.0});
    const std::vector<int32_t> held = ReceivedSamples("slot2_1", "DAC1", static_cast<size_t>(actual), 1000);
    ASSERT_EQ(held.size(), static_cast<size_t>(actual)) << "the card holds the samples reported, in whole packets";
    EXPECT_TRUE(std::equal(held.begin(), held.end(), expected.begin()));

    stream("slot2_1").setFifo({halqsim::DacFifoMode::RateLimited, 8192, 400.0});  // 20 M samples/s
    ASSERT_EQ(WriteRest(out, samples, static_cast<size_t>(actual), 1000), samples.size());
    const std::vector<int32_t> got = ReceivedSamples("slot2_1", "DAC1", expected.size(), 1000);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
    ExpectCleanPackets();
}

// A card whose output FIFO is full leaves its data connection unread, so it takes no packet of a
// waveform either. Create then fails at the first packet that waits its second in vain: the card
// lacks samples and could never report the download, so it is not polled and the later card is
// not written. The connection stays whole: once the card reads again, a Create goes through.
TEST_F(DacArbitraryE2eTest, CreateFailsAtOnceOnACardThatTakesNoPacket)
{
    ImpDsaDacChannelArbitrary& out = channelArbitrary("201!DAC1");
    ASSERT_EQ(out.put_WriteSize(0), 0);
    sim->setValue(0, "slot2_1", "mfunc_1_2/dac/channels/DAC1/enabled", zure::Object(true));
    stream("slot2_1").setFifo({halqsim::DacFifoMode::Stalled, 8192, 1.0});
    int32_t actual = 0;
    // Until the FIFO and the socket buffers on both sides are full (the budget outlasts the
    // packets that fit, as above).
    ASSERT_EQ(failure([&] { out.Write(5000, Ramp(40 * 65531), actual); }).code, code(0x80044000U));
    ASSERT_GT(actual, 0);

    const size_t from = sim->requests().size();
    const auto start = std::chrono::steady_clock::now();
    int32_t handle = -5;
    // Sixteen packets: sent one after the other with a second's wait each, the failure would
    // come after sixteen seconds and the poll budget.
    const auto e = failure([&] { arbitrary().Waveform->Create(Ramp(16 * 65531), handle); });
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(e.code, code(0x80044206U));
    EXPECT_EQ(e.message, "Failed to program arbitrary waveform: Data transfer did not complete");
    EXPECT_EQ(handle, -5);
    EXPECT_EQ(data->sleeps, 0);
    const auto log = sim->requests();
    EXPECT_EQ(std::count_if(log.begin() + static_cast<long>(from), log.end(),
                            [](const halqsim::LoggedRequest& r) { return r.path.ends_with("is_downloaded"); }),
              0);
    EXPECT_LT(took, std::chrono::seconds(8));
    EXPECT_TRUE(stream("slot3_1").waveformSamples(1).empty());

    // The buffers still hold the megabytes of the failed Write, ahead of the next waveform's
    // packets, and each of those waits at most its second for room: the Create waits until the
    // card has taken them, which a slow build of the simulated card takes seconds to do.
    stream("slot2_1").setFifo({halqsim::DacFifoMode::Unlimited, 8192, 1.0});
    const auto written = static_cast<size_t>(actual);
    ASSERT_EQ(ReceivedSamples("slot2_1", "DAC1", written, 3000).size(), written)
        << "the card takes what the failed Write left in the buffers";
    const std::vector<double> samples = Ramp(3 * 65531);
    ASSERT_EQ(arbitrary().Waveform->Create(samples, handle), 0);
    const std::vector<int32_t> expected = Codes(samples);
    for (const char* card : {"slot2_1", "slot3_1"})
        EXPECT_TRUE(stream(card).waveformSamples(handle) == expected) << card;
    ExpectCleanPackets();
}

TEST_F(DacArbitraryE2eTest, TheWriteSizeComesBackAfterResetAndResetWithDefaults)
{
    ImpDsaDacChannelArbitrary& first = channelArbitrary("201!DAC1");
    ImpDsaDacChannelArbitrary& other = channelArbitrary("301!DAC2");
    int32_t value = 0;
    ASSERT_EQ(first.put_WriteSize(7), 0);
    ASSERT_EQ(other.get_WriteSize(value), 0);
    EXPECT_EQ(value, 7);
    ASSERT_EQ(root.utility->Reset(), 0);
    ASSERT_EQ(other.get_WriteSize(value), 0);
    EXPECT_EQ(value, 65531);
    ASSERT_EQ(first.put_WriteSize(0), 0);
    ASSERT_EQ(root.utility->ResetWithDefaults(), 0);
    ASSERT_EQ(first.get_WriteSize(value), 0);
    EXPECT_EQ(value, 65531);
}

} // namespace
