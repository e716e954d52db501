#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include <H5Cpp.h>
#include <H5PacketTable.h>

#include "libHDFStreaming/ImpHDFStreamingAttribute.h"

class ImpHDFStreamingInstrument;

// Packet classes that have a packet table, and their table names.
inline constexpr uint32_t HDF_CLASS_IF_MEAS_INT32 = 1;       // "IF_MEAS_INT32"
inline constexpr uint32_t HDF_CLASS_IF_MEAS_INFO = 2;        // "IF_MEAS_INFO"
inline constexpr uint32_t HDF_CLASS_EX_MEAS_INFO = 3;        // "EX_MEAS_INFO"
inline constexpr uint32_t HDF_CLASS_TIMESTAMP_INT32 = 10;    // "TIMESTAMP_INT32"
inline constexpr uint32_t HDF_CLASS_MULTIFUNCTION_INFO = 12; // "MULTIFUNCTION_INFO"
inline constexpr uint32_t HDF_CLASS_IF_MEAS_FLOAT32 = 13;    // "IF_MEAS_FLOAT32"
// Bytes per chunk of a packet table (at least 10 records). HDF5 allocates a chunk whole, so a
// table takes up to one chunk more than its records: a short recording's file is mostly the first
// chunks of its tables. Small chunks cost a separate write and an index entry per few records, which
// slows a sustained stream; a sample-data table's chunk is an eighth of the disk writer's batch (a
// full batch is eight whole chunks), the context tables, whose records are few words padded to
// 136, take smaller ones.
inline constexpr uint32_t HDF_TABLE_CHUNK_BYTES = 131072;
inline constexpr uint32_t HDF_CONTEXT_CHUNK_BYTES = 16384;
// Records of classes other than the sample-data classes are at least this many words.
inline constexpr uint32_t HDF_MIN_CONTEXT_RECORD_WORDS = 136;

// The table name of a packet class, or nullptr when the class has no table.
const char* PacketTableName(uint32_t packetClassCode);
// Words per record for a class whose first packet has `packetSize` words: the packet size for the
// sample-data classes 1 and 13, else max(packet size, 136).
uint32_t PacketRecordWords(uint32_t packetClassCode, uint32_t packetSize);
// Records per chunk of the class's table whose records are `recordWords` words.
uint32_t PacketTableChunkRecords(uint32_t packetClassCode, uint32_t recordWords);
// Records a batch of `recordWords`-word records of the class takes from a buffer of `bufferBytes`:
// as many whole chunks as fit (a chunk a batch writes in part is read back and written again when
// the next batch fills it), or as many records as fit when not even one chunk does; at least 1.
uint32_t PacketTableBatchRecords(uint32_t packetClassCode, uint32_t recordWords, size_t bufferBytes);
// The compound record type of 4 x `recordWords` bytes laid over the packet words of the class.
// Throws HalqDiskStreamException 0x8004401a "Unsupported packet type" for a class without table,
// "Unable to create packet table" when the class's fixed members do not fit into the record.
H5::CompType MakePacketRecordType(uint32_t packetClassCode, uint32_t recordWords);

// One stream's group in a streaming file, with one packet table per packet class.
class ImpHDFStreamingChannel : public ImpHDFStreamingAttribute<H5::Group> {
public:
    ImpHDFStreamingChannel(ImpHDFStreamingInstrument* owner, H5::Group group);
    ~ImpHDFStreamingChannel() override;

    // Appends `count` records of 4n bytes from `records` to the table of `packetClassCode`, with
    // n = recordWordsFor(class, packetSize); the table is made on first use with that n. Returns
    // the packet table's status (0 success, negative failure, the table as it was before); -1 and
    // nothing written for a count of 0 or a packet longer than the table's records. Throws what
    // ImpHDFStreaming::reserve throws when the disk has no room for the batch.
    int appendPackets(const void* records, uint32_t packetSize, uint32_t packetClassCode, size_t count);
    // Words per record for a packet of the class: the table's record size once the table exists
    // (a shorter packet is padded into it; 0 for a longer one, which has no record), else
    // PacketRecordWords. A table's records all have one size, so a later packet of another size
    // must not change it.
    uint32_t recordWordsFor(uint32_t packetClassCode, uint32_t packetSize) const;

    // Words per record of the class's table, 0 when it has none yet.
    uint32_t recordWords(uint32_t packetClassCode) const;
    ImpHDFStreamingInstrument* owner() const { return instrument; }

private:
    // Makes and keeps the table of the class with records of `recordWords` words, holding the
    // `count` records given; returns appendPackets' status.
    int createPacketTable(uint32_t packetClassCode, uint32_t recordWords, const void* records, size_t count);

    struct Table {
        std::unique_ptr<FL_PacketTable> table;
        uint32_t recordWords = 0;
    };
    // Opens the table anew from its dataset, so that its count of records is the dataset's
    // extent; keeps the one it has when HDF5 cannot open it.
    void reopenTable(Table& kept);

    ImpHDFStreamingInstrument* instrument;
    std::map<uint32_t, Table> tables;
};
