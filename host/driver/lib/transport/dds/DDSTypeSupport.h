#pragma once

#include <cstddef>
#include <cstdint>

#include "HalqDdsPubSubTypes.h"

// Type support of the two topics the driver and the module nodes exchange control samples on.
// The generated code sizes every sequence by the count on the wire and cuts bounded strings
// silently; these check every count and length against its bound and against the bytes left
// before anything is allocated, and drop a sample that does not fit.

// Registers the type objects of every message type once per process, before the first
// participant is created: the library announces and matches types through them.
void RegisterDdsTypeObjects();

// Whether a serialized payload (encapsulation header included) is a well-formed sample within
// its type's bounds.
bool CheckPYXConfigurationPayload(const uint8_t* data, std::size_t length);
bool CheckMessagePayload(const uint8_t* data, std::size_t length);

class CheckedPYXConfigurationType : public PYXConfigurationPubSubType {
public:
    bool deserialize(eprosima::fastrtps::rtps::SerializedPayload_t* payload, void* data) override;
};

class CheckedMessageType : public MessagePubSubType {
public:
    bool deserialize(eprosima::fastrtps::rtps::SerializedPayload_t* payload, void* data) override;
};

// The IDL bounds the checks enforce and the manager refuses to exceed before sending.
inline constexpr std::size_t kMaxHostsLength = 256;
inline constexpr std::size_t kMaxTargets = 64;
inline constexpr std::size_t kMaxTargetLength = 64;
inline constexpr std::size_t kMaxPathLength = 128;
inline constexpr std::size_t kMaxValues = 64;
inline constexpr std::size_t kMaxNodeIdLength = 16;
inline constexpr std::size_t kMaxMessageBodyLength = 512;
