// The record reads of the installed library on the simulator with outputs too small for a record:
// data, time seconds, time fraction, channel text and additional text each one short (the
// additional text, whose length differs from record to record, one short where the record can be
// measured first, well short where it cannot). Every read
// tells the caller: a short array is 0xBFFA51A5 with what the record needs in its actual size, a
// short text alone the size it needs. The direct memory read keeps the record queued, so the next
// read with room gets it whole; the measurement read and the COM memory read hand what fits. And
// a Read long enough that its packets' descriptions are written in parts keeps each in its place.

#include <gtest/gtest.h>

#include <jansson.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "LibrarySession.h"
#include "ivic/tests/IvicStatus.h"

namespace {

constexpr ViReal64 kSentinel = -12345.0;
constexpr auto kDeadline = std::chrono::seconds(20);

// One read's outputs, each array and text one element wider than the size passed, to show that
// nothing is written past it.
struct Outputs {
    std::vector<ViReal64> data, seconds, fractions;
    std::vector<ViChar> channel, additional;
    ViInt32 records = -7, dataActual = -7, secondsActual = -7, fractionsActual = -7;

    Outputs(ViInt32 dataRoom, ViInt32 secondsRoom, ViInt32 fractionsRoom, ViInt32 channelRoom,
            ViInt32 additionalRoom)
        : data(dataRoom + 1, kSentinel), seconds(secondsRoom + 1, kSentinel), fractions(fractionsRoom + 1, kSentinel),
          channel(channelRoom + 1, 'x'), additional(additionalRoom + 1, 'x')
    {
    }
    ViInt32 Size(const std::vector<ViReal64>& array) const { return static_cast<ViInt32>(array.size() - 1); }
    ViInt32 Size(const std::vector<ViChar>& text) const { return static_cast<ViInt32>(text.size() - 1); }

    ViStatus ReadMeasurement(ViSession vi, ViInt32 numRecords = 1, ViInt32 timeoutMs = 10000)
    {
        return HalqDsa_ReadMeasurement(vi, timeoutMs, numRecords, &records, Size(channel), channel.data(), Size(data),
                                       data.data(), &dataActual, Size(seconds), seconds.data(), &secondsActual,
                                       Size(fractions), fractions.data(), &fractionsActual, Size(additional),
                                       additional.data());
    }
    ViStatus MemoryRead(ViSession vi)
    {
        return HalqDsa_MemoryRead(vi, 1, &records, Size(channel), channel.data(), Size(data), data.data(), &dataActual,
                                  Size(seconds), seconds.data(), &secondsActual, Size(fractions), fractions.data(),
                                  &fractionsActual, Size(additional), additional.data());
    }
    ViStatus MemoryReadEx(ViSession vi)
    {
        return HalqDsa_MemoryReadEx(vi, 1, &records, Size(channel), channel.data(), Size(data), data.data(),
                                    &dataActual, Size(seconds), seconds.data(), &secondsActual, Size(fractions),
                                    fractions.data(), &fractionsActual, Size(additional), additional.data());
    }
};

// What one record of the session holds.
struct Shape {
    ViInt32 samples = 0, timestamps = 0;
    std::string channel, additional;
};

class RecordReadsE2e : public halqtest::LibrarySessionTest {
protected:
    RecordReadsE2e() : LibrarySessionTest(halqtest::SimFixture::Layout::OneDigitizer) {}

    void SetUp() override
    {
        LibrarySessionTest::SetUp();
        sim.speedUpMeasurement({"slot1_1"});
        ASSERT_EQ(HalqDsa_ConfigureMeasurementSampling(vi, 256, 25600.0, VI_FALSE), VI_SUCCESS);
    }

    ViInt64 MemoryRecords()
    {
        ViInt64 count = -1;
        EXPECT_EQ(HalqDsa_GetAttributeViInt64(vi, "", HALQDSA_ATTR_STREAMING_DATA_NUM_MEMORY_RECORDS, &count),
                  VI_SUCCESS);
        return count;
    }
    // A measurement of one record, streamed to memory, there once this returns.
    void StreamOneRecord()
    {
        const ViInt64 before = MemoryRecords();
        ASSERT_EQ(HalqDsa_InitiateMeasurement(vi), VI_SUCCESS);
        ASSERT_EQ(HalqDsa_WaitForMeasurementComplete(vi, 10000), VI_SUCCESS);
        const auto until = std::chrono::steady_clock::now() + kDeadline;
        while (MemoryRecords() <= before && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(MemoryRecords(), before + 1) << "the record reached memory";
    }
};

struct Case {
    const char* what;
    int shortOutput; // 0 data, 1 time seconds, 2 time fraction, 3 channel text, 4 additional text
};
const Case kCases[] = {
    {"data one short", 0},           {"time seconds one short", 1},    {"time fraction one short", 2},
    {"channel text one short", 3},   {"additional text one short", 4},
};

// The additional text (the records' context descriptions) differs in length from record to record;
// room enough for any of them.
ViInt32 AdditionalRoom(const Shape& shape) { return static_cast<ViInt32>(2 * shape.additional.size() + 256); }

// The outputs of a row: room for the record in each, one less in the row's own. The additional
// text is one short of `additionalNeeds` (the size of the record's text with its NUL) in its row.
Outputs RowOutputs(const Shape& shape, int shortOutput, ViInt32 additionalNeeds = 0)
{
    const auto room = [&](int output, ViInt32 needs) { return output == shortOutput ? needs - 1 : needs; };
    return Outputs(room(0, shape.samples), room(1, shape.timestamps), room(2, shape.timestamps),
                   room(3, static_cast<ViInt32>(shape.channel.size() + 1)),
                   shortOutput == 4 ? additionalNeeds - 1 : AdditionalRoom(shape));
}

// The status a row must give: the error for an array, the size the short text needs for a text.
ViStatus RowStatus(const Shape& shape, int shortOutput, ViInt32 additionalNeeds = 0)
{
    if (shortOutput == 3)
        return static_cast<ViStatus>(shape.channel.size() + 1);
    if (shortOutput == 4)
        return additionalNeeds;
    return ivictest::kMaxSizeExceeded;
}

TEST_F(RecordReadsE2e, EveryReadTellsWhatDidNotFitAndTheDirectReadKeepsTheRecord)
{
    // The record's shape from a read with room to spare.
    Shape shape;
    {
        ASSERT_EQ(HalqDsa_InitiateMeasurement(vi), VI_SUCCESS);
        Outputs roomy(1 << 16, 256, 256, 4096, 1 << 16);
        ASSERT_EQ(roomy.ReadMeasurement(vi), VI_SUCCESS);
        ASSERT_EQ(roomy.records, 1);
        ASSERT_GT(roomy.dataActual, 0);
        shape = {roomy.dataActual, roomy.secondsActual, roomy.channel.data(), roomy.additional.data()};
        ASSERT_FALSE(shape.channel.empty());
        ASSERT_FALSE(shape.additional.empty()) << "the additional text is needed for its row";
    }

    // The measurement read: the record is the caller's once read; what fits is copied, and the
    // status and the actual sizes say what did not. A record taken cannot be measured first: its
    // additional text gets room for half the reference's, and the status is the size it needs.
    const ViInt32 halfAdditional = static_cast<ViInt32>(shape.additional.size() / 2);
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(testing::Message() << "ReadMeasurement, case " << i << ": " << c.what);
        ASSERT_EQ(HalqDsa_InitiateMeasurement(vi), VI_SUCCESS);
        Outputs out = RowOutputs(shape, c.shortOutput, halfAdditional + 1);
        const ViStatus status = out.ReadMeasurement(vi);
        if (c.shortOutput == 4) {
            EXPECT_GT(status, halfAdditional) << "the size the text needs";
            EXPECT_EQ(std::strlen(out.additional.data()), static_cast<size_t>(halfAdditional - 1));
        } else {
            EXPECT_EQ(status, RowStatus(shape, c.shortOutput));
        }
        EXPECT_EQ(out.records, 1);
        EXPECT_EQ(out.dataActual, shape.samples);
        EXPECT_EQ(out.secondsActual, shape.timestamps);
        EXPECT_EQ(out.fractionsActual, shape.timestamps);
        EXPECT_EQ(out.data.back(), kSentinel) << "written past the caller's size";
        EXPECT_EQ(out.seconds.back(), kSentinel);
        EXPECT_EQ(out.fractions.back(), kSentinel);
        if (c.shortOutput < 3) {
            EXPECT_EQ(halqtest::LastError(vi).text, "HalqDsa: Maximum size exceeded.");
        }
    }

    ASSERT_EQ(HalqDsa_EnableStreaming(vi), VI_SUCCESS);
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        // The COM memory read: as the measurement read; the record is taken.
        {
            SCOPED_TRACE(testing::Message() << "MemoryRead, case " << i << ": " << c.what);
            StreamOneRecord();
            Outputs out = RowOutputs(shape, c.shortOutput, halfAdditional + 1);
            const ViStatus status = out.MemoryRead(vi);
            if (c.shortOutput == 4) {
                EXPECT_GT(status, halfAdditional) << "the size the text needs";
            } else {
                EXPECT_EQ(status, RowStatus(shape, c.shortOutput));
            }
            EXPECT_EQ(out.records, 1);
            EXPECT_EQ(out.dataActual, shape.samples);
            EXPECT_EQ(out.secondsActual, shape.timestamps);
            EXPECT_EQ(out.data.back(), kSentinel);
            EXPECT_EQ(MemoryRecords(), 0);
        }
        // The direct memory read: nothing read, the record kept; the next read with room gets it.
        {
            SCOPED_TRACE(testing::Message() << "MemoryReadEx, case " << i << ": " << c.what);
            StreamOneRecord();
            // The record is kept, so its own additional text can be measured first: room for its
            // NUL only gives the size it needs.
            ViInt32 additionalNeeds = 0;
            if (c.shortOutput == 4) {
                Outputs probe = RowOutputs(shape, 4, 2);
                additionalNeeds = probe.MemoryReadEx(vi);
                ASSERT_GT(additionalNeeds, 1);
                ASSERT_EQ(probe.records, 0);
            }
            Outputs out = RowOutputs(shape, c.shortOutput, additionalNeeds);
            const ViStatus status = RowStatus(shape, c.shortOutput, additionalNeeds);
            EXPECT_EQ(out.MemoryReadEx(vi), status);
            EXPECT_EQ(out.records, 0);
            const bool arrays = status < 0;
            EXPECT_EQ(out.dataActual, arrays ? shape.samples : 0);
            EXPECT_EQ(out.secondsActual, arrays ? shape.timestamps : 0);
            EXPECT_EQ(out.fractionsActual, arrays ? shape.timestamps : 0);
            EXPECT_EQ(out.data.front(), kSentinel) << "nothing read";
            EXPECT_EQ(out.data.back(), kSentinel);
            if (arrays) {
                EXPECT_EQ(halqtest::LastError(vi).text, "HalqDsa: Maximum size exceeded.");
            }
            EXPECT_EQ(MemoryRecords(), 1) << "the record stays queued";

            Outputs room = RowOutputs(shape, -1);
            EXPECT_EQ(room.MemoryReadEx(vi), VI_SUCCESS);
            EXPECT_EQ(room.records, 1);
            EXPECT_EQ(room.dataActual, shape.samples);
            EXPECT_EQ(room.secondsActual, shape.timestamps);
            EXPECT_EQ(room.fractionsActual, shape.timestamps);
            EXPECT_NE(room.data[shape.samples - 1], kSentinel);
            EXPECT_EQ(std::string(room.channel.data()), shape.channel);
            if (c.shortOutput == 4) {
                EXPECT_EQ(std::strlen(room.additional.data()) + 1, static_cast<size_t>(additionalNeeds));
            }
            EXPECT_EQ(MemoryRecords(), 0);
        }
    }
    EXPECT_EQ(HalqDsa_DisableStreaming(vi), VI_SUCCESS);
}

// Direct memory reads on several threads, none with room for a record: each says so and puts its
// record back; every record stays queued in its order for the read with room.
TEST_F(RecordReadsE2e, DirectReadsWithoutRoomOnSeveralThreadsKeepEveryRecordInOrder)
{
    constexpr ViInt32 kRecords = 100;
    constexpr int kThreads = 4;
    constexpr int kCallsPerThread = 500;
    ASSERT_EQ(HalqDsa_SetAttributeViInt64(vi, "", HALQDSA_ATTR_MEASUREMENT_NUM_RECORDS_PER_TRIGGER, kRecords),
              VI_SUCCESS);
    ASSERT_EQ(HalqDsa_EnableStreaming(vi), VI_SUCCESS);
    ASSERT_EQ(HalqDsa_InitiateMeasurement(vi), VI_SUCCESS);
    ASSERT_EQ(HalqDsa_WaitForMeasurementComplete(vi, 10000), VI_SUCCESS);
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while (MemoryRecords() < kRecords && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(MemoryRecords(), kRecords);

    std::atomic<int> ready{0};
    std::atomic<int> unexpected{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < kThreads; ++t)
        readers.emplace_back([&] {
            Outputs none(0, 256, 256, 4096, 1 << 16);
            ++ready;
            while (ready.load() < kThreads)
                std::this_thread::yield();
            for (int call = 0; call < kCallsPerThread; ++call)
                unexpected += none.MemoryReadEx(vi) != ivictest::kMaxSizeExceeded || none.records != 0;
        });
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(unexpected.load(), 0);
    ASSERT_EQ(MemoryRecords(), kRecords) << "every record put back stays queued";

    double previous = -1;
    for (ViInt32 r = 0; r < kRecords; ++r) {
        SCOPED_TRACE(testing::Message() << "record " << r);
        Outputs room(1 << 16, 256, 256, 4096, 1 << 16);
        ASSERT_EQ(room.MemoryReadEx(vi), VI_SUCCESS);
        ASSERT_EQ(room.records, 1);
        const double time = room.seconds[0] + room.fractions[0];
        if (r > 0) {
            EXPECT_NEAR(time - previous, 256 / 25600.0, 1e-6) << "records in their order";
        }
        previous = time;
    }
    EXPECT_EQ(HalqDsa_DisableStreaming(vi), VI_SUCCESS);
}

// A Read of more packets than a fetch describes as it meets them (the rest are described in
// parallel parts and merged): the additional text holds one description a packet, in the order of
// the packets' samples and timestamps, each carrying its own packet's timestamp.
TEST_F(RecordReadsE2e, ALongReadDescribesEveryPacketInItsPlace)
{
    constexpr ViInt32 kRecords = 3000;
    constexpr ViInt32 kSamplesPerRecord = 256;
    ASSERT_EQ(HalqDsa_SetAttributeViInt64(vi, "", HALQDSA_ATTR_MEASUREMENT_NUM_RECORDS_PER_TRIGGER, kRecords),
              VI_SUCCESS);
    ASSERT_EQ(HalqDsa_InitiateMeasurement(vi), VI_SUCCESS);
    // Four channels: a packet each a record, 12,000 in one fetch.
    constexpr ViInt32 kPackets = 4 * kRecords;
    Outputs out(kPackets * kSamplesPerRecord, kPackets, kPackets, kPackets * 16, kRecords * 4096);
    ASSERT_EQ(out.ReadMeasurement(vi, kRecords, 20000), VI_SUCCESS);
    ASSERT_EQ(out.records, kRecords);
    ASSERT_EQ(out.secondsActual, kPackets);
    ASSERT_EQ(out.fractionsActual, kPackets);

    json_error_t error;
    json_t* descriptions = json_loads(out.additional.data(), 0, &error);
    ASSERT_NE(descriptions, nullptr) << error.text;
    ASSERT_EQ(json_array_size(descriptions), static_cast<size_t>(kPackets));
    int misplaced = 0;
    for (size_t i = 0; i < static_cast<size_t>(kPackets); ++i) {
        const json_t* first = json_array_get(json_array_get(descriptions, i), 0);
        const json_t* seconds = json_object_get(first, "timestamp_sec");
        const json_t* fraction = json_object_get(first, "timestamp_frac");
        const bool inPlace = seconds != nullptr && fraction != nullptr &&
                             static_cast<double>(json_integer_value(seconds)) == out.seconds[i] &&
                             std::abs(json_real_value(fraction) - out.fractions[i]) < 1e-9;
        if (!inPlace && misplaced++ == 0) {
            char* text = json_dumps(first, 0);
            ADD_FAILURE() << "packet " << i << " described as " << (text != nullptr ? text : "nothing");
            std::free(text);
        }
    }
    EXPECT_EQ(misplaced, 0);
    json_decref(descriptions);
    // The records' own order: a record of 256 samples at 25.6 kS/s after the one before it.
    EXPECT_NEAR(out.seconds[kPackets - 4] + out.fractions[kPackets - 4] - (out.seconds[0] + out.fractions[0]),
                (kRecords - 1) * kSamplesPerRecord / 25600.0, 1e-6);
}

} // namespace
