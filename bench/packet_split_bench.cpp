// Splitting a card's word stream into packets (descriptor ranges over the pool buffers, one record
// per packet) against a memcpy of the same words: the splitter copies nothing, so its cost per
// buffer should stay within a small multiple of copying the buffer once. The ratio benchmark
// reports split time / copy time.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/CardIOManager.h"
#include "libvrt/PacketPool.h"
#include "transport/ErrorStore.h"

namespace {

constexpr uint32_t kWordsPerBuffer = 512;
// 63 buffers hold exactly 112 packets of 288 words, so the stream wraps with the round robin;
// 288 does not divide 512, so packets keep crossing buffer ends.
constexpr uint32_t kBuffers = 63;
constexpr uint32_t kPacketWords = 288;
// Chassis 1, slot 2, channel 1: a stream of card 102, the packetizer's card, so that every packet
// is routed to its record (a stream of another card is dropped with a queued error).
constexpr uint32_t kStreamId = 0x00010201;
constexpr uint32_t kCardKey = 102;

struct Rig {
    Rig()
        : pool(kWordsPerBuffer, kBuffers),
          packetizer(kCardKey, nullptr, [this](const VRTDataPacketPtr&) { ++packets; }, &errors,
                     std::vector<uint32_t>{kStreamId})
    {
        // Extension data packets (type 3): the record hands each on without waiting for context.
        std::vector<uint32_t> stream(size_t{kWordsPerBuffer} * kBuffers);
        for (size_t start = 0, count = 0; start < stream.size(); start += kPacketWords, ++count) {
            stream[start] = htonl((3U << 28) | ((count & 0xFU) << 16) | kPacketWords);
            stream[start + 1] = htonl(kStreamId);
            for (uint32_t i = 2; i < kPacketWords; ++i)
                stream[start + i] = htonl(i);
        }
        for (uint32_t b = 0; b < kBuffers; ++b) {
            PacketBufferHandlePtr handle = pool.nextBuffer();
            std::memcpy(handle->wordBase(), stream.data() + size_t{b} * kWordsPerBuffer,
                        kWordsPerBuffer * sizeof(uint32_t));
        }
        source.assign(stream.begin(), stream.begin() + kWordsPerBuffer);
        target.resize(kWordsPerBuffer);
    }

    void splitOne()
    {
        PacketBufferHandlePtr handle = pool.nextBuffer();
        packetizer.split(handle, kWordsPerBuffer);
    }
    void copyOne()
    {
        std::memcpy(target.data(), source.data(), kWordsPerBuffer * sizeof(uint32_t));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }

    ErrorStore errors;
    PacketPool pool;
    size_t packets = 0;
    Packetizer packetizer;
    std::vector<uint32_t> source;
    std::vector<uint32_t> target;
};

Rig& rig()
{
    static Rig instance;
    return instance;
}

void BM_SplitBuffer(benchmark::State& state)
{
    Rig& r = rig();
    for (auto _ : state)
        r.splitOne();
    state.SetBytesProcessed(int64_t(state.iterations()) * kWordsPerBuffer * 4);
}
BENCHMARK(BM_SplitBuffer);

void BM_CopyBuffer(benchmark::State& state)
{
    Rig& r = rig();
    for (auto _ : state)
        r.copyOne();
    state.SetBytesProcessed(int64_t(state.iterations()) * kWordsPerBuffer * 4);
}
BENCHMARK(BM_CopyBuffer);

// Both alternately in batches, so that the ratio compares like with like.
void BM_SplitRatio(benchmark::State& state)
{
    Rig& r = rig();
    using Clock = std::chrono::steady_clock;
    constexpr int kBatch = 64;
    Clock::duration split{};
    Clock::duration copy{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i)
            r.splitOne();
        const auto t1 = Clock::now();
        for (int i = 0; i < kBatch; ++i)
            r.copyOne();
        const auto t2 = Clock::now();
        split += t1 - t0;
        copy += t2 - t1;
    }
    if (r.packets == 0) {
        state.SkipWithError("no packet reached its stream record");
        return;
    }
    const double buffers = double(state.iterations()) * kBatch;
    const double splitNs = std::chrono::duration<double, std::nano>(split).count() / buffers;
    const double copyNs = std::chrono::duration<double, std::nano>(copy).count() / buffers;
    state.counters["split_ns_per_buffer"] = splitNs;
    state.counters["copy_ns_per_buffer"] = copyNs;
    state.counters["ratio"] = splitNs / copyNs;
    std::printf("packet split: %.0f ns per %u-word buffer (%.2f packets), memcpy %.0f ns, ratio %.2f, pool %zu "
                "buffers\n",
                splitNs, kWordsPerBuffer, double(kWordsPerBuffer) / kPacketWords, copyNs, splitNs / copyNs,
                r.pool.bufferCount());
}
BENCHMARK(BM_SplitRatio)->Iterations(2000);

} // namespace
