// The sample-data topic's pieces without a participant: module ids, the checked reading of the
// wire form (against samples the generated type writes), the listener's queueing of a take, and
// the wait for arrivals.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/DdsDataWriter.h"
#include "transport/dds/DDSDataSampleType.h"
#include "transport/dds/DDSParameterSubscription.h"

namespace {

using Bytes = std::vector<uint8_t>;
using eprosima::fastdds::dds::LoanableSequence;
using eprosima::fastdds::dds::SampleInfoSeq;

TEST(DdsParameterId, FromTheModuleName)
{
    struct Row {
        const char* name;
        uint32_t id;
    };
    const Row rows[] = {
        {"10.0.0.5", (10u << 24) + 5},
        // Only the last four parts stay in 32 bits.
        {"1.2.3.4.5", ParameterIdOf("2.3.4.5")},
        {"2.3.4.5", 0x02030405u},
        {"host.local", 0},
        // A part counts with its low 8 bits: 300 is 44.
        {"10.0.300.1", ParameterIdOf("10.0.44.1")},
        {"10.0.44.1", 0x0A002C01u},
        // A resource's host text: the port after the last part's digits does not count.
        {"127.0.0.2:40111", 0x7F000002u},
        // Leading blanks and a sign are read, letters before the digits make a 0, -1 is 0xFF.
        {" 7.+8.x9.-1", 0x070800FFu},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].name);
        EXPECT_EQ(ParameterIdOf(rows[i].name), rows[i].id);
    }
}

halqsim::DdsDataEntry Entry(uint32_t stream, uint32_t kind, std::size_t octets, uint32_t seconds)
{
    halqsim::DdsDataEntry entry;
    entry.streamId = stream;
    entry.dataType = kind;
    for (std::size_t i = 0; i < octets; ++i) entry.octets.push_back(static_cast<uint8_t>(i * 7 + stream));
    entry.seconds = seconds;
    entry.nanoseconds = 999999999;
    entry.trailer = 0x40000002u;
    return entry;
}

halqsim::DdsDataSample TwoStreams()
{
    halqsim::DdsDataSample sample;
    sample.parameterId = 0x7F000001u;
    sample.entries = {Entry(0x00010101u, 9, 12, 1700000000u), Entry(0x00010102u, 10, 0, 7)};
    sample.ifContexts = {{0x00010101u, Bytes(16, 0xA5)}};
    sample.extContexts = {{0x00010102u, Bytes{1, 2, 3}}, {0x00010101u, Bytes()}};
    return sample;
}

TEST(DdsDataSampleRead, ReadsWhatTheGeneratedTypeWritesFieldForField)
{
    const halqsim::DdsDataSample written = TwoStreams();
    const Bytes bytes = halqsim::serializeDdsDataSample(written);
    MultiSampleParameterDataArray read;
    ASSERT_TRUE(ReadDataSamplePayload(bytes.data(), bytes.size(), read));
    EXPECT_TRUE(read.received);

    EXPECT_EQ(read.parameterID, std::to_string(0x7F000001u));
    ASSERT_EQ(read.dataArray.size(), written.entries.size());
    for (std::size_t i = 0; i < written.entries.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& w = written.entries[i];
        const auto& r = read.dataArray[i];
        EXPECT_EQ(r.parameterID, w.streamId);
        EXPECT_EQ(static_cast<uint32_t>(r.dataType), w.dataType);
        EXPECT_EQ(r.payload, w.octets);
        EXPECT_EQ(r.time.seconds, w.seconds);
        EXPECT_EQ(r.time.nanoseconds, w.nanoseconds);
        EXPECT_EQ(r.vrtTrailer, w.trailer);
    }
    auto sameContexts = [](const std::vector<VrtContextData>& r, const std::vector<halqsim::DdsContextEntry>& w) {
        ASSERT_EQ(r.size(), w.size());
        for (std::size_t i = 0; i < w.size(); ++i) {
            EXPECT_EQ(r[i].parameterID, w[i].streamId) << i;
            EXPECT_EQ(r[i].payload, w[i].octets) << i;
        }
    };
    sameContexts(read.ifContextArray, written.ifContexts);
    sameContexts(read.extContextArray, written.extContexts);

    // An empty sample still reads: zero counts.
    const Bytes empty = halqsim::serializeDdsDataSample(halqsim::DdsDataSample());
    ASSERT_TRUE(ReadDataSamplePayload(empty.data(), empty.size(), read));
    EXPECT_TRUE(read.dataArray.empty() && read.ifContextArray.empty() && read.extContextArray.empty());
}

// Little-endian CDR of a sample with one data entry whose union member the caller writes.
void u32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void pad(Bytes& b, std::size_t alignment)
{
    while ((b.size() - 4) % alignment != 0) b.push_back(0);
}
Bytes OneEntry(uint32_t kind, const Bytes& member, uint32_t entries = 1)
{
    Bytes b{0, 1, 0, 0};
    u32(b, 42);       // parameterID
    u32(b, entries);  // dataArray
    for (uint32_t e = 0; e < entries; ++e) {
        pad(b, 4);
        u32(b, 0x00010101u);
        u32(b, kind);
        b.insert(b.end(), member.begin(), member.end());
        pad(b, 4);
        for (uint32_t field : {5u, 6u, 7u, 0u, 0u, 0u}) u32(b, field);  // time, trailer, enumerations
    }
    u32(b, 0);  // extContextArray
    u32(b, 0);  // ifContextArray
    u32(b, 0);
    u32(b, 0);
    return b;
}
Bytes Sequence(uint32_t n, std::size_t elementSize)
{
    Bytes b;
    u32(b, n);
    b.resize(b.size() + n * elementSize, 0x11);
    return b;
}

TEST(DdsDataSampleRead, OtherPayloadKindsArriveWithoutSamples)
{
    struct Row {
        uint32_t kind;
        Bytes member;
    };
    Bytes fourOctets;
    u32(fourOctets, 2);
    for (int i = 0; i < 2; ++i) {
        u32(fourOctets, 4);
        u32(fourOctets, 0x01020304u);
    }
    const Row rows[] = {
        {0, Sequence(3, 4)},  {1, Sequence(3, 4)},  {2, Sequence(3, 2)}, {3, Sequence(1, 4)}, {4, Sequence(5, 2)},
        {6, fourOctets},      {7, Sequence(9, 1)},  {8, Sequence(2, 8)}, {99, Bytes()},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": kind " << rows[i].kind);
        const Bytes bytes = OneEntry(rows[i].kind, rows[i].member);
        MultiSampleParameterDataArray read;
        ASSERT_TRUE(ReadDataSamplePayload(bytes.data(), bytes.size(), read));
        ASSERT_EQ(read.dataArray.size(), 1u);
        EXPECT_TRUE(read.dataArray[0].payload.empty());
        EXPECT_EQ(read.dataArray[0].time.seconds, 5);
        EXPECT_EQ(read.dataArray[0].vrtTrailer, 7u) << "the fields after the member are where they belong";
    }
}

TEST(DdsDataSampleRead, CountsBeyondABoundOrTheBytesLeftDropTheSample)
{
    Bytes tooLong = OneEntry(9, Sequence(4, 1));
    tooLong.resize(tooLong.size() - 1);
    Bytes contextTooLong = OneEntry(9, Sequence(4, 1));
    contextTooLong.resize(contextTooLong.size() - 12);
    u32(contextTooLong, 1);
    u32(contextTooLong, 0x00010101u);
    const Bytes seventeen = Sequence(17, 1);
    contextTooLong.insert(contextTooLong.end(), seventeen.begin(), seventeen.end());
    pad(contextTooLong, 4);
    u32(contextTooLong, 0);
    u32(contextTooLong, 0);
    u32(contextTooLong, 0);

    Bytes bigEndianHeader = OneEntry(9, Sequence(4, 1));
    bigEndianHeader[1] = 0;  // the counts now read as huge numbers

    struct Row {
        const char* what;
        Bytes bytes;
    };
    const Row rows[] = {
        {"273 entries", OneEntry(9, Sequence(0, 1), 273)},
        {"262141 payload octets", OneEntry(9, Sequence(262141, 1))},
        {"10001 floats", OneEntry(0, Sequence(10001, 4))},
        {"5 octets in a four-octet value", [] {
             Bytes m;
             u32(m, 1);
             u32(m, 5);
             m.resize(m.size() + 8, 0);
             return m;
         }()},
        {"17 context octets", contextTooLong},
        {"a payload count beyond the bytes left", OneEntry(9, Bytes{0xFF, 0xFF, 0, 0})},
        {"cut in its last field", tooLong},
        {"big-endian counts", bigEndianHeader},
        {"no encapsulation", Bytes{0, 7, 0, 0, 1, 2, 3, 4}},
        {"empty", Bytes()},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].what);
        MultiSampleParameterDataArray read;
        read.dataArray.resize(3);
        EXPECT_FALSE(ReadDataSamplePayload(rows[i].bytes.data(), rows[i].bytes.size(), read));
        EXPECT_TRUE(read.dataArray.empty()) << "nothing of a dropped sample is kept";
        EXPECT_FALSE(read.received);
    }
    // At the bounds the sample is read: 272 entries, and the payload octets of the largest VRT
    // packet's 65535 words.
    const struct {
        uint32_t entries;
        uint32_t octets;
    } atBounds[] = {{272, 10000}, {1, 262140}};
    MultiSampleParameterDataArray read;
    for (const auto& bound : atBounds) {
        SCOPED_TRACE(testing::Message() << bound.entries << " entries of " << bound.octets << " octets");
        const Bytes atBound = OneEntry(9, Sequence(bound.octets, 1), bound.entries);
        ASSERT_TRUE(ReadDataSamplePayload(atBound.data(), atBound.size(), read));
        EXPECT_EQ(read.dataArray.size(), bound.entries);
        EXPECT_EQ(read.dataArray.back().payload.size(), bound.octets);
    }

    // The type support drops what the reader drops, and announces the type's maximum size.
    DDSDataSampleType type;
    eprosima::fastrtps::rtps::SerializedPayload_t payload(static_cast<uint32_t>(rows[0].bytes.size()));
    std::memcpy(payload.data, rows[0].bytes.data(), rows[0].bytes.size());
    payload.length = static_cast<uint32_t>(rows[0].bytes.size());
    EXPECT_FALSE(type.deserialize(&payload, &read));
    EXPECT_GT(type.m_typeSize, 71000000u);
    EXPECT_LT(type.m_typeSize, 72000000u);
}

TEST(DdsDataListener, QueuesTheValidSamplesOfATakeAndMovesTheirBuffers)
{
    LoanableSequence<MultiSampleParameterDataArray> samples;
    SampleInfoSeq infos(4);
    infos.length(4);
    samples.length(4);
    // The fourth failed to read: the library hands it over, valid but not received.
    const bool valid[] = {true, false, true, true};
    samples[3].received = false;
    infos[3].valid_data = true;
    std::vector<const void*> buffers;
    for (int i = 0; i < 3; ++i) {
        samples[i].received = true;
        samples[i].dataArray.resize(static_cast<std::size_t>(i + 1));
        samples[i].dataArray[0].payload.assign(8, static_cast<uint8_t>(i));
        samples[i].ifContextArray.resize(1);
        samples[i].extContextArray.resize(2);
        infos[i].valid_data = valid[i];
        buffers.push_back(samples[i].dataArray.data());
    }
    const void* payloadBuffer = samples[2].dataArray[0].payload.data();

    LibDDSChassisDataListener queue("10.0.0.5");
    QueueTakenSamples(samples, infos, queue);

    ASSERT_EQ(queue.size(), 2u) << "the invalid sample does not take its neighbours with it, the unread one is left out";
    DDSOctetHandlePtr first;
    DDSOctetHandlePtr second;
    ASSERT_TRUE(queue.tryPop(first));
    ASSERT_TRUE(queue.tryPop(second));
    EXPECT_EQ(first->dataArray.size(), 1u);
    EXPECT_EQ(second->dataArray.size(), 3u);
    EXPECT_EQ(static_cast<const void*>(first->dataArray.data()), buffers[0]) << "taken over, not copied";
    EXPECT_EQ(static_cast<const void*>(second->dataArray.data()), buffers[2]);
    EXPECT_EQ(static_cast<const void*>(second->dataArray[0].payload.data()), payloadBuffer);
    EXPECT_EQ(second->ifContextArray.size(), 1u);
    EXPECT_EQ(second->extContextArray.size(), 2u);
    EXPECT_TRUE(samples[0].dataArray.empty() && samples[0].ifContextArray.empty() && samples[2].extContextArray.empty())
        << "the loaned samples are left with empty arrays";
    EXPECT_EQ(samples[1].dataArray.size(), 2u) << "the invalid sample is left alone";
}

// After a new measurement's mark (the module's time of its reply as the streams went off), a
// take queues only what the module wrote later; the first sample written later ends the check (a
// writer delivers in order), and a sample without a time of writing is queued.
TEST(DdsDataListener, AfterAMeasurementsMarkQueuesOnlyWhatTheModuleWroteLater)
{
    using eprosima::fastrtps::rtps::Time_t;
    struct Row {
        Time_t written;
        bool queued;
    };
    const Row rows[] = {{Time_t(1, 0), false},
                        {Time_t(2, 0), false},
                        {eprosima::fastrtps::rtps::c_RTPSTimeInvalid, true},
                        {Time_t(3, 0), true},
                        {Time_t(1, 0), true}};
    constexpr auto kRows = static_cast<eprosima::fastdds::dds::LoanableCollection::size_type>(std::size(rows));
    LoanableSequence<MultiSampleParameterDataArray> samples;
    SampleInfoSeq infos(kRows);
    infos.length(kRows);
    samples.length(kRows);
    for (eprosima::fastdds::dds::LoanableCollection::size_type i = 0; i < kRows; ++i) {
        samples[i].received = true;
        samples[i].dataArray.resize(1);
        samples[i].dataArray[0].payload.assign(4, static_cast<uint8_t>(i));
        infos[i].valid_data = true;
        infos[i].source_timestamp = rows[i].written;
    }
    LibDDSChassisDataListener queue("10.0.0.5");
    queue.writtenAfter.store(Time_t(2, 0).to_ns());
    QueueTakenSamples(samples, infos, queue);

    for (size_t i = 0; i < std::size(rows); ++i) {
        if (!rows[i].queued)
            continue;
        SCOPED_TRACE(testing::Message() << "row " << i);
        DDSOctetHandlePtr taken;
        ASSERT_TRUE(queue.tryPop(taken));
        EXPECT_EQ(taken->dataArray[0].payload[0], i);
    }
    EXPECT_EQ(queue.size(), 0u);
    EXPECT_EQ(queue.writtenAfter.load(), 0) << "the check ended with the first sample written later";
}

// The wait's question takes the receiver's locks, which a thread making a reader holds while the
// DDS library's threads, holding locks of their own, raise arrivals: the question is asked
// without the wait's mutex, so a raise from a thread holding the lock the question needs goes
// through and the wait ends (a deadlock, were it asked under the mutex).
TEST(DdsRecordArrivals, ARaiseFromAThreadHoldingWhatTheWaitsQuestionNeedsGoesThrough)
{
    DDSRecordArrivals arrivals;
    std::mutex receiverLock;
    std::atomic<bool> holding{false};
    std::atomic<bool> asking{false};
    std::atomic<int> queued{0};
    std::thread library([&] {
        std::lock_guard<std::mutex> held(receiverLock);
        holding.store(true);
        while (!asking.load())
            std::this_thread::yield();
        queued.store(1);
        arrivals.raise();
    });
    while (!holding.load())
        std::this_thread::yield();
    const bool ready = arrivals.waitUntil(boost::chrono::steady_clock::now() + boost::chrono::seconds(20), [&] {
        asking.store(true);
        std::lock_guard<std::mutex> guard(receiverLock);
        return queued.load() > 0;
    });
    library.join();
    EXPECT_TRUE(ready);
}

} // namespace
