/*
 * Checks the Encoder and Decoder against fixed bytes and against each other, with bodies passed
 * whole and cut into pieces. Values and their expected bodies come from one table, goldens(),
 * which several tests share and some index by position. encodeInPieces and decodeInPieces carry
 * the traffic: each calls begin once and then feeds buffers of cycling sizes until the codec
 * finishes, refuses or stops short. Further tests cover malformed and truncated bodies, the limits
 * on depth and size, reuse after begin, and random trees.
 */
#include "transport/ZureCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using zure::Object;
using Bytes = std::vector<uint8_t>;

// "7B 40 07" -> bytes; also accepts the pieces concatenated by the builders below.
Bytes hex(const std::string& text)
{
    Bytes out;
    std::istringstream in(text);
    std::string token;
    // Tokens are split at white space, so each byte must stand alone: "7B40" would be read as one
    // number and cut down to 40.
    while (in >> token)
        out.push_back(static_cast<uint8_t>(std::stoul(token, nullptr, 16)));
    return out;
}

// The left side is taken by value and extended, so neither operand changes and a body can be
// written as a chain of pieces in the order of its bytes.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Shifting from the top byte down gives the order used in the body whatever the byte order of the
// host. The number 3 becomes seven zero bytes and then 03.
Bytes bigEndian(uint64_t bits)
{
    Bytes out;
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(bits >> shift));
    return out;
}

Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

std::string printed(const Object& value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// Encodes with buffers of the given sizes, cycling through them; fails the test on -1.
Bytes encodeInPieces(const Object& value, const std::vector<int>& sizes)
{
    zure::Encoder encoder;
    encoder.begin(value);
    Bytes out;
    // One buffer for every call: a mebibyte allocated and cleared per call made the split sweeps
    // (thousands of calls) take minutes under the address sanitizer on a loaded machine.
    static std::vector<uint8_t> buffer(1 << 20);
    for (size_t call = 0;; ++call) {
        // Sizes must lie between 1 and 1 << 20, the length of the shared buffer. A size of 0 would
        // make the encoder return -1.
        const int size = sizes[call % sizes.size()];
        const int32_t n = encoder.encode(buffer.data(), size);
        EXPECT_GE(n, 0);
        if (n <= 0)
            break;
        EXPECT_LE(n, size);
        out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    }
    // Once a body is complete, further calls must keep returning 0 and not start it again.
    EXPECT_EQ(encoder.encode(buffer.data(), 16), 0);
    return out;
}

// Offers 1 MiB per call, which the small bodies fit in at once; a longer one, such as two million
// reals, simply takes more calls.
Bytes encodeOneShot(const Object& value)
{
    return encodeInPieces(value, {1 << 20});
}

// failed and finished are separate because a truncated body is neither: the decoder has refused
// nothing but still waits for bytes.
struct Decoded {
    Object value;
    int64_t consumed = 0;
    bool failed = false;
    bool finished = false;
};

// Decodes the body cut at the given piece sizes (cycling); stops at the first -1 or short count.
Decoded decodeInPieces(const Bytes& body, const std::vector<int>& sizes)
{
    Decoded result;
    zure::Decoder decoder;
    decoder.begin(result.value);
    size_t pos = 0;
    for (size_t call = 0; pos < body.size(); ++call) {
        // The last piece is clipped to the bytes that remain, so a size larger than the body means
        // "all the rest".
        const int size = std::min<int>(sizes[call % sizes.size()], static_cast<int>(body.size() - pos));
        // A private copy so that a read past the piece shows under the sanitizers.
        const Bytes piece(body.begin() + static_cast<std::ptrdiff_t>(pos), body.begin() + static_cast<std::ptrdiff_t>(pos) + size);
        const int32_t n = decoder.decode(piece.data(), size);
        // The refused piece is not added to the position, so consumed counts only the pieces taken
        // before it.
        if (n < 0) {
            result.failed = true;
            break;
        }
        pos += static_cast<size_t>(n);
        // A short count means the value ended inside this piece. Stopping here leaves consumed
        // below the body size, which is how surplus bytes show.
        if (n < size)
            break;
    }
    result.consumed = static_cast<int64_t>(pos);
    result.finished = decoder.finished();
    return result;
}

Decoded decodeOneShot(const Bytes& body)
{
    return decodeInPieces(body, {static_cast<int>(std::max<size_t>(body.size(), 1))});
}

// Resizing to 0 first makes the value an array even when there are no elements; otherwise an empty
// list would stay undefined, which encodes differently. After that, writing at index size()
// appends.
Object arrayOf(std::vector<Object> elements)
{
    Object value;
    value.resize(0);
    for (size_t i = 0; i < elements.size(); ++i)
        value[i] = elements[i];
    return value;
}

// The elements start at -7 and rise by 1000003, so the first is negative and no two are equal. A
// lost, repeated or swapped number therefore changes the result.
Object integers(size_t count)
{
    Object value;
    value.resize(count);
    for (size_t i = 0; i < count; ++i)
        value[i] = static_cast<long long>(i) * 1000003 - 7;
    return value;
}

// Gives the bytes of the elements from up to but not including to, by the same formula as
// integers(); the two must be changed together. The cast makes -7 into its two's complement form,
// FF seven times and then F9.
Bytes integerPayloads(size_t from, size_t to)
{
    Bytes out;
    for (size_t i = from; i < to; ++i)
        out = out + bigEndian(static_cast<uint64_t>(static_cast<long long>(i) * 1000003 - 7));
    return out;
}

struct Golden {
    const char* name;
    Object value;
    Bytes body;
};

// The order of the entries matters: other tests take entry 0 as the worked example and entry 11 as
// the array 1, true, 2. New entries belong at the end.
std::vector<Golden> goldens()
{
    Object example;
    example["channels"] = arrayOf({1, 2, 0.5, 0.25});
    example["count"] = 3;
    example["coupling"] = "ac";
    // Length bytes hold the count minus one: 07 before the eight letters of "channels", 01 for the
    // run of two integers. Pads move the numbers to aligned offsets. Here the integers start at
    // offset 16, the reals at 40 after six pads, and the 3 at 68.
    const Bytes exampleBody = hex("7B 40 07") + text("channels") + hex("5B 3A 3A 3D 01") + bigEndian(1) + bigEndian(2) +
                              hex("3A 3A 3A 3A 3A 3A 2A 01 3F E0 00 00 00 00 00 00 3F D0 00 00 00 00 00 00 5D 40 04") +
                              text("count") + hex("3A 3A 3A 2D") + bigEndian(3) + hex("40 07") + text("coupling") +
                              hex("27 01") + text("ac") + hex("7D");

    // A chunk holds at most 256 bytes, so these two lengths sit on either side of the limit. The
    // 257 bytes split into a full chunk marked as continued and a last chunk of one byte, the "z",
    // which is 7A.
    const std::string s256(256, 'x');
    const std::string s257 = std::string(256, 'y') + "z";
    Object emptyArray;
    emptyArray.resize(0);
    Object emptyName;
    emptyName[""] = 1;
    Object longName;
    longName[s257] = true;
    Object nested;
    // Indexing creates the containers on the way: "a" becomes an array whose first element is
    // again an array.
    nested["a"][0][0] = Object();
    nested["a"][1] = "";
    nested["b"]["c"] = false;
    // Covers what ends a run. The two integers form one, the lone real is written singly, and the
    // string separates the last integer from the others. That integer needs no pads, as its marker
    // already falls at offset 35 and its bytes at 36.
    Object mixedRun = arrayOf({1, 2, 0.5, "s", 3});

    // In "300 integers" a run stops at 256 numbers, so 44 are left for the second. Its header ends
    // in 2B, which is 43, the count minus one, and not a marker.
    return {
        {"worked example", example, exampleBody},
        {"undefined", Object(), hex("7E")},
        {"true", Object(true), hex("3F")},
        {"false", Object(false), hex("21")},
        {"single integer", Object(3), hex("3A 3A 3A 2D") + bigEndian(3)},
        {"minus one", Object(-1), hex("3A 3A 3A 2D FF FF FF FF FF FF FF FF")},
        {"single real", Object(1.5), hex("3A 3A 3A 2B 3F F8 00 00 00 00 00 00")},
        {"empty string", Object(""), hex("60")},
        {"string of 256", Object(s256), hex("27 FF") + text(s256)},
        {"string of 257", Object(s257), hex("22 FF") + text(s257.substr(0, 256)) + hex("27 00 7A")},
        {"300 integers", integers(300),
         hex("5B 3A 3D FF") + integerPayloads(0, 256) + hex("3A 3A 3D 2B") + integerPayloads(256, 300) + hex("5D")},
        {"1, true, 2", arrayOf({1, true, 2}), hex("5B 3A 3A 2D") + bigEndian(1) + hex("3F 3A 3A 2D") + bigEndian(2) + hex("5D")},
        {"array of 1.5", arrayOf({1.5}), hex("5B 3A 3A 2B 3F F8 00 00 00 00 00 00 5D")},
        {"empty array", emptyArray, hex("5B 5D")},
        {"empty name", emptyName, hex("7B 5E 3A 2D") + bigEndian(1) + hex("7D")},
        {"name of 257", longName, hex("7B 23 FF") + text(s257.substr(0, 256)) + hex("40 00 7A 3F 7D")},
        {"nested", nested, hex("7B 40 00 61 5B 5B 7E 5D 60 5D 40 00 62 7B 40 00 63 21 7D 7D")},
        {"runs end at another kind", mixedRun,
         hex("5B 3A 3D 01") + bigEndian(1) + bigEndian(2) + hex("3A 3A 3A 2B 3F E0 00 00 00 00 00 00 27 00 73 2D") +
             bigEndian(3) + hex("5D")},
    };
}

// Goes through all 256 bytes so that the ones which start no value are checked as well. Pads,
// closing brackets and name markers must give -1, although they are valid elsewhere in a body.
TEST(ZureCodec, MarkerKinds)
{
    for (int byte = 0; byte < 256; ++byte) {
        int expected = -1;
        switch (byte) {
        case 0x7E: expected = 0; break;
        case 0x2D: case 0x3D: expected = 1; break;
        case 0x21: case 0x3F: expected = 2; break;
        case 0x2A: case 0x2B: expected = 3; break;
        case 0x22: case 0x27: case 0x60: expected = 4; break;
        case 0x5B: expected = 5; break;
        case 0x7B: expected = 6; break;
        default: break;
        }
        EXPECT_EQ(zure::markerKind(static_cast<uint8_t>(byte)), expected) << "byte " << byte;
    }
}

// Each direction is compared with fixed bytes. A round trip alone would pass if the encoder and
// decoder shared the same mistake.
TEST(ZureCodec, GoldenBodiesEncodeAndDecode)
{
    for (const Golden& g : goldens()) {
        SCOPED_TRACE(g.name);
        EXPECT_EQ(encodeOneShot(g.value), g.body);
        const Decoded d = decodeOneShot(g.body);
        EXPECT_FALSE(d.failed);
        EXPECT_TRUE(d.finished);
        EXPECT_EQ(d.consumed, static_cast<int64_t>(g.body.size()));
        EXPECT_EQ(d.value, g.value) << printed(d.value);
    }
    // Pins the length of the worked example, so that an edit to its hand-written pieces is
    // noticed.
    EXPECT_EQ(goldens()[0].body.size(), 91u);
}

// Where a body is cut must not matter, since a transfer may hand it over in pieces of any size.
// The test tries single bytes, a cut at each inner position and random pieces.
TEST(ZureCodec, EverySplitGivesTheSameBytesAndValue)
{
    // The seed is fixed, so a failure comes back on the next run with the same standard library.
    std::mt19937 random(12345);
    for (const Golden& g : goldens()) {
        SCOPED_TRACE(g.name);
        EXPECT_EQ(encodeInPieces(g.value, {1}), g.body);
        EXPECT_EQ(decodeInPieces(g.body, {1}).value, g.value);
        for (size_t cut = 1; cut < g.body.size(); ++cut) {
            // The first piece has cut bytes and the second takes all the rest, as each golden body
            // is far shorter than 1 << 20.
            const Decoded d = decodeInPieces(g.body, {static_cast<int>(cut), 1 << 20});
            // The checks are plain conditions with a break, so a broken codec reports one cut per
            // body and not thousands.
            if (!d.finished || !(d.value == g.value)) {
                ADD_FAILURE() << "decode split at " << cut;
                break;
            }
            if (encodeInPieces(g.value, {static_cast<int>(cut), 1 << 20}) != g.body) {
                ADD_FAILURE() << "encode split at " << cut;
                break;
            }
        }
        for (int round = 0; round < 20; ++round) {
            std::vector<int> sizes;
            for (int i = 0; i < 7; ++i)
                sizes.push_back(std::uniform_int_distribution<int>(1, 24)(random));
            SCOPED_TRACE("round " + std::to_string(round));
            EXPECT_EQ(encodeInPieces(g.value, sizes), g.body);
            EXPECT_EQ(decodeInPieces(g.body, sizes).value, g.value);
        }
    }
}

// Results are compared as bits, because a comparison of doubles would not do: a NaN is unequal
// even to itself, and -0.0 equals 0.0.
TEST(ZureCodec, RealPayloadsKeepEveryBitPattern)
{
    const std::vector<uint64_t> patterns = {
        0x7FF8000000000001ull, 0xFFF0000000000000ull, 0x7FF0000000000000ull, 0x8000000000000000ull,
        0x0000000000000001ull, 0xFFFFFFFFFFFFFFFFull,
    };
    Object list;
    list.resize(0);
    for (size_t i = 0; i < patterns.size(); ++i)
        list[i] = std::bit_cast<double>(patterns[i]);
    // The string ends the run of six reals, so the one after it is written singly. Both forms of
    // writing a real are thus checked. Pieces of 3 bytes then cut each 8-byte number.
    list[patterns.size()] = "end";
    list[patterns.size() + 1] = std::bit_cast<double>(patterns[0]);
    for (const std::vector<int>& sizes : {std::vector<int>{1 << 20}, std::vector<int>{3}}) {
        const Decoded d = decodeInPieces(encodeInPieces(list, sizes), sizes);
        ASSERT_TRUE(d.finished);
        ASSERT_EQ(d.value.size(), list.size());
        for (size_t i = 0; i < patterns.size(); ++i)
            EXPECT_EQ(std::bit_cast<uint64_t>(d.value.at(i).toDouble()), patterns[i]) << "pattern " << i;
        EXPECT_EQ(std::bit_cast<uint64_t>(d.value.at(patterns.size() + 1).toDouble()), patterns[0]);
    }
}

// Bodies the reader accepts although the writer never produces them.
TEST(ZureCodec, ReaderAcceptsWhatTheWriterNeverWrites)
{
    Object duplicate;
    duplicate["a"] = true;
    // The second "a" holds one element where the first held two. The result must have just the
    // later one, so the decoder has to clear the member and not write over its start.
    Object dupArray;
    dupArray["a"] = arrayOf({7});
    Object emptyName;
    emptyName[""] = "v";
    struct Case {
        const char* name;
        Bytes body;
        Object expected;
    };
    const std::vector<Case> cases = {
        {"pads before the body", hex("3A 3A 7E"), Object()},
        {"number without pads", hex("2D") + bigEndian(9), Object(9)},
        {"chunks of any length under either marker", hex("22 01 61 62 22 00 63 27 00 64"), Object("abcd")},
        {"pads between chunks inside an array", hex("5B 22 00 61 3A 3A 27 00 62 5D"), arrayOf({"ab"})},
        {"pads before elements and member values", hex("5B 3A 7E 3A 3F 5D"), arrayOf({Object(), true})},
        {"empty object reads as undefined", hex("7B 7D"), Object()},
        {"duplicate member keeps the later value", hex("7B 40 00 61 2D") + bigEndian(1) + hex("40 00 61 3F 7D"), duplicate},
        {"duplicate array member is replaced", hex("7B 40 00 61 5B 3F 3F 5D 40 00 61 5B 2D") + bigEndian(7) + hex("5D 7D"),
         dupArray},
        {"run of one", hex("5B 3D 00") + bigEndian(7) + hex("5D"), arrayOf({7})},
        {"empty name then a string", hex("7B 5E 3A 27 00 76 7D"), emptyName},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(std::to_string(i) + ": " + cases[i].name);
        // Single bytes are tried as well, since each pad or chunk boundary then falls between two
        // calls and has to be remembered.
        for (const std::vector<int>& sizes : {std::vector<int>{1 << 20}, std::vector<int>{1}}) {
            const Decoded d = decodeInPieces(cases[i].body, sizes);
            EXPECT_TRUE(d.finished);
            EXPECT_EQ(d.value, cases[i].expected) << printed(d.value);
        }
    }
}

// Each body breaks one rule on what may follow what. Runs are allowed only inside arrays, pads
// only before a value, and a string or name once begun must be ended by its own last chunk.
TEST(ZureCodec, MalformedBodiesFail)
{
    struct Case {
        const char* name;
        Bytes body;
    };
    const std::vector<Case> cases = {
        {"unknown marker", hex("00")},
        {"closing bracket as the body", hex("5D")},
        {"pad only then a bad byte", hex("3A 3A 41")},
        {"run marker as the body", hex("3D 00") + bigEndian(1)},
        {"real run marker as the body", hex("2A 00") + bigEndian(1)},
        {"run marker as a member value", hex("7B 40 00 61 3D 00") + bigEndian(1) + hex("7D")},
        {"pad before a member name", hex("7B 3A 40 00 61 7E 7D")},
        {"pad before the closing brace", hex("7B 40 00 61 7E 3A 7D")},
        {"pad before the closing bracket", hex("5B 7E 3A 5D")},
        {"pad between chunks of a body string", hex("22 00 61 3A 27 00 62")},
        {"no name marker after a member", hex("7B 40 00 61 7E 7E 7D")},
        {"value where a name is due", hex("7B 7E 7D")},
        {"closing brace inside an array", hex("5B 7D")},
        {"closing bracket where a member value is due", hex("7B 40 00 61 5D")},
        {"empty-name marker after a name chunk", hex("7B 23 00 61 5E 7E 7D")},
        {"value marker after a string chunk", hex("5B 22 00 61 7E 5D")},
        {"empty string after a string chunk", hex("5B 22 00 61 60 5D")},
        {"unknown byte inside an array", hex("5B 99 5D")},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(std::to_string(i) + ": " + cases[i].name);
        // The refusal must not depend on the cut. How many bytes were taken before it does depend
        // on it, so consumed is not checked.
        for (const std::vector<int>& sizes : {std::vector<int>{1 << 20}, std::vector<int>{1}, std::vector<int>{2, 3}}) {
            const Decoded d = decodeInPieces(cases[i].body, sizes);
            EXPECT_TRUE(d.failed);
            EXPECT_FALSE(d.finished);
        }
    }
}

// After a refusal the decoder no longer knows where it is in the body, so it must refuse even a
// well-formed one until begin gives it a fresh start.
TEST(ZureCodec, FailureIsStickyUntilBegin)
{
    Object value;
    zure::Decoder decoder;
    decoder.begin(value);
    const Bytes bad = hex("5B 00");
    EXPECT_EQ(decoder.decode(bad.data(), 2), -1);
    const Bytes good = hex("7E");
    EXPECT_EQ(decoder.decode(good.data(), 1), -1);
    decoder.begin(value);
    EXPECT_EQ(decoder.decode(good.data(), 1), 1);
    EXPECT_TRUE(decoder.finished());
}

TEST(ZureCodec, TruncatedBodiesAreNotFinished)
{
    const Bytes full = goldens()[0].body;
    // The loop stops one short of the full length, where the body would be finished. Each shorter
    // head must be consumed whole, since the decoder can only wait for more.
    for (size_t cut = 0; cut < full.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const Bytes head(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
        const Decoded d = decodeOneShot(head);
        EXPECT_FALSE(d.failed);
        EXPECT_FALSE(d.finished);
        EXPECT_EQ(d.consumed, static_cast<int64_t>(cut));
        // One piece or byte by byte, an unfinished body leaves the same partial value.
        EXPECT_EQ(decodeInPieces(head, {1}).value, d.value);
    }

    // Only complete numbers and strings are assigned.
    const Decoded run = decodeOneShot(hex("5B 3D 02") + bigEndian(1) + hex("00 00 00"));
    EXPECT_EQ(run.value, arrayOf({1}));
    const Decoded str = decodeOneShot(hex("7B 40 00 61 27 05 61 62"));
    Object memberOnly;
    // Naming the member creates it with an undefined value. That is the state after the name has
    // been read but only two of the six announced string bytes have come.
    memberOnly["a"];
    EXPECT_EQ(str.value, memberOnly);
    EXPECT_EQ(decodeOneShot(hex("3A 2D 00 01")).value, Object());
}

TEST(ZureCodec, BytesAfterTheValueAreNotConsumed)
{
    Object value;
    zure::Decoder decoder;
    // A decoder that was never given a target must not count as finished.
    EXPECT_FALSE(decoder.finished());
    decoder.begin(value);
    const Bytes body = hex("3F 7E 7E");
    EXPECT_EQ(decoder.decode(body.data(), 3), 1);
    EXPECT_TRUE(decoder.finished());
    // Bytes after a finished value are left alone with a count of 0 and not refused with -1. The
    // caller sees the surplus from the short count and decides what it means.
    EXPECT_EQ(decoder.decode(body.data() + 1, 2), 0);
    EXPECT_EQ(value, Object(true));
}

// Tests both kinds of container at the limit and one level beyond it, and a far deeper body that
// must end in a refusal as well.
TEST(ZureCodec, NestingDepthIsLimited)
{
    struct Case {
        size_t depth;
        bool objects;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {zure::Decoder::maxDepth, false, true},
        {zure::Decoder::maxDepth + 1, false, false},
        {zure::Decoder::maxDepth, true, true},
        {zure::Decoder::maxDepth + 1, true, false},
        {100000, false, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        Bytes body;
        // Opening one object level takes four bytes, the brace and a one-letter name, while an
        // array level takes one. Each level holds a single value, the next level, so the depth
        // equals the number of openings.
        const Bytes opening = cases[i].objects ? hex("7B 40 00 6B") : hex("5B");
        for (size_t level = 0; level < cases[i].depth; ++level)
            body.insert(body.end(), opening.begin(), opening.end());
        body.push_back(0x7E);
        for (size_t level = 0; level < cases[i].depth; ++level)
            body.push_back(cases[i].objects ? 0x7D : 0x5D);
        const Decoded d = decodeOneShot(body);
        EXPECT_EQ(d.finished, cases[i].accepted);
        EXPECT_EQ(d.failed, !cases[i].accepted);
        if (cases[i].accepted) {
            // Encoding the value again must give the same body, which shows that the encoder
            // handles the deepest value the decoder accepts.
            EXPECT_EQ(encodeOneShot(d.value), body);
        }
    }
}

// What a body decodes to is bounded: the numbers of the longest body a reply may carry (16 MiB,
// 2 Mi numbers at 8 bytes each) decode whole, while a body of one-byte values (empty strings,
// each an Object with a block of its own) is refused as it passes 1 Mi of them, long before its
// 16 MiB would have made a gigabyte.
TEST(ZureCodec, WhatABodyDecodesToIsBounded)
{
    struct Case {
        const char* body;
        Bytes bytes;
        size_t elements;
        bool accepted;
    };
    // Two million reals take 16,000,000 bytes, which leaves 777,216 of the 16 MiB for run headers
    // and pads. This is the case the bound on decoded size must not catch.
    std::vector<Object> reals(2000000);
    for (size_t i = 0; i < reals.size(); ++i)
        reals[i] = Object(0.5 * static_cast<double>(i));
    // An empty string costs one byte in the body, so the number of elements is what reaches the
    // bound here, with a body of only about 1 MiB.
    const auto emptyStrings = [](size_t count) {
        Bytes body = hex("5B");
        body.insert(body.end(), count, 0x60);
        body.push_back(0x5D);
        return body;
    };
    const std::vector<Case> cases = {
        {"2000000 reals", encodeOneShot(arrayOf(reals)), reals.size(), true},
        {"1 Mi empty strings", emptyStrings(1u << 20), 1u << 20, true},
        {"1 Mi + 1 empty strings", emptyStrings((1u << 20) + 1), 0, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << cases[i].body);
        EXPECT_LT(cases[i].bytes.size(), size_t{16777216});
        Object value;
        zure::Decoder decoder;
        decoder.begin(value);
        int32_t taken = 0;
        // The body goes in as pieces of 16384 bytes, and the first negative result ends the feed.
        for (size_t pos = 0; pos < cases[i].bytes.size() && taken >= 0; pos += 16384) {
            const int32_t piece = static_cast<int32_t>(std::min<size_t>(16384, cases[i].bytes.size() - pos));
            taken = decoder.decode(cases[i].bytes.data() + pos, piece);
        }
        EXPECT_EQ(decoder.finished(), cases[i].accepted);
        // overgrown tells a refusal for size from one for bad bytes; a plain failure of the
        // decoder would not be enough here.
        EXPECT_EQ(decoder.overgrown(), !cases[i].accepted);
        if (cases[i].accepted) {
            EXPECT_EQ(value.size(), cases[i].elements);
        }
    }
}

// The target starts with 1000 elements, one of them a string, and receives three. None of the old
// ones may remain, so the size must shrink as well. The same target then turns from an array into
// an object.
TEST(ZureCodec, DecodeReusesATargetThatHeldAnotherValue)
{
    Object target = integers(1000);
    target[3] = "keep?";
    Object result;
    zure::Decoder decoder;
    decoder.begin(target);
    const Bytes body = goldens()[11].body; // 1, true, 2
    ASSERT_EQ(decoder.decode(body.data(), static_cast<int32_t>(body.size())), static_cast<int32_t>(body.size()));
    EXPECT_EQ(target, arrayOf({1, true, 2}));

    const Bytes object = goldens()[0].body;
    decoder.begin(target);
    ASSERT_EQ(decoder.decode(object.data(), static_cast<int32_t>(object.size())), static_cast<int32_t>(object.size()));
    EXPECT_EQ(target, goldens()[0].value);
}

// Covers the encoder before any begin, with no room, after the end and when begun again in the
// middle of a body.
TEST(ZureCodec, EncoderEdges)
{
    zure::Encoder idle;
    uint8_t byte = 0;
    EXPECT_EQ(idle.encode(&byte, 1), 0);

    zure::Encoder encoder;
    const Object value(true);
    encoder.begin(value);
    // No room while bytes are still due gives -1, but unlike a decoder's refusal it does not last:
    // the next call, with one byte of room, continues normally.
    EXPECT_EQ(encoder.encode(&byte, 0), -1);
    EXPECT_EQ(encoder.encode(&byte, 1), 1);
    EXPECT_EQ(byte, 0x3F);
    EXPECT_EQ(encoder.encode(&byte, 1), 0);

    // begin discards an unfinished body.
    const Object list = integers(10);
    encoder.begin(list);
    EXPECT_EQ(encoder.encode(&byte, 1), 1);
    encoder.begin(value);
    EXPECT_EQ(encoder.encode(&byte, 1), 1);
    EXPECT_EQ(byte, 0x3F);
}

// Random trees with strings and names near the chunk size and runs near the run limit.
Object randomValue(std::mt19937& random, int depth)
{
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    auto randomString = [&] {
        // Lengths of 255 to 257 surround one full chunk, and 512 and 513 surround two, where a
        // wrong split would show.
        static const size_t lengths[] = {0, 1, 2, 255, 256, 257, 512, 513};
        std::string s(lengths[pick(8)], '\0');
        for (char& c : s)
            c = static_cast<char>(pick(256));
        return s;
    };
    // Kinds 5 and 6 are the containers. Below depth 3 only the first five kinds are drawn, which
    // ends the recursion at depth 4.
    const int kind = depth > 3 ? pick(5) : pick(7);
    switch (kind) {
    case 0: return Object();
    // A 32-bit number is shifted by 0 to 32 places, so small and very large values occur, and
    // negative ones when the top bit is reached.
    case 1: return Object(static_cast<long long>(random()) << pick(33));
    case 2: return Object(pick(2) == 1);
    // Two draws fill all 64 bits, so the real can be any bit pattern at all.
    case 3: return Object(std::bit_cast<double>(static_cast<uint64_t>(random()) << 32 | random()));
    case 4: return Object(randomString());
    case 5: {
        Object list;
        list.resize(0);
        static const size_t counts[] = {0, 1, 2, 3, 255, 256, 257, 600};
        const size_t count = counts[pick(8)];
        // 1 gives integers and 2 gives reals, with about one element in 50 replaced by a random
        // value that may break the run; 0 makes all elements random. A count of 600 needs runs of
        // 256, 256 and 88 when nothing interrupts it.
        const int runKind = pick(3);
        for (size_t i = 0; i < count; ++i) {
            if (runKind == 0 || pick(50) == 0)
                list[i] = randomValue(random, depth + 1);
            else
                list[i] = runKind == 1 ? Object(static_cast<long long>(random())) : Object(static_cast<double>(random()) / 7);
        }
        return list;
    }
    default: {
        Object members;
        // At least one member is added, because an object without members reads back as undefined
        // and would not compare equal. Names may repeat, in which case the later value replaces
        // the earlier one.
        const int count = 1 + pick(6);
        for (int i = 0; i < count; ++i)
            members[randomString()] = randomValue(random, depth + 1);
        return members;
    }
    }
}

// The body written in one go is the reference. Encoding with other buffer sizes must give the same
// bytes, and decoding it whole or in small pieces must give the same value.
TEST(ZureCodec, RandomValuesSurviveRandomSplits)
{
    std::mt19937 random(777);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const Object value = randomValue(random, 0);
        const Bytes body = encodeOneShot(value);
        std::vector<int> sizes;
        for (int i = 0; i < 5; ++i)
            sizes.push_back(std::uniform_int_distribution<int>(1, 40)(random));
        EXPECT_EQ(encodeInPieces(value, sizes), body);
        // Buffers around the room a whole run needs (2057 bytes) switch between writing runs at
        // once and step by step inside one body.
        EXPECT_EQ(encodeInPieces(value, {2057, 2056, 3001, 17}), body);
        const Decoded whole = decodeOneShot(body);
        ASSERT_TRUE(whole.finished);
        EXPECT_EQ(whole.value, value);
        EXPECT_EQ(decodeInPieces(body, sizes).value, value);
    }
}

} // namespace
