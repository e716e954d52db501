// Tach FIFO reads on a live stream: the simulator's multi-function card sends a burst of tach
// counts (packets of 100) over loopback while its TACH1 FIFO streams, and the benchmark thread
// takes them with Read in chunks of 1000, through the whole operation frame. The baseline beside it
// is a client queue of the same pipeline subscribed to the same stream, read directly with
// waitForRecords and fetchCounts.
//
// Counters (each the best of three alternating runs): read_counts_per_s, baseline_counts_per_s,
// read_vs_baseline, read_requests (module requests made by the Reads; target 0), and
// wake_median_ms: from a packet of the wanted counts being handed to the card to the return of a
// Read already waiting for them (a lost wake-up would show as up to the 100-ms wait slice).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "common/ClientQueue.h"
#include "common/StreamManager.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/tach_dio/ImpDsaTachChannel.h"
#include "dsa/tach_dio/ImpDsaTachChannels.h"
#include "testsupport/SimFixture.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kCounts = 200000;
constexpr uint32_t kPerPacket = 100;
constexpr int32_t kChunk = 1000;
constexpr int kWakeRuns = 31;

struct Figures {
    double countsPerSecond = 0;
    double requests = 0;
    double wakeMedianMs = 0;
    bool failed = false;
};

void Burst(halqtest::SimFixture& sim, uint32_t counts)
{
    halqsim::TachPulses pulses;
    pulses.counts = counts;
    pulses.countsPerPacket = kPerPacket;
    pulses.frequency = 1e6;
    pulses.burst = true;
    sim->pulseTach(0, "slot2_1", pulses);
}

Figures Run(bool viaRead)
{
    Figures figures;
    halqtest::SimFixture sim;
    ImpDsa root;
    if (root.Initialize("TCPIP::" + sim.host() + "::INSTR", false, false, "Cache=false") != 0) {
        figures.failed = true;
        return figures;
    }
    auto& channel = *static_cast<ImpDsaTachChannel*>(root.tach->channels->Item.get("201!TACH1"));
    ImpDsaTachFifo& fifo = channel.Fifo();
    fifo.StreamingEnabled.put(true);
    boost::intrusive_ptr<TachClient> client;
    if (!viaRead) {
        client = root.streamManager->createTachClient();
        client->setStreamIds({fifo.GetStreamId()});
    }

    std::vector<double> seconds;
    std::vector<double> fractions;
    seconds.reserve(kChunk);
    fractions.reserve(kChunk);
    const auto take = [&]() -> uint64_t {
        if (viaRead) {
            int32_t actual = 0;
            fifo.Read(2000, kChunk, actual, seconds, fractions);
            return static_cast<uint64_t>(actual);
        }
        if (!client->waitForRecords(kChunk, 2000))
            return 0;
        seconds.clear();
        fractions.clear();
        return client->fetchCounts(kChunk, seconds, fractions);
    };

    const std::size_t requestsBefore = sim->requests().size();
    const auto start = Clock::now();
    Burst(sim, kCounts);
    uint64_t taken = 0;
    for (int idle = 0; taken < kCounts && idle < 3;) {
        const uint64_t got = take();
        benchmark::DoNotOptimize(seconds.data());
        taken += got;
        idle = got == 0 ? idle + 1 : 0;
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    figures.requests = static_cast<double>(sim->requests().size() - requestsBefore);
    if (taken < kCounts) {
        std::fprintf(stderr, "tach_read: %llu of %u counts\n", static_cast<unsigned long long>(taken), kCounts);
        figures.failed = true;
    }
    figures.countsPerSecond = static_cast<double>(taken) / elapsed;

    if (viaRead) {
        std::vector<double> wakes;
        for (int run = 0; run < kWakeRuns; ++run) {
            auto reading = std::async(std::launch::async, [&] {
                int32_t actual = 0;
                std::vector<double> s, f;
                fifo.Read(-1, static_cast<int32_t>(kPerPacket), actual, s, f);
                return Clock::now();
            });
            // Give the Read time to start waiting; the wake-up is timed from the send.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const auto sent = Clock::now();
            Burst(sim, kPerPacket);
            wakes.push_back(std::chrono::duration<double, std::milli>(reading.get() - sent).count());
        }
        std::nth_element(wakes.begin(), wakes.begin() + kWakeRuns / 2, wakes.end());
        figures.wakeMedianMs = wakes[kWakeRuns / 2];
    }
    fifo.StreamingEnabled.put(false);
    root.Close();
    return figures;
}

void BM_TachReadAgainstClientFetch(benchmark::State& state)
{
    // The machine is shared: the two runs alternate and each keeps its best of three.
    Figures baseline;
    Figures read;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            const Figures b = Run(false);
            const Figures r = Run(true);
            baseline.failed |= b.failed;
            read.failed |= r.failed;
            baseline.countsPerSecond = std::max(baseline.countsPerSecond, b.countsPerSecond);
            if (r.countsPerSecond > read.countsPerSecond) {
                read.countsPerSecond = r.countsPerSecond;
                read.wakeMedianMs = r.wakeMedianMs;
            }
            read.requests = std::max(read.requests, r.requests);
        }
    }
    state.counters["baseline_counts_per_s"] = baseline.countsPerSecond;
    state.counters["read_counts_per_s"] = read.countsPerSecond;
    state.counters["read_vs_baseline"] =
        baseline.countsPerSecond > 0 ? read.countsPerSecond / baseline.countsPerSecond : 0;
    state.counters["read_requests"] = read.requests;
    state.counters["wake_median_ms"] = read.wakeMedianMs;
    if (baseline.failed || read.failed)
        state.SkipWithError("not every count arrived");
}
BENCHMARK(BM_TachReadAgainstClientFetch)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
