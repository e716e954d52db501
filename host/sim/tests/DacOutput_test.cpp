#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "sim/Card.h"
#include "sim/CardModel.h"
#include "sim/DacOutput.h"
#include "sim/DataPort.h"

using halqsim::Card;
using halqsim::CardModel;
using halqsim::DacOutput;
using halqsim::DacOutputState;

namespace {

const std::string kDac = "mfunc_1_2/dac/channels/";

// A multi-function card with its outputs; the ramps last no time unless a test sets one.
class DacOutputTest : public ::testing::Test {
protected:
    DacOutputTest() {
        for (const char* channel : {"DAC1", "DAC2"}) card.setValue(kDac + channel + "/ramp_rate", zure::Object(0.0));
    }

    int put(const std::string& path, const zure::Object& value) { return output.put(kDac + path, value).status; }
    zure::Object stateRead(const std::string& channel) { return output.get(kDac + channel + "/state").value; }

    Card card{"slot2_1", CardModel::builtin("mfunc")};
    DacOutput output{card};
};

TEST_F(DacOutputTest, EnabledMovesTheStateThroughItsRamps) {
    EXPECT_EQ(stateRead("DAC1"), zure::Object(1000));
    ASSERT_EQ(put("DAC1/enabled", zure::Object(true)), 200);
    EXPECT_EQ(stateRead("DAC1"), zure::Object(1002));
    EXPECT_EQ(output.state("DAC2"), DacOutputState::Idle);

    // A ramp that outlasts the test is seen as a ramp.
    card.setValue(kDac + "DAC1/ramp_rate", zure::Object(3600.0));
    ASSERT_EQ(put("DAC1/enabled", zure::Object(false)), 200);
    EXPECT_EQ(stateRead("DAC1"), zure::Object(1003));
    ASSERT_EQ(put("DAC1/enabled", zure::Object(true)), 200);
    EXPECT_EQ(stateRead("DAC1"), zure::Object(1001));
    card.setValue(kDac + "DAC1/ramp_rate", zure::Object(0.0));
    EXPECT_EQ(output.state("DAC1"), DacOutputState::Running);

    // Through the fan-out node both channels move; the node reads their common state.
    ASSERT_EQ(put("ALL/enabled", zure::Object(false)), 200);
    EXPECT_EQ(output.state("DAC1"), DacOutputState::Idle);
    ASSERT_EQ(put("ALL/enabled", zure::Object(true)), 200);
    EXPECT_EQ(output.state("DAC2"), DacOutputState::Running);
    EXPECT_EQ(stateRead("ALL"), zure::Object(1002));
}

TEST_F(DacOutputTest, AShutdownHoldsEveryChannelUntilOneClearsIt) {
    ASSERT_EQ(put("DAC1/enabled", zure::Object(true)), 200);
    output.emergencyShutdown();
    EXPECT_EQ(stateRead("DAC1"), zure::Object(1004));
    EXPECT_EQ(stateRead("DAC2"), zure::Object(1004));
    EXPECT_EQ(output.get(kDac + "DAC1/enabled").value, zure::Object(false));
    ASSERT_EQ(put("DAC1/enabled", zure::Object(true)), 200);
    EXPECT_EQ(output.state("DAC1"), DacOutputState::Shutdown);

    ASSERT_EQ(put("DAC2/clear_shutdown", zure::Object(0)), 200);
    EXPECT_EQ(output.state("DAC1"), DacOutputState::Idle);
    EXPECT_EQ(output.state("DAC2"), DacOutputState::Idle);
}

TEST_F(DacOutputTest, ReadOnlyKeysAndIntegerCommandsRefuseOtherWrites) {
    struct Row {
        std::string path;
        zure::Object value;
        int status;
    };
    const Row rows[] = {
        {"DAC1/state", zure::Object(1002), 405},
        {"DAC1/status", zure::Object(0), 405},
        {"DAC1/impedance", zure::Object(50.0), 405},
        {"ALL/state", zure::Object(1002), 405},
        {"DAC1/clear_shutdown", zure::Object(false), 400},
        {"DAC1/standard_waveform/send_software_update", zure::Object(), 400},
        {"DAC1/standard_waveform/send_software_update", zure::Object(0), 200},
        {"DAC1/range", zure::Object(5), 400},
        {"DAC1/standard_waveform/chirp/mode", zure::Object(1002), 200},
    };
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + " " + rows[i].path);
        EXPECT_EQ(put(rows[i].path, rows[i].value), rows[i].status);
    }
    EXPECT_EQ(output.state("DAC1"), DacOutputState::Idle);
}

TEST_F(DacOutputTest, AResetLeavesEveryChannelIdle) {
    ASSERT_EQ(put("ALL/enabled", zure::Object(true)), 200);
    ASSERT_EQ(card.put("common/reset", zure::Object()).status, 200);
    EXPECT_EQ(output.state("DAC1"), DacOutputState::Idle);
    EXPECT_EQ(stateRead("DAC2"), zure::Object(1000));
}

// An output packet as the driver writes it: header with the class-id flag, stream id, class words.
halqsim::OutputPacket outputPacket(std::uint32_t streamId, unsigned count, const std::vector<std::uint32_t>& samples) {
    halqsim::OutputPacket packet;
    const auto size = static_cast<std::uint32_t>(4 + samples.size());
    packet.words = {0x18000000u | ((count & 0xF) << 16) | size, streamId, 0x000012C5, 0x00010001};
    packet.words.insert(packet.words.end(), samples.begin(), samples.end());
    return packet;
}

// Each packet's samples are the low 24 bits of its words, sign-extended whatever the top byte
// holds, appended behind what the stream already has; a waveform stops at its length. Packets of
// 1 to 9 samples put samples on every position of a block the decoder takes at once, and on its
// tail.
TEST_F(DacOutputTest, TakenPacketsAddSignExtendedCodesBehindWhatTheStreamHas) {
    const std::vector<std::uint32_t> words = {0x007FFFFF, 0xAB800000, 0x00000001, 0xFFFFFFFF, 0x12345678,
                                              0x00800000, 0x7F7FFFFF, 0x80000000, 0x00C00000};
    const std::vector<std::int32_t> codes = {8388607, -8388608, 1, -1, 0x345678, -8388608, 8388607, 0, -4194304};
    zure::Object id;
    ASSERT_TRUE(card.value(kDac + "DAC1/stream_id", id));
    const auto dac1 = static_cast<std::uint32_t>(id.toInt64());

    std::vector<std::int32_t> expected;
    for (std::size_t n = 1; n <= words.size(); ++n) {
        SCOPED_TRACE(testing::Message() << "packet " << n - 1 << " of " << n << " samples");
        output.stream().take(outputPacket(dac1, static_cast<unsigned>(n - 1), {words.begin(), words.begin() + n}), 1);
        expected.insert(expected.end(), codes.begin(), codes.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_EQ(output.stream().channelSamples("DAC1"), expected);
    }

    // A waveform of 11 samples takes the first packet whole and 4 samples of the second.
    ASSERT_EQ(output.put("mfunc_1_2/dac/arbitrary/waveform/waveform_id", zure::Object(0)).status, 200);
    ASSERT_EQ(output.put("mfunc_1_2/dac/arbitrary/waveform/waveform_length", zure::Object(11)).status, 200);
    const auto handle = static_cast<std::uint32_t>(output.get("mfunc_1_2/dac/arbitrary/waveform/waveform_id").value.toInt64());
    output.stream().take(outputPacket(handle, 0, {words.begin(), words.begin() + 7}), 1);
    output.stream().take(outputPacket(handle, 1, {words.begin() + 2, words.end()}), 1);
    std::vector<std::int32_t> waveform(codes.begin(), codes.begin() + 7);
    waveform.insert(waveform.end(), codes.begin() + 2, codes.begin() + 6);
    EXPECT_EQ(output.stream().waveformSamples(handle), waveform);
    EXPECT_EQ(output.stream().malformedPackets(), 0u);
    EXPECT_EQ(output.stream().unknownPackets(), 0u);
}

// A download's packets are long, and their samples are stored another way than a short
// packet's: the same codes come out whatever place in the waveform a packet starts at (its
// first sample on each of the four positions of a block the decoder stores at once), up to the
// waveform's length inside the last packet; a channel's long packet alike.
TEST_F(DacOutputTest, LongPacketsAddTheSameCodesWhereverTheyStart) {
    const std::vector<std::uint32_t> words = {0x007FFFFF, 0xAB800000, 0x00000001, 0xFFFFFFFF, 0x12345678,
                                              0x00800000, 0x7F7FFFFF, 0x80000000, 0x00C00000};
    const std::vector<std::int32_t> codes = {8388607, -8388608, 1, -1, 0x345678, -8388608, 8388607, 0, -4194304};
    constexpr std::size_t kPacketSamples = 5001;
    constexpr std::size_t kPackets = 5;
    constexpr std::size_t kLength = (kPackets - 1) * kPacketSamples + 4099;
    // Sample g of the stream is word g modulo the table, so a sample out of place shows.
    const auto packetWords = [&](std::size_t packet) {
        std::vector<std::uint32_t> payload(kPacketSamples);
        for (std::size_t i = 0; i < kPacketSamples; ++i) payload[i] = words[(packet * kPacketSamples + i) % words.size()];
        return payload;
    };
    const auto expectedCodes = [&](std::size_t count) {
        std::vector<std::int32_t> expected(count);
        for (std::size_t g = 0; g < count; ++g) expected[g] = codes[g % codes.size()];
        return expected;
    };

    ASSERT_EQ(output.put("mfunc_1_2/dac/arbitrary/waveform/waveform_id", zure::Object(0)).status, 200);
    ASSERT_EQ(output.put("mfunc_1_2/dac/arbitrary/waveform/waveform_length", zure::Object(static_cast<long long>(kLength))).status,
              200);
    const auto handle = static_cast<std::uint32_t>(output.get("mfunc_1_2/dac/arbitrary/waveform/waveform_id").value.toInt64());
    for (std::size_t p = 0; p < kPackets; ++p) output.stream().take(outputPacket(handle, static_cast<unsigned>(p), packetWords(p)), 1);
    const std::vector<std::int32_t> waveform = output.stream().waveformSamples(handle);
    const std::vector<std::int32_t> expected = expectedCodes(kLength);
    ASSERT_EQ(waveform.size(), expected.size());
    for (std::size_t g = 0; g < kLength; ++g)
        ASSERT_EQ(waveform[g], expected[g]) << "waveform sample " << g << ", packet " << g / kPacketSamples;
    EXPECT_EQ(output.get("mfunc_1_2/dac/arbitrary/waveform/is_downloaded").value, zure::Object(true));

    zure::Object id;
    ASSERT_TRUE(card.value(kDac + "DAC1/stream_id", id));
    output.stream().take(outputPacket(static_cast<std::uint32_t>(id.toInt64()), 0, packetWords(0)), 1);
    EXPECT_EQ(output.stream().channelSamples("DAC1"), expectedCodes(kPacketSamples));
    EXPECT_EQ(output.stream().malformedPackets(), 0u);
    EXPECT_EQ(output.stream().unknownPackets(), 0u);
}

TEST(DacOutputCards, ACardWithoutDacChannelsServesNoPath) {
    Card digitizer("slot1_1", CardModel::builtin("digitizer"));
    DacOutput output(digitizer);
    EXPECT_FALSE(output.serves("digitizer_1_3/dac/channels/DAC1/state"));
    Card multiFunction("slot2_1", CardModel::builtin("mfunc"));
    EXPECT_TRUE(DacOutput(multiFunction).serves(kDac + "DAC1/state"));
    EXPECT_FALSE(DacOutput(multiFunction).serves("mfunc_1_2/tach/channels/TACH1/enabled"));
}

}  // namespace
