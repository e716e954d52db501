#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Output packets to a card's waveform outputs, in the VITA-49 form the cards send their inputs:
//   word 0  header: type 1 (IF data with stream id) in bits 31-28, class-id flag in bit 27, the
//           stream's 4-bit packet count in bits 19-16, packet size (samples + 4) in bits 15-0
//   word 1  stream id
//   word 2  class id 1: the system's organizationally unique identifier in bits 23-0
//   word 3  class id 2: information class 1, packet class 1 (0x00010001)
//   word 4+ one signed 24-bit sample per word, sign-extended
// Every word goes out big-endian.

inline constexpr std::size_t kMaxOutputSamples = 65531;
inline constexpr uint32_t kOutputPacketOui = 0x00A6C3;
inline constexpr uint32_t kOutputPacketPrefixWords = 4;

// Full scale is +-1.0: 1.0 and above give 0x007FFFFF, -1.0 and below 0xFF800000, values between
// are x * 2^23 truncated toward zero. NaN gives 0.
uint32_t OutputSampleWord(double value);

// Overwrites `words` with the packet in wire (big-endian) byte order. At most kMaxOutputSamples
// samples are taken.
void BuildOutputPacket(uint32_t streamId, uint32_t packetCount, const double* samples, std::size_t count,
                       std::vector<uint32_t>& words);
std::vector<uint32_t> BuildOutputPacket(uint32_t streamId, uint32_t packetCount, const std::vector<double>& samples);
