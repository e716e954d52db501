// What one synchronization costs on the wire: a software sync and an Initiate that has to
// synchronize, on 2 and 4 simulated digitizer cards behind one chassis controller of an
// in-process simulator on 127.0.0.1. The simulator answers every request after a reply latency of
// 1 ms, as a module takes time to answer, so that the requests of one parallel write arrive while
// each other is still in progress and the exchanges count exactly.
//
// Routes: "line" (the default PXI0 line, driven by the first card's LXI event), "immediate"
// (Sync.Line "Immediate"; a software sync only, an Initiate does not synchronize on it) and
// "alarm" (System time stamps: the controller's alarm fires one second after its present time,
// so an iteration takes over a second).
//
// The settings calls (Sync.Line, Sync.CoordinationLine, AutoConfigure) and the look-up of the line
// names in use that each of them, and the software sync, runs first are measured on the line
// route.
//
// Counters, per call after a first one that is not counted (it also looks the active cards up):
//   requests    HTTP requests the simulator logged
//   exchanges   sequential exchanges: requests that arrived while no other was in progress on the
//               host, so each starts a round trip the call waits for
//   polls       reads of "sync/is_synchronized" among the requests (the alarm route polls every
//               10 ms until the alarm fires, so its count follows the time taken)
//   ms          time of the call

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dsa/measurement/ImpDsaMeasurement.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/sync/ImpDsaSync.h"
#include "sim/Simulator.h"
#include "transport/HalqException.h"

namespace {

using Clock = std::chrono::steady_clock;

enum Route : int64_t { kLine = 0, kImmediate = 1, kAlarm = 2 };

struct CallFigures {
    uint64_t calls = 0;
    uint64_t requests = 0;
    uint64_t exchanges = 0;
    uint64_t polls = 0;
    double seconds = 0;
};

// A session on `cards` digitizers with the route set up, kept across the benchmark's iterations.
class SyncRig {
public:
    SyncRig(int cards, Route route) : sim(Config(cards)), cardCount(cards)
    {
        sim.start();
        if (route == kAlarm)
            ForEachCard([&](const std::string& card) {
                sim.setValue(0, card, "digitizer_1_3/reference_oscillator/timestamp_source", zure::Object(1002));
            });
        session.Initialize("TCPIP::" + sim.hostAddress(0) + "::INSTR", false, false, "Cache=false");
        session.options.dataReaderEnabled = false;
        if (route == kImmediate)
            session.sync->put_Line("Immediate");
    }
    ~SyncRig()
    {
        try {
            session.Close();
        } catch (const Corvane::HalqException&) {
        }
        sim.stop();
    }

    // Runs `call` and adds what reached the simulator meanwhile.
    template <class Call>
    void Measure(CallFigures& figures, Call&& call, double& seconds)
    {
        sim.clearRequests();
        const auto started = Clock::now();
        call();
        seconds = std::chrono::duration<double>(Clock::now() - started).count();
        const std::vector<halqsim::LoggedRequest> log = sim.requests();
        for (const halqsim::LoggedRequest& r : log) {
            figures.exchanges += r.concurrentOnHost == 1 ? 1 : 0;
            figures.polls += r.method == "GET" && r.path == "digitizer_1_3/sync/is_synchronized" ? 1 : 0;
        }
        figures.requests += log.size();
        figures.seconds += seconds;
        ++figures.calls;
    }

    // The cards drop out of step, as after a reset, so that the next Initiate synchronizes.
    void Unsynchronize()
    {
        ForEachCard([&](const std::string& card) {
            sim.setValue(0, card, "digitizer_1_3/sync/is_synchronized", zure::Object(false));
        });
    }

    halqsim::Simulator sim;
    ImpDsa session;

private:
    template <class Visit>
    void ForEachCard(Visit&& visit)
    {
        for (int slot = 1; slot <= cardCount; ++slot)
            visit("slot" + std::to_string(slot) + "_1");
    }

    static halqsim::SimulatorConfig Config(int cards)
    {
        halqsim::SimulatorConfig config =
            halqsim::SimulatorConfig::make(1, std::vector<std::string>(static_cast<size_t>(cards), "digitizer"));
        for (auto& host : config.hosts)
            host.controller = true;
        config.measurement.speedUp = 1e6;
        config.measurement.settleTime = std::chrono::microseconds(1000);
        config.replyLatency = std::chrono::microseconds(1000);
        return config;
    }

    const int cardCount;
};

void Report(benchmark::State& state, const CallFigures& figures)
{
    const double calls = figures.calls ? static_cast<double>(figures.calls) : 1;
    state.counters["requests"] = static_cast<double>(figures.requests) / calls;
    state.counters["exchanges"] = static_cast<double>(figures.exchanges) / calls;
    state.counters["polls"] = static_cast<double>(figures.polls) / calls;
    state.counters["ms"] = 1000.0 * figures.seconds / calls;
}

void BM_SendSoftwareSync(benchmark::State& state)
{
    const int cards = static_cast<int>(state.range(0));
    const auto route = static_cast<Route>(state.range(1));
    CallFigures figures;
    try {
        SyncRig rig(cards, route);
        // The first call also looks the active cards up; the figures are those of every later one.
        rig.session.sync->SendSoftwareSync();
        for (auto _ : state) {
            double seconds = 0;
            rig.Measure(figures, [&] { rig.session.sync->SendSoftwareSync(); }, seconds);
            state.SetIterationTime(seconds);
        }
    } catch (const Corvane::HalqException& e) {
        std::fprintf(stderr, "sync: driver error 0x%08x %s\n", static_cast<unsigned>(e.code), e.message.c_str());
        state.SkipWithError("the driver raised an error");
        return;
    }
    Report(state, figures);
}

// Everything one Initiate sends, its synchronization included; the Abort after it is not counted.
void BM_InitiateThatSynchronizes(benchmark::State& state)
{
    const int cards = static_cast<int>(state.range(0));
    const auto route = static_cast<Route>(state.range(1));
    CallFigures figures;
    try {
        SyncRig rig(cards, route);
        rig.Unsynchronize();
        rig.session.measurement->Initiate();
        rig.session.measurement->Abort();
        for (auto _ : state) {
            rig.Unsynchronize();
            double seconds = 0;
            rig.Measure(figures, [&] { rig.session.measurement->Initiate(); }, seconds);
            state.SetIterationTime(seconds);
            rig.session.measurement->Abort();
        }
    } catch (const Corvane::HalqException& e) {
        std::fprintf(stderr, "initiate: driver error 0x%08x %s\n", static_cast<unsigned>(e.code), e.message.c_str());
        state.SkipWithError("the driver raised an error");
        return;
    }
    Report(state, figures);
}

// The calls that look up which line names the enabled trigger and arm sources, alarms and LXI
// events occupy before they write: the look-up alone, then the settings that run it.
struct SettingCall {
    const char* name;
    void (*call)(ImpDsa& session);
};
const SettingCall kSettingCalls[] = {
    {"names in use", [](ImpDsa& session) { session.sync->GetEnabledSourceNames(); }},
    {"put_Line", [](ImpDsa& session) { session.sync->put_Line("PXI1"); }},
    {"put_CoordinationLine", [](ImpDsa& session) { session.sync->put_CoordinationLine("PXI2"); }},
    {"AutoConfigure", [](ImpDsa& session) { session.sync->AutoConfigure(); }},
};

void BM_SettingCall(benchmark::State& state)
{
    const int cards = static_cast<int>(state.range(0));
    const SettingCall& setting = kSettingCalls[state.range(1)];
    state.SetLabel(setting.name);
    CallFigures figures;
    try {
        SyncRig rig(cards, kLine);
        setting.call(rig.session);
        for (auto _ : state) {
            double seconds = 0;
            rig.Measure(figures, [&] { setting.call(rig.session); }, seconds);
            state.SetIterationTime(seconds);
        }
    } catch (const Corvane::HalqException& e) {
        std::fprintf(stderr, "%s: driver error 0x%08x %s\n", setting.name, static_cast<unsigned>(e.code),
                     e.message.c_str());
        state.SkipWithError("the driver raised an error");
        return;
    }
    Report(state, figures);
}

// cards, route (0 line, 1 immediate, 2 alarm).
BENCHMARK(BM_SendSoftwareSync)
    ->ArgNames({"cards", "route"})
    ->ArgsProduct({{2, 4}, {kLine, kImmediate, kAlarm}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_InitiateThatSynchronizes)
    ->ArgNames({"cards", "route"})
    ->ArgsProduct({{2, 4}, {kLine, kAlarm}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// cards, call (a row of kSettingCalls).
BENCHMARK(BM_SettingCall)
    ->ArgNames({"cards", "call"})
    ->ArgsProduct({{2, 4}, {0, 1, 2, 3}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
