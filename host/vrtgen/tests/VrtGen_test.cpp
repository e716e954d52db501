/*
 * Checks the encoder against the tables of GoldenCases.h: sample words, whole packets, output
 * samples read back and stream identifiers. Each table test loops over its rows and names the
 * current one in a trace, so a failure points to its case. The byte order test stands apart and
 * uses literal words and bytes.
 */
#include "vrtgen/VrtBuilder.h"

#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vrtgen/GoldenCases.h"

namespace {

namespace golden = vrtgen::golden;

// N is deduced from the array, so the vector gets the table's exact length and a packet with a
// missing or extra word compares unequal.
template <std::size_t N>
std::vector<std::uint32_t> Words(const std::uint32_t (&table)[N]) {
    return std::vector<std::uint32_t>(std::begin(table), std::end(table));
}

TEST(VrtGenGoldenTest, SampleWordsMatchTheTable) {
    for (const golden::SampleCase& row : golden::kSampleCases) {
        SCOPED_TRACE(std::string(row.name));
        // float32 picks the encoding: IEEE bits, or 8.24 fixed point cast to unsigned so that both
        // sides compare as words.
        if (row.float32)
            EXPECT_EQ(vrtgen::floatWord(static_cast<float>(row.value)), row.word);
        else
            EXPECT_EQ(static_cast<std::uint32_t>(vrtgen::fixedSample(row.value)), row.word);
    }
}

TEST(VrtGenGoldenTest, PacketsMatchTheTable) {
    struct Row {
        const char* name;
        std::vector<std::uint32_t> built;
        std::vector<std::uint32_t> expected;
    };
    std::vector<Row> rows;

    {
        std::vector<std::uint32_t> w;
        vrtgen::Prefix p;
        // Type and packet class keep the Prefix defaults, IF data with 32-bit integer samples.
        p.streamId = golden::kTimedStreamId;
        p.count = golden::kTimedCount;
        p.time = vrtgen::Timestamp{golden::kTimedSeconds, golden::kTimedPicoseconds};
        vrtgen::PacketWriter writer(w, p);
        for (std::size_t i = 0; i < golden::kTimedPayloadWords; ++i)
            writer.word(static_cast<std::uint32_t>(vrtgen::fixedSample(golden::timedPayloadValue(i))));
        // finish has to run before w is copied into the row, as it writes the size, the T bit and
        // the trailer.
        EXPECT_EQ(writer.finish(vrtgen::trailerWord(0)), golden::kTimedWords);
        rows.push_back({"timed IF data with trailer", w, golden::timedDataPacket()});
    }
    {
        std::vector<std::uint32_t> w;
        vrtgen::Prefix p;
        p.streamId = golden::kContextStreamId;
        vrtgen::IfContext fields;
        // Only these two fields are set, so the CIF is bits 24 and 18, 0x01040000, and the packet
        // has 4 + 1 + 2 = 7 words.
        fields.referenceLevel = golden::kContextReferenceLevel;
        fields.temperature = golden::kContextTemperature;
        vrtgen::appendIfContext(w, p, fields);
        rows.push_back({"IF context: reference level and temperature", w, Words(golden::kContextPacket)});
    }
    {
        std::vector<std::uint32_t> w;
        vrtgen::Prefix p;
        p.streamId = golden::kTachStreamId;
        // One edge without a timestamp makes six words: four of prefix, then count and time.
        vrtgen::appendTach(w, p, {{golden::kTachCount, golden::kTachNanoseconds}});
        rows.push_back({"tach edge", w, Words(golden::kTachPacket)});
    }

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.built, row.expected);
    }
}

TEST(VrtGenGoldenTest, OutputSampleWordsReadBack) {
    for (const golden::OutputCase& row : golden::kOutputCases) {
        SCOPED_TRACE(testing::Message() << "value " << row.value << " word 0x" << std::hex << row.word);
        EXPECT_DOUBLE_EQ(vrtgen::outputSample(row.word), row.readBack);
    }
    // The sign comes from bit 23 alone: a word whose upper byte was not extended still reads negative.
    EXPECT_DOUBLE_EQ(vrtgen::outputSample(0x00C00000u), -0.5);
    // The low 24 bits are 0x800000, the most negative sample: -8388608 / 2^23 = -1.0.
    EXPECT_DOUBLE_EQ(vrtgen::outputSample(0xFF800000u), -1.0);
}

TEST(VrtGenGoldenTest, StreamIdsMatchTheTable) {
    for (const golden::NameCase& row : golden::kNameCases) {
        SCOPED_TRACE(std::string(row.name));
        // dioStreamId takes no sub-index, so a DIO row's subIndex plays no part. Chassis 1, slot
        // 2, channel 3 gives 0x80010203 as DIO and 0x00010203 otherwise with sub-index 0.
        std::uint32_t id = row.dio ? vrtgen::dioStreamId(row.chassis, row.slot, row.channel)
                                   : vrtgen::streamId(row.chassis, row.slot, row.channel, row.subIndex);
        EXPECT_EQ(id, row.id);
    }
}

TEST(VrtGenTest, BigEndianBytesPutTheHighByteFirst) {
    // The first word has four different bytes, so any swap within it would show.
    const std::uint32_t words[] = {0x1C630064u, 0x000000FFu};
    std::vector<std::uint8_t> bytes = {0xAA};  // appended after what is there
    vrtgen::appendBigEndian(bytes, words, 2);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0xAA, 0x1C, 0x63, 0x00, 0x64, 0x00, 0x00, 0x00, 0xFF}));
}

}  // namespace
