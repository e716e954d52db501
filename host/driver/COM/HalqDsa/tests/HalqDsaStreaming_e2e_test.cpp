// The driver object's streaming members against the simulator: a client sink registered through
// the object receives the records, the registrations and the Global Interface Table entries are
// kept and let go as the members say, and a sink may call the driver, or reset it, from inside its
// own call.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "COM/HalqDsa/tests/HalqDsaTestSupport.h"
#include "COM/tests/StackStreamingSink.h"
#include "dsa/channels/ImpDsaChannel.h"

namespace {

using namespace halqdsatest;

constexpr auto kDeadline = std::chrono::seconds(30);
constexpr HRESULT kAlreadyStreaming = static_cast<HRESULT>(0x80044010U);

struct Delivery {
    LONG numRecords;
    size_t samples;
    size_t seconds;
    size_t fractions;
    std::string channels;
};

// A free-threaded sink that copies what it is given; `during`, when set, runs inside every call.
class CopyingSink final : public StackStreamingSink {
public:
    void OnLastRelease() override
    {
        destroyedInCall = inCall.load();
        destroyed = true;
    }
    HRESULT StreamingCallback(LONG NumRecords, BSTR Channels, SAFEARRAY** Data, SAFEARRAY** TimestampSeconds,
                              SAFEARRAY** TimestampFractional, BSTR) override
    {
        inCall = true;
        {
            std::lock_guard<std::mutex> guard(lock);
            deliveries.push_back({NumRecords, (*Data)->rgsabound[0].cElements,
                                  (*TimestampSeconds)->rgsabound[0].cElements,
                                  (*TimestampFractional)->rgsabound[0].cElements, platform::Utf8FromBstr(Channels)});
        }
        changed.notify_all();
        if (during)
            during();
        inCall = false;
        return S_OK;
    }

    bool WaitFor(size_t n)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, kDeadline, [&] { return deliveries.size() >= n; });
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return deliveries.size();
    }

    std::atomic<bool> inCall{false};
    std::atomic<bool> destroyed{false};
    std::atomic<bool> destroyedInCall{false};
    std::function<void()> during;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Delivery> deliveries;
};

class HalqDsaStreamingE2e : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(d);
        sim.speedUpMeasurement({"slot1_1"});
        ASSERT_EQ(Initialize(d.object, Resource(sim), "Cache=false"), S_OK) << TakeErrorInfo().description;
        ConfigureRecord();
    }
    // One record of 1,024 samples on channel 1 alone.
    void ConfigureRecord()
    {
        ImpDsa& root = *d->root();
        LibDsaMeasurementSampling& sampling = *root.measurement->sampling;
        ASSERT_EQ(sampling.SampleRate.put(25600.0), 0);
        ASSERT_EQ(sampling.RecordSize.put(1024), 0);
        for (const char* channel : {"101!CH2", "101!CH3", "101!CH4"})
            ASSERT_EQ(root.channels->Item.get(channel)->Enabled.put(false), 0);
        ASSERT_EQ(root.measurement->put_NumRecordsPerTrigger(1), 0);
    }
    void TearDown() override
    {
        if (!d)
            return;
        Call("DisableStreaming", [&] { return d->IHalqDsaStreamingData_DisableStreaming(); });
        // The repeated-capability objects keep the driver alive until Close lets go of them.
        RunBody(d.object, IID_IIviDriver, "IIviDriver", "Close", [&] { return d->IIviDriver_Close(); });
    }

    template <class Body>
    HRESULT Call(const char* member, Body&& body)
    {
        return RunBody(d.object, IID_IHalqDsaStreamingData, "IHalqDsaStreamingData", member, body);
    }
    HRESULT Register(IHalqDsaStreamingCallback* sink)
    {
        BSTR empty = platform::BstrFromUtf8("");
        const HRESULT result = Call("RegisterStreamingCallback",
                                    [&] { return d->IHalqDsaStreamingData_RegisterStreamingCallback(sink, empty); });
        SysFreeString(empty);
        return result;
    }
    HRESULT Unregister(IHalqDsaStreamingCallback* sink)
    {
        return Call("UnregisterStreamingCallback", [&] { return d->IHalqDsaStreamingData_UnregisterStreamingCallback(sink); });
    }
    HRESULT Start()
    {
        HRESULT result = Call("EnableStreaming", [&] { return d->IHalqDsaStreamingData_EnableStreaming(); });
        if (SUCCEEDED(result))
            result = RunBody(d.object, IID_IHalqDsaMeasurement, "IHalqDsaMeasurement", "Initiate",
                             [&] { return d->IHalqDsaMeasurement_Initiate(); });
        return result;
    }
    HRESULT Stop() { return Call("DisableStreaming", [&] { return d->IHalqDsaStreamingData_DisableStreaming(); }); }
    HRESULT Reset()
    {
        return RunBody(d.object, IID_IIviDriverUtility, "IIviDriverUtility", "Reset",
                       [&] { return d->IIviDriverUtility_Reset(); });
    }
    HRESULT ResetWithDefaults()
    {
        return RunBody(d.object, IID_IIviDriverUtility, "IIviDriverUtility", "ResetWithDefaults",
                       [&] { return d->IIviDriverUtility_ResetWithDefaults(); });
    }
    HRESULT ReadStreamedRecords()
    {
        LONGLONG records = 0;
        return Call("get_NumStreamedRecords", [&] { return d->IHalqDsaStreamingData_get_NumStreamedRecords(&records); });
    }

    halqdsatest::ScopedComInit com;
    SimFixture sim{SimFixture::Layout::OneDigitizer};
    halqdsatest::HeldHalqDsa d = MakeHalqDsa();
};

TEST_F(HalqDsaStreamingE2e, ARecordReachesTheSinkAndUnregisteringLetsTheSinkGo)
{
    CopyingSink sink;
    ASSERT_EQ(Register(&sink), S_OK) << TakeErrorInfo().description;
    EXPECT_EQ(sink.references, 2) << "the table holds the sink";
    ASSERT_EQ(Start(), S_OK) << TakeErrorInfo().description;
    ASSERT_TRUE(sink.WaitFor(1));
    ASSERT_EQ(Stop(), S_OK);
    {
        std::lock_guard<std::mutex> guard(sink.lock);
        const Delivery& first = sink.deliveries.front();
        EXPECT_EQ(first.numRecords, 1);
        EXPECT_EQ(first.samples, 1024U);
        EXPECT_EQ(first.seconds, 1U);
        EXPECT_EQ(first.fractions, 1U);
        EXPECT_EQ(first.channels, "101!CH1");
    }
    ASSERT_EQ(Unregister(&sink), S_OK);
    EXPECT_EQ(sink.references, 1);
    EXPECT_EQ(d->adapterCount(), 0U);
    EXPECT_EQ(d->cookieCount(), 0U);
}

TEST_F(HalqDsaStreamingE2e, RegistrationRefusalsLeaveTheFirstRegistrationWorking)
{
    CopyingSink first, second, stranger;
    ASSERT_EQ(Register(&first), S_OK);

    const struct {
        const char* name;
        std::function<HRESULT()> call;
        HRESULT code;
        const char* text;
    } rows[] = {
        {"second sink", [&] { return Register(&second); }, static_cast<HRESULT>(0x80044000U),
         "Registering multiple callbacks is not currently supported"},
        {"same sink again", [&] { return Register(&first); }, static_cast<HRESULT>(0x80044000U),
         "Registering multiple callbacks is not currently supported"},
        {"unknown sink", [&] { return Unregister(&stranger); }, static_cast<HRESULT>(0x80047010U),
         "HalqDsa: Invalid value '' for method 'UnregisterStreamingCallback', parameter 'Cb'."},
        {"null sink", [&] { return Register(nullptr); }, static_cast<HRESULT>(0x80047058U),
         "HalqDsa: Null pointer passed for method 'RegisterStreamingCallback', parameter 'Cb'."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(), row.code);
        const std::string text = TakeErrorInfo().description;
        EXPECT_NE(text.find(row.text), std::string::npos) << text;
        EXPECT_EQ(d->adapterCount(), 1U);
        EXPECT_EQ(d->cookieCount(), 1U);
    }
    EXPECT_EQ(second.references, 1);
    EXPECT_EQ(stranger.references, 1);

    ASSERT_EQ(Start(), S_OK) << TakeErrorInfo().description;
    EXPECT_TRUE(first.WaitFor(1));
    // Unregistering while streaming is refused and keeps the registration.
    EXPECT_EQ(Unregister(&first), static_cast<HRESULT>(0x80044010U));
    EXPECT_EQ(d->adapterCount(), 1U);
    ASSERT_EQ(Stop(), S_OK);
    EXPECT_EQ(second.Count(), 0U);
    EXPECT_EQ(Unregister(&first), S_OK);
    EXPECT_EQ(first.references, 1);
}

TEST_F(HalqDsaStreamingE2e, ResetDropsTheRegistrationAndRevokesItsSink)
{
    CopyingSink sink;
    ASSERT_EQ(Register(&sink), S_OK);
    ASSERT_EQ(Reset(), S_OK) << TakeErrorInfo().description;
    EXPECT_EQ(d->adapterCount(), 0U);
    EXPECT_EQ(d->cookieCount(), 0U);
    EXPECT_EQ(sink.references, 1);
    EXPECT_EQ(Unregister(&sink), static_cast<HRESULT>(0x80047010U));
    // The model forgot it too: a new registration is accepted.
    EXPECT_EQ(Register(&sink), S_OK) << TakeErrorInfo().description;
    // The sink lives on this stack: nothing may hold it past the test.
    EXPECT_EQ(Unregister(&sink), S_OK);
}

TEST_F(HalqDsaStreamingE2e, ATableThatCannotBeReachedUndoesTheRegistration)
{
    CopyingSink sink;
    // A thread that never initialized COM gets no Global Interface Table.
    std::thread uninitialized([&] { EXPECT_EQ(Register(&sink), CO_E_NOTINITIALIZED); });
    uninitialized.join();
    EXPECT_EQ(d->adapterCount(), 0U);
    EXPECT_EQ(d->cookieCount(), 0U);
    EXPECT_EQ(sink.references, 1);
    // Nothing stays registered with the model.
    EXPECT_EQ(Register(&sink), S_OK) << TakeErrorInfo().description;
    EXPECT_EQ(Unregister(&sink), S_OK);
}

TEST_F(HalqDsaStreamingE2e, ASinkThatResetsTheDriverInsideItsCallOutlivesThatCall)
{
    auto* sink = new CopyingSink;
    ASSERT_EQ(Register(sink), S_OK);
    // From now on only the table holds the sink.
    sink->Release();
    std::promise<HRESULT> reset;
    std::atomic<bool> once{false};
    sink->during = [&] {
        if (!once.exchange(true)) {
            halqdsatest::ScopedComInit threadCom;
            reset.set_value(Reset());
        }
    };
    ASSERT_EQ(Start(), S_OK) << TakeErrorInfo().description;
    std::future<HRESULT> result = reset.get_future();
    ASSERT_EQ(result.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(result.get(), S_OK);
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (!sink->destroyed && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(sink->destroyed);
    EXPECT_FALSE(sink->destroyedInCall);
    EXPECT_EQ(d->adapterCount(), 0U);
    EXPECT_EQ(d->cookieCount(), 0U);
    if (sink->destroyed)
        delete sink;
}

TEST_F(HalqDsaStreamingE2e, ASinkCallingTheDriverWhileDisableStreamingWaitsGetsIn)
{
    CopyingSink sink;
    std::promise<void> called;
    std::promise<void> go;
    std::shared_future<void> goSignal = go.get_future().share();
    std::atomic<int> answered{0};
    std::atomic<bool> once{false};
    sink.during = [&] {
        if (once.exchange(true))
            return;
        called.set_value();
        goSignal.wait();
        // Long enough for the stop to hold the object's lock and wait for this thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        LONGLONG records = 0;
        if (RunBody(d.object, IID_IHalqDsaStreamingData, "IHalqDsaStreamingData", "get_NumStreamedRecords",
                    [&] { return d->IHalqDsaStreamingData_get_NumStreamedRecords(&records); }) == S_OK)
            ++answered;
    };
    ASSERT_EQ(Register(&sink), S_OK);
    ASSERT_EQ(Start(), S_OK) << TakeErrorInfo().description;
    ASSERT_EQ(called.get_future().wait_for(kDeadline), std::future_status::ready);
    std::future<HRESULT> stopped = std::async(std::launch::async, [&] {
        halqdsatest::ScopedComInit threadCom;
        go.set_value();
        return Stop();
    });
    ASSERT_EQ(stopped.wait_for(kDeadline), std::future_status::ready) << "the stop and the sink wait for each other";
    EXPECT_EQ(stopped.get(), S_OK);
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(Unregister(&sink), S_OK);
}

// While one thread stops the callback thread (the object's lock let go for the wait), the sink
// calls the driver from its delivery: a reading call gets in, and a call that drops the sink's own
// registration must leave the adapter and the sink alive until the delivery has returned.
TEST_F(HalqDsaStreamingE2e, ASinkCallingTheDriverWhileAnotherThreadStopsItGetsInAndOutlivesItsCall)
{
    const struct {
        const char* name;
        std::function<HRESULT()> stop;
        bool resets;
        bool unregisters; // the sink unregisters itself; otherwise it reads a count
    } rows[] = {
        {"Reset, sink reads", [&] { return Reset(); }, true, false},
        {"ResetWithDefaults, sink reads", [&] { return ResetWithDefaults(); }, true, false},
        {"DisableStreaming, sink unregisters", [&] { return Stop(); }, false, true},
        {"Reset, sink unregisters", [&] { return Reset(); }, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ConfigureRecord();
        auto* sink = new CopyingSink;
        std::promise<void> called;
        std::promise<void> go;
        std::shared_future<void> goSignal = go.get_future().share();
        std::promise<HRESULT> sinkCall;
        std::atomic<bool> once{false};
        sink->during = [&, sink] {
            if (once.exchange(true))
                return;
            called.set_value();
            goSignal.wait();
            // Long enough for the stop to hold the object's lock and wait for this thread.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            halqdsatest::ScopedComInit threadCom;
            if (!row.unregisters) {
                sinkCall.set_value(ReadStreamedRecords());
                return;
            }
            // Refused while streaming counts as on; the stop turns it off before it waits, and
            // the call then gets in during that wait, however late the stop began.
            HRESULT result = S_OK;
            const auto until = std::chrono::steady_clock::now() + kDeadline;
            do {
                result = Unregister(sink);
                if (result != kAlreadyStreaming)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            } while (std::chrono::steady_clock::now() < until);
            sinkCall.set_value(result);
        };
        ASSERT_EQ(Register(sink), S_OK) << TakeErrorInfo().description;
        // From now on only the table holds the sink.
        sink->Release();
        ASSERT_EQ(Start(), S_OK) << TakeErrorInfo().description;
        ASSERT_EQ(called.get_future().wait_for(kDeadline), std::future_status::ready);
        std::future<HRESULT> stopped = std::async(std::launch::async, [&] {
            halqdsatest::ScopedComInit threadCom;
            go.set_value();
            return row.stop();
        });
        ASSERT_EQ(stopped.wait_for(kDeadline), std::future_status::ready) << "the stop and the sink wait for each other";
        EXPECT_EQ(stopped.get(), S_OK) << TakeErrorInfo().description;
        std::future<HRESULT> result = sinkCall.get_future();
        ASSERT_EQ(result.wait_for(kDeadline), std::future_status::ready);
        EXPECT_EQ(result.get(), S_OK);

        // The stop joined the callback thread, so the delivery has returned: nothing holds the
        // sink any more, and it was never let go inside its own call.
        EXPECT_TRUE(sink->destroyed);
        EXPECT_FALSE(sink->destroyedInCall);
        EXPECT_EQ(d->adapterCount(), 0U);
        EXPECT_EQ(d->cookieCount(), 0U);
        if (sink->destroyed)
            delete sink;
        if (!row.resets)
            continue;
        // A reset forgot the registration in the model too.
        CopyingSink next;
        EXPECT_EQ(Register(&next), S_OK) << TakeErrorInfo().description;
        EXPECT_EQ(Unregister(&next), S_OK);
    }
}

// While DisableStreaming or Reset waits for the callback thread with the object's lock let go, a
// Close or a ResetWithDefaults from a third thread gets in and ends, and the waiting stop returns
// once the delivery has: neither frees what the other still uses.
TEST_F(HalqDsaStreamingE2e, ACloseOrResetArrivingWhileAStopWaitsForTheCallbackThreadGetsIn)
{
    // The arriving call runs `inside` within its entry, holding the object's lock.
    const auto close = [&](const std::function<void()>& inside) {
        return RunBody(d.object, IID_IIviDriver, "IIviDriver", "Close", [&] {
            inside();
            return d->IIviDriver_Close();
        });
    };
    const auto resetWithDefaults = [&](const std::function<void()>& inside) {
        return RunBody(d.object, IID_IIviDriverUtility, "IIviDriverUtility", "ResetWithDefaults", [&] {
            inside();
            return d->IIviDriverUtility_ResetWithDefaults();
        });
    };
    const struct {
        const char* name;
        std::function<HRESULT()> stop;
        std::function<HRESULT(const std::function<void()>&)> arrive;
        bool closes;
        HRESULT stopResult; // a Close that got in took the stop's session
    } rows[] = {
        {"DisableStreaming, then Close", [&] { return Stop(); }, close, true, kNotConnected},
        {"DisableStreaming, then ResetWithDefaults", [&] { return Stop(); }, resetWithDefaults, false, S_OK},
        {"Reset, then Close", [&] { return Reset(); }, close, true, S_OK},
        {"Reset, then ResetWithDefaults", [&] { return Reset(); }, resetWithDefaults, false, S_OK},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ConfigureRecord();
        auto* sink = new CopyingSink;
        std::promise<void> called;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> once{false};
        sink->during = [&] {
            if (once.exchange(true))
                return;
            called.set_value();
            released.wait_for(kDeadline);
        };
        ASSERT_EQ(Register(sink), S_OK) << TakeErrorInfo().description;
        sink->Release();
        ASSERT_EQ(Start(), S_OK) << TakeErrorInfo().description;
        ASSERT_EQ(called.get_future().wait_for(kDeadline), std::future_status::ready);

        std::function<void(boost::thread&)>& join = d->root()->streamingData->joinCallbackThread;
        const std::function<void(boost::thread&)> original = join;
        std::promise<void> joining;
        std::atomic<bool> joined{false};
        join = [&](boost::thread& thread) {
            if (!joined.exchange(true))
                joining.set_value();
            original(thread);
        };
        std::future<HRESULT> stopped = std::async(std::launch::async, [&] {
            halqdsatest::ScopedComInit threadCom;
            return row.stop();
        });
        ASSERT_EQ(joining.get_future().wait_for(kDeadline), std::future_status::ready);
        // The delivery ends once the arriving call holds the lock: the stop can go on only
        // after that call has let go of it.
        std::future<HRESULT> arrived = std::async(std::launch::async, [&] {
            halqdsatest::ScopedComInit threadCom;
            const HRESULT result = row.arrive([&] { release.set_value(); });
            TakeErrorInfo();
            return result;
        });
        const bool arrivedInTime = arrived.wait_for(kDeadline) == std::future_status::ready;
        EXPECT_TRUE(arrivedInTime) << "the arriving call and the stop waited for each other";
        EXPECT_EQ(arrived.get(), S_OK);
        ASSERT_EQ(stopped.wait_for(kDeadline), std::future_status::ready);
        EXPECT_EQ(stopped.get(), row.stopResult) << TakeErrorInfo().description;
        join = original;

        // A session again, and a reset that lets go of every registration and so of the sink.
        if (row.closes) {
            ASSERT_EQ(Initialize(d.object, Resource(sim), "Cache=false"), S_OK) << TakeErrorInfo().description;
        }
        ASSERT_EQ(Reset(), S_OK) << TakeErrorInfo().description;
        EXPECT_TRUE(sink->destroyed);
        if (sink->destroyed)
            delete sink;
    }
}

// The sink stops streaming from its own delivery and then unregisters itself: the adapter running
// that delivery is not destroyed under it.
TEST_F(HalqDsaStreamingE2e, ASinkThatStopsAndUnregistersInsideItsCallOutlivesThatCall)
{
    auto* sink = new CopyingSink;
    ASSERT_EQ(Register(sink), S_OK);
    sink->Release();
    std::promise<std::pair<HRESULT, HRESULT>> calls;
    std::atomic<bool> once{false};
    sink->during = [&, sink] {
        if (once.exchange(true))
            return;
        halqdsatest::ScopedComInit threadCom;
        const HRESULT stopped = Stop();
        calls.set_value({stopped, Unregister(sink)});
    };
    ASSERT_EQ(Start(), S_OK) << TakeErrorInfo().description;
    std::future<std::pair<HRESULT, HRESULT>> results = calls.get_future();
    ASSERT_EQ(results.wait_for(kDeadline), std::future_status::ready);
    const auto [stopped, unregistered] = results.get();
    EXPECT_EQ(stopped, S_OK);
    EXPECT_EQ(unregistered, S_OK);
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (!sink->destroyed && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(sink->destroyed);
    EXPECT_FALSE(sink->destroyedInCall);
    EXPECT_EQ(d->adapterCount(), 0U);
    EXPECT_EQ(d->cookieCount(), 0U);
    if (sink->destroyed)
        delete sink;
}

} // namespace
