/*
 * Checks that ReadWaveform and FetchWaveform on a channel's Measurement end in an exception for
 * the tabled connection states and channel shapes, with the caller's variables unchanged and
 * nothing sent to the modules. The fixture puts a recording client manager into a session, opens a
 * function log in a temporary file and registers the multi-record message. Call runs one operation
 * and hands its exception back as a value, which the tests then compare. One test walks the table;
 * the other reads the log file back to see how the time argument was traced.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/channels/ImpDsaChannel.h"
#include "dsa/tests/TestSession.h"
#include "transport/HalqException.h"

using halqtest::code;
using halqtest::InstallClientManager;
using halqtest::TempFile;
using halqtest::TestSession;
using halqtest::UrlClientManager;

namespace {

const std::string ch1 = "http://127.0.0.1/slot1_1/digitizer_1_3/channels/CH1/";
const std::string all1 = "http://127.0.0.1/slot1_1/digitizer_1_3/channels/ALL/";
const std::string all2 = "http://127.0.0.2/slot1_1/digitizer_1_3/channels/ALL/";

// The fixture registers this text under 0x80042004 and the rows expect it back, so the message
// must come out of the error store unchanged.
const char* const kMultiRecord =
    "The multi-record acquisition fetch functions must be used if the number of records to acquire is greater than 1.";

// What the caller handed in; both operations must leave all of it alone.
struct Outputs {
    // The start values are non-zero and differ from one another, so a cleared, resized or swapped
    // output shows up in the comparison.
    std::vector<double> waveform{1.5, -2.5};
    int64_t actualPoints = 11;
    int64_t firstValidPoint = 12;
    double initialXOffset = 13.5;
    double initialXTimeSeconds = 14.5;
    double initialXTimeFraction = 15.5;
    double xIncrement = 16.5;

    // Compares member by member, and the doubles exactly. That suits values which must not have
    // been written at all.
    bool operator==(const Outputs&) const = default;
};

class ChannelMeasurementTest : public ::testing::Test {
protected:
    ChannelMeasurementTest() : log("channel_measurement")
    {
        clients = InstallClientManager<UrlClientManager>(session);
        session.functionLogger.openFile(log.path(), "w");
        // The root registers its driver messages at initialization.
        session.errorStore.addMessage(code(0x80042004U), kMultiRecord);
    }

    // Runs one of the two operations on the channel's Measurement and returns its failure.
    Corvane::HalqException Call(ImpDsaChannel& channel, bool read, int32_t maxTime, Outputs& out)
    {
        // Naming LibDsaChannel picks the member of that interface, so the call goes through
        // LibDsaChannelMeasurement and not through the implementing class.
        LibDsaChannelMeasurement& measurement = *channel.LibDsaChannel::Measurement;
        try {
            if (read)
                measurement.ReadWaveform(maxTime, out.waveform, out.actualPoints, out.firstValidPoint,
                                         out.initialXOffset, out.initialXTimeSeconds, out.initialXTimeFraction,
                                         out.xIncrement);
            else
                measurement.FetchWaveform(out.waveform, out.actualPoints, out.firstValidPoint, out.initialXOffset,
                                          out.initialXTimeSeconds, out.initialXTimeFraction, out.xIncrement);
        } catch (const Corvane::HalqException& failure) {
            return failure;
        }
        // Reached when the operation returned normally. ADD_FAILURE marks the test as failed but
        // does not return, which suits a function that has to hand back a value.
        ADD_FAILURE() << "no exception";
        return {};
    }

    TestSession session;
    UrlClientManager* clients = nullptr;
    TempFile log;
};

// The table shows the order of the checks. Without a connection the call is refused first; with
// one, a single channel gets the not-supported report naming the method, and a group gets the
// multi-record message for either operation. The last row has one address but is still a group,
// because its name "mine" differs from its member text "1!CH1".
TEST_F(ChannelMeasurementTest, EveryCallFailsWithoutTouchingTheModulesOrTheOutputs)
{
    struct Row {
        const char* name;
        const char* members;
        TextList bases;
        bool user;
        bool initialized;
        bool read;
        int32_t code;
        std::string message;
    };
    const std::vector<Row> rows = {
        {"1!CH1", "1!CH1", {ch1}, false, false, false, code(0x8004701DU),
         "A connection to the instrument has not been established."},
        {"1!CH1", "1!CH1", {ch1}, false, false, true, code(0x8004701DU),
         "A connection to the instrument has not been established."},
        {"1!CH1", "1!CH1", {ch1}, false, true, false, code(0x80047011U),
         "Does not support this class-compliant feature: method FetchWaveform."},
        {"1!CH1", "1!CH1", {ch1}, false, true, true, code(0x80047011U),
         "Does not support this class-compliant feature: method ReadWaveform."},
        {"ALL", "1!CH1,1!CH2", {all1}, false, true, false, code(0x80042004U), kMultiRecord},
        {"KMR-7710", "1!CH1,2!CH1", {all1, all2}, false, true, true, code(0x80042004U), kMultiRecord},
        {"mine", "1!CH1", {ch1}, true, true, true, code(0x80042004U), kMultiRecord},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + " " + row.name + (row.read ? " ReadWaveform" : " FetchWaveform"));
        // All rows share one session, so each row has to set the connection state for itself.
        session.state->initialized = row.initialized;
        ImpDsaChannel channel(&session, row.name, row.members, row.bases, row.user);
        Outputs out;
        const Corvane::HalqException failure = Call(channel, row.read, 10000, out);
        EXPECT_EQ(failure.code, row.code);
        EXPECT_EQ(failure.message, row.message);
        EXPECT_EQ(out, Outputs{});
    }
    // The lists are not cleared between rows, so a transfer made by any row, even by constructing
    // its channel, would still be here.
    EXPECT_TRUE(clients->gets.empty());
    EXPECT_TRUE(clients->puts.empty());
}

TEST_F(ChannelMeasurementTest, ReadWaveformOnlyTracesItsTime)
{
    session.state->initialized = true;
    ImpDsaChannel channel(&session, "1!CH1", "1!CH1", {ch1}, false);
    // Zero and a negative time are treated like an ordinary one: all three calls end in the same
    // not-supported code.
    for (const int32_t maxTime : {0, -1, 10000}) {
        SCOPED_TRACE(maxTime);
        Outputs out;
        EXPECT_EQ(Call(channel, true, maxTime, out).code, code(0x80047011U));
    }
    // Keeps the lines that name the method and cuts off whatever stands before the class name, so
    // the expected texts do not depend on the log's line prefix.
    std::vector<std::string> traced;
    for (const std::string& line : log.lines())
        if (line.find("ImpDigitizerChannelMeasurement::ReadWaveform") != std::string::npos)
            traced.push_back(line.substr(line.find("ImpDigitizer")));
    const std::vector<std::string> expected = {
        "ImpDigitizerChannelMeasurement::ReadWaveform    max_time_millis = 0",
        "ImpDigitizerChannelMeasurement::ReadWaveform    max_time_millis = -1",
        "ImpDigitizerChannelMeasurement::ReadWaveform    max_time_millis = 10000",
    };
    EXPECT_EQ(traced, expected);
}

} // namespace
