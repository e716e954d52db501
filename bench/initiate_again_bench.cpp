// An Initiate that follows a measurement still streaming, on 1 and 16 simulated digitizer cards of
// an in-process simulator on 127.0.0.1: the cards' streams are on and their data connections
// open, so the Initiate switches the streams off, opens every card's data connection again (all
// within one wait), empties the queues, starts the cards and switches the streams on. The
// baseline beside it is the same Initiate on a session of the same cards with the data reader off
// (DataReaderEnabled=false), which touches no stream and no data connection: the ratio is what
// the data path adds to a measurement start.
//
// Counters, the median over kInitiates Initiates after a first one that is not counted:
//   again_ms       an Initiate of the streaming session
//   baseline_ms    an Initiate of the session without the data reader
//   again_vs_baseline   again_ms / baseline_ms

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "dsa/measurement/ImpDsaMeasurement.h"
#include "dsa/sampling/ImpDsaMeasurementSampling.h"
#include "dsa/session/ImpDsa.h"
#include "sim/Simulator.h"
#include "streaming/ImpDsaStreamingData.h"
#include "transport/HalqException.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kInitiates = 20;

// The median time of kInitiates Initiates, each while the one before still measures, on a session
// opened with `options`; 0 (with the reason printed) when a call failed.
double MedianInitiateMs(halqsim::Simulator& sim, const std::string& options, bool streaming)
{
    ImpDsa session;
    std::vector<double> times;
    try {
        session.Initialize("TCPIP::" + sim.hostAddress(0) + "::INSTR", false, true, options);
        LibDsaMeasurementSampling& sampling = *session.measurement->sampling;
        sampling.SampleRate.put(25600.0);
        sampling.RecordSize.put(256);
        session.measurement->put_NumRecordsPerTrigger(0);
        if (streaming)
            session.streamingData->EnableStreaming();
        session.measurement->Initiate();
        for (int i = 0; i < kInitiates; ++i) {
            const Clock::time_point started = Clock::now();
            session.measurement->Initiate();
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
        }
        session.measurement->Abort();
        session.Close();
    } catch (const Corvane::HalqException& e) {
        std::fprintf(stderr, "initiate_again: 0x%08x %s\n", static_cast<unsigned>(e.code), e.message.c_str());
        return 0;
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void BM_InitiateWhileStreamingAgainstNoDataReader(benchmark::State& state)
{
    const int cards = static_cast<int>(state.range(0));
    double again = 0;
    double baseline = 0;
    for (auto _ : state) {
        halqsim::Simulator sim(
            halqsim::SimulatorConfig::make(1, std::vector<std::string>(static_cast<size_t>(cards), "digitizer")));
        sim.start();
        again = MedianInitiateMs(sim, "Cache=false", true);
        baseline = MedianInitiateMs(sim, "Cache=false, DriverSetup=DataReaderEnabled=false", false);
        state.SetIterationTime((again + baseline) * 1e-3);
    }
    state.counters["again_ms"] = again;
    state.counters["baseline_ms"] = baseline;
    state.counters["again_vs_baseline"] = baseline > 0 ? again / baseline : 0;
}

BENCHMARK(BM_InitiateWhileStreamingAgainstNoDataReader)
    ->ArgNames({"cards"})
    ->Args({1})
    ->Args({16})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
