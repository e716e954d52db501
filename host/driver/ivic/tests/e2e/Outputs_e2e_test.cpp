// The tach, DIO and DAC functions of the installed library on a digitizer and a multi-function card
// (card 201): what the module holds after each configuring function, the samples an arbitrary
// write and a waveform download put on the card, and the counts a tach FIFO read takes from the
// channel's stream.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "LibrarySession.h"

namespace {

constexpr auto kDeadline = std::chrono::seconds(20);

// The samples as the card receives them: x 2^23 truncated toward zero, the ends clipped.
std::vector<int32_t> Codes(const std::vector<ViReal64>& samples)
{
    std::vector<int32_t> codes;
    for (const double x : samples)
        codes.push_back(x >= 1.0 ? 0x7FFFFF : x <= -1.0 ? -0x800000 : static_cast<int32_t>(x * 8388608.0));
    return codes;
}

class OutputsE2e : public halqtest::LibrarySessionTest {
protected:
    OutputsE2e() : LibrarySessionTest(halqtest::SimFixture::Layout::DigitizerAndMultiFunction) {}

    // A setting of the multi-function card as the module holds it.
    zure::Object Held(const std::string& path) { return sim->value(0, "slot2_1", "mfunc_1_2/" + path); }
    halqsim::DacStream& Dac() { return sim->dacStream(0, "slot2_1"); }
};

// Each configuring function over a channel list: every listed channel holds the values in the
// order the function takes them, and a channel left out keeps the module's own.
TEST_F(OutputsE2e, TheConfiguringFunctionsLeaveTheirValuesInTheModule)
{
    struct Setting {
        std::string path;
        zure::Object value;
    };
    struct Case {
        const char* what;
        std::function<ViStatus()> call;
        std::vector<Setting> held;
    };
    const Case cases[] = {
        {"ConfigureTachChannel on both inputs",
         [&] { return HalqDsa_ConfigureTachChannel(vi, "201!TACH1,201!TACH2", VI_TRUE, 20.0, 1, 0.5, 1001, 0.125,
                                                   5000.0, 1.5, 2.0); },
         {{"tach/channels/TACH1/enabled", true},      {"tach/channels/TACH1/range", 20.0},
          {"tach/channels/TACH1/coupling", 1},        {"tach/channels/TACH1/level", 0.5},
          {"tach/channels/TACH1/slope", 1001},        {"tach/channels/TACH1/hysteresis", 0.125},
          {"tach/channels/TACH1/max_frequency", 5000.0}, {"tach/channels/TACH1/min_frequency", 1.5},
          {"tach/channels/TACH1/pulses_per_revolution", 2.0}, {"tach/channels/TACH2/range", 20.0},
          {"tach/channels/TACH2/pulses_per_revolution", 2.0}}},
        {"ConfigureDioChannel on the first and third port",
         [&] { return HalqDsa_ConfigureDioChannel(vi, "201!DIO1,201!DIO3", 0x0F, 0x05); },
         {{"dio/channels/DIO1/output_mask", 0x0F},
          {"dio/channels/DIO1/state", 0x05},
          {"dio/channels/DIO3/output_mask", 0x0F},
          {"dio/channels/DIO3/state", 0x05},
          {"dio/channels/DIO2/output_mask", 0},
          {"dio/channels/DIO2/state", 0}}},
        {"DioChannelSamplingConfigure on the second port",
         [&] { return HalqDsa_DioChannelSamplingConfigure(vi, "201!DIO2", 4096, 25600.0); },
         {{"dio/channels/DIO2/sampling/record_size", 4096},
          {"dio/channels/DIO2/sampling/sample_rate", 25600.0},
          {"dio/channels/DIO1/sampling/record_size", 1024}}},
        {"DacChannelConfigure on the second output",
         [&] { return HalqDsa_DacChannelConfigure(vi, "201!DAC2", VI_TRUE, 1001, 1001, 25.0, 0.5); },
         {{"dac/channels/DAC2/enabled", true},
          {"dac/channels/DAC2/operation_mode", 1001},
          {"dac/channels/DAC2/output_mode", 1001},
          {"dac/channels/DAC2/burst_duty_cycle", 25.0},
          {"dac/channels/DAC2/ramp_rate", 0.5},
          {"dac/channels/DAC1/enabled", false}}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << cases[i].what);
        ASSERT_EQ(cases[i].call(), VI_SUCCESS) << Error();
        for (const Setting& setting : cases[i].held)
            EXPECT_EQ(Held(setting.path), setting.value) << setting.path;
    }
}

// A write to a list goes to its first output only, and the card receives the samples as given; a
// downloaded waveform and a sequence of it are what the card keeps, and the outputs configured
// with them name their handles with the gain and offset passed.
TEST_F(OutputsE2e, ArbitrarySamplesAndSequencesReachTheCard)
{
    const std::vector<ViReal64> written = {0.5, -0.25, 0.125, -1.0, 1.0, 0.0, 0.75};
    ViInt32 actual = -7;
    ASSERT_EQ(HalqDsa_DacChannelArbitraryWrite(vi, "201!DAC2,201!DAC1", 5000, static_cast<ViInt32>(written.size()),
                                               const_cast<ViReal64*>(written.data()), &actual),
              VI_SUCCESS)
        << Error();
    EXPECT_EQ(actual, static_cast<ViInt32>(written.size()));
    std::vector<int32_t> received = Dac().channelSamples("DAC2");
    for (const auto until = std::chrono::steady_clock::now() + kDeadline;
         received.size() < written.size() && std::chrono::steady_clock::now() < until;
         received = Dac().channelSamples("DAC2"))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(received, Codes(written));
    EXPECT_TRUE(Dac().channelSamples("DAC1").empty());

    const std::vector<ViReal64> shape = {0.0, 0.5, -0.5, 0.25};
    ViInt32 waveform = 0, other = 0, sequence = 0;
    ASSERT_EQ(HalqDsa_DacArbitraryWaveformCreate(vi, 4, const_cast<ViReal64*>(shape.data()), &waveform), VI_SUCCESS)
        << Error();
    ASSERT_EQ(HalqDsa_DacArbitraryWaveformCreate(vi, 2, const_cast<ViReal64*>(shape.data()), &other), VI_SUCCESS)
        << Error();
    EXPECT_EQ(Dac().waveformSamples(waveform), Codes(shape));
    EXPECT_EQ(Dac().waveformSamples(other), Codes({0.0, 0.5}));
    ViInt32 handles[2] = {other, waveform}, loops[2] = {3, 1};
    ASSERT_EQ(HalqDsa_DacArbitrarySequenceCreate(vi, 2, handles, 2, loops, &sequence), VI_SUCCESS) << Error();
    zure::Object steps;
    steps["id"][0] = zure::Object(int64_t{other});
    steps["id"][1] = zure::Object(int64_t{waveform});
    steps["count"][0] = zure::Object(int64_t{3});
    steps["count"][1] = zure::Object(int64_t{1});
    EXPECT_EQ(Dac().sequenceData(sequence), steps);

    ASSERT_EQ(HalqDsa_DacChannelArbitraryConfigureWaveform(vi, "201!DAC1", waveform, 0.5, 0.125), VI_SUCCESS)
        << Error();
    ASSERT_EQ(HalqDsa_DacChannelArbitraryConfigureSequence(vi, "201!DAC2", sequence, 2.0, -0.25), VI_SUCCESS)
        << Error();
    EXPECT_EQ(Held("dac/channels/DAC1/arbitrary/handle_id"), zure::Object(int64_t{waveform}));
    EXPECT_EQ(Held("dac/channels/DAC1/arbitrary/gain"), zure::Object(0.5));
    EXPECT_EQ(Held("dac/channels/DAC1/arbitrary/offset"), zure::Object(0.125));
    EXPECT_EQ(Held("dac/channels/DAC2/arbitrary/handle_id"), zure::Object(int64_t{sequence}));
    EXPECT_EQ(Held("dac/channels/DAC2/arbitrary/gain"), zure::Object(2.0));
    EXPECT_EQ(Held("dac/channels/DAC2/arbitrary/offset"), zure::Object(-0.25));
}

// A card that plays fewer samples a second than a packet holds (65531) frees less than a packet's
// room within the packet's one-second limit once the buffers on the way are full, while it takes
// data all along; one a little faster meets the same at times. A Write of more than the buffers and
// the FIFO hold goes on to its end, and the card receives every sample once, in order, in valid
// packets.
TEST_F(OutputsE2e, AWriteToACardPlayingSlowerThanAPacketASecondSendsEverySample)
{
    struct Row {
        const char* channel;
        double rate;
    };
    const Row rows[] = {{"DAC1", 51200.0}, {"DAC2", 102400.0}};
    // Beyond what the socket buffers on both sides and the FIFO hold (some seven packets) by more
    // than a packet.
    std::vector<ViReal64> samples(9 * 65531 + 5);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<double>(i % 4001) / 4096.0 - 0.5;
    const std::vector<int32_t> expected = Codes(samples);
    ASSERT_EQ(HalqDsa_SetAttributeViInt32(vi, "201!DAC1", HALQDSA_ATTR_DAC_CHANNEL_ARBITRARY_WRITE_SIZE, 0), VI_SUCCESS)
        << Error();
    for (size_t r = 0; r < std::size(rows); ++r) {
        const std::string channel = rows[r].channel;
        SCOPED_TRACE(testing::Message() << "row " << r << ": " << channel << " at " << rows[r].rate << " samples/s");
        const std::string path = "mfunc_1_2/dac/channels/" + channel + "/";
        sim->setValue(0, "slot2_1", path + "enabled", zure::Object(true));
        sim->setValue(0, "slot2_1", path + "sampling/sample_rate", zure::Object(rows[r].rate));
        Dac().setFifo({halqsim::DacFifoMode::RateLimited, 8192, 1.0});
        ViInt32 actual = -7;
        EXPECT_EQ(HalqDsa_DacChannelArbitraryWrite(vi, ("201!" + channel).c_str(), 30000, static_cast<ViInt32>(samples.size()),
                                                   samples.data(), &actual),
                  VI_SUCCESS)
            << Error() << " after " << actual << " samples";
        EXPECT_EQ(actual, static_cast<ViInt32>(samples.size()));

        Dac().setFifo({halqsim::DacFifoMode::Unlimited, 8192, 1.0});
        std::vector<int32_t> received = Dac().channelSamples(channel);
        for (const auto until = std::chrono::steady_clock::now() + kDeadline;
             received.size() < expected.size() && std::chrono::steady_clock::now() < until;
             received = Dac().channelSamples(channel))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(received.size(), expected.size());
        EXPECT_TRUE(received == expected);
        EXPECT_EQ(Dac().malformedPackets(), 0U);
    }
}

// Counts pulsed on a streaming tach input come back through the FIFO read of a list's first input:
// the member's count, the time stamps the card gave them (1, 2, ... seconds, fractions below 1),
// each array cut to its caller's room and the rest of it left as it was.
TEST_F(OutputsE2e, ATachFifoReadTakesTheCountsStreamedFromTheInput)
{
    ASSERT_EQ(HalqDsa_SetAttributeViBoolean(vi, "201!TACH1", HALQDSA_ATTR_TACH_CHANNEL_FIFO_STREAMING_ENABLED, VI_TRUE),
              VI_SUCCESS)
        << Error();
    halqsim::TachPulses pulses;
    pulses.counts = 20;
    pulses.countsPerPacket = 10;
    pulses.burst = true;
    ASSERT_TRUE(sim->pulseTach(0, "slot2_1", pulses));

    ViInt32 counts = -7, secondsActual = -7, fractionsActual = -7;
    std::vector<ViReal64> seconds(9, -1.0), fractions(32, -1.0);
    ASSERT_EQ(HalqDsa_TachChannelReadFIFO(vi, "201!TACH1,201!TACH2", 10000, 20, &counts, 8, seconds.data(),
                                          &secondsActual, 32, fractions.data(), &fractionsActual),
              VI_SUCCESS)
        << Error();
    EXPECT_EQ(counts, 20);
    EXPECT_EQ(secondsActual, 8);
    EXPECT_EQ(fractionsActual, 20);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(seconds[i], static_cast<double>(i + 1)) << i;
    EXPECT_EQ(seconds[8], -1.0);
    for (size_t i = 0; i < 20; ++i)
        EXPECT_TRUE(fractions[i] >= 0.0 && fractions[i] < 1.0) << i << ": " << fractions[i];
    EXPECT_EQ(fractions[20], -1.0);

    // The second input streams nothing: its read is refused and writes nothing.
    counts = -7;
    EXPECT_LT(HalqDsa_TachChannelReadFIFO(vi, "201!TACH2", 100, 1, &counts, 8, seconds.data(), &secondsActual, 32,
                                          fractions.data(), &fractionsActual),
              0);
    EXPECT_EQ(counts, -7);
}

} // namespace
