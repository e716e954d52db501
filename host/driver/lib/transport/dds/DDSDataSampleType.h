#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include <fastdds/dds/topic/TopicDataType.hpp>

#include "transport/DDSDataTypes.h"

// Type support of "MultiSampleParameterDataArray" that reads the wire form straight into the
// plain sample of transport/DDSDataTypes.h. Every count and length is checked against its bound
// and against the bytes left before anything is allocated; a sample that does not fit is dropped.
// Payload kinds other than the four octet labels are skipped: their entries arrive without
// samples. The driver only reads this topic, so nothing is written through it.

// The encoded size the type announces (about 71 MB); histories must not preallocate by it.
std::size_t MaxDataSampleSize();

// Reads a serialized payload (encapsulation header included) into `sample`; false, with `sample`
// left empty, when it is malformed or over a bound. parameterID becomes the id in decimal.
bool ReadDataSamplePayload(const uint8_t* data, std::size_t length, MultiSampleParameterDataArray& sample);

class DDSDataSampleType : public eprosima::fastdds::dds::TopicDataType {
public:
    DDSDataSampleType();

    bool serialize(void* data, eprosima::fastrtps::rtps::SerializedPayload_t* payload) override;
    bool deserialize(eprosima::fastrtps::rtps::SerializedPayload_t* payload, void* data) override;
    std::function<uint32_t()> getSerializedSizeProvider(void* data) override;
    void* createData() override;
    void deleteData(void* data) override;
    bool getKey(void* data, eprosima::fastrtps::rtps::InstanceHandle_t* handle, bool forceMd5) override;
};
