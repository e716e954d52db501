/*
 * Tests the platform property getters, which send one read to the common group of cards and turn
 * the replies into a JSON object whose member names are card numbers. The fixture marks its
 * session as initialized by hand and gives it a scripted client manager, so a test sets the cards
 * and the reply values, calls a getter, then looks at the result text, the recorded reads and the
 * function log. Results start with a filler text, which shows whether a call replaced the string
 * or left it alone. The last test uses a manager with a value and a status per URL instead,
 * because there the cards must answer differently within one read.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/session/ImpHalqInherentPlatform.h"
#include "dsa/tests/TestSession.h"
#include "transport/HalqException.h"
#include "transport/ZureTransfer.h"

using halqtest::code;
using halqtest::ScriptedClientManager;
using halqtest::TempFile;
using halqtest::TestSession;
using halqtest::UrlClientManager;

namespace {

using Property = ImpHalqInherentPlatform::Property;

// Handed to the scripted manager as its common group and compared with the group of the recorded
// read, so a getter that reads some other group is noticed.
constexpr int32_t kCommonGroup = 4;

// A connected session of scripted cards: `cards` gives each card's slot and instance, in card-list
// order; group reads answer clients->values.
class PlatformTest : public ::testing::Test {
protected:
    // The body runs after all members are constructed, so log.path() is valid here although log is
    // declared last.
    PlatformTest() : log("platform")
    {
        // The raw pointer is taken before the move because the session owns the manager
        // afterwards. It stays usable as long as session.clientManager is not replaced.
        auto manager = std::make_unique<ScriptedClientManager>(&session);
        clients = manager.get();
        session.clientManager = std::move(manager);
        clients->commonGroup = kCommonGroup;
        // Set directly because these tests never call Initialize; without it a getter fails with
        // 0x8004701D before it reads anything.
        session.state->initialized = true;
        session.functionLogger.openFile(log.path(), "w");
    }

    // The two parts of a card number, slot * 100 + inst: slot 2 with instance 1 is reported as
    // "201".
    struct Card {
        int32_t slot;
        int32_t inst;
    };
    // Replaces the card list and the card table together. The table is looked up by the base
    // address from the list, so the two must agree unless a test breaks them on purpose.
    void setCards(const std::vector<Card>& cards)
    {
        clients->cards.clear();
        clients->cardEntries.clear();
        for (size_t i = 0; i < cards.size(); ++i) {
            // The base is built from the list index, not from the slot, so two cards with the same
            // slot and instance still get separate table entries. The duplicate-number rows depend
            // on this.
            const std::string base = "127.0.0.1/card/c" + std::to_string(i) + "/";
            clients->cards.push_back(base);
            clients->cardEntries[base] = ResourceEntry(base, static_cast<int32_t>(i), cards[i].slot, cards[i].inst);
        }
    }

    // Runs the getter, expecting a driver exception.
    Corvane::HalqException fails(const Property& property, std::string& result)
    {
        try {
            property.get(result);
        } catch (const Corvane::HalqException& e) {
            // Returns the exception by value, so the caller can compare its code and message after
            // the handler has ended.
            return e;
        }
        // ADD_FAILURE records the failure without returning, which a function with a result needs
        // since the ASSERT macros work only in void functions. The default exception lets the
        // caller's checks go on.
        ADD_FAILURE() << "no exception, result " << result;
        return {};
    }

    // Declared before platform, which is built with its address, and therefore destroyed after it.
    TestSession session;
    // Not owned: it points into session.clientManager.
    ScriptedClientManager* clients = nullptr;
    ImpHalqInherentPlatform platform{&session};
    TempFile log;
};

// Runs the same two cards through the five properties. The key in the recorded read ties a
// property to what it asks for, and the name in the log line ties it to the getter that ran.
TEST_F(PlatformTest, EveryOperationReadsItsKeyAndNamesMembersByCardNumber)
{
    // first and second are the replies of cards 101 and 102, in that order.
    struct Row {
        const Property* property;
        const char* traceName;
        const char* key;
        zure::Object first;
        zure::Object second;
        const char* expected;
    };
    // Besides the keys, the rows fix the text form: a quote inside a value is escaped, an empty
    // string keeps its member, and 33.0 keeps its decimal so that it still reads as a real.
    const std::vector<Row> rows = {
        {&platform.InstrumentFirmwareRevision, "ImpHalqInherentPlatform::get_InstrumentFirmwareRevision", "version",
         "3.2.0", "3.2.1", R"({"101": "3.2.0", "102": "3.2.1"})"},
        {&platform.InstrumentManufacturer, "ImpHalqInherentPlatform::get_InstrumentManufacturer", "vendor", "Halq",
         "Halq", R"({"101": "Halq", "102": "Halq"})"},
        {&platform.InstrumentModel, "ImpHalqInherentPlatform::get_InstrumentModel", "model", "DSA-8",
         "MF-2 \"x\"", R"({"101": "DSA-8", "102": "MF-2 \"x\""})"},
        {&platform.SerialNumber, "ImpHalqInherentPlatform::get_SerialNumber", "serial", "", "SN 7",
         R"({"101": "", "102": "SN 7"})"},
        {&platform.Temperature, "ImpHalqInherentPlatform::get_Temperature", "temperature", 31.5, 33.0,
         R"({"101": 31.5, "102": 33.0})"},
    };
    setCards({{1, 1}, {1, 2}});
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(testing::Message() << "row " << r << " (" << rows[r].key << ")");
        EXPECT_TRUE(rows[r].property->readOnly());
        // Reads pile up in the manager, so the list is emptied to make the count below belong to
        // this row alone.
        clients->reads.clear();
        clients->values = {rows[r].first, rows[r].second};
        // Opening with "w" truncates the file, so the single line expected below can only come
        // from this row's call.
        session.functionLogger.close();
        session.functionLogger.openFile(log.path(), "w");

        std::string result = "junk";
        EXPECT_EQ(rows[r].property->get(result), 0);
        EXPECT_EQ(result, rows[r].expected);

        // Has to be an ASSERT: reads[0] is used next and would be out of range if nothing had been
        // read.
        ASSERT_EQ(clients->reads.size(), 1u) << "one group read per call";
        EXPECT_EQ(clients->reads[0].group, kCommonGroup);
        EXPECT_EQ(clients->reads[0].path, rows[r].key);
        const std::vector<std::string> lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(rows[r].traceName), std::string::npos) << lines[0];
    }
    // The example report: 32 characters.
    clients->values = {"3.2.0", "3.2.1"};
    // Counted out: two braces, two names of 5 characters with quotes, two values of 7, two
    // separators ": " and one ", " give 2 + 10 + 14 + 4 + 2 = 32.
    std::string revision;
    platform.get_InstrumentFirmwareRevision(revision);
    EXPECT_EQ(revision.size(), 32u);
}

// Replies are paired with cards by position. Cards {3,1}, {1,1} with replies "a", "b" give "301":
// "a" and then "101": "b", without sorting by number.
TEST_F(PlatformTest, EachCardIsReportedAsItAnswers)
{
    // JSON has no notation for NaN or infinity, so these readings can't be written as numbers.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // temperature selects the property under test: Temperature for rows with real replies,
    // InstrumentModel for rows with strings.
    struct Row {
        const char* cause;
        std::vector<Card> cards;
        bool temperature;
        ValueList values;
        const char* expected;
    };
    // A value that can't be written drops its own member and leaves the others. Fewer replies than
    // cards is accepted, as in the row with three cards and one reply, whereas more replies than
    // cards is an error tested further down. For 0.1 the 17 digits give 0.10000000000000001,
    // enough to read back the same double.
    const std::vector<Row> rows = {
        {"a single card is still an object", {{1, 1}}, false, {"3.2.0"}, R"({"101": "3.2.0"})"},
        {"values are not compared", {{1, 1}, {2, 1}}, false, {"3.2.0", "4.0"}, R"({"101": "3.2.0", "201": "4.0"})"},
        {"members in reply order, not by number", {{3, 1}, {1, 1}}, false, {"a", "b"}, R"({"301": "a", "101": "b"})"},
        {"non-finite temperatures are left out", {{1, 1}, {2, 1}, {3, 1}}, true, {nan, 20.25, -inf},
         R"({"201": 20.25})"},
        {"only a non-finite card gives the empty object", {{1, 1}}, true, {inf}, "{}"},
        {"a real keeps 17 digits", {{1, 1}}, true, {0.1}, R"({"101": 0.10000000000000001})"},
        {"invalid UTF-8 is left out", {{1, 1}, {2, 1}}, false, {"DSA\xff", "MF-2"}, R"({"201": "MF-2"})"},
        {"the later card of one number wins", {{1, 1}, {1, 1}}, false, {"old", "new"}, R"({"101": "new"})"},
        {"the later temperature of one number wins", {{1, 1}, {1, 1}}, true, {30.0, 31.0}, R"({"101": 31.0})"},
        {"protocol cards after the replies get no member", {{1, 1}, {9, 1}, {9, 2}}, false, {"x"}, R"({"101": "x"})"},
        {"no replies", {{1, 1}}, false, {}, "{}"},
    };
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(testing::Message() << "row " << r << " (" << rows[r].cause << ")");
        // Rebuilt for each row because the number of cards and their numbers differ between rows.
        setCards(rows[r].cards);
        clients->values = rows[r].values;
        std::string result = "junk";
        const Property& property = rows[r].temperature ? platform.Temperature : platform.InstrumentModel;
        EXPECT_EQ(property.get(result), 0);
        EXPECT_EQ(result, rows[r].expected);
    }
}

// The card number is looked up in the card table at the time of the call. A getter that kept the
// names from its first call would still say "201" in the second result.
TEST_F(PlatformTest, MemberNamesFollowRenumberedCards)
{
    setCards({{1, 1}, {2, 1}});
    clients->values = {"A1", "B2"};
    std::string result;
    platform.get_SerialNumber(result);
    EXPECT_EQ(result, R"({"101": "A1", "201": "B2"})");

    // What the data-stream set-up does when the modules report other slots in their stream ids.
    ResourceEntry& second = clients->cardEntries.at(clients->cards[1]);
    // Slot, instance and key change together, since key is the combined number: 7 * 100 + 3 = 703.
    // The address in the card list stays the same, so the entry is still found.
    second.slot = 7;
    second.inst = 3;
    second.key = 703;
    platform.get_SerialNumber(result);
    EXPECT_EQ(result, R"({"101": "A1", "703": "B2"})");
}

// Makes the getter fail in different ways and checks the code, the message, the log and that the
// caller's string keeps its old text. Callers may thus go on using the previous value after an
// exception.
TEST_F(PlatformTest, FailuresLeaveTheResultUntouched)
{
    const char* notConnected = "A connection to the instrument has not been established.";
    const char* inconsistent = "Virtual instrument not consistent across slots.";
    // arrange brings about the failure by changing the fixture, so it has to run after the
    // defaults are restored.
    struct Row {
        const char* cause;
        std::function<void()> arrange;
        int32_t code;
        const char* message;
        // Whether the failure is written to the function log after the trace line.
        bool logged;
    };
    // Wrong reply types, surplus replies and a card without a table entry share one code and
    // message. Transport failures are translated by exception type: BadTransfer puts its text and
    // status into the message, while EmptyTransfer and CheckTransfer end in fixed texts.
    const std::vector<Row> rows = {
        {"not initialized", [&] { session.state->initialized = false; }, code(0x8004701DU), notConnected, true},
        {"integer instead of a string", [&] { clients->values = {"3.2.0", 7}; }, code(0x80044050U), inconsistent,
         true},
        {"more replies than cards", [&] { clients->values = {"a", "b", "c"}; }, code(0x80044050U), inconsistent,
         true},
        {"card missing from the card table",
         [&] { clients->cardEntries.erase(clients->cards[1]); }, code(0x80044050U), inconsistent, true},
        {"network failure on one card",
         [&] { clients->failure = [] { throw zure::BadTransfer("error during transfer", 500); }; },
         code(0x80044001U), "A network error has occurred: error during transfer (500).", true},
        {"only protocol cards: empty group",
         [&] { clients->failure = [] { throw zure::EmptyTransfer("empty arguments"); }; }, code(0x80044000U),
         "An internal error has occurred: Operation Not Supported.", true},
        {"warning status",
         [&] { clients->failure = [] { throw zure::CheckTransfer("warning during transfer", 204); }; },
         code(0x80047001U), "Instrument error detected. Use ErrorQuery() to determine the error(s).", false},
    };
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(testing::Message() << "row " << r << " (" << rows[r].cause << ")");
        // Undoes what the previous row arranged: a card erased from the table, other replies, a
        // throwing read or a cleared initialized flag would otherwise carry over.
        setCards({{1, 1}, {1, 2}});
        clients->values = {"3.2.0", "3.2.1"};
        clients->failure = nullptr;
        session.state->initialized = true;
        session.functionLogger.close();
        session.functionLogger.openFile(log.path(), "w");
        // Comes last so that the row's change is not overwritten by the defaults above.
        rows[r].arrange();

        std::string result = "previous";
        const Corvane::HalqException e = fails(platform.InstrumentFirmwareRevision, result);
        EXPECT_EQ(e.code, rows[r].code);
        EXPECT_EQ(e.message, rows[r].message);
        EXPECT_EQ(result, "previous");

        const std::vector<std::string> lines = log.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[0].find("ImpHalqInherentPlatform::get_InstrumentFirmwareRevision"), std::string::npos);
        // The trace line is written before the failure, so a logged error is the second line. The
        // warning status leaves the trace line alone in the file.
        if (rows[r].logged) {
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(lines[1], std::string("Error:  ") + rows[r].message);
        } else {
            EXPECT_EQ(lines.size(), 1u);
        }
    }
}

// The five properties share the check for a connection, and it comes before the transport is used:
// after five refused calls the list of reads is still empty.
TEST_F(PlatformTest, NotInitializedRefusesBeforeAnyRead)
{
    session.state->initialized = false;
    setCards({{1, 1}});
    clients->values = {25.0};
    for (const Property* property : {&platform.InstrumentFirmwareRevision, &platform.InstrumentManufacturer,
                                     &platform.InstrumentModel, &platform.SerialNumber, &platform.Temperature}) {
        std::string result = "previous";
        EXPECT_EQ(fails(*property, result).code, code(0x8004701DU));
        EXPECT_EQ(result, "previous");
    }
    EXPECT_TRUE(clients->reads.empty());
}

// The thread error is raised after the read has been made: one read is recorded, yet the value
// 25.0 is dropped and the caller's string stays as it was.
TEST_F(PlatformTest, QueuedThreadErrorFailsTheCallAfterTheRead)
{
    setCards({{1, 1}});
    clients->values = {25.0};
    session.errorStore.queueThreadError(E_HALQDSA_FIFO_OVERFLOW);
    std::string result = "previous";
    EXPECT_EQ(fails(platform.Temperature, result).code, code(0x80044011U));
    EXPECT_EQ(clients->reads.size(), 1u);
    EXPECT_EQ(result, "previous");
}

// The delegates call the getters through member pointers, so an override in a derived capability
// is the one reached.
class RecordingPlatform : public ImpHalqInherentPlatform {
public:
    using ImpHalqInherentPlatform::ImpHalqInherentPlatform;
    // Touches neither the session nor its clients, so the text "override" can only come from this
    // function.
    int32_t get_Temperature(std::string& value) override
    {
        value = "override";
        return 0;
    }
};

TEST_F(PlatformTest, DelegatesDispatchVirtually)
{
    RecordingPlatform derived(&session);
    std::string result;
    EXPECT_EQ(derived.Temperature.get(result), 0);
    EXPECT_EQ(result, "override");
    // The delegate built by the base class refers to the derived object, which is what lets the
    // call above reach the override.
    EXPECT_EQ(derived.Temperature.owner, &derived);
    EXPECT_EQ(derived.root, &session);
}

} // namespace

// An older firmware lacks some identity members: a card that answers it has no such member (not
// found) is reported without it, the others as they answer; a card that fails otherwise fails the
// report as before.
TEST(PlatformMissingMembers, ACardWithoutTheMemberIsReportedWithoutIt)
{
    // A firstStatus of 0 means that no status is set and the card answers with its value. code is
    // 0 for a report that succeeds.
    struct Row {
        const char* cause;
        int firstStatus;
        int secondStatus;
        int32_t code;
        std::string result;
    };
    // 404 only removes the card's member, even if that leaves "{}". In the last row the 500 of the
    // second card decides, although the first card's 404 alone would have been accepted.
    const std::vector<Row> rows = {
        {"the second card lacks it", 0, 404, 0, R"({"101": "SN 1"})"},
        {"every card lacks it", 404, 404, 0, "{}"},
        {"one lacks it, the other fails", 404, 500, code(0x80044001U), "previous"},
    };
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(testing::Message() << "row " << r << " (" << rows[r].cause << ")");
        // Built anew for each row, so statuses set for one row can't reach the next.
        TestSession session;
        auto manager = std::make_unique<UrlClientManager>(&session);
        UrlClientManager& clients = *manager;
        session.clientManager = std::move(manager);
        session.state->initialized = true;
        const std::string first = "127.0.0.1/card/slot1_1/";
        const std::string second = "127.0.0.1/card/slot2_1/";
        clients.addCard(first, "digitizer_1_3", 1, 1);
        clients.addCard(second, "digitizer_1_3", 2, 1);
        // The group holds the "common/" node of each card, so the key "serial" read through it
        // lands on the URLs given values below.
        clients.commonGroup = clients.addAddressGroup({first + "common/", second + "common/"});
        clients.values[first + "common/serial"] = zure::Object("SN 1");
        clients.values[second + "common/serial"] = zure::Object("SN 2");
        if (rows[r].firstStatus != 0)
            clients.statuses[first + "common/serial"] = rows[r].firstStatus;
        clients.statuses[second + "common/serial"] = rows[r].secondStatus;
        ImpHalqInherentPlatform platform{&session};

        std::string result = "previous";
        // Either way out is checked against the same code: a normal return of 0 fails the row that
        // expects an error, and an exception fails the rows that expect 0.
        try {
            EXPECT_EQ(platform.get_SerialNumber(result), rows[r].code);
        } catch (const Corvane::HalqException& e) {
            EXPECT_EQ(e.code, rows[r].code) << e.message;
        }
        EXPECT_EQ(result, rows[r].result);
    }
}
