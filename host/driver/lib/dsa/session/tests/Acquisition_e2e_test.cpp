// One acquisition end to end, as a user program runs it: a session on two simulated digitizer
// cards, channels and sampling set, Initiate, Read in two chunks while every packet is streamed to
// an HDF5 file; the samples, names and time stamps are checked against the simulator's test
// signals and the file is read back.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/HDFDiskManager.h"
#include "common/StreamManager.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/channels/ImpDsaChannel.h"
#include "dsa/channels/ImpDsaChannels.h"
#include "dsa/measurement/ImpDsaMeasurement.h"
#include "dsa/sampling/ImpDsaMeasurementSampling.h"
#include "dsa/session/ImpDsaUtility.h"
#include "dsa/tests/SessionFixture.h"
#include "libHDFStreaming/tests/HdfTestFiles.h"
#include "testsupport/SimFixture.h"
#include "transport/HalqException.h"

using halqtest::SimFixture;
using halqtest::SimResource;

namespace {

constexpr double kSampleRate = 25600.0;
// 256 samples hold a whole number of periods of every channel's tone (1000 x c Hz).
constexpr int64_t kRecordSize = 256;
constexpr double kPi = 3.14159265358979323846;

// The simulator's test tone of channel c: amplitude 0.5 x c, frequency 1000 x c Hz, sample n
// counted from the measurement's first sample.
double Tone(int channel, uint64_t n, double sampleRate = kSampleRate)
{
    return 0.5 * channel * std::sin(2.0 * kPi * 1000.0 * channel * static_cast<double>(n) / sampleRate);
}

std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        items.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return items;
}

// Runs a test body; a driver error it raises fails the test with its code and message (the
// driver's exception is no std::exception, so gtest would not name it).
template <class Body>
void Guarded(Body&& body)
{
    try {
        body();
    } catch (const Corvane::HalqException& e) {
        ADD_FAILURE() << "driver error 0x" << std::hex << static_cast<uint32_t>(e.code) << ": " << e.message;
    }
}

struct ReadResult {
    uint32_t records = 0;
    std::vector<std::string> names;
    std::vector<double> data;
    std::vector<double> seconds;
    std::vector<double> fractions;
    std::string context;
};

class AcquisitionE2eTest : public ::testing::Test {
protected:
    AcquisitionE2eTest() : AcquisitionE2eTest(halqsim::SimulatorConfig::make(1, {"digitizer", "digitizer"})) {}
    explicit AcquisitionE2eTest(halqsim::SimulatorConfig config) : sim(std::move(config))
    {
        sim.speedUpMeasurement({"slot1_1", "slot2_1"});
    }

    void SetUp() override
    {
        ASSERT_TRUE(dir.valid());
        ASSERT_EQ(session.Initialize(SimResource(sim), false, false, "Cache=false"), 0);
        LibDsaMeasurementSampling& sampling = *session.measurement->sampling;
        ASSERT_EQ(sampling.SampleRate.put(kSampleRate), 0);
        ASSERT_EQ(sampling.RecordSize.put(kRecordSize), 0);
    }

    ReadResult Read(int32_t maxTime, int32_t records)
    {
        ReadResult r;
        std::string names;
        std::string context;
        LibDsaMeasurement& measurement = *session.measurement;
        EXPECT_EQ(measurement.Read(maxTime, records, r.records, names, r.data, r.seconds, r.fractions, context), 0);
        r.names = Split(names);
        r.context = context;
        return r;
    }

    // Waits until the disk writer has written what it was given, then closes the file.
    void FinishFile()
    {
        HDFDiskManager& disk = session.streamManager->diskManager();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (disk.m_pending.load() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(disk.m_pending.load(), 0);
        session.streamManager->stopDiskStreaming();
        disk.closeFile();
    }

    void TonesAndFile();
    void ShortRead();

    SimFixture sim;
    ImpDsa session;
    TempDir dir;
};

TEST_F(AcquisitionE2eTest, TwoCardsDeliverTheirTonesInOrderAndTheFileHoldsTheSamePackets)
{
    Guarded([&] { TonesAndFile(); });
}

void AcquisitionE2eTest::TonesAndFile()
{
    // CH3 of the first card stays off: the read and the file must leave it out.
    ASSERT_EQ(session.channels->Item.get("101!CH3")->Enabled.put(false), 0);
    const std::string file = dir.file("acquisition.h5");
    session.streamManager->diskManager().setFilename(file);
    session.streamManager->startDiskStreaming();

    LibDsaMeasurement& measurement = *session.measurement;
    ASSERT_EQ(measurement.put_NumRecordsPerTrigger(6), 0);
    ASSERT_EQ(measurement.Initiate(), 0);
    const ReadResult first = Read(5000, 4);
    const ReadResult second = Read(5000, 2);
    ASSERT_EQ(first.records, 4u);
    ASSERT_EQ(second.records, 2u);

    const std::vector<std::string> recordNames{"101!CH1", "101!CH2", "101!CH4", "201!CH1",
                                               "201!CH2", "201!CH3", "201!CH4"};
    const std::vector<int> channelOf{1, 2, 4, 1, 2, 3, 4};
    const size_t perRecord = recordNames.size();

    // packet name -> (record number, samples), over both reads.
    std::map<std::string, std::vector<std::vector<double>>> byChannel;
    std::map<std::string, std::vector<double>> times;
    for (const ReadResult* read : {&first, &second}) {
        ASSERT_EQ(read->names.size(), read->records * perRecord);
        ASSERT_EQ(read->data.size(), read->names.size() * kRecordSize);
        ASSERT_EQ(read->seconds.size(), read->names.size());
        ASSERT_EQ(read->fractions.size(), read->names.size());
        for (size_t p = 0; p < read->names.size(); ++p) {
            SCOPED_TRACE("packet " + std::to_string(p));
            EXPECT_EQ(read->names[p], recordNames[p % perRecord]) << "one packet per enabled channel per record";
            const double* at = read->data.data() + p * kRecordSize;
            byChannel[read->names[p]].emplace_back(at, at + kRecordSize);
            times[read->names[p]].push_back(read->seconds[p] + read->fractions[p]);
        }
    }

    for (size_t c = 0; c < perRecord; ++c) {
        const std::string& name = recordNames[c];
        SCOPED_TRACE(name);
        const int channel = channelOf[c];
        const double amplitude = 0.5 * channel;
        const auto& records = byChannel[name];
        ASSERT_EQ(records.size(), 6u);
        double min = 1e9, max = -1e9, squares = 0;
        for (size_t r = 0; r < records.size(); ++r) {
            for (size_t i = 0; i < records[r].size(); ++i) {
                const double v = records[r][i];
                min = std::min(min, v);
                max = std::max(max, v);
                squares += v * v;
            }
            // A few samples at known phase, continuing across records and reads.
            for (size_t i : {size_t{0}, size_t{1}, size_t{7}, size_t{255}})
                EXPECT_NEAR(records[r][i], Tone(channel, r * kRecordSize + i), 1e-6) << "record " << r << " sample " << i;
        }
        EXPECT_LE(max, amplitude + 1e-6);
        EXPECT_GE(max, 0.99 * amplitude);
        EXPECT_GE(min, -amplitude - 1e-6);
        EXPECT_LE(min, -0.99 * amplitude);
        EXPECT_NEAR(std::sqrt(squares / (6.0 * kRecordSize)), amplitude / std::sqrt(2.0), 1e-4);
        for (size_t r = 1; r < times[name].size(); ++r)
            EXPECT_NEAR(times[name][r] - times[name][r - 1], kRecordSize / kSampleRate, 1e-6) << "record " << r;
        // Both cards started together: their records carry the same times.
        EXPECT_NEAR(times[name][0], times[recordNames[0]][0], 1e-3);
    }

    FinishFile();
    // The file holds the six records of every enabled stream, word for word what was read.
    for (size_t c = 0; c < perRecord; ++c) {
        const std::string& name = recordNames[c];
        SCOPED_TRACE(name);
        const std::string slot = name.substr(0, name.find('!'));
        const std::string table = "/Slot " + slot + "/" + name.substr(name.find('!') + 1) + "/IF_MEAS_INT32";
        const TableContent content = ReadTable(file, table);
        ASSERT_EQ(content.records.size(), 6u);
        for (size_t r = 0; r < content.records.size(); ++r) {
            const std::vector<uint32_t>& words = content.records[r];
            ASSERT_GE(words.size(), 7u + kRecordSize);
            // Header, stream id, class id (2 words), integer and fractional time (3), then 8.24 samples.
            for (size_t i = 0; i < static_cast<size_t>(kRecordSize); ++i) {
                const auto word = static_cast<int32_t>(__builtin_bswap32(words[7 + i]));
                ASSERT_EQ(word / 16777216.0, byChannel[name][r][i]) << "record " << r << " sample " << i;
            }
        }
    }
    EXPECT_FALSE(LinkExists(file, "/Slot 101/CH3"));
    EXPECT_EQ(measurement.Abort(), 0);
}

TEST_F(AcquisitionE2eTest, RecordsLostOnTheWayGiveAShortReadWithAWarning)
{
    Guarded([&] { ShortRead(); });
}

void AcquisitionE2eTest::ShortRead()
{
    LibDsaMeasurement& measurement = *session.measurement;
    ASSERT_EQ(measurement.put_NumRecordsPerTrigger(3), 0);
    ASSERT_EQ(measurement.Initiate(), 0);
    ASSERT_EQ(measurement.WaitForMeasurementComplete(2000), 0);
    // Packets of the first card are lost: the records they belong to never become whole.
    sim->addDataPortFault(0, "slot1_1", {halqsim::DataPortFaultKind::DropPackets, 4, 0});
    const size_t from = sim->requests().size();
    const ReadResult read = Read(0, 3);
    EXPECT_LT(read.records, 3u);
    int32_t code = 0;
    std::string message;
    ASSERT_EQ(session.utility->ErrorQuery(code, message), 0);
    EXPECT_EQ(static_cast<uint32_t>(code), 0x00044003u);
    EXPECT_EQ(message, "Maximum time exceeded while retrieving data from the instrument. Some data may have been lost.");
    // The read left the cards' streams off and their flush count at 0.
    EXPECT_EQ(sim->value(0, "slot1_1", "common/stream/enable"), zure::Object(false));
    zure::Object lastFlush;
    const auto log = sim->requests();
    for (size_t i = from; i < log.size(); ++i)
        if (log[i].card == "slot1_1" && log[i].method == "PUT" && log[i].path == "digitizer_1_3/measurement/flush_records")
            lastFlush = log[i].value;
    EXPECT_EQ(lastFlush, zure::Object(0));
}

// Faults on the first card's data stream, with each card's four channels on.
class DataStreamFaultE2eTest : public AcquisitionE2eTest {
protected:
    static constexpr int32_t kRecords = 10;
    static constexpr size_t kPerRecord = 8;

    // A measurement of kRecords records, complete in the cards' FIFOs.
    void Measure()
    {
        ASSERT_EQ(session.measurement->put_NumRecordsPerTrigger(kRecords), 0);
        ASSERT_EQ(session.measurement->Initiate(), 0);
        ASSERT_EQ(session.measurement->WaitForMeasurementComplete(5000), 0);
    }
    void AddFault(halqsim::DataPortFaultKind kind, uint32_t value = 0)
    {
        halqsim::DataPortFault fault;
        fault.kind = kind;
        fault.value = value;
        sim->addDataPortFault(0, "slot1_1", fault);
    }
    // The code of a Read that must fail.
    uint32_t FailedRead(int32_t maxTime)
    {
        ReadResult r;
        std::string names, context;
        try {
            session.measurement->Read(maxTime, kRecords, r.records, names, r.data, r.seconds, r.fractions, context);
        } catch (const Corvane::HalqException& e) {
            return static_cast<uint32_t>(e.code);
        }
        ADD_FAILURE() << "the Read succeeded with " << r.records << " records";
        return 0;
    }
    // The error queue's entries until it is empty.
    std::vector<std::pair<uint32_t, std::string>> Queued()
    {
        std::vector<std::pair<uint32_t, std::string>> entries;
        for (int entry = 0; entry < 100; ++entry) {
            int32_t code = 0;
            std::string message;
            EXPECT_EQ(session.utility->ErrorQuery(code, message), 0);
            if (code == 0)
                break;
            entries.emplace_back(static_cast<uint32_t>(code), message);
        }
        return entries;
    }
    // Every record holds one packet per channel of both cards, in order, all of one time, and
    // each record follows the one before; the first is record 0 of the cards' current measurement.
    void ExpectWholeRecordsOfThisMeasurement(const ReadResult& read)
    {
        const std::vector<std::string> names{"101!CH1", "101!CH2", "101!CH3", "101!CH4",
                                             "201!CH1", "201!CH2", "201!CH3", "201!CH4"};
        ASSERT_EQ(read.records, static_cast<uint32_t>(kRecords));
        ASSERT_EQ(read.names.size(), kRecords * kPerRecord);
        ASSERT_EQ(read.data.size(), read.names.size() * kRecordSize);
        ASSERT_EQ(read.seconds.size(), read.names.size());
        const double first = static_cast<double>(sim->dataPort(0, "slot1_1").timing().timeBaseNs) * 1e-9;
        for (size_t p = 0; p < read.names.size(); ++p) {
            SCOPED_TRACE("packet " + std::to_string(p));
            const size_t record = p / kPerRecord;
            const int channel = static_cast<int>(p % 4) + 1;
            EXPECT_EQ(read.names[p], names[p % kPerRecord]);
            EXPECT_NEAR(read.seconds[p] + read.fractions[p], first + record * kRecordSize / kSampleRate, 1e-3);
            EXPECT_NEAR(read.data[p * kRecordSize + 1], Tone(channel, record * kRecordSize + 1), 1e-6);
        }
    }
};

// A context reporting a FIFO overflow or a dropped trigger comes as a packet of its own before
// its stream's data packet; the Read still hands out ten whole records, as many as it counts, and
// says what happened: the overflow with its warning, both in the context text.
TEST_F(DataStreamFaultE2eTest, AFlaggedStreamGivesWholeRecordsAndReportsTheEvent)
{
    Guarded([&] {
        struct Row {
            halqsim::DataPortFaultKind kind;
            const char* description;
            std::vector<std::pair<uint32_t, std::string>> queued;
        };
        const Row rows[] = {
            {halqsim::DataPortFaultKind::FifoOverflow, "\"Fifo Overflow\": \"101!CH1\"",
             {{0x00044000u, "The fifo experienced an overflow condition, and some data has been lost."}}},
            {halqsim::DataPortFaultKind::TriggerDropped, "\"Trigger Dropped\": \"101!CH1\"", {}},
        };
        for (size_t r = 0; r < std::size(rows); ++r) {
            SCOPED_TRACE("row " + std::to_string(r) + ": " + rows[r].description);
            Measure();
            AddFault(rows[r].kind);
            const ReadResult read = Read(5000, kRecords);
            ExpectWholeRecordsOfThisMeasurement(read);
            EXPECT_NE(read.context.find(rows[r].description), std::string::npos) << read.context;
            EXPECT_EQ(Queued(), rows[r].queued);
        }
    });
}

// A Read whose data connection broke mid-packet leaves the card holding the records it had not
// sent yet. The next measurement's Read hands out only its own records, and the card is never
// made to send the old ones; a few runs, as the old records used to race the queues' emptying.
TEST_F(DataStreamFaultE2eTest, ANewMeasurementNeverReadsTheRecordsOfAReadWhoseConnectionBroke)
{
    Guarded([&] {
        halqsim::DataPort& port = sim->dataPort(0, "slot1_1");
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE("run " + std::to_string(run));
            Measure();
            AddFault(halqsim::DataPortFaultKind::CloseMidPacket);
            // The Read fails with the loss of its connection.
            EXPECT_EQ(FailedRead(1000), 0x80044001u);
            Queued();
            const uint64_t sentBefore = port.recordsSent();
            Measure();
            ExpectWholeRecordsOfThisMeasurement(Read(5000, kRecords));
            EXPECT_EQ(port.recordsSent() - sentBefore, static_cast<uint64_t>(kRecords))
                << "only the new measurement's records went out";
            EXPECT_EQ(Queued(), (std::vector<std::pair<uint32_t, std::string>>{}));
        }
    });
}

// A size field that announces more words than the card sends swallows the records after it: the
// driver reports the broken stream, and the next measurement reads on a new connection.
TEST_F(DataStreamFaultE2eTest, ACorruptSizeIsReportedAndTheNextMeasurementReads)
{
    Guarded([&] {
        Measure();
        AddFault(halqsim::DataPortFaultKind::CorruptSize, 0xFFFF);
        EXPECT_EQ(FailedRead(1000), 0x80042002u);
        const std::pair<uint32_t, std::string> broken{
            0x8004400Eu, "The device returned an invalid VRT data frame: Packet size is corrupted or invalid"};
        std::vector<std::pair<uint32_t, std::string>> queued;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::find(queued.begin(), queued.end(), broken) == queued.end() &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            for (auto& entry : Queued())
                queued.push_back(std::move(entry));
        }
        EXPECT_NE(std::find(queued.begin(), queued.end(), broken), queued.end());

        Measure();
        ExpectWholeRecordsOfThisMeasurement(Read(5000, kRecords));
        EXPECT_EQ(Queued(), (std::vector<std::pair<uint32_t, std::string>>{}));
    });
}

// The simulator's default card set: a digitizer and a multi-function card. The multi-function
// card's measurement stream is part of every record, so a read waits for it as for the channels.
class MultiFunctionAcquisitionE2eTest : public AcquisitionE2eTest {
protected:
    MultiFunctionAcquisitionE2eTest() : AcquisitionE2eTest(halqsim::SimulatorConfig::standard()) {}

    // The cards keep their own sampling (51200 Hz, 1024 samples), as halqdsa-acquire leaves it.
    void SetUp() override { ASSERT_EQ(session.Initialize(SimResource(sim), false, false, "Cache=false"), 0); }
};

TEST_F(MultiFunctionAcquisitionE2eTest, ReadsTheDigitizerChannelsBesideAMultiFunctionCard)
{
    Guarded([&] {
        constexpr double kCardRate = 51200.0;
        constexpr size_t kCardRecord = 1024;
        LibDsaMeasurement& measurement = *session.measurement;
        ASSERT_EQ(measurement.put_NumRecordsPerTrigger(4), 0);
        ASSERT_EQ(measurement.Initiate(), 0);
        const ReadResult read = Read(5000, 4);
        ASSERT_EQ(read.records, 4u);

        const std::vector<std::string> recordNames{"101!CH1", "101!CH2", "101!CH3", "101!CH4"};
        ASSERT_EQ(read.names.size(), 4 * recordNames.size());
        ASSERT_EQ(read.data.size(), read.names.size() * kCardRecord);
        for (size_t p = 0; p < read.names.size(); ++p) {
            SCOPED_TRACE("packet " + std::to_string(p));
            const int channel = static_cast<int>(p % recordNames.size()) + 1;
            const size_t record = p / recordNames.size();
            EXPECT_EQ(read.names[p], recordNames[p % recordNames.size()]);
            for (size_t i : {size_t{0}, size_t{3}, kCardRecord - 1})
                EXPECT_NEAR(read.data[p * kCardRecord + i], Tone(channel, record * kCardRecord + i, kCardRate), 1e-6);
            if (record > 0) {
                const size_t before = p - recordNames.size();
                EXPECT_NEAR(read.seconds[p] + read.fractions[p] - (read.seconds[before] + read.fractions[before]),
                            kCardRecord / kCardRate, 1e-6);
            }
        }
        // Every record waited for the multi-function card's measurement stream too.
        EXPECT_GE(sim->dataPort(0, "slot2_1").recordsSent(), 4u);
        // The only module errors are the multi-function card's DIO fan-out node's: its ports'
        // stream ids differ, so its own stream-id read reports an inconsistency.
        int32_t code = -1;
        std::string message;
        for (int entry = 0; entry < 100 && code != 0; ++entry) {
            ASSERT_EQ(session.utility->ErrorQuery(code, message), 0);
            EXPECT_TRUE(code == 0 || code == E_HALQDSA_VIRTUAL_INSTRUMENT_NOT_CONSISTENT) << message;
        }
        EXPECT_EQ(code, 0);
        EXPECT_EQ(measurement.Abort(), 0);
    });
}

// The measurement-wide record size and sample rate set through the driver reach both cards, so
// every record finds the multi-function card's trigger context beside the channels: a Read gets
// all its records whatever the records' length.
TEST_F(MultiFunctionAcquisitionE2eTest, ReadsEveryRecordAtTheRecordSizeAndRateSet)
{
    Guarded([&] {
        struct Row {
            int64_t recordSize;
            double sampleRate;
        } rows[] = {{128, 25600.0}, {256, 25600.0}, {512, 25600.0}, {128, 51200.0}, {256, 51200.0}, {512, 51200.0}};
        constexpr int32_t kRecords = 10;
        LibDsaMeasurementSampling& sampling = *session.measurement->sampling;
        LibDsaMeasurement& measurement = *session.measurement;
        ASSERT_EQ(measurement.put_NumRecordsPerTrigger(kRecords), 0);
        for (size_t r = 0; r < std::size(rows); ++r) {
            const Row& row = rows[r];
            SCOPED_TRACE("row " + std::to_string(r) + ": " + std::to_string(row.recordSize) + " samples at " +
                         std::to_string(static_cast<int>(row.sampleRate)) + " Hz");
            ASSERT_EQ(sampling.SampleRate.put(row.sampleRate), 0);
            ASSERT_EQ(sampling.RecordSize.put(row.recordSize), 0);
            ASSERT_EQ(measurement.Initiate(), 0);
            const ReadResult read = Read(5000, kRecords);
            EXPECT_EQ(read.records, static_cast<uint32_t>(kRecords));
            EXPECT_EQ(read.data.size(), read.records * 4 * static_cast<size_t>(row.recordSize));
            for (size_t p = 4; p < read.seconds.size(); ++p)
                EXPECT_NEAR(read.seconds[p] + read.fractions[p] - (read.seconds[p - 4] + read.fractions[p - 4]),
                            row.recordSize / row.sampleRate, 1e-6)
                    << "packet " << p;
            // Nothing queued: no short read's warning.
            int32_t code = -1;
            std::string message;
            for (int entry = 0; entry < 100 && code != 0; ++entry) {
                ASSERT_EQ(session.utility->ErrorQuery(code, message), 0);
                EXPECT_TRUE(code == 0 || code == E_HALQDSA_VIRTUAL_INSTRUMENT_NOT_CONSISTENT) << message;
            }
            EXPECT_EQ(measurement.Abort(), 0);
        }
    });
}

} // namespace
