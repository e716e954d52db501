#pragma once

// The VITA-49 encoder of the simulator and of the tests: the packets a card sends on its data
// port, built word by word in host order (the data port turns them big-endian on the way out). It
// is written apart from the driver's packet library on purpose, so that the driver's decoder is
// checked against an independent reading of the wire format; it must never include driver code.
//
// Every packet carries a stream identifier and a class identifier (C bit). With a timestamp the
// prefix holds TSI 1 (UTC seconds) and TSF 2 (real-time picoseconds), seven words in all.
// Packet classes (low 16 bits of class word 2):
//   IF data (type 1):            1 signed 32-bit samples, 13 IEEE 32-bit float samples
//   extension data (type 3):     10 tach pairs (count word, time word)
//   IF context (type 4):         2, the standard context fields
//   extension context (type 5):  3 extended measurement context, 6 and 9 no fields,
//                                11 decimation and holdoff, 12 multifunction (information class 8
//                                marks a trigger context)
// Context fields follow the context indicator field (CIF) in the order of its bits, bit 30 first.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace vrtgen {

inline constexpr unsigned kIfData = 1;
inline constexpr unsigned kExtensionData = 3;
inline constexpr unsigned kIfContext = 4;
inline constexpr unsigned kExtensionContext = 5;

inline constexpr std::uint16_t kClassInt32 = 1;
inline constexpr std::uint16_t kClassIfContext = 2;
inline constexpr std::uint16_t kClassMeasurementInfo = 3;
inline constexpr std::uint16_t kClassEmpty6 = 6;
inline constexpr std::uint16_t kClassEmpty9 = 9;
inline constexpr std::uint16_t kClassTach = 10;
inline constexpr std::uint16_t kClassDecimation = 11;
inline constexpr std::uint16_t kClassMultifunction = 12;
inline constexpr std::uint16_t kClassFloat32 = 13;
inline constexpr std::uint16_t kInformationClassTrigger = 8;

// The organizationally unique identifier the simulated cards put in class word 1.
inline constexpr std::uint32_t kOui = 0x0012C5;

// Header bits.
inline constexpr std::uint32_t kClassIdBit = 1u << 27;
inline constexpr std::uint32_t kTrailerBit = 1u << 26;
inline constexpr std::uint32_t kTsmBit = 1u << 24;
inline constexpr std::uint32_t kTsiUtc = 1u << 22;
inline constexpr std::uint32_t kTsfRealTime = 2u << 20;

// State-and-event word (IF context CIF bit 16) and trailer bits the cards set.
inline constexpr std::uint32_t kValidDataEnable = 1u << 30;
inline constexpr std::uint32_t kValidData = 1u << 18;
inline constexpr std::uint32_t kTriggerDropped = 1u << 2;
inline constexpr std::uint32_t kFifoOverflow = 1u << 3;
inline constexpr std::uint32_t kContextCountEnable = 1u << 7;

// The largest packet: the size field has 16 bits.
inline constexpr std::size_t kMaxPacketWords = 0xFFFF;

struct Timestamp {
    std::uint32_t seconds = 0;
    std::uint64_t picoseconds = 0;  // below 10^12
};

struct Prefix {
    unsigned type = kIfData;
    std::uint32_t streamId = 0;
    unsigned count = 0;                  // 4-bit packet count; higher bits are dropped
    std::uint16_t informationClass = 1;
    std::uint16_t packetClass = kClassInt32;
    std::optional<Timestamp> time;       // TSI 1 and TSF 2 when set, no timestamp words otherwise
    bool tsm = false;                    // context packets: TSM bit
};

// Appends one packet to a word vector. The header's size field is written by finish, which also
// appends the trailer word when one is given (and sets the T bit).
class PacketWriter {
public:
    PacketWriter(std::vector<std::uint32_t>& out, const Prefix& prefix);

    void word(std::uint32_t value) { out_.push_back(value); }
    // High word first.
    void word64(std::uint64_t value);
    void real32(float value);
    // A fixed-point field: value x 2^20 as an unsigned 64-bit number (bandwidth, sample rate, holdoff).
    void fixed20(double value);
    // n more words at the end; the pointer stays valid until the vector grows again.
    std::uint32_t* grow(std::size_t n);

    // Returns the packet's size in words. Throws std::length_error when it exceeds kMaxPacketWords.
    std::size_t finish(std::optional<std::uint32_t> trailer = std::nullopt);

private:
    std::vector<std::uint32_t>& out_;
    std::size_t start_;
};

// IF context fields, each written when set (CIF bits 29, 24, 22, 21, 18, 16).
struct IfContext {
    std::optional<double> bandwidth;        // Hz, fixed point 2^20
    std::optional<double> referenceLevel;   // low 16 bits = level x 64 (0 to 1023.98)
    std::optional<std::uint32_t> overRangeCount;
    std::optional<double> sampleRate;       // Hz, fixed point 2^20
    std::optional<double> temperature;      // low 16 bits = degrees x 32 (0 to 2047.97)
    std::optional<std::uint32_t> stateEvent;
};

// Engineering units of the extended measurement context: kind in bits 23-16 and the count of
// value words in bits 7-0 of its first word, the value words after it.
struct EngineeringUnits {
    unsigned kind = 1;                       // 0 raw counts, 1 unit or power-of-two scale, 3 factors
    std::vector<std::uint32_t> values;
};

// Packet class 3 fields (CIF bits 30, 29, 28, 27, 25, 24).
struct MeasurementInfo {
    std::optional<std::uint32_t> measurementWord;  // filter bits 3-0, prescaler 7-4, span 23-16
    std::optional<std::uint32_t> secondWord;
    std::optional<std::uint32_t> weighting;        // low byte 0 none, 1 A, 3 C
    std::optional<EngineeringUnits> units;
    std::optional<Timestamp> triggerTime;          // seconds word, then picoseconds (two words)
    std::optional<float> referenceJunction;
};

// Packet class 11 fields (CIF bits 30, 29).
struct DecimationInfo {
    std::optional<std::uint32_t> decimation;
    std::optional<double> holdoff;                 // fixed point 2^20
};

// Packet class 12 fields (CIF bits 30 to 26).
struct MultifunctionInfo {
    std::optional<std::pair<std::uint32_t, std::uint32_t>> triggerTime;  // seconds, nanoseconds
    std::optional<std::uint32_t> triggerSource;                           // stream id
    std::optional<std::vector<std::pair<std::uint32_t, float>>> rpm;      // (stream id, RPM)
    std::optional<std::vector<std::pair<std::uint32_t, std::uint32_t>>> dio;  // (stream id, value)
    std::optional<std::uint32_t> repeatCount;
};

// Each appends one whole packet and returns its size in words. The prefix's type and class are set
// by the function (information class excepted, which the caller chooses).
std::size_t appendIfContext(std::vector<std::uint32_t>& out, Prefix prefix, const IfContext& fields);
std::size_t appendMeasurementInfo(std::vector<std::uint32_t>& out, Prefix prefix, const MeasurementInfo& fields);
std::size_t appendDecimationInfo(std::vector<std::uint32_t>& out, Prefix prefix, const DecimationInfo& fields);
std::size_t appendMultifunctionInfo(std::vector<std::uint32_t>& out, Prefix prefix, const MultifunctionInfo& fields);
// Extension context with CIF 0 (packet classes 6 and 9 carry no fields).
std::size_t appendEmptyContext(std::vector<std::uint32_t>& out, Prefix prefix, std::uint16_t packetClass);
// Extension data of packet class 10: one (count, time) word pair per tach edge.
std::size_t appendTach(std::vector<std::uint32_t>& out, Prefix prefix,
                       const std::vector<std::pair<std::int32_t, std::int32_t>>& pairs);

// Trailer word: valid data, and the associated-context count (bits 6-0, enable bit 7).
std::uint32_t trailerWord(unsigned contextCount);

// A value in 8.24 fixed point, as the cards send scaled 32-bit samples; saturates at the int32 range.
std::int32_t fixedSample(double value);
std::uint32_t floatWord(float value);

// Stream identifiers: chassis in bits 23-16, slot in bits 15-8, channel (or the stream number of a
// multifunction card) in bits 7-0; an analog sub-index in bits 30-24; bit 31 marks a DIO stream.
constexpr std::uint32_t streamId(unsigned chassis, unsigned slot, unsigned channel, unsigned subIndex = 0) {
    return ((subIndex & 0x7Fu) << 24) | ((chassis & 0xFFu) << 16) | ((slot & 0xFFu) << 8) | (channel & 0xFFu);
}
constexpr std::uint32_t dioStreamId(unsigned chassis, unsigned slot, unsigned channel = 0) {
    return 0x80000000u | streamId(chassis, slot, channel);
}

// A sample word of an output packet (what the driver sends to a card's outputs): signed 24 bits,
// sign-extended, full scale 2^23.
double outputSample(std::uint32_t word);

// Host-order words -> big-endian bytes appended to out.
void appendBigEndian(std::vector<std::uint8_t>& out, const std::uint32_t* words, std::size_t count);

}  // namespace vrtgen
