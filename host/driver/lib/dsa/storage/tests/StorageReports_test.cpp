/*
 * Checks how replies from several modules are merged into one JSON text, first directly and then
 * through a configuration getter. The table test feeds reply lists to JsonReportOf in both its
 * forms and compares the text or expects a throw. The digest test puts two cards behind a
 * substitute client manager, reads the digest once with full replies and once with a reply
 * missing, and relies on that order because the second read must leave the first result in place.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/storage/ImpDsaConfiguration.h"
#include "dsa/storage/ImpDsaStorageDevice.h"
#include "dsa/tests/SessionFixture.h"
#include "dsa/tests/TestSession.h"
#include "transport/HalqException.h"
#include "transport/ZureTransfer.h"

using halqtest::code;
using halqtest::failure;
using halqtest::InstallClientManager;
using halqtest::TestSession;
using halqtest::UrlClientManager;

namespace {

// Assigns by name in list order, so a name given twice keeps its last value.
zure::Object Members(std::initializer_list<std::pair<const char*, zure::Object>> members)
{
    zure::Object object;
    for (const auto& [name, value] : members)
        object[name] = value;
    return object;
}

TEST(JsonReportTest, MembersBySortedExactNameInEitherForm)
{
    const zure::Object text("t");
    struct Case {
        const char* name;
        ValueList replies;
        const char* lenient; // nullptr: the form throws
        const char* strict;
    };
    // Names sort by byte value: B (0x42) comes before a (0x61), and { (0x7B) after x (0x78). A
    // stray 0xFF, or a 0xC3 without its continuation byte, becomes one U+FFFD (EF BF BD), and the
    // parenthesis after it survives. The forms differ only for a reply that is not an object:
    // Lenient skips it, Strict throws. A member that is not a text throws in both.
    const Case cases[] = {
        {"no reply", {}, "{}", "{}"},
        {"byte order of the names", {Members({{"b", text}, {"B", text}, {"a", text}})},
         R"({"B": "t", "a": "t", "b": "t"})", R"({"B": "t", "a": "t", "b": "t"})"},
        {"a later reply replaces a member", {Members({{"a", zure::Object("1")}}), Members({{"a", zure::Object("2")}})},
         R"({"a": "2"})", R"({"a": "2"})"},
        // Names a path resolution would read as a position or a nested member keep their own member.
        {"path-like names", {Members({{"x", zure::Object("1")}, {"{0}", zure::Object("2")}, {"x/y", zure::Object("3")}})},
         R"({"x": "1", "x/y": "3", "{0}": "2"})", R"({"x": "1", "x/y": "3", "{0}": "2"})"},
        {"malformed UTF-8 is mended, not dropped", {Members({{"n\xff", zure::Object("v\xc3(")}})},
         "{\"n\xEF\xBF\xBD\": \"v\xEF\xBF\xBD(\"}", "{\"n\xEF\xBF\xBD\": \"v\xEF\xBF\xBD(\"}"},
        {"a reply that is not an object", {zure::Object("x"), Members({{"a", text}})}, R"({"a": "t"})", nullptr},
        {"a member that is not a text", {Members({{"a", text}, {"n", zure::Object(1)}})}, nullptr, nullptr},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // The trace lives for one pass of the loop, so a failure in either form names its row.
        SCOPED_TRACE(testing::Message() << "case " << i << " [" << c.name << "]");
        const std::pair<JsonReportForm, const char*> forms[] = {{JsonReportForm::Lenient, c.lenient},
                                                               {JsonReportForm::Strict, c.strict}};
        for (const auto& [form, expected] : forms) {
            // A null expectation selects the throw check and is never compared as text.
            if (expected)
                EXPECT_EQ(JsonReportOf(c.replies, form), expected);
            else
                EXPECT_THROW(JsonReportOf(c.replies, form), zure::BadAccess);
        }
    }
}

// A module that answered for fewer addresses than the group holds.
class ShortReplyClientManager : public UrlClientManager {
public:
    using UrlClientManager::UrlClientManager;
    void getGroup(int32_t group, const std::string& path, ValueList& out) override
    {
        // The base fills the list first, so the entries that remain keep their order and only the
        // last address loses its reply.
        UrlClientManager::getGroup(group, path, out);
        // pop_back on an empty list would be undefined, hence the check.
        if (dropLast && !out.empty())
            out.pop_back();
    }
    bool dropLast = false;
};

class TestConfiguration : public ImpDigitizerConfiguration {
public:
    explicit TestConfiguration(ImpHalqInherent* session) : ImpDigitizerConfiguration(session) {}
    bool IsStreamingEnabled() override { return false; }
    void OnConfigurationLoaded() override {}
};

TEST(ConfigurationDigestTest, EveryAddressNeedsItsOwnDigest)
{
    TestSession session;
    auto* clients = InstallClientManager<ShortReplyClientManager>(session);
    const std::string card101 = "10.0.0.1/card/slot1_1/";
    const std::string card201 = "10.0.0.1/card/slot2_1/";
    clients->addCard(card101, "digitizer_1_3", 1, 1);
    clients->addCard(card201, "mfunc_1_2", 2, 1);
    session.state->initialized = true;
    TestConfiguration configuration(&session);
    // The group order decides which card goes unanswered later: card201 is last. The values set
    // below use the same prefix, card path plus "configuration/".
    configuration.group = clients->createGroup(TextList{card101, card201}, "configuration/");
    clients->values[card101 + "configuration/current_digest"] = zure::Object("aa");
    clients->values[card201 + "configuration/current_digest"] = zure::Object("bb");

    std::string digest;
    ASSERT_EQ(configuration.get_CurrentConfigurationDigest(digest), 0);
    EXPECT_EQ(digest, R"({"101": "aa", "201": "bb"})");

    // Two addresses now get one reply, "aa", and the getter has to throw rather than report card
    // 101 alone.
    clients->dropLast = true;
    const Corvane::HalqException e = failure([&] { configuration.get_CurrentConfigurationDigest(digest); });
    EXPECT_EQ(e.code, code(0x80044050U)) << "no digest is credited to the wrong card or left out";
    // The failed call must leave the caller's string as the earlier successful read set it.
    EXPECT_EQ(digest, R"({"101": "aa", "201": "bb"})");
}

} // namespace
