/*
 * Checks that a group read yields one value only when the answers agree, that a group write sends
 * one value, and that the sleep functions can be interrupted. The fixture puts a scripted client
 * manager into a session; a test loads its values or its failure hook, calls the session, then
 * looks at the result or at the logged reads and writes. Out values are often seeded with a marker
 * first, so that an untouched result can be told from a written one. TakeCommonObject is also
 * called directly, without a group read around it.
 */
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include "dsa/session/GroupAccess.h"
#include "dsa/tests/TestSession.h"
#include "transport/ZureTransfer.h"

using halqtest::code;
using halqtest::ScriptedClientManager;
using halqtest::TestSession;

namespace {

class GroupAccessTest : public ::testing::Test {
protected:
    TestSession session;
    // Must stay declared after session: members are initialized in declaration order, and this
    // initializer uses the session.
    ScriptedClientManager* clients = halqtest::InstallClientManager<ScriptedClientManager>(session);
};

// Keys run from 0 in list order, so array({7, 8}) holds 7 at 0 and 8 at 1. An empty list never
// indexes the value and returns it as default-constructed.
zure::Object array(std::initializer_list<int> items)
{
    zure::Object value;
    int i = 0;
    for (int item : items)
        value[i++] = zure::Object(item);
    return value;
}

TEST_F(GroupAccessTest, ReadsRequireEveryCardToAgree)
{
    enum Outcome { Agreed, Inconsistent, WrongKind };
    struct Row {
        ValueList answers;
        Outcome outcome;
        // Compared only in Agreed rows; the 0 in the other rows is filler.
        int32_t value;
    };
    // Agreement and conversion are separate steps. Two answers of 5.0 agree with each other and
    // still fail, because a real is not taken as an integer. Integers wider than 32 bits are not
    // refused but cut to their low 32 bits: 2^32 + 1 gives 1, and 0xFFFFFFFF gives -1.
    const std::vector<Row> rows = {
        {{zure::Object(5), zure::Object(5), zure::Object(5)}, Agreed, 5},
        {{zure::Object(5)}, Agreed, 5},
        {{zure::Object(5), zure::Object(5), zure::Object(6)}, Inconsistent, 0},
        {{zure::Object(6), zure::Object(5), zure::Object(5)}, Inconsistent, 0},
        // Kinds differ: an integer and a real of the same number disagree.
        {{zure::Object(5), zure::Object(5), zure::Object(5.0)}, Inconsistent, 0},
        {{zure::Object(5.0), zure::Object(5.0)}, WrongKind, 0},
        {{zure::Object("5")}, WrongKind, 0},
        {{zure::Object((int64_t{1} << 32) + 1), zure::Object((int64_t{1} << 32) + 1)}, Agreed, 1},
        {{zure::Object(int64_t{0xFFFFFFFF})}, Agreed, -1},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i);
        clients->values = rows[i].answers;
        // No row expects 12345, so a read that returns without storing anything fails the value
        // check.
        int32_t value = 12345;
        try {
            session.ReadGroupInt32(2, "detection", value);
            // Reached only when the read returned, so a row that should have thrown fails here
            // instead of passing unnoticed.
            EXPECT_EQ(rows[i].outcome, Agreed);
            EXPECT_EQ(value, rows[i].value);
        } catch (const InternalException& e) {
            EXPECT_EQ(rows[i].outcome, Inconsistent);
            EXPECT_EQ(e.code, code(0x80044050U));
            EXPECT_EQ(e.message, "Virtual instrument not consistent across slots.");
        } catch (const zure::BadConversion&) {
            EXPECT_EQ(rows[i].outcome, WrongKind);
        }
    }
}

TEST_F(GroupAccessTest, TypedReadsTakeOnlyTheirKind)
{
    // 2^40 does not fit in 32 bits, so a read that narrowed on the way would not give it back. No
    // new answers are set before the boolean and real reads below, which are expected to refuse
    // integers.
    clients->values = {zure::Object(int64_t{1} << 40), zure::Object(int64_t{1} << 40)};
    int64_t big = 0;
    session.ReadGroupInt64(1, "record_size", big);
    EXPECT_EQ(big, int64_t{1} << 40);
    bool flag = false;
    EXPECT_THROW(session.ReadGroupBoolean(1, "enabled", flag), zure::BadConversion);
    double real = 0;
    EXPECT_THROW(session.ReadGroupReal64(1, "span", real), zure::BadConversion);

    clients->values = {zure::Object(true), zure::Object(true)};
    session.ReadGroupBoolean(1, "enabled", flag);
    EXPECT_TRUE(flag);

    // NaN compares unequal to itself, so a plain floating-point comparison of the answers would
    // report a disagreement here.
    clients->values = {zure::Object(std::nan("")), zure::Object(std::nan(""))};
    session.ReadGroupReal64(1, "span", real);
    EXPECT_TRUE(std::isnan(real)) << "two NaNs agree";

    clients->values = {zure::Object("PXI0"), zure::Object("PXI0")};
    std::string text;
    session.ReadGroupString(1, "line", text);
    EXPECT_EQ(text, "PXI0");

    // Whole values agree element by element.
    clients->values = {array({1, 2, 3}), array({1, 2, 3})};
    zure::Object whole;
    session.ReadGroupObject(1, "table", whole);
    EXPECT_EQ(whole, array({1, 2, 3}));
    clients->values = {array({1, 2, 3}), array({1, 2, 4})};
    EXPECT_THROW(session.ReadGroupObject(1, "table", whole), InternalException);
}

TEST_F(GroupAccessTest, WritesSendOneValueOfTheirKindToTheGroup)
{
    session.WriteGroupInt32(4, "level", -1);
    session.WriteGroupInt64(4, "record_size", int64_t{1} << 33);
    session.WriteGroupString(4, "source", "EXT1");
    session.WriteGroupBoolean(4, "enabled", true);
    session.WriteGroupReal64(4, "span", 0.5);
    session.WriteGroupObject(4, "table", array({7, 8}));
    // Fatal on purpose: the loop below indexes writes by position and would run past the end if
    // one were absent.
    ASSERT_EQ(clients->writes.size(), 6u);
    const std::vector<zure::Object> expected = {zure::Object(int64_t{-1}), zure::Object(int64_t{1} << 33),
                                                zure::Object("EXT1"), zure::Object(true), zure::Object(0.5),
                                                array({7, 8})};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "write " << i << " " << clients->writes[i].path);
        EXPECT_EQ(clients->writes[i].group, 4);
        EXPECT_EQ(clients->writes[i].value, expected[i]);
    }
    // Zero extension of the 32-bit -1 would give 4294967295 instead.
    EXPECT_EQ(clients->writes[0].value.toInt64(), -1) << "sign-extended to 64 bits";
}

zure::Object record(const std::string& name, zure::Object value)
{
    zure::Object result;
    result[name] = std::move(value);
    return result;
}

TEST_F(GroupAccessTest, WholeValueReadGivesTheOneCommonValueUnconverted)
{
    const zure::Object nan(std::nan(""));
    struct Row {
        ValueList answers;
        bool agreed;
    };
    // The odd answer stands last in some rows and first in another, and one array differs only by
    // an extra element, so comparing just neighbours at one end or just the common length would
    // not pass.
    const std::vector<Row> rows = {
        {{array({1, 2})}, true},
        {{zure::Object()}, true}, // one module: whatever it answers, undefined included
        {{zure::Object("urn:teds")}, true},
        {{array({1, 2}), array({1, 2}), array({1, 2})}, true},
        {{array({1, 2}), array({1, 2}), array({1, 3})}, false},
        {{array({1, 2}), array({1, 2}), array({1, 2, 3})}, false},
        {{array({1, 3}), array({1, 2}), array({1, 2})}, false},
        {{zure::Object(5), zure::Object(5.0)}, false}, // kinds differ
        {{nan, nan}, true},
        {{record("gain", zure::Object(2.0)), record("gain", zure::Object(2.0))}, true},
        {{record("gain", zure::Object(2.0)), record("offset", zure::Object(2.0))}, false},
        {{record("gain", zure::Object(2.0)), record("gain", zure::Object(2.5))}, false},
        {{zure::Object(), zure::Object(0)}, false},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i);
        clients->values = rows[i].answers;
        // The log is emptied for each row so that the count of one below covers this row's read
        // alone.
        clients->reads.clear();
        zure::Object value("untouched");
        if (rows[i].agreed) {
            session.ReadGroupObject(7, "filter/coefficients", value);
            const zure::Object& first = rows[i].answers.front();
            EXPECT_EQ(value.kind(), first.kind());
            // The only agreed row whose first answer is a real is the NaN one, which equality
            // could not confirm. An agreed row with an ordinary real would need its own branch,
            // since it would fail the isnan check.
            if (first.kind() == zure::Object::real)
                EXPECT_TRUE(std::isnan(value.toDouble()));
            else
                EXPECT_EQ(value, first);
        } else {
            try {
                session.ReadGroupObject(7, "filter/coefficients", value);
                ADD_FAILURE() << "disagreeing modules were accepted";
            } catch (const InternalException& e) {
                EXPECT_EQ(e.code, code(0x80044050U));
                EXPECT_EQ(e.message, "Virtual instrument not consistent across slots.");
            }
            EXPECT_EQ(value, zure::Object("untouched")) << "the out value changed on a failure";
        }
        // Holds for disagreeing rows too: one group read is made, with no second attempt. It is
        // fatal because reads[0] is used next.
        ASSERT_EQ(clients->reads.size(), 1u);
        EXPECT_EQ(clients->reads[0].group, 7);
        EXPECT_EQ(clients->reads[0].path, "filter/coefficients");
    }
}

TEST_F(GroupAccessTest, CommonObjectTakesTheQueue)
{
    ValueList values = {array({4, 5}), array({4, 5})};
    zure::Object value;
    // Success empties the caller's list; the failing call below must leave both the list and the
    // out value as they were.
    TakeCommonObject(values, value, session.errorStore);
    EXPECT_EQ(value, array({4, 5}));
    EXPECT_TRUE(values.empty());

    values = {zure::Object(1), zure::Object(2)};
    value = zure::Object("kept");
    EXPECT_THROW(TakeCommonObject(values, value, session.errorStore), InternalException);
    EXPECT_EQ(value, zure::Object("kept"));
    EXPECT_EQ(values.size(), 2u);
}

TEST_F(GroupAccessTest, WholeValueReadOfAGroupAnsweringNothingIsRefused)
{
    clients->values.clear();
    zure::Object value("untouched");
    try {
        session.ReadGroupObject(3, "teds/urn", value);
        ADD_FAILURE() << "an empty answer gave a value";
    } catch (const InternalException& e) {
        EXPECT_EQ(e.code, code(0x80044000U));
        // Searching backwards from position 0 can match only at 0, so this tests for a prefix.
        EXPECT_EQ(e.message.rfind("An internal error has occurred: ", 0), 0u) << e.message;
        EXPECT_NE(e.message.find("teds/urn"), std::string::npos) << e.message;
    }
    EXPECT_EQ(value, zure::Object("untouched"));

    // The direct call is given no path, so only the code is checked here.
    ValueList values;
    try {
        TakeCommonObject(values, value, session.errorStore);
        ADD_FAILURE() << "an empty queue gave a value";
    } catch (const InternalException& e) {
        EXPECT_EQ(e.code, code(0x80044000U));
    }
    EXPECT_EQ(value, zure::Object("untouched"));
}

TEST_F(GroupAccessTest, WholeValueReadPassesFailuresUnchanged)
{
    zure::Object value("untouched");
    clients->failure = [] { throw zure::CheckTransfer("instrument error", 201); };
    EXPECT_THROW(session.ReadGroupObject(1, "teds", value), zure::CheckTransfer);
    clients->failure = [] { throw zure::BadConversion(zure::Object::string, zure::Object::integer); };
    EXPECT_THROW(session.ReadGroupObject(1, "teds", value), zure::BadConversion);
    clients->failure = [] { throw zure::BadTransfer("invalid address group", 99); };
    try {
        session.ReadGroupObject(99, "teds", value);
        // This handler must precede the BadTransfer one: handlers are tried in order, and one for
        // a base type placed first would also catch a derived type and hide the change.
        ADD_FAILURE() << "no failure";
    } catch (const zure::CheckTransfer&) {
        ADD_FAILURE() << "a plain transfer failure changed its kind";
    } catch (const zure::BadTransfer& e) {
        // The number given to the exception appears in parentheses after its text.
        EXPECT_STREQ(e.what(), "invalid address group (99)");
    }
    EXPECT_EQ(value, zure::Object("untouched"));
}

TEST_F(GroupAccessTest, TransferFailuresPassUnchanged)
{
    clients->failure = [] { throw zure::EmptyTransfer("empty arguments"); };
    int32_t value = 0;
    EXPECT_THROW(session.ReadGroupInt32(0, "x", value), zure::EmptyTransfer);
    EXPECT_THROW(session.WriteGroupInt32(0, "x", 1), zure::EmptyTransfer);
    // Replaces the hook set above, which had served both the read and the write.
    clients->failure = [] { throw zure::BadTransfer("invalid address group", 9); };
    EXPECT_THROW(session.ReadGroupInt32(9, "x", value), zure::BadTransfer);
}

TEST(Sleep, ReturnsAtOnceForNothingAndEndsEarlyOnInterruption)
{
    const auto start = std::chrono::steady_clock::now();
    // Zero, negative and NaN durations must not wait. The two real sleeps of 20 ms each make up
    // the 40 ms lower bound, and the loose upper bound leaves room for scheduling delays.
    SleepForSeconds(0);
    SleepForSeconds(-1);
    SleepForSeconds(std::nan(""));
    SleepForMilliseconds(0);
    SleepForMilliseconds(-5);
    SleepForSeconds(0.02);
    SleepForMilliseconds(20);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(40));
    EXPECT_LT(elapsed, std::chrono::milliseconds(1000));

    for (int form = 0; form < 2; ++form) {
        SCOPED_TRACE(form == 0 ? "seconds" : "milliseconds");
        bool interrupted = false;
        const auto begin = std::chrono::steady_clock::now();
        // Captures locals by reference, which is sound because the thread is joined before they
        // leave scope. The join also makes the plain bool readable afterwards without a lock.
        boost::thread sleeper([&] {
            try {
                if (form == 0)
                    SleepForSeconds(30);
                else
                    SleepForMilliseconds(30000);
            } catch (const boost::thread_interrupted&) {
                interrupted = true;
            }
        });
        // May run before the thread has begun to sleep. Boost keeps the request pending until the
        // next interruption point, so the outcome does not depend on that timing.
        sleeper.interrupt();
        sleeper.join();
        EXPECT_TRUE(interrupted);
        // Both forms ask for 30 seconds, so ending within 2 shows the sleep was cut short.
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
    }
}

} // namespace
