/*
 * Runs whole channel objects against a simulated chassis with two digitizers. The fixture tests
 * build channels by hand over chosen addresses and compare the driver's results with the
 * simulator's stored values and request log. They show how a write spreads over a group and how
 * differing channels make a read fail. The last test opens a full root session, because finding
 * group members by name and marking the root's lists both need the root and its channel
 * collection.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/session/ImpDsa.h"
#include "dsa/channels/ImpDsaChannel.h"
#include "dsa/channels/ImpDsaChannels.h"
#include "dsa/tests/SessionFixture.h"
#include "dsa/tests/TestSession.h"
#include "testsupport/SimFixture.h"
#include "transport/HalqException.h"
#include "transport/ZureObject.h"

using halqtest::code;
using halqtest::failure;
using halqtest::SimFixture;
using halqtest::SimResource;
using halqtest::TestSession;

namespace {

// A four-channel and a two-channel digitizer in one chassis; the channel objects are made over
// their channel addresses as the collection makes them.
class ChannelE2eTest : public ::testing::Test {
protected:
    ChannelE2eTest()
    {
        EXPECT_EQ(session.Initialize("TCPIP::" + sim.host() + "::INSTR", false, false, "Cache=false"), 0);
        card1 = sim.cardPath(0, "slot1_1");
        card2 = sim.cardPath(0, "slot2_1");
    }

    // Takes a position noted earlier as the start, so that requests made while connecting or in
    // previous steps are not counted.
    std::vector<halqsim::LoggedRequest> PutsSince(size_t from)
    {
        std::vector<halqsim::LoggedRequest> puts;
        const auto log = sim->requests();
        for (size_t i = from; i < log.size(); ++i)
            if (log[i].method == "PUT")
                puts.push_back(log[i]);
        return puts;
    }

    // Reads the simulator's own state, which shows where a write arrived independently of the
    // driver's read path.
    zure::Object Stored(const char* card, const std::string& path)
    {
        return sim->value(0, card, "digitizer_1_3/channels/" + path);
    }

    // Declared before the session so that it is running when the session connects and is destroyed
    // after it.
    SimFixture sim{halqsim::SimulatorConfig::make(1, {"digitizer", "digitizer2"})};
    TestSession session;
    std::string card1;
    std::string card2;
};

// The group has six members but two addresses, one ALL node for each card, so Configure makes two
// requests and not six.
TEST_F(ChannelE2eTest, ConfigureSendsOneRecordToEveryAddressOfTheGroup)
{
    ImpDsaChannel all(&session, "ALL", "1!CH1,1!CH2,1!CH3,1!CH4,2!CH1,2!CH2",
                      {card1 + "channels/ALL/", card2 + "channels/ALL/"}, false);
    const size_t from = sim->requests().size();
    EXPECT_EQ(all.Configure(false, HalqDsaCouplingAC, 2.5, HalqDsaChannelModeSingleEnded, HalqDsaChannelFunctionIEPE),
              0);

    const auto puts = PutsSince(from);
    ASSERT_EQ(puts.size(), 2u);
    // Enumerators travel as their integer values: AC coupling is 0, single-ended mode is 1001 and
    // the IEPE function is 1001 in its own enumeration.
    zure::Object record;
    record["enabled"] = zure::Object(false);
    record["coupling"] = zure::Object(0);
    record["range"] = zure::Object(2.5);
    record["mode"] = zure::Object(1001);
    record["function"] = zure::Object(1001);
    for (const auto& put : puts) {
        EXPECT_EQ(put.path, "digitizer_1_3/channels/ALL/configure");
        EXPECT_EQ(put.value, record);
    }
    // The two cards are written in parallel: the order of arrival is not fixed.
    std::vector<std::string> cards{puts[0].card, puts[1].card};
    // Sorting makes the comparison independent of which card was served first, while still proving
    // that each card got one request.
    std::sort(cards.begin(), cards.end());
    EXPECT_EQ(cards, (std::vector<std::string>{"slot1_1", "slot2_1"}));
    // Looks at the last channel of the second card and of the first, to see that a write to ALL
    // went down to the channels themselves.
    EXPECT_EQ(Stored("slot2_1", "CH2/range"), zure::Object(2.5));
    EXPECT_EQ(Stored("slot1_1", "CH4/enabled"), zure::Object(false));

    // Every channel of both cards agrees now.
    HalqDsaChannelFunctionEnum function = HalqDsaChannelFunctionVoltage;
    EXPECT_EQ(all.get_Function(function), 0);
    EXPECT_EQ(function, HalqDsaChannelFunctionIEPE);
    // Starts at the opposite of what was configured, so the read has to change it.
    bool enabled = true;
    EXPECT_EQ(all.get_Enabled(enabled), 0);
    EXPECT_FALSE(enabled);
}

// Three objects overlap on the first card: CH3 alone, CH3 paired with a channel of the other card,
// and both ALL nodes. A write through one of them therefore decides whether the reads through the
// others agree.
TEST_F(ChannelE2eTest, ChannelSettingsReachOnlyTheirChannelAndGroupsMustAgree)
{
    ImpDsaChannel ch3(&session, "1!CH3", "1!CH3", {card1 + "channels/CH3/"}, false);
    ImpDsaChannel pair(&session, "pair", "1!CH3,2!CH1", {card1 + "channels/CH3/", card2 + "channels/CH1/"}, true);
    ImpDsaChannel both(&session, "ALL", "1!CH1,2!CH1", {card1 + "channels/ALL/", card2 + "channels/ALL/"}, false);

    EXPECT_EQ(ch3.put_Offset(-0.25), 0);
    EXPECT_EQ(ch3.put_Weighting(HalqDsaWeightingC), 0);
    EXPECT_EQ(Stored("slot1_1", "CH3/offset"), zure::Object(-0.25));
    EXPECT_EQ(Stored("slot1_1", "CH3/weighting"), zure::Object(1003));
    // The neighbouring channel still has 1000, so the write of 1003 stayed on CH3.
    EXPECT_EQ(Stored("slot1_1", "CH2/weighting"), zure::Object(1000));

    double offset = 1;
    EXPECT_EQ(ch3.get_Offset(offset), 0);
    EXPECT_EQ(offset, -0.25);

    // The pair's two channels now differ: the driver finds the disagreement.
    HalqDsaWeightingEnum weighting = HalqDsaWeightingNone;
    const auto disagree = failure([&] { pair.get_Weighting(weighting); });
    EXPECT_EQ(disagree.code, code(0x80044050U));
    EXPECT_EQ(disagree.message, "Virtual instrument not consistent across slots.");
    EXPECT_EQ(weighting, HalqDsaWeightingNone);

    // Through a card's ALL address the module itself reports its channels differ.
    EXPECT_EQ(failure([&] { both.get_Weighting(weighting); }).code, code(0x80047001U));

    // Writing through the pair gives both channels the same value again, so the read that failed
    // above now succeeds.
    EXPECT_EQ(pair.put_Weighting(HalqDsaWeightingB), 0);
    EXPECT_EQ(pair.get_Weighting(weighting), 0);
    EXPECT_EQ(weighting, HalqDsaWeightingB);
    EXPECT_EQ(Stored("slot2_1", "CH1/weighting"), zure::Object(1002));
}

TEST_F(ChannelE2eTest, StreamIdAndEnabledHooksReadTheChannel)
{
    ImpDsaChannel ch2(&session, "2!CH2", "2!CH2", {card2 + "channels/CH2/"}, false);
    ImpDsaChannel group(&session, "KMR-7702", "2!CH1,2!CH2", {card2 + "channels/ALL/"}, false);
    // Planted in the simulator so that the identifier read below is known in advance.
    sim->setValue(0, "slot2_1", "digitizer_1_3/channels/CH2/stream_id", zure::Object(0x20102));

    const size_t from = sim->requests().size();
    // A group has no single stream, so it answers -1; the unchanged request count shows that it
    // did not ask the module.
    EXPECT_EQ(group.GetStreamId(), -1);
    EXPECT_EQ(sim->requests().size(), from);
    EXPECT_EQ(ch2.GetStreamIds(), (StreamIdList{0x20102}));

    // The group is read through the card's ALL node, so this must come before CH2 is disabled and
    // the channels differ.
    EXPECT_TRUE(group.IsEnabled());
    EXPECT_EQ(ch2.put_Enabled(false), 0);
    EXPECT_FALSE(ch2.IsEnabled());
}

// The channel objects as the root's collection makes them: groups find their members by name, and
// an enabled change marks the root's lists that depend on it.
TEST(ChannelRootE2e, GroupsFindTheirMembersAndEnabledChangesMarkTheRootsLists)
{
    // Cards are numbered slot * 100 + instance.
    SimFixture sim(halqsim::SimulatorConfig::make(1, {"digitizer", "digitizer2"}));
    // Declared after the simulator and so destroyed before it.
    ImpDsa root;
    ASSERT_EQ(root.Initialize(SimResource(sim), false, false), 0);
    // The collection hands out an interface pointer; the cast reaches the implementing class,
    // whose GetStreamIds and Configure are used below.
    auto item = [&](const char* name) { return static_cast<ImpDsaChannel*>(root.channels->get_Item(name)); };

    // Filled in the order of the names, card 101 first. ALL must return the same sequence, and
    // indexes 4 and 5 are the two channels of card 201.
    StreamIdList memberIds;
    for (const char* name : {"101!CH1", "101!CH2", "101!CH3", "101!CH4", "201!CH1", "201!CH2"})
        memberIds.push_back(item(name)->GetStreamId());
    EXPECT_EQ(item("ALL")->GetStreamIds(), memberIds);
    EXPECT_EQ(item("KMR-7702")->GetStreamIds(), (StreamIdList{memberIds[4], memberIds[5]}));

    // A member that is itself a group counts -1; an empty member name is an unknown name.
    ImpDsaChannel nested(&root, "nested", "ALL,201!CH2", {sim.cardPath(0, "slot2_1") + "channels/ALL/"}, true);
    // The members are looked up by name and asked one by one. "ALL" is found but is a group, so it
    // contributes -1 and its own members are not expanded; "201!CH2" contributes its real
    // identifier.
    EXPECT_EQ(nested.GetStreamIds(), (StreamIdList{-1, memberIds[5]}));
    // Splitting at the commas leaves an empty name in the middle, and the lookup of that name
    // fails the whole call instead of being skipped.
    ImpDsaChannel gap(&root, "gap", "101!CH1,,101!CH2", {sim.cardPath(0, "slot1_1") + "channels/ALL/"}, true);
    EXPECT_EQ(failure([&] { gap.GetStreamIds(); }).code, code(0x80047065U));

    // Resets all three marks before each step, so that a mark seen afterwards was set by that step
    // alone.
    auto clearMarks = [&] {
        root.activeCardsDirty = false;
        root.measurement->cardsChanged = false;
        root.sync->groupsStale = false;
    };
    clearMarks();
    // The control case: a write that cannot change which channels are enabled leaves the marks
    // alone.
    EXPECT_EQ(item("101!CH2")->put_Range(1.0), 0);
    EXPECT_FALSE(root.activeCardsDirty || root.measurement->cardsChanged || root.sync->groupsStale);

    EXPECT_EQ(item("101!CH2")->Enabled.put(false), 0);
    EXPECT_TRUE(root.activeCardsDirty && root.measurement->cardsChanged && root.sync->groupsStale);
    EXPECT_EQ(sim->value(0, "slot1_1", "digitizer_1_3/channels/CH2/enabled"), zure::Object(false));

    clearMarks();
    // Configure carries the enabled flag inside its record, so it has to set the same marks as a
    // direct write of Enabled.
    EXPECT_EQ(item("KMR-7702")->Configure(true, HalqDsaCouplingDC, 1.0, HalqDsaChannelModeDifferential,
                                          HalqDsaChannelFunctionVoltage),
              0);
    EXPECT_TRUE(root.activeCardsDirty && root.measurement->cardsChanged && root.sync->groupsStale);
    EXPECT_EQ(root.Close(), 0);
}

} // namespace
