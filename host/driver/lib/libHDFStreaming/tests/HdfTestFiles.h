#pragma once

// Helpers of the streaming-file tests: a temporary folder, packets as big-endian words, a disk
// that refuses writes past a size, and readers that take a written file apart with the HDF5 API.

#include <signal.h>
#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <vector>

#include <H5Cpp.h>

#include "testsupport/TempDir.h"

inline uint32_t ToBigEndian(uint32_t word) { return __builtin_bswap32(word); }

// For its life, writes that would make a file of this process longer than `bytes` fail with EFBIG
// as on a full disk (the signal such a write raises is ignored); the limit before comes back after.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        signal(SIGXFSZ, SIG_IGN);
        set = getrlimit(RLIMIT_FSIZE, &before) == 0;
        rlimit limit = before;
        limit.rlim_cur = bytes;
        set = set && setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        if (set)
            setrlimit(RLIMIT_FSIZE, &before);
        signal(SIGXFSZ, SIG_DFL);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // Whether the limit is in force.
    bool valid() const { return set; }

private:
    rlimit before{};
    bool set = false;
};

struct TestPacketShape {
    uint32_t packetType = 1;
    uint32_t classCode = 1;
    uint32_t words = 16;
    uint32_t streamId = 0x00010203;
    bool timestamps = true;
    bool trailer = false;
    uint32_t informationClass = 0;
    uint32_t seed = 1;
};

// A word of the packet's body: differs per position and seed (so a record read back in the wrong
// place shows), and holds the whole seed (PacketSeed reads it back).
inline uint32_t PacketBodyWord(uint32_t seed, uint32_t position)
{
    return ((seed << 20) | (seed >> 12)) ^ (position * 2654435761u);
}
inline uint32_t PacketSeed(uint32_t word, uint32_t position)
{
    const uint32_t mixed = word ^ (position * 2654435761u);
    return (mixed >> 20) | (mixed << 12);
}

// The packet's words in host order: header, stream id, class words, timestamps, then body words.
inline std::vector<uint32_t> MakeHostPacket(const TestPacketShape& shape)
{
    std::vector<uint32_t> w(shape.words);
    uint32_t header = (shape.packetType << 28) | (1u << 27) | (shape.words & 0xFFFF);
    if (shape.timestamps) header |= (1u << 22) | (2u << 20);
    if (shape.trailer) header |= 1u << 26;
    w[0] = header;
    if (shape.words > 1) w[1] = shape.streamId;
    if (shape.words > 2) w[2] = 0x00123456;
    if (shape.words > 3) w[3] = (shape.informationClass << 16) | shape.classCode;
    for (uint32_t i = 4; i < shape.words; ++i) w[i] = PacketBodyWord(shape.seed, i);
    return w;
}

inline std::vector<uint32_t> ToWire(const std::vector<uint32_t>& host)
{
    std::vector<uint32_t> wire(host.size());
    for (size_t i = 0; i < host.size(); ++i) wire[i] = ToBigEndian(host[i]);
    return wire;
}

struct TableContent {
    size_t recordBytes = 0;
    std::vector<std::string> memberNames;
    std::vector<size_t> memberOffsets;
    std::vector<size_t> memberSizes;
    // Every record's raw bytes as big-endian words.
    std::vector<std::vector<uint32_t>> records;
};

// The record type and the raw records of the packet table at `tablePath`.
inline TableContent ReadTable(const std::string& file, const std::string& tablePath)
{
    TableContent out;
    H5::H5File h5(file, H5F_ACC_RDONLY);
    H5::DataSet set = h5.openDataSet(tablePath);
    H5::CompType type = set.getCompType();
    out.recordBytes = type.getSize();
    for (int i = 0; i < type.getNmembers(); ++i) {
        out.memberNames.push_back(type.getMemberName(i));
        out.memberOffsets.push_back(type.getMemberOffset(i));
        out.memberSizes.push_back(type.getMemberDataType(i).getSize());
    }
    hsize_t count = 0;
    set.getSpace().getSimpleExtentDims(&count);
    std::vector<uint32_t> raw(count * out.recordBytes / 4);
    if (count > 0) set.read(raw.data(), type);
    for (hsize_t r = 0; r < count; ++r) {
        const size_t words = out.recordBytes / 4;
        out.records.emplace_back(raw.begin() + static_cast<std::ptrdiff_t>(r * words),
                                 raw.begin() + static_cast<std::ptrdiff_t>((r + 1) * words));
    }
    return out;
}

inline bool LinkExists(const std::string& file, const std::string& path)
{
    H5::H5File h5(file, H5F_ACC_RDONLY);
    return H5Lexists(h5.getId(), path.c_str(), H5P_DEFAULT) > 0;
}

// Names of the objects directly in the group at `path`, in the order HDF5 lists them.
inline std::vector<std::string> GroupMembers(const std::string& file, const std::string& path)
{
    H5::H5File h5(file, H5F_ACC_RDONLY);
    H5::Group group = h5.openGroup(path);
    std::vector<std::string> names;
    for (hsize_t i = 0; i < group.getNumObjs(); ++i) names.push_back(group.getObjnameByIdx(i));
    return names;
}

// One attribute as read back: its type class and its value in the matching field.
struct AttributeValue {
    H5T_class_t typeClass = H5T_NO_CLASS;
    std::string text;
    int64_t integer = 0;
    double real = 0;
};

// The attributes of the object at `path` ("/" for the file), in the order HDF5 lists them.
inline std::vector<std::pair<std::string, AttributeValue>> ReadAttributes(const std::string& file,
                                                                           const std::string& path)
{
    std::vector<std::pair<std::string, AttributeValue>> out;
    H5::H5File h5(file, H5F_ACC_RDONLY);
    H5::Group group = h5.openGroup(path);
    const int count = group.getNumAttrs();
    for (int i = 0; i < count; ++i) {
        H5::Attribute attribute = group.openAttribute(static_cast<unsigned>(i));
        AttributeValue value;
        value.typeClass = attribute.getTypeClass();
        if (value.typeClass == H5T_STRING) {
            attribute.read(attribute.getStrType(), value.text);
        } else if (value.typeClass == H5T_INTEGER) {
            int v = 0;
            attribute.read(H5::PredType::NATIVE_INT, &v);
            value.integer = v;
        } else if (value.typeClass == H5T_FLOAT) {
            attribute.read(H5::PredType::NATIVE_DOUBLE, &value.real);
        }
        out.emplace_back(attribute.getName(), value);
    }
    return out;
}
