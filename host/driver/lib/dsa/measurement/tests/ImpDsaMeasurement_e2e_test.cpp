#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/StreamManager.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/measurement/ImpDsaMeasurement.h"
#include "dsa/tests/SessionFixture.h"
#include "dsa/tests/TestSession.h"
#include "testsupport/SimFixture.h"
#include "transport/HalqException.h"

using halqtest::code;
using halqtest::failure;
using halqtest::SimFixture;
using halqtest::SimResource;

namespace {

class MeasurementE2eTest : public ::testing::Test {
protected:
    MeasurementE2eTest() { EXPECT_EQ(root.Initialize(SimResource(sim), false, false), 0); }

    int32_t State()
    {
        int32_t state = 0;
        root.measurement->State.get(state);
        return state;
    }
    // The index of the first logged PUT to `path` on `card` at or after `from`; -1 when none.
    long FirstPut(const std::string& card, const std::string& path, size_t from = 0)
    {
        const auto log = sim->requests();
        for (size_t i = from; i < log.size(); ++i)
            if (log[i].method == "PUT" && log[i].card == card && log[i].path == path)
                return static_cast<long>(i);
        return -1;
    }

    SimFixture sim{SimFixture::Layout::DigitizerAndMultiFunction};
    ImpDsa root;
};

TEST_F(MeasurementE2eTest, InitiateRunsOneRecordPerTriggerToIdle)
{
    ASSERT_EQ(State(), HalqDsaMeasurementStateIdle);
    int64_t perTrigger = 0;
    root.measurement->NumRecordsPerTrigger.get(perTrigger);
    EXPECT_EQ(perTrigger, 1);

    const size_t from = sim->requests().size();
    ASSERT_EQ(root.measurement->Initiate(), 0);
    EXPECT_NE(State(), HalqDsaMeasurementStateIdle);
    const long cleared = FirstPut("slot2_1", "mfunc_1_2/measurement/clear_buffer", from);
    const long started = FirstPut("slot1_1", "digitizer_1_3/measurement/initiate", from);
    ASSERT_GE(cleared, 0);
    ASSERT_GE(started, 0);
    EXPECT_LT(cleared, started) << "the multi-function buffer is emptied before any card starts";

    EXPECT_EQ(root.measurement->WaitForMeasurementComplete(3000), 0);
    EXPECT_EQ(State(), HalqDsaMeasurementStateIdle);
    int64_t acquired = 0;
    root.measurement->NumAcquiredRecords.get(acquired);
    EXPECT_EQ(acquired, 1);
}

// An open and a start each ask for the stream ids at two steps (the measurement's data client and
// the streaming data reader; the enabled and the secondary streams of a start whose data
// connections are up): a card's id is read again only after it was written, also when no response
// cache answers the second time.
TEST(StreamIdReadsE2e, AnIdIsReadAgainOnlyAfterItWasWritten)
{
    for (const bool initiate : {false, true}) {
        SCOPED_TRACE(initiate ? "a later Initiate" : "open");
        SimFixture sim{SimFixture::Layout::DigitizerAndMultiFunction};
        ImpDsa root;
        if (initiate) {
            ASSERT_EQ(root.Initialize(SimResource(sim), false, false, "Cache=false"), 0);
            ASSERT_EQ(root.measurement->Initiate(), 0);
            ASSERT_EQ(root.measurement->Abort(), 0);
            sim->clearRequests();
            ASSERT_EQ(root.measurement->Initiate(), 0);
        } else {
            sim->clearRequests();
            ASSERT_EQ(root.Initialize(SimResource(sim), false, false, "Cache=false"), 0);
        }
        std::set<std::string> seen;
        size_t reads = 0;
        for (const halqsim::LoggedRequest& r : sim->requests()) {
            if (!r.path.ends_with("stream_id"))
                continue;
            const std::string id = std::to_string(r.host) + " " + r.card + " " + r.path;
            if (r.method == "PUT") {
                seen.erase(id);
            } else {
                ++reads;
                EXPECT_TRUE(seen.insert(id).second) << "read again: " << id;
            }
        }
        EXPECT_GT(reads, 0u);
    }
}

// A start after a measurement that streamed opens every card's data connection again, beside its
// stream-id reads. Whichever of the two fails ends the start with its own failure, the reopen's
// when both do: it comes first. A failed reopen leaves the connections to the next start, which
// connects again and measures.
TEST(RestartE2e, AStartEndsWithTheReopensFailureBeforeAReadFailureAndTheNextStartConnectsAgain)
{
    // Both failures are network errors (0x80044001): their texts tell them apart.
    struct Row {
        const char* name;
        bool bannerWrong;
        bool readRefused;
        const char* text;
    };
    const Row rows[] = {
        {"the banner wrong", true, false, "connection failed to validate"},
        {"a stream-id read refused", false, true, "error during transfer (500)"},
        {"both", true, true, "connection failed to validate"},
    };
    SimFixture sim{SimFixture::Layout::DigitizerAndMultiFunction};
    ImpDsa root;
    ASSERT_EQ(root.Initialize(SimResource(sim), false, false, "Cache=false"), 0);
    ASSERT_EQ(root.measurement->NumRecordsPerTrigger.put(0), 0);
    ASSERT_EQ(root.measurement->Initiate(), 0);
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << row.name);
        if (row.bannerWrong)
            sim->addDataPortFault(0, "slot1_1", {.kind = halqsim::DataPortFaultKind::WrongBanner, .count = 1});
        if (row.readRefused) {
            halqsim::Fault refused;
            refused.card = "slot1_1";
            refused.path = "digitizer_1_3/channels/CH1/stream_id";
            refused.method = "GET";
            refused.status = 500;
            sim->addFault(0, refused);
        }
        const Corvane::HalqException failed = failure([&] { root.measurement->Initiate(); });
        EXPECT_EQ(static_cast<uint32_t>(failed.code), 0x80044001U) << failed.message;
        EXPECT_NE(failed.message.find(row.text), std::string::npos) << failed.message;
        // A data port's failure names its module.
        if (row.bannerWrong) {
            EXPECT_NE(failed.message.find("validate from " + sim.host()), std::string::npos) << failed.message;
        }
        EXPECT_EQ(root.streamManager->isConnected(), !row.bannerWrong);
        sim->clearFaults();
        ASSERT_EQ(root.measurement->Initiate(), 0) << "the next start";
        EXPECT_TRUE(root.streamManager->isConnected());
    }
}

TEST_F(MeasurementE2eTest, EndlessMeasurementRunsUntilAborted)
{
    ASSERT_EQ(root.measurement->NumRecordsPerTrigger.put(0), 0);
    ASSERT_EQ(root.measurement->Initiate(), 0);
    EXPECT_EQ(failure([&] { root.measurement->WaitForMeasurementComplete(0); }).code, code(0x80042002U));
    EXPECT_EQ(failure([&] { root.measurement->WaitForMeasurementComplete(50); }).code, code(0x80042002U));
    EXPECT_NE(State(), HalqDsaMeasurementStateIdle);

    ASSERT_EQ(root.measurement->Abort(), 0);
    EXPECT_EQ(State(), HalqDsaMeasurementStateIdle);
    EXPECT_EQ(root.measurement->WaitForMeasurementComplete(0), 0);
}

// Two digitizers: the first card leads, the second follows. The follower runs at the lower rate,
// so Initiate arms it, polls it until its filters settled, and only then starts the lead, whose
// start signal starts the follower; a follower that never settles ends Initiate with every card
// aborted and nothing left running.
class LeadAndFollowerE2eTest : public ::testing::Test {
protected:
    LeadAndFollowerE2eTest()
    {
        halqsim::MeasurementSettings settings = sim->measurementSettings();
        // Within the 50 sample periods the driver polls for (100 polls half a period apart).
        settings.armSettleSamples = 20;
        sim->setMeasurementSettings(settings);
        const std::string type = sim->cardType(0, "slot2_1");
        for (const char* channel : {"CH1", "CH2", "CH3", "CH4"})
            sim->setValue(0, "slot2_1", type + "/channels/" + channel + "/sampling/sample_rate", zure::Object(25600.0));
        EXPECT_EQ(root.Initialize(SimResource(sim), false, false), 0);
        EXPECT_EQ(root.measurement->NumRecordsPerTrigger.put(0), 0);
    }

    struct Start {
        std::string lead;      // the card whose "initiate" was true
        std::string follower;  // the card whose "initiate" was false
        long armed = -1;       // indices in the request log
        long polled = -1;      // the first state read of the follower after it was armed
        long started = -1;
    };
    Start StartsIn(size_t from)
    {
        Start start;
        const auto log = sim->requests();
        for (size_t i = from; i < log.size(); ++i) {
            const auto& r = log[i];
            const bool initiate = r.path.size() > 20 && r.path.compare(r.path.size() - 20, 20, "measurement/initiate") == 0;
            if (r.method == "PUT" && initiate && r.value.kind() == zure::Object::boolean) {
                if (r.value.toBool() && start.started < 0) {
                    start.lead = r.card;
                    start.started = static_cast<long>(i);
                } else if (!r.value.toBool() && start.armed < 0) {
                    start.follower = r.card;
                    start.armed = static_cast<long>(i);
                }
            }
            const bool state = r.path.size() > 17 && r.path.compare(r.path.size() - 17, 17, "measurement/state") == 0;
            if (r.method == "GET" && state && start.armed >= 0 && start.polled < 0 && r.card == start.follower)
                start.polled = static_cast<long>(i);
        }
        return start;
    }
    int32_t CardState(const std::string& card)
    {
        return static_cast<int32_t>(sim->measurementState(0, card));
    }
    // The card's state once it left Settling (the measurement's own settling after its start).
    int32_t SettledState(const std::string& card)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (CardState(card) == HalqDsaMeasurementStateSettling && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return CardState(card);
    }

    SimFixture sim{halqsim::SimulatorConfig::make(1, {"digitizer", "digitizer"})};
    ImpDsa root;
};

TEST_F(LeadAndFollowerE2eTest, TheFollowerIsArmedAndSettledBeforeTheLeadStarts)
{
    const size_t from = sim->requests().size();
    ASSERT_EQ(root.measurement->Initiate(), 0);
    const Start start = StartsIn(from);
    EXPECT_EQ(start.lead, "slot1_1");
    EXPECT_EQ(start.follower, "slot2_1");
    EXPECT_LT(start.armed, start.polled) << "the follower's settling is polled after it is armed";
    EXPECT_LT(start.polled, start.started) << "and before the lead starts";
    for (const std::string& card : {start.lead, start.follower}) {
        SCOPED_TRACE(card);
        EXPECT_EQ(SettledState(card), HalqDsaMeasurementStateMeasuring) << "the lead's start reached the follower";
    }
    ASSERT_EQ(root.measurement->Abort(), 0);
}

TEST_F(LeadAndFollowerE2eTest, AFollowerThatNeverSettlesAbortsEveryCard)
{
    halqsim::MeasurementSettings settings = sim->measurementSettings();
    settings.armSettleSamples = 25600 * 600.0;  // ten minutes
    sim->setMeasurementSettings(settings);
    const size_t from = sim->requests().size();
    const Corvane::HalqException failed = failure([&] { root.measurement->Initiate(); });
    EXPECT_EQ(failed.code, code(0x80044000U));
    EXPECT_NE(failed.message.find("Timed out waiting for filters to settle"), std::string::npos) << failed.message;
    const Start start = StartsIn(from);
    EXPECT_GE(start.armed, 0);
    EXPECT_LT(start.started, 0) << "no lead was started";
    for (const std::string& card : {std::string("slot1_1"), std::string("slot2_1")}) {
        SCOPED_TRACE(card);
        EXPECT_EQ(CardState(card), HalqDsaMeasurementStateIdle);
    }
}

} // namespace
