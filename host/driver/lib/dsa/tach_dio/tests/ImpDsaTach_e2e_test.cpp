#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/HDFDiskManager.h"
#include "common/StreamManager.h"
#include "dsa/measurement/ImpDsaMeasurement.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/session/ImpDsaUtility.h"
#include "dsa/tach_dio/ImpDsaDioChannel.h"
#include "dsa/tach_dio/ImpDsaDioChannels.h"
#include "dsa/tach_dio/ImpDsaTachChannel.h"
#include "dsa/tach_dio/ImpDsaTachChannels.h"
#include "dsa/tach_dio/ImpDsaTachFifo.h"
#include "dsa/tests/FunctionLog.h"
#include "dsa/tests/SessionFixture.h"
#include "dsa/tests/TestSession.h"
#include "libHDFStreaming/tests/HdfTestFiles.h"
#include "libvrt/StreamId.h"
#include "testsupport/SimFixture.h"
#include "transport/HalqException.h"
#include "transport/ZureObject.h"

using halqtest::code;
using halqtest::failure;
using halqtest::SimFixture;
using halqtest::SimResource;

namespace {

constexpr auto kDeadline = std::chrono::seconds(20);

// A digitizer in slot 1 and a multi-function card (card number 201) in slot 2, whose tach inputs
// the tests drive with pulse trains.
class TachE2eTest : public ::testing::Test {
protected:
    void Initialize()
    {
        try {
            ASSERT_EQ(root.Initialize(SimResource(sim), false, false, "Cache=false"), 0);
        } catch (const Corvane::HalqException& e) {
            FAIL() << std::hex << e.code << " " << e.message;
        }
    }

    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (const ImpDsaTachChannel* channel : root.tach->channels->Channels())
            names.push_back(channel->GetName());
        return names;
    }

    ImpDsaTachChannel& Channel(const std::string& name = "201!TACH1")
    {
        return *static_cast<ImpDsaTachChannel*>(root.tach->channels->Item.get(name));
    }
    ImpDsaTachFifo& Fifo(const std::string& name = "201!TACH1") { return Channel(name).Fifo(); }

    zure::Object SimValue(const std::string& key)
    {
        return sim->value(0, "slot2_1", "mfunc_1_2/tach/channels/TACH1/" + key);
    }

    void Pulse(uint32_t counts, uint32_t perPacket = 10)
    {
        halqsim::TachPulses pulses;
        pulses.counts = counts;
        pulses.countsPerPacket = perPacket;
        pulses.burst = true;
        ASSERT_TRUE(sim->pulseTach(0, "slot2_1", pulses));
    }

    // A measurement of two records recorded through the streaming-data object into `file`: the
    // streaming is off again once the file has both of every stream in `due` (or the deadline
    // passed). The streamed count is an average over the streams the writer has met so far, so
    // it reaches 2 with the records of the cards that came first; a stream no packet of which
    // has come yet would miss the file. As every stream sends one packet a record, the count at
    // 2 with every due stream met means each of them has both.
    void RecordTwo(const std::string& file, const std::vector<uint32_t>& due)
    {
        LibDsaStreamingData& streaming = *root.streamingData;
        try {
            ASSERT_EQ(streaming.Filename.put(file), 0);
            ASSERT_EQ(streaming.EnableStreaming(), 0);
            ASSERT_EQ(root.measurement->put_NumRecordsPerTrigger(2), 0);
            ASSERT_EQ(root.measurement->Initiate(), 0);
            const HDFDiskManager& disk = root.streamManager->diskManager();
            const auto met = [&] {
                return std::all_of(due.begin(), due.end(),
                                   [&](uint32_t id) { return disk.m_stream_ids.count(id) > 0; });
            };
            int64_t streamed = 0;
            bool allMet = false;
            const auto until = std::chrono::steady_clock::now() + kDeadline;
            while (!(streamed >= 2 && allMet) && std::chrono::steady_clock::now() < until) {
                ASSERT_EQ(streaming.NumStreamedRecords.get(streamed), 0);
                // Read after the count: the writer's recording has begun (its stream list is
                // cleared as it begins).
                allMet = streamed >= 2 && met();
                if (!allMet)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ASSERT_GE(streamed, 2);
            ASSERT_TRUE(allMet) << "a due stream reached the writer";
            ASSERT_EQ(root.measurement->Abort(), 0);
            ASSERT_EQ(streaming.DisableStreaming(), 0);
        } catch (const Corvane::HalqException& e) {
            FAIL() << std::hex << e.code << " " << e.message;
        }
    }

    // Waits, with a generous deadline, until the driver queued `counts` counts.
    void AwaitQueued(ImpDsaTachFifo& fifo, int32_t counts)
    {
        const auto until = std::chrono::steady_clock::now() + kDeadline;
        int32_t queued = -1;
        while (std::chrono::steady_clock::now() < until) {
            ASSERT_EQ(fifo.Count.get(queued), 0);
            if (queued >= counts)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(queued, counts);
    }

    int32_t Read(ImpDsaTachFifo& fifo, int32_t numCounts, int32_t maxTime = -1)
    {
        int32_t actual = -1;
        EXPECT_EQ(fifo.Read(maxTime, numCounts, actual, seconds, fractions), 0);
        EXPECT_EQ(seconds.size(), static_cast<size_t>(actual));
        EXPECT_EQ(fractions.size(), static_cast<size_t>(actual));
        return actual;
    }

    SimFixture sim;
    ImpDsa root;
    std::vector<double> seconds;
    std::vector<double> fractions;
};

TEST_F(TachE2eTest, InitializeListsTheTachInputsOfTheMultiFunctionCard)
{
    Initialize();
    EXPECT_EQ(Names(), (std::vector<std::string>{"201!TACH1", "201!TACH2"}));
    const std::string list = sim.cardPath(0, "slot2_1") + "tach/channels/";
    EXPECT_EQ(root.clientManager->getAddressGroup(Channel("201!TACH2").groupIndex), TextList{list + "TACH2/"});
    EXPECT_EQ(root.tach->channels->Name.get(1), "201!TACH1");

    // Close stops the module's FIFO stream before the channels go.
    ASSERT_EQ(Fifo().StreamingEnabled.put(true), 0);
    EXPECT_TRUE(SimValue("flush") == zure::Object(int64_t{-1}));
    EXPECT_EQ(root.Close(), 0);
    EXPECT_TRUE(SimValue("flush") == zure::Object(int64_t{0}));
    EXPECT_TRUE(root.tach->channels->Channels().empty());
}

TEST_F(TachE2eTest, ListingEntriesTheRulesRefuseNameNoChannel)
{
    halqsim::Fault listing;
    listing.card = "slot2_1";
    listing.path = "mfunc_1_2/tach/channels/";
    listing.method = "GET";
    listing.action = halqsim::FaultAction::ReplaceValue;
    listing.value = halqtest::Listing({"TACH1", "count", "/", "", "../", "a?b/", "TACH2/"});
    sim->addFault(0, listing);
    Initialize();
    EXPECT_EQ(Names(), (std::vector<std::string>{"201!TACH1", "201!TACH2"}));
}

TEST_F(TachE2eTest, SettingsReachTheModuleAndReadOnlyOnesAreRefusedThere)
{
    Initialize();
    ImpDsaTachChannel& tach1 = Channel();
    ASSERT_EQ(tach1.Configure(true, 5.0, HalqDsaCouplingAC, 1.25, HalqDsaTachSlopeNegative, 0.05, 2e4, 1.0, 2.0), 0);
    EXPECT_TRUE(SimValue("slope") == zure::Object(int64_t{1001}));
    EXPECT_TRUE(SimValue("pulses_per_revolution") == zure::Object(2.0));
    EXPECT_TRUE(SimValue("enabled") == zure::Object(true));
    ASSERT_EQ(tach1.Pulses->Divider.put(4), 0);
    EXPECT_TRUE(SimValue("ratio_synthesis/divider") == zure::Object(int64_t{4}));

    // The module's rpm follows the pulse train: 60 x 1000 Hz / 2 pulses per revolution.
    Pulse(1);
    double rpm = 0;
    ASSERT_EQ(tach1.RPM.get(rpm), 0);
    EXPECT_DOUBLE_EQ(rpm, 30000.0);
    EXPECT_TRUE(tach1.RPM.readOnly());
    EXPECT_EQ(root.clientManager->getAddressGroup(tach1.groupIndex).size(), 1u);

    // Digitizers have no tach inputs.
    StreamIdList ids;
    root.tach->channels->GetStreamIds(ids);
    EXPECT_EQ(ids.size(), 2u);
}

TEST_F(TachE2eTest, CountsStreamIntoReadInWholeRecords)
{
    Initialize();
    ImpDsaTachFifo& fifo = Fifo();
    const size_t before = sim->requests().size();
    ASSERT_EQ(fifo.StreamingEnabled.put(true), 0);
    EXPECT_TRUE(SimValue("flush") == zure::Object(int64_t{-1}));
    bool streaming = false;
    ASSERT_EQ(fifo.StreamingEnabled.get(streaming), 0);
    EXPECT_TRUE(streaming);
    bool flushWritten = false;
    const auto log = sim->requests();
    for (size_t i = before; i < log.size(); ++i)
        flushWritten |= log[i].method == "PUT" && log[i].path == "mfunc_1_2/tach/channels/TACH1/flush";
    EXPECT_TRUE(flushWritten);

    Pulse(20);
    AwaitQueued(fifo, 20);
    // Reads take whole records of 10 only and never ask the module.
    const size_t requests = sim->requests().size();
    EXPECT_EQ(Read(fifo, 15), 10);
    for (size_t i = 0; i < seconds.size(); ++i) {
        EXPECT_EQ(seconds[i], static_cast<double>(i + 1)) << i;
        EXPECT_TRUE(fractions[i] >= 0.0 && fractions[i] < 1.0) << fractions[i];
    }
    EXPECT_EQ(Read(fifo, 5), 0);
    EXPECT_EQ(sim->requests().size(), requests);
    int32_t queued = -1;
    ASSERT_EQ(fifo.Count.get(queued), 0);
    EXPECT_EQ(queued, 10);

    // -1 takes everything queued, and on an empty queue returns at once with nothing.
    seconds = {9, 9};
    EXPECT_EQ(Read(fifo, -1), 10);
    EXPECT_EQ(seconds.front(), 11.0);
    seconds = {9, 9};
    EXPECT_EQ(Read(fifo, -1), 0);

    // A negative count other than -1 is never reached: the wait runs out and takes what is queued.
    Pulse(10);
    AwaitQueued(fifo, 10);
    EXPECT_EQ(Read(fifo, -5), 10);
    EXPECT_EQ(seconds.back(), 30.0);

    ASSERT_EQ(fifo.StreamingEnabled.put(false), 0);
    EXPECT_TRUE(SimValue("flush") == zure::Object(int64_t{0}));
    EXPECT_EQ(failure([&] { Read(fifo, 1); }).code, code(0x80044014U));
}

TEST_F(TachE2eTest, AReadWaitsForCountsThatArriveLater)
{
    Initialize();
    ImpDsaTachFifo& fifo = Fifo();
    ASSERT_EQ(fifo.StreamingEnabled.put(true), 0);
    auto reading = std::async(std::launch::async, [&] {
        int32_t actual = -1;
        std::vector<double> s, f;
        // 20 counts may take 4 s; they come in paced packets of 5.
        fifo.Read(-1, 20, actual, s, f);
        return actual;
    });
    halqsim::TachPulses pulses;
    pulses.counts = 20;
    pulses.countsPerPacket = 5;
    pulses.frequency = 200.0;
    ASSERT_TRUE(sim->pulseTach(0, "slot2_1", pulses));
    ASSERT_EQ(reading.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(reading.get(), 20);
}

TEST_F(TachE2eTest, RefusedCallsLeaveTheQueueAndTheCallersVectors)
{
    Initialize();
    ImpDsaTachFifo& fifo = Fifo();
    int32_t actual = 77;
    seconds = {1.5};
    EXPECT_EQ(failure([&] { fifo.Read(-1, -1, actual, seconds, fractions); }).code, code(0x80044014U));

    ASSERT_EQ(fifo.StreamingEnabled.put(true), 0);
    Pulse(10);
    AwaitQueued(fifo, 10);
    const Corvane::HalqException zero = failure([&] { fifo.Read(-1, 0, actual, seconds, fractions); });
    EXPECT_EQ(zero.code, code(0x80047010U));
    EXPECT_NE(zero.message.find("Invalid value (0) for method ImpDsaTachFifo::Read, parameter num_counts."),
              std::string::npos)
        << zero.message;
    EXPECT_EQ(actual, 77);
    EXPECT_EQ(seconds, std::vector<double>{1.5});
    AwaitQueued(fifo, 10);

    // Another thread's error fails the Read before it takes a count: the counts wait for the
    // first Read after the error is taken.
    root.errorStore.queueThreadError(E_HALQDSA_FILE_WRITE, "Failed to append data - File too large.");
    EXPECT_EQ(failure([&] { fifo.Read(-1, 10, actual, seconds, fractions); }).code, code(0x80044011U));
    int32_t popped = 0;
    std::string text;
    root.errorStore.popError(popped, text);
    EXPECT_EQ(popped, E_HALQDSA_FILE_WRITE);
    AwaitQueued(fifo, 10);

    // A second enable is refused and streaming stays on.
    EXPECT_EQ(failure([&] { fifo.StreamingEnabled.put(true); }).code, code(0x80044010U));
    bool streaming = false;
    ASSERT_EQ(fifo.StreamingEnabled.get(streaming), 0);
    EXPECT_TRUE(streaming);
    AwaitQueued(fifo, 10);

    // While streaming, Count is the driver's queue and Clear empties the module's FIFO only.
    const size_t before = sim->requests().size();
    ASSERT_EQ(fifo.Clear(), 0);
    const auto log = sim->requests();
    ASSERT_EQ(log.size(), before + 1);
    EXPECT_EQ(log.back().path, "mfunc_1_2/tach/channels/TACH1/fifo/clear");
    EXPECT_TRUE(log.back().value == zure::Object(int64_t{0}));
    AwaitQueued(fifo, 10);
    ASSERT_EQ(fifo.StreamingEnabled.put(false), 0);

    // Not streaming: the module's own count, which Clear empties.
    Pulse(7);
    int32_t count = -1;
    ASSERT_EQ(fifo.Count.get(count), 0);
    EXPECT_EQ(count, 7);
    ASSERT_EQ(fifo.Clear(), 0);
    ASSERT_EQ(fifo.Count.get(count), 0);
    EXPECT_EQ(count, 0);
}

TEST_F(TachE2eTest, SessionOptionsRefuseStreaming)
{
    Initialize();
    ImpDsaTachFifo& fifo = Fifo();
    root.options.ddsData = true;
    const Corvane::HalqException dds = failure([&] { fifo.StreamingEnabled.put(true); });
    EXPECT_EQ(dds.code, code(0x80044017U));
    EXPECT_NE(dds.message.find("The value of StreamingEnabled (True) conflicts with the value of DDS (Enabled)."),
              std::string::npos)
        << dds.message;
    root.options.ddsData = false;

    root.options.dataReaderEnabled = false;
    const Corvane::HalqException disabled = failure([&] { fifo.StreamingEnabled.put(true); });
    EXPECT_EQ(disabled.code, code(0x8004401BU));
    EXPECT_NE(disabled.message.find("DataReaderEnabled is set to False: StreamingEnabled"), std::string::npos)
        << disabled.message;
    int32_t actual = 0;
    EXPECT_EQ(failure([&] { fifo.Read(-1, 1, actual, seconds, fractions); }).code, code(0x8004401BU));
    root.options.dataReaderEnabled = true;

    // A module that refuses "flush" does not make enabling or disabling fail.
    halqsim::Fault refused;
    refused.card = "slot2_1";
    refused.path = "mfunc_1_2/tach/channels/TACH1/flush";
    refused.method = "PUT";
    refused.status = 404;
    sim->addFault(0, refused);
    EXPECT_EQ(fifo.StreamingEnabled.put(true), 0);
    EXPECT_EQ(fifo.StreamingEnabled.put(false), 0);
}

// The first enable sets up the session's data streams; when that fails the enable fails with it,
// streaming stays off and the module is not asked to stream. The next enable sets them up.
TEST_F(TachE2eTest, AnEnableWhoseDataStreamsCannotBeSetUpLeavesStreamingOff)
{
    Initialize();
    ImpDsaTachFifo& fifo = Fifo();
    ASSERT_FALSE(root.streamManager->isInitialized());
    halqsim::Fault port;
    port.card = "slot2_1";
    port.path = "common/stream/port";
    port.method = "GET";
    port.status = 500;
    port.count = 1;
    sim->addFault(0, port);
    const size_t before = sim->requests().size();
    EXPECT_EQ(failure([&] { fifo.StreamingEnabled.put(true); }).code, code(0x80044001U));
    EXPECT_FALSE(root.streamManager->isInitialized());
    bool streaming = true;
    ASSERT_EQ(fifo.StreamingEnabled.get(streaming), 0);
    EXPECT_FALSE(streaming);
    const auto log = sim->requests();
    for (size_t i = before; i < log.size(); ++i)
        EXPECT_FALSE(log[i].method == "PUT" && log[i].path == "mfunc_1_2/tach/channels/TACH1/flush") << i;
    int32_t actual = 0;
    EXPECT_EQ(failure([&] { fifo.Read(-1, -1, actual, seconds, fractions); }).code, code(0x80044014U));
    // Not streaming, so Count is the module's own FIFO.
    Pulse(7);
    int32_t count = -1;
    ASSERT_EQ(fifo.Count.get(count), 0);
    EXPECT_EQ(count, 7);

    ASSERT_EQ(fifo.StreamingEnabled.put(true), 0);
    EXPECT_TRUE(root.streamManager->isInitialized());
    EXPECT_TRUE(SimValue("flush") == zure::Object(int64_t{-1}));
    Pulse(10);
    AwaitQueued(fifo, 10);
    EXPECT_EQ(Read(fifo, -1), 10);
}

TEST_F(TachE2eTest, AnOverflowIsReportedOnceTheCountsBeforeItAreRead)
{
    Initialize();
    ImpDsaTachFifo& fifo = Fifo();
    ASSERT_EQ(fifo.StreamingEnabled.put(true), 0);
    int32_t streamId = fifo.GetStreamId();
    halqsim::DataPortFault overflow;
    overflow.kind = halqsim::DataPortFaultKind::FifoOverflow;
    overflow.value = static_cast<uint32_t>(streamId);
    sim->addDataPortFault(0, "slot2_1", overflow);
    Pulse(20);
    AwaitQueued(fifo, 20);

    EXPECT_EQ(Read(fifo, -1), 20);
    const Corvane::HalqException reported = failure([&] { Read(fifo, -1); });
    EXPECT_EQ(reported.code, code(0x8004400DU));
    EXPECT_NE(reported.message.find("The fifo experienced an overflow condition"), std::string::npos)
        << reported.message;
    EXPECT_EQ(Read(fifo, -1), 0);
}

TEST_F(TachE2eTest, PacketsTheDriverCannotDecodeFailOrWarn)
{
    Initialize();
    ImpDsaTachFifo& fifo = Fifo();
    ASSERT_EQ(fifo.StreamingEnabled.put(true), 0);

    halqsim::DataPortFault odd;
    odd.kind = halqsim::DataPortFaultKind::TachOddWordCount;
    sim->addDataPortFault(0, "slot2_1", odd);
    Pulse(10);
    AwaitQueued(fifo, 9);
    int32_t actual = 0;
    const Corvane::HalqException unpacked = failure([&] { fifo.Read(-1, -1, actual, seconds, fractions); });
    EXPECT_EQ(unpacked.code, code(0x8004400EU));
    EXPECT_NE(unpacked.message.find("Failed to unpack data"), std::string::npos) << unpacked.message;

    // A data packet of another class on the tach stream warns and the read goes on.
    halqsim::DataPortFault other;
    other.kind = halqsim::DataPortFaultKind::TachOtherClass;
    sim->addDataPortFault(0, "slot2_1", other);
    Pulse(10);
    AwaitQueued(fifo, 20);
    EXPECT_EQ(fifo.Read(-1, -1, actual, seconds, fractions), 0);
    int32_t warning = 0;
    std::string text;
    root.errorStore.popError(warning, text);
    EXPECT_EQ(warning, code(0x00044001U)) << text;
}

// The root's Close or Reset runs under the driver's lock while a Read of a tach channel waits on
// another thread: the wait ends at once, and the Read returns as after a time-out.
TEST_F(TachE2eTest, CloseOrResetEndsAWaitingRead)
{
    const halqtest::FunctionLog log("tach_read");
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "Close" : "Reset");
        Initialize();
        root.functionLogger.openFile(log.path(), "w");
        ImpDsaTachFifo& fifo = Fifo();
        ASSERT_EQ(fifo.StreamingEnabled.put(true), 0);
        auto reading = std::async(std::launch::async, [&] {
            int32_t actual = -1;
            std::vector<double> s, f;
            // Left alone this waits 200 s.
            const int32_t status = fifo.Read(-1, 1000, actual, s, f);
            return std::make_pair(status, actual);
        });
        // The trace line is written inside the Read, before its wait.
        const auto until = std::chrono::steady_clock::now() + kDeadline;
        bool inside = false;
        while (!inside && std::chrono::steady_clock::now() < until) {
            inside = log.read().find("ImpDsaTachFifo::Read") != std::string::npos;
            if (!inside)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(inside);
        if (close)
            EXPECT_EQ(root.Close(), 0);
        else
            EXPECT_EQ(root.utility->Reset(), 0);
        ASSERT_EQ(reading.wait_for(kDeadline), std::future_status::ready);
        EXPECT_EQ(reading.get(), std::make_pair(0, 0));
        root.functionLogger.close();
        if (!close) {
            bool streaming = true;
            ASSERT_EQ(fifo.StreamingEnabled.get(streaming), 0);
            EXPECT_FALSE(streaming);
            // Enabling again reopens the queue.
            ASSERT_EQ(fifo.StreamingEnabled.put(true), 0);
            Pulse(10);
            AwaitQueued(fifo, 10);
            EXPECT_EQ(Read(fifo, -1), 10);
            EXPECT_EQ(root.Close(), 0);
        }
    }
}

// Close stops every streaming FIFO on its module, also after one FIFO's stream-id read failed:
// two multi-function cards, so two modules and four FIFOs.
TEST(TachCloseE2eTest, AFifoWhoseStreamIdCannotBeReadLeavesNoOtherFifoFlushing)
{
    struct Row {
        const char* card;
        const char* channel;
    };
    // The first FIFO of the session, the second of its module, the first of the other module.
    const Row rows[] = {{"slot2_1", "TACH1"}, {"slot2_1", "TACH2"}, {"slot3_1", "TACH1"}};
    const std::vector<std::string> cards = {"slot2_1", "slot3_1"};
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << row.card << " " << row.channel);
        SimFixture sim{halqsim::SimulatorConfig::make(1, {"digitizer", "mfunc", "mfunc"})};
        ImpDsa root;
        const auto flush = [&](const std::string& card, const std::string& channel) {
            return sim->value(0, card, "mfunc_1_2/tach/channels/" + channel + "/flush");
        };
        halqtest::Guarded([&] {
            ASSERT_EQ(root.Initialize(SimResource(sim), false, false, "Cache=false"), 0);
            const std::vector<ImpDsaTachChannel*> channels = root.tach->channels->Channels();
            ASSERT_EQ(channels.size(), 4u);
            for (ImpDsaTachChannel* channel : channels)
                ASSERT_EQ(channel->Fifo().StreamingEnabled.put(true), 0) << channel->GetName();
            for (const std::string& card : cards)
                for (const char* channel : {"TACH1", "TACH2"})
                    ASSERT_TRUE(flush(card, channel) == zure::Object(int64_t{-1})) << card << " " << channel;

            halqsim::Fault unreadable;
            unreadable.card = row.card;
            unreadable.path = std::string("mfunc_1_2/tach/channels/") + row.channel + "/stream_id";
            unreadable.method = "GET";
            unreadable.status = 500;
            sim->addFault(0, unreadable);
            EXPECT_EQ(root.Close(), 0);
            for (const std::string& card : cards)
                for (const char* channel : {"TACH1", "TACH2"})
                    EXPECT_TRUE(flush(card, channel) == zure::Object(int64_t{0})) << card << " " << channel;
        });
    }
}

TEST_F(TachE2eTest, DataFileAttributesHoldTheEnabledChannelsSettings)
{
    Initialize();
    ChannelAttributeMap none = root.tach->channels->GetChannelAttributes();
    ASSERT_EQ(none.size(), 1u);
    EXPECT_TRUE(none.begin()->second.empty());
    EXPECT_EQ(none.begin()->first, sim.cardPath(0, "slot2_1"));

    ASSERT_EQ(Channel("201!TACH2").Enabled.put(true), 0);
    ASSERT_EQ(Channel("201!TACH2").Slope.put(HalqDsaTachSlopeNegative), 0);
    const ChannelAttributeMap map = root.tach->channels->GetChannelAttributes();
    const auto& streams = map.at(sim.cardPath(0, "slot2_1"));
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams.begin()->first, Fifo("201!TACH2").GetStreamId());
    const StreamingAttributeList& settings = streams.begin()->second;
    std::vector<std::string> names;
    for (const auto& [name, value] : settings)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Coupling", "Hysteresis", "Level", "Max Frequency", "Min Frequency",
                                               "Pulses Per Revolution", "Range", "Tach Slope"}));
    EXPECT_TRUE(settings.at("Tach Slope") == zure::Object(int64_t{1001}));
    EXPECT_EQ(root.GetEnumDisplayText("Tach Slope", 1001), "Negative");

    // Two enabled channels whose ids read the same: the first one's map stays.
    ASSERT_EQ(Channel("201!TACH1").Enabled.put(true), 0);
    sim->setValue(0, "slot2_1", "mfunc_1_2/tach/channels/TACH2/stream_id",
                  sim->value(0, "slot2_1", "mfunc_1_2/tach/channels/TACH1/stream_id"));
    const ChannelAttributeMap same = root.tach->channels->GetChannelAttributes();
    const auto& one = same.at(sim.cardPath(0, "slot2_1"));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_TRUE(one.begin()->second.at("Tach Slope") == zure::Object(int64_t{1000}));

}

// A measurement recorded through the streaming-data object: the file's groups of both enabled tach
// channels, under their own names beside the card's measurement stream, and of the reporting DIO
// port carry their settings, the tach enumerations as texts.
TEST_F(TachE2eTest, ARecordedFileHoldsTheTachAndDioSettings)
{
    sim.speedUpMeasurement({"slot1_1", "slot2_1"});
    TempDir dir;
    ASSERT_TRUE(dir.valid());
    const std::string file = dir.file("tach_dio.h5");
    Initialize();
    ASSERT_EQ(Channel("201!TACH1").Configure(true, 5.0, HalqDsaCouplingGnd, 1.25, HalqDsaTachSlopeNegative, 0.05, 2e4,
                                             1.0, 2.0),
              0);
    ASSERT_EQ(Channel("201!TACH2").Configure(true, 5.0, HalqDsaCouplingDC, 0.5, HalqDsaTachSlopePositive, 0.1, 1e4,
                                             2.0, 4.0),
              0);
    ImpDsaDioChannel& dio = root.dio->channels->Lookup("201!DIO2");
    ASSERT_EQ(static_cast<LibDsaDioChannel&>(dio).ReportingEnabled.put(true), 0);
    // The driver names a multi-function card's streams by their numbers: each tach its own group.
    for (const char* name : {"TACH1", "TACH2"})
        EXPECT_EQ(StreamIdToMultifunctionName(static_cast<uint32_t>(Fifo(std::string("201!") + name).GetStreamId()),
                                              false),
                  name);

    // The records reach the file too, so the disk writer works beside the attributes.
    const auto mfuncInfo = static_cast<uint32_t>(
        sim->value(0, "slot2_1", "mfunc_1_2/measurement/stream_id").toInt64());
    RecordTwo(file, {mfuncInfo, static_cast<uint32_t>(Fifo("201!TACH1").GetStreamId()),
                     static_cast<uint32_t>(Fifo("201!TACH2").GetStreamId())});
    if (HasFatalFailure())
        return;

    const auto read = [&](const std::string& path) {
        std::map<std::string, AttributeValue> attributes;
        for (const auto& [name, value] : ReadAttributes(file, path))
            attributes[name] = value;
        return attributes;
    };
    const std::vector<std::string> members = GroupMembers(file, "/Slot 201");
    EXPECT_NE(std::find(members.begin(), members.end(), "MfuncInfo"), members.end());
    struct TachGroup {
        std::string name;
        std::string coupling;
        std::string slope;
        double level;
    };
    for (const TachGroup& want : {TachGroup{"TACH1", "Gnd Coupling", "Negative", 1.25},
                                  TachGroup{"TACH2", "DC Coupling", "Positive", 0.5}}) {
        SCOPED_TRACE(want.name);
        const std::string group = "/Slot 201/" + want.name;
        ASSERT_TRUE(LinkExists(file, group)) << ::testing::PrintToString(members);
        const auto settings = read(group);
        EXPECT_EQ(settings.size(), 8u);
        ASSERT_EQ(settings.count("Coupling"), 1u);
        EXPECT_EQ(settings.at("Coupling").typeClass, H5T_STRING);
        EXPECT_EQ(settings.at("Coupling").text, want.coupling);
        ASSERT_EQ(settings.count("Tach Slope"), 1u);
        EXPECT_EQ(settings.at("Tach Slope").text, want.slope);
        ASSERT_EQ(settings.count("Level"), 1u);
        EXPECT_EQ(settings.at("Level").typeClass, H5T_FLOAT);
        EXPECT_EQ(settings.at("Level").real, want.level);
    }

    ASSERT_TRUE(LinkExists(file, "/Slot 201/DIO"));
    const auto sampling = read("/Slot 201/DIO");
    std::vector<std::string> names;
    for (const auto& [name, value] : sampling)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Clock Frequency", "Prescaler", "Record Size", "Sample Rate", "Span"}));
    ASSERT_EQ(sampling.count("Sample Rate"), 1u);
    EXPECT_EQ(sampling.at("Sample Rate").typeClass, H5T_FLOAT);
    EXPECT_EQ(sampling.at("Sample Rate").real, 51200.0);
}

// The multi-function card's stream is on from the open, and while the cards' answers to their
// starts are on their way they already measure; with streaming on, a card whose stream is on sends
// its records as it makes them. The file gets them all.
TEST_F(TachE2eTest, RecordsACardSendsBeforeItAnswersItsStartReachTheFile)
{
    sim.speedUpMeasurement({"slot1_1", "slot2_1"});
    TempDir dir;
    ASSERT_TRUE(dir.valid());
    Initialize();
    ASSERT_EQ(Channel("201!TACH1").Enabled.put(true), 0);
    sim.answerStartsLate(0, std::chrono::milliseconds(200));
    RecordTwo(dir.file("early.h5"), {static_cast<uint32_t>(Fifo("201!TACH1").GetStreamId())});
    if (HasFatalFailure())
        return;
    // One packet a record.
    ASSERT_TRUE(LinkExists(dir.file("early.h5"), "/Slot 201/TACH1/TIMESTAMP_INT32"));
    EXPECT_EQ(ReadTable(dir.file("early.h5"), "/Slot 201/TACH1/TIMESTAMP_INT32").records.size(), 2u);
}

} // namespace
