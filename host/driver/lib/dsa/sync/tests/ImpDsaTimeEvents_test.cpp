/*
 * Checks the time, start, event, alarm and auto-configuration objects against an in-memory table
 * of URLs, values and HTTP statuses. Rig wires a session root by hand: it adds cards, fills in
 * default values, creates the address groups, marks the session initialized and opens the function
 * log. Tests then change table entries, call the driver and compare returned values, error codes,
 * recorded reads and writes, and trace lines. Collections stay empty until Populate runs, so
 * listings have to be set before it.
 */
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/session/ImpDsa.h"
#include "dsa/sync/ImpDsaAlarms.h"
#include "dsa/sync/ImpDsaEvents.h"
#include "dsa/sync/ImpDsaStart.h"
#include "dsa/sync/ImpDsaTime.h"
#include "dsa/tests/FunctionLog.h"
#include "dsa/tests/SessionFixture.h"
#include "dsa/tests/TestSession.h"
#include "dsa/trigger/ImpDsaArm.h"
#include "dsa/trigger/ImpDsaSourceCollection.h"
#include "dsa/trigger/ImpDsaTrigger.h"
#include "transport/HalqException.h"
#include "transport/InternalException.h"

using halqtest::code;
using halqtest::failure;
using halqtest::FunctionLog;
using halqtest::InstallClientManager;
using halqtest::Listing;
using halqtest::UrlClientManager;

namespace {

// Values and statuses are keyed by full URL, made by joining these prefixes with a member path;
// each prefix therefore ends in a slash. The bases address a card and the card constants add its
// type.
const std::string kBase1 = "10.0.0.1/card/slot1_1/";
const std::string kBase2 = "10.0.0.1/card/slot2_1/";
const std::string kCard1 = kBase1 + "digitizer_1_3/";
const std::string kCard2 = kBase2 + "digitizer_1_3/";
// The two controllers have different hosts, while both cards sit behind the first one.
const std::string kPlatform1 = "10.0.0.1/card/ctl/platform/";
const std::string kPlatform2 = "10.0.0.2/card/ctl/platform/";
// The ten lines in sorted order. Auto-configuration tries them in this order, and the expected
// messages quote the string as it stands.
const std::string kAllLines = "ALARM0,ALARM1,PXI0,PXI1,PXI2,PXI3,PXI4,PXI5,PXI6,PXI7";

// The URL table with the transport's answer to a group without an address.
class Clients : public UrlClientManager {
public:
    using UrlClientManager::UrlClientManager;
    void getGroup(int32_t group, const std::string& path, ValueList& out) override
    {
        // Checked before the table is used, because a group with no URL would otherwise succeed
        // with nothing read. The tests with an empty oscillator group or no alarm cards depend on
        // this exception.
        if (getAddressGroup(group).empty())
            throw zure::EmptyTransfer("empty arguments");
        UrlClientManager::getGroup(group, path, out);
    }
    void putGroup(int32_t group, const std::string& path, const zure::Object& value) override
    {
        // Gives writes the same answer as reads, which is how disabling alarms without any
        // digitizer ends as an unsupported method.
        if (getAddressGroup(group).empty())
            throw zure::EmptyTransfer("empty arguments");
        UrlClientManager::putGroup(group, path, value);
    }
};

// A root over one or two digitizer cards (numbers 101 and 201) behind two controllers, every
// capability group registered as the session start-up makes it, every card active and
// synchronized, and the function log open.
class Rig {
public:
    explicit Rig(const std::string& logStem) : log(logStem) {}

    // Prepares the state that a real start-up would leave, in dependency order: card table, card
    // lists, default values, groups, sync, and finally the flag and the log. Calls on the objects
    // need the groups and the flag.
    void Build(int cards = 2)
    {
        clients = InstallClientManager<Clients>(root);
        // The two numbers form the card number: 1 and 1 give 101, and 2 and 1 give 201 for the
        // second card.
        clients->addCard(kBase1, "digitizer_1_3", 1, 1);
        if (cards > 1)
            clients->addCard(kBase2, "digitizer_1_3", 2, 1);
        // A single host by default, even though two controllers are set up below; tests of
        // coordination between hosts replace this list.
        clients->hosts = {"10.0.0.1"};
        // Has to follow addCard, since the card lists used by the loop and the groups below are
        // built from the card table.
        root.BuildCardLists();
        for (const std::string& card : root.allCards) {
            // One enabled channel makes a card active. Tests that need an inactive card switch
            // this value off and mark the cached list as stale.
            clients->values[card + "channels/"] = Listing({"CH1/"});
            clients->values[card + "channels/CH1/enabled"] = zure::Object(true);
            clients->values[card + "sync/list_of_sources"] = zure::Object(kAllLines + ",Immediate");
            clients->values[card + "sync/is_synchronized"] = zure::Object(true);
            // Source 0 is the internal time stamp; tests needing the System source store 1002.
            clients->values[card + "reference_oscillator/timestamp_source"] = zure::Object(0);
            // The listings start out empty but present, so populating a card that a test does not
            // mention adds no members and raises no error.
            clients->values[card + "alarms/"] = Listing({});
            clients->values[card + "events/"] = Listing({});
        }
        root.platformGroup = clients->addAddressGroup({kPlatform1, kPlatform2});
        for (const std::string& platform : {kPlatform1, kPlatform2}) {
            clients->values[platform + "time/source"] = zure::Object("PTP");
            clients->values[platform + "time/ptp_domain"] = zure::Object(0);
            clients->values[platform + "lxidomain"] = zure::Object(0);
        }
        root.sync->syncGroup = clients->createGroup(root.allCards, "sync/");
        root.referenceOscillator->group = clients->createGroup(root.allCards, "reference_oscillator/");
        root.time->group = clients->createGroup(root.allCards, "time/");
        root.start->group = clients->createGroup(root.allCards, "start/");
        root.events->group = clients->createGroup(root.allCards, "events/");
        // Alarms are registered over the digitizer cards alone, unlike the other groups, which
        // cover all cards.
        root.alarms->group = clients->createGroup(root.digitizerCards, "alarms/");
        root.trigger->sources->group = clients->createGroup(root.allCards, "trigger/sources/");
        root.arm->sources->group = clients->createGroup(root.allCards, "arm/sources/");
        // Needs the sync group assigned above, and runs before the session counts as initialized.
        root.sync->InitializeSync();
        // Set directly because Initialize is never run here; while it is false, the driver calls
        // are refused with 0x8004701D.
        root.state->initialized = true;
        // Opened last, so that the first trace line belongs to the call a test makes and not to
        // this set-up.
        root.functionLogger.openFile(log.path(), "w");
    }

    // Fills both collections from the listings now held.
    void Populate()
    {
        root.alarms->Populate();
        root.events->Populate();
    }

    // Collects names by position. Positions count from 1, so a count of 3 asks for 1, 2 and 3.
    std::vector<std::string> Names(const std::function<std::string(int32_t)>& name, int32_t count)
    {
        std::vector<std::string> names;
        for (int32_t i = 1; i <= count; ++i)
            names.push_back(name(i));
        return names;
    }

    // Counts recorded reads by the end of their URL, so one suffix covers several cards or
    // controllers: time/is_master read from two controllers counts as 2.
    size_t ReadsOf(const std::string& suffix) const
    {
        size_t reads = 0;
        for (const std::string& get : clients->gets)
            reads += get.size() >= suffix.size() && get.compare(get.size() - suffix.size(), suffix.size(), suffix) == 0;
        return reads;
    }

    ImpDsa root;
    UrlClientManager* clients = nullptr;
    FunctionLog log;
};

// Rig is a base of its own, so that table-driven tests can also build a fresh one for each row
// without a fixture.
class TimeEventsTest : public ::testing::Test, public Rig {
protected:
    TimeEventsTest() : Rig("time_events") {}
};

// ---- The failure ladder of every object's reads ----

// One read of an object: its trace, the URLs it reads, the name a not-supported reply is
// reported with, and whether its modules must agree.
struct LadderRow {
    std::string what;
    std::string trace;
    // Faults are put on the last URL, so a row whose first card decides lists that card at the
    // end.
    std::vector<std::string> urls;
    // A value the call accepts; the wrong-kind and disagreeing values are derived from it.
    zure::Object sample;
    // Also selects the expected message, as the wording differs between a property and a method.
    int32_t notSupported;
    std::string notSupportedName;
    // True where differing modules are an error. It is false for single-card members and for reads
    // that combine or pick among the answers.
    bool agreement;
    std::function<int32_t()> call;
    // A method that only writes has no value whose kind it checks.
    bool readsValue = true;
    std::string arguments = {};  // as the trace line lists them
};

// A value of the same kind that differs from `value`.
zure::Object Different(const zure::Object& value)
{
    // Keeps the kind, so that only the comparison between cards can fail: true becomes false, 2
    // becomes 3, and the text 1 becomes 1x.
    switch (value.kind()) {
    case zure::Object::boolean: return zure::Object(!value.toBool());
    case zure::Object::integer: return zure::Object(static_cast<long long>(value.toInt64() + 1));
    case zure::Object::real: return zure::Object(value.toDouble() + 1.0);
    default: return zure::Object(value.stringRef() + "x");
    }
}

zure::Object OtherKind(const zure::Object& value)
{
    // Text becomes a number and everything else becomes text, so the result never has the kind of
    // the sample.
    return value.kind() == zure::Object::string ? zure::Object(7) : zure::Object("text");
}

// Takes each call through the same steps: success, one module answering 404, values of the wrong
// kind, disagreeing modules, and a session that is not initialized. Error code, message and trace
// line are compared along the way.
TEST_F(TimeEventsTest, EveryReadRunsTheLadderWithItsOwnNotSupportedName)
{
    Build();
    // LAN0 is listed by both cards and becomes one shared event; EXT1 and the alarm belong to card
    // 101 alone. This gives the table both a member that needs agreement and members that do not.
    clients->values[kCard1 + "alarms/"] = Listing({"ALARM0"});
    clients->values[kCard1 + "events/"] = Listing({"LAN0/", "EXT1/"});
    clients->values[kCard2 + "events/"] = Listing({"LAN0/"});
    Populate();
    // Under the internal source the master flag is answered without asking the controllers, and
    // the faults in its row would never be met.
    for (const std::string& card : root.allCards)
        clients->values[card + "reference_oscillator/timestamp_source"] = zure::Object(1002);
    // An assertion that stops the test, because the rows below hold references to these members.
    ASSERT_EQ(root.events->Members().size(), 2u);
    // AutoConfigure asks every event whether it is driven.
    clients->values[kCard1 + "events/EXT1/drive_mode"] = zure::Object(1);

    const int32_t property = code(0x80047012U);
    const int32_t method = code(0x80047011U);
    bool flag = false;
    int32_t number = 0;
    double real = 0;
    std::string text;
    LibDsaAlarm& alarm = *root.alarms->Item.get("101!ALARM0");
    LibDsaEvent& shared = *root.events->Item.get("LAN0");
    LibDsaEvent& perCard = *root.events->Item.get("101!EXT1");
    HalqDsaEventDriveModeEnum mode{};
    HalqDsaSourceSlopeEnum edge{};
    zure::Object time;
    time["TimeSeconds"] = zure::Object(1.0);
    time["TimeFraction"] = zure::Object(0.5);
    // Properties of a single alarm or event are reported under their path name, such as
    // repeat_count, while those of the other objects use the property name, such as IsMaster. Rows
    // for a shared event list both cards and require agreement; the EXT1 row lists one.
    const std::vector<LadderRow> rows = {
        {"IsMaster", "ImpDigitizerTime::get_IsMaster", {kPlatform1 + "time/is_master", kPlatform2 + "time/is_master"},
         zure::Object(true), property, "IsMaster", true, [&] { return root.time->LibDsaTime::IsMaster.get(flag); }},
        {"IsSynchronized", "ImpDigitizerTime::get_IsSynchronized",
         {kPlatform1 + "time/is_synchronized", kPlatform2 + "time/is_synchronized"}, zure::Object(true), property,
         "IsSynchronized", false, [&] { return root.time->LibDsaTime::IsSynchronized.get(flag); }},
        // The first card's answer stands for all: the faults go to it.
        {"GetSystemTime", "ImpDigitizerTime::GetSystemTime", {kCard2 + "time/system_time", kCard1 + "time/system_time"},
         time, method,
         "GetSystemTime", false, [&] { return static_cast<LibDsaTime&>(*root.time).GetSystemTime(real, real); }},
        {"start Source", "ImpDigitizerStart::get_Source", {kCard1 + "start/source", kCard2 + "start/source"},
         zure::Object("Immediate"), property, "Source", true, [&] { return root.start->LibDsaStart::Source.get(text); }},
        {"start ListOfSources", "ImpDigitizerStart::get_ListOfSources",
         {kCard1 + "start/list_of_sources", kCard2 + "start/list_of_sources"}, zure::Object("Immediate"), property,
         "ListOfSources", false, [&] { return root.start->LibDsaStart::ListOfSources.get(text); }},
        {"WiredOrBiasMode", "ImpDsaEvents::get_WiredOrBiasMode",
         {kCard1 + "events/wired_or_bias_mode", kCard2 + "events/wired_or_bias_mode"}, zure::Object(1), property,
         "WiredOrBiasMode", true, [&] { return root.events->WiredOrBiasMode.get(number); }},
        {"events ListOfSources", "ImpDsaEvents::get_ListOfSources",
         {kCard1 + "events/list_of_sources", kCard2 + "events/list_of_sources"}, zure::Object("PXI0"), property,
         "ListOfSources", false, [&] { return root.events->ListOfSources.get(text); }},
        {"alarm Period", "ImpDigitizerAlarm::get_Period", {kCard1 + "alarms/ALARM0/period"}, zure::Object(1.5), property,
         "period", false, [&] { return alarm.Period.get(real); }},
        {"alarm RepeatCount", "ImpDigitizerAlarm::get_RepeatCount", {kCard1 + "alarms/ALARM0/repeat_count"},
         zure::Object(3), property, "repeat_count", false, [&] { return alarm.RepeatCount.get(number); }},
        {"alarm Enabled", "ImpDigitizerAlarm::get_Enabled", {kCard1 + "alarms/ALARM0/enabled"}, zure::Object(true),
         property, "enabled", false, [&] { return alarm.Enabled.get(flag); }},
        {"shared event DriveMode", "ImpDigitizerEvent::get_DriveMode",
         {kCard1 + "events/LAN0/drive_mode", kCard2 + "events/LAN0/drive_mode"}, zure::Object(2), property,
         "drive_mode", true, [&] { return shared.DriveMode.get(mode); }},
        {"shared event Source", "ImpDigitizerEvent::get_Source",
         {kCard1 + "events/LAN0/source", kCard2 + "events/LAN0/source"}, zure::Object("1"), property, "source", true,
         [&] { return shared.Source.get(text); }},
        {"card event Slope", "ImpDigitizerEvent::get_Slope", {kCard1 + "events/EXT1/slope"}, zure::Object(1), property,
         "slope", false, [&] { return perCard.Slope.get(edge); }},
        {"Pulse", "ImpDsaEvents::Pulse", {kCard1 + "events/pulse", kCard2 + "events/pulse"}, zure::Object("LAN0"),
         method, "Pulse", false, [&] { return root.events->Pulse("LAN0"); }, false, "list_of_events = LAN0"},
        // The line it applies is the write the second card refuses.
        {"AutoConfigure", "ImpDigitizerSync::AutoConfigure", {kCard1 + "sync/source", kCard2 + "sync/source"},
         zure::Object("PXI0"), method, "AutoConfigure", false, [&] { return root.sync->AutoConfigure(); }, false},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const LadderRow& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + " " + row.what);
        // Removes the statuses and restores the sample on the row's URLs. It runs between steps,
        // since each step leaves a changed status or value behind.
        const auto reset = [&] {
            clients->statuses.clear();
            for (const std::string& url : row.urls)
                clients->values[url] = row.sample;
        };

        reset();
        EXPECT_EQ(row.call(), 0);
        // A trace line is the method name, four spaces and the arguments, so a call without
        // arguments ends in the four spaces.
        EXPECT_EQ(log.traces().back(), row.trace + "    " + row.arguments);

        // Only the last URL fails; one module without the feature is enough for the whole call to
        // be reported as unsupported.
        clients->statuses[row.urls.back()] = 404;
        Corvane::HalqException e = failure(row.call);
        EXPECT_EQ(e.code, row.notSupported);
        // The two wordings differ at the end as well: the method form closes with a full stop and
        // the property form does not.
        const std::string expected = row.notSupported == property
                                             ? "Does not support this class-compliant feature: property " +
                                                       row.notSupportedName
                                             : "Does not support this class-compliant feature: method " +
                                                       row.notSupportedName + ".";
        EXPECT_EQ(e.message, expected);

        if (row.readsValue) {
            reset();
            // The wrong kind goes to all URLs of the row, so the modules still agree and the error
            // must come from the kind check, not from the comparison.
            for (const std::string& url : row.urls)
                clients->values[url] = OtherKind(row.sample);
            EXPECT_EQ(failure(row.call).code, code(0x80044000U));
        }

        if (row.agreement) {
            reset();
            // Only one module changes, and its value keeps a valid kind, which leaves disagreement
            // as the single cause of the error.
            clients->values[row.urls.back()] = Different(row.sample);
            e = failure(row.call);
            EXPECT_EQ(e.code, code(0x80044050U));
            EXPECT_EQ(e.message, "Virtual instrument not consistent across slots.");
        }

        reset();
        root.state->initialized = false;
        // Taken before the refused call, to prove that the refusal comes before any module is
        // read.
        const size_t readsBefore = clients->gets.size();
        e = failure(row.call);
        // Restored before the checks so that the next row starts from an initialized session.
        root.state->initialized = true;
        EXPECT_EQ(e.code, code(0x8004701DU));
        EXPECT_EQ(log.traces().back(), row.trace + "    " + row.arguments) << "traced before the refusal";
        EXPECT_EQ(clients->gets.size(), readsBefore);
    }
}

// ---- Records and setters ----

TEST_F(TimeEventsTest, ConfigureSendsOneRecordTracedInItsOwnOrder)
{
    Build();
    clients->values[kCard1 + "alarms/"] = Listing({"ALARM0"});
    clients->values[kCard1 + "events/"] = Listing({"PXI0"});
    clients->values[kCard2 + "events/"] = Listing({"PXI0"});
    Populate();
    LibDsaAlarm& alarm = *root.alarms->Item.get("101!ALARM0");
    LibDsaEvent& event = *root.events->Item.get("PXI0");

    struct Row {
        const char* what;
        std::function<int32_t()> call;
        TextList urls;
        std::string trace;
        // The members expected in the record, by name. Their number is compared too, so an
        // additional member would fail the row.
        std::vector<std::pair<std::string, zure::Object>> members;
    };
    // Arguments are given in the order of the signature, not of the trace: for the alarm, 10 is
    // time_seconds, 0.5 the fraction, 2 the period and -1 the repeat count. Whole numbers such as
    // 2 and 10 must still be sent as reals.
    const Row rows[] = {
        {"alarm", [&] { return alarm.Configure(true, 10, 0.5, 2, -1); }, {kCard1 + "alarms/ALARM0/configure"},
         "ImpDigitizerAlarm::Configure    enabled = true, period = 2, repeat_count = -1, time_seconds = 10, "
         "time_fraction = 0.5",
         {{"enabled", zure::Object(true)},
          {"period", zure::Object(2.0)},
          {"repeat_count", zure::Object(-1)},
          {"time_fraction", zure::Object(0.5)},
          {"time_seconds", zure::Object(10.0)}}},
        {"event", [&] { return event.Configure(HalqDsaEventDriveModeDriven, "S", "D", HalqDsaSourceSlopeFall); },
         {kCard1 + "events/PXI0/configure", kCard2 + "events/PXI0/configure"},
         "ImpDigitizerEvent::Configure    destination_path = D, drive_mode = 0, source = S, slope = 1",
         {{"destination_path", zure::Object("D")},
          {"drive_mode", zure::Object(0)},
          {"slope", zure::Object(1)},
          {"source", zure::Object("S")}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        clients->puts.clear();
        clients->statuses.clear();
        EXPECT_EQ(row.call(), 0);
        ASSERT_EQ(clients->puts.size(), 1u) << "one request per card, the settings together";
        EXPECT_EQ(clients->puts[0].urls, row.urls);
        const zure::Object& record = clients->puts[0].values[0];
        // Stops here if the value is no object, since the member access below relies on it.
        ASSERT_EQ(record.kind(), zure::Object::object);
        EXPECT_EQ(record.members().size(), row.members.size());
        for (const auto& [name, value] : row.members)
            EXPECT_TRUE(record.at(name) == value) << name << " is " << record.at(name).kindName();
        EXPECT_EQ(log.traces().back(), row.trace);

        // Failing the first URL of the row covers both the single-card alarm and the shared event.
        clients->statuses[row.urls.front()] = 404;
        const Corvane::HalqException e = failure(row.call);
        EXPECT_EQ(e.code, code(0x80047011U));
        EXPECT_EQ(e.message, "Does not support this class-compliant feature: method Configure.");
    }
}

TEST_F(TimeEventsTest, CollectionCommandsAndTheHeldBiasMode)
{
    Build();
    struct Row {
        const char* what;
        std::function<int32_t()> call;
        std::string path;
        zure::Object value;
        std::string trace;
    };
    // The two DisableAll commands send different values: the number 1 for events and the boolean
    // false for alarms. The order of the rows matters as well, because the bias mode of -3 is
    // checked again after the loop.
    const Row rows[] = {
        {"event DisableAll", [&] { return root.events->DisableAll(); }, "events/disable_all", zure::Object(1),
         "ImpDsaEvents::DisableAll    "},
        {"alarm DisableAll", [&] { return root.alarms->DisableAll(); }, "alarms/disable_all", zure::Object(false),
         "ImpDsaAlarms::DisableAll    "},
        {"Pulse", [&] { return root.events->Pulse("LAN0,LAN1"); }, "events/pulse", zure::Object("LAN0,LAN1"),
         "ImpDsaEvents::Pulse    list_of_events = LAN0,LAN1"},
        {"put_WiredOrBiasMode", [&] { return root.events->WiredOrBiasMode.put(-3); }, "events/wired_or_bias_mode",
         zure::Object(-3), "ImpDsaEvents::put_WiredOrBiasMode    val = -3"},
        {"start put_Source", [&] { return root.start->LibDsaStart::Source.put("PXI3"); }, "start/source",
         zure::Object("PXI3"), "ImpDigitizerStart::put_Source    val = PXI3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        clients->puts.clear();
        EXPECT_EQ(row.call(), 0);
        ASSERT_EQ(clients->puts.size(), 1u);
        // One write addresses both cards, in card order.
        EXPECT_EQ(clients->puts[0].urls, (TextList{kCard1 + row.path, kCard2 + row.path}));
        EXPECT_TRUE(clients->puts[0].values[0] == row.value) << clients->puts[0].values[0].kindName();
        EXPECT_EQ(log.traces().back(), row.trace);
    }

    // The held value follows every put, a failed one too, and every successful read.
    EXPECT_EQ(root.events->wiredOrBiasMode, -3);
    // The second card refuses the write, which makes the call fail with 0x80044001, yet the held
    // value is already 4.
    clients->statuses[kCard2 + "events/wired_or_bias_mode"] = 500;
    EXPECT_EQ(failure([&] { root.events->put_WiredOrBiasMode(4); }).code, code(0x80044001U));
    EXPECT_EQ(root.events->wiredOrBiasMode, 4);
    clients->statuses.clear();
    // Both cards get 9, because a disagreement would fail the read before the held value could
    // follow it.
    clients->values[kCard1 + "events/wired_or_bias_mode"] = zure::Object(9);
    clients->values[kCard2 + "events/wired_or_bias_mode"] = zure::Object(9);
    int32_t mode = 0;
    EXPECT_EQ(root.events->get_WiredOrBiasMode(mode), 0);
    EXPECT_EQ(mode, 9);
    EXPECT_EQ(root.events->wiredOrBiasMode, 9);

    // A driver without digitizer cards has no alarms to disable.
    root.alarms->group = clients->addAddressGroup({});
    const Corvane::HalqException e = failure([&] { root.alarms->DisableAll(); });
    EXPECT_EQ(e.code, code(0x80047011U));
    EXPECT_EQ(e.message, "Does not support this class-compliant feature: method DisableAll.");
}

// ---- Population and lookup ----

TEST_F(TimeEventsTest, AlarmsComeFromEachCardsListingAndAnUnreadableCardDropsOnlyItsOwn)
{
    Build();
    // Four of the eleven entries become alarms. ALARM0 and 9a are accepted without a trailing
    // slash, x and disable_all are not; empty names and those with a question mark, percent sign
    // or dots are dropped.
    clients->values[kCard1 + "alarms/"] =
            Listing({"ALARM0", "ALARM1/", "x", "9a", "b/", "/", "", "a?b/", "../", "ALARM%2F/", "disable_all"});
    clients->values[kCard2 + "alarms/"] = Listing({"ALARM0"});
    // The listing stays in the table, but the status makes its read fail, so card 201 adds nothing
    // and Populate still returns normally.
    clients->statuses[kCard2 + "alarms/"] = 500;
    root.alarms->Populate();
    std::vector<std::string> names;
    std::vector<TextList> addresses;
    for (const auto& alarm : root.alarms->Members()) {
        names.push_back(alarm->GetName());
        // The group of an alarm shows which address its settings will go to: one URL, on its own
        // card, with the trailing slash added where the listing had none.
        addresses.push_back(clients->getAddressGroup(alarm->group));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"101!ALARM0", "101!ALARM1", "101!9a", "101!b"}));
    EXPECT_EQ(addresses, (std::vector<TextList>{{kCard1 + "alarms/ALARM0/"},
                                                {kCard1 + "alarms/ALARM1/"},
                                                {kCard1 + "alarms/9a/"},
                                                {kCard1 + "alarms/b/"}}));

    // Both cards readable: card by card.
    clients->statuses.clear();
    root.alarms->Populate();
    // Four alarms from card 101 and one from card 201. The total of five also shows that
    // populating again replaces the earlier members instead of adding to them.
    ASSERT_EQ(root.alarms->Members().size(), 5u);
    EXPECT_EQ(root.alarms->Members().back()->GetName(), "201!ALARM0");

    // A listing that is no array, or an element that is no text, ends the population.
    clients->values[kCard2 + "alarms/"] = zure::Object("ALARM0");
    EXPECT_THROW(root.alarms->Populate(), zure::BadAccess);
    clients->values[kCard2 + "alarms/"] = Listing({});
    // An array of one element that was never given a value: the array itself is accepted, and
    // converting its element to text is what throws.
    clients->values[kCard2 + "alarms/"].resize(1);
    EXPECT_THROW(root.alarms->Populate(), zure::BadConversion);
}

// A name becomes one shared event if both cards list it, except for the card-bound names such as
// ALARM0, which stay separate for each card even when both have them.
TEST_F(TimeEventsTest, EventsAreSharedWhenEveryCardListsThemAndPerCardByPrefix)
{
    Build();
    // LAN0 is listed twice here and gives one shared event, whereas ALARM0 listed twice gives two
    // card events. The name only1 is dropped, as the other card lacks it and it has no card
    // prefix. Lower-case lan is shared like LAN0, since both cards list it with a slash.
    clients->values[kCard1 + "events/"] = Listing({"LAN0/", "PXI0", "ALARM0/", "ALARM0/", "only1", "lan/", "x",
                                                   "EXT1", "a%20b/", "EXT?1/", "9/", "disable_all", "LAN0"});
    clients->values[kCard2 + "events/"] =
            Listing({"PXI0", "LAN0/", "ALARM0", "lan/", "a%20b/", "DIO2/", "9/", "disable_all", "LAN0"});
    root.events->Populate();
    std::vector<std::string> names;
    for (const auto& event : root.events->Members())
        names.push_back(event->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"LAN0", "PXI0", "lan", "9", "101!ALARM0", "101!ALARM0", "101!EXT1",
                                               "201!ALARM0", "201!DIO2"}));
    // The shared event addresses both cards through one group, so a single put reaches both; index
    // 7 is the ALARM0 of card 201, whose group holds that card alone.
    const ImpDsaEvent& shared = *root.events->Members()[0];
    EXPECT_EQ(clients->getAddressGroup(shared.group), (TextList{kCard1 + "events/LAN0/", kCard2 + "events/LAN0/"}));
    const ImpDsaEvent& own = *root.events->Members()[7];
    EXPECT_EQ(clients->getAddressGroup(own.group), (TextList{kCard2 + "events/ALARM0/"}));
    EXPECT_EQ(own.address, kCard2 + "events/ALARM0/");

    // A failed listing read leaves no event and fails nothing; a listing of another kind fails.
    clients->statuses[kCard2 + "events/"] = 500;
    EXPECT_NO_THROW(root.events->Populate());
    EXPECT_TRUE(root.events->Members().empty());
    clients->statuses.clear();
    clients->values[kCard2 + "events/"] = zure::Object(3);
    EXPECT_THROW(root.events->Populate(), zure::BadAccess);
}

TEST_F(TimeEventsTest, ACardEventOrAlarmOfAnUnknownCardIsRefused)
{
    Build();
    // The card table knows the address but no card under its number.
    clients->cardsByKey.erase(201);
    clients->values[kCard2 + "events/"] = Listing({"EXT1"});
    clients->values[kCard2 + "alarms/"] = Listing({"ALARM0"});
    struct Row {
        const char* what;
        std::function<void()> populate;
    };
    const Row rows[] = {{"events", [&] { root.events->Populate(); }}, {"alarms", [&] { root.alarms->Populate(); }}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Caught here by type, because Populate throws InternalException and both its code and its
        // message, with the missing number 201, are compared.
        try {
            row.populate();
            ADD_FAILURE() << "accepted";
        } catch (const InternalException& e) {
            EXPECT_EQ(e.code, code(0x80044000U));
            EXPECT_EQ(e.message, "An internal error has occurred: no card numbered 201.");
        }
    }
}

// Covers lookup by name and by position, first with two cards, where a card member needs its
// number, then with one, where the number may be left out.
TEST_F(TimeEventsTest, ItemNameAndCountWithTwoCardsAndWithOne)
{
    Build();
    clients->values[kCard1 + "alarms/"] = Listing({"ALARM0", "ALARM1"});
    clients->values[kCard2 + "alarms/"] = Listing({"ALARM0"});
    clients->values[kCard1 + "events/"] = Listing({"PXI0", "ALARM0"});
    clients->values[kCard2 + "events/"] = Listing({"PXI0"});
    Populate();
    // Remembered to show later that none of the lookups in between caused a read.
    const size_t reads = clients->gets.size();

    int32_t count = 0;
    EXPECT_EQ(root.alarms->Count.get(count), 0);
    EXPECT_EQ(Names([&](int32_t i) { return root.alarms->Name.get(i); }, count),
              (std::vector<std::string>{"101!ALARM0", "101!ALARM1", "201!ALARM0"}));
    EXPECT_EQ(root.events->Count.get(count), 0);
    EXPECT_EQ(Names([&](int32_t i) { return root.events->Name.get(i); }, count),
              (std::vector<std::string>{"PXI0", "101!ALARM0"}));
    // Case is ignored in lookups, and the member itself is returned, not a copy: the pointers are
    // compared.
    EXPECT_EQ(root.alarms->Item.get("201!alarm0"), root.alarms->Members()[2].get());
    EXPECT_EQ(root.events->Item.get("pxi0"), root.events->Members()[0].get());

    struct Refusal {
        const char* what;
        std::function<void()> call;
        int32_t code;
        std::string message;
    };
    // With two cards a bare ALARM0 is ambiguous, and the two collections refuse it with different
    // codes. Three alarms exist, so 0 and 4 are the nearest invalid positions. Add and Remove are
    // refused as unsupported methods.
    const Refusal refusals[] = {
        {"alarm without card", [&] { root.alarms->Item.get("ALARM0"); }, code(0x80047067U),
         "Unknown physical repeated capability selector."},
        {"event without card", [&] { root.events->Item.get("ALARM0"); }, code(0x80047065U), "Unknown name in selector."},
        {"alarm position 0", [&] { root.alarms->Name.get(0); }, code(0x80047010U),
         "Invalid value (0) for method get_Name, parameter index."},
        {"alarm position past the end", [&] { root.alarms->Name.get(4); }, code(0x80047010U),
         "Invalid value (4) for method get_Name, parameter index."},
        {"event position -1", [&] { root.events->Name.get(-1); }, code(0x80047010U),
         "Invalid value (-1) for method get_Name, parameter index."},
        {"Add", [&] { root.events->Add("LAN9"); }, code(0x80047011U),
         "Does not support this class-compliant feature: method Add."},
        {"Remove", [&] { root.events->Remove("PXI0"); }, code(0x80047011U),
         "Does not support this class-compliant feature: method Remove."},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        const Corvane::HalqException e = failure(refusal.call);
        EXPECT_EQ(e.code, refusal.code);
        EXPECT_EQ(e.message, refusal.message);
    }
    EXPECT_EQ(root.events->get_Count(count), 0);
    EXPECT_EQ(count, 2) << "Add and Remove change nothing";
    EXPECT_EQ(clients->gets.size(), reads) << "lookups read no module";
    EXPECT_EQ(log.traces().back(), "ImpDsaEvents::get_Count    ");

    // One card connected: a bare name gets its number; blanks around a full name are dropped.
    clients->cards.pop_back();
    EXPECT_EQ(root.alarms->Item.get("alarm1"), root.alarms->Members()[1].get());
    EXPECT_EQ(root.alarms->Item.get(" 101!ALARM0 "), root.alarms->Members()[0].get());
    EXPECT_EQ(root.events->Item.get("Alarm0"), root.events->Members()[1].get());

    // Add now fails with 0x8004701D and not as unsupported, so the initialization check comes
    // first.
    root.state->initialized = false;
    EXPECT_EQ(failure([&] { root.events->Add("LAN9"); }).code, code(0x8004701DU));
    EXPECT_EQ(failure([&] { root.alarms->get_Count(count); }).code, code(0x8004701DU));
}

// ---- Source lists ----

TEST_F(TimeEventsTest, EventSourcesAreTheUnionAndStartSourcesTheIntersection)
{
    Build();
    struct Row {
        const char* card1;
        const char* card2;
        const char* eventSources;
        const char* startSources;
    };
    // Duplicates count: PXI0 held twice by one card and once by the other appears twice in the
    // union and once in the intersection. An empty list counts as one empty name, hence the
    // leading comma in the third row. Blanks are kept, so a name with a leading blank differs from
    // the one without.
    const Row rows[] = {
        {"B,A", "C,A", "A,B,C", "A"},
        {"PXI0,PXI1,Immediate", "Immediate,PXI0", "Immediate,PXI0,PXI1", "Immediate,PXI0"},
        {"", "PXI0", ",PXI0", ""},
        {"PXI1,PXI0,PXI0", "PXI0,PXI1", "PXI0,PXI0,PXI1", "PXI0,PXI1"},
        {"PXI0,PXI0", "PXI0,PXI0", "PXI0,PXI0", "PXI0,PXI0"},
        {" PXI0", "PXI0", " PXI0,PXI0", ""},
        {"a,,b", "b,a", ",a,b", "a,b"},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + " [" + row.card1 + "] [" + row.card2 + "]");
        for (const char* key : {"events/list_of_sources", "start/list_of_sources"}) {
            clients->values[kCard1 + key] = zure::Object(row.card1);
            clients->values[kCard2 + key] = zure::Object(row.card2);
        }
        // Preset to junk because some rows expect an empty list, which an unassigned string would
        // otherwise seem to match.
        std::string events = "junk";
        std::string start = "junk";
        EXPECT_EQ(root.events->ListOfSources.get(events), 0);
        EXPECT_EQ(root.start->LibDsaStart::ListOfSources.get(start), 0);
        EXPECT_EQ(events, row.eventSources);
        EXPECT_EQ(start, row.startSources);
    }
}

// ---- Software start ----

// The sync object with the trigger-source cards a test names.
class NamedTriggerCardsSync : public ImpDsaSync {
public:
    using ImpDsaSync::ImpDsaSync;
    // Replaces the lookup of enabled trigger sources, so a row can name the leading cards without
    // setting up any source.
    TextList GetTriggerSourceCards() override { return triggerCards; }
    TextList triggerCards;
};

// The leading cards must get the start command last, so the others are already started by then.
// The order is checked through the separate writes.
TEST_F(TimeEventsTest, SoftwareStartReachesTheMasterCardsLast)
{
    Build();
    auto* sync = new NamedTriggerCardsSync(&root);
    // The group is taken over from the old object before that is deleted, so the replacement works
    // on the same cards.
    sync->syncGroup = root.sync->syncGroup;
    sync->InitializeSync();
    delete root.sync;
    root.sync = sync;
    const std::string command = "start/send_soft_start";
    struct Row {
        const char* what;
        bool card1Active;
        bool card2Active;
        // Copied into the sync object's coordinationActive, which decides between staggered writes
        // and one common write.
        bool multiCard;
        TextList triggerCards;
        std::vector<TextList> writes;
        int32_t failure;
    };
    // With both cards active and card 2 holding the trigger source, card 1 is written first.
    // Without a source the first card leads, so the order turns round. Without coordination the
    // named trigger card makes no difference, and both cards share one write.
    const Row rows[] = {
        {"one active card", true, false, true, {}, {{kCard1 + command}}, 0},
        {"trigger source on B", true, true, true, {kCard2}, {{kCard1 + command}, {kCard2 + command}}, 0},
        {"no trigger source: the first card leads", true, true, true, {}, {{kCard2 + command}, {kCard1 + command}}, 0},
        {"one sync card: every card in one write", true, true, false, {kCard2}, {{kCard1 + command, kCard2 + command}},
         0},
        {"no active card", false, false, true, {}, {}, code(0x80047011U)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        clients->values[kCard1 + "channels/CH1/enabled"] = zure::Object(row.card1Active);
        clients->values[kCard2 + "channels/CH1/enabled"] = zure::Object(row.card2Active);
        // The channel values were changed in the table, so the cached list of active cards has to
        // be rebuilt for each row.
        root.activeCardsDirty = true;
        sync->coordinationActive = row.multiCard;
        sync->triggerCards = row.triggerCards;
        clients->puts.clear();
        if (row.failure == 0) {
            EXPECT_EQ(root.start->SendSoftwareStart(), 0);
        } else {
            const Corvane::HalqException e = failure([&] { root.start->SendSoftwareStart(); });
            EXPECT_EQ(e.code, row.failure);
            EXPECT_EQ(e.message, "Does not support this class-compliant feature: method SendSoftwareStart.");
        }
        // The counts must match before the loop may index the writes; for the row without an
        // active card this also proves that nothing was sent.
        ASSERT_EQ(clients->puts.size(), row.writes.size());
        for (size_t i = 0; i < row.writes.size(); ++i) {
            EXPECT_EQ(clients->puts[i].urls, row.writes[i]);
            // The command is sent without a value.
            for (const zure::Object& value : clients->puts[i].values)
                EXPECT_EQ(value.kind(), zure::Object::undefined);
        }
        EXPECT_EQ(log.traces().back(), "ImpDsaStart::SendSoftwareStart    ");
    }
}

// ---- Time ----

TEST_F(TimeEventsTest, IsMasterAndIsSynchronizedFollowTheSourcePlatformsAndCards)
{
    Build();
    const int32_t inconsistent = code(0x80044050U);
    const int32_t notSupported = code(0x80047012U);
    struct Platforms {
        const char* what;
        zure::Object first;
        zure::Object second;
        // Applied to the second controller only; 0 leaves both readable.
        int status;
        int32_t masterFailure;
        bool master;
        bool allSynchronized;
        int32_t synchronizedFailure;
    };
    // In the third row the second answer is a number. The master flag compares both answers and
    // reports them as inconsistent, while the synchronized flag is settled by the first false and
    // returns normally.
    const Platforms platformRows[] = {
        {"both true", zure::Object(true), zure::Object(true), 0, 0, true, true, 0},
        {"both false", zure::Object(false), zure::Object(false), 0, 0, false, false, 0},
        {"a non-boolean after a false", zure::Object(false), zure::Object(1), 0, inconsistent, false, false, 0},
        {"404", zure::Object(true), zure::Object(true), 404, notSupported, false, false, notSupported},
    };
    struct Source {
        const char* what;
        bool emptyGroup;
        int32_t value;
    };
    // The empty group stores 1002 on the cards but gives the driver no address to read it from, so
    // it must behave like the internal source.
    const Source sources[] = {{"Internal", false, 0}, {"System", false, 1002}, {"empty group", true, 1002}};
    const int32_t oscillatorGroup = root.referenceOscillator->group;
    for (const Source& source : sources) {
        for (const Platforms& platforms : platformRows) {
            for (bool cardsSynchronized : {true, false}) {
                SCOPED_TRACE(std::string(source.what) + ", platforms " + platforms.what + ", cards " +
                             (cardsSynchronized ? "synchronized" : "not synchronized"));
                // Each pass sets the group again, because an empty one from an earlier source
                // would otherwise remain.
                root.referenceOscillator->group = source.emptyGroup ? clients->addAddressGroup({}) : oscillatorGroup;
                for (const std::string& card : root.allCards) {
                    clients->values[card + "reference_oscillator/timestamp_source"] = zure::Object(source.value);
                    clients->values[card + "sync/is_synchronized"] = zure::Object(cardsSynchronized);
                }
                clients->statuses.clear();
                for (const char* key : {"time/is_master", "time/is_synchronized"}) {
                    clients->values[kPlatform1 + key] = platforms.first;
                    clients->values[kPlatform2 + key] = platforms.second;
                    if (platforms.status != 0)
                        clients->statuses[kPlatform2 + key] = platforms.status;
                }
                // The expected answer to whether the System source is in effect; the checks below
                // are derived from it.
                const bool system = !source.emptyGroup && source.value == 1002;
                clients->gets.clear();

                bool master = !platforms.master;
                // A controller failure can only show under the System source, as the controllers
                // are not read otherwise; the other branch confirms this with a count of 0.
                if (system && platforms.masterFailure != 0) {
                    EXPECT_EQ(failure([&] { root.time->get_IsMaster(master); }).code, platforms.masterFailure);
                } else {
                    EXPECT_EQ(root.time->get_IsMaster(master), 0);
                    EXPECT_EQ(master, system && platforms.master);
                    EXPECT_EQ(ReadsOf("time/is_master"), system ? 2u : 0u);
                }

                clients->gets.clear();
                bool synchronized = true;
                // Not tied to the source: the controllers are read first in any case, so a 404
                // fails the call even under the internal source.
                if (platforms.synchronizedFailure != 0) {
                    EXPECT_EQ(failure([&] { root.time->get_IsSynchronized(synchronized); }).code,
                              platforms.synchronizedFailure);
                    // The read counts below hold for successful calls only.
                    continue;
                }
                EXPECT_EQ(root.time->get_IsSynchronized(synchronized), 0);
                EXPECT_EQ(synchronized, system && platforms.allSynchronized && cardsSynchronized);
                EXPECT_EQ(ReadsOf("time/is_synchronized"), 2u) << "the platforms are read whatever the source";
                EXPECT_EQ(ReadsOf("sync/is_synchronized") > 0, system && platforms.allSynchronized)
                        << "the cards are asked only when the rest holds";
            }
        }
    }
}

TEST_F(TimeEventsTest, SystemTimeIsTheFirstCardsAndChangesOnlyWhenWhole)
{
    Build();
    // Takes the two parts as objects, so that a row can choose their kind as well as their value.
    const auto time = [](zure::Object seconds, zure::Object fraction) {
        zure::Object value;
        value["TimeSeconds"] = seconds;
        value["TimeFraction"] = fraction;
        return value;
    };
    struct Row {
        const char* what;
        bool synchronized;
        zure::Object first;
        int32_t failure;
        double seconds;
        double fraction;
    };
    // Both parts must be reals: 100 is refused where 100.0 is accepted. In the third row the
    // seconds are valid and the fraction is not, and the seconds must still keep their preset -1.
    const Row rows[] = {
        {"first card wins", true, time(zure::Object(100.0), zure::Object(0.25)), 0, 100.0, 0.25},
        {"integer seconds", true, time(zure::Object(100), zure::Object(0.25)), code(0x80044000U), -1, -1},
        {"integer fraction", true, time(zure::Object(100.0), zure::Object(1)), code(0x80044000U), -1, -1},
        {"no fraction", true, zure::Object(), code(0x80044000U), -1, -1},
        {"not synchronized", false, time(zure::Object(100.0), zure::Object(0.25)), code(0x80044019U), -1, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (const std::string& card : root.allCards)
            clients->values[card + "sync/is_synchronized"] = zure::Object(row.synchronized);
        clients->values[kCard1 + "time/system_time"] = row.first;
        // The second card holds a valid but different time throughout, so falling back to it or
        // mixing the two would show as 200 or 0.5.
        clients->values[kCard2 + "time/system_time"] = time(zure::Object(200.0), zure::Object(0.5));
        clients->gets.clear();
        double seconds = -1;
        double fraction = -1;
        if (row.failure == 0) {
            EXPECT_EQ(root.time->GetSystemTime(seconds, fraction), 0);
        } else {
            const Corvane::HalqException e = failure([&] { root.time->GetSystemTime(seconds, fraction); });
            EXPECT_EQ(e.code, row.failure);
            if (!row.synchronized) {
                EXPECT_EQ(e.message, "An error has occurred during synchronization: Cannot query system time when "
                                     "Sync.IsSynchronized is false");
                // The refusal must come before the time is requested from a card.
                EXPECT_EQ(ReadsOf("system_time"), 0u);
            }
        }
        EXPECT_EQ(seconds, row.seconds);
        EXPECT_EQ(fraction, row.fraction);
    }
}

// ---- Auto-configuration ----

TEST(AutoConfigure, ChoosesAFreeLineAndTheCoordination)
{
    // AllTen marks each line in kAllLines as used: the two alarms and the eight PXI events.
    enum class InUse { None, Alarm0, AllTen };
    struct Row {
        const char* what;
        int cards;
        int hosts;
        const char* timeSource1;
        const char* timeSource2;
        InUse inUse;
        int32_t failure;
        std::string message;
        std::string line;         // the held line afterwards
        std::string cardLine;     // written as card 1's "source"; "" none
        std::string coordination; // the held coordination line afterwards
        bool timestampSystem;
    };
    // What remains of the ten lines once ALARM0 is in use; the first of these, ALARM1, is the one
    // written to the cards.
    const std::string nine = "ALARM1,PXI0,PXI1,PXI2,PXI3,PXI4,PXI5,PXI6,PXI7";
    const std::string notPtp =
            "An error has occurred during synchronization: Cannot synchronize System Timestamp Source when time source "
            "is not PTP";
    const std::string noLine = "The value of Sync.Line (" + kAllLines +
                               ") conflicts with the value of enabled sources (" + kAllLines + ").";
    // The time stamp turns to System only where both controllers report PTP. One card needs no
    // coordination and falls back to Immediate when no line is free. Two cards use PXI0, with LAN
    // added for two hosts, which requires PTP; without it the call fails after the line was
    // written. With no free line, two cards end on PXI0 and the conflict is reported.
    const Row rows[] = {
        {"1 card, PTP, nothing in use", 1, 1, "PTP", "PTP", InUse::None, 0, "", kAllLines, "ALARM0", "", true},
        {"1 card, NTP, all in use", 1, 1, "NTP", "NTP", InUse::AllTen, 0, "", "Immediate", "Immediate", "", false},
        {"1 card, 2 hosts, mixed, ALARM0 in use", 1, 2, "PTP", "NTP", InUse::Alarm0, 0, "", nine, "ALARM1", "", false},
        {"2 cards, 1 host, NTP", 2, 1, "NTP", "NTP", InUse::None, 0, "", kAllLines, "ALARM0", "PXI0", false},
        {"2 cards, 1 host, PTP, ALARM0 in use", 2, 1, "PTP", "PTP", InUse::Alarm0, 0, "", nine, "ALARM1", "PXI0", true},
        {"2 cards, 2 hosts, PTP", 2, 2, "PTP", "PTP", InUse::None, 0, "", kAllLines, "ALARM0", "LAN,PXI0", true},
        {"2 cards, 2 hosts, NTP", 2, 2, "NTP", "NTP", InUse::None, code(0x80044019U), notPtp, kAllLines, "ALARM0",
         "PXI0", false},
        {"2 cards, 2 hosts, mixed, ALARM0 in use", 2, 2, "NTP", "PTP", InUse::Alarm0, code(0x80044019U), notPtp, nine,
         "ALARM1", "PXI0", false},
        {"2 cards, PTP, all in use", 2, 1, "PTP", "PTP", InUse::AllTen, code(0x80044017U), noLine, "PXI0", "PXI0", "PXI0",
         true},
        {"2 cards, NTP, all in use", 2, 2, "NTP", "NTP", InUse::AllTen, code(0x80044017U), noLine, "PXI0", "PXI0", "PXI0",
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Rig rig("time_events_auto");
        // One or two cards; the second controller exists either way, so the time sources of both
        // count even with one card.
        rig.Build(row.cards);
        UrlClientManager* clients = rig.clients;
        ImpDsa& root = rig.root;
        clients->hosts = row.hosts == 1 ? TextList{"10.0.0.1"} : TextList{"10.0.0.1", "10.0.0.2"};
        clients->values[kPlatform1 + "time/source"] = zure::Object(row.timeSource1);
        clients->values[kPlatform2 + "time/source"] = zure::Object(row.timeSource2);
        clients->values[kCard1 + "alarms/"] = Listing({"ALARM0", "ALARM1"});
        // ALARM0 is enabled in both of the in-use cases, ALARM1 only when all ten lines are taken.
        clients->values[kCard1 + "alarms/ALARM0/enabled"] = zure::Object(row.inUse != InUse::None);
        clients->values[kCard1 + "alarms/ALARM1/enabled"] = zure::Object(row.inUse == InUse::AllTen);
        for (const std::string& card : root.allCards) {
            clients->values[card + "events/"] = Listing({"PXI0", "PXI1", "PXI2", "PXI3", "PXI4", "PXI5", "PXI6", "PXI7"});
            // Drive mode 0 means driven and therefore in use; 1 leaves the line free.
            for (int line = 0; line < 8; ++line)
                clients->values[card + "events/PXI" + std::to_string(line) + "/drive_mode"] =
                        zure::Object(row.inUse == InUse::AllTen ? 0 : 1);
        }
        // Has to follow the listings above; lines in use are found by asking the members created
        // here.
        rig.Populate();
        clients->puts.clear();

        if (row.failure == 0) {
            EXPECT_EQ(root.sync->AutoConfigure(), 0);
        } else {
            const Corvane::HalqException e = failure([&] { root.sync->AutoConfigure(); });
            EXPECT_EQ(e.code, row.failure);
            EXPECT_EQ(e.message, row.message);
        }
        EXPECT_EQ(root.sync->lineList, row.line);
        EXPECT_EQ(root.sync->coordinationLineList, row.coordination);
        // Looked up with find because the table creates an entry on indexing, and a line that was
        // never written has to be told apart from one that was.
        const auto written = clients->values.find(kCard1 + "sync/source");
        EXPECT_EQ(written == clients->values.end() ? std::string() : written->second.stringRef(), row.cardLine);
        // The rig preset 0, so a row without the System source also proves that this value was
        // left as it was.
        EXPECT_TRUE(clients->values[kCard1 + "reference_oscillator/timestamp_source"] ==
                    zure::Object(row.timestampSystem ? 1002 : 0));
        // The first trace line is the call itself: nothing before it in the test is traced, and on
        // failure it was traced before the error.
        EXPECT_EQ(rig.log.traces().front(), "ImpDigitizerSync::AutoConfigure    ");
    }
}

// The domains are checked ahead of the first write, so a bad value leaves the cards as they were.
TEST_F(TimeEventsTest, AutoConfigureWithAnInvalidDomainWritesNothing)
{
    struct Row {
        const char* key;
        zure::Object value;
        std::string message;
    };
    // The values 256, 128 and -1 go to the first controller while the second keeps 0, so they are
    // out of range and differ between the controllers; the message names both causes.
    const Row rows[] = {
        {"lxidomain", zure::Object(256),
         "The value of CoordinationLine (LAN) conflicts with the value of LXI Domain (inconsistent or invalid)."},
        {"time/ptp_domain", zure::Object(128),
         "The value of CoordinationLine (LAN) conflicts with the value of PTP Domain (inconsistent or invalid)."},
        {"lxidomain", zure::Object(-1),
         "The value of CoordinationLine (LAN) conflicts with the value of LXI Domain (inconsistent or invalid)."},
    };
    Build();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.key) + " " + std::to_string(row.value.toInt64()));
        // Both domains are put back to 0 before the row's own value is stored, so an earlier row
        // cannot be the reason for the failure.
        clients->values[kPlatform1 + "lxidomain"] = zure::Object(0);
        clients->values[kPlatform1 + "time/ptp_domain"] = zure::Object(0);
        clients->values[kPlatform1 + row.key] = row.value;
        clients->puts.clear();
        const Corvane::HalqException e = failure([&] { root.sync->AutoConfigure(); });
        EXPECT_EQ(e.code, code(0x80044017U));
        EXPECT_EQ(e.message, row.message);
        EXPECT_TRUE(clients->puts.empty()) << "not even the time-stamp source";
    }
}

} // namespace
