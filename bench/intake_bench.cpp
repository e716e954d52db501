// Card intake end to end: a generator thread per card streams IF data packets (4 channels x 4096
// int32 samples, class code 1, integer and fractional timestamps) over loopback TCP into the card
// engine -> packetizer -> stream record -> distributor -> assembler -> client queue, and the
// benchmark thread fetches whole records into doubles. The baseline in the same benchmark is the
// same generator with a plain socket reader that only receives the bytes into a buffer: what
// loopback TCP itself can move here.
//
// The generators are flow-controlled by the reader (at most kWindowRecords ahead of what was
// fetched), so the figure is what the pipeline sustains without its pools growing without bound.
//
// Counters: pipeline_Bps and raw_Bps (bytes of packets per second), samples_per_s,
// pipeline_vs_raw (target >= 0.5 on one card) and, for 4 cards, four_vs_one_card (>= 1.5).

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/ClientQueue.h"
#include "common/StreamManager.h"
#include "testsupport/ClientManagerStubs.h"
#include "transport/ErrorStore.h"
#include "transport/ZureObject.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kChannels = 4;
constexpr uint32_t kSamples = 4096;
constexpr uint32_t kPrefixWords = 7; // header, stream id, class id (2), integer and fractional time (3)
constexpr uint32_t kPacketWords = kPrefixWords + kSamples;
constexpr uint32_t kRecordBytes = kChannels * kPacketWords * 4;
// 16 records per block, so each stream's 4-bit packet count wraps exactly when the block repeats.
constexpr uint32_t kBlockRecords = 16;
constexpr uint64_t kWindowRecords = 32;
constexpr uint32_t kFetchRecords = 8;
constexpr auto kMeasure = std::chrono::milliseconds(800);

const std::string kBanner = "2200 stream\n";

uint32_t StreamIdOf(uint32_t slot, uint32_t channel) { return (1U << 16) | (slot << 8) | channel; }

// The wire bytes of kBlockRecords records of one card.
std::vector<uint32_t> BuildBlock(uint32_t slot)
{
    std::vector<uint32_t> words;
    words.reserve(size_t{kBlockRecords} * kChannels * kPacketWords);
    for (uint32_t r = 0; r < kBlockRecords; ++r) {
        for (uint32_t channel = 1; channel <= kChannels; ++channel) {
            // IF data with stream id, class id, UTC seconds and real-time picoseconds.
            words.push_back(htonl((1U << 28) | (1U << 27) | (1U << 22) | (2U << 20) | ((r & 0xFU) << 16) |
                                  kPacketWords));
            words.push_back(htonl(StreamIdOf(slot, channel)));
            words.push_back(htonl(0));
            words.push_back(htonl(1));
            words.push_back(htonl(1000 + r));
            words.push_back(htonl(0));
            words.push_back(htonl(r * 1000));
            for (uint32_t i = 0; i < kSamples; ++i)
                words.push_back(htonl((i * 2654435761U) ^ (channel << 24)));
        }
    }
    return words;
}

// Shared credit: what the reader has taken, in records; the generators stay a window ahead. The
// window opens once the reader is subscribed (packets before that have nobody to go to).
struct Credit {
    std::atomic<uint64_t> taken{0};
    std::atomic<bool> open{false};
    // Moves on every change, so a waiting generator wakes for any of them.
    std::atomic<uint64_t> epoch{0};
    std::atomic<bool> stopping{false};

    void add(uint64_t records)
    {
        taken.fetch_add(records);
        epoch.fetch_add(1);
        epoch.notify_all();
    }
    void start()
    {
        open = true;
        add(0);
    }
    void stop()
    {
        stopping = true;
        add(1);
    }
    // False once stopping.
    bool waitRoom(uint64_t sent)
    {
        for (;;) {
            if (stopping)
                return false;
            const uint64_t seen = epoch.load();
            if (open && sent < taken.load() + kWindowRecords)
                return true;
            epoch.wait(seen);
        }
    }
};

// One card's data port: accepts one connection, sends the banner, then records while credit lasts.
class Generator {
public:
    Generator(uint32_t slot, Credit& credit) : block(BuildBlock(slot)), credit(credit)
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(listener, 1);
        socklen_t length = sizeof(address);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        portNumber = ntohs(address.sin_port);
        thread = std::thread([this] { serve(); });
    }
    ~Generator()
    {
        credit.stop();
        if (peer >= 0)
            ::shutdown(peer, SHUT_RDWR);
        thread.join();
        if (peer >= 0)
            ::close(peer);
        ::close(listener);
    }
    uint16_t port() const { return portNumber; }

private:
    void serve()
    {
        pollfd entry{listener, POLLIN, 0};
        while (!credit.stopping && ::poll(&entry, 1, 50) <= 0) {
        }
        if (credit.stopping)
            return;
        peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0 || !sendAll(kBanner.data(), kBanner.size()))
            return;
        const auto* bytes = reinterpret_cast<const char*>(block.data());
        for (uint64_t sent = 0; credit.waitRoom(sent); ++sent) {
            const size_t at = size_t{sent % kBlockRecords} * kRecordBytes;
            if (!sendAll(bytes + at, kRecordBytes))
                return;
        }
    }
    bool sendAll(const char* data, size_t size)
    {
        while (size > 0) {
            const ssize_t n = ::send(peer, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    std::vector<uint32_t> block;
    Credit& credit;
    int listener = -1;
    int peer = -1;
    uint16_t portNumber = 0;
    std::thread thread;
};

// Answers the data-port look-up of each card with its generator's port.
class PortTable : public TableClientManager {
public:
    using TableClientManager::TableClientManager;
    void getUrl(const std::string& url, zure::Object& value) override
    {
        for (const auto& [prefix, port] : ports)
            if (url == prefix + "common/stream/port") {
                value = zure::Object(static_cast<int64_t>(port));
                return;
            }
        value = zure::Object();
    }
    std::vector<std::pair<std::string, uint16_t>> ports;
};

// Bytes per second the plain reader moves from one generator.
double RawThroughput()
{
    Credit credit;
    Generator generator(1, credit);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(generator.port());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return 0;
    }
    // Pool-sized receives, like the card engine's (512 words).
    std::vector<char> buffer(512 * 4);
    char banner[12];
    ::recv(fd, banner, sizeof(banner), MSG_WAITALL);
    credit.start();
    uint64_t bytes = 0;
    uint64_t credited = 0;
    const auto start = Clock::now();
    auto now = start;
    while (now - start < kMeasure) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            break;
        bytes += static_cast<uint64_t>(n);
        benchmark::DoNotOptimize(buffer.data());
        if (bytes / kRecordBytes > credited) {
            credit.add(bytes / kRecordBytes - credited);
            credited = bytes / kRecordBytes;
        }
        now = Clock::now();
    }
    ::close(fd);
    return static_cast<double>(bytes) / std::chrono::duration<double>(now - start).count();
}

struct PipelineFigures {
    double bytesPerSecond = 0;
    double samplesPerSecond = 0;
    int32_t failure = 0;
};

PipelineFigures PipelineThroughput(uint32_t cards)
{
    Credit credit;
    std::vector<std::unique_ptr<Generator>> generators;
    StubOwner owner;
    PortTable table(&owner);
    StreamManager::SlotResourceMap slots;
    StreamManager::ChannelsPerCard channels;
    std::vector<int32_t> ids;
    for (uint32_t slot = 1; slot <= cards; ++slot) {
        generators.push_back(std::make_unique<Generator>(slot, credit));
        const std::string prefix = "127.0.0.1/slot1_" + std::to_string(slot) + "/";
        table.ports.emplace_back(prefix, generators.back()->port());
        slots[static_cast<int32_t>(100 + slot)] = prefix;
        channels[prefix] = kChannels;
        for (uint32_t channel = 1; channel <= kChannels; ++channel)
            ids.push_back(static_cast<int32_t>(StreamIdOf(slot, channel)));
    }

    ErrorStore errors;
    PipelineFigures figures;
    {
        StreamManager manager(errors, nullptr);
        manager.initCardEngines(&table, slots, ids, channels);
        auto client = manager.createDigitizerClient();
        manager.setEnabledStreams(ids);
        client->setStreamIds(ids);
        credit.start();

        const std::size_t perRecord = std::size_t{cards} * kChannels * kSamples;
        std::vector<double> samples(perRecord * kFetchRecords);
        std::vector<double> seconds(std::size_t{cards} * kChannels * kFetchRecords);
        std::vector<double> fractions(seconds.size());
        // The clock starts with the first records, once every connection streams.
        if (!client->waitForRecords(kFetchRecords, 5000)) {
            std::fprintf(stderr, "intake: no records from %u card(s)\n", cards);
            figures.failure = -1;
            return figures;
        }
        uint64_t records = 0;
        const auto start = Clock::now();
        auto now = start;
        while (now - start < kMeasure) {
            if (!client->waitForRecords(kFetchRecords, 2000))
                break;
            std::size_t namesSize = 0, sampleCount = samples.size(), secondsSize = seconds.size();
            std::size_t fractionsSize = fractions.size(), contextSize = 0;
            const std::size_t got = client->fetchRecordsToArrays(
                kFetchRecords, nullptr, &namesSize, samples.data(), &sampleCount, seconds.data(), &secondsSize,
                fractions.data(), &fractionsSize, nullptr, &contextSize);
            benchmark::DoNotOptimize(samples.data());
            records += got;
            credit.add(got);
            now = Clock::now();
        }
        const double elapsed = std::chrono::duration<double>(now - start).count();
        figures.bytesPerSecond = static_cast<double>(records) * cards * kRecordBytes / elapsed;
        figures.samplesPerSecond = static_cast<double>(records) * perRecord / elapsed;
        credit.stop();
        int32_t code = 0;
        std::string text;
        errors.popError(code, text);
        figures.failure = code;
        if (code != 0)
            std::fprintf(stderr, "intake: queued error 0x%08x %s\n", static_cast<unsigned>(code), text.c_str());
    }
    generators.clear();
    return figures;
}

void BM_IntakeOneCardAgainstRawLoopback(benchmark::State& state)
{
    double raw = 0;
    PipelineFigures pipeline;
    for (auto _ : state) {
        raw = RawThroughput();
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

void BM_IntakeFourCardsAgainstOne(benchmark::State& state)
{
    PipelineFigures one;
    PipelineFigures four;
    for (auto _ : state) {
        one = PipelineThroughput(1);
        four = PipelineThroughput(4);
    }
    state.counters["one_card_Bps"] = one.bytesPerSecond;
    state.counters["four_cards_Bps"] = four.bytesPerSecond;
    state.counters["samples_per_s"] = four.samplesPerSecond;
    state.counters["four_vs_one_card"] = one.bytesPerSecond > 0 ? four.bytesPerSecond / one.bytesPerSecond : 0;
    if (one.failure != 0 || four.failure != 0)
        state.SkipWithError("the pipeline queued an error");
}
BENCHMARK(BM_IntakeFourCardsAgainstOne)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
