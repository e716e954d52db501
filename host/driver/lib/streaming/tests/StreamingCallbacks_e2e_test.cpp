// A registered streaming callback against the simulator: the continuous stream of a measurement
// reaches it one whole record per call, memory reads take nothing while it is served, and a sink
// that resets the session from inside its call gets the reset done and the session goes on.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/channels/ImpDsaChannel.h"
#include "dsa/channels/ImpDsaChannels.h"
#include "dsa/measurement/ImpDsaMeasurement.h"
#include "dsa/sampling/ImpDsaMeasurementSampling.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/session/ImpDsaUtility.h"
#include "dsa/tests/SessionFixture.h"
#include "testsupport/SimFixture.h"
#include "transport/HalqException.h"

using halqtest::PutsSince;
using halqtest::SimFixture;
using halqtest::SimResource;

namespace {

constexpr int64_t kRecordSize = 256;
constexpr int32_t kRecords = 8;

struct Call {
    int32_t numRecords;
    std::string channels;
    size_t samples;
    size_t seconds;
};

// Records every call; `onFirstCall`, when set, runs inside the first call.
class RecordingSink : public LibDsaStreamingCallback {
public:
    void Invoke(int32_t numRecords, const std::string& channels, const std::vector<double>& data,
                const std::vector<double>& timestampSeconds, const std::vector<double>&, const std::string&) override
    {
        bool first = false;
        {
            std::lock_guard<std::mutex> guard(lock);
            first = calls.empty();
            calls.push_back({numRecords, channels, data.size(), timestampSeconds.size()});
        }
        changed.notify_all();
        if (first && onFirstCall)
            onFirstCall();
    }
    size_t Calls()
    {
        std::lock_guard<std::mutex> guard(lock);
        return calls.size();
    }
    bool WaitFor(size_t n)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), [&] { return calls.size() >= n; });
    }

    std::function<void()> onFirstCall;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Call> calls;
};

// Records of kRecordSize samples on channels 1, 2 and 4.
void ConfigureRecords(ImpDsa& session)
{
    LibDsaMeasurementSampling& sampling = *session.measurement->sampling;
    ASSERT_EQ(sampling.SampleRate.put(25600.0), 0);
    ASSERT_EQ(sampling.RecordSize.put(kRecordSize), 0);
    ASSERT_EQ(session.channels->Item.get("101!CH3")->Enabled.put(false), 0);
    ASSERT_EQ(session.measurement->put_NumRecordsPerTrigger(kRecords), 0);
}

TEST(StreamingCallbacksE2e, AMeasurementStreamReachesTheCallbackOneRecordPerCall)
{
    SimFixture sim{SimFixture::Layout::OneDigitizer};
    sim.speedUpMeasurement({"slot1_1"});

    // Before the session: a failed assertion leaves the thread to the session's destructor.
    RecordingSink sink;
    ImpDsa session;
    try {
        ASSERT_EQ(session.Initialize(SimResource(sim), false, false, "Cache=false"), 0);
        ConfigureRecords(session);

        LibDsaStreamingData& streaming = *session.streamingData;
        ASSERT_EQ(streaming.RegisterStreamingCallback(&sink, ""), 0);
        ASSERT_EQ(streaming.EnableStreaming(), 0);
        ASSERT_EQ(session.measurement->Initiate(), 0);
        ASSERT_TRUE(sink.WaitFor(kRecords));

        // With a callback served and no memory channel list, memory gets nothing.
        int32_t actual = -1;
        std::string names, context;
        std::vector<double> samples, seconds, fractions;
        ASSERT_EQ(streaming.MemoryRead(-1, actual, names, samples, seconds, fractions, context), 0);
        EXPECT_EQ(actual, 0);

        ASSERT_EQ(session.measurement->Abort(), 0);
        ASSERT_EQ(streaming.DisableStreaming(), 0);
        ASSERT_EQ(streaming.UnregisterStreamingCallback(&sink), 0);
    } catch (const Corvane::HalqException& e) {
        FAIL() << "driver error 0x" << std::hex << static_cast<uint32_t>(e.code) << ": " << e.message;
    }

    std::lock_guard<std::mutex> guard(sink.lock);
    ASSERT_GE(sink.calls.size(), static_cast<size_t>(kRecords));
    for (size_t i = 0; i < sink.calls.size(); ++i) {
        const Call& call = sink.calls[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(call.numRecords, 1);
        EXPECT_EQ(call.channels, "101!CH1,101!CH2,101!CH4");
        EXPECT_EQ(call.samples, static_cast<size_t>(3 * kRecordSize));
        EXPECT_EQ(call.seconds, 3U);
    }
}

// The sink runs the utility's whole Reset on the callback thread: the reset stops streaming (its
// own thread is let go, not joined), resets the module and empties the registry, and returns; the
// session then streams to a new registration.
TEST(StreamingCallbacksE2e, ASinkThatResetsTheSessionFromInsideInvokeReturnsAndStreamingGoesOn)
{
    SimFixture sim{SimFixture::Layout::OneDigitizer};
    sim.speedUpMeasurement({"slot1_1"});

    RecordingSink sink;
    std::promise<int32_t> resetResult;
    ImpDsa session;
    sink.onFirstCall = [&] {
        int32_t result = 0;
        try {
            result = session.utility->Reset();
        } catch (const Corvane::HalqException& e) {
            result = e.code;
        }
        resetResult.set_value(result);
    };
    halqtest::Guarded([&] {
        ASSERT_EQ(session.Initialize(SimResource(sim), false, false, "Cache=false"), 0);
        ConfigureRecords(session);
        ImpDsaStreamingData& streaming = *session.streamingData;
        ASSERT_EQ(streaming.RegisterStreamingCallback(&sink, ""), 0);
        ASSERT_EQ(streaming.EnableStreaming(), 0);
        const size_t from = sim->requests().size();
        ASSERT_EQ(session.measurement->Initiate(), 0);

        std::future<int32_t> reset = resetResult.get_future();
        ASSERT_EQ(reset.wait_for(std::chrono::seconds(30)), std::future_status::ready)
            << "the Reset called from inside Invoke does not return";
        EXPECT_EQ(reset.get(), 0);
        EXPECT_FALSE(streaming.streamingEnabled.load());
        EXPECT_TRUE(streaming.callbackThreads.empty());
        EXPECT_EQ(PutsSince(sim, from, "common/reset"), std::vector<std::string>{"slot1_1/common/reset"});

        // The registry was emptied (a second registration would be refused): the sink registers
        // again and a new period reaches it.
        sink.onFirstCall = nullptr;
        ASSERT_EQ(streaming.RegisterStreamingCallback(&sink, ""), 0);
        ConfigureRecords(session);
        ASSERT_EQ(streaming.EnableStreaming(), 0);
        const size_t before = sink.Calls();
        ASSERT_EQ(session.measurement->Initiate(), 0);
        ASSERT_TRUE(sink.WaitFor(before + kRecords)) << "no records after the reset";
        ASSERT_EQ(session.measurement->Abort(), 0);
        ASSERT_EQ(streaming.DisableStreaming(), 0);
        ASSERT_EQ(streaming.UnregisterStreamingCallback(&sink), 0);
    });

    std::lock_guard<std::mutex> guard(sink.lock);
    for (size_t i = 0; i < sink.calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sink.calls[i].numRecords, 1);
        EXPECT_EQ(sink.calls[i].channels, "101!CH1,101!CH2,101!CH4");
    }
}

// The root deleted while streaming, with a sink inside its call that goes on reading the
// measurement: the deletion waits for the call to return before any capability goes, so the sink
// never reads a freed object (this case runs under the address sanitizer).
TEST(StreamingCallbacksE2e, DeletingTheRootWaitsForASinkThatReadsTheMeasurement)
{
    SimFixture sim{SimFixture::Layout::OneDigitizer};
    sim.speedUpMeasurement({"slot1_1"});

    auto session = std::make_unique<ImpDsa>();
    LibDsaMeasurement* measurement = session->measurement;
    std::promise<void> inside;
    std::atomic<bool> deleting{false};
    std::atomic<int> readsWhileDeleting{0};
    std::atomic<bool> sinkReturned{false};
    RecordingSink sink;
    sink.onFirstCall = [&] {
        inside.set_value();
        const auto start = std::chrono::steady_clock::now();
        while (!deleting.load() && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Long enough for an unguarded teardown to have freed every capability meanwhile.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
        while (std::chrono::steady_clock::now() < until) {
            int64_t perTrigger = 0;
            try {
                measurement->get_NumRecordsPerTrigger(perTrigger);
            } catch (const Corvane::HalqException&) {
                // Refused or failed reads are fine; a freed object is not.
            }
            ++readsWhileDeleting;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        sinkReturned = true;
    };
    halqtest::Guarded([&] {
        ASSERT_EQ(session->Initialize(SimResource(sim), false, false, "Cache=false"), 0);
        ConfigureRecords(*session);
        ASSERT_EQ(session->streamingData->RegisterStreamingCallback(&sink, ""), 0);
        ASSERT_EQ(session->streamingData->EnableStreaming(), 0);
        ASSERT_EQ(session->measurement->Initiate(), 0);
    });
    std::future<void> called = inside.get_future();
    ASSERT_EQ(called.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "no record reached the sink";

    deleting = true;
    session.reset();
    EXPECT_TRUE(sinkReturned.load()) << "the root went before the sink's call returned";
    EXPECT_GT(readsWhileDeleting.load(), 0);
}

} // namespace
