#pragma once

#include <cstdint>
#include <string>

// Stream identifier layout (32 bits): bit 31 set for a DIO stream, bits 30-24 the sub-index of an
// analog stream, bits 23-16 chassis, bits 15-8 slot, bits 7-0 channel (the stream number of a
// multifunction card). An analog channel's id is (chassis x 256 + slot) x 256 + channel.

inline constexpr uint32_t StreamIdChassis(uint32_t id) { return (id >> 16) & 0xFF; }
inline constexpr uint32_t StreamIdSlot(uint32_t id) { return (id >> 8) & 0xFF; }
inline constexpr uint32_t StreamIdChannel(uint32_t id) { return id & 0xFF; }
inline constexpr bool StreamIdIsDio(uint32_t id) { return (id & 0x80000000U) != 0; }
// Chassis x 100 + slot: the card number of the physical channel names (101!CH1).
inline constexpr uint32_t StreamIdCardKey(uint32_t id) { return StreamIdChassis(id) * 100 + StreamIdSlot(id); }

// The order of stream ids wherever they key ordered sets and maps: chassis, slot, bit 31, channel,
// then the top byte. Streams of one card therefore sit together, analog before DIO.
inline constexpr uint64_t StreamIdOrderKey(uint32_t id) {
    return (uint64_t{StreamIdChassis(id)} << 32) | (uint64_t{StreamIdSlot(id)} << 24) | (uint64_t{id >> 31} << 16) |
           (uint64_t{StreamIdChannel(id)} << 8) | uint64_t{id >> 24};
}

struct StreamIdLess {
    constexpr bool operator()(uint32_t a, uint32_t b) const { return StreamIdOrderKey(a) < StreamIdOrderKey(b); }
};

// "<card key>!" in decimal, e.g. "102!".
std::string StreamIdCardPrefix(uint32_t id);
// "CH3", "CH3.5" (sub-index 5), "DIO"; with the card prefix when asked ("102!CH3").
std::string StreamIdToChannelName(uint32_t id, bool withPrefix);
// By the stream number n: 0 "MfuncInfo", 1-9 "DAC<n>", 10-39 "TACH<n-10>", 40 and above "TACH<n-40>".
std::string StreamIdToMultifunctionName(uint32_t id, bool withPrefix);
// Stream number 0 is the card's external trigger ("102!EXT"); any other the multifunction name.
std::string StreamIdToTriggerSourceName(uint32_t id);
