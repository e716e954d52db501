// Appending a 1 MiB batch of packet records to a streaming file's packet table against a plain
// fwrite of the same bytes: the cost the HDF5 layer adds on the disk-streaming path. The ratio
// benchmark alternates both in one run (target: at most 2).

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "libHDFStreaming/ImpHDFStreaming.h"

namespace {

constexpr uint32_t kPacketWords = 520;
constexpr size_t kPackets = 504; // as many 2080-byte records as the writer's 1 MiB buffer holds
// Files are started afresh after this many batches, so a run keeps its disk use small.
constexpr int kBatchesPerFile = 32;

// A temporary folder with a packet batch as the disk writer builds it.
struct Rig {
    Rig()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "halq-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) dir = pattern;
        DisableHdf5ErrorPrinting();
        batch.resize(kPacketWords * kPackets);
        for (size_t p = 0; p < kPackets; ++p) {
            uint32_t* w = &batch[p * kPacketWords];
            w[0] = __builtin_bswap32((1u << 28) | (1u << 27) | (1u << 22) | (2u << 20) | kPacketWords);
            w[1] = __builtin_bswap32(0x00010203);
            w[3] = __builtin_bswap32(1);
            for (uint32_t i = 7; i < kPacketWords; ++i) w[i] = static_cast<uint32_t>(p * 7919 + i);
        }
    }
    ~Rig()
    {
        file.reset();
        if (raw != nullptr) std::fclose(raw);
        std::error_code ignored;
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }

    ImpHDFStreamingChannel& channel()
    {
        if (!file || written % kBatchesPerFile == 0) {
            file.reset();
            file = std::make_unique<ImpHDFStreaming>(dir + "/bench.h5");
            table = file->getInstrument(0x00010203)->getChannel(0x00010203, "CH3");
        }
        ++written;
        return *table;
    }
    FILE* rawFile()
    {
        if (raw == nullptr || rawWritten % kBatchesPerFile == 0) {
            if (raw != nullptr) std::fclose(raw);
            raw = std::fopen((dir + "/bench.raw").c_str(), "wb");
        }
        ++rawWritten;
        return raw;
    }

    std::string dir;
    std::vector<uint32_t> batch;
    std::unique_ptr<ImpHDFStreaming> file;
    ImpHDFStreamingChannel* table = nullptr;
    int written = 0;
    FILE* raw = nullptr;
    int rawWritten = 0;
};

Rig& rig()
{
    static Rig instance;
    return instance;
}

// The file roll-over (creating a new file) happens before the timed part.
void AppendOnce(Rig& r, ImpHDFStreamingChannel& channel)
{
    if (channel.appendPackets(r.batch.data(), kPacketWords, 1, kPackets) < 0) std::abort();
}

void FwriteOnce(Rig& r, FILE* out)
{
    if (out == nullptr || std::fwrite(r.batch.data(), 4, r.batch.size(), out) != r.batch.size()) std::abort();
}

void BM_AppendPackets(benchmark::State& state)
{
    Rig& r = rig();
    for (auto _ : state) {
        state.PauseTiming();
        ImpHDFStreamingChannel& channel = r.channel();
        state.ResumeTiming();
        AppendOnce(r, channel);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(r.batch.size() * 4));
}
BENCHMARK(BM_AppendPackets)->Unit(benchmark::kMicrosecond)->Iterations(128);

void BM_FwriteSameBytes(benchmark::State& state)
{
    Rig& r = rig();
    for (auto _ : state) {
        state.PauseTiming();
        FILE* out = r.rawFile();
        state.ResumeTiming();
        FwriteOnce(r, out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(r.batch.size() * 4));
}
BENCHMARK(BM_FwriteSameBytes)->Unit(benchmark::kMicrosecond)->Iterations(128);

void BM_AppendRatio(benchmark::State& state)
{
    Rig& r = rig();
    using Clock = std::chrono::steady_clock;
    Clock::duration append{};
    Clock::duration plain{};
    for (auto _ : state) {
        ImpHDFStreamingChannel& channel = r.channel();
        FILE* out = r.rawFile();
        const auto t0 = Clock::now();
        AppendOnce(r, channel);
        const auto t1 = Clock::now();
        FwriteOnce(r, out);
        const auto t2 = Clock::now();
        append += t1 - t0;
        plain += t2 - t1;
    }
    const double appendUs = std::chrono::duration<double, std::micro>(append).count() / double(state.iterations());
    const double plainUs = std::chrono::duration<double, std::micro>(plain).count() / double(state.iterations());
    state.counters["append_us"] = appendUs;
    state.counters["fwrite_us"] = plainUs;
    state.counters["ratio"] = appendUs / plainUs;
    std::printf("1 MiB batch: packet table %.1f us, fwrite %.1f us, ratio %.2f (target <= 2)\n", appendUs, plainUs,
                appendUs / plainUs);
}
BENCHMARK(BM_AppendRatio)->Unit(benchmark::kMicrosecond)->Iterations(128);

} // namespace
