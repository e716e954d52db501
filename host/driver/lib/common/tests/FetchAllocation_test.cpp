// A steady reader taking one record per fetch, context text included, allocates nothing once its
// outputs have grown: this program counts the heap allocations of the thread under measure.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "common/ClientQueue.h"
#include "common/StreamManager.h"
#include "platform/OleAuto.h"
#include "testsupport/AllocationCounter.h"
#include "testsupport/PacketMaker.h"
#include "transport/ErrorStore.h"
#include "vrtgen/VrtBuilder.h"

namespace {

constexpr uint32_t kCh1 = 0x010201;  // 102!CH1
constexpr uint32_t kCh2 = 0x010202;  // 102!CH2

// A client over a stream manager and an error store of its own: one for each case, and for each
// allocation a sweep fails.
struct OwnClient {
    ErrorStore errors;
    StreamManager manager{errors, nullptr};
    boost::intrusive_ptr<DigitizerClient> client{new DigitizerClient(errors, manager)};
};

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
    OwnClient own;
    const boost::intrusive_ptr<DigitizerClient>& client = own.client;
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

// The measurement Read takes a fetch that ran out of memory for one that took nothing, so a fetch
// into the caller's lent arrays never throws that: wherever memory runs out it hands back the
// records it took, every array cut to exactly what they hold, and the records it could not take
// stay queued in their order for the next fetch.
TEST(FetchAllocation, AFetchOutOfMemoryHandsBackSizesThatAgreeAndLosesNoRecord) {
    constexpr std::size_t kRecords = 3;
    constexpr std::size_t kPackets = 2;        // two channels a record
    constexpr std::size_t kPacketSamples = 64; // as Packets makes them
    bool failed = true;
    for (int64_t fault = 0; failed; ++fault) {
        SCOPED_TRACE(testing::Message() << "allocation " << fault << " fails");
        OwnClient own;
        const boost::intrusive_ptr<DigitizerClient>& client = own.client;
        Packets make;
        for (uint32_t r = 0; r < kRecords; ++r) {
            Record record{make.dataWithContext(kCh1, 1700000000 + r), make.dataWithContext(kCh2, 1700000000 + r)};
            client->push(record);
        }
        std::vector<double> seconds;
        for (int fetch = 0; seconds.size() < kRecords * kPackets && fetch < 10; ++fetch) {
            // The caller's arrays, lent as the IVI-C read lends them, larger than a record.
            std::vector<double> samplesRoom(4096, -1.0), secondsRoom(64, -1.0), fractionsRoom(64, -1.0);
            SAFEARRAY* samples = platform::LendVector(VT_R8, samplesRoom.data(), 4096);
            SAFEARRAY* times = platform::LendVector(VT_R8, secondsRoom.data(), 64);
            SAFEARRAY* fractions = platform::LendVector(VT_R8, fractionsRoom.data(), 64);
            BSTR names = nullptr;
            BSTR context = nullptr;
            int taken = 0;
            halqtest::failAfterAllocations = fetch == 0 ? fault : -1;
            try {
                taken = client->fetchRecordsToSafeArrays(1, &names, &samples, &times, &fractions, &context);
            } catch (const std::bad_alloc&) {
                ADD_FAILURE() << "the fetch threw for want of memory, its arrays left at their lent sizes";
            }
            failed = fetch == 0 ? halqtest::failAfterAllocations < 0 : failed;
            halqtest::failAfterAllocations = -1;
            ASSERT_LE(taken, 1);
            EXPECT_EQ(times->rgsabound[0].cElements, taken * kPackets) << "fetch " << fetch;
            EXPECT_EQ(fractions->rgsabound[0].cElements, taken * kPackets) << "fetch " << fetch;
            EXPECT_EQ(samples->rgsabound[0].cElements, taken * kPackets * kPacketSamples) << "fetch " << fetch;
            for (ULONG i = 0; i < times->rgsabound[0].cElements; ++i)
                seconds.push_back(static_cast<const double*>(times->pvData)[i]);
            SafeArrayDestroy(samples);
            SafeArrayDestroy(times);
            SafeArrayDestroy(fractions);
            SysFreeString(names);
            SysFreeString(context);
        }
        std::vector<double> expected;
        for (uint32_t r = 0; r < kRecords; ++r)
            expected.insert(expected.end(), kPackets, 1700000000.0 + r);
        EXPECT_EQ(seconds, expected) << "every record once, in its order";
    }
}

// The same for a fetch long enough to convert its samples in parallel parts once its records are
// taken (records of two 4,096-sample packets, 4 MiB of doubles and more): wherever memory runs out,
// the records handed back hold their own samples, and the record put back loses none of its
// packets to a conversion it had deferred.
TEST(FetchAllocation, AFetchConvertedInPartsOutOfMemoryLosesNoRecordNorSample) {
    constexpr uint32_t kRecords = 72;
    constexpr uint32_t kSamples = 4096;
    Packets make;
    std::vector<Record> records;
    for (uint32_t r = 0; r < kRecords; ++r) {
        Record record;
        for (uint32_t channel = 0; channel < 2; ++channel)
            record.push_back(make.data(channel ? kCh2 : kCh1, std::vector<uint32_t>(kSamples, r << 8 | channel), r));
        records.push_back(record);
    }
    const auto sampleOf = [](double second, std::size_t k) {
        return double((uint32_t(second) << 8) | uint32_t(k / kSamples % 2)) / 16777216.0;
    };
    bool failed = true;
    for (int64_t fault = 0; failed; ++fault) {
        SCOPED_TRACE(testing::Message() << "allocation " << fault << " fails");
        OwnClient own;
        const boost::intrusive_ptr<DigitizerClient>& client = own.client;
        for (Record record : records)
            client->push(record);
        std::vector<double> seconds;
        for (int fetch = 0; seconds.size() < 2 * kRecords && fetch < 10; ++fetch) {
            std::string names, context;
            std::vector<double> samples, times, fractions;
            halqtest::failAfterAllocations = fetch == 0 ? fault : -1;
            std::size_t taken = 0;
            try {
                taken = client->fetchRecords(kRecords, names, samples, times, fractions, context);
            } catch (const std::bad_alloc&) {
                ADD_FAILURE() << "the fetch threw for want of memory";
            }
            failed = fetch == 0 ? halqtest::failAfterAllocations < 0 : failed;
            halqtest::failAfterAllocations = -1;
            ASSERT_EQ(times.size(), 2 * taken) << "fetch " << fetch;
            ASSERT_EQ(samples.size(), 2 * taken * kSamples) << "fetch " << fetch;
            for (std::size_t packet = 0; packet < times.size(); ++packet) {
                const auto first = samples.begin() + static_cast<std::ptrdiff_t>(packet * kSamples);
                const double expected = sampleOf(times[packet], packet * kSamples);
                ASSERT_EQ(std::count(first, first + kSamples, expected), std::ptrdiff_t{kSamples})
                    << "fetch " << fetch << ", packet " << packet;
            }
            seconds.insert(seconds.end(), times.begin(), times.end());
        }
        std::vector<double> expected;
        for (uint32_t r = 0; r < kRecords; ++r)
            expected.insert(expected.end(), 2, double(r));
        ASSERT_EQ(seconds, expected) << "every record once, in its order";
    }
}

} // namespace
