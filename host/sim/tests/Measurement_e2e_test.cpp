/*
 * Runs measurements on a simulated digitizer (slot1_1) and multi-function card (slot2_1) over HTTP
 * and checks states, counters, error replies and streamed packets. The fixture starts the
 * simulator with short records; a test then writes settings, initiates, polls the state and, where
 * it looks at samples, flushes FIFO records to a data port client that was connected and enabled
 * beforehand. The state numbers read as 1000 Idle, 1001 settling, 1002 waiting for the start, 1003
 * for the arm, 1004 for the trigger and 1006 measuring. Time is real time, so tests poll against
 * deadlines or sleep with a margin.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "sim/Simulator.h"
#include "sim/tests/DataPortClient.h"
#include "testsupport/RawHttpClient.h"
#include "testsupport/SimFixture.h"

using halqsim::MeasurementState;
using halqtest::RawHttpClient;
using halqtest::SimFixture;
using halqsimtest::DataClient;
using namespace std::chrono_literals;

namespace {

// HTTP targets of the two cards' measurement nodes. They end in a slash so that a setting's name
// can be appended as it is; the in-process sim->setValue and sim->value calls take the slot and
// the path below it as separate arguments instead.
const std::string kDigitizer = "/card/slot1_1/digitizer_1_3/measurement/";
const std::string kMultiFunction = "/card/slot2_1/mfunc_1_2/measurement/";


// GoogleTest builds a new fixture for each test, so settings, FIFO contents and error queues do
// not carry over between tests. Rows inside one test do share the simulator and have to undo or
// overwrite what the row before them left.
class MeasurementTest : public ::testing::Test {
protected:
    // The body runs once sim and http are built, so it can already write to the simulator. It
    // fixes the record length that the packet sizes, time stamps and waiting times in the tests
    // are worked out from.
    MeasurementTest() {
        halqsim::MeasurementSettings settings;
        settings.speedUp = 20;  // 64 samples at 51200 Hz: a record every 62.5 us
        sim->setMeasurementSettings(settings);
        for (const std::string card : {"slot1_1", "slot2_1"}) {
            const std::string type = sim->cardType(0, card);
            sim->setValue(0, card, type + "/sampling/record_size", zure::Object(64));
            // A digitizer's records follow its channels' own settings, a multi-function card's
            // its DIO channels'.
            if (type.rfind("digitizer", 0) == 0)
                for (const char* channel : {"CH1", "CH2", "CH3", "CH4"})
                    sim->setValue(0, card, type + "/channels/" + channel + "/sampling/record_size", zure::Object(64));
            else
                for (const char* channel : {"DIO1", "DIO2", "DIO3"})
                    sim->setValue(0, card, type + "/dio/channels/" + channel + "/sampling/record_size", zure::Object(64));
        }
    }

    // The pair the tests are written with: integer decodes the body of a GET and drops the status,
    // while put keeps the status and drops the body. That is why a refused write shows up as 400,
    // 404 or 405 in an assertion.
    long long integer(const std::string& target) { return RawHttpClient::decode(http.get(target).body).toInt64(); }
    int put(const std::string& target, const zure::Object& value) { return http.putValue(target, value).status; }

    // Polls the card's state until it reads want; returns the states seen on the way, in order.
    std::vector<long long> statesUntil(const std::string& base, long long want, std::chrono::milliseconds timeout = 500ms) {
        // Equal reads in a row collapse into one entry, so 1001, 1001, 1006 comes back as {1001,
        // 1006}. The wanted state is stored before the loop ends, hence back() == want means it
        // was reached; after a timeout back() is the last state read. Waiting for 1000 right after
        // an initiate works because the card has left Idle by the time the initiate is answered.
        std::vector<long long> seen;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            long long state = integer(base + "state");
            if (seen.empty() || seen.back() != state) seen.push_back(state);
            if (state == want) break;
            // The pause between reads means a state shorter than about a millisecond can be
            // missed, so tests that compare the whole list need each state in it to last longer
            // than that.
            std::this_thread::sleep_for(1ms);
        }
        return seen;
    }

    // The digitizer with CH1 alone enabled, streaming to `reader` once it is connected.
    void streamChannelOneTo(DataClient& reader) {
        // With one channel left, a record becomes three packets, and the tests find the data
        // packet of record r at index 3 * r + 2. Another enabled channel would shift those
        // indexes.
        for (const char* ch : {"CH2", "CH3", "CH4"})
            sim->setValue(0, "slot1_1", std::string("digitizer_1_3/channels/") + ch + "/enabled", zure::Object(false));
        // The order matters: the banner is taken off the connection before packets are read, and
        // the simulator must have counted the connection before streaming is enabled and records
        // are flushed to it. A failed ASSERT here returns from this helper alone, which is why
        // callers wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(reader.connected());
        ASSERT_TRUE(reader.readBanner());
        ASSERT_TRUE(sim->dataPort(0, "slot1_1").waitConnections(1, 500ms));
        ASSERT_EQ(put("/card/slot1_1/common/stream/enable", zure::Object(true)), 200);
    }

    // Must stay declared before http: members are built in declaration order and http's
    // initializer asks sim for its host. Destruction runs the other way, so the client goes before
    // the simulator it talks to.
    SimFixture sim{SimFixture::Layout::DigitizerAndMultiFunction};
    RawHttpClient http{sim.host()};
};

TEST_F(MeasurementTest, InitiateSettlesMeasuresAndGoesIdleAfterTheRecordsPerTrigger) {
    ASSERT_EQ(integer(kDigitizer + "state"), 1000);
    ASSERT_EQ(integer(kDigitizer + "num_records_per_trigger"), 1);
    ASSERT_EQ(put(kDigitizer + "num_records_per_trigger", zure::Object(4000)), 200);
    // 250 ms of measuring: a poll on a loaded machine can miss a shorter one.
    ASSERT_EQ(put(kDigitizer + "initiate", zure::Object(true)), 200);
    // The full list is compared, so the test fails if the settling or the measuring is skipped as
    // well as when the card does not return to Idle. The 3000 ms limit leaves ample room above the
    // 250 ms that 4000 records of 62.5 us take.
    EXPECT_EQ(statesUntil(kDigitizer, 1000, 3000ms), (std::vector<long long>{1001, 1006, 1000}));
    EXPECT_EQ(integer(kDigitizer + "num_acquired_records"), 4000);
    EXPECT_EQ(integer(kDigitizer + "num_fifo_records"), 4000);
    // 5 ms is the time of 80 records at 62.5 us, so a card that went on acquiring would show it in
    // the counter.
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(integer(kDigitizer + "num_acquired_records"), 4000) << "Idle acquires nothing more";

    // The counters and the state are read-only; initiate takes a boolean.
    EXPECT_EQ(put(kDigitizer + "state", zure::Object(1006)), 405);
    EXPECT_EQ(put(kDigitizer + "num_fifo_records", zure::Object(0)), 405);
    EXPECT_EQ(put(kDigitizer + "initiate", zure::Object(1)), 400);
    // A refused write is reported twice: in the HTTP status and as an entry in the error queue of
    // the card it was sent to.
    EXPECT_EQ(sim->value(0, "slot1_1", "common/error_queue/next_entry").at("error_code"), zure::Object(halqsim::kWriteRefusedError));
}

TEST_F(MeasurementTest, FalseArmsTheCardUntilAnotherCardGetsTrueAndAbortKeepsTheFifo) {
    // 0 records per trigger means the measurement has no end of its own; it runs until an abort or
    // a reset. With the default of 1 the digitizer could be Idle again before the polls below saw
    // it measuring.
    ASSERT_EQ(put(kDigitizer + "num_records_per_trigger", zure::Object(0)), 200);
    ASSERT_EQ(put(kDigitizer + "initiate", zure::Object(false)), 200);
    std::this_thread::sleep_for(40ms);  // longer than the settle time
    EXPECT_EQ(integer(kDigitizer + "state"), 1002);
    EXPECT_EQ(integer(kDigitizer + "num_fifo_records"), 0);

    ASSERT_EQ(put(kMultiFunction + "initiate", zure::Object(true)), 200);
    // The first state read is 1001 and not 1002, so the armed card has left its wait for the start
    // before the lead's initiate is answered, and it settles once more before it measures.
    EXPECT_EQ(statesUntil(kDigitizer, 1006), (std::vector<long long>{1001, 1006})) << "the lead's true starts the follower";
    for (int i = 0; i < 200 && integer(kDigitizer + "num_fifo_records") < 10; ++i) std::this_thread::sleep_for(1ms);

    ASSERT_EQ(put(kDigitizer + "abort", zure::Object()), 200);
    EXPECT_EQ(integer(kDigitizer + "state"), 1000);
    // Read after the abort, so the number is final: the sleep that follows would let about 80 more
    // records in if acquisition were still running. Both counters must equal it, since nothing was
    // flushed or overwritten.
    const long long kept = integer(kDigitizer + "num_fifo_records");
    EXPECT_GE(kept, 10);
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(integer(kDigitizer + "num_fifo_records"), kept) << "aborted: FIFO kept, nothing added";
    EXPECT_EQ(integer(kDigitizer + "num_acquired_records"), kept);

    // Clearing the buffer empties the FIFO but leaves the count of acquired records alone. The two
    // counters part here; a reset of the card, by contrast, sets both to 0.
    ASSERT_EQ(put(kDigitizer + "clear_buffer", zure::Object(0)), 200);
    EXPECT_EQ(integer(kDigitizer + "num_fifo_records"), 0);
    EXPECT_EQ(integer(kDigitizer + "num_acquired_records"), kept);
}

// A card's reset ends its measurement as at power-on, whatever it waited for: Idle, nothing in the
// FIFO, and a software start kept for the start gate is gone with it.
TEST_F(MeasurementTest, TheCardsResetEndsItsMeasurement) {
    const char* const kResetPath = "/card/slot1_1/common/reset";
    ASSERT_EQ(put(kDigitizer + "num_records_per_trigger", zure::Object(0)), 200);
    ASSERT_EQ(put(kDigitizer + "initiate", zure::Object(true)), 200);
    // Lets at least 10 records build up first, so that the zeros read after the reset are its
    // doing and not the state of a card that had not acquired yet.
    for (int i = 0; i < 500 && integer(kDigitizer + "num_fifo_records") < 10; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_GE(integer(kDigitizer + "num_fifo_records"), 10);
    ASSERT_EQ(put(kResetPath, zure::Object(1)), 200);
    EXPECT_EQ(integer(kDigitizer + "state"), 1000) << "measuring";
    EXPECT_EQ(integer(kDigitizer + "num_fifo_records"), 0);
    EXPECT_EQ(integer(kDigitizer + "num_acquired_records"), 0);

    // With a software start even an initiate of true stops at 1002 after the settling, which gives
    // the reset a waiting card to end. The start sent afterwards meets an Idle card and must be
    // lost, not kept for a later gate.
    sim->setValue(0, "slot1_1", "digitizer_1_3/start/source", zure::Object("Software"));
    ASSERT_EQ(put(kDigitizer + "initiate", zure::Object(true)), 200);
    EXPECT_EQ(statesUntil(kDigitizer, 1002).back(), 1002);
    ASSERT_EQ(put(kResetPath, zure::Object(1)), 200);
    EXPECT_EQ(integer(kDigitizer + "state"), 1000) << "waiting for its start";
    ASSERT_EQ(put("/card/slot1_1/digitizer_1_3/start/send_soft_start", zure::Object(1)), 200);
    std::this_thread::sleep_for(40ms);  // longer than the settle time
    EXPECT_EQ(integer(kDigitizer + "state"), 1000) << "the start after the reset starts nothing";
    EXPECT_EQ(integer(kDigitizer + "num_acquired_records"), 0);
}

// An armed card settles its filters before it waits for the start; a start signal that comes
// while it still settles starts it, and an abort ends the settling.
TEST_F(MeasurementTest, AnArmedCardSettlesBeforeItWaitsForTheStart) {
    // Starts from a copy of the current settings so that the fixture's speed-up stays as it is and
    // the arm settling alone changes.
    halqsim::MeasurementSettings settings = sim->measurementSettings();
    // Long enough that the first state read after the initiate's answer finds it settling on a
    // loaded machine (at 30 ms a late read saw the settling over).
    settings.armSettleSamples = 51200 * 0.5;  // 500 ms at 51200 Hz
    sim->setMeasurementSettings(settings);
    ASSERT_EQ(put(kDigitizer + "num_records_per_trigger", zure::Object(0)), 200);
    ASSERT_EQ(put(kDigitizer + "initiate", zure::Object(false)), 200);
    EXPECT_EQ(statesUntil(kDigitizer, 1002, 3000ms), (std::vector<long long>{1001, 1002}));
    EXPECT_EQ(integer(kDigitizer + "num_acquired_records"), 0);

    settings.armSettleSamples = 51200 * 60.0;  // a minute: still settling when the lead starts
    sim->setMeasurementSettings(settings);
    // No abort comes in between: the card is still armed at 1002 from the first part, and the 1001
    // read next shows that a new initiate starts the settling over with the settings just written.
    ASSERT_EQ(put(kDigitizer + "initiate", zure::Object(false)), 200);
    EXPECT_EQ(integer(kDigitizer + "state"), 1001);
    ASSERT_EQ(put(kMultiFunction + "initiate", zure::Object(true)), 200);
    // The wait gives up after 2 s while the arm settling is set to a minute, so reaching 1006 in
    // time proves that the lead's start cut the settling short.
    EXPECT_EQ(statesUntil(kDigitizer, 1006, 2000ms).back(), 1006) << "the lead's start ends the arm settling";
    ASSERT_EQ(put(kDigitizer + "abort", zure::Object()), 200);

    // The abort now falls into the arm settling itself. The lead then starts again, and 40 ms
    // later the card must still be Idle, so the abort has to drop the card's wait for the lead
    // along with the settling.
    ASSERT_EQ(put(kDigitizer + "initiate", zure::Object(false)), 200);
    ASSERT_EQ(put(kDigitizer + "abort", zure::Object()), 200);
    EXPECT_EQ(integer(kDigitizer + "state"), 1000);
    ASSERT_EQ(put(kMultiFunction + "initiate", zure::Object(true)), 200);
    std::this_thread::sleep_for(40ms);
    EXPECT_EQ(integer(kDigitizer + "state"), 1000) << "an aborted card does not follow the lead";
}

TEST_F(MeasurementTest, FullFifoWaitsOrOverwritesByFifoMode) {
    halqsim::MeasurementSettings settings = sim->measurementSettings();
    settings.fifoCapacity = 4;
    sim->setMeasurementSettings(settings);
    // Modes 1000 and 1002 stop acquiring at the capacity of 4, so the counter reads exactly 4.
    // Mode 1001 overwrites old records and keeps counting: 30 ms at 62.5 us a record is about 480,
    // and the lower bound of 50 leaves room for a loaded machine. The upper bound there is just a
    // large number.
    struct Row {
        long long mode;
        long long acquiredAtLeast;  // over the 30 ms of measuring
        long long acquiredAtMost;
    } rows[] = {{1000, 4, 4}, {1002, 4, 4}, {1001, 50, 1000000}};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " fifo_mode " << rows[i].mode);
        ASSERT_EQ(put(kDigitizer + "fifo_mode", zure::Object(rows[i].mode)), 200);
        ASSERT_EQ(put(kDigitizer + "num_records_per_trigger", zure::Object(0)), 200);
        // Each row relies on initiate starting from an empty FIFO and a count of 0: row 1 allows
        // at most 4 acquired records although row 0 has already taken 4.
        ASSERT_EQ(put(kDigitizer + "initiate", zure::Object(true)), 200);
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(integer(kDigitizer + "num_fifo_records"), 4);
        const long long acquired = integer(kDigitizer + "num_acquired_records");
        EXPECT_GE(acquired, rows[i].acquiredAtLeast);
        EXPECT_LE(acquired, rows[i].acquiredAtMost);
        // A full FIFO does not end the measurement: in the modes that wait, the card stays in 1006
        // with its counter standing still.
        EXPECT_EQ(integer(kDigitizer + "state"), 1006);
        ASSERT_EQ(put(kDigitizer + "abort", zure::Object()), 200);
    }
}

TEST_F(MeasurementTest, WaitForRecordsHoldsItsReplyWhileOtherRequestsAreServed) {
    // The first value is the settle time. After it, 3 records need just 3 * 62.5 = 187.5 us, so a
    // reply that waits for them cannot come earlier than 60 ms after the start.
    sim->setMeasurementSettings({std::chrono::microseconds(60000), 20, 100000});  // 60 ms settle
    ASSERT_EQ(put(kDigitizer + "num_records_per_trigger", zure::Object(3)), 200);
    // Taken before the initiate is sent: the settle starts after it, so no load on this machine can shorten
    // the span measured from here.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(put(kDigitizer + "initiate", zure::Object(true)), 200);

    zure::Object wait;
    wait["timeout"] = zure::Object(2.0);
    wait["count"] = zure::Object(3);
    // The held request gets a thread and a connection of its own, because http has to stay free
    // for the state read below. std::launch::async forces the thread; a deferred call would not
    // send anything before get(). The lambda captures wait by reference, so wait must not change
    // until held.get() has returned.
    auto held = std::async(std::launch::async, [&] {
        RawHttpClient other(sim.host());
        return other.putValue(kDigitizer + "wait_for_records", wait);
    });
    // Served on this connection meanwhile.
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(integer(kDigitizer + "state"), 1001);
    // Waiting for 0 ms asks whether the reply is there without blocking on it. The card is still
    // settling here, 10 ms into its 60 ms.
    EXPECT_EQ(held.wait_for(0ms), std::future_status::timeout) << "held while the FIFO is short";
    halqtest::RawReply reply = held.get();
    EXPECT_EQ(reply.status, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms) << "answered once the records were in";
    // Waiting for records does not take them out: the 3 records are still in the FIFO after the
    // reply.
    EXPECT_GE(sim->fifoRecords(0, "slot1_1"), 3u);

    // More than the measurement gives: the timeout answers an instrument error reply.
    wait["timeout"] = zure::Object(0.05);
    // The measurement ended after its 3 records, so a count of 4 cannot be met and the timeout
    // decides, here after 0.05 s. This wait can use http itself, since nothing else has to be
    // served meanwhile.
    wait["count"] = zure::Object(4);
    const auto second = std::chrono::steady_clock::now();
    reply = http.putValue(kDigitizer + "wait_for_records", wait);
    EXPECT_EQ(reply.status, halqsim::kInstrumentErrorStatus);
    EXPECT_GE(std::chrono::steady_clock::now() - second, 50ms);
    EXPECT_EQ(integer("/card/slot1_1/common/error_queue/count"), 1);
    EXPECT_EQ(RawHttpClient::decode(http.get("/card/slot1_1/common/error_queue/next_entry").body).at("error_code"),
              zure::Object(halqsim::kWaitTimedOutError));

    // A timeout of the wrong type is refused at once with 400 instead of being held. It comes
    // after the error queue checks, so an entry from this refusal cannot disturb the count of 1
    // expected above.
    wait["timeout"] = zure::Object("soon");
    EXPECT_EQ(http.putValue(kDigitizer + "wait_for_records", wait).status, 400);
}

TEST_F(MeasurementTest, AHeldWaitEndsWhenTheSimulatorStops) {
    // Armed with false and with no lead to start it, the card acquires nothing, so the wait for 1
    // record can end only by its 30 s timeout or by the stop.
    ASSERT_EQ(put(kDigitizer + "initiate", zure::Object(false)), 200);
    zure::Object wait;
    wait["timeout"] = zure::Object(30.0);
    wait["count"] = zure::Object(1);
    auto held = std::async(std::launch::async, [&] {
        RawHttpClient other(sim.host());
        return other.putValue(kDigitizer + "wait_for_records", wait);
    });
    // Gives the request time to reach the simulator, so that the stop finds a wait being held. The
    // future comes from std::async, whose destructor blocks until the thread is done: a wait that
    // outlived the stop would also hold up the end of this test.
    std::this_thread::sleep_for(20ms);
    const auto start = std::chrono::steady_clock::now();
    sim->stop();
    ASSERT_EQ(held.wait_for(1s), std::future_status::ready);
    EXPECT_EQ(held.get().status, 0) << "no reply";
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
}

TEST_F(MeasurementTest, FlushSendsTheOldestRecordsWithTheirTimestampsAndSignal) {
    DataClient reader(sim->dataPortNumber(0, "slot1_1"));
    ASSERT_NO_FATAL_FAILURE(streamChannelOneTo(reader));

    // The two formats carry the same signal in different words: 1001 as the value times 2^24, 1100
    // as raw counts scaled to the channel's range of 10. A sample of 0.5 is 8388608 in the first
    // and 419430 in the second.
    struct Row {
        long long format;
        bool raw;
    } rows[] = {{1001, false}, {1100, true}};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " data_format " << rows[i].format);
        ASSERT_EQ(put(kDigitizer + "data_format", zure::Object(rows[i].format)), 200);
        ASSERT_EQ(put(kDigitizer + "num_records_per_trigger", zure::Object(6)), 200);
        ASSERT_EQ(put(kDigitizer + "initiate", zure::Object(true)), 200);
        statesUntil(kDigitizer, 1000);
        ASSERT_EQ(integer(kDigitizer + "num_fifo_records"), 6);

        ASSERT_EQ(put(kDigitizer + "flush_records", zure::Object(0)), 200);
        EXPECT_TRUE(reader.readPackets(1, 30ms).empty()) << "0 sends nothing";
        ASSERT_EQ(put(kDigitizer + "flush_records", zure::Object(2)), 200);
        EXPECT_EQ(integer(kDigitizer + "num_fifo_records"), 4);
        // Asking for more than the FIFO holds sends what is there, and the rest of the request is
        // dropped. The next row depends on this: its 6 new records must stay in the FIFO until
        // they are flushed, not go out against the 6 still missing here.
        ASSERT_EQ(put(kDigitizer + "flush_records", zure::Object(10)), 200);  // the 4 left
        EXPECT_EQ(integer(kDigitizer + "num_fifo_records"), 0);

        // Each record: IF context, measurement info, data packet of CH1.
        auto packets = reader.readPackets(18, 1000ms);
        ASSERT_EQ(packets.size(), 18u);
        EXPECT_TRUE(reader.readPackets(1, 30ms).empty());
        const halqsim::AnalogSignal signal = halqsim::analogSignal(0x10101, 51200.0);
        std::int64_t firstNs = 0;
        for (std::size_t r = 0; r < 6; ++r) {
            const auto& data = packets[3 * r + 2];
            SCOPED_TRACE(testing::Message() << "record " << r);
            ASSERT_EQ(data.type(), 1u);
            // Seven words precede the samples and one follows them, so sample k sits in word 7 +
            // k.
            ASSERT_EQ(data.w.size(), 7u + 64u + 1u);
            EXPECT_EQ(data.streamId(), 0x10101u);
            const std::int64_t ns = data.ns();
            if (r == 0) firstNs = ns;
            // 64 / 51200 s is 1.25 ms, or 1250000 ns. The stamps follow the sample rate and not
            // the speed-up, although the records are produced 20 times faster, one in 62.5 us.
            EXPECT_EQ(ns - firstNs, static_cast<std::int64_t>(r) * 1250000) << "64 samples at 51200 Hz";
            for (std::size_t k : {std::size_t(0), std::size_t(5), std::size_t(63)}) {
                // The signal runs on from record to record, so sample k of record r is sample r *
                // 64 + k of the measurement. The index starts at 0 again with each initiate, which
                // lets both rows use the same formula.
                const double v = signal.value(r * 64 + k);
                const std::int32_t expected = rows[i].raw ? halqsim::rawCount(v, 10.0) : static_cast<std::int32_t>(std::llround(v * 16777216.0));
                EXPECT_EQ(static_cast<std::int32_t>(data.w[7 + k]), expected) << "sample " << k;
            }
        }
    }
    EXPECT_EQ(halqsim::rawCount(0.5, 10.0), 419430);
    // -1 is a valid argument that turns on continuous sending, so -2 is the first value below the
    // accepted range.
    EXPECT_EQ(put(kDigitizer + "flush_records", zure::Object(-2)), 400);
    EXPECT_EQ(put(kDigitizer + "flush_packets", zure::Object(1)), 404) << "digitizers flush records";
    EXPECT_EQ(put(kMultiFunction + "flush_packets", zure::Object(0)), 200);
}

// The samples repeat with the sine's period, so the card copies them from one period's table;
// records that start inside a period and wrap around it must still carry the true sine of the
// sample index, in both word formats.
TEST_F(MeasurementTest, RecordsStartingInsideTheSinePeriodCarryTheTrueSine) {
    for (const char* ch : {"CH2", "CH3", "CH4"})
        sim->setValue(0, "slot1_1", std::string("digitizer_1_3/channels/") + ch + "/enabled", zure::Object(false));
    // 100 samples against CH1's period of 256 at 51200 Hz.
    sim->setValue(0, "slot1_1", "digitizer_1_3/channels/CH1/sampling/record_size", zure::Object(100));
    DataClient reader(sim->dataPortNumber(0, "slot1_1"));
    ASSERT_TRUE(reader.connected());
    ASSERT_TRUE(reader.readBanner());
    ASSERT_TRUE(sim->dataPort(0, "slot1_1").waitConnections(1, 500ms));
    ASSERT_EQ(put("/card/slot1_1/common/stream/enable", zure::Object(true)), 200);
    const halqsim::AnalogSignal signal = halqsim::analogSignal(0x10101, 51200.0);
    // A 1000 Hz sine at 51200 Hz takes 51.2 samples a cycle, and the first whole number of samples
    // it fits is 5 cycles, 256 samples. The wraps this test is after depend on that length not
    // being a multiple of the record size.
    ASSERT_EQ(signal.period, 256u);

    struct Row {
        long long format;
        bool raw;
    } rows[] = {{1001, false}, {1100, true}};
    // Record 2 starts at sample 200 and wraps after 56 samples; record 5 starts at 500, which is
    // 244 within the period, and wraps after 12.
    constexpr std::size_t kRecords = 7;  // 700 samples: starts at 100, 200 ... wrap the period
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " data_format " << rows[i].format);
        ASSERT_EQ(put(kDigitizer + "data_format", zure::Object(rows[i].format)), 200);
        ASSERT_EQ(put(kDigitizer + "num_records_per_trigger", zure::Object(static_cast<long long>(kRecords))), 200);
        ASSERT_EQ(put(kDigitizer + "initiate", zure::Object(true)), 200);
        statesUntil(kDigitizer, 1000);
        ASSERT_EQ(put(kDigitizer + "flush_records", zure::Object(static_cast<long long>(kRecords))), 200);
        auto packets = reader.readPackets(3 * kRecords, 1000ms);
        ASSERT_EQ(packets.size(), 3 * kRecords);
        for (std::size_t r = 0; r < kRecords; ++r) {
            const auto& data = packets[3 * r + 2];
            ASSERT_EQ(data.w.size(), 7u + 100u + 1u) << "record " << r;
            for (std::size_t k = 0; k < 100; ++k) {
                const std::size_t n = r * 100 + k;
                // Worked out from the sine formula in long double and not from signal.value, so an
                // error in the simulator's own signal code cannot cancel out of the comparison.
                const long double truth =
                    0.5L * std::sin(2.0L * 3.14159265358979323846264L * 1000.0L * static_cast<long double>(n) / 51200.0L);
                const double counts = rows[i].raw ? static_cast<double>(truth) / 10.0 * halqsim::kRawFullScaleCounts
                                                  : static_cast<double>(truth) * 16777216.0;
                // Rounding to the nearest count is off by half a count at most; the extra 1e-6
                // covers the floating-point error of the expected value.
                ASSERT_NEAR(static_cast<std::int32_t>(data.w[7 + k]), counts, 0.5 + 1e-6)
                    << "record " << r << " sample " << k;
            }
        }
    }
}

// A record keeps what the card acquired it with: changing the sampling settings, the range or the
// data format after the measurement leaves the records already in the FIFO as they were taken.
TEST_F(MeasurementTest, RecordsKeepTheSettingsTheyWereAcquiredWith) {
    DataClient reader(sim->dataPortNumber(0, "slot1_1"));
    ASSERT_NO_FATAL_FAILURE(streamChannelOneTo(reader));
    ASSERT_EQ(put(kDigitizer + "data_format", zure::Object(1100)), 200);
    ASSERT_EQ(put(kDigitizer + "num_records_per_trigger", zure::Object(3)), 200);
    ASSERT_EQ(put(kDigitizer + "initiate", zure::Object(true)), 200);
    statesUntil(kDigitizer, 1000);
    ASSERT_EQ(integer(kDigitizer + "num_fifo_records"), 3);

    const std::string ch1 = "digitizer_1_3/channels/CH1/";
    // These writes land between the acquisition and the flush. A packet built from the new
    // settings would have 32 samples, and at a range of 1 its raw counts would be ten times as
    // large, so the checks below tell old from new.
    sim->setValue(0, "slot1_1", ch1 + "sampling/sample_rate", zure::Object(25600.0));
    sim->setValue(0, "slot1_1", ch1 + "sampling/record_size", zure::Object(32));
    sim->setValue(0, "slot1_1", ch1 + "range", zure::Object(1.0));
    ASSERT_EQ(put(kDigitizer + "data_format", zure::Object(1001)), 200);
    ASSERT_EQ(put(kDigitizer + "flush_records", zure::Object(3)), 200);

    auto packets = reader.readPackets(9, 1000ms);
    ASSERT_EQ(packets.size(), 9u);
    // Built for 51200 Hz, the rate of the acquisition, though the channel is set to 25600 Hz by
    // now.
    const halqsim::AnalogSignal signal = halqsim::analogSignal(0x10101, 51200.0);
    for (std::size_t r = 0; r < 3; ++r) {
        SCOPED_TRACE(testing::Message() << "record " << r);
        const auto& data = packets[3 * r + 2];
        ASSERT_EQ(data.type(), 1u);
        ASSERT_EQ(data.w.size(), 7u + 64u + 1u) << "the record size it was acquired with";
        EXPECT_EQ(data.ns() - packets[2].ns(), static_cast<std::int64_t>(r) * 1250000) << "64 samples at 51200 Hz";
        // Sample 0 is left out: in record 0 the sine is zero there, which reads the same at either
        // range and in either format.
        for (std::size_t k : {std::size_t(1), std::size_t(63)})
            EXPECT_EQ(static_cast<std::int32_t>(data.w[7 + k]), halqsim::rawCount(signal.value(r * 64 + k), 10.0))
                << "raw counts at the range of the acquisition, sample " << k;
    }
}

// Flush -1: every record leaves as it completes, with no further request; 0 ends it and the
// records acquired after stay in the FIFO.
TEST_F(MeasurementTest, FlushMinusOneStreamsEveryRecordUntilZero) {
    DataClient reader(sim->dataPortNumber(0, "slot1_1"));
    ASSERT_NO_FATAL_FAILURE(streamChannelOneTo(reader));
    // Set before the initiate, so the first record already finds the continuous flush on and none
    // has to be asked for.
    ASSERT_EQ(put(kDigitizer + "flush_records", zure::Object(-1)), 200);
    ASSERT_EQ(put(kDigitizer + "num_records_per_trigger", zure::Object(5)), 200);
    ASSERT_EQ(put(kDigitizer + "initiate", zure::Object(true)), 200);

    // Each record: IF context, measurement info, data packet; nothing asked for them.
    auto packets = reader.readPackets(15, 2000ms);
    ASSERT_EQ(packets.size(), 15u);
    for (std::size_t r = 0; r < 5; ++r) EXPECT_EQ(packets[3 * r + 2].type(), 1u) << "record " << r;
    EXPECT_EQ(integer(kDigitizer + "num_fifo_records"), 0);

    ASSERT_EQ(put(kDigitizer + "flush_records", zure::Object(0)), 200);
    ASSERT_EQ(put(kDigitizer + "num_records_per_trigger", zure::Object(3)), 200);
    ASSERT_EQ(put(kDigitizer + "initiate", zure::Object(true)), 200);
    statesUntil(kDigitizer, 1000);
    // The 0 written above sends nothing itself but ends the continuous mode; these 3 records were
    // acquired after it and stay until a later flush.
    EXPECT_EQ(integer(kDigitizer + "num_fifo_records"), 3) << "flush-n again: the records wait";
    EXPECT_TRUE(reader.readPackets(1, 30ms).empty());
}

// The start, arm and trigger settings hold a started card before its first record until what
// they wait for comes; a software command sent meanwhile is kept for its gate, one sent while the
// card is idle is lost, and a source no signal reaches never lets it through.
TEST_F(MeasurementTest, SoftwareStartArmAndTriggerReleaseTheRecords) {
    const std::string type = "digitizer_1_3/";
    struct Row {
        const char* what;
        std::vector<std::pair<std::string, zure::Object>> settings;  // under the card type
        std::vector<std::pair<std::string, long long>> steps;       // command path under the type, then the state it leads to
        long long waits;                                            // state after the settling, before any command
    };
    const zure::Object on(true);
    // The rows show how the gates combine. Operator 1 opens a gate when one enabled source does,
    // operator 0 when all of them have, so Immediate with Software goes straight to 1006 under 1
    // and waits in 1004 under 0. In the second row the trigger sent at the arm gate leaves the
    // card in 1003 but is kept, so the arm leads straight to 1006, where the third row stops in
    // 1004.
    const std::vector<Row> rows = {
        {"software trigger", {{"trigger/sources/Software/enabled", on}}, {{"trigger/send_soft_trigger", 1006}}, 1004},
        {"a trigger never reaches an arm gate",
         {{"arm/sources/Software/enabled", on}, {"trigger/sources/Software/enabled", on}},
         {{"trigger/send_soft_trigger", 1003}, {"arm/send_soft_arm", 1006}},
         1003},
        {"arm, then trigger",
         {{"arm/sources/Software/enabled", on}, {"trigger/sources/Software/enabled", on}},
         {{"arm/send_soft_arm", 1004}, {"trigger/send_soft_trigger", 1006}},
         1003},
        {"software start", {{"start/source", zure::Object("Software")}}, {{"start/send_soft_start", 1006}}, 1002},
        {"Immediate beside Software, either one",
         {{"trigger/sources/Immediate/enabled", on}, {"trigger/sources/Software/enabled", on}},
         {},
         1006},
        {"Immediate and Software, both",
         {{"trigger/source_operator", zure::Object(0)},
          {"trigger/sources/Immediate/enabled", on},
          {"trigger/sources/Software/enabled", on}},
         {{"trigger/send_soft_trigger", 1006}},
         1004},
        {"EXT1 has no signal", {{"trigger/sources/EXT1/enabled", on}}, {{"trigger/send_soft_trigger", 1004}}, 1004},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(testing::Message() << "row " << i << " (" << row.what << ")");
        // The card keeps its settings between rows, so each row first returns to Idle, no sources,
        // operator 1 and an immediate start. A gate without enabled sources lets the card through:
        // the software start row enables none and still reaches 1006.
        ASSERT_EQ(put(kDigitizer + "abort", zure::Object()), 200);
        for (const char* area : {"trigger/sources/", "arm/sources/"})
            ASSERT_EQ(put("/card/slot1_1/" + type + area + "disable_all", zure::Object(false)), 200);
        ASSERT_EQ(put("/card/slot1_1/" + type + "trigger/source_operator", zure::Object(1)), 200);
        ASSERT_EQ(put("/card/slot1_1/" + type + "start/source", zure::Object("Immediate")), 200);
        for (const auto& [path, value] : row.settings) ASSERT_EQ(put("/card/slot1_1/" + type + path, value), 200) << path;
        ASSERT_EQ(put(kDigitizer + "num_records_per_trigger", zure::Object(0)), 200);
        ASSERT_EQ(put(kDigitizer + "initiate", zure::Object(true)), 200);
        EXPECT_EQ(statesUntil(kDigitizer, row.waits).back(), row.waits);
        if (row.waits != 1006) {
            std::this_thread::sleep_for(20ms);
            EXPECT_EQ(integer(kDigitizer + "state"), row.waits) << "nothing lets it through";
            EXPECT_EQ(integer(kDigitizer + "num_acquired_records"), 0);
        }
        for (const auto& [command, then] : row.steps) {
            ASSERT_EQ(put("/card/slot1_1/" + type + command, zure::Object()), 200);
            EXPECT_EQ(statesUntil(kDigitizer, then).back(), then) << "after " << command;
        }
        // The state the row must end in, which for a row without commands is the one reached after
        // the settling. Measuring has to bring at least one record; the other rows must stay put
        // with none.
        const long long last = row.steps.empty() ? row.waits : row.steps.back().second;
        if (last == 1006) {
            for (int k = 0; k < 500 && integer(kDigitizer + "num_acquired_records") == 0; ++k) std::this_thread::sleep_for(1ms);
            EXPECT_GT(integer(kDigitizer + "num_acquired_records"), 0);
        } else {
            std::this_thread::sleep_for(20ms);
            EXPECT_EQ(integer(kDigitizer + "state"), last);
            EXPECT_EQ(integer(kDigitizer + "num_acquired_records"), 0);
        }
    }

    // A trigger written while the card settles is kept; one written while it is idle is lost.
    ASSERT_EQ(put(kDigitizer + "abort", zure::Object()), 200);
    ASSERT_EQ(put("/card/slot1_1/" + type + "trigger/sources/disable_all", zure::Object(false)), 200);
    ASSERT_EQ(put("/card/slot1_1/" + type + "trigger/sources/Software/enabled", on), 200);
    ASSERT_EQ(put(kDigitizer + "initiate", zure::Object(true)), 200);
    ASSERT_EQ(put("/card/slot1_1/" + type + "trigger/send_soft_trigger", zure::Object()), 200);
    // The list starts with 1001, so the trigger was sent before the settling was over, and 1004 is
    // absent because the kept trigger opened the gate as soon as the card came to it.
    EXPECT_EQ(statesUntil(kDigitizer, 1006), (std::vector<long long>{1001, 1006}));
    ASSERT_EQ(put(kDigitizer + "abort", zure::Object()), 200);
    ASSERT_EQ(put("/card/slot1_1/" + type + "trigger/send_soft_trigger", zure::Object()), 200);
    ASSERT_EQ(put(kDigitizer + "initiate", zure::Object(true)), 200);
    // Here 1006 is expected not to come, so the poll runs its whole limit, cut to 100 ms, and the
    // last state must be the wait for the trigger.
    EXPECT_EQ(statesUntil(kDigitizer, 1006, 100ms).back(), 1004);
}

// Record 0's first sample is taken when the trigger opens the gate, not when the settling ended.
TEST_F(MeasurementTest, RecordsHeldForATriggerAreStampedFromTheTrigger) {
    DataClient reader(sim->dataPortNumber(0, "slot1_1"));
    ASSERT_NO_FATAL_FAILURE(streamChannelOneTo(reader));
    ASSERT_EQ(put("/card/slot1_1/digitizer_1_3/trigger/sources/Software/enabled", zure::Object(true)), 200);
    // Continuous sending makes an early record visible: one taken before the trigger would reach
    // the reader during the pause below.
    ASSERT_EQ(put(kDigitizer + "flush_records", zure::Object(-1)), 200);
    ASSERT_EQ(put(kDigitizer + "num_records_per_trigger", zure::Object(2)), 200);
    ASSERT_EQ(put(kDigitizer + "initiate", zure::Object(true)), 200);
    EXPECT_EQ(statesUntil(kDigitizer, 1004).back(), 1004);
    // Puts at least 50 ms between the end of the settling and the trigger, so a stamp taken from
    // the settling would fall well before the interval checked below.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(reader.readPackets(1, 10ms).empty()) << "no record before the trigger";
    // Reads the system clock because the packet stamps are compared with nanoseconds since its
    // epoch; a steady clock has no such common zero.
    const auto now = [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
    // The two readings enclose the trigger request, and record 0's stamp must lie between them.
    // Packets 2 and 5 are the data packets of the two records.
    const std::int64_t before = now();
    ASSERT_EQ(put("/card/slot1_1/digitizer_1_3/trigger/send_soft_trigger", zure::Object()), 200);
    const std::int64_t after = now();
    auto packets = reader.readPackets(6, 2000ms);
    ASSERT_EQ(packets.size(), 6u);
    ASSERT_EQ(packets[2].type(), 1u);
    EXPECT_GE(packets[2].ns(), before);
    EXPECT_LE(packets[2].ns(), after);
    EXPECT_EQ(packets[5].ns() - packets[2].ns(), 1250000) << "64 samples at 51200 Hz";
}

// Any write to a collection's "disable_all" turns off every source it holds, whatever value it
// carries; the value stays readable.
TEST_F(MeasurementTest, DisableAllTurnsOffEverySourceOfItsCollection) {
    struct Row {
        std::string card, dir;
        zure::Object written;
        std::string setting;
        zure::Object on, off;
        std::vector<std::string> entries;
    };
    const std::string d = "digitizer_1_3/", m = "mfunc_1_2/";
    // The written value differs between rows (false, true, 1) to show that it does not matter.
    // What counts as off depends on the setting: enabled goes to false, but an event's drive_mode
    // goes to 1, with 0 as its on value.
    const std::vector<Row> rows = {
        {"slot1_1", d + "trigger/sources/", zure::Object(false), "enabled", zure::Object(true), zure::Object(false),
         {"CH1", "CH4", "Software", "Immediate", "PXI7"}},
        {"slot2_1", m + "trigger/sources/", zure::Object(true), "enabled", zure::Object(true), zure::Object(false),
         {"DAC1", "EXT1", "Software"}},
        {"slot1_1", d + "arm/sources/", zure::Object(false), "enabled", zure::Object(true), zure::Object(false),
         {"Immediate", "TACH1", "PXI0"}},
        {"slot1_1", d + "alarms/", zure::Object(false), "enabled", zure::Object(true), zure::Object(false),
         {"ALARM0", "ALARM1"}},
        {"slot2_1", m + "events/", zure::Object(1), "drive_mode", zure::Object(0), zure::Object(1),
         {"LAN0", "EXT1", "DIO1", "ALARM1"}},
    };
    sim->setValue(0, "slot1_1", d + "events/LAN0/drive_mode", zure::Object(0));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(testing::Message() << "row " << i << " (" << row.card << " " << row.dir << ")");
        // Turns each entry on first, so that the off value read afterwards comes from the write to
        // disable_all and not from a default.
        for (const std::string& entry : row.entries) sim->setValue(0, row.card, row.dir + entry + "/" + row.setting, row.on);
        ASSERT_EQ(put("/card/" + row.card + "/" + row.dir + "disable_all", row.written), 200);
        for (const std::string& entry : row.entries)
            EXPECT_EQ(sim->value(0, row.card, row.dir + entry + "/" + row.setting), row.off) << entry;
        EXPECT_EQ(sim->value(0, row.card, row.dir + "disable_all"), row.written);
    }
    EXPECT_EQ(sim->value(0, "slot1_1", d + "events/LAN0/drive_mode"), zure::Object(0)) << "another card's events stay";
}

// A follower synchronized with its lead starts on the lead's sample-clock edge, so record 0 of
// both carries one time; a follower or lead not synchronized starts when the signal reaches it.
TEST_F(MeasurementTest, ASynchronizedFollowerStartsOnTheLeadsEdge) {
    struct Row {
        bool leadSynchronized, followerSynchronized;
    } rows[] = {{true, true}, {true, false}, {false, true}};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " lead " << rows[i].leadSynchronized << " follower "
                                        << rows[i].followerSynchronized);
        // Both settings are written in each row, as the values from the row before would otherwise
        // stay in force.
        sim->setValue(0, "slot2_1", "mfunc_1_2/sync/is_synchronized", zure::Object(rows[i].leadSynchronized));
        sim->setValue(0, "slot1_1", "digitizer_1_3/sync/is_synchronized", zure::Object(rows[i].followerSynchronized));
        ASSERT_EQ(put(kDigitizer + "num_records_per_trigger", zure::Object(0)), 200);
        ASSERT_EQ(put(kDigitizer + "initiate", zure::Object(false)), 200);
        // The follower must have finished its arm settling and be waiting at 1002 before the lead
        // starts.
        ASSERT_EQ(statesUntil(kDigitizer, 1002).back(), 1002);
        ASSERT_EQ(put(kMultiFunction + "initiate", zure::Object(true)), 200);
        EXPECT_EQ(statesUntil(kDigitizer, 1006).back(), 1006);
        // Both time bases are read after the follower has reached 1006, when its start has set its
        // own. Equality has to be exact to the nanosecond, and it is expected only if both cards
        // are synchronized; one of the two is not enough.
        const std::int64_t lead = sim->dataPort(0, "slot2_1").timing().timeBaseNs;
        const std::int64_t follower = sim->dataPort(0, "slot1_1").timing().timeBaseNs;
        if (rows[i].leadSynchronized && rows[i].followerSynchronized) EXPECT_EQ(follower, lead);
        else EXPECT_GT(follower, lead) << "the follower's own clock, read after the lead's";
        // The follower was started without an end, so it has to be aborted before the next row
        // arms it again.
        for (const std::string& base : {kDigitizer, kMultiFunction}) ASSERT_EQ(put(base + "abort", zure::Object()), 200);
    }
}

}  // namespace
