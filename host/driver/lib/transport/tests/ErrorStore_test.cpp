/*
 * Checks both jobs of the error store: turning a code and its arguments into text, and carrying
 * errors from where they are queued to where they are popped, checked or thrown. A lookup uses the
 * messages held by the store, falls through to the module and class catalogues, and ends at
 * "(undefined error)". Queued entries sit in an error queue or a thread error queue; popError
 * drains the first before the second, while checkThreadErrors looks at the second alone. The last
 * fixture gives the store a logger and reads the log file back after throws.
 */
#include "transport/ErrorStore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "transport/ErrorCatalogue.h"
#include "transport/FunctionLogger.h"
#include "transport/HalqException.h"

namespace {

// Codes with the top bit set do not fit a positive int32_t, so they are written as unsigned hex
// and cast. 0x80047010 becomes -2147192816, and that sign matters: throwError logs negative codes
// as errors, and zero or positive codes as warnings.
constexpr int32_t code(uint32_t value) { return static_cast<int32_t>(value); }

// One row of the formatting table. args may hold fewer than the five texts that formatMessage
// takes; the fixture's format() pads the rest with empty strings.
struct FormatCase {
    const char* family;
    int32_t code;
    std::vector<std::string> args;
    const char* expected;
};

// A store as it stands after the session root's message hook has run.
class ErrorStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The rows go through addMessage, which keeps the text already held for a code. The "C
        // kept from A" row depends on this: the store's own text must survive the hook.
        for (const CatalogueRow& row : digitizerClassMessages)
            store.addMessage(row.code, row.text);
    }

    std::string format(const FormatCase& c) const
    {
        // The row is const, so the padding is done on a copy. With {"5", "Configure", "Range"} the
        // resize adds two empty strings; without it, a[3] and a[4] would read past the end of the
        // vector.
        std::vector<std::string> a = c.args;
        a.resize(5);
        return store.formatMessage(c.code, a[0], a[1], a[2], a[3], a[4]);
    }

    ErrorStore store;
};

TEST_F(ErrorStoreTest, FormatsEveryFamily)
{
    // Texts fill the placeholders from left to right, so {"A", "1", "B", "2"} gives "The value of
    // A (1) conflicts with the value of B (2)." A missing text leaves nothing in its place, hence
    // the "occurred: ." ending, and texts beyond the placeholders are dropped.
    const FormatCase cases[] = {
        {"A success", 0, {}, "Success"},
        {"A", code(0x80047010), {"5", "Configure", "Range"}, "Invalid value (5) for method Configure, parameter Range."},
        {"A two texts", code(0x800440FF), {"12", "boom"}, "Driver error code 12: boom"},
        {"A lxi", code(0x80043010), {}, "The reserved repeated capability cannot be removed from the collection."},
        {"A warning", code(0x00047069), {}, "Firmware revision query is not supported by this instrument."},
        {"A extra args ignored", code(0x80047002), {"FunctionLogger::openFile"}, "Cannot open file."},
        {"B four texts", code(0x80044017), {"A", "1", "B", "2"}, "The value of A (1) conflicts with the value of B (2)."},
        {"B", code(0x80044001), {"timeout"}, "A network error has occurred: timeout."},
        {"B empty args", code(0x80044000), {}, "An internal error has occurred: ."},
        {"B empty arg vanishes", code(0x80044054), {}, "The specified module does not exist at the specified slot."},
        {"B warning", code(0x00044001), {"VRT Packet Format"},
         "A newer revision of the VRT Packet Format has been detected - it is advisable to upgrade this product"},
        {"B last", code(0x80044426), {}, "Unknown module type. Must specify module name when simulating."},
        {"C added", code(0x80042001), {}, "Specified channel is not enabled."},
        {"C kept from A", code(0x80041001), {}, "Trigger source is not set to software trigger"},
        {"D", code(0x80020001), {}, "Max Time Exceeded."},
        {"D warning", code(0x00010001), {}, "Some connections remain after disconnecting."},
        {"D last", code(0x8003000A), {}, "The reserved repeated capability cannot be removed from the collection."},
        {"E placeholder", code(0x80074001), {"Abort"}, "Operation not allowed in setup phase of a scanlist step: Abort."},
        {"E two blanks", code(0xFFFF400B), {"refused"}, "Unable to connect to the specified instrument.  Error 'refused'"},
        {"E protocol", code(0xBAAD0010), {}, "Connection timed out."},
        {"E protocol last", code(0xBAADF00D), {}, "Operation is not supported on this resource."},
        {"E invented", code(0x80028001), {}, "Module error 0x80028001."},
        {"default", code(0x800440FD), {"ignored"}, "(undefined error)"},
        {"default row code", -1, {}, "(undefined error)"},
        // Outside text is never taken as a format.
        {"percent in arg", code(0x80044001), {"100%s %d %n"}, "A network error has occurred: 100%s %d %n."},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const FormatCase& c = cases[i];
        // std::hex stays in force for the rest of the message, so the row number has to go in
        // before it to print as decimal. A negative code then prints as its 32-bit pattern, the
        // same digits as in the table.
        SCOPED_TRACE(testing::Message() << "row " << i << " (" << c.family << "), code 0x" << std::hex << c.code);
        EXPECT_EQ(format(c), c.expected);
    }
}

TEST_F(ErrorStoreTest, TemplatesAreSubstitutedLiterally)
{
    // Only "%s" is a placeholder. The first five take the arguments, and the sixth, between f and
    // g, is removed because no argument is left. "50% " and "%d" stay as they are, and in "%%s"
    // the first percent sign stays while the "%s" after it is removed, which leaves the single "%"
    // at the end.
    store.addMessage(0x12345, "a%sb%sc%sd%se%sf%sg 50% %d %%s");
    EXPECT_EQ(store.formatMessage(0x12345, "1", "2", "3", "4", "5"), "a1b2c3d4e5fg 50% %d %");
    EXPECT_EQ(store.formatMessage(0x12345), "abcdefg 50% %d %");
    store.addMessage(0x12346, "%s%s");
    // Inserted text is not scanned again. If it were, the "%s" brought in by the first argument
    // would take "x" and the result would no longer start with "%s".
    EXPECT_EQ(store.formatMessage(0x12346, "%s", "x"), "%sx");
}

TEST(ErrorStoreMessages, AddMessageNeverReplacesAndEmptyFallsThrough)
{
    ErrorStore store;
    EXPECT_EQ(store.lookupMessage(code(0x80042003)), "(undefined error)");
    store.addMessage(code(0x80042003), "Arm source is not set to software arm");
    store.addMessage(code(0x80042003), "other");
    EXPECT_EQ(store.lookupMessage(code(0x80042003)), "Arm source is not set to software arm");

    // A new store already answers this code, so even the first addMessage for it changes nothing.
    store.addMessage(code(0x80041001), "other");
    EXPECT_EQ(store.lookupMessage(code(0x80041001)), "Trigger source is not set to software trigger");

    // An empty template hides nothing: the lookup goes on to the catalogues.
    store.addMessage(code(0x80020001), "");
    EXPECT_EQ(store.lookupMessage(code(0x80020001)), "Max Time Exceeded.");
}

TEST(ErrorCatalogue, RowsAreUniqueAndWellFormed)
{
    // insert() reports false for a code that is already in the set, which is how duplicates show.
    // The set is kept after the loop so that the class rows can be checked against the module
    // codes too.
    std::set<int32_t> codes;
    for (std::size_t i = 0; i < moduleErrorCatalogue.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "module row " << i);
        EXPECT_TRUE(codes.insert(moduleErrorCatalogue[i].code).second);
        EXPECT_NE(moduleErrorCatalogue[i].text[0], '\0');
    }
    EXPECT_EQ(codes.count(code(0xFFFF4020)), 0U);
    EXPECT_EQ(codes.count(code(0x8001400B)), 0U);

    std::set<int32_t> classCodes;
    // The loop stops one row short because the last class row is the catch-all with code -1, which
    // is checked separately below.
    for (std::size_t i = 0; i + 1 < classErrorCatalogue.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "class row " << i);
        const CatalogueRow& row = classErrorCatalogue[i];
        EXPECT_TRUE(classCodes.insert(row.code).second);
        // A class row that repeats a module code could never be returned.
        EXPECT_EQ(codes.count(row.code), 0U);
        EXPECT_EQ(lookupCatalogueText(row.code), row.text);
    }
    // The store's IVI rows answer from the catalogue too, except the LXI sync codes, whose class
    // rows carry other numbers.
    for (const CatalogueRow& row : iviMessageCatalogue) {
        SCOPED_TRACE(testing::Message() << "ivi row " << std::hex << row.code);
        // The mask drops the low 12 bits, so 0x80043010 becomes 0x80043000 and counts as an LXI
        // sync code, while 0x80042001 becomes 0x80042000 and does not.
        const bool lxiSync = (static_cast<uint32_t>(row.code) & 0xFFFFF000U) == 0x80043000U;
        EXPECT_EQ(lookupCatalogueText(row.code), lxiSync ? std::string_view("(undefined error)") : std::string_view(row.text));
    }
    EXPECT_EQ(classErrorCatalogue.back().code, -1);
    EXPECT_STREQ(classErrorCatalogue.back().text, "(undefined error)");
    EXPECT_EQ(lookupCatalogueText(code(0x80042004)), "(undefined error)");
}

TEST(ErrorStoreQueues, PopOnEmptyStoreGivesSuccess)
{
    ErrorStore store;
    // Neither starting value matches the expected result, so the test passes only if popError
    // writes both outputs on an empty store.
    int32_t c = 7;
    std::string text = "junk";
    store.popError(c, text);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(text, "Success");
}

// The two kinds are queued alternately to show that popping follows the queue and not the time of
// arrival. The order in is t1, 101, t2, 0x00044003; the order out is 101, 0x00044003, t1, t2, then
// success.
TEST(ErrorStoreQueues, ErrorQueueDrainsBeforeThreadErrors)
{
    ErrorStore store;
    store.queueThreadError(code(0x8004400E), "t1");
    store.queueError(code(0x00044002), "101");
    store.queueThreadError(code(0x8004401A), "t2");
    store.queueError(code(0x00044003));

    const std::pair<int32_t, std::string> expected[] = {
        {code(0x00044002),
         "A direct PCIe connection is not available for the card in slot 101. A socket connection will be used instead."},
        {code(0x00044003), "Maximum time exceeded while retrieving data from the instrument. Some data may have been lost."},
        {code(0x8004400E), "The device returned an invalid VRT data frame: t1"},
        {code(0x8004401A), "Error writing file: t2"},
        {0, "Success"},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(testing::Message() << "pop " << i);
        int32_t c = 0;
        std::string text;
        store.popError(c, text);
        EXPECT_EQ(c, expected[i].first);
        EXPECT_EQ(text, expected[i].second);
    }
}

TEST(ErrorStoreQueues, EachQueueKeepsItsOldestThousand)
{
    // Gives the four ways of adding an entry one signature. The queue functions take a code and an
    // argument and format the text, so the index travels in the text; the push functions take a
    // finished entry, so the index travels as the code.
    struct QueueCase {
        const char* name;
        void (*push)(ErrorStore&, int32_t);
    };
    const QueueCase cases[] = {
        {"queueError", [](ErrorStore& s, int32_t i) { s.queueError(code(0x80044000), std::to_string(i)); }},
        {"queueThreadError", [](ErrorStore& s, int32_t i) { s.queueThreadError(code(0x80044000), std::to_string(i)); }},
        {"pushError", [](ErrorStore& s, int32_t i) { s.pushError({i, "e"}); }},
        {"pushThreadError", [](ErrorStore& s, int32_t i) { s.pushThreadError({i, "t"}); }},
    };
    for (const QueueCase& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorStore store;
        // One more than the limit: entries 0 to 999 stay and the newcomer, 1000, is dropped, so a
        // full queue keeps the earliest errors.
        for (int32_t i = 0; i < 1001; ++i)
            c.push(store, i);
        for (int32_t i = 0; i < 1000; ++i) {
            int32_t popped = 0;
            std::string text;
            store.popError(popped, text);
            // Tells the two kinds of entry apart. The pushed indexes run from 0 to 999 and cannot
            // equal this negative code. The ASSERT forms end the test at the first mismatch
            // instead of reporting up to a thousand.
            if (popped == code(0x80044000))
                ASSERT_EQ(text, "An internal error has occurred: " + std::to_string(i) + ".");
            else
                ASSERT_EQ(popped, i);
        }
        int32_t popped = -5;
        std::string text;
        store.popError(popped, text);
        EXPECT_EQ(popped, 0) << "the 1001st entry should have been dropped";
    }
}

TEST(ErrorStoreQueues, ConcurrentPushesStayBounded)
{
    ErrorStore store;
    std::vector<std::thread> threads;
    // Four threads with 400 entries each make 1600 pushes, well over the limit of 1000, so the
    // bound is reached while threads are still competing.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&store, t] {
            for (int i = 0; i < 400; ++i)
                store.queueThreadError(code(0x8004400E), std::to_string(t));
        });
    for (std::thread& thread : threads)
        thread.join();
    int popped = 0;
    // Starting at -1 lets the loop run its first pop. The pop that returns 0 is counted as well,
    // so 1000 entries give 1001 pops, and one is subtracted below.
    for (int32_t c = -1; c != 0; ++popped) {
        std::string text;
        store.popError(c, text);
    }
    EXPECT_EQ(popped - 1, 1000);
}

TEST(ErrorStoreQueues, ThreadErrorFailsEveryCheckUntilPoppedOrCleared)
{
    ErrorStore store;
    EXPECT_EQ(store.checkThreadErrors(), 0);
    store.queueError(code(0x00044003));
    EXPECT_EQ(store.checkThreadErrors(), 0) << "the error queue must not fail operations";

    store.queueThreadError(code(0x8004400E), "bad header");
    // Checking does not consume the thread error, so the second attempt must fail just like the
    // first.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        try {
            store.checkThreadErrors();
            ADD_FAILURE() << "checkThreadErrors returned";
        } catch (const Corvane::HalqException& e) {
            // The exception carries a general code, not the queued 0x8004400E. The actual error
            // stays in the queue for popError to deliver.
            EXPECT_EQ(e.code, code(0x80044011));
            EXPECT_EQ(e.message,
                      "One or more errors have occurred in a separate driver thread. Check your error queue for details.");
        }
    }
    int32_t c = 0;
    std::string text;
    store.popError(c, text); // the warning queued first
    // The pop above took the warning from the error queue, so the thread error is still waiting
    // and the check must still throw.
    EXPECT_THROW(store.checkThreadErrors(), Corvane::HalqException);
    store.popError(c, text);
    EXPECT_EQ(c, code(0x8004400E));
    EXPECT_EQ(text, "The device returned an invalid VRT data frame: bad header");
    EXPECT_EQ(store.checkThreadErrors(), 0);

    store.queueThreadError(code(0x8004401A));
    EXPECT_THROW(store.checkThreadErrors(), Corvane::HalqException);
    store.clear();
    EXPECT_EQ(store.checkThreadErrors(), 0);

    // Popping one of two thread errors leaves the other failing the checks.
    store.queueThreadError(code(0x8004400E), "first");
    store.queueThreadError(code(0x8004400E), "second");
    store.popError(c, text);
    EXPECT_EQ(text, "The device returned an invalid VRT data frame: first");
    EXPECT_THROW(store.checkThreadErrors(), Corvane::HalqException);
    store.popError(c, text);
    EXPECT_EQ(store.checkThreadErrors(), 0);
}

// Supplies a store that writes to a log file. logger is declared before store because the store is
// given its address: it is constructed first and destroyed last.
class ErrorStoreLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep tests that run at the same time from writing to
        // each other's log.
        path = std::filesystem::temp_directory_path() /
               ("halq_errorstore_" + std::to_string(::getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name() + ".log");
    }
    void TearDown() override
    {
        // The log is closed before its file is removed. Removing a path that does not exist is no
        // error, which suits the test that never opens the log.
        logger.close();
        std::filesystem::remove(path);
    }
    std::string logText() const
    {
        // Reads the file through a second stream while the logger still has it open. A line is
        // seen only if it has reached the file by the time throwError throws.
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path path;
    FunctionLogger logger;
    ErrorStore store{&logger};
};

TEST_F(ErrorStoreLogTest, ThrowErrorLogsByCodeSignAndAlwaysThrows)
{
    struct ThrowCase {
        int32_t code;
        const char* message;
        const char* line;
    };
    const ThrowCase cases[] = {
        {code(0x8004701D), "A connection to the instrument has not been established.",
         "Error:  A connection to the instrument has not been established.\n"},
        {code(0x00044002), "slot text", "Warning:  slot text\n"},
        {0, "Success", "Warning:  Success\n"},
        {code(0x80044001), "50% %s done", "Error:  50% %s done\n"},
    };
    logger.openFile(path.string(), "w");
    // Grows by one line per case and is compared with the whole file each time, so a missing,
    // repeated or rewritten line fails at the case that caused it.
    std::string expected;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i);
        try {
            // An InternalException goes in and a HalqException comes out with the same code and
            // message. Code 0 is thrown too, although its text is "Success".
            store.throwError(InternalException(cases[i].code, cases[i].message));
            ADD_FAILURE() << "throwError returned";
        } catch (const Corvane::HalqException& e) {
            EXPECT_EQ(e.code, cases[i].code);
            EXPECT_EQ(e.message, cases[i].message);
        }
        expected += cases[i].line;
        EXPECT_EQ(logText(), expected);
    }
}

TEST_F(ErrorStoreLogTest, ThrowFormattedErrorWithClosedOrMissingLog)
{
    try {
        // The store has a logger here, but no file was opened on it. The error must still be
        // thrown with its formatted text, and no log file may appear.
        store.throwFormattedError(code(0x80044017), "A", "1", "B", "2");
        ADD_FAILURE() << "throwFormattedError returned";
    } catch (const Corvane::HalqException& e) {
        EXPECT_EQ(e.code, code(0x80044017));
        EXPECT_EQ(e.message, "The value of A (1) conflicts with the value of B (2).");
    }
    EXPECT_FALSE(std::filesystem::exists(path));

    // A store built without a logger must throw in the same way.
    ErrorStore alone;
    EXPECT_THROW(alone.throwFormattedError(code(0x80044003)), Corvane::HalqException);
    // The two exception types are unrelated: an InternalException handler must not catch it.
    EXPECT_THROW(
        {
            try {
                alone.throwFormattedError(code(0x80044003));
            } catch (const InternalException&) {
            }
        },
        Corvane::HalqException);
}

} // namespace
