// Card intake end to end: a generator thread per card streams IF data packets (4 channels x 4096
// int32 samples, class code 1, integer and fractional timestamps) over loopback TCP into the card
// engine -> packetizer -> stream record -> distributor -> assembler -> client queue, and the
// benchmark thread fetches whole records into doubles. The baseline in the same benchmark is the
// same generator with a plain socket reader that only receives the bytes into a buffer: what
// loopback TCP itself can move here.
//
// The generators are flow-controlled by the reader (at most 32 records ahead of what was
// fetched), so the figure is what the pipeline sustains without its pools growing without bound.
//
// Four cards against one. A client has one reader, and a fetch returns once every sample of its
// records is in the caller's doubles: a fetch of 4 MiB of samples or more (four cards' records
// here, not one card's) converts them in parallel parts on the calling thread and one TBB worker
// (kConvertedInPartsFrom, FetchOutputs.h), a smaller one on the calling thread alone. So four cards
// deliver no more than the receives and those conversions allow, and the row measures that floor
// beside it: the bare intake (BareIntake) does only what the client's rules leave, a thread per card
// receiving its connection into a ring of whole records as the card's I/O thread receives into its
// pool, and the calling thread converting every sample and timestamp of the same records into
// arrays of the same size with the driver's conversion (ConvertInt32Samples with the stores
// DecodePayload picks), in parallel parts of the same size on as many threads where the fetch uses
// them, woken once a fetch's records are there, flow-controlling the same generators; no packets,
// records, queues or locks. The floor (four_vs_one_floor) is the bare intake's four cards over its
// one card; where it is below 1.5, the row holds against it. The pipeline and the bare intake, each
// on one card and on four, take turns in rounds (Rounds.h), and each ratio is the median of the
// rounds' own: a live stream's rate here moves between runs far more than between the sides of a
// round.
//
// Counters: pipeline_Bps and raw_Bps (bytes of packets per second), samples_per_s,
// pipeline_vs_raw (target >= 0.5 on one card) and, for 4 cards, one_card_Bps, four_cards_Bps,
// bare_one_card_Bps and bare_four_cards_Bps (medians over the rounds), four_vs_one_card
// (>= 1.5) and four_vs_one_floor.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "IntakePipeline.h"
#include "PacketConversion.h"
#include "Rounds.h"

namespace {

using halqbench::Clock;
using halqbench::Credit;
using halqbench::Generator;
using halqbench::PipelineFigures;
using halqbench::PipelineThroughput;
using halqbench::RecordGeometry;

using halqbench::kChannels;
using halqbench::kFetchRecords;
using halqbench::kGeometry;
using halqbench::kIntakeRecordBytes;
using halqbench::kMeasure;
using halqbench::kPrefixWords;
using halqbench::kSamples;

// The floor of the four-card row (see the opening comment): generators as the pipeline's, a
// receiving thread per card, and the calling thread converting every record into doubles.
class BareIntake {
public:
    BareIntake(uint32_t cards, const RecordGeometry& geometry)
        : geometry(geometry), recordWords(geometry.recordBytes() / 4)
    {
        for (uint32_t slot = 1; slot <= cards; ++slot)
            generators.push_back(std::make_unique<Generator>(slot, geometry, credit));
        for (const auto& generator : generators)
            lanes.push_back(std::make_unique<Lane>(*this, generator->port()));
    }
    ~BareIntake()
    {
        stopping = true;
        Bump(takes);
        credit.stop();
        for (const auto& lane : lanes)
            lane->stop();
        lanes.clear();
        generators.clear();
    }
    BareIntake(const BareIntake&) = delete;
    BareIntake& operator=(const BareIntake&) = delete;

    // Bytes of packets per second converted for `measure`; 0 when no records came.
    double bytesPerSecond(std::chrono::milliseconds measure)
    {
        const std::size_t channels = geometry.channels;
        std::vector<double> samples(lanes.size() * channels * geometry.samples * kFetchRecords);
        std::vector<double> seconds(lanes.size() * channels * kFetchRecords);
        std::vector<double> fractions(seconds.size());
        credit.start();
        // The clock starts with the first records, once every connection streams (as the pipeline's).
        uint64_t taken = 0;
        if (!await(kFetchRecords, Clock::now() + std::chrono::seconds(5)))
            return 0;
        uint64_t records = 0;
        const auto start = Clock::now();
        auto now = start;
        while (now - start < measure) {
            if (!await(taken + kFetchRecords, now + std::chrono::seconds(2)))
                break;
            // Packets in fetch order: record by record, card by card, channel by channel.
            parts.convert(
                geometry, 0, seconds.size(),
                [&](std::size_t packet) {
                    const uint64_t record = taken + packet / (lanes.size() * channels);
                    const std::size_t lane = packet / channels % lanes.size();
                    return lanes[lane]->record(record) + packet % channels * geometry.packetWords();
                },
                samples, seconds, fractions);
            benchmark::DoNotOptimize(samples.data());
            benchmark::DoNotOptimize(seconds.data());
            benchmark::DoNotOptimize(fractions.data());
            taken += kFetchRecords;
            records += kFetchRecords;
            consumed.store(taken, std::memory_order_release);
            Bump(takes);
            credit.add(kFetchRecords);
            now = Clock::now();
        }
        const double elapsed = std::chrono::duration<double>(now - start).count();
        return elapsed > 0 ? static_cast<double>(records * lanes.size() * geometry.recordBytes()) / elapsed : 0;
    }

private:
    // A ring of whole records, so that a receive is never held back while the generators are
    // within their window and a fetch is being converted.
    static constexpr uint64_t kRingRecords = 32 + kFetchRecords;

    static void Bump(std::atomic<uint64_t>& epoch)
    {
        epoch.fetch_add(1, std::memory_order_acq_rel);
        epoch.notify_all();
    }

    // One card: its connection and the thread that receives it.
    class Lane {
    public:
        Lane(BareIntake& owner, uint16_t port) : owner(owner), ring(kRingRecords * owner.recordWords)
        {
            fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(port);
            char banner[12];
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                ::recv(fd, banner, sizeof(banner), MSG_WAITALL) == static_cast<ssize_t>(sizeof(banner)))
                thread = std::thread([this] { receive(); });
            else
                ended = true;
        }
        Lane(const Lane&) = delete;
        Lane& operator=(const Lane&) = delete;
        void stop()
        {
            ::shutdown(fd, SHUT_RDWR);
            if (thread.joinable())
                thread.join();
            ::close(fd);
        }
        const uint32_t* record(uint64_t index) const
        {
            return ring.data() + (index % kRingRecords) * owner.recordWords;
        }

        std::atomic<uint64_t> received{0};
        std::atomic<bool> ended{false};

    private:
        void receive()
        {
            const std::size_t bytes = owner.recordWords * 4;
            for (uint64_t next = 0;; ++next) {
                for (;;) {
                    const uint64_t seen = owner.takes.load(std::memory_order_acquire);
                    if (owner.stopping)
                        return finish();
                    if (next < owner.consumed.load(std::memory_order_acquire) + kRingRecords)
                        break;
                    owner.takes.wait(seen);
                }
                auto* into = reinterpret_cast<char*>(ring.data() + (next % kRingRecords) * owner.recordWords);
                for (std::size_t got = 0; got < bytes;) {
                    const ssize_t n = ::recv(fd, into + got, bytes - got, 0);
                    if (n <= 0)
                        return finish();
                    got += static_cast<std::size_t>(n);
                }
                received.store(next + 1);
                if (owner.wanted.load() == next + 1)
                    owner.arrival();
            }
        }
        void finish()
        {
            ended = true;
            owner.arrival();
        }

        BareIntake& owner;
        std::vector<uint32_t> ring;
        int fd = -1;
        std::thread thread;
    };

    // Until every card has received `records` records; false at `deadline` or once a card's
    // connection ended. As the client's wait, it is woken once what it waits for is there, not
    // for every record.
    bool await(uint64_t records, Clock::time_point deadline)
    {
        const auto ready = [&] {
            bool all = true;
            for (const auto& lane : lanes) {
                if (lane->ended)
                    return true;
                all = all && lane->received.load() >= records;
            }
            return all;
        };
        wanted.store(records);
        std::unique_lock<std::mutex> guard(arrivalLock);
        arrived.wait_until(guard, deadline, ready);
        return std::none_of(lanes.begin(), lanes.end(), [](const auto& lane) { return lane->ended.load(); }) &&
               ready();
    }

    // A card's receiver: its count reached what the calling thread waits for, or its connection
    // ended. Both sides store before they look at the other's figure, so one of them sees it.
    void arrival()
    {
        const std::lock_guard<std::mutex> guard(arrivalLock);
        arrived.notify_one();
    }

    const RecordGeometry geometry;
    const std::size_t recordWords;
    halqbench::PacketConversion parts;
    Credit credit;
    std::vector<std::unique_ptr<Generator>> generators;
    std::vector<std::unique_ptr<Lane>> lanes;
    // The records of every card the calling thread waits for, and its wait.
    std::atomic<uint64_t> wanted{0};
    std::mutex arrivalLock;
    std::condition_variable arrived;
    // Moves with every fetch converted and with the stop, for the receivers' wait for room.
    std::atomic<uint64_t> takes{0};
    // Records of every card the calling thread has converted: their ring slots are free again.
    std::atomic<uint64_t> consumed{0};
    std::atomic<bool> stopping{false};
};

double BareThroughput(uint32_t cards)
{
    BareIntake intake(cards, kGeometry);
    return intake.bytesPerSecond(kMeasure);
}

void BM_IntakeOneCardAgainstRawLoopback(benchmark::State& state)
{
    double raw = 0;
    PipelineFigures pipeline;
    for (auto _ : state) {
        raw = halqbench::RawThroughput(1, kGeometry, kMeasure);
        pipeline = PipelineThroughput(1);
    }
    state.counters["raw_Bps"] = raw;
    state.counters["pipeline_Bps"] = pipeline.bytesPerSecond;
    state.counters["samples_per_s"] = pipeline.samplesPerSecond;
    state.counters["pipeline_vs_raw"] = raw > 0 ? pipeline.bytesPerSecond / raw : 0;
    if (pipeline.failure != 0)
        state.SkipWithError("the pipeline queued an error");
}
BENCHMARK(BM_IntakeOneCardAgainstRawLoopback)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each round runs the four sides once (about 4 s); with three, one disturbed round still moved
// the medians by a fifth.
constexpr std::size_t kFourCardRounds = 5;

void BM_IntakeFourCardsAgainstOne(benchmark::State& state)
{
    // Sides: the pipeline on one card and on four, the bare intake on one and on four.
    enum Side : std::size_t { kPipelineOne, kPipelineFour, kBareOne, kBareFour, kSides };
    bool failed = false;
    const auto run = [&](std::size_t side) {
        const uint32_t cards = side == kPipelineOne || side == kBareOne ? 1 : 4;
        if (side == kBareOne || side == kBareFour)
            return BareThroughput(cards);
        const PipelineFigures figures = PipelineThroughput(cards);
        failed = failed || figures.failure != 0;
        return figures.bytesPerSecond;
    };
    for (auto _ : state) {
        const halqbench::Rounds rounds(kSides, kFourCardRounds, run);
        state.counters["one_card_Bps"] = rounds.median(kPipelineOne);
        state.counters["four_cards_Bps"] = rounds.median(kPipelineFour);
        state.counters["samples_per_s"] = rounds.median(kPipelineFour) * kChannels * kSamples / kIntakeRecordBytes;
        state.counters["bare_one_card_Bps"] = rounds.median(kBareOne);
        state.counters["bare_four_cards_Bps"] = rounds.median(kBareFour);
        state.counters["four_vs_one_card"] = rounds.medianRatio(kPipelineFour, kPipelineOne);
        state.counters["four_vs_one_floor"] = rounds.medianRatio(kBareFour, kBareOne);
    }
    if (failed)
        state.SkipWithError("the pipeline queued an error");
}
BENCHMARK(BM_IntakeFourCardsAgainstOne)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
