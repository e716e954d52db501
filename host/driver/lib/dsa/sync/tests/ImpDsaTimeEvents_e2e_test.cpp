/*
 * Drives a whole session root against the simulator and checks alarms, events, start, sync and
 * time through what the simulated cards end up holding. Each fixture picks a card layout, Open()
 * initializes the root on it, and the tests then alternate between driver calls and direct edits
 * of simulator values. The alarm and event collections are built during Initialize, so a listing
 * has to be replaced before Open(). Write order is judged from the simulator's request log, read
 * from an index taken just before the call.
 */
#include <ios>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/session/ImpDsa.h"
#include "dsa/sync/ImpDsaAlarms.h"
#include "dsa/sync/ImpDsaEvents.h"
#include "dsa/sync/ImpDsaStart.h"
#include "dsa/sync/ImpDsaTime.h"
#include "dsa/tests/SessionFixture.h"
#include "dsa/tests/TestSession.h"
#include "dsa/tests/TriggerFixture.h"
#include "dsa/trigger/ImpDsaSourceCollection.h"
#include "dsa/trigger/ImpDsaTrigger.h"
#include "dsa/trigger/ImpDsaTriggerSource.h"
#include "testsupport/SimFixture.h"
#include "transport/ZureObject.h"

using halqtest::code;
using halqtest::failure;
using halqtest::Listing;
using halqtest::MemberNames;
using halqtest::PutsSince;
using halqtest::SimFixture;
using halqtest::SimResource;

namespace {

// Both prefixes end in a slash because the tests append member paths to them directly. In the
// two-card layout the digitizer sits in slot1_1 and answers to number 101, the multi-function card
// in slot2_1 and answers to 201.
const std::string kDigitizer = "digitizer_1_3/";
const std::string kMultiFunction = "mfunc_1_2/";

class TimeEventsE2eTest : public ::testing::Test {
protected:
    // Derived fixtures pass their own layout here; the simulator is built from it before any test
    // body runs, and the root stays unopened until Open().
    explicit TimeEventsE2eTest(
            halqsim::SimulatorConfig config = SimFixture::configFor(SimFixture::Layout::DigitizerAndMultiFunction))
        : sim(std::move(config))
    {
    }

    // ASSERT_EQ returns from the enclosing function, so this helper has to return void. It is
    // called by the tests and not from a SetUp, which leaves room to install faults before the
    // first listing is read.
    void Open() { ASSERT_EQ(root.Initialize(SimResource(sim), false, false, "Cache=false"), 0); }

    // Declared before the root: members are destroyed in reverse order, so the simulator outlives
    // the session that talks to it.
    SimFixture sim;
    ImpDsa root;
};

// The expected names follow the order of population: lines shared by both cards come first under
// bare names, then the events of card 101, then those of card 201.
TEST_F(TimeEventsE2eTest, InitializeBuildsTheAlarmsAndEventsTheModulesList)
{
    Open();
    EXPECT_EQ(MemberNames(*root.alarms), (std::vector<std::string>{"101!ALARM0", "101!ALARM1"}))
            << "only the digitizer has alarms";
    std::vector<std::string> events;
    // Gives LAN0 to LAN7, then PXI0 to PXI7. With the seven card events added below, 23 names are
    // expected in exactly this order.
    for (const char* prefix : {"LAN", "PXI"})
        for (int line = 0; line < 8; ++line)
            events.push_back(prefix + std::to_string(line));
    for (const char* name : {"101!ALARM0", "101!ALARM1", "101!EXT1", "201!ALARM0", "201!ALARM1", "201!DIO1", "201!EXT1"})
        events.push_back(name);
    EXPECT_EQ(MemberNames(*root.events), events);

    // The event list joins what the cards offer, so DIO1 appears although only card 201 has that
    // event. The start list is sorted too, which puts Software after the PXI lines.
    std::string sources;
    EXPECT_EQ(root.events->ListOfSources.get(sources), 0);
    EXPECT_EQ(sources, "ALARM0,ALARM1,DIO1,EXT1,Immediate,PXI0,PXI1,PXI2,PXI3,PXI4,PXI5,PXI6,PXI7");
    EXPECT_EQ(root.start->LibDsaStart::ListOfSources.get(sources), 0);
    EXPECT_EQ(sources, "Immediate,PXI0,PXI1,PXI2,PXI3,PXI4,PXI5,PXI6,PXI7,Software");

    // Close empties both collections, and a later count is refused with 0x8004701D instead of
    // reporting zero.
    EXPECT_EQ(root.Close(), 0);
    EXPECT_TRUE(root.alarms->Members().empty());
    EXPECT_TRUE(root.events->Members().empty());
    int32_t count = 0;
    EXPECT_EQ(failure([&] { root.alarms->get_Count(count); }).code, code(0x8004701DU));
}

// Writes go through the driver and are checked in the simulator, or the other way round, so that a
// setting landing on the wrong card shows up.
TEST_F(TimeEventsE2eTest, SettingsReachTheirOwnCardsOnly)
{
    Open();
    // An alarm's record sets its settings on its card.
    EXPECT_EQ(root.alarms->Item.get("101!ALARM1")->Configure(true, 10, 0.5, 2, -1), 0);
    EXPECT_EQ(sim->value(0, "slot1_1", kDigitizer + "alarms/ALARM1/repeat_count"), zure::Object(-1));
    EXPECT_EQ(sim->value(0, "slot1_1", kDigitizer + "alarms/ALARM1/time_fraction"), zure::Object(0.5));
    // The lookup ignores case: 101!alarm1 finds 101!ALARM1. The period of 2 comes back from the
    // record sent by Configure.
    double period = 0;
    EXPECT_EQ(root.alarms->Item.get("101!alarm1")->Period.get(period), 0);
    EXPECT_EQ(period, 2.0);
    // The enabled names carry no card number, because they are compared with line names and not
    // with collection members.
    EXPECT_EQ(root.alarms->GetEnabledAlarmNames(), (std::set<std::string>{"ALARM1"}));

    // A card event reads its own card, a shared one needs every card to agree.
    sim->setValue(0, "slot2_1", kMultiFunction + "events/EXT1/source", zure::Object("other"));
    EXPECT_EQ(root.events->Item.get("101!EXT1")->Configure(HalqDsaEventDriveModeWiredOr, "ALARM0", "LAN",
                                                           HalqDsaSourceSlopeFall),
              0);
    std::string source;
    EXPECT_EQ(root.events->Item.get("101!EXT1")->Source.get(source), 0);
    EXPECT_EQ(source, "ALARM0");
    // Card 201 has an EXT1 of its own; its value must survive the write to 101!EXT1.
    EXPECT_EQ(sim->value(0, "slot2_1", kMultiFunction + "events/EXT1/source"), zure::Object("other"));
    EXPECT_EQ(root.events->GetEnabledEventNames(), (std::set<std::string>{"EXT1"}));

    // LAN3 is shared, so changing it on one card makes the read fail with 0x80044050. The put that
    // follows writes both cards, after which they agree and the same read succeeds.
    sim->setValue(0, "slot2_1", kMultiFunction + "events/LAN3/source", zure::Object("1"));
    const auto e = failure([&] { root.events->Item.get("LAN3")->Source.get(source); });
    EXPECT_EQ(e.code, code(0x80044050U));
    EXPECT_EQ(root.events->Item.get("LAN3")->Source.put("0"), 0);
    EXPECT_EQ(root.events->Item.get("LAN3")->Source.get(source), 0);

    // The collections' commands take the kinds the modules hold.
    EXPECT_EQ(root.events->DisableAll(), 0);
    EXPECT_EQ(sim->value(0, "slot2_1", kMultiFunction + "events/disable_all"), zure::Object(1));
    EXPECT_EQ(root.alarms->DisableAll(), 0);
    EXPECT_EQ(root.events->Pulse("LAN0"), 0);
    EXPECT_EQ(sim->value(0, "slot1_1", kDigitizer + "events/pulse"), zure::Object("LAN0"));

    // Same pattern for the start source: one card is changed alone, the common read is refused,
    // and a put through the driver brings the cards back into agreement.
    sim->setValue(0, "slot1_1", kDigitizer + "start/source", zure::Object("PXI2"));
    EXPECT_EQ(failure([&] { root.start->LibDsaStart::Source.get(source); }).code, code(0x80044050U));
    EXPECT_EQ(root.start->LibDsaStart::Source.put("Software"), 0);
    EXPECT_EQ(root.start->LibDsaStart::Source.get(source), 0);
    EXPECT_EQ(source, "Software");
}

// Replaced GET answers feed the population with names the simulated models would not list, and
// show which of them become members.
TEST_F(TimeEventsE2eTest, ListingsBeyondTheModelsComeThroughFaults)
{
    halqsim::Fault alarms;
    alarms.card = "slot1_1";
    alarms.path = kDigitizer + "alarms/";
    alarms.method = "GET";
    alarms.action = halqsim::FaultAction::ReplaceValue;
    // A trailing slash is stripped from a kept name. Without a slash, ALARM0 and 9a are kept but x
    // is dropped; a bare slash, two dots and a name with a question mark are dropped as well.
    alarms.value = Listing({"ALARM0", "ALARM1/", "x", "9a", "b/", "/", "..", "a?b/"});
    sim->addFault(0, alarms);
    halqsim::Fault events;
    events.card = "slot2_1";
    events.path = kMultiFunction + "events/";
    events.method = "GET";
    events.action = halqsim::FaultAction::ReplaceValue;
    // EXT1 is listed twice and yields two members. The lower-case ext2 matches no card event, and
    // lan is dropped because the digitizer does not list it. LAN0 precedes PXI0 in the result
    // although this listing has them the other way round.
    events.value = Listing({"PXI0/", "EXT1/", "EXT1/", "ext2/", "lan/", "LAN0/"});
    sim->addFault(0, events);
    Open();
    EXPECT_EQ(MemberNames(*root.alarms), (std::vector<std::string>{"101!ALARM0", "101!ALARM1", "101!9a", "101!b"}));
    EXPECT_EQ(MemberNames(*root.events), (std::vector<std::string>{"LAN0", "PXI0", "101!ALARM0", "101!ALARM1",
                                                                   "101!EXT1", "201!EXT1", "201!EXT1"}));
    ASSERT_EQ(root.Close(), 0);

    // A listing that is no array fails the initialization.
    sim->clearFaults();
    // The fault record is reused with plain text in place of the array. Initialize then fails with
    // 0x80044000 and leaves no events behind.
    events.value = zure::Object("PXI0/");
    sim->addFault(0, events);
    const auto e = failure([&] { root.Initialize(SimResource(sim), false, false, "Cache=false"); });
    EXPECT_EQ(e.code, code(0x80044000U)) << e.message;
    EXPECT_TRUE(root.events->Members().empty());
}

TEST_F(TimeEventsE2eTest, SoftwareStartReachesTheTriggerSourceCardLast)
{
    Open();
    const std::string digitizer = "slot1_1/" + kDigitizer + "start/send_soft_start";
    const std::string mfunc = "slot2_1/" + kMultiFunction + "start/send_soft_start";

    // The multi-function card takes part without an enabled channel; the first active card leads.
    sim->setValue(0, "slot1_1", kDigitizer + "channels/CH1/enabled", zure::Object(true));
    // The channel was enabled directly in the simulator, which the driver cannot notice, so the
    // cached list of active cards has to be marked stale by hand.
    root.activeCardsDirty = true;
    // Marks the end of the request log, so that only writes made by the next call are compared.
    size_t from = sim->requests().size();
    EXPECT_EQ(root.start->SendSoftwareStart(), 0);
    EXPECT_EQ(PutsSince(sim, from, "send_soft_start"), (std::vector<std::string>{mfunc, digitizer}));

    // A trigger source enabled on the multi-function card makes it the one that starts last.
    EXPECT_EQ(root.trigger->sources->Item.get("201!EXT1")->Enabled.put(true), 0);
    from = sim->requests().size();
    EXPECT_EQ(root.start->SendSoftwareStart(), 0);
    EXPECT_EQ(PutsSince(sim, from, "send_soft_start"), (std::vector<std::string>{digitizer, mfunc}));
}

class OneDigitizerE2eTest : public TimeEventsE2eTest {
protected:
    OneDigitizerE2eTest() : TimeEventsE2eTest(SimFixture::configFor(SimFixture::Layout::OneDigitizer)) {}
};

// With a single card a name needs no number in front, in either collection and in any case.
TEST_F(OneDigitizerE2eTest, BareNamesFindTheOneCardsMembersAndStartGoesInOneWrite)
{
    Open();
    EXPECT_EQ(root.alarms->Item.get("alarm0"), root.alarms->Members().front().get());
    EXPECT_EQ(root.events->Item.get("ext1")->Source.put("PXI1"), 0);
    EXPECT_EQ(sim->value(0, "slot1_1", kDigitizer + "events/EXT1/source"), zure::Object("PXI1"));

    sim->setValue(0, "slot1_1", kDigitizer + "channels/CH2/enabled", zure::Object(true));
    root.activeCardsDirty = true;
    const size_t from = sim->requests().size();
    EXPECT_EQ(root.start->SendSoftwareStart(), 0);
    const auto log = sim->requests();
    ASSERT_EQ(PutsSince(sim, from, "send_soft_start"), std::vector<std::string>{"slot1_1/" + kDigitizer + "start/send_soft_start"});
    // Looks at each request since the mark, not only the start command: a PUT carrying a value
    // would mean the software start wrote something besides its bare command.
    for (size_t i = from; i < log.size(); ++i) {
        if (log[i].method == "PUT") {
            EXPECT_EQ(log[i].value.kind(), zure::Object::undefined);
        }
    }

    // Auto-configuration of one card: the first free line, no coordination.
    EXPECT_EQ(root.alarms->Item.get("ALARM0")->Enabled.put(true), 0);
    EXPECT_EQ(root.sync->AutoConfigure(), 0);
    EXPECT_EQ(sim->value(0, "slot1_1", kDigitizer + "sync/source"), zure::Object("ALARM1"));
    EXPECT_EQ(sim->value(0, "slot1_1", kDigitizer + "sync/coordination/enabled"), zure::Object(false));
    // Preset to junk, so an empty result proves that the getter assigned it.
    std::string coordination = "junk";
    EXPECT_EQ(root.sync->get_CoordinationLine(coordination), 0);
    EXPECT_EQ(coordination, "");
}

class TwoHostsE2eTest : public TimeEventsE2eTest {
protected:
    // Uses withControllers because the time properties read platform/ paths, which belong to the
    // controller entry and not to a card.
    TwoHostsE2eTest() : TimeEventsE2eTest(SimFixture::withControllers(SimFixture::Layout::TwoHosts)) {}
};

TEST_F(TwoHostsE2eTest, AutoConfigureAcrossHostsCoordinatesOverLanAndTheTimeFollowsTheSystemSource)
{
    Open();
    // Preset to the opposite of the expected answer; a getter that left it alone would fail the
    // check.
    bool master = true;
    EXPECT_EQ(root.time->get_IsMaster(master), 0);
    EXPECT_FALSE(master) << "Internal time stamps: the controllers are not asked";

    EXPECT_EQ(root.sync->AutoConfigure(), 0);
    for (int host = 0; host < 2; ++host)
        for (const char* card : {"slot1_1", "slot2_1"}) {
            SCOPED_TRACE(std::to_string(host) + " " + card);
            const std::string type = std::string(card) == "slot1_1" ? kDigitizer : kMultiFunction;
            // 1002 is the System time-stamp source. It and the line ALARM0 must reach all four
            // cards, two on each host.
            EXPECT_EQ(sim->value(host, card, type + "reference_oscillator/timestamp_source"), zure::Object(1002));
            EXPECT_EQ(sim->value(host, card, type + "sync/source"), zure::Object("ALARM0"));
        }
    std::string coordination;
    EXPECT_EQ(root.sync->get_CoordinationLine(coordination), 0);
    // LAN joins the two hosts and PXI0 the cards inside each of them, so both are held.
    EXPECT_EQ(coordination, "LAN,PXI0");

    // With the System time-stamp source the controllers answer; they must agree.
    EXPECT_EQ(root.time->get_IsMaster(master), 0);
    EXPECT_TRUE(master);
    sim->setValue(1, halqsim::kControllerEntry, "platform/time/is_master", zure::Object(false));
    EXPECT_EQ(failure([&] { root.time->get_IsMaster(master); }).code, code(0x80044050U));

    // The system time is the first card's, once the cards report synchronized.
    double seconds = -1;
    double fraction = -1;
    // No card reports synchronized yet, so the call is refused with 0x80044019.
    EXPECT_EQ(failure([&] { root.time->GetSystemTime(seconds, fraction); }).code, code(0x80044019U));
    for (int host = 0; host < 2; ++host) {
        sim->setValue(host, "slot1_1", kDigitizer + "sync/is_synchronized", zure::Object(true));
        sim->setValue(host, "slot2_1", kMultiFunction + "sync/is_synchronized", zure::Object(true));
    }
    zure::Object time;
    time["TimeSeconds"] = zure::Object(100.0);
    time["TimeFraction"] = zure::Object(0.25);
    // Only the first card of the first host gets a time; the call succeeds without the others
    // having one.
    sim->setValue(0, "slot1_1", kDigitizer + "time/system_time", time);
    EXPECT_EQ(root.time->GetSystemTime(seconds, fraction), 0);
    EXPECT_EQ(seconds, 100.0);
    EXPECT_EQ(fraction, 0.25);
}

// The session counts as synchronized only with the System time-stamp source, every controller
// synchronized and every card synchronized; the controllers' master flag counts under the System
// source only.
TEST_F(TwoHostsE2eTest, IsSynchronizedNeedsTheSystemSourceEveryControllerAndEveryCard)
{
    Open();
    constexpr int32_t kSystem = 1002;
    constexpr int32_t kInternal = 0;
    struct Row {
        int32_t source;
        bool controllersSynchronized[2];
        bool controllersMaster;
        bool cardsSynchronized;
        bool synchronized;
        bool master;
    };
    // The first row is the only one that is synchronized; the later ones take away a controller,
    // both controllers, the cards or the source. The last row repeats the states of the first
    // under source 0, and both answers turn false.
    const Row rows[] = {
        {kSystem, {true, true}, true, true, true, true},
        {kSystem, {true, false}, true, true, false, true},
        {kSystem, {false, true}, true, true, false, true},
        {kSystem, {false, false}, false, true, false, false},
        {kSystem, {true, true}, true, false, false, true},
        {kInternal, {true, true}, true, true, false, false},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(testing::Message() << std::boolalpha << "row " << i << ": source " << row.source
                                        << ", controllers synchronized " << row.controllersSynchronized[0] << ","
                                        << row.controllersSynchronized[1] << ", master " << row.controllersMaster
                                        << ", cards synchronized " << row.cardsSynchronized);
        for (int host = 0; host < 2; ++host) {
            sim->setValue(host, halqsim::kControllerEntry, "platform/time/is_synchronized",
                          zure::Object(row.controllersSynchronized[host]));
            sim->setValue(host, halqsim::kControllerEntry, "platform/time/is_master",
                          zure::Object(row.controllersMaster));
            for (const auto& [card, type] : {std::pair{"slot1_1", kDigitizer}, std::pair{"slot2_1", kMultiFunction}}) {
                sim->setValue(host, card, type + "reference_oscillator/timestamp_source", zure::Object(row.source));
                sim->setValue(host, card, type + "sync/is_synchronized", zure::Object(row.cardsSynchronized));
            }
        }
        // Both results start as the opposite of what the row expects, so an unassigned output
        // cannot pass.
        bool synchronized = !row.synchronized;
        EXPECT_EQ(root.time->LibDsaTime::IsSynchronized.get(synchronized), 0);
        EXPECT_EQ(synchronized, row.synchronized);
        bool master = !row.master;
        EXPECT_EQ(root.time->LibDsaTime::IsMaster.get(master), 0);
        EXPECT_EQ(master, row.master);
    }
}

} // namespace
