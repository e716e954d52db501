// A module that stops answering with its connections open (the simulator's frozen host), and
// modules that answer late, as a client meets them through the driver object's interfaces: a stop
// from another thread gets in while a call waits on such a module's exchange and the waiting call
// ends at once; a stop pays a frozen module's transfer time-out once, whatever its cards and
// steps; and a Read given a time keeps to it whatever its exchanges would take. The roads table
// below holds, over every road, the waits a stop must end on a module in any of its states, the
// endless waits on a healthy module among them.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <future>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <thread>
#include <vector>

#include "COM/HalqDsa/tests/HalqDsaTestSupport.h"
#include "COM/iface/Channel.h"
#include "testsupport/DdsFixture.h"
#include "testsupport/LoopbackPort.h"
#include "testsupport/RawHttpClient.h"
#include "testsupport/SessionRoads.h"
#include "transport/ExchangeGrace.h"
#include "transport/HTTPClientManager.h"
#include "transport/dds/DDSClientManager.h"

namespace {

using namespace halqdsatest;
using namespace halqdsatest::stopping;

// A channel property read on the first channel of the driver object's channel collection: the
// call holds the channel's lock, the model items and, for its exchange, the client's lock, but not
// the driver object's.
HRESULT ChannelRangeRead(IUnknown* u)
{
    const ComPtr<IHalqDsaChannels> channels = Query<IHalqDsaChannels>(u);
    BSTR name = nullptr;
    if (channels->get_Name(1, &name) != S_OK)
        return E_FAIL;
    ComPtr<IHalqDsaChannel> channel;
    const HRESULT found = channels->get_Item(name, channel.put());
    SysFreeString(name);
    if (found != S_OK)
        return found;
    double range = 0;
    return channel->get_Range(&range);
}

class FrozenModuleE2e : public ::testing::Test {
protected:
    explicit FrozenModuleE2e(halqsim::SimulatorConfig config = SimFixture::configFor(SimFixture::Layout::OneDigitizer))
        : sim(std::move(config))
    {
    }

    // A new object, initialized, its cards started by software; no measurement yet.
    void Initialized()
    {
        d = MakeHalqDsa();
        ASSERT_TRUE(d);
        unknown = Query<IUnknown>(d.reference.get());
        Text resource(Resource(sim));
        Text options(options_.c_str());
        ASSERT_EQ(Query<IIviDriver>(unknown.get())->Initialize(resource.value, VARIANT_FALSE, VARIANT_FALSE,
                                                                options.value),
                  S_OK)
            << TakeErrorInfo().description;
        for (const std::string& card : sim->cardNames(0))
            sim->setValue(0, card, sim->cardType(0, card) + "/start/source", zure::Object("Software"));
        ClearRequests();
    }
    // A new object whose measurement waits for a software start that never comes.
    void Open()
    {
        Initialized();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(Query<IHalqDsaMeasurement>(unknown.get())->Initiate(), S_OK) << TakeErrorInfo().description;
        ClearRequests();
    }
    void ClearRequests()
    {
        sim->clearRequests();
        if (sim->ddsNode() != nullptr)
            sim->ddsNode()->clearRequests();
    }
    // The module requests the simulator logged since the last clear, over HTTP or DDS.
    std::size_t Exchanges()
    {
        return sim->requests().size() + (sim->ddsNode() != nullptr ? sim->ddsNode()->configurationRequests() : 0);
    }
    // The transfer time-out of the session's control road: an HTTP transfer's or a DDS exchange's.
    void SetTransferTimeOut(std::chrono::milliseconds limit)
    {
        ClientManager& clients = *d->root()->clientManager;
        if (auto* dds = dynamic_cast<DDSClientManager*>(&clients))
            dds->timings.request = limit;
        else
            dynamic_cast<HTTPClientManager&>(clients).client.setTransferTimeout(limit);
    }
    std::future<Ended> OnAnotherThread(const ObjectCall& call) { return CallOnItsOwnThread(call, unknown); }
    // A request reached the simulator, after the `skip` logged since the log was cleared, or
    // `call` (when given) ended, within `within`.
    bool ArrivedOrEnded(std::size_t skip, Clock::duration within, std::future<Ended>* call = nullptr)
    {
        const auto until = Clock::now() + within;
        do {
            if (Exchanges() > skip)
                return true;
            if (call != nullptr && call->wait_for(std::chrono::milliseconds(0)) == std::future_status::ready)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (Clock::now() < until);
        return false;
    }
    // Without the mend a call stays blocked on the frozen module: thawing it lets the test end.
    bool ReadyOrThawed(std::future<Ended>& future)
    {
        if (future.wait_for(kDeadline) == std::future_status::ready)
            return true;
        sim->freezeHost(0, false);
        future.wait();
        return false;
    }
    void TearDown() override
    {
        sim->freezeHost(0, false);
        if (unknown)
            Query<IIviDriver>(unknown.get())->Close();
        unknown = {};
        d = {};
        TakeErrorInfo();
    }

    // The call waits on its first exchange with the frozen module; the stop's first request
    // reaching the simulator, or its end, shows it got in. Thawed afterwards, the module answers
    // the stop.
    void StopsGetInWhileACallWaitsOnTheFrozenModule(const ObjectCall& call)
    {
        for (const StopRow& row : kStops) {
            SCOPED_TRACE(row.name);
            Open();
            sim->freezeHost(0, true);
            std::future<Ended> reading = OnAnotherThread(call);
            ASSERT_TRUE(ArrivedOrEnded(0, kDeadline)) << "the call made no exchange";
            // Past the grace a run has before it gives way (whenever a stop comes, the run ends
            // by the grace's end): the bounds below measure the stop getting in, with the margin
            // a loaded machine needs.
            std::this_thread::sleep_for(exchangegrace::kGraceBeforeGivingWayToLockWait +
                                        std::chrono::milliseconds(100));
            const std::size_t before = Exchanges();
            const Clock::time_point stopped = Clock::now();
            std::future<Ended> stop = OnAnotherThread(row.stop);
            EXPECT_TRUE(ArrivedOrEnded(before, kPrompt, &stop)) << "the stop did not get in";
            ASSERT_TRUE(ReadyOrThawed(reading)) << "the call stayed blocked";
            const Ended read = reading.get();
            EXPECT_LT(read.at - stopped, kPrompt);
            // The stop's own result, never a network error: the call's link did not fail.
            if (row.closes) {
                EXPECT_EQ(read.result, kNotConnected) << read.description;
                EXPECT_EQ(read.description, "HalqDsa: A connection to the instrument has not been established.");
            } else {
                EXPECT_EQ(read.result, kMaxTimeExceeded) << read.description;
            }
            sim->freezeHost(0, false);
            ASSERT_TRUE(ReadyOrThawed(stop));
            const Ended stopEnded = stop.get();
            EXPECT_EQ(stopEnded.result, S_OK) << stopEnded.description;
            TearDown();
        }
    }

    // Each call given 1 s on the frozen module ends by then with "Maximum time exceeded": its
    // exchanges are cut to the time it has left, however long the transfer time-out.
    void CallsGivenATimeKeepToItOnTheFrozenModule()
    {
        constexpr LONG kMaxTime = 1000;
        const struct Row {
            const char* name;
            ObjectCall call;
        } rows[] = {
            {"Read", [](IUnknown* u) { return ReadRecords(u, kMaxTime, 1); }},
            {"WaitForMeasurementComplete",
             [](IUnknown* u) { return Query<IHalqDsaMeasurement>(u)->WaitForMeasurementComplete(kMaxTime); }},
            {"WaitForAcquisitionComplete",
             [](IUnknown* u) { return Query<IIviDigitizerAcquisition>(u)->WaitForAcquisitionComplete(kMaxTime); }},
        };
        for (std::size_t i = 0; i < std::size(rows); ++i) {
            SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].name);
            Open();
            sim->freezeHost(0, true);
            const Clock::time_point began = Clock::now();
            std::future<Ended> call = OnAnotherThread(rows[i].call);
            ASSERT_TRUE(ReadyOrThawed(call)) << "the call stayed blocked";
            const Ended ended = call.get();
            EXPECT_EQ(ended.result, kMaxTimeExceeded) << ended.description;
            EXPECT_LT(ended.at - began, std::chrono::milliseconds(kMaxTime) + std::chrono::milliseconds(1500));
            TearDown();
        }
    }

    // An idle instrument whose state replies come later than a short wait's whole time, as every
    // reply does on a busy machine whose pause before the read oversleeps by that much, and later
    // than such a machine's scheduler alone delays a reply: each wait still reads the state once,
    // finds the instrument idle and succeeds.
    void AShortWaitOnAnIdleInstrumentReadsTheStateOnce()
    {
        constexpr auto kLate = std::chrono::milliseconds(250);
        const auto waitForMeasurement = [](LONG maxTime) {
            return [=](IUnknown* u) { return Query<IHalqDsaMeasurement>(u)->WaitForMeasurementComplete(maxTime); };
        };
        const auto waitForAcquisition = [](LONG maxTime) {
            return [=](IUnknown* u) { return Query<IIviDigitizerAcquisition>(u)->WaitForAcquisitionComplete(maxTime); };
        };
        const struct Row {
            const char* name;
            LONG maxTime;
            ObjectCall call;
        } rows[] = {
            {"WaitForMeasurementComplete", 1, waitForMeasurement(1)},
            {"WaitForMeasurementComplete", 2, waitForMeasurement(2)},
            {"WaitForMeasurementComplete", 5, waitForMeasurement(5)},
            {"WaitForAcquisitionComplete", 1, waitForAcquisition(1)},
            {"WaitForAcquisitionComplete", 2, waitForAcquisition(2)},
            {"WaitForAcquisitionComplete", 5, waitForAcquisition(5)},
        };
        Initialized();
        if (HasFatalFailure())
            return;
        halqsim::Fault late;
        late.path = "digitizer_1_3/measurement/state";
        late.method = "GET";
        late.delay = kLate;
        sim->addFault(0, late);
        if (sim->ddsNode() != nullptr)
            sim->ddsNode()->addFault({halqsim::DdsFaultKind::Delay, "", "measurement/state", kLate, -1});
        for (std::size_t i = 0; i < std::size(rows); ++i) {
            SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].name << "(" << rows[i].maxTime << ")");
            const std::size_t before = Exchanges();
            EXPECT_EQ(rows[i].call(unknown.get()), S_OK) << TakeErrorInfo().description;
            EXPECT_GT(Exchanges(), before) << "the wait read no state";
        }
    }

    // A Read inside its module wait when the module freezes: the wait's exchange runs out the
    // transfer time-out, and the Read's next look at the module is answered with that time-out at
    // once instead of paying it again.
    void AReadPaysTheFrozenModulesTimeOutOnce()
    {
        constexpr auto kTimeOut = std::chrono::milliseconds(2000);
        Open();
        SetTransferTimeOut(kTimeOut);
        std::future<Ended> reading = OnAnotherThread([](IUnknown* u) { return ReadRecords(u, 20000, 1); });
        ASSERT_TRUE(RequestArrives(sim, "PUT", "wait_for_records")) << "the Read did not wait on the module";
        sim->freezeHost(0, true);
        const Clock::time_point frozen = Clock::now();
        ASSERT_TRUE(ReadyOrThawed(reading)) << "the Read stayed blocked";
        const Ended read = reading.get();
        EXPECT_NE(read.result, S_OK);
        EXPECT_LT(read.at - frozen, kTimeOut * 3 / 2) << read.description;
    }

    // An endless Read inside its module wait when the module freezes: its exchange gives way to
    // the stop, which pays the module's time-out; the Read ends at once with the stop's result,
    // without waiting for the stop, and reaches the module no more.
    void AReadThatGaveWayInsideAModuleWaitEndsAtOnce()
    {
        constexpr auto kTimeOut = std::chrono::milliseconds(3000);
        for (const StopRow& row : kStops) {
            SCOPED_TRACE(row.name);
            Open();
            SetTransferTimeOut(kTimeOut);
            std::future<Ended> reading = OnAnotherThread([](IUnknown* u) { return ReadRecords(u, -1, 1); });
            ASSERT_TRUE(RequestArrives(sim, "PUT", "wait_for_records")) << "the Read did not wait on the module";
            sim->freezeHost(0, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const Clock::time_point stopped = Clock::now();
            std::future<Ended> stop = OnAnotherThread(row.stop);
            ASSERT_TRUE(ReadyOrThawed(stop));
            const Ended stopEnded = stop.get();
            ASSERT_TRUE(ReadyOrThawed(reading)) << "the Read stayed blocked";
            const Ended read = reading.get();
            EXPECT_LT(read.at - stopEnded.at, kPrompt);
            EXPECT_LT(read.at - stopped, kPrompt);
            if (row.closes) {
                EXPECT_EQ(read.result, kNotConnected) << read.description;
                EXPECT_EQ(read.description, "HalqDsa: A connection to the instrument has not been established.");
            } else {
                EXPECT_EQ(read.result, kMaxTimeExceeded) << read.description;
            }
            TearDown();
        }
    }

    ScopedComInit com;
    SimFixture sim;
    std::string options_ = "Cache=false";
    HeldHalqDsa d;
    ComPtr<IUnknown> unknown;
};

HRESULT ReadOnTheModule(IUnknown* u) { return ReadRecords(u, 20000, 1); }

TEST_F(FrozenModuleE2e, AReadPaysAFrozenModulesTransferTimeOutOnce) { AReadPaysTheFrozenModulesTimeOutOnce(); }

// The card's self-test, calibration and measurement replies come 2 s late; a Read given 2.5 s asks
// the card for three of them at once over its two connections. The third, queued behind the
// others, gets only what is left of the 2.5 s when it starts (it got all of it, and the Read took
// 4 s), and the Read ends by then.
TEST_F(FrozenModuleE2e, AnExchangeQueuedBehindOthersGetsOnlyTheTimeLeftWhenItStarts)
{
    // Queued behind the late ones, the last exchange starts 3 s in: given the whole limit it would
    // end about 6 s in, given what is left 3.5 s in.
    constexpr LONG kMaxTime = 3500;
    Open();
    const std::string type = sim->cardType(0, kCard);
    for (const std::string& path : {std::string("common/self_test*"), type + "/calibration*", type + "/measurement*"}) {
        halqsim::Fault late;
        late.path = path;
        late.method = "GET";
        late.delay = std::chrono::milliseconds(3000);
        sim->addFault(0, late);
    }
    const Clock::time_point began = Clock::now();
    const HRESULT result = ReadRecords(unknown.get(), kMaxTime, 1);
    const auto took = Clock::now() - began;
    sim->clearFaults();
    EXPECT_EQ(result, kMaxTimeExceeded) << TakeErrorInfo().description;
    EXPECT_LT(took, std::chrono::milliseconds(kMaxTime) + std::chrono::milliseconds(1500));
}

// A host whose HTTP port refuses goes to the protocol (LNP) probe of the simulator's peer, which is
// frozen: Initialize waits there (25 s) until a stop from another thread makes it give way. The
// stop, on an object not initialized, then ends with message 12.
class FrozenProtocolPeerE2e : public FrozenModuleE2e {
protected:
    static halqsim::SimulatorConfig withPeer()
    {
        halqsim::SimulatorConfig config = SimFixture::configFor(SimFixture::Layout::OneDigitizer);
        halqsim::LnpPeerOptions peer;
        peer.port = 0;
        config.hosts[0].lnp = peer;
        return config;
    }
    FrozenProtocolPeerE2e() : FrozenModuleE2e(withPeer()) {}
};

TEST_F(FrozenProtocolPeerE2e, AStopFromAnotherThreadGetsInWhileInitializeWaitsOnAFrozenProtocolPeer)
{
    halqsim::LnpPeer& peer = *sim->lnpPeer(0);
    const std::string resource = "TCPIP::127.0.0.1:" + std::to_string(halqtest::closedLoopbackPort()) + "::INSTR";
    for (const StopRow& row : kStops) {
        SCOPED_TRACE(row.name);
        d = MakeHalqDsa();
        ASSERT_TRUE(d);
        unknown = Query<IUnknown>(d.reference.get());
        sim->freezeHost(0, true);
        const uint64_t accepted = peer.connectionsAccepted();
        // The probe reaches the simulator's peer on the port the user names.
        const std::string setup = "Cache=false, DriverSetup=LNPPort=" + std::to_string(peer.port());
        std::future<Ended> initializing = OnAnotherThread([resource, setup](IUnknown* u) {
            Text name(resource);
            Text options(setup);
            return Query<IIviDriver>(u)->Initialize(name.value, VARIANT_FALSE, VARIANT_FALSE, options.value);
        });
        const Clock::time_point until = Clock::now() + kDeadline;
        while (peer.connectionsAccepted() == accepted && Clock::now() < until &&
               initializing.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) {
        }
        ASSERT_GT(peer.connectionsAccepted(), accepted) << "Initialize made no probe";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const Clock::time_point stopped = Clock::now();
        std::future<Ended> stop = OnAnotherThread(row.stop);
        ASSERT_TRUE(ReadyOrThawed(initializing)) << "Initialize stayed blocked";
        const Ended initialized = initializing.get();
        EXPECT_LT(initialized.at - stopped, kPrompt);
        EXPECT_NE(initialized.result, S_OK);
        ASSERT_TRUE(ReadyOrThawed(stop));
        const Ended stopEnded = stop.get();
        EXPECT_LT(stopEnded.at - stopped, kPrompt);
        EXPECT_EQ(stopEnded.result, kNotConnected) << stopEnded.description;
        TearDown();
    }
}

// Two digitizers and a multi-function card on the frozen host: each stop ends after about one
// transfer time-out, however many steps and cards it has.
class FrozenCardsE2e : public FrozenModuleE2e {
protected:
    FrozenCardsE2e() : FrozenModuleE2e(halqsim::SimulatorConfig::make(1, {"digitizer", "digitizer", "mfunc"})) {}
};

TEST_F(FrozenCardsE2e, AStopOnAFrozenModulePaysItsTransferTimeOutOnce)
{
    constexpr auto kTimeOut = std::chrono::milliseconds(2000);
    for (const StopRow& row : kStops) {
        SCOPED_TRACE(row.name);
        Open();
        SetTransferTimeOut(kTimeOut);
        sim->freezeHost(0, true);
        const Clock::time_point began = Clock::now();
        std::future<Ended> stop = OnAnotherThread(row.stop);
        ASSERT_TRUE(ReadyOrThawed(stop));
        const Ended ended = stop.get();
        EXPECT_LT(ended.at - began, kTimeOut * 3 / 2);
        TearDown();
    }
}

// Every card answers 500 ms late: a Read given 200 ms ends within 2 s, its exchanges cut to the
// caller's time and its clean-up sent.
TEST_F(FrozenModuleE2e, AReadGivenATimeKeepsToItWhenEveryReplyIsLate)
{
    Open();
    sim->setReplyLatency(std::chrono::milliseconds(500));
    const Clock::time_point began = Clock::now();
    const HRESULT result = ReadRecords(unknown.get(), 200, 1);
    const auto took = Clock::now() - began;
    EXPECT_EQ(result, kMaxTimeExceeded) << TakeErrorInfo().description;
    EXPECT_LT(took, std::chrono::seconds(2));
    sim->setReplyLatency(std::chrono::microseconds(0));
}

// Three digitizers and a multi-function card, every reply 300 ms late. Asked one card after
// another, Initialize waited 112 replies and Initiate 137; where the cards' exchanges do not
// depend on one another they now go out together (50 and 77). Bounds well above both, robust
// on a loaded machine, still fail when the cards are asked in turn again.
class LateCardsE2e : public FrozenModuleE2e {
protected:
    static constexpr auto kLatency = std::chrono::milliseconds(300);

    LateCardsE2e()
        : FrozenModuleE2e(halqsim::SimulatorConfig::make(1, {"digitizer", "digitizer", "digitizer", "mfunc"}))
    {
    }
    // The replies the simulator's logged requests waited one after another: a request that
    // arrived once a reply of the requests in flight had gone out waited for that reply. Late
    // replies keep the requests of one round together however loaded the machine is.
    // Only the requests `counted` picks, when given.
    int RepliesWaitedInTurn(const std::function<bool(const halqsim::LoggedRequest&)>& counted = {})
    {
        std::vector<halqsim::LoggedRequest> log = sim->requests();
        std::sort(log.begin(), log.end(), [](const auto& a, const auto& b) { return a.arrived < b.arrived; });
        int rounds = 0;
        Clock::time_point firstReply;
        for (const halqsim::LoggedRequest& request : log) {
            if (counted && !counted(request))
                continue;
            if (rounds == 0 || request.arrived >= firstReply) {
                ++rounds;
                firstReply = request.answered;
            } else {
                firstReply = std::min(firstReply, request.answered);
            }
        }
        return rounds;
    }
    std::vector<std::string> Digitizers()
    {
        std::vector<std::string> cards;
        for (const std::string& card : sim->cardNames(0))
            if (sim->cardType(0, card).find("digitizer") != std::string::npos)
                cards.push_back(card);
        return cards;
    }
};

// Initiate also reads the cards' stream ports and their dio ports' and tach inputs' ids and
// states together, the active cards' enabled channels, the measurement stream ids of both kinds
// of card and the digitizers' sample rates: it waits 77 replies in turn, where it waited 95 with
// the ports asked one after another, 85 with the active cards and 79 with the sample rates asked
// one after another. The three digitizers' rates take one reply, where they took three; the four
// dio ports' and their ALL node's sampling listings at Initialize (two at a time to a card) and
// at the sampling set-up after it five, where they took seven.
TEST_F(LateCardsE2e, InitializeAndInitiateAskIndependentCardsTogether)
{
    constexpr int kInitializeInTurn = 112;
    constexpr int kInitiateInTurn = 137;
    constexpr int kInitiateTogetherInTurn = 77;
    const auto dioSampling = [](const halqsim::LoggedRequest& r) {
        return r.path.find("/dio/channels/") != std::string::npos && r.path.ends_with("/sampling/");
    };
    const auto sampleRate = [](const halqsim::LoggedRequest& r) {
        return r.path.ends_with("channels/ALL/sampling/sample_rate");
    };
    d = MakeHalqDsa();
    ASSERT_TRUE(d);
    unknown = Query<IUnknown>(d.reference.get());
    Text resource(Resource(sim));
    Text options("Cache=false");
    sim->setReplyLatency(kLatency);

    Clock::time_point began = Clock::now();
    ASSERT_EQ(Query<IIviDriver>(unknown.get())->Initialize(resource.value, VARIANT_FALSE, VARIANT_FALSE,
                                                            options.value),
              S_OK)
        << TakeErrorInfo().description;
    const auto initialized = Clock::now() - began;
    EXPECT_LT(RepliesWaitedInTurn(dioSampling), 7);
    for (const std::string& card : sim->cardNames(0))
        sim->setValue(0, card, sim->cardType(0, card) + "/start/source", zure::Object("Software"));
    sim->clearRequests();
    began = Clock::now();
    EXPECT_EQ(Query<IHalqDsaMeasurement>(unknown.get())->Initiate(), S_OK) << TakeErrorInfo().description;
    const auto initiated = Clock::now() - began;
    sim->setReplyLatency(std::chrono::microseconds(0));

    EXPECT_LT(initialized, kLatency * kInitializeInTurn * 7 / 10);
    EXPECT_LT(initiated, kLatency * kInitiateInTurn * 8 / 10);
    EXPECT_LT(RepliesWaitedInTurn(), kInitiateTogetherInTurn + 5);
    EXPECT_LT(RepliesWaitedInTurn(sampleRate), 3);
}

// Reset writes the stream ids of every card together, once their reads are done: it waits 58
// replies in turn, where it waited 72 with each card written after the one before.
TEST_F(LateCardsE2e, ResetWritesTheStreamIdsOfEveryCardTogether)
{
    constexpr int kResetTogetherInTurn = 58;
    Open();
    ASSERT_EQ(Query<IHalqDsaMeasurement>(unknown.get())->Abort(), S_OK) << TakeErrorInfo().description;
    sim->clearRequests();
    sim->setReplyLatency(kLatency);
    EXPECT_EQ(Query<IIviDriverUtility>(unknown.get())->Reset(), S_OK) << TakeErrorInfo().description;
    sim->setReplyLatency(std::chrono::microseconds(0));
    EXPECT_LT(RepliesWaitedInTurn(), kResetTogetherInTurn + 5);
}

// The flushed records never arrive (every digitizer's data port drops its packets): a Read given
// 5 s, its replies 300 ms late, ends its host wait by that time, only its clean-up after it,
// where it waited 200 ms per record (20 s) once its exchanges were done.
TEST_F(LateCardsE2e, AReadGivenATimeEndsItsWaitForTheFlushedRecordsByThatTime)
{
    constexpr int kRecords = 100;
    constexpr LONG kMaxTime = 5000;
    Open();
    ASSERT_EQ(Query<IHalqDsaMeasurement>(unknown.get())->Abort(), S_OK) << TakeErrorInfo().description;
    ASSERT_EQ(Query<IHalqDsaMeasurement>(unknown.get())->put_NumRecordsPerTrigger(kRecords), S_OK)
        << TakeErrorInfo().description;
    ASSERT_EQ(Query<IHalqDsaMeasurement>(unknown.get())->Initiate(), S_OK) << TakeErrorInfo().description;
    halqsim::DataPortFault drop;
    drop.kind = halqsim::DataPortFaultKind::DropPackets;
    drop.count = -1;
    for (const std::string& card : Digitizers()) {
        halqsim::Measurement& measurement = sim->measurement(0, card);
        halqsim::MeasurementSettings settings = measurement.settings();
        settings.speedUp = 20;
        settings.settleTime = std::chrono::microseconds(1000);
        measurement.setSettings(settings);
        measurement.softwareCommand(halqsim::SoftwareCommand::Start);
        sim->addDataPortFault(0, card, drop);
    }
    for (const std::string& card : Digitizers()) {
        const auto until = Clock::now() + kDeadline;
        while (sim->measurement(0, card).fifoCount() < kRecords && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_GE(sim->measurement(0, card).fifoCount(), static_cast<std::uint64_t>(kRecords)) << card;
    }

    sim->setReplyLatency(kLatency);
    const Clock::time_point began = Clock::now();
    const HRESULT result = ReadRecords(unknown.get(), kMaxTime, kRecords);
    const auto took = Clock::now() - began;
    sim->setReplyLatency(std::chrono::microseconds(0));
    sim->clearFaults();

    EXPECT_EQ(result, kMaxTimeExceeded) << TakeErrorInfo().description;
    EXPECT_LT(took, std::chrono::milliseconds(kMaxTime) + std::chrono::seconds(4));
}

// ---- One table of roads and module states ----
//
// The roads a session takes to its modules (HTTP control with the data ports, DDS control with
// the data ports, DDS control with DDS data) and the states of the module a call meets: healthy
// (the wait is endless: a start that never comes, a self-test that never ends, a card that never
// synchronizes, flushed records the data port drops), frozen (answers nothing, connections
// open), killed (refuses), with a silent data port (the connection opens, its banner never comes)
// or with a data port that reads its input slowly (each output packet finds room late). Wherever
// a call waits on such a module, a stop from another thread gets in and the call ends promptly;
// a call given a time ends by it. A row that cannot apply on a road says why.

using RoadRow = halqtest::SessionRoad;
const auto& kRoads = halqtest::kSessionRoads;

enum class ModuleState { Healthy, Frozen, Killed, SilentDataPort, SlowReadingDataPort };

// The name of the running case, without its road.
std::string_view ThisCase() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// Each case runs as a process of its own beside the others: each case on each road has a DDS
// domain of its own, its case's base and the road's index.
int DomainOfThisCase(const RoadRow& road)
{
    static const std::pair<std::string_view, int> kBases[] = {
        {"AStopFromAnotherThreadGetsInWhereverACallWaitsOnTheModule", 133},
        {"AReadGivenATimeEndsByItWhenAStopMeetsAFrozenModuleDuringItsHostWait", 136},
        {"AStopFromAnotherThreadGetsInWhileAReadWaitsOnAFrozenModule", 153},
        {"AStopFromAnotherThreadGetsInWhileAChannelCallWaitsOnAFrozenModule", 156},
        {"ACallGivenATimeKeepsToItOnAFrozenModule", 159},
        {"AReadThatGaveWayInsideAModuleWaitEndsAtOnceWithTheStopsResult", 167},
        {"AShortWaitOnAnIdleInstrumentWhoseStateReplyIsLateSucceeds", 211},
        {"AnAbortFromAnotherThreadEndsAnEndlessWaitOnAHealthyModulePromptly", 214},
        {"AResetFromAnotherThreadEndsAnEndlessWaitOnAHealthyModuleAsAnAbortDoes", 217},
        {"ACloseFromAnotherThreadEndsAnEndlessWaitOnAHealthyModuleWithMessage12", 177},
    };
    const std::string_view name = ThisCase();
    int index = 0;
    while (index + 1 < static_cast<int>(std::size(kRoads)) && std::string_view(kRoads[index].id) != road.id)
        ++index;
    for (const auto& [test, base] : kBases)
        if (name.starts_with(test))
            return base + index;
    ADD_FAILURE() << "no domain for " << name;
    return 0;
}

// The multi-function card beside kCard in the layout of the wait table's cases.
constexpr const char* kMultiFunctionCard = "slot2_1";
// The records the Read of flushed records asks for: its host wait may last 200 ms for each, 20 s
// in all.
constexpr int kFlushedRecords = 100;

class RoadsE2e : public FrozenModuleE2e, public ::testing::WithParamInterface<RoadRow> {
public:
    // What the rows' own steps reach.
    using FrozenModuleE2e::ClearRequests;
    using FrozenModuleE2e::d;
    using FrozenModuleE2e::Exchanges;
    using FrozenModuleE2e::Initialized;
    using FrozenModuleE2e::Open;
    using FrozenModuleE2e::options_;
    using FrozenModuleE2e::SetTransferTimeOut;
    using FrozenModuleE2e::sim;
    using FrozenModuleE2e::TearDown;
    using FrozenModuleE2e::unknown;

    // The cases of the wait table: a digitizer (kCard) and a multi-function card (the arbitrary
    // waveform's download, and two cards that synchronize before they start). The others: two
    // digitizers, so that the data port set-up connects one card after the other.
    static halqsim::SimulatorConfig ConfigFor(const RoadRow& road)
    {
        const bool waitTable =
            ThisCase().starts_with("AStopFromAnotherThreadGetsInWherever") || ThisCase().find("HealthyModule") != std::string_view::npos;
        halqsim::SimulatorConfig config = waitTable ? SimFixture::configFor(SimFixture::Layout::DigitizerAndMultiFunction)
                                                    : halqsim::SimulatorConfig::make(1, {"digitizer", "digitizer"});
        return road.ddsControl ? halqtest::withDds(std::move(config), DomainOfThisCase(road)) : config;
    }
    RoadsE2e() : FrozenModuleE2e(ConfigFor(GetParam()))
    {
        const RoadRow& road = GetParam();
        if (road.ddsControl)
            options_ = "Cache=false" + halqtest::RoadOptions(road, DomainOfThisCase(road));
        if (road.ddsData)
            sim->setDdsEnabled(0, true);
        for (const std::string& card : sim->cardNames(0)) {
            halqsim::Measurement& measurement = sim->measurement(0, card);
            halqsim::MeasurementSettings settings = measurement.settings();
            settings.speedUp = 20;
            settings.settleTime = std::chrono::microseconds(1000);
            measurement.setSettings(settings);
        }
    }
    std::string FirstCard() { return sim->cardNames(0).front(); }

    // A request of `method` (HTTP only) whose path ends in `pathEnd` reached the module since the
    // requests were last cleared.
    bool Asked(const std::string& method, const std::string& pathEnd) { return RequestReached(sim, method, pathEnd); }
    // The card's own reset, as a module's front panel would make it: its paths back to their
    // seeds, its self-test ended.
    void ResetCard()
    {
        halqtest::RawHttpClient(sim.host()).putValue(std::string("/card/") + kCard + "/common/reset", zure::Object(1));
    }
    void SendStart() { sim->measurement(0, kCard).softwareCommand(halqsim::SoftwareCommand::Start); }
    // A new session on `slot` (null: every card), on cards that start afresh (a self-test that a
    // stop left running would refuse the reads), with a measurement of `records` per trigger
    // waiting for a software start that never comes (none for 0).
    void OpenForAWait(const char* slot, int records)
    {
        sim->clearFaults();
        sim->setSelfTestDuration(0, "", std::chrono::milliseconds(50));
        for (const char* card : {kCard, kMultiFunctionCard})
            sim->setNeverSynchronize(0, card, false);
        sim->dacStream(0, kMultiFunctionCard).setDownloadDelay(std::chrono::milliseconds(0));
        ResetCard();
        d = MakeHalqDsa();
        ASSERT_TRUE(d);
        unknown = Query<IUnknown>(d.reference.get());
        Text resource(slot != nullptr ? "TCPIP::" + sim.host() + "::" + slot + "::INSTR" : Resource(sim));
        Text options(options_);
        ASSERT_EQ(Query<IIviDriver>(unknown.get())->Initialize(resource.value, VARIANT_FALSE, VARIANT_FALSE,
                                                                options.value),
                  S_OK)
            << TakeErrorInfo().description;
        if (records > 0) {
            const ComPtr<IHalqDsaMeasurement> measurement = Query<IHalqDsaMeasurement>(unknown.get());
            ASSERT_EQ(measurement->put_NumRecordsPerTrigger(records), S_OK) << TakeErrorInfo().description;
            sim->setValue(0, kCard, "digitizer_1_3/start/source", zure::Object("Software"));
            ASSERT_EQ(measurement->Initiate(), S_OK) << TakeErrorInfo().description;
        }
    }
};

// A row of the table: a call that waits on the module in `state`, and what ends it.
struct WaitOnModuleRow {
    const char* name;
    ModuleState state;
    // Why the row cannot apply on a road; null: it applies.
    const char* (*notOn)(const RoadRow& road);
    // Opens the session (or only makes the object) and puts the module in its state; returns
    // what shows that the call waits in its wait.
    std::function<std::function<bool()>(RoadsE2e& test)> prepare;
    ObjectCall call;
    // What the call ends with once an abort or a reset got in; empty: any failure.
    std::optional<HRESULT> afterStop;
    // What the stop ends with: S_OK, or message 12 on an object that never opened.
    HRESULT stopResult;
    // After an abort or a reset, the next Initiate and Read on the session work.
    bool sessionWorksAfter;
    // The call is a poll or a wait that ends with the stop's result: it lets the lock go until the
    // stop had it, and ends once the stop lets it go (ModulePoll), not before. After a Close the
    // waiting thread holds the object's last references: the call returns with message 12 and
    // the object goes with them.
    bool endsWithTheStop = false;
    // After an abort or a reset the instrument is idle.
    bool idleAfter = false;
    // After an abort or a reset this call works on the same session.
    ObjectCall worksAfter = {};
    // Without the mend a stop stays locked out of a wait on a healthy module: what ends the wait
    // then, so that the failing case ends too.
    std::function<void(RoadsE2e& test)> rescue = {};
};

// What the rows on a frozen module set their control road's transfer time-out to: a stop pays
// it once.
constexpr auto kFrozenTimeOut = std::chrono::milliseconds(3000);

HRESULT InitiateOn(IUnknown* u) { return Query<IHalqDsaMeasurement>(u)->Initiate(); }

HRESULT RunSelfTest(IUnknown* u)
{
    LONG result = -1;
    BSTR message = nullptr;
    const HRESULT status = Query<IIviDriverUtility>(u)->SelfTest(&result, &message);
    SysFreeString(message);
    return status;
}

// An arbitrary waveform of `samples` ramping from 0 (at most 1) over every multi-function card.
HRESULT CreateWaveform(IUnknown* unknown, ULONG samples)
{
    SAFEARRAY* data = SafeArrayCreateVector(VT_R8, 0, samples);
    double* values = nullptr;
    SafeArrayAccessData(data, reinterpret_cast<void**>(&values));
    for (ULONG i = 0; i < samples; ++i)
        values[i] = static_cast<double>(i % 1024) / 1024;
    SafeArrayUnaccessData(data);
    LONG handle = 0;
    const HRESULT result = Query<IHalqDsaDacArbitraryWaveform>(unknown)->Create(&data, &handle);
    SafeArrayDestroy(data);
    return result;
}

const char* AppliesOnEveryRoad(const RoadRow&) { return nullptr; }

// The rows on a healthy module: the session opened on `slot` with a measurement of `records`
// (none for 0) waiting for its start, then `ready` puts in what the wait needs; the request of
// `method` whose path ends in `pathEnd` shows the call inside its wait.
std::function<std::function<bool()>(RoadsE2e&)> HealthyWait(const char* slot, int records, const char* method,
                                                            const char* pathEnd,
                                                            std::function<void(RoadsE2e&)> ready = {})
{
    return [=](RoadsE2e& t) -> std::function<bool()> {
        t.OpenForAWait(slot, records);
        if (ready && !t.HasFatalFailure())
            ready(t);
        t.ClearRequests();
        return [&t, method, pathEnd] { return t.Asked(method, pathEnd); };
    };
}

void SendStart(RoadsE2e& t) { t.SendStart(); }
void ResetCard(RoadsE2e& t) { t.ResetCard(); }

const WaitOnModuleRow kWaitsOnModules[] = {
    // The first card's data port opens and never sends its banner: Initiate waited 10 s for it
    // and a stop waited it out.
    {"Initiate waiting for the banner of a silent data port", ModuleState::SilentDataPort,
     [](const RoadRow& road) -> const char* {
         return road.ddsData ? "DDS data reads no data port, so no banner is awaited" : nullptr;
     },
     [](RoadsE2e& t) -> std::function<bool()> {
         t.Initialized();
         const std::string card = t.FirstCard();
         t.sim->addDataPortFault(0, card, {.kind = halqsim::DataPortFaultKind::NoBanner, .count = 1});
         const int before = t.sim->dataPort(0, card).connections();
         return [&t, card, before] { return t.sim->dataPort(0, card).connections() > before; };
     },
     InitiateOn, kMaxTimeExceeded, S_OK, true},
    // The self-test's start asks the frozen module for its state: the stop ends it as it ends
    // the self-test's poll.
    {"SelfTest starting on a frozen module", ModuleState::Frozen, AppliesOnEveryRoad,
     [](RoadsE2e& t) -> std::function<bool()> {
         t.Initialized();
         t.SetTransferTimeOut(kFrozenTimeOut);
         t.sim->freezeHost(0, true);
         return [&t] { return t.Exchanges() > 0; };
     },
     RunSelfTest, kMaxTimeExceeded, S_OK, false, true},
    // Initialize's discovery probe waits on the frozen module; the stop, on an object that never
    // opened, ends with message 12.
    {"Initialize probing a frozen module", ModuleState::Frozen,
     [](const RoadRow& road) -> const char* {
         return road.ddsControl ? "DDS control discovers its cards over DDS, not by the HTTP probe" : nullptr;
     },
     [](RoadsE2e& t) -> std::function<bool()> {
         t.d = MakeHalqDsa();
         t.unknown = Query<IUnknown>(t.d.reference.get());
         t.sim->clearRequests();
         t.sim->freezeHost(0, true);
         return [&t] { return t.Exchanges() > 0; };
     },
     [](IUnknown*) { return S_OK; }, std::nullopt, kNotConnected, false},
    // A killed module refuses at once: the call ends by itself, and the stop after it too.
    {"Read on a killed module", ModuleState::Killed, AppliesOnEveryRoad,
     [](RoadsE2e& t) -> std::function<bool()> {
         t.Open();
         t.sim->stopHost(0);
         return [] { return true; };
     },
     [](IUnknown* u) { return ReadRecords(u, 20000, 1); }, std::nullopt, S_OK, false},
    // The multi-function card reads its input a turn at a time with a pause after each: each
    // packet of the download finds room late but within its second, so the download of 100
    // packets lasts many seconds with the driver object's lock held, and a stop waited it out.
    // Once the card reads again, a new download on the same session goes through.
    {"arbitrary waveform Create downloading to a card that reads slowly", ModuleState::SlowReadingDataPort,
     [](const RoadRow& road) -> const char* {
         return road.ddsData ? "a DDS data session downloads no waveform (Create refuses it)" : nullptr;
     },
     [](RoadsE2e& t) -> std::function<bool()> {
         t.Initialized();
         t.sim->addDataPortFault(0, kMultiFunctionCard,
                                 {.kind = halqsim::DataPortFaultKind::PauseInput,
                                  .count = -1,
                                  .delay = std::chrono::milliseconds(150)});
         // The port keeps the packets of the earlier stops' downloads: only one of this call shows
         // it downloading.
         t.sim->dataPort(0, kMultiFunctionCard).clearOutputPackets();
         return [&t] { return t.sim->dataPort(0, kMultiFunctionCard).waitOutputPackets(1, std::chrono::milliseconds(0)); };
     },
     [](IUnknown* u) { return CreateWaveform(u, 100 * 65531); }, kMaxTimeExceeded, S_OK, true, true, true,
     [](IUnknown* u) { return CreateWaveform(u, 64); }},
    // Over DDS data the hosts start their cards by one request each ("dds_initiate_cards"); the
    // host never answers it. Given up for the stop, it ended Initiate as transfer error 42.
    {"Initiate waiting for a host's answer to its DDS start", ModuleState::Frozen,
     [](const RoadRow& road) -> const char* {
         return road.ddsData ? nullptr : "only a DDS data session starts its cards through their host";
     },
     [](RoadsE2e& t) -> std::function<bool()> {
         t.Initialized();
         t.sim->ddsNode()->addFault({halqsim::DdsFaultKind::NoReply, "", "dds_initiate_cards", {}, 1});
         return [&t] {
             for (const halqsim::DdsLogEntry& request : t.sim->ddsNode()->requests())
                 for (const std::string& path : request.paths)
                     if (path.ends_with("dds_initiate_cards"))
                         return true;
             return false;
         };
     },
     InitiateOn, kMaxTimeExceeded, S_OK, true},
    // The endless waits on a healthy module: a measurement whose start never comes.
    {"WaitForAcquisitionComplete", ModuleState::Healthy, AppliesOnEveryRoad,
     HealthyWait(kCard, 1, "GET", "measurement/state"),
     [](IUnknown* u) { return Query<IIviDigitizerAcquisition>(u)->WaitForAcquisitionComplete(-1); }, S_OK, S_OK,
     false, true, true, {}, SendStart},
    {"WaitForMeasurementComplete", ModuleState::Healthy, AppliesOnEveryRoad,
     HealthyWait(kCard, 1, "GET", "measurement/state"),
     [](IUnknown* u) { return Query<IHalqDsaMeasurement>(u)->WaitForMeasurementComplete(-1); }, S_OK, S_OK, false,
     true, true, {}, SendStart},
    // No record comes before the stop, and none after it.
    {"Read waiting for the FIFO", ModuleState::Healthy, AppliesOnEveryRoad,
     HealthyWait(kCard, 1, "PUT", "wait_for_records"), [](IUnknown* u) { return ReadRecords(u, -1, 1); },
     kMaxTimeExceeded, S_OK, false, true, true, {}, SendStart},
    // The records are in the FIFO and flushed, but the data port drops every packet. Without the
    // mend the wait ends at its limit all the same.
    {"Read waiting for the flushed records", ModuleState::Healthy,
     [](const RoadRow& road) -> const char* {
         return road.ddsData ? "DDS data takes the flushed records from the DDS node, not from data ports that drop them"
                             : nullptr;
     },
     HealthyWait(kCard, kFlushedRecords, "PUT", "flush_records",
                 [](RoadsE2e& t) {
                     t.sim->addDataPortFault(0, kCard,
                                             {.kind = halqsim::DataPortFaultKind::DropPackets, .count = -1});
                     t.SendStart();
                     const auto until = Clock::now() + kDeadline;
                     while (t.sim->measurement(0, kCard).fifoCount() < kFlushedRecords && Clock::now() < until)
                         std::this_thread::sleep_for(std::chrono::milliseconds(5));
                     ASSERT_GE(t.sim->measurement(0, kCard).fifoCount(), static_cast<std::uint64_t>(kFlushedRecords));
                 }),
     [](IUnknown* u) { return ReadRecords(u, -1, kFlushedRecords); }, kMaxTimeExceeded, S_OK, false, true, true},
    // The card's self-test keeps running; a reset of the card ends it.
    {"SelfTest", ModuleState::Healthy, AppliesOnEveryRoad,
     HealthyWait(kCard, 0, "PUT", "self_test/init",
                 [](RoadsE2e& t) { t.sim->setSelfTestDuration(0, "", std::chrono::hours(1)); }),
     RunSelfTest, kMaxTimeExceeded, S_OK, false, true, true, {}, ResetCard},
    // The loops that poll a module between pauses: quick exchanges, each under the exchanges'
    // grace, so only the pauses let a stop in (without the mend the poll runs out on its own, the
    // stop after it). A card alone synchronizes on its own, at once: the software sync polls it
    // for 2.5 s.
    {"SendSoftwareSync polling a card never synchronized", ModuleState::Healthy, AppliesOnEveryRoad,
     HealthyWait(kCard, 0, "PUT", "sync/initiate_sync",
                 [](RoadsE2e& t) { t.sim->setNeverSynchronize(0, kCard, true); }),
     [](IUnknown* u) { return Query<IHalqDsaSync>(u)->SendSoftwareSync(); }, kMaxTimeExceeded, S_OK, false, true,
     true},
    // Two cards synchronize through their backplane line before they start.
    {"Initiate polling a card never synchronized", ModuleState::Healthy, AppliesOnEveryRoad,
     HealthyWait(nullptr, 0, "PUT", "sync/initiate_sync",
                 [](RoadsE2e& t) { t.sim->setNeverSynchronize(0, kMultiFunctionCard, true); }),
     InitiateOn, kMaxTimeExceeded, S_OK, false, true, true},
    // 100 polls 100 ms apart.
    {"arbitrary waveform Create polling a download never complete", ModuleState::Healthy,
     [](const RoadRow& road) -> const char* {
         return road.ddsData ? "a DDS data session downloads no waveform (Create refuses it)" : nullptr;
     },
     HealthyWait(nullptr, 0, "GET", "waveform/is_downloaded",
                 [](RoadsE2e& t) { t.sim->dacStream(0, kMultiFunctionCard).setDownloadDelay(std::nullopt); }),
     [](IUnknown* u) { return CreateWaveform(u, 64); }, kMaxTimeExceeded, S_OK, false, true, true},
};

// Initialize's call needs the resource of the test's simulator.
ObjectCall CallOf(RoadsE2e& t, const WaitOnModuleRow& row)
{
    if (std::string_view(row.name).starts_with("Initialize")) {
        const std::string resource = Resource(t.sim);
        const std::string options = t.options_;
        return [resource, options](IUnknown* u) {
            Text name(resource);
            Text text(options);
            return Query<IIviDriver>(u)->Initialize(name.value, VARIANT_FALSE, VARIANT_FALSE, text.value);
        };
    }
    return row.call;
}

// kStops' aborts, its resets and its Close.
const std::span<const StopRow> kAborts = std::span(kStops).first(2);
const std::span<const StopRow> kResets = std::span(kStops).subspan(2, 2);
const std::span<const StopRow> kCloses = std::span(kStops).last(1);

// Each row of kWaitsOnModules whose module is healthy or not, as `healthy` says, with each stop of
// `stops`, on the case's road.
void StopsGetInWhereverACallWaits(RoadsE2e& t, bool healthy, std::span<const StopRow> stops)
{
    const RoadRow& road = t.GetParam();
    std::vector<std::string> skipped;
    for (std::size_t r = 0; r < std::size(kWaitsOnModules); ++r) {
        const WaitOnModuleRow& row = kWaitsOnModules[r];
        if ((row.state == ModuleState::Healthy) != healthy)
            continue;
        if (const char* why = row.notOn(road)) {
            skipped.push_back(std::string(row.name) + ": " + why);
            continue;
        }
        for (const StopRow& stop : stops) {
            SCOPED_TRACE(testing::Message() << "row " << r << ": " << row.name << ", " << stop.name << ", on "
                                            << road.name);
            const std::function<bool()> waiting = row.prepare(t);
            if (t.HasFatalFailure())
                return;
            std::future<Ended> calling = CallOnItsOwnThread(CallOf(t, row), t.unknown);
            const Clock::time_point until = Clock::now() + kDeadline;
            while (!waiting() && Clock::now() < until &&
                   calling.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) {
            }
            ASSERT_TRUE(waiting()) << "the call did not reach its wait";
            // Past the grace a wait on a failing module has before it gives way.
            if (row.state != ModuleState::Healthy)
                std::this_thread::sleep_for(exchangegrace::kGraceBeforeGivingWayToLockWait +
                                            std::chrono::milliseconds(100));
            const Clock::time_point stopped = Clock::now();
            std::future<Ended> stopping = CallOnItsOwnThread(stop.stop, t.unknown);
            // Without the mend a call or its stop stays blocked: thawing the module, or the
            // row's rescue, lets the case end.
            const auto ready = [&t, &row](std::future<Ended>& future) {
                if (future.wait_for(kDeadline) == std::future_status::ready)
                    return true;
                t.sim->freezeHost(0, false);
                if (row.rescue)
                    row.rescue(t);
                future.wait();
                return false;
            };
            std::optional<Ended> stopEnded;
            if (row.endsWithTheStop) {
                EXPECT_TRUE(ready(stopping)) << "the stop was locked out";
                stopEnded = stopping.get();
                if (stop.closes) {
                    t.unknown = {};
                    t.d = {};
                }
            }
            ASSERT_TRUE(ready(calling)) << "the call stayed blocked";
            const Ended called = calling.get();
            if (!row.endsWithTheStop) {
                EXPECT_LT(called.at - stopped, kPrompt);
            }
            if (!row.afterStop || *row.afterStop != S_OK || stop.closes) {
                EXPECT_NE(called.result, S_OK);
            }
            // A killed module's call may end by itself before the stop comes.
            if (called.at > stopped && row.stopResult == S_OK && stop.closes) {
                EXPECT_EQ(called.result, kNotConnected) << called.description;
                EXPECT_EQ(called.description, "HalqDsa: A connection to the instrument has not been established.");
            } else if (called.at > stopped && row.afterStop) {
                EXPECT_EQ(called.result, *row.afterStop) << called.description;
            }
            t.sim->freezeHost(0, false);
            t.sim->clearFaults();
            if (row.state == ModuleState::Killed)
                t.sim->startHost(0);
            if (!stopEnded) {
                ASSERT_TRUE(ready(stopping));
                stopEnded = stopping.get();
            }
            // A stop that meets the frozen module pays its time-out once.
            const Clock::duration pays = row.state == ModuleState::Frozen ? Clock::duration(kFrozenTimeOut) : Clock::duration();
            EXPECT_LT(stopEnded->at - stopped, kPrompt + stop.endsWithin + pays);
            if (row.endsWithTheStop) {
                EXPECT_LT(called.at - stopEnded->at, kPrompt);
                if (row.state != ModuleState::Frozen) {
                    EXPECT_LT(stopEnded->at - stopped, stop.endsWithin);
                    EXPECT_LT(called.at - stopped, stop.endsWithin);
                }
            }
            // A stop on a killed module, or one that waited out the frozen module (the call ended
            // after it, so nothing thawed it), ends with the module's failure.
            if (row.state != ModuleState::Killed && (!row.endsWithTheStop || row.state != ModuleState::Frozen)) {
                EXPECT_EQ(stopEnded->result, row.stopResult) << stopEnded->description;
            }
            if (!stop.closes) {
                if (row.idleAfter) {
                    LONG idle = 0;
                    EXPECT_EQ(Query<IIviDigitizerAcquisitionStatus>(t.unknown.get())->get_IsIdle(&idle), S_OK)
                        << TakeErrorInfo().description;
                    EXPECT_EQ(idle, 1);
                }
                if (row.worksAfter) {
                    EXPECT_EQ(row.worksAfter(t.unknown.get()), S_OK) << TakeErrorInfo().description;
                }
                if (row.sessionWorksAfter) {
                    EXPECT_EQ(InitiateOn(t.unknown.get()), S_OK) << TakeErrorInfo().description;
                    for (const std::string& card : t.sim->cardNames(0))
                        t.sim->measurement(0, card).softwareCommand(halqsim::SoftwareCommand::Start);
                    EXPECT_EQ(ReadRecords(t.unknown.get(), 10000, 1), S_OK) << TakeErrorInfo().description;
                }
            }
            t.TearDown();
        }
    }
    for (const std::string& why : skipped)
        std::cout << "[ skipped  ] " << why << " (" << road.name << ")\n";
}

TEST_P(RoadsE2e, AStopFromAnotherThreadGetsInWhereverACallWaitsOnTheModule)
{
    StopsGetInWhereverACallWaits(*this, false, kStops);
}

// The waits that only a stop ends: each lets the object go between its reads, so the stop gets
// in and ends it promptly, with the state no longer running; a Close ends it with message 12, the
// waiting call outliving the object's last reference held elsewhere.
TEST_P(RoadsE2e, AnAbortFromAnotherThreadEndsAnEndlessWaitOnAHealthyModulePromptly)
{
    StopsGetInWhereverACallWaits(*this, true, kAborts);
}

// The cards' reset ends their measurement, so a wait on it ends as after an Abort.
TEST_P(RoadsE2e, AResetFromAnotherThreadEndsAnEndlessWaitOnAHealthyModuleAsAnAbortDoes)
{
    StopsGetInWhereverACallWaits(*this, true, kResets);
}

TEST_P(RoadsE2e, ACloseFromAnotherThreadEndsAnEndlessWaitOnAHealthyModuleWithMessage12)
{
    StopsGetInWhereverACallWaits(*this, true, kCloses);
}

// A Read given a time waits on the host for its flushed records (the data ports drop every
// packet) with the driver object's lock let go; the module freezes and a stop gets in, which pays
// the module's transfer time-out holding the lock. The Read ends by its time all the same, where it
// came back for the lock after the stop and ended that much past it.
TEST_P(RoadsE2e, AReadGivenATimeEndsByItWhenAStopMeetsAFrozenModuleDuringItsHostWait)
{
    if (GetParam().ddsData)
        GTEST_SKIP() << "DDS data takes the flushed records from the DDS node, not from data ports that drop them";
    constexpr int kRecords = 20;
    constexpr LONG kMaxTime = 3000;
    constexpr auto kTimeOut = std::chrono::milliseconds(8000);
    for (const StopRow* stop : {&kStops[0], &kStops[4]}) {
        SCOPED_TRACE(testing::Message() << stop->name << ", on " << GetParam().name);
        Initialized();
        ASSERT_EQ(Query<IHalqDsaMeasurement>(unknown.get())->put_NumRecordsPerTrigger(kRecords), S_OK)
            << TakeErrorInfo().description;
        ASSERT_EQ(InitiateOn(unknown.get()), S_OK) << TakeErrorInfo().description;
        SetTransferTimeOut(kTimeOut);
        halqsim::DataPortFault drop;
        drop.kind = halqsim::DataPortFaultKind::DropPackets;
        drop.count = -1;
        for (const std::string& card : sim->cardNames(0)) {
            sim->addDataPortFault(0, card, drop);
            sim->measurement(0, card).softwareCommand(halqsim::SoftwareCommand::Start);
        }
        for (const std::string& card : sim->cardNames(0)) {
            const auto until = Clock::now() + kDeadline;
            while (sim->measurement(0, card).fifoCount() < kRecords && Clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ASSERT_GE(sim->measurement(0, card).fifoCount(), static_cast<std::uint64_t>(kRecords)) << card;
        }
        ClearRequests();
        const Clock::time_point began = Clock::now();
        std::future<Ended> reading = OnAnotherThread([](IUnknown* u) { return ReadRecords(u, kMaxTime, kRecords); });
        ASSERT_TRUE(RequestArrives(sim, "PUT", "flush_records")) << "the Read did not flush";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        sim->freezeHost(0, true);
        std::future<Ended> stopping = OnAnotherThread(stop->stop);
        ASSERT_TRUE(ReadyOrThawed(reading)) << "the Read stayed blocked";
        const Ended read = reading.get();
        EXPECT_LT(read.at - began, std::chrono::milliseconds(kMaxTime) + std::chrono::milliseconds(1500));
        EXPECT_EQ(read.result, stop->closes ? kNotConnected : kMaxTimeExceeded) << read.description;
        ASSERT_TRUE(ReadyOrThawed(stopping));
        sim->freezeHost(0, false);
        sim->clearFaults();
        TearDown();
    }
}

// On every road the call's exchange waits on the frozen module (an HTTP transfer, a DDS request).
TEST_P(RoadsE2e, AStopFromAnotherThreadGetsInWhileAReadWaitsOnAFrozenModuleAndTheReadEndsAtOnce)
{
    StopsGetInWhileACallWaitsOnTheFrozenModule(ReadOnTheModule);
}

// The stop gets the driver object's lock at once; its wait for the model items or the client's
// lock, which the channel call holds, makes the call's exchange give way.
TEST_P(RoadsE2e, AStopFromAnotherThreadGetsInWhileAChannelCallWaitsOnAFrozenModuleAndTheCallEndsAtOnce)
{
    StopsGetInWhileACallWaitsOnTheFrozenModule(ChannelRangeRead);
}

TEST_P(RoadsE2e, ACallGivenATimeKeepsToItOnAFrozenModule)
{
    CallsGivenATimeKeepToItOnTheFrozenModule();
}

TEST_P(RoadsE2e, AReadThatGaveWayInsideAModuleWaitEndsAtOnceWithTheStopsResult)
{
    AReadThatGaveWayInsideAModuleWaitEndsAtOnce();
}

TEST_P(RoadsE2e, AShortWaitOnAnIdleInstrumentWhoseStateReplyIsLateSucceeds)
{
    AShortWaitOnAnIdleInstrumentReadsTheStateOnce();
}

// The cases are numbered by road; the test list names the road (PrintTo), and ctest's names with it.
INSTANTIATE_TEST_SUITE_P(Roads, RoadsE2e, ::testing::ValuesIn(kRoads));

} // namespace
