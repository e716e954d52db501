/*
 * Checks the JSON path helpers on small literal trees, mostly through tables that pair an input
 * with the expected text. Trees come in through Parse, which records a failure if the text is
 * refused, and nodes go out through Show, which turns a hit or a null into a string so that both
 * compare the same way. Setter tests look at the returned node and at the whole tree afterwards,
 * because the two can disagree about whether anything changed. Lookups hand out borrowed nodes, so
 * the JsonHolder of a tree has to outlive the pointers taken from it.
 */
#include "transport/JsonPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// No JSON text starts with an angle bracket, so this marker cannot be mistaken for the rendering
// of a real node, not even of a string.
constexpr const char* kNone = "<none>";

// Compact text of any node (bare values too), or kNone for a null node.
std::string Show(const json_t* node) {
    if (!node)
        return kNone;
    // Without JSON_ENCODE_ANY jansson refuses to dump a bare number or string. Compact form drops
    // the blanks, so {"y": [10, 20]} is shown as {"y":[10,20]}, and the expected texts in the
    // tables are written that way.
    char* text = json_dumps(node, JSON_ENCODE_ANY | JSON_COMPACT | JSON_PRESERVE_ORDER);
    // json_dumps returns null on failure, and building a std::string from null is undefined, hence
    // the fallback text.
    std::string shown = text ? text : "<dump failed>";
    // The caller owns the buffer from json_dumps. Freeing null does nothing, so this also holds
    // after a failed dump.
    std::free(text);
    return shown;
}

// Uses EXPECT because the ASSERT macros can't be used in a function that returns a value. After a
// refused text the test therefore goes on with a null tree.
JsonHolder Parse(const std::string& text) {
    json_error_t error;
    JsonHolder tree(ParseJson(text, &error));
    EXPECT_NE(tree, nullptr) << "test tree does not parse: " << error.text;
    return tree;
}

// The string starts out filled so that a DumpJson that appends, or that leaves its output alone
// for a refused node, shows up as leftover junk in the comparison.
std::string Dump(const json_t* tree) {
    std::string text = "junk left from before";
    DumpJson(tree, text);
    return text;
}

// ---------------------------------------------------------------------------------------------
// FindJsonPath / FindJsonMember

struct PathRow {
    // Segments are separated by "/". A plain segment names an object member, [n] picks an array
    // element and {n} picks an object member by its position in insertion order.
    const char* path;
    const char* found; // compact text of the node found, or kNone
};

TEST(JsonPathFind, TableOfPaths) {
    // The members take positions 0 to 5, so {5} is the last and {6} is past the end. The array
    // "big" runs to index 11 so that an octal and a decimal reading of the same digits land on
    // different elements: [010] must give 8, not 10.
    const JsonHolder tree = Parse(R"({"a": {"y": [10, 20, 30]},)"
                                  R"( "": "blank",)"
                                  R"( "s": "text",)"
                                  R"( "n": 5,)"
                                  R"( "big": [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11],)"
                                  R"( "a/b": "whole name"})");
    // Some rows traced: "a/{0}/[1]" goes from a to its first member y and then to 20. "[08]" reads
    // as 0, because a leading 0 means octal and 8 is no octal digit. 4294967297 is 2^32 + 1, so a
    // cut to 32 bits would give 1 and wrongly find 20; 0x100000001, octal 040000000001 and
    // -4294967295 would end at 1 in the same way.
    const PathRow rows[] = {
        {"a/y/[2]", "30"},
        {"a/y/[0]", "10"},
        {"a/{0}", "[10,20,30]"},
        {"a/{0}/[1]", "20"},
        {"{1}", "\"blank\""},
        {"{5}", "\"whole name\""},
        {"s", "\"text\""},
        {"a", R"({"y":[10,20,30]})"},
        // Misses: past the end, missing members, empty segments.
        {"a/y/[3]", kNone},
        {"a/z", kNone},
        {"zz", kNone},
        {"/a", kNone},
        {"a/", kNone},
        {"a//y", kNone},
        {"", "\"blank\""}, // the empty path names the member with the empty name
        {"a/b", kNone},    // split at "/", so the member literally named "a/b" is not reached
        // Wrong node kind for the segment.
        {"a/[0]", kNone},
        {"a/y/{0}", kNone},
        {"n/x", kNone},
        {"n/[0]", kNone},
        {"s/{0}", kNone},
        // Positions.
        {"{-1}", kNone},
        {"{6}", kNone},
        {"a/{1}", kNone},
        // Index syntax: read as strtol with base 0 from the character after the bracket, so the
        // closing bracket and anything after it are ignored and no digits read as 0.
        {"big/[010]", "8"},
        {"big/[011]", "9"},
        {"big/[08]", "0"},
        {"big/[0x0b]", "11"},
        {"big/[0XA]", "10"},
        {"big/[0x]", "0"},
        {"big/[11]", "11"},
        {"big/[12]", kNone},
        {"a/y/[1", "20"},
        {"a/y/[01]", "20"},
        {"a/y/[x]", "10"},
        {"a/y/[]", "10"},
        {"a/y/[", "10"},
        {"a/y/[0x1]", "20"},
        {"a/y/[-1]", kNone},
        {"a/y/[-0]", "10"},
        {"a/y/[+1]", "20"},
        {"a/y/[ 1]", "20"},
        {"a/y/[1]x", "20"},
        {"a/y/[1}", "20"},
        {"a/y/[1]]", "20"},
        {"a/y/[2x]", "30"},
        {"{0x1}", "\"blank\""},
        {"{010}", kNone},
        // Outside the 32-bit range: truncation would wrap these to 0, 1 or -1.
        {"a/y/[2147483648]", kNone},
        {"a/y/[4294967296]", kNone},
        {"a/y/[4294967297]", kNone},
        {"a/y/[18446744073709551616]", kNone},
        {"a/y/[99999999999999999999999]", kNone},
        {"{4294967296}", kNone},
        {"{4294967297}", kNone},
        {"a/y/[0x100000001]", kNone},
        {"a/y/[-4294967295]", kNone},
        {"a/y/[040000000001]", kNone},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        // All rows fail at the same source line, so the trace is what tells them apart.
        SCOPED_TRACE(testing::Message() << "row " << i << " path \"" << rows[i].path << "\"");
        EXPECT_EQ(Show(FindJsonPath(rows[i].path, tree.get())), rows[i].found);
    }
}

TEST(JsonPathFind, NullRootAndNonObjectsFindNothing) {
    EXPECT_EQ(FindJsonPath("a", nullptr), nullptr);
    EXPECT_EQ(FindJsonPath("[0]", nullptr), nullptr);
    EXPECT_EQ(FindJsonMember("a", nullptr), nullptr);
    const JsonHolder array = Parse("[1, 2]");
    // The name "0" is looked up in an array to show that a member lookup doesn't fall back to
    // reading the name as an index.
    EXPECT_EQ(FindJsonMember("0", array.get()), nullptr);
    const JsonHolder number(json_integer(3));
    // On an object the empty path would look for the member with the empty name, so a null here
    // comes from the kind of the root.
    EXPECT_EQ(FindJsonPath("", number.get()), nullptr);
}

TEST(JsonPathFind, ReturnsBorrowedNodeOfTheTree) {
    const JsonHolder tree = Parse(R"({"a": {"y": [10, 20, 30]}})");
    json_t* inner = json_object_get(json_object_get(tree.get(), "a"), "y");
    EXPECT_EQ(FindJsonPath("a/y", tree.get()), inner);
    EXPECT_EQ(FindJsonPath("a/y/[1]", tree.get()), json_array_get(inner, 1));
    // The count is still 1 after two lookups: the reference belongs to the parent object, and a
    // caller must not release the node it gets.
    EXPECT_EQ(inner->refcount, 1u);
}

TEST(JsonPathFind, MemberNamesCompareAllBytes) {
    JsonHolder tree(json_object());
    // The key is stored with an explicit length and keeps its NUL byte. A comparison that stopped
    // at the NUL would take "a\0b" and "a" for the same name.
    json_object_setn_new(tree.get(), "a\0b", 3, json_integer(1));
    json_object_set_new(tree.get(), "a", json_integer(2));
    EXPECT_EQ(Show(FindJsonMember(std::string_view("a\0b", 3), tree.get())), "1");
    EXPECT_EQ(Show(FindJsonMember("a", tree.get())), "2");
    // This two-byte name is longer than "a" and shorter than "a\0b", so it must match neither.
    EXPECT_EQ(FindJsonMember(std::string_view("a\0", 2), tree.get()), nullptr);
}

// ---------------------------------------------------------------------------------------------
// GetJsonString / GetJsonPathString

TEST(JsonPathString, ReadsStringsOnly) {
    const JsonHolder tree = Parse(R"({"s": "text", "e": "", "n": 5, "o": {"s": "deep"}})");
    json_object_set_new(tree.get(), "z", json_stringn("a\0b", 3));
    const struct {
        const char* path;
        // A std::string, not a char pointer, so that the expected text can hold a NUL byte and
        // still compare over its full length.
        std::string text;
    } rows[] = {
        {"s", "text"},
        {"o/s", "deep"},
        {"z", std::string("a\0b", 3)},
        {"e", ""},
        {"n", ""},
        {"o", ""},
        {"missing", ""},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " path \"" << rows[i].path << "\"");
        // An empty string, a node of another kind and a missing node all read as "", so a caller
        // who must tell them apart has to look up the node itself.
        EXPECT_EQ(GetJsonPathString(rows[i].path, tree.get()), rows[i].text);
    }
    EXPECT_EQ(GetJsonString(nullptr), "");
    EXPECT_EQ(GetJsonPathString("s", nullptr), "");
}

// ---------------------------------------------------------------------------------------------
// SetJsonPathReal / SetJsonPathString

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// JSON has no notation for NaN or the infinities. Setting one must leave an existing real as it
// was and must not create a member.
constexpr double kInf = std::numeric_limits<double>::infinity();

// The returned node and the tree are separate columns because a non-null result is no sign of
// success: setting 2.5 over the integer 5 returns the node 5, unchanged.
struct SetRealRow {
    const char* before;
    const char* path;
    double value;
    const char* returned; // the node returned, or kNone
    const char* after;    // the whole tree afterwards
};

TEST(JsonPathSet, RealTable) {
    // The path is tried first, then its whole text as one member name of the root, and a missing
    // member is created under that whole text. So "a/b" on {"a":{}} adds a member literally named
    // "a/b" beside a, not a b inside it, and on {"a/b":1.5} it updates that member, though no path
    // lookup reaches it.
    const SetRealRow rows[] = {
        // Missing members are created under the whole path text.
        {"{}", "101", 25.5, "25.5", R"({"101":25.5})"},
        {R"({"101":1.5})", "102", 2.0, "2.0", R"({"101":1.5,"102":2.0})"},
        {"{}", "a/b", 1.0, "1.0", R"({"a/b":1.0})"},
        {R"({"a":{}})", "a/b", 1.0, "1.0", R"({"a":{},"a/b":1.0})"},
        // Existing reals are updated, finite values only.
        {R"({"101":1.5})", "101", -3.25, "-3.25", R"({"101":-3.25})"},
        {R"({"x":{"y":[0.5]}})", "x/y/[0]", 7.0, "7.0", R"({"x":{"y":[7.0]}})"},
        {R"({"101":1.5})", "101", kNaN, "1.5", R"({"101":1.5})"},
        {R"({"101":1.5})", "101", kInf, "1.5", R"({"101":1.5})"},
        {R"({"101":1.5})", "101", -kInf, "1.5", R"({"101":1.5})"},
        {"{}", "101", kNaN, kNone, "{}"},
        {"{}", "101", kInf, kNone, "{}"},
        // Other kinds are left as they are.
        {R"({"101":5})", "101", 2.5, "5", R"({"101":5})"},
        {R"({"101":"hot"})", "101", 2.5, "\"hot\"", R"({"101":"hot"})"},
        {R"({"101":{"t":1}})", "101", 2.5, R"({"t":1})", R"({"101":{"t":1}})"},
        // A member named by the whole path is acted on, not replaced.
        {R"({"a/b":1.5})", "a/b", 2.5, "2.5", R"({"a/b":2.5})"},
        {R"({"a/b":"keep"})", "a/b", 2.5, "\"keep\"", R"({"a/b":"keep"})"},
        {R"({"[0]":[1]})", "[0]", 2.5, "[1]", R"({"[0]":[1]})"},
        // Nothing can be created in a non-object.
        {"[1.5]", "[0]", 2.5, "2.5", "[2.5]"},
        {"[1.5]", "[1]", 2.5, kNone, "[1.5]"},
        {"[]", "101", 2.5, kNone, "[]"},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " before " << rows[i].before << " path \""
                                        << rows[i].path << "\" value " << rows[i].value);
        const JsonHolder tree = Parse(rows[i].before);
        json_t* returned = SetJsonPathReal(tree.get(), rows[i].path, rows[i].value);
        EXPECT_EQ(Show(returned), rows[i].returned);
        EXPECT_EQ(Show(tree.get()), rows[i].after);
        if (returned) {
            // The result must be the node in the tree and not a copy. The second lookup by plain
            // name is needed for members such as "a/b", which the path lookup would split.
            json_t* inTree = FindJsonPath(rows[i].path, tree.get());
            EXPECT_EQ(returned, inTree ? inTree : FindJsonMember(rows[i].path, tree.get()));
        }
    }
}

TEST(JsonPathSet, RealUpdatesTheSameNodeInPlace) {
    const JsonHolder tree = Parse(R"({"101": 1.5})");
    // Taken before the update: a real is changed inside its node, so pointers to the node that are
    // held elsewhere stay good and see the new value.
    json_t* before = json_object_get(tree.get(), "101");
    EXPECT_EQ(SetJsonPathReal(tree.get(), "101", 9.0), before);
    EXPECT_DOUBLE_EQ(json_real_value(before), 9.0);
}

TEST(JsonPathSet, RefusedNamesAndRootsSetNothing) {
    // The byte C3 opens a two-byte UTF-8 sequence that the end of the string cuts off, so the name
    // is not valid UTF-8.
    const char badName[] = "caf\xC3";
    JsonHolder tree(json_object());
    EXPECT_EQ(SetJsonPathReal(tree.get(), badName, 1.0), nullptr);
    EXPECT_EQ(SetJsonPathString(tree.get(), badName, "x"), nullptr);
    EXPECT_EQ(SetJsonPathReal(tree.get(), std::string_view("a\0b", 3), 1.0), nullptr);
    EXPECT_EQ(SetJsonPathString(tree.get(), std::string_view("a\0b", 3), "x"), nullptr);
    // One check for the four calls above: a refusal must not leave a member behind under a
    // shortened or repaired name.
    EXPECT_EQ(json_object_size(tree.get()), 0u);
    EXPECT_EQ(SetJsonPathReal(nullptr, "101", 1.0), nullptr);
    EXPECT_EQ(SetJsonPathString(nullptr, "101", "x"), nullptr);
    EXPECT_EQ(ReplaceJsonPathString(nullptr, "101", "x"), nullptr);
}

struct SetStringRow {
    const char* before;
    const char* path;
    // Holds raw bytes with their length, since some rows carry a NUL byte or broken UTF-8.
    std::string text;
    const char* returned;
    const char* after;
};

TEST(JsonPathSet, StringTable) {
    // The byte FF occurs nowhere in valid UTF-8.
    const std::string badUtf8 = "bad\xFF";
    // C0 AF spells "/" (2F) in two bytes where one is enough. UTF-8 forbids such long forms, so a
    // check that only looks at lead and continuation bytes would let it through.
    const std::string overlong = "\xC0\xAF";
    // The accented text is expected back as raw UTF-8 bytes, because Show does not ask jansson for
    // ASCII escapes.
    const SetStringRow rows[] = {
        {"{}", "101", "pass", "\"pass\"", R"({"101":"pass"})"},
        {"{}", "a/b", "x", "\"x\"", R"({"a/b":"x"})"},
        {"{}", "101", "", "\"\"", R"({"101":""})"},
        {"{}", "101", "\xC3\xA9t\xC3\xA9", "\"\xC3\xA9t\xC3\xA9\"", "{\"101\":\"\xC3\xA9t\xC3\xA9\"}"},
        {R"({"101":"old"})", "101", "new", "\"new\"", R"({"101":"new"})"},
        {R"({"o":{"s":"old"}})", "o/s", "new", "\"new\"", R"({"o":{"s":"new"}})"},
        {R"({"a/b":"old"})", "a/b", "new", "\"new\"", R"({"a/b":"new"})"},
        // Text that is not valid UTF-8 changes and creates nothing.
        {R"({"101":"old"})", "101", badUtf8, "\"old\"", R"({"101":"old"})"},
        {"{}", "101", badUtf8, kNone, "{}"},
        {"{}", "101", overlong, kNone, "{}"},
        // Nor does a NUL byte, which ParseJson would refuse in the dump.
        {R"({"101":"old"})", "101", std::string("a\0b", 3), "\"old\"", R"({"101":"old"})"},
        {"{}", "101", std::string("a\0b", 3), kNone, "{}"},
        // Other kinds are left as they are.
        {R"({"101":1.5})", "101", "x", "1.5", R"({"101":1.5})"},
        {R"({"a/b":[1]})", "a/b", "x", "[1]", R"({"a/b":[1]})"},
        {R"(["old"])", "[0]", "new", "\"new\"", R"(["new"])"},
        {"[]", "101", "x", kNone, "[]"},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " before " << rows[i].before << " path \""
                                        << rows[i].path << "\"");
        const JsonHolder tree = Parse(rows[i].before);
        EXPECT_EQ(Show(SetJsonPathString(tree.get(), rows[i].path, rows[i].text)), rows[i].returned);
        EXPECT_EQ(Show(tree.get()), rows[i].after);
    }
}

// A missing path gives null, whereas a node of another kind is returned unchanged, so a caller has
// to check the kind or the text to know that the replacement took place.
TEST(JsonPathSet, ReplaceNeverCreates) {
    const JsonHolder tree = Parse(R"({"s": "old", "n": 1})");
    EXPECT_EQ(ReplaceJsonPathString(tree.get(), "missing", "x"), nullptr);
    EXPECT_EQ(Show(ReplaceJsonPathString(tree.get(), "n", "x")), "1");
    EXPECT_EQ(Show(ReplaceJsonPathString(tree.get(), "s", "new")), "\"new\"");
    EXPECT_EQ(Show(tree.get()), R"({"s":"new","n":1})");
}

// ---------------------------------------------------------------------------------------------
// CollectJsonMembers

TEST(JsonPathCollect, FlattensDepthFirstByBareName) {
    // The member visited last keeps the name. In {"a":{"b":1},"b":2} the inner b is stored first
    // and the outer 2 replaces it; with the members swapped, the outer 2 is stored first and the
    // inner 1 replaces it.
    const struct {
        const char* tree;
        std::vector<std::pair<std::string, std::string>> members; // name -> compact value, by name
    } rows[] = {
        {R"({"a": {"b": 1}, "b": 2})", {{"a", R"({"b":1})"}, {"b", "2"}}},
        // The nested member is visited after the outer one of the same name, so it wins.
        {R"({"b": 2, "a": {"b": 1}})", {{"a", R"({"b":1})"}, {"b", "1"}}},
        {R"({"a": {"a": 1}})", {{"a", "1"}}},
        {R"({"x": {"y": {"z": "deep"}}, "z": 0})",
         {{"x", R"({"y":{"z":"deep"}})"}, {"y", R"({"z":"deep"})"}, {"z", "0"}}},
        // Arrays are values, not walked.
        {R"({"arr": [{"in": 1}]})", {{"arr", R"([{"in":1}])"}}},
        {"{}", {}},
        {R"([{"a": 1}])", {}},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " tree " << rows[i].tree);
        const JsonHolder tree = Parse(rows[i].tree);
        std::vector<std::pair<std::string, std::string>> got;
        // The loop keeps the returned map alive until it ends, and the nodes in it belong to the
        // tree declared above.
        for (const auto& [name, node] : CollectJsonMembers(tree.get()))
            got.emplace_back(name, Show(node));
        EXPECT_EQ(got, rows[i].members);
    }
    EXPECT_TRUE(CollectJsonMembers(nullptr).empty());
    const JsonHolder number(json_real(1.0));
    EXPECT_TRUE(CollectJsonMembers(number.get()).empty());
}

TEST(JsonPathCollect, IntoKeepsEntriesAlreadyThere) {
    const JsonHolder tree = Parse(R"({"a": 1})");
    // Declared before the map, so it is destroyed after it: the map holds borrowed nodes of both
    // trees.
    const JsonHolder other = Parse(R"({"b": 2})");
    JsonMembers members;
    CollectJsonMembersInto(other.get(), members);
    CollectJsonMembersInto(tree.get(), members);
    ASSERT_EQ(members.size(), 2u);
    // Comparing pointers shows that the second call left the earlier entry as it was and that the
    // map refers to the node itself.
    EXPECT_EQ(members["b"], json_object_get(other.get(), "b"));
}

// ---------------------------------------------------------------------------------------------
// DumpJson / ParseJson

TEST(JsonPathDump, OneLineInInsertionOrder) {
    // Built with b ahead of a, so output sorted by name would differ from the expected text.
    JsonHolder tree(json_object());
    json_object_set_new(tree.get(), "b", json_integer(1));
    json_object_set_new(tree.get(), "a", json_integer(2));
    EXPECT_EQ(Dump(tree.get()), R"({"b": 1, "a": 2})");

    const JsonHolder nested = Parse(R"({"z": [1, {"y": "t"}], "k": {}, "e": []})");
    EXPECT_EQ(Dump(nested.get()), R"({"z": [1, {"y": "t"}], "k": {}, "e": []})");
}

// ParseJson refuses bare values too, so the dump does not hand out a text that could not be read
// back.
TEST(JsonPathDump, NonContainersGiveEmptyText) {
    const JsonHolder number(json_integer(5));
    const JsonHolder text(json_string("s"));
    EXPECT_EQ(Dump(number.get()), "");
    EXPECT_EQ(Dump(text.get()), "");
    EXPECT_EQ(Dump(nullptr), "");
}

TEST(JsonPathDump, RoundTripThroughParse) {
    const char* texts[] = {
        R"({"101": 25.5, "102": -3.0, "203": "fail"})",
        R"({"a": {"y": [10, 20, 30]}, "": "blank", "t": true, "f": false, "n": null})",
        R"([1, 2.5, "x\ty\"\\", {"\u00e9": "\ud83d\ude00"}])",
        "{}",
        "[]",
    };
    for (size_t i = 0; i < std::size(texts); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " text " << texts[i]);
        const JsonHolder tree = Parse(texts[i]);
        const std::string dumped = Dump(tree.get());
        // ParseJson refuses an empty text, so going on after an empty dump would only add a
        // second, misleading failure.
        ASSERT_FALSE(dumped.empty());
        const JsonHolder again = Parse(dumped);
        // json_equal ignores the order of object members but tells an integer from a real, so -3.0
        // must not come back as -3. The comparison of the two dumps below covers the order.
        EXPECT_TRUE(json_equal(tree.get(), again.get()));
        EXPECT_EQ(Dump(again.get()), dumped);
    }
}

TEST(JsonPathParse, MalformedTextGivesNullAndErrorRecord) {
    // Nesting this deep has to end as an ordinary parse error and not exhaust the stack.
    const std::string deep(100000, '[');
    const struct {
        // Some rows carry a NUL byte, so the length has to travel with the text. A parser that
        // stopped at the NUL would accept "{}\0trailing" as an empty object.
        std::string text;
    } rows[] = {
        {""},
        {"   "},
        {"{"},
        {R"({"a": })"},
        {R"({"a" 1})"},
        {"[1,]"},
        {R"({"a": 1}})"},
        {R"({"a": 1} x)"},
        {"5"},
        {R"("bare")"},
        {"nul"},
        {std::string("{}\0trailing", 11)},
        {std::string("{\"a\0\": 1}", 9)},
        {"[\"\xFF\"]"},
        {"{\"\xC3\": 1}"},
        {R"(["\ud800"])"},
        {R"({"a": NaN})"},
        {R"(["x\u0000y"])"},
        {deep},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        // Cut to 40 characters so that the row of 100000 brackets doesn't flood a failure message.
        SCOPED_TRACE(testing::Message() << "row " << i << " text " << rows[i].text.substr(0, 40));
        json_error_t error;
        // Filled with a non-zero byte so that a field the parser leaves unset is noticed; the text
        // would then have no terminator.
        std::memset(&error, 'J', sizeof error);
        const JsonHolder tree(ParseJson(rows[i].text, &error));
        EXPECT_EQ(tree, nullptr);
        EXPECT_STREQ(error.source, "<string>");
        // Must stop the test on failure: strlen on the next line would run past the array if there
        // were no NUL in it.
        ASSERT_NE(std::memchr(error.text, '\0', sizeof error.text), nullptr);
        EXPECT_GT(std::strlen(error.text), 0u);
        EXPECT_GE(error.position, 0);
        EXPECT_LE(static_cast<size_t>(error.position), rows[i].text.size());
        // The same text once more without a record, since the error argument may be left out.
        EXPECT_EQ(JsonHolder(ParseJson(rows[i].text)), nullptr);
    }
}

TEST(JsonPathParse, ErrorRecordNamesThePlace) {
    json_error_t error;
    EXPECT_EQ(JsonHolder(ParseJson("{\n  \"a\": ]\n}", &error)), nullptr);
    EXPECT_EQ(error.line, 2);
    // Line and column count from 1. The second line is two blanks, "a" in quotes, a colon, a blank
    // and then the bracket, which makes the bracket the eighth character.
    EXPECT_EQ(error.column, 8);
    EXPECT_STREQ(error.source, "<string>");
}

TEST(JsonPathParse, WellFormedTextGivesOwnedTree) {
    json_error_t error;
    std::memset(&error, 'J', sizeof error);
    const JsonHolder tree(ParseJson(R"({"101": {"temperature": 41.5}})", &error));
    ASSERT_NE(tree, nullptr);
    // A single reference, which the holder gives up at the end of the test.
    EXPECT_EQ(tree->refcount, 1u);
    EXPECT_EQ(Show(FindJsonPath("101/temperature", tree.get())), "41.5");
    // The record is filled in on success as well, so a caller may read its source after either
    // outcome.
    EXPECT_STREQ(error.source, "<string>");
}

} // namespace
