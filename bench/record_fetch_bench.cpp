// Fetching whole records from a client queue and decoding them into the caller's buffers, against
// a memcpy of the output bytes (the doubles the fetch writes), packet by packet. A fetch walks each
// record's packet list once and decodes every payload word straight into the caller's array; with
// small packets the per-packet bookkeeping (names, context descriptions, timestamps) is what
// separates it from the copy. The second argument asks for the names and context texts (1) or
// not (0). The ratio benchmarks time both alternately and report fetch time / memcpy time.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <vector>

#include "common/ClientQueue.h"
#include "common/StreamManager.h"
#include "transport/ErrorStore.h"

namespace {

constexpr uint32_t kChannels = 4;
constexpr uint32_t kRecords = 32;

struct Rig {
    explicit Rig(uint32_t samplesPerPacket) : manager(errors, nullptr), client(new DigitizerClient(errors, manager)) {
        const uint32_t size = 7 + samplesPerPacket;
        for (uint32_t channel = 1; channel <= kChannels; ++channel) {
            std::vector<uint32_t>& words = buffers.emplace_back(size);
            words[0] = WordFromBigEndian((1U << 28) | (1U << 27) | (1U << 22) | (2U << 20) | size);
            words[1] = WordFromBigEndian(0x010200 | channel);
            words[3] = WordFromBigEndian(1);
            for (uint32_t i = 7; i < size; ++i)
                words[i] = WordFromBigEndian(i * 977U);
            packets.push_back(new VRTDataPacket(new PacketDescriptor(words.data(), words.size()), 0, false));
        }
        samplesPerRecord = std::size_t(kChannels) * samplesPerPacket;
        samples.resize(samplesPerRecord * kRecords);
        copySource.resize(samples.size());
        copyTarget.resize(samples.size());
        seconds.resize(kChannels * kRecords);
        fractions.resize(kChannels * kRecords);
        names.resize(16 * kChannels * kRecords);
    }

    void fill() {
        for (uint32_t r = 0; r < kRecords; ++r) {
            Record record(packets.begin(), packets.end());
            client->push(record);
        }
    }

    std::size_t fetch(bool texts) {
        std::size_t namesSize = texts ? names.size() : 0, sampleCount = samples.size(), secondsSize = seconds.size();
        std::size_t fractionsSize = fractions.size(), contextSize = texts ? context.size() : 0;
        return client->fetchRecordsToArrays(kRecords, texts ? names.data() : nullptr, &namesSize, samples.data(),
                                            &sampleCount, seconds.data(), &secondsSize, fractions.data(),
                                            &fractionsSize, texts ? context.data() : nullptr, &contextSize);
    }

    // The output bytes of the fetch, copied packet by packet.
    void copy() {
        const std::size_t perPacket = samplesPerRecord / kChannels;
        for (std::size_t offset = 0; offset < copySource.size(); offset += perPacket)
            std::memcpy(copyTarget.data() + offset, copySource.data() + offset, perPacket * sizeof(double));
        benchmark::DoNotOptimize(copyTarget.data());
        benchmark::ClobberMemory();
    }

    ErrorStore errors;
    StreamManager manager;
    boost::intrusive_ptr<DigitizerClient> client;
    std::deque<std::vector<uint32_t>> buffers;
    std::vector<VRTDataPacketPtr> packets;
    std::size_t samplesPerRecord = 0;
    std::vector<double> samples, seconds, fractions;
    std::vector<double> copySource, copyTarget;
    std::vector<char> names;
    std::vector<char> context = std::vector<char>(4096);
};

void BM_FetchRecordsToArrays(benchmark::State& state) {
    Rig rig(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        rig.fill();
        state.ResumeTiming();
        benchmark::DoNotOptimize(rig.fetch(state.range(1) != 0));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rig.samplesPerRecord * kRecords * 8));
}
BENCHMARK(BM_FetchRecordsToArrays)->ArgsProduct({{16, 256, 4096}, {0, 1}});

void BM_MemcpyBaseline(benchmark::State& state) {
    Rig rig(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state)
        rig.copy();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rig.samplesPerRecord * kRecords * 8));
}
BENCHMARK(BM_MemcpyBaseline)->Arg(16)->Arg(256)->Arg(4096);

// Both timed in the same loop, so that frequency and cache effects hit them alike.
void BM_FetchVsMemcpyRatio(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Rig rig(static_cast<uint32_t>(state.range(0)));
    Clock::duration fetchTime{}, copyTime{};
    for (auto _ : state) {
        state.PauseTiming();
        rig.fill();
        state.ResumeTiming();
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(rig.fetch(state.range(1) != 0));
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        rig.copy();
        const auto t2 = Clock::now();
        fetchTime += t1 - t0;
        copyTime += t2 - t1;
    }
    if (copyTime.count() > 0)
        state.counters["fetch_over_memcpy"] = double(fetchTime.count()) / double(copyTime.count());
}
BENCHMARK(BM_FetchVsMemcpyRatio)->ArgsProduct({{16, 256, 4096}, {0, 1}});

} // namespace
