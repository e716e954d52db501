// The driver object's sync, start, time, reference-oscillator, alarm, internal-reference and IVI
// LXI sync members against the simulator, each run inside the entry contract with its own member
// record. Until every repeated-capability class carries its interfaces, an Item that finds an
// object of a shell answers E_NOINTERFACE (the shell answers ISupportErrorInfo alone).

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "COM/HalqDsa/ModelParts.h"
#include "COM/HalqDsa/tests/HalqDsaTestSupport.h"
#include "COM/framework/Collections.h"
#include "COM/repcap/RepCapClasses.h"
#include "dsa/trigger/ImpDsaTriggerSource.h"

namespace {

using namespace halqdsatest;

// The lookup tests also branch on this value: a row that expects it must receive a non-null object
// and releases it.
constexpr HRESULT kFoundObject = S_OK; // every repeated-capability object carries its interfaces
// The literal is unsigned because bit 31 is set, which marks a failure; the cast turns it into the
// negative HRESULT that the members return.
constexpr HRESULT kNotSynchronized = static_cast<HRESULT>(0x80044019U);
// What a member answers here when the simulator replies to its request with status 500, as Refuse
// arranges.
constexpr HRESULT kNetworkError = static_cast<HRESULT>(0x80044001U);

// The interface a member is recorded under.
struct Iface {
    // Held by reference, not copied, so an Iface must be built from an IID that outlives it; the
    // IID_ constants do.
    const IID& iid;
    const char* name;
};
// In each of these pairs the IID and the text must name the same interface: Run hands both to
// MethodInfo, and nothing here compares them.
const Iface kSync{IID_IHalqDsaSync, "IHalqDsaSync"};
const Iface kStart{IID_IHalqDsaStart, "IHalqDsaStart"};
const Iface kTime{IID_IHalqDsaTime, "IHalqDsaTime"};
const Iface kOscillator{IID_IHalqDsaReferenceOscillator, "IHalqDsaReferenceOscillator"};
const Iface kAlarms{IID_IHalqDsaAlarms, "IHalqDsaAlarms"};
const Iface kInternalReferences{IID_IHalqDsaInternalReferences, "IHalqDsaInternalReferences"};
const Iface kTriggerSources{IID_IHalqDsaTriggerSources, "IHalqDsaTriggerSources"};
const Iface kLxiSync{IID_IIviLxiSync, "IIviLxiSync"};
const Iface kLxiArm{IID_IIviLxiSyncArm, "IIviLxiSyncArm"};
const Iface kLxiArmSources{IID_IIviLxiSyncArmSources, "IIviLxiSyncArmSources"};
const Iface kLxiArmAlarms{IID_IIviLxiSyncArmAlarms, "IIviLxiSyncArmAlarms"};
const Iface kLxiEvents{IID_IIviLxiSyncEvents, "IIviLxiSyncEvents"};
const Iface kLxiTrigger{IID_IIviLxiSyncTrigger, "IIviLxiSyncTrigger"};
const Iface kLxiTriggerSources{IID_IIviLxiSyncTriggerSources, "IIviLxiSyncTriggerSources"};
const Iface kLxiTriggerAlarms{IID_IIviLxiSyncTriggerAlarms, "IIviLxiSyncTriggerAlarms"};

// An output as the tests compare it; a BSTR is freed here.
std::string Show(BSTR value) { return value == nullptr ? "<null>" : "'" + TakeText(value) + "'"; }
// Ten significant digits without trailing zeros, so the tables can hold plain text: 12.5e6 gives
// "12500000" and a cleared output gives "0".
std::string Show(double value)
{
    // The longest result of %.10g has a sign, ten digits, a point and an exponent of up to five
    // characters, 17 in all, so 40 leaves room.
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}
// Covers LONG, VARIANT_BOOL and the driver's enums as plain numbers. A VARIANT_TRUE therefore
// reads "-1", not "1". The constraint keeps pointers out, so a BSTR can't end up here by mistake.
template <class T>
std::string Show(T value)
    requires std::is_integral_v<T> || std::is_enum_v<T>
{
    return std::to_string(static_cast<long long>(value));
}

// A getter's result with its output already turned into text by Show. One type for all getters
// lets a single table hold BSTR, double, flag and enum members, and no BSTR is left to free.
struct Outcome {
    HRESULT result;
    std::string value;
};

// Holds a simulator, a driver object connected to it, and helpers that reach the simulator
// directly or the model behind the driver object. A test calls Start first, then seeds values,
// clears the request log, runs a member through Run or Get, and compares the answer with what the
// simulator logged or stores.
class HalqDsaSyncMembersE2e : public ::testing::Test {
protected:
    // Returns void because the ASSERT macros leave the function with a plain return. The simulator
    // must exist before Initialize, since the resource text is made from it.
    void Start(halqsim::SimulatorConfig config)
    {
        sim = std::make_unique<SimFixture>(std::move(config));
        ASSERT_TRUE(d);
        // The tests change values in the simulator behind the driver's back and expect the next
        // read to see them, so the driver must not answer from a cache.
        ASSERT_EQ(Initialize(d.object, Resource(*sim), "Cache=false"), S_OK) << TakeErrorInfo().description;
        // The trailing slash lets the helpers append a relative path directly. Until this is set,
        // Requests, Seed, Stored and Refuse would build paths without the card's prefix, so they
        // may be used only after it.
        type = sim->sim().cardType(0, "slot1_1") + "/";
    }
    // Uses a layout with controllers because several tests set the controller's platform/time
    // values, on which LAN, System and the time flags depend.
    void Start(SimFixture::Layout layout = SimFixture::Layout::OneDigitizer)
    {
        Start(SimFixture::withControllers(layout));
    }

    // `body` as member `member` of `iface`, with `outs` checked and cleared as its wrapper does.
    HRESULT Run(const Iface& iface, const char* member, const std::function<HRESULT()>& body,
                std::initializer_list<OutPointer> outs = {})
    {
        // Member names are the COM names, with their get_ or put_ prefix, not the name of the
        // HalqDsa method that the body calls.
        const MethodInfo info(iface.iid, iface.name, member);
        // The empty lambda adds nothing to the call trace. Outputs are cleared only when they are
        // listed in `outs`; a test that wants to see what the body alone does with an output
        // leaves the list empty.
        return RunEntry(d.object, info, Exemption::None, outs, [](CMethodTrace&) {}, body);
    }
    // A getter through its entry: the output starts as `preset`, the entry clears it.
    template <class T>
    Outcome Get(const Iface& iface, const char* member, HRESULT (HalqDsa::*getter)(T*), T preset = T{})
    {
        // A preset other than zero proves the clearing: with 5 in a VARIANT_BOOL, a refused getter
        // must show "0", and "5" would mean that nobody cleared it. The default T{} is already
        // zero or null and can't show this.
        T value = preset;
        const HRESULT result = Run(iface, member, [&] { return (d.object->*getter)(&value); }, {Retval(&value)});
        // Show takes over a returned BSTR and frees it, so `value` must not be used after this
        // line.
        return {result, Show(value)};
    }

    // The requests of `method` to the digitizer's `path` (relative to its card path) since the
    // log was last cleared.
    std::vector<halqsim::LoggedRequest> Requests(const std::string& method, const std::string& path)
    {
        // Holds copies of the log entries, so the result stays valid after the log is cleared. The
        // path must match in full: a request for a parent or a child of `path` is not found.
        std::vector<halqsim::LoggedRequest> found;
        for (const halqsim::LoggedRequest& request : sim->sim().requests())
            if (request.method == method && request.card == "slot1_1" && request.path == type + path)
                found.push_back(request);
        return found;
    }
    // Sets the value in the simulator itself without going through the driver, so a getter that
    // returns it must have read it from there.
    void Seed(const std::string& path, const zure::Object& value) { sim->sim().setValue(0, "slot1_1", type + path, value); }
    zure::Object Stored(const std::string& path) { return sim->sim().value(0, "slot1_1", type + path); }
    // Makes requests for this path fail with status 500. No method is given, unlike the fault in
    // the last test, which names GET. The fault stays until clearFaults.
    void Refuse(const std::string& path)
    {
        halqsim::Fault fault;
        fault.card = "slot1_1";
        fault.path = type + path;
        fault.status = 500;
        sim->sim().addFault(0, fault);
    }

    // The model behind the driver object, used to set up or inspect state without going through
    // the COM members under test.
    LibDsa& model() { return *d->root(); }
    std::vector<std::string> TriggerSourceNames()
    {
        // The collection counts from 1 and the vector from 0, so names[1] is the source at
        // position 2.
        LibDsaTriggerSources& sources = *Trigger(model()).Sources;
        int32_t count = 0;
        sources.Count.get(count);
        std::vector<std::string> names;
        for (int32_t i = 1; i <= count; ++i)
            names.push_back(sources.Name.get(i));
        return names;
    }
    // Keeps the order of the collection. Comparing the result with a list of one name therefore
    // shows both that this source is enabled and that no other is.
    std::vector<std::string> EnabledTriggerSources()
    {
        std::vector<std::string> enabled;
        for (const std::string& name : TriggerSourceNames()) {
            bool on = false;
            Trigger(model()).Sources->Item.get(name)->get_Enabled(on);
            if (on)
                enabled.push_back(name);
        }
        return enabled;
    }
    // Disables everything first, so sources left on by an earlier step don't count; an empty list
    // leaves none enabled.
    void EnableOnly(std::initializer_list<std::string> names)
    {
        LibDsaTriggerSources& sources = *Trigger(model()).Sources;
        sources.DisableAll();
        for (const std::string& name : names)
            sources.Item.get(name)->put_Enabled(true);
    }

    // The order of these members matters: they are built from top to bottom and destroyed from
    // bottom to top. COM is ready before the driver object is made, and the driver object goes
    // away while the simulator and COM still exist.
    halqdsatest::ScopedComInit com;
    std::unique_ptr<SimFixture> sim;
    halqdsatest::HeldHalqDsa d = MakeHalqDsa();
    std::string type;
};

// ---- Sync, start, time and reference oscillator ----

TEST_F(HalqDsaSyncMembersE2e, GettersReadTheirPathConvertAndLeaveTheClearedOutputWhenRefused)
{
    Start();
    // One row for each getter and value. The lambdas run later, inside the loop, once the row's
    // value is seeded.
    const struct {
        const char* name;
        const char* path;
        // Some seeds differ from the expected text to show the conversion: "PXI1,ALARM0" comes
        // back as "ALARM0,PXI1,LAN", reordered and with LAN added, and a stored true comes back as
        // -1.
        zure::Object seeded;
        std::function<Outcome()> get;
        const char* expected;
        // The output after a refusal is what the entry cleared it to, a null BSTR or 0, and
        // neither the preset nor the value of the read before.
        const char* afterRefusal;
    } rows[] = {
        {"Sync.Line", "sync/source", zure::Object("PXI3"),
         [&] { return Get(kSync, "get_Line", &HalqDsa::IHalqDsaSync_get_Line); }, "'PXI3'", "<null>"},
        {"Sync.ListOfSources", "sync/list_of_sources", zure::Object("PXI1,ALARM0"),
         [&] { return Get(kSync, "get_ListOfSources", &HalqDsa::IHalqDsaSync_get_ListOfSources); },
         "'ALARM0,PXI1,LAN'", "<null>"},
        {"Sync.IsSynchronized true", "sync/is_synchronized", zure::Object(true),
         [&] { return Get<VARIANT_BOOL>(kSync, "get_IsSynchronized", &HalqDsa::IHalqDsaSync_get_IsSynchronized, 5); },
         "-1", "0"},
        {"Sync.IsSynchronized false", "sync/is_synchronized", zure::Object(false),
         [&] { return Get<VARIANT_BOOL>(kSync, "get_IsSynchronized", &HalqDsa::IHalqDsaSync_get_IsSynchronized, 5); },
         "0", "0"},
        {"Start.Source", "start/source", zure::Object("PXI4"),
         [&] { return Get(kStart, "get_Source", &HalqDsa::IHalqDsaStart_get_Source); }, "'PXI4'", "<null>"},
        {"Start.ListOfSources", "start/list_of_sources", zure::Object("PXI2,Immediate"),
         [&] { return Get(kStart, "get_ListOfSources", &HalqDsa::IHalqDsaStart_get_ListOfSources); },
         "'Immediate,PXI2'", "<null>"},
        {"ReferenceOscillator.ExternalFrequency", "reference_oscillator/external_frequency", zure::Object(12.5e6),
         [&] {
             // The type must be spelled out when the preset is a plain number: from -7 the
             // compiler would deduce int, from the getter double, and the call would not compile.
             // The same holds for the VARIANT_BOOL rows with 5.
             return Get<double>(kOscillator, "get_ExternalFrequency",
                                &HalqDsa::IHalqDsaReferenceOscillator_get_ExternalFrequency, -7);
         },
         "12500000", "0"},
        {"ReferenceOscillator.OutputEnabled", "reference_oscillator/output_enabled", zure::Object(true),
         [&] {
             return Get<VARIANT_BOOL>(kOscillator, "get_OutputEnabled",
                                      &HalqDsa::IHalqDsaReferenceOscillator_get_OutputEnabled, 5);
         },
         "-1", "0"},
        {"ReferenceOscillator.Source", "reference_oscillator/source", zure::Object(2),
         [&] {
             // Converting -7 to the enum lets both arguments agree on the type. The value differs
             // from the seeded 2 and from the cleared 0, so an untouched output would show.
             return Get(kOscillator, "get_Source", &HalqDsa::IHalqDsaReferenceOscillator_get_Source,
                        HalqDsaReferenceOscillatorSourceEnum(-7));
         },
         "2", "0"},
        {"ReferenceOscillator.TimestampSource", "reference_oscillator/timestamp_source", zure::Object(3),
         [&] {
             return Get(kOscillator, "get_TimestampSource", &HalqDsa::IHalqDsaReferenceOscillator_get_TimestampSource,
                        HalqDsaReferenceOscillatorTimestampSourceEnum(-7));
         },
         "3", "0"},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + ": " + row.name);
        Seed(row.path, row.seeded);
        // Cleared after seeding and just before the call, so a GET found below was made by this
        // getter and not by Initialize or an earlier row.
        sim->sim().clearRequests();
        const Outcome read = row.get();
        EXPECT_EQ(read.result, S_OK) << TakeErrorInfo().description;
        EXPECT_EQ(read.value, row.expected);
        EXPECT_FALSE(Requests("GET", row.path).empty()) << "the model read " << row.path;

        // The same getter again, now with its path failing. It has to ask the simulator a second
        // time; an answer from memory would give S_OK and fail the next check.
        Refuse(row.path);
        const Outcome refused = row.get();
        EXPECT_EQ(refused.result, kNetworkError);
        EXPECT_EQ(refused.value, row.afterRefusal);
        // Rows can share a path, as the two IsSynchronized rows do, so a fault left in place would
        // break the first read of the next row.
        sim->sim().clearFaults();
    }
}

TEST_F(HalqDsaSyncMembersE2e, SettersAndCommandsWriteTheirPathWithTheValueUnchanged)
{
    Start();
    // `written` undefined: a command, whose value the test does not pin.
    const struct {
        const char* name;
        std::function<HRESULT()> call;
        const char* path;
        // Compared with the last value written. An undefined one skips that comparison, and the
        // row then checks only that its path was written at all.
        zure::Object written;
    } rows[] = {
        {"Sync.Line PXI2", [&] { Text t("PXI2"); return Run(kSync, "put_Line", [&] { return d->IHalqDsaSync_put_Line(t.value); }); },
         "sync/source", zure::Object("PXI2")},
        // The model makes the empty text Immediate: the body passes it as it is.
        {"Sync.Line empty", [&] { Text t(""); return Run(kSync, "put_Line", [&] { return d->IHalqDsaSync_put_Line(t.value); }); },
         "sync/source", zure::Object("Immediate")},
        {"Sync.Line null", [&] { return Run(kSync, "put_Line", [&] { return d->IHalqDsaSync_put_Line(nullptr); }); },
         "sync/source", zure::Object("Immediate")},
        {"Sync.SendSoftwareSync",
         [&] { return Run(kSync, "SendSoftwareSync", [&] { return d->IHalqDsaSync_SendSoftwareSync(); }); },
         "sync/initiate_sync", zure::Object()},
        {"Start.Source PXI5", [&] { Text t("PXI5"); return Run(kStart, "put_Source", [&] { return d->IHalqDsaStart_put_Source(t.value); }); },
         "start/source", zure::Object("PXI5")},
        {"Start.SendSoftwareStart",
         [&] { return Run(kStart, "SendSoftwareStart", [&] { return d->IHalqDsaStart_SendSoftwareStart(); }); },
         "start/send_soft_start", zure::Object()},
        {"ReferenceOscillator.ExternalFrequency",
         [&] {
             return Run(kOscillator, "put_ExternalFrequency",
                        [&] { return d->IHalqDsaReferenceOscillator_put_ExternalFrequency(12.5e6); });
         },
         "reference_oscillator/external_frequency", zure::Object(12.5e6)},
        // Any VARIANT_BOOL other than 0 is true.
        {"ReferenceOscillator.OutputEnabled 1",
         [&] {
             return Run(kOscillator, "put_OutputEnabled", [&] { return d->IHalqDsaReferenceOscillator_put_OutputEnabled(1); });
         },
         "reference_oscillator/output_enabled", zure::Object(true)},
        {"ReferenceOscillator.OutputEnabled 0",
         [&] {
             return Run(kOscillator, "put_OutputEnabled", [&] { return d->IHalqDsaReferenceOscillator_put_OutputEnabled(0); });
         },
         "reference_oscillator/output_enabled", zure::Object(false)},
        {"ReferenceOscillator.Source PXIClk10",
         [&] {
             // The enum is sent as its number: PXIClk10 must arrive as 2, and PXIeClk100 in the
             // timestamp row below as 3.
             return Run(kOscillator, "put_Source", [&] {
                 return d->IHalqDsaReferenceOscillator_put_Source(HalqDsaReferenceOscillatorSourcePXIClk10);
             });
         },
         "reference_oscillator/source", zure::Object(2)},
        {"ReferenceOscillator.TimestampSource PXIeClk100",
         [&] {
             return Run(kOscillator, "put_TimestampSource", [&] {
                 return d->IHalqDsaReferenceOscillator_put_TimestampSource(HalqDsaReferenceOscillatorTimestampSourcePXIeClk100);
             });
         },
         "reference_oscillator/timestamp_source", zure::Object(3)},
        {"Alarms.DisableAll", [&] { return Run(kAlarms, "DisableAll", [&] { return d->IHalqDsaAlarms_DisableAll(); }); },
         "alarms/disable_all", zure::Object(false)},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + ": " + row.name);
        // A line that no row writes, so each Line row's write shows.
        Seed("sync/source", zure::Object("PXI7"));
        // Cleared after the seed, so the log holds what the member itself sends.
        sim->sim().clearRequests();
        EXPECT_EQ(row.call(), S_OK) << TakeErrorInfo().description;
        const auto puts = Requests("PUT", row.path);
        // Must be fatal: puts.back() below is undefined on an empty vector.
        ASSERT_FALSE(puts.empty()) << "nothing written to " << row.path;
        // A default-constructed Object has the undefined kind, so comparing kinds tells a row with
        // a pinned value from a command. Alarms.DisableAll is a command too, but pins the false it
        // sends.
        if (row.written.kind() != zure::Object().kind()) {
            EXPECT_EQ(puts.back().value, row.written);
        }
    }
}

TEST_F(HalqDsaSyncMembersE2e, CoordinationLineAndAutoConfigureReachTheSyncObject)
{
    Start();
    BSTR before = nullptr;
    ASSERT_EQ(Run(kSync, "get_CoordinationLine", [&] { return d->IHalqDsaSync_get_CoordinationLine(&before); }), S_OK);
    // No line chosen reads as an empty text; Show would give "<null>" for a null BSTR, so the two
    // can't be confused.
    EXPECT_EQ(Show(before), "''");

    sim->sim().clearRequests();
    // AutoConfigure takes no argument and chooses the line itself. The check on the stored value
    // is what shows its choice, since S_OK alone says nothing about it.
    ASSERT_EQ(Run(kSync, "AutoConfigure", [&] { return d->IHalqDsaSync_AutoConfigure(); }), S_OK)
        << TakeErrorInfo().description;
    ASSERT_FALSE(Requests("PUT", "sync/source").empty());
    EXPECT_EQ(Stored("sync/source"), zure::Object("ALARM0")) << "the first free candidate line";

    // LAN needs the controllers' PTP time: the model refuses it and names the property.
    sim->sim().setValue(0, halqsim::kControllerEntry, "platform/time/source", zure::Object("NTP"));
    // The controller's time source was just set to NTP, which is not PTP, so LAN must be refused.
    Text lan("LAN");
    EXPECT_EQ(Run(kSync, "put_CoordinationLine", [&] { return d->IHalqDsaSync_put_CoordinationLine(lan.value); }),
              static_cast<HRESULT>(0x80044017U));
    EXPECT_NE(TakeErrorInfo().description.find("CoordinationLine"), std::string::npos);
    // The empty text must still be accepted although the controller stays on NTP: choosing no line
    // does not depend on the time source.
    Text none("");
    EXPECT_EQ(Run(kSync, "put_CoordinationLine", [&] { return d->IHalqDsaSync_put_CoordinationLine(none.value); }), S_OK)
        << TakeErrorInfo().description;
    BSTR after = nullptr;
    ASSERT_EQ(Run(kSync, "get_CoordinationLine", [&] { return d->IHalqDsaSync_get_CoordinationLine(&after); }), S_OK);
    EXPECT_EQ(Show(after), "''");
}

TEST_F(HalqDsaSyncMembersE2e, SyncAtTimePassesBothValuesToTheModelsChecks)
{
    Start();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each of the first two rows has one bad value and one good one, so its message must come from
    // the check of that value. The last row has two good values and so reaches the check of the
    // timestamp source.
    const struct {
        const char* name;
        double seconds;
        double fraction;
        HRESULT expected;
        const char* text;
    } rows[] = {
        {"seconds not finite", nan, 0.5, kInvalidValue, "seconds"},
        {"fraction not finite", 10.0, nan, kInvalidValue, "fraction"},
        {"time stamps not System", 10.0, 0.5, kNotSynchronized,
         "Cannot synchronize at specified time when ReferenceOscillator.TimestampSource is not System"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        sim->sim().clearRequests();
        EXPECT_EQ(Run(kSync, "SendSoftwareSyncAtTime",
                      [&] { return d->IHalqDsaSync_SendSoftwareSyncAtTime(row.seconds, row.fraction); }),
                  row.expected);
        // Taken once and kept, because it is both searched and printed when the search fails.
        const std::string description = TakeErrorInfo().description;
        EXPECT_NE(description.find(row.text), std::string::npos) << description;
        // The refusal must come before anything is sent: a start time already written would have
        // changed the card in spite of the error.
        EXPECT_TRUE(Requests("PUT", "sync/start_time").empty());
    }
}

TEST_F(HalqDsaSyncMembersE2e, SystemTimeKeepsThePresetsUntilTheCardsAreSynchronized)
{
    Start();
    // Neither output is given to Run as an output to clear, so -1 survives unless the body writes
    // it. A refusal must leave both as they were.
    double seconds = -1;
    double fraction = -1;
    const auto call = [&] {
        return Run(kTime, "GetSystemTime", [&] { return d->IHalqDsaTime_GetSystemTime(&seconds, &fraction); });
    };
    // Set explicitly, so the refusal does not depend on the simulator's initial state.
    Seed("sync/is_synchronized", zure::Object(false));
    EXPECT_EQ(call(), kNotSynchronized);
    EXPECT_NE(TakeErrorInfo().description.find("Cannot query system time when Sync.IsSynchronized is false"),
              std::string::npos);
    EXPECT_EQ(seconds, -1);
    EXPECT_EQ(fraction, -1);

    Seed("sync/is_synchronized", zure::Object(true));
    zure::Object time;
    // The time arrives as one object with both parts, and each must reach its own output. 1234 and
    // 0.25 are exact in binary, so the doubles can be compared with plain equality.
    time["TimeSeconds"] = zure::Object(1234.0);
    time["TimeFraction"] = zure::Object(0.25);
    Seed("time/system_time", time);
    EXPECT_EQ(call(), S_OK) << TakeErrorInfo().description;
    EXPECT_EQ(seconds, 1234.0);
    EXPECT_EQ(fraction, 0.25);
}

TEST_F(HalqDsaSyncMembersE2e, TimeFlagsFollowTheSystemTimestampSourceAndTheControllers)
{
    Start();
    // Reads both flags as one text, master first: "0/0" when neither is set and "-1/-1" when both
    // are. The preset 5 would show up as "5" if a flag were never written.
    const auto flags = [&] {
        const Outcome master = Get<VARIANT_BOOL>(kTime, "get_IsMaster", &HalqDsa::IHalqDsaTime_get_IsMaster, 5);
        const Outcome synchronized =
            Get<VARIANT_BOOL>(kTime, "get_IsSynchronized", &HalqDsa::IHalqDsaTime_get_IsSynchronized, 5);
        EXPECT_EQ(master.result, S_OK) << TakeErrorInfo().description;
        EXPECT_EQ(synchronized.result, S_OK) << TakeErrorInfo().description;
        return master.value + "/" + synchronized.value;
    };
    EXPECT_EQ(flags(), "0/0") << "Internal time stamps: neither";

    // The timestamp source, the card's flag and the two controller flags change together. The test
    // shows that both answers become true when all of these hold, not which value decides which
    // answer.
    Seed("reference_oscillator/timestamp_source", zure::Object(1002));
    Seed("sync/is_synchronized", zure::Object(true));
    sim->sim().setValue(0, halqsim::kControllerEntry, "platform/time/is_master", zure::Object(true));
    sim->sim().setValue(0, halqsim::kControllerEntry, "platform/time/is_synchronized", zure::Object(true));
    EXPECT_EQ(flags(), "-1/-1");
}

TEST_F(HalqDsaSyncMembersE2e, ConfigureWritesExactlyTheSourceAndTheFrequency)
{
    Start();
    sim->sim().clearRequests();
    ASSERT_EQ(Run(kOscillator, "Configure",
                  [&] { return d->IHalqDsaReferenceOscillator_Configure(HalqDsaReferenceOscillatorSourceExternal, 10e6); }),
              S_OK)
        << TakeErrorInfo().description;
    const auto puts = Requests("PUT", "reference_oscillator/configure");
    // Source and frequency must travel in one request; two separate writes would fail here.
    ASSERT_EQ(puts.size(), 1u);
    // The whole object is compared, so an extra key fails the test as much as a missing one.
    // External is sent as 1.
    zure::Object expected;
    expected["external_frequency"] = zure::Object(10e6);
    expected["source"] = zure::Object(1);
    EXPECT_EQ(puts.front().value, expected);

    // System needs the controllers' PTP time: the model's refusal is the member's result.
    sim->sim().setValue(0, halqsim::kControllerEntry, "platform/time/source", zure::Object("NTP"));
    // Removes the PUT of the accepted call above, which would otherwise make the last check fail.
    sim->sim().clearRequests();
    EXPECT_EQ(Run(kOscillator, "Configure",
                  [&] { return d->IHalqDsaReferenceOscillator_Configure(HalqDsaReferenceOscillatorSourceSystem, 10e6); }),
              static_cast<HRESULT>(0x80044017U));
    // The refused source must not be sent at all, nor the frequency that came with it.
    EXPECT_TRUE(Requests("PUT", "reference_oscillator/configure").empty());
}

// ---- Alarms and internal references ----

TEST_F(HalqDsaSyncMembersE2e, AlarmAndInternalReferenceCollectionsCountAndNameTheirObjects)
{
    Start();
    const struct {
        const char* name;
        const Iface& iface;
        // Member pointers let one loop make the same checks on four collections, although each has
        // methods of its own.
        HRESULT (HalqDsa::*count)(LONG*);
        HRESULT (HalqDsa::*name_)(LONG, BSTR*);
        // The class whose names GetRepCapNames lists. That list is the reference for both the
        // count and the order of the names.
        const char* modelClass;
    } rows[] = {
        {"alarms", kAlarms, &HalqDsa::IHalqDsaAlarms_get_Count, &HalqDsa::IHalqDsaAlarms_get_Name, "HalqDsaAlarm"},
        {"internal references", kInternalReferences, &HalqDsa::IHalqDsaInternalReferences_get_Count,
         &HalqDsa::IHalqDsaInternalReferences_get_Name, "HalqDsaInternalReference"},
        // The LXI views count and name the driver's alarms in collections of their own.
        {"LXI arm alarms", kLxiArmAlarms, &HalqDsa::IIviLxiSyncArmAlarms_get_Count,
         &HalqDsa::IIviLxiSyncArmAlarms_get_Name, "HalqDsaAlarm"},
        {"LXI trigger alarms", kLxiTriggerAlarms, &HalqDsa::IIviLxiSyncTriggerAlarms_get_Count,
         &HalqDsa::IIviLxiSyncTriggerAlarms_get_Name, "HalqDsaAlarm"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> expected;
        ASSERT_EQ(d->GetRepCapNames(row.modelClass, &expected), S_OK);
        ASSERT_FALSE(expected.empty()) << "the simulated digitizer has some";
        // No collection can have -7 objects, so an output that was never written can't pass for a
        // count.
        const Outcome count = Get(row.iface, "get_Count", row.count, LONG(-7));
        ASSERT_EQ(count.result, S_OK);
        EXPECT_EQ(count.value, std::to_string(expected.size()));
        // The members count from 1 and the vector from 0, hence expected[i - 1] below.
        for (size_t i = 1; i <= expected.size(); ++i) {
            BSTR text = nullptr;
            EXPECT_EQ(Run(row.iface, "get_Name", [&] { return (d.object->*row.name_)(static_cast<LONG>(i), &text); }), S_OK);
            EXPECT_EQ(Show(text), "'" + expected[i - 1] + "'") << "index " << i;
        }
        // The two indexes just outside the valid range: with three names, for example, 0 and 4.
        for (const LONG index : {LONG(0), static_cast<LONG>(expected.size() + 1)}) {
            BSTR text = nullptr;
            EXPECT_EQ(Run(row.iface, "get_Name", [&] { return (d.object->*row.name_)(index, &text); }), kInvalidValue)
                << "index " << index;
            const std::string description = TakeErrorInfo().description;
            // The message must quote the bad index, the member and the parameter, so that a caller
            // can tell which argument was wrong.
            EXPECT_NE(description.find("'" + std::to_string(index) + "'"), std::string::npos) << description;
            EXPECT_NE(description.find("'get_Name'"), std::string::npos) << description;
            EXPECT_NE(description.find("'Index'"), std::string::npos) << description;
            EXPECT_EQ(text, nullptr);
        }
        // Called directly and not through Run, so it is the body itself that must answer E_POINTER
        // for a null output.
        EXPECT_EQ((d.object->*row.count)(nullptr), E_POINTER);
    }
}

TEST_F(HalqDsaSyncMembersE2e, AlarmItemsNormaliseTheNameOnceAndInternalReferencesReportAnUnknownNameAs34)
{
    // Two cards are needed here: with one card a name without its card is found, as the next test
    // shows.
    Start(SimFixture::Layout::DigitizerAndMultiFunction);
    std::vector<std::string> alarms;
    ASSERT_EQ(d->GetRepCapNames("HalqDsaAlarm", &alarms), S_OK);
    ASSERT_FALSE(alarms.empty());
    const std::string alarm = alarms.front();                     // "<card>!<entry>"
    // Takes what follows the '!'. If a name had none, find would give npos, npos + 1 wraps to 0,
    // and the whole name would be kept.
    const std::string entry = alarm.substr(alarm.find('!') + 1);  // without its card
    // Turns each letter into the other case and leaves digits and '!' alone: "101!Ab1" would
    // become "101!aB1". The lookup must find the alarm all the same.
    std::string otherCase = alarm;
    for (char& c : otherCase)
        c = static_cast<char>(std::islower(static_cast<unsigned char>(c)) ? std::toupper(c) : std::tolower(c));

    using ItemBody = std::function<HRESULT(BSTR, void**)>;
    // The three item members return different interfaces. Passing the output as void** gives them
    // one signature, and since every COM interface begins with IUnknown, the loop can release any
    // of them through it.
    const ItemBody alarmItem = [&](BSTR n, void** item) {
        return d->IHalqDsaAlarms_get_Item(n, reinterpret_cast<IHalqDsaAlarm**>(item));
    };
    const ItemBody armAlarmItem = [&](BSTR n, void** item) {
        return d->IIviLxiSyncArmAlarms_get_Item(n, reinterpret_cast<IIviLxiSyncArmAlarm**>(item));
    };
    const ItemBody triggerAlarmItem = [&](BSTR n, void** item) {
        return d->IIviLxiSyncTriggerAlarms_get_Item(n, reinterpret_cast<IIviLxiSyncTriggerAlarm**>(item));
    };
    const std::string padded = "  " + alarm + " \t";
    const struct {
        const char* name;
        const Iface& iface;
        // Refers to one of the named ItemBody objects above, which live as long as the table.
        const ItemBody& item;
        std::string text;
        HRESULT expected;
    } rows[] = {
        {"alarm as listed", kAlarms, alarmItem, alarm, kFoundObject},
        {"alarm with blanks", kAlarms, alarmItem, padded, kFoundObject},
        {"alarm in other case", kAlarms, alarmItem, otherCase, kFoundObject},
        // Two cards: a name without its card cannot be completed.
        {"alarm without card, two cards", kAlarms, alarmItem, entry, kUnknownPhysical},
        {"alarm unknown", kAlarms, alarmItem, "101!NOSUCH", kUnknownPhysical},
        {"LXI arm alarm with blanks", kLxiArmAlarms, armAlarmItem, padded, kFoundObject},
        {"LXI arm alarm unknown", kLxiArmAlarms, armAlarmItem, "NOSUCH", kUnknownPhysical},
        {"LXI trigger alarm with blanks", kLxiTriggerAlarms, triggerAlarmItem, padded, kFoundObject},
        {"LXI trigger alarm unknown", kLxiTriggerAlarms, triggerAlarmItem, entry, kUnknownPhysical},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + ": " + row.name + " '" + row.text + "'");
        Text name(row.text.c_str());
        // A non-null start value, not listed as an output for Run. When a name is refused, the
        // body itself must set the pointer to null, or the caller would be left with a wild one.
        void* item = reinterpret_cast<void*>(1);
        EXPECT_EQ(Run(row.iface, "get_Item", [&] { return row.item(name.value, &item); }), row.expected);
        if (row.expected == kFoundObject) {
            ASSERT_NE(item, nullptr);
            // A found object comes with a reference that belongs to the caller, so it must be
            // released here.
            static_cast<IUnknown*>(item)->Release();
        } else {
            EXPECT_EQ(item, nullptr);
        }
        if (row.expected == kUnknownPhysical) {
            EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Unknown physical repeated capability selector.");
        }
    }

    // Internal references report an unknown name with a code and a message of their own, different
    // from those of the alarms above.
    Text unknown("NOSUCH");
    void* reference = nullptr;
    EXPECT_EQ(Run(kInternalReferences, "get_Item", [&] {
                  return d->IHalqDsaInternalReferences_get_Item(unknown.value,
                                                                reinterpret_cast<IHalqDsaInternalReference**>(&reference));
              }),
              kUnknownName);
    EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Unknown name in selector.");
    std::vector<std::string> references;
    ASSERT_EQ(d->GetRepCapNames("HalqDsaInternalReference", &references), S_OK);
    ASSERT_FALSE(references.empty());
    // A listed name must be found, which shows that the refusal above was due to the name and not
    // to the collection.
    Text known(references.front().c_str());
    EXPECT_EQ(Run(kInternalReferences, "get_Item", [&] {
                  return d->IHalqDsaInternalReferences_get_Item(known.value,
                                                                reinterpret_cast<IHalqDsaInternalReference**>(&reference));
              }),
              kFoundObject);
    ASSERT_NE(reference, nullptr);
    static_cast<IUnknown*>(reference)->Release();
}

TEST_F(HalqDsaSyncMembersE2e, WithOneCardAnAlarmNameWithoutItsCardIsFound)
{
    Start();
    std::vector<std::string> alarms;
    ASSERT_EQ(d->GetRepCapNames("HalqDsaAlarm", &alarms), S_OK);
    ASSERT_FALSE(alarms.empty());
    // The alarm's name with its card and the '!' cut off; with a single card the driver can
    // complete it.
    Text entry(alarms.front().substr(alarms.front().find('!') + 1).c_str());
    void* item = nullptr;
    EXPECT_EQ(Run(kAlarms, "get_Item",
                  [&] { return d->IHalqDsaAlarms_get_Item(entry.value, reinterpret_cast<IHalqDsaAlarm**>(&item)); }),
              kFoundObject);
    ASSERT_NE(item, nullptr);
    static_cast<IUnknown*>(item)->Release();
    // Reset, so the check after the second lookup can't pass on the pointer that was just
    // released.
    item = nullptr;
    // The LXI alarm collection completes the name as the driver's own does. The LXI source and
    // event collections do not, as a later test shows.
    EXPECT_EQ(Run(kLxiArmAlarms, "get_Item", [&] {
                  return d->IIviLxiSyncArmAlarms_get_Item(entry.value, reinterpret_cast<IIviLxiSyncArmAlarm**>(&item));
              }),
              kFoundObject);
    ASSERT_NE(item, nullptr);
    static_cast<IUnknown*>(item)->Release();
}

// ---- IVI LXI sync ----

TEST_F(HalqDsaSyncMembersE2e, NavigationGettersAnswerTheObjectsOwnQueryInterface)
{
    Start();
    // Pairs each getter with the interface it should answer. These are called directly, since only
    // the pointer and the result are compared.
    const struct {
        const char* name;
        const IID& target;
        std::function<HRESULT(void**)> get;
    } rows[] = {
        {"IIviLxiSync.Arm", IID_IIviLxiSyncArm,
         [&](void** p) { return d->IIviLxiSync_get_Arm(reinterpret_cast<IIviLxiSyncArm**>(p)); }},
        {"IIviLxiSync.EventLog", IID_IIviLxiSyncEventLog,
         [&](void** p) { return d->IIviLxiSync_get_EventLog(reinterpret_cast<IIviLxiSyncEventLog**>(p)); }},
        {"IIviLxiSync.Events", IID_IIviLxiSyncEvents,
         [&](void** p) { return d->IIviLxiSync_get_Events(reinterpret_cast<IIviLxiSyncEvents**>(p)); }},
        {"IIviLxiSync.Time", IID_IIviLxiSyncTime,
         [&](void** p) { return d->IIviLxiSync_get_Time(reinterpret_cast<IIviLxiSyncTime**>(p)); }},
        {"IIviLxiSync.Trigger", IID_IIviLxiSyncTrigger,
         [&](void** p) { return d->IIviLxiSync_get_Trigger(reinterpret_cast<IIviLxiSyncTrigger**>(p)); }},
        {"IIviLxiSyncArm.Sources", IID_IIviLxiSyncArmSources,
         [&](void** p) { return d->IIviLxiSyncArm_get_Sources(reinterpret_cast<IIviLxiSyncArmSources**>(p)); }},
        {"IIviLxiSyncArm.Alarms", IID_IIviLxiSyncArmAlarms,
         [&](void** p) { return d->IIviLxiSyncArm_get_Alarms(reinterpret_cast<IIviLxiSyncArmAlarms**>(p)); }},
        {"IIviLxiSyncTrigger.Sources", IID_IIviLxiSyncTriggerSources,
         [&](void** p) { return d->IIviLxiSyncTrigger_get_Sources(reinterpret_cast<IIviLxiSyncTriggerSources**>(p)); }},
        {"IIviLxiSyncTrigger.Alarms", IID_IIviLxiSyncTriggerAlarms,
         [&](void** p) { return d->IIviLxiSyncTrigger_get_Alarms(reinterpret_cast<IIviLxiSyncTriggerAlarms**>(p)); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The test fixes no result of its own: getter and QueryInterface must agree in code and
        // pointer, whether the interface is supported or not.
        void* viaGetter = reinterpret_cast<void*>(1);
        void* viaQuery = reinterpret_cast<void*>(1);
        const HRESULT got = row.get(&viaGetter);
        const HRESULT queried = static_cast<CNode*>(d.object)->QueryInterface(row.target, &viaQuery);
        EXPECT_EQ(got, queried);
        EXPECT_EQ(viaGetter, viaQuery);
        // The getter and the query each added a reference, even though both pointers are the same,
        // so both must be released.
        if (SUCCEEDED(got)) {
            static_cast<IUnknown*>(viaGetter)->Release();
            static_cast<IUnknown*>(viaQuery)->Release();
        }
    }
}

TEST_F(HalqDsaSyncMembersE2e, OrEnabledIsTheArmSourceOperatorAsAFlag)
{
    Start();
    const auto stored = [&] { return Stored("arm/source_operator"); };
    // Any flag other than 0 writes the operator 1: VARIANT_TRUE, which is -1, and a plain 1 give
    // the same. VARIANT_FALSE writes 0.
    const struct {
        const char* name;
        VARIANT_BOOL put;
        int written;
    } puts[] = {{"VARIANT_TRUE", VARIANT_TRUE, 1}, {"1", 1, 1}, {"VARIANT_FALSE", VARIANT_FALSE, 0}};
    for (const auto& row : puts) {
        SCOPED_TRACE(row.name);
        // Seeds the opposite of what the row should write, 0 for a row that writes 1, so a put
        // that sends nothing can't pass.
        Seed("arm/source_operator", zure::Object(row.written == 1 ? 0 : 1));
        ASSERT_EQ(Run(kLxiArmSources, "put_OrEnabled", [&] { return d->IIviLxiSyncArmSources_put_OrEnabled(row.put); }),
                  S_OK)
            << TakeErrorInfo().description;
        EXPECT_EQ(stored(), zure::Object(row.written));
        HalqDsaArmSourceOperatorEnum op{};
        // Reads the operator back through the model as well, to show that it agrees with the value
        // stored in the simulator.
        ASSERT_EQ(Arm(model()).SourceOperator.get(op), 0);
        EXPECT_EQ(op, row.written);
    }

    // Only 0 and 1 can be expressed as a flag. For 5 or -1 the getter must refuse instead of
    // treating every nonzero number as true.
    const struct {
        int sourceOperator;
        HRESULT expected;
        const char* value;
    } gets[] = {{0, S_OK, "0"}, {1, S_OK, "-1"}, {5, kInvalidValue, "7"}, {-1, kInvalidValue, "7"}};
    for (const auto& row : gets) {
        SCOPED_TRACE("operator " + std::to_string(row.sourceOperator));
        Seed("arm/source_operator", zure::Object(row.sourceOperator));
        // Through the body alone: a refusal must leave the caller's value as it was.
        VARIANT_BOOL value = 7;
        EXPECT_EQ(Run(kLxiArmSources, "get_OrEnabled", [&] { return d->IIviLxiSyncArmSources_get_OrEnabled(&value); }),
                  row.expected);
        EXPECT_EQ(Show(value), row.value);
        if (row.expected == kInvalidValue) {
            // The message quotes the operator that was read, for example '5', although the caller
            // passed no value in.
            EXPECT_EQ(TakeErrorInfo().description, "HalqDsa: Invalid value '" + std::to_string(row.sourceOperator) +
                                                       "' for method 'get_OrEnabled', parameter 'val'.");
        }
    }
}

TEST_F(HalqDsaSyncMembersE2e, TriggerSourceGivesTheFirstEnabledSourceAndAPutEnablesItAlone)
{
    Start();
    const std::vector<std::string> names = TriggerSourceNames();
    // The test uses names[4], so fewer than five sources would read past the end of the vector.
    ASSERT_GE(names.size(), 5u);
    const auto get = [&] {
        return Get(kLxiTrigger, "get_TriggerSource", &HalqDsa::IIviLxiSyncTrigger_get_TriggerSource);
    };
    EnableOnly({});
    const Outcome none = get();
    EXPECT_EQ(none.result, S_OK);
    EXPECT_EQ(none.value, "''") << "an empty text, not a null one";
    EnableOnly({names[3]});
    EXPECT_EQ(get().value, "'" + names[3] + "'");
    // Two sources are on, and they stay on for the put below, which therefore has something to
    // disable.
    EnableOnly({names[1], names[4]});
    EXPECT_EQ(get().value, "'" + names[1] + "'") << "positions 2 and 5: the first";

    // Chooses a source that is off while two others are on, so the put must both enable this one
    // and disable those.
    Text chosen(names[2].c_str());
    ASSERT_EQ(Run(kLxiTrigger, "put_TriggerSource", [&] { return d->IIviLxiSyncTrigger_put_TriggerSource(chosen.value); }),
              S_OK)
        << TakeErrorInfo().description;
    EXPECT_EQ(EnabledTriggerSources(), std::vector<std::string>{names[2]});
    EXPECT_EQ(get().value, "'" + names[2] + "'");

    // A name the model does not know changes nothing: the enabled source stays.
    Text unknown("NOSUCH");
    // Cleared so that the PUTs counted below can only come from the refused call.
    sim->sim().clearRequests();
    EXPECT_EQ(Run(kLxiTrigger, "put_TriggerSource", [&] { return d->IIviLxiSyncTrigger_put_TriggerSource(unknown.value); }),
              kUnknownPhysical);
    // The name must be looked up before the other sources are disabled; in the other order a
    // mistyped name would leave no source enabled.
    EXPECT_TRUE(Requests("PUT", "trigger/sources/disable_all").empty());
    // Counts PUTs to any path on any card, which Requests, bound to one path, can't do.
    size_t writes = 0;
    for (const halqsim::LoggedRequest& request : sim->sim().requests())
        writes += request.method == "PUT" ? 1 : 0;
    EXPECT_EQ(writes, 0u) << "nothing written";
    EXPECT_EQ(EnabledTriggerSources(), std::vector<std::string>{names[2]});

    // The empty text (a null one too) is what the getter answers with none enabled: taken back, it
    // disables them all.
    for (const char* none : {"", static_cast<const char*>(nullptr)}) {
        // The cast in the loop's list gives both entries the type const char*; a bare nullptr
        // beside "" would not compile.
        SCOPED_TRACE(none == nullptr ? "null" : "''");
        // Enables a source again for each pass, so that an empty list afterwards is the work of
        // the put.
        EnableOnly({names[2]});
        Text name(none);
        EXPECT_EQ(Run(kLxiTrigger, "put_TriggerSource", [&] { return d->IIviLxiSyncTrigger_put_TriggerSource(name.value); }),
                  S_OK)
            << TakeErrorInfo().description;
        EXPECT_TRUE(EnabledTriggerSources().empty());
        EXPECT_EQ(get().value, "''");
    }
}

TEST_F(HalqDsaSyncMembersE2e, LxiSourceAndEventItemsLookTheNameUpOnceAsGiven)
{
    Start();
    const std::vector<std::string> triggerSources = TriggerSourceNames();
    // Any source with a card in its name will do; the loop keeps the last one it meets.
    std::string cardSource;
    for (const std::string& name : triggerSources)
        if (name.find('!') != std::string::npos)
            cardSource = name;
    ASSERT_FALSE(cardSource.empty()) << "a source with a card qualifier";
    // One card: the driver-specific Item finds it without its card, the LXI one must not.
    const std::string withoutCard = cardSource.substr(cardSource.find('!') + 1);

    std::vector<std::string> armSources, events;
    ASSERT_EQ(d->GetRepCapNames("HalqDsaArmSource", &armSources), S_OK);
    ASSERT_EQ(d->GetRepCapNames("HalqDsaEvent", &events), S_OK);
    std::string armCardSource;
    for (const std::string& name : armSources)
        if (name.find('!') != std::string::npos)
            armCardSource = name;
    ASSERT_FALSE(armCardSource.empty());
    ASSERT_FALSE(events.empty());
    std::string eventWithCard;
    for (const std::string& name : events)
        if (name.find('!') != std::string::npos)
            eventWithCard = name;
    ASSERT_FALSE(eventWithCard.empty()) << "an event of the card (ALARM, DIO, EXT)";

    // Shared by the four lambdas below, which write to it by reference. It must be null before
    // each row, because a refused row expects to find it null.
    void* item = nullptr;
    using ItemBody = std::function<HRESULT(BSTR)>;
    const ItemBody trigger = [&](BSTR n) {
        return d->IIviLxiSyncTriggerSources_get_Item(n, reinterpret_cast<IIviLxiSyncTriggerSource**>(&item));
    };
    const ItemBody arm = [&](BSTR n) {
        return d->IIviLxiSyncArmSources_get_Item(n, reinterpret_cast<IIviLxiSyncArmSource**>(&item));
    };
    const ItemBody event = [&](BSTR n) {
        return d->IIviLxiSyncEvents_get_Item(n, reinterpret_cast<IIviLxiSyncEvent**>(&item));
    };
    // The driver's own member for the same sources, included as the contrast to the LXI one.
    const ItemBody specificTrigger = [&](BSTR n) {
        return d->IHalqDsaTriggerSources_get_Item(n, reinterpret_cast<IHalqDsaTriggerSource**>(&item));
    };
    struct Row {
        std::string name;
        const Iface& iface;
        const ItemBody& item;
        std::string text;
        HRESULT expected;
    };
    // The second and third rows pass the same text: the LXI member must refuse a name without its
    // card, and the driver's own member must find it.
    const Row rows[] = {
        {"trigger source as listed", kLxiTriggerSources, trigger, cardSource, kFoundObject},
        {"trigger source without card", kLxiTriggerSources, trigger, withoutCard, kUnknownPhysical},
        {"driver-specific trigger source without card", kTriggerSources, specificTrigger, withoutCard, kFoundObject},
        {"arm source as listed", kLxiArmSources, arm, armCardSource, kFoundObject},
        {"arm source without card", kLxiArmSources, arm, armCardSource.substr(armCardSource.find('!') + 1),
         kUnknownPhysical},
        {"event as listed", kLxiEvents, event, events.front(), kFoundObject},
        {"event unknown", kLxiEvents, event, "NOSUCH", kUnknownPhysical},
        {"event without card", kLxiEvents, event, eventWithCard.substr(eventWithCard.find('!') + 1), kUnknownPhysical},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + ": " + row.name + " '" + row.text + "'");
        Text name(row.text.c_str());
        EXPECT_EQ(Run(row.iface, "get_Item", [&] { return row.item(name.value); }), row.expected);
        if (row.expected == kFoundObject) {
            ASSERT_NE(item, nullptr);
            static_cast<IUnknown*>(item)->Release();
            // Back to null for the next row, whose check could otherwise pass or fail on a pointer
            // already released.
            item = nullptr;
        } else {
            EXPECT_EQ(item, nullptr);
        }
    }
}

TEST_F(HalqDsaSyncMembersE2e, RemoveAllCustomEventsStopsAtTheModelsFirstRefusal)
{
    Start();
    LONG before = 0;
    ASSERT_EQ(Run(kLxiEvents, "get_Count", [&] { return d->IHalqDsaEvents_get_Count(&before); }), S_OK);
    // With no events there would be nothing to remove and no refusal to see, which is the case of
    // the next test.
    ASSERT_GT(before, 0);
    EXPECT_EQ(Run(kLxiEvents, "RemoveAllCustomEvents", [&] { return d->IIviLxiSyncEvents_RemoveAllCustomEvents(); }),
              kMethodNotSupported);
    // The text must name Remove, the step that was refused, and not just the member that was
    // called.
    EXPECT_NE(TakeErrorInfo().description.find("Remove"), std::string::npos);
    LONG after = 0;
    ASSERT_EQ(Run(kLxiEvents, "get_Count", [&] { return d->IHalqDsaEvents_get_Count(&after); }), S_OK);
    EXPECT_EQ(after, before) << "the driver's collection is not touched";
}

TEST_F(HalqDsaSyncMembersE2e, RemoveAllCustomEventsWithoutEventsSucceeds)
{
    // A digitizer that cannot list its LXI events has none.
    sim = std::make_unique<SimFixture>(SimFixture::withControllers(SimFixture::Layout::OneDigitizer));
    // The steps of Start are done by hand here because the fault has to be in place before
    // Initialize, and its path needs `type`.
    type = sim->sim().cardType(0, "slot1_1") + "/";
    halqsim::Fault noListing;
    noListing.card = "slot1_1";
    noListing.path = type + "events/";
    // Limited to GET, and answered with 404 instead of the 500 that Refuse uses: the listing is
    // absent, not failing.
    noListing.method = "GET";
    noListing.status = 404;
    sim->sim().addFault(0, noListing);
    ASSERT_EQ(Initialize(d.object, Resource(*sim), "Cache=false"), S_OK) << TakeErrorInfo().description;
    // Starts at -1, so the 0 checked below must come from the model.
    int32_t events = -1;
    Events(model()).get_Count(events);
    // Fatal, because with events present the call below would be refused, and the failure would
    // point at the wrong cause.
    ASSERT_EQ(events, 0) << "the event listing still answered";
    // Nothing to remove means no removal is attempted, so the model has nothing to refuse and the
    // member succeeds.
    EXPECT_EQ(Run(kLxiEvents, "RemoveAllCustomEvents", [&] { return d->IIviLxiSyncEvents_RemoveAllCustomEvents(); }),
              S_OK)
        << TakeErrorInfo().description;
}

} // namespace
