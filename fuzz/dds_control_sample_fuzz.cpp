// Feeds arbitrary bytes, as a received serialized payload, to the checked type support of the two
// DDS control topics and of the sample-data topic. Whatever the checks let through must
// deserialize within its bounds; the generated reader alone would size sequences by the counts on
// the wire.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "transport/dds/DDSDataSampleShape.h"
#include "transport/dds/DDSTypeSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    eprosima::fastrtps::rtps::SerializedPayload_t payload(static_cast<uint32_t>(size));
    if (size != 0) std::memcpy(payload.data, data, size);
    payload.length = static_cast<uint32_t>(size);

    CheckedPYXConfigurationType configurationType;
    PYXConfiguration configuration;
    if (configurationType.deserialize(&payload, &configuration)) {
        if (configuration.targets().size() > kMaxTargets || configuration.values().size() > kMaxValues) std::abort();
        for (const auto& path : configuration.path())
            if (path.size() > kMaxPathLength) std::abort();
    }
    CheckedMessageType messageType;
    Message message;
    if (messageType.deserialize(&payload, &message) && message.targetLogicalNodeID().size() > kMaxNodeIdLength)
        std::abort();
    const DataSampleShape sample = ReadDataSampleShape(payload.data, payload.length);
    if (sample.entries > 272 || sample.largestPayload > 10000 || sample.contexts > 272 || sample.largestContext > 16)
        std::abort();
    if (!sample.received && (sample.entries != 0 || sample.contexts != 0)) std::abort();
    return 0;
}
