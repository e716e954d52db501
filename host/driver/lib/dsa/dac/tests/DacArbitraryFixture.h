#pragma once

// A session with two multi-function cards (card numbers 102 and 103) on a URL table, the DAC
// arbitrary memory on their "dac/arbitrary/" group, and a scripted data path with a fake clock in
// place of the stream manager, for the tests of the arbitrary waveforms, sequences and a channel's
// arbitrary output.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dsa/dac/ImpDsaDacArbitrary.h"
#include "dsa/tests/TestSession.h"
#include "transport/ZureTransfer.h"

namespace halqtest {

// The URL table with the module's allocation rule (a write of 0 to "waveform/waveform_id" or
// "sequence/sequence_id" makes the next read answer the card's scripted handle), the filtered read
// of one card, and one batch per putGroupPaths.
class ArbitraryClientManager : public UrlClientManager {
public:
    using UrlClientManager::UrlClientManager;

    // Reads and writes of one group may come from several threads at once.
    void getGroup(int32_t group, const std::string& path, ValueList& out) override
    {
        std::lock_guard<std::mutex> hold(lock);
        UrlClientManager::getGroup(group, path, out);
    }
    void putGroup(int32_t group, const std::string& path, const zure::Object& value) override
    {
        std::lock_guard<std::mutex> hold(lock);
        UrlClientManager::putGroup(group, path, value);
        if (path == "waveform/waveform_id" || path == "sequence/sequence_id")
            for (const std::string& base : getAddressGroup(group))
                if (auto handle = handles.find(base); handle != handles.end())
                    values[base + path] = zure::Object(handle->second);
    }
    void putGroupPaths(int32_t group, const TextList& paths, const ValueList& written) override
    {
        TextList urls;
        ValueList batch;
        for (const std::string& base : getAddressGroup(group))
            for (size_t i = 0; i < paths.size(); ++i) {
                urls.push_back(base + paths[i]);
                batch.push_back(written[i]);
            }
        putUrls(urls, batch);
    }
    void getGroupFiltered(int32_t group, const std::string& filter, const std::string& path,
                          zure::Object& value) override
    {
        for (const std::string& base : getAddressGroup(group))
            if (base.find(filter) != std::string::npos) {
                getUrl(base + path, value);
                return;
            }
        throw zure::EmptyTransfer("empty arguments");
    }

    // base address of the group -> handle its module issues.
    std::map<std::string, int64_t> handles;

private:
    std::mutex lock;
};

// What Write and Create hand to the stream manager, with a clock that moves only when told.
class ScriptedDataPath : public DacDataPath {
public:
    struct Packet {
        int32_t cardKey;
        int32_t streamId;
        std::vector<double> samples;
        int64_t timeLimitNs;
    };

    using DacDataPath::DacDataPath;

    void BringUp() override
    {
        std::lock_guard<std::mutex> hold(lock);
        ++bringUps;
    }
    bool WriteWaveform(int32_t cardKey, int32_t streamId, const std::vector<double>& samples) override
    {
        std::lock_guard<std::mutex> hold(lock);
        waveforms.push_back({cardKey, streamId, samples, 0});
        return std::find(stalledCards.begin(), stalledCards.end(), cardKey) == stalledCards.end();
    }
    uint32_t WritePacket(int32_t cardKey, int32_t streamId, std::vector<double> samples,
                         int64_t timeLimitNs) override
    {
        std::lock_guard<std::mutex> hold(lock);
        auto taken = static_cast<uint32_t>(samples.size());
        if (!takes.empty()) {
            taken = std::min(taken, takes.front());
            takes.pop_front();
        }
        packets.push_back({cardKey, streamId, std::move(samples), timeLimitNs});
        now += packetTime;
        if (onPacket)
            onPacket();
        return taken;
    }
    void RestartCard(int32_t streamId) override
    {
        std::lock_guard<std::mutex> hold(lock);
        restarts.push_back(streamId);
    }
    Clock::time_point Now() override
    {
        std::lock_guard<std::mutex> hold(lock);
        return now;
    }
    void Sleep(std::chrono::milliseconds duration) override
    {
        std::lock_guard<std::mutex> hold(lock);
        sleeps.push_back(duration);
        now += duration;
    }

    std::mutex lock;
    int bringUps = 0;
    std::vector<Packet> waveforms;
    std::vector<Packet> packets;
    std::vector<int32_t> restarts;
    std::vector<std::chrono::milliseconds> sleeps;
    // Samples each packet takes in turn (all of them when the list runs out).
    std::deque<uint32_t> takes;
    // Cards that leave a packet of a waveform untaken.
    std::vector<int32_t> stalledCards;
    // How long each packet write takes on the fake clock.
    std::chrono::nanoseconds packetTime{0};
    // Runs as each packet is taken, under the path's lock.
    std::function<void()> onPacket;
    Clock::time_point now{};
};

class DacArbitraryFixture {
public:
    static constexpr const char* card1 = "http://127.0.0.1/card/slot1_2/mfunc_1_2/";
    static constexpr const char* card2 = "http://127.0.0.1/card/slot1_3/mfunc_1_2/";

    DacArbitraryFixture() : clients(InstallClientManager<ArbitraryClientManager>(session)), memory(&session)
    {
        session.state->initialized = true;
        clients->addCard(card1, "mfunc_1_2", 1, 2);
        clients->addCard(card2, "mfunc_1_2", 1, 3);
        memory.group = clients->addAddressGroup({Arbitrary(card1), Arbitrary(card2)});
        memory.waveformGroup = memory.group;
        memory.sequenceGroup = memory.group;
        auto path = std::make_unique<ScriptedDataPath>(&session);
        data = path.get();
        memory.dataPath = std::move(path);
    }

    static std::string Arbitrary(const char* card) { return std::string(card) + "dac/arbitrary/"; }
    // The same value at `key` of both cards.
    void SetBoth(const std::string& key, const zure::Object& value)
    {
        clients->values[Arbitrary(card1) + key] = value;
        clients->values[Arbitrary(card2) + key] = value;
    }

    TestSession session;
    ArbitraryClientManager* clients;
    ImpDsaDacArbitrary memory;
    ScriptedDataPath* data;
};

} // namespace halqtest
