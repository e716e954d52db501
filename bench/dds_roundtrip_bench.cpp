// A configuration read's round trip over DDS (DDSClientManager and the simulator's DDS node on
// 127.0.0.1) beside the same read over HTTP, alternately in one run; and a group write to every
// card of two hosts, which over DDS is one exchange of one sample per node (counted in the
// node's request log). Domain 200 (benchmark range, see testsupport/DdsFixture.h).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/Simulator.h"
#include "testsupport/ClientManagerStubs.h"
#include "transport/HTTPClientManager.h"
#include "transport/dds/DDSClientManager.h"

namespace {

constexpr int kDomain = 200;
// Relative to a card: the reads append it to one card's base URL, while the group write passes it
// as it stands for the whole group.
const char* const kPath = "digitizer_1_3/channels/CH1/range";

halqsim::SimulatorConfig twoHosts()
{
    halqsim::SimulatorConfig config = halqsim::SimulatorConfig::make(2, {"digitizer", "digitizer"});
    config.ddsDomain = kDomain;
    return config;
}

// Members are built in declaration order and destroyed in reverse, so the simulator and the owner
// exist before both managers and outlive them. Keep that order when adding members.
struct Rig {
    Rig() : sim(twoHosts()), http(&owner)
    {
        sim.start();
        // Held by pointer so that it can be made here, after the simulator has started, rather
        // than in the initializer list.
        dds = std::make_unique<DDSClientManager>(&owner, kDomain, "127.0.0.1");
        TextList entries{sim.hostAddress(0), sim.hostAddress(1)};
        for (ClientManager* manager : {static_cast<ClientManager*>(&http), static_cast<ClientManager*>(dds.get())}) {
            // Each manager gets a fresh list, so both connect from the same two addresses whatever
            // the call does to its argument.
            TextList copy = entries;
            manager->reset();
            manager->connect(copy);
        }
        url = sim.cardBase(1, "slot1_1") + kPath;
        zure::Object value;
        // One untimed read through each manager, so that first-use costs stay out of the measured
        // samples.
        http.getUrl(url, value);
        dds->getUrl(url, value);
    }

    halqsim::Simulator sim;
    StubOwner owner;
    HTTPClientManager http;
    std::unique_ptr<DDSClientManager> dds;
    std::string url;
};

Rig& rig()
{
    // Built on the first call and shared by both benchmarks; they call it before their timed
    // loops, so the setup is not measured.
    static Rig instance;
    return instance;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    // Rounds to the nearest rank, so at least one value is needed. With 500 values, p = 0.5 gives
    // index 250 and p = 0.99 gives 494 (494.51 cut off).
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

void BM_ReadRoundTripDdsAgainstHttp(benchmark::State& state)
{
    Rig& r = rig();
    using Clock = std::chrono::steady_clock;
    std::vector<double> http;
    std::vector<double> dds;
    zure::Object value;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        r.http.getUrl(r.url, value);
        // Ends the HTTP read and starts the DDS one, so the two are timed back to back and slow
        // drift of the machine reaches both sides.
        const auto t1 = Clock::now();
        r.dds->getUrl(r.url, value);
        const auto t2 = Clock::now();
        http.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        dds.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    }
    const double httpMedian = percentile(http, 0.5);
    const double ddsMedian = percentile(dds, 0.5);
    state.counters["http_median_us"] = httpMedian;
    state.counters["dds_median_us"] = ddsMedian;
    state.counters["http_p99_us"] = percentile(http, 0.99);
    state.counters["dds_p99_us"] = percentile(dds, 0.99);
    // A ratio of the two medians, not a median of per-pair ratios; above 1 means DDS was slower.
    state.counters["median_ratio"] = ddsMedian / httpMedian;
    std::printf("read round trip: HTTP median %.1f us p99 %.1f us, DDS median %.1f us p99 %.1f us, DDS/HTTP %.2f\n",
                httpMedian, percentile(http, 0.99), ddsMedian, percentile(dds, 0.99), ddsMedian / httpMedian);
}
BENCHMARK(BM_ReadRoundTripDdsAgainstHttp)->Unit(benchmark::kMicrosecond)->Iterations(500);

void BM_GroupWriteToEveryCard(benchmark::State& state)
{
    Rig& r = rig();
    const int32_t group = r.dds->addAddressGroup(r.dds->cards);
    halqsim::DdsNode& node = *r.sim.ddsNode();
    // The node's count also holds earlier requests, so only the growth from here on is used.
    const std::size_t before = node.configurationRequests();
    // Two ranges the cards offer, in turn: a range they do not offer is refused.
    const double ranges[] = {1.0, 10.0};
    int turn = 0;
    // The increment comes first, so the writes go 10.0, 1.0, 10.0 and so on, and no write repeats
    // the value before it.
    for (auto _ : state) r.dds->putGroup(group, kPath, zure::Object(ranges[++turn % 2]));
    // For example, 400 new requests over 200 writes give 2.00, one for each node.
    const double samples = static_cast<double>(node.configurationRequests() - before) / double(state.iterations());
    state.counters["cards"] = static_cast<double>(r.dds->cards.size());
    state.counters["samples_per_write"] = samples;
    std::printf("group write to %zu cards on 2 nodes: %.2f request samples per write (one per node)\n",
                r.dds->cards.size(), samples);
}
BENCHMARK(BM_GroupWriteToEveryCard)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace
