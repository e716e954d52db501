// Channel objects called from several threads: a call held open on one channel keeps no other
// object waiting, and calls racing Close, Reset and group changes end with their result or
// message 12, never a crash (run under the sanitizers).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <set>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "COM/repcap/tests/RepCapTestSupport.h"
#include "COM/tests/ErrorInfoReader.h"
#include "dsa/session/ImpDsa.h"
#include "platform/SharedTimedMutex.h"

namespace {

using platform::com::ComPtr;
using repcaptest::Session;
using repcaptest::Text;
using Clock = std::chrono::steady_clock;

using halqdsatest::kNotConnected;
using halqdsatest::kUnknownName;
// A module may refuse a write that meets its own reset: the call ends with the module's reply.
constexpr HRESULT kModuleRefused = static_cast<HRESULT>(0x80047001U);

HRESULT Driver(HalqDsa* driver, const char* member, const std::function<HRESULT()>& body)
{
    return halqdsatest::RunBody(driver, IID_IHalqDsa, "IHalqDsa", member, body);
}

TEST(ChannelRaces, ACallHeldOnOneChannelKeepsASimulatedPropertyOfAnotherAnswering)
{
    Session session(halqtest::SimFixture::Layout::OneDigitizer, "Cache=false");
    ASSERT_EQ(session.initialized(), S_OK);
    ASSERT_EQ(halqdsatest::RunBody(session.driver(), IID_IIviDriverOperation, "IIviDriverOperation", "put_Simulate",
                                   [&] { return session.driver()->IIviDriverOperation_put_Simulate(VARIANT_TRUE); }),
              S_OK);
    ComPtr<IHalqDsaChannelStrain> held = session.Get<IHalqDsaChannelStrain>("HalqDsaChannel", 0);
    ComPtr<IHalqDsaChannelStrain> other = session.Get<IHalqDsaChannelStrain>("HalqDsaChannel", 1);
    ASSERT_TRUE(held && other);

    halqsim::Fault delay;
    delay.method = "GET"; // the held read; the other property never reaches the module
    delay.delay = std::chrono::milliseconds(800);
    delay.count = 1;
    session.sim()->addFault(0, delay);
    session.sim()->clearRequests();
    Clock::duration heldFor{};
    std::thread slow([&] {
        halqdsatest::ScopedComInit com;
        double factor = 0;
        const auto began = Clock::now();
        held->get_GaugeFactor(&factor);
        heldFor = Clock::now() - began;
    });
    // Wait (bounded) until the held read is at the module.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    bool arrived = false;
    while (!arrived && Clock::now() < deadline) {
        for (const halqsim::LoggedRequest& request : session.sim()->requests())
            arrived = arrived || request.path.ends_with("gauge_factor");
        if (!arrived)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(arrived);
    const auto start = Clock::now();
    LONG pin = -1;
    EXPECT_EQ(other->get_ExcitationPin(&pin), S_OK);
    const auto took = Clock::now() - start;
    slow.join();
    EXPECT_EQ(pin, 0);
    EXPECT_GE(heldFor, std::chrono::milliseconds(700)) << "the read was not held";
    EXPECT_LT(took, std::chrono::milliseconds(400)) << "it waited for the held call";
}

// One channel's Configure held at the module by a delayed reply while another channel's call runs:
// the other ends meanwhile, and each call's error names its own member, not the one on top of
// another thread's calls.
TEST(ChannelRaces, WhileOneChannelIsHeldAnotherEndsAndEachErrorNamesItsOwnMember)
{
    Session session(halqtest::SimFixture::Layout::OneDigitizer, "Cache=false");
    ASSERT_EQ(session.initialized(), S_OK);
    ComPtr<IIviDigitizerChannel> held = session.Get<IIviDigitizerChannel>("HalqDsaChannel", 0);
    ComPtr<IIviDigitizerChannel> other = session.Get<IIviDigitizerChannel>("HalqDsaChannel", 1);
    ASSERT_TRUE(held && other);
    session.sim()->clearRequests();
    ASSERT_EQ(held->put_Range(5.0), S_OK) << TakeErrorInfo().description;
    const halqsim::LoggedRequest range = session.sim()->requests().back();

    halqsim::Fault delay;
    delay.card = range.card;
    delay.path = range.path;
    delay.method = "PUT";
    delay.delay = std::chrono::milliseconds(800);
    delay.count = 1;
    session.sim()->addFault(0, delay);
    session.sim()->clearRequests();
    HRESULT heldResult = S_OK;
    ErrorInfoFields heldError;
    Clock::duration heldFor{};
    std::thread slow([&] {
        halqdsatest::ScopedComInit com;
        const auto began = Clock::now();
        heldResult = held->Configure(5.0, 0.5, 9, VARIANT_TRUE);
        heldError = TakeErrorInfo();
        heldFor = Clock::now() - began;
    });
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    bool arrived = false;
    while (!arrived && Clock::now() < deadline) {
        for (const halqsim::LoggedRequest& request : session.sim()->requests())
            arrived = arrived || request.path == range.path;
        if (!arrived)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto start = Clock::now();
    const HRESULT otherResult = other->put_InputConnectorSelection(2);
    const ErrorInfoFields otherError = TakeErrorInfo();
    const auto took = Clock::now() - start;
    slow.join();
    ASSERT_TRUE(arrived);

    EXPECT_EQ(otherResult, static_cast<HRESULT>(0x80047010U));
    EXPECT_EQ(otherError.description,
              "HalqDsa: Invalid value '2' for method 'put_InputConnectorSelection', parameter 'val'.");
    EXPECT_TRUE(otherError.iid == IIviDigitizerChannel::kIid);
    EXPECT_LT(took, std::chrono::milliseconds(400)) << "it waited for the held call";
    EXPECT_EQ(heldResult, static_cast<HRESULT>(0x80047010U));
    EXPECT_EQ(heldError.description, "HalqDsa: Invalid value '9' for method 'put_Coupling', parameter 'val'.");
    EXPECT_TRUE(heldError.iid == IIviDigitizerChannel::kIid);
    EXPECT_GE(heldFor, std::chrono::milliseconds(700)) << "the write was not held";
}

TEST(ChannelRaces, CallsRacingCloseResetAndGroupChangesEndWithTheirResultOrMessage12)
{
    Session session(halqtest::SimFixture::Layout::OneDigitizer, "Cache=false");
    ASSERT_EQ(session.initialized(), S_OK);
    HalqDsa* driver = session.driver();
    Text name("front");
    Text channels("101!CH1,101!CH2");
    ASSERT_EQ(Driver(driver, "AddChannelGroup",
                     [&] { return driver->IHalqDsaChannels_AddChannelGroup(name.value, channels.value); }),
              S_OK)
        << TakeErrorInfo().description;
    std::vector<ComPtr<IHalqDsaChannel>> objects;
    for (CNode* object : repcaptest::ObjectsOf(driver, "HalqDsaChannel"))
        objects.push_back(repcaptest::InterfaceOf<IHalqDsaChannel>(object));

    std::atomic<bool> stop{false};
    std::atomic<int> unexpected{0};
    std::atomic<HRESULT> firstUnexpected{S_OK};
    // A step (a group change, Reset, Close) waits for the calls that hold the model items, and
    // readers are preferred: three callers whose calls overlap without a gap keep it out for as long
    // as they run (minutes under the thread sanitizer on a busy machine). So a step meets the calls
    // in flight and those that come while it waits, and once it has waited a while each caller lets
    // its call in flight end and starts the next only when the step holds the items (that call then
    // waits for it) or has ended.
    constexpr auto kCallsAhead = std::chrono::milliseconds(50);
    std::atomic<bool> stepPending{false};
    std::atomic<Clock::time_point> stepSince{};
    platform::SharedTimedMutex& items = driver->ModelItemsLock();
    const auto letTheStepIn = [&] {
        while (stepPending && !stop && Clock::now() - stepSince.load() > kCallsAhead && items.try_lock_shared()) {
            items.unlock_shared();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    const auto step = [&](const std::function<HRESULT()>& run) {
        stepSince = Clock::now();
        stepPending = true;
        const HRESULT result = run();
        stepPending = false;
        return result;
    };
    std::vector<std::thread> callers;
    for (std::size_t t = 0; t < 3; ++t)
        callers.emplace_back([&, t] {
            halqdsatest::ScopedComInit com;
            std::size_t i = t;
            while (!stop) {
                letTheStepIn();
                IHalqDsaChannel* channel = objects[i++ % objects.size()].get();
                double range = 0;
                const HRESULT results[] = {channel->put_Range(5.0), channel->get_Range(&range)};
                const ErrorInfoFields error = TakeErrorInfo();
                for (HRESULT result : results)
                    if (result != S_OK && result != kNotConnected && result != kUnknownName &&
                        result != kModuleRefused) {
                        HRESULT none = S_OK;
                        firstUnexpected.compare_exchange_strong(none, result);
                        if (++unexpected == 1)
                            std::fprintf(stderr, "unexpected %08x %s\n", static_cast<unsigned>(result), error.description.c_str());
                    }
            }
        });
    for (int round = 0; round < 10; ++round) {
        step([&] {
            return Driver(driver, "RemoveChannelGroup",
                          [&] { return driver->IHalqDsaChannels_RemoveChannelGroup(name.value); });
        });
        step([&] {
            return Driver(driver, "AddChannelGroup",
                          [&] { return driver->IHalqDsaChannels_AddChannelGroup(name.value, channels.value); });
        });
        step([&] {
            return halqdsatest::RunBody(driver, IID_IIviDriverUtility, "IIviDriverUtility", "Reset",
                                        [&] { return driver->IIviDriverUtility_Reset(); });
        });
        TakeErrorInfo();
    }
    EXPECT_EQ(step([&] { return session.Close(); }), S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(unexpected.load(), 0) << std::hex << firstUnexpected.load();
}

// Calls that hold the model items one after another with no moment between them when none holds
// them: each takes them, as a channel call's body does, before the one before it lets them go. The
// lock prefers readers, so a group change used to wait for a gap such traffic never leaves, and
// failed after a minute with 0x80044000; a step now goes first once the calls already in end.
TEST(ChannelRaces, AGroupChangeGetsInBetweenCallsThatHoldTheModelItemsWithoutAGap)
{
    Session session(halqtest::SimFixture::Layout::OneDigitizer, "Cache=false");
    ASSERT_EQ(session.initialized(), S_OK);
    HalqDsa* driver = session.driver();

    // Two holders hand the items over: one takes them, then the other lets them go. A holder
    // that does not see its partner take them within kHandOver lets them go all the same.
    constexpr auto kHandOver = std::chrono::milliseconds(50);
    std::atomic<bool> stop{false};
    std::atomic<int> holding[2] = {0, 0};
    std::atomic<int> handOvers{0};
    std::vector<std::thread> holders;
    for (int h = 0; h < 2; ++h)
        holders.emplace_back([&, h] {
            while (!stop) {
                std::shared_lock items(driver->ModelItemsLock(), std::defer_lock);
                driver->TakeModelItems(items);
                ++holding[h];
                const int partnerHeld = holding[1 - h].load();
                const auto since = Clock::now();
                while (!stop && holding[1 - h].load() == partnerHeld && Clock::now() - since < kHandOver)
                    std::this_thread::yield();
                ++handOvers;
            }
        });
    while (handOvers.load() < 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    Text name("front");
    Text channels("101!CH1,101!CH2");
    const auto started = Clock::now();
    std::atomic<bool> ended{false};
    HRESULT added = E_UNEXPECTED;
    // The failure's text is the step thread's own.
    std::string failure;
    std::thread step([&] {
        halqdsatest::ScopedComInit com;
        added = Driver(driver, "AddChannelGroup",
                       [&] { return driver->IHalqDsaChannels_AddChannelGroup(name.value, channels.value); });
        if (added != S_OK)
            failure = TakeErrorInfo().description;
        ended = true;
    });
    // The group change waits for the one or two holders in (a hand-over at most); 5 s is ample on a
    // loaded machine, and the starved change waited a minute.
    while (!ended && Clock::now() - started < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto took = Clock::now() - started;
    stop = true;
    step.join();
    for (std::thread& holder : holders)
        holder.join();
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_EQ(added, S_OK) << failure;
}


// One thread enables and disables a channel while another asks the driver object for its FIFO
// count, which rebuilds the active cards and the measurement's groups once a channel changed. The
// channel calls hold their channel's lock, not the driver object's, so the flags they raise meet
// rebuilds that read and take them down (run under the thread sanitizer); after the last write the
// active cards follow it, whatever rebuild it met.
TEST(ChannelRaces, ChannelsEnabledDuringTheDriverObjectsRebuildsLeaveTheActiveCardsAtTheLastWrite)
{
    Session session(halqtest::SimFixture::Layout::OneDigitizer, "Cache=false");
    ASSERT_EQ(session.initialized(), S_OK);
    std::vector<ComPtr<IIviDigitizerChannel>> channels;
    for (std::size_t c = 0; c < 4; ++c)
        channels.push_back(session.Get<IIviDigitizerChannel>("HalqDsaChannel", c));
    ASSERT_TRUE(channels[0] && channels[3]);
    // The card is active while CH1 is on.
    for (std::size_t c = 1; c < 4; ++c)
        ASSERT_EQ(channels[c]->put_Enabled(VARIANT_FALSE), S_OK) << TakeErrorInfo().description;
    const ComPtr<IHalqDsaMeasurement> measurement =
        repcaptest::InterfaceOf<IHalqDsaMeasurement>(session.driver());
    ASSERT_TRUE(measurement);

    // At least this many writes, and on until the reader has counted twice beside them (a loaded
    // machine can hold the reader back past any fixed number), within a time no run comes near.
    constexpr int kWrites = 200;
    constexpr int kCountsBeside = 2;
    constexpr auto kWritingAtMost = std::chrono::seconds(60);
    std::atomic<bool> writing{true};
    std::atomic<int> failedWrites{0};
    std::atomic<int> failedCounts{0};
    std::atomic<int> counts{0};
    std::atomic<int> ready{0};
    const auto together = [&] {
        ++ready;
        while (ready < 2)
            std::this_thread::yield();
    };
    std::thread writer([&] {
        halqdsatest::ScopedComInit com;
        together();
        const Clock::time_point giveUp = Clock::now() + kWritingAtMost;
        // Ends with CH1 off: after an even write.
        for (int w = 1;; ++w) {
            if (channels[0]->put_Enabled(w % 2 == 1 ? VARIANT_TRUE : VARIANT_FALSE) != S_OK)
                ++failedWrites;
            if (w % 2 == 0 && w >= kWrites && (counts >= kCountsBeside || Clock::now() > giveUp))
                break;
        }
        writing = false;
    });
    std::thread reader([&] {
        halqdsatest::ScopedComInit com;
        together();
        do {
            LONGLONG fifo = -1;
            if (measurement->get_NumFIFORecords(&fifo) != S_OK)
                ++failedCounts;
            ++counts;
        } while (writing);
    });
    writer.join();
    reader.join();
    EXPECT_EQ(failedWrites.load(), 0);
    EXPECT_EQ(failedCounts.load(), 0);
    EXPECT_GE(counts.load(), kCountsBeside) << "the reader ran beside no write";

    ImpDsa& root = *session.driver()->root();
    EXPECT_EQ(root.GetActiveCards(), TextList{}) << "a write was lost in a rebuild";
    // Without an active card the count is 0 and no card is asked.
    session.sim()->clearRequests();
    LONGLONG fifo = -1;
    ASSERT_EQ(measurement->get_NumFIFORecords(&fifo), S_OK);
    EXPECT_EQ(fifo, 0);
    for (const halqsim::LoggedRequest& request : session.sim()->requests())
        EXPECT_FALSE(request.path.ends_with("num_fifo_records")) << "the measurement's group kept the card";
}

} // namespace
