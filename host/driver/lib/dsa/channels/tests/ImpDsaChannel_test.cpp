/*
 * Tests the channel object without a simulator, on two kinds of client manager. UrlClientManager
 * records full addresses and gives back what was written; ScriptedClientManager answers set values
 * or throws a set transfer failure. The fixture template installs one of them in a connected
 * session and opens a function log, so a test can compare the request, the returned value and the
 * traced line of one call. The tests cover construction, properties, commands, refusal without a
 * connection, failure codes, the internal hooks and the order in which the sub-objects are
 * deleted.
 */
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/channels/ImpDsaChannel.h"
#include "dsa/tests/FunctionLog.h"
#include "dsa/tests/TestSession.h"
#include "transport/HalqException.h"
#include "transport/InternalException.h"
#include "transport/ZureObject.h"
#include "transport/ZureTransfer.h"

using halqtest::code;
using halqtest::FunctionLog;
using halqtest::InstallClientManager;
using halqtest::ScriptedClientManager;
using halqtest::TestSession;
using halqtest::UrlClientManager;

namespace {

const std::string ch1 = "http://127.0.0.1/slot1_1/digitizer_1_3/channels/CH1/";
const std::string ch2 = "http://127.0.0.1/slot1_1/digitizer_1_3/channels/CH2/";
const std::string all1 = "http://127.0.0.1/slot1_1/digitizer_1_3/channels/ALL/";
const std::string all2 = "http://127.0.0.2/slot1_1/digitizer_1_3/channels/ALL/";

// Counts the virtual hook the writes of Configure and put_Enabled call.
class CountingChannel : public ImpDsaChannel {
public:
    using ImpDsaChannel::ImpDsaChannel;
    // Replaces the base behaviour and does not call it, so a test can count the notifications
    // without any effect on the session.
    void NotifyEnabledChanged() override { ++notified; }
    int notified = 0;
};

// Takes any callable and ignores its result, so it serves both lambdas and the std::function rows.
// A call that returns normally fails the test and yields an empty exception.
template <class Call>
Corvane::HalqException Failure(Call&& call)
{
    try {
        call();
    } catch (const Corvane::HalqException& e) {
        return e;
    }
    ADD_FAILURE() << "no exception";
    return {};
}

// The client manager is a template parameter so that clients keeps its concrete type and tests
// reach its recorded or scripted members without a cast.
template <class Manager>
class ChannelTest : public ::testing::Test {
protected:
    ChannelTest() : log("channel")
    {
        // Has to happen before a test makes a channel, because the channel registers its addresses
        // while it is constructed.
        clients = InstallClientManager<Manager>(session);
        session.functionLogger.openFile(log.path(), "w");
        // Set directly on the session state, as no instrument is contacted; one test switches it
        // off again to see the refusal.
        session.state->initialized = true;
    }

    TestSession session;
    Manager* clients = nullptr;
    FunctionLog log;
};

using UrlChannelTest = ChannelTest<UrlClientManager>;
using ScriptedChannelTest = ChannelTest<ScriptedClientManager>;

// A channel is single when its name equals its member text exactly; the number of addresses plays
// no part. "ALL" over "1!CH1,1!CH2" and "1!ch1" over "1!CH1" both have one address and are groups.
// The member text is split at each comma and nothing else, so "1!CH1,, 1!CH2" gives three names,
// the second empty and the third with its leading space.
TEST_F(UrlChannelTest, ConstructionTellsChannelsFromGroupsAndRegistersItsAddresses)
{
    struct Row {
        std::string name;
        std::string members;
        TextList bases;
        bool single;
        std::vector<std::string> memberNames;
        TextList group;
    };
    const std::vector<Row> rows = {
        {"1!CH1", "1!CH1", {ch1}, true, {"1!CH1"}, {ch1}},
        // One ALL address but a member text unlike the name: a group.
        {"ALL", "1!CH1,1!CH2", {all1}, false, {"1!CH1", "1!CH2"}, {all1}},
        // The comparison is exact: a case difference makes a group.
        {"1!ch1", "1!CH1", {ch1}, false, {"1!CH1"}, {ch1}},
        {"KMR-7710", "1!CH1,2!CH1", {all1, all2}, false, {"1!CH1", "2!CH1"}, {all1, all2}},
        // Empty items stay, nothing is trimmed.
        {"mine", "1!CH1,, 1!CH2", {ch1, ch2}, false, {"1!CH1", "", " 1!CH2"}, {ch1, ch2}},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + " " + rows[i].name);
        const Row& row = rows[i];
        // The user-group flag is passed in, not derived from the name, and is true for the last
        // row alone.
        ImpDsaChannel channel(&session, row.name, row.members, row.bases, i == 4);
        EXPECT_EQ(channel.singleChannel, row.single);
        EXPECT_EQ(channel.userGroup, i == 4);
        EXPECT_EQ(channel.GetName(), row.name);
        EXPECT_EQ(channel.memberNames, row.memberNames);
        EXPECT_EQ(clients->getAddressGroup(channel.groupIndex), row.group);
        // The sub-objects address the modules through the channel's own group.
        ASSERT_NE(channel.Filter, nullptr);
        // A cast to a reference throws std::bad_cast if the sub-object has another type, so these
        // lines check the type as well as the address group.
        EXPECT_EQ(dynamic_cast<ImpDsaFilter&>(*channel.Filter).group, channel.groupIndex);
        EXPECT_EQ(dynamic_cast<ImpDsaOverload&>(*channel.Overload).group, channel.groupIndex);
        EXPECT_EQ(dynamic_cast<ImpDsaSampling&>(*channel.Sampling).group, channel.groupIndex);
        // The measurement keeps its own copy of the single-channel flag, which must match the
        // channel's.
        EXPECT_EQ(dynamic_cast<ImpDsaChannelMeasurement&>(*channel.Measurement).singleChannel, row.single);
        for (const void* sub : {static_cast<const void*>(channel.Temperature), static_cast<const void*>(channel.Strain),
                                static_cast<const void*>(channel.TEDS), static_cast<const void*>(channel.Transducer)})
            EXPECT_NE(sub, nullptr);
    }
    // Five channels have been constructed by now without any transfer; construction just registers
    // addresses.
    EXPECT_TRUE(clients->gets.empty());
    EXPECT_TRUE(clients->puts.empty());

    // Equal names and addresses still give separate group indexes, so two channel objects do not
    // share one registration.
    ImpDsaChannel first(&session, "ALL", "1!CH1", {all1}, false);
    ImpDsaChannel second(&session, "ALL", "1!CH1", {all1}, false);
    EXPECT_NE(first.groupIndex, second.groupIndex);
}

// Every value property through its LibDsaChannel delegate: the setter's write and trace, then the
// getter reading the written value back.
TEST_F(UrlChannelTest, PropertiesWriteAndReadTheirKeyOnEveryAddress)
{
    // Two ALL addresses on different hosts, so a write that reached just one card would show in
    // the recorded addresses.
    CountingChannel channel(&session, "pair", "1!CH1,2!CH1", {all1, all2}, true);
    LibDsaChannel& lib = channel;

    // A row holds the expected request and trace next to the two calls. The getter lambda wraps
    // what it read into an Object, so one comparison serves enumerators, flags and reals.
    struct Row {
        const char* property;
        const char* path;
        zure::Object written;
        const char* loggedValue;
        std::function<int32_t()> put;
        std::function<zure::Object()> get;
    };
    const std::vector<Row> rows = {
        {"Coupling", "coupling", zure::Object(2), "2", [&] { return lib.Coupling.put(HalqDsaCouplingGnd); },
         [&] {
             // This and the start values in the other getters differ from the value written, so a
             // getter that left its variable alone would fail the comparison.
             HalqDsaCouplingEnum v = HalqDsaCouplingAC;
             lib.Coupling.get(v);
             return zure::Object(static_cast<int64_t>(v));
         }},
        {"Enabled", "enabled", zure::Object(true), "true", [&] { return lib.Enabled.put(true); },
         [&] {
             bool v = false;
             lib.Enabled.get(v);
             return zure::Object(v);
         }},
        {"Impedance", "impedance", zure::Object(1e6), "1e+06", [&] { return lib.Impedance.put(1e6); },
         [&] {
             // The trace prints a real in short form, so the 1e6 written here is logged as
             // "1e+06".
             double v = 0;
             lib.Impedance.get(v);
             return zure::Object(v);
         }},
        {"Range", "range", zure::Object(10.0), "10", [&] { return lib.Range.put(10.0); },
         [&] {
             double v = 0;
             lib.Range.get(v);
             return zure::Object(v);
         }},
        {"Weighting", "weighting", zure::Object(1001), "1001", [&] { return lib.Weighting.put(HalqDsaWeightingA); },
         [&] {
             HalqDsaWeightingEnum v = HalqDsaWeightingNone;
             lib.Weighting.get(v);
             return zure::Object(static_cast<int64_t>(v));
         }},
        // No value is checked: 7 names no function.
        {"Function", "function", zure::Object(7), "7",
         [&] { return lib.Function.put(static_cast<HalqDsaChannelFunctionEnum>(7)); },
         [&] {
             // The unnamed number 7 must also survive the way back: the getter converts it to the
             // enumeration without a range check.
             HalqDsaChannelFunctionEnum v = HalqDsaChannelFunctionVoltage;
             lib.Function.get(v);
             return zure::Object(static_cast<int64_t>(v));
         }},
        {"Mode", "mode", zure::Object(1002), "1002",
         [&] { return lib.Mode.put(HalqDsaChannelModePseudoDifferential); },
         [&] {
             HalqDsaChannelModeEnum v = HalqDsaChannelModeDifferential;
             lib.Mode.get(v);
             return zure::Object(static_cast<int64_t>(v));
         }},
        {"IEPECurrent", "iepe_current", zure::Object(0.004), "0.004", [&] { return lib.IEPECurrent.put(0.004); },
         [&] {
             double v = 0;
             lib.IEPECurrent.get(v);
             return zure::Object(v);
         }},
        {"Offset", "offset", zure::Object(-2.5), "-2.5", [&] { return lib.Offset.put(-2.5); },
         [&] {
             double v = 0;
             lib.Offset.get(v);
             return zure::Object(v);
         }},
        {"AutoRangeMode", "auto_range_mode", zure::Object(1002), "1002",
         [&] { return lib.AutoRangeMode.put(HalqDsaAutoRangeModeOnce); },
         [&] {
             HalqDsaAutoRangeModeEnum v = HalqDsaAutoRangeModeOn;
             lib.AutoRangeMode.get(v);
             return zure::Object(static_cast<int64_t>(v));
         }},
        {"AutoRangeDirection", "auto_range_direction", zure::Object(1001), "1001",
         [&] { return lib.AutoRangeDirection.put(HalqDsaAutoRangeDirectionUp); },
         [&] {
             HalqDsaAutoRangeDirectionEnum v = HalqDsaAutoRangeDirectionBoth;
             lib.AutoRangeDirection.get(v);
             return zure::Object(static_cast<int64_t>(v));
         }},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + " " + row.property);
        // Just the puts are cleared; the log keeps growing, so its length is noted next to find
        // this row's lines.
        clients->puts.clear();
        const size_t lines = log.tracedLines().size();
        EXPECT_EQ(row.put(), 0);
        ASSERT_EQ(clients->puts.size(), 1u);
        // Both addresses are in one put, so the property is written to the whole group in a single
        // batch.
        EXPECT_EQ(clients->puts[0].urls, (TextList{all1 + row.path, all2 + row.path}));
        EXPECT_EQ(clients->puts[0].values[0], row.written);
        EXPECT_EQ(row.get(), row.written);
        const std::vector<std::string> logged = log.tracedLines();
        // One line for the put and one for the get. An additional line, such as a logged error,
        // would break the count.
        ASSERT_EQ(logged.size(), lines + 2);
        // Traces carry the digitizer class name and the property's name, not the path key. A
        // getter has no argument, so its line ends after the separating spaces.
        EXPECT_EQ(logged[lines], std::string("ImpDigitizerChannel::put_") + row.property + "    val = " + row.loggedValue);
        EXPECT_EQ(logged[lines + 1], std::string("ImpDigitizerChannel::get_") + row.property + "    ");
    }
    // Only the Enabled write changes which channels are enabled.
    EXPECT_EQ(channel.notified, 1);
    // Members has no setter and so no row in the table.
    EXPECT_TRUE(lib.Members.readOnly());
}

// The three commands differ from a property write in sending no value, and from Configure in not
// touching the enabled state. Members is read here too, to show that it needs no module.
TEST_F(UrlChannelTest, MethodsWriteOneCommandAndConfigureOneRecord)
{
    CountingChannel channel(&session, "1!CH1", "1!CH1", {ch1}, false);
    LibDsaChannel& lib = channel;

    struct Row {
        const char* method;
        const char* path;
        std::function<int32_t()> call;
    };
    const std::vector<Row> rows = {
        {"AutoRangeOnce", "auto_range_once", [&] { return lib.AutoRangeOnce(); }},
        {"AutoCal", "auto_cal", [&] { return lib.AutoCal(); }},
        {"AutoZero", "auto_zero", [&] { return lib.AutoZero(); }},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + " " + rows[i].method);
        clients->puts.clear();
        EXPECT_EQ(rows[i].call(), 0);
        ASSERT_EQ(clients->puts.size(), 1u);
        EXPECT_EQ(clients->puts[0].urls, (TextList{ch1 + rows[i].path}));
        // An undefined value is how a command without an argument is recorded.
        EXPECT_EQ(clients->puts[0].values[0].kind(), zure::Object::undefined);
        EXPECT_EQ(log.tracedLines().back(), std::string("ImpDigitizerChannel::") + rows[i].method + "    ");
    }
    // None of the three commands may mark the enabled channels as changed, so the count is still 0
    // before Configure.
    EXPECT_EQ(channel.notified, 0);

    clients->puts.clear();
    EXPECT_EQ(lib.Configure(true, HalqDsaCouplingDC, 10.0, HalqDsaChannelModeSingleEnded,
                            static_cast<HalqDsaChannelFunctionEnum>(-2)),
              0);
    ASSERT_EQ(clients->puts.size(), 1u);
    EXPECT_EQ(clients->puts[0].urls, (TextList{ch1 + "configure"}));
    // Built in full and compared as a whole, so a further or a missing key in the record fails the
    // test. Function gets -2, which no enumerator names, to show that the value is passed on
    // unchecked.
    zure::Object record;
    record["enabled"] = zure::Object(true);
    record["coupling"] = zure::Object(1);
    record["range"] = zure::Object(10.0);
    record["mode"] = zure::Object(1001);
    // Sign-extended to the 64-bit integer.
    record["function"] = zure::Object(static_cast<int64_t>(-2));
    EXPECT_EQ(clients->puts[0].values[0], record);
    EXPECT_EQ(log.tracedLines().back(), "ImpDigitizerChannel::Configure    enabled = true, coupling = 1, range = 10, mode = "
                              "1001, function = -2");
    // Configure notifies once for its whole record.
    EXPECT_EQ(channel.notified, 1);

    // The text is the one given to the constructor. The put count stays at the one from Configure
    // and no get appears, so the answer comes from the object itself.
    std::string text = "unchanged";
    EXPECT_EQ(lib.Members.get(text), 0);
    EXPECT_EQ(text, "1!CH1");
    EXPECT_EQ(clients->puts.size(), 1u);
    EXPECT_TRUE(clients->gets.empty());
}

TEST_F(UrlChannelTest, NotConnectedRefusesEveryOperationBeforeAnyTransfer)
{
    CountingChannel channel(&session, "1!CH1", "1!CH1", {ch1}, false);
    LibDsaChannel& lib = channel;
    // Switched off after construction, so the refusals below come from the operations and not from
    // making the channel.
    session.state->initialized = false;

    HalqDsaCouplingEnum coupling{};
    HalqDsaWeightingEnum weighting{};
    bool flag = false;
    double real = 0;
    std::string text;
    // The first item is the whole traced text with its arguments, because a refused call must
    // still be traced before the connection is checked.
    const std::vector<std::pair<const char*, std::function<int32_t()>>> rows = {
        {"Configure    enabled = false, coupling = 0, range = 1, mode = 1000, function = 1000",
         [&] {
             return lib.Configure(false, HalqDsaCouplingAC, 1.0, HalqDsaChannelModeDifferential,
                                  HalqDsaChannelFunctionVoltage);
         }},
        {"AutoCal    ", [&] { return lib.AutoCal(); }},
        {"get_Members    ", [&] { return lib.get_Members(text); }},
        {"get_Coupling    ", [&] { return lib.get_Coupling(coupling); }},
        {"put_Enabled    val = true", [&] { return lib.put_Enabled(true); }},
        {"get_Enabled    ", [&] { return lib.get_Enabled(flag); }},
        {"put_Range    val = 5", [&] { return lib.put_Range(5.0); }},
        {"get_Weighting    ", [&] { return lib.get_Weighting(weighting); }},
        {"put_Offset    val = -1", [&] { return lib.put_Offset(-1.0); }},
        {"get_IEPECurrent    ", [&] { return lib.get_IEPECurrent(real); }},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + " " + rows[i].first);
        const Corvane::HalqException e = Failure(rows[i].second);
        EXPECT_EQ(e.code, code(0x8004701DU));
        EXPECT_EQ(e.message, "A connection to the instrument has not been established.");
        const std::vector<std::string> logged = log.tracedLines();
        // A refused call leaves two lines, its trace and then the error, so the trace is the last
        // line but one.
        ASSERT_GE(logged.size(), 2u);
        EXPECT_EQ(logged[logged.size() - 2], std::string("ImpDigitizerChannel::") + rows[i].first);
    }
    EXPECT_TRUE(clients->gets.empty());
    EXPECT_TRUE(clients->puts.empty());
    EXPECT_EQ(channel.notified, 0);
    // Members needs no transfer, yet it is refused as well and leaves the caller's text empty.
    EXPECT_EQ(text, "");
}

// The frame's failure cases, per value kind, on a group of two cards. The caller's variable keeps
// its value whatever fails.
TEST_F(ScriptedChannelTest, FailedReadsReportTheLadderCodeAndLeaveTheVariable)
{
    ImpDsaChannel channel(&session, "pair", "1!CH1,2!CH1", {all1, all2}, true);
    LibDsaChannel& lib = channel;

    // Each getter reads into its variable, set to a value no card answers before every case.
    HalqDsaCouplingEnum coupling{};
    HalqDsaWeightingEnum weighting{};
    bool flag = false;
    double real = 0;
    // A row supplies one value kind with three answers: a good one, a different good one for the
    // disagreement, and one of the wrong kind. The reset and untouched functions set and test the
    // variable that get reads into.
    struct Getter {
        const char* name; // what the not-supported report names
        zure::Object good;
        zure::Object other;
        zure::Object wrongKind;
        std::function<void()> reset;
        std::function<int32_t()> get;
        std::function<bool()> untouched;
    };
    // The wrong-kind answers keep to plain numbers to show that kinds are not converted in either
    // direction: 1.0 is refused for an integer and 10 for a real. The first name is "Coupling"
    // with a capital because its getter reports the property that way; the other four report their
    // path key.
    const std::vector<Getter> getters = {
        {"Coupling", zure::Object(1), zure::Object(2), zure::Object(1.0),
         [&] { coupling = static_cast<HalqDsaCouplingEnum>(77); }, [&] { return lib.get_Coupling(coupling); },
         [&] { return coupling == 77; }},
        {"weighting", zure::Object(1001), zure::Object(1002), zure::Object(1001.0),
         [&] { weighting = static_cast<HalqDsaWeightingEnum>(77); }, [&] { return lib.get_Weighting(weighting); },
         [&] { return weighting == 77; }},
        {"enabled", zure::Object(true), zure::Object(false), zure::Object(1), [&] { flag = false; },
         [&] { return lib.get_Enabled(flag); }, [&] { return !flag; }},
        {"range", zure::Object(10.0), zure::Object(5.0), zure::Object(10), [&] { real = -77; },
         [&] { return lib.get_Range(real); }, [&] { return real == -77; }},
        {"iepe_current", zure::Object(0.004), zure::Object(0.002), zure::Object(4), [&] { real = -77; },
         [&] { return lib.get_IEPECurrent(real); }, [&] { return real == -77; }},
    };

    using Codes = zure::BadTransfer::Codes;
    // The transfer either throws, and then the answers do not matter, or it succeeds and the
    // answers themselves cause the failure.
    struct Case {
        const char* what;
        std::function<void()> failure; // thrown by the transfer; null: the cards answer `answers`
        int answers;                   // 0: good and good, 1: the two disagree, 2: wrong kind
        uint32_t code;
        bool logged;
    };
    // The unsupported report needs a refusal made up of 404 or 405 alone, or an empty group. Once
    // another status is among them, as in 404 with 500, the result is a network error. A warning
    // status has its own code and is the one failure that is not logged as an error.
    const std::vector<Case> cases = {
        {"404 alone", [] { throw zure::BadTransfer("error during transfer", Codes{404}); }, 0, 0x80047012U, true},
        {"405 alone", [] { throw zure::BadTransfer("error during transfer", Codes{405}); }, 0, 0x80047012U, true},
        {"empty group", [] { throw zure::EmptyTransfer("empty arguments"); }, 0, 0x80047012U, true},
        {"404 with 500", [] { throw zure::BadTransfer("error during transfer", Codes{404, 500}); }, 0, 0x80044001U,
         true},
        {"warning status", [] { throw zure::CheckTransfer("warning during transfer", Codes{202}); }, 0, 0x80047001U,
         false},
        {"cards disagree", nullptr, 1, 0x80044050U, true},
        {"wrong kind", nullptr, 2, 0x80044000U, true},
    };
    for (const Getter& getter : getters) {
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(std::string(getter.name) + " case " + std::to_string(i) + " " + c.what);
            // An empty function means that nothing is thrown, so the scripted values below are
            // used.
            clients->failure = c.failure;
            // Two values, one for each card: equal good ones, two different good ones, or two of
            // the wrong kind. In the last case they are equal, so the kind alone causes the
            // failure.
            clients->values = c.answers == 0   ? ValueList{getter.good, getter.good}
                              : c.answers == 1 ? ValueList{getter.good, getter.other}
                                               : ValueList{getter.wrongKind, getter.wrongKind};
            // The variables are shared by all cases, so each case sets its own again before the
            // read.
            getter.reset();
            const Corvane::HalqException e = Failure(getter.get);
            EXPECT_EQ(e.code, code(c.code));
            EXPECT_TRUE(getter.untouched());
            if (c.code == 0x80047012U) {
                EXPECT_EQ(e.message, std::string("Does not support this class-compliant feature: property ") +
                                         getter.name);
            }
            if (c.code == 0x80044001U) {
                // The network report lists all the statuses in brackets, in the order in which
                // they were thrown.
                EXPECT_EQ(e.message, "A network error has occurred: error during transfer (404, 500).");
            }
            // rfind with position 0 tests whether the line starts with the prefix. For the warning
            // status no error line follows, so the last line is the getter's own trace.
            const std::string last = log.tracedLines().back();
            EXPECT_EQ(last.rfind("Error:  ", 0) == 0, c.logged) << last;
        }
    }
}

TEST_F(ScriptedChannelTest, FailedWritesAndCommandsReportTheirNamesAndMarkNothing)
{
    CountingChannel channel(&session, "1!CH1", "1!CH1", {ch1}, false);
    LibDsaChannel& lib = channel;
    // Every transfer in this test fails with 404, so the reports differ just by the name that each
    // operation gives.
    clients->failure = [] { throw zure::BadTransfer("error during transfer", zure::BadTransfer::Codes{404}); };

    struct Row {
        uint32_t code;
        const char* message;
        std::function<int32_t()> call;
    };
    // Property writes name their path key; Configure and the commands name the method and end with
    // a full stop.
    const std::vector<Row> rows = {
        {0x80047012U, "Does not support this class-compliant feature: property enabled",
         [&] { return lib.put_Enabled(false); }},
        {0x80047012U, "Does not support this class-compliant feature: property auto_range_direction",
         [&] { return lib.put_AutoRangeDirection(HalqDsaAutoRangeDirectionDown); }},
        {0x80047011U, "Does not support this class-compliant feature: method Configure.",
         [&] {
             return lib.Configure(true, HalqDsaCouplingAC, 1.0, HalqDsaChannelModeDifferential,
                                  HalqDsaChannelFunctionIEPE);
         }},
        {0x80047011U, "Does not support this class-compliant feature: method AutoRangeOnce.",
         [&] { return lib.AutoRangeOnce(); }},
        {0x80047011U, "Does not support this class-compliant feature: method AutoZero.",
         [&] { return lib.AutoZero(); }},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + " " + rows[i].message);
        const Corvane::HalqException e = Failure(rows[i].call);
        EXPECT_EQ(e.code, code(rows[i].code));
        EXPECT_EQ(e.message, rows[i].message);
    }
    // Two of the rows, put_Enabled and Configure, would have notified on success. The count of 0
    // shows that the notification comes after the write and is skipped when the write throws.
    EXPECT_EQ(channel.notified, 0);
    EXPECT_TRUE(clients->writes.empty());
}

// An error queued by another thread is noticed at the end of an operation, after its transfer. A
// caller that gets this exception therefore cannot conclude that nothing was written.
TEST_F(ScriptedChannelTest, ThreadErrorFailsAfterTheTransferHasTakenEffect)
{
    CountingChannel channel(&session, "1!CH1", "1!CH1", {ch1}, false);
    LibDsaChannel& lib = channel;
    LibDigitizerChannel& digitizer = channel;
    clients->values = {zure::Object(1001)};
    // Queued once, yet each call below fails, so reporting the error does not remove it. The calls
    // report 0x80044011 and not the queued code.
    session.errorStore.queueThreadError(code(0x80044000U), "worker failed");

    EXPECT_EQ(Failure([&] { lib.put_AutoRangeMode(HalqDsaAutoRangeModeOff); }).code, code(0x80044011U));
    ASSERT_EQ(clients->writes.size(), 1u);
    EXPECT_EQ(clients->writes[0].path, "auto_range_mode");

    // The write reached the modules and marked the enabled channels changed before the check.
    EXPECT_EQ(Failure([&] { lib.put_Enabled(true); }).code, code(0x80044011U));
    EXPECT_EQ(channel.notified, 1);

    // Through LibDsaChannel the enum is copied only on success; the digitizer layer stores first.
    HalqDsaWeightingEnum weighting = HalqDsaWeightingNone;
    // The enumerator version reads into a variable of its own and copies it afterwards, so the
    // exception arrives before the caller's weighting changes.
    EXPECT_EQ(Failure([&] { lib.get_Weighting(weighting); }).code, code(0x80044011U));
    EXPECT_EQ(weighting, HalqDsaWeightingNone);
    int32_t number = 0;
    EXPECT_EQ(Failure([&] { digitizer.get_Weighting(number); }).code, code(0x80044011U));
    EXPECT_EQ(number, 1001);

    // A real needs no conversion to an enumeration, so it is stored straight into the caller's
    // variable and holds -0.5 although the call failed.
    clients->values = {zure::Object(-0.5)};
    double real = 0;
    EXPECT_EQ(Failure([&] { lib.get_Offset(real); }).code, code(0x80044011U));
    EXPECT_EQ(real, -0.5);
}

TEST_F(ScriptedChannelTest, BothInterfacesReachOneBody)
{
    ImpDsaChannel channel(&session, "1!CH1", "1!CH1", {ch1}, false);
    LibDsaChannel& lib = channel;
    LibDigitizerChannel& digitizer = channel;
    EXPECT_EQ(lib.put_Range(2.0), 0);
    EXPECT_EQ(digitizer.put_Range(3.0), 0);
    // The digitizer interface takes a plain integer where LibDsaChannel takes an enumerator; both
    // end up as the same integer in the request.
    EXPECT_EQ(digitizer.put_Coupling(2), 0);
    ASSERT_EQ(clients->writes.size(), 3u);
    EXPECT_EQ(clients->writes[1].path, "range");
    EXPECT_EQ(clients->writes[1].value, zure::Object(3.0));
    EXPECT_EQ(clients->writes[2].value, zure::Object(2));
    const std::vector<std::string> logged = log.tracedLines();
    // Three calls leave three lines, so the call through LibDsaChannel does not trace a second
    // time on its way to the shared body.
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_EQ(logged[0], "ImpDigitizerChannel::put_Range    val = 2");
    EXPECT_EQ(logged[1], "ImpDigitizerChannel::put_Range    val = 3");
    EXPECT_EQ(logged[2], "ImpDigitizerChannel::put_Coupling    val = 2");
}

TEST_F(ScriptedChannelTest, HooksReadQuietlyAndPassFailuresOn)
{
    ImpDsaChannel single(&session, "1!CH1", "1!CH1", {ch1}, false);
    ImpDsaChannel group(&session, "ALL", "1!CH1,1!CH2", {all1}, false);
    session.state->initialized = false; // the hooks make no connection check

    // Decided from the single-channel flag alone, before any read.
    EXPECT_EQ(group.GetStreamId(), -1);
    EXPECT_TRUE(clients->reads.empty());

    clients->values = {zure::Object(0x10100)};
    EXPECT_EQ(single.GetStreamIds(), (StreamIdList{0x10100}));
    ASSERT_EQ(clients->reads.size(), 1u);
    EXPECT_EQ(clients->reads[0].path, "stream_id");
    // The read has to use the group index that the channel was given when it was constructed.
    EXPECT_EQ(clients->reads[0].group, single.groupIndex);

    clients->values = {zure::Object(true)};
    EXPECT_TRUE(single.IsEnabled());

    // Two differing answers for one group. They are not combined: IsEnabled neither picks one nor
    // returns false.
    clients->values = {zure::Object(true), zure::Object(false)};
    // The hooks do not translate failures as the public operations do, so an InternalException
    // arrives here instead of a HalqException, and a failed transfer below arrives as the
    // BadTransfer that was thrown. Code that calls the hooks has to expect both.
    try {
        group.IsEnabled();
        ADD_FAILURE() << "no exception";
    } catch (const InternalException& e) {
        EXPECT_EQ(e.code, code(0x80044050U));
    }
    clients->failure = [] { throw zure::BadTransfer("error during transfer", zure::BadTransfer::Codes{404}); };
    EXPECT_THROW(single.GetStreamId(), zure::BadTransfer);
    // Covers the whole test: the hooks write no trace, and their failures add no error line.
    EXPECT_TRUE(log.tracedLines().empty());
}

// Sub-objects that record when they are deleted.
std::vector<std::string>* deletions = nullptr;

// Derives from the real sub-object, so the channel holds it like its own; the only addition is a
// destructor that notes the label. Deletions must point to a vector whenever such an object is
// destroyed.
template <class Base>
class Recorded : public Base {
public:
    Recorded(const char* label, int32_t group, ImpHalqInherent* root) : Base(group, root), label_(label) {}
    ~Recorded() override { deletions->push_back(label_); }

private:
    const char* label_;
};

// Written separately because the measurement's constructor takes a third argument, which Recorded
// does not pass on.
class RecordedMeasurement : public ImpDsaChannelMeasurement {
public:
    RecordedMeasurement(int32_t group, ImpHalqInherent* root) : ImpDsaChannelMeasurement(group, root, true) {}
    ~RecordedMeasurement() override { deletions->push_back("Measurement"); }
};

// The channel deletes its sub-objects itself, so the old one is deleted here and the channel
// becomes the owner of the new one. Two template parameters are needed because the member is an
// interface pointer and the replacement a derived class.
template <class T, class Pointer>
void Replace(Pointer& pointer, T* replacement)
{
    delete pointer;
    pointer = replacement;
}

TEST_F(ScriptedChannelTest, DeletingAChannelDeletesItsSubObjectsInOrder)
{
    std::vector<std::string> order;
    // Has to be set before the channel is deleted, as the recording destructors write through it.
    deletions = &order;
    auto* channel = new ImpDsaChannel(&session, "1!CH1", "1!CH1", {ch1}, false);
    // The replacements use the channel's own address group, like the sub-objects they stand in
    // for.
    const int32_t g = channel->groupIndex;
    // The replacements are made in another order than the one expected at the end, so a deletion
    // order that merely followed creation would fail the test.
    Replace(channel->Temperature, new Recorded<ImpDsaTemperature>("Temperature", g, &session));
    Replace(channel->Strain, new Recorded<ImpDsaStrain>("Strain", g, &session));
    Replace(channel->Overload, new Recorded<ImpDsaOverload>("Overload", g, &session));
    Replace(channel->Filter, new Recorded<ImpDsaFilter>("Filter", g, &session));
    Replace(channel->Measurement, new RecordedMeasurement(g, &session));
    Replace(channel->TEDS, new Recorded<ImpDsaTEDS>("TEDS", g, &session));
    Replace(channel->Transducer, new Recorded<ImpDsaTransducer>("Transducer", g, &session));
    Replace(channel->Sampling, new Recorded<ImpDsaSampling>("Sampling", g, &session));
    // The sub-objects deleted so far were the original ones, which record nothing; an entry here
    // would mean that a replacement had already been destroyed.
    ASSERT_TRUE(order.empty());

    // Through the interface the COM layer holds.
    delete static_cast<LibDsaChannel*>(channel);
    // The order is fixed by the channel's destructor and differs from the alphabet and from the
    // order of replacement. Each label must appear once, so a sub-object left out or deleted twice
    // would show as well.
    EXPECT_EQ(order, (std::vector<std::string>{"Temperature", "Overload", "Measurement", "Filter", "Strain", "TEDS",
                                               "Transducer", "Sampling"}));
    // The vector is local to this test, so the global pointer must not keep its address.
    deletions = nullptr;
}

} // namespace
