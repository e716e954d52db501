// A registered streaming callback against the simulator: the continuous stream of a measurement
// reaches it one whole record per call, and memory reads take nothing while it is served.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/channels/ImpDsaChannel.h"
#include "dsa/channels/ImpDsaChannels.h"
#include "dsa/measurement/ImpDsaMeasurement.h"
#include "dsa/sampling/ImpDsaMeasurementSampling.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/tests/SessionFixture.h"
#include "testsupport/SimFixture.h"
#include "transport/HalqException.h"

using halqtest::SimFixture;
using halqtest::SimResource;

namespace {

// Samples per record and channel; the sample count expected of each callback call is derived from
// it.
constexpr int64_t kRecordSize = 256;
// Serves both as the records per trigger and as the number of callback calls the test waits for,
// since each call should carry one record.
constexpr int32_t kRecords = 8;

// What one callback call delivered, with the data vectors reduced to their sizes; sample values
// are not checked.
struct Call {
    int32_t numRecords;
    std::string channels;
    size_t samples;
    size_t seconds;
};

class RecordingSink : public LibDsaStreamingCallback {
public:
    // Copies what the test needs before returning, so nothing refers to the caller's vectors
    // afterwards. The last two arguments are ignored.
    void Invoke(int32_t numRecords, const std::string& channels, const std::vector<double>& data,
                const std::vector<double>& timestampSeconds, const std::vector<double>&, const std::string&) override
    {
        {
            // The inner scope releases the lock before the notify, so a woken waiter need not
            // block on it again.
            std::lock_guard<std::mutex> guard(lock);
            calls.push_back({numRecords, channels, data.size(), timestampSeconds.size()});
        }
        changed.notify_all();
    }
    // True once at least `n` calls are recorded, at once if they already are; false if 30 seconds
    // pass first.
    bool WaitFor(size_t n)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), [&] { return calls.size() >= n; });
    }

    std::mutex lock;
    std::condition_variable changed;
    std::vector<Call> calls;
};

TEST(StreamingCallbacksE2e, AMeasurementStreamReachesTheCallbackOneRecordPerCall)
{
    SimFixture sim{SimFixture::Layout::OneDigitizer};
    halqsim::Measurement& m = sim->dataPort(0, "slot1_1").measurement();
    // Changing a copy of the current settings keeps the other fields as they were.
    halqsim::MeasurementSettings settings = m.settings();
    settings.speedUp = 20;
    settings.settleTime = std::chrono::microseconds(1000);
    m.setSettings(settings);

    // Before the session: a failed assertion leaves the thread to the session's destructor.
    RecordingSink sink;
    ImpDsa session;
    try {
        ASSERT_EQ(session.Initialize(SimResource(sim), false, false, "Cache=false"), 0);
        LibDsaMeasurementSampling& sampling = *session.measurement->sampling;
        ASSERT_EQ(sampling.SampleRate.put(25600.0), 0);
        ASSERT_EQ(sampling.RecordSize.put(kRecordSize), 0);
        // Switching off a channel in the middle leaves CH1, CH2 and CH4, so the expected name list
        // has a gap.
        ASSERT_EQ(session.channels->Item.get("101!CH3")->Enabled.put(false), 0);
        ASSERT_EQ(session.measurement->put_NumRecordsPerTrigger(kRecords), 0);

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
        // `actual` started at -1, so a 0 here was written by MemoryRead.
        EXPECT_EQ(actual, 0);

        ASSERT_EQ(session.measurement->Abort(), 0);
        ASSERT_EQ(streaming.DisableStreaming(), 0);
        ASSERT_EQ(streaming.UnregisterStreamingCallback(&sink), 0);
    } catch (const Corvane::HalqException& e) {
        FAIL() << "driver error 0x" << std::hex << static_cast<uint32_t>(e.code) << ": " << e.message;
    }

    // Declared after the session, this guard is released before the session's destructor runs.
    std::lock_guard<std::mutex> guard(sink.lock);
    // A lower bound only: more records can arrive between the wait and the Abort.
    ASSERT_GE(sink.calls.size(), static_cast<size_t>(kRecords));
    for (size_t i = 0; i < sink.calls.size(); ++i) {
        const Call& call = sink.calls[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(call.numRecords, 1);
        EXPECT_EQ(call.channels, "101!CH1,101!CH2,101!CH4");
        // Three enabled channels of 256 samples each arrive in one vector, 768 in all.
        EXPECT_EQ(call.samples, static_cast<size_t>(3 * kRecordSize));
        // One timestamp per channel, not per sample.
        EXPECT_EQ(call.seconds, 3U);
    }
}

} // namespace
