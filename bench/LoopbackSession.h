#pragma once

// A driver session whose one card is a loopback generator: the root without modules, its stream
// manager connected to the generator's data port, and a streaming object whose hooks that would
// ask the modules do nothing. The streaming benchmarks run their loops on it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/StreamManager.h"
#include "dsa/session/ImpDsa.h"
#include "testsupport/ClientManagerStubs.h"
#include "transport/ZureObject.h"

#include "LoopbackGenerator.h"

namespace halqbench {

// Answers the card's data-port look-up with the generator's port and counts every request.
class PortTable : public TableClientManager {
public:
    using TableClientManager::TableClientManager;
    void getUrl(const std::string& url, zure::Object& value) override
    {
        ++requests;
        value = url == prefix + "common/stream/port" ? zure::Object(static_cast<int64_t>(port)) : zure::Object();
    }
    void getGroup(int32_t, const std::string&, ValueList&) override { ++requests; }
    void putGroup(int32_t, const std::string&, const zure::Object&) override { ++requests; }
    void putUrl(const std::string&, const zure::Object&) override { ++requests; }
    std::string prefix;
    uint16_t port = 0;
    uint64_t requests = 0;
};

class LoopbackStreamingData : public ImpDsaStreamingData {
public:
    using ImpDsaStreamingData::ImpDsaStreamingData;
    bool IsSelfTestInProgress() override { return false; }
    bool IsCalibrationInProgress() override { return false; }
    void UpdateFlushRecords() override {}
    void UpdateCardNumbers() override {}
    StreamIdList GetMeasurementStreamIds() override { return ids; }
    void ConnectDataStreams() override {}
    void SuspendMeasurementStreams() override {}
    void RestoreMeasurementStreams() override {}
    void EnableCardStreams() override {}
    void DisableCardStreams() override {}
    StreamIdList ids;
};

// Connects `root` to the generator as card 101 with `channels` data channels, all enabled, and
// gives it a LoopbackStreamingData with its data reader. Returns the request-counting table.
inline PortTable& ConnectLoopbackSession(ImpDsa& root, const Generator& generator, uint32_t channels)
{
    auto table = std::make_unique<PortTable>(&root);
    PortTable& ports = *table;
    ports.prefix = "127.0.0.1/slot1_1/";
    ports.port = generator.port();
    root.clientManager = std::move(table);
    root.state->initialized = true;

    std::vector<int32_t> ids;
    for (uint32_t channel = 1; channel <= channels; ++channel)
        ids.push_back(static_cast<int32_t>(StreamIdOf(1, channel)));
    StreamManager& manager = *root.streamManager;
    manager.initCardEngines(&ports, {{101, ports.prefix}}, ids, {{ports.prefix, static_cast<int32_t>(channels)}});
    manager.setEnabledStreams(ids);

    delete root.streamingData;
    auto* streaming = new LoopbackStreamingData(&root);
    root.streamingData = streaming;
    streaming->ids = ids;
    streaming->CreateDataReader();
    return ports;
}

inline LoopbackStreamingData& LoopbackStreaming(ImpDsa& root)
{
    return *static_cast<LoopbackStreamingData*>(root.streamingData);
}

} // namespace halqbench
