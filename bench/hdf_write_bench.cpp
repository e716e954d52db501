// A sustained stream written to a streaming file's packet table against plain sequential write()
// of the same bytes to the same folder: the cost the HDF5 layer adds on the disk-streaming path.
// One side streams 64 MiB as the writer does (one append of a full 1 MiB batch per call, file
// created before and closed after), another writes the same bytes with write() (file opened before
// and closed after), and a third streams to the packet table with the disk writer's flushes
// (FlushSchedule's bounds: every 16 MiB or every second, whichever comes first), so that a killed
// recorder leaves a readable file.
//
// BM_StreamRatio's counters: table_MiBps, flushed_MiBps and write_MiBps (each the median of nine
// runs) and ratio and ratio_flushed (target >= 0.70 each), packet-table throughput over write()
// throughput without and with the flushes, each the median of the ratios of the nine rounds in
// which the three ran back to back, the first of them moving on by one from round to round.
//
// Every run of BM_StreamRatio starts with neither file on the disk. A run that follows one which
// wrote the other file finds that file's 64 MiB still waiting for writeback and competes with
// it, at a third to a half of its rate here; one that overwrites its own file drops its pages
// instead. With the three in a fixed order, write() always followed the packet table and the
// flushed packet table always followed write(), so the ratios measured that order (1.3 and
// 0.6-1.0 on one machine within minutes) more than the files.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "libHDFStreaming/FlushSchedule.h"
#include "libHDFStreaming/ImpHDFStreaming.h"
#include "libHDFStreaming/ImpHDFStreamingChannel.h"

#include "Rounds.h"

namespace {

constexpr uint32_t kPacketWords = 520;
// As many 2080-byte records as the writer's 1 MiB buffer holds in whole chunks of their table.
const size_t kPackets = PacketTableBatchRecords(HDF_CLASS_IF_MEAS_INT32, kPacketWords, 1048576);
constexpr int kBatchesPerStream = 64;  // about 64 MiB per round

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
        std::error_code ignored;
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }

    size_t batchBytes() const { return batch.size() * sizeof(uint32_t); }

    std::string dir;
    std::vector<uint32_t> batch;
};

Rig& rig()
{
    static Rig instance;
    return instance;
}

// `flushing`: flushed as the disk writer flushes, by its schedule.
void StreamToPacketTable(Rig& r, bool flushing = false)
{
    ImpHDFStreaming file(r.dir + "/bench.h5");
    ImpHDFStreamingChannel* channel = file.getInstrument(0x00010203)->getChannel(0x00010203, "CH3");
    FlushSchedule schedule;
    schedule.restart(FlushSchedule::Clock::now());
    for (int b = 0; b < kBatchesPerStream; ++b) {
        if (channel->appendPackets(r.batch.data(), kPacketWords, 1, kPackets) < 0) std::abort();
        if (!flushing) continue;
        schedule.appended(r.batchBytes());
        if (schedule.due(FlushSchedule::Clock::now())) {
            file.flush();
            schedule.flushed(FlushSchedule::Clock::now());
        }
    }
}

void StreamToPlainFile(Rig& r)
{
    const int fd = ::open((r.dir + "/bench.raw").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) std::abort();
    const auto* bytes = reinterpret_cast<const char*>(r.batch.data());
    for (int b = 0; b < kBatchesPerStream; ++b) {
        size_t done = 0;
        while (done < r.batchBytes()) {
            const ssize_t n = ::write(fd, bytes + done, r.batchBytes() - done);
            if (n <= 0) std::abort();
            done += static_cast<size_t>(n);
        }
    }
    ::close(fd);
}

void BM_PacketTableStream(benchmark::State& state)
{
    Rig& r = rig();
    for (auto _ : state) StreamToPacketTable(r);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBatchesPerStream * int64_t(r.batchBytes()));
}
BENCHMARK(BM_PacketTableStream)->Unit(benchmark::kMillisecond);

void BM_PacketTableStreamFlushed(benchmark::State& state)
{
    Rig& r = rig();
    for (auto _ : state) StreamToPacketTable(r, true);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBatchesPerStream * int64_t(r.batchBytes()));
}
BENCHMARK(BM_PacketTableStreamFlushed)->Unit(benchmark::kMillisecond);

void BM_PlainWriteStream(benchmark::State& state)
{
    Rig& r = rig();
    for (auto _ : state) StreamToPlainFile(r);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBatchesPerStream * int64_t(r.batchBytes()));
}
BENCHMARK(BM_PlainWriteStream)->Unit(benchmark::kMillisecond);

constexpr std::size_t kRounds = 9;

void BM_StreamRatio(benchmark::State& state)
{
    Rig& r = rig();
    using Clock = std::chrono::steady_clock;
    const double mib = double(kBatchesPerStream) * double(r.batchBytes()) / 1048576.0;
    // MiB/s of one side's run: 0 the packet table; 1 write(); 2 the packet table with flushes.
    const auto run = [&r, mib](std::size_t side) {
        std::error_code ignored;
        std::filesystem::remove(r.dir + "/bench.h5", ignored);
        std::filesystem::remove(r.dir + "/bench.raw", ignored);
        const auto t0 = Clock::now();
        if (side == 1)
            StreamToPlainFile(r);
        else
            StreamToPacketTable(r, side == 2);
        return mib / std::chrono::duration<double>(Clock::now() - t0).count();
    };
    for (auto _ : state) {
        const halqbench::Rounds rounds(3, kRounds, run);
        const double tableRate = rounds.median(0);
        const double plainRate = rounds.median(1);
        const double flushedRate = rounds.median(2);
        const double ratio = rounds.medianRatio(0, 1);
        const double ratioFlushed = rounds.medianRatio(2, 1);
        state.counters["table_MiBps"] = tableRate;
        state.counters["flushed_MiBps"] = flushedRate;
        state.counters["write_MiBps"] = plainRate;
        state.counters["ratio"] = ratio;
        state.counters["ratio_flushed"] = ratioFlushed;
        std::printf("sustained stream: packet table %.0f MiB/s, with flushes %.0f MiB/s, write() %.0f MiB/s, "
                    "ratio %.2f, with flushes %.2f (target >= 0.70)\n",
                    tableRate, flushedRate, plainRate, ratio, ratioFlushed);
    }
}
BENCHMARK(BM_StreamRatio)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
