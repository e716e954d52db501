#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/session/ImpDsaUtility.h"
#include "dsa/tests/TestSession.h"
#include "transport/HalqException.h"
#include "transport/ZureTransfer.h"

using halqtest::code;
using halqtest::TempFile;
using halqtest::TestSession;

namespace {

const std::string cardA = "127.0.0.1:1/card/slot1_1/";
const std::string cardB = "127.0.0.1:1/card/slot2_1/";
const std::string cardC = "127.0.0.1:1/card/slot3_1/";

zure::Object Entry(long long errorCode, const std::vector<std::string>& args)
{
    zure::Object entry;
    entry["error_code"] = zure::Object(errorCode);
    for (size_t i = 0; i < args.size(); ++i)
        entry["args"][i] = zure::Object(args[i]);
    return entry;
}

// Each card's module error queue: "count" answers its length, "next_entry" takes its head.
// A URL in `failures` throws instead of answering; every URL read is logged.
class ErrorQueueClientManager : public TableClientManager {
public:
    using TableClientManager::TableClientManager;

    void getUrl(const std::string& url, zure::Object& value) override
    {
        urls.push_back(url);
        if (auto failure = failures.find(url); failure != failures.end())
            failure->second();
        for (auto& [card, queue] : queues) {
            if (url == card + "common/error_queue/count") {
                value = countOverride.count(card) ? countOverride[card] : zure::Object(static_cast<int>(queue.size()));
                return;
            }
            if (url == card + "common/error_queue/next_entry") {
                if (queue.empty())
                    throw std::logic_error("next_entry read from an empty queue");
                value = queue.front();
                if (sticky.count(card) == 0)
                    queue.pop_front();
                return;
            }
        }
        throw std::logic_error("unexpected URL " + url);
    }

    std::map<std::string, std::deque<zure::Object>> queues;
    std::map<std::string, zure::Object> countOverride;
    // Cards whose queue keeps its entries when one is read.
    std::set<std::string> sticky;
    std::map<std::string, std::function<void()>> failures;
    std::vector<std::string> urls;
};

class RecordingUtility : public ImpHalqInherentCapabilityUtility {
public:
    using ImpHalqInherentCapabilityUtility::ImpHalqInherentCapabilityUtility;
    void ResetInstrument() override
    {
        ++resets;
        queuedWhenReset = queuedErrorsAtReset ? queuedErrorsAtReset() : 0;
    }
    int resets = 0;
    int queuedWhenReset = 0;
    std::function<int()> queuedErrorsAtReset;
};

struct Result {
    int32_t code;
    std::string message;
};

class UtilityTest : public ::testing::Test {
protected:
    UtilityTest()
    {
        auto manager = std::make_unique<ErrorQueueClientManager>(&session);
        clients = manager.get();
        session.clientManager = std::move(manager);
    }

    void connect(const TextList& cards)
    {
        clients->cards = cards;
        for (const std::string& card : cards)
            clients->queues[card];
        session.state->initialized = true;
    }

    Result query()
    {
        Result result{-7, "junk"};
        EXPECT_EQ(utility.ErrorQuery(result.code, result.message), 0);
        return result;
    }

    // The code a failing operation throws, or 0 when it does not throw.
    template <class Call>
    static Result failureOf(Call&& call)
    {
        try {
            call();
        } catch (const Corvane::HalqException& e) {
            return {e.code, e.message};
        }
        return {0, ""};
    }

    TestSession session;
    ErrorQueueClientManager* clients = nullptr;
    RecordingUtility utility{&session};
};

TEST_F(UtilityTest, NoErrorAnywhereReadsEachCountOnceAndSkipsProtocolCards)
{
    connect({cardA, cardB, cardC});
    clients->lnpCards[cardB] = "1";
    const Result result = query();
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.message, "Success");
    EXPECT_EQ(clients->urls, (std::vector<std::string>{cardA + "common/error_queue/count",
                                                        cardC + "common/error_queue/count"}));
}

TEST_F(UtilityTest, DriverErrorsFirstThenOneModuleEntryPerCallRoundRobin)
{
    connect({cardA, cardB});
    clients->queues[cardA] = {Entry(0x80044001, {"a1"}), Entry(0x80044001, {"a2"}), Entry(0x80044001, {"a3"})};
    clients->queues[cardB] = {Entry(0x80044001, {"b1"})};
    session.errorStore.queueError(E_HALQDSA_TIMEOUT);

    const Result first = query();
    EXPECT_EQ(first.code, E_HALQDSA_TIMEOUT);
    EXPECT_TRUE(clients->urls.empty()) << "a driver-side entry is answered without a request";

    const std::vector<std::string> expected = {
        "A network error has occurred: a1.", "A network error has occurred: b1.",
        "A network error has occurred: a2.", "A network error has occurred: a3.", "Success"};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "call " << i);
        const Result result = query();
        EXPECT_EQ(result.message, expected[i]);
        EXPECT_EQ(result.code, i + 1 < expected.size() ? code(0x80044001U) : 0);
    }
}

TEST_F(UtilityTest, OneCardKeepsTheCursorAndReadsItsCountEachCall)
{
    connect({cardA});
    clients->queues[cardA] = {Entry(0x80044001, {"x"})};
    EXPECT_EQ(query().code, code(0x80044001U));
    EXPECT_EQ(utility.cardCursor, 0);
    clients->urls.clear();
    EXPECT_EQ(query().code, 0);
    EXPECT_EQ(clients->urls, std::vector<std::string>{cardA + "common/error_queue/count"});
}

TEST_F(UtilityTest, EntriesBecomeTheirCodesTemplateFilledFromArgs)
{
    connect({cardA});
    zure::Object noCode;
    noCode["args"][0] = zure::Object("x");
    zure::Object textCode = Entry(0, {});
    textCode["error_code"] = zure::Object("0x80044001");
    zure::Object numberArg = Entry(0x80044001, {});
    numberArg["args"][0] = zure::Object(5);
    zure::Object argsNotArray = Entry(0x80044001, {});
    argsNotArray["args"] = zure::Object("x");
    struct Row {
        zure::Object entry;
        int32_t code;
        std::string message;
    };
    const std::vector<Row> rows = {
        {Entry(0x80044001, {"link down"}), code(0x80044001U), "A network error has occurred: link down."},
        {Entry(0x80044001, {}), code(0x80044001U), "A network error has occurred: ."},
        {Entry(0x80044001, {"%s%n%x", "unused"}), code(0x80044001U), "A network error has occurred: %s%n%x."},
        {numberArg, code(0x80044001U), "A network error has occurred: ."},
        {argsNotArray, code(0x80044001U), "A network error has occurred: ."},
        {noCode, code(0x80047059U), "Unexpected response from instrument."},
        {textCode, code(0x80047059U), "Unexpected response from instrument."},
        {zure::Object(17), code(0x80047059U), "Unexpected response from instrument."},
        // Only the low 32 bits of the module's code count.
        {Entry(0x180044001LL, {"hi"}), code(0x80044001U), "A network error has occurred: hi."},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i);
        clients->queues[cardA] = {rows[i].entry};
        const Result result = query();
        EXPECT_EQ(result.code, rows[i].code);
        EXPECT_EQ(result.message, rows[i].message);
        EXPECT_TRUE(clients->queues[cardA].empty());
    }
}

TEST_F(UtilityTest, DrainingStopsAtTheBoundOfACardWhoseQueueNeverEmpties)
{
    connect({cardA, cardB});
    clients->queues[cardA] = {Entry(0x80044001, {"forever"})};
    clients->sticky.insert(cardA);
    clients->queues[cardB] = {Entry(0x80044001, {"b1"}), Entry(0x80044001, {"b2"}), Entry(0x80044001, {"b3"})};
    for (int i = 0; i < 3; ++i)
        session.errorStore.queueError(E_HALQDSA_TIMEOUT);

    utility.DrainErrors(5);
    const auto reads = std::count(clients->urls.begin(), clients->urls.end(), cardA + "common/error_queue/next_entry");
    EXPECT_EQ(reads, 5);
    EXPECT_TRUE(clients->queues[cardB].empty()) << "the other card was drained meanwhile";
    int32_t left = -1;
    std::string text;
    session.errorStore.popError(left, text);
    EXPECT_EQ(left, 0) << "the driver's own entries were drained first";
}

TEST_F(UtilityTest, CursorPastTheCardsOfALaterSessionIsBroughtBackIntoRange)
{
    connect({cardA, cardB, cardC});
    clients->queues[cardB] = {Entry(0x80044001, {"b"})};
    EXPECT_EQ(query().message, "A network error has occurred: b.");
    ASSERT_EQ(utility.cardCursor, 2);

    // Re-initialized with one card: the old cursor names no card.
    session.state->initialized = false;
    clients->queues.clear();
    clients->urls.clear();
    connect({cardA});
    clients->queues[cardA] = {Entry(0x80044001, {"a"})};
    EXPECT_EQ(query().message, "A network error has occurred: a.");
    EXPECT_EQ(clients->urls.front(), cardA + "common/error_queue/count");
    EXPECT_EQ(utility.cardCursor, 0);
}

TEST_F(UtilityTest, ReadFailuresGoThroughTheErrorQueryLadderAndKeepTheCursor)
{
    const std::string countUrl = cardB + "common/error_queue/count";
    struct Row {
        std::function<void()> fail;
        zure::Object count;  // used when `fail` is empty
        int32_t code;
        std::string message;
    };
    const std::vector<Row> rows = {
        {[] { throw zure::CheckTransfer("warning during transfer", 202); }, {}, code(0x80047001U),
         "Instrument error detected. Use ErrorQuery() to determine the error(s)."},
        {[] { throw zure::BadTransfer("error during transfer", 404); }, {}, code(0x80044001U),
         std::string("A network error has occurred: ") + zure::BadTransfer("error during transfer", 404).what() + "."},
        {[] { throw zure::EmptyTransfer("empty arguments"); }, {}, code(0x80047011U),
         "Does not support this class-compliant feature: method ErrorQuery."},
        {{}, zure::Object("3"), code(0x80044000U), ""},
    };
    connect({cardA, cardB});
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i);
        clients->failures.clear();
        clients->countOverride.clear();
        clients->queues[cardB] = {Entry(0x80044001, {"b"})};
        utility.cardCursor = 1;
        if (rows[i].fail)
            clients->failures[countUrl] = rows[i].fail;
        else
            clients->countOverride[cardB] = rows[i].count;
        int32_t errorCode = -7;
        std::string message;
        const Result failure = failureOf([&] { utility.ErrorQuery(errorCode, message); });
        EXPECT_EQ(failure.code, rows[i].code);
        if (!rows[i].message.empty()) {
            EXPECT_EQ(failure.message, rows[i].message);
        } else {
            EXPECT_EQ(failure.message.rfind("An internal error has occurred: ", 0), 0u) << failure.message;
        }
        EXPECT_EQ(utility.cardCursor, 1);
    }
    // Once the card answers again, the same card's entry is the next one.
    clients->failures.clear();
    clients->countOverride.clear();
    clients->urls.clear();
    EXPECT_EQ(query().message, "A network error has occurred: b.");
    EXPECT_EQ(clients->urls.front(), countUrl);
}

TEST_F(UtilityTest, NotInitializedRefusesEverythingButDisableAndKeepsDriverEntries)
{
    clients->cards = {cardA};
    session.errorStore.queueError(E_HALQDSA_TIMEOUT);
    int32_t value = 0;
    std::string text;
    struct Row {
        const char* name;
        std::function<void()> call;
    };
    const std::vector<Row> rows = {
        {"ErrorQuery", [&] { utility.ErrorQuery(value, text); }},
        {"LockObject", [&] { utility.LockObject(); }},
        {"UnlockObject", [&] { utility.UnlockObject(); }},
        {"Reset", [&] { utility.Reset(); }},
        {"ResetWithDefaults", [&] { utility.ResetWithDefaults(); }},
        {"SelfTest", [&] { utility.SelfTest(value, text); }},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " " << rows[i].name);
        const Result failure = failureOf(rows[i].call);
        EXPECT_EQ(failure.code, code(0x8004701DU));
        EXPECT_EQ(failure.message, "A connection to the instrument has not been established.");
    }
    EXPECT_EQ(utility.Disable(), 0);
    EXPECT_EQ(utility.resets, 0);
    EXPECT_TRUE(clients->urls.empty());
    session.errorStore.popError(value, text);
    EXPECT_EQ(value, E_HALQDSA_TIMEOUT) << "the refused query left the entry queued";
}

TEST_F(UtilityTest, LockAndUnlockAlwaysFailNamingThemselves)
{
    TempFile log("utility_lock");
    session.functionLogger.openFile(log.path(), "w");
    connect({cardA});
    for (const char* name : {"LockObject", "UnlockObject"}) {
        SCOPED_TRACE(name);
        const Result failure = failureOf([&] {
            std::string_view(name) == "LockObject" ? utility.LockObject() : utility.UnlockObject();
        });
        EXPECT_EQ(failure.code, code(0x80047011U));
        EXPECT_EQ(failure.message, std::string("Does not support this class-compliant feature: method "
                                               "ImpHalqInherentCapabilityUtility::") + name + ".");
    }
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[0].ends_with("ImpHalqInherentCapabilityUtility::LockObject    ")) << lines[0];
    EXPECT_EQ(lines[1].rfind("Error:  Does not support", 0), 0u) << lines[1];
}

TEST_F(UtilityTest, ResetClearsTheDriverQueuesAfterTheInstrumentResetResetWithDefaultsKeepsThem)
{
    connect({cardA});
    clients->simulate = true;
    utility.queuedErrorsAtReset = [&] {
        int32_t c = 0;
        std::string m;
        session.errorStore.popError(c, m);
        if (c != 0)
            session.errorStore.queueError(c);
        return c != 0 ? 1 : 0;
    };

    session.errorStore.queueError(E_HALQDSA_TIMEOUT);
    session.options.rangeCheck = false;
    session.options.simulate = false;
    EXPECT_EQ(utility.ResetWithDefaults(), 0);
    EXPECT_EQ(utility.resets, 1);
    EXPECT_TRUE(session.options.rangeCheck) << "options are back at their defaults";
    EXPECT_TRUE(session.options.simulate) << "Simulate follows the connection, not the default";
    EXPECT_EQ(query().code, E_HALQDSA_TIMEOUT) << "ResetWithDefaults keeps the driver's entries";

    session.errorStore.queueError(E_HALQDSA_TIMEOUT);
    session.errorStore.queueThreadError(E_HALQDSA_FIFO_OVERFLOW);
    EXPECT_EQ(utility.Reset(), 0);
    EXPECT_EQ(utility.resets, 2);
    EXPECT_EQ(utility.queuedWhenReset, 1) << "the queues are emptied after the instrument reset";
    const Result after = query();
    EXPECT_EQ(after.code, 0);
    EXPECT_EQ(after.message, "Success");
}

TEST_F(UtilityTest, BaseSelfTestPasses)
{
    connect({cardA});
    int32_t result = -1;
    std::string message;
    EXPECT_EQ(utility.SelfTest(result, message), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(message, "Self Test Passed.");
}

TEST_F(UtilityTest, InstrumentErrorAfterAWarningIsNeverCodeZero)
{
    connect({cardA});
    InternalException empty = utility.InstrumentErrorFailure();
    EXPECT_EQ(empty.code, code(0x80047001U));
    EXPECT_EQ(empty.message, "Instrument error detected. Use ErrorQuery() to determine the error(s).");

    clients->queues[cardA] = {Entry(0x80044001, {"bad"})};
    InternalException queued = utility.InstrumentErrorFailure();
    EXPECT_EQ(queued.code, code(0x80044001U));
    EXPECT_EQ(queued.message, "A network error has occurred: bad.");
}

TEST_F(UtilityTest, RaiseInstrumentErrorRunsItsCleanupAlsoWhenTheQueryThrows)
{
    connect({cardA});
    int cleanups = 0;
    const auto cleanup = [&] {
        ++cleanups;
        throw std::runtime_error("cleanup failed");
    };

    clients->queues[cardA] = {Entry(0x80044001, {"bad"})};
    try {
        utility.RaiseInstrumentError(cleanup);
        ADD_FAILURE() << "no exception";
    } catch (const InternalException& e) {
        EXPECT_EQ(e.code, code(0x80044001U));
    }
    EXPECT_EQ(cleanups, 1);

    clients->failures[cardA + "common/error_queue/count"] = [] { throw zure::BadTransfer("error during transfer", 7); };
    EXPECT_THROW(utility.RaiseInstrumentError(cleanup), zure::BadTransfer);
    EXPECT_EQ(cleanups, 2);
}

} // namespace
