// The streaming callback fed from the test's own client pushes (no simulator): the refusals of the
// registry, one thread per streaming period that hands over one record per call, stops from
// outside and from inside the callback, failures on the thread, and destruction while streaming.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/PacketAssembler.h"
#include "common/StreamManager.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/tests/TestSession.h"
#include "libvrt/PacketDescriptor.h"
#include "platform/SharedTimedMutex.h"
#include "transport/HalqException.h"
#include "transport/HalqStreamException.h"
#include "transport/InternalException.h"
#include "vrtgen/VrtBuilder.h"

using halqtest::code;
using halqtest::FailureCode;
using halqtest::UrlClientManager;

namespace {

// This one stream id ties the fixture together: the test subclass reports it as the measurement's
// stream, the constructor enables it in the stream manager, and Packet stamps it into each packet.
// The three uses must agree for a delivered packet to reach the callback's queue. The sink sees
// the same stream under the name 101!CH1.
constexpr uint32_t kCh1 = 0x010101;

// Replaces the steps that would consult or change a measurement with fixed answers and empty
// bodies, so registration, start, stop and the callback thread run as the base class has them with
// no card behind them. The launch override counts starts and can make one fail.
class CallbackStreamingData : public ImpDsaStreamingData {
public:
    using ImpDsaStreamingData::ImpDsaStreamingData;
    bool IsSelfTestInProgress() override { return false; }
    bool IsCalibrationInProgress() override { return false; }
    void UpdateCardNumbers() override {}
    StreamIdList GetMeasurementStreamIds() override { return {static_cast<int32_t>(kCh1)}; }
    void ConnectDataStreams() override {}
    void SuspendMeasurementStreams() override {}
    void RestoreMeasurementStreams() override {}
    std::shared_ptr<boost::thread> LaunchCallbackThread(std::function<void()> body) override
    {
        // Counted before the failure check, so an attempt that throws counts as a launch too.
        ++launches;
        // The exception type boost::thread itself throws when the system gives it no thread, so
        // the start meets a failure of the real kind. Its text is looked for later in the driver's
        // error.
        if (failLaunch)
            throw boost::thread_resource_error(11, "no more threads");
        return ImpDsaStreamingData::LaunchCallbackThread(std::move(body));
    }
    int launches = 0;
    bool failLaunch = false;
};

// Records every call; `during` runs inside Invoke.
class Sink : public LibDsaStreamingCallback {
public:
    void Invoke(int32_t numRecords, const std::string& channels, const std::vector<double>& data,
                const std::vector<double>&, const std::vector<double>&, const std::string&) override
    {
        // The step is copied under the lock but run after the lock is released. Run with the lock
        // held, a step that sleeps or stops streaming would block WaitFor and Calls in the test
        // thread for as long as it takes.
        std::function<void()> step;
        {
            std::lock_guard<std::mutex> guard(lock);
            counts.push_back(numRecords);
            names.push_back(channels);
            // The value -1.0 marks a call that brought no samples; the packets built here start
            // with zero or a positive sample, so the two cannot be confused.
            firstSamples.push_back(data.empty() ? -1.0 : data[0]);
            step = during;
        }
        changed.notify_all();
        // A copy: the test may replace `during` while this call is still running.
        if (step)
            step();
    }
    void During(std::function<void()> step)
    {
        // Invoke reads the step on the callback thread, hence the lock. A replacement takes effect
        // from the next call; one already running keeps its own copy.
        std::lock_guard<std::mutex> guard(lock);
        during = std::move(step);
    }
    // True once at least n calls were seen, within a generous deadline.
    bool WaitFor(size_t n)
    {
        // Invoke records a call before it runs the step, so a true result means that the nth call
        // has begun, not that it has returned. Tests that depend on the step's effect need a
        // further signal of their own.
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(20), [&] { return counts.size() >= n; });
    }
    size_t Calls()
    {
        std::lock_guard<std::mutex> guard(lock);
        return counts.size();
    }
    // Guards the three vectors below and the step. The vectors grow together, so one index
    // describes one call in all of them; tests that read them directly take this lock first.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int32_t> counts;
    std::vector<std::string> names;
    std::vector<double> firstSamples;

private:
    std::function<void()> during;
};

class CallbackTest : public ::testing::Test {
protected:
    CallbackTest()
    {
        clients = halqtest::InstallClientManager<UrlClientManager>(root);
        clients->addCard("10.0.0.1/card/slot1_1/", "digitizer_1_3", 1, 1);
        root.BuildCardLists();
        // The root's own streaming object is exchanged for the test subclass. The fixture does not
        // delete the new one: it is handed to the root through the same pointer, and `data` is
        // just a second, typed view of it.
        delete root.streamingData;
        data = new CallbackStreamingData(&root);
        root.streamingData = data;
        // Initialize is not called in this fixture, so the connected state is set by hand; without
        // it registration is refused with the connection error that the refusal table expects.
        root.state->initialized = true;
        data->CreateDataReader();
        // The packet fan-out passes only the enabled streams, as UpdateDataReader sets them.
        root.streamManager->setEnabledStreams({static_cast<int32_t>(kCh1)});
    }

    // One packet of kCh1 whose first sample is `first` (in 2^-24 units). A packet type that
    // carries no samples makes the fetch fail to unpack it.
    VRTDataPacketPtr Packet(uint32_t first, unsigned type = vrtgen::kIfData)
    {
        vrtgen::Prefix prefix;
        prefix.type = type;
        prefix.streamId = kCh1;
        prefix.packetClass = 1;
        prefix.time = vrtgen::Timestamp{5, 0};
        std::vector<uint32_t> host;
        vrtgen::PacketWriter writer(host, prefix);
        // The shift keeps the low eight bits of `first`, so it has to stay small. For 7 the word
        // is 0x07000000, which is 7 times 2^24 and reaches the sink as the sample 7.0. The second
        // word is a zero sample.
        writer.word(first << 24);
        writer.word(0);
        writer.finish(std::nullopt);
        // The descriptor gets a bare pointer and a length, so the words are stored in the fixture,
        // where they outlast this function. The vector must be filled before its data pointer is
        // taken, because further growth could move the words.
        std::vector<uint32_t>& words = buffers.emplace_back();
        for (uint32_t w : host)
            words.push_back(WordFromBigEndian(w));
        return new VRTDataPacket(new PacketDescriptor(words.data(), words.size()), 0, false);
    }
    // Through the stream manager's fan-out, as a card thread delivers it.
    void Deliver(uint32_t first, unsigned type = vrtgen::kIfData)
    {
        root.streamManager->packetDistributor().deliver(Packet(first, type));
    }
    // Needs a registered callback: with an empty registry there is no first entry to dereference.
    // As a second registration is refused, the first entry is the one under test.
    DigitizerClient& CallbackClient() { return *data->dsaCallbacks.begin()->second->client; }

    ImpDsa root;
    UrlClientManager* clients = nullptr;
    // Points to the object held in root.streamingData and is stale once a test deletes that
    // object.
    CallbackStreamingData* data = nullptr;
    std::deque<std::vector<uint32_t>> buffers;
    Sink sink;
};

// `other` is registered first, so each refused call can be checked for having neither removed nor
// replaced it. `sink` itself stays unregistered throughout, which is what the last unregister row
// relies on.
TEST_F(CallbackTest, RefusalsComeInOrderAndLeaveTheRegistryAsItWas)
{
    Sink other;
    ASSERT_EQ(data->RegisterStreamingCallback(&other, ""), 0);
    struct Row {
        bool connected, streaming, nullCallback, dds, dataReader;
        const char* list;
        bool unregister;
        uint32_t code;
        const char* text;
    };
    // Each row clears the fault that the row before it reported and keeps the later ones, so the
    // error received shows which check comes first. Registration, for example, starts with no
    // connection, streaming on, a null callback, a receiver and no data reader, and answers with
    // the connection error; once connected, the same call answers that streaming is already
    // enabled.
    const Row rows[] = {
        {false, true, true, true, false, "x", false, 0x8004701DU, "connection"},
        {true, true, true, true, false, "x", false, 0x80044010U, "Streaming is already enabled"},
        {true, false, true, true, false, "x", false, 0x80047058U,
         "method ImpDsaStreamingData::RegisterStreamingCallback, parameter &callback"},
        {true, false, false, true, false, "x", false, 0x80047011U, "method RegisterStreamingCallback."},
        {true, false, false, false, false, "x", false, 0x8004401BU, "False: RegisterStreamingCallback"},
        {true, false, false, false, true, "101!CH1", false, 0x80047010U,
         "(101!CH1) for method RegisterStreamingCallback, parameter channel_list"},
        {true, false, false, false, true, "", false, 0x80044000U,
         "Registering multiple callbacks is not currently supported"},
        {false, true, true, true, false, "", true, 0x8004701DU, "connection"},
        {true, true, true, true, false, "", true, 0x80044010U, "Streaming is already enabled"},
        {true, false, true, true, false, "", true, 0x80047058U,
         "method ImpDsaStreamingData::UnregisterStreamingCallback, parameter &callback"},
        {true, false, false, true, false, "", true, 0x80047011U, "method UnregisterStreamingCallback."},
        {true, false, false, false, false, "", true, 0x8004401BU, "False: UnregisterStreamingCallback"},
        {true, false, false, false, true, "", true, 0x80047010U,
         "(callback) for method ImpDsaStreamingData::UnregisterStreamingCallback, parameter callback"},
    };
    boost::intrusive_ptr<DDSDataReceiver> receiver(new DDSDataReceiver(root.errorStore));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(i);
        // All four conditions are set anew for each row, so no row inherits state from another.
        // The streaming flag is set directly, without starting a period or a thread.
        root.state->initialized = row.connected;
        data->streamingEnabled = row.streaming;
        root.ddsDataReceiver = row.dds ? receiver.get() : nullptr;
        root.options.dataReaderEnabled = row.dataReader;
        LibDsaStreamingCallback* callback = row.nullCallback ? nullptr : &sink;
        std::string text;
        const int32_t got = FailureCode([&] {
            if (row.unregister)
                data->UnregisterStreamingCallback(callback);
            else
                data->RegisterStreamingCallback(callback, row.list);
        }, &text);
        EXPECT_EQ(got, code(row.code)) << text;
        EXPECT_NE(text.find(row.text), std::string::npos) << text;
        ASSERT_EQ(data->dsaCallbacks.size(), 1U);
        EXPECT_EQ(data->dsaCallbacks.begin()->first, &other);
    }
    // Puts the conditions back to ones under which both operations may succeed, whatever the last
    // row was, so that the remaining refusal can come from the registry alone and the final
    // unregister goes through.
    root.ddsDataReceiver = nullptr;
    root.options.dataReaderEnabled = true;
    root.state->initialized = true;
    data->streamingEnabled = false;
    EXPECT_EQ(FailureCode([&] { data->RegisterStreamingCallback(&other, ""); }), code(0x80044000U)) << "the same again";
    EXPECT_EQ(data->UnregisterStreamingCallback(&other), 0);
    EXPECT_TRUE(data->dsaCallbacks.empty());
}

TEST_F(CallbackTest, EachPeriodHasOneThreadThatDeliversFreshRecordsOneByOne)
{
    // With no callback registered the count is the largest int32_t, the neutral value for a
    // minimum: it cannot lower the figure of another destination.
    EXPECT_EQ(data->GetMinCallbackRecordCount(), 2147483647);
    ASSERT_EQ(data->RegisterStreamingCallback(&sink, ""), 0);
    for (uint32_t i = 0; i < 3; ++i)
        Deliver(i);
    EXPECT_EQ(CallbackClient().size(), 0U) << "registered, not streaming: nothing queued";

    ASSERT_EQ(data->EnableStreaming(), 0);
    EXPECT_EQ(data->launches, 1);
    EXPECT_TRUE(data->callbacksActive);
    for (uint32_t i = 1; i <= 4; ++i)
        Deliver(i);
    ASSERT_TRUE(sink.WaitFor(4));
    // WaitFor may return while the fourth call is still running, so a record has to be counted by
    // the time its call is made, not after it returns.
    EXPECT_EQ(data->GetMinCallbackRecordCount(), 4);
    // Ten records in memory, four handed to the callback: the slower destination counts.
    data->memoryReadEnabled = true;
    for (int i = 0; i < 10; ++i) {
        // Pushed straight into the memory client, past the fan-out, so the callback's count stays
        // at four while memory holds ten. The smaller of 10 and 4 is the expected answer below.
        Record record{Packet(0)};
        data->memoryClient->push(record);
    }
    int64_t streamed = 0;
    ASSERT_EQ(data->get_NumStreamedRecords(streamed), 0);
    EXPECT_EQ(streamed, 4);
    ASSERT_EQ(data->DisableStreaming(), 0);
    EXPECT_TRUE(data->callbackThreads.empty());
    EXPECT_FALSE(CallbackClient().isOpen());
    EXPECT_EQ(CallbackClient().size(), 0U);

    const size_t before = sink.Calls();
    // Arrives between two periods and must be dropped. Were it kept, the second period would make
    // two calls, with 99 first, and the exact count below would fail.
    Deliver(99);
    ASSERT_EQ(data->EnableStreaming(), 0);
    EXPECT_EQ(data->launches, 2);
    Deliver(7);
    ASSERT_TRUE(sink.WaitFor(before + 1));
    // The stop waits for the callback thread, so the exact number of calls checked next can no
    // longer change.
    ASSERT_EQ(data->DisableStreaming(), 0);
    std::lock_guard<std::mutex> guard(sink.lock);
    ASSERT_EQ(sink.counts.size(), before + 1) << "the second period delivers its own record only";
    EXPECT_DOUBLE_EQ(sink.firstSamples.back(), 7.0) << "first sample of the fresh record";
    for (size_t i = 0; i < sink.counts.size(); ++i)
        EXPECT_EQ(sink.counts[i], 1) << i;
    EXPECT_EQ(sink.names.front(), "101!CH1");
}

TEST_F(CallbackTest, DisableWaitsForASleepingSink)
{
    std::atomic<bool> inside{false}, finished{false};
    sink.During([&] {
        inside = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        finished = true;
    });
    ASSERT_EQ(data->RegisterStreamingCallback(&sink, ""), 0);
    ASSERT_EQ(data->EnableStreaming(), 0);
    Deliver(1);
    ASSERT_TRUE(sink.WaitFor(1));
    // WaitFor returns before the step is sure to have started; this makes certain that the stop
    // below meets a sink that is in the middle of its sleep.
    while (!inside)
        std::this_thread::yield();
    ASSERT_EQ(data->DisableStreaming(), 0);
    EXPECT_TRUE(finished.load()) << "the stop returned before the sink";
}

// The caller of the stop holds a lock the sink needs (an object lock of the layer above): the
// join hook lets it go while it waits, so neither waits for the other.
TEST_F(CallbackTest, TheJoinHookReleasesTheCallersLockWhileTheStopWaits)
{
    // Its timed lock is one the thread sanitizer sees (std::timed_mutex's is not).
    platform::SharedTimedMutex objectLock;
    std::atomic<bool> sinkGotLock{false};
    sink.During([&] {
        // Bounded, so that a stop that kept the lock fails the test instead of hanging it.
        if (objectLock.try_lock_for(std::chrono::seconds(20))) {
            sinkGotLock = true;
            objectLock.unlock();
        }
    });
    // Runs on the thread that calls DisableStreaming. The unlock must precede the join, or the
    // sink could not get the lock while the join waits for it. The mutex is locked again before
    // returning because `held` is not told of the unlock and will release the mutex at the end of
    // the test.
    data->joinCallbackThread = [&](boost::thread& thread) {
        objectLock.unlock();
        thread.join();
        objectLock.lock();
    };
    ASSERT_EQ(data->RegisterStreamingCallback(&sink, ""), 0);
    // Taken before the record is delivered, so that the sink finds the lock held and has to wait
    // until the stop lets it go.
    std::unique_lock<platform::SharedTimedMutex> held(objectLock);
    ASSERT_EQ(data->EnableStreaming(), 0);
    Deliver(1);
    ASSERT_TRUE(sink.WaitFor(1));
    ASSERT_EQ(data->DisableStreaming(), 0);
    EXPECT_TRUE(held.owns_lock());
    EXPECT_TRUE(sinkGotLock.load());
}

TEST_F(CallbackTest, ASinkThatStopsStreamingFromInsideInvokeReturnsAndTheDriverGoesOn)
{
    for (const char* stop : {"DisableStreaming", "Reset"}) {
        SCOPED_TRACE(stop);
        const bool reset = std::string(stop) == "Reset";
        std::atomic<int32_t> result{-1};
        // The step stays installed for the later period too. This flag lets that period's call
        // return at once; without it the second record would stop streaming again.
        std::atomic<bool> fired{false};
        sink.During([&] {
            if (fired.exchange(true))
                return;
            if (reset) {
                // The utility's Reset stops streaming and empties the registry.
                data->StopStreaming();
                data->ResetStreamingState();
                result = 0;
            } else {
                result = data->DisableStreaming();
            }
        });
        // The first pass stops with DisableStreaming, which leaves the registration in place, so
        // the second pass must not register again or it would be refused.
        if (data->dsaCallbacks.empty()) {
            ASSERT_EQ(data->RegisterStreamingCallback(&sink, ""), 0);
        }
        ASSERT_EQ(data->EnableStreaming(), 0);
        const size_t before = sink.Calls();
        Deliver(1);
        ASSERT_TRUE(sink.WaitFor(before + 1));
        // The call was recorded before the stop inside it ran, so the result is polled. It starts
        // at -1, which tells a stop that has not finished from one that returned 0.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (result.load() == -1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(result.load(), 0);
        EXPECT_FALSE(data->streamingEnabled.load());
        EXPECT_EQ(data->dsaCallbacks.empty(), reset);

        if (reset) {
            ASSERT_EQ(data->RegisterStreamingCallback(&sink, ""), 0) << "registered again after the reset";
        }
        ASSERT_EQ(data->EnableStreaming(), 0);
        Deliver(2);
        ASSERT_TRUE(sink.WaitFor(before + 2)) << "a further period delivers";
        ASSERT_EQ(data->DisableStreaming(), 0);
    }
}

// A sink that stops streaming from inside its call and goes on reading its arguments while the
// client starts the next period: the next period's thread must not write into them.
TEST_F(CallbackTest, AStopFromInsideInvokeLeavesTheCallsArgumentsToIt)
{
    // Makes two calls overlap. The first stops streaming, signals the test, and stays inside
    // Invoke until the second, on the next period's thread, has set `next`; only then does it
    // compare its argument with the copy it took at the start.
    class StoppingSink : public LibDsaStreamingCallback {
    public:
        void Invoke(int32_t, const std::string&, const std::vector<double>& data, const std::vector<double>&,
                    const std::vector<double>&, const std::string&) override
        {
            if (++calls == 2) {
                next.set_value();
                return;
            }
            // Later calls leave here without touching the promises, since setting one a second
            // time would throw.
            if (calls != 1)
                return;
            // Copied before the stop, because from then on the test may start the period whose
            // thread must leave `data` alone.
            const std::vector<double> before = data;
            stopResult = owner->DisableStreaming();
            stopped.set_value();
            nextSeen = next.get_future().wait_for(std::chrono::seconds(20)) == std::future_status::ready;
            unchanged = data == before;
            finished.set_value();
        }
        ImpDsaStreamingData* owner = nullptr;
        std::atomic<int> calls{0};
        std::promise<void> stopped, next, finished;
        std::atomic<int32_t> stopResult{-1};
        // Plain bools suffice: both are written before `finished` is set and read after its future
        // is ready, which orders the two threads.
        bool nextSeen = false;
        bool unchanged = false;
    } stopping;
    stopping.owner = data;
    ASSERT_EQ(data->RegisterStreamingCallback(&stopping, ""), 0);
    ASSERT_EQ(data->EnableStreaming(), 0);
    Deliver(1);
    ASSERT_EQ(stopping.stopped.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(stopping.stopResult.load(), 0);
    ASSERT_EQ(data->EnableStreaming(), 0);
    Deliver(2);
    // Longer than the sink's own 20 second wait, so if the second call does not come, the sink
    // gives up first and the test reports that instead of a bare timeout.
    ASSERT_EQ(stopping.finished.get_future().wait_for(std::chrono::seconds(45)), std::future_status::ready);
    EXPECT_TRUE(stopping.nextSeen) << "the next period delivers while the first call runs";
    EXPECT_TRUE(stopping.unchanged);
    ASSERT_EQ(data->DisableStreaming(), 0);
    ASSERT_EQ(data->UnregisterStreamingCallback(&stopping), 0);
}

// Each row ends the thread in a different way and then reads the error it left in the store. An
// exception with a nonzero code keeps that code; one without a code, or with code 0, is queued as
// 0x80044000. The undecodable record fails before Invoke, hence its zero calls.
TEST_F(CallbackTest, AFailureOnTheThreadIsQueuedAndEndsIt)
{
    struct Row {
        const char* what;
        std::function<void()> sinkThrows; // null: the sink returns normally
        unsigned packetType;
        size_t calls;
        uint32_t queued;
        const char* text;
    };
    const Row rows[] = {
        {"a sink that throws", [] { throw std::runtime_error("sink failed"); }, vrtgen::kIfData, 1, 0x80044000U,
         "sink failed"},
        {"a sink out of memory", [] { throw std::bad_alloc(); }, vrtgen::kIfData, 1, 0x80044000U, "bad_alloc"},
        {"a sink raising a driver error",
         [] { throw Corvane::HalqException(static_cast<int32_t>(0x80044015U), "calibration gone"); }, vrtgen::kIfData,
         1, 0x80044015U, "calibration gone"},
        {"a sink raising a driver error without a code", [] { throw Corvane::HalqException(0, "no code"); },
         vrtgen::kIfData, 1, 0x80044000U, "no code"},
        {"a sink raising an internal error",
         [] { throw InternalException(static_cast<int32_t>(0x8004400EU), "frame torn"); }, vrtgen::kIfData, 1,
         0x8004400EU, "frame torn"},
        {"a sink raising a pipeline error",
         [] { throw HalqStreamException(static_cast<int32_t>(0x8004400EU), "pipeline torn"); }, vrtgen::kIfData, 1,
         0x8004400EU, "pipeline torn"},
        {"a sink throwing something else", [] { throw 42; }, vrtgen::kIfData, 1, 0x80044000U, "Unknown exception"},
        {"a record that cannot be decoded", nullptr, vrtgen::kIfContext, 0, 0x8004400EU, "Failed to unpack data"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Sink local;
        if (row.sinkThrows)
            local.During(row.sinkThrows);
        ASSERT_EQ(data->RegisterStreamingCallback(&local, ""), 0);
        ASSERT_EQ(data->EnableStreaming(), 0);
        Deliver(1, row.packetType);
        int64_t count = 0;
        int32_t got = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The query succeeds while the thread is alive and starts to fail once its failure is
        // known, so it serves as the signal that the thread has ended. It leaves the original
        // error in the store for popError below.
        while ((got = FailureCode([&] { data->get_NumMemoryRecords(count); })) == 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(got, code(0x80044011U));
        Deliver(2);
        EXPECT_EQ(CallbackClient().size(), 0U) << "an ended thread's queue fills no more";
        EXPECT_EQ(local.Calls(), row.calls);
        int32_t queued = 0;
        std::string text;
        root.errorStore.popError(queued, text);
        EXPECT_EQ(queued, code(row.queued));
        EXPECT_NE(text.find(row.text), std::string::npos) << text;
        // The thread ended itself, but streaming still has to be switched off before the callback
        // can be unregistered, and `local` must leave the registry before it goes out of scope.
        ASSERT_EQ(data->DisableStreaming(), 0);
        ASSERT_EQ(data->UnregisterStreamingCallback(&local), 0);
    }
}

TEST_F(CallbackTest, AThreadThatCannotBeCreatedRollsTheStartBack)
{
    ASSERT_EQ(data->RegisterStreamingCallback(&sink, ""), 0);
    // The flag is left on for a single start. The checks that follow want the state of an object
    // that was not started, and the second start shows that the registration survived the failure.
    data->failLaunch = true;
    std::string text;
    EXPECT_EQ(FailureCode([&] { data->EnableStreaming(); }, &text), code(0x80044000U));
    EXPECT_NE(text.find("no more threads"), std::string::npos) << text;
    EXPECT_FALSE(data->streamingEnabled.load());
    EXPECT_FALSE(data->callbacksActive);
    EXPECT_TRUE(data->callbackThreads.empty());
    EXPECT_FALSE(CallbackClient().isOpen());
    data->failLaunch = false;
    ASSERT_EQ(data->EnableStreaming(), 0);
    Deliver(1);
    EXPECT_TRUE(sink.WaitFor(1));
    ASSERT_EQ(data->DisableStreaming(), 0);
}

TEST_F(CallbackTest, DestroyingTheObjectWhileASinkRunsJoinsTheThreadFirst)
{
    std::atomic<bool> finished{false};
    sink.During([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        finished = true;
    });
    ASSERT_EQ(data->RegisterStreamingCallback(&sink, ""), 0);
    ASSERT_EQ(data->EnableStreaming(), 0);
    Deliver(1);
    ASSERT_TRUE(sink.WaitFor(1));
    delete root.streamingData;
    // Leaves the root without a pointer to the deleted object, so its own teardown has nothing
    // there to touch or delete again.
    root.streamingData = nullptr;
    EXPECT_TRUE(finished.load());
}

// Both operations log the callback's address as a stream writes a pointer, a refused call too;
// the channel list is not logged (the refusal's error line quotes it).
TEST_F(CallbackTest, BothOperationsTraceTheCallbacksAddress)
{
    halqtest::TempFile log("callback_trace");
    root.functionLogger.openFile(log.path(), "w");
    // Refused for its channel list but logged all the same, which together with the successful
    // registration below gives the two expected lines; the single unregister gives one.
    EXPECT_NE(FailureCode([&] { data->RegisterStreamingCallback(&sink, "101!CH7"); }), 0);
    ASSERT_EQ(data->RegisterStreamingCallback(&sink, ""), 0);
    ASSERT_EQ(data->UnregisterStreamingCallback(&sink), 0);
    root.functionLogger.close();
    std::ostringstream address;
    // Converted to the interface first, because that is the pointer the driver receives; the
    // address of a base part need not equal that of the whole object.
    address << static_cast<const void*>(static_cast<LibDsaStreamingCallback*>(&sink));
    const std::string text = log.read();
    const struct {
        const char* traceName;
        size_t lines;
    } rows[] = {{"ImpDsaStreamingData::RegisterStreamingCallback", 2},
                {"ImpDsaStreamingData::UnregisterStreamingCallback", 1}};
    for (const auto& row : rows) {
        size_t found = 0;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            if (line.find(row.traceName) != std::string::npos && line.find("Function call:") != std::string::npos) {
                ++found;
                EXPECT_NE(line.find("&callback = " + address.str()), std::string::npos) << line;
                EXPECT_EQ(line.find("101!CH7"), std::string::npos) << line;
            }
        EXPECT_EQ(found, row.lines) << row.traceName << "\n" << text;
    }
}

TEST(CallbackLogger, ThePointerArgumentFollowsTheOthersAfterACommaAndBlank)
{
    halqtest::TempFile log("pointer_argument");
    FunctionLogger logger;
    logger.openFile(log.path(), "w");
    int target = 0;
    std::ostringstream expected;
    expected << static_cast<const void*>(&target);
    // Arguments are gathered one at a time and written by logCall in the order they were added, so
    // the integer has to come first for the expected text to match.
    logger.addIntArgument("n", 1);
    logger.addPointerArgument("&callback", &target);
    logger.logCall("X::Y");
    logger.close();
    EXPECT_NE(log.read().find("n = 1, &callback = " + expected.str()), std::string::npos) << log.read();
}

} // namespace
