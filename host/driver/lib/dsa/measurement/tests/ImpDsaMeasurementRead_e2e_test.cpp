// A Read as the modules see it: its status reads, FIFO count and storage flags go out together (a
// card has several of them in progress at once), its writes reach every card in the order of the
// one-after-the-other path, and a card that has no self-test leaves the Read working.

#include <algorithm>
#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/channels/ImpDsaChannel.h"
#include "dsa/channels/ImpDsaChannels.h"
#include "dsa/measurement/ImpDsaMeasurement.h"
#include "dsa/sampling/ImpDsaMeasurementSampling.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/tests/SessionFixture.h"
#include "testsupport/SimFixture.h"
#include "transport/HalqException.h"

namespace {

constexpr int32_t kRecords = 4;

halqsim::SimulatorConfig TwoDigitizersAndMultiFunction()
{
    halqsim::SimulatorConfig config = halqsim::SimulatorConfig::make(1, {"digitizer", "digitizer", "mfunc"});
    config.measurement.speedUp = 1000;
    config.measurement.settleTime = std::chrono::microseconds(1000);
    return config;
}

class ReadE2eTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(session.Initialize("TCPIP::" + sim.host() + "::INSTR", false, false, "Cache=false"), 0);
        LibDsaMeasurementSampling& sampling = *session.measurement->sampling;
        ASSERT_EQ(sampling.SampleRate.put(51200.0), 0);
        ASSERT_EQ(sampling.RecordSize.put(int64_t{256}), 0);
        ASSERT_EQ(session.measurement->put_NumRecordsPerTrigger(100), 0);
        ASSERT_EQ(session.measurement->Initiate(), 0);
        // The FIFOs hold the records before the Read, so that it waits for none.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int64_t fifo = 0;
        while (fifo < kRecords && std::chrono::steady_clock::now() < deadline)
            ASSERT_EQ(session.measurement->NumFIFORecords.get(fifo), 0);
        ASSERT_GE(fifo, kRecords);
    }

    // One Read of kRecords with the simulator's requests of it.
    std::vector<halqsim::LoggedRequest> LoggedRead()
    {
        sim->clearRequests();
        uint32_t actual = 0;
        std::string names, context;
        std::vector<double> data, seconds, fractions;
        EXPECT_EQ(session.measurement->Read(20000, kRecords, actual, names, data, seconds, fractions, context), 0);
        EXPECT_EQ(actual, static_cast<uint32_t>(kRecords));
        return sim->requests();
    }

    halqtest::SimFixture sim{TwoDigitizersAndMultiFunction()};
    ImpDsa session;
};

// card -> "PUT path value" in the order the card saw them.
std::map<std::string, std::vector<std::string>> WritesPerCard(const std::vector<halqsim::LoggedRequest>& log)
{
    std::map<std::string, std::vector<std::string>> writes;
    for (const halqsim::LoggedRequest& request : log) {
        if (request.method != "PUT")
            continue;
        std::ostringstream text;
        text << request.path << " " << request.value;
        writes[request.card].push_back(text.str());
    }
    return writes;
}

TEST_F(ReadE2eTest, StatusReadsGoOutTogetherAndWritesKeepTheirOrderPerCard)
{
    // A reply latency long enough that requests sent together are all in progress at once.
    sim->setReplyLatency(std::chrono::milliseconds(300));
    const std::vector<halqsim::LoggedRequest> log = LoggedRead();
    sim->setReplyLatency(std::chrono::microseconds(0));

    std::map<std::string, int> overlapping;
    for (const halqsim::LoggedRequest& request : log)
        if (request.method == "GET")
            overlapping[request.card] = std::max(overlapping[request.card], request.concurrentOnCard);
    for (const char* card : {"slot1_1", "slot2_1"})
        EXPECT_GE(overlapping[card], 2) << card << ": its status reads and FIFO count went out one by one";
    // The storage devices' flags are read in the same run: the first of them arrives before the
    // last status or FIFO answer, not in a round of its own after every one of them.
    using TimePoint = std::chrono::steady_clock::time_point;
    TimePoint lastStatusAnswer{};
    TimePoint firstStorageRead = TimePoint::max();
    for (const halqsim::LoggedRequest& request : log) {
        if (request.method != "GET")
            continue;
        if (request.path.find("storage/devices/") != std::string::npos)
            firstStorageRead = std::min(firstStorageRead, request.arrived);
        else
            lastStatusAnswer = std::max(lastStatusAnswer, request.answered);
    }
    ASSERT_NE(firstStorageRead, TimePoint::max()) << "no storage device was read";
    EXPECT_LT(firstStorageRead, lastStatusAnswer) << "the storage devices were read in a round of their own";

    const std::string n = std::to_string(kRecords);
    const std::map<std::string, std::vector<std::string>> expected = {
        {"slot1_1",
         {"common/stream/enable true", "digitizer_1_3/measurement/flush_records " + n,
          "digitizer_1_3/measurement/flush_records 0", "common/stream/enable false"}},
        {"slot2_1",
         {"common/stream/enable true", "digitizer_1_3/measurement/flush_records " + n,
          "digitizer_1_3/measurement/flush_records 0", "common/stream/enable false"}},
        {"slot3_1", {"mfunc_1_2/measurement/flush_packets " + n, "mfunc_1_2/measurement/flush_packets 0"}},
    };
    const auto writes = WritesPerCard(log);
    for (const auto& [card, sequence] : expected) {
        SCOPED_TRACE(card);
        const auto found = writes.find(card);
        ASSERT_NE(found, writes.end());
        EXPECT_EQ(found->second, sequence);
    }
    EXPECT_EQ(writes.size(), expected.size()) << "writes to a card that has no part in the Read";
}

TEST_F(ReadE2eTest, AStorageDeviceReadEnabledWithTheStatusReadsRefusesTheReadBeforeAnyWrite)
{
    sim->setValue(0, "slot2_1", "common/storage/devices/usb0/enabled", zure::Object(true));
    sim->clearRequests();
    uint32_t actual = 0;
    std::string names, context;
    std::vector<double> data, seconds, fractions;
    int32_t code = 0;
    try {
        session.measurement->Read(20000, kRecords, actual, names, data, seconds, fractions, context);
    } catch (const Corvane::HalqException& e) {
        code = e.code;
        EXPECT_NE(e.message.find("storage device"), std::string::npos) << e.message;
    }
    EXPECT_EQ(static_cast<uint32_t>(code), 0x8004401CU);
    EXPECT_TRUE(WritesPerCard(sim->requests()).empty()) << "a write went out before the checks ended";
}

TEST_F(ReadE2eTest, ACardWithoutSelfTestLeavesTheReadToItsOneByOneChecks)
{
    halqsim::Fault missing;
    missing.card = "slot2_1";
    missing.path = "common/self_test/status";
    missing.status = 404;
    sim->addFault(0, missing);
    const std::vector<halqsim::LoggedRequest> log = LoggedRead();
    int refused = 0;
    for (const halqsim::LoggedRequest& request : log)
        if (request.card == missing.card && request.path == missing.path && request.status == 404)
            ++refused;
    EXPECT_EQ(refused, 2) << "read together, then again on its own";
    const auto writes = WritesPerCard(log);
    ASSERT_EQ(writes.count("slot1_1"), 1U);
    EXPECT_EQ(writes.at("slot1_1").size(), 4U) << "the Read went on as without the fault";
}

} // namespace
