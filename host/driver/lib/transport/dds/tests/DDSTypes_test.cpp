// Wire form, checked receipt and value conversion of the DDS control messages. No participant is
// created here.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <fastdds/rtps/transport/UDPv4TransportDescriptor.h>
#include <fastrtps/utils/IPLocator.h>

#include "sim/DdsNode.h"
#include "testsupport/ClientManagerStubs.h"
#include "transport/InternalException.h"
#include "transport/dds/DDSClientManager.h"
#include "transport/dds/DDSException.h"
#include "transport/dds/DDSParticipant.h"
#include "transport/dds/DDSTypeSupport.h"
#include "transport/dds/DDSValueConversion.h"

namespace {

using Bytes = std::vector<uint8_t>;
using eprosima::fastrtps::rtps::SerializedPayload_t;

// Little-endian CDR pieces, for writing golden vectors by hand.
void u32(Bytes& b, uint32_t v)
{
    // Low octet first: 0x0107 goes out as 07 01 00 00. Nothing is aligned here, so callers pad
    // before writing a number after text.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void str(Bytes& b, const std::string& s)
{
    // A CDR string's count includes its closing zero: "h/a" is written as 4, then h, /, a, 0.
    u32(b, static_cast<uint32_t>(s.size() + 1));
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}
// Alignment counts from after the 4-byte encapsulation header, hence the subtraction. After the
// header and the string "h" there are 10 bytes, 6 of them body, so two zeros bring the next 32-bit
// number to body offset 8.
void pad(Bytes& b, std::size_t alignment)
{
    while ((b.size() - 4) % alignment != 0) b.push_back(0);
}

// Only the type support has to be named at the call; the sample's type is deduced. The sample is
// taken by value, so serialize() gets a modifiable object of its own to point at.
template <class Type, class Sample>
Bytes serialize(Sample sample)
{
    Type type;
    SerializedPayload_t payload(type.getSerializedSizeProvider(&sample)());
    EXPECT_TRUE(type.serialize(&sample, &payload));
    // The length that serialize() set decides how much is returned, not the capacity asked for, so
    // unused room at the end never enters a comparison.
    return Bytes(payload.data, payload.data + payload.length);
}

// Plays the library's part on receipt: the bytes are put into a payload and handed to the checked
// type. The result is false when the type drops the sample.
bool receivePYX(const Bytes& bytes, PYXConfiguration& out)
{
    CheckedPYXConfigurationType type;
    SerializedPayload_t payload(static_cast<uint32_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), payload.data);
    // The constructor only reserves room; without the length the type would see an empty payload.
    payload.length = static_cast<uint32_t>(bytes.size());
    return type.deserialize(&payload, &out);
}

// The defaults match the hand-written bytes: host "h", no targets, path "h/a", sequence number 7.
// A change here has to be made in requestHead() and in the expected tails too.
PYXConfiguration request(std::vector<ConfigurationValue> values, std::vector<std::string> paths = {"h/a"})
{
    PYXConfiguration r;
    r.hosts("h");
    for (const auto& p : paths) r.path().emplace_back(p);
    r.values() = std::move(values);
    r.sequenceNum(7);
    r.type(PYXConfigurationRequest);
    return r;
}

// Setting a member also selects the union's kind, so this is a complete value: the kind followed
// by a single octet.
ConfigurationValue getValue()
{
    ConfigurationValue v;
    v.getValue(false);
    return v;
}

// Header, hosts "h", no targets, path ["h/a"], value count 1: what precedes the value.
Bytes requestHead()
{
    // The result has 32 bytes, 28 of them body. The kind that a caller appends ends at body offset
    // 32, a multiple of 8, so a value of any kind can follow it without padding.
    Bytes b{0, 1, 0, 0};
    str(b, "h");
    pad(b, 4);
    u32(b, 0);
    u32(b, 1);
    // No padding is needed after this string: its count of 4 and its four octets end on a multiple
    // of 4.
    str(b, "h/a");
    u32(b, 1);
    return b;
}

TEST(DdsWireForm, RequestAndMessageGoldenBytes)
{
    Bytes expected = requestHead();
    u32(expected, ConfigurationTypeGet);
    // The get flag is one octet, so three zeros follow before the sequence number.
    expected.push_back(0);
    pad(expected, 4);
    u32(expected, 7);
    u32(expected, PYXConfigurationRequest);
    EXPECT_EQ(serialize<PYXConfigurationPubSubType>(request({getValue()})), expected);

    Message m;
    m.targetLogicalNodeID("127.0.0.1:9");
    m.sourceLogicalNodeID("127.0.0.1");
    m.messageBody("COMMAND_PYX_RESET");
    m.myReferenceNumber(3);
    m.yourReferenceNumber(4);
    m.time().seconds(5);
    m.time().nanoseconds(6);
    Bytes message{0, 1, 0, 0};
    str(message, "127.0.0.1:9");
    pad(message, 4);
    str(message, "127.0.0.1");
    pad(message, 4);
    str(message, "COMMAND_PYX_RESET");
    pad(message, 4);
    // In order: the sender's own reference number, the one it answers, then seconds and
    // nanoseconds. The padding after the last string puts them on a multiple of 4.
    for (uint32_t v : {3u, 4u, 5u, 6u}) u32(message, v);
    EXPECT_EQ(serialize<MessagePubSubType>(m), message);
}

TEST(DdsWireForm, EachConfigurationValueKind)
{
    struct Row {
        const char* name;
        ConfigurationValue value;
        Bytes body;  // after the discriminator, aligned from the start of the sample's body
    };
    // Builds a value through whichever setter the row calls, so the kind and the content are set
    // together and cannot disagree.
    auto make = [](auto set) {
        ConfigurationValue v;
        set(v);
        return v;
    };
    Bytes text;
    str(text, "ab");
    Bytes error;
    // A negative code travels as two's complement: -404 is 0xFFFFFE6C, written 6C FE FF FF.
    u32(error, static_cast<uint32_t>(-404));
    str(error, "gone");
    Bytes zstd;
    u32(zstd, ConfigurationTypeJson);
    // An octet sequence counts just its elements; unlike a string it has no closing zero, so three
    // octets give 3.
    u32(zstd, 3);
    zstd.insert(zstd.end(), {1, 2, 3});
    std::vector<Row> rows = {
        {"bool", make([](ConfigurationValue& v) { v.boolValue(true); }), {1}},
        {"int", make([](ConfigurationValue& v) { v.intValue(-2); }), {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"float", make([](ConfigurationValue& v) { v.floatValue(1.0); }), {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"sequence", make([](ConfigurationValue& v) { v.sequenceValue("ab"); }), text},
        {"string", make([](ConfigurationValue& v) { v.stringValue("ab"); }), text},
        {"json", make([](ConfigurationValue& v) { v.jsonValue("ab"); }), text},
        {"zstd", make([](ConfigurationValue& v) {
             CompressedData c;
             c.uncompressedType(ConfigurationTypeJson);
             c.data() = {1, 2, 3};
             v.compressedValue(c);
         }),
         zstd},
        {"get", make([](ConfigurationValue& v) { v.getValue(true); }), {1}},
        {"error", make([](ConfigurationValue& v) {
             Error e;
             e.errorCode(-404);
             e.errorMessage("gone");
             v.errorValue(e);
         }),
         error},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " (" << rows[i].name << ")");
        const Bytes got = serialize<PYXConfigurationPubSubType>(request({rows[i].value}));
        Bytes head = requestHead();
        u32(head, static_cast<uint32_t>(rows[i].value._d()));
        // The sample goes on after the value with padding, sequence number and type, so it may be
        // longer than head and body. Stopping here when it is shorter keeps the ranges below
        // inside the buffer.
        ASSERT_GE(got.size(), head.size() + rows[i].body.size());
        EXPECT_EQ(Bytes(got.begin(), got.begin() + static_cast<long>(head.size())), head);
        EXPECT_EQ(Bytes(got.begin() + static_cast<long>(head.size()),
                        got.begin() + static_cast<long>(head.size() + rows[i].body.size())),
                  rows[i].body);
        PYXConfiguration back;
        ASSERT_TRUE(receivePYX(got, back));
        // The way back compares the kind alone; the content was already compared as bytes above.
        EXPECT_EQ(back.values().at(0)._d(), rows[i].value._d());
    }
}

// The generated writer cuts bounded strings, so samples beyond the bounds are written by hand.
Bytes rawRequest(const std::vector<std::string>& targets, const std::vector<std::string>& paths)
{
    // Follows the same field order as requestHead(), but with any number and length of targets and
    // paths. The value is a single get with a false flag, so the last 12 bytes are the same for
    // every sample built here.
    Bytes b{0, 1, 0, 0};
    str(b, "h");
    pad(b, 4);
    u32(b, static_cast<uint32_t>(targets.size()));
    for (const auto& t : targets) {
        str(b, t);
        // Padding follows each string because a count comes next, either of another string or of
        // the paths.
        pad(b, 4);
    }
    u32(b, static_cast<uint32_t>(paths.size()));
    for (const auto& p : paths) {
        str(b, p);
        pad(b, 4);
    }
    u32(b, 1);
    u32(b, ConfigurationTypeGet);
    b.push_back(0);
    pad(b, 4);
    u32(b, 7);
    u32(b, PYXConfigurationRequest);
    return b;
}

TEST(DdsCheckedReceipt, BoundsOfTargetsPathsAndValues)
{
    PYXConfiguration out;
    // Both limits are met at once: 64 targets of 64 characters. The two samples after it exceed
    // one limit each, first the count and then the length.
    EXPECT_TRUE(receivePYX(rawRequest(std::vector<std::string>(64, std::string(64, 't')), {"h/a"}), out));
    EXPECT_EQ(out.targets().size(), 64u);
    EXPECT_EQ(out.targets().back().size(), 64u);
    EXPECT_FALSE(receivePYX(rawRequest(std::vector<std::string>(65, "t"), {"h/a"}), out));
    EXPECT_FALSE(receivePYX(rawRequest({std::string(65, 't')}, {"h/a"}), out));

    std::vector<std::string> paths(100, std::string(128, 'p'));
    EXPECT_TRUE(receivePYX(rawRequest({}, paths), out));
    EXPECT_EQ(out.path().size(), 100u);
    // One path of 129 characters among 99 allowed ones is enough to drop the whole sample.
    paths.back() += "p";
    EXPECT_FALSE(receivePYX(rawRequest({}, paths), out));

    // A 64-bit value after a boolean is padded to 8, as the generated reader expects.
    ConfigurationValue flag;
    flag.boolValue(true);
    ConfigurationValue number;
    number.intValue(-3);
    // Reading -3 back from the second place shows that the check and the reader step over the
    // first value by the same number of bytes.
    ASSERT_TRUE(receivePYX(serialize<PYXConfigurationPubSubType>(request({flag, number})), out));
    EXPECT_EQ(out.values().at(1).intValue(), -3);

    EXPECT_TRUE(receivePYX(serialize<PYXConfigurationPubSubType>(request(std::vector<ConfigurationValue>(64, getValue()))), out));
    // The generated writer accepts 65 values, as serialize() expects it to, so the limit on values
    // is enforced on receipt.
    EXPECT_FALSE(receivePYX(serialize<PYXConfigurationPubSubType>(request(std::vector<ConfigurationValue>(65, getValue()))), out));

    // The generated reader throws on a boolean byte other than 0 or 1; such a sample is dropped.
    Bytes badBool = rawRequest({}, {"h/a"});
    // Counted from the end: 4 octets of type, 4 of sequence number, 3 of padding and the flag
    // itself make 12.
    badBool[badBool.size() - 12] = 2;
    EXPECT_FALSE(CheckPYXConfigurationPayload(badBool.data(), badBool.size()));
    EXPECT_FALSE(receivePYX(badBool, out));

    // A count far beyond the bytes that follow is refused before anything is sized by it.
    Bytes huge{0, 1, 0, 0};
    str(huge, "h");
    pad(huge, 4);
    u32(huge, 0);
    // Announces 2147483647 paths and then ends.
    u32(huge, 0x7FFFFFFF);
    EXPECT_FALSE(receivePYX(huge, out));

    Message m;
    m.targetLogicalNodeID(std::string(16, 'n'));
    Bytes message = serialize<MessagePubSubType>(m);
    EXPECT_TRUE(CheckMessagePayload(message.data(), message.size()));
    // The count's low octet sits right after the header. It was 17, for 16 characters and the
    // closing zero, and becomes 18.
    message[4] = 18;  // a target of 17 characters
    // Offset 24 is the header, the count and the 16 characters, so the new character lands just
    // before the closing zero.
    message.insert(message.begin() + 8 + 16, 'n');
    EXPECT_FALSE(CheckMessagePayload(message.data(), message.size()));
}

TEST(DdsCheckedReceipt, TruncatedAndMutatedSamplesNeverReachTheGeneratedReader)
{
    ConfigurationValue text;
    text.stringValue("value");
    ConfigurationValue number;
    number.intValue(1);
    const Bytes valid = serialize<PYXConfigurationPubSubType>(request({text, number}, {"h/a", "h/b"}));
    PYXConfiguration out;
    // The longest prefix tried is four bytes short, which leaves out the whole last field, the
    // type.
    for (std::size_t n = 0; n < valid.size() - 3; ++n) {
        SCOPED_TRACE(testing::Message() << "prefix of " << n << " bytes");
        EXPECT_FALSE(CheckPYXConfigurationPayload(valid.data(), n));
    }
    // The fixed seed repeats the same mutations on every run, so a failing round can be
    // reproduced.
    std::mt19937 random(20240611);
    for (int round = 0; round < 5000; ++round) {
        Bytes mutated = valid;
        // One to four octets are overwritten. The index starts at 4, which leaves the
        // encapsulation header intact and lets the mutations reach the fields behind it.
        for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips)
            mutated[4 + random() % (mutated.size() - 4)] = static_cast<uint8_t>(random());
        // A mutated sample may still be valid, for example when a letter inside a string changes,
        // so either outcome is accepted here.
        if (!receivePYX(mutated, out)) continue;
        // Whatever passes is within the bounds.
        EXPECT_LE(out.targets().size(), kMaxTargets);
        EXPECT_LE(out.values().size(), kMaxValues);
        for (const auto& path : out.path()) EXPECT_LE(path.size(), kMaxPathLength);
    }
}

// ----------------------------------------------------------------------------------------------
// Value conversion.

TEST(DdsValueConversion, ModelValuesToTheUnion)
{
    zure::Object array;
    array.resize(2);
    array[0] = zure::Object(1.5);
    array[1] = zure::Object("x");
    zure::Object object;
    object["a"] = zure::Object(2.5);

    // A value without content has no kind of its own in the union and goes out as an empty string.
    ConfigurationValue v = zureToConfigurationValue(zure::Object());
    EXPECT_EQ(v._d(), ConfigurationTypeString);
    EXPECT_EQ(v.stringValue(), "");
    // 2^40 does not fit 32 bits, so a narrowing on the way would show.
    v = zureToConfigurationValue(zure::Object(1LL << 40));
    EXPECT_EQ(v.intValue(), 1LL << 40);
    EXPECT_TRUE(zureToConfigurationValue(zure::Object(true)).boolValue());
    EXPECT_EQ(zureToConfigurationValue(zure::Object(0.25)).floatValue(), 0.25);
    EXPECT_EQ(zureToConfigurationValue(zure::Object("t")).stringValue(), "t");
    // An array goes out as bracketed text with quoted strings and 15 decimals, under the sequence
    // kind rather than the JSON kind.
    EXPECT_EQ(zureToConfigurationValue(array).sequenceValue(), "[1.500000000000000, \"x\"]");
    EXPECT_EQ(zureToConfigurationValue(object).jsonValue(), "{\"a\": 2.500000000000000}");
}

TEST(DdsValueConversion, UnionValuesToTheModel)
{
    auto text = [](ConfigurationType kind, const std::string& t) {
        ConfigurationValue v;
        if (kind == ConfigurationTypeSequence) v.sequenceValue(t);
        else if (kind == ConfigurationTypeJson) v.jsonValue(t);
        else v.stringValue(t);
        return v;
    };
    // A received sequence is split at its commas, and an empty part stays an element: "x,,y" gives
    // three.
    const zure::Object seq = configurationValueToZure(text(ConfigurationTypeSequence, "x,,y"));
    ASSERT_EQ(seq.size(), 3u);
    EXPECT_EQ(seq.at(0).stringRef(), "x");
    EXPECT_EQ(seq.at(1).stringRef(), "");
    EXPECT_EQ(seq.at(2).stringRef(), "y");
    // Splitting an empty text leaves one part, so the result has one element, not none.
    EXPECT_EQ(configurationValueToZure(text(ConfigurationTypeSequence, "")).size(), 1u);

    const zure::Object json = configurationValueToZure(text(ConfigurationTypeJson, R"({"n": 1099511627776, "r": 0.5, "l": [true, null, "s"]})"));
    EXPECT_EQ(json.at("n").toInt64(), 1LL << 40) << "JSON integers keep 64 bits";
    EXPECT_EQ(json.at("r").toDouble(), 0.5);
    EXPECT_TRUE(json.at("l").at(0).toBool());
    // A JSON null becomes an undefined object, but keeps its place in the list.
    EXPECT_EQ(json.at("l").at(1).kind(), zure::Object::undefined);
    EXPECT_EQ(json.at("l").at(2).stringRef(), "s");

    // Compressed JSON decodes to the same value as the plain text.
    CompressedData compressed;
    // The kind stored beside the octets decides how the text is read after decompression; as JSON
    // it has to give the same object as above.
    compressed.uncompressedType(ConfigurationTypeJson);
    const std::string frame = halqsim::zstdRawFrame(R"({"n": 1099511627776, "r": 0.5, "l": [true, null, "s"]})");
    compressed.data().assign(frame.begin(), frame.end());
    ConfigurationValue zipped;
    zipped.compressedValue(compressed);
    EXPECT_EQ(configurationValueToZure(zipped), json);
}

TEST(DdsValueConversion, FailuresOfReceivedValues)
{
    struct Row {
        const char* name;
        ConfigurationValue value;
        int32_t code;
        std::string text;
        bool remote;
    };
    auto error = [](int32_t code, const char* text) {
        Error e;
        e.errorCode(code);
        e.errorMessage(text);
        ConfigurationValue v;
        v.errorValue(e);
        return v;
    };
    auto zstd = [](ConfigurationType kind, const std::string& frame) {
        CompressedData c;
        c.uncompressedType(kind);
        c.data().assign(frame.begin(), frame.end());
        ConfigurationValue v;
        v.compressedValue(c);
        return v;
    };
    std::string damaged = halqsim::zstdRawFrame("some text");
    // Cuts into the frame's content while its header still announces the full size, so the failure
    // comes from decompressing and not from the header checks.
    damaged.resize(damaged.size() - 3);
    std::string oversized = halqsim::zstdRawFrame("");
    // The 8-octet content size starts at offset 5, after the 4-octet magic number and the
    // descriptor. Low octet first, 0x10 in the fourth place is 0x10000000, or 268435456. The frame
    // itself stays tiny: the announced size alone has to be refused.
    for (int i = 0; i < 8; ++i) oversized[5 + i] = static_cast<char>(i == 3 ? 0x10 : 0);  // 256 MiB announced
    ConfigurationValue get;
    get.getValue(true);
    ConfigurationValue badJson;
    badJson.jsonValue("{not json");
    // An empty text in a row means that the message is not compared. Only an error value with a
    // code other than 0 counts as remote; with code 0 it turns into a local failure with a text of
    // its own.
    std::vector<Row> rows = {
        {"remote 404", error(404, "not found"), 404, "not found", true},
        {"remote code 0", error(0, "zero"), 0, "Fatal Error in extract", false},
        {"get", get, 0, "Expected String but got Unknown", false},
        {"bad json", badJson, 0, "", false},
        {"no content size", zstd(ConfigurationTypeString, halqsim::zstdRawFrame("abc", false)), 0,
         "Compressed value without a content size", false},
        {"not a frame", zstd(ConfigurationTypeString, "garbage!"), 0, "Compressed value is not a zstd frame", false},
        {"over 64 MiB", zstd(ConfigurationTypeString, oversized), 0, "", false},
        {"damaged block", zstd(ConfigurationTypeString, damaged), 0, "", false},
        {"not a text kind", zstd(ConfigurationTypeInt, halqsim::zstdRawFrame("1")), 0, "", false},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " (" << rows[i].name << ")");
        try {
            configurationValueToZure(rows[i].value);
            ADD_FAILURE() << "converted";
        } catch (const DDSException& e) {
            // Caught by the base class, so the cast on the next line can tell a remote error from
            // a local one. An exception of another type is not caught here and fails the test.
            EXPECT_EQ(e.code, rows[i].code);
            EXPECT_EQ(dynamic_cast<const DDSRemoteException*>(&e) != nullptr, rows[i].remote);
            if (!rows[i].text.empty()) {
                EXPECT_EQ(e.message, rows[i].text);
            }
        }
    }
    // An empty compressed text is the empty string; a zero byte ends the text.
    EXPECT_EQ(configurationValueToZure(zstd(ConfigurationTypeString, halqsim::zstdRawFrame(""))).stringRef(), "");
    // The explicit length of 5 is needed: built from the literal alone, the string would already
    // end at the zero and the case would test nothing.
    EXPECT_EQ(configurationValueToZure(zstd(ConfigurationTypeString, halqsim::zstdRawFrame(std::string("ab\0cd", 5)))).stringRef(), "ab");
}

TEST(DdsTranslationPieces, RemoteErrorInsertsAndCardOrder)
{
    struct Row {
        std::string text;
        std::vector<std::string> inserts;
    };
    // The inserts come from between "args(" and the closing bracket, or from the whole text when
    // there is no "args(". They are split at commas with blanks kept, filled up with empty strings
    // to five, and cut after the fifth. An unclosed bracket runs to the end of the text.
    const std::vector<Row> rows = {
        {"failed args(a,b)", {"a", "b", "", "", ""}},
        {"plain, text", {"plain", " text", "", "", ""}},
        {"x args(1,2,3,4,5,6)", {"1", "2", "3", "4", "5"}},
        {"open args(a,b", {"a", "b", "", "", ""}},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].text);
        EXPECT_EQ(RemoteErrorInserts(rows[i].text), rows[i].inserts);
    }
    std::vector<std::string> names = {"slot_10", "slot_2", "slot_1", "inst0"};
    // Numbers in names compare by value: as plain text, slot_10 would come before slot_2.
    std::stable_sort(names.begin(), names.end(), CardNameLess);
    EXPECT_EQ(names, (std::vector<std::string>{"inst0", "slot_1", "slot_2", "slot_10"}));
}

// ----------------------------------------------------------------------------------------------
// Participant set-up, without creating one.

TEST(DdsParticipantQos, LoopbackIsUnicastOnItsAddressOnly)
{
    using eprosima::fastrtps::rtps::IPLocator;
    const auto qos = BuildParticipantQos("127.0.0.1", "test");
    // With the built-in transports off, the one UDP transport below is the sole way out, so its
    // interface list really limits the traffic.
    EXPECT_FALSE(qos.transport().use_builtin_transports);
    ASSERT_EQ(qos.transport().user_transports.size(), 1u);
    auto udp = std::dynamic_pointer_cast<eprosima::fastdds::rtps::UDPv4TransportDescriptor>(qos.transport().user_transports[0]);
    ASSERT_NE(udp, nullptr);
    EXPECT_EQ(udp->interfaceWhiteList, std::vector<std::string>{"127.0.0.1"});
    const auto& builtin = qos.wire_protocol().builtin;
    EXPECT_TRUE(builtin.metatrafficMulticastLocatorList.empty());
    EXPECT_TRUE(qos.wire_protocol().default_multicast_locator_list.empty());
    for (const auto* list : {&builtin.metatrafficUnicastLocatorList, &builtin.initialPeersList,
                             &qos.wire_protocol().default_unicast_locator_list}) {
        // An empty list would pass the loop below without a single check.
        ASSERT_FALSE(list->empty());
        for (const auto& locator : *list) {
            EXPECT_EQ(IPLocator::toIPv4string(locator), "127.0.0.1");
            EXPECT_FALSE(IPLocator::isMulticast(locator));
        }
    }
}

TEST(DdsParticipantQos, DomainsAndRefusedSetUps)
{
    // -1 stands for the default domain, 2, while 0 is a domain of its own and stays as it is.
    EXPECT_EQ(MapDomainId(-1), 2);
    EXPECT_EQ(MapDomainId(0), 0);
    // RTPS derives its ports as 7400 + 250 * domain: 232 gives 65400, while 233 gives 65650,
    // beyond the largest port 65535.
    EXPECT_TRUE(DomainIdUsable(232));
    EXPECT_FALSE(DomainIdUsable(233));
    EXPECT_FALSE(DomainIdUsable(-2));
    // The participant's constructor does not throw on an unusable domain; it leaves a null
    // pointer, which its user has to check.
    EXPECT_EQ(DDSParticipant(233, "127.0.0.1").participant, nullptr);

    StubOwner owner;
    struct Row {
        int32_t domain;
        const char* iface;
    };
    // Outside 0-232 the library would end the process; a quote or a wildcard would change the
    // handshake's filter. Neither starts a participant.
    for (const Row& row : {Row{233, "127.0.0.1"}, Row{-5, "127.0.0.1"}, Row{20, "127.0.0.1'"}, Row{20, "127.0.0.%"},
                           Row{20, "a_b"}}) {
        SCOPED_TRACE(testing::Message() << row.domain << " " << row.iface);
        try {
            // Unlike the participant, the manager throws, so no half-built manager is left behind.
            // A bad domain and a bad interface text give the same code and message.
            DDSClientManager manager(&owner, row.domain, row.iface);
            ADD_FAILURE() << "constructed";
        } catch (const InternalException& e) {
            EXPECT_EQ(e.code, static_cast<int32_t>(0x80044000U));
            EXPECT_EQ(e.message, "An internal error has occurred: DDS failed to initialize.");
        }
    }
}

} // namespace
