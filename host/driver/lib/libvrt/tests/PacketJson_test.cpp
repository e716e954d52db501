#include "libvrt/PacketJson.h"

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libvrt/VrtPacket.h"

namespace {

constexpr uint32_t kCh1 = 0x010201;  // 102!CH1

uint32_t Header(uint32_t type, uint32_t size, uint32_t count = 0, uint32_t extra = 0) {
    return (type << 28) | (1U << 27) | (count << 16) | extra | size;
}
constexpr uint32_t kTsm = 1U << 24;
constexpr uint32_t kTsiTsf = (1U << 22) | (2U << 20);
constexpr uint32_t kTrailer = 1U << 26;

class Words {
public:
    PacketDescriptorPtr operator()(const std::vector<uint32_t>& hostWords) {
        std::vector<uint32_t>& words = buffers.emplace_back();
        for (uint32_t w : hostWords)
            words.push_back(WordFromBigEndian(w));
        return new PacketDescriptor(words.data(), words.size());
    }

private:
    std::deque<std::vector<uint32_t>> buffers;
};

std::string Dump(json_t* value) {
    char* text = json_dumps(value, JSON_PRESERVE_ORDER | JSON_COMPACT | JSON_ENCODE_ANY);
    std::string result = text ? text : "<null>";
    std::free(text);
    return result;
}

// Compares as JSON values, so that number formatting and spacing do not matter.
void ExpectJson(json_t* actual, const std::string& expected) {
    json_error_t error;
    json_t* parsed = json_loads(expected.c_str(), JSON_DECODE_ANY, &error);
    ASSERT_NE(parsed, nullptr) << "bad expectation: " << expected;
    EXPECT_TRUE(json_equal(actual, parsed)) << "actual:   " << Dump(actual) << "\nexpected: " << expected;
    json_decref(parsed);
}

TEST(PacketJson, ContextPacketDescriptions) {
    struct Case {
        const char* what;
        std::vector<uint32_t> words;
        uint16_t expectedCount;
        const char* json;
        bool decodeProblem;
    };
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
    Words words;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.what);
        VRTContextPacketPtr packet(new VRTContextPacket(words(c.words), c.expectedCount));
        json_t* json = packet->context_json();
        ExpectJson(json, c.json);
        EXPECT_EQ(packet->hasDecodeProblem(), c.decodeProblem);
        EXPECT_EQ(packet->context_json(), json) << "built once and cached";
    }
}

TEST(PacketJson, DataPacketDescriptions) {
    Words words;
    struct Case {
        const char* what;
        uint32_t trailer;
        uint32_t headerCount;
        uint16_t expectedCount;
        const char* json;
    };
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
        VRTDataPacketPtr packet(
            new VRTDataPacket(words({Header(1, 6, c.headerCount, kTrailer), kCh1, 0, 1, 42, c.trailer}),
                              c.expectedCount, false));
        ExpectJson(packet->context_json(), c.json);
    }
}

TEST(PacketJson, DataPacketCarriesItsNonEmptyContextsInArrivalOrder) {
    Words words;
    VRTContextList contexts{new VRTContextPacket(words({Header(4, 5), kCh1, 0, 2, 0}), 0),
                            new VRTContextPacket(words({Header(4, 6), kCh1, 0, 2, 1U << 22, 7}), 0),
                            new VRTContextPacket(words({Header(4, 6), kCh1, 0, 2, 1U << 18, 800}), 0)};
    VRTDataPacketPtr packet(new VRTDataPacket(words({Header(1, 5), kCh1, 0, 1, 42}), contexts, 0, false));
    ExpectJson(packet->context_json(), R"([{"Over-Range Count": 7}, {"Temperature": 25.0}])");
}

TEST(PacketJson, ContextOnlyPacketNeverCarriesTheCountWarning) {
    Words words;
    PacketDescriptorPtr overflow = words({Header(4, 6, 5), kCh1, 0, 2, 1U << 16, 1U << 3});
    VRTContextList contexts{new VRTContextPacket(overflow, 5)};
    VRTDataPacketPtr packet(new VRTDataPacket(overflow, contexts, 4));
    ExpectJson(packet->context_json(), R"([{"Fifo Overflow": "102!CH1"}])");
}

TEST(PacketJson, TrailerIndicators) {
    json_t* all = TrailerJson(0xFF000000U | (1U << 16) | (1U << 15) | (1U << 7) | 2U, 2);
    ExpectJson(all, R"({"Calibrated Time": false, "Valid Data": false, "Reference Lock": false,
                        "Gain": "Automatic", "Signal Detected": true, "Spectrum Inverted": false,
                        "Over-Range": false, "Sample Loss": false})");
    json_decref(all);
}

} // namespace
