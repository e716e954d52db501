/*
 * End-to-end tests of a simulated card's data port, driven from three sides: settings written
 * directly into the simulator or over HTTP, records requested from the simulator, and a TCP client
 * that reads what arrives on the wire. Two builder tests come first and check the packet encoder
 * without a network. The fixture tests then connect, take the banner where one is due, trigger
 * records and compare packet order, counts, timestamps and samples with values computed from the
 * same signal functions the simulator offers. The order matters: a connection must be registered
 * at the port before records are requested, and faults that touch the banner must be added before
 * connecting. Context packets go through readContext, which turns them into a map from indicator
 * bit to words.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "sim/Simulator.h"
#include "sim/tests/DataPortClient.h"
#include "testsupport/RawHttpClient.h"
#include "testsupport/SimFixture.h"

using halqsim::DataPortFault;
using halqsim::DataPortFaultKind;
using halqsim::RecordShape;
using halqtest::RawHttpClient;
using halqtest::SimFixture;
using halqsimtest::DataClient;
using halqsimtest::Packet;
using namespace std::chrono_literals;

namespace {

// Default stream ids of the simulator's standard layout (card slot1_1 digitizer, slot2_1 mfunc).
constexpr std::uint32_t kCh1 = 0x10101;
constexpr std::uint32_t kDigitizerMeasurement = 0x10140;
constexpr std::uint32_t kDio1 = 0x80020101;
constexpr std::uint32_t kMultiFunctionMeasurement = 0x20100;  // stream number 0
constexpr std::uint32_t kTach1 = 0x2010B;  // stream number 11: one edge per record
constexpr std::uint32_t kTach2 = 0x2010C;  // 12: two edges per record


// Context fields by CIF bit, read in bit order from 30 down; lengths as the card lays them out.
// Returns false when a set bit has no known length or the words do not match the fields.
bool readContext(const Packet& p, std::map<int, std::vector<std::uint32_t>>& fields) {
    // The body starts after the prefix, so word 0 is the indicator word and the fields begin at
    // index 1. The map is only added to, so a caller that reuses it for a second packet has to
    // clear it first or it will see fields of the earlier one.
    std::vector<std::uint32_t> body = p.body();
    if (body.empty()) return false;
    const std::uint32_t cif = body[0];
    std::size_t at = 1;
    // The fields lie in the order of their bits, highest first, and carry no tags. One wrong
    // length would therefore shift each field after it, which is why an unknown bit ends the
    // reading instead of being skipped.
    for (int bit = 30; bit >= 0; --bit) {
        if (!((cif >> bit) & 1)) continue;
        std::size_t n = 0;
        if (p.type() == 4) {
            // Lengths in words of the six IF context fields. The golden context below has the
            // indicator word 0x21650000, bits 29, 24, 22, 21, 18 and 16, so 2+1+1+2+1+1 = 8 words;
            // with the indicator word and the 7 prefix words that makes its size of 16.
            static const std::map<int, std::size_t> lengths = {{29, 2}, {24, 1}, {22, 1}, {21, 2}, {18, 1}, {16, 1}};
            if (!lengths.count(bit)) return false;
            n = lengths.at(bit);
        } else if (p.packetClass() == 3) {
            // The units field has a variable length: the low byte of its first word counts the
            // values that follow. 0x00030002 means two values, so the field is 3 words long. The
            // test of at keeps body[at] inside the body; when it fails, the chain falls through to
            // the refusal.
            if (bit == 27 && at < body.size()) n = 1 + (body[at] & 0xFF);
            else if (bit == 30 || bit == 29 || bit == 28 || bit == 24) n = 1;
            else if (bit == 25) n = 3;
            else return false;
        } else if (p.packetClass() == 11) {
            if (bit == 30) n = 1;
            else if (bit == 29) n = 2;
            else return false;
        } else if (p.packetClass() == 12) {
            // Bits 28 and 27 are lists: a count, then two words per entry, so one entry takes 1 +
            // 2 * 1 = 3 words. As above, a list bit without a word left for its count ends in the
            // refusal.
            if (bit == 30) n = 2;
            else if (bit == 29 || bit == 26) n = 1;
            else if ((bit == 28 || bit == 27) && at < body.size()) n = 1 + 2 * body[at];
            else return false;
        } else {
            return false;
        }
        // A field that runs past the end of the body is refused before it is copied, so a packet
        // cut short cannot make the copy read beyond the vector.
        if (at + n > body.size()) return false;
        fields[bit].assign(body.begin() + static_cast<std::ptrdiff_t>(at), body.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    }
    // Words left over are an error too. A body of the single word 0 passes with no fields, which
    // is how the contexts without content look.
    return at == body.size();
}

// Joins two words, high word first, into a fixed-point number with 20 fraction bits. The words
// 0x0000000C and 0x80000000 give 53687091200, and divided by 1048576 that is 51200.0. The caller
// must pass at least two words; the value is taken as unsigned.
double fixed20(const std::vector<std::uint32_t>& words) {
    return static_cast<double>((std::uint64_t(words[0]) << 32) | words[1]) / 1048576.0;
}

// Copies the bits instead of converting the number, so 0x44BB8000 becomes 1500.0. Reading the word
// through a float pointer would break the aliasing rules.
float asFloat(std::uint32_t word) {
    float f;
    std::memcpy(&f, &word, sizeof f);
    return f;
}


// Golden words of the simulator's encoder, worked out by hand from the field layouts.
TEST(VrtBuilderTest, PacketsMatchTheirGoldenWords) {
    namespace vrt = halqsim::vrt;
    // Each row keeps a copy of the words built and the words expected, so the comparison can run
    // once at the end and a mismatch in one packet does not hide the others.
    struct Row {
        const char* name;
        std::vector<std::uint32_t> words;
        std::vector<std::uint32_t> expected;
    };
    std::vector<Row> rows;

    // One buffer serves all packets. The append functions add to its end, so it is cleared before
    // each new packet; without that, the next row would start with the words of the one before.
    std::vector<std::uint32_t> w;
    vrt::Prefix timed;
    timed.streamId = 0x10101;
    timed.count = 3;
    // 500000000000 picoseconds is half a second and needs more than 32 bits, so it shows the order
    // of the two fraction words: 0x74 goes first, then 0x6A528800.
    timed.time = vrt::Timestamp{0x5F000000, 500000000000ull};
    vrt::IfContext fields;
    fields.bandwidth = 20000.0;
    fields.referenceLevel = 10.0;
    fields.overRangeCount = 7;
    fields.sampleRate = 51200.0;
    fields.temperature = 25.0;
    fields.stateEvent = 0x40040008;
    // The return value is the packet's length in words, the same 16 that stands in the low half of
    // the header, 0x48630010. The 6 in that header holds both timestamp codes (1 and 2), the 3
    // after it is the packet count.
    EXPECT_EQ(vrt::appendIfContext(w, timed, fields), 16u);
    rows.push_back({"IF context, timestamped", w,
                    {0x48630010, 0x00010101, 0x000012C5, 0x00010002, 0x5F000000, 0x00000074, 0x6A528800, 0x21650000,
                     0x00000004, 0xE2000000, 0x00000280, 0x00000007, 0x0000000C, 0x80000000, 0x00000320, 0x40040008}});

    w.clear();
    vrt::Prefix trigger;
    trigger.streamId = 0x10140;
    trigger.informationClass = vrt::kInformationClassTrigger;
    // Sets every optional part, so the indicator word 0x7C000000 has bits 30 to 26. The prefix has
    // no time, so the packet has no timestamp words and its body starts at word 4. The trigger
    // time here is in seconds and nanoseconds: 250000000 is 0x0EE6B280.
    vrt::MultifunctionInfo mf;
    mf.triggerTime = std::make_pair(7u, 250000000u);
    mf.triggerSource = 0x10100;
    mf.rpm = std::vector<std::pair<std::uint32_t, float>>{{0x20121u, 1500.0f}};
    mf.dio = std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x80020101u, 1u}};
    mf.repeatCount = 2;
    vrt::appendMultifunctionInfo(w, trigger, mf);
    rows.push_back({"multifunction trigger context", w,
                    {0x5800000F, 0x00010140, 0x000012C5, 0x0008000C, 0x7C000000, 7, 0x0EE6B280, 0x00010100, 1, 0x00020121,
                     0x44BB8000, 1, 0x80020101, 1, 2}});

    w.clear();
    vrt::Prefix tach;
    tach.streamId = 0x20122;
    // 15 is the largest value of the 4-bit count field and must come out as 0x0F in the header
    // without spilling into the timestamp codes beside it.
    tach.count = 15;
    vrt::appendTach(w, tach, {{3, 0}, {4, 10000000}});
    rows.push_back({"tach", w, {0x380F0008, 0x00020122, 0x000012C5, 0x0001000A, 3, 0, 4, 0x00989680}});

    w.clear();
    // The trigger time takes three words here, the seconds and then a 64-bit picosecond value: {9,
    // 1} becomes 9, 0, 1. In the multifunction context above, the same idea takes two words with
    // nanoseconds.
    vrt::MeasurementInfo info;
    info.measurementWord = 0x00050021;
    info.weighting = 1;
    info.units = vrt::EngineeringUnits{3, {0x01000000, 0x00800000}};
    info.triggerTime = vrt::Timestamp{9, 1};
    info.referenceJunction = 1500.0f;
    vrt::Prefix ext;
    ext.streamId = 0x10102;
    vrt::appendMeasurementInfo(w, ext, info);
    rows.push_back({"extended measurement context", w,
                    {0x5800000E, 0x00010102, 0x000012C5, 0x00010003, 0x5B000000, 0x00050021, 1, 0x00030002, 0x01000000,
                     0x00800000, 9, 0, 1, 0x44BB8000}});

    w.clear();
    vrt::Prefix data;
    data.streamId = 0x10101;
    data.count = 1;
    {
        // The writer appends to the shared buffer, and finish completes the packet with its
        // trailer. The size 7 covers 4 prefix words, 2 samples and the trailer, and the header's
        // 0x1C holds type 1 with the class id and trailer bits set.
        vrt::PacketWriter writer(w, data);
        writer.word(static_cast<std::uint32_t>(vrt::fixedSample(0.5)));
        writer.word(static_cast<std::uint32_t>(vrt::fixedSample(-1.0)));
        writer.finish(vrt::trailerWord(2));
    }
    rows.push_back({"IF data with trailer", w, {0x1C010007, 0x00010101, 0x000012C5, 0x00010001, 0x00800000, 0xFF000000, 0x40040082}});

    for (std::size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(testing::Message() << "row " << r << ": " << rows[r].name);
        EXPECT_EQ(rows[r].words, rows[r].expected);
    }
}

TEST(VrtBuilderTest, FixedSamplesSaturateAndOversizePacketsAreRefused) {
    // A sample is scaled by 2^24, so 0.5 becomes 0x00800000 and the smallest step is 1/16777216.
    // In 32 bits that leaves a range of just under 128 either way; 200.0 would need 3355443200, so
    // it stops at the largest positive value instead of wrapping to a negative one.
    struct Row {
        double value;
        std::int32_t word;
    } rows[] = {{0.5, 0x00800000}, {-1.0, -0x01000000}, {1.0 / 16777216, 1}, {200.0, 0x7FFFFFFF}, {-200.0, INT32_MIN}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "value " << row.value);
        EXPECT_EQ(halqsim::vrt::fixedSample(row.value), row.word);
    }
    // The buffer already holds a word when the writer starts, so the check at the end can tell
    // apart taking back the packet and emptying the whole buffer.
    std::vector<std::uint32_t> w = {42};
    halqsim::vrt::PacketWriter writer(w, halqsim::vrt::Prefix{});
    // The body alone already uses up the limit, so together with the prefix the packet is too long
    // and finish has to throw.
    writer.grow(halqsim::vrt::kMaxPacketWords);
    EXPECT_THROW(writer.finish(), std::length_error);
    EXPECT_EQ(w, std::vector<std::uint32_t>{42}) << "the refused packet is taken back";
}

class DataPortTest : public ::testing::Test {
protected:
    // Declared before http, whose initializer asks it for the host. Members are destroyed in
    // reverse order, so the HTTP client goes away before the simulator. GoogleTest builds a new
    // fixture for each test, so settings and faults do not carry over between tests.
    SimFixture sim{SimFixture::Layout::DigitizerAndMultiFunction};
    RawHttpClient http{sim.host()};

    std::uint16_t port(const std::string& card = "slot1_1") { return sim->dataPortNumber(0, card); }

    // Connects, checks the banner and waits until the port has the connection.
    std::unique_ptr<DataClient> open(const std::string& card = "slot1_1") {
        // The count is read before connecting, as the port may accept at once. A TCP connect can
        // succeed while the connection still waits in the listen queue, so without the wait for
        // before + 1 a test could ask for records while the port has no client yet.
        int before = sim->dataPort(0, card).connections();
        auto client = std::make_unique<DataClient>(port(card));
        EXPECT_TRUE(client->connected());
        EXPECT_TRUE(sim->dataPort(0, card).waitConnections(before + 1, 500ms));
        return client;
    }

    // Only CH1 enabled on the digitizer, so that one record is three packets.
    void onlyChannel1() {
        for (const char* ch : {"CH2", "CH3", "CH4"})
            sim->setValue(0, "slot1_1", std::string("digitizer_1_3/channels/") + ch + "/enabled", zure::Object(false));
    }
};

// The port entry can be read but not written, and the device path entry does not exist until it is
// set. Setting it for one card must leave the other card's entry missing, which the second 404
// checks.
TEST_F(DataPortTest, CardPublishesItsPortAndADevicePathOnlyWhenSet) {
    zure::Object got = RawHttpClient::decode(http.get("/card/slot1_1/common/stream/port").body);
    EXPECT_EQ(got, zure::Object(static_cast<long long>(port())));
    EXPECT_NE(port("slot1_1"), port("slot2_1"));
    EXPECT_EQ(http.get("/card/slot1_1/common/stream/pxifile").status, 404);
    EXPECT_EQ(http.putValue("/card/slot1_1/common/stream/port", zure::Object(1)).status, 405);

    sim->setDevicePath(0, "slot1_1", std::string("/dev/halq0"));
    EXPECT_EQ(RawHttpClient::decode(http.get("/card/slot1_1/common/stream/pxifile").body), zure::Object("/dev/halq0"));
    EXPECT_EQ(http.get("/card/slot2_1/common/stream/pxifile").status, 404);
    // The controller entry is no card and has no data port.
    EXPECT_THROW(SimFixture(SimFixture::withControllers(SimFixture::Layout::OneDigitizer))->dataPort(0, halqsim::kControllerEntry),
                 std::out_of_range);
}

TEST_F(DataPortTest, SendsOnlyFlushedRecordsAndOnlyWhileEnabled) {
    // With one stream of three packets, the packet numbers below translate directly into records:
    // packets 0 to 2 are the first and 3 to 5 the second.
    onlyChannel1();
    sim->setRecordShape(0, "slot1_1", RecordShape{.interval = 2ms});
    auto client = open();
    ASSERT_TRUE(client->readBanner());

    const std::string card = "/card/slot1_1/";
    // The rest of the test relies on 0 not ending the measurement after some number of records: it
    // has to go on filling the FIFO until the abort.
    ASSERT_EQ(http.putValue(card + "digitizer_1_3/measurement/num_records_per_trigger", zure::Object(0)).status, 200);
    ASSERT_EQ(http.putValue(card + "common/stream/enable", zure::Object(true)).status, 200);
    ASSERT_EQ(http.putValue(card + "digitizer_1_3/measurement/initiate", zure::Object(true)).status, 200);
    EXPECT_TRUE(sim->dataPort(0, "slot1_1").measuring());
    // Polls for at most about 400 ms, plenty for three records at 2 ms each, and leaves early once
    // they are there. The assertion after it catches the case where the loop ran out.
    for (int i = 0; i < 200 && sim->fifoRecords(0, "slot1_1") < 3; ++i) std::this_thread::sleep_for(2ms);
    ASSERT_GE(sim->fifoRecords(0, "slot1_1"), 3u);
    EXPECT_EQ(client->readSome(40ms), "") << "a measuring card keeps its records in the FIFO until a flush";

    // Streaming is switched off before the flush, so that the request meets a closed gate. The two
    // records must stay pending and go out when streaming is enabled again, without a second
    // flush.
    ASSERT_EQ(http.putValue(card + "common/stream/enable", zure::Object(false)).status, 200);
    ASSERT_EQ(http.putValue(card + "digitizer_1_3/measurement/flush_records", zure::Object(2)).status, 200);
    EXPECT_EQ(client->readSome(60ms), "") << "streams are not enabled";
    EXPECT_EQ(sim->dataPort(0, "slot1_1").pendingFlushRecords(), 2u) << "kept queued, not dropped";

    ASSERT_EQ(http.putValue(card + "common/stream/enable", zure::Object(true)).status, 200);
    // Two records of three packets. Numbers 2 and 5 are their data packets, and the count 1 on the
    // latter shows that it is the second data packet of this connection.
    std::vector<Packet> packets = client->readPackets(6);
    ASSERT_EQ(packets.size(), 6u);
    EXPECT_EQ(packets[2].type(), 1u);
    EXPECT_EQ(packets[5].type(), 1u);
    EXPECT_EQ(packets[5].count(), 1u);
    EXPECT_EQ(client->readSome(40ms), "") << "two records flushed, two sent";
    EXPECT_EQ(sim->dataPort(0, "slot1_1").pendingFlushRecords(), 0u);

    ASSERT_EQ(http.putValue(card + "digitizer_1_3/measurement/abort", zure::Object(true)).status, 200);
    EXPECT_FALSE(sim->dataPort(0, "slot1_1").measuring());
    // Taken after the abort and compared 10 ms later. At one record per 2 ms a measurement still
    // running would have added about five records by then.
    const std::uint64_t held = sim->fifoRecords(0, "slot1_1");
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(sim->fifoRecords(0, "slot1_1"), held) << "no new records after the abort";
    const std::uint64_t sent = sim->dataPort(0, "slot1_1").recordsSent();
    EXPECT_EQ(client->readSome(40ms), "");
    EXPECT_EQ(sim->dataPort(0, "slot1_1").recordsSent(), sent);
}

TEST_F(DataPortTest, RecordCarriesContextsThenDataWithTimestampsCountsAndSignal) {
    // Leaves CH1, CH2 and CH4. With the new id 0x10105 on CH2 the expected order is 0x10101,
    // 0x10105, 0x10104, so the test can tell channel order from sorting by stream id.
    sim->setValue(0, "slot1_1", "digitizer_1_3/channels/CH3/enabled", zure::Object(false));
    // The driver writes the stream ids; the packets carry what was written.
    ASSERT_EQ(http.putValue("/card/slot1_1/digitizer_1_3/channels/CH2/stream_id", zure::Object(0x10105)).status, 200);
    auto client = open();
    ASSERT_TRUE(client->readBanner());
    ASSERT_TRUE(sim->sendRecords(0, "slot1_1", 2));
    // Two records of three streams with three packets each: IF context, measurement context, data.
    std::vector<Packet> packets = client->readPackets(18);
    ASSERT_EQ(packets.size(), 18u);

    const halqsim::RecordTiming timing = sim->dataPort(0, "slot1_1").timing();
    EXPECT_EQ(timing.sampleRate, 51200.0);
    EXPECT_EQ(timing.recordSize, 1024u);
    const std::uint32_t ids[] = {kCh1, 0x10105, 0x10104};
    for (std::size_t i = 0; i < packets.size(); ++i) {
        const Packet& p = packets[i];
        // Packets are grouped by record, then stream, then role. Packet 13 is in record 13 / 9 =
        // 1, stream (13 % 9) / 3 = 1 and role 13 % 3 = 1, the measurement context of CH2 in the
        // second record.
        const std::size_t record = i / 9, stream = (i % 9) / 3, role = i % 3;
        SCOPED_TRACE(testing::Message() << "packet " << i << ": record " << record << ", stream " << stream);
        EXPECT_EQ(p.streamId(), ids[stream]);
        EXPECT_TRUE(p.classId());
        EXPECT_EQ(p.oui(), halqsim::vrt::kOui);
        EXPECT_EQ(p.tsi(), 1u);
        EXPECT_EQ(p.tsf(), 2u);
        EXPECT_EQ(p.size(), p.w.size());
        EXPECT_EQ(p.count(), record) << "counts run per stream and packet type";
        EXPECT_LT(p.picoseconds(), 1000000000000ull);
        EXPECT_EQ(p.ns(), packets[0].ns() + static_cast<std::int64_t>(record) * 20000000) << "1024 samples at 51200 Hz";

        std::map<int, std::vector<std::uint32_t>> fields;
        if (role == 0) {
            EXPECT_EQ(p.type(), 4u);
            EXPECT_EQ(p.packetClass(), 2u);
            ASSERT_TRUE(readContext(p, fields));
            // readContext accepts six different bits in an IF context, so six fields mean that all
            // of them are present. The lookups below depend on it: operator[] on a missing bit
            // would insert an empty vector, and reading its first word would be out of bounds.
            ASSERT_EQ(fields.size(), 6u);
            EXPECT_DOUBLE_EQ(fixed20(fields[21]), 51200.0);
            EXPECT_DOUBLE_EQ(fixed20(fields[29]), 20000.0);
            EXPECT_EQ(fields[24][0] & 0xFFFF, 640u) << "reference level 10.0 x 64";
            EXPECT_EQ(fields[18][0] & 0xFFFF, 1328u) << "temperature 41.5 x 32";
            EXPECT_EQ(fields[16][0] & 0xC, 0u) << "no trigger-dropped or FIFO-overflow bit";
        } else if (role == 1) {
            EXPECT_EQ(p.type(), 5u);
            EXPECT_EQ(p.packetClass(), 3u);
            ASSERT_TRUE(readContext(p, fields));
            EXPECT_EQ(fields[27], (std::vector<std::uint32_t>{0x00010000})) << "units kind 1 without values: unit scale";
            ASSERT_EQ(fields[25].size(), 3u);
            // Compared with the first packet for both records: the trigger time stays at the start
            // of the measurement, while the packet's own timestamp moves on by 20 ms.
            EXPECT_EQ(fields[25][0], packets[0].seconds()) << "trigger time is the measurement's first sample";
            EXPECT_EQ(asFloat(fields[24][0]), 25.0f);
        } else {
            EXPECT_EQ(p.type(), 1u);
            EXPECT_EQ(p.packetClass(), 1u);
            ASSERT_TRUE(p.trailerBit());
            // The 8 extra words are the 7 prefix words (header, stream id, two class words, three
            // timestamp words) and the trailer.
            EXPECT_EQ(p.size(), 1024u + 8);
            EXPECT_EQ(p.trailer() & 0xFF, 0x80u | 2) << "trailer counts the two contexts";
            std::vector<std::uint32_t> samples = p.body();
            ASSERT_EQ(samples.size(), 1024u);
            halqsim::AnalogSignal signal = halqsim::analogSignal(ids[stream], timing.sampleRate);
            // The signal depends on the low byte of the stream id, so each stream is recognizable:
            // 0x10101 gives amplitude 0.5 at 1000 Hz, and 0x10105 gives 2.5 at 5000 Hz. Samples
            // sent under the wrong id would fail the comparison.
            EXPECT_EQ(signal.amplitude, 0.5 * (ids[stream] & 0xFF));
            EXPECT_EQ(signal.frequency, 1000.0 * (ids[stream] & 0xFF));
            double peak = 0;
            for (std::size_t n = 0; n < samples.size(); ++n) {
                double v = static_cast<std::int32_t>(samples[n]) / 16777216.0;
                peak = std::max(peak, std::fabs(v));
                // The sample number runs on across records, so record 1 starts at sample 1024 and
                // not at the start of the signal. The tolerance of 1e-7 is a little more than one
                // step of the fixed format, about 6e-8.
                ASSERT_NEAR(v, signal.value(record * 1024 + n), 1e-7) << "sample " << n;
            }
            // The samples need not hit the crest of the wave exactly, hence the 5 percent.
            EXPECT_NEAR(peak, signal.amplitude, signal.amplitude * 0.05);
        }
    }
    EXPECT_TRUE(sim->dataPort(0, "slot1_1").waitRecordsSent(2, 500ms));
}

// A measurement's records are alike but for what the record number decides: each carries its own
// counts (wrapping after 16), timestamp and samples, also where a record is not a whole number
// of the signal's periods, and the temperature the card reads when the record leaves.
TEST_F(DataPortTest, AMeasurementsRecordsEachCarryTheirOwnCountsTimesSamplesAndTemperature) {
    // CH4 runs at 4000 Hz, 12.8 samples per cycle, so its samples repeat after 5 cycles or 64
    // samples; CH1 at 1000 Hz repeats after 256. A record of 1024 samples is a multiple of both,
    // one of 1000 is of neither, so there each record starts at another point of the pattern.
    constexpr std::uint32_t kCh4 = 0x10104;  // a period of 64 samples at 51200 Hz, CH1's is 256
    // More than 16, so the 4-bit packet count wraps within the measurement: record 17 must carry
    // the count 1.
    constexpr std::size_t kRecords = 20;
    struct Row {
        const char* name;
        long long recordSize;
        bool floats;
        long long dataFormat;  // 1100: raw converter counts
    } rows[] = {
        {"whole periods", 1024, false, 0},
        {"a record off the periods", 1000, false, 0},
        {"float samples off the periods", 1000, true, 0},
        {"raw counts off the periods", 1000, false, 1100},
    };
    for (const char* ch : {"CH2", "CH3"})
        sim->setValue(0, "slot1_1", std::string("digitizer_1_3/channels/") + ch + "/enabled", zure::Object(false));
    for (std::size_t r = 0; r < std::size(rows); ++r) {
        const Row& row = rows[r];
        SCOPED_TRACE(testing::Message() << "row " << r << ": " << row.name);
        // The rows share one simulator and each ends with the temperature at 30.0, so it is put
        // back before the next measurement. The new connection in each row restarts the packet
        // counts.
        sim->setValue(0, "slot1_1", "common/temperature", zure::Object(41.5));
        sim->setValue(0, "slot1_1", "digitizer_1_3/measurement/data_format", zure::Object(row.dataFormat));
        // Limits the measurement to 20 records, so the FIFO comes to rest at exactly that number
        // and the two flushes below empty it.
        sim->setValue(0, "slot1_1", "digitizer_1_3/measurement/num_records_per_trigger",
                      zure::Object(static_cast<long long>(kRecords)));
        for (const char* ch : {"CH1", "CH4"})
            sim->setValue(0, "slot1_1", std::string("digitizer_1_3/channels/") + ch + "/sampling/record_size",
                          zure::Object(row.recordSize));
        sim->setRecordShape(0, "slot1_1", RecordShape{.floatSamples = row.floats, .interval = 1ms});
        auto client = open();
        ASSERT_TRUE(client->readBanner());
        sim->setValue(0, "slot1_1", "common/stream/enable", zure::Object(true));
        sim->dataPort(0, "slot1_1").initiate();
        for (int i = 0; i < 500 && sim->fifoRecords(0, "slot1_1") < kRecords; ++i) std::this_thread::sleep_for(2ms);
        ASSERT_EQ(sim->fifoRecords(0, "slot1_1"), kRecords);

        // Half the records, then the rest once the card has warmed up.
        std::vector<Packet> packets;
        // All records are already in the FIFO when the temperature changes to 30.0, so a changed
        // value in the second half shows that it is read at sending and not at measuring. Reading
        // the first 60 packets before going round again makes sure that the first half left under
        // the old value.
        for (const double temperature : {41.5, 30.0}) {
            sim->setValue(0, "slot1_1", "common/temperature", zure::Object(temperature));
            ASSERT_EQ(sim->measurement(0, "slot1_1").flush(kRecords / 2), kRecords / 2);
            std::vector<Packet> half = client->readPackets(kRecords / 2 * 6);
            ASSERT_EQ(half.size(), kRecords / 2 * 6);
            packets.insert(packets.end(), half.begin(), half.end());
        }
        EXPECT_EQ(client->readSome(20ms), "") << "nothing after the records";

        const halqsim::RecordTiming timing = sim->dataPort(0, "slot1_1").timing();
        // 1000 samples at 51200 Hz last 19531250 ns, a whole number, so multiplying it by the
        // record number adds no rounding error.
        const std::int64_t recordNs = std::llround(static_cast<double>(row.recordSize) * 1e9 / 51200.0);
        for (std::size_t i = 0; i < packets.size(); ++i) {
            const Packet& p = packets[i];
            // Two streams of three packets make six per record. Packet 10 is in record 1; 10 % 6 =
            // 4 puts it in the second stream, CH4, and 10 % 3 = 1 makes it the measurement
            // context.
            const std::size_t record = i / 6, role = i % 3;
            const std::uint32_t id = i % 6 < 3 ? kCh1 : kCh4;
            SCOPED_TRACE(testing::Message() << "packet " << i << ": record " << record << ", stream " << std::hex << id);
            EXPECT_EQ(p.streamId(), id);
            EXPECT_EQ(p.count(), record % 16);
            EXPECT_EQ(p.ns(), packets[0].ns() + static_cast<std::int64_t>(record) * recordNs);
            std::map<int, std::vector<std::uint32_t>> fields;
            if (role == 0) {
                ASSERT_TRUE(readContext(p, fields));
                EXPECT_EQ(fields[18][0] & 0xFFFF, record < kRecords / 2 ? 1328u : 960u) << "temperature x 32";
            } else if (role == 1) {
                ASSERT_TRUE(readContext(p, fields));
                // The units kind sits in bits 16 to 23 of the field's first word: 0 for raw
                // converter counts, 1 for the other formats.
                EXPECT_EQ((fields[27][0] >> 16) & 0xFF, row.dataFormat == 1100 ? 0u : 1u);
                EXPECT_EQ(fields[25][0], packets[0].seconds()) << "the measurement's first sample";
            } else {
                EXPECT_EQ(p.packetClass(), row.floats ? 13u : 1u);
                const std::vector<std::uint32_t> samples = p.body();
                ASSERT_EQ(samples.size(), static_cast<std::size_t>(row.recordSize));
                const halqsim::AnalogSignal signal = halqsim::analogSignal(id, timing.sampleRate);
                for (std::size_t n = 0; n < samples.size(); ++n) {
                    const double value = signal.value(record * samples.size() + n);
                    // The samples are compared without a tolerance, each through the conversion
                    // that belongs to its format, so a slip of one step or one sample in a later
                    // record shows up.
                    if (row.floats) ASSERT_EQ(asFloat(samples[n]), static_cast<float>(value)) << "sample " << n;
                    else if (row.dataFormat == 1100) ASSERT_EQ(static_cast<std::int32_t>(samples[n]), halqsim::rawCount(value, 10.0)) << "sample " << n;
                    else ASSERT_EQ(static_cast<std::int32_t>(samples[n]), halqsim::vrt::fixedSample(value)) << "sample " << n;
                }
            }
        }
        // Ends this row's measurement before the next row changes the format and record size and
        // initiates again.
        sim->dataPort(0, "slot1_1").abort();
    }
}

TEST_F(DataPortTest, ShapeChoosesTheContextsAndTheSampleFormat) {
    onlyChannel1();
    struct Row {
        const char* name;
        RecordShape shape;
        std::vector<std::pair<unsigned, unsigned>> packets;  // (type, packet class) in order
        // Counts the contexts of the data packet's own stream. The trigger context goes out on the
        // measurement stream, so its row expects 2 although three contexts come before the data;
        // the row with all contexts has five on the channel's stream and expects 5.
        unsigned trailerCount;
    } rows[] = {
        {"default", RecordShape{}, {{4, 2}, {5, 3}, {1, 1}}, 2},
        {"floats", RecordShape{.floatSamples = true}, {{4, 2}, {5, 3}, {1, 13}}, 2},
        {"no contexts", RecordShape{.ifContext = false, .measurementInfo = false}, {{1, 1}}, 0},
        {"all contexts", RecordShape{.decimationInfo = true, .emptyContexts = true},
         {{4, 2}, {5, 3}, {5, 11}, {5, 6}, {5, 9}, {1, 1}}, 5},
        {"trigger context", RecordShape{.triggerContext = true, .repeatCount = 3}, {{5, 12}, {4, 2}, {5, 3}, {1, 1}}, 2},
        {"raw counts", RecordShape{.rawCounts = true}, {{4, 2}, {5, 3}, {1, 1}}, 2},
    };
    for (std::size_t r = 0; r < std::size(rows); ++r) {
        const Row& row = rows[r];
        SCOPED_TRACE(testing::Message() << "row " << r << ": " << row.name);
        sim->setRecordShape(0, "slot1_1", row.shape);
        auto client = open();
        ASSERT_TRUE(client->readBanner());
        ASSERT_TRUE(sim->sendRecords(0, "slot1_1", 1));
        std::vector<Packet> packets = client->readPackets(row.packets.size());
        ASSERT_EQ(packets.size(), row.packets.size());
        EXPECT_EQ(client->readSome(20ms), "") << "nothing after the record";
        for (std::size_t i = 0; i < packets.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "packet " << i);
            const Packet& p = packets[i];
            EXPECT_EQ(p.type(), row.packets[i].first);
            EXPECT_EQ(p.packetClass(), row.packets[i].second);
            std::map<int, std::vector<std::uint32_t>> fields;
            if (p.type() == 4 || p.type() == 5) {
                EXPECT_TRUE(readContext(p, fields));
            }
            if (p.type() == 5 && p.packetClass() == 3) {
                EXPECT_EQ((fields[27][0] >> 16) & 0xFF, row.shape.rawCounts ? 0u : 1u);
            }
            if (p.packetClass() == 6 || p.packetClass() == 9) {
                // The indicator word is there but has no bit set, so the body is one zero word and
                // readContext succeeds with an empty map.
                EXPECT_EQ(p.body(), std::vector<std::uint32_t>{0}) << "CIF 0, no fields";
            }
            if (p.packetClass() == 11) {
                EXPECT_EQ(fields[30][0], 1u);
                EXPECT_EQ(fixed20(fields[29]), 0.0);
            }
            if (p.packetClass() == 12) {
                EXPECT_EQ(p.streamId(), kDigitizerMeasurement);
                EXPECT_EQ(p.infoClass(), 8u) << "a trigger context";
                // The trigger time must equal the packet's own timestamp. The field holds
                // nanoseconds and the prefix picoseconds, hence the division by 1000.
                EXPECT_EQ(fields[30][0], p.seconds());
                EXPECT_EQ(fields[30][1], p.picoseconds() / 1000);
                // Clears the low byte of the measurement stream id: 0x10140 becomes 0x10100.
                EXPECT_EQ(fields[29][0], kDigitizerMeasurement & 0xFFFF00) << "external trigger source";
                EXPECT_EQ(fields[26][0], 3u);
            }
            if (p.type() == 1) {
                EXPECT_EQ(p.trailer() & 0x7F, row.trailerCount);
                std::vector<std::uint32_t> samples = p.body();
                halqsim::AnalogSignal signal = halqsim::analogSignal(kCh1, 51200.0);
                for (std::size_t n : {1u, 7u, 500u}) {
                    // Class 13 holds floats; all other data here is read with the 2^24 scale, the
                    // raw counts row included. Each row sends one record, and its samples are
                    // compared with the signal from sample 0 on.
                    double v = p.packetClass() == 13 ? asFloat(samples[n]) : static_cast<std::int32_t>(samples[n]) / 16777216.0;
                    EXPECT_NEAR(v, signal.value(n), 1e-6) << "sample " << n;
                }
            }
        }
    }
}

TEST_F(DataPortTest, MultiFunctionCardSendsItsMeasurementStreamWithEveryRecordAndNothingUnasked) {
    auto client = open("slot2_1");
    ASSERT_TRUE(client->readBanner());
    ASSERT_TRUE(sim->sendRecords(0, "slot2_1", 2));
    // DIO reporting and the tach channels are off until switched on: a record is the trigger context alone.
    std::vector<Packet> packets = client->readPackets(3, 200ms);
    // The read above asks for one packet more than expected, so it runs into its time-out, and
    // exactly two packets prove that no DIO or tach packet came along.
    ASSERT_EQ(packets.size(), 2u);
    for (std::size_t i = 0; i < packets.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(packets[i].streamId(), kMultiFunctionMeasurement);
        EXPECT_EQ(packets[i].type(), 5u);
        EXPECT_EQ(packets[i].packetClass(), 12u);
        EXPECT_EQ(packets[i].count(), i);
    }
    EXPECT_EQ(packets[1].ns(), packets[0].ns() + 20000000) << "one trigger per 20 ms record";
}

TEST_F(DataPortTest, MultiFunctionCardSendsDioDataAndTachPairs) {
    for (const char* dio : {"DIO1", "DIO2", "DIO3", "DIO4"})
        sim->setValue(0, "slot2_1", std::string("mfunc_1_2/dio/channels/") + dio + "/reporting_enabled", zure::Object(true));
    for (const char* tach : {"TACH1", "TACH2"})
        sim->setValue(0, "slot2_1", std::string("mfunc_1_2/tach/channels/") + tach + "/enabled", zure::Object(true));
    auto client = open("slot2_1");
    ASSERT_TRUE(client->readBanner());
    ASSERT_TRUE(sim->sendRecords(0, "slot2_1", 2));
    // Per record: the trigger context, four DIO streams of three packets each, then the two tach packets.
    std::vector<Packet> packets = client->readPackets(30);
    // 2 * (1 + 4 * 3 + 2) = 30.
    ASSERT_EQ(packets.size(), 30u);
    // Holds pointers into packets, so that vector must not change while the map is in use. It
    // takes just data (type 1) and tach (type 3) packets, which gives four DIO and two tach
    // streams.
    std::map<std::uint32_t, std::vector<const Packet*>> data;
    for (const Packet& p : packets)
        if (p.type() == 1 || p.type() == 3) data[p.streamId()].push_back(&p);
    ASSERT_EQ(data.size(), 6u);

    const Packet& dio = *data[kDio1][1];
    EXPECT_EQ(dio.packetClass(), 1u);
    EXPECT_EQ(dio.count(), 1u);
    std::vector<std::uint32_t> bits = dio.body();
    ASSERT_EQ(bits.size(), 1024u);
    // Index 1 in the stream's list is the second record, so its first sample has the number 1024:
    // the DIO pattern runs on across records as the analog signal does.
    for (std::size_t n : {0u, 1u, 2u, 1023u}) EXPECT_EQ(bits[n], static_cast<std::uint32_t>(halqsim::dioSample(kDio1, 1024 + n)));
    EXPECT_EQ(bits[0], 0u);
    EXPECT_EQ(bits[1], 1u) << "DIO1 toggles every sample";

    struct Row {
        std::uint32_t id;
        std::vector<std::uint32_t> record1;  // count, ns pairs of the second record
    } rows[] = {
        {kTach1, {2, 0}},
        {kTach2, {3, 0, 4, 10000000}},  // two edges 10 ms apart in a 20 ms record
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "tach stream " << std::hex << row.id);
        ASSERT_EQ(data[row.id].size(), 2u);
        const Packet& tach = *data[row.id][1];
        EXPECT_EQ(tach.type(), 3u);
        EXPECT_EQ(tach.packetClass(), 10u);
        EXPECT_FALSE(tach.trailerBit());
        // Edge numbers run on from one record to the next. TACH2 has two edges per record, so
        // edges 1 and 2 belong to the first record and the second starts at 3; TACH1 with one edge
        // per record has reached 2. The nanoseconds start again at 0 in each record.
        EXPECT_EQ(tach.body(), row.record1);
        EXPECT_EQ(tach.ns(), data[row.id][0]->ns() + 20000000);
    }
}

// The driver's measurement-wide record size and sample rate reach the digitizer's channels and
// the multi-function card's DIO channels (the card has no analog channel). Both cards' records,
// the multi-function card's trigger contexts included, must then come at the same pace: a record
// waits for a packet of every stream, so a slower multi-function card stalls the records.
TEST_F(DataPortTest, MultiFunctionRecordsKeepThePaceOfTheMeasurementSampling) {
    onlyChannel1();
    auto digitizer = open("slot1_1");
    auto mfunc = open("slot2_1");
    ASSERT_TRUE(digitizer->readBanner());
    ASSERT_TRUE(mfunc->readBanner());
    struct Row {
        long long recordSize;
        double sampleRate;
    } rows[] = {{128, 25600.0}, {256, 25600.0}, {512, 25600.0}, {128, 51200.0}, {256, 51200.0}, {512, 51200.0}};
    for (std::size_t r = 0; r < std::size(rows); ++r) {
        const Row& row = rows[r];
        SCOPED_TRACE(testing::Message() << "row " << r << ": " << row.recordSize << " samples at " << row.sampleRate << " Hz");
        zure::Object configure;
        configure["record_size"] = zure::Object(row.recordSize);
        configure["sample_rate"] = zure::Object(row.sampleRate);
        // The path ending in ALL sets every digitizer channel at once, while the DIO channels are
        // configured one by one. DIO4 is left without settings, and the multi-function card must
        // still follow the others.
        ASSERT_EQ(http.putValue("/card/slot1_1/digitizer_1_3/channels/ALL/sampling/configure", configure).status, 200);
        for (const char* dio : {"DIO1", "DIO2", "DIO3"})
            ASSERT_EQ(http.putValue(std::string("/card/slot2_1/mfunc_1_2/dio/channels/") + dio + "/sampling/configure", configure)
                          .status,
                      200);

        ASSERT_TRUE(sim->sendRecords(0, "slot1_1", 2));
        ASSERT_TRUE(sim->sendRecords(0, "slot2_1", 2));
        const std::vector<Packet> data = digitizer->readPackets(6);
        const std::vector<Packet> triggers = mfunc->readPackets(2);
        ASSERT_EQ(data.size(), 6u);
        ASSERT_EQ(triggers.size(), 2u);
        // 128 samples at 25600 Hz last 5 ms, the same as 256 at 51200 Hz, so size and rate must
        // both be taken into account. Apart from 512 at 25600 Hz, the rows differ from the 20 ms
        // of the default sampling, and a card that ignored the settings would fail there.
        const auto period = std::llround(row.recordSize * 1e9 / row.sampleRate);
        EXPECT_EQ(data[5].body().size(), static_cast<std::size_t>(row.recordSize));
        // Numbers 2 and 5 are the data packets of the two records.
        EXPECT_EQ(data[5].ns() - data[2].ns(), period);
        EXPECT_EQ(triggers[0].packetClass(), 12u);
        EXPECT_EQ(triggers[1].ns() - triggers[0].ns(), period) << "one trigger context per record of the measurement";
        EXPECT_EQ(sim->dataPort(0, "slot2_1").timing().recordSeconds(), sim->dataPort(0, "slot1_1").timing().recordSeconds())
            << "the measurements' FIFOs fill at the same pace";
    }
}

// DIO channels set apart: a reporting one with sampling settings decides, else the first listed
// one that has them (DIO4 has none); its records carry that many samples on every DIO stream.
TEST_F(DataPortTest, MultiFunctionRecordsFollowTheReportingDioChannelsSampling) {
    const std::string dio = "mfunc_1_2/dio/channels/";
    const long long sizes[] = {256, 128, 64};  // DIO1, DIO2, DIO3
    for (int n = 0; n < 3; ++n)
        sim->setValue(0, "slot2_1", dio + "DIO" + std::to_string(n + 1) + "/sampling/record_size", zure::Object(sizes[n]));
    struct Row {
        const char* reporting;  // the one DIO channel switched on, or none
        std::size_t recordSize;
    } rows[] = {{nullptr, 256}, {"DIO3", 64}, {"DIO2", 128}, {"DIO4", 256}};
    for (std::size_t r = 0; r < std::size(rows); ++r) {
        const Row& row = rows[r];
        SCOPED_TRACE(testing::Message() << "row " << r << ": reporting " << (row.reporting ? row.reporting : "none"));
        // All four channels are written in each row, which also switches off the one left on by
        // the row before. The pointer is tested first because a std::string cannot be made from
        // null.
        for (const char* channel : {"DIO1", "DIO2", "DIO3", "DIO4"})
            sim->setValue(0, "slot2_1", dio + channel + "/reporting_enabled",
                          zure::Object(row.reporting && std::string(row.reporting) == channel));
        auto client = open("slot2_1");
        ASSERT_TRUE(client->readBanner());
        ASSERT_TRUE(sim->sendRecords(0, "slot2_1", 2));
        // Per record the trigger context, then the reporting channel's contexts and data.
        const std::size_t perRecord = row.reporting ? 4 : 1;
        const std::vector<Packet> packets = client->readPackets(2 * perRecord);
        ASSERT_EQ(packets.size(), 2 * perRecord);
        // Compares the trigger contexts of the two records, which lead each record. With DIO3
        // reporting, 64 samples at 51200 Hz give 1250000 ns; with DIO4 or none, the 256 samples of
        // DIO1 give 5000000 ns.
        EXPECT_EQ(packets[perRecord].ns() - packets[0].ns(), std::llround(row.recordSize * 1e9 / 51200.0));
        if (row.reporting) {
            EXPECT_EQ(packets[perRecord - 1].type(), 1u);
            EXPECT_EQ(packets[perRecord - 1].body().size(), row.recordSize);
        }
    }
}

TEST_F(DataPortTest, BannerFaults) {
    struct Row {
        const char* name;
        DataPortFault fault;
        std::string firstRead;   // what the first receive brings
        std::string allBytes;    // what arrives in 150 ms
    } rows[] = {
        {"split", DataPortFault{.kind = DataPortFaultKind::SplitBanner, .value = 5, .delay = 60ms}, "2200 ", "2200 stream\n"},
        {"wrong", DataPortFault{.kind = DataPortFaultKind::WrongBanner}, "2200 strean\n", "2200 strean\n"},
        {"custom", DataPortFault{.kind = DataPortFaultKind::WrongBanner, .banner = "HTTP/1.1 400\r\n"}, "HTTP/1.1 400\r\n",
         "HTTP/1.1 400\r\n"},
        {"none", DataPortFault{.kind = DataPortFaultKind::NoBanner}, "", ""},
    };
    for (std::size_t r = 0; r < std::size(rows); ++r) {
        SCOPED_TRACE(testing::Message() << "row " << r << ": " << rows[r].name);
        // Added before connecting, since the banner is the first thing the port sends on a new
        // connection.
        sim->addDataPortFault(0, "slot1_1", rows[r].fault);
        auto client = open();
        std::string first = client->readSome(40ms);
        EXPECT_EQ(first, rows[r].firstRead);
        // readSome hands its bytes straight out and does not keep them in the client's buffer, so
        // they are put in front again. No row sends 64 bytes, so the second read waits its full
        // 150 ms; that covers the 60 ms delay of the split banner, and anything extra would show
        // up too.
        EXPECT_EQ(first + client->readBytes(64, 150ms), rows[r].allBytes);
        // The fault served one connection: the next one gets the banner.
        auto next = open();
        EXPECT_TRUE(next->readBanner());
    }
}

TEST_F(DataPortTest, PacketFaults) {
    onlyChannel1();
    // Record of CH1: IF context, class 3 context, data packet; two records are sent.
    struct Row {
        const char* name;
        DataPortFault fault;
    } rows[] = {
        {"drop", DataPortFault{.kind = DataPortFaultKind::DropPackets, .count = 2}},
        {"corrupt size", DataPortFault{.kind = DataPortFaultKind::CorruptSize, .value = 1}},
        {"unknown stream", DataPortFault{.kind = DataPortFaultKind::UnknownStreamId}},
        {"chosen unknown stream", DataPortFault{.kind = DataPortFaultKind::UnknownStreamId, .value = 0x70707}},
        {"fifo overflow", DataPortFault{.kind = DataPortFaultKind::FifoOverflow}},
        {"trigger dropped", DataPortFault{.kind = DataPortFaultKind::TriggerDropped}},
        {"close mid packet", DataPortFault{.kind = DataPortFaultKind::CloseMidPacket}},
    };
    for (std::size_t r = 0; r < std::size(rows); ++r) {
        const Row& row = rows[r];
        SCOPED_TRACE(testing::Message() << "row " << r << ": " << row.name);
        sim->clearFaults();
        sim->addDataPortFault(0, "slot1_1", row.fault);
        auto client = open();
        ASSERT_TRUE(client->readBanner());
        // The port's record counter runs on over the rows, so the row that cuts a packet compares
        // with the value before its own records.
        const std::uint64_t sentBefore = sim->dataPort(0, "slot1_1").recordsSent();
        ASSERT_TRUE(sim->sendRecords(0, "slot1_1", 2));
        switch (row.fault.kind) {
        case DataPortFaultKind::DropPackets: {
            // Six packets less the two dropped. The dropped ones still use up their counts, so a
            // reader can notice the loss.
            std::vector<Packet> p = client->readPackets(4);
            ASSERT_EQ(p.size(), 4u);
            EXPECT_EQ(client->readSome(20ms), "");
            // The first record's two contexts never left: its data packet stands alone, and the
            // second record's contexts show the gap in their counts.
            EXPECT_EQ(p[0].type(), 1u);
            EXPECT_EQ(p[0].count(), 0u);
            EXPECT_EQ(p[1].type(), 4u);
            EXPECT_EQ(p[1].count(), 1u);
            EXPECT_EQ(p[3].count(), 1u);
            break;
        }
        case DataPortFaultKind::CorruptSize: {
            // Read as bytes, because readPackets stops at a size field below 2 and would return
            // nothing. The size is 1 here, while the type and the stream id are unchanged.
            std::string head = client->readBytes(8, 500ms);
            ASSERT_EQ(head.size(), 8u);
            EXPECT_EQ(DataClient::word(head.data()) & 0xFFFF, 1u);
            EXPECT_EQ(DataClient::word(head.data()) >> 28, 4u);
            EXPECT_EQ(DataClient::word(head.data() + 4), kCh1);
            break;
        }
        case DataPortFaultKind::UnknownStreamId: {
            // Three packets for CH1, three for the extra stream and three for CH1 in the second
            // record. A fault value of 0 stands for the default id 0x1017F.
            std::vector<Packet> p = client->readPackets(9);
            ASSERT_EQ(p.size(), 9u);
            EXPECT_EQ(client->readSome(20ms), "") << "only the first record has the extra stream";
            const std::uint32_t id = row.fault.value ? row.fault.value : 0x1017F;
            EXPECT_EQ(p[3].streamId(), id);
            EXPECT_EQ(p[4].streamId(), id);
            EXPECT_EQ(p[5].streamId(), id);
            EXPECT_EQ(p[5].type(), 1u);
            EXPECT_EQ(p[6].streamId(), kCh1);
            break;
        }
        case DataPortFaultKind::FifoOverflow:
        case DataPortFaultKind::TriggerDropped: {
            std::vector<Packet> p = client->readPackets(7);
            ASSERT_EQ(p.size(), 7u);
            std::map<int, std::vector<std::uint32_t>> fields;
            ASSERT_EQ(p[0].type(), 4u);
            ASSERT_TRUE(readContext(p[0], fields));
            ASSERT_EQ(fields.size(), 1u);
            // The two alarm bits of the state word are 8 for a FIFO overflow and 4 for a dropped
            // trigger. The mask 0xC covers both, so the comparison also shows that the other one
            // is not set.
            const std::uint32_t bit = row.fault.kind == DataPortFaultKind::FifoOverflow ? 8u : 4u;
            EXPECT_EQ(fields[16][0] & 0xC, bit);
            EXPECT_EQ(p[1].count(), 1u) << "the alarm context counts as a context packet";
            EXPECT_EQ(p[3].type(), 1u);
            EXPECT_EQ(p[3].trailer() & 0x7F, 2u) << "the alarm is not one of the record's contexts";
            EXPECT_EQ(p[4].type(), 4u);
            // readContext does not empty the map, and a field left from the alarm context could
            // blur the count below.
            fields.clear();
            ASSERT_TRUE(readContext(p[4], fields));
            EXPECT_EQ(fields.size(), 6u) << "the second record has no alarm";
            break;
        }
        case DataPortFaultKind::CloseMidPacket: {
            // Asks for more than will come, so the read ends when the port closes the connection.
            std::string bytes = client->readBytes(1 << 16, 300ms);
            EXPECT_TRUE(client->waitClosed(300ms));
            ASSERT_GE(bytes.size(), 4u);
            const std::uint32_t header = DataClient::word(bytes.data());
            // The size is in words, so the halving comes before the step to bytes: an IF context
            // of 16 words breaks off after 8 words, 32 bytes.
            EXPECT_EQ(bytes.size(), (header & 0xFFFF) / 2 * 4) << "half of the first packet";
            EXPECT_FALSE(sim->dataPort(0, "slot1_1").connected());
            EXPECT_EQ(sim->dataPort(0, "slot1_1").recordsSent(), sentBefore) << "the cut record does not count";
            break;
        }
        default: break;
        }
    }
}

TEST_F(DataPortTest, KeepsTheDriversOutputPacketsWhileStreaming) {
    onlyChannel1();
    sim->setRecordShape(0, "slot1_1", RecordShape{.interval = 1ms});
    auto client = open();
    ASSERT_TRUE(client->readBanner());
    sim->setValue(0, "slot1_1", "common/stream/enable", zure::Object(true));
    sim->setValue(0, "slot1_1", "digitizer_1_3/measurement/num_records_per_trigger", zure::Object(0));
    sim->dataPort(0, "slot1_1").initiate();

    // Two output packets as the driver writes them: header, stream id, class words, samples.
    const std::vector<std::uint32_t> first = {0x10000006, 0x00010131, 0x0012C5, 0x00010001, 0x007FFFFF, 0xFF800000};
    const std::vector<std::uint32_t> second = {0x10010005, 0x00010131, 0x0012C5, 0x00010001, 0x00400000};
    std::string bytes = DataClient::bytes(first) + DataClient::bytes(second);
    // In pieces that split a word and a packet.
    ASSERT_TRUE(client->send(bytes.substr(0, 7)));
    // Gives the port time to read the piece by itself; sent back to back, the pieces could arrive
    // as one.
    std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(client->send(bytes.substr(7, 20)));
    std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(client->send(bytes.substr(27)));
    ASSERT_TRUE(sim->dataPort(0, "slot1_1").waitOutputPackets(2, 500ms));
    std::vector<halqsim::OutputPacket> got = sim->dataPort(0, "slot1_1").outputPackets();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_THAT(got[0].words, testing::ElementsAreArray(first));
    EXPECT_THAT(got[1].words, testing::ElementsAreArray(second));
    EXPECT_EQ(got[1].count(), 1u);
    EXPECT_EQ(got[1].streamId(), 0x00010131u);
    EXPECT_FALSE(got[0].malformed);
    // The card kept measuring meanwhile, and its records still go out.
    for (int i = 0; i < 200 && sim->fifoRecords(0, "slot1_1") < 1; ++i) std::this_thread::sleep_for(2ms);
    EXPECT_EQ(sim->measurement(0, "slot1_1").flush(1), 1u);
    EXPECT_EQ(client->readPackets(3).size(), 3u);

    // The wait below counts the packets kept, so the two good ones must go first or it would
    // return at once.
    sim->dataPort(0, "slot1_1").clearOutputPackets();
    // A lone header with the size 1, less than the two words a packet has at least. The port keeps
    // it, marked as malformed, and then closes.
    ASSERT_TRUE(client->send(DataClient::bytes({0x10000001})));
    ASSERT_TRUE(sim->dataPort(0, "slot1_1").waitOutputPackets(1, 500ms));
    got = sim->dataPort(0, "slot1_1").outputPackets();
    EXPECT_TRUE(got[0].malformed);
    EXPECT_TRUE(client->waitClosed(500ms)) << "a size below 2 ends the connection";
}

// A card that pauses its reading after each read takes the packet that follows a read only once
// the pause is over; once the fault is cleared, a pause that started runs out all the same.
TEST_F(DataPortTest, PauseInputLeavesTheInputUnreadForThePauseAfterEachRead) {
    constexpr auto kPause = 1500ms;
    halqsim::DataPort& port = sim->dataPort(0, "slot1_1");
    // The count of -1 keeps the fault in force for read after read until it is cleared, and adding
    // it before the connection makes the very first read pause.
    port.addFault(DataPortFault{.kind = DataPortFaultKind::PauseInput, .count = -1, .delay = kPause});
    auto client = open();
    ASSERT_TRUE(client->readBanner());
    const std::vector<std::uint32_t> packet = {0x10000005, 0x00010131, 0x0012C5, 0x00010001, 0x00400000};
    ASSERT_TRUE(client->send(DataClient::bytes(packet)));
    ASSERT_TRUE(port.waitOutputPackets(1, 5000ms));
    ASSERT_TRUE(client->send(DataClient::bytes(packet)));
    // 300 ms lie well inside the pause of 1500 ms, so the second packet must still be unread. The
    // waits that expect a packet are much longer than the pause, so a slow machine does not fail
    // them.
    EXPECT_FALSE(port.waitOutputPackets(2, 300ms)) << "read during the pause";
    ASSERT_TRUE(port.waitOutputPackets(2, 10000ms));
    // The read that took the second packet has just started another pause. The third packet must
    // still arrive, as clearing the fault must not leave the input stopped.
    port.clearFaults();
    ASSERT_TRUE(client->send(DataClient::bytes(packet)));
    EXPECT_TRUE(port.waitOutputPackets(3, 10000ms));
}

TEST_F(DataPortTest, NewConnectionReplacesTheOldOneAndRestartsCounts) {
    onlyChannel1();
    auto first = open();
    ASSERT_TRUE(first->readBanner());
    ASSERT_TRUE(sim->sendRecords(0, "slot1_1", 1));
    ASSERT_EQ(first->readPackets(3).size(), 3u);

    // An output packet written just before the next connection arrives is still kept.
    const std::vector<std::uint32_t> output = {0x10000005, 0x00010131, 0x0012C5, 0x00010001, 0x00400000};
    // Sent directly before the next connection, so the port may not have read it when it replaces
    // the first client. It has to read what is left on the old connection before closing it.
    ASSERT_TRUE(first->send(DataClient::bytes(output)));
    auto second = open();
    EXPECT_TRUE(first->waitClosed(300ms));
    ASSERT_TRUE(sim->dataPort(0, "slot1_1").waitOutputPackets(1, 300ms));
    EXPECT_THAT(sim->dataPort(0, "slot1_1").outputPackets().at(0).words, testing::ElementsAreArray(output));
    ASSERT_TRUE(second->readBanner());
    ASSERT_TRUE(sim->sendRecords(0, "slot1_1", 1));
    std::vector<Packet> p = second->readPackets(3);
    ASSERT_EQ(p.size(), 3u);
    // The first connection already carried a data packet with count 0, so a count that ran on
    // would be 1 here.
    EXPECT_EQ(p[2].count(), 0u);
    EXPECT_EQ(sim->dataPort(0, "slot1_1").connections(), 2);

    second.reset();
    // The port notices the closed connection a little later, so the test waits up to about 100 ms
    // for that before it asks for a record.
    for (int i = 0; i < 50 && sim->dataPort(0, "slot1_1").connected(); ++i) std::this_thread::sleep_for(2ms);
    EXPECT_FALSE(sim->sendRecords(0, "slot1_1", 1)) << "no connection to send on";
}

// Records built for a connection and not yet sent end with it: the next connection, one without
// a banner here, sends nothing of them.
TEST_F(DataPortTest, RecordsLeftUnsentEndWithTheirConnection) {
    onlyChannel1();
    halqsim::DataPort& data = sim->dataPort(0, "slot1_1");
    data.setSendRate(1000.0);
    auto first = open();
    ASSERT_TRUE(first->readBanner());
    // Eight records hold at least 32 KB of samples, enough for the reduced send rate to leave
    // output waiting when the next client connects.
    ASSERT_TRUE(sim->sendRecords(0, "slot1_1", 8));
    for (int i = 0; i < 250 && data.outputWaiting() == 0; ++i) std::this_thread::sleep_for(2ms);
    ASSERT_GT(data.outputWaiting(), 0u) << "the slow link holds records back";

    // Without a banner the second connection should carry no bytes at all, so anything it receives
    // would have to come from the old records.
    sim->addDataPortFault(0, "slot1_1", DataPortFault{.kind = DataPortFaultKind::NoBanner});
    auto second = open();
    EXPECT_TRUE(first->waitClosed(300ms));
    EXPECT_EQ(second->readSome(100ms).size(), 0u) << "bytes of the first connection's records";
    EXPECT_EQ(data.outputWaiting(), 0u);
}

TEST_F(DataPortTest, HostRestartKeepsThePortAndFaultsDocumentReachesThePort) {
    const std::uint16_t before = port();
    sim->stopHost(0);
    // With the host stopped, nothing listens on the port and the connection is refused. The number
    // is compared again after the start, because clients keep using it.
    EXPECT_FALSE(DataClient(before).connected());
    sim->startHost(0);
    EXPECT_EQ(port(), before);

    sim->loadFaults(R"({"dataPortFaults": [{"host": 0, "card": "slot1_1", "kind": "wrong-banner", "banner": "nope\n"}]})");
    auto client = open();
    EXPECT_EQ(client->readBytes(5, 300ms), "nope\n");
    // An unknown fault kind makes loading throw, so a misspelled document does not pass as one
    // without faults.
    EXPECT_THROW(sim->loadFaults(R"({"dataPortFaults": [{"card": "slot1_1", "kind": "sideways"}]})"), std::invalid_argument);
}

// A frozen host accepts on both its ports and keeps the connections, but sends nothing, not even
// the data banner, until it thaws; then what was held goes out.
TEST_F(DataPortTest, AFrozenHostAcceptsButAnswersNothingUntilItThaws) {
    sim->loadFaults(R"({"frozenHosts": [0]})");
    EXPECT_TRUE(sim->hostFrozen(0));
    auto client = open();
    // sizeof counts the terminating null of the banner array, so one is taken off to ask for the
    // 12 characters. That open succeeded shows that the port registers connections while frozen.
    EXPECT_EQ(client->readBytes(sizeof halqsim::kStreamBanner - 1, 300ms), "");
    // The short time-out keeps the request from holding up the test. Status 0 together with an
    // open connection tells a silent host from one that refuses or hangs up.
    RawHttpClient held(sim.host(), 300ms);
    const halqtest::RawReply unanswered = held.get("/card/slot1_1/common/model");
    EXPECT_EQ(unanswered.status, 0);
    EXPECT_FALSE(unanswered.closed) << "the frozen host keeps the connection";

    sim->freezeHost(0, false);
    EXPECT_TRUE(client->readBanner());
    // Reads the answer to the request sent before the thaw, without sending it again: the frozen
    // host has held it and not dropped it.
    EXPECT_EQ(held.readReply().status, 200);
    EXPECT_EQ(http.get("/card/slot1_1/common/model").status, 200);
    // Hosts are listed by number, so the string "0" is refused.
    EXPECT_THROW(sim->loadFaults(R"({"frozenHosts": ["0"]})"), std::invalid_argument);
}

}  // namespace
