/*
 * Runs whole driver sessions against a simulated instrument and checks what arrives on its cards.
 * A test opens the session, works through the public collections and properties, and then looks at
 * the simulator's request log or at the values its modules hold. Covered are the filling of the
 * source collections, faults in the listings, routing by master card, the number of requests made
 * for synchronization, DisableAll, and measurements that wait for software commands. Derived
 * fixtures change only the simulated cards. Where a certain master card is needed, the session's
 * sync object is replaced after opening.
 */
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/measurement/ImpDsaMeasurement.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/sync/ImpDsaAlarms.h"
#include "dsa/sync/ImpDsaEvents.h"
#include "dsa/sync/ImpDsaStart.h"
#include "dsa/tests/SessionFixture.h"
#include "dsa/tests/TriggerFixture.h"
#include "testsupport/SimFixture.h"
#include "transport/ZureObject.h"

using halqtest::failure;
using halqtest::MasterCardSync;
using halqtest::PutsSince;
using halqtest::SimFixture;
using halqtest::SimResource;

namespace {

class TriggerE2eTest : public ::testing::Test {
protected:
    // The configuration is a parameter so that a derived fixture can choose other cards. The
    // simulator is built from it before the test body runs, and the session is opened later by
    // Open.
    explicit TriggerE2eTest(
        halqsim::SimulatorConfig config = SimFixture::configFor(SimFixture::Layout::DigitizerAndMultiFunction))
        : sim(std::move(config))
    {
    }

    void Open() { ASSERT_EQ(root.Initialize(SimResource(sim), false, false, "Cache=false"), 0); }

    // Replaces the sync object by one naming `card` as the master card.
    MasterCardSync& NameMaster(const std::string& card)
    {
        // The sync group is copied before the old object is deleted, so this belongs after Open.
        // Pointers to the previous sync object are invalid afterwards. The returned reference lets
        // a test reset and read the count of master card questions.
        auto* double_ = new MasterCardSync(&root);
        double_->syncGroup = root.sync->syncGroup;
        double_->master = card;
        delete root.sync;
        root.sync = double_;
        return *double_;
    }

    // The simulator is declared before the session, and members are destroyed in reverse order, so
    // the session is gone before the simulator it talks to.
    SimFixture sim;
    ImpDsa root;
};

// Names are compared in order: first the shared sources without a prefix, then the card sources by
// card number and name. That makes 10 + 15 trigger sources and 10 + 10 arm sources.
TEST_F(TriggerE2eTest, InitializeFillsBothCollectionsFromTheListings)
{
    Open();
    const std::vector<std::string> shared = {"Immediate", "PXI0", "PXI1", "PXI2", "PXI3", "PXI4",
                                             "PXI5",      "PXI6", "PXI7", "Software"};
    std::vector<std::string> trigger = shared;
    // The digitizer in slot 1 contributes nine names with prefix 101, the multi-function card in
    // slot 2 six names with prefix 201.
    for (const char* name : {"101!ALARM0", "101!ALARM1", "101!CH1", "101!CH2", "101!CH3", "101!CH4", "101!DIO",
                             "101!EXT1", "101!TACH1", "201!ALARM0", "201!ALARM1", "201!DAC1", "201!DIO", "201!EXT1",
                             "201!TACH1"})
        trigger.push_back(name);
    EXPECT_EQ(halqtest::MemberNames(*root.trigger->sources), trigger);
    // The analog inputs and the DAC are on one card each and no arm card prefix: no arm source.
    std::vector<std::string> arm = shared;
    for (const char* name : {"101!ALARM0", "101!ALARM1", "101!DIO", "101!EXT1", "101!TACH1", "201!ALARM0",
                             "201!ALARM1", "201!DIO", "201!EXT1", "201!TACH1"})
        arm.push_back(name);
    EXPECT_EQ(halqtest::MemberNames(*root.arm->sources), arm);

    bool held = false;
    // The lower-case name must find the member Immediate. Only the success of the read is checked,
    // not the value.
    EXPECT_EQ(root.trigger->sources->Item.get("immediate")->Enabled.get(held), 0) << "read from the modules";

    // Closing must empty both collections, so members taken from them are not to be used after
    // this.
    EXPECT_EQ(root.Close(), 0);
    EXPECT_TRUE(root.trigger->sources->Members().empty());
    EXPECT_TRUE(root.arm->sources->Members().empty());
}

TEST_F(TriggerE2eTest, ListingFaults)
{
    // One card failing the listing empties that collection only.
    halqsim::Fault refused;
    // The fault hits the trigger listing of the second card alone. The first card still answers,
    // yet the trigger collection ends up empty instead of half filled, and Initialize succeeds.
    refused.card = "slot2_1";
    refused.path = "mfunc_1_2/trigger/sources/";
    refused.method = "GET";
    refused.status = 500;
    sim->addFault(0, refused);
    Open();
    // Starting at -1 shows that get_Count really wrote the 0.
    int32_t count = -1;
    EXPECT_EQ(root.trigger->sources->get_Count(count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(root.arm->sources->Members().empty());
    EXPECT_EQ(root.Close(), 0);

    // A listing that is no array fails the initialization.
    sim->clearFaults();
    // The earlier fault had to be cleared, or the trigger listing would be refused again in this
    // second session. This one lets the request succeed but replaces the array with a single
    // string.
    halqsim::Fault scalar;
    scalar.card = "slot1_1";
    scalar.path = "digitizer_1_3/arm/sources/";
    scalar.method = "GET";
    scalar.action = halqsim::FaultAction::ReplaceValue;
    scalar.value = zure::Object("CH1/");
    sim->addFault(0, scalar);
    // A wrong type is treated more strictly than a refused request: Initialize itself fails with
    // the type error, and no arm sources are left behind.
    const auto e = failure([&] { root.Initialize(SimResource(sim), false, false, "Cache=false"); });
    EXPECT_EQ(e.code, static_cast<int32_t>(0x80044000U)) << e.message;
    EXPECT_TRUE(root.arm->sources->Members().empty());
}

TEST_F(TriggerE2eTest, SharedSourceAndSoftwareTriggerFollowTheMasterCard)
{
    Open();
    const std::string digitizer = "slot1_1/digitizer_1_3/";
    const std::string mfunc = "slot2_1/mfunc_1_2/";

    // No master card (no coordination): both cards, the analog switch first.
    ASSERT_EQ(root.sync->put_CoordinationLine(""), 0);
    // The length of the request log marks the start of the operation, so the requests made by
    // Initialize are left out.
    size_t from = sim->requests().size();
    EXPECT_EQ(root.trigger->sources->Item.get("PXI0")->Enabled.put(true), 0);
    std::vector<std::string> puts = PutsSince(sim, from);
    // The sorts below reach two elements in from the start, so a wrong number of puts has to stop
    // the test first.
    ASSERT_EQ(puts.size(), 4u);
    // The order of the two cards within one group write is not part of the expectation, but the
    // order of the steps is. Sorting each pair by itself evens out the first and keeps the second.
    std::sort(puts.begin(), puts.begin() + 2);
    std::sort(puts.begin() + 2, puts.end());
    EXPECT_EQ(puts, (std::vector<std::string>{digitizer + "trigger/enable_analog", mfunc + "trigger/enable_analog",
                                              digitizer + "trigger/sources/PXI0/enabled",
                                              mfunc + "trigger/sources/PXI0/enabled"}));
    EXPECT_EQ(sim->value(0, "slot1_1", "digitizer_1_3/trigger/sources/PXI0/enabled"), zure::Object(true));

    // The multi-function card named: it alone is switched on and triggered.
    NameMaster(sim.cardPath(0, "slot2_1"));
    // The arm's PXI0 is listed by both cards. With the second card as master it ends up true there
    // and false on the digitizer.
    EXPECT_EQ(root.arm->sources->Item.get("PXI0")->Enabled.put(true), 0);
    EXPECT_EQ(sim->value(0, "slot1_1", "digitizer_1_3/arm/sources/PXI0/enabled"), zure::Object(false));
    EXPECT_EQ(sim->value(0, "slot2_1", "mfunc_1_2/arm/sources/PXI0/enabled"), zure::Object(true));
    bool on = false;
    EXPECT_EQ(root.arm->sources->Item.get("PXI0")->Enabled.get(on), 0);
    EXPECT_TRUE(on);

    from = sim->requests().size();
    EXPECT_EQ(root.trigger->SendSoftwareTrigger(), 0);
    EXPECT_EQ(root.arm->SendSoftwareArm(), 0);
    // Each command reaches a single card, so the order of the log is fully determined and needs no
    // sorting.
    EXPECT_EQ(PutsSince(sim, from), (std::vector<std::string>{mfunc + "trigger/send_soft_trigger", mfunc + "arm/send_soft_arm"}));

    // The trigger delays need not agree: the largest one.
    sim->setValue(0, "slot1_1", "digitizer_1_3/trigger/delay", zure::Object(0.005));
    // The digitizer holds 0.005 and the multi-function card 0.001, so the read must return 0.005
    // whichever card is the master.
    sim->setValue(0, "slot2_1", "mfunc_1_2/trigger/delay", zure::Object(0.001));
    double delay = 0;
    EXPECT_EQ(root.trigger->LibDsaTrigger::Delay.get(delay), 0);
    EXPECT_EQ(delay, 0.005);
    // The configure record reaches the module's siblings.
    EXPECT_EQ(root.trigger->sources->Item.get("101!CH2")->ConfigureAnalog(true, HalqDsaTriggerSourceDetectionFall, 0.5, 0.1), 0);
    // The level travels inside the configure_analog record, and the module must store it under the
    // separate level path of CH2.
    EXPECT_EQ(sim->value(0, "slot1_1", "digitizer_1_3/trigger/sources/CH2/level"), zure::Object(0.5));
    // CH2 exists on the digitizer only, but the analog switch is turned on for both cards.
    EXPECT_EQ(sim->value(0, "slot1_1", "digitizer_1_3/trigger/enable_analog"), zure::Object(true));
    EXPECT_EQ(sim->value(0, "slot2_1", "mfunc_1_2/trigger/enable_analog"), zure::Object(true));
}

// Four equal digitizers make the request counts large enough to tell a write per card from a write
// per source.
class FourCardsE2eTest : public TriggerE2eTest {
protected:
    FourCardsE2eTest()
        : TriggerE2eTest(halqsim::SimulatorConfig::make(1, {"digitizer", "digitizer", "digitizer", "digitizer"}))
    {
    }
};

// Requests on the modules when every source is held enabled and the third card is the master.
TEST_F(FourCardsE2eTest, RequestCountsOfTheSyncServices)
{
    Open();
    // This sets the driver's held value only. The modules learn of it when ApplyEnabledSources
    // runs.
    for (const auto& member : root.trigger->sources->Members())
        member->SetHeldEnabled(true);
    for (const auto& member : root.arm->sources->Members())
        member->SetHeldEnabled(true);
    MasterCardSync& master = NameMaster(sim.cardPath(0, "slot3_1"));
    // The trigger has 10 shared sources and 9 per card, 46 in all. The arm has four more shared
    // and four fewer per card, 14 + 20 = 34. The expected request counts below are built from
    // these numbers.
    ASSERT_EQ(root.trigger->sources->Members().size(), 10u + 4 * 9);
    ASSERT_EQ(root.arm->sources->Members().size(), 14u + 4 * 5);

    struct Row {
        const char* what;
        std::function<void()> call;
        size_t puts, gets;
    };
    // The trigger needs 54 puts and the arm 38, as the arm has no analog switch. Looking up the
    // cards costs one get per card source, 36 and 20, and none for the shared ones. The rows run
    // in this order on one session, so the lookups come after the writes of the apply rows.
    const Row rows[] = {
        // disable_all and enable_analog on 4 cards, then the 10 shared on the master and 36 card sources.
        {"trigger apply", [&] { root.trigger->sources->ApplyEnabledSources(); }, 4 + 4 + 10 + 36, 0},
        // disable_all on 4 cards, then the 14 shared on the master and 20 card sources.
        {"arm apply", [&] { root.arm->sources->ApplyEnabledSources(); }, 4 + 14 + 20, 0},
        {"trigger cards", [&] { EXPECT_EQ(root.trigger->sources->GetCardsWithEnabledSources().size(), 4u); }, 0, 36},
        {"arm cards", [&] { EXPECT_EQ(root.arm->sources->GetCardsWithEnabledSources().size(), 4u); }, 0, 20},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The counter is cleared per row, because the master card may be asked for at most once
        // per service, however many sources there are.
        master.asked = 0;
        const size_t from = sim->requests().size();
        row.call();
        // Working on one copy of the log keeps both iterators in the same list. Whatever is not a
        // PUT is counted as a get further down.
        const auto log = sim->requests();
        const size_t puts = std::count_if(log.begin() + static_cast<long>(from), log.end(),
                                          [](const halqsim::LoggedRequest& r) { return r.method == "PUT"; });
        EXPECT_EQ(puts, row.puts);
        EXPECT_EQ(log.size() - from - puts, row.gets);
        EXPECT_LE(master.asked, 1);
    }
    // PXI3 is shared, so applying it leaves true on the third card, the master, and false on the
    // first.
    EXPECT_EQ(sim->value(0, "slot3_1", "digitizer_1_3/trigger/sources/PXI3/enabled"), zure::Object(true));
    EXPECT_EQ(sim->value(0, "slot1_1", "digitizer_1_3/trigger/sources/PXI3/enabled"), zure::Object(false));
}

// A collection's DisableAll turns its sources off on the modules: the Enabled (or the drive mode)
// read back from the modules says so.
TEST_F(TriggerE2eTest, DisableAllTurnsTheSourcesOffOnTheModules)
{
    // Each row switches one member on, confirms this by a read, calls DisableAll on its collection
    // and reads again.
    Open();
    struct Row {
        const char* what;
        std::function<int32_t()> enable, disableAll;
        std::function<bool()> onModules;
    };
    // The parameter is generic because trigger sources, arm sources and alarms are different types
    // that share only the form of their Enabled property.
    const auto enabled = [](auto* member) {
        bool on = false;
        EXPECT_EQ(member->Enabled.get(on), 0);
        return on;
    };
    const Row rows[] = {
        {"card trigger source",
         [&] { return root.trigger->sources->Item.get("101!CH2")->Enabled.put(true); },
         [&] { return root.trigger->sources->DisableAll(); },
         [&] { return enabled(root.trigger->sources->Item.get("101!CH2")); }},
        {"shared trigger source",
         [&] { return root.trigger->sources->Item.get("Software")->Enabled.put(true); },
         [&] { return root.trigger->sources->DisableAll(); },
         [&] { return enabled(root.trigger->sources->Item.get("Software")); }},
        {"arm source",
         [&] { return root.arm->sources->Item.get("201!EXT1")->Enabled.put(true); },
         [&] { return root.arm->sources->DisableAll(); },
         [&] { return enabled(root.arm->sources->Item.get("201!EXT1")); }},
        {"alarm",
         [&] { return root.alarms->Item.get("101!ALARM1")->Enabled.put(true); },
         [&] { return root.alarms->DisableAll(); },
         [&] { return enabled(root.alarms->Item.get("101!ALARM1")); }},
        {"event",
         [&] { return root.events->Item.get("LAN2")->DriveMode.put(HalqDsaEventDriveModeDriven); },
         [&] { return root.events->DisableAll(); },
         [&] {
             // An event has no plain on and off here, so any mode but Off counts as on. The start
             // value is not Off, so a read that leaves it unchanged cannot pass as switched off.
             HalqDsaEventDriveModeEnum mode = HalqDsaEventDriveModeWiredOr;
             EXPECT_EQ(root.events->Item.get("LAN2")->DriveMode.get(mode), 0);
             return mode != HalqDsaEventDriveModeOff;
         }},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(testing::Message() << "row " << i << " (" << row.what << ")");
        ASSERT_EQ(row.enable(), 0);
        // Without this check, a member that was never switched on would make the final expectation
        // meaningless.
        ASSERT_TRUE(row.onModules());
        ASSERT_EQ(row.disableAll(), 0);
        EXPECT_FALSE(row.onModules());
    }
}

// With a single digitizer, a software command has only one card to go to, so the tests can
// concentrate on the order of the measurement states.
class OneDigitizerTriggerE2eTest : public TriggerE2eTest {
protected:
    OneDigitizerTriggerE2eTest() : TriggerE2eTest(SimFixture::configFor(SimFixture::Layout::OneDigitizer)) {}

    int32_t State()
    {
        int32_t state = 0;
        // EXPECT is used because an ASSERT cannot return from a function that has a result. After
        // a failed read the state is whatever was left in the variable.
        EXPECT_EQ(root.measurement->get_State(state), 0);
        return state;
    }
    // Waits up to two seconds for the measurement state.
    bool Reaches(int32_t want)
    {
        // The steady clock is not affected by changes of the system time. The state is read before
        // the deadline is looked at, so a state already reached returns true at once.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (State() != want)
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
        return true;
    }
};

// A measurement started on a software source waits for its software command, and a Read gets
// the records once the command came: the trigger, the arm before it, the start before both.
TEST_F(OneDigitizerTriggerE2eTest, RecordsOfASoftwareSourceComeAfterItsCommand)
{
    sim.speedUpMeasurement({"slot1_1"});
    Open();
    struct Row {
        const char* what;
        std::function<void()> choose;
        // The waits are listed in the order in which the measurement must meet them, each with the
        // command that lets it go on.
        std::vector<std::pair<int32_t, std::function<int32_t()>>> waits;  // state, the command that ends it
    };
    const auto trigger = [&] { return root.trigger->SendSoftwareTrigger(); };
    const auto arm = [&] { return root.arm->SendSoftwareArm(); };
    const auto start = [&] { return root.start->SendSoftwareStart(); };
    const std::vector<Row> rows = {
        {"trigger",
         [&] { ASSERT_EQ(root.trigger->sources->Item.get("Software")->Enabled.put(true), 0); },
         {{HalqDsaMeasurementStateWaitingForTrigger, trigger}}},
        {"arm, then trigger",
         [&] {
             ASSERT_EQ(root.arm->sources->Item.get("Software")->Enabled.put(true), 0);
             ASSERT_EQ(root.trigger->sources->Item.get("Software")->Enabled.put(true), 0);
         },
         {{HalqDsaMeasurementStateWaitingForArm, arm}, {HalqDsaMeasurementStateWaitingForTrigger, trigger}}},
        {"start",
         [&] { ASSERT_EQ(root.start->LibDsaStart::Source.put("Software"), 0); },
         {{HalqDsaMeasurementStateWaitingForStart, start}}},
    };
    // The same number is requested from Read below, so a single trigger has to deliver all the
    // records.
    ASSERT_EQ(root.measurement->put_NumRecordsPerTrigger(4), 0);
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(testing::Message() << "row " << i << " (" << row.what << ")");
        // Immediate, held enabled from the start, would let every card through.
        ASSERT_EQ(root.trigger->sources->DisableAll(), 0);
        // Each row starts with both collections off, since the previous row left its software
        // sources enabled.
        ASSERT_EQ(root.arm->sources->DisableAll(), 0);
        // The start source goes back to Immediate because the start row sets it to Software, which
        // would hold up any row run after it.
        ASSERT_EQ(root.start->LibDsaStart::Source.put("Immediate"), 0);
        row.choose();
        ASSERT_EQ(root.measurement->Initiate(), 0);
        for (const auto& [state, command] : row.waits) {
            ASSERT_TRUE(Reaches(state)) << "state " << State();
            // The pause gives a measurement that does not really wait the time to move on, which
            // the state check after it would then notice.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(State(), state) << "nothing else lets it through";
            // No records may exist while a command is still outstanding. In the second row this is
            // checked again after the arm command, so arming alone must not produce any. The -1
            // shows that the 0 was really read.
            int64_t fifo = -1;
            EXPECT_EQ(root.measurement->NumFIFORecords.get(fifo), 0);
            EXPECT_EQ(fifo, 0);
            ASSERT_EQ(command(), 0);
        }
        uint32_t actual = 0;
        std::string names, context;
        std::vector<double> data, seconds, fractions;
        // Read is called only after the last command. In the start row no trigger or arm source is
        // enabled, and the start command alone must still yield the four records.
        EXPECT_EQ(root.measurement->Read(5000, 4, actual, names, data, seconds, fractions, context), 0);
        EXPECT_EQ(actual, 4u);
        // The measurement is ended before the next row changes the sources and initiates again.
        ASSERT_EQ(root.measurement->Abort(), 0);
    }
}

} // namespace
