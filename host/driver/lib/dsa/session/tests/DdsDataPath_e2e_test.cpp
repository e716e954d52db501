// A session whose sample data arrive over DDS (DDSControl and DDSData) from the simulator's two
// hosts on 127.0.0.1 and 127.0.0.2, unicast only: the receiver made at Initialize, Read in both
// forms against the simulator's test tones (also past the simulator's faults), raw counts, a reset
// that subscribes nothing twice, Close, and an Initialize without DDSData that reads and streams
// over the data ports again. Then what holds alike with the data over the data ports and over DDS,
// a table over both: a new measurement reads only its own records, and records of every size the
// cards accept arrive whole. Last, the DDS stream a session over DDS data leaves behind, however it
// ends, keeps no later data-port session (HTTP or DDS control) from reading, and a session object
// opened over DDS data twice reads both times. Domains: testsupport/DdsFixture.h.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/DDSDataReceiver.h"
#include "dsa/channels/ImpDsaChannel.h"
#include "dsa/channels/ImpDsaChannels.h"
#include "dsa/measurement/ImpDsaMeasurement.h"
#include "dsa/sampling/ImpDsaMeasurementSampling.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/session/ImpDsaUtility.h"
#include "streaming/ImpDsaStreamingData.h"
#include "dsa/sync/ImpDsaSync.h"
#include "dsa/tests/SessionFixture.h"
#include "platform/OleAuto.h"
#include "testsupport/DdsFixture.h"
#include "testsupport/SessionRoads.h"
#include "transport/HalqException.h"
#include "transport/dds/DDSParticipant.h"

using halqtest::Guarded;
using halqtest::SimFixture;
using halqtest::SimResource;
using halqtest::SplitNames;

namespace {

constexpr int kDomain = 61;
constexpr double kSampleRate = 25600.0;
constexpr int64_t kRecordSize = 256;
constexpr double kPi = 3.14159265358979323846;
// Two hosts of two cards of four channels.
constexpr size_t kChannelsPerRecord = 16;

// The simulator's tone of channel c (sim/DataPort.h), sample n of the measurement.
double Tone(int channel, uint64_t n)
{
    return 0.5 * channel * std::sin(2.0 * kPi * 1000.0 * channel * static_cast<double>(n) / kSampleRate);
}

// Every entry of a read holds one record of one channel ("101!CH2"): its samples must be that
// channel's tone at that record, counted per name from `firstRecord`. `expected` turns the tone
// into the value delivered.
template <class Expected>
void CheckTones(const std::vector<std::string>& names, const std::vector<double>& data, uint64_t firstRecord,
                Expected&& expected, int64_t recordSize = kRecordSize)
{
    const auto size = static_cast<size_t>(recordSize);
    ASSERT_EQ(data.size(), names.size() * size);
    std::map<std::string, uint64_t> seen;
    for (size_t e = 0; e < names.size(); ++e) {
        // Every record is one sample of each host: the same channels in the same order.
        ASSERT_EQ(names[e], names[e % kChannelsPerRecord]) << "entry " << e;
        const int channel = names[e].back() - '0';
        const uint64_t record = firstRecord + seen[names[e]]++;
        for (size_t i = 0; i < size; i += 37) {
            const double want = expected(Tone(channel, record * size + i));
            ASSERT_NEAR(data[e * size + i], want, 1e-6) << names[e] << " record " << record << " sample " << i;
        }
    }
}

class DdsDataPathTest : public ::testing::Test {
protected:
    explicit DdsDataPathTest(int domain = kDomain) : domain(domain)
    {
        for (int host = 0; host < 2; ++host) {
            sim->setDdsEnabled(host, true);
            sim.speedUpMeasurement({"slot1_1", "slot2_1"}, host);
        }
    }

    void Configure() { Configure(session); }
    void Configure(ImpDsa& target)
    {
        LibDsaMeasurementSampling& sampling = *target.measurement->sampling;
        ASSERT_EQ(sampling.SampleRate.put(kSampleRate), 0);
        ASSERT_EQ(sampling.RecordSize.put(kRecordSize), 0);
        // Two hosts are two chassis: their cards synchronize at once.
        ASSERT_EQ(target.sync->put_Line("Immediate"), 0);
    }

    struct VectorRead {
        uint32_t records = 0;
        std::vector<std::string> names;
        std::vector<double> data;
    };
    VectorRead Read(int32_t records)
    {
        VectorRead r;
        std::string names;
        std::string context;
        std::vector<double> seconds, fractions;
        EXPECT_EQ(session.measurement->Read(10000, records, r.records, names, r.data, seconds, fractions, context), 0);
        r.names = SplitNames(names);
        EXPECT_EQ(seconds.size(), r.names.size());
        return r;
    }

    void Run();

    const int domain;
    const std::string dds = "Cache=false" + halqtest::RoadOptions(halqtest::kDdsControlDataPorts, domain);
    const std::string ddsData = "Cache=false" + halqtest::RoadOptions(halqtest::kDdsControlDdsData, domain);
    // Digitizers only: the cards named to start must all flush records.
    SimFixture sim{halqtest::withDds(halqsim::SimulatorConfig::make(2, {"digitizer", "digitizer"}), domain)};
    ImpDsa session;
};

TEST_F(DdsDataPathTest, ReadsBothFormsOverDdsAndOverTheDataPortsOnceDdsDataIsOff) { Guarded([&] { Run(); }); }

void DdsDataPathTest::Run()
{
    ASSERT_EQ(session.Initialize(SimResource(sim), false, true, ddsData), 0);
    ASSERT_TRUE(session.ddsDataReceiver);
    EXPECT_EQ(session.measurement->ddsReceiver, session.ddsDataReceiver);
    Configure();

    LibDsaMeasurement& measurement = *session.measurement;
    ASSERT_EQ(measurement.put_NumRecordsPerTrigger(0), 0);
    ASSERT_EQ(measurement.Initiate(), 0);
    DDSDataReceiver& receiver = *session.ddsDataReceiver;
    ASSERT_EQ(receiver.topic().listeners.size(), 2u) << "one subscription per host";
    // A sample written before a host's writer has met the readers would not reach them.
    halqsim::DdsDataWriter& writer = *sim->ddsDataWriter();
    for (int host = 0; host < 2; ++host)
        ASSERT_TRUE(writer.waitForReaders(host, 2, std::chrono::seconds(10)));

    const VectorRead first = Read(2);
    ASSERT_EQ(first.records, 2u);
    ASSERT_EQ(first.names.size(), 2 * kChannelsPerRecord);
    const int32_t secondHost = session.clientManager->cardEntries.at(sim.cardBase(1, "slot1_1")).key;
    EXPECT_EQ(first.names[0], "101!CH1");
    EXPECT_NE(std::find(first.names.begin(), first.names.end(), std::to_string(secondHost) + "!CH4"),
              first.names.end());
    CheckTones(first.names, first.data, 0, [](double v) { return v; });

    // A lagging host, a sample over a bound and a disposal between two valid samples of a host:
    // records still pair the same record of both hosts, and no valid sample is lost.
    writer.addFault({halqsim::DdsDataFaultKind::LagHost, 1, 2, std::chrono::milliseconds(300)});
    writer.addFault({halqsim::DdsDataFaultKind::OverBound, 0, 1});
    writer.addFault({halqsim::DdsDataFaultKind::Disposed, 0, 1});
    const VectorRead faulted = Read(2);
    ASSERT_EQ(faulted.records, 2u);
    CheckTones(faulted.names, faulted.data, 2, [](double v) { return v; });
    EXPECT_EQ(writer.disposals(), 1u);

    {
        int32_t records = 0;
        BSTR channel = nullptr;
        BSTR context = nullptr;
        SAFEARRAY* data = nullptr;
        SAFEARRAY* seconds = nullptr;
        SAFEARRAY* fractions = nullptr;
        ImpDigitizerMeasurement& digitizer = *session.measurement;
        ASSERT_EQ(digitizer.Read(10000, 1, records, &channel, &data, &seconds, &fractions, &context), 0);
        EXPECT_EQ(records, 1);
        const std::vector<std::string> names = SplitNames(platform::Utf8FromBstr(channel));
        ASSERT_NE(data, nullptr);
        std::vector<double> values(data->rgsabound[0].cElements);
        void* raw = nullptr;
        ASSERT_TRUE(SUCCEEDED(SafeArrayAccessData(data, &raw)));
        std::copy_n(static_cast<const double*>(raw), values.size(), values.begin());
        SafeArrayUnaccessData(data);
        EXPECT_EQ(seconds->rgsabound[0].cElements, names.size());
        CheckTones(names, values, 4, [](double v) { return v; });
        SysFreeString(channel);
        SysFreeString(context);
        SafeArrayDestroy(data);
        SafeArrayDestroy(seconds);
        SafeArrayDestroy(fractions);
    }
    ASSERT_EQ(measurement.Abort(), 0);

    // Raw counts are delivered unscaled.
    ASSERT_EQ(measurement.put_DataFormat(HalqDsaDataFormatRawInt32), 0);
    ASSERT_EQ(measurement.Initiate(), 0);
    EXPECT_EQ(receiver.raw.load(), 1);
    const VectorRead raw = Read(1);
    ASSERT_EQ(raw.records, 1u);
    const double range = sim->value(0, "slot1_1", "digitizer_1_3/channels/CH1/range").toDouble();
    CheckTones(raw.names, raw.data, 0, [range](double v) { return static_cast<double>(halqsim::rawCount(v, range)); });
    ASSERT_EQ(measurement.Abort(), 0);

    // A reset subscribes the session's hosts again: each once.
    ASSERT_EQ(session.utility->Reset(), 0);
    EXPECT_EQ(receiver.topic().listeners.size(), 2u);

    // Close empties the queues and keeps the receiver.
    receiver.topic().listeners[0]->onSample(new DDSOctetHandle());
    ASSERT_EQ(session.Close(), 0);
    EXPECT_EQ(receiver.topic().listeners[0]->size(), 0u);
    EXPECT_TRUE(session.ddsDataReceiver);

    // Without DDSData the receiver goes, and the data come over the cards' data ports.
    ASSERT_EQ(session.Initialize(SimResource(sim), false, true, dds), 0);
    EXPECT_FALSE(session.ddsDataReceiver);
    EXPECT_FALSE(session.measurement->ddsReceiver);
    Configure();
    ASSERT_EQ(measurement.put_DataFormat(HalqDsaDataFormatEUFixedPoint32), 0);
    ASSERT_EQ(measurement.Initiate(), 0);
    const uint64_t publishedBefore = writer.published(0);
    const VectorRead ports = Read(1);
    ASSERT_EQ(ports.records, 1u);
    CheckTones(ports.names, ports.data, 0, [](double v) { return v; });
    EXPECT_EQ(writer.published(0), publishedBefore) << "nothing went over DDS";
    ASSERT_EQ(measurement.Abort(), 0);

    // Streaming reads the memory client, and its stop hands the data ports back to the
    // measurement: the DDS session left no receiver behind in the streaming object.
    ImpDsaStreamingData& streaming = *session.streamingData;
    EXPECT_FALSE(streaming.ddsReceiver);
    ASSERT_TRUE(streaming.memoryClient);
    // The cards stream the records of a trigger unasked.
    ASSERT_EQ(measurement.put_NumRecordsPerTrigger(4), 0);
    ASSERT_EQ(streaming.EnableStreaming(), 0);
    ASSERT_EQ(measurement.Initiate(), 0);
    std::vector<std::string> streamedNames;
    std::vector<double> streamedData;
    int32_t streamedRecords = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (streamedRecords < 4 && std::chrono::steady_clock::now() < deadline) {
        int32_t actual = 0;
        std::string names, context;
        std::vector<double> samples, seconds, fractions;
        ASSERT_EQ(streaming.MemoryRead(-1, actual, names, samples, seconds, fractions, context), 0);
        if (actual == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        for (const std::string& name : SplitNames(names))
            streamedNames.push_back(name);
        streamedData.insert(streamedData.end(), samples.begin(), samples.end());
        streamedRecords += actual;
    }
    ASSERT_GE(streamedRecords, 4);
    CheckTones(streamedNames, streamedData, 0, [](double v) { return v; });
    int64_t counted = 0;
    ASSERT_EQ(streaming.NumStreamedRecords.get(counted), 0);
    EXPECT_GE(counted, streamedRecords) << "the count is the memory client's";
    ASSERT_EQ(measurement.Abort(), 0);
    ASSERT_EQ(streaming.DisableStreaming(), 0);
    ASSERT_EQ(measurement.put_NumRecordsPerTrigger(0), 0);
    ASSERT_EQ(measurement.Initiate(), 0);
    const VectorRead afterStreaming = Read(1);
    ASSERT_EQ(afterStreaming.records, 1u) << "the measurement has its streams back";
    CheckTones(afterStreaming.names, afterStreaming.data, 0, [](double v) { return v; });
    ASSERT_EQ(session.Close(), 0);
}

// The same session with its data over the cards' data ports or over DDS, for the cases that hold
// alike on both: one domain per case, as ctest runs the cases side by side.
template <int Domain>
class DataTransportsTest : public DdsDataPathTest {
protected:
    DataTransportsTest() : DdsDataPathTest(Domain) {}

    struct Transport {
        const char* name;
        const std::string& options;
        bool overDds;
    };
    const Transport transports[2] = {{"data ports", dds, false}, {"DDS data", ddsData, true}};

    void Open(const Transport& transport)
    {
        ASSERT_EQ(session.Initialize(SimResource(sim), false, true, transport.options), 0);
        ASSERT_EQ(static_cast<bool>(session.ddsDataReceiver), transport.overDds);
        Configure();
        ASSERT_EQ(session.measurement->put_NumRecordsPerTrigger(0), 0);
    }
    // After an Initiate: a sample written before a host's writer has met the readers would not
    // reach them.
    void MeetReaders(const Transport& transport)
    {
        for (int host = 0; transport.overDds && host < 2; ++host)
            ASSERT_TRUE(sim->ddsDataWriter()->waitForReaders(host, 2, std::chrono::seconds(10)));
    }
};

using NewMeasurementTest = DataTransportsTest<121>;
using RecordSizesTest = DataTransportsTest<122>;
using LeftStreamsTest = DataTransportsTest<123>;

// A session over DDS data switches the cards' DDS stream on, and while it is on the cards send
// no record to their data ports. However that session ends, a later session of the module that
// reads through the data ports, opened without a reset, reads its records: Abort and Close
// switch off what the session switched on, and the data-port session switches off what a
// session that never closed left on.
TEST_F(LeftStreamsTest, ADataPortSessionReadsWhateverTheSessionOverDdsDataBeforeItLeft)
{
    enum class Ending { AbortThenClose, CloseAlone, LeftOpen };
    struct Row {
        const char* ending;
        Ending how;
    };
    const Row rows[] = {{"Abort, then Close", Ending::AbortThenClose},
                        {"Close without an Abort", Ending::CloseAlone},
                        {"left open, as by a program that ended without closing", Ending::LeftOpen}};
    const std::string http = "Cache=false";
    const Transport roads[] = {{"HTTP control, data ports", http, false}, transports[0]};
    const auto ddsStreamsOff = [&] {
        for (int host = 0; host < 2; ++host)
            for (const char* card : {"slot1_1", "slot2_1"})
                if (sim->value(host, card, "common/stream/enable_dds") != zure::Object(false))
                    return false;
        return true;
    };
    ImpDsaMeasurement& measurement = *session.measurement;
    for (size_t r = 0; r < std::size(rows); ++r) {
        for (size_t n = 0; n < std::size(roads); ++n) {
            const Transport& next = roads[n];
            SCOPED_TRACE(testing::Message() << "row " << r << ": the session over DDS data " << rows[r].ending
                                            << ", then a session of " << next.name);
            Guarded([&] {
                if (session.isInitialized())
                    session.Close();
                ASSERT_NO_FATAL_FAILURE(Open(transports[1]));
                ASSERT_EQ(measurement.Initiate(), 0);
                ASSERT_NO_FATAL_FAILURE(MeetReaders(transports[1]));
                ASSERT_EQ(Read(1).records, 1u);
                ASSERT_FALSE(ddsStreamsOff()) << "the session over DDS data streams over DDS";
                if (rows[r].how == Ending::AbortThenClose) {
                    ASSERT_EQ(measurement.Abort(), 0);
                    EXPECT_TRUE(ddsStreamsOff()) << "after the Abort";
                    // What the FIFOs hold after an Abort still reads.
                    EXPECT_EQ(Read(1).records, 1u) << "a Read after the Abort";
                }
                if (rows[r].how != Ending::LeftOpen) {
                    ASSERT_EQ(session.Close(), 0);
                    EXPECT_TRUE(ddsStreamsOff()) << "after the Close";
                }

                ImpDsa later;
                ASSERT_EQ(later.Initialize(SimResource(sim), false, false, next.options), 0);
                ASSERT_NO_FATAL_FAILURE(Configure(later));
                ASSERT_EQ(later.measurement->put_NumRecordsPerTrigger(0), 0);
                ASSERT_EQ(later.measurement->Initiate(), 0);
                uint32_t records = 0;
                std::string names, context;
                std::vector<double> data, seconds, fractions;
                EXPECT_EQ(later.measurement->Read(5000, 1, records, names, data, seconds, fractions, context), 0);
                EXPECT_EQ(records, 1u);
                CheckTones(SplitNames(names), data, 0, [](double v) { return v; });
                EXPECT_EQ(later.measurement->Abort(), 0);
                EXPECT_EQ(later.Close(), 0);
                if (rows[r].how == Ending::LeftOpen) {
                    ASSERT_EQ(session.Close(), 0);
                }
            });
        }
    }
}

// A Read that ends early leaves records of its measurement on their way to the host. After an
// Abort, the next measurement (of shorter records) hands out only its own, from its first record.
TEST_F(NewMeasurementTest, HandsOutOnlyItsOwnRecordsAfterAReadOfTheLastOneEndedEarly)
{
    Guarded([&] {
        constexpr int64_t kLongRecord = 2048;
        constexpr int32_t kLongRecords = 64;
        ImpDsaMeasurement& measurement = *session.measurement;
        LibDsaMeasurementSampling& sampling = *measurement.sampling;
        for (size_t t = 0; t < std::size(transports); ++t) {
            const Transport& transport = transports[t];
            SCOPED_TRACE(testing::Message() << "transport " << t << ": " << transport.name);
            ASSERT_NO_FATAL_FAILURE(Open(transport));
            for (const int32_t shortTime : {5, 15, 25}) {
                SCOPED_TRACE(testing::Message() << "the first Read given " << shortTime << " ms");
                ASSERT_EQ(sampling.RecordSize.put(kLongRecord), 0);
                ASSERT_EQ(measurement.Initiate(), 0);
                ASSERT_NO_FATAL_FAILURE(MeetReaders(transport));
                // The cards hold the records, so that the short Read has them sent at once.
                int64_t acquired = 0;
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (measurement.NumAcquiredRecords.get(acquired) == 0 && acquired < kLongRecords &&
                       std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                ASSERT_GE(acquired, kLongRecords);
                uint32_t records = 0;
                std::string names, context;
                std::vector<double> data, seconds, fractions;
                // Ends early, with some records or with none (it then fails as its time ran out).
                try {
                    measurement.Read(shortTime, kLongRecords, records, names, data, seconds, fractions, context);
                } catch (const Corvane::HalqException& e) {
                    ASSERT_EQ(static_cast<uint32_t>(e.code), 0x80042002U) << e.message;
                }
                ASSERT_EQ(measurement.Abort(), 0);

                ASSERT_EQ(sampling.RecordSize.put(kRecordSize), 0);
                ASSERT_EQ(measurement.Initiate(), 0);
                const VectorRead next = Read(2);
                ASSERT_EQ(next.records, 2u);
                CheckTones(next.names, next.data, 0, [](double v) { return v; });
                ASSERT_EQ(measurement.Abort(), 0);
            }
            ASSERT_EQ(session.Close(), 0);
        }
    });
}

// Every record size the cards accept arrives whole: around a record whose words fill the
// largest octet sequence a data entry held before, and the largest record a VRT packet holds.
TEST_F(RecordSizesTest, EveryRecordSizeTheCardsAcceptArrivesWhole)
{
    ImpDsaMeasurement& measurement = *session.measurement;
    LibDsaMeasurementSampling& sampling = *measurement.sampling;
    for (size_t t = 0; t < std::size(transports); ++t) {
        const Transport& transport = transports[t];
        Guarded([&] { ASSERT_NO_FATAL_FAILURE(Open(transport)); });
        for (const int64_t recordSize : {2048, 2500, 2501, 3072, 8192, 65527}) {
            SCOPED_TRACE(testing::Message() << "transport " << t << ": " << transport.name << ", " << recordSize
                                            << " samples");
            Guarded([&] {
                ASSERT_EQ(sampling.RecordSize.put(recordSize), 0);
                ASSERT_EQ(measurement.Initiate(), 0);
                ASSERT_NO_FATAL_FAILURE(MeetReaders(transport));
                const VectorRead read = Read(2);
                ASSERT_EQ(read.records, 2u);
                ASSERT_EQ(read.names.size(), 2 * kChannelsPerRecord);
                CheckTones(read.names, read.data, 0, [](double v) { return v; }, recordSize);
            });
            Guarded([&] { ASSERT_EQ(measurement.Abort(), 0); });
        }
        Guarded([&] { session.Close(); });
    }
}

using ReopenedTest = DataTransportsTest<124>;

// The participants this test process makes (the simulator's and the session's) lose `Percent` of
// the datagrams they send, from before the fixture's simulator is made.
template <uint8_t Percent>
struct LossyNetwork {
    LossyNetwork() { SetSentMessageLossForTests(Percent); }
    ~LossyNetwork() { SetSentMessageLossForTests(0); }
};

// On a network that loses datagrams a session over DDS control opens, measures and reads its
// records whole and in order, over the data ports and over DDS data: the transports' rows again,
// on a lossy network.
template <int Domain, uint8_t Percent>
class LossyTransportsTest : private LossyNetwork<Percent>, public DataTransportsTest<Domain> {
protected:
    void Run()
    {
        Guarded([&] {
            for (size_t t = 0; t < std::size(this->transports); ++t) {
                SCOPED_TRACE(testing::Message() << Percent << "% lost, transport " << t << ": "
                                                << this->transports[t].name);
                ASSERT_NO_FATAL_FAILURE(this->Open(this->transports[t]));
                ASSERT_EQ(this->session.measurement->Initiate(), 0);
                ASSERT_NO_FATAL_FAILURE(this->MeetReaders(this->transports[t]));
                for (int read = 0; read < 3; ++read) {
                    const auto r = this->Read(4);
                    ASSERT_EQ(r.records, 4u) << "Read " << read;
                    CheckTones(r.names, r.data, 4 * read, [](double v) { return v; });
                }
                ASSERT_EQ(this->session.measurement->Abort(), 0);
                ASSERT_EQ(this->session.Close(), 0);
            }
        });
    }
};

using OnePercentLostTest = LossyTransportsTest<129, 1>;
using FivePercentLostTest = LossyTransportsTest<131, 5>;

TEST_F(OnePercentLostTest, ASessionOverDdsReadsItsRecordsWholeAndInOrder) { Run(); }
TEST_F(FivePercentLostTest, ASessionOverDdsReadsItsRecordsWholeAndInOrder) { Run(); }
using ReadExchangesTest = DataTransportsTest<126>;

// A Read over DDS data asks the modules for nothing that a Read over the data ports does not (its
// own exchanges are what a Read costs beyond the record's wait): the card numbers, in particular,
// are read back where the measurement starts, not at every Read.
TEST_F(ReadExchangesTest, AReadOverDdsDataAsksNothingAReadOverTheDataPortsDoesNot)
{
    Guarded([&] {
        std::set<std::string> asked[2];
        for (size_t t = 0; t < std::size(transports); ++t) {
            SCOPED_TRACE(testing::Message() << "transport " << t << ": " << transports[t].name);
            ASSERT_NO_FATAL_FAILURE(Open(transports[t]));
            ASSERT_EQ(session.measurement->Initiate(), 0);
            ASSERT_NO_FATAL_FAILURE(MeetReaders(transports[t]));
            ASSERT_EQ(Read(1).records, 1u);
            sim->ddsNode()->clearRequests();
            ASSERT_EQ(Read(1).records, 1u);
            for (const halqsim::DdsLogEntry& request : sim->ddsNode()->requests())
                for (const std::string& path : request.paths)
                    asked[t].insert(request.topic + " " + path);
            ASSERT_EQ(session.measurement->Abort(), 0);
            ASSERT_EQ(session.Close(), 0);
        }
        ASSERT_FALSE(asked[0].empty());
        for (const std::string& request : asked[1])
            EXPECT_EQ(asked[0].count(request), 1u) << request << ": asked by a Read over DDS data alone";
    });
}

// A session object opened over DDS data again makes its receiver on the same participant while
// the earlier receiver is still held: the sample-data topic they share stays until both are gone.
TEST_F(ReopenedTest, ASessionObjectOpenedOverDdsDataAgainReadsAgain)
{
    Guarded([&] {
        for (int opening = 0; opening < 2; ++opening) {
            SCOPED_TRACE(testing::Message() << "opening " << opening);
            ASSERT_NO_FATAL_FAILURE(Open(transports[1]));
            ASSERT_EQ(session.measurement->Initiate(), 0);
            ASSERT_NO_FATAL_FAILURE(MeetReaders(transports[1]));
            const VectorRead read = Read(1);
            ASSERT_EQ(read.records, 1u);
            CheckTones(read.names, read.data, 0, [](double v) { return v; });
            ASSERT_EQ(session.Close(), 0);
        }
    });
}

TEST(DdsDataPathOptions, DdsDataOnAKeptHttpManagerIsRefused)
{
    SimFixture sim(SimFixture::Layout::OneDigitizer);
    sim->setDdsEnabled(0, true);
    ImpDsa session;
    ASSERT_EQ(session.Initialize(SimResource(sim), false, false, "Cache=false"), 0);
    ASSERT_EQ(session.Close(), 0);
    const auto e = halqtest::failure([&] {
        session.Initialize(SimResource(sim), false, false,
                           "Cache=false, DriverSetup=DDSControl=true, DDSData=true, DDSNetworkInterface=127.0.0.1");
    });
    EXPECT_EQ(static_cast<uint32_t>(e.code), 0x80044017U);
    EXPECT_EQ(e.message, "The value of DDSData (True) conflicts with the value of DDSControl (False).");
    EXPECT_FALSE(session.ddsDataReceiver);
}

} // namespace
