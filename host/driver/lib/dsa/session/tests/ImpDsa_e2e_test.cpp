/*
 * Runs the session root against simulated modules: opening, closing, resets, stream numbering,
 * error reporting and platform queries, with requests travelling over HTTP or the LNP protocol. A
 * test typically starts a simulated instrument, calls `Initialize` on an `ImpDsa` with its
 * resource string, and then compares the root's card lists, groups and counts with what the
 * simulator holds or has logged. Streams are connected only after a successful `Initialize`, and
 * several tests close and reopen the same root to show that nothing of the earlier session stays
 * behind. The later tests share a fixture whose second host is reachable through the module-side
 * protocol alone.
 */
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "common/StreamManager.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/session/ImpDsaUtility.h"
#include "dsa/session/ImpHalqInherentPlatform.h"
#include "dsa/session/ModelOperation.h"
#include "dsa/tests/SessionFixture.h"
#include "dsa/tests/TestSession.h"
#include "testsupport/LoopbackPort.h"
#include "testsupport/SimFixture.h"
#include "transport/HTTPClientManager.h"
#include "transport/HalqException.h"

using halqtest::code;
using halqtest::failure;
using halqtest::SimFixture;
using halqtest::SimResource;

namespace {

// Works on a snapshot of the simulator's request log and compares method and path only. The paths
// passed in carry no host or card, so the same path requested on two cards adds up to two.
size_t CountRequests(SimFixture& sim, const std::string& method, const std::string& path)
{
    const auto log = sim->requests();
    return static_cast<size_t>(std::count_if(log.begin(), log.end(), [&](const halqsim::LoggedRequest& r) {
        return r.method == method && r.path == path;
    }));
}

// Follows one session from open to close on a digitizer in slot 1 and a multi-function card in
// slot 2, checking how the root sorts the cards and which addresses it puts into each group.
TEST(RootSession, InitializeAndCloseThroughTheRoot)
{
    SimFixture sim(SimFixture::Layout::DigitizerAndMultiFunction);
    ImpDsa root;
    ASSERT_EQ(root.Initialize(SimResource(sim), false, false), 0);

    bool initialized = false;
    root.get_Initialized(initialized);
    EXPECT_TRUE(initialized);
    // `cardPath` includes the module's type segment while `digitizerBase` stops at the card. The
    // measurement, channel and DAC groups hang below the typed path, whereas the self-test group
    // uses the card base followed by common/.
    const std::string digitizer = sim.cardPath(0, "slot1_1");
    const std::string multifunction = sim.cardPath(0, "slot2_1");
    EXPECT_EQ(root.digitizerCards, TextList{digitizer});
    EXPECT_EQ(root.multifunctionCards, TextList{multifunction});
    // The order matters as well as the contents: `TextList` equality compares element by element,
    // so the digitizer has to come first.
    EXPECT_EQ(root.allCards, (TextList{digitizer, multifunction}));
    EXPECT_EQ(root.clientManager->getAddressGroup(root.digitizerMeasurementGroup), TextList{digitizer + "measurement/"});
    EXPECT_EQ(root.clientManager->getAddressGroup(root.multifunctionMeasurementGroup),
              TextList{multifunction + "measurement/"});
    EXPECT_EQ(root.clientManager->getAddressGroup(root.channels->group), TextList{digitizer + "channels/"});
    EXPECT_EQ(root.clientManager->getAddressGroup(root.dac->channels->group), TextList{multifunction + "dac/channels/"});
    EXPECT_EQ(root.clientManager->getAddressGroup(root.selfTest->group),
              (TextList{sim.digitizerBase() + "common/self_test/", sim.multiFunctionBase() + "common/self_test/"}));
    // Board temperature has no group of its own; it shares the client manager's common group, so
    // both numbers must be the same.
    EXPECT_EQ(root.boardTemperature->group, root.clientManager->commonGroup);
    // Data streams: the digitizer's off until a measurement wants it, the multi-function card's on.
    EXPECT_EQ(sim->value(0, "slot1_1", "common/stream/enable"), zure::Object(false));
    EXPECT_EQ(sim->value(0, "slot2_1", "common/stream/enable"), zure::Object(true));
    // 4 analog channels on the digitizer (no DIO list), 2 tach channels and a measurement stream.
    const std::map<std::string, int32_t> channelCounts{{sim.digitizerBase(), 4}, {sim.multiFunctionBase(), 3}};
    // The map is keyed by the card base, not the typed path. The multi-function card reaches 3 as
    // two tach channels plus one measurement stream, while the digitizer's measurement stream is
    // not counted.
    EXPECT_EQ(root.channels_per_card, channelCounts);

    // Must follow `Initialize`: connecting the streams on a root that is not initialized does
    // nothing.
    root.ConnectDataStreams();
    EXPECT_TRUE(root.streamManager->isInitialized());
    // The digitizer's four analog channels first, then the multi-function card's DIO ports (its
    // fan-out node ALL reads no single id: -1), both cards' measurement streams, and the
    // multi-function card's two tach channels.
    const StreamIdList ids = root.GetConnectStreamIds();
    // Bit 31 marks a DIO stream and the next bytes carry slot and instance, so port 1 of slot 2,
    // instance 1 is 0x80020101. The unsigned sum is cast because stream ids are signed 32-bit
    // values.
    const auto dio = [](uint32_t port) { return static_cast<int32_t>(0x80020100U + port); };
    // The bytes above the lowest tell the cards apart: 0x0101 is slot1_1 and 0x0201 is slot2_1.
    // The multi-function card's measurement stream 0x20100 therefore comes before the digitizer's
    // 0x10140, and the order is part of the check.
    EXPECT_EQ(ids, (StreamIdList{0x10101, 0x10102, 0x10103, 0x10104, dio(1), dio(2), dio(3), dio(4), -1, 0x20100,
                                 0x10140, 0x2010B, 0x2010C}));

    EXPECT_EQ(root.Close(), 0);
    root.get_Initialized(initialized);
    EXPECT_FALSE(initialized);
    EXPECT_FALSE(root.streamManager->isConnected());
    std::string serial;
    EXPECT_EQ(failure([&] { root.platform->get_SerialNumber(serial); }).code, code(0x8004701DU))
        << "the capability objects stay and refuse while closed";
}

// Both hosts have a card in slot1_1 and one in slot2_1, so numbers taken from the slot alone would
// collide. The test shows that the ids end up distinct without a reset, with a reset, and with the
// IVI setup option.
TEST(RootSession, TwoHostsWithResetGetUniqueStreamIds)
{
    SimFixture sim(SimFixture::Layout::TwoHosts);
    ImpDsa root;
    ASSERT_EQ(root.Initialize(SimResource(sim), false, false), 0);
    EXPECT_EQ(root.digitizerCards, (TextList{sim.cardPath(0, "slot1_1"), sim.cardPath(1, "slot1_1")}));
    EXPECT_EQ(root.multifunctionCards, (TextList{sim.cardPath(0, "slot2_1"), sim.cardPath(1, "slot2_1")}));
    EXPECT_EQ(root.allCards.size(), 4U);

    // Without a reset both hosts' modules still carry the same numbers: connecting the streams
    // numbers them as the session named the cards first.
    EXPECT_NO_THROW(root.ConnectDataStreams());
    EXPECT_TRUE(root.streamManager->isInitialized());
    // Four keys for four cards means that no two cards share a number; a collision would leave
    // fewer entries in the map.
    EXPECT_EQ(root.clientManager->cardsByKey.size(), 4U);
    // The second host's digitizer is numbered as slot 3, instance 1 although its path says
    // slot1_1. Its CH2 therefore carries 0x30102 and not the 0x10102 of the first host's CH2.
    EXPECT_EQ(sim->value(1, "slot1_1", "digitizer_1_3/channels/CH2/stream_id"),
              zure::Object(static_cast<long long>(AnalogStreamId(3, 1, 2))));
    ASSERT_EQ(root.Close(), 0);

    // Either the instrument reset or, when the session was set up from IVI, the root itself
    // numbers the streams of every card from its slot-map entry.
    for (const char* options : {"", "DriverSetup=InitializedFromIVI=true"}) {
        SCOPED_TRACE(options);
        // Puts the colliding id back before each round, because the earlier connect already
        // renumbered this channel. Without this line the check after `Initialize` could pass on a
        // left-over value.
        sim->setValue(1, "slot1_1", "digitizer_1_3/channels/CH2/stream_id", zure::Object(0x10102));
        ASSERT_EQ(root.Initialize(SimResource(sim), false, true, options), 0);
        const ResourceEntry entry = root.clientManager->cardEntries.at(sim.digitizerBase(1));
        // 101 is the key of slot 1, instance 1, which the first host's digitizer already holds.
        EXPECT_NE(entry.key, 101);
        // Checked before `ConnectDataStreams`, so the new number has to come from `Initialize`
        // itself and not from the renumbering done while connecting.
        EXPECT_EQ(sim->value(1, "slot1_1", "digitizer_1_3/channels/CH2/stream_id"),
                  zure::Object(static_cast<long long>(AnalogStreamId(entry.slot, entry.inst, 2))));
        EXPECT_NO_THROW(root.ConnectDataStreams());
        EXPECT_TRUE(root.streamManager->isInitialized());
        EXPECT_EQ(root.clientManager->cardsByKey.size(), 4U);
        ASSERT_EQ(root.Close(), 0);
    }
}

// Reuses one root for two instruments. The group numbers of the first session mean nothing in the
// second, so the multi-function group has to fall back to -1 in the root and in the measurement
// object alike.
TEST(RootSession, MeasurementGroupOfVanishedCardsBecomesNone)
{
    SimFixture both(SimFixture::Layout::DigitizerAndMultiFunction);
    SimFixture digitizerOnly(SimFixture::Layout::OneDigitizer);
    ImpDsa root;
    ASSERT_EQ(root.Initialize(SimResource(both), false, false), 0);
    EXPECT_GE(root.multifunctionMeasurementGroup, 0);
    ASSERT_EQ(root.Close(), 0);

    ASSERT_EQ(root.Initialize(SimResource(digitizerOnly), false, false), 0);
    EXPECT_EQ(root.multifunctionMeasurementGroup, -1);
    EXPECT_EQ(root.measurement->multifunctionGroup, -1);
    EXPECT_TRUE(root.clientManager->getAddressGroup(root.dac->group).empty());
    EXPECT_EQ(root.clientManager->getAddressGroup(root.alarms->group),
              TextList{digitizerOnly.cardPath(0, "slot1_1") + "alarms/"});
    digitizerOnly->setValue(0, "slot1_1", "digitizer_1_3/measurement/flush_records", zure::Object(0));
    // Drops the requests made by `Initialize`, so the counts below cover the flush update alone.
    digitizerOnly->clearRequests();
    RunModelOperation(root, Ladder::M, "Test::Flush", "Flush", [&] { root.UpdateFlushRecords(); });
    // With a stale multi-function group, a second write to flush_packets would follow this one.
    // The total of PUT requests below rules that out.
    EXPECT_EQ(CountRequests(digitizerOnly, "PUT", "digitizer_1_3/measurement/flush_records"), 1U);
    const auto log = digitizerOnly->requests();
    // The card's storage devices are read as well; what matters is that nothing else is written.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const auto& r) { return r.method == "PUT"; }), 1)
        << "no write to a group of the old session";
}

// The option name is folded to lower case before it is looked up or reported, which is why the
// message shows individualrelaymode for IndividualRelayMode.
TEST(RootSession, UnknownDriverSetupNameIsRefused)
{
    SimFixture sim(SimFixture::Layout::OneDigitizer);
    ImpDsa root;
    const auto e = failure([&] { root.Initialize(SimResource(sim), false, false, "DriverSetup=IndividualRelayMode=1"); });
    EXPECT_EQ(e.code, code(0x8004704BU));
    EXPECT_EQ(e.message, "The individualrelaymode name in the option string is unknown.");
}

// The second card answers the stream switch with status 202 and has an entry in its error queue.
// Opening must fail with the code and text of that entry and leave the root uninitialized with no
// active cards.
TEST(RootSession, ModuleErrorDuringRegistrationReportsTheInstrumentError)
{
    SimFixture sim(SimFixture::Layout::DigitizerAndMultiFunction);
    halqsim::Fault warning;
    warning.card = "slot2_1";
    warning.path = "common/stream/enable";
    warning.method = "PUT";
    // 202 belongs to the 2xx success class, so the reported code has to come from the instrument's
    // error queue and not from the HTTP status.
    warning.status = 202;
    sim->addFault(0, warning);
    sim->pushInstrumentError(0, "slot2_1", 0x80044000, {"stream switch refused"});

    ImpDsa root;
    const auto e = failure([&] { root.Initialize(SimResource(sim), false, false); });
    EXPECT_EQ(e.code, code(0x80044000U));
    EXPECT_EQ(e.message, "An internal error has occurred: stream switch refused.");
    // Starts as true so that the getter has to write false for the check to pass.
    bool initialized = true;
    root.get_Initialized(initialized);
    EXPECT_FALSE(initialized);
    EXPECT_TRUE(root.activeCards.empty());
}

// A queue that keeps returning its entry would make an unlimited drain run forever. The number of
// reads per card is therefore capped, and reaching the cap is not an error.
TEST(RootSession, ClearInstrumentErrorsStopsAtItsBound)
{
    SimFixture sim(SimFixture::Layout::OneDigitizer);
    ImpDsa root;
    ASSERT_EQ(root.Initialize(SimResource(sim), false, false), 0);
    sim->pushInstrumentError(0, "slot1_1", 0x80044000, {"stuck"});
    sim->setErrorQueueSticky(0, "slot1_1", true);
    sim->clearRequests();

    EXPECT_NO_THROW(root.ClearInstrumentErrors());
    // The layout has a single card, so the total number of reads equals the cap for one card.
    const size_t entries = CountRequests(sim, "GET", "common/error_queue/next_entry");
    EXPECT_EQ(entries, static_cast<size_t>(ImpDsa::maxDrainedErrorsPerCard));

    sim->setErrorQueueSticky(0, "slot1_1", false);
    sim->clearRequests();
    root.ClearInstrumentErrors();
    EXPECT_EQ(CountRequests(sim, "GET", "common/error_queue/next_entry"), 1U) << "an emptying queue ends the drain";
}

// Opens with the cache switched on and checks that each group of platform queries leaves it on,
// including the query that meets a missing resource.
TEST(RootSession, PlatformQueriesLeaveTheCacheAsItWas)
{
    SimFixture sim(SimFixture::withControllers(SimFixture::Layout::OneDigitizer));
    ImpDsa root;
    ASSERT_EQ(root.Initialize(SimResource(sim), false, false, "Cache=true"), 0);
    // The root holds its client manager through a base type, so the HTTP client and its cache flag
    // are reachable only after this cast.
    auto* http = dynamic_cast<HTTPClientManager*>(root.clientManager.get());
    ASSERT_NE(http, nullptr);
    ASSERT_TRUE(http->client.cacheEnabled());
    EXPECT_EQ(root.GetControllerTimeSource(), 3);
    EXPECT_EQ(root.GetPtpDomain(), 0);
    EXPECT_EQ(root.GetLxiDomain(), 0);
    EXPECT_TRUE(http->client.cacheEnabled());

    // Turns the time source request into a 404 on the controller entry. The query must answer 1 in
    // place of throwing, and the cache must still be enabled on that path too.
    halqsim::Fault missing;
    missing.card = halqsim::kControllerEntry;
    missing.path = "platform/time/source";
    missing.status = 404;
    sim->addFault(0, missing);
    EXPECT_EQ(root.GetControllerTimeSource(), 1) << "a platform without a time source is manual";
    EXPECT_TRUE(http->client.cacheEnabled());
}

} // namespace

namespace {

// Two hosts of a digitizer and a multi-function card each; the second also serves the module-side
// protocol, on a port of its own, one unit per card. A resource entry naming a port where no HTTP
// service listens sends that host to the protocol.
halqsim::SimulatorConfig hostsWithProtocolPeer()
{
    halqsim::SimulatorConfig config = halqsim::SimulatorConfig::make(2, {"digitizer", "mfunc"});
    config.hosts[1].lnp = halqsim::LnpPeerOptions{};
    // Port 0 lets the system pick a free port; the fixture reads the chosen one back through
    // `peer.port()`.
    config.hosts[1].lnp->port = 0;
    return config;
}

// Members are built in the order declared: the simulator first, then the peer reference, host text
// and options taken from it. `root` comes last and is therefore destroyed first, while the
// simulator still exists.
struct ProtocolHost {
    SimFixture sim{hostsWithProtocolPeer()};
    halqsim::LnpPeer& peer = *sim->lnpPeer(1);
    // "127.0.0.2:<closed port>": the protocol host as the resource names it.
    std::string host = halqtest::closedPortBeside(sim->hostAddress(1));
    // The protocol's port as a user names it.
    std::string options = "DriverSetup=LNPPort=" + std::to_string(peer.port());
    ImpDsa root;

    ProtocolHost()
    {
        auto manager = std::make_unique<HTTPClientManager>(&root);
        // Has to be set before the manager is moved into the root. The frozen-peer rows wait for
        // this probe to run out, so 500 ms keeps them short.
        manager->lnpProbeTimeout = std::chrono::milliseconds(500);
        root.clientManager = std::move(manager);
    }
};

// Opens the protocol host by searching its units, by naming them, and next to an HTTP host. Each
// row gets a fresh fixture, so no session or timeout carries over.
TEST(RootSession, AHostServedOverTheProtocolOpensAloneAndBesideAnHttpHost)
{
    struct Row {
        const char* name;
        bool withHttpHost;
        const char* units; // "" searches the host's units
    };
    const Row rows[] = {
        {"protocol host alone, units searched", false, ""},
        {"protocol host alone, units named", false, "::1,2"},
        {"HTTP host and protocol host", true, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProtocolHost lnp;
        // Hosts are joined with a bar. With units named, the second row reads
        // TCPIP::host::1,2::INSTR, the unit list standing between host and INSTR.
        const std::string resource = std::string(row.withHttpHost ? "TCPIP::" + lnp.sim.host(0) + "::INSTR|" : "") +
                                     "TCPIP::" + lnp.host + row.units + "::INSTR";
        // A failing `ASSERT` inside the lambda leaves only the lambda. The `ASSERT_TRUE` on the
        // initialized flag below is what ends the test when opening fails.
        halqtest::Guarded([&] { ASSERT_EQ(lnp.root.Initialize(resource, false, false, lnp.options), 0); });
        bool initialized = false;
        lnp.root.get_Initialized(initialized);
        ASSERT_TRUE(initialized);

        TextList cards;
        if (row.withHttpHost) cards = {lnp.sim.digitizerBase(0), lnp.sim.multiFunctionBase(0)};
        // Protocol cards get a path of host and unit number, such as host/1/, with no card or slot
        // part, and they follow the HTTP cards in the list.
        const TextList protocolCards{lnp.host + "/1/", lnp.host + "/2/"};
        cards.insert(cards.end(), protocolCards.begin(), protocolCards.end());
        EXPECT_EQ(lnp.root.clientManager->cards, cards);
        EXPECT_EQ(lnp.root.allCards.size(), cards.size());
        EXPECT_EQ(lnp.root.clientManager->lnpCards.size(), 2U);
        // Every card has a key of its own, across both transports: two for a protocol host alone
        // and four when the HTTP host is added.
        EXPECT_EQ(lnp.root.clientManager->cardsByKey.size(), cards.size());
        // The protocol cards take part in no group: only the HTTP host's cards are addressed.
        EXPECT_EQ(lnp.root.clientManager->getAddressGroup(lnp.root.allCardsGroup),
                  row.withHttpHost ? (TextList{lnp.sim.digitizerBase(0), lnp.sim.multiFunctionBase(0)}) : TextList{});
        EXPECT_NE(lnp.root.clientManager->getLnpClient(), nullptr) << "the protocol session is held open";

        // An error query asks the HTTP cards and passes the protocol cards by.
        int32_t errorCode = -1;
        std::string message;
        halqtest::Guarded([&] { EXPECT_EQ(lnp.root.utility->ErrorQuery(errorCode, message), 0); });
        EXPECT_EQ(errorCode, 0);

        EXPECT_EQ(lnp.root.Close(), 0);
        EXPECT_EQ(lnp.root.clientManager->getLnpClient(), nullptr);
        EXPECT_TRUE(lnp.root.clientManager->cards.empty());
    }
}

// A peer that accepts nothing and one that never answers must both fail the open. The error code
// depends on whether units were searched (0x80044051) or named (0x80044054), and the cause text on
// whether the peer was frozen or stopped.
TEST(RootSession, AFrozenOrKilledProtocolPeerFailsTheOpenNamingTheHost)
{
    struct Row {
        const char* name;
        bool killed;
        const char* units;
        uint32_t code;
        const char* cause;
    };
    const Row rows[] = {
        {"frozen peer, units searched", false, "", 0x80044051U, " over LNP: timed out"},
        {"frozen peer, units named", false, "::1", 0x80044054U, " unit 1 over LNP: timed out"},
        {"killed peer, units searched", true, "", 0x80044051U, " over LNP: connection refused"},
        {"killed peer, units named", true, "::1", 0x80044054U, " unit 1 over LNP: connection refused"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProtocolHost lnp;
        // The host text holds the closed HTTP port, so the part before the colon is taken and
        // joined with the protocol port. That is the endpoint the message has to name.
        const std::string endpoint = lnp.host.substr(0, lnp.host.find(':')) + ":" + std::to_string(lnp.peer.port());
        if (row.killed)
            lnp.peer.stop();
        else
            lnp.peer.setFrozen(true);
        const auto e = failure(
            [&] { lnp.root.Initialize("TCPIP::" + lnp.host + row.units + "::INSTR", false, false, lnp.options); });
        lnp.peer.setFrozen(false);
        EXPECT_EQ(e.code, code(row.code));
        // The protocol endpoint and what it did, not only the HTTP port that refused first.
        EXPECT_NE(e.message.find(endpoint + row.cause), std::string::npos) << e.message;
        bool initialized = true;
        lnp.root.get_Initialized(initialized);
        EXPECT_FALSE(initialized);
        // The failed probe must release its client, otherwise a later open on this root would
        // start with a session left over.
        EXPECT_EQ(lnp.root.clientManager->getLnpClient(), nullptr) << "probe session left open";
    }
}

} // namespace
