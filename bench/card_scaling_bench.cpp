// How open, Initiate, Abort and a range written to "ALL" grow with the cards: each call on 1 card
// (one host) against the same call on 32 cards (8 hosts of 4), over HTTP control with the data
// ports, on in-process simulators on 127.0.0.x. The two sessions take turns within one run, so the
// ratios compare like with like on a machine whatever its load.
//
// The argument is the simulator's reply latency in microseconds. At 0 the row measures the
// client's own work: CPU of the calling thread per card, 32 cards against 1 (target: at most
// 1.5, the cost follows the cards linearly). At 1 ms it measures whether the exchanges with the
// different cards and hosts wait side by side: wall time of 32 cards against 1 (target: at most
// 3). A call whose requests need more round trips at 32 cards than 3 times the one card's holds
// against that floor: at most 16 transfers run at once over all cards (the client's rule), so 32
// cards' R requests take at least ceil(R / 16) round trips, and never fewer than the longest chain
// of one card's requests in their order (CardChain in ExchangeChain.h); the one card's figure is
// the round trips it waited for (LongestChain). Initiate's 1,250 requests at 32 cards need 79
// round trips against the 16 one card waits for: a floor near 4.9 (counter wall_floor_ratio).
//
// Counters per call, each the median of five turns: cpu_ms_1 / cpu_ms_32 (calling thread),
// wall_ms_1 / wall_ms_32, per_card_cpu_ratio and wall_ratio (the medians of the turns' ratios, a
// turn running the two sessions back to back), requests_1 / requests_32 (HTTP requests the
// simulators logged, a turn's mean) and cpu_us_per_request_1 / cpu_us_per_request_32.
//
// What a request costs the calling thread at the least: libcurl's own work and the loopback's
// (on loopback the sending thread also does the receiving socket's TCP work). A bare libcurl loop
// beside the rows, on the same thread, asks the 32 cards' simulators as many GETs as the call
// made, 16 at once (libcurl_cpu_us_per_request); cpu_us_per_request_over_libcurl is the driver's
// figure over it. At 1 ms the bare loop's cost is about the driver's (75-80 us a request on a
// machine of 2.45 GHz): a 32-card open's 1,656 requests keep the calling thread busy about 125 ms,
// 2.5 times the one card's whole open, before any step of the open waits for an answer. That is
// below the target, so the target stands; what the rows miss it by is the time the calling
// thread waits within each step for the step's last answers.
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

#include <curl/curl.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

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
using halqbench::Median;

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

// `hosts` simulated hosts of `cardsPerHost` digitizers each and a session open on them.
class Instrument {
public:
    Instrument(int hosts, int cardsPerHost)
        : sim(halqsim::SimulatorConfig::make(hosts,
                                             std::vector<std::string>(static_cast<size_t>(cardsPerHost), "digitizer"))),
          cards(hosts * cardsPerHost)
    {
        sim.start();
        resource = Resource(sim);
    }
    ~Instrument()
    {
        CloseSession();
        sim.stop();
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
    std::unique_ptr<ImpDsa> session;
    std::string resource;
    const int cards;
};

// The calling thread's CPU per GET of a bare libcurl loop that asks every card of `sim` for
// "common/model", `requests` times in all, at most 16 at once over one multi handle; 0 when a
// transfer fails.
double BareLibcurlCpuPerRequest(const halqsim::Simulator& sim, size_t requests)
{
    std::vector<std::string> urls;
    for (int host = 0; host < sim.hostCount(); ++host)
        for (const std::string& card : sim.cardNames(host))
            urls.push_back("http://" + sim.hostAddress(host) + "/card/" + card + "/common/model");
    if (urls.empty() || requests == 0)
        return 0;
    CURLM* multi = curl_multi_init();
    const auto discard = +[](char*, size_t size, size_t count, void*) { return size * count; };
    std::vector<CURL*> handles(static_cast<size_t>(zure::Client::kPoolSize));
    size_t started = 0;
    size_t done = 0;
    bool failed = false;
    const auto start = [&](CURL* easy) {
        curl_easy_setopt(easy, CURLOPT_URL, urls[started++ % urls.size()].c_str());
        curl_multi_add_handle(multi, easy);
    };
    const double cpu0 = ThreadCpuSeconds();
    for (CURL*& easy : handles) {
        easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        if (started < requests)
            start(easy);
    }
    while (done < requests && !failed) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            failed = failed || message->data.result != CURLE_OK;
            curl_multi_remove_handle(multi, message->easy_handle);
            ++done;
            if (started < requests)
                start(message->easy_handle);
        }
        if (done < requests)
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    const double cpu = ThreadCpuSeconds() - cpu0;
    for (CURL* easy : handles) {
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
    }
    curl_multi_cleanup(multi);
    return failed ? 0 : 1e6 * cpu / static_cast<double>(requests);
}

struct Figures {
    // Seconds of each turn.
    std::vector<double> cpu;
    std::vector<double> wall;
    uint64_t requests = 0;
    // Round trips: waited for one after another (LongestChain), and the fewest the requests
    // allow (see the floor below).
    uint64_t steps = 0;
    uint64_t floor = 0;
};

// The fewest round trips a call's requests allow: at most kPoolSize transfers run at once over
// all cards, and each card's chain keeps its order (CardChain).
uint64_t RoundTripFloor(const std::vector<halqsim::LoggedRequest>& log)
{
    const auto pool = static_cast<uint64_t>(zure::Client::kPoolSize);
    return std::max<uint64_t>((log.size() + pool - 1) / pool, halqbench::CardChain(log));
}

template <class Call>
void Measure(Instrument& instrument, Figures& figures, Call&& call)
{
    instrument.sim.clearRequests();
    const double cpu0 = ThreadCpuSeconds();
    const auto wall0 = Clock::now();
    call(instrument);
    figures.wall.push_back(std::chrono::duration<double>(Clock::now() - wall0).count());
    figures.cpu.push_back(ThreadCpuSeconds() - cpu0);
    const std::vector<halqsim::LoggedRequest> log = instrument.sim.requests();
    figures.requests += log.size();
    figures.steps += halqbench::LongestChain(log);
    figures.floor += RoundTripFloor(log);
}

struct Operation {
    const char* name;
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
    {"open", [](Instrument&) {}, [](Instrument& i) { i.Open(); }, [](Instrument& i) { i.CloseSession(); },
     [](Instrument&) {}},
    {"Initiate",
     [](Instrument& i) {
         i.Open();
         i.Configure();
     },
     [](Instrument& i) { Check(i.session->measurement->Initiate(), "Initiate"); },
     [](Instrument& i) { Check(i.session->measurement->Abort(), "Abort"); }, [](Instrument&) {}},
    {"Abort",
     [](Instrument& i) {
         i.Open();
         i.Configure();
     },
     [](Instrument& i) { Check(i.session->measurement->Abort(), "Abort"); },
     [](Instrument& i) { Check(i.session->measurement->Initiate(), "Initiate"); },
     [](Instrument& i) { Check(i.session->measurement->Abort(), "Abort"); }},
    {"range to ALL", [](Instrument& i) { i.Open(); },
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
    double bare = 0;
    try {
        Instrument single(1, 1);
        Instrument wide(kManyHosts, kManyCards / kManyHosts);
        for (Instrument* instrument : {&single, &wide}) {
            operation.prepare(*instrument);
            // A first turn unmeasured: connections and look-ups made once.
            operation.call(*instrument);
            operation.after(*instrument);
            instrument->sim.setReplyLatency(latency);
        }
        for (auto _ : state) {
            Measure(single, one, operation.call);
            operation.after(single);
            Measure(wide, many, operation.call);
            operation.after(wide);
        }
        bare = BareLibcurlCpuPerRequest(wide.sim, static_cast<size_t>(many.requests / state.iterations()));
        for (Instrument* instrument : {&single, &wide}) {
            instrument->sim.setReplyLatency(std::chrono::microseconds(0));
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
    std::vector<double> cpuRatios, wallRatios;
    for (size_t turn = 0; turn < one.wall.size() && turn < many.wall.size(); ++turn) {
        cpuRatios.push_back(one.cpu[turn] > 0 ? (many.cpu[turn] / kManyCards) / one.cpu[turn] : 0);
        wallRatios.push_back(one.wall[turn] > 0 ? many.wall[turn] / one.wall[turn] : 0);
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
    state.counters["libcurl_cpu_us_per_request"] = bare;
    const double overLibcurl = bare > 0 ? perRequest / bare : 0;
    state.counters["cpu_us_per_request_over_libcurl"] = overLibcurl;
    // The least the wall ratio can be: the fewest round trips the 32 cards' requests allow
    // against the round trips the one card waited for.
    const double floorRatio = one.steps ? static_cast<double>(many.floor) / static_cast<double>(one.steps) : 0;
    state.counters["steps_1"] = static_cast<double>(one.steps) / n;
    state.counters["steps_32"] = static_cast<double>(many.steps) / n;
    state.counters["floor_32"] = static_cast<double>(many.floor) / n;
    state.counters["wall_floor_ratio"] = floorRatio;
    state.counters["requests_1"] = static_cast<double>(one.requests) / n;
    state.counters["requests_32"] = static_cast<double>(many.requests) / n;
    if (latency.count() == 0)
        std::printf("%-12s at 0 ms: CPU per card, %d cards / 1: %.2f (target <= %.1f); %.2f ms against %.2f ms\n",
                    operation.name, kManyCards, cpuRatio, kPerCardCpuTarget, 1000.0 * manyCpu,
                    1000.0 * oneCpu);
    else
        std::printf("%-12s at %.1f ms: wall time, %d cards / 1: %.2f (target <= %.1f, floor %.2f: %.0f round trips "
                    "at least against %.0f); %.1f ms against %.1f ms; calling thread %.0f us a request, bare "
                    "libcurl %.0f us (%.2f)\n",
                    operation.name, static_cast<double>(latency.count()) / 1000.0, kManyCards, wallRatio, kWallTarget,
                    floorRatio, static_cast<double>(many.floor) / n, static_cast<double>(one.steps) / n,
                    1000.0 * Median(many.wall), 1000.0 * Median(one.wall), perRequest, bare,
                    overLibcurl);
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

// operation (a row of kOperations), reply latency in microseconds.
BENCHMARK(BM_CardScaling)
    ->ArgNames({"op", "latency_us"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1000}})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace
