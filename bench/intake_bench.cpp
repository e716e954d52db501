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
// Counters: pipeline_Bps and raw_Bps (bytes of packets per second), samples_per_s,
// pipeline_vs_raw (target >= 0.5 on one card) and, for 4 cards, four_vs_one_card (>= 1.5).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/ClientQueue.h"
#include "common/StreamManager.h"
#include "testsupport/ClientManagerStubs.h"
#include "transport/ErrorStore.h"
#include "transport/ZureObject.h"

#include "LoopbackGenerator.h"

namespace {

using halqbench::Clock;
using halqbench::Credit;
using halqbench::Generator;
using halqbench::kChannels;
using halqbench::kSamples;
using halqbench::kGeometry;
using halqbench::kMeasure;
using halqbench::kFetchRecords;
using halqbench::StreamIdOf;

constexpr uint32_t kRecordBytes = kChannels * (halqbench::kPrefixWords + kSamples) * 4;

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
        generators.push_back(std::make_unique<Generator>(slot, kGeometry, credit));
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
