/*
 * Tests the channel collection with the transport replaced by a table of URLs, so that each test
 * decides what a card answers and which request fails. A test describes its cards with AddCard,
 * then calls Populate, which builds the entries from those answers; later changes to the table
 * affect only later reads. The fixtures build on one another: the base one gives a connected
 * session, EnumerationTest adds enabled states and stream ids, and AttributeTest swaps in a client
 * manager with batch reads and adds channel settings. They all share the root session and
 * `clients`, a plain pointer to the manager that root owns.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/session/CardNames.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/channels/ImpDsaChannel.h"
#include "dsa/channels/ImpDsaChannels.h"
#include "dsa/tests/SessionFixture.h"
#include "dsa/tests/TestSession.h"
#include "transport/HalqException.h"

using halqtest::code;
using halqtest::failure;
using halqtest::Listing;
using halqtest::UrlClientManager;

namespace {

// The card constants and the module paths under them both end in a slash, since keys are made by
// appending. Model and error queue sit under the card, channels under the module path.
const std::string kCard1 = "10.0.0.1/card/slot1_1/";
const std::string kCard1Path = kCard1 + "digitizer_1_3/";
const std::string kCard2 = "10.0.0.1/card/slot1_2/";
const std::string kCard2Path = kCard2 + "digitizer_1_3/";

// A connected root over a URL table: cards 101 and (optionally) 102, the collection's group made
// as the root's initialization makes it.
class ChannelsTest : public ::testing::Test {
protected:
    ChannelsTest()
    {
        auto manager = std::make_unique<UrlClientManager>(&root);
        // The pointer is taken before ownership moves to root. It stays valid only as long as root
        // keeps this manager, so whoever replaces the manager must also replace `clients`.
        clients = manager.get();
        root.clientManager = std::move(manager);
        // Without this flag the collection's operations refuse with 0x8004701D, as
        // EveryOperationRefusesWhileNotConnected shows.
        root.state->initialized = true;
    }

    // Must run before Populate, which works from the cards known at that time. The slot is fixed
    // at 1, so `inst` 2 gives the card number 102.
    void AddCard(const std::string& card, int32_t inst, const std::string& model,
                 std::initializer_list<const char*> listing)
    {
        clients->addCard(card, "digitizer_1_3", 1, inst);
        root.digitizerCards.push_back(card + "digitizer_1_3/");
        root.allCards.push_back(card + "digitizer_1_3/");
        // The reply to a listing of the channels directory. Elements that end in a slash are
        // candidates for channels; others, such as "info", are not.
        clients->values[card + "digitizer_1_3/channels/"] = Listing(listing);
        clients->values[card + "common/model"] = zure::Object(model);
    }

    void Populate()
    {
        // One base per digitizer card, in the order the cards were added. The group index has to
        // be set before the collection's Populate, as it would be in a real initialization.
        TextList bases;
        for (const std::string& card : root.digitizerCards)
            bases.push_back(card + "channels/");
        channels().groupIndex = clients->addAddressGroup(bases);
        channels().Populate();
    }

    ImpDsaChannels& channels() { return *root.channels; }

    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (ImpDsaChannel* entry : channels().entries)
            names.push_back(entry->GetName());
        return names;
    }

    // Returns the entry itself rather than the public interface, so that tests can read fields
    // such as groupIndex and singleChannel.
    ImpDsaChannel& Entry(const std::string& name) { return channels().ItemEntry(name); }

    // The base addresses an entry's group index stands for in the manager, which show whether it
    // goes through an ALL node or through single channels.
    TextList Addresses(const std::string& name)
    {
        return clients->getAddressGroup(Entry(name).groupIndex);
    }

    ImpDsa root;
    // Not owned; points to the manager held by root.clientManager.
    UrlClientManager* clients = nullptr;
};

TEST_F(ChannelsTest, PopulateNamesChannelsThenBuiltInGroupsInByteOrder)
{
    // "info" has no trailing slash and "/" has no name, so neither becomes a channel. "ALLX/"
    // does, because only the exact name ALL is the shared node.
    AddCard(kCard1, 1, "B", {"CH1/", "CH2/", "ALL/", "info"});
    AddCard(kCard2, 2, "A", {"ALL/", "CH1/", "x/", "/", "ALLX/"});
    Populate();

    // Channels follow card and listing order, so "102!x" stays ahead of "102!ALLX". Only the
    // groups are sorted, and there the model "A" comes before "ALL".
    EXPECT_EQ(Names(), (std::vector<std::string>{"101!CH1", "101!CH2", "102!CH1", "102!x", "102!ALLX", "A", "ALL",
                                                 "B"}));
    EXPECT_EQ(channels().numChannels, 5);
    EXPECT_EQ(channels().channelsPerCard, (std::map<int32_t, int32_t>{{101, 2}, {102, 3}}));
    // The second card lists ALL first, yet its first channel path is CH1: the shared node is
    // passed over.
    EXPECT_EQ(channels().GetFirstChannelPaths(),
              (TextList{kCard1Path + "channels/CH1/", kCard2Path + "channels/CH1/"}));
    EXPECT_EQ(channels().GetChannelPaths(), (TextList{kCard1Path + "channels/ALL/", kCard2Path + "channels/ALL/"}));

    EXPECT_TRUE(Entry("101!CH1").singleChannel);
    EXPECT_FALSE(Entry("ALL").singleChannel);
    // A channel has its own path as its only address. The ALL group has one ALL path per card, and
    // a model group only those of the cards with that model.
    EXPECT_EQ(Addresses("101!CH2"), TextList{kCard1Path + "channels/CH2/"});
    EXPECT_EQ(Addresses("ALL"), (TextList{kCard1Path + "channels/ALL/", kCard2Path + "channels/ALL/"}));
    EXPECT_EQ(Addresses("B"), TextList{kCard1Path + "channels/ALL/"});
    std::string members;
    Entry("A").get_Members(members);
    // Member names are joined with commas and no spaces, the same form AddChannelGroup accepts.
    EXPECT_EQ(members, "102!CH1,102!x,102!ALLX");
    Entry("ALL").get_Members(members);
    EXPECT_EQ(members, "101!CH1,101!CH2,102!CH1,102!x,102!ALLX");
}

// A card without an "ALL" node reaches its groups through each channel, or group writes would
// silently miss it.
TEST_F(ChannelsTest, GroupsOfACardWithoutAllUseItsChannelPaths)
{
    AddCard(kCard1, 1, "M", {"CH1/", "CH2/"});
    AddCard(kCard2, 2, "M", {"CH1/", "ALL/"});
    Populate();

    // Card 101 contributes its two channel paths and card 102 its single ALL path. Both groups
    // match because both cards have model "M".
    const TextList expected{kCard1Path + "channels/CH1/", kCard1Path + "channels/CH2/", kCard2Path + "channels/ALL/"};
    EXPECT_EQ(Addresses("ALL"), expected);
    EXPECT_EQ(Addresses("M"), expected);
    // Only ALL nodes are listed here, so card 101 is absent although its groups still reach it.
    EXPECT_EQ(channels().GetChannelPaths(), TextList{kCard2Path + "channels/ALL/"});

    // Naming every channel of a card normally shortens the address to ALL; with no such node, the
    // single paths have to remain.
    ASSERT_EQ(channels().AddChannelGroup("whole1", "101!CH1,101!CH2"), 0);
    EXPECT_EQ(Addresses("whole1"), (TextList{kCard1Path + "channels/CH1/", kCard1Path + "channels/CH2/"}));
}

TEST_F(ChannelsTest, ListingElementsThatAreNotSafePathSegmentsAreSkipped)
{
    // An accepted element becomes part of a URL. The ones refused here would change its meaning:
    // "../" climbs a level, "?" and "#" end the path, "%" starts an escape and an inner slash adds
    // a level. Control characters and spaces are refused too.
    AddCard(kCard1, 1, "M", {"CH1/", "../", "CH%2F/", "CH?x/", "CH#/", "CH\n/", "CH1/sub/", "A B/", "CH2/"});
    Populate();
    EXPECT_EQ(Names(), (std::vector<std::string>{"101!CH1", "101!CH2", "ALL", "M"}));
}

TEST(ListingElements, SafeSegmentTable)
{
    struct Row {
        const char* element;
        bool safe;
    };
    // The trailing slash is required, and exactly one. Dots are fine inside a name, as in
    // "a.b-c_d/", but a name made only of dots is refused, even with three. The last row covers
    // bytes outside ASCII.
    const Row rows[] = {
        {"CH1/", true},   {"a.b-c_d/", true}, {"ALL/", true},  {"CH1", false}, {"/", false},   {"", false},
        {"../", false},   {"./", false},      {"...", false},  {"CH1//", false}, {"C/H/", false}, {"C?/", false},
        {"C#/", false},   {"C%41/", false},   {"C\x7f/", false}, {"C\t/", false}, {"C H/", false}, {"\xc3\xa9/", false},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " \"" << rows[i].element << "\"");
        EXPECT_EQ(IsSafeListingElement(rows[i].element), rows[i].safe);
    }
}

TEST_F(ChannelsTest, PopulateStopsQuietlyAtATransferFailureAndKeepsWhatItMade)
{
    AddCard(kCard1, 1, "M", {"CH1/", "CH2/", "ALL/"});
    AddCard(kCard2, 2, "M", {"CH1/"});
    // The second card fails on its model. Nothing of card 102 appears, and neither do the groups
    // "ALL" and "M", while the channels of the first card remain and can still be counted.
    clients->statuses[kCard2 + "common/model"] = 500;
    Populate();
    EXPECT_EQ(Names(), (std::vector<std::string>{"101!CH1", "101!CH2"}));
    int32_t count = 0;
    EXPECT_EQ(channels().get_NumChannels(count), 0);
    EXPECT_EQ(count, 2);
}

// A reply of the wrong type is treated differently from a failed transfer: the exception leaves
// Populate instead of ending it quietly.
TEST_F(ChannelsTest, PopulateRefusesMalformedReplies)
{
    AddCard(kCard1, 1, "M", {"CH1/"});
    clients->values[kCard1 + "common/model"] = zure::Object(7);
    EXPECT_THROW(Populate(), zure::BadConversion);

    // The model is made valid again, so the second exception can come only from the listing, which
    // is now a string instead of a list.
    clients->values[kCard1 + "common/model"] = zure::Object("M");
    clients->values[kCard1Path + "channels/"] = zure::Object("CH1/");
    EXPECT_THROW(Populate(), zure::BadAccess);
}

TEST_F(ChannelsTest, AddChannelGroupValidation)
{
    AddCard(kCard1, 1, "M", {"CH1/", "CH2/", "ALL/"});
    Populate();
    struct Row {
        std::string name;
        std::string channels;
        uint32_t code;
        const char* message; // expected text fragment
    };
    // Rows with 0x80047010 break a rule for the name or the list, 0x80044002 is a name already
    // taken regardless of case, and 0x80047065 is a member that can't be found. A space after a
    // comma is an invalid list, whereas an empty element between two commas is an unknown name. A
    // group can't be a member, as the row with ALL shows.
    const Row rows[] = {
        {std::string(256, 'g'), "CH1", 0x80047010U, ", parameter name."},
        {"", "CH1", 0x80047010U, "parameter name."},
        {"my group", "CH1", 0x80047010U, "parameter name."},
        {"my.group", "CH1", 0x80047010U, "parameter name."},
        {"all", "CH1", 0x80044002U, "all"},
        // On a one-card session the name is qualified to that card's channel.
        {"CH1", "CH1", 0x80047010U, "parameter name."},
        {"g", "", 0x80047010U, "Invalid value () for method ImpDsaChannels::AddChannelGroup, parameter channels."},
        {"g", "101!CH1, 101!CH2", 0x80047010U, "parameter channels."},
        {"g", "101!CH1,,101!CH2", 0x80047065U, "Unknown name in selector."},
        {"g", "101!CH1,ALL", 0x80047010U, "Invalid value (ALL) for method ImpDsaChannels::AddChannelGroup"},
        {"g", "101!CH9", 0x80047065U, "Unknown name in selector."},
    };
    const size_t before = channels().entries.size();
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " name \"" << rows[i].name << "\" channels \""
                                        << rows[i].channels << "\"");
        const Corvane::HalqException e = failure([&] { channels().AddChannelGroup(rows[i].name, rows[i].channels); });
        EXPECT_EQ(e.code, code(rows[i].code));
        EXPECT_NE(e.message.find(rows[i].message), std::string::npos) << e.message;
        // A refused call must leave the collection as it was, with no half-made entry.
        EXPECT_EQ(channels().entries.size(), before);
    }
    // 255 characters is the longest name accepted; the first row above fails with 256.
    EXPECT_EQ(channels().AddChannelGroup(std::string(255, 'g'), "CH1"), 0);
    EXPECT_EQ(channels().AddChannelGroup("grp_1-a", "CH1,CH2"), 0);
    std::string members;
    Entry("grp_1-a").get_Members(members);
    EXPECT_EQ(members, "CH1,CH2") << "the member text is kept as given";
    // "CH1,CH2" is kept as text but still resolved to channels of card 101. As these are all of
    // its channels, one ALL path replaces the two.
    EXPECT_EQ(Addresses("grp_1-a"), TextList{kCard1Path + "channels/ALL/"});
    EXPECT_TRUE(Entry("grp_1-a").userGroup);
}

TEST_F(ChannelsTest, UserGroupAddressesTakeAWholeCardsAllPathThenSingleChannels)
{
    AddCard(kCard1, 1, "M", {"CH1/", "CH2/", "ALL/"});
    AddCard(kCard2, 2, "M", {"CH1/", "CH2/", "CH3/", "ALL/"});
    Populate();
    // Both channels of card 101 are named, one of them twice, so the card counts as whole and is
    // addressed through ALL. Card 102 has one of three and keeps the single path. The ALL path
    // comes first although 102!CH3 was named first.
    ASSERT_EQ(channels().AddChannelGroup("mixed", "102!CH3,101!CH2,101!CH1,101!CH2"), 0);
    EXPECT_EQ(Addresses("mixed"), (TextList{kCard1Path + "channels/ALL/", kCard2Path + "channels/CH3/"}));
    EXPECT_FALSE(Entry("mixed").singleChannel);
}

TEST_F(ChannelsTest, ItemLookupIgnoresCaseAndQualifiesOnOneCard)
{
    AddCard(kCard1, 1, "M", {"CH1/", "CH2/", "ALL/"});
    Populate();
    struct Row {
        const char* name;
        const char* found;
    };
    // Outer spaces and case are ignored. "CH2" without a card number works because there is only
    // one card, so it can only mean 101!CH2. Group names go through the same lookup.
    const Row rows[] = {{"101!ch1", "101!CH1"}, {"CH2", "101!CH2"}, {"  ch1 ", "101!CH1"}, {"all", "ALL"}, {"m", "M"}};
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " " << rows[i].name);
        LibDsaChannel* item = channels().get_Item(rows[i].name);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(static_cast<ImpDsaChannel*>(item)->GetName(), rows[i].found);
        // The Item property and get_Item must return the same object, not an equal one.
        EXPECT_EQ(channels().Item.get(rows[i].name), item);
    }
    EXPECT_EQ(failure([&] { channels().get_Item("102!CH1"); }).code, code(0x80047065U));
}

TEST_F(ChannelsTest, NameCountAndRemoval)
{
    AddCard(kCard1, 1, "M", {"CH1/", "CH2/", "ALL/"});
    AddCard(kCard2, 2, "M", {"CH1/", "ALL/"});
    Populate();
    ASSERT_EQ(channels().AddChannelGroup("mygroup", "101!CH1"), 0);
    ASSERT_EQ(channels().AddChannelGroup("other", "102!CH1"), 0);

    int32_t count = 0;
    EXPECT_EQ(channels().Count.get(count), 0);
    // Three channels, the groups ALL and M, and two user groups make seven entries; NumChannels
    // leaves the groups out and gives three.
    EXPECT_EQ(count, 7);
    EXPECT_EQ(channels().NumChannels.get(count), 0);
    EXPECT_EQ(count, 3);
    // Indexes start at 1, so 7 is the last of the seven entries, and 0 and 8 are the nearest
    // invalid values on either side.
    EXPECT_EQ(channels().get_Name(1), "101!CH1");
    EXPECT_EQ(channels().Name.get(7), "other");
    for (int32_t index : {0, 8}) {
        SCOPED_TRACE(index);
        const auto e = failure([&] { channels().get_Name(index); });
        EXPECT_EQ(e.code, code(0x80047010U));
        EXPECT_EQ(e.message, "Invalid value (" + std::to_string(index) + ") for method get_Name, parameter index.");
    }

    struct Row {
        const char* name;
        uint32_t code;
    };
    // Channels and built-in groups are found but can't be removed, hence 0x80043010. " mygroup" is
    // unknown because removal, unlike get_Item, doesn't trim spaces; case is still ignored, as the
    // next removal shows.
    const Row refused[] = {{"ALL", 0x80043010U}, {"101!ch1", 0x80043010U}, {"M", 0x80043010U},
                           {" mygroup", 0x80047065U}, {"nothing", 0x80047065U}};
    for (size_t i = 0; i < std::size(refused); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " " << refused[i].name);
        EXPECT_EQ(failure([&] { channels().RemoveChannelGroup(refused[i].name); }).code, code(refused[i].code));
    }
    EXPECT_EQ(channels().RemoveChannelGroup("MYGROUP"), 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"101!CH1", "101!CH2", "102!CH1", "ALL", "M", "other"}));
    EXPECT_EQ(channels().RemoveAllChannelGroups(), 0);
    // Calling it again with no user groups left is not an error.
    EXPECT_EQ(channels().RemoveAllChannelGroups(), 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"101!CH1", "101!CH2", "102!CH1", "ALL", "M"}));
    EXPECT_EQ(channels().get_NumChannels(count), 0);
    EXPECT_EQ(count, 3);
}

TEST_F(ChannelsTest, EveryOperationRefusesWhileNotConnected)
{
    AddCard(kCard1, 1, "M", {"CH1/", "ALL/"});
    Populate();
    // Cleared only after Populate, so the entries exist and a refusal can't come from an empty
    // collection. "g" was never added, so removing it would give 0x80047065 if the name were
    // looked up before the connection is checked.
    root.state->initialized = false;
    int32_t count = 0;
    const std::vector<std::function<void()>> calls = {
        [&] { channels().AddChannelGroup("g", "CH1"); }, [&] { channels().RemoveChannelGroup("g"); },
        [&] { channels().RemoveAllChannelGroups(); },    [&] { channels().get_Item("CH1"); },
        [&] { channels().get_Name(1); },                 [&] { channels().get_Count(count); },
        [&] { channels().get_NumChannels(count); },
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(failure(calls[i]).code, code(0x8004701DU));
    }
}

// card 101: CH1 enabled, CH2 disabled; card 102: CH1 enabled. The groups "ALL" and "M" cannot be
// read: their cards disagree on "enabled".
class EnumerationTest : public ChannelsTest {
protected:
    EnumerationTest()
    {
        AddCard(kCard1, 1, "M", {"CH1/", "CH2/", "ALL/"});
        AddCard(kCard2, 2, "M", {"CH1/", "ALL/"});
        Populate();
        // Three channels, two of them enabled. The tests below derive their counts and id lists
        // from these lines.
        Set(kCard1Path, "CH1/", true, 0x10101);
        Set(kCard1Path, "CH2/", false, 0x10102);
        Set(kCard2Path, "CH1/", true, 0x10201);
        clients->values[kCard1Path + "channels/ALL/enabled"] = zure::Object(false);
        clients->values[kCard2Path + "channels/ALL/enabled"] = zure::Object(true);
    }
    // The first card's error queue holds one entry with `errorCode`.
    void QueueModuleError(uint32_t errorCode)
    {
        zure::Object entry;
        // The codes used here are above the int32_t maximum, so the wider type keeps them positive
        // in the entry.
        entry["error_code"] = zure::Object(static_cast<long long>(errorCode));
        entry["description"] = zure::Object("module error");
        clients->values[kCard1 + "common/error_queue/count"] = zure::Object(1);
        clients->values[kCard1 + "common/error_queue/next_entry"] = entry;
        // The second card's queue is empty, so a code that reaches the test can come only from the
        // first card.
        clients->values[kCard2 + "common/error_queue/count"] = zure::Object(0);
    }
    // `card` is the module path and `channel` carries its own slash, which gives keys such as
    // ".../channels/CH1/enabled".
    void Set(const std::string& card, const std::string& channel, bool enabled, int32_t id)
    {
        clients->values[card + "channels/" + channel + "enabled"] = zure::Object(enabled);
        clients->values[card + "channels/" + channel + "stream_id"] = zure::Object(id);
    }
};

TEST_F(EnumerationTest, EnabledChannelsAndStreamIdsLeaveGroupsOut)
{
    EXPECT_EQ(channels().GetNumEnabledChannels(), 2);
    StreamIdList ids;
    channels().GetEnabledStreamIds(ids);
    // CH2 of card 101 is disabled and its id 0x10102 is missing here; GetStreamIds below doesn't
    // look at the enabled state and returns all three.
    EXPECT_EQ(ids, (StreamIdList{0x10101, 0x10201}));
    ids.clear();
    channels().GetStreamIds(ids);
    EXPECT_EQ(ids, (StreamIdList{0x10101, 0x10102, 0x10201}));
    // Correct counts alone would not prove that groups are skipped before they are read, so the
    // recorded requests are searched for the ALL node too.
    for (const std::string& get : clients->gets)
        EXPECT_EQ(get.find("ALL/"), std::string::npos) << get;
}

TEST_F(EnumerationTest, SampleRatesLowestFirstAndPerChannelWhenTheCardDisagrees)
{
    // With the dirty flag off, the list of active cards assigned here is the one the enumeration
    // uses.
    root.activeCardsDirty = false;
    root.activeCards = {kCard1Path, kCard2Path};
    clients->values[kCard1Path + "channels/ALL/sampling/sample_rate"] = zure::Object(51200.0);
    clients->values[kCard2Path + "channels/ALL/sampling/sample_rate"] = zure::Object(1024.0);
    SampleRateMap rates = channels().GetSampleRatesPerCard();
    // Ordered by rate, not by card: the second card comes first because 1024 is below 51200.
    EXPECT_EQ(rates, (SampleRateMap{{1024.0, kCard2Path + "channels/ALL/sampling/sample_rate"},
                                    {51200.0, kCard1Path + "channels/ALL/sampling/sample_rate"}}));

    // The card answers with a module error; its next queued error is the inconsistency, so each
    // accepted channel is read alone ("info" and the unsafe element are not channels).
    clients->statuses[kCard1Path + "channels/ALL/sampling/sample_rate"] = 201;
    clients->values[kCard1Path + "channels/"] = Listing({"CH1/", "info", "ALL/", "CH2/", "../"});
    clients->values[kCard1Path + "channels/CH1/sampling/sample_rate"] = zure::Object(8.0);
    clients->values[kCard1Path + "channels/CH2/sampling/sample_rate"] = zure::Object(4.0);
    // This is the code that makes the enumeration fall back to single channels; the 201 status on
    // its own only says that the card has an error queued.
    QueueModuleError(0x80044050U);
    rates = channels().GetSampleRatesPerCard();
    // The first card now gives two entries, 4.0 ahead of 8.0, although CH1 is listed first. CH2 is
    // included despite being disabled, and the second card is still read through ALL.
    EXPECT_EQ(rates, (SampleRateMap{{4.0, kCard1Path + "channels/CH2/sampling/sample_rate"},
                                    {8.0, kCard1Path + "channels/CH1/sampling/sample_rate"},
                                    {1024.0, kCard2Path + "channels/ALL/sampling/sample_rate"}}));

    // Any other module error ends the whole enumeration with that code.
    QueueModuleError(0x80044101U);
    // Caught by hand because this call throws InternalException. ADD_FAILURE covers the case where
    // nothing is thrown, which would otherwise pass unnoticed.
    try {
        channels().GetSampleRatesPerCard();
        ADD_FAILURE() << "no exception";
    } catch (const InternalException& e) {
        EXPECT_EQ(e.code, code(0x80044101U));
    }
}

TEST_F(EnumerationTest, SampleRatesSkipCardsThatAreNotDigitizers)
{
    clients->addCard("10.0.0.1/card/slot3_1/", "mfunc_1_2", 3, 1);
    root.activeCardsDirty = false;
    // The other card type stands first, so the test also shows that skipping it doesn't end the
    // loop. Card 101 is not in the list and adds no rate.
    root.activeCards = {"10.0.0.1/card/slot3_1/mfunc_1_2/", kCard2Path};
    clients->values[kCard2Path + "channels/ALL/sampling/sample_rate"] = zure::Object(1024.0);
    EXPECT_EQ(channels().GetSampleRatesPerCard(),
              (SampleRateMap{{1024.0, kCard2Path + "channels/ALL/sampling/sample_rate"}}));
}

// Batch reads of several keys under each base of a group, answered from the URL table; a failing
// key ends the read with the values before it delivered.
class BatchClientManager : public UrlClientManager {
public:
    using UrlClientManager::UrlClientManager;
    void getGroupPaths(int32_t group, const TextList& paths, ValueList& out) override
    {
        // Values are matched to keys by position alone: all paths of the first base, then all of
        // the next. Clearing first keeps values of an earlier read from shifting that order.
        out.clear();
        for (const std::string& base : getAddressGroup(group))
            for (const std::string& path : paths) {
                // If getUrl throws, the values already in `out` stay there for the caller, and the
                // later keys and bases are not tried.
                zure::Object value;
                getUrl(base + path, value);
                out.push_back(std::move(value));
            }
    }
};

class AttributeTest : public EnumerationTest {
protected:
    AttributeTest()
    {
        auto manager = std::make_unique<BatchClientManager>(&root);
        // The tables are copied while the old manager still exists; assigning the new one to
        // root.clientManager destroys it, and `clients` must point to the new one by then.
        manager->values = clients->values;
        manager->cards = clients->cards;
        manager->cardTypes = clients->cardTypes;
        manager->cardEntries = clients->cardEntries;
        manager->cardsByKey = clients->cardsByKey;
        clients = manager.get();
        root.clientManager = std::move(manager);
        // Address groups are not among the copied tables, so the collection is filled again to
        // register its groups with the new manager.
        Populate();
        root.activeCardsDirty = false;
        root.activeCards = {kCard1Path, kCard2Path};
        const std::pair<const char*, zure::Object> settings[] = {
            {"coupling", zure::Object(1)}, {"function", zure::Object(1003)}, {"mode", zure::Object(1000)},
            {"offset", zure::Object(0.5)}, {"range", zure::Object(10.0)},     {"weighting", zure::Object(1001)}};
        // Only the two enabled channels get settings; the disabled CH2 needs none because its
        // attributes are not collected.
        for (const std::string& channel : {kCard1Path + "channels/CH1/", kCard2Path + "channels/CH1/"})
            for (const auto& [key, value] : settings)
                clients->values[channel + key] = value;
        for (const std::string& channel : {kCard1Path + "channels/CH1/", kCard2Path + "channels/CH1/"}) {
            clients->values[channel + "temperature/transducer_type"] = zure::Object(7);
            clients->values[channel + "temperature/units"] = zure::Object(2);
        }
    }
};

TEST_F(AttributeTest, EnabledChannelsOfActiveCardsWithTheirSettingsAndFunctionLists)
{
    // The second card's batch read fails at "function": the channel goes on with what arrived,
    // and no function-specific list is chosen from a value that never came.
    clients->statuses[kCard2Path + "channels/CH1/function"] = 500;
    // The table is keyed by card path, then by stream id, then by the attribute's display name, so
    // "coupling" in the URL appears as "Coupling".
    const ChannelAttributeTable table = channels().GetChannelAttributes();
    ASSERT_EQ(table.size(), 2u);
    ASSERT_EQ(table.at(kCard1Path).size(), 1u) << "the disabled channel is left out";
    const auto& first = table.at(kCard1Path).at(0x10101);
    EXPECT_EQ(first.at("Coupling"), zure::Object(1));
    EXPECT_EQ(first.at("Function"), zure::Object(1003));
    EXPECT_EQ(first.at("Offset"), zure::Object(0.5));
    EXPECT_EQ(first.at("Weighting"), zure::Object(1001));
    EXPECT_EQ(first.at("Temperature Units"), zure::Object(2)) << "function 1003 adds the temperature list";

    const auto& second = table.at(kCard2Path).at(0x10201);
    // Coupling is read before function and so arrived. Range comes after it in the batch and is
    // missing as well, although its own URL would have answered.
    EXPECT_EQ(second.at("Coupling"), zure::Object(1));
    EXPECT_EQ(second.count("Function"), 0u);
    EXPECT_EQ(second.count("Range"), 0u);
    EXPECT_EQ(second.count("Temperature Units"), 0u);

    root.activeCards = {kCard2Path};
    // With the failure removed, the same channel delivers its function, which shows that the
    // earlier gap came from the failed read and not from the channel.
    clients->statuses.clear();
    const ChannelAttributeTable onlySecond = channels().GetChannelAttributes();
    EXPECT_EQ(onlySecond.count(kCard1Path), 0u) << "a card that is not active adds nothing";
    EXPECT_EQ(onlySecond.at(kCard2Path).at(0x10201).at("Function"), zure::Object(1003));
}

TEST_F(AttributeTest, AFunctionOfTheWrongKindFailsTheWholeEnumeration)
{
    // A text where a number is expected is not handled like a failed read: instead of a shorter
    // entry for one channel, the exception ends the call, and the valid data of card 101 is not
    // returned either.
    clients->values[kCard2Path + "channels/CH1/function"] = zure::Object("voltage");
    EXPECT_THROW(channels().GetChannelAttributes(), zure::BadConversion);
}

} // namespace
