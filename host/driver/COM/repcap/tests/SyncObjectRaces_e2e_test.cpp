// Calls on the source, event and alarm objects racing Reset and Close of their driver on another
// thread: an LXI member's nested entry may find the object detached under it, a two-request body
// may be between its requests. Each call must end with its own result or a refusal, never a crash
// (run under the sanitizers too).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "COM/repcap/tests/RepCapTestSupport.h"

namespace {

using platform::com::ComPtr;
using repcaptest::Session;
using repcaptest::Text;

// The refusal expected from every call once the driver is closed. The worker loop also accepts it
// while Reset and Close are running.
constexpr HRESULT kNotInitialized = halqdsatest::kNotConnected;
using halqdsatest::kUnknownName;
using halqdsatest::kUnknownPhysical;

template <class I>
ComPtr<I> As(const ComPtr<IUnknown>& object)
{
    ComPtr<I> typed;
    // The result is dropped here. COM has a failed QueryInterface hand back null, so the
    // ASSERT_TRUE in each test is what catches an object without the interface.
    object->QueryInterface(I::kIid, typed.putVoid());
    return typed;
}

TEST(SyncObjectRaces, NestedAndTwoRequestCallsRacingResetAndCloseEndWithTheirResultOrARefusal)
{
    Session session(halqtest::SimFixture::Layout::OneDigitizer);
    ASSERT_EQ(session.initialized(), S_OK);
    HalqDsa* driver = session.driver();
    const ComPtr<IIviLxiSyncArmSource> arm = As<IIviLxiSyncArmSource>(session.Get<IUnknown>("HalqDsaArmSource"));
    const ComPtr<IIviLxiSyncTriggerSource> trigger =
        As<IIviLxiSyncTriggerSource>(session.Get<IUnknown>("HalqDsaTriggerSource"));
    const ComPtr<IIviLxiSyncEvent> event = As<IIviLxiSyncEvent>(session.Get<IUnknown>("HalqDsaEvent"));
    const ComPtr<IIviLxiSyncTriggerAlarm> alarm =
        As<IIviLxiSyncTriggerAlarm>(session.Get<IUnknown>("HalqDsaTriggerAlarm"));
    ASSERT_TRUE(arm && trigger && event && alarm);
    // Outputs land in locals of each lambda, so several threads can run the same entry at once and
    // share only the COM objects. The loop after Close runs the same table again.
    const std::function<HRESULT()> calls[] = {
        [&] { LONG v = 0; return arm->get_Detection(&v); },
        [&] { return arm->Configure(VARIANT_FALSE, 1); },
        [&] { return trigger->Configure(0.0, 0); },
        [&] { double v = 0; return trigger->get_Delay(&v); },
        [&] { return event->put_Slope(0); },
        [&] { LONG v = 0; return event->get_DriveMode(&v); },
        [&] { return alarm->Configure(0.0, 0.0, 0.0, 1); },
    };

    std::atomic<bool> stop{false};
    std::atomic<int> made{0};
    std::mutex unexpectedLock;
    // The workers insert under unexpectedLock. The test thread reads the set without the lock,
    // which is sound only because it joins them first.
    std::set<HRESULT> unexpected;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            halqdsatest::ScopedComInit com;
            // Starting at t staggers the threads: thread 0 begins with calls[0] and thread 2 with
            // calls[2]. With seven entries, i = 7 wraps round to calls[0].
            for (std::size_t i = t; !stop.load(); ++i) {
                const HRESULT result = calls[i % std::size(calls)]();
                // Refused calls count too, so progress still advances after Close.
                ++made;
                // The two unknown-name errors pass as refusals only while the race is on. The loop
                // after the join is stricter and takes kNotInitialized alone.
                if (result != S_OK && result != kNotInitialized && result != kUnknownName &&
                    result != kUnknownPhysical) {
                    std::lock_guard lock(unexpectedLock);
                    unexpected.insert(result);
                }
            }
        });

    // Waits until the workers have finished that many further calls: with made at 137,
    // progress(20) returns once it reaches 157. After five seconds it returns anyway, so a stalled
    // worker cannot keep it waiting.
    const auto progress = [&](int more) {
        const int before = made.load();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (made.load() < before + more && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    };
    for (int round = 0; round < 3; ++round) {
        progress(20);
        // EXPECT rather than ASSERT while the workers run: an early return would destroy joinable
        // threads, and that ends the process through std::terminate.
        EXPECT_EQ(halqdsatest::RunBody(driver, IID_IIviDriverUtility, "IIviDriverUtility", "Reset",
                                       [&] { return driver->IIviDriverUtility_Reset(); }),
                  S_OK);
    }
    progress(20);
    EXPECT_EQ(session.Close(), S_OK);
    progress(20);
    stop = true;
    for (std::thread& thread : threads)
        thread.join();

    // The streamed text is evaluated only when the check fails, so begin() is not dereferenced on
    // an empty set. The set is ordered by value, so the result shown is the smallest one, not the
    // earliest.
    EXPECT_TRUE(unexpected.empty()) << "first unexpected result: 0x" << std::hex << *unexpected.begin();
    for (std::size_t i = 0; i < std::size(calls); ++i)
        EXPECT_EQ(calls[i](), kNotInitialized) << "call " << i;
}

// Close waits for a trigger alarm's Configure held between its read and its write: the call ends
// with its own result, its write made, and the object refuses afterwards.
TEST(SyncObjectRaces, ACloseWaitsForATriggerAlarmConfigureBetweenItsTwoRequests)
{
    Session session(halqtest::SimFixture::Layout::OneDigitizer, "Cache=false");
    ASSERT_EQ(session.initialized(), S_OK);
    const ComPtr<IIviLxiSyncTriggerAlarm> alarm =
        As<IIviLxiSyncTriggerAlarm>(session.Get<IUnknown>("HalqDsaTriggerAlarm"));
    ASSERT_TRUE(alarm);
    // This call serves two ends: its logged PUT reveals the card and path to delay, and it sets
    // the true value that Configure, which has no enabled argument, must read and write back.
    ASSERT_EQ(alarm->put_Enabled(VARIANT_TRUE), S_OK);
    std::string enabledPath, card;
    for (const halqsim::LoggedRequest& request : session.sim()->requests())
        if (request.method == "PUT" && request.path.ends_with("/enabled")) {
            enabledPath = request.path;
            card = request.card;
        }
    ASSERT_FALSE(enabledPath.empty());
    // Drops the 7 characters of "enabled" and appends "configure", so a path ending in /enabled
    // becomes one ending in /configure.
    const std::string configurePath = enabledPath.substr(0, enabledPath.size() - 7) + "configure";
    // Holds back a single GET of the enabled state by 400 ms, which opens the gap between
    // Configure's two requests in which Close is called.
    halqsim::Fault delay;
    delay.card = card;
    delay.path = enabledPath;
    delay.method = "GET";
    delay.delay = std::chrono::milliseconds(400);
    delay.count = 1;
    session.sim()->addFault(0, delay);
    // With the log emptied, a GET found by the polling below cannot be one from the setup.
    session.sim()->clearRequests();

    HRESULT held = E_FAIL;
    std::thread caller([&] {
        halqdsatest::ScopedComInit com;
        held = alarm->Configure(5.0, 0.0, 1.0, 2);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool arrived = false;
    // Close must not start before the delayed GET shows up in the log. Otherwise it could win the
    // race, and Configure would be refused instead of held.
    while (!arrived && std::chrono::steady_clock::now() < deadline) {
        for (const halqsim::LoggedRequest& request : session.sim()->requests())
            arrived = arrived || (request.method == "GET" && request.path == enabledPath);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(arrived);
    EXPECT_EQ(session.Close(), S_OK);
    caller.join();
    EXPECT_EQ(held, S_OK);
    bool written = false;
    // A PUT carrying enabled as true proves that the value read before Close went into the write.
    for (const halqsim::LoggedRequest& request : session.sim()->requests())
        written = written || (request.method == "PUT" && request.path == configurePath &&
                              request.value.at("enabled") == zure::Object(true));
    EXPECT_TRUE(written);
    EXPECT_EQ(alarm->Configure(5.0, 0.0, 1.0, 2), kNotInitialized);
}

} // namespace
