/*
 * Tests the trigger and arm source collections against a fixture that plays the modules:
 * clients->values holds the replies, clients->statuses injects failures, and puts and
 * readExchanges record the traffic. A test builds a session of some cards, lists source names on
 * them, fills the collections and then checks member names, held enabled values, the exact writes
 * or the number of exchanges. Card(0) and Card(1) appear as A and B in the write texts, and their
 * sources carry the numbers 101 and 102.
 */
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/session/CardNames.h"
#include "dsa/tests/TriggerFixture.h"

using halqtest::code;
using halqtest::Listing;
using halqtest::failure;

namespace {

using SourceCollectionTest = halqtest::TriggerFixture;

// Checks how the listings of two cards become member names. A name with a card prefix becomes one
// source per card that lists it; any other name is kept once, without a number, and only if both
// cards list it.
TEST_F(SourceCollectionTest, PopulateNamesSharedSourcesFirstThenCardSources)
{
    using Texts = std::vector<const char*>;
    struct Row {
        const char* what;
        bool arm;
        std::vector<Texts> listings; // one per card
        std::vector<std::string> names;
    };
    // The same listing can split differently on the two sides: CH1 gives 101!CH1 and 102!CH1 for
    // the trigger but a single shared CH1 for the arm.
    const Row rows[] = {
        {"trigger example", false,
         {{"CH1", "CH2", "Software", "disable_all", "enable_analog"},
          {"CH1", "CH2", "Software", "disable_all", "enable_analog"}},
         {"Software", "101!CH1", "101!CH2", "102!CH1", "102!CH2"}},
        {"arm example: CH is no arm card prefix", true,
         {{"ALARM0", "DIO", "CH1", "Immediate", "disable_all"}, {"ALARM0", "DIO", "CH1", "Immediate", "disable_all"}},
         {"CH1", "Immediate", "101!ALARM0", "101!DIO", "102!ALARM0", "102!DIO"}},
        {"a shared name one card lacks", false, {{"LAN0", "Software"}, {"Software"}}, {"Software"}},
        {"DAC on one card of the arm", true, {{"DAC1", "Immediate"}, {"Immediate"}}, {"Immediate"}},
        {"one trailing slash goes", false, {{"PXI0/", "lan/", "/"}, {"PXI0/", "lan/", "/"}}, {"PXI0", "lan"}},
        {"prefixes are case-sensitive", false, {{"ch1", "CHANNEL9"}, {"ch1"}}, {"101!CHANNEL9"}},
        {"duplicates stay", false, {{"CH1", "CH1"}, {}}, {"101!CH1", "101!CH1"}},
        {"names that are no plain segment", false,
         {{"CH1?x=1", "EXT1/", "PX I0/", "TACH1//", "DIO/../", "Q%2F/", "ALARM0"},
          {"CH1?x=1", "PX I0/", "Q%2F/"}},
         {"101!EXT1", "101!ALARM0"}},
    };
    Build(2);
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(std::to_string(i) + ": " + rows[i].what);
        const std::string path = rows[i].arm ? "arm/sources/" : "trigger/sources/";
        for (size_t card = 0; card < rows[i].listings.size(); ++card) {
            zure::Object listing;
            // Makes the listing an array even when the card lists nothing, as the second card in
            // the duplicates row. A reply that is no array would make Populate throw.
            listing.resize(0);
            for (size_t e = 0; e < rows[i].listings[card].size(); ++e)
                listing[e] = zure::Object(rows[i].listings[card][e]);
            // Both cards are overwritten for each row, so nothing listed by the row before can
            // reach the next Populate.
            clients->values[Card(static_cast<int>(card)) + path] = listing;
        }
        if (rows[i].arm) {
            root.arm->sources->Populate();
            EXPECT_EQ(halqtest::MemberNames(*root.arm->sources), rows[i].names);
        } else {
            root.trigger->sources->Populate();
            EXPECT_EQ(halqtest::MemberNames(*root.trigger->sources), rows[i].names);
        }
    }
}

// Separates two kinds of trouble: a card that answers the listing with an error status leaves the
// collection empty without an exception, while a malformed listing makes Populate throw.
TEST_F(SourceCollectionTest, ListingFailuresEmptyTheCollectionOrFailTheFill)
{
    Build(2);
    ListEverywhere({"CH1", "Software"});
    // Three members: the shared Software, 101!CH1 and 102!CH1. This proves the collection was
    // filled before the failure empties it.
    ASSERT_EQ(root.trigger->sources->Members().size(), 3u);

    // One card without the listing: nothing, for the other card's sources too.
    clients->statuses[Card(1) + "trigger/sources/"] = 500;
    root.trigger->sources->Populate();
    int32_t count = -1;
    EXPECT_EQ(root.trigger->sources->get_Count(count), 0);
    EXPECT_EQ(count, 0);
    // Card 101 still lists CH1, yet its source is gone too, because the failure of one card
    // discards the whole collection.
    EXPECT_EQ(failure([&] { root.trigger->sources->get_Item("101!CH1"); }).code, code(0x80047067U));

    // A reply that is no array, or an element that is no text, is a fault of the modules.
    clients->statuses.clear();
    // The statuses were cleared first, so the malformed value itself is read and not hidden behind
    // the error status.
    clients->values[Card(1) + "trigger/sources/"] = zure::Object("CH1");
    EXPECT_THROW(root.trigger->sources->Populate(), zure::BadAccess);
    clients->values[Card(1) + "arm/sources/"] = Listing({"CH1"});
    // Element 0 stays a valid name, so the exception comes from the number in element 1.
    clients->values[Card(1) + "arm/sources/"][1] = zure::Object(7);
    EXPECT_THROW(root.arm->sources->Populate(), zure::BadConversion);
}

TEST_F(SourceCollectionTest, CardSourceOfAnUnknownCardIsRefused)
{
    Build(1);
    try {
        // The session has one card, numbered 101, so 777 matches none. The constructor must throw;
        // reaching the next line is the failure.
        ImpDsaTriggerSource source("CH1", &root, 777, root.trigger->sources->group, true);
        ADD_FAILURE() << "built " << source.GetPathPrefix();
    } catch (const InternalException& e) {
        EXPECT_EQ(e.code, code(0x80044000U));
        EXPECT_NE(e.message.find("777"), std::string::npos) << e.message;
    }
    // The card is known but its model segment is not.
    clients->cardTypes.erase(Base(0));
    // Card 101 exists this time, but with its card type erased the constructor cannot finish and
    // throws as well.
    EXPECT_THROW(ImpDsaArmSource("TACH1", &root, 101, root.arm->sources->group, true), InternalException);
}

// Covers the lookup by name and by index. A name without a card number is completed only when the
// session has a single card, so "ch1" finds 101!CH1 there but "CH1" finds nothing with two cards.
TEST_F(SourceCollectionTest, ItemAndNameWithOneAndWithTwoCards)
{
    struct Row {
        int cards;
        const char* name;
        const char* found; // nullptr: 0x80047067
    };
    const Row rows[] = {
        {1, "ch1", "101!CH1"},           // normalised to 101!ch1, compared without case
        {1, "software", "Software"},
        {1, " Software", nullptr},       // the normalised name carries the card number
        {1, "  101!ch1\t", "101!CH1"},
        {2, "CH1", nullptr},
        {2, "102!ch1", "102!CH1"},
        {2, " 102!CH1 ", "102!CH1"},
        {2, "", nullptr},
        {2, "102!CH1?", nullptr},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        // Builds a fresh session for each row because the number of cards decides how a name is
        // normalised.
        Build(rows[i].cards);
        ListEverywhere({"CH1", "Software"});
        for (auto* collection : {static_cast<LibDsaTriggerSources*>(root.trigger->sources.get())}) {
            if (rows[i].found == nullptr) {
                const auto e = failure([&] { collection->get_Item(rows[i].name); });
                EXPECT_EQ(e.code, code(0x80047067U));
                EXPECT_EQ(e.message, "Unknown physical repeated capability selector.");
                continue;
            }
            // Goes through the Item delegate, while the refused names above call get_Item
            // directly, so both ways into the lookup are exercised.
            LibDsaTriggerSource* item = collection->Item.get(rows[i].name);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(dynamic_cast<ImpDsaTriggerSource*>(item)->GetName(), rows[i].found);
        }
    }

    // Uses the session left by the last row of the loop, two cards listing CH1 and Software. A new
    // last row with another number of cards or other names would change what is checked here.
    int32_t count = 0;
    EXPECT_EQ(root.arm->sources->Count.get(count), 0);
    ASSERT_EQ(count, 2); // CH1 is no arm card prefix: both sources are shared
    EXPECT_EQ(root.arm->sources->Name.get(1), "CH1");
    // Indexes start at 1, so with two sources the values 0, -1 and 3 are the nearest ones outside
    // the range on either side.
    for (int32_t index : {0, -1, count + 1}) {
        SCOPED_TRACE(index);
        const auto e = failure([&] { root.arm->sources->get_Name(index); });
        EXPECT_EQ(e.code, code(0x80047010U));
        EXPECT_EQ(e.message, "Invalid value (" + std::to_string(index) + ") for method get_Name, parameter index.");
    }
}

// The held enabled value is the host's own copy of what a source should be. DisableAll must clear
// it only after the write succeeded, and ApplyEnabledSources writes from it.
TEST_F(SourceCollectionTest, DisableAllClearsEveryHeldValueImmediateToo)
{
    Build(2);
    ListEverywhere({"Immediate", "CH1"});
    ImpDsaTriggerSources& sources = *root.trigger->sources;
    ASSERT_TRUE(sources.Members().front()->HeldEnabled()) << "Immediate starts held enabled";

    const size_t before = clients->puts.size();
    EXPECT_EQ(sources.DisableAll(), 0);
    // One text stands for one put, with the cards' writes joined by a space, so a single text for
    // A and B proves that they went out together.
    EXPECT_EQ(WritesSince(before),
              (std::vector<std::string>{"A/trigger/sources/disable_all=false B/trigger/sources/disable_all=false"}));
    for (const auto& member : sources.Members())
        EXPECT_FALSE(member->HeldEnabled()) << member->GetName();

    // Nothing held: only the switches are written.
    const size_t applied = clients->puts.size();
    // enable_analog is written even with nothing held, as false, so that an earlier true does not
    // stay on the cards.
    sources.ApplyEnabledSources();
    EXPECT_EQ(WritesSince(applied), (std::vector<std::string>{
                                        "A/trigger/sources/disable_all=false B/trigger/sources/disable_all=false",
                                        "A/trigger/enable_analog=false B/trigger/enable_analog=false"}));

    // A failed write changes no held value.
    ListEverywhere({"Immediate"});
    // Only card B refuses the write, and that is enough: DisableAll fails as a whole and
    // Immediate, held since the new listing, stays held.
    clients->statuses[Card(1) + "arm/sources/disable_all"] = 500;
    EXPECT_EQ(failure([&] { root.arm->sources->DisableAll(); }).code, code(0x80044001U));
    EXPECT_TRUE(root.arm->sources->Members().front()->HeldEnabled());
}

// Fixes the order of the writes: the disable switch first, then enable_analog, then the held
// sources together in one put. Enabling before the switch would not survive this comparison.
TEST_F(SourceCollectionTest, ApplyEnabledSourcesWritesInItsOrderWithTheMasterCardAskedOnce)
{
    Build(2);
    ListEverywhere({"Immediate", "CH1", "TACH1"});
    sync->master = Card(1);
    // Trigger: Immediate (shared, held) on the master card alone, 101!CH1 (analog) on its card.
    clients->values[Card(0) + "trigger/sources/CH1/enabled"] = zure::Object(false);
    // The module's value is false and the held one true, so the expected enabled=true can only
    // come from the held value.
    ImpDsaTriggerSource& ch1 = *root.trigger->sources->FindMember("101!CH1");
    ch1.SetHeldEnabled(true);
    // The counter is cleared after the setup, so only the question asked by ApplyEnabledSources is
    // counted.
    sync->asked = 0;
    const size_t before = clients->puts.size();
    root.trigger->sources->ApplyEnabledSources();
    EXPECT_EQ(sync->asked, 1);
    // Immediate is shared and goes to the master card B alone; 101!CH1 goes to its own card A,
    // whichever card is master. 102!CH1 and the TACH1 sources are not held and do not appear.
    EXPECT_EQ(WritesSince(before),
              (std::vector<std::string>{"A/trigger/sources/disable_all=false B/trigger/sources/disable_all=false",
                                        "A/trigger/enable_analog=true B/trigger/enable_analog=true",
                                        "B/trigger/sources/Immediate/enabled=true A/trigger/sources/CH1/enabled=true"}));

    // Arm: no analog step; CH1 is shared there and follows the master card.
    root.arm->sources->FindMember("CH1")->SetHeldEnabled(true);
    const size_t arm = clients->puts.size();
    root.arm->sources->ApplyEnabledSources();
    EXPECT_EQ(WritesSince(arm),
              (std::vector<std::string>{"A/arm/sources/disable_all=false B/arm/sources/disable_all=false",
                                        "B/arm/sources/Immediate/enabled=true B/arm/sources/CH1/enabled=true"}));
}

// Covers two questions put to the modules: which sources are enabled, as names without card
// numbers, and which cards have an enabled source of their own.
TEST_F(SourceCollectionTest, EnabledSourceServicesReadTheModules)
{
    Build(2);
    // The two spellings of software check that it is skipped without regard to case.
    ListEverywhere({"Immediate", "software", "SOFTWARE", "CH1", "CH2", "ALARM0", "PXI0"});
    // CH1, CH2 and PXI0 are off on the first card and on on the second, so their names are found
    // only if one enabled card is enough.
    const bool enabled[][4] = {
        // CH1, CH2, ALARM0, PXI0 per card
        {false, false, true, false},
        {true, true, true, true},
    };
    const char* names[] = {"CH1", "CH2", "ALARM0", "PXI0"};
    for (int card = 0; card < 2; ++card)
        for (int s = 0; s < 4; ++s) {
            clients->values[Card(card) + "trigger/sources/" + names[s] + "/enabled"] = zure::Object(enabled[card][s]);
            clients->values[Card(card) + "arm/sources/" + names[s] + "/enabled"] = zure::Object(enabled[card][s]);
        }

    // Immediate and Software are never asked: their paths hold no value and would fail.
    EXPECT_EQ(root.trigger->sources->GetEnabledSourceNames(),
              (std::set<std::string>{"ALARM0", "CH1", "CH2", "PXI0"}));
    EXPECT_EQ(root.arm->sources->GetEnabledSourceNames(), (std::set<std::string>{"ALARM0", "CH1", "CH2", "PXI0"}));

    // Card sources only, first occurrence first, all read in one exchange.
    const int reads = clients->readExchanges;
    // The first card counts only through its ALARM0. The second has three enabled card sources but
    // is listed once, and PXI0 is shared and adds no card.
    EXPECT_EQ(root.trigger->sources->GetCardsWithEnabledSources(), (TextList{Card(0), Card(1)}));
    EXPECT_EQ(clients->readExchanges, reads + 1);
    // On the arm side only ALARM0 is a card source; card A's ALARM0 is on.
    clients->values[Card(0) + "arm/sources/ALARM0/enabled"] = zure::Object(false);
    // Card B remains through its ALARM0. Its CH1 and CH2 are enabled too, but they are shared on
    // the arm side and do not count.
    EXPECT_EQ(root.arm->sources->GetCardsWithEnabledSources(), (TextList{Card(1)}));
}

// 4 cards x 20 sources, a master card named: one question and three writes (two for the arm) to
// re-apply, and one read to find the cards with enabled sources.
TEST_F(SourceCollectionTest, ExchangeCountsOnFourCardsWithTwentySources)
{
    Build(4);
    std::vector<std::string> texts;
    // Ten channels, eight PXI lines, Immediate and EXT1 make the 20 names. For the trigger, CH and
    // EXT names are card sources, so four cards give 44 of them plus 9 shared ones, 53 members in
    // all.
    for (int i = 1; i <= 10; ++i)
        texts.push_back("CH" + std::to_string(i));
    for (int i = 0; i < 8; ++i)
        texts.push_back("PXI" + std::to_string(i));
    texts.push_back("Immediate");
    texts.push_back("EXT1");
    zure::Object listing;
    listing.resize(texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        listing[i] = zure::Object(texts[i]);
    for (const std::string& card : root.allCards) {
        clients->values[card + "trigger/sources/"] = listing;
        clients->values[card + "arm/sources/"] = listing;
        for (const std::string& text : texts) {
            // EXT1 alone is enabled, and it is a card source on both sides, so the searches below
            // must find four cards.
            clients->values[card + "trigger/sources/" + text + "/enabled"] = zure::Object(text == "EXT1");
            clients->values[card + "arm/sources/" + text + "/enabled"] = zure::Object(text == "EXT1");
        }
    }
    root.trigger->sources->Populate();
    root.arm->sources->Populate();
    // Holding every member enabled gives ApplyEnabledSources the most to write, so a count that
    // grew with the number of sources would show.
    for (const auto& member : root.trigger->sources->Members())
        member->SetHeldEnabled(true);
    for (const auto& member : root.arm->sources->Members())
        member->SetHeldEnabled(true);
    sync->master = Card(2);

    struct Row {
        const char* what;
        std::function<void()> call;
        int questions, writes, reads;
    };
    // The arm needs one write less because it has no enable_analog step. The card searches ask for
    // no master card, since they look at card sources only.
    const Row rows[] = {
        {"trigger apply", [&] { root.trigger->sources->ApplyEnabledSources(); }, 1, 3, 0},
        {"arm apply", [&] { root.arm->sources->ApplyEnabledSources(); }, 1, 2, 0},
        {"trigger cards", [&] { EXPECT_EQ(root.trigger->sources->GetCardsWithEnabledSources().size(), 4u); }, 0, 0, 1},
        {"arm cards", [&] { EXPECT_EQ(root.arm->sources->GetCardsWithEnabledSources().size(), 4u); }, 0, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        sync->asked = 0;
        // puts and readExchanges keep growing through the test, so each row compares with the
        // totals taken just before its call.
        const size_t writes = clients->puts.size();
        const int reads = clients->readExchanges;
        row.call();
        EXPECT_EQ(sync->asked, row.questions);
        EXPECT_EQ(clients->puts.size() - writes, static_cast<size_t>(row.writes));
        EXPECT_EQ(clients->readExchanges - reads, row.reads);
    }
}

// Pins the edges of the prefix match: it is case-sensitive, a text equal to the prefix matches, a
// shorter one such as "EX" does not, an empty prefix matches any text and an empty list matches
// none.
TEST(StartsWithAny, PrefixTable)
{
    const TextList arm = {"ALARM", "DIO", "EXT", "TACH"};
    struct Row {
        const char* text;
        TextList prefixes;
        bool starts;
    };
    const Row rows[] = {
        {"TACH2", arm, true}, {"Tach2", arm, false}, {"", arm, false},  {"EX", arm, false},
        {"x", {"", "y"}, true}, {"x", {}, false},   {"ALARM", arm, true},
    };
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(StartsWithAny(rows[i].text, rows[i].prefixes), rows[i].starts) << i << ": " << rows[i].text;
}

} // namespace
