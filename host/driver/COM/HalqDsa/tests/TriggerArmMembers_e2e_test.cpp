// The driver object's arm, trigger, event and LXI sync members called through their interfaces as
// a client calls them, against the simulator: the null checks of every member, the records of
// the IVI members that run a driver-specific entry nested, and the members the driver does not
// support.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "COM/HalqDsa/ModelParts.h"
#include "COM/HalqDsa/tests/HalqDsaTestSupport.h"
#include "COM/HalqDsa/tests/TriggerArmInterfaceRows.h"
#include "dsa/trigger/ImpDsaTriggerSource.h"
#include "platform/tests/TempDirectory.h"

namespace {

using namespace halqdsatest;

// Runs the arm, trigger, event and LXI sync members on an open session against a simulated
// instrument. Each test calls Start first, which builds the simulator, initializes the driver
// object on it and works out the path prefix that Seed needs. Tests then call members through
// queried interfaces, change instrument values behind the driver with Seed, and look at the model
// directly where an independent view is needed. The two tests that trace close the session before
// they read the trace file and compare its record names.
class TriggerArmMembersE2e : public ::testing::Test {
protected:
    // The options are appended to "Cache=false", so a non-empty argument must bring its own
    // leading comma: ", DriverSetup=Trace=true" gives "Cache=false, DriverSetup=Trace=true".
    // Caching is off because the tests change values in the simulator after the session is open,
    // and a cached value would hide that.
    void Start(const std::string& options = "")
    {
        // The simulator must exist before Initialize, because the resource string is made from it.
        sim = std::make_unique<SimFixture>(SimFixture::withControllers(SimFixture::Layout::OneDigitizer));
        ASSERT_TRUE(d);
        ASSERT_EQ(Initialize(d.object, Resource(*sim), "Cache=false" + options), S_OK) << TakeErrorInfo().description;
        type = sim->sim().cardType(0, "slot1_1") + "/";
    }
    // Runs the close body under the interface and member name given here. They show up as the
    // record "IIviDriver.Close", which ends both expected traces.
    HRESULT Close()
    {
        return RunBody(d.object, IID_IIviDriver, "IIviDriver", "Close", [&] { return d->IIviDriver_Close(); });
    }
    // A failed query is reported but does not stop the test, so callers assert the returned
    // pointers before using them.
    template <class I>
    ComPtr<I> Query()
    {
        ComPtr<I> pointer;
        EXPECT_EQ(d.reference->QueryInterface(I::kIid, pointer.putVoid()), S_OK);
        return pointer;
    }
    // Writes straight into the simulated card, under the prefix found by Start, without passing
    // through the driver. A seeded value therefore adds no record to the trace.
    void Seed(const std::string& path, const zure::Object& value) { sim->sim().setValue(0, "slot1_1", type + path, value); }
    // Gives the model below the COM wrappers. Calls made through it leave no trace record, which
    // is why the nested test can read a source name without it appearing in the expected list.
    LibDsa& model() { return *d->root(); }
    // Walks the sources by position, which starts at 1, and returns the names of the enabled ones
    // in that order. It asks the model rather than get_TriggerSource, because that member reports
    // just the first enabled source and would hide a second one left on.
    std::vector<std::string> EnabledTriggerSources()
    {
        LibDsaTriggerSources& sources = *Trigger(model()).Sources;
        int32_t count = 0;
        sources.Count.get(count);
        std::vector<std::string> enabled;
        for (int32_t i = 1; i <= count; ++i) {
            const std::string name = sources.Name.get(i);
            bool on = false;
            sources.Item.get(name)->get_Enabled(on);
            if (on)
                enabled.push_back(name);
        }
        return enabled;
    }

    // Members are destroyed in reverse order, so this one outlives the driver object, and the
    // simulator declared next also outlives the driver object connected to it.
    halqdsatest::ScopedComInit com;
    std::unique_ptr<SimFixture> sim;
    halqdsatest::HeldHalqDsa d = MakeHalqDsa();
    std::string type;
    platform::testing::TempDirectory dir;
};

// On an initialized session each pointer of every member given null in turn (and all at once) is
// message 22 naming the member as its own wrapper names it, under its own interface, before
// anything is written or traced: an IVI member never enters the nested one.
TEST_F(TriggerArmMembersE2e, EachNullPointerInTurnIsMessage22OfTheOuterMemberAndLeavesNoRecord)
{
    const std::string trace = dir.file("nulls");
    // TraceName carries no extension; the file read back at the end is this name with ".xml"
    // added.
    Start(", DriverSetup=Trace=true, TraceName=" + trace);
    int refusals = 0;
    for (const triggerrows::Interface& expected : triggerrows::Interfaces()) {
        for (const triggerrows::Member& member : expected.members) {
            // Each case pairs a null mask with the parameter the message must name. If parameters
            // 0 and 2 are checked, the cases are mask 1 naming the first, mask 4 naming the
            // second, and mask 5 naming the first again. A member without checked pointers gets no
            // case and is not called.
            std::vector<std::pair<unsigned, const char*>> cases;
            unsigned all = 0;
            for (std::size_t i = 0; i < member.parameters.size(); ++i)
                if (member.parameters[i].checked) {
                    cases.emplace_back(1U << i, member.parameters[i].name);
                    all |= 1U << i;
                }
            // With a single checked pointer the combined mask would repeat the one case already
            // there. With several, the message must name the first, so the checks have to run in
            // parameter order.
            if (cases.size() > 1)
                cases.emplace_back(all, cases.front().second);
            for (const auto& [mask, parameter] : cases) {
                SCOPED_TRACE(std::string(expected.name) + "::" + member.name + ", null mask " + std::to_string(mask));
                const triggerrows::Outcome outcome = member.call(d.reference.get(), mask);
                const ErrorInfoFields error = TakeErrorInfo();
                EXPECT_EQ(outcome.result, kNullPointer);
                // The remaining pointers are valid in the single-null cases, and they must not
                // even be cleared: the null checks come before any output is reset.
                EXPECT_TRUE(outcome.untouched);
                EXPECT_EQ(error.description, std::string("HalqDsa: Null pointer passed for method '") + member.name +
                                                 "', parameter '" + parameter + "'.");
                EXPECT_EQ(error.iid, expected.iid);
                ++refusals;
            }
        }
    }
    // Counts the combined cases as well as the single ones, and fails if rows lose their checked
    // flags and the loops quietly do less.
    EXPECT_EQ(refusals, 60);
    ASSERT_EQ(Close(), S_OK);
    // The record of Close shows that tracing was running, so the absence of other records means
    // the refused calls really wrote none.
    EXPECT_EQ(QualifiedRecordNames(platform::testing::ReadWholeFile(trace + ".xml")), std::vector<std::string>{"IIviDriver.Close"});
}

// With tracing on, an IVI member served by a driver-specific entry writes that entry's record
// inside its own; one with a body of its own writes one record. A nested failure reaches the
// client with the inner entry's code and text.
TEST_F(TriggerArmMembersE2e, NestedEntriesWriteTheirRecordInsideTheOuterOne)
{
    const std::string trace = dir.file("nested");
    Start(", DriverSetup=Trace=true, TraceName=" + trace);
    ComPtr<IIviLxiSyncArm> arm = Query<IIviLxiSyncArm>();
    ComPtr<IIviLxiSyncArmSources> armSources = Query<IIviLxiSyncArmSources>();
    ComPtr<IIviLxiSyncArmAlarms> armAlarms = Query<IIviLxiSyncArmAlarms>();
    ComPtr<IIviLxiSyncTriggerAlarms> triggerAlarms = Query<IIviLxiSyncTriggerAlarms>();
    ComPtr<IIviLxiSyncTime> time = Query<IIviLxiSyncTime>();
    ComPtr<IIviLxiSyncEvents> events = Query<IIviLxiSyncEvents>();
    ComPtr<IIviLxiSyncTrigger> trigger = Query<IIviLxiSyncTrigger>();
    ComPtr<IHalqDsaTime> ownTime = Query<IHalqDsaTime>();
    ASSERT_TRUE(arm && armSources && armAlarms && triggerAlarms && time && events && trigger && ownTime);
    // Set before the two GetSystemTime calls below, both of which are expected to fail.
    Seed("sync/is_synchronized", zure::Object(false));

    LONG count = 0;
    EXPECT_EQ(arm->get_ArmCount(&count), S_OK) << TakeErrorInfo().description;
    EXPECT_EQ(armAlarms->DisableAll(), S_OK) << TakeErrorInfo().description;
    EXPECT_EQ(triggerAlarms->DisableAll(), S_OK) << TakeErrorInfo().description;
    // Start values that no successful call is expected to leave, so the checks below show that
    // neither failing call wrote its outputs.
    double seconds = -1;
    double fraction = -1;
    // The same call is made through the IVI interface and then through the driver's own, and each
    // error is taken before the next call can replace it.
    const HRESULT nested = time->GetSystemTime(&seconds, &fraction);
    const ErrorInfoFields nestedError = TakeErrorInfo();
    const HRESULT direct = ownTime->GetSystemTime(&seconds, &fraction);
    const ErrorInfoFields directError = TakeErrorInfo();
    EXPECT_TRUE(FAILED(nested));
    EXPECT_EQ(nested, direct);
    EXPECT_EQ(nestedError.description, directError.description);
    // A nested failure keeps the identifier of the inner interface, unlike a null pointer refusal,
    // which carries the outer one.
    EXPECT_EQ(nestedError.iid, directError.iid);
    EXPECT_EQ(seconds, -1);
    EXPECT_EQ(fraction, -1);
    EXPECT_EQ(events->DisableAll(), S_OK) << TakeErrorInfo().description;
    // The name is read from the model by position, so the test does not depend on how the sources
    // are called.
    Text source(Trigger(model()).Sources->Name.get(1).c_str());
    EXPECT_EQ(trigger->put_TriggerSource(source.value), S_OK) << TakeErrorInfo().description;
    BSTR name = nullptr;
    ASSERT_EQ(trigger->get_TriggerSource(&name), S_OK) << TakeErrorInfo().description;
    // A returned BSTR belongs to the caller, who must free it.
    SysFreeString(name);
    // Operator 1 stands for OR, so get_OrEnabled must answer VARIANT_TRUE.
    Seed("arm/source_operator", zure::Object(1));
    VARIANT_BOOL orEnabled = VARIANT_FALSE;
    EXPECT_EQ(armSources->get_OrEnabled(&orEnabled), S_OK) << TakeErrorInfo().description;
    EXPECT_EQ(orEnabled, VARIANT_TRUE);
    // The model refuses the removal of its first event; the body asks the model alone.
    EXPECT_EQ(events->RemoveAllCustomEvents(), kMethodNotSupported);
    // Discards the error of the expected refusal so that it does not stay on the thread for later
    // calls.
    TakeErrorInfo();
    ASSERT_EQ(Close(), S_OK);

    // Outer records come before the inner ones they contain. The eleven calls give sixteen
    // records, because five of them run a nested entry. IHalqDsaTime.GetSystemTime appears twice,
    // once nested and once called directly, and failed calls are recorded like successful ones.
    const std::vector<std::string> expected = {
        "IIviLxiSyncArm.get_ArmCount",       "IHalqDsaArm.get_ArmCount",
        "IIviLxiSyncArmAlarms.DisableAll",   "IHalqDsaAlarms.DisableAll",
        "IIviLxiSyncTriggerAlarms.DisableAll", "IHalqDsaAlarms.DisableAll",
        "IIviLxiSyncTime.GetSystemTime",     "IHalqDsaTime.GetSystemTime",
        "IHalqDsaTime.GetSystemTime",        "IIviLxiSyncEvents.DisableAll",
        "IHalqDsaEvents.DisableAll",         "IIviLxiSyncTrigger.put_TriggerSource",
        "IIviLxiSyncTrigger.get_TriggerSource", "IIviLxiSyncArmSources.get_OrEnabled",
        "IIviLxiSyncEvents.RemoveAllCustomEvents", "IIviDriver.Close",
    };
    EXPECT_EQ(QualifiedRecordNames(platform::testing::ReadWholeFile(trace + ".xml")), expected);
}

// The members the driver does not support answer, after the wrapper's checks, message 9 (methods)
// or 10 (properties) naming the member under the IVI interface's identifier, and change nothing.
TEST_F(TriggerArmMembersE2e, UnsupportedMembersAnswerMessage9Or10AndChangeNothing)
{
    Start();
    ComPtr<IIviLxiSyncArmSources> armSources = Query<IIviLxiSyncArmSources>();
    ComPtr<IIviLxiSyncTriggerSources> triggerSources = Query<IIviLxiSyncTriggerSources>();
    ComPtr<IIviLxiSyncArmAlarms> armAlarms = Query<IIviLxiSyncArmAlarms>();
    ComPtr<IIviLxiSyncTriggerAlarms> triggerAlarms = Query<IIviLxiSyncTriggerAlarms>();
    ComPtr<IIviLxiSyncEventLog> log = Query<IIviLxiSyncEventLog>();
    ASSERT_TRUE(armSources && triggerSources && armAlarms && triggerAlarms && log);
    // A real text rather than null, so a refusal cannot be message 22 about a null pointer.
    Text name("LAN0");
    // Joins four counts into one text, such as "2 3 4 4", so a single comparison before and after
    // covers both source lists and both alarm views.
    const auto counts = [&] {
        LONG a = -1, t = -1, aa = -1, ta = -1;
        armSources->get_Count(&a);
        triggerSources->get_Count(&t);
        armAlarms->get_Count(&aa);
        triggerAlarms->get_Count(&ta);
        return std::to_string(a) + " " + std::to_string(t) + " " + std::to_string(aa) + " " + std::to_string(ta);
    };
    const std::string before = counts();
    // Neither this pointer nor the 7s below are values a wrapper would produce, so the final
    // checks for null, 0 and VARIANT_FALSE show that the outputs were really cleared. The pointer
    // refers to no string and must not be read or freed.
    BSTR entry = reinterpret_cast<BSTR>(0x5A50);
    LONG entries = 7;
    VARIANT_BOOL enabled = 7;
    const struct {
        const char* member;
        IID iid;
        std::function<HRESULT()> call;
        HRESULT expected;
    } rows[] = {
        {"Add", IIviLxiSyncArmSources::kIid, [&] { return armSources->Add(name.value); }, kMethodNotSupported},
        {"Remove", IIviLxiSyncArmSources::kIid, [&] { return armSources->Remove(name.value); }, kMethodNotSupported},
        {"RemoveAllCustomArmSources", IIviLxiSyncArmSources::kIid, [&] { return armSources->RemoveAllCustomArmSources(); },
         kMethodNotSupported},
        {"Add", IIviLxiSyncTriggerSources::kIid, [&] { return triggerSources->Add(name.value); }, kMethodNotSupported},
        {"Remove", IIviLxiSyncTriggerSources::kIid, [&] { return triggerSources->Remove(name.value); },
         kMethodNotSupported},
        {"RemoveAllCustomTriggerSources", IIviLxiSyncTriggerSources::kIid,
         [&] { return triggerSources->RemoveAllCustomTriggerSources(); }, kMethodNotSupported},
        {"Add", IIviLxiSyncArmAlarms::kIid, [&] { return armAlarms->Add(name.value); }, kMethodNotSupported},
        {"Remove", IIviLxiSyncArmAlarms::kIid, [&] { return armAlarms->Remove(name.value); }, kMethodNotSupported},
        {"RemoveAllCustomArmAlarms", IIviLxiSyncArmAlarms::kIid, [&] { return armAlarms->RemoveAllCustomArmAlarms(); },
         kMethodNotSupported},
        {"Add", IIviLxiSyncTriggerAlarms::kIid, [&] { return triggerAlarms->Add(name.value); }, kMethodNotSupported},
        {"Remove", IIviLxiSyncTriggerAlarms::kIid, [&] { return triggerAlarms->Remove(name.value); },
         kMethodNotSupported},
        {"RemoveAllTriggerAlarms", IIviLxiSyncTriggerAlarms::kIid, [&] { return triggerAlarms->RemoveAllTriggerAlarms(); },
         kMethodNotSupported},
        {"Clear", IIviLxiSyncEventLog::kIid, [&] { return log->Clear(); }, kMethodNotSupported},
        {"GetNextEntry", IIviLxiSyncEventLog::kIid, [&] { return log->GetNextEntry(&entry); }, kMethodNotSupported},
        {"get_EntryCount", IIviLxiSyncEventLog::kIid, [&] { return log->get_EntryCount(&entries); },
         kPropertyNotSupported},
        {"get_Enabled", IIviLxiSyncEventLog::kIid, [&] { return log->get_Enabled(&enabled); }, kPropertyNotSupported},
        {"put_Enabled", IIviLxiSyncEventLog::kIid, [&] { return log->put_Enabled(VARIANT_TRUE); },
         kPropertyNotSupported},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i) + " " + rows[i].member);
        EXPECT_EQ(rows[i].call(), rows[i].expected);
        const ErrorInfoFields error = TakeErrorInfo();
        // The kind of member follows from the expected code: "Add" is reported as "method 'Add'",
        // and "get_EntryCount" as "property 'get_EntryCount'", with the accessor prefix kept.
        EXPECT_EQ(error.description, std::string("HalqDsa: Does not support this class-compliant feature: ") +
                                         (rows[i].expected == kMethodNotSupported ? "method '" : "property '") +
                                         rows[i].member + "'.");
        // The identifier is what tells the four "Add" rows apart, since their messages are the
        // same text.
        EXPECT_EQ(error.iid, rows[i].iid);
    }
    EXPECT_EQ(counts(), before);
    // The getters' results were cleared by their wrappers, and stay so.
    EXPECT_EQ(entry, nullptr);
    EXPECT_EQ(entries, 0);
    EXPECT_EQ(enabled, VARIANT_FALSE);
}

// Through their wrappers: OrEnabled refuses an operator that is neither AND nor OR, the trigger
// source is the first enabled one, a trigger source the model does not know changes nothing, both alarm views count the same alarms, and
// the fixed IsMaster answers through the nested entry while simulating.
TEST_F(TriggerArmMembersE2e, EdgeCasesOfTheLxiBodiesThroughTheirWrappers)
{
    Start();
    ComPtr<IIviLxiSyncArmSources> armSources = Query<IIviLxiSyncArmSources>();
    ComPtr<IIviLxiSyncTrigger> trigger = Query<IIviLxiSyncTrigger>();
    ComPtr<IIviLxiSyncArmAlarms> armAlarms = Query<IIviLxiSyncArmAlarms>();
    ComPtr<IIviLxiSyncTriggerAlarms> triggerAlarms = Query<IIviLxiSyncTriggerAlarms>();
    ComPtr<IHalqDsaAlarms> alarms = Query<IHalqDsaAlarms>();
    ComPtr<IIviLxiSyncTime> time = Query<IIviLxiSyncTime>();
    ASSERT_TRUE(armSources && trigger && armAlarms && triggerAlarms && alarms && time);

    // 5 is neither of the two operators, and it must come back as the offending value in the
    // message.
    Seed("arm/source_operator", zure::Object(5));
    VARIANT_BOOL orEnabled = 7;
    EXPECT_EQ(armSources->get_OrEnabled(&orEnabled), kInvalidValue);
    EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Invalid value '5' for method 'get_OrEnabled', parameter 'val'.");
    EXPECT_EQ(orEnabled, VARIANT_FALSE) << "cleared by the wrapper, then left alone";
    // VARIANT_TRUE is -1, but a client may pass any nonzero value, so 1 must be taken as true. The
    // write also replaces the seeded 5, which lets the next read succeed.
    EXPECT_EQ(armSources->put_OrEnabled(1), S_OK) << TakeErrorInfo().description;
    ASSERT_EQ(armSources->get_OrEnabled(&orEnabled), S_OK) << TakeErrorInfo().description;
    EXPECT_EQ(orEnabled, VARIANT_TRUE) << "1 is true";

    // The first enabled source by position; none is an empty text, not a null one.
    LibDsaTriggerSources& sources = *Trigger(model()).Sources;
    // Positions 2 and 5 are used so that the first enabled source is not simply the first in the
    // list; the simulated card must offer at least five.
    const std::string second = sources.Name.get(2);
    const std::string fifth = sources.Name.get(5);
    // The expected pointers refer into the two strings above, which must stay unchanged while the
    // table is in use. With the second and fifth both enabled, the answer is the second.
    const struct {
        std::vector<std::string> enabled;
        const char* expected;
    } triggerSources[] = {{{}, ""}, {{fifth}, fifth.c_str()}, {{second, fifth}, second.c_str()}};
    for (std::size_t i = 0; i < std::size(triggerSources); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        // Enabling a source leaves the others as they are, so each row starts from none enabled.
        sources.DisableAll();
        for (const std::string& on : triggerSources[i].enabled)
            sources.Item.get(on)->put_Enabled(true);
        BSTR got = reinterpret_cast<BSTR>(0x5A50);
        ASSERT_EQ(trigger->get_TriggerSource(&got), S_OK) << TakeErrorInfo().description;
        // By convention a null BSTR also means an empty text, so the difference has to be checked
        // before the text is compared.
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(TakeText(got), triggerSources[i].expected);
    }
    const std::string chosen = second;
    Text known(chosen.c_str());
    // The last row left the second and fifth enabled. Choosing the second must also switch the
    // fifth off, as the check for exactly one enabled source shows below.
    ASSERT_EQ(trigger->put_TriggerSource(known.value), S_OK) << TakeErrorInfo().description;
    Text unknown("NOSUCH");
    // Empties the request log so that it holds just what the refused call sends. Reads are
    // allowed, but a PUT would mean that sources were switched before the name was found to be
    // unknown.
    sim->sim().clearRequests();
    EXPECT_EQ(trigger->put_TriggerSource(unknown.value), kUnknownPhysical);
    TakeErrorInfo();
    for (const halqsim::LoggedRequest& request : sim->sim().requests())
        EXPECT_NE(request.method, "PUT") << request.path;
    EXPECT_EQ(EnabledTriggerSources(), std::vector<std::string>{chosen});
    // The empty text the getter answers while none is enabled is taken back: none stays enabled.
    Text none("");
    EXPECT_EQ(trigger->put_TriggerSource(none.value), S_OK) << TakeErrorInfo().description;
    EXPECT_TRUE(EnabledTriggerSources().empty());
    BSTR cleared = nullptr;
    ASSERT_EQ(trigger->get_TriggerSource(&cleared), S_OK) << TakeErrorInfo().description;
    EXPECT_EQ(TakeText(cleared), "");
    ASSERT_EQ(trigger->put_TriggerSource(known.value), S_OK) << TakeErrorInfo().description;

    // Three different start values, so the counts cannot compare equal merely because a getter
    // left its variable unwritten.
    LONG own = -1, armView = -2, triggerView = -3;
    ASSERT_EQ(alarms->get_Count(&own), S_OK);
    ASSERT_EQ(armAlarms->get_Count(&armView), S_OK);
    ASSERT_EQ(triggerAlarms->get_Count(&triggerView), S_OK);
    EXPECT_GT(own, 0);
    EXPECT_EQ(armView, own);
    EXPECT_EQ(triggerView, own);

    // Done last, because it changes the mode of the whole session for whatever follows.
    ASSERT_EQ(RunBody(d.object, IID_IIviDriverOperation, "IIviDriverOperation", "put_Simulate",
                      [&] { return d->IIviDriverOperation_put_Simulate(VARIANT_TRUE); }),
              S_OK)
        << TakeErrorInfo().description;
    // Starts as false, so the expected true must have been written by the call.
    VARIANT_BOOL master = VARIANT_FALSE;
    EXPECT_EQ(time->get_IsMaster(&master), S_OK) << TakeErrorInfo().description;
    EXPECT_EQ(master, VARIANT_TRUE);
}

} // namespace
