// The streaming-data object over a root with a scripted client manager and no card engines: the
// start's checks and memory routing, the rollback of a failed start, the stop, the memory reads
// in their three forms, the limits, the counts and the file settings.

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <deque>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <functional>

#include <gtest/gtest.h>

#include "common/DDSDataReceiver.h"
#include "common/HDFDiskManager.h"
#include "common/PacketAssembler.h"
#include "common/StreamManager.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/tests/TestSession.h"
#include "libHDFStreaming/tests/HdfTestFiles.h"
#include "libvrt/PacketDescriptor.h"
#include "transport/DDSDataTypes.h"
#include "transport/HalqException.h"
#include "vrtgen/VrtBuilder.h"

using halqtest::code;
using halqtest::FailureCode;
using halqtest::UrlClientManager;

namespace {

// The low byte picks the channel in these tests: 0x010101 comes back as 101!CH1 and 0x010102 as
// 101!CH2.
constexpr uint32_t kCh1 = 0x010101; // 101!CH1
// Built from the card path and digitizer name that the fixture passes to addCard. The two must
// change together, since the write checks compare whole URLs with this prefix.
const std::string kDigitizer = "10.0.0.1/card/slot1_1/digitizer_1_3/";

// The root-facing hooks recorded, with a failure to inject at a named one.
class HookedStreamingData : public ImpDsaStreamingData {
public:
    using ImpDsaStreamingData::ImpDsaStreamingData;

    // The call is recorded before the throw, so an injected failure still leaves the failing step
    // in `calls`. An empty failAt matches no hook name, which is how a test switches the injection
    // off again.
    void Step(const char* name)
    {
        calls.push_back(name);
        if (failAt == name)
            throw InternalException(E_HALQDSA_INTERNAL, "HalqDsa: injected at " + failAt);
    }
    // The comma operator runs Step first and then yields the flag, so a failure injected here
    // throws before any answer is given.
    bool IsSelfTestInProgress() override { return Step("IsSelfTestInProgress"), selfTest; }
    bool IsCalibrationInProgress() override { return Step("IsCalibrationInProgress"), calibration; }
    void UpdateCardNumbers() override { Step("UpdateCardNumbers"); }
    StreamIdList GetMeasurementStreamIds() override { return Step("GetMeasurementStreamIds"), measurementIds; }
    void ConnectDataStreams() override { Step("ConnectDataStreams"); }
    void SubscribeDdsData() override { Step("SubscribeDdsData"); }
    void SuspendMeasurementStreams() override { Step("SuspendMeasurementStreams"); }
    void RestoreMeasurementStreams() override { Step("RestoreMeasurementStreams"); }
    // callbacksActive is set after Step has returned. A failure injected at this hook therefore
    // leaves it untouched, as if no callback thread had come up.
    void StartCallbackThreads() override
    {
        Step("StartCallbackThreads");
        callbacksActive = withCallbacks;
    }
    // This override records the call and leaves callbacksActive as it is. A test sees from
    // `calls`, not from the flag, that the stop was asked for.
    void StopCallbackThreads() override { Step("StopCallbackThreads"); }
    // Stands in for the selector lookup with three outcomes: "bad" throws, an empty list gives the
    // measurement's own ids, and any other text gives 7 and 8. Those two are not among the default
    // ids 1, 2 and 3, so a routing check can tell which source was used.
    StreamIdList GetChannelListStreamIds(const std::string& list) override
    {
        Step("GetChannelListStreamIds");
        if (list == "bad")
            throw InternalException(code(0x80047065U), "HalqDsa: Unknown name in selector.");
        return list.empty() ? measurementIds : StreamIdList{7, 8};
    }

    std::vector<std::string> calls;
    std::string failAt;
    bool selfTest = false;
    bool calibration = false;
    bool withCallbacks = false;
    StreamIdList measurementIds{1, 2, 3};
};

// IF data packets of class 1 over word buffers kept alive here.
class PacketMaker {
public:
    // Sample i is the word i << 24, which reads back as the value i: three samples give 0, 1, 2.
    // That holds up to i = 127. From 128 the word has its sign bit set, and from 256 the shift
    // drops the whole value, so the tests with longer packets check counts, not values.
    VRTDataPacketPtr data(uint32_t streamId, size_t samples, uint32_t seconds = 5)
    {
        vrtgen::Prefix prefix;
        prefix.streamId = streamId;
        prefix.packetClass = 1;
        prefix.time = vrtgen::Timestamp{seconds, 250000000000ULL};
        std::vector<uint32_t> host;
        vrtgen::PacketWriter writer(host, prefix);
        for (size_t i = 0; i < samples; ++i)
            writer.word(static_cast<uint32_t>(i) << 24);
        writer.finish(std::nullopt);
        std::vector<uint32_t>& words = buffers.emplace_back();
        // The writer builds the words in host order, while a packet from a card is big-endian.
        // Swapping bytes is its own inverse, so the conversion from big-endian also serves to make
        // big-endian words.
        for (uint32_t w : host)
            words.push_back(WordFromBigEndian(w));
        // The pointer is taken after the last push_back, because a growing vector could move its
        // words and leave the descriptor pointing at the old storage.
        return new VRTDataPacket(new PacketDescriptor(words.data(), words.size()), 0, false);
    }

private:
    // Growing a deque at its end does not move the elements it already has, and nothing is removed
    // here. The words behind a packet last as long as this maker does.
    std::deque<std::vector<uint32_t>> buffers;
};

// One DDS sample of one stream, its words big-endian as the cards send them.
DDSOctetHandlePtr DdsSample(uint32_t streamId, const std::vector<uint32_t>& words)
{
    // The message carries a single entry for a single stream. A DDS record takes one sample from
    // each subscribed parameter, so a test that wants one record of two streams makes two of these
    // and gives one to each listener.
    MultiSampleParameterDataPYX entry;
    entry.parameterID = streamId;
    entry.dataType = DataType::Octet;
    vrtgen::appendBigEndian(entry.payload, words.data(), words.size());
    MultiSampleParameterDataArray message;
    message.dataArray.push_back(std::move(entry));
    return new DDSOctetHandle(std::move(message));
}

// Each test gets its own root with one digitizer card and a client manager that records the puts
// and can answer a URL with a chosen status. The tests set flags and read members of the streaming
// object directly, which lets them fake a state such as "streaming" without a start.
class StreamingDataTest : public ::testing::Test {
protected:
    StreamingDataTest()
    {
        // The order matters in the next lines: the manager must know the card before
        // BuildCardLists runs, and the measurement group is made from the digitizerCards list that
        // this fills.
        clients = halqtest::InstallClientManager<UrlClientManager>(root);
        clients->addCard("10.0.0.1/card/slot1_1/", "digitizer_1_3", 1, 1);
        root.BuildCardLists();
        root.digitizerMeasurementGroup = clients->createGroup(root.digitizerCards, "measurement/");
        // The object made with the root is deleted and the hooked one takes its slot. `data` is a
        // second, typed pointer to the same object and does not own it, so a test that replaces
        // root.streamingData has to update both.
        delete root.streamingData;
        data = new HookedStreamingData(&root);
        root.streamingData = data;
        root.state->initialized = true;
        // Creates the memory client that Push and MemoryIds use. The hook calls recorded up to
        // here are then dropped, so that a test finds in `calls` what it caused itself.
        data->CreateDataReader();
        data->calls.clear();
    }

    // Flattens the recorded puts into "url=value" texts in the order they were made, so back() is
    // the latest write. Booleans are spelled out and any other kind is read as an integer, for
    // example "…/flush_records=-1".
    std::vector<std::string> Writes() const
    {
        std::vector<std::string> out;
        for (const auto& put : clients->puts)
            for (size_t i = 0; i < put.urls.size(); ++i)
                out.push_back(put.urls[i] + "=" +
                              (put.values[i].kind() == zure::Object::boolean
                                   ? std::string(put.values[i].toBool() ? "true" : "false")
                                   : std::to_string(put.values[i].toInt64())));
        return out;
    }
    // The ids the memory client's assembler currently collects, cast to signed so that they
    // compare directly with the expected lists. An empty result means no stream is routed to
    // memory.
    std::vector<int32_t> MemoryIds() const
    {
        std::vector<int32_t> ids;
        for (uint32_t id : data->memoryClient->getAssembler()->getStreamIds())
            ids.push_back(static_cast<int32_t>(id));
        return ids;
    }
    // One record per call: one data packet of `samples` samples for each stream.
    void Push(std::initializer_list<uint32_t> streams, size_t samples)
    {
        // The record enters at the client's push and not through the packet distributor. Its
        // streams therefore need not be the ones that EnableStreaming routed: tests queue 0x010101
        // while the hook reports 1, 2 and 3.
        Record record;
        for (uint32_t id : streams)
            record.push_back(make.data(id, samples));
        data->memoryClient->push(record);
    }
    std::string TempPath(const char* stem) const
    {
        // The process id keeps two test processes that run at the same time from writing to the
        // same file.
        return std::string(::testing::TempDir()) + stem + "_" + std::to_string(::getpid()) + ".h5";
    }

    ImpDsa root;
    UrlClientManager* clients = nullptr;
    HookedStreamingData* data = nullptr;
    PacketMaker make;
};

// Each row leaves the conditions of the later checks failing too, so the code that comes back
// shows which check ran first. In row 0 everything is wrong at once and the missing connection is
// what gets reported; in the last row the streaming flag alone is left to object.
TEST_F(StreamingDataTest, StartChecksComeInOrderBeforeAnyChange)
{
    struct Row {
        bool connected, selfTest, calibration, dataReader, streaming;
        uint32_t code;
        const char* text;
    };
    const Row rows[] = {
        {false, true, true, false, true, 0x8004701DU, "connection"},
        {true, true, true, false, true, 0x80044000U, "Self-test is currently in progress."},
        {true, false, true, false, true, 0x80044009U, "Calibration"},
        {true, false, false, false, true, 0x8004401BU, "EnableStreaming"},
        {true, false, false, true, true, 0x80044010U, "Streaming is already enabled"},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const Row& row = rows[i];
        root.state->initialized = row.connected;
        data->selfTest = row.selfTest;
        data->calibration = row.calibration;
        root.options.dataReaderEnabled = row.dataReader;
        // The flag is set by hand, with no start behind it. This gives the "already enabled" case
        // without any engine running.
        data->streamingEnabled = row.streaming;
        data->calls.clear();
        clients->puts.clear();
        std::string text;
        EXPECT_EQ(FailureCode([&] { data->EnableStreaming(); }, &text), code(row.code));
        EXPECT_NE(text.find(row.text), std::string::npos) << text;
        EXPECT_TRUE(clients->puts.empty());
        // A refused start may have asked the two questions about self-test and calibration. Any
        // other hook in the list would mean that it began to change something before its checks
        // were done.
        for (const std::string& call : data->calls)
            EXPECT_TRUE(call == "IsSelfTestInProgress" || call == "IsCalibrationInProgress") << call;
    }
}

TEST_F(StreamingDataTest, MemoryRoutingFollowsDiskCallbacksAndChannelList)
{
    const std::string file = TempPath("routing");
    struct Row {
        bool disk, callbacks;
        const char* list; // nullptr: never set
        bool memoryRead;
        std::vector<int32_t> ids;
    };
    // Without a list the measurement's streams go to memory, and with a list the listed ones do. A
    // file name on its own turns the memory path off altogether, with no ids and no memory reads.
    // The last row shows that callbacks together with a list keep the memory reads on.
    const Row rows[] = {
        {false, false, nullptr, true, {1, 2, 3}},
        {false, false, "CH1", true, {7, 8}},
        {true, false, nullptr, false, {}},
        {false, true, "CH1", true, {7, 8}},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const Row& row = rows[i];
        // The ids of an earlier row would otherwise stay. Row 1 leaves 7 and 8 behind, and row 2,
        // which sets no list, must start without them to come out with no memory routing.
        data->memoryChannelStreamIds.clear();
        if (row.list) {
            ASSERT_EQ(data->put_MemoryChannelList(row.list), 0);
        }
        // The file name is the disk switch: with an empty one the disk manager is not running
        // after the start, as the m_running check below shows.
        ASSERT_EQ(data->put_Filename(row.disk ? file : ""), 0);
        data->withCallbacks = row.callbacks;
        ASSERT_EQ(data->EnableStreaming(), 0);
        EXPECT_TRUE(data->streamingEnabled.load());
        EXPECT_EQ(root.streamManager->diskManager().m_running.load(), row.disk);
        EXPECT_EQ(data->memoryReadEnabled, row.memoryRead);
        EXPECT_EQ(MemoryIds(), row.ids);
        ASSERT_EQ(data->DisableStreaming(), 0);
        EXPECT_FALSE(root.streamManager->diskManager().m_running.load());
        // The stop takes the routing away as well, so packets that arrive later are not assembled
        // for a memory client that nobody reads.
        EXPECT_TRUE(MemoryIds().empty());
        EXPECT_FALSE(data->memoryReadEnabled);
    }
    std::remove(file.c_str());
}

TEST_F(StreamingDataTest, AFailedStartLeavesNothingRunning)
{
    const std::string file = TempPath("rollback");
    // The start is broken at two different hooks, each time with a file name set and callbacks
    // wanted, so that the disk writer and the callback threads both have to be covered by the
    // rollback.
    for (const char* step : {"SuspendMeasurementStreams", "StartCallbackThreads"}) {
        SCOPED_TRACE(step);
        ASSERT_EQ(data->put_Filename(file), 0);
        data->withCallbacks = true;
        data->failAt = step;
        data->calls.clear();
        // This is the code that Step throws, so the caller gets the original error and not one
        // from the cleanup that follows it.
        EXPECT_EQ(FailureCode([&] { data->EnableStreaming(); }), code(0x80044000U));
        EXPECT_FALSE(data->streamingEnabled.load());
        EXPECT_FALSE(root.streamManager->diskManager().m_running.load());
        EXPECT_FALSE(data->callbacksActive);
        EXPECT_FALSE(data->memoryReadEnabled);
        EXPECT_TRUE(MemoryIds().empty());
        // Restoring the measurement streams is the final hook of the rollback. StopCallbackThreads
        // is looked for anywhere before it, and it is expected even where the start failed at an
        // earlier hook.
        EXPECT_EQ(data->calls.back(), "RestoreMeasurementStreams");
        EXPECT_NE(std::find(data->calls.begin(), data->calls.end(), "StopCallbackThreads"), data->calls.end());
        data->failAt.clear();
        // A streaming flag left over from the failed start would make this second start fail with
        // 0x80044010, so its success proves the state was fully taken back.
        EXPECT_EQ(data->EnableStreaming(), 0) << "nothing counts as streaming";
        EXPECT_EQ(data->DisableStreaming(), 0);
    }
    std::remove(file.c_str());
}

TEST_F(StreamingDataTest, DisableWhileOffWritesTheEnableAndFlushingOnly)
{
    ASSERT_EQ(data->DisableStreaming(), 0);
    // With streaming off the stop still makes these two writes, in this order: flush_records goes
    // to 0 and then the card's stream switch goes off. No hook is called, since there is no
    // routing or thread to undo.
    EXPECT_EQ(Writes(), (std::vector<std::string>{kDigitizer + "measurement/flush_records=0",
                                                  "10.0.0.1/card/slot1_1/common/stream/enable=false"}));
    // The streamed part of an EXPECT is evaluated when the check fails, which here means the list
    // has an element. front() is thus not reached on an empty vector.
    EXPECT_TRUE(data->calls.empty()) << data->calls.front();

    ASSERT_EQ(data->EnableStreaming(), 0);
    // The start ends by setting flush_records to -1, the counterpart of the 0 that the stop
    // writes.
    EXPECT_EQ(Writes().back(), kDigitizer + "measurement/flush_records=-1");
    root.options.dataReaderEnabled = false;
    std::string text;
    EXPECT_EQ(FailureCode([&] { data->DisableStreaming(); }, &text), code(0x8004401BU));
    EXPECT_NE(text.find("DisableStreaming"), std::string::npos);
    root.options.dataReaderEnabled = true;

    // A module that refuses the stream switch still leaves nothing streaming on the host.
    clients->statuses["10.0.0.1/card/slot1_1/common/stream/enable"] = 500;
    data->calls.clear();
    EXPECT_EQ(FailureCode([&] { data->DisableStreaming(); }), code(0x80044001U));
    EXPECT_FALSE(data->streamingEnabled.load());
    EXPECT_TRUE(MemoryIds().empty());
    // The refused write surfaces as the error of the call, yet the host side is taken down to its
    // last step first: the flag is off, no ids are routed and the measurement streams are
    // restored.
    EXPECT_EQ(data->calls.back(), "RestoreMeasurementStreams");
}

TEST_F(StreamingDataTest, MemoryReadsTakeWholeQueuedRecordsWithoutWaiting)
{
    int32_t actual = 77;
    std::string names = "x", context = "y";
    // The outputs start with recognisable contents, so the checks can tell an output that was
    // emptied from one that was left alone.
    std::vector<double> samples{9}, seconds{9}, fractions{9};
    EXPECT_EQ(FailureCode([&] { data->MemoryRead(1, actual, names, samples, seconds, fractions, context); }),
              code(0x80044014U));
    EXPECT_EQ(actual, 77) << "refused before any output";
    ASSERT_EQ(data->EnableStreaming(), 0);

    // Nothing queued: 0 records, texts emptied, vectors kept.
    ASSERT_EQ(data->MemoryRead(10, actual, names, samples, seconds, fractions, context), 0);
    EXPECT_EQ(actual, 0);
    EXPECT_EQ(names, "");
    EXPECT_EQ(samples, std::vector<double>{9});

    for (int r = 0; r < 3; ++r)
        Push({kCh1}, 4);
    // Ten records are asked for and three are queued. The call returns with the three at once and
    // does not wait for the other seven.
    ASSERT_EQ(data->MemoryRead(10, actual, names, samples, seconds, fractions, context), 0);
    EXPECT_EQ(actual, 3);
    int64_t queued = -1;
    ASSERT_EQ(data->get_NumMemoryRecords(queued), 0);
    EXPECT_EQ(queued, 0);

    // Two records of four channels with 512 samples each.
    for (int r = 0; r < 2; ++r)
        Push({0x010101, 0x010102, 0x010103, 0x010104}, 512);
    ASSERT_EQ(data->MemoryRead(-1, actual, names, samples, seconds, fractions, context), 0);
    // Two records of four channels are 8 packets. That makes 8 * 512 = 4096 samples, 8 entries in
    // each time vector, and 8 names with 7 commas between them.
    EXPECT_EQ(actual, 2);
    EXPECT_EQ(samples.size(), 4096U);
    EXPECT_EQ(seconds.size(), 8U);
    EXPECT_EQ(fractions.size(), 8U);
    EXPECT_EQ(std::count(names.begin(), names.end(), ','), 7);

    Push({kCh1}, 4);
    // Zero is a valid request that takes nothing. The record pushed just before stays queued and
    // becomes the one that the SAFEARRAY part of this test reads.
    ASSERT_EQ(data->MemoryRead(0, actual, names, samples, seconds, fractions, context), 0);
    EXPECT_EQ(actual, 0) << "0 takes no record";
    ASSERT_EQ(data->get_NumMemoryRecords(queued), 0);
    EXPECT_EQ(queued, 1);

    std::string text;
    // -1 stands for "all", but other negative counts are not treated the same way: -2 here and -5
    // below are refused as invalid values, and the queued record is still there afterwards.
    EXPECT_EQ(FailureCode([&] { data->MemoryRead(-2, actual, names, samples, seconds, fractions, context); }, &text),
              code(0x80047010U));
    EXPECT_EQ(text.find("Invalid value (-2) for method MemoryRead, parameter num_records"), 0U) << text;
    BSTR bnames = nullptr, bcontext = nullptr;
    SAFEARRAY *sa = nullptr, *ss = nullptr, *sf = nullptr;
    EXPECT_EQ(FailureCode([&] { data->MemoryReadToSafeArrays(-5, actual, &bnames, &sa, &ss, &sf, &bcontext); }),
              code(0x80047010U));

    // The SAFEARRAY form: the record queued, then nothing: empty arrays and texts.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_EQ(data->MemoryReadToSafeArrays(-1, actual, &bnames, &sa, &ss, &sf, &bcontext), 0);
        EXPECT_EQ(actual, pass == 0 ? 1 : 0);
        LONG upper = -2;
        ASSERT_EQ(SafeArrayGetUBound(sa, 1, &upper), S_OK);
        // The upper bound is the last index, so 4 samples give 3 and an empty array gives -1. The
        // name text is 7 characters long for "101!CH1".
        EXPECT_EQ(upper, pass == 0 ? 3 : -1);
        EXPECT_EQ(SysStringLen(bnames), pass == 0 ? 7U : 0U);
        SysFreeString(bnames);
        SysFreeString(bcontext);
        bnames = bcontext = nullptr;
    }
    SafeArrayDestroy(sa);
    SafeArrayDestroy(ss);
    SafeArrayDestroy(sf);
    ASSERT_EQ(data->DisableStreaming(), 0);
}

// A driver thread's error (a disk writer that failed) fails every memory read until the error is
// taken from the queue; a read that fails so takes no record, so that each record reaches a read.
TEST_F(StreamingDataTest, AReadFailingWithAThreadErrorLeavesItsRecordsQueued)
{
    ASSERT_EQ(data->EnableStreaming(), 0);
    int32_t actual = 0;
    std::string names, context;
    std::vector<double> samples, seconds, fractions;
    std::vector<char> channel(64), additional(64);
    std::vector<double> arraySamples(64), arraySeconds(4), arrayFractions(4);
    const auto toArrays = [&] {
        // The sizes go in as capacities and come back as counts. They are set anew on each call,
        // because otherwise the second read of a row would be offered the sizes the first one
        // handed back.
        uint64_t channelSize = channel.size(), additionalSize = additional.size(), sampleSize = arraySamples.size(),
                 secondsSize = arraySeconds.size(), fractionsSize = arrayFractions.size();
        return data->MemoryReadToArrays(1, actual, channel.data(), channelSize, arraySamples.data(), sampleSize,
                                        arraySeconds.data(), secondsSize, arrayFractions.data(), fractionsSize,
                                        additional.data(), additionalSize);
    };
    const auto toSafeArrays = [&] {
        BSTR bnames = nullptr, bcontext = nullptr;
        SAFEARRAY *sa = nullptr, *ss = nullptr, *sf = nullptr;
        const int32_t status = data->MemoryReadToSafeArrays(1, actual, &bnames, &sa, &ss, &sf, &bcontext);
        SysFreeString(bnames);
        SysFreeString(bcontext);
        SafeArrayDestroy(sa);
        SafeArrayDestroy(ss);
        SafeArrayDestroy(sf);
        return status;
    };
    const struct Row {
        const char* form;
        std::function<int32_t()> read;
    } rows[] = {
        {"MemoryRead", [&] { return data->MemoryRead(1, actual, names, samples, seconds, fractions, context); }},
        {"MemoryReadToArrays", toArrays},
        {"MemoryReadToSafeArrays", toSafeArrays},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.form);
        Push({kCh1}, 4);
        // The queued error makes the next operation fail with 0x80044011, whatever its own outcome
        // would have been. The error's own code and text wait in the store; popError hands them
        // out, with "Error writing file: " put before the text for this code.
        root.errorStore.queueThreadError(code(0x8004401AU), "Failed to append data - No space left on device.");
        EXPECT_EQ(FailureCode([&] { row.read(); }), code(0x80044011U));
        int64_t queued = -1;
        int32_t popped = 0;
        std::string text;
        // The error has to be taken out before the queue can be looked at: get_NumMemoryRecords
        // ends with the same thread-error check and would fail as well while the error is queued.
        root.errorStore.popError(popped, text);
        EXPECT_EQ(text, "Error writing file: Failed to append data - No space left on device.");
        ASSERT_EQ(data->get_NumMemoryRecords(queued), 0);
        EXPECT_EQ(queued, 1) << "the failed read took the record";
        // Reset so that the 1 expected below comes from this read and not from the row before,
        // which left `actual` at 1.
        actual = 0;
        ASSERT_EQ(row.read(), 0);
        EXPECT_EQ(actual, 1) << "the next read gets it";
    }
    ASSERT_EQ(data->DisableStreaming(), 0);
}

TEST_F(StreamingDataTest, CallerArrayReadStaysInsideTheArraysAndHandsCountsBack)
{
    ASSERT_EQ(data->EnableStreaming(), 0);
    int32_t actual = 5;
    // The 'x' and -1 fillings show which elements a read touched. The name buffer is too small on
    // purpose: its 10 characters cannot take two channel names.
    std::vector<char> channel(10, 'x'), context(4, 'x');
    std::vector<double> samples(8, -1), seconds(2, -1), fractions(2, -1);
    uint64_t channelSize = channel.size(), contextSize = context.size(), sampleSize = samples.size(),
             secondsSize = seconds.size(), fractionsSize = fractions.size();
    // The sizes are captured by reference and are both input and output. After a read they hold
    // what was written or what is needed, so the test sets them again before it offers the arrays
    // another time.
    const auto read = [&](int32_t n) {
        return data->MemoryReadToArrays(n, actual, channel.data(), channelSize, samples.data(), sampleSize,
                                        seconds.data(), secondsSize, fractions.data(), fractionsSize, context.data(),
                                        contextSize);
    };

    std::string text;
    // Unlike MemoryRead, this form refuses -1: the caller's arrays set the bound, and "all" is not
    // accepted. The message still names the method MemoryRead. The text buffer is cleared and
    // `actual` set to 0 before the count is checked.
    EXPECT_EQ(FailureCode([&] { read(-1); }, &text), code(0x80047010U));
    EXPECT_EQ(text.find("Invalid value (-1) for method MemoryRead, parameter num_records"), 0U) << text;
    EXPECT_EQ(actual, 0);
    EXPECT_EQ(std::string(channel.data(), channel.size()), std::string(10, '\0')) << "zeroed before the refusal";

    // Records of two streams, 3 samples each (6 per record). A channel buffer too small for
    // "101!CH1,101!CH2": nothing is taken, the result is 0x80044006 and the sizes say what the
    // first record needs.
    Push({0x010101, 0x010102}, 3);
    Push({0x010101, 0x010102}, 3);
    int64_t queued = 0;
    // "Too small" comes back as the return value and is not thrown, which is why the read is
    // compared directly and not through FailureCode. A caller can enlarge its arrays from the
    // sizes and read again without losing a record.
    EXPECT_EQ(read(10), code(0x80044006U));
    EXPECT_EQ(actual, 0);
    // "101!CH1,101!CH2" has 7 + 1 + 7 = 15 characters, and the needed size counts the terminating
    // NUL: 16. After a read that succeeds the size is 15, the text alone.
    EXPECT_EQ(channelSize, 16U) << "the text and its NUL";
    EXPECT_EQ(sampleSize, 6U);
    EXPECT_EQ(secondsSize, 2U);
    EXPECT_EQ(channel[0], '\0');
    ASSERT_EQ(data->get_NumMemoryRecords(queued), 0);
    EXPECT_EQ(queued, 2);

    // With room for the text, one record fits the 8 samples; the second stays.
    channel.assign(16, 'x');
    channelSize = channel.size();
    sampleSize = samples.size();
    secondsSize = fractionsSize = 2;
    contextSize = context.size();
    ASSERT_EQ(read(10), 0);
    // Eight samples hold one record of 6 but not two, which need 12. Ten records were asked for,
    // so it is the array that ends the read, at a record boundary and with result 0.
    EXPECT_EQ(actual, 1);
    EXPECT_EQ(sampleSize, 6U);
    EXPECT_EQ(secondsSize, 2U);
    EXPECT_EQ(fractionsSize, 2U);
    EXPECT_EQ(channelSize, 15U);
    EXPECT_EQ(std::string(channel.data()), "101!CH1,101!CH2");
    EXPECT_EQ(samples[6], -1) << "nothing past what was taken";
    ASSERT_EQ(data->get_NumMemoryRecords(queued), 0);
    EXPECT_EQ(queued, 1);

    // Arrays smaller than a record: nothing is taken or written, the record stays queued, and the
    // sizes say what it needs.
    sampleSize = 4;
    // The times would fit this record, and the sample array alone is too small with 4 places for
    // 6. One short array is enough to keep the whole record queued.
    secondsSize = fractionsSize = 2;
    channelSize = 0;
    contextSize = 0;
    std::fill(samples.begin(), samples.end(), -1);
    EXPECT_EQ(read(10), code(0x80044006U));
    EXPECT_EQ(actual, 0);
    EXPECT_EQ(sampleSize, 6U);
    EXPECT_EQ(secondsSize, 2U);
    EXPECT_EQ(samples[0], -1);
    ASSERT_EQ(data->get_NumMemoryRecords(queued), 0);
    EXPECT_EQ(queued, 1);

    // Size 0 and null text buffers write nothing.
    sampleSize = samples.size();
    secondsSize = fractionsSize = 2;
    // A text buffer of size 0 means the caller does not want the text. It does not count as too
    // small, whereas the 10-character buffer earlier in this test stopped the read.
    channelSize = 0;
    contextSize = 0;
    ASSERT_EQ(data->MemoryReadToArrays(10, actual, nullptr, channelSize, samples.data(), sampleSize, seconds.data(),
                                       secondsSize, fractions.data(), fractionsSize, nullptr, contextSize),
              0);
    EXPECT_EQ(actual, 1);
    EXPECT_EQ(channelSize, 0U);
    ASSERT_EQ(data->DisableStreaming(), 0);
}

// Every size of the caller-array read says what was written, on both data paths; nothing taken
// is 0 everywhere. The source is the reader the object holds: the root's receiver may already be
// another one while an Initialize on another thread replaces the readers.
TEST_F(StreamingDataTest, CallerArrayReadHandsBackWhatWasWrittenFromTheReaderItHolds)
{
    // What happens to the root's receiver between the start and the read. In the last two cases
    // the root and the streaming object disagree about the data path, and the read has to follow
    // the reader that the object holds.
    enum class Root { Agrees, GainsAReceiver, LosesItsReceiver };
    struct Row {
        const char* what;
        bool dds;
        bool queued;
        Root root;
    };
    const Row rows[] = {
        {"memory, nothing queued", false, false, Root::Agrees},
        {"memory, one record", false, true, Root::Agrees},
        {"DDS, nothing queued", true, false, Root::Agrees},
        {"DDS, one pass", true, true, Root::Agrees},
        {"memory reader, the root already holds a receiver", false, true, Root::GainsAReceiver},
        {"DDS reader, the root holds none any more", true, true, Root::LosesItsReceiver},
    };
    constexpr uint32_t kCh2 = 0x010102;
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << row.what);
        boost::intrusive_ptr<DDSDataReceiver> receiver(new DDSDataReceiver(root.errorStore));
        // The option and the root's receiver are set before CreateDataReader, since that call is
        // what fixes the object's reader for the row as memory or DDS.
        root.options.ddsData = row.dds;
        root.ddsDataReceiver = row.dds ? receiver : nullptr;
        data->CreateDataReader();
        // Two subscriptions make a DDS record two streams wide, like the memory records of this
        // test. With a single sample from "ch1" there would be no record to read.
        LibDDSChassisDataListener& first = receiver->topic().subscribeParameter("ch1");
        LibDDSChassisDataListener& second = receiver->topic().subscribeParameter("ch2");
        ASSERT_EQ(data->EnableStreaming(), 0);
        if (row.queued && row.dds) {
            // Samples are given after the start, because starting empties the receiver's queues.
            // 1U << 24 reads back as 1, so the two streams give 1 to 6 and cannot be confused with
            // the 0, 1, 2 of the packet maker.
            first.onSample(DdsSample(kCh1, {1U << 24, 2U << 24, 3U << 24}));
            second.onSample(DdsSample(kCh2, {4U << 24, 5U << 24, 6U << 24}));
        } else if (row.queued) {
            Push({kCh1, kCh2}, 3);
        }
        if (row.root == Root::GainsAReceiver)
            root.ddsDataReceiver = receiver;
        if (row.root == Root::LosesItsReceiver)
            root.ddsDataReceiver = nullptr;

        int32_t actual = -1;
        std::vector<char> channel(32, 'x'), context(64, 'x');
        std::vector<double> samples(16, -1.0), seconds(4, -1.0), fractions(4, -1.0);
        uint64_t channelSize = channel.size(), contextSize = context.size(), sampleSize = samples.size(),
                 secondsSize = seconds.size(), fractionsSize = fractions.size();
        std::string failure;
        EXPECT_EQ(FailureCode(
                      [&] {
                          data->MemoryReadToArrays(5, actual, channel.data(), channelSize, samples.data(),
                                                   sampleSize, seconds.data(), secondsSize, fractions.data(),
                                                   fractionsSize, context.data(), contextSize);
                      },
                      &failure),
                  0)
            << failure;
        // One record: two streams of three samples each.
        EXPECT_EQ(actual, row.queued ? 1 : 0);
        EXPECT_EQ(sampleSize, row.queued ? 6U : 0U);
        EXPECT_EQ(secondsSize, row.queued ? 2U : 0U);
        EXPECT_EQ(fractionsSize, row.queued ? 2U : 0U);
        EXPECT_EQ(std::string(channel.data()), row.queued ? "101!CH1,101!CH2" : "");
        // The size handed back is the length without the NUL. strlen needs that NUL in a buffer
        // prefilled with 'x', so this also checks that the text is terminated when nothing was
        // read.
        EXPECT_EQ(channelSize, std::strlen(channel.data()));
        EXPECT_EQ(contextSize, std::strlen(context.data()));
        // sampleSize is 6 or 0 here and the array has 16 places, so the index stays inside it and
        // points at the first element the read had no business with.
        EXPECT_EQ(samples[sampleSize], -1.0) << "nothing past the count";
        // The samples tell the source: the DDS samples count from 1, the memory packets from 0.
        const std::vector<double> taken(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(sampleSize));
        const std::vector<double> expected = !row.queued ? std::vector<double>{}
                                             : row.dds   ? std::vector<double>{1, 2, 3, 4, 5, 6}
                                                         : std::vector<double>{0, 1, 2, 0, 1, 2};
        EXPECT_EQ(taken, expected);

        // The root's receiver is put back before the stop, so that the root and the object agree
        // on the data path again when streaming is taken down.
        root.ddsDataReceiver = row.dds ? receiver : nullptr;
        ASSERT_EQ(data->DisableStreaming(), 0);
    }
    root.ddsDataReceiver = nullptr;
    root.options.ddsData = false;
    // With the option off again this gives the object a memory reader in place of the last row's
    // DDS one.
    data->CreateDataReader();
}

// The caller-array read comes from the IVI-C layer without the COM lock: a read beside a stop, a
// restart and a new data reader must neither crash nor read freed memory (run it under ASan).
TEST_F(StreamingDataTest, ACallerArrayReadBesideStopsAndNewReadersIsSafe)
{
    std::atomic<bool> done{false};
    std::atomic<int64_t> taken{0};
    std::thread reader([&] {
        std::vector<char> channel(64);
        std::vector<double> samples(64), seconds(8), fractions(8);
        while (!done.load()) {
            int32_t actual = 0;
            // Capacities are set inside the loop because each call overwrites them. After a read
            // that took nothing they would be 0, and the following reads would have no room for a
            // record.
            uint64_t channelSize = channel.size(), sampleSize = samples.size(), secondsSize = seconds.size(),
                     fractionsSize = fractions.size(), contextSize = 0;
            try {
                data->MemoryReadToArrays(8, actual, channel.data(), channelSize, samples.data(), sampleSize,
                                         seconds.data(), secondsSize, fractions.data(), fractionsSize, nullptr,
                                         contextSize);
            } catch (const Corvane::HalqException&) {
                // Not streaming at that moment.
            }
            taken += actual;
        }
    });
    for (int round = 0; round < 50; ++round) {
        ASSERT_EQ(data->EnableStreaming(), 0);
        // This reference keeps the client alive for the pushes below, and it is the same client
        // for the whole round. CreateDataReader at the end of the round puts a new one in the
        // object.
        boost::intrusive_ptr<DigitizerClient> memory = data->memoryClient;
        for (int r = 0; r < 4; ++r) {
            Record record{make.data(kCh1, 4)};
            memory->push(record);
        }
        ASSERT_EQ(data->DisableStreaming(), 0);
        data->CreateDataReader();
    }
    done = true;
    reader.join();
    // 50 rounds of 4 records make 200, so a higher count would mean that a record was handed out
    // twice. There is no lower bound, as a stop may empty the queue before the reader gets to it.
    EXPECT_LE(taken.load(), 200);
}

TEST_F(StreamingDataTest, MemoryLimitRoundsUpToWholeMebibytes)
{
    constexpr int64_t kMiB = 1048576;
    // The largest whole multiple of 1 MiB in an int64: 2^63 - 2^20. One byte more would round up
    // to 2^63, which does not fit, so such a value has to be refused and not wrapped.
    constexpr int64_t kLargest = std::numeric_limits<int64_t>::max() - kMiB + 1;
    struct Row {
        int64_t value;
        bool viaInt32;
        int64_t stored; // -1: refused with 0x80047010
    };
    // Values round up to the next whole MiB: 1 gives 1048576, 1048577 gives 2097152, and an exact
    // multiple or 0 stays as it is. 2147483647 goes in through the 32-bit setter and is stored as
    // 2147483648, beyond what that setter's own type can hold.
    const Row rows[] = {
        {1, false, kMiB},          {kMiB, false, kMiB},         {kMiB + 1, false, 2 * kMiB},
        {0, false, 0},             {-1, true, -1},              {2147483647, true, 2147483648LL},
        {kLargest, false, kLargest}, {kLargest + 1, false, -1}, {std::numeric_limits<int64_t>::max(), false, -1},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const Row& row = rows[i];
        // A known limit before each row, so that a refused value can be seen to leave the earlier
        // one, 5 MiB, in place.
        ASSERT_EQ(data->put_MemoryLimitEx(5 * kMiB), 0);
        std::string text;
        const int32_t result = FailureCode(
            [&] {
                if (row.viaInt32)
                    data->MemoryLimit.put(static_cast<int32_t>(row.value));
                else
                    data->MemoryLimitEx.put(row.value);
            },
            &text);
        int64_t stored = 0;
        ASSERT_EQ(data->get_MemoryLimitEx(stored), 0);
        if (row.stored < 0) {
            EXPECT_EQ(result, code(0x80047010U));
            EXPECT_EQ(text.find("Invalid value (" + std::to_string(row.value) + ") for method MemoryLimit, parameter limit"),
                      0U)
                << text;
            EXPECT_EQ(stored, 5 * kMiB);
            continue;
        }
        EXPECT_EQ(result, 0) << text;
        EXPECT_EQ(stored, row.stored);
        int32_t narrow = 0;
        const int32_t narrowResult = FailureCode([&] { data->MemoryLimit.get(narrow); }, &text);
        // The 32-bit getter reports an error for a limit it cannot represent instead of a
        // truncated number. That includes 2147483648, the rounded result of the largest value the
        // 32-bit setter takes.
        if (row.stored > 2147483647) {
            EXPECT_EQ(narrowResult, code(0x80044000U));
            EXPECT_NE(text.find("use the MemoryLimitEx property"), std::string::npos);
        } else {
            EXPECT_EQ(narrow, row.stored);
        }
    }
    data->streamingEnabled = true;
    EXPECT_EQ(FailureCode([&] { data->put_MemoryLimitEx(1); }), code(0x80044010U));
    data->streamingEnabled = false;
}

TEST_F(StreamingDataTest, TheLogNamesEachCallWithItsArgumentsAlsoWhenItIsRefused)
{
    halqtest::TempFile log("streaming_data");
    root.functionLogger.openFile(log.path(), "w");
    EXPECT_EQ(FailureCode([&] { data->MemoryLimit.put(-1); }), code(0x80047010U));
    int32_t actual = 0;
    std::string names, context;
    std::vector<double> samples, seconds, fractions;
    EXPECT_EQ(FailureCode([&] { data->MemoryRead(3, actual, names, samples, seconds, fractions, context); }),
              code(0x80044014U));
    ASSERT_EQ(data->Filename.put("f.h5"), 0);
    // The log is closed before its lines are read back, so that nothing written is still held in a
    // buffer.
    root.functionLogger.close();
    std::vector<std::string> calls;
    // Keeps the call lines and cuts off what stands before the method name. The search finds the
    // two spaces in front of "ImpDigitizer", and the + 2 skips them.
    for (const std::string& line : log.lines())
        if (line.rfind("Function call:  ", 0) == 0)
            calls.push_back(line.substr(line.find("  ImpDigitizer") + 2));
    // Three calls give four lines: the 32-bit limit setter passes its value on to
    // put_MemoryLimitEx, which logs itself too. The refused calls appear with their arguments, so
    // the logging comes before the checks.
    EXPECT_EQ(calls, (std::vector<std::string>{"ImpDigitizerStreamingData::put_MemoryLimit    limit = -1",
                                               "ImpDigitizerStreamingData::put_MemoryLimitEx    limit = -1",
                                               "ImpDigitizerStreamingData::MemoryRead    num_records = 3",
                                               "ImpDigitizerStreamingData::put_Filename    filename = f.h5"}));
}

TEST_F(StreamingDataTest, UpdateDataReaderCarriesTheDataFormatToThePipeline)
{
    // Both values are tried in turn, so a flag that merely keeps its initial value or is only ever
    // switched on would be caught.
    for (bool raw : {true, false}) {
        SCOPED_TRACE(raw);
        root.measurement->rawData = raw;
        ASSERT_EQ(data->UpdateDataReader(), 0);
        EXPECT_EQ(root.streamManager->unscaled.load(), raw);
    }
    root.options.dataReaderEnabled = false;
    std::string text;
    EXPECT_EQ(FailureCode([&] { data->UpdateDataReader(); }, &text), code(0x8004401BU));
    EXPECT_NE(text.find("UpdateDataReader"), std::string::npos) << text;
}

// Channel 1 has 12 packets waiting for a record that channel 2 never completes.
TEST_F(StreamingDataTest, PacketQueueInfoListsEveryStreamOfTheMemoryClient)
{
    const std::vector<int32_t> ids{0x010101, 0x010102};
    // The same ids go to the stream manager and to the memory client. The packets below come in
    // through the distributor, which is how they end up in the client's per-stream queues, unlike
    // the ready-made records of Push.
    root.streamManager->setEnabledStreams(ids);
    data->memoryClient->setStreamIds(ids);
    for (int i = 0; i < 12; ++i)
        root.streamManager->packetDistributor().deliver(make.data(0x010101, 4));
    const std::map<std::string, uint64_t> info = data->GetPacketQueueInfo();
    // Channel 2 is listed with 0 and not left out. A stream with an empty queue next to a filled
    // one is the one that holds the records up.
    EXPECT_EQ(info, (std::map<std::string, uint64_t>{{"101!CH1", 12}, {"101!CH2", 0}}));

    halqtest::TempFile log("packet_queue");
    root.functionLogger.openFile(log.path(), "w");
    ::testing::internal::CaptureStderr();
    data->LogPacketQueueInfo();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    root.functionLogger.close();
    const std::string expected = "Packet Queue Info: \n101!CH1:   12\n101!CH2:   0\n";
    // The same text goes to the error stream and to the function log, each time followed by one
    // more newline.
    EXPECT_EQ(errors, expected + "\n");
    EXPECT_EQ(log.read(), expected + "\n");
}

TEST_F(StreamingDataTest, NumStreamedRecordsCountsTheSlowestActiveDestination)
{
    int64_t count = -1;
    ASSERT_EQ(data->get_NumStreamedRecords(count), 0);
    EXPECT_EQ(count, 0) << "no destination";

    ASSERT_EQ(data->EnableStreaming(), 0);
    for (int r = 0; r < 10; ++r)
        Push({kCh1}, 1);
    ASSERT_EQ(data->get_NumStreamedRecords(count), 0);
    // Memory is the one active destination here, so the count is the ten records pushed to it.
    EXPECT_EQ(count, 10);
    ASSERT_EQ(data->DisableStreaming(), 0);

    HDFDiskManager& disk = root.streamManager->diskManager();
    // The disk counters are set by hand and no writer runs behind them. m_running is what makes
    // the disk count as a destination, and the number of stream ids is the divisor that turns
    // packets into records.
    disk.m_running = true;
    disk.m_stream_ids.insert(1);
    disk.m_stream_ids.insert(2);
    disk.m_streamed = 7;
    ASSERT_EQ(data->get_NumStreamedRecords(count), 0);
    // Whole records only: 7 packets over 2 streams are 3 records, and the odd packet belongs to a
    // record that is not complete yet.
    EXPECT_EQ(count, 3) << "disk alone: 7 packets of 2 streams";
    disk.m_streamed = int64_t{1} << 33;
    ASSERT_EQ(data->get_NumStreamedRecords(count), 0);
    // 2^33 packets over 2 streams are 2^32 records, and the result is held at 2147483647. A 32-bit
    // packet count would have wrapped to 0.
    EXPECT_EQ(count, 2147483647) << "counts past 2^32 packets do not wrap";
    disk.m_running = false;

    root.options.dataReaderEnabled = false;
    ASSERT_EQ(data->get_NumStreamedRecords(count), 0);
    // With the data reader off the property reports 0 and does not fail, while the start and the
    // stop are refused in that state.
    EXPECT_EQ(count, 0);
}

TEST_F(StreamingDataTest, DdsPathUsesTheReceiver)
{
    boost::intrusive_ptr<DDSDataReceiver> receiver(new DDSDataReceiver(root.errorStore));
    root.ddsDataReceiver = receiver;
    root.options.ddsData = true;
    data->CreateDataReader();
    LibDDSChassisDataListener& a = receiver->topic().subscribeParameter("a");
    LibDDSChassisDataListener& b = receiver->topic().subscribeParameter("b");
    // This sample is queued before the start so that the check after EnableStreaming can show it
    // is gone. An old sample left in one queue would shift that stream against the others in the
    // records that follow.
    a.onSample(new DDSOctetHandle());
    EXPECT_EQ(receiver->receivedRecords(), 0U) << "b has nothing";

    clients->puts.clear();
    ASSERT_EQ(data->EnableStreaming(), 0);
    EXPECT_EQ(a.size(), 0U) << "queues emptied";
    // Suspending and restoring the measurement streams belongs to the data-port path. Over DDS
    // neither hook is called, neither here nor at the stop.
    EXPECT_EQ(std::count(data->calls.begin(), data->calls.end(), std::string("SuspendMeasurementStreams")), 0);
    for (int i = 0; i < 3; ++i)
        a.onSample(new DDSOctetHandle());
    b.onSample(new DDSOctetHandle());
    int64_t count = 0;
    ASSERT_EQ(data->get_NumStreamedRecords(count), 0);
    // Three samples of "a" and one of "b" make one complete record. The shortest queue decides,
    // and the two extra samples of "a" wait for their partners.
    EXPECT_EQ(count, 1);
    ASSERT_EQ(data->get_NumMemoryRecords(count), 0);
    EXPECT_EQ(count, 1);

    std::string text;
    std::string list;
    // The memory channel list and the custom attributes are refused on the DDS path. A property
    // gives 0x80047012 and a method 0x80047011, each with its own name in the text.
    EXPECT_EQ(FailureCode([&] { data->get_MemoryChannelList(list); }, &text), code(0x80047012U));
    EXPECT_NE(text.find("MemoryChannelList"), std::string::npos);
    EXPECT_EQ(FailureCode([&] { data->GetCustomAttributes(list); }, &text), code(0x80047011U));
    EXPECT_NE(text.find("GetCustomAttributes"), std::string::npos);

    ASSERT_EQ(data->DisableStreaming(), 0);
    EXPECT_EQ(std::count(data->calls.begin(), data->calls.end(), std::string("RestoreMeasurementStreams")), 0);
    root.ddsDataReceiver = nullptr;
    root.options.ddsData = false;
    {
        // The object keeps its own reference to the receiver, apart from the root's, so clearing
        // the root is not enough. The reference is dropped under readerLock, which guards the
        // readers against a caller-array read on another thread.
        std::lock_guard<std::mutex> guard(data->readerLock);
        data->ddsReceiver.reset();
    }
}

TEST_F(StreamingDataTest, UnsupportedFileSettingsAreRefusedByName)
{
    struct Row {
        const char* key;
        std::function<void()> call;
        bool setter;
    };
    int32_t n = 0;
    bool flag = false;
    // The arguments do not matter: the put of -1 gets the same "not supported" code as the put of
    // 3. FileMaxRecords is called directly, as it has no property delegate.
    const Row rows[] = {
        {"FileCount", [&] { data->FileCount.get(n); }, false},
        {"FileCount", [&] { data->FileCount.put(3); }, true},
        {"FileMaxSize", [&] { data->FileMaxSize.get(n); }, false},
        {"FileMaxSize", [&] { data->FileMaxSize.put(-1); }, true},
        {"FileMaxRecords", [&] { data->get_FileMaxRecords(n); }, false},
        {"FileMaxRecords", [&] { data->put_FileMaxRecords(0); }, true},
        {"FileRotate", [&] { data->FileRotate.get(flag); }, false},
        {"FileRotate", [&] { data->FileRotate.put(true); }, true},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        std::string text;
        EXPECT_EQ(FailureCode(rows[i].call, &text), code(0x80047012U));
        EXPECT_NE(text.find(std::string("property ") + rows[i].key), std::string::npos) << text;
        data->streamingEnabled = true;
        // The order of the checks shows here. A setter is stopped by active streaming before it
        // gets to the "not supported" answer, a getter does not look at streaming, and a missing
        // connection comes before both.
        EXPECT_EQ(FailureCode(rows[i].call), code(rows[i].setter ? 0x80044010U : 0x80047012U));
        data->streamingEnabled = false;
        root.state->initialized = false;
        EXPECT_EQ(FailureCode(rows[i].call), code(0x8004701DU));
        root.state->initialized = true;
    }
}

TEST_F(StreamingDataTest, CustomAttributesAreListedByExactNameInNameOrder)
{
    std::string json;
    ASSERT_EQ(data->GetCustomAttributes(json), 0);
    EXPECT_EQ(json, "{}");
    ASSERT_EQ(data->SetCustomAttribute("b", "1"), 0);
    ASSERT_EQ(data->SetCustomAttribute("a", "old"), 0);
    // Setting a name again replaces its value, so "a" is listed once, with "2".
    ASSERT_EQ(data->SetCustomAttribute("a", "2"), 0);
    ASSERT_EQ(data->SetCustomAttribute("{0}", "3"), 0);
    ASSERT_EQ(data->SetCustomAttribute("a/b", "4"), 0);
    ASSERT_EQ(data->SetCustomAttribute("bad\xff", "v\xfe"), 0);
    ASSERT_EQ(data->GetCustomAttributes(json), 0);
    // The order is by the bytes of the name: "a", "a/b", "b", then "bad…", and "{0}" last because
    // '{' comes after the letters. Bytes that are not valid UTF-8, here ff in a name and fe in a
    // value, are each written as the replacement character EF BF BD, which keeps the text valid
    // JSON.
    EXPECT_EQ(json, "{\"a\": \"2\", \"a/b\": \"4\", \"b\": \"1\", \"bad\xEF\xBF\xBD\": \"v\xEF\xBF\xBD\", \"{0}\": \"3\"}");

    std::string text;
    // Removing an unknown name is an error and not a silent no-op.
    EXPECT_EQ(FailureCode([&] { data->RemoveCustomAttribute("missing"); }, &text), code(0x80047010U));
    EXPECT_EQ(text.find("Invalid value (missing) for method RemoveCustomAttribute, parameter name"), 0U) << text;
    ASSERT_EQ(data->RemoveCustomAttribute("b"), 0);
    EXPECT_EQ(data->customAttributes.count("b"), 0U);
    data->streamingEnabled = true;
    EXPECT_EQ(FailureCode([&] { data->SetCustomAttribute("c", "d"); }), code(0x80044010U));
    EXPECT_EQ(FailureCode([&] { data->RemoveAllCustomAttributes(); }), code(0x80044010U));
    EXPECT_EQ(data->GetCustomAttributes(json), 0) << "reading is allowed while streaming";
    data->streamingEnabled = false;
    ASSERT_EQ(data->RemoveAllCustomAttributes(), 0);
    EXPECT_TRUE(data->customAttributes.empty());
}

TEST_F(StreamingDataTest, FilenameSurvivesAReconnectionAndGoesWithTheReset)
{
    std::string name = "x";
    ASSERT_EQ(data->Filename.get(name), 0);
    EXPECT_EQ(name, "");
    ASSERT_EQ(data->Filename.put("/tmp/run_%#_%#.h5"), 0);
    // A new connection of the stream manager must not lose the name set before it, since the user
    // set it on the session and will not set it again.
    root.streamManager->connect();
    ASSERT_EQ(data->Filename.get(name), 0);
    EXPECT_EQ(name, "/tmp/run_%#_%#.h5");
    // One call fills in the first "%#" with the running number, here 0, and leaves the second one
    // as it stands.
    EXPECT_EQ(root.streamManager->diskManager().makeFilename(), "/tmp/run_0_%#.h5");

    root.options.dataReaderEnabled = false;
    EXPECT_EQ(FailureCode([&] { data->Filename.get(name); }), code(0x8004401BU));
    root.options.dataReaderEnabled = true;

    ASSERT_EQ(data->SetCustomAttribute("k", "v"), 0);
    // The limit is stored as a whole MiB and the list gets the ids 7 and 8, so the empty values
    // checked after the reset cannot be leftovers from the fixture.
    ASSERT_EQ(data->put_MemoryLimitEx(1), 0);
    ASSERT_EQ(data->put_MemoryChannelList("CH1"), 0);
    data->ResetStreamingState();
    ASSERT_EQ(data->Filename.get(name), 0);
    EXPECT_EQ(name, "");
    EXPECT_TRUE(data->customAttributes.empty());
    EXPECT_EQ(data->memoryLimit, 0);
    EXPECT_TRUE(data->memoryChannelList.empty());
    EXPECT_TRUE(data->memoryChannelStreamIds.empty());
}

// The records queued for disk when streaming is disabled reach the file: the stop lets the writer
// take them before it empties the queues.
TEST_F(StreamingDataTest, DisableLetsTheWriterFinishTheQueuedPackets)
{
    const std::string file = TempPath("drain");
    ASSERT_EQ(data->put_Filename(file), 0);
    ASSERT_EQ(data->EnableStreaming(), 0);
    HDFDiskManager& disk = root.streamManager->diskManager();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The file is opened after EnableStreaming has returned, so the test waits for it, for at most
    // 10 seconds. The packets are then queued for a file that is already open.
    while (disk.m_file.load() == nullptr && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_NE(disk.m_file.load(), nullptr);
    constexpr int kPackets = 2000;
    // The packets go straight into the disk queue and bypass the record assembly. They are queued
    // much faster than a file is written, so that many should still be waiting when the stop
    // comes.
    for (int i = 0; i < kPackets; ++i)
        disk.queuePacket(make.data(kCh1, 16));
    ASSERT_EQ(data->DisableStreaming(), 0);
    EXPECT_EQ(disk.m_file.load(), nullptr) << "closed by the stop";
    // Each packet becomes one record of the channel's table, so a count below 2000 would mean that
    // the stop emptied the queue too early.
    EXPECT_EQ(ReadTable(file, "/Slot 101/CH1/IF_MEAS_INT32").records.size(), static_cast<size_t>(kPackets));
    std::remove(file.c_str());
}

// Deleting the object while it streams stops the disk writer and closes the file before the
// members go; nothing is written to the modules.
TEST_F(StreamingDataTest, DeletingTheObjectWhileStreamingStopsThePipeline)
{
    const std::string file = TempPath("delete");
    ASSERT_EQ(data->put_Filename(file), 0);
    ASSERT_EQ(data->EnableStreaming(), 0);
    // The start made its own writes. They are dropped here, so that the check for no puts covers
    // the deletion alone.
    clients->puts.clear();
    // A reference of the test's own keeps the client alive after the object is gone, so its
    // assembler can still be asked whether the routing was taken away.
    boost::intrusive_ptr<DigitizerClient> memory = data->memoryClient;
    delete root.streamingData;
    // The root's slot and the fixture's pointer are refilled together, before anything can use the
    // deleted object through either of them.
    root.streamingData = data = new HookedStreamingData(&root);
    EXPECT_FALSE(root.streamManager->diskManager().m_running.load());
    EXPECT_EQ(root.streamManager->diskManager().m_file.load(), nullptr);
    EXPECT_TRUE(memory->getAssembler()->getStreamIds().empty());
    EXPECT_TRUE(clients->puts.empty());
    data->CreateDataReader();
    std::remove(file.c_str());
}

TEST_F(StreamingDataTest, AFailingChannelListLookupKeepsThePreviousList)
{
    ASSERT_EQ(data->put_MemoryChannelList("CH1"), 0);
    // The lookup has to succeed before anything is stored. If the text were set first, the list
    // would read "bad" while the ids still belonged to "CH1"; both must stay as the earlier call
    // left them.
    EXPECT_EQ(FailureCode([&] { data->MemoryChannelList.put("bad"); }), code(0x80047065U));
    std::string list;
    ASSERT_EQ(data->MemoryChannelList.get(list), 0);
    EXPECT_EQ(list, "CH1");
    EXPECT_EQ(data->memoryChannelStreamIds, (StreamIdList{7, 8}));
}

} // namespace
