// The simulator's DDS data path against its own data ports: a host publishes one sample per record
// once the named cards that carry data have given it, so a named card without such streams (a
// multi-function card with neither analog channels nor a reporting DIO port, which gives only the
// records of its own trigger) holds none of its host's samples back. Domains: testsupport/DdsFixture.h.

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sim/DdsDataWriter.h"
#include "sim/Measurement.h"
#include "sim/Simulator.h"
#include "testsupport/DdsFixture.h"
#include "testsupport/SimFixture.h"

namespace {

constexpr int kDomain = 91;
constexpr std::uint64_t kRecords = 3;

// Polls `done` until it holds or the steady-clock deadline passes.
template <class Done>
bool WaitFor(Done&& done, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(DdsDataWriterE2e, ACardWithoutDataStreamsHoldsNoSampleOfItsHostBack)
{
    struct Row {
        const char* cause;
        std::vector<std::string> named;
    };
    const std::vector<Row> rows = {
        {"the digitizer alone", {"slot1_1"}},
        {"beside a multi-function card", {"slot1_1", "slot2_1"}},
    };
    halqtest::SimFixture sim{halqtest::withDds(halqsim::SimulatorConfig::make(1, {"digitizer", "mfunc"}), kDomain)};
    halqsim::DdsDataWriter& writer = *sim->ddsDataWriter();
    // The digitizer acquires without end; the multi-function card keeps its model's one record per
    // trigger, so it gives fewer records than it is asked for.
    sim->setValue(0, "slot1_1", "digitizer_1_3/measurement/num_records_per_trigger", zure::Object(0));
    for (const char* card : {"slot1_1", "slot2_1"}) {
        sim->setValue(0, card, "common/stream/enable_dds", zure::Object(true));
        halqsim::Measurement& m = sim->dataPort(0, card).measurement();
        halqsim::MeasurementSettings settings = m.settings();
        settings.speedUp = 20;
        settings.settleTime = std::chrono::microseconds(1000);
        m.setSettings(settings);
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " (" << rows[i].cause << ")");
        writer.nameCards(0, rows[i].named);
        const std::uint64_t before = writer.published(0);
        for (const std::string& card : rows[i].named)
            sim->dataPort(0, card).measurement().initiate(true);
        halqsim::Measurement& digitizer = sim->dataPort(0, "slot1_1").measurement();
        ASSERT_TRUE(WaitFor([&] { return digitizer.fifoCount() >= kRecords; }, std::chrono::seconds(10)));
        // What a Read asks of each card: the digitizer's records, the multi-function card's packets.
        for (const std::string& card : rows[i].named)
            sim->dataPort(0, card).measurement().flush(kRecords);
        EXPECT_TRUE(WaitFor([&] { return writer.published(0) >= before + kRecords; }, std::chrono::seconds(10)))
            << "published " << writer.published(0) - before << " of " << kRecords;
        for (const std::string& card : rows[i].named)
            sim->dataPort(0, card).measurement().abort();
    }
}

} // namespace
