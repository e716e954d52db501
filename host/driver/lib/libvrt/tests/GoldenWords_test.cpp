// The golden word tables of the test-support encoder, read by the driver: its sample conversion,
// timestamps, payload bounds, context fields, tach decoding and stream names must give the values
// the tables hold (the output coding's rows are read beside the output packets, in the pipeline's
// tests).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libvrt/PacketDecoder.h"
#include "libvrt/PacketDescriptor.h"
#include "libvrt/StreamId.h"
#include "libvrt/VrtPacket.h"
#include "vrtgen/GoldenCases.h"

namespace {

namespace golden = vrtgen::golden;

// A descriptor over the packet's wire (big-endian) words; the words live as long as the test program.
PacketDescriptorPtr Descriptor(const std::uint32_t* host, std::size_t count) {
    // A deque leaves its elements in place when it grows at the end, and being static it outlives
    // the descriptors, so the word pointers given out by earlier calls stay good.
    static std::deque<std::vector<std::uint32_t>> keep;
    std::vector<std::uint32_t>& wire = keep.emplace_back(count);
    // Swapping bytes is its own inverse, so the function that reads wire words also makes them
    // from the table's host-order words.
    for (std::size_t i = 0; i < count; ++i) wire[i] = WordFromBigEndian(host[i]);
    return PacketDescriptorPtr(new PacketDescriptor(wire.data(), wire.size()));
}
template <std::size_t N>
PacketDescriptorPtr Descriptor(const std::uint32_t (&host)[N]) {
    // N comes from the array's type, so a table cannot be passed with a wrong word count.
    return Descriptor(host, N);
}

TEST(GoldenWordsTest, SampleWordsConvertToTheirValues) {
    for (const golden::SampleCase& row : golden::kSampleCases) {
        SCOPED_TRACE(std::string(row.name));
        const std::uint32_t wire = WordFromBigEndian(row.word);
        // The second slot is a guard: a conversion that writes one sample too many changes the
        // 7.0.
        double out[2] = {0.0, 7.0};
        // Only the integer path takes a scale. A float32 word already holds its value, so its row
        // is compared unscaled.
        double* end = row.float32 ? ConvertFloat32Samples(out, &wire, &wire + 1)
                                  : ConvertInt32Samples(out, &wire, &wire + 1, VRT_INT32_SCALE);
        EXPECT_EQ(end, out + 1);
        EXPECT_DOUBLE_EQ(out[0], row.value);
        EXPECT_EQ(out[1], 7.0) << "nothing written past the sample";
    }
}

TEST(GoldenWordsTest, TimedDataPacketGivesItsTimeAndPayload) {
    const std::vector<std::uint32_t> words = golden::timedDataPacket();
    ASSERT_EQ(words.size(), golden::kTimedWords);
    VRTDataPacketPtr packet(new VRTDataPacket(Descriptor(words.data(), words.size()), golden::kTimedCount, false));

    EXPECT_EQ(packet->getStreamId(), golden::kTimedStreamId);
    EXPECT_EQ(packet->getPacketCount(), golden::kTimedCount);
    EXPECT_EQ(packet->getPacketSize(), golden::kTimedWords);
    // One word of whole seconds (TSI) plus two of picoseconds (TSF) make the 3.
    EXPECT_EQ(packet->timestamp_words(), 3u);
    // The payload is what the packet size leaves after the prefix and the one trailer word.
    EXPECT_EQ(packet->payload_length(), golden::kTimedPayloadWords);
    EXPECT_EQ(packet->trailer, golden::kTimedTrailer);
    EXPECT_EQ(packet->integerSeconds, golden::kTimedSeconds);
    EXPECT_DOUBLE_EQ(packet->fractionalSeconds, golden::kTimedFraction);

    // Starting values no timestamp gives, so a slot left unfilled shows up in the comparisons
    // below.
    double seconds = -1.0, fraction = -1.0;
    EXPECT_EQ(DecodeTimestamp(*packet, seconds, fraction), 3u);
    EXPECT_DOUBLE_EQ(seconds, golden::kTimedSeconds);
    EXPECT_DOUBLE_EQ(fraction, golden::kTimedFraction);

    // One slot more than the payload: the trailer must not be read as a sample.
    std::vector<double> samples(golden::kTimedPayloadWords + 1, -9.0);
    double* end = DecodePacket(samples.data(), samples.size(), *packet, VRT_INT32_SCALE);
    // The end pointer shows how many samples were written. With a wrong count the comparisons
    // below would mean nothing, hence the ASSERT.
    ASSERT_EQ(end, samples.data() + golden::kTimedPayloadWords);
    for (std::size_t i = 0; i < golden::kTimedPayloadWords; ++i) {
        SCOPED_TRACE(testing::Message() << "sample " << i);
        ASSERT_DOUBLE_EQ(samples[i], golden::timedPayloadValue(i));
    }
    EXPECT_EQ(samples.back(), -9.0);
}

TEST(GoldenWordsTest, IfContextGivesReferenceLevelAndTemperature) {
    VRTContextPacketPtr context(new VRTContextPacket(Descriptor(golden::kContextPacket), 0));
    EXPECT_EQ(context->getStreamId(), golden::kContextStreamId);
    // The context indicator is the first word after the prefix, here behind four prefix words.
    EXPECT_EQ(context->cif, golden::kContextPacket[4]);
    EXPECT_DOUBLE_EQ(context->referenceLevel, golden::kContextReferenceLevel);
    EXPECT_DOUBLE_EQ(context->temperature, golden::kContextTemperature);
    // The flag stays clear only when each set indicator bit was decoded and no words were left
    // over after the fields.
    EXPECT_FALSE(context->hasDecodeProblem());
}

TEST(GoldenWordsTest, TachEdgeGivesCountAndTime) {
    VRTDataPacketPtr packet(new VRTDataPacket(Descriptor(golden::kTachPacket), 0, false));
    std::vector<double> counts, times;
    // The return value counts the edges appended to both vectors; one edge takes two payload
    // words, its count and its time.
    EXPECT_EQ(DecodeTachPacket(counts, times, *packet), 1u);
    ASSERT_EQ(counts.size(), 1u);
    ASSERT_EQ(times.size(), 1u);
    EXPECT_EQ(counts[0], golden::kTachCount);
    EXPECT_DOUBLE_EQ(times[0], golden::kTachSeconds);
}

TEST(GoldenWordsTest, StreamIdsGiveTheirNames) {
    for (const golden::NameCase& row : golden::kNameCases) {
        SCOPED_TRACE(std::string(row.name));
        // Channels, multifunction streams and trigger sources are named by separate functions, so
        // a kind added to the table needs its own case here for its rows to be checked.
        switch (row.kind) {
        case golden::NameKind::Channel:
            EXPECT_EQ(StreamIdToChannelName(row.id, true), row.name);
            break;
        case golden::NameKind::Multifunction:
            EXPECT_EQ(StreamIdToMultifunctionName(row.id, true), row.name);
            break;
        case golden::NameKind::TriggerSource:
            EXPECT_EQ(StreamIdToTriggerSourceName(row.id), row.name);
            break;
        }
    }
}

}  // namespace
