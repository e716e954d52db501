// Sample blocks over DDS into fetched doubles: one or two simulated modules (the simulator's DDS
// data writers, 127.0.0.1, unicast) each publish samples of 4 streams x 2048 32-bit fixed-point
// samples as fast as the reader takes them (at most 32 samples ahead), the receiver's filtered
// readers queue them, and the benchmark thread fetches whole records into doubles. Beside it, in
// the same benchmark, the VRT/TCP intake pipeline's figure for one card of the same geometry
// (IntakePipeline.h), counted in the same sample-block bytes.
//
// Counters: dds_one_Bps, dds_two_Bps and intake_one_Bps (sample-block bytes per second; one
// block is 4 streams x 4 bytes per sample), dds_vs_intake (one module), two_vs_one_module, and
// bytes_per_subscription (resident memory a subscription adds, 16 subscriptions averaged).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/DDSDataReceiver.h"
#include "sim/Simulator.h"
#include "transport/ErrorStore.h"
#include "transport/dds/DDSParticipant.h"

#include "IntakePipeline.h"

namespace {

using Clock = std::chrono::steady_clock;

// Bench domains are 200-209 (testsupport/DdsFixture.h).
constexpr int kDomain = 201;
constexpr uint32_t kStreams = 4;
// 8192 octets per entry, within the IDL's 10000.
constexpr uint32_t kSamples = 2048;
constexpr uint32_t kBlockBytes = kStreams * kSamples * 4;
constexpr uint64_t kWindow = 32;
constexpr std::size_t kFetchRecords = 8;
constexpr auto kMeasure = std::chrono::milliseconds(800);
constexpr auto kDeadline = std::chrono::seconds(10);

halqsim::DdsDataSample Block(uint32_t host)
{
    halqsim::DdsDataSample sample;
    for (uint32_t s = 1; s <= kStreams; ++s) {
        halqsim::DdsDataEntry entry;
        entry.streamId = (1u << 16) | ((host + 1) << 8) | s;
        entry.octets.resize(kSamples * 4);
        for (uint32_t i = 0; i < kSamples; ++i) entry.octets[i * 4 + 1] = static_cast<uint8_t>(i + s);
        entry.trailer = 0x40000000u;
        sample.entries.push_back(std::move(entry));
    }
    return sample;
}

long ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// Sample-block bytes per second from `modules` simulated modules into fetched doubles; 0 when
// nothing arrived.
double DdsThroughput(int modules)
{
    halqsim::SimulatorConfig config = halqsim::SimulatorConfig::make(modules, {"digitizer"});
    config.ddsDomain = kDomain;
    halqsim::Simulator sim(config);
    sim.start();
    DDSParticipant participant(kDomain, "127.0.0.1");
    if (participant.participant == nullptr)
        return 0;
    ErrorStore errors;
    boost::intrusive_ptr<DDSDataReceiver> receiver(new DDSDataReceiver(errors, participant.participant));
    std::vector<std::string> hosts;
    for (int h = 0; h < modules; ++h)
        hosts.push_back(sim.hostAddress(h));
    receiver->subscribeParameters(hosts);
    halqsim::DdsDataWriter& writer = *sim.ddsDataWriter();
    for (int h = 0; h < modules; ++h)
        if (!writer.waitForReaders(h, modules, kDeadline))
            return 0;

    std::atomic<uint64_t> fetched{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> publishers;
    for (int h = 0; h < modules; ++h)
        publishers.emplace_back([&, h] {
            const halqsim::DdsDataSample block = Block(static_cast<uint32_t>(h));
            uint64_t sent = 0;
            while (!stop) {
                if (sent >= fetched.load() + kWindow) {
                    std::this_thread::yield();
                    continue;
                }
                writer.publish(h, block);
                ++sent;
            }
        });

    const std::size_t perRecord = std::size_t{kStreams} * kSamples * static_cast<std::size_t>(modules);
    std::vector<double> samples(perRecord * kFetchRecords);
    std::vector<double> seconds(std::size_t{kStreams} * static_cast<std::size_t>(modules) * kFetchRecords);
    std::vector<double> fractions(seconds.size());
    auto fetch = [&] {
        std::size_t namesSize = 0, sampleCount = samples.size(), secondsSize = seconds.size();
        std::size_t fractionsSize = fractions.size(), contextSize = 0;
        const std::size_t got = receiver->fetchRecordsToArrays(kFetchRecords, nullptr, &namesSize, samples.data(),
                                                               &sampleCount, seconds.data(), &secondsSize,
                                                               fractions.data(), &fractionsSize, nullptr,
                                                               &contextSize);
        benchmark::DoNotOptimize(samples.data());
        fetched += got;
        return got;
    };

    double bytesPerSecond = 0;
    if (receiver->waitForRecords(kFetchRecords, 5000)) {
        uint64_t records = 0;
        const auto start = Clock::now();
        auto now = start;
        // waitForRecords polls every 100 ms, which would set the pace here: the queues are
        // watched directly.
        while (now - start < kMeasure) {
            if (receiver->availableRecords() >= kFetchRecords)
                records += fetch();
            else
                std::this_thread::yield();
            now = Clock::now();
        }
        const double elapsed = std::chrono::duration<double>(now - start).count();
        bytesPerSecond = static_cast<double>(records) * kBlockBytes * modules / elapsed;
    } else {
        std::fprintf(stderr, "dds_data: no records from %d module(s)\n", modules);
    }
    stop = true;
    for (std::thread& publisher : publishers)
        publisher.join();
    return bytesPerSecond;
}

// Resident bytes one subscription adds: readers for 16 names no module answers.
double BytesPerSubscription()
{
    DDSParticipant participant(kDomain + 1, "127.0.0.1");
    if (participant.participant == nullptr)
        return 0;
    ErrorStore errors;
    boost::intrusive_ptr<DDSDataReceiver> receiver(new DDSDataReceiver(errors, participant.participant));
    receiver->subscribeParameter("10.0.0.1");
    const long before = ResidentBytes();
    constexpr int kSubscriptions = 16;
    for (int i = 2; i < 2 + kSubscriptions; ++i)
        receiver->subscribeParameter("10.0.0." + std::to_string(i));
    return static_cast<double>(ResidentBytes() - before) / kSubscriptions;
}

void BM_DdsSampleBlocksBesideIntake(benchmark::State& state)
{
    double one = 0;
    double two = 0;
    halqbench::PipelineFigures intake;
    double perSubscription = 0;
    for (auto _ : state) {
        intake = halqbench::PipelineThroughput(1);
        one = DdsThroughput(1);
        two = DdsThroughput(2);
        perSubscription = BytesPerSubscription();
    }
    // The intake figure counts packet bytes, prefixes included: its sample bytes only.
    const double intakeBlocks = intake.bytesPerSecond * (halqbench::kChannels * halqbench::kSamples * 4.0) /
                                halqbench::kIntakeRecordBytes;
    state.counters["dds_one_Bps"] = one;
    state.counters["dds_two_Bps"] = two;
    state.counters["intake_one_Bps"] = intakeBlocks;
    state.counters["dds_vs_intake"] = intakeBlocks > 0 ? one / intakeBlocks : 0;
    state.counters["two_vs_one_module"] = one > 0 ? two / one : 0;
    state.counters["bytes_per_subscription"] = perSubscription;
    if (one == 0 || two == 0 || intake.failure != 0)
        state.SkipWithError("a path delivered nothing");
}
BENCHMARK(BM_DdsSampleBlocksBesideIntake)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
