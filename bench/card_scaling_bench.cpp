// How open, Initiate, Abort and a range written to "ALL" grow with the cards: each call on 1 card
// (one host) against the same call on 32 cards (8 hosts of 4), over HTTP control with the data
// ports, on in-process simulators on 127.0.0.x. The two sessions take turns within one run, so the
// ratios compare like with like on a machine whatever its load.
//
// The argument is the simulator's reply latency in microseconds. At 0 the row measures the
// client's own work: CPU of the calling thread per card, 32 cards against 1 (target: at most
// 1.5, the cost follows the cards linearly). At 1 ms it measures whether the exchanges with the
// different cards and hosts wait side by side: wall time of 32 cards against 1 (target: at most
// 3).
//
// What the client's rules allow at 1 ms: every transfer is made by the calling thread, at most 16
// at once over all cards and 2 per card, and a call's steps follow one another (each exchange
// returns once its transfers are finished). Counted in round trips, a step of n requests needs
// ceil(n / 16) of them and never fewer than one card's chain within it (StepRoundsFloor in
// ExchangeChain.h): an open of 32 cards 105 against the one card's 34, Initiate's 71 against 16.
// That count takes a round trip at 32 cards to cost what it costs at one, but it does not: on
// loopback a request costs the calling thread 70-100 us of libcurl's and the kernel's work (the
// sender also does the receiving socket's TCP work and wakes its thread), so the 16 requests of a
// round keep it busy longer than the millisecond the answers take, and a step of n requests takes
// about n times that cost plus the round trip. So each call's floor is measured: BareReplay makes
// the call's own requests again, step by step, each as the call sent it (method, headers, body),
// with libcurl alone in the client's loop (the thread waiting in ppoll, libcurl told of each ready
// socket), under the same limits, with the call's clients: an open makes the session's client anew
// and its discovery works with a client of its own before it, so the replay of an open connects to
// every host twice, as the open does; each session's replay with a client of its own, kept from
// turn to turn as the session keeps its own; right after each turn. The requests go to a twin of
// the simulated hosts, kept in the state the call met (it is given every request the session's
// hosts took, in their order, and each must get the status the call got), so that the modules'
// work on each request is in the floor as it is in the call. The floor (wall_floor_ratio) is the
// median of the turns' bare 32-card time over the bare one-card time. A call whose floor is above
// 3 holds against it.
//
// Counters per call, each the median of its turns (below): cpu_ms_1 / cpu_ms_32 (calling thread),
// wall_ms_1 / wall_ms_32, per_card_cpu_ratio and wall_ratio (the medians of the turns' ratios, a
// turn running the two sessions back to back), requests_1 / requests_32 (HTTP requests the
// simulators logged, a turn's mean), cpu_us_per_request_1 / cpu_us_per_request_32,
// replay_ms_1 / replay_ms_32 (the bare steps), libcurl_cpu_us_per_request (the bare loop's CPU a
// request at 32 cards) and cpu_us_per_request_over_libcurl, steps_1 / steps_32 (round trips
// waited for one after another, LongestChain), floor_32 (StepRoundsFloor) and
// round_trip_floor_ratio.
//
// BM_AtADistance: two cards on one host whose control connection adds 50 ms each way (a module
// across a site network: the simulator answers every request 100 ms after it came), open and
// configure, then Initiate. Each call's time is held against the floor its exchanges set: the
// longest chain of its requests that waited for each other's answers, each card's in its order,
// the cards side by side (CardChain in ExchangeChain.h), times the 100 ms of a round trip. The
// target: at most 2. Counters: open_s / initiate_s, open_requests / initiate_requests,
// open_chain / initiate_chain (the floor's round trips), open_steps / initiate_steps (the round
// trips the call waited for one after another, LongestChain), open_over_floor and
// initiate_over_floor.

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "BareReplay.h"
#include "CpuClock.h"
#include "ExchangeChain.h"
#include "Median.h"
#include "dsa/channels/ImpDsaChannel.h"
#include "dsa/channels/ImpDsaChannels.h"
#include "dsa/measurement/ImpDsaMeasurement.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/sync/ImpDsaSync.h"
#include "sim/Simulator.h"
#include "transport/HalqException.h"
#include "transport/ZureClient.h"

namespace {

using Clock = std::chrono::steady_clock;
using halqbench::BareReplay;
using halqbench::Median;
using halqbench::Replayed;

constexpr int kManyCards = 32;
constexpr int kManyHosts = 8;
constexpr double kPerCardCpuTarget = 1.5;
constexpr double kWallTarget = 3.0;

double ThreadCpuSeconds() { return halqbench::CpuSeconds(CLOCK_THREAD_CPUTIME_ID); }

// A call that answers with a status instead of throwing: anything but 0 ends the row.
void Check(int32_t status, const char* call)
{
    if (status != 0)
        throw std::runtime_error(std::string(call) + " answered " + std::to_string(status));
}

std::string Resource(const halqsim::Simulator& sim)
{
    std::string resource;
    for (int host = 0; host < sim.hostCount(); ++host)
        resource += (host ? "|TCPIP::" : "TCPIP::") + sim.hostAddress(host) + "::INSTR";
    return resource;
}

halqsim::SimulatorConfig Digitizers(int hosts, int cardsPerHost)
{
    return halqsim::SimulatorConfig::make(hosts,
                                          std::vector<std::string>(static_cast<size_t>(cardsPerHost), "digitizer"));
}

// `hosts` simulated hosts of `cardsPerHost` digitizers each and a session open on them, and their
// twin: hosts of the same cards that the bare replay makes the session's requests on again.
class Instrument {
public:
    Instrument(int hosts, int cardsPerHost)
        : sim(Digitizers(hosts, cardsPerHost)), twin(Digitizers(hosts, cardsPerHost)), cards(hosts * cardsPerHost)
    {
        sim.start();
        twin.start();
        resource = Resource(sim);
    }
    ~Instrument()
    {
        CloseSession();
        sim.stop();
        twin.stop();
    }

    void setReplyLatency(std::chrono::microseconds latency)
    {
        sim.setReplyLatency(latency);
        twin.setReplyLatency(latency);
    }

    void Open()
    {
        CloseSession();
        session = std::make_unique<ImpDsa>();
        Check(session->Initialize(resource, false, true, "Cache=false"), "Initialize");
    }
    // The session as the Initiate rows run it: separate hosts share no trigger line.
    void Configure() { Check(session->sync->put_Line("Immediate"), "put_Line"); }
    void CloseSession()
    {
        if (!session)
            return;
        try {
            session->Close();
        } catch (const Corvane::HalqException&) {
        }
        session.reset();
    }

    halqsim::Simulator sim;
    halqsim::Simulator twin;
    std::unique_ptr<ImpDsa> session;
    std::string resource;
    const int cards;
};

struct Figures {
    // Seconds of each turn.
    std::vector<double> cpu;
    std::vector<double> wall;
    uint64_t requests = 0;
    // Round trips: waited for one after another (LongestChain), and the fewest the requests
    // allow (see the floor below).
    uint64_t steps = 0;
    uint64_t floor = 0;
    // The turns' logs made again by the bare loop (BareReplay), in seconds of each turn.
    std::vector<double> replayWall;
    double replayCpu = 0;
    size_t replayRequests = 0;
    std::vector<halqsim::LoggedRequest> lastLog;
    // What the instrument's hosts took before the call and the twin has not had yet.
    std::vector<halqsim::LoggedRequest> before;
};

// The fewest round trips a call's requests allow: at most kPoolSize transfers run at once over
// all cards, and each card's chain keeps its order (CardChain).
uint64_t RoundTripFloor(const std::vector<halqsim::LoggedRequest>& log)
{
    return halqbench::StepRoundsFloor(log, static_cast<uint64_t>(zure::Client::kPoolSize));
}

template <class Call>
void Measure(Instrument& instrument, Figures& figures, Call&& call)
{
    // The hosts' log still begins with the last call's own requests, which the twin had in its
    // replay.
    const std::vector<halqsim::LoggedRequest> since = instrument.sim.requests();
    const size_t replayed = std::min(figures.lastLog.size(), since.size());
    figures.before.assign(since.begin() + static_cast<std::ptrdiff_t>(replayed), since.end());
    instrument.sim.clearRequests();
    const double cpu0 = ThreadCpuSeconds();
    const auto wall0 = Clock::now();
    call(instrument);
    figures.wall.push_back(std::chrono::duration<double>(Clock::now() - wall0).count());
    figures.cpu.push_back(ThreadCpuSeconds() - cpu0);
    figures.lastLog = instrument.sim.requests();
    const std::vector<halqsim::LoggedRequest>& log = figures.lastLog;
    figures.requests += log.size();
    figures.steps += halqbench::LongestChain(log);
    figures.floor += RoundTripFloor(log);
}

// The twin brought to the state the call met, unmeasured: the requests given have not been made on
// it yet.
void CatchUp(BareReplay& bare, const Instrument& instrument, const std::vector<halqsim::LoggedRequest>& log)
{
    if (log.empty())
        return;
    bare.runOrThrow(instrument.twin, log, false, "the twin's catch-up");
}

void Replay(BareReplay& bare, const Instrument& instrument, Figures& figures, bool connectsAnew)
{
    CatchUp(bare, instrument, figures.before);
    const Replayed replayed = bare.runOrThrow(instrument.twin, figures.lastLog, connectsAnew, "the bare replay");
    figures.replayWall.push_back(replayed.wall);
    figures.replayCpu += replayed.cpu;
    figures.replayRequests += replayed.requests;
}

struct Operation {
    const char* name;
    // The call makes the session's client anew, so its connections too.
    bool connectsAnew;
    // Once before the turns: the state the call needs.
    void (*prepare)(Instrument&);
    // The call measured, and what follows it unmeasured.
    void (*call)(Instrument&);
    void (*after)(Instrument&);
    // Leaves the cards idle for the close.
    void (*finish)(Instrument&);
};

int flip = 0;
const double kRanges[] = {1.0, 10.0};

const Operation kOperations[] = {
    {"open", true, [](Instrument&) {}, [](Instrument& i) { i.Open(); }, [](Instrument& i) { i.CloseSession(); },
     [](Instrument&) {}},
    {"Initiate", false,
     [](Instrument& i) {
         i.Open();
         i.Configure();
     },
     [](Instrument& i) { Check(i.session->measurement->Initiate(), "Initiate"); },
     [](Instrument& i) { Check(i.session->measurement->Abort(), "Abort"); }, [](Instrument&) {}},
    {"Abort", false,
     [](Instrument& i) {
         i.Open();
         i.Configure();
     },
     [](Instrument& i) { Check(i.session->measurement->Abort(), "Abort"); },
     [](Instrument& i) { Check(i.session->measurement->Initiate(), "Initiate"); },
     [](Instrument& i) { Check(i.session->measurement->Abort(), "Abort"); }},
    {"range to ALL", false, [](Instrument& i) { i.Open(); },
     [](Instrument& i) {
         Check(static_cast<ImpDsaChannel*>(i.session->channels->get_Item("ALL"))->put_Range(kRanges[++flip % 2]),
               "put_Range");
     },
     [](Instrument&) {}, [](Instrument&) {}},
};

void BM_CardScaling(benchmark::State& state)
{
    const Operation& operation = kOperations[state.range(0)];
    const auto latency = std::chrono::microseconds(state.range(1));
    state.SetLabel(operation.name);
    Figures one;
    Figures many;
    try {
        // A bare loop for each session, as each session has a client of its own: one loop shared by
        // the two would close the 32 cards' connections while it replays the one card's (its cache
        // then sized to that card's), and replay the 32 cards' steps over connections made anew.
        BareReplay bareOne;
        BareReplay bareMany;
        Instrument single(1, 1);
        Instrument wide(kManyHosts, kManyCards / kManyHosts);
        for (auto [instrument, bare] : {std::pair{&single, &bareOne}, std::pair{&wide, &bareMany}}) {
            operation.prepare(*instrument);
            // A first turn unmeasured: connections and look-ups made once.
            operation.call(*instrument);
            CatchUp(*bare, *instrument, instrument->sim.requests());
            instrument->sim.clearRequests();
            instrument->setReplyLatency(latency);
        }
        // What follows a call comes right before the next one, on each session and in its replay
        // alike (the replay's catch-up makes those requests just before the call's own): a
        // connection left idle while the other session and the replays run would meet the call in
        // another state than the bare loop's (after a long enough pause the kernel acknowledges
        // each answer at once, which costs the calling thread).
        for (auto _ : state) {
            operation.after(single);
            Measure(single, one, operation.call);
            operation.after(wide);
            Measure(wide, many, operation.call);
            Replay(bareOne, single, one, operation.connectsAnew);
            Replay(bareMany, wide, many, operation.connectsAnew);
        }
        for (Instrument* instrument : {&single, &wide}) {
            instrument->setReplyLatency(std::chrono::microseconds(0));
            operation.after(*instrument);
            operation.finish(*instrument);
        }
    } catch (const Corvane::HalqException& e) {
        std::fprintf(stderr, "%s: driver error 0x%08x %s\n", operation.name, static_cast<unsigned>(e.code),
                     e.message.c_str());
        state.SkipWithError("the driver raised an error");
        return;
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "%s: %s\n", operation.name, e.what());
        state.SkipWithError("a call failed");
        return;
    }
    const double n = static_cast<double>(state.iterations());
    // The ratios are the medians of the turns' own: the two sessions of a turn run back to back,
    // and a turn the machine disturbed (a virtual machine's host taking the core for a few
    // milliseconds is as long as a whole call at 32 cards) moves a sum over the turns but not the
    // median.
    std::vector<double> cpuRatios, wallRatios, replayRatios;
    for (size_t turn = 0; turn < one.wall.size() && turn < many.wall.size(); ++turn) {
        cpuRatios.push_back(one.cpu[turn] > 0 ? (many.cpu[turn] / kManyCards) / one.cpu[turn] : 0);
        wallRatios.push_back(one.wall[turn] > 0 ? many.wall[turn] / one.wall[turn] : 0);
        replayRatios.push_back(one.replayWall[turn] > 0 ? many.replayWall[turn] / one.replayWall[turn] : 0);
    }
    const double cpuRatio = Median(cpuRatios);
    const double wallRatio = Median(wallRatios);
    const double oneCpu = Median(one.cpu), manyCpu = Median(many.cpu);
    state.counters["cpu_ms_1"] = 1000.0 * oneCpu;
    state.counters["cpu_ms_32"] = 1000.0 * manyCpu;
    state.counters["wall_ms_1"] = 1000.0 * Median(one.wall);
    state.counters["wall_ms_32"] = 1000.0 * Median(many.wall);
    state.counters["per_card_cpu_ratio"] = cpuRatio;
    state.counters["wall_ratio"] = wallRatio;
    // The client's CPU per exchange: flat when the growth comes from what the cards are asked,
    // not from how the client asks them.
    state.counters["cpu_us_per_request_1"] = one.requests ? 1e6 * oneCpu * n / static_cast<double>(one.requests) : 0;
    const double perRequest = many.requests ? 1e6 * manyCpu * n / static_cast<double>(many.requests) : 0;
    state.counters["cpu_us_per_request_32"] = perRequest;
    const double bare = many.replayRequests ? 1e6 * many.replayCpu / static_cast<double>(many.replayRequests) : 0;
    state.counters["libcurl_cpu_us_per_request"] = bare;
    const double overLibcurl = bare > 0 ? perRequest / bare : 0;
    state.counters["cpu_us_per_request_over_libcurl"] = overLibcurl;
    // The round trips: the fewest the 32 cards' steps allow against those the one card waited for.
    const double roundTripRatio =
        one.steps ? static_cast<double>(many.floor) / static_cast<double>(one.steps) : 0;
    state.counters["steps_1"] = static_cast<double>(one.steps) / n;
    state.counters["steps_32"] = static_cast<double>(many.steps) / n;
    state.counters["floor_32"] = static_cast<double>(many.floor) / n;
    state.counters["round_trip_floor_ratio"] = roundTripRatio;
    // The least the wall ratio can be: the same steps made by the bare loop, 32 cards against 1.
    const double floorRatio = Median(replayRatios);
    state.counters["replay_ms_1"] = 1000.0 * Median(one.replayWall);
    state.counters["replay_ms_32"] = 1000.0 * Median(many.replayWall);
    state.counters["wall_floor_ratio"] = floorRatio;
    state.counters["requests_1"] = static_cast<double>(one.requests) / n;
    state.counters["requests_32"] = static_cast<double>(many.requests) / n;
    if (latency.count() == 0)
        std::printf("%-12s at 0 ms: CPU per card, %d cards / 1: %.2f (target <= %.1f); %.2f ms against %.2f ms\n",
                    operation.name, kManyCards, cpuRatio, kPerCardCpuTarget, 1000.0 * manyCpu,
                    1000.0 * oneCpu);
    else
        std::printf("%-12s at %.1f ms: wall time, %d cards / 1: %.2f (target <= %.1f, floor %.2f: the steps made "
                    "by bare libcurl, %.1f ms against %.1f ms); %.1f ms against %.1f ms; %.0f round trips at least "
                    "against %.0f (%.2f); calling thread %.0f us a request, bare libcurl %.0f us (%.2f)\n",
                    operation.name, static_cast<double>(latency.count()) / 1000.0, kManyCards, wallRatio, kWallTarget,
                    floorRatio, 1000.0 * Median(many.replayWall), 1000.0 * Median(one.replayWall),
                    1000.0 * Median(many.wall), 1000.0 * Median(one.wall), static_cast<double>(many.floor) / n,
                    static_cast<double>(one.steps) / n, roundTripRatio, perRequest, bare, overLibcurl);
}

constexpr auto kDistantRoundTrip = std::chrono::milliseconds(100);
constexpr double kOverFloorTarget = 2.0;

struct DistantCall {
    double seconds = 0;
    size_t requests = 0;
    uint64_t chain = 0;
    uint64_t steps = 0;
};

template <class Call>
DistantCall MeasureDistant(Instrument& instrument, Call&& call)
{
    instrument.sim.clearRequests();
    const auto wall0 = Clock::now();
    call(instrument);
    DistantCall figures;
    figures.seconds = std::chrono::duration<double>(Clock::now() - wall0).count();
    const std::vector<halqsim::LoggedRequest> log = instrument.sim.requests();
    figures.requests = log.size();
    figures.chain = halqbench::CardChain(log);
    figures.steps = halqbench::LongestChain(log);
    return figures;
}

void BM_AtADistance(benchmark::State& state)
{
    DistantCall open;
    DistantCall initiate;
    try {
        Instrument instrument(1, 2);
        instrument.sim.setReplyLatency(kDistantRoundTrip);
        for (auto _ : state) {
            open = MeasureDistant(instrument, [](Instrument& i) {
                i.Open();
                i.Configure();
            });
            initiate = MeasureDistant(instrument,
                                      [](Instrument& i) { Check(i.session->measurement->Initiate(), "Initiate"); });
            Check(instrument.session->measurement->Abort(), "Abort");
        }
        instrument.sim.setReplyLatency(std::chrono::microseconds(0));
    } catch (const Corvane::HalqException& e) {
        std::fprintf(stderr, "at a distance: driver error 0x%08x %s\n", static_cast<unsigned>(e.code),
                     e.message.c_str());
        state.SkipWithError("the driver raised an error");
        return;
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "at a distance: %s\n", e.what());
        state.SkipWithError("a call failed");
        return;
    }
    const double roundTrip = std::chrono::duration<double>(kDistantRoundTrip).count();
    const auto overFloor = [&](const DistantCall& call) {
        return call.chain ? call.seconds / (static_cast<double>(call.chain) * roundTrip) : 0;
    };
    for (const auto& [name, call] : {std::pair<const char*, const DistantCall&>{"open", open}, {"initiate", initiate}}) {
        const std::string key(name);
        state.counters[key + "_s"] = call.seconds;
        state.counters[key + "_requests"] = static_cast<double>(call.requests);
        state.counters[key + "_chain"] = static_cast<double>(call.chain);
        state.counters[key + "_steps"] = static_cast<double>(call.steps);
        state.counters[key + "_over_floor"] = overFloor(call);
        std::printf("%-9s 2 cards, 50 ms each way: %.2f s, %zu requests, %lu round trips one after another; "
                    "over the floor of %lu round trips: %.2f (target <= %.1f)\n",
                    name, call.seconds, call.requests, static_cast<unsigned long>(call.steps),
                    static_cast<unsigned long>(call.chain), overFloor(call), kOverFloorTarget);
    }
}

BENCHMARK(BM_AtADistance)->Iterations(1)->Unit(benchmark::kMillisecond);

// operation (a row of kOperations), reply latency in microseconds. Abort and the range write take
// a few milliseconds a turn, where a moment of the machine's is a tenth of the call: their medians
// are taken over 25 turns (five moved them by a tenth from run to run), the open's and Initiate's
// over 15 (a median of five turns' ratios moved by a tenth from run to run, about as far as the
// call stands from its floor).
BENCHMARK(BM_CardScaling)
    ->ArgNames({"op", "latency_us"})
    ->ArgsProduct({{0, 1}, {0, 1000}})
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardScaling)
    ->ArgNames({"op", "latency_us"})
    ->ArgsProduct({{2, 3}, {0, 1000}})
    ->Iterations(25)
    ->Unit(benchmark::kMillisecond);

} // namespace
