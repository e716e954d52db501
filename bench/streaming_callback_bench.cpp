// A registered streaming callback with a null sink on a live stream: one loopback generator card
// (4 channels x 4096 int32 samples per record, as the memory-read benchmark) streams into a
// session's pipeline while streaming is enabled, and the callback thread hands every record to a
// sink that only takes it. The baseline beside it is the memory-read benchmark's loop on the same
// pipeline: MemoryRead(-1) in a loop through the whole operation frame.
//
// Counters: callback_records_per_s and memory_read_records_per_s (each the median of seven runs)
// and callback_vs_memory_read (target >= 0.7), the median of the ratios of the seven rounds in
// which the two ran back to back; over one 10 s callback run,
// max_queue_depth (records waiting in the callback's queue when a call begins) and
// allocations_per_record on the callback thread (target 0); enqueue_to_invoke_median_us
// (target <= 1000) and enqueue_to_invoke_p99_us, from records pushed one at a time into the
// callback's queue; idle_thread_core_share, the callback thread's CPU time over a second with
// nothing arriving, as a share of one core (target <= 0.02).

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <time.h>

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

#include <boost/thread/thread.hpp>

#include "common/ClientQueue.h"
#include "dsa/session/ImpDsa.h"
#include "libvrt/PacketDescriptor.h"
#include "vrtgen/VrtBuilder.h"

#include "testsupport/AllocationCounter.h"
#include "LoopbackGenerator.h"
#include "LoopbackSession.h"
#include "Rounds.h"

namespace {

using halqtest::allocations;
using halqbench::Clock;
using halqbench::Rounds;
using halqtest::countingAllocations;
using halqbench::Credit;
using halqbench::Generator;
using halqbench::kChannels;
using halqbench::kGeometry;
using halqbench::kMeasure;
using halqbench::StreamIdOf;

constexpr auto kLongRun = std::chrono::seconds(10);
constexpr int kLatencySamples = 2000;
constexpr uint64_t kWarmUpRecords = 8;

// Takes each record and gives the generator its credit back; nothing else.
class NullSink : public LibDsaStreamingCallback {
public:
    void Invoke(int32_t numRecords, const std::string&, const std::vector<double>& data, const std::vector<double>&,
                const std::vector<double>&, const std::string&) override
    {
        countingAllocations = true;
        benchmark::DoNotOptimize(data.data());
        if (queue)
            maxDepth = std::max(maxDepth.load(std::memory_order_relaxed), queue->size());
        if (credit)
            credit->add(static_cast<uint64_t>(numRecords));
        const int64_t sent = pushedAt.load(std::memory_order_acquire);
        if (sent != 0)
            latencyNs.store(Clock::now().time_since_epoch().count() - sent, std::memory_order_release);
        records.fetch_add(static_cast<uint64_t>(numRecords), std::memory_order_release);
    }

    Credit* credit = nullptr;
    DigitizerClient* queue = nullptr;
    std::atomic<uint64_t> records{0};
    std::atomic<std::size_t> maxDepth{0};
    // The latency phase: the push time of the one record in flight, and what the sink saw.
    std::atomic<int64_t> pushedAt{0};
    std::atomic<int64_t> latencyNs{-1};
};

struct Figures {
    double recordsPerSecond = 0;
    double maxDepth = 0;
    double allocationsPerRecord = 0;
    double medianUs = 0;
    double p99Us = 0;
    double idleShare = 0;
    bool failed = false;
};

double ThreadCpuSeconds(boost::thread& thread)
{
    clockid_t clock;
    if (pthread_getcpuclockid(thread.native_handle(), &clock) != 0)
        return 0;
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// `full`: the long callback run with the depth, allocation, latency and idle figures.
Figures Run(bool callback, bool full)
{
    Figures figures;
    Credit credit;
    Generator generator(1, kGeometry, credit);
    ImpDsa root;
    halqbench::ConnectLoopbackSession(root, generator, kChannels);
    halqbench::LoopbackStreamingData* streaming = &halqbench::LoopbackStreaming(root);
    const std::vector<int32_t> ids = streaming->ids;

    NullSink sink;
    sink.credit = &credit;
    if (callback) {
        streaming->RegisterStreamingCallback(&sink, "");
        sink.queue = streaming->dsaCallbacks.begin()->second->client.get();
    }
    streaming->EnableStreaming();

    std::vector<double> samples, seconds, fractions;
    std::string names, context;
    const auto take = [&]() -> uint64_t {
        if (callback) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return sink.records.exchange(0);
        }
        int32_t actual = 0;
        streaming->MemoryRead(-1, actual, names, samples, seconds, fractions, context);
        credit.add(static_cast<uint64_t>(actual));
        if (actual == 0)
            std::this_thread::yield();
        return static_cast<uint64_t>(actual);
    };

    credit.start();
    uint64_t records = 0;
    const auto firstDeadline = Clock::now() + std::chrono::seconds(5);
    // The first fetches size the buffers the client keeps from fetch to fetch (the caller's
    // strings and the client's own take turns), so the measured run starts after them: one that
    // began at the first record would count the second fetch's growth whenever the callback thread
    // is slower than the loop here.
    while (records < kWarmUpRecords && Clock::now() < firstDeadline)
        records += take();
    if (records == 0) {
        std::fprintf(stderr, "streaming_callback: no records\n");
        figures.failed = true;
        credit.stop();
        streaming->DisableStreaming();
        return figures;
    }
    records = 0;
    allocations = 0;
    sink.maxDepth = 0;
    const auto start = Clock::now();
    auto now = start;
    const Clock::duration measure = full ? Clock::duration(kLongRun) : Clock::duration(kMeasure);
    while (now - start < measure) {
        records += take();
        now = Clock::now();
    }
    const double elapsed = std::chrono::duration<double>(now - start).count();
    figures.recordsPerSecond = static_cast<double>(records) / elapsed;
    figures.maxDepth = static_cast<double>(sink.maxDepth.load());
    figures.allocationsPerRecord = records ? static_cast<double>(allocations.load()) / static_cast<double>(records) : 0;
    credit.stop();

    if (full) {
        // Nothing more arrives: let the queue run dry, then the thread idles.
        for (uint64_t last = ~0ULL; last != sink.records.load();) {
            last = sink.records.load();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        boost::thread& thread = *streaming->callbackThreads.front().thread;
        const double cpuBefore = ThreadCpuSeconds(thread);
        const auto idleStart = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        figures.idleShare = (ThreadCpuSeconds(thread) - cpuBefore) /
                            std::chrono::duration<double>(Clock::now() - idleStart).count();

        // Enqueue to Invoke: one record at a time, pushed straight into the callback's queue.
        std::vector<uint32_t> host;
        vrtgen::Prefix prefix;
        prefix.streamId = static_cast<uint32_t>(ids.front());
        vrtgen::PacketWriter writer(host, prefix);
        writer.word(0);
        writer.finish(std::nullopt);
        std::vector<uint32_t> words;
        for (uint32_t w : host)
            words.push_back(WordFromBigEndian(w));
        sink.credit = nullptr;
        std::vector<double> latencies;
        latencies.reserve(kLatencySamples);
        for (int i = 0; i < kLatencySamples; ++i) {
            Record record{new VRTDataPacket(new PacketDescriptor(words.data(), words.size()), 0, false)};
            const uint64_t before = sink.records.load(std::memory_order_acquire);
            sink.latencyNs = -1;
            sink.pushedAt.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
            sink.queue->push(record);
            const auto deadline = Clock::now() + std::chrono::seconds(2);
            while (sink.records.load(std::memory_order_acquire) == before && Clock::now() < deadline)
                std::this_thread::yield();
            const int64_t ns = sink.latencyNs.load(std::memory_order_acquire);
            if (ns >= 0)
                latencies.push_back(static_cast<double>(ns) * 1e-3);
        }
        sink.pushedAt = 0;
        if (latencies.empty()) {
            figures.failed = true;
        } else {
            std::sort(latencies.begin(), latencies.end());
            figures.medianUs = latencies[latencies.size() / 2];
            figures.p99Us = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
        }
    }
    streaming->DisableStreaming();
    return figures;
}



// Both sides are bounded by the card thread's loopback receive, not by their reader, and that rate
// moves by a third from one run to the next here; a run in which the scheduler puts the generator
// and the card thread on one core goes up to twice as fast (the receive copies bytes still in that
// core's cache). So the sides are compared within rounds.
constexpr std::size_t kRounds = 7;

void BM_CallbackAgainstMemoryRead(benchmark::State& state)
{
    bool failed = false;
    Figures full;
    for (auto _ : state) {
        const Rounds rounds(2, kRounds, [&](std::size_t side) {
            const Figures figures = Run(side == 1, false);
            failed |= figures.failed;
            return figures.recordsPerSecond;
        });
        state.counters["memory_read_records_per_s"] = rounds.median(0);
        state.counters["callback_records_per_s"] = rounds.median(1);
        state.counters["callback_vs_memory_read"] = rounds.medianRatio(1, 0);
        full = Run(true, true);
    }
    state.counters["max_queue_depth"] = full.maxDepth;
    state.counters["allocations_per_record"] = full.allocationsPerRecord;
    state.counters["enqueue_to_invoke_median_us"] = full.medianUs;
    state.counters["enqueue_to_invoke_p99_us"] = full.p99Us;
    state.counters["idle_thread_core_share"] = full.idleShare;
    if (failed || full.failed)
        state.SkipWithError("no records arrived");
}
BENCHMARK(BM_CallbackAgainstMemoryRead)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
