// A client's streaming sink that calls a repeated-capability object, or a driver step that changes
// the model's lists, from its delivery while Close, Reset or ResetWithDefaults run on another
// thread. Those steps hold the model items exclusively and wait inside for the callback thread, so
// the sink's call must not wait for the items: it ends at once, with its result or message 21, and
// the step completes.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "COM/repcap/tests/RepCapTestSupport.h"
#include "COM/tests/ErrorInfoReader.h"
#include "COM/tests/StackStreamingSink.h"
#include "dsa/channels/ImpDsaChannel.h"

namespace {

using halqdsatest::RunBody;
using platform::com::ComPtr;
using repcaptest::Text;

// Far below the 60 s a body would wait for the model items.
constexpr auto kDeadline = std::chrono::seconds(20);
constexpr HRESULT kInProgress = static_cast<HRESULT>(0x80047057U); // message 21

// A free-threaded sink that runs `during` inside its first delivery.
class CallingSink final : public StackStreamingSink {
public:
    HRESULT StreamingCallback(LONG, BSTR, SAFEARRAY**, SAFEARRAY**, SAFEARRAY**, BSTR) override
    {
        if (!once.exchange(true) && during)
            during();
        return S_OK;
    }
    std::atomic<bool> once{false};
    std::function<void()> during;
};

class CallbackRaces : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(d);
        sim.speedUpMeasurement({"slot1_1"});
        ASSERT_EQ(halqdsatest::Initialize(d.object, halqdsatest::Resource(sim), "Cache=false"), S_OK)
            << TakeErrorInfo().description;
        // One record of 1,024 samples on channel 1 alone.
        ImpDsa& root = *d->root();
        LibDsaMeasurementSampling& sampling = *root.measurement->sampling;
        ASSERT_EQ(sampling.SampleRate.put(25600.0), 0);
        ASSERT_EQ(sampling.RecordSize.put(1024), 0);
        for (const char* channel : {"101!CH2", "101!CH3", "101!CH4"})
            ASSERT_EQ(root.channels->Item.get(channel)->Enabled.put(false), 0);
        ASSERT_EQ(root.measurement->put_NumRecordsPerTrigger(1), 0);
        channel = repcaptest::InterfaceOf<IHalqDsaChannel>(repcaptest::ObjectsOf(d.object, "HalqDsaChannel").at(0));
        ASSERT_TRUE(channel);
    }
    void TearDown() override
    {
        if (!d)
            return;
        Driver(IID_IHalqDsaStreamingData, "IHalqDsaStreamingData", "DisableStreaming",
               [&] { return d->IHalqDsaStreamingData_DisableStreaming(); });
        Driver(IID_IIviDriver, "IIviDriver", "Close", [&] { return d->IIviDriver_Close(); });
    }
    HRESULT Driver(REFIID iid, const char* interfaceName, const char* member, const std::function<HRESULT()>& body)
    {
        return RunBody(d.object, iid, interfaceName, member, body);
    }

    halqdsatest::ScopedComInit com;
    // Before the driver, so that they outlive whatever registration it still holds at its end.
    CallingSink sinks[4];
    halqtest::SimFixture sim{halqtest::SimFixture::Layout::OneDigitizer};
    halqdsatest::HeldHalqDsa d = halqdsatest::MakeHalqDsa();
    ComPtr<IHalqDsaChannel> channel;
};

TEST_F(CallbackRaces, ASinkCallingTheDriverOrAChannelWhileCloseOrResetWaitsForItEndsAtOnceAndTheStepCompletes)
{
    const auto reset = [](HalqDsa* driver) { return driver->IIviDriverUtility_Reset(); };
    const auto readRange = [&] {
        double range = 0;
        return channel->get_Range(&range);
    };
    // A driver step that changes the model's lists, so it wants the items exclusively too.
    const auto addGroup = [&] {
        Text name("SinkGroup");
        Text members("101!CH1");
        return Driver(IID_IHalqDsaChannels, "IHalqDsaChannels", "AddChannelGroup",
                      [&] { return d->IHalqDsaChannels_AddChannelGroup(name.value, members.value); });
    };
    const struct {
        const char* name;
        REFIID iid;
        const char* interfaceName;
        const char* member;
        std::function<HRESULT(HalqDsa*)> stop;
        std::function<HRESULT()> sinkCall;
    } rows[] = {
        {"Reset, sink reads a channel", IID_IIviDriverUtility, "IIviDriverUtility", "Reset", reset, readRange},
        {"ResetWithDefaults, sink reads a channel", IID_IIviDriverUtility, "IIviDriverUtility", "ResetWithDefaults",
         [](HalqDsa* driver) { return driver->IIviDriverUtility_ResetWithDefaults(); }, readRange},
        {"Reset, sink adds a channel group", IID_IIviDriverUtility, "IIviDriverUtility", "Reset", reset, addGroup},
        {"Close, sink reads a channel", IID_IIviDriver, "IIviDriver", "Close",
         [](HalqDsa* driver) { return driver->IIviDriver_Close(); }, readRange},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + " " + row.name);
        CallingSink& sink = sinks[i];
        std::promise<void> called;
        std::promise<void> go;
        std::shared_future<void> goSignal = go.get_future().share();
        struct Outcome {
            HRESULT result = E_FAIL;
            std::string description;
            std::chrono::steady_clock::duration took{};
        };
        std::promise<Outcome> sinkCall;
        sink.during = [&] {
            called.set_value();
            goSignal.wait();
            // Long enough for the step to hold the model items and wait for this thread.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            halqdsatest::ScopedComInit threadCom;
            Outcome outcome;
            const auto start = std::chrono::steady_clock::now();
            outcome.result = row.sinkCall();
            outcome.took = std::chrono::steady_clock::now() - start;
            if (FAILED(outcome.result))
                outcome.description = TakeErrorInfo().description;
            sinkCall.set_value(outcome);
        };
        Text empty("");
        ASSERT_EQ(Driver(IID_IHalqDsaStreamingData, "IHalqDsaStreamingData", "RegisterStreamingCallback",
                         [&] { return d->IHalqDsaStreamingData_RegisterStreamingCallback(&sink, empty.value); }),
                  S_OK)
            << TakeErrorInfo().description;
        ASSERT_EQ(Driver(IID_IHalqDsaStreamingData, "IHalqDsaStreamingData", "EnableStreaming",
                         [&] { return d->IHalqDsaStreamingData_EnableStreaming(); }),
                  S_OK)
            << TakeErrorInfo().description;
        ASSERT_EQ(Driver(IID_IHalqDsaMeasurement, "IHalqDsaMeasurement", "Initiate",
                         [&] { return d->IHalqDsaMeasurement_Initiate(); }),
                  S_OK)
            << TakeErrorInfo().description;
        ASSERT_EQ(called.get_future().wait_for(kDeadline), std::future_status::ready);

        std::future<HRESULT> stopped = std::async(std::launch::async, [&] {
            halqdsatest::ScopedComInit threadCom;
            go.set_value();
            return Driver(row.iid, row.interfaceName, row.member, [&] { return row.stop(d.object); });
        });
        std::future<Outcome> result = sinkCall.get_future();
        ASSERT_EQ(result.wait_for(kDeadline), std::future_status::ready) << "the sink's call waits for the step";
        ASSERT_EQ(stopped.wait_for(kDeadline), std::future_status::ready) << "the step waits for the sink";
        EXPECT_EQ(stopped.get(), S_OK) << TakeErrorInfo().description;
        const Outcome outcome = result.get();
        EXPECT_LT(outcome.took, std::chrono::seconds(5));
        if (outcome.result != S_OK) {
            EXPECT_EQ(outcome.result, kInProgress);
            EXPECT_EQ(outcome.description, "HalqDsa: Operation in progress.");
        }
        if (std::string(row.member) == "Close")
            break;
        // Registrations do not survive a reset; the next row registers its own sink.
        ASSERT_EQ(Driver(IID_IHalqDsaStreamingData, "IHalqDsaStreamingData", "DisableStreaming",
                         [&] { return d->IHalqDsaStreamingData_DisableStreaming(); }),
                  S_OK);
    }
}

} // namespace
