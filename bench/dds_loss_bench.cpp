// A session over DDS control and DDS data on a network that loses datagrams, against the same
// session on one that loses none: the in-process simulator's host of two digitizer cards
// (127.0.0.1, DDS unicast) measures 50 records a second without end; the session opens with a
// reset, starts the measurement and makes Reads of 10 records, each given 2 s. The loss is made
// in-process by the DDS library's test transport, which every participant made after
// SetSentMessageLossForTests drops that share of the datagrams it sends (the simulator's and
// the driver's, data, repairs and discovery alike). Each loss level runs kRuns sessions on a
// simulator of its own; a figure is the median over them.
//
// Counters (the loss in percent after the name):
//   open_ms_<loss>, initiate_ms_<loss>, read_ms_<loss>    median times; a Read's is its average
//   open_<loss>_vs_none, initiate_<loss>_vs_none, read_<loss>_vs_none
//   read_over_its_time_<loss>                             the longest Read / the time it was given
//   short_read_over_its_time_<loss>                       the longest Read of more records than its
//                                                         time brings (it ends short) / that time
//   failed_sessions                                       sessions whose open, Initiate or Abort failed

#include <benchmark/benchmark.h>

#include <algorithm>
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
#include "transport/dds/DDSParticipant.h"
#include "Median.h"

namespace {

using Clock = std::chrono::steady_clock;
using halqbench::Median;

// Bench domains are 200-209 (testsupport/DdsFixture.h).
constexpr int kDomain = 205;
// 51200 / 1024: 50 records a second.
constexpr double kSampleRate = 51200.0;
constexpr int64_t kRecordSize = 1024;
constexpr int32_t kRecordsPerRead = 10;
constexpr int32_t kReadTimeMs = 2000;
constexpr int kReads = 8;
// 4 s of records: a Read given 2 s ends short.
constexpr int32_t kRecordsPastItsTime = 200;
constexpr int kRuns = 3;
constexpr uint8_t kLosses[] = {0, 1, 5};

struct SessionTimes {
    double openMs = 0;
    double initiateMs = 0;
    double readMs = 0;      // average
    double longestReadMs = 0;
    double shortReadMs = 0;
};

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One session on a simulator of its own, both made at the current loss; false (with the reason
// printed) when a call failed.
bool RunSession(SessionTimes& times)
{
    halqsim::SimulatorConfig config = halqsim::SimulatorConfig::make(1, {"digitizer", "digitizer"});
    config.ddsDomain = kDomain;
    halqsim::Simulator sim(config);
    sim.start();
    sim.setDdsEnabled(0, true);
    const std::string options = "Cache=false, DriverSetup=DDSControl=true, DDSData=true, "
                                "DDSNetworkInterface=127.0.0.1, DDSDomainID=" +
                                std::to_string(kDomain);
    ImpDsa session;
    bool whole = true;
    try {
        auto start = Clock::now();
        session.Initialize("TCPIP::" + sim.hostAddress(0) + "::INSTR", false, true, options);
        times.openMs = MsSince(start);
        LibDsaMeasurementSampling& sampling = *session.measurement->sampling;
        sampling.SampleRate.put(kSampleRate);
        sampling.RecordSize.put(kRecordSize);
        session.measurement->put_NumRecordsPerTrigger(0);
        start = Clock::now();
        session.measurement->Initiate();
        times.initiateMs = MsSince(start);
        sim.ddsDataWriter()->waitForReaders(0, 1, std::chrono::seconds(10));
        LibDsaMeasurement& measurement = *session.measurement;
        uint32_t actual = 0;
        std::string names, context;
        std::vector<double> data, seconds, fractions;
        double total = 0;
        for (int r = 0; r < kReads; ++r) {
            start = Clock::now();
            try {
                measurement.Read(kReadTimeMs, kRecordsPerRead, actual, names, data, seconds, fractions, context);
            } catch (const Corvane::HalqException& e) {
                // A Read whose time ran out still counts for how long it took.
                std::fprintf(stderr, "dds_loss: Read %d: 0x%08x %s\n", r, static_cast<unsigned>(e.code),
                             e.message.c_str());
            }
            const double took = MsSince(start);
            total += took;
            times.longestReadMs = std::max(times.longestReadMs, took);
            benchmark::DoNotOptimize(data.data());
        }
        times.readMs = total / kReads;
        start = Clock::now();
        try {
            measurement.Read(kReadTimeMs, kRecordsPastItsTime, actual, names, data, seconds, fractions, context);
        } catch (const Corvane::HalqException&) {
            // Short or none: only its time counts here.
        }
        times.shortReadMs = MsSince(start);
        measurement.Abort();
        session.Close();
    } catch (const Corvane::HalqException& e) {
        std::fprintf(stderr, "dds_loss: driver error 0x%08x: %s\n", static_cast<unsigned>(e.code), e.message.c_str());
        whole = false;
    }
    sim.stop();
    return whole;
}


void BM_DdsSessionUnderLoss(benchmark::State& state)
{
    int failed = 0;
    for (auto _ : state) {
        SessionTimes none;
        for (const uint8_t loss : kLosses) {
            SetSentMessageLossForTests(loss);
            std::vector<double> opens, initiates, reads;
            double longest = 0;
            double longestShort = 0;
            for (int run = 0; run < kRuns; ++run) {
                SessionTimes times;
                failed += RunSession(times) ? 0 : 1;
                opens.push_back(times.openMs);
                initiates.push_back(times.initiateMs);
                reads.push_back(times.readMs);
                longest = std::max(longest, times.longestReadMs);
                longestShort = std::max(longestShort, times.shortReadMs);
            }
            const SessionTimes median{Median(opens), Median(initiates), Median(reads), longest, longestShort};
            const std::string at = std::to_string(loss);
            state.counters["open_ms_" + at] = median.openMs;
            state.counters["initiate_ms_" + at] = median.initiateMs;
            state.counters["read_ms_" + at] = median.readMs;
            state.counters["read_over_its_time_" + at] = longest / kReadTimeMs;
            state.counters["short_read_over_its_time_" + at] = longestShort / kReadTimeMs;
            if (loss == 0) {
                none = median;
                continue;
            }
            state.counters["open_" + at + "_vs_none"] = none.openMs > 0 ? median.openMs / none.openMs : 0;
            state.counters["initiate_" + at + "_vs_none"] =
                none.initiateMs > 0 ? median.initiateMs / none.initiateMs : 0;
            state.counters["read_" + at + "_vs_none"] = none.readMs > 0 ? median.readMs / none.readMs : 0;
        }
        SetSentMessageLossForTests(0);
    }
    state.counters["failed_sessions"] = failed;
}
BENCHMARK(BM_DdsSessionUnderLoss)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
