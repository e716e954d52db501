/*
 * Runs operations through RunModelOperation and checks what comes out: the returned status, the
 * code and text of the exception, and the lines in the function log. The fixture replaces the
 * session's client manager with a scripted one, so a test sets either values or a failure there,
 * and the group read inside readRange meets it. The result then travels back through the frame,
 * which translates it by the ladder the test chose. One table crosses each kind of failure with
 * the four ladders; the other tests cover the trace line, the connection check, queued thread
 * errors, polls and exceptions that pass unchanged.
 */
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/session/ModelOperation.h"
#include "dsa/session/ModulePoll.h"
#include "dsa/tests/TestSession.h"
#include "transport/HalqException.h"
#include "transport/HalqStreamException.h"
#include "transport/ZureTransfer.h"

using halqtest::code;
using halqtest::ScriptedClientManager;
using halqtest::TempFile;
using halqtest::TestSession;

namespace {

// The position in this array also picks the column of LadderRow::codes and LadderRow::messages, so
// the order here and the order in the rows must change together.
constexpr Ladder allLadders[] = {Ladder::P, Ladder::M, Ladder::I, Ladder::Q};
char ladderName(Ladder ladder) { return "PMIQ"[static_cast<int>(ladder)]; }

// A connected session whose group reads go to a scripted client manager, with its function log
// open in a temporary file.
class ModelOperationTest : public ::testing::Test {
protected:
    ModelOperationTest() : log("model_operation")
    {
        auto manager = std::make_unique<ScriptedClientManager>(&session);
        // The raw pointer is taken before the move empties the unique_ptr. From then on the
        // session owns the manager, and clients is valid only while the session keeps it.
        clients = manager.get();
        session.clientManager = std::move(manager);
        // No test here opens the session, so the flag is set by hand; with it false the frame
        // refuses readRange before the read.
        session.state->initialized = true;
        session.functionLogger.openFile(log.path(), "w");
    }

    // A property getter in the frame, reading "range" from group 3.
    int32_t readRange(Ladder ladder, int32_t& value)
    {
        // The body captures value by reference, so a read that succeeds has stored its result even
        // if the frame throws afterwards. The return value is the frame's status, not the range.
        return RunModelOperation(session, ladder, "ImpDsaChannel::get_Range", "range",
                                 [&] { session.ReadGroupInt32(3, "range", value); });
    }

    // Runs readRange and returns what it threw.
    Corvane::HalqException readRangeFails(Ladder ladder)
    {
        int32_t value = 0;
        try {
            readRange(ladder, value);
        } catch (const Corvane::HalqException& e) {
            // Returned by value, so the caller can inspect it after the handler has ended. An
            // exception of another type is not caught here and fails the test by itself.
            return e;
        }
        // FAIL() contains a plain return and does not compile in a function that returns a value,
        // so the failure is recorded without leaving and an empty exception goes back.
        ADD_FAILURE() << "no exception";
        return {};
    }

    TestSession session;
    ScriptedClientManager* clients = nullptr;
    TempFile log;
};

struct LadderRow {
    const char* cause;
    // Put into the client manager's failure for each run; it throws in place of the group read.
    std::function<void()> failure;
    // Expected per ladder P, M, I, Q.
    int32_t codes[4];
    // Borrowed pointers: the strings behind them must outlive the rows, so texts built at run time
    // are held in named variables and never in temporaries.
    const char* messages[4];
    // Whether the log gets an "Error:  " line after the trace line.
    bool logged;
};

// The texts are compared exactly, and the two differ at the end: the property text has no full
// stop, the method text has one.
const std::string propertyRange = "Does not support this class-compliant feature: property range";
const std::string methodRange = "Does not support this class-compliant feature: method range.";

TEST_F(ModelOperationTest, LadderTranslatesEveryFailurePerVariant)
{
    // Taken from the exception itself, so the expected text follows its wording; the ladder adds
    // the prefix and the full stop.
    const std::string conversion = zure::BadConversion(zure::Object::real, zure::Object::integer).what();
    const std::string badConversion = "An internal error has occurred: " + conversion + ".";
    const char* net404 = "A network error has occurred: error during transfer (404).";
    const char* net405 = "A network error has occurred: error during transfer (405).";
    const char* net404405 = "A network error has occurred: error during transfer (404, 405).";
    const char* net404500 = "A network error has occurred: error during transfer (404, 500).";
    const char* net500 = "A network error has occurred: error during transfer (500).";
    const char* instrument = "Instrument error detected. Use ErrorQuery() to determine the error(s).";
    const char* inconsistent = "Virtual instrument not consistent across slots.";
    const char* stream = "An internal error has occurred: card engine lost.";
    const char* oversized =
        "Maximum size exceeded. The reply of 192.0.2.10:80 was refused: a body longer than 16777216 bytes.";
    const int32_t SIZE = code(0x80044006U);
    // Its text comes from the instrument class's catalogue, which a session loads as it opens.
    const std::string maxTimeText = session.errorStore.formatMessage(code(0x80042002U));
    const char* maxTime = maxTimeText.c_str();
    const char* notConnected = "A connection to the instrument has not been established.";
    const int32_t P = code(0x80047012U), M = code(0x80047011U), NET = code(0x80044001U), INTERNAL = code(0x80044000U),
                  STATUS = code(0x80047001U), INCONSISTENT = code(0x80044050U), MAX_TIME = code(0x80042002U),
                  NOT_CONNECTED = code(0x8004701DU);

    // Each row gives the codes and then the texts in the order P, M, I, Q. The empty transfer is
    // the one row with four different texts: Q shares the code of M there, but names ErrorQuery as
    // the method.
    const std::vector<LadderRow> rows = {
        {"404 alone", [] { throw zure::BadTransfer("error during transfer", 404); },
         {P, M, NET, NET}, {propertyRange.c_str(), methodRange.c_str(), net404, net404}, true},
        {"405 alone", [] { throw zure::BadTransfer("error during transfer", 405); },
         {P, M, NET, NET}, {propertyRange.c_str(), methodRange.c_str(), net405, net405}, true},
        {"404 and 405", [] { throw zure::BadTransfer("error during transfer", zure::BadTransfer::Codes{404, 405}); },
         {NET, NET, NET, NET}, {net404405, net404405, net404405, net404405}, true},
        {"404 and 500", [] { throw zure::BadTransfer("error during transfer", zure::BadTransfer::Codes{404, 500}); },
         {NET, NET, NET, NET}, {net404500, net404500, net404500, net404500}, true},
        {"500", [] { throw zure::BadTransfer("error during transfer", 500); },
         {NET, NET, NET, NET}, {net500, net500, net500, net500}, true},
        {"oversized reply",
         [] { throw zure::OversizedReply("The reply of 192.0.2.10:80 was refused: a body longer than 16777216 bytes"); },
         {SIZE, SIZE, SIZE, SIZE}, {oversized, oversized, oversized, oversized}, true},
        {"warning status", [] { throw zure::CheckTransfer("warning during transfer", 204); },
         {STATUS, STATUS, STATUS, STATUS}, {instrument, instrument, instrument, instrument}, false},
        {"empty transfer", [] { throw zure::EmptyTransfer("empty arguments"); },
         {P, M, INTERNAL, M},
         {propertyRange.c_str(), methodRange.c_str(), "An internal error has occurred: Operation Not Supported.",
          "Does not support this class-compliant feature: method ErrorQuery."},
         true},
        {"wrong kind", [] { throw zure::BadConversion(zure::Object::real, zure::Object::integer); },
         {INTERNAL, INTERNAL, INTERNAL, INTERNAL},
         {badConversion.c_str(), badConversion.c_str(), badConversion.c_str(), badConversion.c_str()}, true},
        {"missing member", [] { throw zure::BadAccess(std::string("count")); },
         {INTERNAL, INTERNAL, INTERNAL, INTERNAL},
         {"An internal error has occurred: no member 'count' in object.",
          "An internal error has occurred: no member 'count' in object.",
          "An internal error has occurred: no member 'count' in object.",
          "An internal error has occurred: no member 'count' in object."},
         true},
        {"driver error", [] { throw InternalException(code(0x80044050U), "Virtual instrument not consistent across slots."); },
         {INCONSISTENT, INCONSISTENT, INCONSISTENT, INCONSISTENT}, {inconsistent, inconsistent, inconsistent, inconsistent},
         true},
        // An exchange that gave way to a stop of another thread ends the call with the stop's
        // result, never as a failed transfer.
        {"given up for an abort or a reset", [] { throw zure::Abandoned(false); },
         {MAX_TIME, MAX_TIME, MAX_TIME, MAX_TIME}, {maxTime, maxTime, maxTime, maxTime}, true},
        {"given up for a Close", [] { throw zure::Abandoned(true); },
         {NOT_CONNECTED, NOT_CONNECTED, NOT_CONNECTED, NOT_CONNECTED},
         {notConnected, notConnected, notConnected, notConnected}, true},
        {"stream error", [] { throw HalqCardIOException(code(0x80044000U), "card engine lost"); },
         {INTERNAL, INTERNAL, INTERNAL, INTERNAL}, {stream, stream, stream, stream}, true},
        // A failure must not reach a client as 0 "Success".
        {"code 0", [] { throw InternalException(0, "Success"); },
         {STATUS, STATUS, STATUS, STATUS}, {instrument, instrument, instrument, instrument}, true},
        {"stream code 0", [] { throw HalqStreamException(0, "x"); },
         {STATUS, STATUS, STATUS, STATUS}, {instrument, instrument, instrument, instrument}, true},
    };

    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t l = 0; l < 4; ++l) {
            SCOPED_TRACE(testing::Message() << "row " << r << " (" << rows[r].cause << "), ladder " << ladderName(allLadders[l]));
            clients->failure = rows[r].failure;
            // Reopening with "w" empties the file, so each run sees its own lines only. Otherwise
            // lines[0] would stay that of the first run and the line counts would grow.
            session.functionLogger.close();
            session.functionLogger.openFile(log.path(), "w");

            const Corvane::HalqException e = readRangeFails(allLadders[l]);
            EXPECT_EQ(e.code, rows[r].codes[l]);
            EXPECT_EQ(e.message, rows[r].messages[l]);

            const std::vector<std::string> lines = log.lines();
            // Stops the test before lines[0] would index an empty vector; the ASSERT on the size
            // below guards lines[1] in the same way.
            ASSERT_FALSE(lines.empty());
            EXPECT_NE(lines[0].find("Function call:  "), std::string::npos);
            EXPECT_NE(lines[0].find("ImpDsaChannel::get_Range"), std::string::npos);
            if (rows[r].logged) {
                ASSERT_EQ(lines.size(), 2u);
                // The client and the log must get the same text, so the message just compared with
                // the exception is expected here again.
                EXPECT_EQ(lines[1], std::string("Error:  ") + rows[r].messages[l]);
            } else {
                EXPECT_EQ(lines.size(), 1u) << "a warning-status reply is not logged as an error";
            }
        }
    }
}

// Fixes the order of the frame: trace line first, then the connection check, then the body. The
// refused call therefore leaves two log lines, the call with its argument and the error.
TEST_F(ModelOperationTest, NotConnectedRefusesBeforeTheBodyButAfterTheTrace)
{
    session.state->initialized = false;
    bool ran = false;
    try {
        RunModelOperation(session, Ladder::P, "ImpDigitizerSampling::put_Span", "span", {{"val", 2.5}},
                          [&] { ran = true; });
        FAIL() << "no exception";
    } catch (const Corvane::HalqException& e) {
        EXPECT_EQ(e.code, code(0x8004701DU));
        EXPECT_EQ(e.message, "A connection to the instrument has not been established.");
    }
    EXPECT_FALSE(ran);
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("ImpDigitizerSampling::put_Span    val = 2.5"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "Error:  A connection to the instrument has not been established.");
}

TEST_F(ModelOperationTest, TraceLineCarriesTypedArgumentsInOrder)
{
    // Each argument must keep its own type. The literal "CH1" is a risk, since a pointer converts
    // to bool more readily than to std::string and could print as true. The shift starts from an
    // int64_t because 2 to the power 40, 1099511627776, does not fit in 32 bits.
    RunModelOperation(session, Ladder::M, "ImpDsaX::Configure", "Configure",
                      {{"enabled", true}, {"count", int32_t{-3}}, {"size", int64_t{1} << 40}, {"name", "CH1"},
                       {"path", std::string("a/b")}},
                      [] {});
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("ImpDsaX::Configure    enabled = true, count = -3, size = 1099511627776, name = CH1, "
                            "path = a/b"),
              std::string::npos)
        << lines[0];
}

TEST_F(ModelOperationTest, FrameWithoutTraceOrConnectionCheck)
{
    session.state->initialized = false;
    // The fields go by position: ladder, traced name, member name, connection check, thread error
    // check. The empty traced name leaves out the trace line, and the false lets the body run on a
    // session that is not initialized.
    OperationFrame frame{Ladder::I, "", "", false, true};
    bool ran = false;
    EXPECT_EQ(RunModelOperation(session, frame, {}, [&] { ran = true; }), 0);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(log.read().empty());
}

TEST_F(ModelOperationTest, ThreadErrorFailsAnOperationAfterItsWork)
{
    clients->values = {zure::Object(7)};
    // Queued before the call, yet the read still runs and stores 7: the frame looks for thread
    // errors only after the body, and then throws although the body succeeded.
    session.errorStore.queueThreadError(E_HALQDSA_FIFO_OVERFLOW);
    int32_t value = 0;
    try {
        readRange(Ladder::P, value);
        FAIL() << "no exception";
    } catch (const Corvane::HalqException& e) {
        EXPECT_EQ(e.code, code(0x80044011U));
    }
    EXPECT_EQ(value, 7) << "the body ran before the check";

    // Operations that return without the check are not failed by it.
    OperationFrame frame{Ladder::I, "ImpDsaChannels::get_Item", "", true, false};
    // The last field is false here, so the frame returns 0 without looking at the queue.
    EXPECT_EQ(RunModelOperation(session, frame, {{"name", "CH1"}}, [] {}), 0);
}

// A poll whose try gave way to an Abort or a reset that then took longer than the poll waits for
// it to count itself (a reset's earlier steps on a slow machine, as under ThreadSanitizer): the
// poll still ends with the stop's result, where it ended as transfer error 42.
TEST_F(ModelOperationTest, APollWhoseTryGaveWayEndsWithTheStopsResultWhenTheStopCountsLate)
{
    try {
        RunModelOperation(session, Ladder::M, "ImpDsaDacArbitraryWaveform::Create", "Create", [&] {
            ModulePoll poll(session);
            // Nothing in this test counts a stop, so the poll has only the exception to go by. The
            // result must be the one the table expects when the body throws Abandoned(false)
            // directly.
            poll.Ask([] { throw zure::Abandoned(false); });
        });
        FAIL() << "no exception";
    } catch (const Corvane::HalqException& e) {
        EXPECT_EQ(e.code, code(0x80042002U)) << e.message;
    }
}

// The ladder leaves two kinds alone: exceptions it has no rule for, such as bad_alloc, and a
// HalqException, which already has the form a client receives. An InternalException, by contrast,
// is translated and logged.
TEST_F(ModelOperationTest, UnnamedExceptionsPassUnchanged)
{
    int32_t value = 0;
    clients->failure = [] { throw std::bad_alloc(); };
    EXPECT_THROW(readRange(Ladder::P, value), std::bad_alloc);

    clients->failure = [] { throw Corvane::HalqException(code(0x80044011U), "queued"); };
    try {
        readRange(Ladder::M, value);
        FAIL() << "no exception";
    } catch (const Corvane::HalqException& e) {
        EXPECT_EQ(e.code, code(0x80044011U));
        EXPECT_EQ(e.message, "queued");
    }
    // The log was not reopened between the two calls, so this covers both.
    EXPECT_EQ(log.read().find("Error:  "), std::string::npos) << "passed through, not logged again";
}

TEST_F(ModelOperationTest, SuccessReturnsZeroAndTheValue)
{
    // One value more than the single read expected, so a surplus read would find a value too and
    // show up in the count of reads below.
    clients->values = {zure::Object(5), zure::Object(5)};
    int32_t value = 0;
    EXPECT_EQ(readRange(Ladder::P, value), 0);
    EXPECT_EQ(value, 5);
    ASSERT_EQ(clients->reads.size(), 1u);
    EXPECT_EQ(clients->reads[0].group, 3);
    EXPECT_EQ(clients->reads[0].path, "range");
}

} // namespace
