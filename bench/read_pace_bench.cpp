// Single-record Reads against a measurement that runs at its own pace, over both data roads in
// one run: the in-process simulator's two digitizer cards (127.0.0.1, DDS unicast) measure 25
// records a second without end, and a session with DDS control reads them one Read of one record
// at a time, first over the cards' data ports, then over DDS data. A Read can only take a record
// once the cards measured it, so a road that keeps pace takes 1/25 s per Read; the data ports are
// the baseline the DDS road is held against.
//
// Counters:
//   data_ports_reads_per_s, dds_data_reads_per_s   single-record Reads per second on each road
//   dds_vs_data_ports                              dds_data_reads_per_s / data_ports_reads_per_s

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dsa/measurement/ImpDsaMeasurement.h"
#include "dsa/sampling/ImpDsaMeasurementSampling.h"
#include "dsa/session/ImpDsa.h"
#include "sim/DdsDataWriter.h"
#include "sim/Simulator.h"
#include "transport/HalqException.h"

namespace {

using Clock = std::chrono::steady_clock;

// Bench domains are 200-209 (testsupport/DdsFixture.h).
constexpr int kDomain = 203;
// 25600 / 1024: 25 records a second.
constexpr double kSampleRate = 25600.0;
constexpr int64_t kRecordSize = 1024;
constexpr int kReads = 50;
constexpr int32_t kReadTimeLimitMs = 10000;

// Reads per second of kReads single-record Reads on a session opened with `options`; 0 (with
// the reason printed) when a Read fell short.
double ReadsPerSecond(halqsim::Simulator& sim, const std::string& options, bool overDds)
{
    ImpDsa session;
    double perSecond = 0;
    try {
        session.Initialize("TCPIP::" + sim.hostAddress(0) + "::INSTR", false, true, options);
        LibDsaMeasurementSampling& sampling = *session.measurement->sampling;
        sampling.SampleRate.put(kSampleRate);
        sampling.RecordSize.put(kRecordSize);
        session.measurement->put_NumRecordsPerTrigger(0);
        session.measurement->Initiate();
        if (overDds && !sim.ddsDataWriter()->waitForReaders(0, 1, std::chrono::seconds(10))) {
            std::fprintf(stderr, "read_pace: the DDS reader did not match\n");
            session.Close();
            return 0;
        }
        LibDsaMeasurement& measurement = *session.measurement;
        uint32_t actual = 0;
        std::string names, context;
        std::vector<double> data, seconds, fractions;
        // The first record shows the road is up; the count starts from there.
        measurement.Read(kReadTimeLimitMs, 1, actual, names, data, seconds, fractions, context);
        const auto start = Clock::now();
        int reads = 0;
        for (; reads < kReads; ++reads) {
            measurement.Read(kReadTimeLimitMs, 1, actual, names, data, seconds, fractions, context);
            benchmark::DoNotOptimize(data.data());
            if (actual != 1)
                break;
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (reads == kReads)
            perSecond = kReads / elapsed;
        else
            std::fprintf(stderr, "read_pace: Read %d took %u records\n", reads, actual);
        measurement.Abort();
        session.Close();
    } catch (const Corvane::HalqException& e) {
        std::fprintf(stderr, "read_pace: driver error 0x%08x: %s\n", static_cast<unsigned>(e.code), e.message.c_str());
        perSecond = 0;
    }
    return perSecond;
}

void BM_DdsDataReadsAgainstDataPorts(benchmark::State& state)
{
    halqsim::SimulatorConfig config = halqsim::SimulatorConfig::make(1, {"digitizer", "digitizer"});
    config.ddsDomain = kDomain;
    halqsim::Simulator sim(config);
    sim.start();
    sim.setDdsEnabled(0, true);
    const std::string dds = "Cache=false, DriverSetup=DDSControl=true, DDSNetworkInterface=127.0.0.1, DDSDomainID=" +
                            std::to_string(kDomain);
    double ports = 0;
    double overDds = 0;
    for (auto _ : state) {
        // Each session opens with a reset, so neither road inherits the other's streams.
        ports = ReadsPerSecond(sim, dds, false);
        overDds = ReadsPerSecond(sim, dds + ", DDSData=true", true);
    }
    sim.stop();
    state.counters["data_ports_reads_per_s"] = ports;
    state.counters["dds_data_reads_per_s"] = overDds;
    state.counters["dds_vs_data_ports"] = ports > 0 ? overDds / ports : 0;
    if (ports == 0 || overDds == 0)
        state.SkipWithError("a road fell short");
}
BENCHMARK(BM_DdsDataReadsAgainstDataPorts)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
