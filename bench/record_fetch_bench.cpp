// Fetching whole records from a client queue and decoding them into the caller's buffers, against
// a memcpy of the same payload bytes. A fetch walks each record's packet list once, decodes every
// payload word straight into the caller's array and builds the names and context texts once per
// fetch, so for records of large packets it should stay within a small factor of the copy (it
// writes doubles, twice the bytes). The ratio benchmarks time both alternately and report
// fetch time / memcpy time.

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
        copyTarget.resize(samples.size() / 2 + 1);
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

    std::size_t fetch() {
        std::size_t namesSize = names.size(), sampleCount = 0, secondsSize = seconds.size();
        std::size_t fractionsSize = fractions.size(), contextSize = 0;
        return client->fetchRecordsToArrays(kRecords, names.data(), &namesSize, samples.data(), &sampleCount,
                                            seconds.data(), &secondsSize, fractions.data(), &fractionsSize, nullptr,
                                            &contextSize);
    }

    // The same payload bytes, copied packet by packet.
    void copy() {
        uint32_t* out = copyTarget.data();
        const std::size_t bytes = (samplesPerRecord / kChannels) * sizeof(uint32_t);
        for (uint32_t r = 0; r < kRecords; ++r) {
            for (const auto& words : buffers) {
                std::memcpy(out, words.data() + 7, bytes);
                out += bytes / sizeof(uint32_t);
                if (out + bytes / sizeof(uint32_t) > copyTarget.data() + copyTarget.size())
                    out = copyTarget.data();
            }
        }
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
    std::vector<uint32_t> copyTarget;
    std::vector<char> names;
};

void BM_FetchRecordsToArrays(benchmark::State& state) {
    Rig rig(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        rig.fill();
        state.ResumeTiming();
        benchmark::DoNotOptimize(rig.fetch());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rig.samplesPerRecord * kRecords * 4));
}
BENCHMARK(BM_FetchRecordsToArrays)->Arg(256)->Arg(4096);

void BM_MemcpyBaseline(benchmark::State& state) {
    Rig rig(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state)
        rig.copy();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rig.samplesPerRecord * kRecords * 4));
}
BENCHMARK(BM_MemcpyBaseline)->Arg(256)->Arg(4096);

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
        benchmark::DoNotOptimize(rig.fetch());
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
BENCHMARK(BM_FetchVsMemcpyRatio)->Arg(256)->Arg(4096);

} // namespace
