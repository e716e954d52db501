/*
 * Runs loopback generators and a StreamManager in one process for a fixed time and turns the
 * records fetched into byte and sample rates. PipelineThroughput enters each generator's port in
 * an IntakePortTable and builds the slot, channel and stream id tables the manager is set up with.
 * A Credit ties the two ends together: it opens once the client has its streams and grows by what
 * each fetch returns.
 */
#pragma once

// The card intake pipeline's own figure, shared by the benchmarks that print theirs beside it: a
// generator thread per card (LoopbackGenerator.h) streams IF data packets over loopback TCP into
// the card engine -> packetizer -> stream record -> distributor -> assembler -> client queue, and
// the calling thread fetches whole records into doubles, flow-controlling the generators.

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

namespace halqbench {

// The intake's record: the shared geometry of LoopbackGenerator.h.
inline constexpr uint32_t kIntakeRecordBytes = kChannels * (kPrefixWords + kSamples) * 4;

// Answers the data-port look-up of each card with its generator's port.
class IntakePortTable : public TableClientManager {
public:
    using TableClientManager::TableClientManager;
    // The whole URL must match a card's prefix plus the port path; one that fits no card yields a
    // default-constructed value.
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
    // 0 when nothing went wrong, -1 when no records came in time, else the code taken from the
    // error store.
    int32_t failure = 0;
};

inline PipelineFigures PipelineThroughput(uint32_t cards)
{
    // One credit serves all cards, since a fetched record spans them all: after a first fetch of
    // 8, each generator may have sent up to 8 + 32 = 40 records. It must outlive the generators,
    // which hold a reference to it.
    Credit credit;
    std::vector<std::unique_ptr<Generator>> generators;
    StubOwner owner;
    IntakePortTable table(&owner);
    StreamManager::SlotResourceMap slots;
    StreamManager::ChannelsPerCard channels;
    std::vector<int32_t> ids;
    for (uint32_t slot = 1; slot <= cards; ++slot) {
        generators.push_back(std::make_unique<Generator>(slot, kGeometry, credit));
        // Slot 2, for example, gets a prefix ending in slot1_2/, the slot key 102 and the stream
        // ids 0x10201 to 0x10204.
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
            // Set anew on each pass, so every fetch is offered the full capacity of the arrays.
            std::size_t namesSize = 0, sampleCount = samples.size(), secondsSize = seconds.size();
            std::size_t fractionsSize = fractions.size(), contextSize = 0;
            const std::size_t got = client->fetchRecordsToArrays(
                kFetchRecords, nullptr, &namesSize, samples.data(), &sampleCount, seconds.data(), &secondsSize,
                fractions.data(), &fractionsSize, nullptr, &contextSize);
            benchmark::DoNotOptimize(samples.data());
            records += got;
            credit.add(got);
            // Read only after a fetch, so a wait that times out and ends the loop adds nothing to
            // the elapsed time.
            now = Clock::now();
        }
        const double elapsed = std::chrono::duration<double>(now - start).count();
        // Wire bytes, packet prefixes included: 4 * (7 + 4096) * 4 = 65648 for each card and
        // record.
        figures.bytesPerSecond = static_cast<double>(records) * cards * kIntakeRecordBytes / elapsed;
        figures.samplesPerSecond = static_cast<double>(records) * perRecord / elapsed;
        credit.stop();
        int32_t code = 0;
        std::string text;
        errors.popError(code, text);
        figures.failure = code;
        if (code != 0)
            std::fprintf(stderr, "intake: queued error 0x%08x %s\n", static_cast<unsigned>(code), text.c_str());
    }
    // Comes after the manager's scope has ended: destroying a generator shuts its connection,
    // which would otherwise drop under a running card engine.
    generators.clear();
    return figures;
}

} // namespace halqbench
