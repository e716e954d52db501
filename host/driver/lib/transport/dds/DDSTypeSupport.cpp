/*
 * Checks serialized control samples before the generated reader sees them. Each checked type hands
 * its payload to checkedDeserialize, which first walks the bytes with a CdrWalker in the order the
 * fields are serialized, storing nothing, and calls the generated reader only if every length and
 * count fits. The walker's position is the one state the steps share, so header() must come first
 * and a walk must stop at the first step that returns false. Type object registration, run once
 * per process, is separate from this path.
 */
#include "transport/dds/DDSTypeSupport.h"

#include <mutex>

#include "HalqDdsTypeObject.h"

namespace {

// Walks XCDR1 (the encapsulation of every sample here): alignment counts from the first byte
// after the 4-byte encapsulation header, byte order from its second byte.
class CdrWalker {
public:
    CdrWalker(const uint8_t* bytes, std::size_t length) : data(bytes), size(length) {}

    bool header()
    {
        // Accepts only plain CDR, big-endian (0, 0) or little-endian (0, 1); parameter-list
        // encapsulations are refused.
        if (size < 4 || data[0] != 0 || data[1] > 1) return false;
        little = data[1] == 1;
        pos = origin = 4;
        return true;
    }
    bool align(std::size_t n)
    {
        // With pos 9 and n 4 the offset from the origin is 5, remainder 1, so pos moves by 3 to
        // 12.
        const std::size_t offset = (pos - origin) % n;
        if (offset != 0) pos += n - offset;
        return pos <= size;
    }
    // Unsigned: after an align() that failed, pos lies past size and this would wrap to a huge
    // value, so callers test align() first.
    std::size_t left() const { return size - pos; }
    // The generated reader throws on a boolean byte other than 0 or 1.
    bool boolean()
    {
        if (left() < 1 || data[pos] > 1) return false;
        ++pos;
        return true;
    }
    bool skip(std::size_t n, std::size_t alignment)
    {
        if (!align(alignment) || left() < n) return false;
        pos += n;
        return true;
    }
    bool u32(uint32_t& value)
    {
        if (!align(4) || left() < 4) return false;
        const uint8_t* p = data + pos;
        value = little ? (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24)
                       : (uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24);
        pos += 4;
        return true;
    }
    // bound 0: unbounded (still limited by the bytes left). The length counts the closing zero.
    bool string(std::size_t bound)
    {
        uint32_t length = 0;
        if (!u32(length) || length > left()) return false;
        // The extra one is the closing zero: with bound 16, a length of 17 passes and 18 is
        // refused.
        if (bound != 0 && length > bound + 1) return false;
        pos += length;
        return true;
    }
    // A count no larger than the bound and than the elements the bytes left can hold.
    bool count(uint32_t& n, std::size_t bound, std::size_t minElementSize)
    {
        if (!u32(n)) return false;
        if (bound != 0 && n > bound) return false;
        // Multiplied in 64 bits, since a large 32-bit count times 4 could wrap and pass. With 12
        // bytes left and 4-byte elements, at most 3 are accepted.
        return static_cast<uint64_t>(n) * minElementSize <= left();
    }

private:
    const uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
    std::size_t origin = 0;
    bool little = true;
};

// Takes the walker by reference, so the next value of the sequence is read from where this one
// ended.
bool walkConfigurationValue(CdrWalker& cdr)
{
    uint32_t kind = 0;
    if (!cdr.u32(kind)) return false;
    switch (kind) {
    case ConfigurationTypeBool:
    case ConfigurationTypeGet: return cdr.boolean();
    case ConfigurationTypeInt:
    case ConfigurationTypeFloat: return cdr.skip(8, 8);
    case ConfigurationTypeSequence:
    case ConfigurationTypeString:
    case ConfigurationTypeJson: return cdr.string(0);
    case ConfigurationTypeZstd: {
        uint32_t type = 0;
        uint32_t n = 0;
        // The bytes need no alignment; count() has already shown that all n are there.
        return cdr.u32(type) && cdr.count(n, 0, 1) && cdr.skip(n, 1);
    }
    case ConfigurationTypeError: return cdr.skip(4, 4) && cdr.string(0);
    default: return true;  // an unknown discriminator carries no member
    }
}

// The generated reader throws more than the one exception it catches; none may reach the
// library's receive thread.
template <class Walk, class Deserialize>
bool checkedDeserialize(eprosima::fastrtps::rtps::SerializedPayload_t* payload, Walk walk, Deserialize deserialize)
{
    if (payload == nullptr || payload->data == nullptr || !walk(payload->data, payload->length)) return false;
    try {
        return deserialize();
    } catch (...) {
        return false;
    }
}

} // namespace

void RegisterDdsTypeObjects()
{
    static std::once_flag once;
    // Concurrent callers wait here until the first has finished, so registration is complete
    // whenever this returns.
    std::call_once(once, [] { registerHalqDdsTypes(); });
}

bool CheckPYXConfigurationPayload(const uint8_t* data, std::size_t length)
{
    CdrWalker cdr(data, length);
    if (!cdr.header() || !cdr.string(kMaxHostsLength)) return false;
    uint32_t n = 0;
    // The minimum element size is 4 because even an empty string carries its 4-byte length.
    if (!cdr.count(n, kMaxTargets, 4)) return false;
    for (uint32_t i = 0; i < n; ++i)
        if (!cdr.string(kMaxTargetLength)) return false;
    // The number of paths has no bound of its own, only that of the bytes left; each path's length
    // is bounded.
    if (!cdr.count(n, 0, 4)) return false;
    for (uint32_t i = 0; i < n; ++i)
        if (!cdr.string(kMaxPathLength)) return false;
    if (!cdr.count(n, kMaxValues, 4)) return false;
    for (uint32_t i = 0; i < n; ++i)
        if (!walkConfigurationValue(cdr)) return false;
    uint32_t scalar = 0;
    return cdr.u32(scalar) && cdr.u32(scalar);
}

bool CheckMessagePayload(const uint8_t* data, std::size_t length)
{
    CdrWalker cdr(data, length);
    uint32_t scalar = 0;
    // The operands run left to right, which keeps the fields in wire order; the scalars are read
    // only to advance and to prove their bytes exist.
    return cdr.header() && cdr.string(kMaxNodeIdLength) && cdr.string(kMaxNodeIdLength) &&
           cdr.string(kMaxMessageBodyLength) && cdr.u32(scalar) && cdr.u32(scalar) && cdr.u32(scalar) &&
           cdr.u32(scalar);
}

bool CheckedPYXConfigurationType::deserialize(eprosima::fastrtps::rtps::SerializedPayload_t* payload, void* data)
{
    return checkedDeserialize(payload, CheckPYXConfigurationPayload,
                              [&] { return PYXConfigurationPubSubType::deserialize(payload, data); });
}

bool CheckedMessageType::deserialize(eprosima::fastrtps::rtps::SerializedPayload_t* payload, void* data)
{
    return checkedDeserialize(payload, CheckMessagePayload, [&] { return MessagePubSubType::deserialize(payload, data); });
}
