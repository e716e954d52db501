// Calls on repeated-capability objects racing the driver object's steps that free or grow the
// model's lists: group Add and Remove, Reset and Close on another thread. Each call must end with
// its own result or a refusal, never a crash (run under the sanitizers too).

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
#include "dsa/channels/ImpDsaChannels.h"

namespace {

using platform::com::ComPtr;
using repcaptest::Session;
using repcaptest::Text;

// Holds scope-channel interfaces from before a change to the driver and checks what their calls
// return during and after it. The first test has three threads read the range while the main
// thread adds and removes groups, resets and closes. The second parks one read at a delayed
// simulator answer and closes meanwhile. Both end by calling the held interfaces once more, when
// the only right answer is the not-connected code.
constexpr HRESULT kNotInitialized = halqdsatest::kNotConnected;
using halqdsatest::kUnknownName;

HRESULT DriverCall(HalqDsa* driver, const char* interfaceName, const char* member, REFIID iid,
                   const std::function<HRESULT()>& call)
{
    return halqdsatest::RunBody(driver, iid, interfaceName, member, call);
}

// ObjectsOf hands back a copy of the list, and each pointer here takes its own reference. Reading
// the children takes no lock in this code, so call it before any thread changes the driver.
std::vector<ComPtr<IIviScopeChannel>> ScopeChannels(Session& session)
{
    std::vector<ComPtr<IIviScopeChannel>> all;
    for (CNode* object : repcaptest::ObjectsOf(session.driver(), "HalqDsaIviScopeChannel"))
        all.push_back(repcaptest::InterfaceOf<IIviScopeChannel>(object));
    return all;
}

TEST(RepCapRaces, GroupChangesResetAndCloseRacingChannelCallsEndEachCallWithItsResultOrARefusal)
{
    Session session(halqtest::SimFixture::Layout::DigitizerAndMultiFunction);
    ASSERT_EQ(session.initialized(), S_OK);
    HalqDsa* driver = session.driver();
    const std::vector<CNode*> first = repcaptest::ObjectsOf(driver, "HalqDsaIviScopeChannel");
    ASSERT_GE(first.size(), 2u);
    // The group's member list is one text with a comma between the two physical names.
    const std::string members = repcaptest::PhysicalName(first[0]) + "," + repcaptest::PhysicalName(first[1]);

    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    std::mutex unexpectedLock;
    // Keeps each distinct code once. The threads insert under unexpectedLock; the main thread
    // reads it without the lock only after joining them.
    std::set<HRESULT> unexpected;
    // The objects' list belongs to the driver object's lock; the callers take their objects once,
    // the group ones included, and keep calling them while the driver changes underneath.
    std::vector<ComPtr<IIviScopeChannel>> held;
    Text group("RaceGroup");
    Text list(members.c_str());
    // The group is added before the objects are collected, so held also covers what this call put
    // in the list.
    ASSERT_EQ(DriverCall(driver, "IHalqDsaChannels", "AddChannelGroup", IID_IHalqDsaChannels,
                         [&] { return driver->IHalqDsaChannels_AddChannelGroup(group.value, list.value); }),
              S_OK);
    held = ScopeChannels(session);

    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            halqdsatest::ScopedComInit com;
            while (!stop.load())
                for (const ComPtr<IIviScopeChannel>& channel : held) {
                    double range = 0;
                    const HRESULT result = channel->get_Range(&range);
                    // Counts refused calls as well as successful ones, so the wait after Close
                    // still sees progress when no call succeeds any more.
                    ++calls;
                    if (result != S_OK && result != kNotInitialized && result != kUnknownName) {
                        std::lock_guard lock(unexpectedLock);
                        unexpected.insert(result);
                    }
                }
        });

    // The checks in this loop are EXPECT, not ASSERT: an ASSERT would return with the threads
    // still joinable, and destroying a joinable std::thread ends the process.
    for (int round = 0; round < 6; ++round) {
        Text name(("Extra" + std::to_string(round)).c_str());
        EXPECT_EQ(DriverCall(driver, "IHalqDsaChannels", "AddChannelGroup", IID_IHalqDsaChannels,
                             [&] { return driver->IHalqDsaChannels_AddChannelGroup(name.value, list.value); }),
                  S_OK);
        EXPECT_EQ(DriverCall(driver, "IHalqDsaChannels", "RemoveChannelGroup", IID_IHalqDsaChannels,
                             [&] { return driver->IHalqDsaChannels_RemoveChannelGroup(name.value); }),
                  S_OK);
        // Half way through, RaceGroup itself goes while the callers still hold the objects
        // collected after it was added.
        if (round == 2) {
            EXPECT_EQ(DriverCall(driver, "IHalqDsaChannels", "RemoveChannelGroup", IID_IHalqDsaChannels,
                                 [&] { return driver->IHalqDsaChannels_RemoveChannelGroup(group.value); }),
                      S_OK);
        }
        if (round == 3) {
            EXPECT_EQ(DriverCall(driver, "IIviDriverUtility", "Reset", IID_IIviDriverUtility,
                                 [&] { return driver->IIviDriverUtility_Reset(); }),
                      S_OK);
        }
    }
    EXPECT_EQ(session.Close(), S_OK);
    // The threads must go on calling after Close. With 500 calls counted here, the loop waits for
    // 520, or gives up after five seconds so that a stuck caller cannot spin it for ever.
    const int beforeStop = calls.load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (calls.load() < beforeStop + 20 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    stop = true;
    for (std::thread& thread : threads)
        thread.join();

    // The message is built only when the check fails, so begin() is dereferenced only on a set
    // that has an element.
    EXPECT_TRUE(unexpected.empty()) << "first unexpected result: 0x" << std::hex << *unexpected.begin();
    double range = 0;
    for (const ComPtr<IIviScopeChannel>& channel : held)
        EXPECT_EQ(channel->get_Range(&range), kNotInitialized);
}

TEST(RepCapRaces, ACloseWaitsForACallInsideTheModelWhichEndsWithItsOwnResult)
{
    Session session(halqtest::SimFixture::Layout::OneDigitizer, "Cache=false");
    ASSERT_EQ(session.initialized(), S_OK);
    ComPtr<IIviScopeChannel> scope = session.Get<IIviScopeChannel>("HalqDsaIviScopeChannel");
    ASSERT_TRUE(scope);
    ASSERT_EQ(scope->put_Range(5.0), S_OK);
    std::string rangePath;
    std::string card;
    // The write just made tells which path and card carry the range; if several match, the last
    // one counts.
    for (const halqsim::LoggedRequest& request : session.sim()->requests())
        if (request.method == "PUT" && request.path.ends_with("/range")) {
            rangePath = request.path;
            card = request.card;
        }
    ASSERT_FALSE(rangePath.empty());
    halqsim::Fault delay;
    delay.card = card;
    delay.path = rangePath;
    delay.method = "GET";
    delay.delay = std::chrono::milliseconds(400);
    delay.count = 1;
    session.sim()->addFault(0, delay);
    // With the log emptied, a GET of this path found below can only come from the caller thread.
    session.sim()->clearRequests();

    // Starts as a failure, so S_OK below must come from the call. The caller thread writes held
    // and range, and the main thread reads them only after join.
    HRESULT held = E_FAIL;
    double range = 0;
    std::thread caller([&] {
        halqdsatest::ScopedComInit com;
        held = scope->get_Range(&range);
    });
    // Close once the held read has reached the simulator.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool arrived = false;
    // A poll of 1 ms is short beside the 400 ms delay, so Close can begin while the read is still
    // pending.
    while (!arrived && std::chrono::steady_clock::now() < deadline) {
        for (const halqsim::LoggedRequest& request : session.sim()->requests())
            arrived = arrived || (request.method == "GET" && request.path == rangePath);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Not an ASSERT, since the caller thread must be joined whatever happened.
    EXPECT_TRUE(arrived);
    EXPECT_EQ(session.Close(), S_OK);
    caller.join();
    EXPECT_EQ(held, S_OK);
    EXPECT_EQ(range, 5.0);
    EXPECT_EQ(scope->get_Range(&range), kNotInitialized);
}

} // namespace
