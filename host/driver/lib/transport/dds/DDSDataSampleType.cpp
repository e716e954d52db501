/*
 * Decodes serialized samples of the data topic from raw bytes into MultiSampleParameterDataArray
 * and plugs that decoding into Fast DDS as the topic's type. deserialize hands the payload to
 * ReadDataSamplePayload, which runs a CdrReader over it while ReadSample, ReadPayload and
 * ReadContexts take the fields in wire order. They share the reader's position, so every field
 * must be read or skipped in its turn, and the first failure ends the whole sample.
 * ReadDataSampleShape takes the same path and keeps only sizes.
 */
#include "transport/dds/DDSDataSampleType.h"

#include <algorithm>
#include <string>

#include "transport/dds/DDSDataSampleShape.h"

namespace {

using ddsdata::DataType;

// The IDL's bounds.
constexpr std::size_t kMaxEntries = MultiSampleParameterDataArray::maxEntries;
// Counts values whatever their width, unlike the two octet bounds below: 10000 shorts take 20000
// bytes.
constexpr std::size_t kMaxValues = 10000;
constexpr std::size_t kMaxPayloadOctets = MultiSampleParameterDataArray::maxPayloadOctets;
constexpr std::size_t kMaxContextOctets = MultiSampleParameterDataArray::maxContextOctets;
constexpr std::size_t kMaxFourOctets = 4;

// Discriminators of the value unions whose members are not octet arrays.
enum : uint32_t {
    kFloat = 0,
    kLong = 1,
    kShort = 2,
    kUnsignedLong = 3,
    kUnsignedShort = 4,
    kFourOctets = 6,
    kBoolean = 7,
    kTime = 8,
};

bool IsOctetLabel(uint32_t kind) {
    return kind == uint32_t(DataType::Octet) || kind == uint32_t(DataType::EuFixedInt32) ||
           kind == uint32_t(DataType::EuReal32) || kind == uint32_t(DataType::RawInt32);
}

// XCDR1: alignment counts from the first byte after the 4-byte encapsulation header, byte order
// from its second byte.
class CdrReader {
public:
    CdrReader(const uint8_t* bytes, std::size_t length) : data(bytes), size(length) {}

    bool header() {
        // The second byte is 0 for big endian and 1 for little endian; other encapsulations, such
        // as parameter lists, are refused because the fields are read here as plain CDR.
        if (size < 4 || data[0] != 0 || data[1] > 1)
            return false;
        little = data[1] == 1;
        pos = 4;
        return true;
    }
    bool align(std::size_t n) {
        // The header's 4 bytes are left out of the offset. At pos 13 with n = 4 the offset is 9 %
        // 4 = 1, so pos moves by 3 to 16, which is 12 bytes into the body.
        const std::size_t offset = (pos - 4) % n;
        if (offset != 0)
            pos += n - offset;
        return pos <= size;
    }
    // Needs pos <= size, or the unsigned difference wraps to a huge number. A failed align can
    // leave pos past the end, so callers test align first and stop reading once a call has failed.
    std::size_t left() const { return size - pos; }
    bool u32(uint32_t& value) {
        if (!align(4) || left() < 4)
            return false;
        const uint8_t* p = data + pos;
        // The bytes 01 00 00 00 give 1 in little endian and 16777216 in big endian, whatever the
        // host's own order.
        value = little ? (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24)
                       : (uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24);
        pos += 4;
        return true;
    }
    bool i32(int32_t& value) {
        uint32_t raw = 0;
        if (!u32(raw))
            return false;
        value = static_cast<int32_t>(raw);
        return true;
    }
    // A count within the bound and within the elements the bytes left can hold.
    bool count(uint32_t& n, std::size_t bound, std::size_t minElementSize) {
        // u32 has moved past the count by the time left() is evaluated, so only the bytes of the
        // elements are compared. The product is taken in 64 bits so that it cannot wrap where
        // std::size_t has 32.
        return u32(n) && n <= bound && static_cast<uint64_t>(n) * minElementSize <= left();
    }
    bool skip(std::size_t n, std::size_t alignment) {
        // An empty sequence has no first element to align, so no padding is consumed for it.
        if (n == 0)
            return true;
        if (!align(alignment) || left() < n)
            return false;
        pos += n;
        return true;
    }
    bool octets(std::vector<uint8_t>& out, std::size_t bound) {
        uint32_t n = 0;
        if (!count(n, bound, 1))
            return false;
        out.assign(data + pos, data + pos + n);
        pos += n;
        return true;
    }

private:
    // Borrowed, not copied: the payload must outlive the reader.
    const uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
    bool little = true;
};

// A value union: the four octet labels are kept, any other member is stepped over.
bool ReadPayload(CdrReader& cdr, MultiSampleParameterDataPYX& entry) {
    uint32_t kind = 0;
    if (!cdr.u32(kind))
        return false;
    // Stored before the branch, so an entry whose values are skipped still tells its kind, with an
    // empty payload.
    entry.dataType = static_cast<DataType>(kind);
    if (IsOctetLabel(kind))
        return cdr.octets(entry.payload, kMaxPayloadOctets);
    uint32_t n = 0;
    switch (kind) {
    case kFloat:
    case kLong:
    case kUnsignedLong:
        return cdr.count(n, kMaxValues, 4) && cdr.skip(std::size_t(n) * 4, 4);
    case kShort:
    case kUnsignedShort:
        return cdr.count(n, kMaxValues, 2) && cdr.skip(std::size_t(n) * 2, 2);
    case kBoolean:
        return cdr.count(n, kMaxValues, 1) && cdr.skip(n, 1);
    case kTime:
        return cdr.count(n, kMaxValues, 8) && cdr.skip(std::size_t(n) * 8, 4);
    case kFourOctets:
        // Each element is a sequence with its own 4-byte count, hence the minimum of 4. Elements
        // vary in length and must be walked one by one: 3 octets take 4 + 3 bytes, and the next
        // count's alignment steps over 1 byte of padding.
        if (!cdr.count(n, kMaxValues, 4))
            return false;
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t octets = 0;
            if (!cdr.count(octets, kMaxFourOctets, 1) || !cdr.skip(octets, 1))
                return false;
        }
        return true;
    default:
        return true; // an unknown discriminator carries no member
    }
}

bool ReadContexts(CdrReader& cdr, std::vector<VrtContextData>& contexts) {
    uint32_t n = 0;
    // A context takes at least 8 bytes, its id and its octet count, so with 80 bytes left a count
    // above 10 fails before the resize.
    if (!cdr.count(n, kMaxEntries, 8))
        return false;
    contexts.resize(n);
    for (VrtContextData& context : contexts)
        if (!cdr.u32(context.parameterID) || !cdr.octets(context.payload, kMaxContextOctets))
            return false;
    return true;
}

bool ReadSample(CdrReader& cdr, MultiSampleParameterDataArray& sample) {
    uint32_t id = 0;
    uint32_t n = 0;
    // The smallest entry: id, discriminator, time (8), trailer and three enumerations or counts.
    if (!cdr.header() || !cdr.u32(id) || !cdr.count(n, kMaxEntries, 32))
        return false;
    sample.parameterID = std::to_string(id);
    sample.dataArray.resize(n);
    for (MultiSampleParameterDataPYX& entry : sample.dataArray) {
        uint32_t seconds = 0;
        if (!cdr.u32(entry.parameterID) || !ReadPayload(cdr, entry) || !cdr.u32(seconds) ||
            !cdr.u32(entry.time.nanoseconds) || !cdr.u32(entry.vrtTrailer) || !cdr.i32(entry.samplingType) ||
            !cdr.i32(entry.quality) || !cdr.i32(entry.valueInstance))
            return false;
        entry.time.seconds = seconds;
    }
    return ReadContexts(cdr, sample.extContextArray) && ReadContexts(cdr, sample.ifContextArray) &&
           cdr.i32(sample.quality) && cdr.i32(sample.valueInstance);
}

} // namespace

std::size_t MaxDataSampleSize() {
    // Per entry: id, discriminator, the largest member (the payload octets with their count),
    // time, trailer and three enumerations.
    constexpr std::size_t entry = 4 + 4 + 4 + kMaxPayloadOctets + 8 + 4 + 3 * 4;
    // The widest skipped members reach 8 bytes per value, 80000 in all: a time, or four octets
    // with their count. With a smaller payload bound the entry size above would be too low.
    static_assert(kMaxPayloadOctets >= kMaxValues * 8, "the payload octets are the largest member");
    constexpr std::size_t context = 4 + 4 + kMaxContextOctets;
    // In wire order: encapsulation header, id, entry count, entries, the two context lists with a
    // count each, then quality and valueInstance.
    return 4 + 4 + 4 + kMaxEntries * entry + 2 * (4 + kMaxEntries * context) + 4 + 4;
}

bool ReadDataSamplePayload(const uint8_t* data, std::size_t length, MultiSampleParameterDataArray& sample) {
    // Cleared first, so nothing of an earlier sample survives in an object that is used again.
    sample = MultiSampleParameterDataArray();
    if (data == nullptr)
        return false;
    CdrReader cdr(data, length);
    if (ReadSample(cdr, sample)) {
        sample.received = true;
        return true;
    }
    // The failed read may have filled some entries already; they are dropped so that a caller
    // never sees half a sample.
    sample = MultiSampleParameterDataArray();
    return false;
}

DataSampleShape ReadDataSampleShape(const uint8_t* data, std::size_t length) {
    MultiSampleParameterDataArray sample;
    DataSampleShape shape;
    shape.received = ReadDataSamplePayload(data, length, sample);
    shape.entries = sample.dataArray.size();
    for (const MultiSampleParameterDataPYX& entry : sample.dataArray)
        shape.largestPayload = std::max(shape.largestPayload, entry.payload.size());
    for (const std::vector<VrtContextData>* contexts : {&sample.extContextArray, &sample.ifContextArray}) {
        // The longer of the two lists, not their sum: 3 and 5 contexts give 5. After a failed read
        // the sample is empty and every number stays 0.
        shape.contexts = std::max(shape.contexts, contexts->size());
        for (const VrtContextData& context : *contexts)
            shape.largestContext = std::max(shape.largestContext, context.payload.size());
    }
    return shape;
}

DDSDataSampleType::DDSDataSampleType() {
    // DDSDataSubscriber passes the same string to create_topic as the type name, so the two must
    // change together.
    setName("MultiSampleParameterDataArray");
    m_typeSize = static_cast<uint32_t>(MaxDataSampleSize());
    m_isGetKeyDefined = false;
}

// Returning false makes a write through this type fail; getSerializedSizeProvider accordingly
// reports 0 bytes.
bool DDSDataSampleType::serialize(void*, eprosima::fastrtps::rtps::SerializedPayload_t*) { return false; }

bool DDSDataSampleType::deserialize(eprosima::fastrtps::rtps::SerializedPayload_t* payload, void* data) {
    if (payload == nullptr || data == nullptr)
        return false;
    // Runs on the library's receive threads: nothing may escape.
    try {
        return ReadDataSamplePayload(payload->data, payload->length,
                                     *static_cast<MultiSampleParameterDataArray*>(data));
    } catch (...) {
        return false;
    }
}

std::function<uint32_t()> DDSDataSampleType::getSerializedSizeProvider(void*) {
    return [] { return 0u; };
}

// Must create the very type that deserialize and deleteData cast the untyped pointer back to.
void* DDSDataSampleType::createData() { return new MultiSampleParameterDataArray(); }

void DDSDataSampleType::deleteData(void* data) { delete static_cast<MultiSampleParameterDataArray*>(data); }

bool DDSDataSampleType::getKey(void*, eprosima::fastrtps::rtps::InstanceHandle_t*, bool) { return false; }
