// The DDS client manager's exchanges and the driver session's stops, against the simulator's DDS
// node on 127.0.0.1 with a frozen host: a request waiting for its reply gives way to a stop of
// another thread, and a stop pays a frozen node's request time-out once. Every case has a domain
// of its own (see testsupport/DdsFixture.h).

#include <gtest/gtest.h>

#include <chrono>

#include "testsupport/DdsFixture.h"
#include "testsupport/StopRace.h"

namespace {

using Clock = std::chrono::steady_clock;
using halqtest::SimFixture;

struct StoppingDds {
    StoppingDds(int domain, SimFixture::Layout layout, std::chrono::milliseconds request)
        : sim(halqtest::withDds(SimFixture::configFor(layout), domain))
    {
        DDSTimings timings = halqtest::shortDdsTimings();
        timings.request = request;
        manager = std::make_unique<DDSClientManager>(&owner, domain, "127.0.0.1", timings);
        TextList entries;
        for (int h = 0; h < sim->hostCount(); ++h) entries.push_back(sim.host(h));
        manager->connect(entries);
    }
    // The serial of every card of a host, one request to that host's node alone.
    void readSerials(int host)
    {
        ValueList values;
        manager->getGroup(manager->addAddressGroup({sim.cardBase(host, "slot1_1")}), "common/serial", values);
    }

    SimFixture sim;
    halqtest::StoppingOwner owner;
    std::unique_ptr<DDSClientManager> manager;
};

TEST(DdsClientManagerStops, ARequestWaitingOnAFrozenNodeGivesWayToAStopFromAnotherThread)
{
    // The request's own time-out is far beyond the bounds below.
    StoppingDds f(163, SimFixture::Layout::OneDigitizer, std::chrono::milliseconds(30000));
    for (const ExchangeStops::Kind kind : {ExchangeStops::Kind::Stop, ExchangeStops::Kind::Close}) {
        const bool closes = kind == ExchangeStops::Kind::Close;
        SCOPED_TRACE(closes ? "Close" : "stop");
        f.sim->freezeHost(0, true);
        const std::size_t before = f.sim->ddsNode()->configurationRequests();
        const halqtest::StopRaceEnd end = halqtest::RaceStop(
            f.owner.stops, kind, [&] { f.readSerials(0); },
            [&] { return f.sim->ddsNode()->configurationRequests() > before; }, [&] { f.sim->freezeHost(0, false); });
        f.sim->freezeHost(0, false);
        EXPECT_TRUE(end.waited) << "the request never reached the node";
        EXPECT_TRUE(end.endedInTime) << "the request waited out its time-out";
        EXPECT_LT(end.afterStop, std::chrono::seconds(1));
        EXPECT_TRUE(end.abandoned) << end.other;
        EXPECT_EQ(end.closing, closes);
        // Thawed, the node answers the abandoned request late; the next request gets its own reply.
        EXPECT_NO_THROW(f.readSerials(0));
    }
}

// Within a stop, the frozen node's first request waits its 3 s out and the next ones fail at once
// with the same time-out (each waited out, the three would take 9 s); the other host's node still
// answers.
TEST(DdsClientManagerStops, AStopPaysAFrozenNodesTimeOutOnce)
{
    constexpr auto kTimeOut = std::chrono::milliseconds(3000);
    StoppingDds f(164, SimFixture::Layout::TwoHosts, kTimeOut);
    f.sim->freezeHost(0, true);
    const std::string silentHost = "Timeout exceeded: no answer from " + f.sim.host(0) + ".";
    {
        ExchangeStops::Announcement stop(f.owner.stops, ExchangeStops::Kind::Stop);
        stop.arrived();
        const Clock::time_point began = Clock::now();
        for (int step = 0; step < 3; ++step) {
            SCOPED_TRACE(step);
            try {
                f.readSerials(0);
                ADD_FAILURE() << "a frozen node answered";
            } catch (const InternalException& e) {
                EXPECT_EQ(e.code, static_cast<int32_t>(0x80044003u)) << e.message;
                // Asked or not asked again, the failure names the node that did not answer.
                EXPECT_EQ(e.message, silentHost) << e.message;
            }
        }
        EXPECT_LT(Clock::now() - began, kTimeOut * 3 / 2);
        EXPECT_NO_THROW(f.readSerials(1));
        // A write to both hosts still reaches the one that answers, and fails with the frozen
        // node's time-out.
        const std::string range = "digitizer_1_3/channels/CH1/range";
        const int32_t both = f.manager->addAddressGroup({f.sim.cardBase(0, "slot1_1"), f.sim.cardBase(1, "slot1_1")});
        try {
            f.manager->putGroup(both, range, zure::Object(2.5));
            ADD_FAILURE() << "a frozen node answered";
        } catch (const InternalException& e) {
            EXPECT_EQ(e.code, static_cast<int32_t>(0x80044003u)) << e.message;
            EXPECT_EQ(e.message, silentHost) << e.message;
        }
        EXPECT_EQ(f.sim->value(1, "slot1_1", range), zure::Object(2.5));
        EXPECT_LT(Clock::now() - began, kTimeOut * 3 / 2);
    }
    f.sim->freezeHost(0, false);
    // Once the stop has ended the node is asked again.
    EXPECT_NO_THROW(f.readSerials(0));
}

} // namespace
