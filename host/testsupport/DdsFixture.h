#pragma once

// A simulator with its DDS node and a DDS client manager connected to it, for tests.
//
// Domains: ctest runs every case as a process of its own, all at once, so every test case that
// creates participants names a domain of its own from the ranges 10-199 and 210-232 (one constant
// per case, unique across the test files); 200-209 are the benchmarks'. 233 and above are refused
// before any participant exists (their ports would pass 65535). Participants bind 127.0.0.1 only,
// unicast, so nothing leaves the host.

#include <memory>
#include <string>

#include "sim/Simulator.h"
#include "testsupport/ClientManagerStubs.h"
#include "testsupport/SimFixture.h"
#include "transport/dds/DDSClientManager.h"

namespace halqtest {

// Waits short enough that a case with a silent node ends quickly, long enough for a loaded host.
inline DDSTimings shortDdsTimings() {
    DDSTimings timings;
    timings.match = MatchWaits{std::chrono::milliseconds(3000), std::chrono::milliseconds(5000)};
    timings.handshake = std::chrono::milliseconds(3000);
    timings.request = std::chrono::milliseconds(5000);
    return timings;
}

inline halqsim::SimulatorConfig withDds(halqsim::SimulatorConfig config, int domain) {
    config.ddsDomain = domain;
    return config;
}

struct DdsFixture {
    DdsFixture(int domain, SimFixture::Layout layout = SimFixture::Layout::TwoHosts,
               DDSTimings timings = shortDdsTimings())
        : sim(withDds(SimFixture::configFor(layout), domain)),
          manager(std::make_unique<DDSClientManager>(&owner, domain, "127.0.0.1", timings)) {}

    halqsim::DdsNode& node() { return *sim->ddsNode(); }
    // Connects to every simulated host (handshake and card discovery).
    void connect() {
        TextList entries;
        for (int h = 0; h < sim->hostCount(); ++h) entries.push_back(sim.host(h));
        manager->reset();
        manager->connect(entries);
    }

    SimFixture sim;
    StubOwner owner;
    std::unique_ptr<DDSClientManager> manager;
};

}  // namespace halqtest
