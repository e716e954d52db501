/*
 * Drives the digitizer measurement's Read, its waits for records and its queue reports against
 * scripted cards. ReadFixture joins the parts: ScriptedMeasurement logs its hook calls and
 * RecordingClients logs the group writes into one event list, so a test can check the order across
 * both. When a Read writes a positive flush count, the clients' onFlush hook can start a thread
 * that delivers PacketMaker's packets to the stream manager, from which the measurement's data
 * client takes whole records. Card waits are logged apart and answered by waitReply. The last
 * tests use a real session instead and check the URLs its flush and stream hooks write to.
 */
#include <atomic>
#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include "common/ClientQueue.h"
#include "common/PacketAssembler.h"
#include "common/StreamManager.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/measurement/ImpDsaMeasurement.h"
#include "dsa/tests/SessionFixture.h"
#include "dsa/tests/TestSession.h"
#include "libvrt/PacketDescriptor.h"
#include "transport/HalqException.h"
#include "vrtgen/VrtBuilder.h"

using halqtest::code;
using halqtest::failure;
using halqtest::InstallClientManager;
using halqtest::TempFile;
using halqtest::TestSession;
using halqtest::UrlClientManager;

namespace {

using Clock = std::chrono::steady_clock;

// The two stream ids are stamped on the packets, enabled in the stream manager and given to the
// data client. A Read reports them under the channel names beside them.
constexpr uint32_t kCh1 = 0x010201; // 102!CH1
constexpr uint32_t kCh2 = 0x010202; // 102!CH2
// Both addresses end in a slash, because the tests append "wait_for_records" to them directly and
// cut the same suffix off again to learn which card was asked.
const std::string kCard1 = "10.0.0.1/card/slot1_2/digitizer_1_3/measurement/";
const std::string kCard2 = "10.0.0.1/card/slot1_3/digitizer_1_3/measurement/";

// The steady clock does not jump when the system time is set. The cast drops the fraction, so
// 1000.9 ms counts as 1000, and a lower bound checked against the result was really reached.
int64_t MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Data packets over word buffers it keeps alive.
class PacketMaker {
public:
    // Builds one packet of four samples in host order, converts it word by word to the order of
    // the wire and wraps it. A record of the fixture is two such packets with the same seconds,
    // one for each channel, which makes 8 sample values. The buffers have no lock, so two threads
    // must not make packets at the same time.
    boost::intrusive_ptr<VRTDataPacket> data(uint32_t streamId, uint32_t seconds)
    {
        vrtgen::Prefix prefix;
        prefix.streamId = streamId;
        prefix.packetClass = 1;
        prefix.time = vrtgen::Timestamp{seconds, 0};
        std::vector<uint32_t> host;
        vrtgen::PacketWriter writer(host, prefix);
        for (uint32_t sample = 0; sample < 4; ++sample)
            writer.word(sample << 24);
        // The packet has to be finished before its words are copied, since the copy below is what
        // the descriptor sees.
        writer.finish();
        // The descriptor is built on a pointer into this buffer. Growth at the end of a deque
        // leaves references to its elements valid, so packets made earlier keep their words.
        std::vector<uint32_t>& words = buffers.emplace_back();
        for (uint32_t w : host)
            words.push_back(WordFromBigEndian(w));
        return new VRTDataPacket(new PacketDescriptor(words.data(), words.size()), 0, false);
    }

private:
    // A deque and not a vector of buffers, and nothing is removed from it: the words have to stay
    // in place as long as a packet may still be read.
    std::deque<std::vector<uint32_t>> buffers;
};

// Group writes and single-URL writes in order, into the log the measurement's hooks share.
// "wait_for_records" writes answer with `waitReply` (returning normally when it is empty).
class RecordingClients : public TableClientManager {
public:
    using TableClientManager::TableClientManager;

    // Logs a write as path=value@group, for example "flush_records=4@0", before it runs onFlush.
    // The hook runs inside the write, so records that it delivers itself are queued before the
    // measurement gets control back.
    void putGroup(int32_t group, const std::string& path, const zure::Object& value) override
    {
        events->push_back(path + "=" + std::to_string(value.toInt64()) + "@" + std::to_string(group));
        if (path == "flush_records" && onFlush)
            onFlush(value.toInt());
    }
    // The wait is logged before the reply runs, so a reply can look at waits.back() for its own
    // time-out or count waits to know its turn. An exception from the reply leaves through this
    // call, as a failed transfer would.
    void putUrl(const std::string& url, const zure::Object& value) override
    {
        waits.push_back({url, value});
        if (waitReply)
            waitReply();
    }

    struct Wait {
        std::string url;
        zure::Object value;
    };
    // Not owned. It has to point at a list before the first group write, which the constructor of
    // ReadFixture sees to.
    std::vector<std::string>* events = nullptr;
    std::function<void(int32_t)> onFlush;
    std::function<void()> waitReply;
    std::vector<Wait> waits;
};

// The generic measurement with the hooks it takes from the root scripted or recorded.
class ScriptedMeasurement : public ImpDigitizerMeasurement {
public:
    using ImpDigitizerMeasurement::ImpDigitizerMeasurement;

    bool IsSelfTestRunning() override { return selfTest; }
    bool IsCalibrating() override { return calibrating; }
    bool IsStreamingEnabled() override { return streaming; }
    int32_t NumEnabledStorageDevices() override { return storageDevices; }
    void UpdateGroups() override { events.push_back("update_groups"); }
    // Takes the scripted answers in turn and then repeats `fifo`. With fifoCounts {0, 3} and fifo
    // 0 the answers are 0, 3, 0, 0 and so on. Each question is logged, so a test also sees when
    // the count was asked for.
    int64_t GetFifoRecordCount() override
    {
        events.push_back("fifo");
        if (fifoCounts.empty())
            return fifo;
        const int64_t next = fifoCounts.front();
        fifoCounts.pop_front();
        return next;
    }
    // A measurement that runs: a card wait that answers "not yet" does not end the FIFO wait.
    bool IsIdle() override { return idle; }
    void ConnectDataStreams() override { events.push_back("connect"); }
    void EnableDataStreams() override { events.push_back("enable"); }
    // Logged before it throws, so the attempt shows in the events even when the streams stay on.
    void DisableDataStreams() override
    {
        events.push_back("disable");
        if (disableFails)
            throw InternalException(E_HALQDSA_INTERNAL, "streams stay on");
    }
    void SubscribeDdsData() override { events.push_back("subscribe"); }
    // Stands for the card's error queue. The same pair is returned on each call, and the default
    // of code 0 with no text means that nothing was queued.
    void GetNextError(int32_t& errorCode, std::string& message) override
    {
        errorCode = nextError.first;
        message = nextError.second;
    }

    bool selfTest = false;
    bool calibrating = false;
    bool streaming = false;
    int32_t storageDevices = 0;
    bool idle = false;
    bool disableFails = false;
    int64_t fifo = 0;
    // Answers of the FIFO count in turn before `fifo`.
    std::deque<int64_t> fifoCounts;
    std::pair<int32_t, std::string> nextError{0, ""};
    // Shared with RecordingClients: hook names such as "connect" and group writes such as
    // "flush_records=0@0" stand in one list in the order they happened.
    std::vector<std::string> events;
};

// A connected session with one digitizer card (two channels) whose data client receives the
// records the card "sends" when the flush count is written.
class ReadFixture {
public:
    // The clients have to be installed before the address group is added to them, and the group is
    // the first one, so its writes are logged with "@0". Stream ids go to the manager and to the
    // data client alike: a record is whole when both channels have sent their packet of it.
    ReadFixture()
    {
        session.RegisterDriverMessages();
        session.state->initialized = true;
        clients = InstallClientManager<RecordingClients>(session);
        clients->events = &measurement.events;
        measurement.activeDigitizerGroup = clients->addAddressGroup({kCard1});
        session.streamManager->setEnabledStreams({static_cast<int32_t>(kCh1), static_cast<int32_t>(kCh2)});
        measurement.dataClient = session.streamManager->createDigitizerClient();
        measurement.dataClient->setStreamIds({static_cast<int32_t>(kCh1), static_cast<int32_t>(kCh2)});
    }
    // The sender uses the packets and the session, so it has to end before the members are
    // destroyed. That matters when a Read gives up before a delayed sender has run.
    ~ReadFixture()
    {
        if (sender.joinable())
            sender.join();
    }

    // Records whole records, and then lone packets of CH1 that wait in assembly, after `delayMs`.
    void sendOnFlush(int32_t records, int32_t lonePackets = 0, int delayMs = 0)
    {
        // The zero flush that closes a Read passes through here too and must send nothing. The
        // number of records sent is the one given to sendOnFlush, not the flushed count, which is
        // how a test makes the cards send too few.
        clients->onFlush = [this, records, lonePackets, delayMs](int32_t n) {
            if (n <= 0)
                return;
            sender = boost::thread([this, records, lonePackets, delayMs] {
                boost::this_thread::sleep_for(boost::chrono::milliseconds(delayMs));
                PacketDistributor& distributor = session.streamManager->packetDistributor();
                // Record r carries the seconds 100 + r on both channels, so the order of delivery
                // can be read from the result. Lone packets start at 200 and so never complete one
                // of these records as long as fewer than 100 are sent.
                for (int32_t r = 0; r < records; ++r) {
                    distributor.deliver(packets.data(kCh1, 100 + r));
                    distributor.deliver(packets.data(kCh2, 100 + r));
                }
                for (int32_t p = 0; p < lonePackets; ++p)
                    distributor.deliver(packets.data(kCh1, 200 + p));
            });
            // Without a delay the write returns after the last packet is delivered, which leaves
            // no race with the Read. With a delay the thread goes on alone and the Read has to
            // wait for it.
            if (delayMs == 0)
                sender.join();
        };
    }

    // Starts with values that no Read here returns, so an output that the Read leaves untouched
    // shows up: a Read of no records has to set the count to 0 and both texts to empty.
    struct Outputs {
        uint32_t actual = 99;
        std::string channel = "stale";
        std::vector<double> data, seconds, fractions;
        std::string context = "stale";
    };
    int32_t read(int32_t maxTime, int32_t numRecords, Outputs& out)
    {
        return measurement.Read(maxTime, numRecords, out.actual, out.channel, out.data, out.seconds, out.fractions,
                                out.context);
    }

    // Group writes are the events with an equals sign, since the hooks log bare names.
    std::vector<std::string> writes() const
    {
        std::vector<std::string> found;
        for (const std::string& event : measurement.events)
            if (event.find('=') != std::string::npos)
                found.push_back(event);
        return found;
    }

    TestSession session;
    RecordingClients* clients = nullptr;
    ScriptedMeasurement measurement{&session};
    PacketMaker packets;
    boost::thread sender;
};

// The text that RecordingClients logs for a flush: FlushRecords(5) is "flush_records=5@0". Group 0
// is the one the fixture adds first.
std::string FlushRecords(int32_t n, int32_t group = 0)
{
    return "flush_records=" + std::to_string(n) + "@" + std::to_string(group);
}

// ---- Set-up refusals ----

TEST(ReadSetup, RefusalsInOrderBeforeAnythingIsWritten)
{
    struct Row {
        const char* condition;
        uint32_t code;
        const char* message;
    };
    // Each row also sets the conditions of every later row: the first check that fails wins.
    const Row rows[] = {
        {"not connected", 0x8004701DU, "A connection to the instrument has not been established."},
        {"self-test", 0x80044000U, "An internal error has occurred: Self-test is currently in progress.."},
        {"calibrating", 0x80044009U, "Calibration is currently in progress."},
        {"streaming", 0x80044010U,
         "Streaming is already enabled. To change streaming parameters, disable streaming and then re-enable."},
        {"storage device", 0x8004401CU, "Operation not allowed while a storage device is enabled: Measurement.Read"},
        {"zero records", 0x80047010U,
         "Invalid value (0) for method ImpDigitizerMeasurement::read_setup, parameter num_records."},
        {"data reader off", 0x8004401BU, "Operation not allowed when DataReaderEnabled is set to False: Measurement.Read"},
    };
    // Pass `first` sets its own condition and those of the rows after it. With first = 3 the
    // streams are on, a storage device is enabled, the count is 0 and the data reader is off, and
    // the streaming error must win. Swapping two checks in the set-up would make one of the passes
    // report the wrong error.
    for (size_t first = 0; first < std::size(rows); ++first) {
        SCOPED_TRACE(std::to_string(first) + ": " + rows[first].condition);
        // A new fixture for each pass, because the conditions are only set and not taken back.
        ReadFixture f;
        int32_t numRecords = 3;
        for (size_t i = first; i < std::size(rows); ++i) {
            const std::string condition = rows[i].condition;
            if (condition == "not connected")
                f.session.state->initialized = false;
            else if (condition == "self-test")
                f.measurement.selfTest = true;
            else if (condition == "calibrating")
                f.measurement.calibrating = true;
            else if (condition == "streaming")
                f.measurement.streaming = true;
            else if (condition == "storage device")
                f.measurement.storageDevices = 1;
            else if (condition == "zero records")
                numRecords = 0;
            else if (condition == "data reader off")
                f.session.options.dataReaderEnabled = false;
        }
        ReadFixture::Outputs out;
        const Corvane::HalqException e = failure([&] { f.read(100, numRecords, out); });
        EXPECT_EQ(e.code, code(rows[first].code));
        EXPECT_EQ(e.message, rows[first].message);
        // An empty list means more than no flush: the groups were not updated and the FIFO count
        // was not asked for either.
        EXPECT_TRUE(f.measurement.events.empty());
    }
}

// -1 asks for as many records as the FIFOs hold, so the refusal starts at -2. The smallest int32_t
// is the other end of the range, and the message has to show the number exactly as it was passed.
TEST(ReadSetup, RecordCountsBelowMinusOneAreRefusedWithTheirOwnValue)
{
    for (const int32_t numRecords : {-2, std::numeric_limits<int32_t>::min()}) {
        SCOPED_TRACE(numRecords);
        ReadFixture f;
        // Ten records are there, so the refusal cannot come from a lack of data.
        f.measurement.fifo = 10;
        ReadFixture::Outputs out;
        const Corvane::HalqException e = failure([&] { f.read(100, numRecords, out); });
        EXPECT_EQ(e.code, code(0x80047010U));
        EXPECT_EQ(e.message, "Invalid value (" + std::to_string(numRecords) +
                                             ") for method ImpDigitizerMeasurement::read_setup, parameter num_records.");
        EXPECT_TRUE(f.measurement.events.empty());
        EXPECT_TRUE(f.clients->waits.empty());
    }
}

// Two records are held and five are asked for with no time to wait. The count is read once, and
// the failure comes before a card wait or a connect, so there are no streams to put back to rest.
TEST(ReadSetup, FifoShortWithImmediateTimeFailsBeforeAnyStreamIsTouched)
{
    ReadFixture f;
    f.measurement.fifo = 2;
    ReadFixture::Outputs out;
    const Corvane::HalqException e = failure([&] { f.read(HalqDsaTimeOutImmediate, 5, out); });
    EXPECT_EQ(e.code, code(0x80042002U));
    EXPECT_EQ(e.message, "Maximum time exceeded before the operation completed.");
    EXPECT_EQ(f.measurement.events, (std::vector<std::string>{"update_groups", "fifo"}));
    EXPECT_TRUE(f.clients->waits.empty());
}

// The count -1 becomes the FIFO count, here 0, which is enough even for the immediate time. The
// Read still goes through its whole sequence: the first zero is the flush for its records and the
// second is the one that ends the flush before the streams are disabled.
TEST(ReadSetup, AllRecordsOfEmptyFifosFlushesZeroWithoutWaiting)
{
    ReadFixture f;
    ReadFixture::Outputs out;
    EXPECT_EQ(f.read(HalqDsaTimeOutImmediate, -1, out), 0);
    EXPECT_EQ(out.actual, 0U);
    EXPECT_EQ(out.channel, "");
    EXPECT_EQ(out.context, "");
    EXPECT_TRUE(f.clients->waits.empty());
    EXPECT_EQ(f.measurement.events,
              (std::vector<std::string>{"update_groups", "fifo", "connect", "enable", FlushRecords(0),
                                        FlushRecords(0), "disable"}));
}

// With -1 asked for, a count of -1 from the FIFOs would otherwise go to the cards as the number to
// flush. It has to be treated as 0 in both flush writes.
TEST(ReadSetup, NegativeFifoCountReadsNothingInsteadOfANegativeFlush)
{
    ReadFixture f;
    f.measurement.fifo = -1;
    ReadFixture::Outputs out;
    EXPECT_EQ(f.read(HalqDsaTimeOutImmediate, -1, out), 0);
    EXPECT_EQ(out.actual, 0U);
    for (const std::string& write : f.writes())
        EXPECT_EQ(write, FlushRecords(0));
}

// ---- Whole reads ----

// Both forms over the same fixture: the records delivered and the names.
struct ReadResult {
    // Starts at -1, which no successful Read reports, while `samples` counts single values over
    // all channels and records.
    int32_t actual = -1;
    std::string channel;
    size_t samples = 0;
    std::vector<double> seconds{};
};
using ReadForm = std::function<ReadResult(ReadFixture&, int32_t, int32_t)>;

// The status that Read returns is dropped here, as failures reach the tests as exceptions and the
// counts are checked by the caller.
ReadResult ViaVectors(ReadFixture& f, int32_t maxTime, int32_t numRecords)
{
    ReadFixture::Outputs out;
    f.read(maxTime, numRecords, out);
    return {static_cast<int32_t>(out.actual), out.channel, out.data.size(), out.seconds};
}

// Calls the form with BSTR and SAFEARRAY outputs, copies what the tests compare into a ReadResult
// and frees the rest. A null data array counts as 0 samples.
ReadResult ViaArrays(ReadFixture& f, int32_t maxTime, int32_t numRecords)
{
    int32_t actual = -1;
    BSTR channel = nullptr;
    BSTR context = nullptr;
    SAFEARRAY* data = nullptr;
    SAFEARRAY* seconds = nullptr;
    SAFEARRAY* fractions = nullptr;
    try {
        f.measurement.Read(maxTime, numRecords, actual, &channel, &data, &seconds, &fractions, &context);
    } catch (...) {
        // A failed call hands back no array in the caller's empty variables: the caller frees none.
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(seconds, nullptr);
        EXPECT_EQ(fractions, nullptr);
        // Passed on unchanged, so that a test sees the same exception from both forms.
        throw;
    }
    ReadResult result{actual, platform::Utf8FromBstr(channel), data ? data->rgsabound[0].cElements : 0};
    if (seconds) {
        // The values have to be copied between access and unaccess, while the array is locked.
        // Destroying a locked array would fail, so the unaccess comes before the frees below.
        void* values = nullptr;
        EXPECT_EQ(SafeArrayAccessData(seconds, &values), S_OK);
        const auto* first = static_cast<const double*>(values);
        result.seconds.assign(first, first + seconds->rgsabound[0].cElements);
        SafeArrayUnaccessData(seconds);
    }
    // On success the caller owns both strings and the three arrays. The free functions accept
    // null, so an output that was left empty needs no check.
    SysFreeString(channel);
    SysFreeString(context);
    SafeArrayDestroy(data);
    SafeArrayDestroy(seconds);
    SafeArrayDestroy(fractions);
    return result;
}

// Both forms have to leave the same event list and the same records. Four records of two channels
// with four samples each make 32 values, and the channel text names each of the 8 packets in
// order.
TEST(Read, BothFormsDeliverTheRecordsAndPutTheStreamsToRest)
{
    struct Form {
        const char* name;
        ReadForm read;
        const char* trace;
    };
    // The trace line is what tells the two forms apart in the log: each writes its own parameter
    // names.
    const Form forms[] = {
        {"vectors", ViaVectors, "ImpDigitizerMeasurement::Read    max_time_ms = 500, num_records = 4"},
        {"arrays", ViaArrays, "ImpDigitizerMeasurement::Read    MaxTimeMilliseconds = 500, NumRecords = 4"},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        ReadFixture f;
        TempFile log("measurement_read");
        f.session.functionLogger.openFile(log.path(), "w");
        f.measurement.fifo = 4;
        f.sendOnFlush(4);

        const ReadResult result = form.read(f, 500, 4);
        EXPECT_EQ(result.actual, 4);
        EXPECT_EQ(result.channel, "102!CH1,102!CH2,102!CH1,102!CH2,102!CH1,102!CH2,102!CH1,102!CH2");
        EXPECT_EQ(result.samples, 4U * 2U * 4U);
        EXPECT_EQ(f.measurement.events,
                  (std::vector<std::string>{"update_groups", "fifo", "connect", "enable", FlushRecords(4),
                                            FlushRecords(0), "disable"}));
        EXPECT_TRUE(f.clients->waits.empty());
        // The log is closed first so that its text is in the file when it is read back.
        f.session.functionLogger.close();
        EXPECT_NE(log.read().find(form.trace), std::string::npos) << log.read();

        // The groups are brought up to date on every Read, not only on the first.
        f.measurement.events.clear();
        // The cards have to be given a new sender, and the event list was cleared so that its
        // front belongs to the second Read.
        f.sendOnFlush(4);
        EXPECT_EQ(form.read(f, 500, 4).actual, 4);
        ASSERT_FALSE(f.measurement.events.empty());
        EXPECT_EQ(f.measurement.events.front(), "update_groups");
    }
}

// A driver thread's error (the disk writer's) fails the Read before it asks for or takes any
// record, so that the records reach the first Read after the error is taken.
TEST(Read, AThreadErrorFailsTheReadBeforeItTakesARecord)
{
    const std::pair<const char*, ReadForm> forms[] = {{"vectors", ViaVectors}, {"arrays", ViaArrays}};
    for (const auto& form : forms) {
        SCOPED_TRACE(form.first);
        const ReadForm read = form.second;
        ReadFixture f;
        f.measurement.fifo = 4;
        f.sendOnFlush(4);
        // Queued before the Read starts, as a background thread would have left it. The sender is
        // armed as well, so a Read that went on in spite of the error would get its records and
        // show it in the events.
        f.session.errorStore.queueThreadError(E_HALQDSA_FILE_WRITE, "Failed to append data - File too large.");
        EXPECT_EQ(failure([&] { read(f, 500, 4); }).code, code(0x80044011U));
        EXPECT_TRUE(f.measurement.events.empty()) << "the failed Read went on to its records";
        int32_t popped = 0;
        std::string text;
        // Empties what is left of the error in the store. The second Read then finds the fixture
        // as it was set up, with the flush not yet sent, and gets its four records.
        f.session.errorStore.popError(popped, text);
        EXPECT_EQ(read(f, 500, 4).actual, 4);
    }
}

// What the cards sent for a short Read beyond its records (the first packet of its fourth
// record) stays queued, and the next Read counts the two records it was flushed but did not get
// toward its own: it asks the cards for none, and its records are those two, whole.
TEST(Read, ShortReadDeliversWhatArrivedWarnsAndLeavesWhatIsOnItsWayToTheNextRead)
{
    // Five are flushed, three arrive whole, and one packet of CH1 stays alone. The limit is the
    // larger of 5 × 200 ms and the floor of 1 s, so the Read ends after about a second.
    ReadFixture f;
    f.measurement.fifo = 5;
    f.sendOnFlush(3, 1);
    ReadFixture::Outputs out;
    const auto start = Clock::now();
    EXPECT_EQ(f.read(HalqDsaTimeOutInfinite, 5, out), 0);
    const int64_t took = MillisecondsSince(start);
    EXPECT_GE(took, 1000);
    EXPECT_LT(took, 3000);

    EXPECT_EQ(out.actual, 3U);
    EXPECT_EQ(out.channel, "102!CH1,102!CH2,102!CH1,102!CH2,102!CH1,102!CH2");
    // CH1 has one packet waiting for its partner and CH2 has none. size() counts whole records, so
    // it is 0 although a packet is queued.
    EXPECT_EQ(f.measurement.dataClient->getQueueInfo(), (std::map<uint32_t, std::size_t>{{kCh1, 1}, {kCh2, 0}}));
    EXPECT_EQ(f.measurement.dataClient->size(), 0U);
    // The time-out path writes the zero flush and the disable twice. The list pins that sequence,
    // so a change to how the Read cleans up shows here.
    EXPECT_EQ(f.measurement.events,
              (std::vector<std::string>{"update_groups", "fifo", "connect", "enable", FlushRecords(5),
                                        FlushRecords(0), "disable", FlushRecords(0), "disable"}));

    int32_t queued = 0;
    std::string text;
    f.session.errorStore.popError(queued, text);
    // The code has no high bit set, which makes it a warning: the Read returned 0 with three
    // records, and the shortfall is told through the error store.
    EXPECT_EQ(queued, code(0x00044003U));
    EXPECT_EQ(text, "Maximum time exceeded while retrieving data from the instrument. Some data may have been lost.");

    // The rest of the two records arrives.
    PacketDistributor& distributor = f.session.streamManager->packetDistributor();
    // The first packet completes the record of 200 and the next two make the record of 201. No
    // flush is needed for them, as they belong to the five asked for before.
    distributor.deliver(f.packets.data(kCh2, 200));
    distributor.deliver(f.packets.data(kCh1, 201));
    distributor.deliver(f.packets.data(kCh2, 201));
    f.measurement.events.clear();
    ReadFixture::Outputs next;
    // Five flushed less three delivered leaves two on their way, and two asked for less those two
    // leaves 0, which is the first flush of this Read. Flushing 2 again would make the cards send
    // records that nobody asked for.
    EXPECT_EQ(f.read(500, 2, next), 0);
    EXPECT_EQ(next.actual, 2U);
    // One time for each packet: two channels for the record of 200, then two for that of 201.
    EXPECT_EQ(next.seconds, (std::vector<double>{200, 200, 201, 201}));
    EXPECT_EQ(f.measurement.events,
              (std::vector<std::string>{"update_groups", "fifo", "connect", "enable", FlushRecords(0), FlushRecords(0),
                                        "disable"}));
}

// A Read takes its records while they arrive: those sent in bursts after the flush are delivered
// whole and in order, as one Read of them all queued would. A Read that then fails (its wait ran
// out and the streams could not be switched off) delivers none: the records it took stay queued
// and come first, in their order, in the next Read, which asks the cards for none of them again.
TEST(Read, RecordsTakenWhileTheyArriveAreDeliveredInOrderOrStayQueuedWhenTheReadFails)
{
    // Both forms run through both rows, since each has its own way to hand records out and has to
    // keep them on failure.
    const std::pair<const char*, ReadForm> forms[] = {{"vectors", ViaVectors}, {"arrays", ViaArrays}};
    struct Row {
        const char* what;
        std::vector<int32_t> bursts;  // records sent after the flush, a burst every 30 ms
        int32_t asked;
        bool fails;
    };
    const Row rows[] = {
        {"every record in bursts", {1, 3, 2}, 6, false},
        {"a Read that fails after three records", {1, 2}, 6, true},
    };
    for (const Row& row : rows)
        for (const auto& [name, read] : forms) {
            SCOPED_TRACE(testing::Message() << row.what << ", " << name);
            ReadFixture f;
            f.measurement.fifo = row.asked;
            // The hook captures this iteration's fixture by reference. It runs inside the Read's
            // flush write, and later calls with 0 fall through without starting a second thread.
            f.clients->onFlush = [&](int32_t n) {
                if (n <= 0)
                    return;
                // The count is the thread's own: its last increment may come after the Read
                // returned and this iteration's locals are gone.
                f.sender = boost::thread([&f, bursts = row.bursts] {
                    PacketDistributor& distributor = f.session.streamManager->packetDistributor();
                    int32_t sent = 0;
                    for (int32_t burst : bursts) {
                        boost::this_thread::sleep_for(boost::chrono::milliseconds(30));
                        for (int32_t r = 0; r < burst; ++r, ++sent) {
                            distributor.deliver(f.packets.data(kCh1, 100 + sent));
                            distributor.deliver(f.packets.data(kCh2, 100 + sent));
                        }
                    }
                });
            };
            f.measurement.disableFails = row.fails;
            std::vector<double> seconds;
            // Each record adds its time twice, once for each channel. Six records give 100, 100,
            // 101, 101 and so on to 105, 105.
            for (int32_t r = 0; r < row.asked; ++r)
                seconds.insert(seconds.end(), 2, 100.0 + r);
            if (!row.fails) {
                // The bursts end about 90 ms after the flush, far inside the 5 s, so this row
                // tests the taking of records in parts and not the time limit.
                const ReadResult result = read(f, 5000, row.asked);
                EXPECT_EQ(result.actual, row.asked);
                EXPECT_EQ(result.seconds, seconds);
                EXPECT_EQ(result.samples, static_cast<std::size_t>(row.asked) * 2 * 4);
                continue;
            }
            // The name `read` comes from a structured binding, which a lambda could not capture
            // directly before C++20, hence the capture with an initializer. Three records arrive
            // within about 60 ms, the wait for the other three runs out at 400 ms, and the message
            // is that of the failed disable.
            EXPECT_EQ(failure([&, &read = read] { read(f, 400, row.asked); }).message, "streams stay on");
            // The sender has to be done before the queue is counted, and also before this thread
            // makes packets, because PacketMaker has no lock.
            f.sender.join();
            EXPECT_EQ(f.measurement.dataClient->size(), 3u);
            f.measurement.disableFails = false;
            // Clears the first Read's flush of 6, so that the loop below judges the second Read
            // alone.
            f.measurement.events.clear();
            f.clients->onFlush = nullptr;
            // The next Read: the three that came first, then the three sent after the failure.
            PacketDistributor& distributor = f.session.streamManager->packetDistributor();
            for (int32_t r = 3; r < row.asked; ++r) {
                distributor.deliver(f.packets.data(kCh1, 100 + r));
                distributor.deliver(f.packets.data(kCh2, 100 + r));
            }
            // Six were flushed and none delivered to the caller, so the three queued and the three
            // just sent cover the request, and the cards get zero flushes only.
            const ReadResult result = read(f, 500, row.asked);
            EXPECT_EQ(result.actual, row.asked);
            EXPECT_EQ(result.seconds, seconds);
            for (const std::string& write : f.writes()) {
                if (write.rfind("flush_records", 0) == 0) {
                    EXPECT_EQ(write, FlushRecords(0)) << "the cards are asked for none again";
                }
            }
        }
}

// Records sent 1.2 s after the flush arrive within a limit of 200 ms per record or the caller's
// longer time, but not within the 1 s floor of a Read without a time of its own, nor after the
// time a Read was given, which ends the wait however many records it asks for; and 200 ms for
// each of 2^31-1 records does not wrap into a short limit: that Read is still waiting after the
// floor and ends only when interrupted. The cases run side by side to keep the test short.
TEST(Read, HostWaitLimits)
{
    struct Row {
        int32_t maxTime;
        int32_t records;
        bool arrives;
        // The least and the most the Read may take when its records do not arrive.
        int64_t leastMs;
        int64_t mostMs;
    };
    // With records due at 1200 ms the limits are, in order: 50 × 200 ms = 10 s, which is enough;
    // the caller's 5 s, longer than 2 × 200 ms; 2 × 200 ms raised to the floor of 1 s, too short;
    // and the given 300 ms, which holds although 50 records would earn 10 s.
    const Row rows[] = {
        {HalqDsaTimeOutInfinite, 50, true, 0, 0},
        {5000, 2, true, 0, 0},
        {HalqDsaTimeOutInfinite, 2, false, 1000, 3000},
        {300, 50, false, 300, 1000},
    };
    // Held by pointer because the flush hook and the sender keep the fixture's address, which must
    // not change as the vector grows.
    std::vector<std::unique_ptr<ReadFixture>> fixtures;
    // These three vectors get their full size before the threads start. Each thread writes its own
    // element, so they need no lock, and the results are read after the joins.
    std::vector<ReadFixture::Outputs> outputs(std::size(rows));
    std::vector<std::optional<Corvane::HalqException>> failures(std::size(rows));
    std::vector<int64_t> took(std::size(rows));
    for (const Row& row : rows) {
        fixtures.push_back(std::make_unique<ReadFixture>());
        fixtures.back()->measurement.fifo = row.records;
        fixtures.back()->sendOnFlush(row.records, 0, 1200);
    }

    ReadFixture huge;
    // The FIFOs claim to hold the full count, so the Read goes past the card waits straight to the
    // wait for its records, and nothing is ever sent. In 32 bits 200 × (2^31 - 1) would wrap to
    // -200, which would end this wait at the floor.
    huge.measurement.fifo = std::numeric_limits<int32_t>::max();
    std::atomic<bool> hugeReturned{false};
    boost::thread hugeReader([&] {
        ReadFixture::Outputs out;
        try {
            huge.read(HalqDsaTimeOutInfinite, std::numeric_limits<int32_t>::max(), out);
        } catch (const Corvane::HalqException&) {
        }
        // Reached when the Read returns or fails with a HalqException. An interruption is neither,
        // so it does not set the flag by itself.
        hugeReturned = true;
    });

    std::vector<boost::thread> readers;
    for (size_t i = 0; i < std::size(rows); ++i)
        readers.emplace_back([&, i] {
            const auto start = Clock::now();
            try {
                fixtures[i]->read(rows[i].maxTime, rows[i].records, outputs[i]);
            } catch (const Corvane::HalqException& e) {
                failures[i] = e;
            }
            took[i] = MillisecondsSince(start);
        });
    for (boost::thread& reader : readers)
        reader.join();
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(std::to_string(i) + ": " + std::to_string(rows[i].maxTime) + " ms, " +
                     std::to_string(rows[i].records) + " records");
        if (rows[i].arrives) {
            EXPECT_FALSE(failures[i].has_value()) << failures[i]->message;
            EXPECT_EQ(outputs[i].actual, static_cast<uint32_t>(rows[i].records));
        } else {
            ASSERT_TRUE(failures[i].has_value());
            EXPECT_EQ(failures[i]->code, code(0x80042002U));
            EXPECT_EQ(failures[i]->message, "Maximum time exceeded before the operation completed.");
            EXPECT_GE(took[i], rows[i].leastMs);
            EXPECT_LT(took[i], rows[i].mostMs);
            // A Read that fails for lack of time still has to leave the cards at rest, with the
            // flush count at 0 and the streams off.
            EXPECT_EQ(fixtures[i]->measurement.events.back(), "disable");
            EXPECT_EQ(fixtures[i]->writes().back(), FlushRecords(0));
        }
    }

    // The huge Read started before the others, and those took at least 1.2 s for records to
    // arrive. With this pause it has waited well beyond the 1 s floor when the flag is checked.
    boost::this_thread::sleep_for(boost::chrono::milliseconds(100));
    EXPECT_FALSE(hugeReturned.load());
    hugeReader.interrupt();
    EXPECT_TRUE(hugeReader.try_join_for(boost::chrono::seconds(2)));
    EXPECT_TRUE(huge.clients->waits.empty());
}

// ---- Card waits ----

std::string NetworkError(const zure::BadTransfer::Codes& codes)
{
    return "A network error has occurred: " + std::string(zure::BadTransfer("error during transfer", codes).what()) +
           ".";
}

TEST(WaitForCardRecords, OutcomesOfTheCardsAnswer)
{
    // An error reported by the card sends the measurement to GetNextError, whose answer decides:
    // the time-out code becomes false, another code is thrown with its own text.
    const auto instrumentError = [] {
        throw zure::CheckTransfer("instrument error", zure::BadTransfer::Codes{201});
    };
    // Copies the codes into the returned function, which runs long after this call has ended.
    const auto transferFailure = [](zure::BadTransfer::Codes codes) {
        return [codes] { throw zure::BadTransfer("error during transfer", codes); };
    };
    struct Row {
        const char* name;
        std::function<void()> reply;
        std::pair<int32_t, std::string> nextError;
        std::optional<bool> result; // empty: fails with `code` and `message`
        uint32_t code;
        std::string message;
    };
    // The result is true when the card took the write, false for "not yet", and empty when the
    // wait has to throw. Code 28 counts as a time-out when it stands alone: {7, 28} is a network
    // error, and so is an empty list of codes.
    const Row rows[] = {
        {"written", [] {}, {}, true, 0, ""},
        {"card timed out", instrumentError, {code(0x80042002U), "Maximum time exceeded before the operation completed."},
         false, 0, ""},
        {"other card error", instrumentError, {code(0x80041234U), "overload on CH3"}, std::nullopt, 0x80041234U,
         "overload on CH3"},
        // A refusal that queued nothing to say why is still a failure, never a code-0 "success".
        {"card error, nothing queued", instrumentError, {0, ""}, std::nullopt, 0x80047001U,
         "Instrument error detected. Use ErrorQuery() to determine the error(s)."},
        {"transfer timed out", transferFailure({28}), {}, false, 0, ""},
        {"no code", transferFailure({}), {}, std::nullopt, 0x80044001U, NetworkError({})},
        {"time-out among others", transferFailure({7, 28}), {}, std::nullopt, 0x80044001U, NetworkError({7, 28})},
        {"not found", transferFailure({404}), {}, std::nullopt, 0x80044001U, NetworkError({404})},
        {"internal time-out",
         [] { throw InternalException(code(0x80042002U), "Maximum time exceeded before the operation completed."); },
         {}, false, 0, ""},
        {"internal other", [] { throw InternalException(code(0x80044000U), "An internal error has occurred: x."); },
         {}, std::nullopt, 0x80044000U, "An internal error has occurred: x."},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(std::to_string(i) + ": " + row.name);
        ReadFixture f;
        f.clients->waitReply = row.reply;
        f.measurement.nextError = row.nextError;
        if (row.result) {
            EXPECT_EQ(f.measurement.WaitForCardRecords(kCard1, 1500, 7), *row.result);
        } else {
            try {
                f.measurement.WaitForCardRecords(kCard1, 1500, 7);
                ADD_FAILURE() << "no failure";
            } catch (const InternalException& e) {
                EXPECT_EQ(e.code, code(row.code));
                EXPECT_EQ(e.message, row.message);
            }
        }
        // Whatever the answer, the card is asked exactly once. Repeating belongs to
        // WaitForFifoRecords, not to this method.
        ASSERT_EQ(f.clients->waits.size(), 1U);
        EXPECT_EQ(f.clients->waits[0].url, kCard1 + "wait_for_records");
        zure::Object expected;
        // The caller's 1500 ms go to the card as 1.5 seconds.
        expected["timeout"] = zure::Object(1.5);
        expected["count"] = zure::Object(7);
        EXPECT_EQ(f.clients->waits[0].value, expected);
    }
}

// Lists the time-outs in seconds, in the order the cards were asked. The lookup goes through a
// cast away from const, but the recorded value is not assigned to.
std::vector<double> WaitTimeouts(const RecordingClients& clients)
{
    std::vector<double> timeouts;
    for (const auto& wait : clients.waits)
        timeouts.push_back(const_cast<zure::Object&>(wait.value)["timeout"].toDouble());
    return timeouts;
}

// A card whose wait runs its full time and then reports the transfer's time-out.
void CardTimesOut(RecordingClients& clients)
{
    // The reply finds its own time-out as the last one logged, which works because putUrl logs
    // before it replies. The clients are held by reference and have to outlive the hook.
    clients.waitReply = [&clients] {
        const double timeout = WaitTimeouts(clients).back();
        boost::this_thread::sleep_for(boost::chrono::microseconds(static_cast<int64_t>(timeout * 1e6)));
        throw zure::BadTransfer("error during transfer", zure::BadTransfer::Codes{28});
    };
}

// The FIFOs stay empty and the card uses up its time. The first chunk is the whole 250 ms; what
// follows may not grow and may not fall below 1 ms, so that a nearly spent limit does not turn
// into a wait of zero.
TEST(WaitForFifoRecords, LimitedTimeIsSpentInShrinkingChunks)
{
    ReadFixture f;
    CardTimesOut(*f.clients);
    const auto start = Clock::now();
    try {
        f.measurement.WaitForFifoRecords(250, 3);
        ADD_FAILURE() << "no failure";
    } catch (const InternalException& e) {
        EXPECT_EQ(e.code, code(0x80042002U));
    }
    const int64_t took = MillisecondsSince(start);
    // Ten milliseconds of slack below the limit allow for rounding in the clocks and the sleep.
    EXPECT_GE(took, 240);
    EXPECT_LT(took, 1000);
    const std::vector<double> timeouts = WaitTimeouts(*f.clients);
    ASSERT_FALSE(timeouts.empty());
    EXPECT_DOUBLE_EQ(timeouts.front(), 0.25);
    for (size_t i = 1; i < timeouts.size(); ++i) {
        EXPECT_LE(timeouts[i], timeouts[i - 1]) << i;
        EXPECT_GE(timeouts[i], 0.001) << i;
    }
}

TEST(WaitForFifoRecords, CardsAreWaitedForInGroupOrderUntilTheFifosHoldTheRecords)
{
    struct Row {
        const char* name;
        int32_t maxTime;
        std::deque<int64_t> fifoCounts;
        std::vector<std::string> waitedCards;
    };
    // A limited wait asks the FIFO count first and after each card: 0, CARD1, 1, CARD2, 3 ends
    // with both cards asked. An endless wait starts with a card, so {3} still costs one card wait,
    // and {1, 3} costs two.
    const Row rows[] = {
        {"already there", 20000, {3}, {}},
        {"each card in turn", 20000, {0, 1, 3}, {kCard1, kCard2}},
        {"first card enough", 20000, {0, 3}, {kCard1}},
        {"endless, each card in turn", HalqDsaTimeOutInfinite, {1, 3}, {kCard1, kCard2}},
        {"endless, first card enough", HalqDsaTimeOutInfinite, {3}, {kCard1}},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(std::to_string(i) + ": " + rows[i].name);
        ReadFixture f;
        f.measurement.activeDigitizerGroup = f.clients->addAddressGroup({kCard1, kCard2});
        f.measurement.fifoCounts = rows[i].fifoCounts;
        // Once the scripted counts are used up the FIFOs look empty, so a wait that asked for the
        // count too often would go on to more cards than the row lists.
        f.measurement.fifo = 0;
        EXPECT_NO_THROW(f.measurement.WaitForFifoRecords(rows[i].maxTime, 3));
        std::vector<std::string> waited;
        for (const auto& wait : f.clients->waits)
            waited.push_back(wait.url.substr(0, wait.url.size() - std::string("wait_for_records").size()));
        EXPECT_EQ(waited, rows[i].waitedCards);
        // A single card wait lasts at most 250 ms even with 20 s or no limit, which lets the wait
        // look again at regular times.
        for (double timeout : WaitTimeouts(*f.clients))
            EXPECT_DOUBLE_EQ(timeout, 0.25);
    }
}

// An empty group offers nothing to wait on, and the FIFOs hold nothing, so the limited wait has to
// end with the time-out code rather than return as if the records were there.
TEST(WaitForFifoRecords, WithoutCardsALimitedWaitFails)
{
    ReadFixture f;
    f.measurement.activeDigitizerGroup = f.clients->addAddressGroup({});
    try {
        f.measurement.WaitForFifoRecords(100, 3);
        ADD_FAILURE() << "no failure";
    } catch (const InternalException& e) {
        EXPECT_EQ(e.code, code(0x80042002U));
    }
}

// The FIFOs hold the three records from the start, yet the card is asked three times: while the
// measurement runs, "not yet" leads to another wait and not to the count. The third answer is a
// success and lets the wait end.
TEST(WaitForFifoRecords, EndlessWaitRepeatsTimedOutCardWaits)
{
    ReadFixture f;
    int answers = 0;
    f.clients->waitReply = [&answers] {
        if (++answers <= 2)
            throw zure::BadTransfer("error during transfer", zure::BadTransfer::Codes{28});
    };
    f.measurement.fifo = 3;
    EXPECT_NO_THROW(f.measurement.WaitForFifoRecords(HalqDsaTimeOutInfinite, 3));
    EXPECT_EQ(WaitTimeouts(*f.clients), (std::vector<double>{0.25, 0.25, 0.25}));
}

// A measurement that stops running (an Abort or a Reset from another thread, or one that ended
// with fewer records) sends no more records: the wait ends after the card wait that answered "not
// yet", with the records when the FIFOs hold them after all, else as a wait whose time ran out.
TEST(WaitForFifoRecords, AMeasurementThatNoLongerRunsEndsTheWait)
{
    const struct {
        const char* name;
        int32_t maxTime;
        int64_t fifoWhenIdle;
        bool fails;
    } rows[] = {
        {"endless, records short", HalqDsaTimeOutInfinite, 1, true},
        {"endless, records there", HalqDsaTimeOutInfinite, 3, false},
        {"a bound, records short", 60000, 0, true},
        {"a bound, records there", 60000, 5, false},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(std::to_string(i) + ": " + rows[i].name);
        ReadFixture f;
        f.measurement.activeDigitizerGroup = f.clients->addAddressGroup({kCard1});
        f.measurement.fifo = 0;
        // The first reply leaves the measurement running, so the wait has to repeat. The second
        // changes the state and then also answers "not yet", so the idle check is what has to end
        // the wait.
        f.clients->waitReply = [&f, &rows, i] {
            // The second card wait runs into the stop.
            if (f.clients->waits.size() == 2) {
                f.measurement.idle = true;
                f.measurement.fifo = rows[i].fifoWhenIdle;
            }
            throw zure::BadTransfer("error during transfer", zure::BadTransfer::Codes{28});
        };
        // On a thread of its own, so that a wait that never ends fails the test instead of hanging it.
        std::optional<int32_t> failed;
        // Plain variables are enough here, because they are read after the thread has been joined.
        bool returned = false;
        boost::thread waiter([&] {
            try {
                f.measurement.WaitForFifoRecords(rows[i].maxTime, 3);
                returned = true;
            } catch (const InternalException& e) {
                failed = e.code;
            }
        });
        // Thirty seconds is less than the 60 s bound of the last two rows, so a wait that ignores
        // the stop and runs to its bound fails as well.
        if (!waiter.try_join_for(boost::chrono::seconds(30))) {
            waiter.interrupt();
            waiter.join();
        }
        EXPECT_EQ(f.clients->waits.size(), 2U);
        EXPECT_EQ(returned, !rows[i].fails);
        // An interrupted wait leaves both results unset, which matches no row: one expects the
        // time-out code and the other a normal return.
        EXPECT_EQ(failed, rows[i].fails ? std::optional<int32_t>(code(0x80042002U)) : std::nullopt);
    }
}

// A transfer error with an empty list of codes must not pass for a time-out, or the endless wait
// would repeat it for ever. One card wait and the network error are expected.
TEST(WaitForFifoRecords, EndlessWaitEndsOnAFailureWithoutCode)
{
    ReadFixture f;
    f.clients->waitReply = [] { throw zure::BadTransfer("error during transfer", zure::BadTransfer::Codes{}); };
    std::optional<int32_t> failed;
    // On a thread of its own, so that a wait that never ends fails the test instead of hanging it.
    boost::thread waiter([&] {
        try {
            f.measurement.WaitForFifoRecords(HalqDsaTimeOutInfinite, 3);
        } catch (const InternalException& e) {
            failed = e.code;
        }
    });
    if (!waiter.try_join_for(boost::chrono::seconds(1))) {
        waiter.interrupt();
        waiter.join();
    }
    EXPECT_EQ(failed, code(0x80044001U));
    EXPECT_EQ(f.clients->waits.size(), 1U);
}

// A card that reports "not yet" at once neither makes the endless wait hammer it nor keeps the
// thread from being interrupted.
TEST(WaitForFifoRecords, EndlessWaitIsInterruptibleAndPacesEarlyAnswers)
{
    ReadFixture f;
    f.clients->waitReply = [] { throw zure::BadTransfer("error during transfer", zure::BadTransfer::Codes{28}); };
    std::atomic<bool> interrupted{false};
    boost::thread waiter([&] {
        try {
            f.measurement.WaitForFifoRecords(HalqDsaTimeOutInfinite, 3);
        } catch (const boost::thread_interrupted&) {
            interrupted = true;
        }
    });
    // The replies come at once, so without a pause the count of waits in 350 ms would be very
    // large. The bounds of 2 and 6 leave room for slow machines while still showing both a repeat
    // and a pace.
    boost::this_thread::sleep_for(boost::chrono::milliseconds(350));
    waiter.interrupt();
    ASSERT_TRUE(waiter.try_join_for(boost::chrono::seconds(2)));
    EXPECT_TRUE(interrupted.load());
    EXPECT_GE(f.clients->waits.size(), 2U);
    EXPECT_LE(f.clients->waits.size(), 6U);
}

// ---- Queue diagnostics ----

TEST(QueueInfo, ReportsPendingPacketsPerChannel)
{
    struct Row {
        int lonePackets;
        std::string printed;
        std::map<std::string, int64_t> info;
    };
    const Row rows[] = {
        {0, "Packet Queue Info: \n102!CH1:   0\n102!CH2:   0\n\n", {{"102!CH1", 0}, {"102!CH2", 0}}},
        {2, "Packet Queue Info: \n102!CH1:   2\n102!CH2:   0\n\n", {{"102!CH1", 2}, {"102!CH2", 0}}},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        ReadFixture f;
        // Packets of CH1 alone never complete a record, so they stay pending and are counted under
        // that channel. CH2 is listed with 0 instead of being left out.
        for (int p = 0; p < rows[i].lonePackets; ++p)
            f.session.streamManager->packetDistributor().deliver(f.packets.data(kCh1, 1));
        EXPECT_EQ(f.measurement.GetQueueInfo(), rows[i].info);
        testing::internal::CaptureStderr();
        f.measurement.PrintQueueInfo();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), rows[i].printed);
    }
}

TEST(QueueInfo, EmptyQueuePrintsTheHeaderOnly)
{
    // Built without ReadFixture, so no data client is assigned to the measurement. The report then
    // has the header and an empty line on stderr, a single line in the function log, and an empty
    // map.
    TestSession session;
    ScriptedMeasurement measurement{&session};
    TempFile log("measurement_queue_info");
    session.functionLogger.openFile(log.path(), "w");
    testing::internal::CaptureStderr();
    measurement.PrintQueueInfo();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Packet Queue Info: \n\n");
    session.functionLogger.close();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Packet Queue Info: "}));
    EXPECT_TRUE(measurement.GetQueueInfo().empty());
}

// ---- The session measurement's own hooks ----

class SessionMeasurementTest : public ::testing::Test {
protected:
    // Sets up a session with a digitizer card and a multifunction card, where only the first is in
    // digitizerCards. The flush goes through address groups, while the stream switch is expected
    // at the digitizer card alone.
    SessionMeasurementTest()
    {
        clients = InstallClientManager<UrlClientManager>(root);
        clients->addCard("10.0.0.1/card/slot1_2/", "digitizer_1_3", 1, 2);
        clients->addCard("10.0.0.1/card/slot3_1/", "mfunc_1_2", 3, 1);
        root.digitizerCards = {"10.0.0.1/card/slot1_2/digitizer_1_3/"};
        measurement().activeDigitizerGroup = clients->addAddressGroup({"10.0.0.1/card/slot1_2/digitizer_1_3/measurement/"});
    }
    // The session's own measurement, so these tests run its real hooks rather than the scripted
    // ones above.
    ImpDsaMeasurement& measurement() { return *root.measurement; }

    ImpDsa root;
    UrlClientManager* clients = nullptr;
};

TEST_F(SessionMeasurementTest, FlushWritesThePacketCountToMultifunctionCardsFirst)
{
    // Zero is tested beside 7 because the flush that ends a Read has to reach both kinds of card
    // too, in the same order.
    for (const int32_t n : {7, 0}) {
        SCOPED_TRACE(n);
        clients->puts.clear();
        measurement().multifunctionGroup = clients->addAddressGroup({"10.0.0.1/card/slot3_1/mfunc_1_2/measurement/"});
        measurement().SetFlushRecords(n);
        ASSERT_EQ(clients->puts.size(), 2U);
        EXPECT_EQ(clients->puts[0].urls, (TextList{"10.0.0.1/card/slot3_1/mfunc_1_2/measurement/flush_packets"}));
        EXPECT_EQ(clients->puts[0].values, (ValueList{zure::Object(n)}));
        EXPECT_EQ(clients->puts[1].urls, (TextList{"10.0.0.1/card/slot1_2/digitizer_1_3/measurement/flush_records"}));
        EXPECT_EQ(clients->puts[1].values, (ValueList{zure::Object(n)}));
    }
    clients->puts.clear();
    // -1 stands for no multifunction group: the flush then makes a single write, to the
    // digitizers.
    measurement().multifunctionGroup = -1;
    measurement().SetFlushRecords(2);
    ASSERT_EQ(clients->puts.size(), 1U);
    EXPECT_EQ(clients->puts[0].urls, (TextList{"10.0.0.1/card/slot1_2/digitizer_1_3/measurement/flush_records"}));
}

TEST_F(SessionMeasurementTest, StreamHooksSwitchTheDigitizerStreams)
{
    measurement().EnableDataStreams();
    measurement().DisableDataStreams();
    ASSERT_EQ(clients->puts.size(), 2U);
    // The switch sits under the card's "common" node, beside the digitizer's own node and not
    // below it, so the last part of the digitizer address has to be replaced.
    const TextList enable{"10.0.0.1/card/slot1_2/common/stream/enable"};
    EXPECT_EQ(clients->puts[0].urls, enable);
    EXPECT_EQ(clients->puts[0].values, (ValueList{zure::Object(true)}));
    EXPECT_EQ(clients->puts[1].urls, enable);
    EXPECT_EQ(clients->puts[1].values, (ValueList{zure::Object(false)}));
}

} // namespace
