/*
 * GoogleTest cases fix the contract of `zure::Object`, a value that is undefined or holds a
 * scalar, string, array or object. The helpers turn outcomes into text: `printed()` captures
 * stream output and `accessFailure()` the message of a refused access, so tests compare exact
 * wording. `sampleObject()` supplies the nested value that the kind, equality, copy and printing
 * checks build on. Each test makes its own values, so no state is shared and the order of tests
 * does not matter.
 */
#include "transport/ZureObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using zure::Object;

std::string printed(const Object& value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// Runs action and returns the what() text of the BadAccess it raises ("" when none is raised).
std::string accessFailure(const std::function<void()>& action)
{
    // An exception unrelated to BadAccess passes through to GoogleTest and fails the test, so ""
    // means that action ran to its end.
    try {
        action();
    } catch (const zure::BadAccess& e) {
        return e.what();
    }
    return "";
}

// Subscripts alone build {"a": 1, "b": [true, undefined]}: an undefined value becomes an object on
// its first string subscript and an array on its first integer one.
Object sampleObject()
{
    Object value;
    value["a"] = 1;
    value["b"][0] = true;
    // Storing undefined still occupies index 1, which is why "b" has size 2 in the later tests.
    value["b"][1] = Object();
    return value;
}

TEST(ZureObject, KindsAndNames)
{
    struct Case {
        Object value;
        Object::Kind kind;
        const char* name;
    };
    // 1 << 40 needs more than 32 bits, so that row shows that wide integers keep the integer kind.
    // The "" row guards against a literal turning into a boolean, the conversion C++ prefers for a
    // pointer when no better overload exists.
    const std::vector<Case> cases = {
        {Object(), Object::undefined, "undefined"},
        {Object(7), Object::integer, "integer"},
        {Object(static_cast<long long>(1) << 40), Object::integer, "integer"},
        {Object(false), Object::boolean, "boolean"},
        {Object(2.5), Object::real, "real"},
        {Object(""), Object::string, "string"},
        {Object(std::string("x")), Object::string, "string"},
        {sampleObject()["b"], Object::array, "array"},
        {sampleObject(), Object::object, "object"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        EXPECT_EQ(cases[i].value.kind(), cases[i].kind);
        EXPECT_STREQ(cases[i].value.kindName(), cases[i].name);
    }
    // The static overload takes a plain number: 0 to 6 name kinds, and values just outside that
    // range fall back to "undefined".
    EXPECT_STREQ(Object::kindName(0), "undefined");
    EXPECT_STREQ(Object::kindName(6), "object");
    EXPECT_STREQ(Object::kindName(7), "undefined");
    EXPECT_STREQ(Object::kindName(-1), "undefined");
}

TEST(ZureObject, TypedReadsNeverConvert)
{
    EXPECT_EQ(Object(-5).toInt64(), -5);
    // 4294967301 keeps its low 32 bits, which are 5: toInt() narrows without throwing, although a
    // wrong kind does throw.
    EXPECT_EQ(Object((static_cast<long long>(1) << 32) + 5).toInt(), 5);
    EXPECT_TRUE(Object(true).toBool());
    EXPECT_EQ(Object(0.25).toDouble(), 0.25);
    EXPECT_EQ(Object("ab").toString(), "ab");
    // The explicit length carries the embedded null into the value; all 3 bytes must survive.
    EXPECT_EQ(Object(std::string("a\0b", 3)).stringRef().size(), 3u);

    struct Case {
        std::function<void()> read;
        const char* text;
    };
    // Even lossless reads such as 1 as a real are refused. The message names the held kind first
    // and the requested kind second.
    const std::vector<Case> cases = {
        {[] { (void)Object(1).toDouble(); }, "cannot use 'integer' type as a 'real'"},
        {[] { (void)Object(1.0).toInt64(); }, "cannot use 'real' type as a 'integer'"},
        {[] { (void)Object(1.0).toInt(); }, "cannot use 'real' type as a 'integer'"},
        {[] { (void)Object(1).toBool(); }, "cannot use 'integer' type as a 'boolean'"},
        {[] { (void)Object().toString(); }, "cannot use 'undefined' type as a 'string'"},
        {[] { (void)Object(true).stringRef(); }, "cannot use 'boolean' type as a 'string'"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        // Without this flag, a read that throws nothing would skip the text check and the row
        // would pass.
        bool conversion = false;
        try {
            cases[i].read();
        } catch (const zure::BadConversion& e) {
            conversion = true;
            EXPECT_STREQ(e.what(), cases[i].text);
        }
        EXPECT_TRUE(conversion);
    }
}

TEST(ZureObject, ElementAccess)
{
    Object value;
    // Reading through a const reference must throw and leave the value undefined, whereas the
    // subscript below creates what it needs.
    EXPECT_EQ(accessFailure([&] { (void)std::as_const(value).at(3); }), "cannot use 'undefined' type as a 'array'");
    EXPECT_EQ(value.kind(), Object::undefined);

    // Writing index 3 gives 3 + 1 = 4 elements, with the skipped slots 0 to 2 left undefined.
    value[3] = 9;
    ASSERT_EQ(value.kind(), Object::array);
    ASSERT_EQ(value.size(), 4u);
    EXPECT_EQ(value.at(0), Object());
    EXPECT_EQ(value.at(3), Object(9));

    Object three;
    three.resize(3);
    EXPECT_EQ(accessFailure([&] { (void)std::as_const(three).at(size_t{5}); }), "no element '5' in array of length 3");
    // The index that at() has just refused is accepted here, growing the array from 3 to 6
    // elements.
    three[size_t{5}] = true;
    EXPECT_EQ(three.size(), 6u);

    EXPECT_EQ(accessFailure([] { (void)Object(1).size(); }), "cannot use 'integer' type as a 'array'");
    EXPECT_EQ(accessFailure([] { Object s("x"); s[0] = 1; }), "cannot use 'string' type as a 'array'");
}

TEST(ZureObject, NegativeIndexIsRefusedNotGrown)
{
    Object list;
    list.resize(2);
    // As an unsigned size, -1 would ask for an enormous array, so the sign must be tested before
    // any growth. The unchanged size below confirms that order.
    EXPECT_EQ(accessFailure([&] { list[-1] = 5; }), "no element '-1' in array of length 2");
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(accessFailure([&] { (void)std::as_const(list).at(-3); }), "no element '-3' in array of length 2");

    Object empty;
    // Only the refusal matters here, not its wording; the value must not have turned into an array
    // before the index was rejected.
    EXPECT_FALSE(accessFailure([&] { empty[-1]; }).empty());
    EXPECT_EQ(empty.kind(), Object::undefined);
}

TEST(ZureObject, MemberAccess)
{
    EXPECT_EQ(accessFailure([] { Object i(1); i["x"]; }), "cannot use 'integer' type as a 'object'");
    EXPECT_EQ(accessFailure([] { (void)Object().at("x"); }), "cannot use 'undefined' type as a 'object'");

    Object value;
    value["k"] = 1;
    EXPECT_EQ(accessFailure([&] { (void)std::as_const(value).at("missing"); }), "no member 'missing' in object");
    // The bare subscript is enough to add "new" as an undefined member, making two with "k".
    value["new"];
    EXPECT_EQ(value.members().size(), 2u);
    EXPECT_EQ(value.at("new"), Object());

    // insert() does not overwrite: for an existing name it returns the stored entry, so "k" stays
    // 1 rather than becoming 2.
    auto kept = value.insert("k", Object(2));
    EXPECT_EQ(kept->second, Object(1));
    auto added = value.insert("z", Object(3));
    EXPECT_EQ(added->first, "z");
    EXPECT_EQ(value.at("z"), Object(3));

    Object fresh;
    fresh.insert("a", Object(true));
    EXPECT_EQ(fresh.kind(), Object::object);
}

TEST(ZureObject, MembersAreInByteOrder)
{
    Object value;
    for (const char* name : {"b", "ab", "a", "\xC3\xA9", "B", ""})
        value[name] = 0;
    std::vector<std::string> names;
    for (const auto& [name, member] : value.members())
        names.push_back(name);
    // Bytes compare as unsigned: "B" (0x42) precedes "a" (0x61), and 0xC3 comes last, where signed
    // characters would put it before the letters. A prefix such as "a" precedes "ab".
    EXPECT_EQ(names, (std::vector<std::string>{"", "B", "a", "ab", "b", "\xC3\xA9"}));
}

TEST(ZureObject, Resize)
{
    // Resizing a string drops its text and leaves an array of undefined elements, unlike a
    // subscript on a string, which throws.
    Object s("text");
    EXPECT_EQ(s.resize(2), 2u);
    EXPECT_EQ(s.kind(), Object::array);
    EXPECT_EQ(s.at(1), Object());

    Object five;
    five.resize(5);
    // An emptied array keeps its kind, so it remains distinct from undefined.
    five.resize(0);
    EXPECT_EQ(five.kind(), Object::array);
    EXPECT_EQ(five.size(), 0u);
}

TEST(ZureObject, Equality)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        Object a;
        Object b;
        bool equal;
    };
    Object longer = sampleObject();
    longer["c"] = 1;
    Object otherValue = sampleObject();
    otherValue["b"][1] = 0;
    // NaN equals NaN here, unlike the built-in comparison, while 0.0 equals -0.0, which rules out
    // comparing raw bits. Kinds must match too, so 1 differs from 1.0 and from true.
    const std::vector<Case> cases = {
        {Object(), Object(), true},
        {Object(nan), Object(nan), true},
        {Object(nan), Object(1.0), false},
        {Object(0.0), Object(-0.0), true},
        {Object(1), Object(1.0), false},
        {Object(1), Object(true), false},
        {Object(std::string("a\0b", 3)), Object(std::string("a\0c", 3)), false},
        {Object("ab"), Object("ab"), true},
        {sampleObject(), sampleObject(), true},
        {sampleObject(), longer, false},
        {sampleObject(), otherValue, false},
        {sampleObject()["b"], sampleObject()["b"], true},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        EXPECT_EQ(cases[i].a == cases[i].b, cases[i].equal);
        // Swapping the operands catches a comparison that walks only one side and misses the extra
        // member in `longer`.
        EXPECT_EQ(cases[i].b == cases[i].a, cases[i].equal);
    }
}

TEST(ZureObject, CopiesAreDeepAndSelfAssignmentIsSafe)
{
    Object original = sampleObject();
    Object copy = original;
    // The write goes two levels down, so a copy sharing its nested array would change the original
    // as well.
    copy["b"][0] = false;
    EXPECT_EQ(original.at("b").at(0), Object(true));

    Object assigned("old");
    assigned = original;
    EXPECT_EQ(assigned, original);
    Object& alias = assigned;
    assigned = alias;
    EXPECT_EQ(assigned, original);

    // The new payload is copied before the old one goes, so a value may take one of its parts.
    Object list;
    list[0] = sampleObject();
    list[1] = 2;
    list = list[0];
    EXPECT_EQ(list, sampleObject());
    Object tree = sampleObject();
    tree = tree["b"];
    EXPECT_EQ(tree.size(), 2u);
    Object moved = sampleObject();
    // The source lives inside the target, so its payload must be taken out before the target's old
    // object is destroyed.
    moved = std::move(moved["b"]);
    EXPECT_EQ(moved.size(), 2u);

    // The Array has its own elements: writing 5 into tree[0] afterwards leaves elements[0] true.
    zure::Array elements(tree);
    tree[0] = 5;
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0], Object(true));
    EXPECT_EQ(accessFailure([] { zure::Array bad{Object()}; }), "cannot use 'undefined' type as a 'array'");
}

TEST(ZureObject, PrintedForm)
{
    EXPECT_EQ(printed(Object()), "undefined");
    EXPECT_EQ(printed(sampleObject()), "{\"a\": 1, \"b\": [true, undefined]}");
    EXPECT_EQ(printed(Object("say \"hi\"")), "\"say \"hi\"\"");
    Object empty;
    empty.resize(0);
    EXPECT_EQ(printed(empty), "[]");

    Object numbers;
    numbers[0] = 0.5;
    numbers[1] = -3;
    std::ostringstream fixed;
    // Stream settings must reach reals nested in an array: 0.5 gets 15 decimals, while the integer
    // -3 is unaffected.
    fixed << std::fixed << std::setprecision(15) << numbers;
    EXPECT_EQ(fixed.str(), "[0.500000000000000, -3]");
}

} // namespace
