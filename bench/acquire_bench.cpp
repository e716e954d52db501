// One acquisition through the model API, as a user program runs it, on 1, 2 and 4 simulated
// digitizer cards (4 channels each) of an in-process simulator on 127.0.0.1: Initiate, then Read
// in chunks until the acquisition's records are in: ten Reads of 20 or 100 records, or one of 1000. The
// simulator answers every request at once or after a reply latency of 1 ms, as a module takes
// time to answer. The time taken runs from the Initiate to the
// end of the last Read. The simulator's measurement runs with a large speed-up factor, so its
// FIFOs fill at once and the figure is what the driver (HTTP round trips, data port, pipeline,
// conversion into doubles) sustains, not the pace of the sampling settings.
//
// The baseline beside it is loopback TCP itself: generators of records of the same geometry,
// one connection per card, each drained by a plain reader thread of its own with the card
// engine's receive, as the session's card I/O threads drain the cards (LoopbackGenerator.h).
//
// Counters:
//   records_per_s, samples_per_s  whole records (every card) and samples delivered per second
//   acquire_Bps                   wire bytes per second of the acquisition
//   raw_Bps                       the baseline's, the median over its runs: one after each
//                                 acquisition, with the session idle
//   acquire_vs_raw                the median over the iterations of the acquisition's figure over
//                                 the baseline run beside it, so that both sides of a ratio meet the
//                                 same moment of a shared machine
//   requests_per_read             HTTP requests the simulator logged during the Reads, per Read
//   exchanges_per_read            sequential exchanges of a Read, the median over the Reads: the
//                                 longest chain of its requests that waited for each other's
//                                 answers (LongestChain in ExchangeChain.h), so the round trips
//                                 the Read waited for one after another (exact at a reply
//                                 latency, but for a Read now and then whose card's next read
//                                 found the others answered and counts as a step of its own)
//   exchanges_floor               the least such chain the client's rules allow the same requests,
//                                 the median over the Reads: a Read's checks read every card's self-test and
//                                 calibration state, its FIFO count and its storage devices'
//                                 flags before it touches a stream, and a card takes at most 2
//                                 transfers at once, so its reads need ceil(reads / 2) rounds;
//                                 then each card's writes (streams on, the flush count, the flush
//                                 count back to 0, streams off) go one after another, as a card
//                                 keeps the order of its writes. Over the cards, the Read waits
//                                 for the card that needs the most rounds of each. With 5 reads
//                                 and 4 writes a card that is 3 + 4 = 7: the row's target of 5 is
//                                 below what the rules allow, and the row holds against this
//                                 floor
//   ms_per_read                   time of one Read
//   initiate_requests             requests of one Initiate, on every card together

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "dsa/session/ImpDsa.h"
#include "dsa/channels/ImpDsaChannel.h"
#include "dsa/channels/ImpDsaChannels.h"
#include "dsa/measurement/ImpDsaMeasurement.h"
#include "dsa/sampling/ImpDsaMeasurementSampling.h"
#include "sim/Simulator.h"
#include "transport/HalqException.h"

#include "ExchangeChain.h"
#include "LoopbackGenerator.h"
#include "Median.h"

namespace {

using halqbench::Clock;
using halqbench::Median;

constexpr double kSampleRate = 51200.0;
constexpr int64_t kRecordSize = 1024;
constexpr uint32_t kChannelsPerCard = 4;
constexpr int32_t kReadTimeLimitMs = 20000;
constexpr auto kRawMeasure = std::chrono::milliseconds(300);

std::string CardName(int slot) { return "slot" + std::to_string(slot) + "_1"; }

// The wire bytes of one record of the card as its data port sends it (contexts, data packets and
// trailers), counted on a connection of its own before the session opens its own.
size_t RecordWireBytes(halqsim::Simulator& sim, const std::string& card)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(sim.dataPortNumber(0, card));
    size_t bytes = 0;
    halqsim::DataPort& port = sim.dataPort(0, card);
    const int before = port.connections();
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        port.waitConnections(before + 1, std::chrono::milliseconds(2000)) && port.connected()) {
        const uint64_t sent = port.recordsSent();
        if (sim.sendRecords(0, card, 1) && port.waitRecordsSent(sent + 1, std::chrono::milliseconds(2000))) {
            // Everything was handed to the socket; read until the stream is quiet.
            std::vector<char> buffer(64 * 1024);
            pollfd entry{fd, POLLIN, 0};
            while (::poll(&entry, 1, 100) > 0) {
                const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
                if (n <= 0)
                    break;
                bytes += static_cast<size_t>(n);
            }
        }
    }
    ::close(fd);
    return bytes > halqbench::kBanner.size() ? bytes - halqbench::kBanner.size() : 0;
}

// The least chain of one Read's requests under the client's rules (see exchanges_floor).
uint64_t FloorOfRead(const std::vector<halqsim::LoggedRequest>& read)
{
    constexpr uint64_t kTransfersPerCard = 2;
    std::map<std::string, std::pair<uint64_t, uint64_t>> perCard;  // card -> reads, writes
    for (const halqsim::LoggedRequest& request : read)
        (request.method == "GET" ? perCard[request.card].first : perCard[request.card].second) += 1;
    uint64_t readRounds = 0;
    uint64_t writes = 0;
    for (const auto& [card, counts] : perCard) {
        readRounds = std::max(readRounds, (counts.first + kTransfersPerCard - 1) / kTransfersPerCard);
        writes = std::max(writes, counts.second);
    }
    return readRounds + writes;
}


struct AcquisitionFigures {
    double seconds = 0;     // Initiate to the end of the last Read, over every iteration
    uint64_t records = 0;
    uint64_t samples = 0;
    uint64_t reads = 0;
    uint64_t readRequests = 0;
    // Per Read: its chain of exchanges and its floor.
    std::vector<uint64_t> readExchanges;
    std::vector<uint64_t> readFloors;
    uint64_t initiateRequests = 0;
    uint64_t initiates = 0;
};

// A session on `cards` digitizers, kept across the benchmark's iterations.
class AcquisitionRig {
public:
    AcquisitionRig(int cards, std::chrono::microseconds latency, int32_t recordsPerRead)
        : sim(Config(cards, latency)), perRead(recordsPerRead), records(recordsPerRead >= 1000 ? recordsPerRead : 10 * recordsPerRead)
    {
        sim.start();
        std::string resource = "TCPIP::" + sim.hostAddress(0) + "::INSTR";
        for (int slot = 1; slot <= cards; ++slot) {
            const std::string card = CardName(slot);
            // Measured before the session opens, with the model's sampling settings: the same
            // 51200 Hz and 1024 samples the session writes again.
            recordBytes += RecordWireBytes(sim, card);
        }
        session.Initialize(resource, false, false, "Cache=false");
        session.channels->Item.get("ALL")->Configure(true, HalqDsaCouplingDC, 10.0, HalqDsaChannelModeDifferential,
                                                     HalqDsaChannelFunctionVoltage);
        LibDsaMeasurementSampling& sampling = *session.measurement->sampling;
        sampling.SampleRate.put(kSampleRate);
        sampling.RecordSize.put(kRecordSize);
        session.measurement->put_NumRecordsPerTrigger(records);
    }
    ~AcquisitionRig()
    {
        try {
            session.Close();
        } catch (const Corvane::HalqException&) {
        }
        sim.stop();
    }

    // One acquisition; false (with the reason printed) when it fell short.
    bool acquire(AcquisitionFigures& figures, double& seconds)
    {
        LibDsaMeasurement& measurement = *session.measurement;
        sim.clearRequests();
        const auto started = Clock::now();
        measurement.Initiate();
        const size_t afterInitiate = sim.requests().size();
        uint32_t received = 0;
        std::vector<Clock::time_point> readEnds;
        while (received < static_cast<uint32_t>(records)) {
            const int32_t ask = std::min<int32_t>(perRead, records - static_cast<int32_t>(received));
            uint32_t actual = 0;
            measurement.Read(kReadTimeLimitMs, ask, actual, names, data, timeSeconds, timeFractions, context);
            benchmark::DoNotOptimize(data.data());
            readEnds.push_back(Clock::now());
            ++figures.reads;
            received += actual;
            figures.samples += data.size();
            if (static_cast<int32_t>(actual) < ask) {
                std::fprintf(stderr, "acquire: %u of %d records in a Read\n", actual, ask);
                break;
            }
        }
        seconds = std::chrono::duration<double>(Clock::now() - started).count();
        const std::vector<halqsim::LoggedRequest> log = sim.requests();
        const size_t afterReads = log.size();
        // Each Read's requests: those that arrived before it returned.
        size_t next = afterInitiate;
        for (const Clock::time_point end : readEnds) {
            std::vector<halqsim::LoggedRequest> read;
            for (; next < afterReads && log[next].arrived < end; ++next)
                read.push_back(log[next]);
            figures.readExchanges.push_back(halqbench::LongestChain(read));
            figures.readFloors.push_back(FloorOfRead(read));
        }
        measurement.Abort();
        figures.seconds += seconds;
        figures.records += received;
        figures.initiates += 1;
        figures.initiateRequests += afterInitiate;
        figures.readRequests += afterReads - afterInitiate;
        return received == static_cast<uint32_t>(records);
    }

    size_t recordBytes = 0;  // every card's wire bytes of one record

private:
    static halqsim::SimulatorConfig Config(int cards, std::chrono::microseconds latency)
    {
        halqsim::SimulatorConfig config =
            halqsim::SimulatorConfig::make(1, std::vector<std::string>(static_cast<size_t>(cards), "digitizer"));
        // 20 ms records at a million times their pace: the FIFOs are full as soon as they settle.
        config.measurement.speedUp = 1e6;
        config.measurement.settleTime = std::chrono::microseconds(1000);
        config.replyLatency = latency;
        return config;
    }

    halqsim::Simulator sim;
    const int32_t perRead;
    const int32_t records;
    ImpDsa session;
    std::string names;
    std::string context;
    std::vector<double> data;
    std::vector<double> timeSeconds;
    std::vector<double> timeFractions;
};

void BM_AcquireAgainstRawLoopback(benchmark::State& state)
{
    const int cards = static_cast<int>(state.range(0));
    const std::chrono::microseconds latency(state.range(1));
    const auto perRead = static_cast<int32_t>(state.range(2));
    AcquisitionFigures figures;
    std::vector<double> raws;
    std::vector<double> ratios;  // per round: the acquisition's figure over the baseline's run beside it
    size_t recordBytes = 0;
    try {
        AcquisitionRig rig(cards, latency, perRead);
        recordBytes = rig.recordBytes;
        for (auto _ : state) {
            double seconds = 0;
            const uint64_t recordsBefore = figures.records;
            if (!rig.acquire(figures, seconds)) {
                state.SkipWithError("an acquisition delivered fewer records than asked");
                break;
            }
            state.SetIterationTime(seconds);
            // The baseline's run of this round, right after the acquisition, with the session idle.
            const double raw = halqbench::RawThroughput(static_cast<uint32_t>(cards),
                                                        {kChannelsPerCard, static_cast<uint32_t>(kRecordSize)},
                                                        kRawMeasure);
            const double acquired = static_cast<double>(figures.records - recordsBefore) *
                                    static_cast<double>(rig.recordBytes) / (seconds > 0 ? seconds : 1);
            raws.push_back(raw);
            ratios.push_back(raw > 0 ? acquired / raw : 0);
        }
    } catch (const Corvane::HalqException& e) {
        std::fprintf(stderr, "acquire: driver error 0x%08x %s\n", static_cast<unsigned>(e.code), e.message.c_str());
        state.SkipWithError("the driver raised an error");
        return;
    }
    const double seconds = figures.seconds > 0 ? figures.seconds : 1;
    const double acquireBps = static_cast<double>(figures.records) * static_cast<double>(recordBytes) / seconds;
    state.counters["records_per_s"] = static_cast<double>(figures.records) / seconds;
    state.counters["samples_per_s"] = static_cast<double>(figures.samples) / seconds;
    state.counters["acquire_Bps"] = acquireBps;
    state.counters["raw_Bps"] = Median(raws);
    state.counters["acquire_vs_raw"] = Median(ratios);
    state.counters["requests_per_read"] =
        figures.reads ? static_cast<double>(figures.readRequests) / static_cast<double>(figures.reads) : 0;
    state.counters["exchanges_per_read"] = Median(figures.readExchanges);
    state.counters["exchanges_floor"] = Median(figures.readFloors);
    state.counters["ms_per_read"] = figures.reads ? 1000.0 * seconds / static_cast<double>(figures.reads) : 0;
    state.counters["initiate_requests"] =
        figures.initiates ? static_cast<double>(figures.initiateRequests) / static_cast<double>(figures.initiates) : 0;
}
// cards, reply latency (us), records per Read.
BENCHMARK(BM_AcquireAgainstRawLoopback)
    ->ArgNames({"cards", "latency_us", "per_read"})
    ->Args({1, 0, 20})
    ->Args({2, 0, 20})
    ->Args({4, 0, 20})
    ->Args({1, 0, 1000})
    ->Args({4, 0, 1000})
    ->Args({1, 1000, 20})
    ->Args({4, 1000, 20})
    ->Args({4, 1000, 100})
    ->Args({4, 1000, 1000})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
