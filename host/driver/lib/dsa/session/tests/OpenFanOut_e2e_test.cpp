// An open over several hosts asks the hosts side by side: the card listings, the platform probes
// and the DDS switch of every host are in flight together, which the simulator's log shows by the
// times each request arrived and was answered. A failure among those reads is the one of the
// first host in resource order, as when the hosts were asked one after another. The listings the
// collections are filled from go out in one round, and each collection still meets only its own
// listing's failure.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/session/ImpDsa.h"
#include "dsa/storage/ImpDsaStorage.h"
#include "dsa/sync/ImpDsaEvents.h"
#include "dsa/trigger/ImpDsaTrigger.h"
#include "dsa/tests/SessionFixture.h"
#include "transport/HalqException.h"

using namespace std::chrono_literals;
using halqsim::Fault;
using halqsim::FaultAction;
using halqsim::LoggedRequest;
using halqtest::SimFixture;
using halqtest::SimResource;

namespace {

constexpr int kHosts = 3;

struct Outcome {
    int32_t code = 0;
    std::string message;
};

Outcome Open(ImpDsa& session, SimFixture& sim)
{
    try {
        session.Initialize(SimResource(sim), false, false, "Cache=false");
    } catch (const Corvane::HalqException& e) {
        return {e.code, e.message};
    }
    return {};
}

// The most hosts whose requests of `step` were in flight at one moment.
int HostsAtOnce(const std::vector<LoggedRequest>& log, const std::function<bool(const LoggedRequest&)>& step)
{
    size_t most = 0;
    for (const LoggedRequest& r : log) {
        if (!step(r))
            continue;
        std::set<int> hosts;
        for (const LoggedRequest& o : log)
            if (step(o) && o.arrived <= r.arrived && r.arrived < o.answered)
                hosts.insert(o.host);
        most = std::max(most, hosts.size());
    }
    return static_cast<int>(most);
}

class OpenFanOutTest : public ::testing::Test {
protected:
    OpenFanOutTest() : sim(halqsim::SimulatorConfig::make(kHosts, {"digitizer", "digitizer"})) {}

    SimFixture sim;
    ImpDsa session;
};

TEST_F(OpenFanOutTest, TheHostsOfEachStepAreAskedTogether)
{
    struct Row {
        const char* step;
        Fault fault;
        std::function<bool(const LoggedRequest&)> matches;
    };
    Fault listing;
    listing.listing = true;
    Fault platform;
    platform.path = "platform/";
    Fault dds;
    dds.path = "dds/enabled";
    std::vector<Row> rows = {
        {"card listing", listing, [](const LoggedRequest& r) { return r.method == "GET" && r.target == "/card/"; }},
        {"platform probe", platform, [](const LoggedRequest& r) { return r.path == "platform/"; }},
        {"DDS switch", dds, [](const LoggedRequest& r) { return r.path == "dds/enabled"; }},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        Row& row = rows[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << row.step);
        // Each answer of the step is held long enough that the hosts' requests, once sent
        // together, are all in flight at once even on a loaded machine.
        row.fault.delay = 300ms;
        sim->clearFaults();
        for (int host = 0; host < kHosts; ++host)
            sim->addFault(host, row.fault);
        sim->clearRequests();
        const Outcome opened = Open(session, sim);
        ASSERT_EQ(opened.code, 0) << opened.message;
        EXPECT_EQ(HostsAtOnce(sim->requests(), row.matches), kHosts);
        session.Close();
    }
}

TEST_F(OpenFanOutTest, AFailureOfTheHostsDdsSwitchIsTheFirstHostsInResourceOrder)
{
    struct Row {
        const char* name;
        int status[kHosts];
        bool closes[kHosts];
        // The host whose failure the open reports, and the code its text names.
        int failing;
        const char* code;
    };
    const Row rows[] = {
        {"second refuses, third closes", {0, 500, 0}, {false, false, true}, 1, "(500)"},
        {"second closes, third refuses", {0, 0, 500}, {false, true, false}, 1, "(52)"},
        {"first refuses, all others close", {500, 0, 0}, {false, true, true}, 0, "(500)"},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << row.name);
        sim->clearFaults();
        for (int host = 0; host < kHosts; ++host) {
            Fault fault;
            fault.path = "dds/enabled";
            fault.status = row.status[host];
            if (row.closes[host])
                fault.action = FaultAction::CloseWithoutReply;
            sim->addFault(host, fault);
        }
        const Outcome opened = Open(session, sim);
        EXPECT_NE(opened.code, 0);
        EXPECT_NE(opened.message.find(row.code), std::string::npos) << opened.message;
        for (int host = 0; host < kHosts; ++host) {
            const bool named = opened.message.find(sim.host(host)) != std::string::npos;
            EXPECT_EQ(named, host == row.failing && row.closes[host]) << "host " << host << ": " << opened.message;
        }
    }
}

// The listing paths the collections of a digitizer are filled from, relative to the card.
std::vector<std::string> CollectionListings(const std::string& type)
{
    return {"common/storage/devices/", type + "trigger/sources/", type + "arm/sources/",
            type + "events/", type + "calibration/internal_references/", type + "channels/"};
}

TEST_F(OpenFanOutTest, TheListingsOfTheCollectionsAreInFlightTogether)
{
    const std::vector<std::string> listings = CollectionListings(sim->cardType(0, "slot1_1") + "/");
    const auto isListing = [&](const LoggedRequest& r) {
        return r.method == "GET" && std::find(listings.begin(), listings.end(), r.path) != listings.end();
    };
    // Every listing is held long enough that listings sent together are in flight at once even
    // on a loaded machine; listings read one collection after another never are.
    for (const std::string& path : listings) {
        Fault held;
        held.path = path;
        held.method = "GET";
        held.delay = 300ms;
        for (int host = 0; host < kHosts; ++host)
            sim->addFault(host, held);
    }
    sim->clearRequests();
    const Outcome opened = Open(session, sim);
    ASSERT_EQ(opened.code, 0) << opened.message;

    const std::vector<LoggedRequest> log = sim->requests();
    size_t most = 0;
    for (const LoggedRequest& r : log) {
        if (!isListing(r))
            continue;
        std::set<std::string> paths;
        for (const LoggedRequest& o : log)
            if (isListing(o) && o.host == r.host && o.card == r.card && o.arrived <= r.arrived && r.arrived < o.answered)
                paths.insert(o.path);
        most = std::max(most, paths.size());
    }
    EXPECT_GE(most, 2U) << "one card's collection listings were read one after another";
}

TEST_F(OpenFanOutTest, ACollectionsRefusedListingLeavesTheOthersFilled)
{
    const std::string type = sim->cardType(0, "slot1_1") + "/";
    struct Row {
        const char* name;
        std::string refused;  // the listing every card refuses
        bool triggerSources;  // whether each collection has members after the open
        bool events;
        bool storageDevices;
    };
    const Row rows[] = {
        {"events refused", type + "events/", true, false, true},
        {"trigger sources refused", type + "trigger/sources/", false, true, true},
        {"storage devices refused", "common/storage/devices/", true, true, false},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << row.name);
        sim->clearFaults();
        Fault refused;
        refused.path = row.refused;
        refused.method = "GET";
        refused.status = 404;
        for (int host = 0; host < kHosts; ++host)
            sim->addFault(host, refused);
        const Outcome opened = Open(session, sim);
        ASSERT_EQ(opened.code, 0) << opened.message;
        int32_t sources = -1;
        int32_t events = -1;
        int32_t devices = -1;
        session.trigger->sources->get_Count(sources);
        session.events->get_Count(events);
        session.storage->Devices->get_Count(devices);
        EXPECT_EQ(sources > 0, row.triggerSources) << sources;
        EXPECT_EQ(events > 0, row.events) << events;
        EXPECT_EQ(devices > 0, row.storageDevices) << devices;
        session.Close();
    }
}

} // namespace
