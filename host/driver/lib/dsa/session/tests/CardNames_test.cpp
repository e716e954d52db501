/*
 * Checks how a session qualifies channel names with a card number, splits such names and card
 * paths, switches card streams and queries the platforms. The session runs against a client
 * manager that the tests fill with cards, values and HTTP statuses, and whose recorded puts and
 * gets they then inspect. Tables drive most cases: each row sets up the manager, calls the session
 * and compares the result. The qualifier and host helpers are free functions and are tested
 * without a session.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "dsa/session/CardNames.h"
#include "dsa/tests/TestSession.h"

using halqtest::TestSession;
using halqtest::UrlClientManager;

namespace {

class CardNamesTest : public ::testing::Test {
protected:
    CardNamesTest()
    {
        // The raw pointer has to be taken before the move, which leaves the local unique_ptr null.
        // The session then owns the manager, and clients stays valid as long as the session keeps
        // it.
        auto manager = std::make_unique<UrlClientManager>(&session);
        clients = manager.get();
        session.clientManager = std::move(manager);
    }

    TestSession session;
    UrlClientManager* clients = nullptr;
};

TEST_F(CardNamesTest, NormalizeRepCapName)
{
    struct Row {
        const char* name;
        int cards;
        const char* expected;
    };
    // A number is prefixed when exactly one card is present, the trimmed name is not empty and it
    // holds no '!' yet. So "  CH1\t" becomes "102!CH1" with one card but plain "CH1" with two, and
    // the '!' inside "CH!1" already counts as a qualifier.
    const Row rows[] = {
        {"  CH1\t", 1, "102!CH1"},
        {"  CH1\t", 2, "CH1"},
        {"CH1", 0, "CH1"},
        {" 7!CH1 ", 1, "7!CH1"},
        {"CH!1", 1, "CH!1"},
        {"Ch 1", 1, "102!Ch 1"}, // inner blanks and case kept
        {" \t\n ", 1, ""},
        {"", 1, ""},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << i << ": '" << rows[i].name << "'");
        // Cards would otherwise add up from row to row, and the row with no card would still see
        // the two before it.
        clients->reset();
        if (rows[i].cards >= 1)
            clients->addCard("10.0.0.1/card/slot1_2/", "digitizer_1_3", 1, 2);
        if (rows[i].cards >= 2)
            clients->addCard("10.0.0.1/card/slot2_1/", "mfunc_1_2", 2, 1);
        EXPECT_EQ(session.NormalizeRepCapName(rows[i].name), rows[i].expected);
    }

    // A single card without a slot-map entry takes number 0.
    clients->cardEntries.clear();
    // The last row left one card in place, so the name still gets a prefix although the number
    // lookup finds nothing.
    EXPECT_EQ(session.NormalizeRepCapName("CH1"), "0!CH1");
}

TEST(CardNames, QualifiersAndHosts)
{
    EXPECT_EQ(FormatCardQualifier(102), "102!");
    EXPECT_EQ(FormatCardQualifier(-1), "-1!");
    // The cut falls after the first '!', so "1!2!CH1" keeps its second qualifier.
    const std::pair<const char*, const char*> strips[] = {
        {"102!CH1", "CH1"}, {"CH1", "CH1"}, {"1!2!CH1", "2!CH1"}, {"!", ""}, {"", ""}};
    for (const auto& [name, stripped] : strips) {
        SCOPED_TRACE(name);
        EXPECT_EQ(StripCardQualifier(name), stripped);
    }
    // The port is dropped along with the path, but colons inside an IPv6 literal's brackets do not
    // start a port.
    const std::pair<const char*, const char*> hosts[] = {
        {"10.0.0.1:8080/card/slot1_1/digitizer_1_3/", "10.0.0.1"},
        {"10.0.0.1/card/slot1_1/", "10.0.0.1"},
        {"module.lan:81", "module.lan"}, // no "/card": the whole path
        {"[fe80::1]:80/card/x/", "[fe80::1]"},
    };
    for (const auto& [path, host] : hosts) {
        SCOPED_TRACE(path);
        EXPECT_EQ(GetCardHost(path), host);
    }
}

TEST_F(CardNamesTest, CardStreamsGoToEveryCardInOneWrite)
{
    clients->addCard("10.0.0.1/card/slot1_1/", "digitizer_1_3", 1, 1);
    clients->addCard("10.0.0.1/card/slot2_1/", "mfunc_1_2", 2, 1);
    session.EnableCardStreams();
    // Two cards must give one put with two URLs, in the order the cards were added. The assertion
    // also guards the indexing below.
    ASSERT_EQ(clients->puts.size(), 1U);
    EXPECT_EQ(clients->puts[0].urls,
              (TextList{"10.0.0.1/card/slot1_1/common/stream/enable", "10.0.0.1/card/slot2_1/common/stream/enable"}));
    EXPECT_EQ(clients->puts[0].values, (ValueList(2, zure::Object(true))));
    session.DisableCardStreams();
    ASSERT_EQ(clients->puts.size(), 2U);
    EXPECT_EQ(clients->puts[1].values, (ValueList(2, zure::Object(false))));

    // One failing card out of two is enough to make the call throw.
    clients->statuses["10.0.0.1/card/slot2_1/common/stream/enable"] = 500;
    EXPECT_THROW(session.EnableCardStreams(), zure::BadTransfer) << "the last write's failure passes on";
}

TEST_F(CardNamesTest, PlatformQueries)
{
    const std::string a = "10.0.0.1/card/slot0_1/platform/";
    const std::string b = "10.0.0.2/card/slot0_1/platform/";
    session.platformGroup = clients->addAddressGroup({a, b});

    struct Row {
        zure::Object first, second;
        int status; // of the second platform; 0 = answers
        int32_t timeSource, ptpDomain, lxiDomain;
    };
    // Platforms must agree: "PTP a" against "PTP b" gives source 0, and 5 against 6 gives domain
    // -1. The domains differ in range, as 128 is refused for PTP but returned for LXI. They also
    // differ on failure: a 404 gives -1 for both, while a 503 throws for PTP and still gives -1
    // for LXI.
    const Row rows[] = {
        {zure::Object("PTP"), zure::Object("PTP"), 0, 3, -2, -2},
        {zure::Object("NTP server"), zure::Object("NTP server"), 0, 2, -2, -2},
        {zure::Object("manual"), zure::Object("manual"), 0, 1, -2, -2},
        {zure::Object("PTP a"), zure::Object("PTP b"), 0, 0, -2, -2}, // whole values compared
        {zure::Object("PTP"), zure::Object("PTP"), 404, 1, -1, -1},
        {zure::Object(5), zure::Object(5), 0, -2, 5, 5},
        {zure::Object(128), zure::Object(128), 0, -2, -1, 128},
        {zure::Object(5), zure::Object(6), 0, -2, -1, -1},
        {zure::Object(5), zure::Object(5), 503, -2, -3, -1},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const Row& row = rows[i];
        for (const char* path : {"time/source", "time/ptp_domain", "lxidomain"}) {
            clients->values[a + path] = row.first;
            clients->values[b + path] = row.second;
            // Statuses outlive a row, so a row whose platforms both answer must remove the 404 an
            // earlier one set.
            if (row.status)
                clients->statuses[b + path] = row.status;
            else
                clients->statuses.erase(b + path);
        }
        // -2: the value has the other kind (not asked); -3: the failure passes on.
        if (row.timeSource != -2) {
            EXPECT_EQ(session.GetControllerTimeSource(), row.timeSource);
        }
        if (row.ptpDomain == -3) {
            EXPECT_THROW(session.GetPtpDomain(), zure::BadTransfer);
        } else if (row.ptpDomain != -2) {
            EXPECT_EQ(session.GetPtpDomain(), row.ptpDomain);
        }
        if (row.lxiDomain != -2) {
            EXPECT_EQ(session.GetLxiDomain(), row.lxiDomain);
        }
    }

    // The last row left a 503 on the second platform; with it gone both answer, and the number
    // where text is expected causes the exception.
    clients->statuses.clear();
    clients->values[a + "time/source"] = zure::Object(3);
    clients->values[b + "time/source"] = zure::Object(3);
    EXPECT_THROW(session.GetControllerTimeSource(), zure::BadConversion);

    // No platform found: nothing to ask.
    session.platformGroup = clients->addAddressGroup({});
    // Drops the requests logged by the rows above, so that the final check covers just the three
    // calls that follow.
    clients->gets.clear();
    EXPECT_EQ(session.GetControllerTimeSource(), 1);
    EXPECT_EQ(session.GetPtpDomain(), -1);
    EXPECT_EQ(session.GetLxiDomain(), -1);
    EXPECT_TRUE(clients->gets.empty());
}

} // namespace
