/*
 * Builds VRT packets word by word at the end of a caller's vector of 32-bit words. A PacketWriter
 * puts down the prefix in its constructor, takes payload words, and patches the size into the
 * header in finish, so a packet is complete only after that call. The builders with optional
 * fields reserve a CIF word, append the fields that are set while gathering their bits, and store
 * the CIF before finishing. The remaining functions convert single samples and turn words into
 * big-endian bytes.
 */
#include "vrtgen/VrtBuilder.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace vrtgen {

namespace {

std::uint32_t cifBit(int bit) { return 1u << bit; }

// Writes the CIF placeholder and returns its index; the caller fills it once the fields are known.
std::size_t beginCif(std::vector<std::uint32_t>& out) {
    // An index stays good when later appends reallocate the vector; a pointer to this word would
    // not.
    out.push_back(0);
    return out.size() - 1;
}

}  // namespace

// start_ remembers where this packet begins, so the vector may already hold earlier packets. The
// writer keeps a reference, so the vector must outlive it.
PacketWriter::PacketWriter(std::vector<std::uint32_t>& out, const Prefix& prefix) : out_(out), start_(out.size()) {
    // The low 16 bits stay zero until finish puts the size there. A timed type 1 packet with count
    // 3 starts as 0x18630000; count 17 would go out as 1.
    std::uint32_t header = (static_cast<std::uint32_t>(prefix.type & 0xF) << 28) | kClassIdBit |
                           (static_cast<std::uint32_t>(prefix.count & 0xF) << 16);
    if (prefix.time) header |= kTsiUtc | kTsfRealTime;
    if (prefix.tsm) header |= kTsmBit;
    out_.push_back(header);
    out_.push_back(prefix.streamId);
    out_.push_back(kOui & 0xFFFFFF);
    out_.push_back((static_cast<std::uint32_t>(prefix.informationClass) << 16) | prefix.packetClass);
    if (prefix.time) {
        out_.push_back(prefix.time->seconds);
        word64(prefix.time->picoseconds);
    }
}

void PacketWriter::word64(std::uint64_t value) {
    out_.push_back(static_cast<std::uint32_t>(value >> 32));
    out_.push_back(static_cast<std::uint32_t>(value));
}

void PacketWriter::real32(float value) { out_.push_back(floatWord(value)); }

// Rounds to the nearest step of 2^-20: 1.5 becomes 1572864, sent as the words 0 and 0x00180000.
// The scaled value must fit a signed 64-bit integer, since llround goes through one.
void PacketWriter::fixed20(double value) { word64(static_cast<std::uint64_t>(std::llround(value * 1048576.0))); }

// resize zeroes the new words, and data() is read after it because resize may move the storage.
std::uint32_t* PacketWriter::grow(std::size_t n) {
    std::size_t at = out_.size();
    out_.resize(at + n);
    return out_.data() + at;
}

std::size_t PacketWriter::finish(std::optional<std::uint32_t> trailer) {
    // The trailer goes in before the size is taken because the size field counts it too.
    if (trailer) {
        out_[start_] |= kTrailerBit;
        out_.push_back(*trailer);
    }
    std::size_t size = out_.size() - start_;
    if (size > kMaxPacketWords) {
        // Cutting back to start_ drops only the oversized packet and leaves those before it
        // intact. 65535 words still fit, 65536 throw.
        out_.resize(start_);
        throw std::length_error("a VRT packet of " + std::to_string(size) + " words does not fit the size field");
    }
    out_[start_] = (out_[start_] & 0xFFFF0000u) | static_cast<std::uint32_t>(size);
    return size;
}

// The tests of the fields run from the highest CIF bit to the lowest, which fixes the order of the
// words on the wire, so a new field has to be inserted at its bit's place.
std::size_t appendIfContext(std::vector<std::uint32_t>& out, Prefix prefix, const IfContext& f) {
    prefix.type = kIfContext;
    prefix.packetClass = kClassIfContext;
    PacketWriter w(out, prefix);
    // beginCif appends to the same vector that w writes to, so it has to run before the first
    // field for the CIF to follow the prefix.
    std::size_t cifAt = beginCif(out);
    std::uint32_t cif = 0;
    if (f.bandwidth) {
        cif |= cifBit(29);
        w.fixed20(*f.bandwidth);
    }
    if (f.referenceLevel) {
        cif |= cifBit(24);
        // A level of 10.5 gives 672, or 0x02A0. The mask keeps the upper half of the word zero.
        w.word(static_cast<std::uint32_t>(std::lround(*f.referenceLevel * 64.0)) & 0xFFFF);
    }
    if (f.overRangeCount) {
        cif |= cifBit(22);
        w.word(*f.overRangeCount);
    }
    if (f.sampleRate) {
        cif |= cifBit(21);
        w.fixed20(*f.sampleRate);
    }
    if (f.temperature) {
        cif |= cifBit(18);
        w.word(static_cast<std::uint32_t>(std::lround(*f.temperature * 32.0)) & 0xFFFF);
    }
    if (f.stateEvent) {
        cif |= cifBit(16);
        w.word(*f.stateEvent);
    }
    out[cifAt] = cif;
    return w.finish();
}

std::size_t appendMeasurementInfo(std::vector<std::uint32_t>& out, Prefix prefix, const MeasurementInfo& f) {
    prefix.type = kExtensionContext;
    prefix.packetClass = kClassMeasurementInfo;
    PacketWriter w(out, prefix);
    std::size_t cifAt = beginCif(out);
    std::uint32_t cif = 0;
    if (f.measurementWord) {
        cif |= cifBit(30);
        w.word(*f.measurementWord);
    }
    if (f.secondWord) {
        cif |= cifBit(29);
        w.word(*f.secondWord);
    }
    if (f.weighting) {
        cif |= cifBit(28);
        w.word(*f.weighting);
    }
    if (f.units) {
        cif |= cifBit(27);
        // Kind 1 with two values gives 0x00010002, followed by the two value words.
        w.word(((f.units->kind & 0xFF) << 16) | (static_cast<std::uint32_t>(f.units->values.size()) & 0xFF));
        for (std::uint32_t v : f.units->values) w.word(v);
    }
    if (f.triggerTime) {
        cif |= cifBit(25);
        w.word(f.triggerTime->seconds);
        w.word64(f.triggerTime->picoseconds);
    }
    if (f.referenceJunction) {
        cif |= cifBit(24);
        w.real32(*f.referenceJunction);
    }
    out[cifAt] = cif;
    return w.finish();
}

// With both fields set the CIF is 0x60000000 and holdoff takes two words, so an untimed packet has
// 4 + 1 + 1 + 2 = 8 words.
std::size_t appendDecimationInfo(std::vector<std::uint32_t>& out, Prefix prefix, const DecimationInfo& f) {
    prefix.type = kExtensionContext;
    prefix.packetClass = kClassDecimation;
    PacketWriter w(out, prefix);
    std::size_t cifAt = beginCif(out);
    std::uint32_t cif = 0;
    if (f.decimation) {
        cif |= cifBit(30);
        w.word(*f.decimation);
    }
    if (f.holdoff) {
        cif |= cifBit(29);
        w.fixed20(*f.holdoff);
    }
    out[cifAt] = cif;
    return w.finish();
}

std::size_t appendMultifunctionInfo(std::vector<std::uint32_t>& out, Prefix prefix, const MultifunctionInfo& f) {
    prefix.type = kExtensionContext;
    prefix.packetClass = kClassMultifunction;
    PacketWriter w(out, prefix);
    std::size_t cifAt = beginCif(out);
    std::uint32_t cif = 0;
    // Two words here, seconds and nanoseconds, unlike the three-word trigger time in
    // appendMeasurementInfo.
    if (f.triggerTime) {
        cif |= cifBit(30);
        w.word(f.triggerTime->first);
        w.word(f.triggerTime->second);
    }
    if (f.triggerSource) {
        cif |= cifBit(29);
        w.word(*f.triggerSource);
    }
    // A list that is set but empty still raises its bit and writes a count of 0; an unset one
    // writes nothing. Two entries take 1 + 2 x 2 = 5 words.
    if (f.rpm) {
        cif |= cifBit(28);
        w.word(static_cast<std::uint32_t>(f.rpm->size()));
        for (const auto& [id, rpm] : *f.rpm) {
            w.word(id);
            w.real32(rpm);
        }
    }
    if (f.dio) {
        cif |= cifBit(27);
        w.word(static_cast<std::uint32_t>(f.dio->size()));
        for (const auto& [id, value] : *f.dio) {
            w.word(id);
            w.word(value);
        }
    }
    if (f.repeatCount) {
        cif |= cifBit(26);
        w.word(*f.repeatCount);
    }
    out[cifAt] = cif;
    return w.finish();
}

std::size_t appendEmptyContext(std::vector<std::uint32_t>& out, Prefix prefix, std::uint16_t packetClass) {
    prefix.type = kExtensionContext;
    prefix.packetClass = packetClass;
    PacketWriter w(out, prefix);
    // This zero is the CIF itself, so the packet has five words, or eight with a timestamp.
    w.word(0);
    return w.finish();
}

// Data packets carry no CIF, so the pairs follow the prefix directly. Negative numbers keep their
// two's complement bits: -1 goes out as 0xFFFFFFFF.
std::size_t appendTach(std::vector<std::uint32_t>& out, Prefix prefix,
                       const std::vector<std::pair<std::int32_t, std::int32_t>>& pairs) {
    prefix.type = kExtensionData;
    prefix.packetClass = kClassTach;
    PacketWriter w(out, prefix);
    for (const auto& [count, time] : pairs) {
        w.word(static_cast<std::uint32_t>(count));
        w.word(static_cast<std::uint32_t>(time));
    }
    return w.finish();
}

// A count of 3 gives 0x40040083; counts above 127 lose their higher bits.
std::uint32_t trailerWord(unsigned contextCount) {
    return kValidDataEnable | kValidData | kContextCountEnable | (contextCount & 0x7F);
}

std::int32_t fixedSample(double value) {
    double scaled = std::nearbyint(value * 16777216.0);
    // The negated comparison is also true for NaN, which therefore returns the minimum instead of
    // reaching the cast, where it would be undefined.
    if (!(scaled > static_cast<double>(std::numeric_limits<std::int32_t>::min())))
        return std::numeric_limits<std::int32_t>::min();
    // 128.0 scales to 2^31, one past the largest int32, and is clamped here; 1.5 passes through as
    // 0x01800000.
    if (scaled >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(scaled);
}

std::uint32_t floatWord(float value) {
    std::uint32_t word;
    // Copies the bit pattern without breaking the aliasing rules: 1.0f gives 0x3F800000.
    std::memcpy(&word, &value, sizeof word);
    return word;
}

// Shifting left by 8 discards the upper byte and moves bit 23 into the sign position; the signed
// shift back spreads it. 0x00400000 gives 4194304 / 2^23 = 0.5, and results run from -1.0 to just
// below 1.0.
double outputSample(std::uint32_t word) {
    // The low 24 bits carry the sample; the upper byte is its sign extension.
    std::int32_t value = static_cast<std::int32_t>(word << 8) >> 8;
    return static_cast<double>(value) / 8388608.0;
}

void appendBigEndian(std::vector<std::uint8_t>& out, const std::uint32_t* words, std::size_t count) {
    std::size_t at = out.size();
    out.resize(at + count * 4);
    // Taken after the resize, which may have moved the bytes.
    std::uint8_t* p = out.data() + at;
    for (std::size_t i = 0; i < count; ++i, p += 4) {
        std::uint32_t w = words[i];
        p[0] = static_cast<std::uint8_t>(w >> 24);
        p[1] = static_cast<std::uint8_t>(w >> 16);
        p[2] = static_cast<std::uint8_t>(w >> 8);
        p[3] = static_cast<std::uint8_t>(w);
    }
}

}  // namespace vrtgen
