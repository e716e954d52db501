// Sample conversion of a data packet straight from its pool buffers against a memcpy of the same
// payload bytes: the conversion reads each big-endian word once and writes one double, so it
// should stay within a small factor of the copy (it writes twice the bytes). The ratio benchmarks
// run both alternately and report decode time / memcpy time. The word-walk benchmarks compare the
// packet access of a packet in one buffer with one split over three buffers.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "libvrt/PacketDecoder.h"
#include "libvrt/PacketPool.h"
#include "libvrt/VrtPacket.h"

namespace {

constexpr uint32_t kSamples = 1024;
constexpr uint32_t kPacketWords = kSamples + 4;

// One IF data packet of int32 samples, placed in pool buffers cut at the given lengths.
struct Rig {
    explicit Rig(std::vector<uint32_t> pieces) : pool(2048, 8) {
        std::vector<uint32_t> host(kPacketWords);
        host[0] = (1U << 28) | (1U << 27) | kPacketWords;
        host[1] = 0x00010201;
        host[2] = 0x00123456;
        host[3] = 0x00010001;
        for (uint32_t i = 0; i < kSamples; ++i)
            host[4 + i] = i * 977U;
        SubPacketListPtr parts = MakeSubPacketList();
        std::size_t at = 0;
        for (uint32_t length : pieces) {
            PacketBufferHandlePtr handle = pool.nextBuffer();
            for (uint32_t i = 0; i < length; ++i)
                handle->wordBase()[i] = WordFromBigEndian(host[at + i]);
            parts->emplace_back(handle, handle->wordBase(), length);
            at += length;
        }
        packet.reset(new VRTDataPacket(PacketDescriptorPtr(new PacketDescriptor(parts)), 0, false));
        destination.resize(kSamples + 2);
    }

    double* aligned() {
        auto address = reinterpret_cast<uintptr_t>(destination.data());
        return destination.data() + ((16 - address % 16) % 16) / sizeof(double);
    }

    PacketPool pool;
    VRTDataPacketPtr packet;
    std::vector<double> destination;
};

Rig& single() {
    static Rig rig({kPacketWords});
    return rig;
}

Rig& split() {
    static Rig rig({300, 500, kPacketWords - 800});
    return rig;
}

void Decode(Rig& rig) {
    double* out = rig.aligned();
    benchmark::DoNotOptimize(DecodePacket(out, kSamples, *rig.packet, VRT_INT32_SCALE));
    benchmark::ClobberMemory();
}

void Copy(const Rig& rig, std::vector<uint32_t>& target) {
    const SubPacket& first = rig.packet->getDescriptor().subPackets()->front();
    std::memcpy(target.data(), first.wordBase() + 4, kSamples * sizeof(uint32_t));
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
}

void BM_MemcpyPayload(benchmark::State& state) {
    Rig& rig = single();
    std::vector<uint32_t> target(kSamples);
    for (auto _ : state)
        Copy(rig, target);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSamples * 4);
}
BENCHMARK(BM_MemcpyPayload);

void BM_DecodeInt32(benchmark::State& state) {
    Rig& rig = single();
    for (auto _ : state)
        Decode(rig);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSamples * 4);
}
BENCHMARK(BM_DecodeInt32);

void BM_DecodeInt32ThreeBuffers(benchmark::State& state) {
    Rig& rig = split();
    for (auto _ : state)
        Decode(rig);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSamples * 4);
}
BENCHMARK(BM_DecodeInt32ThreeBuffers);

void Ratio(benchmark::State& state, Rig& rig, const char* label) {
    using Clock = std::chrono::steady_clock;
    std::vector<uint32_t> target(kSamples);
    Clock::duration copy{}, decode{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < 64; ++i)
            Copy(single(), target);
        auto t1 = Clock::now();
        for (int i = 0; i < 64; ++i)
            Decode(rig);
        auto t2 = Clock::now();
        copy += t1 - t0;
        decode += t2 - t1;
    }
    const double ratio = std::chrono::duration<double>(decode).count() / std::chrono::duration<double>(copy).count();
    state.counters["ratio"] = ratio;
    std::printf("%s: decode / memcpy of the same %u payload bytes = %.2f\n", label, kSamples * 4, ratio);
}

void BM_DecodeRatio(benchmark::State& state) { Ratio(state, single(), "one buffer"); }
BENCHMARK(BM_DecodeRatio)->Iterations(2000);

void BM_DecodeRatioThreeBuffers(benchmark::State& state) { Ratio(state, split(), "three buffers"); }
BENCHMARK(BM_DecodeRatioThreeBuffers)->Iterations(2000);

// The conversion kernel against the memcpy bandwidth of its OUTPUT bytes: converting n words
// writes 8n bytes, and a copy of 8n bytes is the fastest that any writer of that output can be.
// Two destinations: one reused and small enough to stay in the cache (a reader fetching into
// the same buffer), and one larger than the last-level cache (a large fetch). Each is run with
// cached stores (the kernel's default) and non-temporal stores; the printed share is memcpy time /
// conversion time, so 1.0 means memcpy speed.
struct KernelRig {
    explicit KernelRig(std::size_t samples) : words(samples), copySource(samples), destination(samples + 2) {
        for (std::size_t i = 0; i < samples; ++i)
            words[i] = WordFromBigEndian(static_cast<uint32_t>(i * 2654435761U));
        for (std::size_t i = 0; i < samples; ++i)
            copySource[i] = static_cast<double>(i);
        // Touch every page once so that no run pays for page faults.
        std::memset(destination.data(), 0, destination.size() * sizeof(double));
    }
    double* out() {
        auto address = reinterpret_cast<uintptr_t>(destination.data());
        return destination.data() + ((16 - address % 16) % 16) / sizeof(double);
    }
    std::vector<uint32_t> words;
    std::vector<double> copySource;
    std::vector<double> destination;
};

// Output doubles of the large destination: a quarter above the last-level cache, at least 64 MiB,
// at most 768 MiB (some hosts report the cache of every core complex together).
std::size_t LargeSampleCount() {
    const std::size_t bytes = std::clamp(LastLevelCacheBytes() / 4 * 5, std::size_t{64} << 20, std::size_t{768} << 20);
    return bytes / sizeof(double);
}

enum class Stores { Cached, NonTemporal };

double* Convert(KernelRig& rig, Stores stores) {
    const uint32_t* first = rig.words.data();
    const uint32_t* end = first + rig.words.size();
    return ConvertInt32Samples(rig.out(), first, end, VRT_INT32_SCALE,
                               stores == Stores::Cached ? SampleStores::Cached : SampleStores::NonTemporal);
}

// Each round times a block of copies, then a block of conversions, call by call; the share is
// taken from the fastest call of each side. Blocks keep one side's cache state (lines left out of
// the cache by non-temporal stores) from slowing the other, and the minimum keeps the figure
// steady on a loaded machine.
void KernelShare(benchmark::State& state, KernelRig& rig, Stores stores, const char* label, int block) {
    using Clock = std::chrono::steady_clock;
    const std::size_t bytes = rig.words.size() * sizeof(double);
    Clock::duration copy = Clock::duration::max(), convert = Clock::duration::max();
    for (auto _ : state) {
        for (int i = 0; i < block; ++i) {
            const auto t0 = Clock::now();
            std::memcpy(rig.out(), rig.copySource.data(), bytes);
            benchmark::ClobberMemory();
            copy = std::min(copy, Clock::now() - t0);
        }
        for (int i = 0; i < block; ++i) {
            const auto t0 = Clock::now();
            benchmark::DoNotOptimize(Convert(rig, stores));
            benchmark::ClobberMemory();
            convert = std::min(convert, Clock::now() - t0);
        }
    }
    const double share = std::chrono::duration<double>(copy).count() / std::chrono::duration<double>(convert).count();
    state.counters["share_of_memcpy"] = share;
    state.counters["convert_GBps"] = static_cast<double>(bytes) / std::chrono::duration<double>(convert).count() / 1e9;
    state.counters["memcpy_GBps"] = static_cast<double>(bytes) / std::chrono::duration<double>(copy).count() / 1e9;
    // The target applies to the stores the decoder chooses for an output of this size.
    const bool chosen = StoresForRemainingOutput(rig.words.size()) ==
                        (stores == Stores::Cached ? SampleStores::Cached : SampleStores::NonTemporal);
    state.counters["chosen"] = chosen ? 1 : 0;
    std::printf("%s: int32 -> double of %zu samples (%zu output bytes): %.2f of memcpy bandwidth (%s)\n", label,
                rig.words.size(), bytes, share, chosen ? "the decoder's choice here; target >= 0.50" : "not chosen here");
}

KernelRig& cachedRig() {
    static KernelRig rig(16384);
    return rig;
}

KernelRig& largeRig() {
    static KernelRig rig(LargeSampleCount());
    return rig;
}

void BM_KernelInCacheCachedStores(benchmark::State& state) {
    KernelShare(state, cachedRig(), Stores::Cached, "in cache, cached stores", 16);
}
BENCHMARK(BM_KernelInCacheCachedStores)->Iterations(1000);
void BM_KernelInCacheNonTemporalStores(benchmark::State& state) {
    KernelShare(state, cachedRig(), Stores::NonTemporal, "in cache, non-temporal stores", 16);
}
BENCHMARK(BM_KernelInCacheNonTemporalStores)->Iterations(1000);
void BM_KernelBeyondCacheCachedStores(benchmark::State& state) {
    KernelShare(state, largeRig(), Stores::Cached, "beyond the last-level cache, cached stores", 1);
}
BENCHMARK(BM_KernelBeyondCacheCachedStores)->Iterations(6)->Unit(benchmark::kMillisecond);
void BM_KernelBeyondCacheNonTemporalStores(benchmark::State& state) {
    KernelShare(state, largeRig(), Stores::NonTemporal, "beyond the last-level cache, non-temporal stores", 1);
}
BENCHMARK(BM_KernelBeyondCacheNonTemporalStores)->Iterations(6)->Unit(benchmark::kMillisecond);

// Packet access: summing every word of the packet through the run iterator.
void WalkWords(benchmark::State& state, Rig& rig) {
    const PacketDescriptor& descriptor = rig.packet->getDescriptor();
    for (auto _ : state) {
        uint64_t sum = 0;
        PacketDescriptor::WordIterator it = descriptor.seek(0);
        while (!it.atEnd()) {
            for (const uint32_t* w = it.current; w != it.end; ++w)
                sum += WordFromBigEndian(*w);
            descriptor.nextSegment(it);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPacketWords * 4);
}

void BM_WalkWordsOneBuffer(benchmark::State& state) { WalkWords(state, single()); }
BENCHMARK(BM_WalkWordsOneBuffer);

void BM_WalkWordsThreeBuffers(benchmark::State& state) { WalkWords(state, split()); }
BENCHMARK(BM_WalkWordsThreeBuffers);

}  // namespace
