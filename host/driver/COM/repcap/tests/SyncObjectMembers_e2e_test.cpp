// What the alarm, arm-source, trigger-source and event objects do on the simulator: every model
// property and method row with its instrument path and a sample value, one alarm through its three
// views, the LXI and driver views of one source, the IVI value maps, the trigger's shared delay, the
// trigger alarm's Configure, the codes of an unknown name, and the records a nested entry writes.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "COM/repcap/tests/PropertySweep.h"
#include "COM/repcap/tests/RepCapTestSupport.h"
#include "COM/tests/ErrorInfoReader.h"
#include "platform/tests/TempDirectory.h"

namespace {

using platform::com::ComPtr;
using propertysweep::Getter;
using propertysweep::PropertyRow;
using propertysweep::Putter;
using repcaptest::Session;
using repcaptest::Text;

using halqdsatest::kInvalidValue;
using halqdsatest::kUnknownName;
using halqdsatest::kUnknownPhysical;

// Drives the alarm, arm-source, trigger-source and event objects through their COM interfaces and
// checks both ends: what the caller gets back and which PUT requests the simulator logged. Most
// tests are tables whose rows pair a bound call with the path, value or text expected of it;
// Getter and Putter make such calls from member pointers, and Record builds the expected request
// bodies. The SyncObjects fixture opens the session, keeps the objects and learns each path prefix
// from one write, so rows name only the last part. The request log accumulates, so tests clear it
// before the calls whose writes they count.
zure::Object Record(std::initializer_list<std::pair<const char*, zure::Object>> members)
{
    zure::Object record;
    for (const auto& [name, value] : members)
        record[name] = value;
    return record;
}

// The result of QueryInterface is not looked at: an object without the interface gives an empty
// pointer. In a call such as As<I>(o)->Configure(...) the temporary keeps its reference until the
// whole expression ends.
template <class I>
ComPtr<I> As(IUnknown* object)
{
    ComPtr<I> typed;
    object->QueryInterface(I::kIid, typed.putVoid());
    return typed;
}

// The shared getter and putter bound to one object, for the rows that name their object.
template <class I, class Com>
std::function<HRESULT(std::string*)> Getter(IUnknown* object, HRESULT (I::*get)(Com*))
{
    // With one argument the name picks the propertysweep overload, whose callable takes the object
    // first; bind_front fills that in. Only the raw pointer is kept, so the object must outlive
    // the callable, which the fixture's own references ensure.
    return std::bind_front(Getter(get), object);
}
template <class Put, class Value>
std::function<HRESULT()> Putter(IUnknown* object, Put put, Value value)
{
    // The value is copied into the callable, but a text is copied only as a pointer. The rows pass
    // string literals, which live as long as the program.
    return std::bind_front(Putter(put, value), object);
}

// The objects of one session: the first of each class, and the instrument path prefix each one's
// writes go to, found from one write.
class SyncObjects : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can use the eight
    // objects and the prefixes without checking them again.
    void SetUp() override
    {
        ASSERT_EQ(session.initialized(), S_OK) << TakeErrorInfo().description;
        alarm = session.Get<IUnknown>("HalqDsaAlarm");
        armAlarm = session.Get<IUnknown>("HalqDsaArmAlarm");
        triggerAlarm = session.Get<IUnknown>("HalqDsaTriggerAlarm");
        armSource = session.Get<IUnknown>("HalqDsaArmSource");
        // Index 1 asks for the second object of the class. Get answers an empty pointer when there
        // are fewer, which the check below catches.
        otherArmSource = session.Get<IUnknown>("HalqDsaArmSource", 1);
        triggerSource = session.Get<IUnknown>("HalqDsaTriggerSource");
        otherTriggerSource = session.Get<IUnknown>("HalqDsaTriggerSource", 1);
        event = session.Get<IUnknown>("HalqDsaEvent");
        ASSERT_TRUE(alarm && armAlarm && triggerAlarm && armSource && otherArmSource && triggerSource &&
                    otherTriggerSource && event);
        // These four writes stay in the simulator: each test starts with period 1, pattern 1,
        // level 1 and slope Fall. The members were picked to cause a single PUT; Enabled on a
        // trigger source would cause two and fail PrefixOf.
        alarmPrefix = PrefixOf(Putter(alarm.get(), &IHalqDsaAlarm::put_Period, 1.0), "period");
        armPrefix = PrefixOf(Putter(armSource.get(), &IHalqDsaArmSource::put_Pattern, LONG{1}), "pattern");
        triggerPrefix = PrefixOf(Putter(triggerSource.get(), &IHalqDsaTriggerSource::put_Level, 1.0), "level");
        eventPrefix = PrefixOf(Putter(event.get(), &IHalqDsaEvent::put_Slope, HalqDsaSourceSlopeFall), "slope");
    }

    // Every PUT since the log was last cleared, whatever its path, which lets a test prove that
    // nothing else was written.
    std::vector<halqsim::LoggedRequest> Puts() { return propertysweep::Requests(session.sim(), "PUT"); }
    // The writes to one path; enabling a trigger source also writes the trigger's analog flag.
    std::vector<halqsim::LoggedRequest> PutsTo(const std::string& path)
    {
        std::vector<halqsim::LoggedRequest> puts;
        for (const halqsim::LoggedRequest& request : Puts())
            if (request.path == path)
                puts.push_back(request);
        return puts;
    }
    // Makes one write and cuts the leaf off the path it went to. A path a/b/period with leaf
    // period gives a/b/, slash included, so prefix plus leaf is the full path again. If the write
    // did not cause exactly one PUT ending in the leaf, the prefix becomes a question mark, which
    // matches no real path.
    std::string PrefixOf(const std::function<HRESULT()>& write, const std::string& leaf)
    {
        session.sim()->clearRequests();
        EXPECT_EQ(write(), S_OK) << TakeErrorInfo().description;
        const std::vector<halqsim::LoggedRequest> puts = Puts();
        EXPECT_EQ(puts.size(), 1u);
        if (puts.size() != 1 || !puts[0].path.ends_with(leaf))
            return "?";
        // Each call overwrites the card, so after SetUp it is the one the event's write went to;
        // Store and the faults use it for all the objects.
        card = puts[0].card;
        return puts[0].path.substr(0, puts[0].path.size() - leaf.size());
    }
    // Changes the value at the simulator without going through the driver, so a later read shows
    // it only if the driver asks the instrument again.
    void Store(const std::string& path, const zure::Object& value) { session.sim()->setValue(0, card, path, value); }

    // Caching is off because the tests change values behind the driver's back with Store and
    // expect the next read to show them.
    Session session{halqtest::SimFixture::Layout::OneDigitizer, "Cache=false"};
    // Declared after the session and so destroyed before it: these references are released before
    // the session closes the driver.
    ComPtr<IUnknown> alarm, armAlarm, triggerAlarm, armSource, otherArmSource, triggerSource, otherTriggerSource, event;
    std::string card, alarmPrefix, armPrefix, triggerPrefix, eventPrefix;
};

TEST_F(SyncObjects, EachPropertyWritesItsPathAndReadsTheSimulatorsValue)
{
    using A = IHalqDsaAlarm;
    using S = IHalqDsaArmSource;
    using R = IHalqDsaArmSourceRPM;
    using T = IHalqDsaTriggerSource;
    using E = IHalqDsaEvent;
    const VARIANT_BOOL one = 1; // any non-zero flag is true
    // A row holds a label, the path's last part, the write, the value expected in the request, the
    // value the simulator holds for the read, the read, and its expected text. Period writes 0.5
    // but reads 2, so a getter that echoed the last write would fail. Flags read as -1, the number
    // of VARIANT_TRUE.
    const PropertyRow<std::string> alarmRows[] = {
        {"Alarm Enabled", "enabled", Putter(&A::put_Enabled, one), true, true, Getter(&A::get_Enabled), "-1"},
        {"Alarm Period", "period", Putter(&A::put_Period, 0.5), 0.5, 2.0, Getter(&A::get_Period), "2"},
        {"Alarm RepeatCount 0 (for ever)", "repeat_count", Putter(&A::put_RepeatCount, LONG{0}), 0, 3,
         Getter(&A::get_RepeatCount), "3"},
        {"Alarm TimeFraction", "time_fraction", Putter(&A::put_TimeFraction, 0.25), 0.25, 0.125,
         Getter(&A::get_TimeFraction), "0.125"},
        {"Alarm TimeSeconds", "time_seconds", Putter(&A::put_TimeSeconds, 100.0), 100.0, 200.0,
         Getter(&A::get_TimeSeconds), "200"},
    };
    // The RPM rows use another interface but the same object, and their paths go one level deeper
    // under the same prefix. A null text is written as an empty string.
    const PropertyRow<std::string> armSourceRows[] = {
        {"Arm source Detection RPMUp", "detection", Putter(&S::put_Detection, HalqDsaArmSourceDetectionRPMUp), 1000,
         1002, Getter(&S::get_Detection), "1002"},
        {"Arm source Enabled", "enabled", Putter(&S::put_Enabled, one), true, false, Getter(&S::get_Enabled), "0"},
        {"Arm source EventId", "event_id", Putter(&S::put_EventId, "LAN1"), "LAN1", "LAN2", Getter(&S::get_EventId),
         "LAN2"},
        {"Arm source EventId null", "event_id", Putter(&S::put_EventId, nullptr), "", "", Getter(&S::get_EventId), ""},
        {"Arm source Filter", "filter", Putter(&S::put_Filter, "*"), "*", "host1", Getter(&S::get_Filter), "host1"},
        {"Arm source Pattern", "pattern", Putter(&S::put_Pattern, LONG{5}), 5, 9, Getter(&S::get_Pattern), "9"},
        {"RPM Minimum", "rpm/minimum", Putter(&R::put_Minimum, 100.0), 100.0, 200.0, Getter(&R::get_Minimum), "200"},
        {"RPM Maximum", "rpm/maximum", Putter(&R::put_Maximum, 5000.0), 5000.0, 6000.0, Getter(&R::get_Maximum),
         "6000"},
        {"RPM Interval", "rpm/interval", Putter(&R::put_Interval, 50.0), 50.0, 25.0, Getter(&R::get_Interval), "25"},
    };
    // Detection numbers belong to their own enumeration: Low goes out as 1001 here, while for an
    // arm source Low is 3 and 1001 is RPMDown.
    const PropertyRow<std::string> triggerSourceRows[] = {
        {"Trigger source Detection Low", "detection", Putter(&T::put_Detection, HalqDsaTriggerSourceDetectionLow), 1001,
         1000, Getter(&T::get_Detection), "1000"},
        {"Trigger source Enabled", "enabled", Putter(&T::put_Enabled, one), true, true, Getter(&T::get_Enabled), "-1"},
        {"Trigger source EventId", "event_id", Putter(&T::put_EventId, "LAN3"), "LAN3", "LAN4",
         Getter(&T::get_EventId), "LAN4"},
        {"Trigger source Filter null", "filter", Putter(&T::put_Filter, nullptr), "", "a,b", Getter(&T::get_Filter),
         "a,b"},
        {"Trigger source Hysteresis", "hysteresis", Putter(&T::put_Hysteresis, 0.1), 0.1, 0.2,
         Getter(&T::get_Hysteresis), "0.2"},
        {"Trigger source Level", "level", Putter(&T::put_Level, 0.5), 0.5, 1.5, Getter(&T::get_Level), "1.5"},
    };
    // The driver's own interface passes a drive mode of 7 through unchecked; the LXI view of the
    // same event refuses anything above 2, as a later test shows.
    const PropertyRow<std::string> eventRows[] = {
        {"Event DestinationPath", "destination_path", Putter(&E::put_DestinationPath, "LAN0"), "LAN0", "LAN1,LAN2",
         Getter(&E::get_DestinationPath), "LAN1,LAN2"},
        {"Event DriveMode 7 (no member of its enumeration)", "drive_mode",
         Putter(&E::put_DriveMode, static_cast<HalqDsaEventDriveModeEnum>(7)), 7, 2, Getter(&E::get_DriveMode), "2"},
        {"Event Slope", "slope", Putter(&E::put_Slope, HalqDsaSourceSlopeRise), 0, 1, Getter(&E::get_Slope), "1"},
        {"Event Source null", "source", Putter(&E::put_Source, nullptr), "", "EXT1", Getter(&E::get_Source), "EXT1"},
    };
    // Enabling a trigger source also writes the trigger's analog flag.
    using propertysweep::OtherWrites;
    // An ASSERT inside Sweep only returns from Sweep, so the wrapper is what ends this test at the
    // first sweep that failed fatally.
    ASSERT_NO_FATAL_FAILURE(
        propertysweep::Sweep(session.sim(), {alarm.get(), card, alarmPrefix}, alarmRows, OtherWrites::Allowed));
    ASSERT_NO_FATAL_FAILURE(
        propertysweep::Sweep(session.sim(), {armSource.get(), card, armPrefix}, armSourceRows, OtherWrites::Allowed));
    ASSERT_NO_FATAL_FAILURE(propertysweep::Sweep(session.sim(), {triggerSource.get(), card, triggerPrefix},
                                                 triggerSourceRows, OtherWrites::Allowed));
    ASSERT_NO_FATAL_FAILURE(
        propertysweep::Sweep(session.sim(), {event.get(), card, eventPrefix}, eventRows, OtherWrites::Allowed));
}

TEST_F(SyncObjects, EachMethodWritesItsPathWithItsArgumentsInOneRequest)
{
    const VARIANT_BOOL one = 1;
    // Lives for the whole test, because the event row's lambda refers to it and runs only in the
    // loop below.
    Text source("EXT1");
    // Each row gives the full path and the whole body of the one request. The arm alarm row
    // expects the driver alarm's prefix, since both are views of one model alarm.
    const struct {
        const char* name;
        std::function<HRESULT()> call;
        std::string path;
        zure::Object written;
    } rows[] = {
        {"Alarm Configure",
         [&] { return As<IHalqDsaAlarm>(alarm.get())->Configure(one, 10.0, 0.5, 2.0, 4); },
         alarmPrefix + "configure",
         Record({{"enabled", true}, {"time_seconds", 10.0}, {"time_fraction", 0.5}, {"period", 2.0}, {"repeat_count", 4}})},
        {"Arm alarm Configure, disabling",
         [&] { return As<IIviLxiSyncArmAlarm>(armAlarm.get())->Configure(VARIANT_FALSE, 1.0, 0.0, 0.0, 0); },
         alarmPrefix + "configure",
         Record({{"enabled", false}, {"time_seconds", 1.0}, {"time_fraction", 0.0}, {"period", 0.0}, {"repeat_count", 0}})},
        {"Arm source Configure RPMDown",
         [&] { return As<IHalqDsaArmSource>(armSource.get())->Configure(one, HalqDsaArmSourceDetectionRPMDown); },
         armPrefix + "configure", Record({{"enabled", true}, {"detection", 1001}})},
        {"Trigger source Configure",
         [&] { return As<IHalqDsaTriggerSource>(triggerSource.get())->Configure(one, HalqDsaTriggerSourceDetectionFall); },
         triggerPrefix + "configure", Record({{"enabled", true}, {"detection", 1}})},
        {"Trigger source ConfigureAnalog",
         [&] {
             // All four arguments travel together in one body under configure_analog; level and
             // hysteresis are not sent as separate writes.
             return As<IHalqDsaTriggerSource>(triggerSource.get())
                 ->ConfigureAnalog(VARIANT_TRUE, HalqDsaTriggerSourceDetectionRise, 0.5, 0.1);
         },
         triggerPrefix + "configure_analog",
         Record({{"enabled", true}, {"detection", 0}, {"level", 0.5}, {"hysteresis", 0.1}})},
        {"Event Configure, null destination",
         [&] {
             // The null destination must arrive as an empty string in the record, not be left out
             // of it.
             return As<IHalqDsaEvent>(event.get())
                 ->Configure(HalqDsaEventDriveModeWiredOr, source.value, nullptr, HalqDsaSourceSlopeFall);
         },
         eventPrefix + "configure",
         Record({{"drive_mode", 2}, {"source", "EXT1"}, {"destination_path", ""}, {"slope", 1}})},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + " " + rows[i].name);
        session.sim()->clearRequests();
        ASSERT_EQ(rows[i].call(), S_OK) << TakeErrorInfo().description;
        // Only writes to the row's own path are counted, so the extra analog-flag write that comes
        // with enabling a trigger source does not upset the count of one.
        const auto puts = PutsTo(rows[i].path);
        ASSERT_EQ(puts.size(), 1u);
        EXPECT_TRUE(puts[0].value == rows[i].written);
    }
}

// The driver alarm, the arm alarm and the trigger alarm of one name are one model alarm: a value
// written through any of them reads back through all three.
TEST_F(SyncObjects, AValueWrittenThroughOneAlarmViewReadsBackThroughTheOtherTwo)
{
    // The precondition for the whole table: the first object of each class must carry the same
    // name, or the rows would compare different alarms. Indexing with 0 is fine because SetUp has
    // already found an object of each class.
    ASSERT_EQ(repcaptest::PhysicalName(repcaptest::ObjectsOf(session.driver(), "HalqDsaAlarm")[0]),
              repcaptest::PhysicalName(repcaptest::ObjectsOf(session.driver(), "HalqDsaArmAlarm")[0]));
    ASSERT_EQ(repcaptest::PhysicalName(repcaptest::ObjectsOf(session.driver(), "HalqDsaAlarm")[0]),
              repcaptest::PhysicalName(repcaptest::ObjectsOf(session.driver(), "HalqDsaTriggerAlarm")[0]));
    using D = IHalqDsaAlarm;
    using A = IIviLxiSyncArmAlarm;
    using T = IIviLxiSyncTriggerAlarm;
    IUnknown* d = alarm.get();
    IUnknown* a = armAlarm.get();
    IUnknown* t = triggerAlarm.get();
    struct Row {
        std::string name;
        std::function<HRESULT()> put;
        std::string read;
        std::vector<std::function<HRESULT(std::string*)>> gets; // driver, arm, trigger view
    };
    // The getters deliver text, so the expected count is turned into text too: 7 becomes "7".
    const auto repeat = [&](LONG n) { return std::to_string(n); };
    // RepeatCount is written through each view in turn with 7, 8 and 9. The numbers differ so that
    // a value left by the row before cannot pass for the new one.
    const Row rows[] = {
        {"RepeatCount through the driver alarm", Putter(d, &D::put_RepeatCount, LONG{7}), repeat(7),
         {Getter(d, &D::get_RepeatCount), Getter(a, &A::get_RepeatCount), Getter(t, &T::get_RepeatCount)}},
        {"RepeatCount through the arm alarm", Putter(a, &A::put_RepeatCount, LONG{8}), repeat(8),
         {Getter(d, &D::get_RepeatCount), Getter(a, &A::get_RepeatCount), Getter(t, &T::get_RepeatCount)}},
        {"RepeatCount through the trigger alarm", Putter(t, &T::put_RepeatCount, LONG{9}), repeat(9),
         {Getter(d, &D::get_RepeatCount), Getter(a, &A::get_RepeatCount), Getter(t, &T::get_RepeatCount)}},
        {"Enabled through the trigger alarm", Putter(t, &T::put_Enabled, VARIANT_BOOL{1}), "-1",
         {Getter(d, &D::get_Enabled), Getter(a, &A::get_Enabled), Getter(t, &T::get_Enabled)}},
        {"Period through the arm alarm", Putter(a, &A::put_Period, 0.75), "0.75",
         {Getter(d, &D::get_Period), Getter(a, &A::get_Period), Getter(t, &T::get_Period)}},
        {"TimeSeconds through the driver alarm", Putter(d, &D::put_TimeSeconds, 12.5), "12.5",
         {Getter(d, &D::get_TimeSeconds), Getter(a, &A::get_TimeSeconds), Getter(t, &T::get_TimeSeconds)}},
        {"TimeFraction through the trigger alarm", Putter(t, &T::put_TimeFraction, 0.375), "0.375",
         {Getter(d, &D::get_TimeFraction), Getter(a, &A::get_TimeFraction), Getter(t, &T::get_TimeFraction)}},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + " " + rows[i].name);
        ASSERT_EQ(rows[i].put(), S_OK) << TakeErrorInfo().description;
        for (std::size_t v = 0; v < rows[i].gets.size(); ++v) {
            // A fresh text for each view: a getter that delivers nothing leaves it empty instead
            // of showing the previous view's answer.
            std::string read;
            EXPECT_EQ(rows[i].gets[v](&read), S_OK) << "view " << v;
            EXPECT_EQ(read, rows[i].read) << "view " << v;
        }
    }
}

// The LXI view of a source or an event and its driver view are one object over one model item.
TEST_F(SyncObjects, TheLxiAndDriverViewsOfOneSourceShowTheSameSettings)
{
    using S = IHalqDsaArmSource;
    using LS = IIviLxiSyncArmSource;
    using T = IHalqDsaTriggerSource;
    using LT = IIviLxiSyncTriggerSource;
    using E = IHalqDsaEvent;
    using LE = IIviLxiSyncEvent;
    IUnknown* s = armSource.get();
    IUnknown* t = triggerSource.get();
    IUnknown* e = event.get();
    // Each row writes through one view and reads through the other, in both directions.
    // Enumerations are compared as numbers: Detection Low set by the driver's name must read 3
    // through the LXI view, and 2 written there must read 2 through the driver's.
    const struct {
        const char* name;
        std::function<HRESULT()> put;
        std::function<HRESULT(std::string*)> get;
        std::string read;
    } rows[] = {
        {"arm Enabled, LXI to driver", Putter(s, &LS::put_Enabled, VARIANT_BOOL{1}), Getter(s, &S::get_Enabled), "-1"},
        {"arm Filter, driver to LXI", Putter(s, &S::put_Filter, "f1"), Getter(s, &LS::get_Filter), "f1"},
        {"arm EventId, LXI to driver", Putter(s, &LS::put_EventId, "id1"), Getter(s, &S::get_EventId), "id1"},
        {"arm Detection Low, driver to LXI", Putter(s, &S::put_Detection, HalqDsaArmSourceDetectionLow),
         Getter(s, &LS::get_Detection), "3"},
        {"arm Detection High, LXI to driver", Putter(s, &LS::put_Detection, LONG{2}), Getter(s, &S::get_Detection), "2"},
        {"trigger EventId, LXI to driver", Putter(t, &LT::put_EventId, "id2"), Getter(t, &T::get_EventId), "id2"},
        {"trigger Filter, driver to LXI", Putter(t, &T::put_Filter, "f2"), Getter(t, &LT::get_Filter), "f2"},
        {"trigger Detection Fall, LXI to driver", Putter(t, &LT::put_Detection, LONG{1}), Getter(t, &T::get_Detection),
         "1"},
        {"event Source, LXI to driver", Putter(e, &LE::put_Source, "ALARM1"), Getter(e, &E::get_Source), "ALARM1"},
        {"event DestinationPath, driver to LXI", Putter(e, &E::put_DestinationPath, "LAN5"),
         Getter(e, &LE::get_DestinationPath), "LAN5"},
        {"event DriveMode, LXI to driver", Putter(e, &LE::put_DriveMode, LONG{2}), Getter(e, &E::get_DriveMode), "2"},
        {"event Slope, driver to LXI", Putter(e, &E::put_Slope, HalqDsaSourceSlopeFall), Getter(e, &LE::get_Slope), "1"},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + " " + rows[i].name);
        ASSERT_EQ(rows[i].put(), S_OK) << TakeErrorInfo().description;
        // Starts empty for each row, so the text compared is the one this getter delivered.
        std::string read;
        ASSERT_EQ(rows[i].get(&read), S_OK) << TakeErrorInfo().description;
        EXPECT_EQ(read, rows[i].read);
    }
}

// The IVI values each LXI member accepts, one to one onto the driver's; anything else, written or
// read, is message 8 naming the value, the member and the parameter, sends nothing and writes
// nothing to the caller (whose output keeps the 0 its wrapper cleared it to).
TEST_F(SyncObjects, TheLxiValueMapsPassTheirValuesAndRefuseTheRestWithMessage8)
{
    using LS = IIviLxiSyncArmSource;
    using LT = IIviLxiSyncTriggerSource;
    using LE = IIviLxiSyncEvent;
    IUnknown* s = armSource.get();
    IUnknown* t = triggerSource.get();
    IUnknown* e = event.get();
    Text text("x");
    // One row is one call with everything it may leave behind: a request, an error text and an
    // output. Empty path, refusal or output fields also steer the checks in the loop below.
    struct Row {
        std::string name;
        std::function<void()> setUp; // a value the simulator holds first
        std::function<HRESULT(std::string*)> call;
        std::string path; // written, or "" when nothing may be
        zure::Object written;
        std::string refusal; // message 8's inserts, or "" when accepted
        std::string output;  // what the caller's variable holds afterwards
    };
    // Gives a write the signature of a read by ignoring the text argument, so both kinds fit the
    // call field. The caller's text then stays empty.
    auto put = [](std::function<HRESULT()> f) { return [f](std::string*) { return f(); }; };
    // Captures path and value by copy, because both parameters are gone by the time the loop runs
    // the row's setUp.
    auto stored = [&](std::string path, zure::Object value) { return [=, this] { Store(path, value); }; };
    std::vector<Row> rows;
    // The four arm detections, 0 to 3, reach the instrument as the same numbers; 4 is the first
    // value outside the map.
    for (LONG v = 0; v <= 3; ++v)
        rows.push_back({"arm put_Detection " + std::to_string(v), {}, put(Putter(s, &LS::put_Detection, v)),
                        armPrefix + "detection", v, "", ""});
    rows.push_back({"arm put_Detection 4", {}, put(Putter(s, &LS::put_Detection, LONG{4})), "", {},
                    "'4' for method 'put_Detection', parameter 'val'", ""});
    rows.push_back({"arm Configure High", {}, put([&] { return As<LS>(s)->Configure(VARIANT_TRUE, 2); }),
                    armPrefix + "configure", Record({{"enabled", true}, {"detection", 2}}), "", ""});
    // 1000 is RPMUp, which the driver's own interface writes without complaint in the property
    // sweep. The LXI map has no such value, so the same number is refused here.
    rows.push_back({"arm Configure RPMUp", {}, put([&] { return As<LS>(s)->Configure(VARIANT_TRUE, 1000); }), "", {},
                    "'1000' for method 'Configure', parameter 'Detection'", ""});
    rows.push_back({"arm get_Detection Low", stored(armPrefix + "detection", 3), Getter(s, &LS::get_Detection), "", {},
                    "", "3"});
    // The simulator holds a value that only the driver's interface can express. The read itself
    // works, but the result cannot be mapped, so the caller gets message 8 and a 0.
    rows.push_back({"arm get_Detection RPMUp", stored(armPrefix + "detection", 1000), Getter(s, &LS::get_Detection), "",
                    {}, "'1000' for method 'get_Detection', parameter 'val'", "0"});
    // A trigger source takes only 0 and 1 here, so 2, which is High for an arm source, is refused
    // in the row after this loop.
    for (LONG v = 0; v <= 1; ++v)
        rows.push_back({"trigger put_Detection " + std::to_string(v), {}, put(Putter(t, &LT::put_Detection, v)),
                        triggerPrefix + "detection", v, "", ""});
    rows.push_back({"trigger put_Detection 2", {}, put(Putter(t, &LT::put_Detection, LONG{2})), "", {},
                    "'2' for method 'put_Detection', parameter 'val'", ""});
    rows.push_back({"trigger get_Detection Fall", stored(triggerPrefix + "detection", 1), Getter(t, &LT::get_Detection),
                    "", {}, "", "1"});
    rows.push_back({"trigger get_Detection High", stored(triggerPrefix + "detection", 1000),
                    Getter(t, &LT::get_Detection), "", {}, "'1000' for method 'get_Detection', parameter 'val'", "0"});
    // The delay of 0.5 is a good value, yet the row expects no request at all: the detection is
    // checked before the delay is sent.
    rows.push_back({"trigger Configure 3", {}, put([&] { return As<LT>(t)->Configure(0.5, 3); }), "", {},
                    "'3' for method 'Configure', parameter 'Detection'", ""});
    for (LONG v = 0; v <= 2; ++v)
        rows.push_back({"event put_DriveMode " + std::to_string(v), {}, put(Putter(e, &LE::put_DriveMode, v)),
                        eventPrefix + "drive_mode", v, "", ""});
    rows.push_back({"event put_DriveMode 3", {}, put(Putter(e, &LE::put_DriveMode, LONG{3})), "", {},
                    "'3' for method 'put_DriveMode', parameter 'val'", ""});
    rows.push_back({"event put_Slope 1", {}, put(Putter(e, &LE::put_Slope, LONG{1})), eventPrefix + "slope", 1, "", ""});
    rows.push_back({"event put_Slope 2", {}, put(Putter(e, &LE::put_Slope, LONG{2})), "", {},
                    "'2' for method 'put_Slope', parameter 'val'", ""});
    // With both arguments bad, the message names only the first one checked. The next row has a
    // good drive mode, which brings the slope's own refusal to light.
    rows.push_back({"event Configure 5 and 7: the drive mode first", {},
                    put([&] { return As<LE>(e)->Configure(5, text.value, text.value, 7); }), "", {},
                    "'5' for method 'Configure', parameter 'DriveMode'", ""});
    rows.push_back({"event Configure 1 and 7", {}, put([&] { return As<LE>(e)->Configure(1, text.value, text.value, 7); }),
                    "", {}, "'7' for method 'Configure', parameter 'Slope'", ""});
    // The smallest drive mode and the largest slope are both accepted, and the null destination
    // goes out as an empty string.
    rows.push_back({"event Configure 0 and 1", {}, put([&] { return As<LE>(e)->Configure(0, text.value, nullptr, 1); }),
                    eventPrefix + "configure",
                    Record({{"drive_mode", 0}, {"source", "x"}, {"destination_path", ""}, {"slope", 1}}), "", ""});
    rows.push_back({"event get_Slope 2", stored(eventPrefix + "slope", 2), Getter(e, &LE::get_Slope), "", {},
                    "'2' for method 'get_Slope', parameter 'val'", "0"});
    rows.push_back({"event get_DriveMode WiredOr", stored(eventPrefix + "drive_mode", 2), Getter(e, &LE::get_DriveMode),
                    "", {}, "", "2"});
    // The driver's interface does not check drive modes, so an instrument can hold one such as 5;
    // the LXI getter has to refuse it on the way back.
    rows.push_back({"event get_DriveMode 5", stored(eventPrefix + "drive_mode", 5), Getter(e, &LE::get_DriveMode), "",
                    {}, "'5' for method 'get_DriveMode', parameter 'val'", "0"});

    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + " " + row.name);
        // Most rows leave setUp as an empty std::function, which tests false; calling it would
        // throw.
        if (row.setUp)
            row.setUp();
        session.sim()->clearRequests();
        // Drops any error left by an earlier row, so the text taken after the call belongs to this
        // call.
        TakeErrorInfo();
        std::string output;
        const HRESULT result = row.call(&output);
        const ErrorInfoFields error = TakeErrorInfo();
        const std::vector<halqsim::LoggedRequest> puts = Puts();
        if (row.refusal.empty()) {
            EXPECT_EQ(result, S_OK) << error.description;
        } else {
            EXPECT_EQ(result, kInvalidValue);
            EXPECT_EQ(error.description, "HalqDsa: Invalid value " + row.refusal + ".");
        }
        // An empty path covers refused writes and every read: neither may cause a PUT.
        if (row.path.empty()) {
            EXPECT_TRUE(puts.empty());
        } else {
            ASSERT_EQ(puts.size(), 1u);
            EXPECT_EQ(puts[0].path, row.path);
            EXPECT_TRUE(puts[0].value == row.written);
        }
        // Rows that write leave output empty, and their text is not compared.
        if (!row.output.empty()) {
            EXPECT_EQ(output, row.output);
        }
    }
}

// The trigger's delay is one value for every trigger source: Configure writes it, then the
// source's detection; a refused detection writes neither; a refused delay leaves the detection.
TEST_F(SyncObjects, TheTriggerDelayIsSharedByEverySourceAndConfigureWritesItFirst)
{
    const ComPtr<IIviLxiSyncTriggerSource> source = As<IIviLxiSyncTriggerSource>(triggerSource.get());
    const ComPtr<IIviLxiSyncTriggerSource> other = As<IIviLxiSyncTriggerSource>(otherTriggerSource.get());
    session.sim()->clearRequests();
    // Two requests are expected from one call, and their order matters: the delay at index 0, the
    // detection at index 1.
    ASSERT_EQ(source->Configure(0.5, 0), S_OK) << TakeErrorInfo().description;
    std::vector<halqsim::LoggedRequest> puts = Puts();
    ASSERT_EQ(puts.size(), 2u);
    const std::string delayPath = puts[0].path;
    EXPECT_TRUE(delayPath.ends_with("trigger/delay")) << delayPath;
    // The delay's path must not contain this source's prefix, which is what shows that the value
    // belongs to the trigger as a whole.
    EXPECT_EQ(delayPath.find(triggerPrefix), std::string::npos) << "no source's path";
    EXPECT_TRUE(puts[0].value == zure::Object(0.5));
    EXPECT_EQ(puts[1].path, triggerPrefix + "detection");
    EXPECT_TRUE(puts[1].value == zure::Object(0));

    double delay = 0.0;
    ASSERT_EQ(other->get_Delay(&delay), S_OK);
    EXPECT_EQ(delay, 0.5);
    // The driver object itself answers for the trigger, which gives a third way to read the same
    // delay.
    ComPtr<IHalqDsaTrigger> trigger;
    ASSERT_EQ(static_cast<CNode*>(session.driver())->QueryInterface(IHalqDsaTrigger::kIid, trigger.putVoid()), S_OK);
    // Cleared so that the 0.5 checked next must come from the trigger and not from the read before
    // it.
    delay = 0.0;
    ASSERT_EQ(trigger->get_Delay(&delay), S_OK);
    EXPECT_EQ(delay, 0.5);
    // The other direction: a write through the second source shows through the first. A negative
    // delay is accepted.
    ASSERT_EQ(other->put_Delay(-0.25), S_OK);
    ASSERT_EQ(source->get_Delay(&delay), S_OK);
    EXPECT_EQ(delay, -0.25);

    session.sim()->clearRequests();
    // 5 is no trigger detection, so the good delay of 0.75 must not be sent either; a half-applied
    // Configure would change every source.
    EXPECT_EQ(source->Configure(0.75, 5), kInvalidValue);
    EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Invalid value '5' for method 'Configure', parameter 'Detection'.");
    EXPECT_TRUE(Puts().empty());

    // From here on, PUT requests to the delay's path are answered with status 500.
    halqsim::Fault refused;
    refused.card = card;
    refused.path = delayPath;
    refused.method = "PUT";
    refused.status = 500;
    session.sim()->addFault(0, refused);
    session.sim()->clearRequests();
    // Detection 1 is valid, so this failure can come only from the delay write.
    const HRESULT result = source->Configure(0.75, 1);
    EXPECT_TRUE(FAILED(result));
    EXPECT_TRUE(TakeErrorInfo().description.starts_with("HalqDsa: "));
    // The refused delay request may itself be in the log, so only the detection's path is ruled
    // out, not all writes.
    for (const halqsim::LoggedRequest& request : Puts())
        EXPECT_NE(request.path, triggerPrefix + "detection");
}

// The trigger alarm's Configure writes the enabled state it read with the four values; when that
// read fails, nothing is written.
TEST_F(SyncObjects, TriggerAlarmConfigureKeepsTheEnabledStateAndWritesNothingWhenItsReadFails)
{
    const ComPtr<IIviLxiSyncTriggerAlarm> view = As<IIviLxiSyncTriggerAlarm>(triggerAlarm.get());
    // Both states are tried, because a Configure that always sent the same flag would pass one of
    // them.
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        // Set behind the driver, so Configure can know the state only by reading it from the
        // instrument.
        Store(alarmPrefix + "enabled", enabled);
        session.sim()->clearRequests();
        ASSERT_EQ(view->Configure(30.0, 0.5, 1.5, 6), S_OK) << TakeErrorInfo().description;
        const std::vector<halqsim::LoggedRequest> puts = Puts();
        ASSERT_EQ(puts.size(), 1u);
        EXPECT_EQ(puts[0].path, alarmPrefix + "configure");
        // Four arguments go in and five members come out; the enabled member is the one the driver
        // had to read for itself.
        EXPECT_TRUE(puts[0].value == Record({{"enabled", enabled},
                                             {"time_seconds", 30.0},
                                             {"time_fraction", 0.5},
                                             {"period", 1.5},
                                             {"repeat_count", 6}}));
        // 5 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that set nothing would
        // be noticed.
        VARIANT_BOOL now = 5;
        ASSERT_EQ(view->get_Enabled(&now), S_OK);
        EXPECT_EQ(now, enabled ? VARIANT_TRUE : VARIANT_FALSE);
    }
    // Only the GET of the enabled flag fails. A PUT to the configure path would still be accepted,
    // so an empty log shows that Configure stopped before writing.
    halqsim::Fault refused;
    refused.card = card;
    refused.path = alarmPrefix + "enabled";
    refused.method = "GET";
    refused.status = 500;
    session.sim()->addFault(0, refused);
    session.sim()->clearRequests();
    EXPECT_TRUE(FAILED(view->Configure(31.0, 0.0, 0.0, 1)));
    EXPECT_TRUE(TakeErrorInfo().description.starts_with("HalqDsa: "));
    EXPECT_TRUE(Puts().empty());
}

// An object whose name the model no longer knows gets the model's refusal, with the collection's
// own code, also through a nested LXI entry; the trigger delay, which no source owns, still answers.
TEST_F(SyncObjects, AnUnknownNameIsTheModelsRefusalWithItsCollectionsCode)
{
    // The rows hold references to these two texts, so they must be declared first and outlive the
    // table.
    const std::string physical = "Unknown physical repeated capability selector.";
    const std::string name = "Unknown name in selector.";
    // Driver and LXI entries are mixed for each kind of source. Alarms and sources expect the
    // physical-name refusal, events the plain unknown-name one.
    const struct {
        const char* className;
        std::function<HRESULT(IUnknown*)> call;
        HRESULT expected;
        const std::string& text;
    } rows[] = {
        {"HalqDsaAlarm", [](IUnknown* o) { double v; return As<IHalqDsaAlarm>(o)->get_Period(&v); }, kUnknownPhysical,
         physical},
        {"HalqDsaArmAlarm", [](IUnknown* o) { LONG v; return As<IIviLxiSyncArmAlarm>(o)->get_RepeatCount(&v); },
         kUnknownPhysical, physical},
        {"HalqDsaTriggerAlarm", [](IUnknown* o) { return As<IIviLxiSyncTriggerAlarm>(o)->Configure(1, 0, 0, 0); },
         kUnknownPhysical, physical},
        {"HalqDsaArmSource", [](IUnknown* o) { LONG v; return As<IHalqDsaArmSource>(o)->get_Pattern(&v); },
         kUnknownPhysical, physical},
        {"HalqDsaArmSource", [](IUnknown* o) { double v; return As<IHalqDsaArmSourceRPM>(o)->get_Interval(&v); },
         kUnknownPhysical, physical},
        {"HalqDsaArmSource", [](IUnknown* o) { LONG v; return As<IIviLxiSyncArmSource>(o)->get_Detection(&v); },
         kUnknownPhysical, physical},
        {"HalqDsaTriggerSource", [](IUnknown* o) { double v; return As<IHalqDsaTriggerSource>(o)->get_Level(&v); },
         kUnknownPhysical, physical},
        {"HalqDsaTriggerSource", [](IUnknown* o) { return As<IIviLxiSyncTriggerSource>(o)->Configure(0.0, 0); },
         kUnknownPhysical, physical},
        {"HalqDsaEvent", [](IUnknown* o) { BSTR v = nullptr; return As<IHalqDsaEvent>(o)->get_Source(&v); },
         kUnknownName, name},
        {"HalqDsaEvent", [](IUnknown* o) { return As<IIviLxiSyncEvent>(o)->put_Slope(1); }, kUnknownName, name},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + " " + rows[i].className);
        // at(0) throws instead of reading past the end if the class has no object, and the cast
        // gives null for an object that is no CRepCap.
        auto* object = dynamic_cast<CRepCap*>(repcaptest::ObjectsOf(session.driver(), rows[i].className).at(0));
        ASSERT_NE(object, nullptr);
        // A copy of the real name, needed to undo the renaming once the row is done.
        const std::string kept = object->physicalName();
        // Only the name changes; the object stays in the driver's list with its index, so the
        // refusal must come from looking up the name.
        object->SetIdentity("NOSUCH", object->index());
        ComPtr<IUnknown> unknown;
        ASSERT_EQ(object->QueryInterface(IID_IUnknown, unknown.putVoid()), S_OK);
        TakeErrorInfo();
        EXPECT_EQ(rows[i].call(unknown.get()), rows[i].expected);
        const ErrorInfoFields error = TakeErrorInfo();
        EXPECT_EQ(error.description, "HalqDsa: " + rows[i].text);
        // With the name still unknown, the delay must answer: its path goes through the trigger
        // and not through the source.
        if (std::string(rows[i].className) == "HalqDsaTriggerSource") {
            double delay = 1.0;
            EXPECT_EQ(As<IIviLxiSyncTriggerSource>(unknown.get())->get_Delay(&delay), S_OK);
        }
        // Several rows use the first object of the same class, so the name is put back before the
        // next one starts.
        object->SetIdentity(kept, object->index());
    }
}

} // namespace
