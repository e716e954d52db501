// A steady reader taking one record per fetch, context text included, allocates nothing once its
// outputs have grown: this program counts the heap allocations of the thread under measure.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "common/ClientQueue.h"
#include "common/StreamManager.h"
#include "testsupport/AllocationCounter.h"
#include "testsupport/PacketMaker.h"
#include "transport/ErrorStore.h"
#include "vrtgen/VrtBuilder.h"

namespace {

constexpr uint32_t kCh1 = 0x010201;  // 102!CH1
constexpr uint32_t kCh2 = 0x010202;  // 102!CH2

class Packets : public halqtest::PacketMaker {
public:
    // IF data with a trailer and one measurement-info context.
    VRTDataPacketPtr dataWithContext(uint32_t streamId, uint32_t seconds) {
        vrtgen::Prefix prefix;
        prefix.streamId = streamId;
        prefix.time = vrtgen::Timestamp{seconds, 500000000000ULL};
        vrtgen::MeasurementInfo fields;
        fields.measurementWord = 0x00150023;
        std::vector<uint32_t> host;
        vrtgen::appendMeasurementInfo(host, prefix, fields);
        VRTContextList contexts{new VRTContextPacket(descriptor(host), 0)};
        prefix.packetClass = 1;
        std::vector<uint32_t> words;
        vrtgen::PacketWriter writer(words, prefix);
        for (uint32_t i = 0; i < 64; ++i)
            writer.word(i);
        writer.finish((1U << 31) | (1U << 19) | (1U << 25));
        return new VRTDataPacket(descriptor(words), contexts, 0, false);
    }
};

TEST(FetchAllocation, SteadyReaderAllocatesNothingPerRecord) {
    constexpr std::size_t kWarmUp = 8;
    constexpr std::size_t kMeasured = 200;
    ErrorStore errors;
    StreamManager manager(errors, nullptr);
    boost::intrusive_ptr<DigitizerClient> client(new DigitizerClient(errors, manager));
    Packets make;
    for (std::size_t r = 0; r < kWarmUp + kMeasured; ++r) {
        // The event record first: its text is the longest, so the warm-up grows the string. A
        // dropped trigger, which only the text reports (an overflow queues a warning, an
        // allocation of the error store, not of the reader).
        Record event{make.event(kCh1, vrtgen::kTriggerDropped)};
        Record record{make.dataWithContext(kCh1, 1700000000), make.dataWithContext(kCh2, 1700000000)};
        client->push(r % 2 == 0 ? event : record);
        client->push(r % 2 == 0 ? record : event);
    }

    std::string names, context;
    std::vector<double> samples, seconds, fractions;
    uint64_t allocations = 0;
    for (std::size_t r = 0; r < 2 * (kWarmUp + kMeasured); ++r) {
        const uint64_t before = halqtest::allocations.load();
        halqtest::countingAllocations = r >= 2 * kWarmUp;
        const std::size_t taken = client->fetchRecords(1, names, samples, seconds, fractions, context);
        halqtest::countingAllocations = false;
        allocations += halqtest::allocations.load() - before;
        ASSERT_EQ(taken, 1U) << "fetch " << r;
        if (context.find("Trigger Dropped") == std::string::npos)
            ASSERT_EQ(context, R"([[{"timestamp_sec": 1700000000, "timestamp_frac": 0.5, "Filter": 3, )"
                               R"("Prescaler": 2, "Span": 21}, {"Calibrated Time": true, "Over-Range": false}], )"
                               R"([{"timestamp_sec": 1700000000, "timestamp_frac": 0.5, "Filter": 3, )"
                               R"("Prescaler": 2, "Span": 21}, {"Calibrated Time": true, "Over-Range": false}]])")
                << "fetch " << r;
        else
            ASSERT_EQ(context, R"([[{"Trigger Dropped": "102!CH1"}]])") << "fetch " << r;
    }
    EXPECT_EQ(allocations, 0U) << "over " << 2 * kMeasured << " fetches";
}

} // namespace
