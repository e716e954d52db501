#pragma once

// Golden word tables of the VITA-49 wire format's edge cases, worked out by hand from the field
// layouts. The encoder's own test checks that it builds exactly these words; the driver's test
// feeds the same words to the driver's decoder, names and output coding and checks the values.
// Words are in host order (a test turns them big-endian where the reader expects the wire).

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

namespace vrtgen::golden {

// One sample word of an IF data packet and the value it stands for (signed 32-bit samples are
// 8.24 fixed point; class 13 samples are IEEE 32-bit floats).
struct SampleCase {
    std::string_view name;
    std::uint32_t word;
    bool float32;
    double value;
};
inline constexpr SampleCase kSampleCases[] = {
    {"2^-16", 0x00000100u, false, 1.0 / 65536.0},
    {"-2^-24 (all ones)", 0xFFFFFFFFu, false, -1.0 / 16777216.0},
    {"one", 0x01000000u, false, 1.0},
    {"most negative", 0x80000000u, false, -128.0},
    {"float one", 0x3F800000u, true, 1.0},
    {"float minus a half", 0xBF000000u, true, -0.5},
};

// A timed IF data packet of 100 words: C, TSI 1 (UTC), TSF 2 (real-time ps) and a trailer, so the
// prefix takes 7 words and the trailer 1, leaving 92 payload words. Stream 102!CH1, count 3,
// 1000 s + 5e11 ps, trailer with valid data and an associated-context count of 0.
inline constexpr std::uint32_t kTimedStreamId = 0x00010201u;
inline constexpr unsigned kTimedCount = 3;
inline constexpr std::uint32_t kTimedSeconds = 1000;
inline constexpr std::uint64_t kTimedPicoseconds = 500000000000ull;
inline constexpr double kTimedFraction = 0.5;
inline constexpr std::size_t kTimedWords = 100;
inline constexpr unsigned kTimedPayloadWords = 92;
inline constexpr std::uint32_t kTimedPrefix[] = {
    0x1C630064u,  // type 1, C, T, TSI 1, TSF 2, count 3, size 100
    0x00010201u,  // stream id
    0x000012C5u,  // class word 1: OUI
    0x00010001u,  // class word 2: information class 1, packet class 1 (int32)
    0x000003E8u,  // 1000 s
    0x00000074u,  // 5e11 ps, high word
    0x6A528800u,  //          low word
};
inline constexpr std::uint32_t kTimedTrailer = 0x40040080u;
// Payload word i is (i + 1) x 2^8, the value (i + 1) x 2^-16.
inline constexpr std::uint32_t timedPayloadWord(std::size_t i) { return static_cast<std::uint32_t>(i + 1) << 8; }
inline constexpr double timedPayloadValue(std::size_t i) { return static_cast<double>(i + 1) / 65536.0; }
inline std::vector<std::uint32_t> timedDataPacket() {
    std::vector<std::uint32_t> words(std::begin(kTimedPrefix), std::end(kTimedPrefix));
    for (std::size_t i = 0; i < kTimedPayloadWords; ++i) words.push_back(timedPayloadWord(i));
    words.push_back(kTimedTrailer);
    return words;
}

// An IF context of stream 102!CH3 with reference level 320 (x 1/64 -> 5.0) and temperature 800
// (x 1/32 -> 25.0): CIF bits 24 and 18, in that order.
inline constexpr std::uint32_t kContextStreamId = 0x00010203u;
inline constexpr double kContextReferenceLevel = 5.0;
inline constexpr double kContextTemperature = 25.0;
inline constexpr std::uint32_t kContextPacket[] = {
    0x48000007u,  // type 4, C, count 0, size 7
    0x00010203u,  // stream id
    0x000012C5u,  // OUI
    0x00010002u,  // packet class 2
    0x01040000u,  // CIF: reference level, temperature
    0x00000140u,  // 320
    0x00000320u,  // 800
};

// A tach packet (extension data, class 10) of stream 102!TACH2 with one edge: count 5 at
// 250000000 ns.
inline constexpr std::uint32_t kTachStreamId = 0x0001020Cu;
inline constexpr std::int32_t kTachCount = 5;
inline constexpr std::int32_t kTachNanoseconds = 250000000;
inline constexpr double kTachSeconds = 0.25;
inline constexpr std::uint32_t kTachPacket[] = {
    0x38000006u,  // type 3, C, count 0, size 6
    0x0001020Cu,  // stream id
    0x000012C5u,  // OUI
    0x0001000Au,  // packet class 10
    0x00000005u,  // count
    0x0EE6B280u,  // 250000000 ns
};

// Output packet samples: full scale +-1.0 is 2^23, signed 24 bits sign-extended; `readBack` is
// what the word stands for (1.0 saturates one step below full scale).
struct OutputCase {
    double value;
    std::uint32_t word;
    double readBack;
};
inline constexpr OutputCase kOutputCases[] = {
    {1.0, 0x007FFFFFu, 8388607.0 / 8388608.0},
    {0.5, 0x00400000u, 0.5},
    {-0.5, 0xFFC00000u, -0.5},
};

// Stream ids and their names. Channel names come from the analog and DIO layout, multifunction
// names from the stream number (0 info, 1-9 DACs, 10-39 and 40 on tachs), and a trigger source of
// stream number 0 is the card's external trigger.
enum class NameKind { Channel, Multifunction, TriggerSource };
struct NameCase {
    NameKind kind;
    unsigned chassis, slot, channel, subIndex;
    bool dio;
    std::uint32_t id;
    std::string_view name;
};
inline constexpr NameCase kNameCases[] = {
    {NameKind::Channel, 1, 2, 3, 0, false, 0x00010203u, "102!CH3"},
    {NameKind::Channel, 1, 2, 3, 5, false, 0x05010203u, "102!CH3.5"},
    {NameKind::Channel, 1, 2, 0, 0, true, 0x80010200u, "102!DIO"},
    {NameKind::Multifunction, 1, 2, 0, 0, false, 0x00010200u, "102!MfuncInfo"},
    {NameKind::Multifunction, 1, 2, 3, 0, false, 0x00010203u, "102!DAC3"},
    {NameKind::Multifunction, 1, 2, 12, 0, false, 0x0001020Cu, "102!TACH2"},
    {NameKind::Multifunction, 1, 2, 41, 0, false, 0x00010229u, "102!TACH1"},
    {NameKind::TriggerSource, 1, 2, 0, 0, false, 0x00010200u, "102!EXT"},
};

}  // namespace vrtgen::golden
