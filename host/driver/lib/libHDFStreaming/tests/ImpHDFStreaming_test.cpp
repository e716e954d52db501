/*
 * Drives ImpHDFStreaming and its instrument and channel objects, then takes the written files
 * apart again with the HDF5 readers of HdfTestFiles.h. Packets are built from a shape with a seed,
 * so the expected record can be made again at read-back and a misplaced one shows. Wherever a file
 * is read back, the streaming object lives in an inner block, because its end closes the file
 * before the reader opens it. Refusals show in two ways: a negative status from appendPackets, or
 * an exception whose code and text are compared. The later tests lower the file-size limit between
 * batches and compare the disk blocks of a closed file with its length.
 */
#include "libHDFStreaming/ImpHDFStreaming.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "libHDFStreaming/tests/HdfTestFiles.h"
#include "transport/HalqDiskStreamException.h"

namespace {

// The code has its top bit set and does not fit a positive int32_t, so the cast makes it the
// negative number that the exceptions' signed code is compared with.
constexpr int32_t kFileWrite = static_cast<int32_t>(0x8004401AU);

// Gives a test its folder for files. HDF5's own error printing is turned off because several tests
// provoke HDF5 failures on purpose.
class StreamingFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DisableHdf5ErrorPrinting();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // folder.
        ASSERT_TRUE(dir.valid());
    }
    TempDir dir;
};

// One expected member of a record type; offset and size are in bytes, while packet and record
// sizes elsewhere are in 32-bit words.
struct Member {
    const char* name;
    size_t offset;
    size_t size;
};

// One class's expectation: firstWords is the size of the packet that creates the table,
// recordWords the record size that must follow from it. The two differ where a context packet is
// below the 136-word minimum.
struct TableCase {
    uint32_t classCode;
    uint32_t packetType;
    uint32_t firstWords;
    bool timestamps;
    const char* table;
    uint32_t recordWords;
    std::vector<Member> members;
};

// The members at the start of a record. With timestamps they fill seven words and the class's own
// members start at byte 28; without them they fill four and the next member starts at byte 16.
std::vector<Member> PrefixMembers(bool timestamps)
{
    std::vector<Member> m = {{"PacketInfo", 0, 2},           {"PacketSize", 2, 2},
                             {"StreamID", 4, 4},             {"OUI", 8, 4},
                             {"InformationClassCode", 12, 2}, {"PacketClassCode", 14, 2}};
    if (timestamps) {
        m.push_back({"TimeSeconds", 16, 4});
        m.push_back({"TimePicosecondsUpper", 20, 4});
        m.push_back({"TimePicosecondsLower", 24, 4});
    }
    return m;
}

// Keeps the prefix first, since the test compares members by index and so checks their order as
// well.
std::vector<Member> With(std::vector<Member> prefix, std::vector<Member> more)
{
    prefix.insert(prefix.end(), more.begin(), more.end());
    return prefix;
}

// Each class's record layout, and packets stored word for word: two packets per table, the
// second of the same size for the sample classes and a shorter one for the other classes, padded
// with zero words into the record size the first packet fixed.
TEST_F(StreamingFileTest, TablesHoldPacketsWordForWordInTheClassLayout)
{
    // The sizes follow from the record length. For class 1, Samples runs from byte 28 for 4 x 1016
    // bytes to 4092, where Trailer takes the last of 1024 words. For class 2, ContextFields ends
    // at 32 + 512 = 544 bytes, which is 136 words. For classes 10 and 12 the members end at byte
    // 540, so the last word of the 544-byte record belongs to no member.
    const std::vector<TableCase> cases = {
        {1, 1, 1024, true, "IF_MEAS_INT32", 1024,
         With(PrefixMembers(true), {{"Samples", 28, 4 * 1016}, {"Trailer", 4 * 1023, 4}})},
        {13, 1, 40, true, "IF_MEAS_FLOAT32", 40,
         With(PrefixMembers(true), {{"Samples", 28, 4 * 32}, {"Trailer", 4 * 39, 4}})},
        {2, 4, 20, true, "IF_MEAS_INFO", 136,
         With(PrefixMembers(true), {{"ContextIndicatorField", 28, 4}, {"ContextFields", 32, 4 * 128}})},
        {3, 5, 200, true, "EX_MEAS_INFO", 200,
         With(PrefixMembers(true), {{"ContextIndicatorField", 28, 4}, {"ContextFields", 32, 4 * 192}})},
        {10, 3, 30, false, "TIMESTAMP_INT32", 136,
         With(PrefixMembers(false), {{"ContextIndicatorField", 16, 4}, {"TimestampArray", 20, 4 * 130}})},
        {12, 5, 12, true, "MULTIFUNCTION_INFO", 136,
         With(PrefixMembers(true), {{"ContextIndicatorField", 28, 4}, {"ContextFields", 32, 4 * 127}})},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const TableCase& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i) + " class " + std::to_string(c.classCode));
        const std::string path = dir.file("tables" + std::to_string(i) + ".h5");
        const bool sampleClass = c.classCode == 1 || c.classCode == 13;
        std::vector<std::vector<uint32_t>> sent;
        {
            // The channel pointer belongs to the file object and must not be used after this
            // block.
            ImpHDFStreaming file(path);
            ImpHDFStreamingChannel* channel = file.getInstrument(0x00010203)->getChannel(0x00010203, "CH3");
            for (uint32_t p = 0; p < 2; ++p) {
                TestPacketShape shape;
                shape.packetType = c.packetType;
                shape.classCode = c.classCode;
                // The second packet's size must stay within the record size already fixed: 20
                // words give 18, 200 give 108 and 30 give 23. For class 12, 12 words give 14, more
                // than the first packet but still within 136.
                shape.words = (p == 1 && !sampleClass) ? c.firstWords / 2 + 8 : c.firstWords;
                if (p == 1) {
                    // Asked only for the second packet, when the table exists, so the answer is
                    // the table's record size and not one worked out from this packet. For class
                    // 3, 108 words alone would give 136, but the table keeps 200.
                    EXPECT_EQ(channel->recordWordsFor(c.classCode, shape.words), c.recordWords);
                }
                shape.timestamps = c.timestamps;
                shape.seed = p + 1;
                const std::vector<uint32_t> host = MakeHostPacket(shape);
                std::vector<uint32_t> record = ToWire(host);
                // appendPackets takes whole records from the buffer, so a packet shorter than the
                // record needs its zero words here. The max keeps the resize from ever cutting a
                // packet.
                record.resize(std::max<size_t>(record.size(), c.recordWords), 0);
                ASSERT_EQ(channel->appendPackets(record.data(), shape.words, c.classCode, 1), 0);
                sent.push_back(record);
            }
        }
        // The slot number comes from the stream id's middle bytes: 0x00010203 has 1 and 2 there,
        // and 1 x 100 + 2 gives 102.
        const TableContent t = ReadTable(path, std::string("/Slot 102/CH3/") + c.table);
        EXPECT_EQ(t.recordBytes, 4u * c.recordWords);
        // Fatal on a mismatch, because the loop below indexes both lists by the expected count.
        ASSERT_EQ(t.memberNames.size(), c.members.size());
        for (size_t m = 0; m < c.members.size(); ++m) {
            SCOPED_TRACE(c.members[m].name);
            EXPECT_EQ(t.memberNames[m], c.members[m].name);
            EXPECT_EQ(t.memberOffsets[m], c.members[m].offset);
            EXPECT_EQ(t.memberSizes[m], c.members[m].size);
        }
        ASSERT_EQ(t.records.size(), 2u);
        EXPECT_EQ(t.records[0], sent[0]);
        EXPECT_EQ(t.records[1], sent[1]);
    }
}

TEST_F(StreamingFileTest, ShortRecordsAndUnknownClassesAreRefused)
{
    ImpHDFStreaming file(dir.file("refuse.h5"));
    ImpHDFStreamingChannel* channel = file.getInstrument(0x00010203)->getChannel(0x00010203, "CH3");

    // Class 3 with nothing after the context indicator has no ContextFields member.
    H5::CompType bare = MakePacketRecordType(3, 8);
    // Eight words are 32 bytes: nine prefix members up to byte 28 and ContextIndicatorField in the
    // last four, ten members in all.
    EXPECT_EQ(bare.getSize(), 32u);
    EXPECT_EQ(bare.getNmembers(), 10);
    EXPECT_LT(bare.getMemberIndex("ContextIndicatorField"), 10);

    struct Refusal {
        uint32_t classCode;
        uint32_t words;
        const char* text;
    };
    // Classes 11 and 0 have no table name. For classes 1 and 13 the prefix (28 bytes) and Trailer
    // (4) need eight words: five words do not even hold the prefix, and seven hold it but leave no
    // room for Trailer.
    const std::vector<Refusal> refusals = {
        {11, 20, "Unsupported packet type"},
        {0, 20, "Unsupported packet type"},
        {1, 5, "Unable to create packet table"},  // a corrupt size field
        {13, 7, "Unable to create packet table"},
    };
    for (size_t i = 0; i < refusals.size(); ++i) {
        SCOPED_TRACE("refusal " + std::to_string(i));
        // Classes other than 1 and 13 have records of at least 136 words, so the buffer is made
        // that long whatever the packet size.
        std::vector<uint32_t> record(std::max<uint32_t>(refusals[i].words, 136), 0);
        try {
            channel->appendPackets(record.data(), refusals[i].words, refusals[i].classCode, 1);
            ADD_FAILURE() << "no exception";
        } catch (const HalqDiskStreamException& e) {
            EXPECT_EQ(e.code, kFileWrite);
            EXPECT_EQ(e.message, refusals[i].text);
        }
    }
    // A refused first packet must leave no table behind, or its bad record size would bind the
    // packets that follow.
    EXPECT_EQ(channel->recordWords(1), 0u);
    EXPECT_EQ(channel->recordWords(11), 0u);
}

TEST_F(StreamingFileTest, AppendReturnsMinusOneForNothingOrAnotherRecordSize)
{
    const std::string path = dir.file("append.h5");
    {
        ImpHDFStreaming file(path);
        ImpHDFStreamingChannel* channel = file.getInstrument(0x00010203)->getChannel(0x00010203, "CH3");
        std::vector<uint32_t> record(64, 0);
        // A count of 0 is refused before a table is made, so it does not fix the class's record
        // size at 64 words; the 16-word batch below can still do that.
        EXPECT_EQ(channel->appendPackets(record.data(), 64, 1, 0), -1);
        EXPECT_EQ(channel->recordWords(1), 0u);

        // Three records of 16 words in one call.
        std::vector<uint32_t> batch;
        for (uint32_t p = 0; p < 3; ++p) {
            TestPacketShape shape;
            shape.words = 16;
            shape.seed = p;
            const auto wire = ToWire(MakeHostPacket(shape));
            batch.insert(batch.end(), wire.begin(), wire.end());
        }
        EXPECT_EQ(channel->appendPackets(batch.data(), 16, 1, 3), 0);
        // A longer data packet has no record in this table; a shorter one is padded into one.
        EXPECT_EQ(channel->recordWordsFor(1, 32), 0u);
        // The table's records have 16 words, so the 32-word packet is refused as a whole rather
        // than cut to fit. It must add no record, which the count of four at read-back confirms.
        EXPECT_EQ(channel->appendPackets(record.data(), 32, 1, 1), -1);
        EXPECT_EQ(channel->recordWordsFor(1, 12), 16u);
        TestPacketShape shortShape;
        shortShape.words = 12;
        shortShape.seed = 9;
        std::vector<uint32_t> padded = ToWire(MakeHostPacket(shortShape));
        padded.resize(16, 0);
        EXPECT_EQ(channel->appendPackets(padded.data(), 12, 1, 1), 0);
        EXPECT_EQ(channel->recordWords(1), 16u);
    }
    // A table exists only for a class that had a packet appended; creating the channel makes none
    // in advance.
    EXPECT_FALSE(LinkExists(path, "/Slot 102/CH3/IF_MEAS_FLOAT32"));
    const TableContent t = ReadTable(path, "/Slot 102/CH3/IF_MEAS_INT32");
    ASSERT_EQ(t.records.size(), 4u);
    for (uint32_t p = 0; p < 3; ++p) {
        TestPacketShape shape;
        shape.words = 16;
        shape.seed = p;
        EXPECT_EQ(t.records[p], ToWire(MakeHostPacket(shape))) << "record " << p;
    }
    // The same shape as shortShape, spelled out in field order: type 1, class 1, 12 words, the
    // stream id, timestamps, no trailer, information class 0, seed 9.
    std::vector<uint32_t> shortRecord = ToWire(MakeHostPacket({1, 1, 12, 0x00010203, true, false, 0, 9}));
    shortRecord.resize(16, 0);
    EXPECT_EQ(t.records[3], shortRecord);
}

TEST_F(StreamingFileTest, StreamsOfOneCardShareItsSlotGroup)
{
    const std::string path = dir.file("groups.h5");
    {
        ImpHDFStreaming file(path);
        // The ids 0x00010203 and 0x00010207 differ only in the low byte, which does not enter the
        // card key, so both give key 102 and one object. 0x00020100 gives 2 x 100 + 1 = 201.
        ImpHDFStreamingInstrument* a = file.getInstrument(0x00010203);
        ImpHDFStreamingInstrument* b = file.getInstrument(0x00010207);
        ImpHDFStreamingInstrument* other = file.getInstrument(0x00020100);
        EXPECT_EQ(a, b);
        EXPECT_NE(a, other);
        EXPECT_EQ(a->cardKey(), 102);
        EXPECT_EQ(other->cardKey(), 201);
        ImpHDFStreamingChannel* first = a->getChannel(0x00010203, "CH3");
        // A known stream id returns its channel whatever the name, so no group called "Other" may
        // appear in the listing below.
        EXPECT_EQ(a->getChannel(0x00010203, "Other"), first);
        a->getChannel(0x00010207, "CH7");
    }
    const auto root = GroupMembers(path, "/");
    EXPECT_EQ(root, (std::vector<std::string>{"Slot 102", "Slot 201"}));
    EXPECT_EQ(GroupMembers(path, "/Slot 102"), (std::vector<std::string>{"CH3", "CH7"}));
}

TEST_F(StreamingFileTest, AnExistingFileIsTruncated)
{
    const std::string path = dir.file("again.h5");
    {
        // Leaves a slot group and a root attribute behind, so that both kinds of old content would
        // show if the second file kept anything.
        ImpHDFStreaming file(path);
        file.getInstrument(0x00010203);
        file.setIntAttribute("Old", 1);
    }
    {
        ImpHDFStreaming file(path);
        file.getInstrument(0x00030100);
    }
    EXPECT_EQ(GroupMembers(path, "/"), (std::vector<std::string>{"Slot 301"}));
    EXPECT_TRUE(ReadAttributes(path, "/").empty());
}

// A batch whose chunks the disk refuses after its room was reserved (here a file-size limit,
// lowered between batches) fails and leaves the table as it was: the next batch follows the
// records before it, with no gap of the failed batch's records between them.
TEST_F(StreamingFileTest, ABatchTheDiskRefusesLeavesNoGapBeforeTheNext)
{
    constexpr uint32_t kWords = 520;
    // A record is 2080 bytes, so a chunk of at most 131072 bytes holds 63. Eight such chunks fit
    // into the 1 MiB buffer, which makes a batch 504 records or 1048320 bytes.
    const size_t batch = PacketTableBatchRecords(HDF_CLASS_IF_MEAS_INT32, kWords, 1048576);
    // Seeds run from `first` upwards. The starts used below are 1000 apart, more than a batch's
    // 504 records, so no two batches share a seed and a record tells which batch it came from.
    const auto batchOf = [batch](uint32_t first) {
        std::vector<uint32_t> words;
        for (uint32_t p = 0; p < batch; ++p) {
            TestPacketShape shape;
            shape.words = kWords;
            shape.seed = first + p;
            const auto wire = ToWire(MakeHostPacket(shape));
            words.insert(words.end(), wire.begin(), wire.end());
        }
        return words;
    };
    const std::string path = dir.file("refused.h5");
    {
        ImpHDFStreaming file(path);
        ImpHDFStreamingChannel* channel = file.getInstrument(0x00010203)->getChannel(0x00010203, "CH3");
        ASSERT_EQ(channel->appendPackets(batchOf(0).data(), kWords, 1, batch), 0);
        // This batch reserves room for the next one as well.
        ASSERT_EQ(channel->appendPackets(batchOf(1000).data(), kWords, 1, batch), 0);

        {
            // The limit is 1572864 bytes, while the two batches before already take 2096640, so
            // the third batch's chunks all lie past it. Room for them was reserved earlier, so it
            // is the write that fails, giving a negative status instead of the exception of a
            // failed reservation. The limit ends with this block, before the next append.
            const FileSizeLimit limit(3 * 1048576 / 2);
            ASSERT_TRUE(limit.valid());
            EXPECT_LT(channel->appendPackets(batchOf(2000).data(), kWords, 1, batch), 0);
        }

        EXPECT_EQ(channel->appendPackets(batchOf(3000).data(), kWords, 1, batch), 0);
    }
    const TableContent t = ReadTable(path, "/Slot 102/CH3/IF_MEAS_INT32");
    ASSERT_EQ(t.records.size(), 3 * batch);
    // The refused batch's 2000 is left out. Record 1009, for example, is in batch 1009 / 504 = 2
    // at position 1, so its seed must be 3001.
    const uint32_t firstSeeds[] = {0, 1000, 3000};
    for (size_t r = 0; r < t.records.size(); ++r) {
        TestPacketShape shape;
        shape.words = kWords;
        shape.seed = firstSeeds[r / batch] + static_cast<uint32_t>(r % batch);
        ASSERT_EQ(t.records[r], ToWire(MakeHostPacket(shape))) << "record " << r;
    }
}

// The room reserved for batches and for the metadata still to come lies past the end of the
// file, where no file size shows it: the close gives it back, whether a batch or a flush came
// last, so that the disk keeps no blocks of the file past its end.
TEST_F(StreamingFileTest, TheCloseGivesBackTheRoomReservedPastTheEnd)
{
    constexpr uint32_t kWords = 520;
    const size_t batch = PacketTableBatchRecords(HDF_CLASS_IF_MEAS_INT32, kWords, 1048576);
    // Only block and record counts are checked here, so the words need not form packets.
    std::vector<uint32_t> words(batch * kWords);
    for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint32_t>(i * 2654435761U);
    const struct {
        const char* last;
        bool flushLast;
    } rows[] = {{"a batch", false}, {"a flush", true}};
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].last << " before the close");
        const std::string path = dir.file("room_" + std::to_string(i) + ".h5");
        {
            ImpHDFStreaming file(path);
            ImpHDFStreamingChannel* channel = file.getInstrument(0x00010203)->getChannel(0x00010203, "CH3");
            for (int b = 0; b < 3; ++b) ASSERT_EQ(channel->appendPackets(words.data(), kWords, 1, batch), 0);
            if (rows[i].flushLast) file.flush();
        }
        // Taken after the block above has closed the file, since the room is given back only then.
        struct stat status {};
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        // Allocation comes in whole blocks, and a file of several extents has an index block.
        EXPECT_LE(static_cast<uint64_t>(status.st_blocks) * 512, static_cast<uint64_t>(status.st_size) + 65536)
            << "a file of " << status.st_size << " bytes on " << status.st_blocks << " sectors";
        // Giving back the room must not cut into the records themselves.
        EXPECT_EQ(ReadTable(path, "/Slot 102/CH3/IF_MEAS_INT32").records.size(), 3 * batch);
    }
}

TEST_F(StreamingFileTest, AFileThatCannotBeCreatedThrowsTheHdf5Text)
{
    try {
        // HDF5 creates the file but not the folders above it, so the constructor itself must
        // throw. The wording is HDF5's own, so the test only asks for some text.
        ImpHDFStreaming file(dir.file("missing/folder/x.h5"));
        ADD_FAILURE() << "no exception";
    } catch (const HalqDiskStreamException& e) {
        EXPECT_EQ(e.code, kFileWrite);
        EXPECT_FALSE(e.message.empty());
    }
}

TEST_F(StreamingFileTest, AttributesAreWrittenByKind)
{
    const std::string path = dir.file("attributes.h5");
    // One element of each kind an array attribute turns into text, including an undefined one and
    // a fraction that has no exact decimal form.
    zure::Object array;
    array[size_t{0}] = zure::Object(1);
    array[size_t{1}] = zure::Object(true);
    array[size_t{2}] = zure::Object(2.5);
    array[size_t{3}] = zure::Object("x");
    array[size_t{4}] = zure::Object();
    array[size_t{5}] = zure::Object(1.0 / 3.0);
    zure::Object member;
    member["a"] = zure::Object(1);
    {
        ImpHDFStreaming file(path);
        // The value is 2^32 + 7, and the attribute is expected to hold its low 32 bits, 7.
        file.setAttribute("Int", zure::Object(int64_t{0x100000007}));
        file.setAttribute("Bool True", zure::Object(true));
        file.setAttribute("Bool False", zure::Object(false));
        file.setAttribute("Real", zure::Object(-0.125));
        file.setAttribute("Text", zure::Object("Hello"));
        file.setAttribute("Empty", zure::Object(""));
        file.setAttribute("Array", array);
        file.setAttribute("Undefined", zure::Object());
        file.setAttribute("Object", member);
        file.setFloatAttribute("Float", 1.5f);
        ImpHDFStreamingInstrument* slot = file.getInstrument(0x00010203);
        slot->setStringAttribute("Serial Number", "A1");
        slot->getChannel(0x00010203, "CH3")->setIntAttribute("Prescaler", 4);
        try {
            // Attributes are created and never overwritten: the second "Text" throws, and the
            // first must still read "Hello" afterwards.
            file.setAttribute("Text", zure::Object("again"));
            ADD_FAILURE() << "a second attribute of one name was created";
        } catch (const HalqDiskStreamException& e) {
            EXPECT_EQ(e.code, kFileWrite);
            EXPECT_FALSE(e.message.empty());
        }
        // The wrong kind of value must fail before the attribute is created; the check that
        // "NotArray" is absent relies on this.
        EXPECT_THROW(file.setArrayAttribute("NotArray", zure::Object(3)), zure::BadAccess);
    }
    std::map<std::string, AttributeValue> got;
    for (auto& [name, value] : ReadAttributes(path, "/")) got[name] = value;
    // The eight are Int, the two Bools, Real, Text, Empty, Array and Float; an undefined value or
    // a plain object writes nothing and raises no error. The size is checked before the lookups
    // below, as got[...] would insert an entry for a missing name.
    EXPECT_EQ(got.size(), 8u);
    EXPECT_EQ(got.count("Undefined"), 0u);
    EXPECT_EQ(got.count("Object"), 0u);
    EXPECT_EQ(got.count("NotArray"), 0u);
    EXPECT_EQ(got["Int"].typeClass, H5T_INTEGER);
    EXPECT_EQ(got["Int"].integer, 7);
    EXPECT_EQ(got["Bool True"].text, "True");
    EXPECT_EQ(got["Bool False"].text, "False");
    EXPECT_EQ(got["Real"].typeClass, H5T_FLOAT);
    // -0.125 and 1.5 are exact in binary, also as a float widened to double, so equality needs no
    // tolerance.
    EXPECT_EQ(got["Real"].real, -0.125);
    EXPECT_EQ(got["Float"].real, 1.5);
    EXPECT_EQ(got["Text"].text, "Hello");
    EXPECT_EQ(got["Empty"].typeClass, H5T_STRING);
    EXPECT_EQ(got["Empty"].text, "");
    // Booleans become words, the undefined element leaves nothing between its commas, and 1/3 is
    // cut to ten digits.
    EXPECT_EQ(got["Array"].text, "[1,True,2.5,x,,0.3333333333]");
    const auto slot = ReadAttributes(path, "/Slot 102");
    ASSERT_EQ(slot.size(), 1u);
    EXPECT_EQ(slot[0].second.text, "A1");
    const auto channel = ReadAttributes(path, "/Slot 102/CH3");
    ASSERT_EQ(channel.size(), 1u);
    EXPECT_EQ(channel[0].second.integer, 4);
}

} // namespace
