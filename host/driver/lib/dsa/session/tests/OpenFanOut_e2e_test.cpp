// An open over several hosts asks the hosts side by side: the card listings, the platform probes
// and the DDS switch of every host are in flight together, which the simulator's log shows by the
// times each request arrived and was answered. A failure among those reads is the one of the
// first host in resource order, as when the hosts were asked one after another.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/session/ImpDsa.h"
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

} // namespace
