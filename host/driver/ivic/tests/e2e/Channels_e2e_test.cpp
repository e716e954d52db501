// Channel functions of the installed library on the simulator: the per-channel waveform reads,
// which the driver refuses before asking any module, pass the refusal through; TEDS written to
// two channels reads back from each. (A channel list whose second item refuses its write is the C
// program client/CChannelList.c.)

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "LibrarySession.h"
#include "ivic/tests/IvicStatus.h"

namespace {

using ivictest::kNullPointer;
// The value has its top bit set, so it exceeds the largest signed 32-bit number; the cast turns it
// into the negative ViStatus the library returns, and comparisons with a returned status then
// match.
constexpr ViStatus kMethodNotSupported = static_cast<ViStatus>(0xBFFA0011U);
constexpr ViStatus kMultiRecordFetchRequired = static_cast<ViStatus>(0xBFFA2004U);

class ChannelsE2e : public halqtest::LibrarySessionTest {
protected:
    ChannelsE2e() : LibrarySessionTest(halqtest::SimFixture::Layout::OneDigitizer) {}

    void SetUp() override
    {
        // The simulator exists from the fixture's constructor on, so it can be changed before the
        // base SetUp opens the session; the session then meets the sped-up module from its first
        // request.
        sim.speedUpMeasurement({"slot1_1"});
        LibrarySessionTest::SetUp();
    }
};

// The modules read no waveform of their own: the member's refusal and its text pass through, and
// nothing of the caller's is written.
TEST_F(ChannelsE2e, TheWaveformReadsPassTheMembersRefusalThrough)
{
    ASSERT_EQ(HalqDsa_ConfigureMeasurementSampling(vi, 256, 25600.0, VI_FALSE), VI_SUCCESS) << Error();
    // The buffer is longer than the 256 configured above, and 1e300 is a mark no real sample would
    // carry, so a single write to the front of it shows.
    std::vector<ViReal64> samples(300, 1e300);
    ViInt64 points = -1, first = -1;
    ViReal64 offset = -1, seconds = -1, fraction = -1, increment = -1;
    EXPECT_EQ(HalqDsa_ReadWaveformReal64(vi, "101!CH1", 10000, 300, samples.data(), &points, &first, &offset,
                                         &seconds, &fraction, &increment),
              kMethodNotSupported);
    // The text is read before the next call, because the session reports only its last error and
    // the fetch below fails too.
    EXPECT_EQ(Error(), "HalqDsa: Does not support this class-compliant feature: method ReadWaveform.");
    ViInt32 copied = -1;
    EXPECT_EQ(HalqDsa_FetchWaveform(vi, "101!CH1", 100, samples.data(), &copied, &points, &first, &offset, &seconds,
                                    &fraction, &increment),
              kMethodNotSupported);
    // Both calls above were handed points and increment, so one check after them covers both;
    // copied went to the fetch alone.
    EXPECT_EQ(points, -1);
    EXPECT_EQ(copied, -1);
    EXPECT_EQ(increment, -1);
    EXPECT_EQ(samples[0], 1e300);

    // This is the same fetch with its last output null: the pointer's error comes back in place of
    // the member's refusal, so the null check takes precedence.
    EXPECT_EQ(HalqDsa_FetchWaveform(vi, "101!CH1", 100, samples.data(), &copied, &points, &first, &offset, &seconds,
                                    &fraction, nullptr),
              kNullPointer);
    EXPECT_EQ(Error(), "Parameter XIncrement is VI_NULL.");
}

// The per-channel waveform reads ask the modules nothing: a hardware channel does not support
// them and a channel group is sent to the multi-record fetch, both before any request, through
// the class's functions and the driver's own alike.
TEST_F(ChannelsE2e, TheWaveformReadsAreRefusedBeforeAnyRequest)
{
    // The group takes CH1 and CH2, which leaves CH3 as the plain hardware channel for the loop
    // below.
    ASSERT_EQ(HalqDsa_AddChannelGroup(vi, "Pair", "101!CH1,101!CH2"), VI_SUCCESS) << Error();
    struct Outputs {
        // The marks are member initializers, so each fresh Outputs starts unwritten and no row
        // sees what an earlier call left.
        std::vector<ViReal64> samples = std::vector<ViReal64>(64, 1e300);
        ViInt32 copied = -1;
        ViInt64 points = -1, first = -1;
        ViReal64 offset = -1, seconds = -1, fraction = -1, increment = -1;
    };
    struct Function {
        // The method name expected in the refusal, not the export's name: the Real64 variant and
        // the plain one share it.
        const char* name;
        std::function<ViStatus(ViSession, ViConstString, Outputs&)> call;
    };
    const Function functions[] = {
        {"ReadWaveform",
         [](ViSession s, ViConstString channel, Outputs& o) {
             return HalqDsa_ReadWaveformReal64(s, channel, 2000, 64, o.samples.data(), &o.points, &o.first, &o.offset,
                                               &o.seconds, &o.fraction, &o.increment);
         }},
        {"FetchWaveform",
         [](ViSession s, ViConstString channel, Outputs& o) {
             return HalqDsa_FetchWaveformReal64(s, channel, 64, o.samples.data(), &o.points, &o.first, &o.offset,
                                                &o.seconds, &o.fraction, &o.increment);
         }},
        {"ReadWaveform",
         [](ViSession s, ViConstString channel, Outputs& o) {
             return HalqDsa_ReadWaveform(s, channel, 2000, 64, o.samples.data(), &o.copied, &o.points, &o.first,
                                         &o.offset, &o.seconds, &o.fraction, &o.increment);
         }},
        {"FetchWaveform",
         [](ViSession s, ViConstString channel, Outputs& o) {
             return HalqDsa_FetchWaveform(s, channel, 64, o.samples.data(), &o.copied, &o.points, &o.first, &o.offset,
                                          &o.seconds, &o.fraction, &o.increment);
         }},
    };
    for (size_t i = 0; i < std::size(functions); ++i)
        for (const char* channel : {"101!CH3", "Pair"}) {
            SCOPED_TRACE(testing::Message() << "function " << i << " on " << channel);
            const bool group = std::string(channel) == "Pair";
            Outputs outputs;
            // Opening the session and adding the group may have left requests in the log; emptying
            // it here makes whatever is found afterwards belong to this call.
            sim->clearRequests();
            EXPECT_EQ(functions[i].call(vi, channel, outputs), group ? kMultiRecordFetchRequired : kMethodNotSupported);
            // The group's text names no method, so it is the same for all four functions, while a
            // channel's text ends in the row's name.
            EXPECT_EQ(Error(), group ? "HalqDsa: The multi-record acquisition fetch functions must be used if the "
                                       "number of records to acquire is greater than 1."
                                     : std::string("HalqDsa: Does not support this class-compliant feature: method ") +
                                           functions[i].name + ".");
            // The streamed message is evaluated only when the expectation fails, that is when
            // there is a request, so front() is never called on an empty list.
            EXPECT_TRUE(sim->requests().empty()) << sim->requests().front().path;
            EXPECT_EQ(outputs.samples, std::vector<ViReal64>(64, 1e300));
            EXPECT_EQ(outputs.copied, -1);
            EXPECT_EQ(outputs.points, -1);
            EXPECT_EQ(outputs.increment, -1);
        }
}

TEST_F(ChannelsE2e, TedsWrittenToTwoChannelsIsReadBackFromEach)
{
    // A negative value and the largest ViInt16 are included so that a lost sign or a narrowed word
    // would show in the comparison.
    const std::vector<ViInt16> words = {0x12, 0x34, -2, 0x7fff};
    ASSERT_EQ(HalqDsa_WriteTEDS(vi, "101!CH1,101!CH2", static_cast<ViInt32>(words.size()),
                                const_cast<ViInt16*>(words.data())),
              VI_SUCCESS)
        << Error();
    for (const char* channel : {"101!CH1", "101!CH2"}) {
        SCOPED_TRACE(channel);
        // Eight entries for four words: the surplus keeps its -1 unless the read writes past the
        // count it reports.
        std::vector<ViInt16> read(8, -1);
        ViInt32 actual = -1;
        ASSERT_EQ(HalqDsa_ReadTEDS(vi, channel, static_cast<ViInt32>(read.size()), read.data(), &actual), VI_SUCCESS)
            << Error();
        // This must stop the test on a mismatch, since actual is used next as an iterator offset
        // and as an index; at 4 of 8 both stay inside the buffer, and read[4] is the first entry
        // after the words.
        ASSERT_EQ(actual, static_cast<ViInt32>(words.size()));
        EXPECT_EQ(std::vector<ViInt16>(read.begin(), read.begin() + actual), words);
        EXPECT_EQ(read[actual], -1);
    }
}

} // namespace
