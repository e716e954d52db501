/*
 * Checks how resource entries given as text become a list of cards with unique numeric keys, and
 * how errors on that path are reported. The text tests call the parsing functions directly on
 * tables of rows. The slot map tests fill the manager's tables by hand, while the connect tests
 * start from entries and a slots option and look at the hosts, cards and groups that result. A
 * StubOwner supplies the slots option, so it must outlive the manager that takes its address. The
 * last test covers how a stored read failure is sorted into a missing card or an error to pass on.
 */
#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <vector>

#include "transport/ClientManager.h"
#include "transport/IndependentReads.h"
#include "transport/ZureTransfer.h"
#include "testsupport/ClientManagerStubs.h"
#include "transport/ErrorStore.h"
#include "transport/InternalException.h"

namespace {

// The literal is above the int32_t range, so the cast yields the negative number with the same 32
// bits, the form in which e.code is compared.
constexpr int32_t kInternal = static_cast<int32_t>(0x80044000u);
constexpr int32_t kNoModules = static_cast<int32_t>(0x80044051u);

// Runs f and hands back the InternalException it threw, so that the caller can check code and
// message. An exception of another type passes through and fails the test. When nothing is thrown,
// the failure is recorded without ending the test and a default exception is returned, so the
// caller's own checks still run.
template <typename F> InternalException expectInternal(F&& f)
{
    try {
        f();
    } catch (const InternalException& e) {
        return e;
    }
    ADD_FAILURE() << "no InternalException";
    return {};
}

TEST(ResourceText, NormalizeEntries)
{
    // The entry is rewritten in place from in to out, and instance is the function's return value.
    // An instance before INSTR is cut from the entry, one after it stays. Instance 0 comes back as
    // empty text, the same as no instance at all, and the % of an IPv6 zone is escaped as %25.
    struct Row {
        std::string in;
        std::string out;
        std::string instance;
    } rows[] = {
        {"TCPIP0::192.0.2.10", "192.0.2.10", ""},
        {"127.0.0.1", "127.0.0.1", ""},
        {"127.0.0.1::101,102", "127.0.0.1::101,102", ""},
        {"[fe80::1%eth0]", "[fe80::1%25eth0]", ""},
        {"h::inst2::INSTR", "h", "2"},
        {"h::inst0::INSTR", "h", ""},
        {"h::INSTR::inst3", "h::inst3", "3"},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].in);
        TextList entries{rows[i].in};
        EXPECT_EQ(NormalizeResourceEntries(entries), rows[i].instance);
        EXPECT_EQ(entries[0], rows[i].out);
    }
    // The last entry that names an instance wins.
    TextList entries{"a::inst4::INSTR", "b", "c::inst7::INSTR"};
    // The first entry offers 4 and the third 7; the entry between them names none.
    EXPECT_EQ(NormalizeResourceEntries(entries), "7");
}

// A run of any length shrinks to one slash wherever it stands. Leading and trailing runs keep that
// one slash, so an address that ends in a slash still does afterwards.
TEST(ResourceText, SlashRunsCollapse)
{
    struct Row {
        std::string in;
        std::string out;
    } rows[] = {
        {"", ""},
        {"/", "/"},
        {"//", "/"},
        {"h/card/1/", "h/card/1/"},
        {"h/card/1//channels/", "h/card/1/channels/"},
        {"h/1//", "h/1/"},
        {"//h///card/1////x", "/h/card/1/x"},
        {"h/a//b/c//d", "h/a/b/c/d"},
        {"h/a//b/c/", "h/a/b/c/"},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].in);
        EXPECT_EQ(CollapseSlashes(rows[i].in), rows[i].out);
    }
}

TEST(ResourceText, RefusedEntriesAndItems)
{
    // The word TCPIP is refused without an address after it and also in the middle of a host name.
    // The last entry has an instance number above 2147483647, the int32_t limit.
    const char* entries[] = {"TCPIP", "myTCPIPhost", "h::inst99999999999::INSTR"};
    for (const char* text : entries) {
        SCOPED_TRACE(text);
        TextList list{text};
        EXPECT_THROW(NormalizeResourceEntries(list), ResourceTextError);
    }
    // An item has to be a plain number or a card name: ranges, signs, leading blanks, trailing
    // letters and numbers beyond int32_t are all refused instead of being read in part.
    const char* items[] = {"", "abc", "3-5", "-101", "12x", " 101", "99999999999"};
    for (const char* item : items) {
        SCOPED_TRACE(testing::Message() << "item '" << item << "'");
        EXPECT_THROW(SlotItemToCardName(item), ResourceTextError);
    }
}

TEST(ResourceText, SlotPartAndItems)
{
    // The result is the position of the double colon that starts the slot part. Colons inside the
    // brackets of an IPv6 address do not count, a single colon is a port, and of several double
    // colons the last one is taken, as in h::a::101, where it stands at 4.
    EXPECT_EQ(FindSlotPart("[fe80::1]"), std::string::npos);
    EXPECT_EQ(FindSlotPart("[fe80::1]::101"), 9u);
    EXPECT_EQ(FindSlotPart("h::a::101"), 4u);
    EXPECT_EQ(FindSlotPart("h:8080"), std::string::npos);

    // A number splits into slot and instance by hundreds: 1203 gives 1203 / 100 = 12 and 1203 %
    // 100 = 3, so slot12_3, while 7 lies below 100 and falls into slot 0. Items that are already
    // names pass unchanged.
    struct Row {
        const char* item;
        const char* name;
    } rows[] = {{"101", "slot1_1"}, {"1203", "slot12_3"}, {"7", "slot0_7"}, {"slot3_1", "slot3_1"}, {"inst2", "inst2"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.item);
        EXPECT_EQ(SlotItemToCardName(row.item), row.name);
    }

    // The opposite direction: slot2_1 becomes 2 * 100 + 1 = 201. The slot is counted only when the
    // name starts with slot, so x12_3 keeps just its 3. Numbers pass through, and commas keep
    // separating the items.
    struct ListRow {
        const char* part;
        const char* list;
    } lists[] = {{"slot1_1", "101"}, {"slot1_1,slot2_1", "101,201"}, {"101,102", "101,102"},
                 {"slot5", "5"},     {"x12_3", "3"},                 {"inst4", "4"}};
    for (const ListRow& row : lists) {
        SCOPED_TRACE(row.part);
        EXPECT_EQ(SlotPartToSlotList(row.part), row.list);
    }
}

TEST(ResourceText, CardNameNumbers)
{
    // With an underscore, the digits directly before it are the slot and those after it the
    // instance, and missing digits read as 0. Without one, the number goes into instance and slot
    // stays 0, even for slot7. Only the inst prefix sets hasInst.
    struct Row {
        std::string name;
        CardNameNumbers::Form form;
        int32_t slot;
        int32_t instance;
        bool hasInst;
    } rows[] = {
        {"slot1_1", CardNameNumbers::SlotInstance, 1, 1, false},
        {"slot12_3", CardNameNumbers::SlotInstance, 12, 3, false},
        {"abc4_2", CardNameNumbers::SlotInstance, 4, 2, false},
        {"a_", CardNameNumbers::SlotInstance, 0, 0, false},
        {"_9", CardNameNumbers::SlotInstance, 0, 9, false},
        {"slot7", CardNameNumbers::SlotOnly, 0, 7, false},
        {"5", CardNameNumbers::Digits, 0, 5, false},
        {"inst3", CardNameNumbers::Digits, 0, 3, true},
        {"", CardNameNumbers::Digits, 0, 0, false},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].name);
        CardNameNumbers n;
        n.form = CardNameNumbers::Form(99);
        n.slot = n.instance = -77;
        n.hasInst = !rows[i].hasInst;
        n = ParseCardName(rows[i].name);
        EXPECT_EQ(n.form, rows[i].form);
        EXPECT_EQ(n.slot, rows[i].slot);
        EXPECT_EQ(n.instance, rows[i].instance);
        EXPECT_EQ(n.hasInst, rows[i].hasInst);
    }
    // Both numbers exceed 2147483647 and must be refused, not wrapped to some other slot or
    // instance.
    EXPECT_THROW(ParseCardName("slot99999999999_1"), ResourceTextError);
    EXPECT_THROW(ParseCardName("123456789012"), ResourceTextError);
}

TEST(ResourceText, ListingNames)
{
    // A card element ends in exactly one slash, with only letters, digits, dot, hyphen and
    // underscore before it. The path steps ./ and ../ are refused although their characters are
    // allowed, while three dots are an ordinary name. The last row passes its length of 4 because
    // the string would otherwise end at the embedded zero byte.
    struct Row {
        std::string element;
        bool card;
    } rows[] = {
        {"slot1_1/", true}, {"a.b-c_9/", true}, {"x", false},       {"/", false},     {"../", false},
        {"./", false},      {"...", false},     {".../", true},     {"a b/", false},  {"a?/", false},
        {"a#/", false},     {"%2e%2e/", false}, {"a/b/", false},    {"slot1_1//", false},
        {std::string("a\x01/"), false},         {std::string("a\0b/", 4), false},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].element);
        EXPECT_EQ(IsCardListingName(rows[i].element), rows[i].card);
    }
}

// Fixture for buildSlotMap. A test sets manager.hosts, adds its cards and then calls keys(); the
// host part of a card's address ties it to an entry of hosts, and the order of hosts decides which
// cards are moved to higher slots.
class SlotMapTest : public testing::Test {
protected:
    // The order of the calls becomes the order of manager.cards. The name goes into lnpCards for a
    // protocol card and into cardSlotNames for the rest, and that choice decides how the card is
    // numbered.
    void addCard(const std::string& card, const std::string& name, bool lnp = false)
    {
        manager.cards.push_back(card);
        if (lnp)
            manager.lnpCards[card] = name;
        else
            manager.cardSlotNames[card] = name;
    }
    // Builds the map anew and returns the keys in the order the cards were added. The at() call
    // throws for a card that received no entry, so a skipped card fails the test.
    std::vector<int32_t> keys()
    {
        manager.buildSlotMap();
        std::vector<int32_t> out;
        for (const std::string& card : manager.cards) out.push_back(manager.cardEntries.at(card).key);
        return out;
    }

    // Declared before manager, which takes its address: members are constructed in this order and
    // destroyed in reverse.
    StubOwner owner;
    TableClientManager manager{&owner};
};

TEST_F(SlotMapTest, OneHostKeysFollowNames)
{
    manager.hosts = {"192.0.2.10"};
    addCard("192.0.2.10/card/slot1_1/", "slot1_1");
    addCard("192.0.2.10/card/slot2_1/", "slot2_1");
    addCard("192.0.2.10/card/5/", "5");
    // A key is slot * 100 + instance, so slot2_1 gives 201. The plain name 5 has slot 0 and keeps
    // the key 5.
    EXPECT_EQ(keys(), (std::vector<int32_t>{101, 201, 5}));
    const ResourceEntry& e = manager.cardEntries.at("192.0.2.10/card/slot2_1/");
    EXPECT_EQ(e.index, 1);
    EXPECT_EQ(e.slot, 2);
    EXPECT_EQ(e.inst, 1);
    EXPECT_EQ(manager.cardsByKey.at(201), "192.0.2.10/card/slot2_1/");
}

TEST_F(SlotMapTest, SecondHostMovesPastFirst)
{
    manager.hosts = {"192.0.2.10", "192.0.2.11"};
    addCard("192.0.2.10/card/slot1_1/", "slot1_1");
    addCard("192.0.2.10/card/slot2_1/", "slot2_1");
    addCard("192.0.2.11/card/slot1_1/", "slot1_1");
    // The first host uses slots up to 2, so slot 1 of the second host becomes slot 3 and its key 3
    // * 100 + 1 = 301.
    EXPECT_EQ(keys(), (std::vector<int32_t>{101, 201, 301}));
}

TEST_F(SlotMapTest, KeysStayUniqueAcrossHosts)
{
    // Both hosts list slot1_1 and slot2_1: the whole second host moves, not only its first card.
    manager.hosts = {"192.0.2.10", "192.0.2.11"};
    addCard("192.0.2.10/card/slot1_1/", "slot1_1");
    addCard("192.0.2.10/card/slot2_1/", "slot2_1");
    addCard("192.0.2.11/card/slot1_1/", "slot1_1");
    addCard("192.0.2.11/card/slot2_1/", "slot2_1");
    // The cards of the second host move by the same two slots, from 1 and 2 to 3 and 4. Moving
    // only the card that clashes first would put it on 301 and leave the other on 201, which is
    // taken.
    EXPECT_EQ(keys(), (std::vector<int32_t>{101, 201, 301, 401}));
    EXPECT_EQ(manager.cardsByKey.size(), 4u);

    // Plain numbers on two hosts would both read slot 0.
    manager.reset();
    manager.hosts = {"192.0.2.10", "192.0.2.11"};
    addCard("192.0.2.10/card/5/", "5");
    addCard("192.0.2.11/card/5/", "5");
    // Slot 0 is in use on the first host, so the second host's card moves to slot 1: 1 * 100 + 5 =
    // 105.
    EXPECT_EQ(keys(), (std::vector<int32_t>{5, 105}));
}

TEST_F(SlotMapTest, HostsMatchWholeNotBySubstring)
{
    // 10.0.0.1 is contained in 10.0.0.10; the card of 10.0.0.10 must still count as the second host.
    manager.hosts = {"10.0.0.10", "10.0.0.1"};
    addCard("10.0.0.1/card/slot1_1/", "slot1_1");
    manager.buildSlotMap();
    // The name says slot 1, and belonging to the second host adds one, even though the first host
    // has no cards.
    EXPECT_EQ(manager.cardEntries.at("10.0.0.1/card/slot1_1/").slot, 2);
}

TEST_F(SlotMapTest, ProtocolCardsNumberByHost)
{
    manager.hosts = {"SIM0", "SIM1"};
    addCard("SIM0/1/", "1", true);
    addCard("SIM0/2/", "2", true);
    addCard("SIM1/3/", "3", true);
    // Protocol cards take the position of their host as the slot: unit 3 on SIM1, at position 1,
    // gets 1 * 100 + 3 = 103.
    EXPECT_EQ(keys(), (std::vector<int32_t>{1, 2, 103}));
}

TEST_F(SlotMapTest, OverflowingNamesAreDriverErrors)
{
    manager.hosts = {"h"};
    // The slot number itself fits into int32_t, but the key 99999999 * 100 + 1 does not. The
    // overflow shows only while the key is built.
    addCard("h/card/slot99999999_1/", "slot99999999_1");
    const InternalException e = expectInternal([&] { manager.buildSlotMap(); });
    EXPECT_EQ(e.code, kInternal);
    EXPECT_NE(e.message.find("An internal error has occurred: "), std::string::npos);
}

// A group is addressed by the index returned on its creation. Cards listed in lnpCards are left
// out of it, and a group that loses all its cards this way is still created, so later indexes do
// not shift.
TEST(ClientManagerBase, GroupsLeaveProtocolCardsOut)
{
    StubOwner owner;
    TableClientManager manager(&owner);
    manager.cards = {"h/card/slot1_1/", "SIM0/1/", "h/card/slot2_1/"};
    manager.lnpCards["SIM0/1/"] = "1";
    EXPECT_EQ(manager.createCardGroup("/common/"), 0);
    EXPECT_EQ(manager.groups[0], (TextList{"h/card/slot1_1/common/", "h/card/slot2_1/common/"}));
    EXPECT_EQ(manager.createGroup(TextList{"SIM0/1/"}, "x/"), 1);
    EXPECT_TRUE(manager.groups[1].empty());

    EXPECT_EQ(manager.getCardAddress("h/card/slot2_1/digitizer_1_3/"), "h/card/slot2_1/");
    manager.cards = {"10.0.0.1/card/1/"};
    EXPECT_EQ(manager.getCardAddress("110.0.0.1/card/1/channels/"), "");

    ValueList values;
    // Each base is joined with the path as it stands, so the bases must bring their trailing
    // slash. One value comes back per base, in readUrls order.
    manager.getFromBases(TextList{"b/card/1/", "b/card/2/"}, "common/error_queue/count", values);
    EXPECT_EQ(values.size(), 2u);
    EXPECT_EQ(manager.readUrls, (TextList{"b/card/1/common/error_queue/count", "b/card/2/common/error_queue/count"}));
}

TEST(ClientManagerBase, HostLists)
{
    StubOwner owner;
    TableClientManager manager(&owner);
    // Hosts are compared as whole text: the exact repeat is dropped, while the same address
    // without a port is a host of its own.
    manager.addHost("127.0.0.1:80");
    manager.addHost("127.0.0.1:80");
    manager.addHost("127.0.0.1");
    EXPECT_EQ(manager.hosts, (TextList{"127.0.0.1:80", "127.0.0.1"}));
    // For failed hosts the path and the port are cut off before the comparison, so the first two
    // calls leave one entry. The colons within IPv6 brackets are not mistaken for a port.
    manager.addFailedHost("127.0.0.1:80/card/x/");
    manager.addFailedHost("127.0.0.1");
    manager.addFailedHost("[fe80::1]:80/1/");
    EXPECT_EQ(manager.failedHosts, (TextList{"127.0.0.1", "[fe80::1]"}));
}

TEST(ClientManagerConnect, OldAndNewStyleEntries)
{
    StubOwner owner;
    TableClientManager manager(&owner);
    owner.slots = {"1,2", "3"};
    TextList entries{"127.0.0.1", "localhost:8080"};
    // Discovery finds nothing and no host is left for the protocol path.
    const InternalException none = expectInternal([&] { manager.connect(entries); });
    EXPECT_EQ(none.code, kNoModules);
    EXPECT_EQ(manager.discoveredHosts, (TextList{"127.0.0.1", "127.0.0.1:8080"}));
    EXPECT_EQ(manager.discoveredSlots, (TextList{"1,2", "3"}));
    EXPECT_EQ(manager.hosts, (TextList{"127.0.0.1", "127.0.0.1:8080"}));

    // The first row has two entries for one list. In the second, the entry names its own slots
    // while the slots option is set as well.
    struct Row {
        std::vector<std::string> slots;
        TextList entries;
        const char* text;
    } rows[] = {
        {{"1"}, {"127.0.0.1", "127.0.0.2"}, "more resource entries than lists in the slots option"},
        {{"1"}, {"127.0.0.1::101"}, "Cannot mix new-style and old-style slots string"},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i);
        manager.reset();
        owner.slots = rows[i].slots;
        TextList list = rows[i].entries;
        const InternalException e = expectInternal([&] { manager.connect(list); });
        EXPECT_EQ(e.code, kInternal);
        EXPECT_EQ(e.message, std::string("An internal error has occurred: ") + rows[i].text + ".");
    }
}

TEST(ClientManagerConnect, UnresolvableHost)
{
    StubOwner owner;
    TableClientManager manager(&owner);
    // The top-level domain invalid is reserved and never registered, so the lookup is bound to
    // fail.
    TextList entries{"no-such-host.invalid"};
    const InternalException e = expectInternal([&] { manager.connect(entries); });
    EXPECT_EQ(e.code, kInternal);
    EXPECT_EQ(e.message, "An internal error has occurred: hostname unreachable (no-such-host.invalid).");
    EXPECT_EQ(manager.resolveHost("localhost:8080"), "127.0.0.1:8080");
    EXPECT_EQ(manager.resolveHost("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(manager.resolveHost("[::1]:80"), "[::1]:80");
}

TEST(ClientManagerConnect, SimulatedCards)
{
    StubOwner owner;
    TableClientManager manager(&owner);
    manager.simulate = true;
    TextList entries{"h::slot1_1", "h::slot2_1", "g::slot1_3"};
    manager.connect(entries);
    // Entries are gathered by host, and connect writes the slots back to the owner as one list per
    // host: h gives 101,201 and g gives 103. The host names themselves are replaced by SIM0 and
    // SIM1 in the same order.
    EXPECT_EQ(owner.slots, (std::vector<std::string>{"101,201", "103"}));
    EXPECT_EQ(manager.cards, (TextList{"SIM0/101/", "SIM0/201/", "SIM1/103/"}));
    EXPECT_EQ(manager.hosts, (TextList{"SIM0", "SIM1"}));
    EXPECT_EQ(manager.failedHosts, (TextList{"SIM0", "SIM1"}));
    EXPECT_TRUE(manager.discoveredHosts.empty());
    // The group exists but is empty, since simulated cards are protocol cards.
    EXPECT_TRUE(manager.groups.at(static_cast<size_t>(manager.allCardsGroup)).empty());
    EXPECT_NE(manager.getLnpClient(), nullptr);
    EXPECT_EQ(manager.cardsByKey.size(), 3u);
    manager.closeLnpClient();
    EXPECT_EQ(manager.getLnpClient(), nullptr);
    // Closing with no session open must be harmless.
    manager.closeLnpClient();
}

TEST(ClientManagerLnp, SimulatedSlotListsGiveProtocolCards)
{
    StubOwner owner;
    TableClientManager manager(&owner);
    manager.simulate = true;
    owner.slots = {"1,2", "3"};
    manager.initLnpClients(TextList{}, TextList{});
    EXPECT_EQ(manager.cards, (TextList{"SIM0/1/", "SIM0/2/", "SIM1/3/"}));
    // One running count numbers the nodes, with a host coming after its cards: on SIM0 unit 2 has
    // node 1 and the host node 2, then SIM1 goes on with 3 for its card and 4 for itself.
    EXPECT_EQ(manager.lnpCardNodes.at("SIM0/2/"), 1);
    EXPECT_EQ(manager.lnpHostNodes.at("SIM0/2/"), 2);
    EXPECT_EQ(manager.lnpCardNodes.at("SIM1/3/"), 3);
    EXPECT_EQ(manager.lnpHostNodes.at("SIM1/3/"), 4);

    // Time limits of the held session.
    struct Row {
        int64_t set;
        uint64_t get;
    } rows[] = {{1500, 1500}, {0, 25000}, {-5, 25000}, {1, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.set);
        manager.setLnpTimeout(row.set);
        EXPECT_EQ(manager.getLnpTimeout(), row.get);
        EXPECT_EQ(manager.getTimeout(), static_cast<int32_t>(row.get));
    }
    const InternalException e = expectInternal([&] { manager.setLnpTimeout(int64_t{3000000000} * 1000); });
    EXPECT_EQ(e.message, "An internal error has occurred: Failed to set LNP timeout.");
    manager.closeLnpClient();
    // The limit belongs to the session: without one it reads 0, and setTimeout does not change
    // that.
    EXPECT_EQ(manager.getLnpTimeout(), 0u);
    manager.setTimeout(1500);
    EXPECT_EQ(manager.getLnpTimeout(), 0u);

    // A simulated unit that is not a number is refused.
    manager.reset();
    // The empty item between the two commas is what makes this list invalid.
    owner.slots = {"1,,2"};
    EXPECT_EQ(expectInternal([&] { manager.initLnpClients(TextList{}, TextList{}); }).code,
              static_cast<int32_t>(0x80044054u));
    manager.closeLnpClient();
}

} // namespace

// A read that failed because its card did not answer is skipped by the steps that read several
// cards at once; one that a stop abandoned or the caller's spent time ended says nothing of the
// card and passes on, as does any failure that is no transfer failure.
TEST(IndependentReads, OnlyAFailedTransferCountsAsACardThatDidNotAnswer)
{
    // ReadDelivered has three ways to end: it returns true, returns false or throws.
    enum class Seen { Delivered, NotDelivered, PassedOn };
    const struct Row {
        const char* name;
        std::exception_ptr failure;
        Seen seen;
    } rows[] = {
        {"delivered", nullptr, Seen::Delivered},
        {"failed transfer", std::make_exception_ptr(zure::BadTransfer("error during transfer", 7)), Seen::NotDelivered},
        {"module error reply", std::make_exception_ptr(zure::CheckTransfer("warning during transfer", 201)),
         Seen::NotDelivered},
        {"abandoned to a stop", std::make_exception_ptr(zure::Abandoned(false)), Seen::PassedOn},
        {"abandoned to a Close", std::make_exception_ptr(zure::Abandoned(true)), Seen::PassedOn},
        {"caller's time spent", std::make_exception_ptr(zure::DeadlineSpent()), Seen::PassedOn},
        {"driver error", std::make_exception_ptr(InternalException(kInternal, "x")), Seen::PassedOn},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(testing::Message() << "row " << i << " " << row.name);
        Seen seen;
        // A null failure stands for a read that succeeded. An exception leaves the call before
        // seen is assigned, so the handler sets it, and either way it has a value when it is
        // compared.
        try {
            seen = ReadDelivered(row.failure) ? Seen::Delivered : Seen::NotDelivered;
        } catch (...) {
            seen = Seen::PassedOn;
        }
        EXPECT_EQ(seen, row.seen);
    }
}
