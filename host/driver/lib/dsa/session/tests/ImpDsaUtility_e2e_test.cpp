#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/session/ImpDsa.h"
#include "dsa/session/ImpDsaDriverOperation.h"
#include "dsa/session/ImpDsaUtility.h"
#include "dsa/tests/SessionFixture.h"
#include "dsa/tests/TestSession.h"
#include "testsupport/SimFixture.h"
#include "transport/HTTPClientManager.h"
#include "transport/HalqException.h"

using halqtest::code;
using halqtest::failure;

namespace {

using namespace std::chrono_literals;

class UtilityE2eTest : public ::testing::Test {
protected:
    void initialize(const std::string& options = "")
    {
        ASSERT_EQ(dsa.Initialize(sim.host(), false, false, options), 0);
        // The multi-function card's DIO fan-out node reads as a port whose stream id differs
        // across its ports: each read queues the module's inconsistency error. The tests start
        // from empty queues.
        dsa.ClearInstrumentErrors();
        sim->clearRequests();
    }

    std::vector<halqsim::LoggedRequest> puts()
    {
        std::vector<halqsim::LoggedRequest> out;
        for (const halqsim::LoggedRequest& request : sim->requests())
            if (request.method == "PUT")
                out.push_back(request);
        return out;
    }

    int count(const std::string& card, const std::string& path)
    {
        int n = 0;
        for (const halqsim::LoggedRequest& request : sim->requests())
            n += request.card == card && request.path == path ? 1 : 0;
        return n;
    }

    // The self-test wait runs on a clock that the sleep itself advances, so no test waits.
    void useFakeClock()
    {
        utility().selfTestClock = [this] { return fakeNow; };
        utility().selfTestSleep = [this](std::chrono::nanoseconds step) {
            fakeNow += step;
            ++sleeps;
            std::this_thread::sleep_for(1ms);
        };
    }

    ImpDsaUtility& utility() { return *dsa.utility; }

    halqtest::SimFixture sim{halqtest::SimFixture::Layout::DigitizerAndMultiFunction};
    ImpDsa dsa;
    std::chrono::steady_clock::time_point fakeNow{};
    int sleeps = 0;
};

TEST_F(UtilityE2eTest, ErrorQueryDriverEntriesFirstThenCardsInTurn)
{
    initialize();
    sim->pushInstrumentError(0, "slot1_1", 0x80044001, {"d1"});
    sim->pushInstrumentError(0, "slot1_1", 0x80044001, {"d2"});
    sim->pushInstrumentError(0, "slot2_1", 0x80044001, {"m1"});
    dsa.errorStore.queueError(E_HALQDSA_TIMEOUT);

    std::vector<std::string> messages;
    for (int i = 0; i < 5; ++i) {
        int32_t errorCode = -7;
        std::string message;
        ASSERT_EQ(utility().ErrorQuery(errorCode, message), 0);
        messages.push_back(message);
        if (i == 0) {
            EXPECT_TRUE(sim->requests().empty()) << "the driver's own entry needs no request";
        }
    }
    EXPECT_EQ(messages, (std::vector<std::string>{
                            dsa.errorStore.formatMessage(E_HALQDSA_TIMEOUT),
                            "A network error has occurred: d1.",
                            "A network error has occurred: m1.",
                            "A network error has occurred: d2.",
                            "Success",
                        }));
}

TEST_F(UtilityE2eTest, ResetStopsStreamsThenResetsEveryCardThenRestartsTheMultiFunctionStream)
{
    initialize();
    dsa.errorStore.queueError(E_HALQDSA_TIMEOUT);
    ASSERT_EQ(utility().Reset(), 0);

    const std::vector<halqsim::LoggedRequest> writes = puts();
    auto position = [&](const std::string& card, const std::string& path, const zure::Object& value) {
        const auto found = std::find_if(writes.begin(), writes.end(), [&](const halqsim::LoggedRequest& r) {
            return r.card == card && r.path.ends_with(path) && r.value == value;
        });
        EXPECT_NE(found, writes.end()) << card << " " << path;
        return found - writes.begin();
    };
    for (const char* card : {"slot1_1", "slot2_1"}) {
        SCOPED_TRACE(card);
        EXPECT_LT(position(card, "common/stream/enable", zure::Object(false)),
                  position(card, "common/reset", zure::Object(1)));
    }
    EXPECT_LT(position("slot2_1", "common/reset", zure::Object(1)),
              position("slot2_1", "stream/enable", zure::Object(true)));
    EXPECT_EQ(std::count_if(writes.begin(), writes.end(),
                            [](const halqsim::LoggedRequest& r) { return r.path == "common/reset"; }),
              2);

    int32_t errorCode = -7;
    std::string message;
    utility().ErrorQuery(errorCode, message);
    // The driver's entry is gone; what a module may answer is the DIO fan-out node's stream-id
    // read during the reset (see initialize).
    EXPECT_TRUE(errorCode == 0 || errorCode == E_HALQDSA_VIRTUAL_INSTRUMENT_NOT_CONSISTENT)
        << "Reset empties the driver's queues: " << message;
}

TEST_F(UtilityE2eTest, ResetWithDefaultsRestoresTheResponseCacheThatGetCacheReports)
{
    initialize("Cache=false");
    auto* http = dynamic_cast<HTTPClientManager*>(dsa.clientManager.get());
    ASSERT_NE(http, nullptr);
    bool cache = true;
    dsa.driverOperation->get_Cache(cache);
    ASSERT_FALSE(cache);
    ASSERT_FALSE(http->client.cacheEnabled());

    ASSERT_EQ(utility().ResetWithDefaults(), 0);
    dsa.driverOperation->get_Cache(cache);
    EXPECT_TRUE(cache);
    EXPECT_TRUE(http->client.cacheEnabled()) << "the HTTP client caches as get_Cache says";
    EXPECT_EQ(count("slot1_1", "common/reset"), 1);
}

TEST_F(UtilityE2eTest, SelfTestWaitsForTheCardsAndReportsTheirStatus)
{
    initialize();
    useFakeClock();
    sim->setSelfTestDuration(0, "", 40ms);
    int32_t result = -1;
    std::string message = "junk";
    ASSERT_EQ(utility().SelfTest(result, message), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(message, R"({"101": "Self test passed", "201": "Self test passed"})");
    EXPECT_GE(sleeps, 1);
    EXPECT_EQ(count("slot1_1", "common/self_test/init"), 1);

    sim->setValue(0, "slot2_1", "common/self_test/status", zure::Object(1));
    sim->setValue(0, "slot2_1", "common/self_test/message", zure::Object("DAC loopback failed"));
    sim->setValue(0, "slot1_1", "common/self_test/message", zure::Object("DAC loopback failed"));
    ASSERT_EQ(utility().SelfTest(result, message), 0);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(message, R"({"101": "DAC loopback failed", "201": "DAC loopback failed"})");
}

TEST_F(UtilityE2eTest, SelfTestStillRunningAtTheLimitFails)
{
    initialize();
    useFakeClock();
    utility().selfTestLimit = 600s;
    sim->setSelfTestDuration(0, "", 5s);
    int32_t result = -1;
    std::string message;
    const auto started = std::chrono::steady_clock::now();
    const Corvane::HalqException e = failure([&] { utility().SelfTest(result, message); });
    EXPECT_EQ(e.code, code(0x80042002U));
    EXPECT_EQ(e.message, "Maximum time exceeded before the operation completed.");
    EXPECT_EQ(sleeps, 600) << "one poll per second of the limit";
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
}

TEST_F(UtilityE2eTest, SelfTestWaitEndsEvenWhenTheClockStandsStill)
{
    initialize();
    utility().selfTestClock = [] { return std::chrono::steady_clock::time_point{}; };
    utility().selfTestLimit = 50ms;
    utility().selfTestPollInterval = 10ms;
    sim->setSelfTestDuration(0, "", 5s);
    int32_t result = -1;
    std::string message;
    EXPECT_EQ(failure([&] { utility().SelfTest(result, message); }).code, code(0x80042002U));
}

TEST_F(UtilityE2eTest, DrainingANeverEmptyingQueueStopsAtTheBoundOfThatCard)
{
    initialize();
    sim->pushInstrumentError(0, "slot1_1", 0x80044001, {"again"});
    sim->setErrorQueueSticky(0, "slot1_1", true);
    sim->pushInstrumentError(0, "slot2_1", 0x80044001, {"once"});
    utility().DrainErrors(ImpDsa::maxDrainedErrorsPerCard);
    EXPECT_EQ(count("slot1_1", "common/error_queue/next_entry"), ImpDsa::maxDrainedErrorsPerCard);
    EXPECT_EQ(count("slot2_1", "common/error_queue/next_entry"), 1);
}

// The root's drain after a module warning must honour the same per-card bound.
TEST_F(UtilityE2eTest, ClearInstrumentErrorsTakesAtMostTheBoundFromOneCard)
{
    initialize();
    sim->pushInstrumentError(0, "slot1_1", 0x80044001, {"again"});
    sim->setErrorQueueSticky(0, "slot1_1", true);
    dsa.ClearInstrumentErrors();
    const int entries = count("slot1_1", "common/error_queue/next_entry");
    EXPECT_GT(entries, 0);
    EXPECT_LE(entries, ImpDsa::maxDrainedErrorsPerCard);
}

TEST_F(UtilityE2eTest, LockAndUnlockFailOnAConnectedSession)
{
    initialize();
    EXPECT_EQ(failure([&] { utility().LockObject(); }).code, code(0x80047011U));
    EXPECT_EQ(failure([&] { utility().UnlockObject(); }).code, code(0x80047011U));
    EXPECT_TRUE(sim->requests().empty());
}

} // namespace
