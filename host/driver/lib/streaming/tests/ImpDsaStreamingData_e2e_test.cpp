// Streaming against the simulator: a continuous stream reaches the memory reads and the HDF5 file
// with its custom attributes, every record read is in the file after DisableStreaming, a bad
// custom attribute fails the measurement start after the ones before it, and the memory limit
// reaches the cards' packet queues for the streaming session only.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/CardIOManager.h"
#include "common/StreamManager.h"
#include "dsa/channels/ImpDsaChannel.h"
#include "dsa/channels/ImpDsaChannels.h"
#include "dsa/measurement/ImpDsaMeasurement.h"
#include "dsa/sampling/ImpDsaMeasurementSampling.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/session/ImpDsaUtility.h"
#include "dsa/tests/SessionFixture.h"
#include "libHDFStreaming/tests/HdfTestFiles.h"
#include "libvrt/PacketPool.h"
#include "testsupport/SimFixture.h"
#include "transport/HalqException.h"

using halqtest::SimFixture;
using halqtest::SimResource;

namespace {

constexpr int64_t kRecordSize = 256;
constexpr int32_t kRecords = 8;

template <class Body>
void Guarded(Body&& body)
{
    try {
        body();
    } catch (const Corvane::HalqException& e) {
        ADD_FAILURE() << "driver error 0x" << std::hex << static_cast<uint32_t>(e.code) << ": " << e.message;
    }
}

std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> items;
    size_t start = 0;
    while (start < text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        items.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return items;
}

// What memory reads handed out until `records` records were in or 20 s passed, in order: one name
// and time per packet, the samples of every packet.
struct Taken {
    int32_t records = 0;
    std::vector<std::string> names;
    std::vector<double> samples;
    std::vector<double> times;
};

Taken TakeRecords(LibDsaStreamingData& streaming, int32_t records)
{
    Taken taken;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (taken.records < records && std::chrono::steady_clock::now() < deadline) {
        int32_t actual = 0;
        std::string names, context;
        std::vector<double> samples, seconds, fractions;
        if (streaming.MemoryRead(-1, actual, names, samples, seconds, fractions, context) != 0) {
            ADD_FAILURE() << "MemoryRead failed";
            break;
        }
        if (actual <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        for (std::string& name : Split(names))
            taken.names.push_back(std::move(name));
        taken.samples.insert(taken.samples.end(), samples.begin(), samples.end());
        for (size_t p = 0; p < seconds.size() && p < fractions.size(); ++p)
            taken.times.push_back(seconds[p] + fractions[p]);
        taken.records += actual;
    }
    return taken;
}

class StreamingE2eTest : public ::testing::Test {
protected:
    StreamingE2eTest()
    {
        sim.speedUpMeasurement({"slot1_1"});
    }

    void SetUp() override
    {
        ASSERT_TRUE(dir.valid());
        ASSERT_EQ(session.Initialize(SimResource(sim), false, false, "Cache=false"), 0);
        LibDsaMeasurementSampling& sampling = *session.measurement->sampling;
        ASSERT_EQ(sampling.SampleRate.put(25600.0), 0);
        ASSERT_EQ(sampling.RecordSize.put(kRecordSize), 0);
        ASSERT_EQ(session.channels->Item.get("101!CH3")->Enabled.put(false), 0);
        ASSERT_EQ(session.measurement->put_NumRecordsPerTrigger(kRecords), 0);
    }

    SimFixture sim{SimFixture::Layout::OneDigitizer};
    ImpDsa session;
    TempDir dir;
};

TEST_F(StreamingE2eTest, EveryRecordReadIsInTheFileWithTheCustomAttributes)
{
    Guarded([&] {
        LibDsaStreamingData& streaming = *session.streamingData;
        const std::string file = dir.file("streamed.h5");
        ASSERT_EQ(streaming.Filename.put(file), 0);
        ASSERT_EQ(streaming.MemoryChannelList.put("101!CH1,101!CH2,101!CH4"), 0);
        ASSERT_EQ(streaming.SetCustomAttribute("Operator", "ada"), 0);
        ASSERT_EQ(streaming.SetCustomAttribute("Batch", "7"), 0);
        ASSERT_EQ(streaming.EnableStreaming(), 0);
        ASSERT_EQ(session.measurement->Initiate(), 0);

        const Taken taken = TakeRecords(streaming, kRecords);
        ASSERT_EQ(taken.records, kRecords);
        ASSERT_EQ(taken.names.size(), static_cast<size_t>(kRecords) * 3);
        ASSERT_EQ(taken.samples.size(), taken.names.size() * kRecordSize);
        // name -> the samples of each record, in arrival order.
        std::map<std::string, std::vector<std::vector<double>>> read;
        for (size_t p = 0; p < taken.names.size(); ++p)
            read[taken.names[p]].emplace_back(taken.samples.begin() + static_cast<std::ptrdiff_t>(p * kRecordSize),
                                              taken.samples.begin() + static_cast<std::ptrdiff_t>((p + 1) * kRecordSize));
        {
            uint32_t actual = 0;
            std::string names, context;
            std::vector<double> samples, seconds, fractions;
            const Corvane::HalqException refused = halqtest::failure(
                [&] { session.measurement->Read(100, 1, actual, names, samples, seconds, fractions, context); });
            EXPECT_EQ(refused.code, static_cast<int32_t>(0x80044010U)) << "Read is refused while streaming";
        }
        int64_t streamed = 0;
        ASSERT_EQ(streaming.NumStreamedRecords.get(streamed), 0);
        EXPECT_EQ(streamed, kRecords) << "memory and disk both took every record";
        ASSERT_EQ(session.measurement->Abort(), 0);
        // No wait of the test's own: the stop lets the writer finish.
        ASSERT_EQ(streaming.DisableStreaming(), 0);

        for (const char* channel : {"CH1", "CH2", "CH4"}) {
            SCOPED_TRACE(channel);
            const TableContent content = ReadTable(file, std::string("/Slot 101/") + channel + "/IF_MEAS_INT32");
            const auto& records = read[std::string("101!") + channel];
            ASSERT_EQ(records.size(), static_cast<size_t>(kRecords));
            ASSERT_EQ(content.records.size(), records.size());
            for (size_t r = 0; r < records.size(); ++r)
                for (size_t i : {size_t{0}, size_t{17}, size_t{kRecordSize - 1}})
                    EXPECT_EQ(static_cast<int32_t>(__builtin_bswap32(content.records[r][7 + i])) / 16777216.0,
                              records[r][i])
                        << "record " << r << " sample " << i;
        }
        EXPECT_FALSE(LinkExists(file, "/Slot 101/CH3")) << "a disabled channel streams nothing";

        std::map<std::string, std::string> attributes;
        for (const auto& [name, value] : ReadAttributes(file, "/"))
            attributes[name] = value.text;
        EXPECT_EQ(attributes["Operator"], "ada");
        EXPECT_EQ(attributes["Batch"], "7");
        EXPECT_EQ(attributes.count("Resource String"), 1U);
        EXPECT_EQ(attributes.count("Driver"), 1U);
    });
}

TEST_F(StreamingE2eTest, ABadCustomAttributeFailsTheStartAfterTheOnesBeforeIt)
{
    Guarded([&] {
        LibDsaStreamingData& streaming = *session.streamingData;
        for (const char* bad : {"", "Driver"}) {
            SCOPED_TRACE(std::string("name '") + bad + "'");
            const std::string file = dir.file(std::string("bad") + bad + ".h5");
            ASSERT_EQ(streaming.RemoveAllCustomAttributes(), 0);
            ASSERT_EQ(streaming.Filename.put(file), 0);
            ASSERT_EQ(streaming.SetCustomAttribute("Batch", "7"), 0);
            ASSERT_EQ(streaming.SetCustomAttribute(bad, "x"), 0);
            ASSERT_EQ(streaming.SetCustomAttribute("Zone", "z"), 0);
            ASSERT_EQ(streaming.EnableStreaming(), 0);
            const Corvane::HalqException failure = halqtest::failure([&] { session.measurement->Initiate(); });
            EXPECT_EQ(failure.code, static_cast<int32_t>(0x8004401AU)) << failure.message;
            EXPECT_NE(failure.message.find("Error writing file"), std::string::npos) << failure.message;
            ASSERT_EQ(streaming.DisableStreaming(), 0);
            std::map<std::string, std::string> attributes;
            for (const auto& [name, value] : ReadAttributes(file, "/"))
                attributes[name] = value.text;
            // The custom attributes come in name order after the three fixed ones: "" before
            // "Batch", "Driver" after it.
            std::string listed;
            for (const auto& [name, text] : attributes)
                listed += "[" + name + "]";
            EXPECT_EQ(attributes.count("Resource String"), 1U) << listed;
            EXPECT_EQ(attributes.count("Batch"), std::string(bad).empty() ? 0U : 1U);
            EXPECT_EQ(attributes.count("Zone"), 0U) << "the write ends at the bad one";
        }
    });
}

// The codes ErrorQuery hands out until its queues are empty.
std::vector<int32_t> QueuedCodes(ImpDsa& session)
{
    std::vector<int32_t> codes;
    for (int i = 0; i < 50; ++i) {
        int32_t code = 0;
        std::string message;
        session.utility->ErrorQuery(code, message);
        if (code == 0)
            break;
        codes.push_back(code);
    }
    return codes;
}

// Memory reads until `records` are in or the deadline passes; the records taken.
int32_t ReadUntil(LibDsaStreamingData& streaming, int32_t records, std::vector<double>& all)
{
    int32_t total = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (total < records && std::chrono::steady_clock::now() < deadline) {
        int32_t actual = 0;
        std::string names, context;
        std::vector<double> samples, seconds, fractions;
        streaming.MemoryRead(-1, actual, names, samples, seconds, fractions, context);
        if (actual == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (actual > 0)
            all.insert(all.end(), samples.begin(), samples.end());
        total += actual;
    }
    return total;
}

TEST_F(StreamingE2eTest, APacketOfAnUnknownClassWarnsAndTheReadGoesOn)
{
    Guarded([&] {
        LibDsaStreamingData& streaming = *session.streamingData;
        ASSERT_EQ(streaming.EnableStreaming(), 0);
        halqsim::DataPortFault fault;
        fault.kind = halqsim::DataPortFaultKind::UnknownDataClass;
        sim->addDataPortFault(0, "slot1_1", fault);
        ASSERT_EQ(session.measurement->Initiate(), 0);
        std::vector<double> samples;
        EXPECT_EQ(ReadUntil(streaming, kRecords, samples), kRecords);
        ASSERT_EQ(samples.size(), static_cast<size_t>(kRecords * 3 * kRecordSize));
        // CH1 of record 0 is the packet of the unknown class: its slot is zero-filled.
        EXPECT_EQ(std::count(samples.begin(), samples.begin() + kRecordSize, 0.0), kRecordSize);
        EXPECT_NE(std::count(samples.begin() + kRecordSize, samples.end(), 0.0), 0);
        EXPECT_EQ(QueuedCodes(session), std::vector<int32_t>{0x00044001});
        ASSERT_EQ(session.measurement->Abort(), 0);
        ASSERT_EQ(streaming.DisableStreaming(), 0);
    });
}

// The card's data flow once Initiate's start writes are out, so the bad packet may reach the card
// thread while Initiate still makes its last exchanges: the first operation that ends after it,
// Initiate itself or a read, fails with the thread's error.
TEST_F(StreamingE2eTest, APayloadThatCannotBeUnpackedFailsTheNextOperation)
{
    LibDsaStreamingData& streaming = *session.streamingData;
    int32_t code = 0;
    Guarded([&] {
        ASSERT_EQ(streaming.EnableStreaming(), 0);
        halqsim::DataPortFault fault;
        fault.kind = halqsim::DataPortFaultKind::CutPayload;
        sim->addDataPortFault(0, "slot1_1", fault);
    });
    try {
        EXPECT_EQ(session.measurement->Initiate(), 0);
    } catch (const Corvane::HalqException& e) {
        code = e.code;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (code == 0 && std::chrono::steady_clock::now() < deadline) {
        std::vector<double> samples;
        try {
            ReadUntil(streaming, 1, samples);
        } catch (const Corvane::HalqException& e) {
            code = e.code;
        }
    }
    EXPECT_EQ(code, static_cast<int32_t>(0x80044011U));
    Guarded([&] {
        const std::vector<int32_t> codes = QueuedCodes(session);
        EXPECT_NE(std::find(codes.begin(), codes.end(), static_cast<int32_t>(0x8004400EU)), codes.end());
    });
    Guarded([&] {
        session.measurement->Abort();
        streaming.DisableStreaming();
    });
}

TEST_F(StreamingE2eTest, TheMemoryLimitHoldsForTheStreamingSessionOnly)
{
    Guarded([&] {
        LibDsaStreamingData& streaming = *session.streamingData;
        ASSERT_EQ(streaming.MemoryLimitEx.put(1048576), 0);
        ASSERT_EQ(streaming.EnableStreaming(), 0);
        const StreamManager::CardList& cards = session.streamManager->cards();
        ASSERT_FALSE(cards.empty());
        for (const auto& card : cards) {
            const PacketPool& pool = card->pool();
            // 1 MiB of 8-byte samples: 131072 words over the cards, at least 1536 each.
            const int64_t share = std::max<int64_t>(131072 / static_cast<int64_t>(cards.size()), 1536);
            EXPECT_EQ(pool.getLimit(), static_cast<size_t>(share / pool.getWordsPerBuffer()));
        }
        ASSERT_EQ(streaming.DisableStreaming(), 0);
        for (const auto& card : cards)
            EXPECT_EQ(card->pool().getLimit(), 0U);
    });
}


// What the memory reads hand out after an Initiate of records of `size`: the new measurement's
// records, from its first record on, each of that size.
void ExpectTheNewMeasurementsRecords(LibDsaStreamingData& streaming, halqsim::Simulator& sim, int64_t size)
{
    constexpr double kRate = 25600.0;
    constexpr int32_t kChecked = 12;
    const double first = static_cast<double>(sim.dataPort(0, "slot1_1").timing().timeBaseNs) * 1e-9;
    const Taken taken = TakeRecords(streaming, kChecked);
    ASSERT_GE(taken.records, kChecked);
    ASSERT_EQ(taken.names.size(), static_cast<size_t>(taken.records) * 3);
    ASSERT_EQ(taken.samples.size(), taken.names.size() * static_cast<size_t>(size))
        << "a record of the earlier measurement";
    ASSERT_EQ(taken.times.size(), taken.names.size());
    for (size_t p = 0; p < taken.times.size(); ++p) {
        const size_t record = p / 3;
        ASSERT_NEAR(taken.times[p], first + static_cast<double>(record) * static_cast<double>(size) / kRate, 1e-3)
            << "record " << record << " is not the new measurement's";
    }
}

// An Initiate while the module answers late, as a loaded one does: the cards go on sending for a
// while after the queues were emptied.
void InitiateWithLateReplies(ImpDsa& session, halqsim::Simulator& sim)
{
    sim.setReplyLatency(std::chrono::milliseconds(20));
    ASSERT_EQ(session.measurement->Initiate(), 0);
    sim.setReplyLatency(std::chrono::microseconds(0));
}

// With streaming on, a measurement that runs is followed by an Initiate of another record size,
// with no Abort between. The earlier measurement's cards go on sending until they restart, and
// what they sent arrives after that Initiate emptied the queues: every record a memory read hands
// out after it returned is one of the new measurement, from its first record on. A few rounds, as
// the old records race the new start. `beforeInitiate` runs while each earlier measurement
// streams, just before the new Initiate.
template <class BeforeInitiate>
void CheckOnlyTheNewMeasurementsRecords(ImpDsa& session, halqsim::Simulator& sim, BeforeInitiate&& beforeInitiate)
{
    LibDsaStreamingData& streaming = *session.streamingData;
    LibDsaMeasurementSampling& sampling = *session.measurement->sampling;
    // Records until the measurement is stopped.
    ASSERT_EQ(session.measurement->put_NumRecordsPerTrigger(0), 0);
    ASSERT_EQ(sampling.RecordSize.put(512), 0);
    ASSERT_EQ(streaming.EnableStreaming(), 0);
    ASSERT_EQ(session.measurement->Initiate(), 0);
    const int64_t sizes[] = {2048, 512, 2048};
    for (size_t round = 0; round < std::size(sizes); ++round) {
        const int64_t size = sizes[round];
        SCOPED_TRACE("round " + std::to_string(round) + ", record size " + std::to_string(size));
        ASSERT_GE(TakeRecords(streaming, 4).records, 4) << "the running measurement streams";
        ASSERT_NO_FATAL_FAILURE(beforeInitiate());
        ASSERT_EQ(sampling.RecordSize.put(size), 0);
        ASSERT_NO_FATAL_FAILURE(InitiateWithLateReplies(session, sim));
        ASSERT_NO_FATAL_FAILURE(ExpectTheNewMeasurementsRecords(streaming, sim, size));
    }
    ASSERT_EQ(session.measurement->Abort(), 0);
    ASSERT_EQ(streaming.DisableStreaming(), 0);
}

TEST_F(StreamingE2eTest, AfterAnInitiateTheMemoryReadsHandOutOnlyTheNewMeasurementsRecords)
{
    Guarded([&] { CheckOnlyTheNewMeasurementsRecords(session, sim.sim(), [] {}); });
}

struct DataRoad {
    const char* name;
    bool ddsControl;
    bool ddsData;
    int domain;
};

// One digitizer on a link slower than its measurement (about a sixth of what three channels of
// 512-sample records make at the simulator's speed-up): the card then holds a buffer's worth of
// built records when its stream goes off, which takes the link far longer to send than an
// Initiate takes. Over DDS data the records leave through the module's DDS writer instead, and
// the network holds each sample on its way for longer than an Initiate takes as well, so that the
// samples of the earlier measurement still come after the queues were emptied.
class SlowLink {
public:
    static constexpr double kLinkBytesPerSecond = 1e6;
    static constexpr std::chrono::milliseconds kDdsOnItsWay{300};
    // Built and waiting for the link when the new Initiate comes: half a second's worth of it.
    static constexpr size_t kWaiting = 512 * 1024;

    explicit SlowLink(const DataRoad& road) : road(road), sim(Config(road))
    {
        sim.speedUpMeasurement({"slot1_1"});
        if (road.ddsControl)
            sim->setDdsEnabled(0, true);
        sim->dataPort(0, "slot1_1").setSendRate(kLinkBytesPerSecond);
        if (road.ddsData)
            sim->ddsDataWriter()->addFault({halqsim::DdsDataFaultKind::InTransport, 0, -1, kDdsOnItsWay});
    }

    static halqsim::SimulatorConfig Config(const DataRoad& road)
    {
        halqsim::SimulatorConfig config = SimFixture::configFor(SimFixture::Layout::OneDigitizer);
        if (road.ddsControl)
            config.ddsDomain = road.domain;
        return config;
    }

    // Opened without a reset, streaming records of 512 samples without end.
    void Open(ImpDsa& session)
    {
        std::string options = "Cache=false";
        if (road.ddsControl)
            options += ", DriverSetup=DDSControl=true, DDSNetworkInterface=127.0.0.1, DDSDomainID=" +
                       std::to_string(road.domain);
        if (road.ddsData)
            options += ", DDSData=true";
        ASSERT_EQ(session.Initialize(SimResource(sim), false, false, options), 0);
        ASSERT_EQ(static_cast<bool>(session.ddsDataReceiver), road.ddsData);
        LibDsaMeasurementSampling& sampling = *session.measurement->sampling;
        ASSERT_EQ(sampling.SampleRate.put(25600.0), 0);
        ASSERT_EQ(session.channels->Item.get("101!CH3")->Enabled.put(false), 0);
        ASSERT_EQ(session.measurement->put_NumRecordsPerTrigger(0), 0);
        ASSERT_EQ(sampling.RecordSize.put(512), 0);
    }

    // A sample written before the host's writer has met a session's reader would not reach it.
    void MeetReaders(int readers)
    {
        if (road.ddsData) {
            ASSERT_TRUE(sim->ddsDataWriter()->waitForReaders(0, readers, std::chrono::seconds(10)));
        }
    }

    // Until the card holds a buffer's worth of built records for its link.
    void AwaitBuilt()
    {
        if (road.ddsData)
            return;
        const halqsim::DataPort& port = sim->dataPort(0, "slot1_1");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (port.outputWaiting() < kWaiting && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_GE(port.outputWaiting(), kWaiting) << "the link keeps up with the measurement";
    }

    const DataRoad& road;
    SimFixture sim;
};

// The same on every data road, the cards on a slow link (SlowLink): a new Initiate of the same
// session, and the first Initiate of the next session of a program that left its measurement
// running (killed, say), which finds the card streaming to it what it had built for the one before.
TEST(StreamingRoadsE2e, AfterAnInitiateOnASlowLinkTheMemoryReadsHandOutOnlyTheNewMeasurementsRecords)
{
    // Domains above 232 give ports beyond 65535, where no participant can be made.
    const DataRoad roads[] = {{"HTTP control, data ports", false, false, 0},
                              {"DDS control, data ports", true, false, 230},
                              {"DDS control, DDS data", true, true, 232}};
    for (const DataRoad& road : roads) {
        SCOPED_TRACE(road.name);
        {
            SCOPED_TRACE("a new Initiate of the same session");
            SlowLink link(road);
            ImpDsa session;
            Guarded([&] {
                ASSERT_NO_FATAL_FAILURE(link.Open(session));
                bool metReaders = false;
                CheckOnlyTheNewMeasurementsRecords(session, link.sim.sim(), [&] {
                    if (!std::exchange(metReaders, true)) {
                        ASSERT_NO_FATAL_FAILURE(link.MeetReaders(1));
                    }
                    ASSERT_NO_FATAL_FAILURE(link.AwaitBuilt());
                });
                EXPECT_EQ(session.Close(), 0);
            });
        }
        {
            SCOPED_TRACE("the next session's first Initiate after one that left its measurement running");
            SlowLink link(road);
            ImpDsa left;
            ImpDsa next;
            Guarded([&] {
                ASSERT_NO_FATAL_FAILURE(link.Open(left));
                ASSERT_EQ(left.streamingData->EnableStreaming(), 0);
                ASSERT_EQ(left.measurement->Initiate(), 0);
                ASSERT_NO_FATAL_FAILURE(link.MeetReaders(1));
                ASSERT_GE(TakeRecords(*left.streamingData, 4).records, 4) << "the measurement left running streams";
                ASSERT_NO_FATAL_FAILURE(link.Open(next));
                ASSERT_EQ(static_cast<LibDsaMeasurementSampling&>(*next.measurement->sampling).RecordSize.put(2048), 0);
                ASSERT_EQ(next.streamingData->EnableStreaming(), 0);
                ASSERT_NO_FATAL_FAILURE(link.MeetReaders(2));
                ASSERT_NO_FATAL_FAILURE(link.AwaitBuilt());
                ASSERT_NO_FATAL_FAILURE(InitiateWithLateReplies(next, link.sim.sim()));
                ASSERT_NO_FATAL_FAILURE(ExpectTheNewMeasurementsRecords(*next.streamingData, link.sim.sim(), 2048));
                EXPECT_EQ(next.measurement->Abort(), 0);
                EXPECT_EQ(next.Close(), 0);
                // Over the data ports the left session's connection went to the next one, and its
                // Close reports the loss from its card thread; it stands for a program gone.
                try {
                    left.Close();
                } catch (const Corvane::HalqException&) {
                }
            });
        }
    }
}

} // namespace
