#include <functional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/session/ImpDsaIdentity.h"
#include "dsa/tests/TestSession.h"
#include "transport/HalqException.h"
#include "transport/ZureTransfer.h"

using halqtest::code;
using halqtest::ScriptedClientManager;
using halqtest::TempFile;
using halqtest::TestSession;

namespace {

const char* const notConnected = "A connection to the instrument has not been established.";
const char* const supportedModels =
    "KMR-7710,KMR-7720,KMR-7730,KMR-7740,KMR-7741,PD5512,PD5522,PD5512R,PD5522R,PD5512R-1,PD5512R-2,PD5512R-3,"
    "PD5512R-4,PD5522R-1,PD5522R-2,PD5581M1,PD6612,PD6636,PD5542,LN2201,LN2203";

// One getter of the capability; the output starts as junk so that a getter that forgets to set
// it, or appends to it, shows.
struct Getter {
    const char* name;
    std::function<int32_t(halqInherentCapabilityIdentity&, std::string&)> call;
};

template <class Value>
std::function<int32_t(halqInherentCapabilityIdentity&, std::string&)> asText(int32_t (halqInherentCapabilityIdentity::*getter)(Value&))
{
    return [getter](halqInherentCapabilityIdentity& identity, std::string& out) {
        Value value{};
        if constexpr (std::is_same_v<Value, std::string>) {
            value = "junk";
            const int32_t status = (identity.*getter)(value);
            out = value;
            return status;
        } else {
            value = -7;
            const int32_t status = (identity.*getter)(value);
            out = std::to_string(value);
            return status;
        }
    };
}

const std::vector<Getter> getters = {
    {"get_Description", asText(&halqInherentCapabilityIdentity::get_Description)},
    {"get_Revision", asText(&halqInherentCapabilityIdentity::get_Revision)},
    {"get_Vendor", asText(&halqInherentCapabilityIdentity::get_Vendor)},
    {"get_GroupCapabilities", asText(&halqInherentCapabilityIdentity::get_GroupCapabilities)},
    {"get_Identifier", asText(&halqInherentCapabilityIdentity::get_Identifier)},
    {"get_InstrumentFirmwareRevision", asText(&halqInherentCapabilityIdentity::get_InstrumentFirmwareRevision)},
    {"get_InstrumentManufacturer", asText(&halqInherentCapabilityIdentity::get_InstrumentManufacturer)},
    {"get_InstrumentModel", asText(&halqInherentCapabilityIdentity::get_InstrumentModel)},
    {"get_SpecificationMajorVersion", asText(&halqInherentCapabilityIdentity::get_SpecificationMajorVersion)},
    {"get_SpecificationMinorVersion", asText(&halqInherentCapabilityIdentity::get_SpecificationMinorVersion)},
    {"get_SupportedInstrumentModels", asText(&halqInherentCapabilityIdentity::get_SupportedInstrumentModels)},
};

// Expected outcome of one getter: a value, or a thrown driver code with its message.
struct Fails {
    int32_t code;
    std::string message;
};
using Outcome = std::variant<std::string, Fails>;

// A session whose client manager is scripted, with the function log open in a temporary file.
class IdentityTest : public ::testing::Test {
protected:
    IdentityTest() : log("identity")
    {
        auto manager = std::make_unique<ScriptedClientManager>(&session);
        clients = manager.get();
        session.clientManager = std::move(manager);
        session.functionLogger.openFile(log.path(), "w");
    }

    // Connected to `cards`, with the "common/" group built the way connection set-up builds it.
    void connect(const TextList& cards)
    {
        clients->cards = cards;
        clients->allCardsGroup = clients->createCardGroup("");
        clients->commonGroup = clients->createCardGroup("common/");
        session.state->initialized = true;
    }

    void restartLog()
    {
        session.functionLogger.close();
        session.functionLogger.openFile(log.path(), "w");
    }

    // Runs getter `index` and checks its outcome, its trace line and its error line.
    void expectOutcome(size_t index, const Outcome& expected)
    {
        const Getter& getter = getters[index];
        SCOPED_TRACE(testing::Message() << "row " << index << " (" << getter.name << ")");
        restartLog();
        std::string out;
        const Fails* fails = std::get_if<Fails>(&expected);
        try {
            EXPECT_EQ(getter.call(identity, out), 0);
            if (fails)
                ADD_FAILURE() << "no exception, got \"" << out << "\"";
            else
                EXPECT_EQ(out, std::get<std::string>(expected));
        } catch (const Corvane::HalqException& e) {
            if (!fails) {
                ADD_FAILURE() << "threw " << std::hex << e.code << " " << e.message;
            } else {
                EXPECT_EQ(e.code, fails->code);
                EXPECT_EQ(e.message, fails->message);
            }
        }
        const std::vector<std::string> lines = log.lines();
        ASSERT_FALSE(lines.empty());
        const std::string trace = std::string("ImpHalqInherentCapabilityIdentity::") + getter.name + "    ";
        EXPECT_EQ(lines[0].rfind("Function call:  ", 0), 0u) << lines[0];
        EXPECT_TRUE(lines[0].ends_with(trace)) << "no argument is logged: " << lines[0];
        if (fails && fails->code != code(0x80047001U)) {
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(lines[1], "Error:  " + fails->message);
        } else {
            EXPECT_EQ(lines.size(), 1u);
        }
    }

    TestSession session;
    ScriptedClientManager* clients = nullptr;
    ImpDsaIdentity identity{&session};
    TempFile log;
};

TEST_F(IdentityTest, EveryGetterPerConnectionState)
{
    const Fails refused{code(0x8004701DU), notConnected};
    const char* const cannotQuery = "Cannot query from instrument";
    struct Row {
        Outcome notConnected, oneCard, twoCards;
    };
    // In the order of `getters`.
    const std::vector<Row> rows = {
        {"IVI Driver for HalqDsa", "IVI Driver for HalqDsa", "IVI Driver for HalqDsa"},
        {"1.13.22.0", "1.13.22.0", "1.13.22.0"},
        {"PYX Instruments Corporation", "PYX Instruments Corporation", "PYX Instruments Corporation"},
        {refused, "", ""},
        {"HalqDsa", "HalqDsa", "HalqDsa"},
        {refused, "card text", cannotQuery},
        {refused, "card text", cannotQuery},
        {refused, "card text", cannotQuery},
        {"0", "0", "0"},
        {"0", "0", "0"},
        {supportedModels, supportedModels, supportedModels},
    };
    ASSERT_EQ(rows.size(), getters.size());
    clients->values = {zure::Object("card text")};

    for (size_t i = 0; i < rows.size(); ++i)
        expectOutcome(i, rows[i].notConnected);
    EXPECT_TRUE(clients->reads.empty()) << "a refused query sends nothing";

    connect({"127.0.0.1:1/card/slot1_1/", "127.0.0.1:1/card/slot2_1/"});
    for (size_t i = 0; i < rows.size(); ++i)
        expectOutcome(i, rows[i].twoCards);
    EXPECT_TRUE(clients->reads.empty()) << "with several cards no module is asked";

    session.state->initialized = false;
    clients->groups.clear();
    connect({"127.0.0.1:1/card/slot1_1/"});
    for (size_t i = 0; i < rows.size(); ++i)
        expectOutcome(i, rows[i].oneCard);
}

TEST_F(IdentityTest, InstrumentQueriesReadTheirKeyUnderCommonOfTheOneCard)
{
    connect({"127.0.0.1:1/card/slot1_1/"});
    const TextList commonAddresses{"127.0.0.1:1/card/slot1_1/common/"};
    struct Row {
        int32_t (halqInherentCapabilityIdentity::*getter)(std::string&);
        const char* key;
        const char* reply;
    };
    const std::vector<Row> rows = {
        {&halqInherentCapabilityIdentity::get_InstrumentFirmwareRevision, "version", "3.4.1"},
        {&halqInherentCapabilityIdentity::get_InstrumentManufacturer, "vendor", "PYX Instruments Corporation"},
        {&halqInherentCapabilityIdentity::get_InstrumentModel, "model", "KMR-7720"},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " (" << rows[i].key << ")");
        clients->reads.clear();
        clients->values = {zure::Object(rows[i].reply)};
        std::string out = "left over";
        EXPECT_EQ((identity.*rows[i].getter)(out), 0);
        EXPECT_EQ(out, rows[i].reply);
        ASSERT_EQ(clients->reads.size(), 1u);
        EXPECT_EQ(clients->reads[0].path, rows[i].key);
        EXPECT_EQ(clients->getAddressGroup(clients->reads[0].group), commonAddresses);
    }
}

TEST_F(IdentityTest, InstrumentQueryFailuresPassTheInherentLadder)
{
    connect({"127.0.0.1:1/card/slot1_1/"});
    const std::string wrongKind = zure::BadConversion(zure::Object::integer, zure::Object::string).what();
    struct Row {
        const char* cause;
        std::function<void()> failure;
        ValueList reply;
        Fails expected;
    };
    const std::vector<Row> rows = {
        {"404 is not 'not supported' here", [] { throw zure::BadTransfer("error during transfer", 404); }, {},
         {code(0x80044001U), "A network error has occurred: error during transfer (404)."}},
        {"500", [] { throw zure::BadTransfer("error during transfer", 500); }, {},
         {code(0x80044001U), "A network error has occurred: error during transfer (500)."}},
        {"nothing to transfer", [] { throw zure::EmptyTransfer("empty arguments"); }, {},
         {code(0x80044000U), "An internal error has occurred: Operation Not Supported."}},
        {"warning status", [] { throw zure::CheckTransfer("warning during transfer", 204); }, {},
         {code(0x80047001U), "Instrument error detected. Use ErrorQuery() to determine the error(s)."}},
        {"a number under model", nullptr, {zure::Object(7720)},
         {code(0x80044000U), "An internal error has occurred: " + wrongKind + "."}},
    };
    const size_t modelRow = 7;
    ASSERT_STREQ(getters[modelRow].name, "get_InstrumentModel");
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i << " (" << rows[i].cause << ")");
        clients->failure = rows[i].failure;
        clients->values = rows[i].reply;
        expectOutcome(modelRow, rows[i].expected);
    }
}

TEST_F(IdentityTest, ThreadErrorFailsEvenConstantGettersAfterTheResultIsStored)
{
    connect({"127.0.0.1:1/card/slot1_1/"});
    clients->values = {zure::Object("KMR-7710")};
    const std::string threadError =
        "One or more errors have occurred in a separate driver thread. Check your error queue for details.";
    struct Row {
        int32_t (halqInherentCapabilityIdentity::*getter)(std::string&);
        const char* stored;
    };
    const std::vector<Row> rows = {
        {&halqInherentCapabilityIdentity::get_Vendor, "PYX Instruments Corporation"},
        {&halqInherentCapabilityIdentity::get_InstrumentModel, "KMR-7710"},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i);
        session.errorStore.queueThreadError(E_HALQDSA_FIFO_OVERFLOW);
        std::string out;
        try {
            (identity.*rows[i].getter)(out);
            ADD_FAILURE() << "no exception";
        } catch (const Corvane::HalqException& e) {
            EXPECT_EQ(e.code, code(0x80044011U));
            EXPECT_EQ(e.message, threadError);
        }
        EXPECT_EQ(out, rows[i].stored);
    }
}

} // namespace
