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
//   floor_vs_raw                  the best acquire_vs_raw the client's rules allow, the median over
//                                 the iterations (below); where it is below the row's target of
//                                 0.5, the row holds against it
//   replay_initiate_ms, replay_reads_ms, raw_transfer_ms, bare_conversion_ms
//                                 the floor's parts, each the median over the iterations
//
// The floor. The acquisition does more than move its bytes, and the client's rules fix part of
// it: Initiate's requests to every card, and each Read's (its status and FIFO reads, the streams
// switched on, the flush count written, the count back to 0 and the streams off), each call's
// steps made one after another by the calling thread, at most 16 transfers at once and 2 per
// card; then every sample converted into the caller's doubles within the Read, on the calling
// thread, and for a Read of 4 MiB of samples or more in parallel parts with one TBB worker, as the
// fetch converts (kConvertedInPartsFrom, FetchOutputs.h). What those take is measured right after
// each acquisition, with the session idle:
//   - the calls' own requests made again by bare libcurl (BareReplay.h): the Initiate's and the
//     Reads' logs, step by step, to a twin of the simulated hosts kept in the state the session's
//     hosts were in (it is given, unmeasured, every request they took since the last replay);
//   - the raw transfer of the acquisition's wire bytes: those bytes over the baseline's rate
//     measured beside it;
//   - the bare conversion (BareConversion): every sample and timestamp of records of the same
//     geometry, read from wire words of the acquisition's size, into arrays of the caller's size
//     kept from one acquisition to the next as the caller keeps its own (so the first one pays
//     for zeroing them and their page faults, as the caller's first Read does), with the
//     driver's conversion (ConvertInt32Samples with the stores DecodePayload picks), Read by Read,
//     in parallel parts of the fetch's size on as many threads where the fetch uses them, and
//     nothing else.
// Initiate comes before the Reads, and a Read's requests before its records flow (the cards send
// once the flush count is written) and after they are in (the count goes back to 0 once the Read
// has its records): those add up. The conversion may go on while the records arrive: nothing a
// Read shows its caller depends on it taking the records only once all are in, so the transfer and
// the conversion count once, the longer of the two. The floor's time is
//   replay_initiate + replay_reads + max(raw_transfer, bare_conversion)
// and floor_vs_raw the raw transfer's time over it, as acquire_vs_raw is the baseline's time for
// the bytes over the acquisition's.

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
#include <stdexcept>
#include <string>
#include <vector>

#include "dsa/session/ImpDsa.h"
#include "dsa/channels/ImpDsaChannel.h"
#include "dsa/channels/ImpDsaChannels.h"
#include "dsa/measurement/ImpDsaMeasurement.h"
#include "dsa/sampling/ImpDsaMeasurementSampling.h"
#include "sim/Simulator.h"
#include "transport/HalqException.h"

#include "BareReplay.h"
#include "ExchangeChain.h"
#include "LoopbackGenerator.h"
#include "Median.h"
#include "PacketConversion.h"

namespace {

using halqbench::BareReplay;
using halqbench::Clock;
using halqbench::Median;
using halqbench::RecordGeometry;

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

// The floor's conversion (see the opening comment): `records` records of every card as wire words
// of the acquisition's size, converted into arrays of the caller's size, `perRead` records at a
// time, as the fetches convert them.
class BareConversion {
public:
    BareConversion(uint32_t cards, const RecordGeometry& geometry, uint32_t records, uint32_t perRead)
        : geometry(geometry), packets(size_t{records} * cards * geometry.channels),
          readPackets(size_t{perRead} * cards * geometry.channels), wire(Wire(cards, geometry, records))
    {
    }

    // Seconds of one conversion of every record.
    double convert()
    {
        const auto start = Clock::now();
        // Sized as the fetch sizes the caller's arrays: grown, zeroed, by the first conversion and
        // kept for the next.
        samples.resize(packets * geometry.samples);
        seconds.resize(packets);
        fractions.resize(packets);
        const uint32_t* first = wire.data();
        const size_t packetWords = geometry.packetWords();
        for (size_t read = 0; read < packets; read += readPackets)
            parts.convert(
                geometry, read, std::min(packets, read + readPackets),
                [&](size_t packet) { return first + packet * packetWords; }, samples, seconds, fractions);
        benchmark::DoNotOptimize(samples.data());
        benchmark::DoNotOptimize(seconds.data());
        benchmark::DoNotOptimize(fractions.data());
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

private:
    // Every card's records one after another, record by record, as they come in.
    static std::vector<uint32_t> Wire(uint32_t cards, const RecordGeometry& geometry, uint32_t records)
    {
        const size_t recordWords = size_t{geometry.channels} * geometry.packetWords();
        std::vector<uint32_t> words(size_t{records} * cards * recordWords);
        for (uint32_t card = 0; card < cards; ++card) {
            const std::vector<uint32_t> block = halqbench::BuildBlock(card + 1, geometry);
            for (uint32_t record = 0; record < records; ++record)
                std::copy_n(block.begin() + static_cast<std::ptrdiff_t>((record % halqbench::kBlockRecords) * recordWords),
                            recordWords,
                            words.begin() + static_cast<std::ptrdiff_t>((size_t{record} * cards + card) * recordWords));
        }
        return words;
    }

    const RecordGeometry geometry;
    const size_t packets;
    const size_t readPackets;
    const std::vector<uint32_t> wire;
    halqbench::PacketConversion parts;
    std::vector<double> samples;
    std::vector<double> seconds;
    std::vector<double> fractions;
};

// The parts of one acquisition's floor, in seconds.
struct FloorParts {
    double initiate = 0;
    double reads = 0;
    double conversion = 0;
};

// A session on `cards` digitizers, kept across the benchmark's iterations.
class AcquisitionRig {
public:
    AcquisitionRig(int cards, std::chrono::microseconds latency, int32_t recordsPerRead)
        : sim(Config(cards, latency)), twin(Config(cards, latency)), perRead(recordsPerRead),
          records(recordsPerRead >= 1000 ? recordsPerRead : 10 * recordsPerRead),
          conversion(static_cast<uint32_t>(cards), {kChannelsPerCard, static_cast<uint32_t>(kRecordSize)},
                     static_cast<uint32_t>(records), static_cast<uint32_t>(recordsPerRead))
    {
        sim.start();
        twin.start();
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
        twin.stop();
    }

    // One acquisition; false (with the reason printed) when it fell short.
    bool acquire(AcquisitionFigures& figures, double& seconds)
    {
        LibDsaMeasurement& measurement = *session.measurement;
        const std::vector<halqsim::LoggedRequest> since = sim.requests();
        untold.insert(untold.end(), since.begin(), since.end());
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
        initiateLog.assign(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(afterInitiate));
        readsLog.assign(log.begin() + static_cast<std::ptrdiff_t>(afterInitiate), log.end());
        measurement.Abort();
        figures.seconds += seconds;
        figures.records += received;
        figures.initiates += 1;
        figures.initiateRequests += afterInitiate;
        figures.readRequests += afterReads - afterInitiate;
        return received == static_cast<uint32_t>(records);
    }

    // The floor's parts of the last acquisition (see the opening comment), with the session idle.
    FloorParts floor()
    {
        FloorParts parts;
        replay(untold);
        untold.clear();
        parts.initiate = replay(initiateLog);
        parts.reads = replay(readsLog);
        parts.conversion = conversion.convert();
        return parts;
    }

    size_t recordBytes = 0;  // every card's wire bytes of one record

private:
    // Wall seconds of the log's steps made again on the twin by the bare loop.
    double replay(const std::vector<halqsim::LoggedRequest>& log)
    {
        if (log.empty())
            return 0;
        return bare.runOrThrow(twin, log, false, "the bare replay").wall;
    }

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
    // The hosts the floor's requests go to, and the bare loop that makes them (see the opening
    // comment): the twin is given every request the session's hosts took, in their order.
    halqsim::Simulator twin;
    BareReplay bare;
    std::vector<halqsim::LoggedRequest> untold;  // taken by the session's hosts, not yet by the twin
    std::vector<halqsim::LoggedRequest> initiateLog;
    std::vector<halqsim::LoggedRequest> readsLog;
    const int32_t perRead;
    const int32_t records;
    BareConversion conversion;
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
    std::vector<double> floors;  // per round: the floor's figure over the same baseline run
    std::vector<double> replayInitiate;
    std::vector<double> replayReads;
    std::vector<double> rawTransfer;
    std::vector<double> bareConversion;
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
            const FloorParts parts = rig.floor();
            const double transfer = raw > 0 ? static_cast<double>(figures.records - recordsBefore) *
                                                  static_cast<double>(rig.recordBytes) / raw
                                            : 0;
            const double floorSeconds = parts.initiate + parts.reads + std::max(transfer, parts.conversion);
            floors.push_back(floorSeconds > 0 ? transfer / floorSeconds : 0);
            replayInitiate.push_back(parts.initiate);
            replayReads.push_back(parts.reads);
            rawTransfer.push_back(transfer);
            bareConversion.push_back(parts.conversion);
        }
    } catch (const Corvane::HalqException& e) {
        std::fprintf(stderr, "acquire: driver error 0x%08x %s\n", static_cast<unsigned>(e.code), e.message.c_str());
        state.SkipWithError("the driver raised an error");
        return;
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "acquire: %s\n", e.what());
        state.SkipWithError("the floor's replay failed");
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
    state.counters["floor_vs_raw"] = Median(floors);
    state.counters["replay_initiate_ms"] = 1000.0 * Median(replayInitiate);
    state.counters["replay_reads_ms"] = 1000.0 * Median(replayReads);
    state.counters["raw_transfer_ms"] = 1000.0 * Median(rawTransfer);
    state.counters["bare_conversion_ms"] = 1000.0 * Median(bareConversion);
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
