#include "libHDFStreaming/ImpHDFStreamingChannel.h"

#include <algorithm>
#include <cassert>

#include "libHDFStreaming/ImpHDFStreaming.h"
#include "libHDFStreaming/ImpHDFStreamingInstrument.h"
#include "transport/ErrorStore.h"
#include "transport/HalqDiskStreamException.h"

namespace {

// Records are packets as they arrived, so every member is big-endian and sits on the packet word
// it describes.
enum class Prefix { WithTimestamps, WithoutTimestamps };

struct RecordLayout {
    const char* tableName;
    Prefix prefix;
};

void InsertPrefix(H5::CompType& type, Prefix prefix)
{
    type.insertMember("PacketInfo", 0, H5::PredType::STD_U16BE);
    type.insertMember("PacketSize", 2, H5::PredType::STD_U16BE);
    type.insertMember("StreamID", 4, H5::PredType::STD_U32BE);
    type.insertMember("OUI", 8, H5::PredType::STD_U32BE);
    type.insertMember("InformationClassCode", 12, H5::PredType::STD_U16BE);
    type.insertMember("PacketClassCode", 14, H5::PredType::STD_U16BE);
    if (prefix == Prefix::WithTimestamps) {
        type.insertMember("TimeSeconds", 16, H5::PredType::STD_U32BE);
        type.insertMember("TimePicosecondsUpper", 20, H5::PredType::STD_U32BE);
        type.insertMember("TimePicosecondsLower", 24, H5::PredType::STD_U32BE);
    }
}

// An array member of `count` words; an empty one is left out (HDF5 has no empty array type).
void InsertWords(H5::CompType& type, const char* name, size_t offset, const H5::PredType& element, int64_t count)
{
    if (count <= 0) return;
    const hsize_t dims[1] = {static_cast<hsize_t>(count)};
    type.insertMember(name, offset, H5::ArrayType(element, 1, dims));
}

[[noreturn]] void Refuse(const char* text)
{
    throw HalqDiskStreamException(E_HALQDSA_FILE_WRITE, text);
}

} // namespace

const char* PacketTableName(uint32_t packetClassCode)
{
    switch (packetClassCode) {
    case HDF_CLASS_IF_MEAS_INT32: return "IF_MEAS_INT32";
    case HDF_CLASS_IF_MEAS_FLOAT32: return "IF_MEAS_FLOAT32";
    case HDF_CLASS_IF_MEAS_INFO: return "IF_MEAS_INFO";
    case HDF_CLASS_EX_MEAS_INFO: return "EX_MEAS_INFO";
    case HDF_CLASS_TIMESTAMP_INT32: return "TIMESTAMP_INT32";
    case HDF_CLASS_MULTIFUNCTION_INFO: return "MULTIFUNCTION_INFO";
    default: return nullptr;
    }
}

uint32_t PacketRecordWords(uint32_t packetClassCode, uint32_t packetSize)
{
    if (packetClassCode == HDF_CLASS_IF_MEAS_INT32 || packetClassCode == HDF_CLASS_IF_MEAS_FLOAT32) return packetSize;
    return std::max(packetSize, HDF_MIN_CONTEXT_RECORD_WORDS);
}

uint32_t PacketTableChunkRecords(uint32_t packetClassCode, uint32_t recordWords)
{
    const bool samples = packetClassCode == HDF_CLASS_IF_MEAS_INT32 || packetClassCode == HDF_CLASS_IF_MEAS_FLOAT32;
    const uint32_t bytes = samples ? HDF_TABLE_CHUNK_BYTES : HDF_CONTEXT_CHUNK_BYTES;
    return std::max<uint32_t>(10, bytes / (4 * std::max<uint32_t>(recordWords, 1)));
}

uint32_t PacketTableBatchRecords(uint32_t packetClassCode, uint32_t recordWords, size_t bufferBytes)
{
    const size_t record = 4 * static_cast<size_t>(std::max<uint32_t>(recordWords, 1));
    const size_t chunk = PacketTableChunkRecords(packetClassCode, recordWords);
    const size_t fits = bufferBytes / record;
    const size_t whole = fits / chunk * chunk;
    return static_cast<uint32_t>(std::max<size_t>(1, whole > 0 ? whole : fits));
}

H5::CompType MakePacketRecordType(uint32_t packetClassCode, uint32_t recordWords)
{
    if (PacketTableName(packetClassCode) == nullptr) Refuse("Unsupported packet type");
    const int64_t n = recordWords;
    // Smallest record that holds the class's fixed members; a shorter packet (a corrupt size
    // field) would place them outside the record.
    int64_t minimum = 8;
    if (packetClassCode == HDF_CLASS_TIMESTAMP_INT32) minimum = 6;
    if (packetClassCode == HDF_CLASS_MULTIFUNCTION_INFO) minimum = 9;
    if (n < minimum) Refuse("Unable to create packet table");

    H5::CompType type(static_cast<size_t>(4 * n));
    try {
        switch (packetClassCode) {
        case HDF_CLASS_IF_MEAS_INT32:
        case HDF_CLASS_IF_MEAS_FLOAT32:
            InsertPrefix(type, Prefix::WithTimestamps);
            InsertWords(type, "Samples", 28,
                        packetClassCode == HDF_CLASS_IF_MEAS_INT32 ? H5::PredType::STD_U32BE
                                                                   : H5::PredType::IEEE_F32BE,
                        n - 8);
            type.insertMember("Trailer", static_cast<size_t>(4 * (n - 1)), H5::PredType::STD_U32BE);
            break;
        case HDF_CLASS_IF_MEAS_INFO:
        case HDF_CLASS_EX_MEAS_INFO:
            InsertPrefix(type, Prefix::WithTimestamps);
            type.insertMember("ContextIndicatorField", 28, H5::PredType::STD_U32BE);
            InsertWords(type, "ContextFields", 32, H5::PredType::STD_U32BE, n - 8);
            break;
        case HDF_CLASS_TIMESTAMP_INT32:
            InsertPrefix(type, Prefix::WithoutTimestamps);
            type.insertMember("ContextIndicatorField", 16, H5::PredType::STD_U32BE);
            InsertWords(type, "TimestampArray", 20, H5::PredType::STD_U32BE, n - 6);
            break;
        case HDF_CLASS_MULTIFUNCTION_INFO:
            InsertPrefix(type, Prefix::WithTimestamps);
            type.insertMember("ContextIndicatorField", 28, H5::PredType::STD_U32BE);
            InsertWords(type, "ContextFields", 32, H5::PredType::STD_U32BE, n - 9);
            break;
        }
    } catch (const H5::Exception& error) {
        throw HalqDiskStreamException(E_HALQDSA_FILE_WRITE, H5ErrorText(error));
    }
    return type;
}

ImpHDFStreamingChannel::ImpHDFStreamingChannel(ImpHDFStreamingInstrument* owner, H5::Group group)
    : ImpHDFStreamingAttribute<H5::Group>(std::move(group)), instrument(owner)
{
}

ImpHDFStreamingChannel::~ImpHDFStreamingChannel()
{
    // Tables close before the group that holds them.
    tables.clear();
    try {
        location.close();
    } catch (...) {
    }
}

uint32_t ImpHDFStreamingChannel::recordWords(uint32_t packetClassCode) const
{
    const auto found = tables.find(packetClassCode);
    return found == tables.end() ? 0 : found->second.recordWords;
}

int ImpHDFStreamingChannel::createPacketTable(uint32_t packetClassCode, uint32_t recordWords, const void* records,
                                              size_t count)
{
    assert(recordWords != 0);
    H5::CompType type = MakePacketRecordType(packetClassCode, recordWords);
    std::string path;
    try {
        path = location.getObjName() + "/" + PacketTableName(packetClassCode);
    } catch (const H5::Exception& error) {
        throw HalqDiskStreamException(E_HALQDSA_FILE_WRITE, H5ErrorText(error));
    }
    ImpHDFStreaming& file = *instrument->owner();
    file.reserve(4 * uint64_t{recordWords} * (count + PacketTableChunkRecords(packetClassCode, recordWords)));
    // The table's dataset as a packet table makes it (one dimension, unlimited, in chunks of the
    // class's records), made unnamed with its first records and linked once all of it is in the
    // file: its header, index and first chunks then reach the file before the link that names the
    // table (see ImpHDFStreaming::createGroup), so a process killed at any point leaves either no
    // table or one that reads back. A chunk is written whole by its batches or read back only up
    // to the table's records, so HDF5 need not fill a new chunk before the records are copied in.
    const hsize_t records0 = count;
    const hsize_t unlimited = H5S_UNLIMITED;
    const hsize_t chunk = PacketTableChunkRecords(packetClassCode, recordWords);
    const hid_t space = H5Screate_simple(1, &records0, &unlimited);
    const hid_t create = H5Pcreate(H5P_DATASET_CREATE);
    hid_t made = -1;
    if (space >= 0 && create >= 0 && H5Pset_chunk(create, 1, &chunk) >= 0 &&
        H5Pset_fill_time(create, H5D_FILL_TIME_NEVER) >= 0)
        made = H5Dcreate_anon(file.file().getId(), type.getId(), space, create, H5P_DEFAULT);
    if (create >= 0) H5Pclose(create);
    bool written = false;
    if (made >= 0) {
        GatheringSpan span(file.gatheringFile());
        written = H5Dwrite(made, type.getId(), H5S_ALL, H5S_ALL, H5P_DEFAULT, records) >= 0;
        written = span.finish() && written;
    }
    if (space >= 0) H5Sclose(space);
    if (made < 0) Refuse("Unable to create packet table");
    // A batch HDF5 refused leaves no table: the dataset was never named, and the next packet of
    // the class makes the table again.
    if (!written) {
        H5Dclose(made);
        return -1;
    }
    try {
        file.linkWritten(made, location.getId(), PacketTableName(packetClassCode));
    } catch (...) {
        H5Dclose(made);
        throw;
    }
    H5Dclose(made);
    auto table = std::make_unique<FL_PacketTable>(file.file().getId(), path.c_str());
    if (!table->IsValid()) Refuse("Unable to create packet table");
    Table& kept = tables[packetClassCode];
    kept.table = std::move(table);
    kept.recordWords = recordWords;
    return 0;
}

void ImpHDFStreamingChannel::reopenTable(Table& kept)
{
    const hid_t dataset = kept.table->GetDataset();
    const ssize_t length = H5Iget_name(dataset, nullptr, 0);
    if (length <= 0) return;
    std::string path(static_cast<size_t>(length), '\0');
    if (H5Iget_name(dataset, path.data(), path.size() + 1) != length) return;
    auto table = std::make_unique<FL_PacketTable>(instrument->owner()->file().getId(), path.c_str());
    if (table->IsValid()) kept.table = std::move(table);
}

uint32_t ImpHDFStreamingChannel::recordWordsFor(uint32_t packetClassCode, uint32_t packetSize) const
{
    const auto found = tables.find(packetClassCode);
    if (found == tables.end()) return PacketRecordWords(packetClassCode, packetSize);
    return packetSize <= found->second.recordWords ? found->second.recordWords : 0;
}

int ImpHDFStreamingChannel::appendPackets(const void* records, uint32_t packetSize, uint32_t packetClassCode,
                                          size_t count)
{
    assert(records != nullptr);
    if (count == 0 || records == nullptr) return -1;
    auto found = tables.find(packetClassCode);
    if (found == tables.end())
        return createPacketTable(packetClassCode, PacketRecordWords(packetClassCode, packetSize), records, count);
    if (packetSize > found->second.recordWords) return -1;
    FL_PacketTable* table = found->second.table.get();
    // HDF5 allocates whole chunks: a batch that starts in one may open the next.
    const uint64_t words = found->second.recordWords;
    instrument->owner()->reserve(4 * words * (count + PacketTableChunkRecords(packetClassCode, static_cast<uint32_t>(words))));
    const hsize_t before = table->GetPacketCount();
    GatheringSpan span(instrument->owner()->gatheringFile());
    int status = table->AppendPackets(count, const_cast<void*>(records));
    if (!span.finish() && status >= 0) status = -1;
    if (status < 0) {
        // The table was extended before the write failed: without this the failed batch would
        // stay in the file as records of zeros, and the channels' tables would disagree.
        H5Dset_extent(table->GetDataset(), &before);
        // A batch the packet table took whose chunks the driver then could not write leaves the
        // table's own count of records past the extent, and the next batch would go after a gap:
        // the table is opened again, which counts from the extent.
        if (table->GetPacketCount() != before) reopenTable(found->second);
    }
    return status;
}
