// Sample conversion of a data packet straight from its pool buffers against a memcpy of the same
// payload bytes: the conversion reads each big-endian word once and writes one double, so it
// should stay within a small factor of the copy (it writes twice the bytes). The ratio benchmarks
// run both alternately and report decode time / memcpy time. The word-walk benchmarks compare the
// packet access of a packet in one buffer with one split over three buffers.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/PacketPool.h"
#include "libvrt/PacketDecoder.h"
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
