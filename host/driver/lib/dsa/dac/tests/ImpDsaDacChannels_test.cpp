/*
 * Checks how the DAC channel collection turns the listings of "dac/channels/" addresses into named
 * channels, with a URL client manager that answers from tables of values and statuses. A test
 * stores a listing under a card's address and calls the fixture's Populate, which binds a new
 * address group and rebuilds the collection. It then compares names, paths and lookups with what
 * the listing should give. Session, client manager and DAC root are shared by the helpers of one
 * test, and the listing has to be stored before Populate reads it.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/dac/ImpDsaDac.h"
#include "dsa/dac/ImpDsaDacChannel.h"
#include "dsa/dac/ImpDsaDacChannels.h"
#include "dsa/tests/SessionFixture.h"
#include "dsa/tests/TestSession.h"
#include "transport/HalqException.h"

using halqtest::code;
using halqtest::InstallClientManager;
using halqtest::Listing;
using halqtest::TestSession;
using halqtest::UrlClientManager;

namespace {

// The slot pair in the address matches the card number used as name prefix: slot 2 with 0 gives
// 200, slot 3 with 1 gives 301.
const std::string card200 = "http://127.0.0.1/card/slot2_0/";
const std::string card301 = "http://127.0.0.1/card/slot3_1/";
const std::string dac200 = card200 + "mfunc_1_2/dac/channels/";
const std::string dac301 = card301 + "mfunc_1_2/dac/channels/";

// A connected session whose "dac/channels/" group holds the listed cards' addresses.
class DacChannelsTest : public ::testing::Test {
protected:
    DacChannelsTest() : clients(InstallClientManager<UrlClientManager>(session)), dac(&session)
    {
        // The collection's getters refuse to work while this flag is false, as the end of
        // ItemNameAndCountFindTheChannels shows.
        session.state->initialized = true;
        clients->addCard(card200, "mfunc_1_2", 2, 0);
    }

    // A new group is bound on each call, so one test can populate repeatedly with other addresses.
    // An empty list stands for a session with no multi-function card.
    void Populate(const TextList& addresses)
    {
        dac.channels->group = clients->addAddressGroup(addresses);
        dac.channels->Populate();
    }

    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (const ImpDsaDacChannel* channel : dac.channels->Channels())
            names.push_back(channel->GetName());
        return names;
    }

    // Declaration order matters: the client manager is installed into the session and the DAC root
    // keeps a pointer to it, so the session is built first and destroyed last.
    TestSession session;
    UrlClientManager* clients;
    ImpDsaDac dac;
};

TEST_F(DacChannelsTest, ListingEntriesBecomeChannelsByTheNameRules)
{
    struct Row {
        std::vector<const char*> listing;
        std::vector<std::string> names;
        TextList first;
    };
    // "enabled" has no slash and gives no channel, yet "9X" and "Q" need none. The pair "dac1" and
    // "dac1/" gives one channel, and it is no first channel because that test is for "DAC1" in
    // exactly this case.
    const std::vector<Row> rows = {
        {{"DAC1/", "DAC2/", "enabled", "sampling/"}, {"200!DAC1", "200!DAC2", "200!sampling"}, {dac200 + "DAC1/"}},
        {{"9X", "Q", "/", "", "x/"}, {"200!9X", "200!Q", "200!x"}, {}},
        {{"dac1", "dac1/"}, {"200!dac1"}, {}},
        {{"DAC1", "ALL/"}, {"200!DAC1", "200!ALL"}, {dac200 + "DAC1/"}},
        // Entries that would change what a request addresses name no channel.
        {{"../", "a?b/", "A/B/", "A%2F/", "DAC 3/", "./", "DAC3/"}, {"200!DAC3"}, {}},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        zure::Object listing;
        listing.resize(rows[i].listing.size());
        for (size_t e = 0; e < rows[i].listing.size(); ++e)
            listing[e] = zure::Object(rows[i].listing[e]);
        clients->values[dac200] = listing;
        Populate({dac200});
        EXPECT_EQ(Names(), rows[i].names);
        EXPECT_EQ(dac.channels->GetFirstChannelPaths(), rows[i].first);
        TextList paths;
        // Dropping the four characters of "200!" turns "200!DAC1" back into "DAC1", which gives
        // the address ending in "channels/DAC1/".
        for (const std::string& name : rows[i].names)
            paths.push_back(dac200 + name.substr(4) + "/");
        EXPECT_EQ(dac.channels->GetChannelPaths(), paths);
        // Every channel has a group of its own path.
        for (size_t c = 0; c < paths.size(); ++c)
            EXPECT_EQ(clients->getAddressGroup(dac.channels->Channels()[c]->groupIndex), TextList{paths[c]});
    }
}

TEST_F(DacChannelsTest, TwoCardsGiveTwoFirstChannelsInGroupOrder)
{
    clients->addCard(card301, "mfunc_1_2", 3, 1);
    clients->values[dac200] = Listing({"DAC1/", "DAC2/"});
    clients->values[dac301] = Listing({"DAC1/"});
    // Card 301 is listed first although it was added last, so the expected order can come from the
    // group alone.
    Populate({dac301, dac200});
    EXPECT_EQ(Names(), (std::vector<std::string>{"301!DAC1", "200!DAC1", "200!DAC2"}));
    EXPECT_EQ(dac.channels->GetFirstChannelPaths(), (TextList{dac301 + "DAC1/", dac200 + "DAC1/"}));

    // With two cards no prefix is added: a bare name finds nothing.
    EXPECT_EQ(halqtest::failure([&] { dac.channels->get_Item("DAC1"); }).code, code(0x80047065U));
    EXPECT_EQ(dac.channels->get_Item("301!dac1"), dac.channels->Channels()[0]);
}

TEST_F(DacChannelsTest, AnAddressOfNoKnownCardHasCardNumberZeroAndLeavesTheCardTableAlone)
{
    // The address reads like slot 5 with 1, but no such card was added, so the prefix is 0 and not
    // 501.
    const std::string stranger = "http://127.0.0.9/card/slot5_1/mfunc_1_2/dac/channels/";
    clients->values[stranger] = Listing({"DAC1/"});
    const auto tableBefore = clients->cardEntries.size();
    Populate({stranger});
    EXPECT_EQ(Names(), std::vector<std::string>{"0!DAC1"});
    EXPECT_EQ(clients->cardEntries.size(), tableBefore);
    // A lookup that inserted a default entry for the missing card would show as a larger table or
    // an empty key.
    EXPECT_EQ(clients->cardEntries.count(""), 0u);
}

TEST_F(DacChannelsTest, TransferFailuresLeaveAnEmptyCollectionAndMalformedListingsPassOn)
{
    // No multi-function card: the listing read has no address.
    Populate({});
    // Starting at -1 proves that the call wrote the zero.
    int32_t count = -1;
    EXPECT_EQ(dac.channels->get_Count(count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(halqtest::failure([&] { dac.channels->get_Item("DAC1"); }).code, code(0x80047065U));

    clients->statuses[dac200] = 500;
    Populate({dac200});
    EXPECT_TRUE(Names().empty());

    // The status has to go first, or the 500 would hide the malformed values tested next.
    clients->statuses.clear();
    clients->values[dac200] = zure::Object("DAC1/");
    EXPECT_THROW(Populate({dac200}), zure::BadAccess);
    clients->values[dac200] = Listing({"DAC1/"});
    // A valid first entry does not save the listing: the integer after it makes the whole Populate
    // throw.
    clients->values[dac200][1] = zure::Object(int64_t{7});
    EXPECT_THROW(Populate({dac200}), zure::BadConversion);
}

TEST_F(DacChannelsTest, ItemNameAndCountFindTheChannels)
{
    clients->values[dac200] = Listing({"DAC1/", "DAC2/"});
    Populate({dac200});
    LibDsaDacChannel* first = dac.channels->Channels()[0];
    // With a single card the "200!" prefix may be left out; surrounding blanks and letter case do
    // not matter either.
    for (const char* name : {"DAC1", "  dac1 ", "200!dac1", "200!DAC1"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(dac.channels->Item.get(name), first);
    }
    EXPECT_EQ(dac.channels->Name.get(2), "200!DAC2");
    int32_t count = 0;
    EXPECT_EQ(dac.channels->Count.get(count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(dac.channels->Count.readOnly());

    // Indexes count from 1, so with two channels 0 and 3 are the nearest values out of range.
    for (int32_t index : {0, -1, 3}) {
        SCOPED_TRACE(index);
        const Corvane::HalqException e = halqtest::failure([&] { dac.channels->get_Name(index); });
        EXPECT_EQ(e.code, code(0x80047010U));
        EXPECT_EQ(e.message, "Invalid value (" + std::to_string(index) + ") for method get_Name, parameter index.");
    }

    // The channels still exist here, so the errors below come from the session check and not from
    // a failed lookup.
    session.state->initialized = false;
    EXPECT_EQ(halqtest::failure([&] { dac.channels->get_Item("DAC1"); }).code, code(0x8004701DU));
    EXPECT_EQ(halqtest::failure([&] { dac.channels->get_Name(1); }).code, code(0x8004701DU));
    EXPECT_EQ(halqtest::failure([&] { dac.channels->get_Count(count); }).code, code(0x8004701DU));
}

TEST_F(DacChannelsTest, ASecondPopulateMakesNewChannelsWithNewGroups)
{
    clients->values[dac200] = Listing({"DAC1/"});
    Populate({dac200});
    const int32_t firstGroup = dac.channels->Channels()[0]->groupIndex;
    dac.channels->Populate();
    ASSERT_EQ(dac.channels->Channels().size(), 1u);
    // A group index noted before a second Populate does not belong to the new channel.
    EXPECT_NE(dac.channels->Channels()[0]->groupIndex, firstGroup);
    EXPECT_EQ(dac.channels->GetChannelPaths(), TextList{dac200 + "DAC1/"});

    dac.channels->Clear();
    EXPECT_TRUE(dac.channels->Channels().empty());
    EXPECT_TRUE(dac.channels->GetChannelPaths().empty());
    EXPECT_TRUE(dac.channels->GetFirstChannelPaths().empty());
}

TEST_F(DacChannelsTest, TheRootReachesBothOfItsObjects)
{
    // The public members must point at the very objects the root owns, not at copies.
    EXPECT_EQ(dac.Channels, dac.channels.get());
    EXPECT_EQ(dac.Arbitrary, dac.arbitrary.get());
}

} // namespace
