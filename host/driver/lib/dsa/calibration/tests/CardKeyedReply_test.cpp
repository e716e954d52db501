#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/calibration/CardKeyedReply.h"
#include "dsa/tests/TestSession.h"
#include "transport/HalqException.h"
#include "transport/ZureTransfer.h"

using halqtest::code;
using halqtest::InstallClientManager;
using halqtest::TestSession;
using halqtest::UrlClientManager;

namespace {

// These base addresses must end in a slash, since group paths and keys are appended directly. The
// two numbers given to addCard form the reply's key: 1 and 2 give "102".
const std::string kCard101 = "10.0.0.1/card/slot1_1/";
const std::string kCard102 = "10.0.0.1/card/slot1_2/";
const std::string kCard201 = "10.0.0.2/card/slot2_1/";

class CardKeyedReplyTest : public ::testing::Test {
protected:
    CardKeyedReplyTest()
    {
        clients = InstallClientManager<UrlClientManager>(session);
        clients->addCard(kCard101, "digitizer_1_3", 1, 1);
        clients->addCard(kCard102, "digitizer_1_3", 1, 2);
        clients->addCard(kCard201, "mfunc_1_2", 2, 1);
        // Set by hand because no Initialize runs on this session.
        session.state->initialized = true;
    }

    // The group of `cards`, each followed by "calibration/self/".
    int32_t Group(const std::vector<std::string>& cards)
    {
        TextList bases(cards.begin(), cards.end());
        return clients->createGroup(bases, "calibration/self/");
    }

    TestSession session;
    UrlClientManager* clients = nullptr;
};

zure::Object Text(const std::string& text) { return zure::Object(text); }

TEST_F(CardKeyedReplyTest, OneMemberPerModuleInGroupOrder)
{
    struct Case {
        const char* name;
        std::vector<std::string> cards;
        std::vector<zure::Object> values;
        CardKeyedKind kind;
        const char* expected;
    };
    // The bytes C3 28 are no valid pair, so C3 alone becomes EF BF BD, the UTF-8 form of U+FFFD,
    // and the "(" stays. The unfinished E2 82 at the end becomes one such character, not two. With
    // Text, quotes inside the value are escaped, while with Json the value is parsed and written
    // again with its own spacing.
    const Case cases[] = {
        {"texts", {kCard101, kCard102}, {Text("first"), Text("second")}, CardKeyedKind::Text,
         R"({"101": "first", "102": "second"})"},
        {"group order, not card order", {kCard201, kCard101}, {Text("b"), Text("a")}, CardKeyedKind::Text,
         R"({"201": "b", "101": "a"})"},
        {"texts that look like JSON stay texts", {kCard101}, {Text(R"({"a": 1})")}, CardKeyedKind::Text,
         R"({"101": "{\"a\": 1}"})"},
        {"documents are embedded and written again on one line",
         {kCard101, kCard102},
         {Text("{\n  \"gain\":1.5,\"list\" : [1,2]}"), Text("[ ]")},
         CardKeyedKind::Json,
         R"({"101": {"gain": 1.5, "list": [1, 2]}, "102": []})"},
        {"no module", {}, {}, CardKeyedKind::Text, "{}"},
        {"no module, documents", {}, {}, CardKeyedKind::Json, "{}"},
        {"invalid UTF-8 keeps its member", {kCard101, kCard102}, {Text("ok"), Text("bad \xC3( end")},
         CardKeyedKind::Text, "{\"101\": \"ok\", \"102\": \"bad \xEF\xBF\xBD( end\"}"},
        {"a cut-off sequence at the end", {kCard101}, {Text("cut \xE2\x82")}, CardKeyedKind::Text,
         "{\"101\": \"cut \xEF\xBF\xBD\"}"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.name);
        const int32_t group = Group(c.cards);
        // The values are passed in directly, one per card in group order, so this test involves no
        // read.
        ValueList values(c.values.begin(), c.values.end());
        EXPECT_EQ(CardKeyedReply(session, group, values, c.kind), c.expected);
    }
}

TEST_F(CardKeyedReplyTest, ARepeatedCardNumberKeepsOneMemberWithTheLaterValue)
{
    // The twin has another address but the same two numbers, so it also maps to "101". Its value
    // "c" replaces "a", and the member keeps its first position ahead of "102".
    const std::string twin = "10.0.0.9/card/slot1_1/";
    clients->addCard(twin, "digitizer_1_3", 1, 1);
    const int32_t group = Group({kCard101, kCard102, twin});
    EXPECT_EQ(CardKeyedReply(session, group, ValueList{Text("a"), Text("b"), Text("c")}, CardKeyedKind::Text),
              R"({"101": "c", "102": "b"})");
}

TEST_F(CardKeyedReplyTest, ARowFailsWithoutTouchingTheCallersText)
{
    struct Case {
        const char* name;
        zure::Object second; // what the second module holds; the first holds a good text
        CardKeyedKind kind;
        uint32_t code;
        const char* message;
    };
    // A value that is no text at all fails with 0x80044050, whichever kind is asked for. A text
    // that does not parse as an object or array fails with 0x80044000 and the parser's own
    // wording.
    const Case cases[] = {
        {"a number for a text", zure::Object(5), CardKeyedKind::Text, 0x80044050U,
         "Virtual instrument not consistent across slots."},
        {"a boolean for a document", zure::Object(true), CardKeyedKind::Json, 0x80044050U,
         "Virtual instrument not consistent across slots."},
        {"a bare number as a document", Text("42"), CardKeyedKind::Json, 0x80044000U,
         "An internal error has occurred: '[' or '{' expected near '42'."},
        {"an empty document", Text(""), CardKeyedKind::Json, 0x80044000U,
         "An internal error has occurred: '[' or '{' expected near end of file."},
        {"text after the document", Text("{} x"), CardKeyedKind::Json, 0x80044000U,
         "An internal error has occurred: end of file expected near 'x'."},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.name);
        // "{}" is valid both as a text and as a document, so the failure can only come from the
        // second module.
        clients->values[kCard101 + "calibration/self/data"] = Text("{}");
        clients->values[kCard102 + "calibration/self/data"] = c.second;
        const int32_t group = Group({kCard101, kCard102});
        // Both routes must end in the same code and message for the same bad value.
        for (const ReplyRoute route : {ReplyRoute::GroupRead, ReplyRoute::PerModule}) {
            const CardKeyedOperation row{"Test::get_Data", "Data", "data", route, c.kind};
            std::string text = "untouched";
            try {
                ReadCardKeyedProperty(session, group, row, text);
                ADD_FAILURE() << "no failure";
            } catch (const Corvane::HalqException& e) {
                EXPECT_EQ(e.code, code(c.code));
                EXPECT_EQ(e.message, c.message);
            }
            EXPECT_EQ(text, "untouched");
        }
    }
}

TEST_F(CardKeyedReplyTest, RoutesReadAsTheyAreNamed)
{
    clients->values[kCard101 + "calibration/self/report"] = Text("r1");
    clients->values[kCard201 + "calibration/self/report"] = Text("r2");
    const int32_t group = Group({kCard101, kCard201});
    std::string text;
    const CardKeyedOperation perModule{"Test::get_Report", "Report", "report", ReplyRoute::PerModule,
                                       CardKeyedKind::Text};
    ASSERT_EQ(ReadCardKeyedProperty(session, group, perModule, text), 0);
    EXPECT_EQ(text, R"({"101": "r1", "201": "r2"})");
    // The PerModule route makes one read per module, in group order.
    EXPECT_EQ(clients->gets, (std::vector<std::string>{kCard101 + "calibration/self/report",
                                                       kCard201 + "calibration/self/report"}));

    // A module without the key fails the reply as a property the modules do not support.
    clients->values.erase(kCard201 + "calibration/self/report");
    // Reset because the successful read above has overwritten it; otherwise the last check could
    // not show that the failed read left it alone.
    text = "untouched";
    try {
        ReadCardKeyedProperty(session, group, perModule, text);
        ADD_FAILURE() << "no failure";
    } catch (const Corvane::HalqException& e) {
        EXPECT_EQ(e.code, code(0x80047012U));
        EXPECT_EQ(e.message, "Does not support this class-compliant feature: property Report");
    }
    EXPECT_EQ(text, "untouched");
}

// The refusal depends on the number of modules in the group, and it comes before anything is sent.
// The value must not turn up in the error message either, since some of these writes carry a
// password.
TEST_F(CardKeyedReplyTest, SingleModuleWriteRefusesSeveralModulesAndSendsNothing)
{
    const SingleModuleWrite write{"Test::put_Data", "Data", "data"};
    try {
        RunSingleModuleWrite(session, Group({kCard101, kCard102}), write, "secret");
        ADD_FAILURE() << "no failure";
    } catch (const Corvane::HalqException& e) {
        EXPECT_EQ(e.code, code(0x80044016U));
        EXPECT_EQ(e.message, "This operation cannot be completed when connected to multiple plug-in modules.");
        EXPECT_EQ(e.message.find("secret"), std::string::npos);
    }
    EXPECT_TRUE(clients->puts.empty());

    // The same write goes through for a group of one, so it is the group's size that was refused.
    ASSERT_EQ(RunSingleModuleWrite(session, Group({kCard101}), write, ""), 0);
    ASSERT_EQ(clients->puts.size(), 1U);
    EXPECT_EQ(clients->puts[0].urls.front(), kCard101 + "calibration/self/data");
    EXPECT_EQ(clients->puts[0].values.front(), Text("")) << "an empty text is written as it is";
}

} // namespace
