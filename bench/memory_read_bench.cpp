// Memory reads on a live stream: one loopback generator card (4 channels x 4096 int32 samples per
// record, as the intake benchmark) streams into a session's pipeline while streaming is enabled,
// and the benchmark thread takes records with MemoryRead(-1) in a loop, through the whole
// operation frame. The baseline beside it is the intake benchmark's loop on the same pipeline: a
// client queue read directly with waitForRecords and the caller-array fetch of 8 records.
//
// Counters: memory_read_samples_per_s and baseline_samples_per_s (each the median of four runs)
// and memory_read_vs_baseline (target >= 0.9), the median of the ratios of the four rounds in
// which the two ran back to back, the first of them alternating; and for MemoryRead(-1) with
// nothing queued (vectors at capacity), after each MemoryRead run: empty_call_ns (the median of
// the four) and empty_call_allocations and empty_call_requests (the largest of the four; both
// target 0).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "common/ClientQueue.h"
#include "common/StreamManager.h"
#include "dsa/session/ImpDsa.h"
#include "testsupport/ClientManagerStubs.h"
#include "transport/ZureObject.h"

#include "testsupport/AllocationCounter.h"
#include "LoopbackGenerator.h"
#include "LoopbackSession.h"
#include "Rounds.h"

namespace {

using halqtest::allocations;
using halqbench::Clock;
using halqtest::countingAllocations;
using halqbench::Credit;
using halqbench::Generator;
using halqbench::kChannels;
using halqbench::kSamples;
using halqbench::kGeometry;
using halqbench::kMeasure;
using halqbench::kFetchRecords;
using halqbench::StreamIdOf;

constexpr int kEmptyCalls = 100000;

struct Figures {
    double samplesPerSecond = 0;
    double emptyCallNs = 0;
    double emptyCallAllocations = 0;
    double emptyCallRequests = 0;
    bool failed = false;
};

Figures Run(bool memoryRead)
{
    Figures figures;
    Credit credit;
    Generator generator(1, kGeometry, credit);
    ImpDsa root;
    halqbench::PortTable& ports = halqbench::ConnectLoopbackSession(root, generator, kChannels);
    halqbench::LoopbackStreamingData* streaming = &halqbench::LoopbackStreaming(root);
    const std::vector<int32_t> ids = streaming->ids;
    StreamManager& manager = *root.streamManager;

    const std::size_t perRecord = std::size_t{kChannels} * kSamples;
    std::vector<double> samples(perRecord * kFetchRecords);
    std::vector<double> seconds(std::size_t{kChannels} * kFetchRecords);
    std::vector<double> fractions(seconds.size());
    std::string names;
    std::string context;
    uint64_t records = 0;

    boost::intrusive_ptr<DigitizerClient> client;
    if (memoryRead) {
        streaming->EnableStreaming();
    } else {
        client = manager.createDigitizerClient();
        client->setStreamIds(ids);
    }
    credit.start();
    const auto take = [&]() -> std::size_t {
        if (memoryRead) {
            int32_t actual = 0;
            streaming->MemoryRead(-1, actual, names, samples, seconds, fractions, context);
            return static_cast<std::size_t>(actual);
        }
        if (!client->waitForRecords(kFetchRecords, 2000))
            return 0;
        std::size_t namesSize = 0, sampleCount = samples.size(), secondsSize = seconds.size();
        std::size_t fractionsSize = fractions.size(), contextSize = 0;
        return client->fetchRecordsToArrays(kFetchRecords, nullptr, &namesSize, samples.data(), &sampleCount,
                                            seconds.data(), &secondsSize, fractions.data(), &fractionsSize, nullptr,
                                            &contextSize);
    };

    // The clock starts with the first records, once the connection streams.
    const auto firstDeadline = Clock::now() + std::chrono::seconds(5);
    while (records == 0 && Clock::now() < firstDeadline) {
        const std::size_t got = take();
        records += got;
        credit.add(got);
        if (got == 0)
            std::this_thread::yield();
    }
    if (records == 0) {
        std::fprintf(stderr, "memory_read: no records\n");
        figures.failed = true;
        return figures;
    }
    records = 0;
    const auto start = Clock::now();
    auto now = start;
    while (now - start < kMeasure) {
        const std::size_t got = take();
        benchmark::DoNotOptimize(samples.data());
        records += got;
        credit.add(got);
        if (got == 0 && memoryRead)
            std::this_thread::yield();
        now = Clock::now();
    }
    const double elapsed = std::chrono::duration<double>(now - start).count();
    figures.samplesPerSecond = static_cast<double>(records) * static_cast<double>(perRecord) / elapsed;

    if (memoryRead) {
        // Nothing more arrives: take what is left, then time the reads that find nothing.
        credit.stop();
        int32_t actual = 1;
        for (int quiet = 0; quiet < 20;) {
            streaming->MemoryRead(-1, actual, names, samples, seconds, fractions, context);
            quiet = actual == 0 ? quiet + 1 : 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const uint64_t requestsBefore = ports.requests;
        allocations = 0;
        countingAllocations = true;
        const auto emptyStart = Clock::now();
        for (int i = 0; i < kEmptyCalls; ++i) {
            streaming->MemoryRead(-1, actual, names, samples, seconds, fractions, context);
            benchmark::DoNotOptimize(actual);
        }
        const auto emptyEnd = Clock::now();
        countingAllocations = false;
        figures.emptyCallNs = std::chrono::duration<double, std::nano>(emptyEnd - emptyStart).count() / kEmptyCalls;
        figures.emptyCallAllocations = static_cast<double>(allocations.load()) / kEmptyCalls;
        figures.emptyCallRequests = static_cast<double>(ports.requests - requestsBefore) / kEmptyCalls;
        streaming->DisableStreaming();
    }
    credit.stop();
    return figures;
}

// Both sides are bounded by the card thread's loopback receive, whose rate moves between runs far
// more than between the sides; one side's best run against the other's let a single lucky run
// decide the ratio. So the sides are compared within rounds.
constexpr std::size_t kRounds = 4;

void BM_MemoryReadAgainstClientFetch(benchmark::State& state)
{
    bool failed = false;
    std::vector<double> emptyNs;
    double emptyAllocations = 0;
    double emptyRequests = 0;
    for (auto _ : state) {
        const halqbench::Rounds rounds(2, kRounds, [&](std::size_t side) {
            const Figures figures = Run(side == 1);
            failed |= figures.failed;
            if (side == 1) {
                emptyNs.push_back(figures.emptyCallNs);
                emptyAllocations = std::max(emptyAllocations, figures.emptyCallAllocations);
                emptyRequests = std::max(emptyRequests, figures.emptyCallRequests);
            }
            return figures.samplesPerSecond;
        });
        state.counters["baseline_samples_per_s"] = rounds.median(0);
        state.counters["memory_read_samples_per_s"] = rounds.median(1);
        state.counters["memory_read_vs_baseline"] = rounds.medianRatio(1, 0);
    }
    state.counters["empty_call_ns"] = halqbench::Median(emptyNs);
    state.counters["empty_call_allocations"] = emptyAllocations;
    state.counters["empty_call_requests"] = emptyRequests;
    if (failed)
        state.SkipWithError("no records arrived");
}
BENCHMARK(BM_MemoryReadAgainstClientFetch)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
