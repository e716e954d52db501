// The protocol (LNP) probes of connection set-up give way to a stop of the driver session on
// another thread: a host that answered no HTTP discovery is probed on the simulator's protocol
// peer, which is frozen, and the probe's wait for the unit replies (25 s) ends at the stop.

#include <gtest/gtest.h>

#include <chrono>

#include "testsupport/LoopbackPort.h"
#include "testsupport/SimFixture.h"
#include "testsupport/StopRace.h"
#include "transport/HTTPClientManager.h"

namespace {

halqsim::SimulatorConfig hostWithProtocolPeer()
{
    halqsim::SimulatorConfig config = halqsim::SimulatorConfig::make(1, {"digitizer"});
    halqsim::LnpPeerOptions peer;
    peer.port = 0;
    // A search stops at the first unit that is not there: unit 0 is found, unit 1 confirmed.
    peer.units = {{0, 7, 0}, {1, 7, 0}};
    config.hosts[0].lnp = peer;
    return config;
}

TEST(ClientManagerLnpStops, AProbeWaitingOnAFrozenPeerGivesWayToAStopFromAnotherThread)
{
    struct Row {
        const char* name;
        ExchangeStops::Kind kind;
        // Without a slot list every unit is searched for, with one the named units are confirmed.
        const char* slots;
    };
    const Row rows[] = {
        {"a stop during the search", ExchangeStops::Kind::Stop, ""},
        {"a Close during the search", ExchangeStops::Kind::Close, ""},
        {"a Close while confirming named units", ExchangeStops::Kind::Close, "::1"},
    };
    halqtest::SimFixture sim(hostWithProtocolPeer());
    halqsim::LnpPeer& peer = *sim->lnpPeer(0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        halqtest::StoppingOwner owner;
        owner.expectedCodes = {"7"};
        HTTPClientManager manager(&owner);
        manager.lnpPort = peer.port();
        sim->freezeHost(0, true);
        const uint64_t accepted = peer.connectionsAccepted();
        // Nothing listens on the HTTP port named: the host goes to the protocol path at once.
        const std::string host = "127.0.0.1:" + std::to_string(halqtest::closedLoopbackPort());
        const halqtest::StopRaceEnd end = halqtest::RaceStop(
            owner.stops, row.kind,
            [&] {
                TextList entries{host + row.slots};
                manager.connect(entries);
            },
            [&] { return peer.connectionsAccepted() > accepted; }, [&] { sim->freezeHost(0, false); });
        sim->freezeHost(0, false);
        EXPECT_TRUE(end.waited) << "the probe never reached the peer";
        EXPECT_TRUE(end.endedInTime) << "the probe waited out its time-out";
        EXPECT_LT(end.afterStop, std::chrono::seconds(1));
        EXPECT_TRUE(end.abandoned) << end.other;
        EXPECT_EQ(end.closing, row.kind == ExchangeStops::Kind::Close);
        EXPECT_EQ(manager.getLnpClient(), nullptr) << "probe session left open";
    }
}

// The confirming probe against the thawed peer finds the unit: the frozen case waits where a
// module answers, not on a fixture that could never succeed.
TEST(ClientManagerLnpStops, TheSameProbeOfAnAnsweringPeerFindsItsUnit)
{
    halqtest::SimFixture sim(hostWithProtocolPeer());
    halqtest::StoppingOwner owner;
    owner.expectedCodes = {"7"};
    HTTPClientManager manager(&owner);
    manager.lnpPort = sim->lnpPeer(0)->port();
    TextList entries{"127.0.0.1:" + std::to_string(halqtest::closedLoopbackPort()) + "::1"};
    const ExchangeStops::Holder holder(owner.stops);
    try {
        manager.connect(entries);
    } catch (const InternalException& e) {
        FAIL() << std::hex << e.code << ": " << e.message;
    }
    EXPECT_EQ(manager.cards.size(), 1u);
    EXPECT_NE(manager.getLnpClient(), nullptr);
}

} // namespace
