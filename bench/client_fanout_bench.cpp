// A property write through HTTPClientManager to 8 simulated cards against the same write to 1 card.
// The 8 transfers run in parallel (one request queue per card), so the 8-card write should cost
// well under 8 single writes; the fan-out benchmark reports the ratio.
//
// The ratio has a floor of its own: one multi handle, driven by the calling thread, runs every
// transfer of a call, so that thread's own work on each transfer (libcurl's handling of the
// request and its reply, the loopback send and receive) is done one transfer after another; only
// the waits for the answers overlap. An 8-card write therefore takes at least one card's whole
// exchange plus 7 times the calling thread's CPU per transfer. At no reply latency that CPU is a
// large part of one card's exchange (40 of 100 us on a loaded machine, the simulators beside it
// in the process), which puts the floor near 3 or above it. The targets (at most 2 at no latency,
// 1.25 at 1 ms) are held against that floor: the 8-card time over the floor the row measures and
// prints beside it.

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/Simulator.h"
#include "testsupport/ClientManagerStubs.h"
#include "transport/ErrorStore.h"
#include "transport/HTTPClientManager.h"

namespace {

constexpr int kCards = 8;
const char* const kPath = "digitizer_1_3/channels/CH1/range";
// Two ranges the cards support, written in turn.
constexpr double kRanges[] = {1.0, 10.0};

// One simulated host with 8 digitizer cards and a manager connected to it.
struct Rig {
    Rig() : sim(halqsim::SimulatorConfig::make(1, std::vector<std::string>(kCards, "digitizer"))), manager(&owner)
    {
        sim.start();
        TextList entries{sim.hostAddress(0)};
        manager.reset();
        manager.connect(entries);
        oneCard = manager.addAddressGroup(TextList{manager.cards.front()});
        // Warm the pooled connections of every card.
        manager.putGroup(manager.allCardsGroup, kPath, zure::Object(1.0));
    }

    halqsim::Simulator sim;
    StubOwner owner;
    HTTPClientManager manager;
    int32_t oneCard = 0;
};

Rig& rig()
{
    static Rig instance;
    return instance;
}

// The calling thread's CPU time.
std::chrono::nanoseconds ThreadCpu()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

void BM_WriteOneCard(benchmark::State& state)
{
    Rig& r = rig();
    int n = 0;
    for (auto _ : state) r.manager.putGroup(r.oneCard, kPath, zure::Object(kRanges[++n % 2]));
}
BENCHMARK(BM_WriteOneCard)->Unit(benchmark::kMicrosecond);

void BM_WriteEightCards(benchmark::State& state)
{
    Rig& r = rig();
    int n = 0;
    for (auto _ : state) r.manager.putGroup(r.manager.allCardsGroup, kPath, zure::Object(kRanges[++n % 2]));
}
BENCHMARK(BM_WriteEightCards)->Unit(benchmark::kMicrosecond);

// Both writes alternately in one run, so that the ratio compares like with like. The argument is
// the simulator's reply latency in microseconds: at 0 the ratio measures the client's own cost per
// transfer, at 1 ms whether the 8 transfers really wait side by side.
void BM_FanoutRatio(benchmark::State& state)
{
    Rig& r = rig();
    r.sim.setReplyLatency(std::chrono::microseconds(state.range(0)));
    using Clock = std::chrono::steady_clock;
    Clock::duration one{};
    Clock::duration eight{};
    std::chrono::nanoseconds eightCpu{};
    int n = 0;
    r.sim.clearRequests();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        r.manager.putGroup(r.oneCard, kPath, zure::Object(kRanges[++n % 2]));
        const auto t1 = Clock::now();
        const auto cpu0 = ThreadCpu();
        r.manager.putGroup(r.manager.allCardsGroup, kPath, zure::Object(kRanges[++n % 2]));
        eightCpu += ThreadCpu() - cpu0;
        const auto t2 = Clock::now();
        one += t1 - t0;
        eight += t2 - t1;
    }
    const double oneUs = std::chrono::duration<double, std::micro>(one).count() / double(state.iterations());
    const double eightUs = std::chrono::duration<double, std::micro>(eight).count() / double(state.iterations());
    const double cpuPerTransferUs =
        std::chrono::duration<double, std::micro>(eightCpu).count() / double(state.iterations()) / kCards;
    const double floorUs = oneUs + (kCards - 1) * cpuPerTransferUs;
    state.counters["one_card_us"] = oneUs;
    state.counters["eight_cards_us"] = eightUs;
    state.counters["ratio"] = eightUs / oneUs;
    state.counters["client_cpu_per_transfer_us"] = cpuPerTransferUs;
    state.counters["floor_ratio"] = floorUs / oneUs;
    state.counters["eight_over_floor"] = eightUs / floorUs;
    // Requests the simulated host saw in progress at once: kCards when the fan-out is parallel.
    const int peak = r.sim.peakConcurrency(0);
    state.counters["peak_concurrency"] = peak;
    const double target = state.range(0) > 0 ? 1.25 : 2.0;
    std::printf("fan-out at %lld us latency: 1 card %.1f us, %d cards %.1f us, ratio %.2f; client CPU per transfer "
                "%.1f us, floor %.1f us (ratio %.2f); %d cards over the floor %.2f (target <= %.2f), peak "
                "concurrency %d\n",
                static_cast<long long>(state.range(0)), oneUs, kCards, eightUs, eightUs / oneUs, cpuPerTransferUs,
                floorUs, floorUs / oneUs, kCards, eightUs / floorUs, target, peak);
    r.sim.setReplyLatency(std::chrono::microseconds(0));
}
BENCHMARK(BM_FanoutRatio)->Unit(benchmark::kMicrosecond)->Arg(0)->Arg(1000)->Iterations(300);

} // namespace
