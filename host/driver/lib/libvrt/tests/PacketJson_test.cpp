/*
 * Checks the JSON text that context packets, data packets and context-only packets append for
 * themselves, and the small text writers beneath them. The packet tests build packets from
 * host-order words through Header and Words, take the text from append_description, and compare it
 * either as parsed JSON (ExpectJson) or byte for byte. The byte-exact tables hold the writers to
 * the format jansson gives when dumping with its order preserved, including its handling of reals,
 * escapes and invalid UTF-8. The last tests cover the context text cache, which must match what an
 * uncached context writes, and the merging of several descriptions into one array.
 */
#include "libvrt/PacketJson.h"

#include <cmath>
#include <cstdlib>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <jansson.h>

#include "libvrt/VrtPacket.h"

namespace {

// The two middle bytes give the number before the "!" as high * 100 + low, here 0x01 and 0x02, so
// 1 * 100 + 2 = 102, and the lowest byte picks the channel. The golden texts show the same rule at
// its limit: 0xFFFF05 is 255 * 100 + 255 = 25755, channel 5. A top byte adds a suffix, as in
// 0x5010203 for 102!CH3.5.
constexpr uint32_t kCh1 = 0x010201;  // 102!CH1

// Packs the first word of a packet: type from bit 28, a fixed bit 27, the packet count from bit
// 16, and the size in the low bits. The size counts every word, this one included, so Header(4, 6)
// is 0x48000006 and needs five more words after it. Nothing is masked: a count above 15 would run
// into the timestamp bits that start at bit 20.
uint32_t Header(uint32_t type, uint32_t size, uint32_t count = 0, uint32_t extra = 0) {
    return (type << 28) | (1U << 27) | (count << 16) | extra | size;
}
// In a context packet this bit keeps the timestamps out of the description, unless an event such
// as a dropped trigger brings them back.
constexpr uint32_t kTsm = 1U << 24;
// Announces one word of whole seconds and two words of picoseconds, which come right before the
// field mask of a context packet. A packet that uses it must be three words longer.
constexpr uint32_t kTsiTsf = (1U << 22) | (2U << 20);
// Tells the data packet that its last word is a trailer and not payload.
constexpr uint32_t kTrailer = 1U << 26;

// Turns host-order words into packet descriptors and owns the memory they are given. It has to
// outlive the packets made from it, so each test declares it before them and it is destroyed after
// them.
class Words {
public:
    PacketDescriptorPtr operator()(const std::vector<uint32_t>& hostWords) {
        // A deque leaves its existing elements in place when it grows at the end, so buffers
        // handed out earlier keep their addresses while more packets are made.
        std::vector<uint32_t>& words = buffers.emplace_back();
        for (uint32_t w : hostWords)
            words.push_back(WordFromBigEndian(w));
        // The address is taken after the last push_back, because an earlier one could be left
        // dangling when the vector grows.
        return new PacketDescriptor(words.data(), words.size());
    }

private:
    std::deque<std::vector<uint32_t>> buffers;
};

std::string Dump(json_t* value) {
    // JSON_ENCODE_ANY lets a bare string or number be dumped as well as an object or array.
    // json_dumps gives back an allocated string that the caller must free, or null on failure,
    // which the next lines turn into a readable marker; free accepts the null.
    char* text = json_dumps(value, JSON_PRESERVE_ORDER | JSON_COMPACT | JSON_ENCODE_ANY);
    std::string result = text ? text : "<null>";
    std::free(text);
    return result;
}

// Compares as JSON values, so that number formatting and spacing do not matter.
void ExpectJson(const std::string& actualText, const std::string& expected) {
    // Member order does not matter to json_equal, but array order and number type do: an integer
    // 1000 is not equal to a real 1000.0. Expectations must therefore write reals with a decimal
    // point. A failed ASSERT leaves this helper alone, and the calling test goes on.
    json_error_t error;
    json_t* actual = json_loads(actualText.c_str(), JSON_DECODE_ANY, &error);
    ASSERT_NE(actual, nullptr) << "not JSON: " << actualText;
    // Parsed separately from the actual text, so that a typing mistake in a table row is reported
    // as a bad expectation and not as a mismatch.
    json_t* parsed = json_loads(expected.c_str(), JSON_DECODE_ANY, &error);
    ASSERT_NE(parsed, nullptr) << "bad expectation: " << expected;
    EXPECT_TRUE(json_equal(actual, parsed)) << "actual:   " << Dump(actual) << "\nexpected: " << expected;
    json_decref(parsed);
    json_decref(actual);
}

// A template because context and data packets both offer append_description. It starts from an
// empty string, so the result is the description and nothing else.
template <class Packet>
std::string Text(Packet& packet) {
    std::string text;
    packet.append_description(text);
    return text;
}

// Each row is one context packet described on its own, which gives a JSON object. The rows go
// through the field masks of the different context classes and what is written or left out for
// them.
TEST(PacketJson, ContextPacketDescriptions) {
    struct Case {
        const char* what;
        // Host-order words, header first; their number has to match the size given to Header.
        std::vector<uint32_t> words;
        // The packet count the context should have had. When it differs from the count in the
        // header, the object opens with a WARNING member.
        uint16_t expectedCount;
        const char* json;
        bool decodeProblem;
    };
    // The words are the header, stream id, a zero, the class word, any timestamps, the field mask,
    // and then the fields from the highest mask bit down. In the first row 0x74 and 0x6A528800
    // join to 500000000000 picoseconds, hence 0.5. In the second, mask bit 21 announces a 64-bit
    // sample rate with 20 fraction bits: 0x3E800000 / 2^20 = 1000.0. In the state-and-event word
    // an indicator sits 12 bits below its enable, so bits 31 and 19 together give a true
    // Calibrated Time.
    const std::vector<Case> cases = {
        {"CIF 0 gives at most the timestamps",
         {Header(4, 8, 0, kTsiTsf), kCh1, 0, 2, 10, 0x74, 0x6A528800, 0}, 0,
         R"({"timestamp_sec": 10, "timestamp_frac": 0.5})", false},
        {"TSM set: no timestamps",
         {Header(4, 10, 0, kTsiTsf | kTsm), kCh1, 0, 2, 10, 0x74, 0x6A528800, 1U << 21, 0, 0x3E800000}, 0,
         R"({"Sample Rate": 1000.0})", false},
        {"state-and-event: over-range enabled but clear is left out",
         {Header(4, 6), kCh1, 0, 2, 1U << 16, (1U << 31) | (1U << 19) | (1U << 25)}, 0,
         R"({"Calibrated Time": true})", false},
        {"state-and-event: flags that hold",
         {Header(4, 6), kCh1, 0, 2, 1U << 16, (1U << 24) | (1U << 12) | (1U << 25) | (1U << 13) | (1U << 7) | 1U}, 0,
         R"({"Over-Range": true, "Sample Loss": true, "Data Resampled": true,
             "Associated Data Stream Enabled": true})", false},
        {"FIFO overflow names the stream",
         {Header(4, 6), kCh1, 0, 2, 1U << 16, 1U << 3}, 0, R"({"Fifo Overflow": "102!CH1"})", false},
        {"packet count gap",
         {Header(4, 5, 5), kCh1, 0, 2, 0}, 4,
         R"({"WARNING": {"Channel": "102!CH1", "Packet Type": 4, "Expected Packet Count": 4,
                         "Actual Packet Count": 5}})", false},
        {"extension class without decoder",
         {Header(5, 6), kCh1, 0, 7, 1U << 30, 0}, 0, "{}", true},
        {"measurement word and weighting",
         {Header(5, 7), kCh1, 0, 3, (1U << 30) | (1U << 28), (0x15U << 16) | (2U << 4) | 3U, 3}, 0,
         R"({"Filter": 3, "Prescaler": 2, "Span": 21, "Weighting": "C"})", false},
        {"EU kind 1, one value word", {Header(5, 7), kCh1, 0, 3, 1U << 27, (1U << 16) | 1U, 24}, 0,
         R"({"EU": "2E-24"})", false},
        {"EU kind 3, scale factors", {Header(5, 8), kCh1, 0, 3, 1U << 27, (3U << 16) | 2U, 1U << 24, 1U << 23}, 0,
         R"({"EU": [1.0, 0.5]})", false},
        {"EU kind 0", {Header(5, 6), kCh1, 0, 3, 1U << 27, 0}, 0, R"({"EU": "None"})", false},
        {"reference junction not a number", {Header(5, 6), kCh1, 0, 3, 1U << 24, 0x7FC00000}, 0,
         R"({"Reference Junction": null})", false},
        {"RPM entry not a number is left out",
         {Header(5, 10), kCh1, 0, 12, 1U << 28, 2, 0x01020A, 0x42C80000, 0x01020B, 0x7FC00000}, 0,
         R"({"RPM": {"102!TACH0": 100.0}})", false},
        {"trigger source", {Header(5, 6), kCh1, 0, 12, 1U << 29, 0x010200}, 0, R"({"Trigger Source": "102!EXT"})",
         false},
    };
    // Declared outside the loop, so every row's buffer lives until the end of the test.
    Words words;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // Adds the row number and its description to any failure in this pass, including those
        // raised inside ExpectJson.
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.what);
        VRTContextPacketPtr packet(new VRTContextPacket(words(c.words), c.expectedCount));
        const std::string text = Text(*packet);
        ExpectJson(text, c.json);
        // An undecodable context still has a description, so the text alone cannot reveal it: the
        // class 7 row gives "{}", just as an empty context would.
        EXPECT_EQ(packet->hasDecodeProblem(), c.decodeProblem);
        // Describing a packet must not use up or change its state, so a second call on the same
        // object has to give the same text.
        EXPECT_EQ(Text(*packet), text) << "the same text every time";
    }
}

// A data packet describes itself as an array. With no contexts attached, as here, its elements are
// the trailer's object, then a context count warning, then a packet count warning.
TEST(PacketJson, DataPacketDescriptions) {
    Words words;
    struct Case {
        const char* what;
        // Enables sit in the top byte with their indicators 12 bits lower. Bit 7 says that the low
        // seven bits hold the number of associated contexts.
        uint32_t trailer;
        uint32_t headerCount;
        uint16_t expectedCount;
        const char* json;
    };
    // Unlike the state-and-event field of a context, the trailer writes Over-Range even when it is
    // false, as long as it is enabled. In the second row bit 7 with a 1 below it announces one
    // context while none is attached, which gives the warning; without bit 7 the same 1 means
    // nothing. A trailer with nothing to report still adds an empty object, so the text is "[{}]"
    // and not "[]".
    const std::vector<Case> cases = {
        {"trailer over-range written when enabled, even false", 1U << 25, 0, 0, R"([{"Over-Range": false}])"},
        {"announced context count missing", (1U << 7) | 1U, 0, 0,
         R"([{"WARNING": {"WARNING": "Missing or unexpected associated context packets",
                          "Expected Associated Context Packet Count": 1,
                          "Received Associated Context Packet Count": 0}}])"},
        {"no count enable, no warning", 1U, 0, 0, "[{}]"},
        {"packet count gap is the last element", (1U << 31) | (1U << 19), 5, 4,
         R"([{"Calibrated Time": true},
             {"WARNING": {"Channel": "102!CH1", "Packet Type": 1, "Expected Packet Count": 4,
                          "Actual Packet Count": 5}}])"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.what);
        // Six words: header, stream id, a zero, the class word, one payload word (42) and the
        // trailer that kTrailer announces.
        VRTDataPacketPtr packet(
            new VRTDataPacket(words({Header(1, 6, c.headerCount, kTrailer), kCh1, 0, 1, 42, c.trailer}),
                              c.expectedCount, false));
        ExpectJson(Text(*packet), c.json);
    }
}

// Without a trailer, the array holds just the contexts' objects. The first context has a zero
// field mask and so an empty description, which must leave neither "{}" nor a stray separator
// behind.
TEST(PacketJson, DataPacketCarriesItsNonEmptyContextsInArrivalOrder) {
    Words words;
    // The masks choose the field: bit 22 is the over-range count, and bit 18 the temperature in
    // steps of 1/32, so 800 / 32 = 25.0.
    VRTContextList contexts{new VRTContextPacket(words({Header(4, 5), kCh1, 0, 2, 0}), 0),
                            new VRTContextPacket(words({Header(4, 6), kCh1, 0, 2, 1U << 22, 7}), 0),
                            new VRTContextPacket(words({Header(4, 6), kCh1, 0, 2, 1U << 18, 800}), 0)};
    VRTDataPacketPtr packet(new VRTDataPacket(words({Header(1, 5), kCh1, 0, 1, 42}), contexts, 0, false));
    ExpectJson(Text(*packet), R"([{"Over-Range Count": 7}, {"Temperature": 25.0}])");
}

// The context is given the count it really has, 5, so it has no warning of its own. The packet
// around it expects 4, and that gap must not show in the text.
TEST(PacketJson, ContextOnlyPacketNeverCarriesTheCountWarning) {
    Words words;
    // One descriptor serves both as the context and as the packet that carries it, because a
    // context-only packet is built from the context's own words.
    PacketDescriptorPtr overflow = words({Header(4, 6, 5), kCh1, 0, 2, 1U << 16, 1U << 3});
    VRTContextList contexts{new VRTContextPacket(overflow, 5)};
    VRTDataPacketPtr packet(new VRTDataPacket(overflow, contexts, 4));
    ExpectJson(Text(*packet), R"([{"Fifo Overflow": "102!CH1"}])");
}

// Calls the trailer writer directly, without a packet around it, to check which indicator bit
// feeds which member.
TEST(PacketJson, TrailerIndicators) {
    std::string all;
    // The top byte enables all eight indicators, while only bits 16 and 15 are set among them;
    // these are 12 below enables 28 and 27, so Gain becomes Automatic and Signal Detected true.
    // Bit 7 with the value 2 announces two contexts, which matches the received count in the last
    // argument, so no warning is added.
    AppendTrailerDescription(all, 0xFF000000U | (1U << 16) | (1U << 15) | (1U << 7) | 2U, 2);
    ExpectJson(all, R"({"Calibrated Time": false, "Valid Data": false, "Reference Lock": false,
                        "Gain": "Automatic", "Signal Detected": true, "Spectrum Inverted": false,
                        "Over-Range": false, "Sample Loss": false})");
}

// The texts clients received when the descriptions were built as jansson values and dumped with
// JSON_PRESERVE_ORDER, byte for byte: every context class and field, trailer bits, warnings, RPM
// and DIO maps (with names two ids share), EU variants, non-finite, huge, tiny and negative
// reals. `mode` 0 describes contexts[0] alone, 1 a data packet over `data` carrying `contexts`,
// 2 a context-only packet.
TEST(PacketJson, GoldenTexts) {
    struct Case {
        const char* what;
        // Whole packets as raw host-order words. Modes 1 and 2 keep them in this order inside the
        // packet.
        std::vector<std::vector<uint32_t>> contexts;
        // Left empty in mode 0, where no data packet is built. In mode 2 it repeats the words of
        // the context.
        std::vector<uint32_t> data;
        int mode;
        // Goes to the context in mode 0 and to the enclosing packet in the other modes, whose
        // contexts then all expect count 0.
        uint16_t expectedCount;
        // In modes 1 and 2 this is true when at least one context carried by the packet could not
        // be decoded.
        bool decodeProblem;
        const char* text;
    };
    // The RPM and DIO maps are written in order of id, not of arrival, and a name appears once. In
    // the RPM row 0x1020A (100), 0x10228 (-2.5) and 0x501020A (3) all mean 102!TACH0, and the text
    // keeps -2.5 at the place of the lowest of them. Timestamps normally come first, but with the
    // TSM bit set a dropped trigger writes them after the indicators. An empty context adds no
    // element yet still counts as received: trailer 0x82 announces two contexts, one of them
    // empty, and there is no warning.
    const std::vector<Case> cases = {
        {"IF all fields, timestamps", {{0x48600010, 0x10201, 0x0, 0x2, 0x6553F100, 0x74, 0x6A528801, 0x21650000, 0x17, 0x48765432, 0xFFFF, 0xFFFFFFFF, 0x0, 0x1, 0x8000, 0xFF0FF081}}, {}, 0, 0, false, R"({"timestamp_sec": 1700000000, "timestamp_frac": 0.50000000000099998, "Bandwidth": 95367.395555496216, "Reference Level": 1023.984375, "Over-Range Count": 4294967295, "Sample Rate": 9.5367431640625e-7, "Temperature": 1024.0, "Calibrated Time": true, "Valid Data": true, "Reference Lock": true, "Gain": "Automatic", "Signal Detected": true, "Spectrum Inverted": true, "Over-Range": true, "Sample Loss": true, "Data Resampled": true, "Associated Data Stream Enabled": true})"},
        {"IF huge bandwidth integral, tiny sample rate", {{0x48000009, 0x10201, 0x0, 0x2, 0x20200000, 0xFFFFFFFF, 0xFFFFFFFF, 0x0, 0x1}}, {}, 0, 0, false, R"({"Bandwidth": 17592186044416.0, "Sample Rate": 9.5367431640625e-7})"},
        {"IF bandwidth 2^52 and zero", {{0x48000009, 0x10201, 0x0, 0x2, 0x20200000, 0x100000, 0x0, 0x0, 0x0}}, {}, 0, 0, false, R"({"Bandwidth": 4294967296.0, "Sample Rate": 0.0})"},
        {"IF bandwidth 1e17-ish", {{0x48000007, 0x10201, 0x0, 0x2, 0x20000000, 0x16345785, 0x8A000000}}, {}, 0, 0, false, R"({"Bandwidth": 1525878904992.0})"},
        {"state event all enables, indicators clear", {{0x48000006, 0x10201, 0x0, 0x2, 0x10000, 0xFF000000}}, {}, 0, 0, false, R"({"Calibrated Time": false, "Valid Data": false, "Reference Lock": false, "Gain": "Manual", "Signal Detected": false, "Spectrum Inverted": false})"},
        {"state event indicators without enables", {{0x48000006, 0x10201, 0x0, 0x2, 0x10000, 0xFFFFF3}}, {}, 0, 0, false, R"({"Data Resampled": true, "Associated Data Stream Enabled": true})"},
        {"trigger dropped with timestamps, TSM clear", {{0x48600009, 0x10201, 0x0, 0x2, 0x6553F100, 0x74, 0x6A528801, 0x10000, 0x4}}, {}, 0, 0, false, R"({"timestamp_sec": 1700000000, "timestamp_frac": 0.50000000000099998, "Trigger Dropped": "102!CH1"})"},
        {"trigger dropped with timestamps, TSM set", {{0x49600009, 0x10201, 0x0, 0x2, 0x6553F100, 0x74, 0x6A528801, 0x10000, 0x4}}, {}, 0, 0, false, R"({"timestamp_sec": 1700000000, "timestamp_frac": 0.50000000000099998, "Trigger Dropped": "102!CH1"})"},
        {"trigger dropped and FIFO overflow, TSM set", {{0x49600009, 0x5010203, 0x0, 0x2, 0x6553F100, 0x74, 0x6A528801, 0x10000, 0x8000000C}}, {}, 0, 0, false, R"({"Calibrated Time": false, "timestamp_sec": 1700000000, "timestamp_frac": 0.50000000000099998, "Trigger Dropped": "102!CH3.5", "Fifo Overflow": "102!CH3.5"})"},
        {"FIFO overflow of a DIO stream", {{0x49000006, 0x80010200, 0x0, 0x2, 0x10000, 0x8}}, {}, 0, 0, false, R"({"Fifo Overflow": "102!DIO"})"},
        {"FIFO overflow of a big card key", {{0x48000006, 0xFFFF05, 0x0, 0x2, 0x10000, 0x8}}, {}, 0, 0, false, R"({"Fifo Overflow": "25755!CH5"})"},
        {"TSI only", {{0x48400006, 0x10201, 0x0, 0x2, 0x2A, 0x0}}, {}, 0, 0, false, R"({"timestamp_sec": 42})"},
        {"TSF sample count only", {{0x48100007, 0x10201, 0x0, 0x2, 0x0, 0x9, 0x0}}, {}, 0, 0, false, R"({"timestamp_frac": 0.0})"},
        {"TSF picoseconds, zero", {{0x48200007, 0x10201, 0x0, 0x2, 0x0, 0x0, 0x0}}, {}, 0, 0, false, R"({"timestamp_frac": 0.0})"},
        {"packet count gap with timestamps", {{0x48690008, 0x5010203, 0x0, 0x2, 0x5, 0x0, 0x1, 0x0}}, {}, 0, 3, false, R"({"WARNING": {"Channel": "102!CH3.5", "Packet Type": 4, "Expected Packet Count": 3, "Actual Packet Count": 9}, "timestamp_sec": 5, "timestamp_frac": 9.9999999999999998e-13})"},
        {"IF undecoded bit", {{0x48000007, 0x10201, 0x0, 0x2, 0x40400000, 0x1, 0x2}}, {}, 0, 0, false, R"({"Over-Range Count": 2})"},
        {"ext meas all, EU kind 3", {{0x58000011, 0x10201, 0x0, 0x3, 0x7B000000, 0xFFFFFFFF, 0x7, 0x1, 0x30004, 0x0, 0xFFFFFFFF, 0x80000000, 0x1, 0xC, 0xE8, 0xD4A51001, 0xC2220000}}, {}, 0, 0, false, R"({"Filter": 15, "Prescaler": 15, "Span": 255, "Weighting": "A", "EU": [0.0, 255.99999994039536, 128.0, 5.9604644775390625e-8], "Trigger Timestamp Seconds": 12, "Trigger Timestamp Fraction": 1.0000000000010001, "Reference Junction": -40.5})"},
        {"ext meas weighting none", {{0x58000006, 0x10201, 0x0, 0x3, 0x10000000, 0x100}}, {}, 0, 0, false, R"({"Weighting": "None"})"},
        {"ext meas weighting unknown", {{0x58000006, 0x10201, 0x0, 0x3, 0x10000000, 0x7}}, {}, 0, 0, false, R"({"Weighting": "Unknown"})"},
        {"EU kind 1 none", {{0x58000006, 0x10201, 0x0, 0x3, 0x8000000, 0x10000}}, {}, 0, 0, false, R"({"EU": "Unit Scale"})"},
        {"EU kind 1 one word max", {{0x58000007, 0x10201, 0x0, 0x3, 0x8000000, 0x10001, 0xFFFFFFFF}}, {}, 0, 0, false, R"({"EU": "2E-4294967295"})"},
        {"EU kind 1 two words", {{0x58000008, 0x10201, 0x0, 0x3, 0x8000000, 0x10002, 0x1, 0x2}}, {}, 0, 0, false, R"({"EU": "Unknown"})"},
        {"EU kind 2", {{0x58000007, 0x10201, 0x0, 0x3, 0x8000000, 0x20001, 0x5}}, {}, 0, 0, false, R"({"EU": "None"})"},
        {"EU kind 3 no words", {{0x58000006, 0x10201, 0x0, 0x3, 0x8000000, 0x30000}}, {}, 0, 0, false, R"({"EU": []})"},
        {"EU kind 9", {{0x58000006, 0x10201, 0x0, 0x3, 0x8000000, 0x90000}}, {}, 0, 0, false, R"({"EU": "Unknown"})"},
        {"ref junction +inf", {{0x58000006, 0x10201, 0x0, 0x3, 0x1000000, 0x7F800000}}, {}, 0, 0, false, R"({"Reference Junction": null})"},
        {"ref junction -inf", {{0x58000006, 0x10201, 0x0, 0x3, 0x1000000, 0xFF800000}}, {}, 0, 0, false, R"({"Reference Junction": null})"},
        {"ref junction -0", {{0x58000006, 0x10201, 0x0, 0x3, 0x1000000, 0x80000000}}, {}, 0, 0, false, R"({"Reference Junction": -0.0})"},
        {"ref junction denormal", {{0x58000006, 0x10201, 0x0, 0x3, 0x1000000, 0x1}}, {}, 0, 0, false, R"({"Reference Junction": 1.4012984643248171e-45})"},
        {"ref junction FLT_MAX", {{0x58000006, 0x10201, 0x0, 0x3, 0x1000000, 0x7F7FFFFF}}, {}, 0, 0, false, R"({"Reference Junction": 3.4028234663852886e38})"},
        {"ref junction 1e-5", {{0x58000006, 0x10201, 0x0, 0x3, 0x1000000, 0x3727C5AC}}, {}, 0, 0, false, R"({"Reference Junction": 9.9999997473787516e-6})"},
        {"ref junction 123456789", {{0x58000006, 0x10201, 0x0, 0x3, 0x1000000, 0x4CEB79A3}}, {}, 0, 0, false, R"({"Reference Junction": 123456792.0})"},
        {"ref junction 1e20", {{0x58000006, 0x10201, 0x0, 0x3, 0x1000000, 0x60AD78EC}}, {}, 0, 0, false, R"({"Reference Junction": 1.0000000200408773e20})"},
        {"ext meas trigger time zero", {{0x58000008, 0x10201, 0x0, 0x3, 0x2000000, 0x0, 0x0, 0x0}}, {}, 0, 0, false, R"({"Trigger Timestamp Seconds": 0, "Trigger Timestamp Fraction": 0.0})"},
        {"ext meas block skipped", {{0x58000009, 0x10201, 0x0, 0x3, 0x4000000, 0x1, 0x20000, 0x3, 0x4}}, {}, 0, 0, false, R"({})"},
        {"class 6 with timestamp", {{0x58400006, 0x10201, 0x0, 0x6, 0x63, 0x0}}, {}, 0, 0, false, R"({"timestamp_sec": 99})"},
        {"class 9 with fields announced", {{0x58000005, 0x10201, 0x0, 0x9, 0x40000000}}, {}, 0, 0, false, R"({})"},
        {"class 7 unknown with timestamp", {{0x58400007, 0x10201, 0x0, 0x7, 0x63, 0x40000000, 0x0}}, {}, 0, 0, true, R"({"timestamp_sec": 99})"},
        {"class 7 unknown with CIF 0", {{0x58000005, 0x10201, 0x0, 0x7, 0x0}}, {}, 0, 0, false, R"({})"},
        {"decimation", {{0x58000008, 0x1020C, 0x0, 0xB, 0x60000000, 0xFFFFFFFF, 0x12345, 0x6789ABCD}}, {}, 0, 0, false, R"({"Decimation": 4294967295, "Holdoff": 305419896.60444355})"},
        {"decimation count gap names the multifunction stream", {{0x58020006, 0x1022F, 0x0, 0xB, 0x40000000, 0x4}}, {}, 0, 1, false, R"({"WARNING": {"Channel": "102!TACH7", "Packet Type": 5, "Expected Packet Count": 1, "Actual Packet Count": 2}, "Decimation": 4})"},
        {"multifunction trigger time and source DAC", {{0x58000008, 0x10200, 0x0, 0x8000C, 0x60000000, 0x7, 0x3B9AC9FF, 0x10205}}, {}, 0, 0, false, R"({"Trigger Timestamp Seconds": 7, "Trigger Timestamp Fraction": 0.99999999900000003, "Trigger Source": "102!DAC5"})"},
        {"multifunction zero trigger time, source TACH", {{0x58000008, 0x10200, 0x0, 0xC, 0x60000000, 0x0, 0x0, 0x1022D}}, {}, 0, 0, false, R"({"Trigger Source": "102!TACH5"})"},
        {"multifunction source TACH low", {{0x58000006, 0x10200, 0x0, 0xC, 0x20000000, 0xFF0F0F}}, {}, 0, 0, false, R"({"Trigger Source": "25515!TACH5"})"},
        {"RPM with duplicates, negatives, inf", {{0x58000014, 0x10200, 0x0, 0xC, 0x10000000, 0x7, 0x1020A, 0x42C80000, 0x10228, 0xC0200000, 0x1020B, 0x7F800000, 0x501020A, 0x40400000, 0x10201, 0x80000000, 0xA01, 0x7149F2CA, 0x1020C, 0x3DCCCCCD}}, {}, 0, 0, false, R"({"RPM": {"10!DAC1": 1.0000000150474662e30, "102!DAC1": -0.0, "102!TACH0": -2.5, "102!TACH2": 0.10000000149011612}})"},
        {"RPM empty", {{0x58000006, 0x10200, 0x0, 0xC, 0x10000000, 0x0}}, {}, 0, 0, false, R"({"RPM": {}})"},
        {"RPM only non-finite", {{0x58000008, 0x10200, 0x0, 0xC, 0x10000000, 0x1, 0x1020A, 0x7FC00000}}, {}, 0, 0, false, R"({"RPM": {}})"},
        {"DIO with duplicates", {{0x58000010, 0x10200, 0x0, 0xC, 0x8000000, 0x5, 0x10201, 0x1, 0x10229, 0xFFFFFFFF, 0x81010201, 0x7, 0x10200, 0x0, 0x10203, 0x3}}, {}, 0, 0, false, R"({"DIO": {"102!MfuncInfo": 0, "102!DAC1": 7, "102!DAC3": 3, "102!TACH1": 4294967295}})"},
        {"DIO empty and RPM", {{0x58000009, 0x10200, 0x0, 0xC, 0x18000000, 0x1, 0x10203, 0x40A00000, 0x0}}, {}, 0, 0, false, R"({"RPM": {"102!DAC3": 5.0}, "DIO": {}})"},
        {"multifunction repeat count and leftover word", {{0x58000007, 0x10200, 0x0, 0xC, 0x4000000, 0x3, 0x9}}, {}, 0, 0, true, R"({})"},
        {"data trailer all enables, indicators set, gain", {}, {0x1C000006, 0x10201, 0x0, 0x1, 0x2A, 0xFFFFFF80}, 1, 0, false, R"([{"Calibrated Time": true, "Valid Data": true, "Reference Lock": true, "Gain": "Automatic", "Signal Detected": true, "Spectrum Inverted": true, "Over-Range": true, "Sample Loss": true}])"},
        {"data trailer all enables, indicators clear", {}, {0x1C000006, 0x10201, 0x0, 0x1, 0x2A, 0xFF000000}, 1, 0, false, R"([{"Calibrated Time": false, "Valid Data": false, "Reference Lock": false, "Gain": "Manual", "Signal Detected": false, "Spectrum Inverted": false, "Over-Range": false, "Sample Loss": false}])"},
        {"data trailer indicators without enables", {}, {0x1C000006, 0x10201, 0x0, 0x1, 0x2A, 0xFFFF7F}, 1, 0, false, R"([{}])"},
        {"data trailer count matches contexts", {{0x48000006, 0x10201, 0x0, 0x2, 0x400000, 0x3}, {0x48000005, 0x10201, 0x0, 0x2, 0x0}}, {0x1C000006, 0x10201, 0x0, 0x1, 0x2A, 0x82}, 1, 0, false, R"([{"Over-Range Count": 3}, {}])"},
        {"data trailer count 127, two contexts, gap", {{0x48000006, 0x10201, 0x0, 0x2, 0x400000, 0x3}, {0x58000006, 0x10201, 0x0, 0x3, 0x10000000, 0x1}}, {0x1C050006, 0x10201, 0x0, 0x1, 0x2A, 0xFF}, 1, 4, false, R"([{"Over-Range Count": 3}, {"Weighting": "A"}, {"WARNING": {"WARNING": "Missing or unexpected associated context packets", "Expected Associated Context Packet Count": 127, "Received Associated Context Packet Count": 2}}, {"WARNING": {"Channel": "102!CH1", "Packet Type": 1, "Expected Packet Count": 4, "Actual Packet Count": 5}}])"},
        {"data without trailer, empty contexts only", {{0x48000005, 0x10201, 0x0, 0x2, 0x0}}, {0x18000005, 0x10201, 0x0, 0x1, 0x2A}, 1, 0, false, R"([])"},
        {"data without trailer, gap only", {}, {0x18030005, 0x5010203, 0x0, 0x1, 0x2A}, 1, 2, false, R"([{"WARNING": {"Channel": "102!CH3.5", "Packet Type": 1, "Expected Packet Count": 2, "Actual Packet Count": 3}}])"},
        {"data with unknown class context", {{0x58000006, 0x10201, 0x0, 0x7, 0x40000000, 0x0}}, {0x18000005, 0x10201, 0x0, 0x1, 0x2A}, 1, 0, true, R"([])"},
        {"DIO data with timestamped context", {{0x48600008, 0x80010200, 0x0, 0x2, 0x6553F100, 0x74, 0x6A528801, 0x0}}, {0x3C000006, 0x80010200, 0x0, 0x1, 0x5, 0x80000000}, 1, 0, false, R"([{"timestamp_sec": 1700000000, "timestamp_frac": 0.50000000000099998}, {"Calibrated Time": false}])"},
        {"context-only fifo overflow with gap", {{0x48060006, 0x10201, 0x0, 0x2, 0x10000, 0x8}}, {0x48060006, 0x10201, 0x0, 0x2, 0x10000, 0x8}, 2, 2, false, R"([{"WARNING": {"Channel": "102!CH1", "Packet Type": 4, "Expected Packet Count": 0, "Actual Packet Count": 6}, "Fifo Overflow": "102!CH1"}])"},
        {"context-only multifunction trigger", {{0x58000008, 0x10200, 0x0, 0x8000C, 0x60000000, 0x7, 0x5, 0x10200}}, {0x58000008, 0x10200, 0x0, 0x8000C, 0x60000000, 0x7, 0x5, 0x10200}, 2, 0, false, R"([{"Trigger Timestamp Seconds": 7, "Trigger Timestamp Fraction": 5.0000000000000001e-9, "Trigger Source": "102!EXT"}])"},
        {"context-only with empty context", {{0x48000005, 0x10201, 0x0, 0x2, 0x0}}, {0x48000005, 0x10201, 0x0, 0x2, 0x0}, 2, 0, false, R"([])"},
    };
    Words words;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.what);
        VRTContextList contexts;
        // In modes 1 and 2 the contexts expect count 0, so a context whose header holds another
        // count carries a warning inside its own object. That is why the context-only row with
        // count 6 reports an expected count of 0 although its packet expects 2.
        for (const auto& context : c.contexts)
            contexts.push_back(new VRTContextPacket(words(context), c.mode == 0 ? c.expectedCount : 0));
        // Starts with some text so that a writer which cleared or replaced the string, or took its
        // non-empty state for an earlier member, would be caught.
        std::string text = "prefix ";
        bool problem = false;
        if (c.mode == 0) {
            contexts[0]->append_description(text);
            problem = contexts[0]->hasDecodeProblem();
        } else {
            // The constructor without the trailing flag makes the context-only packet; the one
            // with it makes a data packet over the words in data.
            VRTDataPacketPtr packet(c.mode == 1 ? new VRTDataPacket(words(c.data), contexts, c.expectedCount, false)
                                                : new VRTDataPacket(words(c.data), contexts, c.expectedCount));
            packet->append_description(text);
            // The data packet has no combined answer here, so the contexts are asked one by one; a
            // single bad one is enough.
            for (const auto& context : packet->contexts)
                problem = problem || context->hasDecodeProblem();
        }
        // Compared as plain text, since parsing would hide changes in member order, spacing and
        // number format.
        EXPECT_EQ(text, std::string("prefix ") + c.text) << "appended after what the string held";
        EXPECT_EQ(problem, c.decodeProblem);
    }
}

// Reals carry up to 17 significant digits, get ".0" when they would otherwise look like integers,
// and have no plus sign or leading zeros in the exponent.
TEST(JsonText, RealsAsJanssonFormatsThem) {
    struct Case {
        double value;
        const char* text;
    };
    // Hexadecimal literals fix the exact bits of each value. The rows sit on both sides of the
    // switch to exponents: 1e16 still prints in full with ".0" while 1e17 does not, and 0.0001
    // stays plain while 1e-5 becomes 1.0000000000000001e-5. Both zeros are listed because they
    // compare equal but must print differently, so remembered values cannot be looked up with ==.
    const Case cases[] = {
        {0x0p+0, "0.0"},
        {-0x0p+0, "-0.0"},
        {0x1p+0, "1.0"},
        {-0x1p+0, "-1.0"},
        {0x1p-1, "0.5"},
        {0x1.999999999999ap-4, "0.10000000000000001"},
        {0x1.5555555555555p-2, "0.33333333333333331"},
        {0x1.9p+6, "100.0"},
        {0x1.c6bf52634p+49, "1000000000000000.0"},
        {0x1.1c37937e08p+53, "10000000000000000.0"},
        {0x1.6345785d8ap+56, "1e17"},
        {0x1.b69b4ba630f35p+56, "1.2345678901234568e17"},
        {0x1.5af1d78b58c4p+66, "1e20"},
        {0x1.b1ae4d6e2ef5p+69, "1e21"},
        {0x1.249ad2594c37dp+332, "1e100"},
        {0x1.7e43c8800759cp+996, "1.0000000000000001e300"},
        {0x1.fffffffffffffp+1023, "1.7976931348623157e308"},
        {0x1.4f8b588e368f1p-17, "1.0000000000000001e-5"},
        {0x1.a36e2eb1c432dp-14, "0.0001"},
        {0x1.0624dd2f1a9fcp-10, "0.001"},
        {0x1.ad7f29abcaf48p-24, "9.9999999999999995e-8"},
        {0x0.0000000000001p-1022, "4.9406564584124654e-324"},
        {0x1p-1022, "2.2250738585072014e-308"},
        {-0x1.56e1fc2f8f359p-997, "-1e-300"},
        {-0x1.edd2f1a9fbe77p+6, "-123.456"},
        {0x0.0000000000003p-1022, "1.4821969375237396e-323"},
        {0x1p+53, "9007199254740992.0"},
        {0x1p+44, "17592186044416.0"},
        {0x1.3333333333334p-2, "0.30000000000000004"},
        {0x1.b7cdfd9d7bdbbp-34, "1e-10"},
        {0x1.78c29dccccccdp+23, "12345678.9"},
        {-0x1.ad7f29abcaf48p-26, "-2.4999999999999999e-8"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << cases[i].text);
        std::string text;
        AppendJsonReal(text, cases[i].value);
        EXPECT_EQ(text, cases[i].text);
        // Met again, after others and right away, a value has the same text.
        if (i >= 5) {
            // Goes back five rows, so row 5 asks again for 0.0 after five other values.
            // AppendJsonReal adds to the string, hence the clear, and the two calls in a row must
            // give the text twice with nothing between.
            text.clear();
            AppendJsonReal(text, cases[i - 5].value);
            AppendJsonReal(text, cases[i - 5].value);
            EXPECT_EQ(text, std::string(cases[i - 5].text) + cases[i - 5].text);
        }
    }
}

TEST(JsonText, StringsEscapedOrRefusedAsJanssonDoes) {
    struct Case {
        // A std::string and not a char pointer, because one row contains a zero byte and needs its
        // explicit length of 12.
        std::string value;
        const char* object;
    };
    const Case cases[] = {
        {"", R"({"k": ""})"},
        {"plain", R"({"k": "plain"})"},
        {"quote\"back\\slash", R"({"k": "quote\"back\\slash"})"},
        {"a/b", R"({"k": "a/b"})"},
        {std::string("ctl\b\f\n\r\t\x01\x1f\x7f\0", 12), "{\"k\": \"ctl\\b\\f\\n\\r\\t\\u0001\\u001F\x7f\\u0000\"}"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "{\"k\": \"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"}"},
        {"max\xf4\x8f\xbf\xbf", "{\"k\": \"max\xf4\x8f\xbf\xbf\"}"},
        // Not UTF-8: the member is left out.
        {"bad\xff", "{}"},
        {"trunc\xc3", "{}"},
        {"overlong\xc0\xaf", "{}"},
        {"overlong3\xe0\x80\xaf", "{}"},
        {"surrogate\xed\xa0\x80", "{}"},
        {"toobig\xf4\x90\x80\x80", "{}"},
        {"cont\x80", "{}"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << cases[i].object);
        std::string text;
        JsonObjectText object(text);
        object.text("k", cases[i].value);
        // The closing brace is written here, so the text is complete JSON from this point on.
        object.close();
        EXPECT_EQ(text, cases[i].object);

        // The same rule for a key.
        std::string keyed;
        JsonObjectText other(keyed);
        // Uses the same string as the member's name. A refused name must take its value with it,
        // leaving "{}", while an empty name is accepted like any other.
        other.integer(cases[i].value, 1);
        other.close();
        const bool refused = std::string_view(cases[i].object) == "{}";
        EXPECT_EQ(keyed == "{}", refused) << keyed;
    }
}

// The separator has to depend on whether a member was really written. The first call here writes
// nothing, so "b" must follow the brace directly, and the infinity between two written members
// must not leave a doubled comma.
TEST(JsonText, MembersJoinedAndNonFiniteRealsLeftOut) {
    std::string text;
    JsonObjectText object(text);
    object.real("nan", std::numeric_limits<double>::quiet_NaN());
    object.boolean("b", false);
    object.real("inf", INFINITY);
    object.integer("i", -42);
    object.null("n");
    object.text("t", "x");
    object.close();
    EXPECT_EQ(text, R"({"b": false, "i": -42, "n": null, "t": "x"})");
}

// A cache hands out what each context would write itself, text, result and decode problem alike:
// the rows follow one another through one cache, each after rows that differ from it only where
// its text may or may not show (stream id, packet count, timestamp), and the kept texts are
// passed by more distinct contexts than the cache holds.
TEST(PacketJson, ContextTextCacheWritesWhatEachContextWould) {
    constexpr uint32_t kCh2 = 0x010202;
    // Nine words: four leading ones, three for the timestamp, the field mask and one field. The
    // event header differs in the TSM bit alone.
    const uint32_t ifContext = Header(4, 9, 0, kTsiTsf);
    const uint32_t event = Header(4, 9, 0, kTsiTsf | kTsm);
    struct Row {
        const char* what;
        std::vector<uint32_t> words;
        uint16_t expectedCount;
    };
    // The order of the rows matters, as each one follows a near twin. The channel changes nothing
    // in a plain IF context, but a count gap, a dropped trigger or a FIFO overflow puts its name
    // into the text, so a text kept for kCh1 would be wrong for kCh2. Count 7 with 7 expected has
    // no gap and reads like count 0, whereas a new timestamp must change the text. The late repeat
    // of an early row asks for a text that may have been pushed out.
    const std::vector<Row> rows = {
        {"IF context", {ifContext, kCh1, 0, 2, 5, 0, 1, 0x400000, 0x3}, 0},
        {"the same on another channel", {ifContext, kCh2, 0, 2, 5, 0, 1, 0x400000, 0x3}, 0},
        {"another count, no gap", {Header(4, 9, 7, kTsiTsf), kCh2, 0, 2, 5, 0, 1, 0x400000, 0x3}, 7},
        {"the next instant", {ifContext, kCh2, 0, 2, 6, 0, 1, 0x400000, 0x3}, 0},
        {"a count gap names the stream", {Header(4, 9, 3, kTsiTsf), kCh1, 0, 2, 6, 0, 1, 0x400000, 0x3}, 1},
        {"the same gap on another channel", {Header(4, 9, 3, kTsiTsf), kCh2, 0, 2, 6, 0, 1, 0x400000, 0x3}, 1},
        {"trigger dropped", {event, kCh1, 0, 2, 6, 0, 1, 0x10000, 0x4}, 0},
        {"trigger dropped on another channel", {event, kCh2, 0, 2, 6, 0, 1, 0x10000, 0x4}, 0},
        {"FIFO overflow", {event, kCh1, 0, 2, 6, 0, 1, 0x10000, 0x8}, 0},
        {"FIFO overflow on another channel", {event, kCh2, 0, 2, 6, 0, 1, 0x10000, 0x8}, 0},
        {"unknown class", {Header(5, 7), kCh1, 0, 0x7, 0x40000000, 0, 0}, 0},
        {"unknown class on another channel", {Header(5, 7), kCh2, 0, 0x7, 0x40000000, 0, 0}, 0},
        {"empty context", {Header(4, 5), kCh1, 0, 2, 0}, 0},
        {"empty context on another channel", {Header(4, 5), kCh2, 0, 2, 0}, 0},
        {"ext meas", {Header(5, 6), kCh1, 0, 3, 0x10000000, 0x1}, 0},
        {"the first again, after more contexts than the cache keeps", {ifContext, kCh2, 0, 2, 5, 0, 1, 0x400000, 0x3}, 0},
        {"ext meas on another channel", {Header(5, 6), kCh2, 0, 3, 0x10000000, 0x1}, 0},
        {"ext meas of another weighting", {Header(5, 6), kCh2, 0, 3, 0x10000000, 0x2}, 0},
    };
    Words words;
    // One cache serves all rows; a new one for each row would never meet a text it has kept.
    ContextTextCache cache;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << row.what);
        // Two separate packets are built from the same words, so describing one cannot prepare any
        // state in the other.
        VRTContextPacketPtr cached(new VRTContextPacket(words(row.words), row.expectedCount));
        VRTContextPacketPtr alone(new VRTContextPacket(words(row.words), row.expectedCount));
        std::string fromCache = "prefix ";
        std::string own = "prefix ";
        // The return values are compared too, since a caller that goes through the cache must get
        // the same answer as from the packet itself.
        EXPECT_EQ(cache.append(*cached, fromCache), alone->append_description(own));
        EXPECT_EQ(fromCache, own);
        // The flag must also be right on the packet whose text came from the cache, even if that
        // packet never had to decode its own fields.
        EXPECT_EQ(cached->hasDecodeProblem(), alone->hasDecodeProblem());
    }
}

// Empty descriptions are left out of the merged array; the data packets' elements come first.
TEST(JsonText, MergedDescriptions) {
    Words words;
    VRTDataPacketPtr described(
        new VRTDataPacket(words({Header(1, 6, 0, kTrailer), kCh1, 0, 1, 42, 1U << 25}), 0, false));
    VRTDataPacketPtr empty(new VRTDataPacket(words({Header(1, 5), kCh1, 0, 1, 42}), 0, false));
    std::string data;
    // Writes straight into data, joining the descriptions with ", " but adding no brackets around
    // them and needing no closing call. The outer array is left to AppendMergedDescriptions.
    DescriptionElements elements(data);
    // This packet has neither trailer nor contexts, so its description is an empty array and must
    // not count as an element.
    elements.add(*empty);
    EXPECT_TRUE(elements.empty());
    elements.add(*described);
    // An empty description between two full ones must not leave a second separator.
    elements.add(*empty);
    elements.add(*described);
    EXPECT_EQ(data, R"([{"Over-Range": false}], [{"Over-Range": false}])");

    std::string merged = "kept ";
    // The outer brackets are added here around whatever is present. With an empty first part there
    // must be no leading comma, and when both parts are empty nothing is written at all, not even
    // "[]".
    AppendMergedDescriptions(merged, "", R"([{"b": 2}])");
    AppendMergedDescriptions(merged, "", "");
    EXPECT_EQ(merged, R"(kept [[{"b": 2}]])");
}

} // namespace
