/*
 * Drives the strain, temperature, transducer and TEDS objects of a channel over a real session
 * against a simulated instrument with three cards. A table of rows describes the properties and
 * measurements, and two parameterized tests run each row through success, lost connection and a
 * series of faults. Separate tests cover the Configure records, the lists of reals and 16-bit
 * words, NaN answers, writes through the ALL address and the objects inside an analog channel.
 * What the driver sent is read from the simulator's request log, what the module holds from its
 * values, and what was logged from the function log.
 */
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/channels/ImpDsaChannel.h"
#include "dsa/strain/ImpDsaStrain.h"
#include "dsa/temperature/ImpDsaTEDS.h"
#include "dsa/temperature/ImpDsaTemperature.h"
#include "dsa/temperature/ImpDsaTransducer.h"
#include "dsa/tests/FunctionLog.h"
#include "dsa/tests/SessionFixture.h"
#include "dsa/tests/TestSession.h"
#include "testsupport/SimFixture.h"
#include "transport/HalqException.h"

using halqtest::code;
using halqtest::failure;
using halqtest::FunctionLog;
using halqtest::TestSession;
using Kind = zure::Object::Kind;

namespace {

// The four sub-objects of one channel (or channel group), over one address group.
struct ChannelObjects {
    // The four objects get the same group index and root, so a request from any of them goes to
    // the same channel address or addresses.
    ChannelObjects(int32_t group, ImpHalqInherent* root)
        : strain(group, root), temperature(group, root), transducer(group, root), teds(group, root)
    {
    }
    ImpDsaStrain strain;
    ImpDsaTemperature temperature;
    ImpDsaTransducer transducer;
    ImpDsaTEDS teds;
};

// One property (or measurement) row, its path, kind and key typed out here rather than read from
// the production tables; values travel as zure values so that one table serves every value type.
struct Row {
    // Names the test case, so it must be unique among the rows and made of letters and digits. The
    // RTD and the thermistor both have a member called Resistance, which is why the label is kept
    // apart from the member.
    std::string label;
    // "ImpDigitizerStrain::get_GaugeFactor" is traceClass + "::get_" + member; a measurement's trace
    // is traceClass + "::" + member.
    std::string traceClass;
    // The member name as the trace shows it, which may differ from the label: the row
    // ThermocoupleType has the member Type.
    std::string member;
    // Relative to the channel, so the same row works on one card, on two cards and on the card
    // without bridge inputs.
    std::string path;
    // Has to match the seeded value, the sample and the value that goes out in the put.
    Kind kind;
    // The argument of the not-supported report.
    std::string key;
    // Must have the row's kind and differ from the value the simulator starts with; the test
    // asserts both. A measurement leaves it undefined.
    zure::Object sample;
    // The put's logged argument text.
    std::string val;
    // Takes the variable's starting value in and gives the value read back through the same
    // argument.
    std::function<int32_t(ChannelObjects&, zure::Object&)> get;
    // Empty for a measurement (a method that only reads).
    std::function<int32_t(ChannelObjects&, const zure::Object&)> put;

    // An empty std::function converts to false, so a row without a put counts as a method. This
    // decides the trace name, the not-supported code and text, and whether the put checks run.
    bool method() const { return !put; }
    std::string getTrace() const { return traceClass + (method() ? "::" : "::get_") + member; }
};

// Declared without a body, so an accessor that returns something other than a PropertyDelegate
// does not compile.
template <class D>
struct DelegateValue;
template <class Owner, class Value>
struct DelegateValue<PropertyDelegate<Owner, Value>> {
    using type = Value;
};

template <class T>
T FromZure(const zure::Object& value)
{
    // The branch is chosen at compile time. Integers and enumerations share the last one: the
    // sample 1005 of BridgeType becomes HalqDsaBridgeTypeFullBending by way of a 64-bit integer.
    if constexpr (std::is_same_v<T, bool>)
        return value.toBool();
    else if constexpr (std::is_same_v<T, double>)
        return value.toDouble();
    else
        return static_cast<T>(value.toInt64());
}

template <class T>
zure::Object ToZure(T value)
{
    // Booleans and reals keep their own kind. Enumerations and 32-bit integers are widened to long
    // long, so the result has the integer kind and can be compared with what the module holds.
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, double>)
        return zure::Object(value);
    else
        return zure::Object(static_cast<long long>(value));
}

// A property reached through its LibDsa* delegate.
template <class Access>
Row Property(std::string label, std::string traceClass, std::string member, std::string path, Kind kind,
             std::string key, zure::Object sample, std::string val, Access delegate)
{
    using T = typename DelegateValue<std::remove_reference_t<decltype(delegate(
        std::declval<ChannelObjects&>()))>>::type;
    // T is the value type of the delegate, found from the accessor's return type with its
    // reference removed. The caller therefore never names the type, and a row is wrong only if its
    // typed kind disagrees with the module. The two functions start empty and are filled in below.
    Row row{std::move(label), std::move(traceClass), std::move(member), std::move(path), kind, std::move(key),
            std::move(sample), std::move(val), {}, {}};
    // Keeps the accessor, not a delegate, and looks the delegate up in the objects it is given.
    // Rows can thus be built before there is a session and be used with any group.
    row.get = [delegate](ChannelObjects& objects, zure::Object& value) {
        T number = FromZure<T>(value);
        const int32_t status = delegate(objects).get(number);
        value = ToZure(number);
        return status;
    };
    row.put = [delegate](ChannelObjects& objects, const zure::Object& value) {
        return delegate(objects).put(FromZure<T>(value));
    };
    return row;
}

// The method name serves three times: as label, as traced member and as the key in the
// not-supported message, where a property has its key in lower case with underscores. The put
// stays empty, which is what marks the row as a measurement.
Row Measurement(std::string member, std::string path, int32_t (LibDsaStrain::*measure)(double&))
{
    Row row{member, "ImpDigitizerStrain", member, std::move(path), Kind::real, member, {}, "", {}, {}};
    // The cast selects the LibDsaStrain face, to which the member pointer belongs, and the call
    // then goes through its virtual table.
    row.get = [measure](ChannelObjects& objects, zure::Object& value) {
        double number = value.toDouble();
        const int32_t status = (static_cast<LibDsaStrain&>(objects.strain).*measure)(number);
        value = zure::Object(number);
        return status;
    };
    return row;
}

// The cast is needed because both faces of the object carry a delegate of each name, and only
// those of LibDsaStrain are bound. Returning auto& hands out the delegate itself; plain auto would
// return a copy.
#define STRAIN(Name) [](ChannelObjects& o) -> auto& { return static_cast<LibDsaStrain&>(o.strain).Name; }
// Member is pasted as text, so it may be a path through a sensor pointer: TEMPERATURE(RTD->Alpha)
// reads the RTD object's Alpha delegate.
#define TEMPERATURE(Member)                                                                                            \
    [](ChannelObjects& o) -> auto& { return static_cast<LibDsaTemperature&>(o.temperature).Member; }
#define TRANSDUCER(Name) [](ChannelObjects& o) -> auto& { return static_cast<LibDsaTransducer&>(o.transducer).Name; }

// Gives 42 rows: 25 strain properties, five measurements, nine temperature properties, two
// transducer limits and the TEDS switch. Enumerations are logged as numbers and whole reals
// without a fraction, so 120.0 appears as "val = 120". The key is the last part of the path except
// for TEDS, which reports "Enabled", and for the measurements, which report their method name. A
// new property needs its row here, since nothing ties this table to the production lists.
std::vector<Row> Rows()
{
    using O = zure::Object;
    const std::string s = "ImpDigitizerStrain";
    return {
        Property("BridgeType", s, "BridgeType", "strain/bridge_type", Kind::integer, "bridge_type", O(1005),
                 "val = 1005", STRAIN(BridgeType)),
        Property("CompletionResistance", s, "CompletionResistance", "strain/completion_resistance", Kind::real,
                 "completion_resistance", O(120.5), "val = 120.5", STRAIN(CompletionResistance)),
        Property("CompletionResistor", s, "CompletionResistor", "strain/completion_resistor", Kind::integer,
                 "completion_resistor", O(1003), "val = 1003", STRAIN(CompletionResistor)),
        Property("DynamicExcitationEnabled", s, "DynamicExcitationEnabled", "strain/dynamic_excitation_enabled",
                 Kind::boolean, "dynamic_excitation_enabled", O(true), "val = true", STRAIN(DynamicExcitationEnabled)),
        Property("ExcitationLevel", s, "ExcitationLevel", "strain/excitation_level", Kind::real, "excitation_level",
                 O(2.5), "val = 2.5", STRAIN(ExcitationLevel)),
        Property("ExcitationPin", s, "ExcitationPin", "strain/excitation_pin", Kind::integer, "excitation_pin", O(-1),
                 "val = -1", STRAIN(ExcitationPin)),
        Property("ExcitationSlewRate", s, "ExcitationSlewRate", "strain/excitation_slew_rate", Kind::integer,
                 "excitation_slew_rate", O(1001), "val = 1001", STRAIN(ExcitationSlewRate)),
        Property("ExcitationType", s, "ExcitationType", "strain/excitation_type", Kind::integer, "excitation_type",
                 O(1001), "val = 1001", STRAIN(ExcitationType)),
        Property("GaugeFactor", s, "GaugeFactor", "strain/gauge_factor", Kind::real, "gauge_factor", O(2.1),
                 "val = 2.1", STRAIN(GaugeFactor)),
        Property("HalfBridgeLeadWireDesensitization", s, "HalfBridgeLeadWireDesensitization",
                 "strain/half_bridge_lead_wire_desensitization", Kind::real, "half_bridge_lead_wire_desensitization",
                 O(1.05), "val = 1.05", STRAIN(HalfBridgeLeadWireDesensitization)),
        Property("LeadWireResistance", s, "LeadWireResistance", "strain/lead_wire_resistance", Kind::real,
                 "lead_wire_resistance", O(0.75), "val = 0.75", STRAIN(LeadWireResistance)),
        Property("OhmGaugeResistance", s, "OhmGaugeResistance", "strain/ohm_gauge_resistance", Kind::real,
                 "ohm_gauge_resistance", O(120.0), "val = 120", STRAIN(OhmGaugeResistance)),
        Property("PoissonRatio", s, "PoissonRatio", "strain/poisson_ratio", Kind::real, "poisson_ratio", O(0.285),
                 "val = 0.285", STRAIN(PoissonRatio)),
        Property("RemoteExcitationSenseEnabled", s, "RemoteExcitationSenseEnabled",
                 "strain/remote_excitation_sense_enabled", Kind::boolean, "remote_excitation_sense_enabled", O(true),
                 "val = true", STRAIN(RemoteExcitationSenseEnabled)),
        Property("RemoteShuntEnabled", s, "RemoteShuntEnabled", "strain/remote_shunt_enabled", Kind::boolean,
                 "remote_shunt_enabled", O(true), "val = true", STRAIN(RemoteShuntEnabled)),
        Property("ShortCircuitTestEnabled", s, "ShortCircuitTestEnabled", "strain/short_circuit_test_enabled",
                 Kind::boolean, "short_circuit_test_enabled", O(true), "val = true", STRAIN(ShortCircuitTestEnabled)),
        Property("ShuntEnabled", s, "ShuntEnabled", "strain/shunt_enabled", Kind::boolean, "shunt_enabled", O(true),
                 "val = true", STRAIN(ShuntEnabled)),
        Property("ShuntResistance", s, "ShuntResistance", "strain/shunt_resistance", Kind::real, "shunt_resistance",
                 O(59880.0), "val = 59880", STRAIN(ShuntResistance)),
        Property("ShuntSource", s, "ShuntSource", "strain/shunt_source", Kind::integer, "shunt_source", O(1002),
                 "val = 1002", STRAIN(ShuntSource)),
        Property("ThermalEMFOffset", s, "ThermalEMFOffset", "strain/thermal_emf_offset", Kind::real,
                 "thermal_emf_offset", O(0.0001), "val = 0.0001", STRAIN(ThermalEMFOffset)),
        Property("ThermalEMFOffsetMeasurementPeriod", s, "ThermalEMFOffsetMeasurementPeriod",
                 "strain/thermal_emf_offset_measurement_period", Kind::real, "thermal_emf_offset_measurement_period",
                 O(30.0), "val = 30", STRAIN(ThermalEMFOffsetMeasurementPeriod)),
        Property("UnstrainedVoltage", s, "UnstrainedVoltage", "strain/unstrained_voltage", Kind::real,
                 "unstrained_voltage", O(-0.002), "val = -0.002", STRAIN(UnstrainedVoltage)),
        Property("ACCalibrationEnabled", s, "ACCalibrationEnabled", "strain/ac_calibration_enabled", Kind::boolean,
                 "ac_calibration_enabled", O(true), "val = true", STRAIN(ACCalibrationEnabled)),
        Property("ACCalibrationAmplitude", s, "ACCalibrationAmplitude", "strain/ac_calibration_amplitude", Kind::real,
                 "ac_calibration_amplitude", O(0.5), "val = 0.5", STRAIN(ACCalibrationAmplitude)),
        Property("ACCalibrationFrequency", s, "ACCalibrationFrequency", "strain/ac_calibration_frequency", Kind::real,
                 "ac_calibration_frequency", O(250.0), "val = 250", STRAIN(ACCalibrationFrequency)),
        Measurement("MeasureLeadWireResistance", "strain/measure_lead_wire_resistance",
                    &LibDsaStrain::MeasureLeadWireResistance),
        Measurement("MeasureExcitationLevel", "strain/measure_excitation_level", &LibDsaStrain::MeasureExcitationLevel),
        Measurement("MeasureUnstrainedVoltage", "strain/measure_unstrained_voltage",
                    &LibDsaStrain::MeasureUnstrainedVoltage),
        Measurement("MeasureWiringResistance", "strain/measure_wiring_resistance",
                    &LibDsaStrain::MeasureWiringResistance),
        Measurement("MeasureThermalEMFOffset", "strain/measure_thermal_emf_offset",
                    &LibDsaStrain::MeasureThermalEMFOffset),
        Property("TransducerType", "ImpDigitizerTemperature", "TransducerType", "temperature/transducer_type",
                 Kind::integer, "transducer_type", O(1000), "val = 1000", TEMPERATURE(TransducerType)),
        Property("Units", "ImpDigitizerTemperature", "Units", "temperature/units", Kind::integer, "units", O(2),
                 "val = 2", TEMPERATURE(Units)),
        Property("RTDAlpha", "ImpDigitizerTemperatureRTD", "Alpha", "temperature/rtd/alpha", Kind::real, "alpha",
                 O(0.00392), "val = 0.00392", TEMPERATURE(RTD->Alpha)),
        Property("RTDResistance", "ImpDigitizerTemperatureRTD", "Resistance", "temperature/rtd/resistance", Kind::real,
                 "resistance", O(1000.0), "val = 1000", TEMPERATURE(RTD->Resistance)),
        Property("ThermistorResistance", "ImpDigitizerTemperatureThermistor", "Resistance",
                 "temperature/thermistor/resistance", Kind::real, "resistance", O(10000.0), "val = 10000",
                 TEMPERATURE(Thermistor->Resistance)),
        Property("FixedRefJunction", "ImpDigitizerTemperatureThermocouple", "FixedRefJunction",
                 "temperature/thermocouple/fixed_ref_junction", Kind::real, "fixed_ref_junction", O(0.5), "val = 0.5",
                 TEMPERATURE(Thermocouple->FixedRefJunction)),
        Property("RefJunctionType", "ImpDigitizerTemperatureThermocouple", "RefJunctionType",
                 "temperature/thermocouple/ref_junction_type", Kind::integer, "ref_junction_type", O(1001),
                 "val = 1001", TEMPERATURE(Thermocouple->RefJunctionType)),
        Property("ThermocoupleType", "ImpDigitizerTemperatureThermocouple", "Type", "temperature/thermocouple/type",
                 Kind::integer, "type", O(1000), "val = 1000", TEMPERATURE(Thermocouple->Type)),
        Property("CJCReportingEnabled", "ImpDigitizerTemperatureThermocouple", "CJCReportingEnabled",
                 "temperature/thermocouple/cjc_reporting_enabled", Kind::boolean, "cjc_reporting_enabled", O(true),
                 "val = true", TEMPERATURE(Thermocouple->CJCReportingEnabled)),
        Property("UpperLimit", "ImpDigitizerTransducer", "UpperLimit", "transducer/upper_limit", Kind::real,
                 "upper_limit", O(5.5), "val = 5.5", TRANSDUCER(UpperLimit)),
        Property("LowerLimit", "ImpDigitizerTransducer", "LowerLimit", "transducer/lower_limit", Kind::real,
                 "lower_limit", O(-5.5), "val = -5.5", TRANSDUCER(LowerLimit)),
        Property("TEDSEnabled", "ImpDigitizerTEDS", "Enabled", "teds/enabled", Kind::boolean, "Enabled", O(true),
                 "val = true", [](ChannelObjects& o) -> auto& { return static_cast<LibDsaTEDS&>(o.teds).Enabled; }),
    };
}

// A value of the same kind that differs from `value`.
zure::Object Different(const zure::Object& value)
{
    // A boolean is flipped, an integer grows by 7 and a real by 1.5, so 1005 becomes 1012 and 2.1
    // becomes 3.6. The kind must stay the same, because the result is also used as the second
    // card's value, where the test is after a disagreement and not a wrong kind.
    if (value.kind() == Kind::boolean)
        return zure::Object(!value.toBool());
    if (value.kind() == Kind::integer)
        return zure::Object(static_cast<long long>(value.toInt64() + 7));
    return zure::Object(value.toDouble() + 1.5);
}

// A session on three cards: two digitizers (slot1_1, slot2_1) and the two-channel model without
// bridge inputs (slot3_1). Groups: CH1 of the first card, CH1 of both digitizers, CH1 of the third.
class ThreeCardsE2e : public ::testing::Test {
protected:
    // Each test gets a new simulator, session and log, so values and faults set by one test do not
    // reach the next.
    ThreeCardsE2e() : log("strain_temperature")
    {
        // EXPECT is used because the ASSERT macros contain a return statement and cannot stand in
        // a constructor. The session is opened with "Cache=false"; the row test counts on a GET
        // for a read that directly follows a put to the same path.
        EXPECT_EQ(session.Initialize("TCPIP::" + sim.host() + "::INSTR", false, false, "Cache=false"), 0);
        session.functionLogger.openFile(log.path(), "w");
        one = session.clientManager->addAddressGroup({sim.cardPath(0, "slot1_1") + "channels/CH1/"});
        // A call on this group goes to both cards, so a put shows up twice in the request log and
        // a read succeeds only if the two answers agree.
        pair = session.clientManager->addAddressGroup(
            {sim.cardPath(0, "slot1_1") + "channels/CH1/", sim.cardPath(0, "slot2_1") + "channels/CH1/"});
        bare = session.clientManager->addAddressGroup({sim.cardPath(0, "slot3_1") + "channels/CH1/"});
    }

    // The simulator is asked by card name and this path, while the groups are built from full
    // addresses given by cardPath. Both must mean CH1, or the checks would look at another channel
    // than the one the driver uses.
    static std::string ChannelPath(const std::string& path) { return "digitizer_1_3/channels/CH1/" + path; }

    // The caller notes the number of requests before a call and passes it as `from`, so only later
    // requests are searched. An empty path matches any path. Cards are not told apart, which is
    // why one put on the pair counts as two.
    std::vector<halqsim::LoggedRequest> RequestsSince(size_t from, const std::string& method,
                                                      const std::string& path)
    {
        std::vector<halqsim::LoggedRequest> found;
        // One snapshot for the whole search, so the count and the elements belong together.
        const auto all = sim->requests();
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].method == method && (path.empty() || all[i].path == path))
                found.push_back(all[i]);
        return found;
    }

    // Sets a fault on a CH1 path of one card. With the default empty method it hits reads and
    // writes alike; the wrong-kind case limits it to GET. Faults stay until clearFaults is called.
    void Fault(const std::string& card, const std::string& path, int status,
               halqsim::FaultAction action = halqsim::FaultAction::None, const std::string& method = "")
    {
        halqsim::Fault fault;
        fault.card = card;
        fault.path = ChannelPath(path);
        fault.status = status;
        fault.action = action;
        fault.method = method;
        sim->addFault(0, fault);
    }

    // Declared before the session so that it is destroyed after it: the session still has its
    // simulator while it closes.
    halqtest::SimFixture sim{halqsim::SimulatorConfig::make(1, {"digitizer", "digitizer", "digitizer2"})};
    TestSession session;
    FunctionLog log;
    int32_t one = -1;
    int32_t pair = -1;
    int32_t bare = -1;
};

// Joins the three-card fixture with one row per test case.
class PropertyRowE2e : public ThreeCardsE2e, public ::testing::WithParamInterface<Row> {};

std::string RowName(const ::testing::TestParamInfo<Row>& info) { return info.param.label; }

// Follows one row through a put, a read and then both again with the connection flag off. The put
// must cause exactly one request of the right kind and value, and the read exactly one GET that
// returns what was written. For a measurement the put is skipped and the read must return the
// seeded value.
TEST_P(PropertyRowE2e, ReachesItsPathWithItsKindAndTrace)
{
    const Row& row = GetParam();
    ChannelObjects objects(one, &session);
    const zure::Object seed = sim->value(0, "slot1_1", ChannelPath(row.path));
    // Compares the kind typed in the row with what the module holds. A wrong row stops here
    // instead of confusing the later checks.
    ASSERT_EQ(seed.kind(), row.kind);
    size_t from = sim->requests().size();

    zure::Object expected = seed;
    if (!row.method()) {
        ASSERT_EQ(row.sample.kind(), row.kind);
        // If the sample equalled the seed, reading it back would not show that the write had any
        // effect.
        ASSERT_FALSE(row.sample == seed);
        EXPECT_EQ(row.put(objects, row.sample), 0);
        const auto puts = RequestsSince(from, "PUT", ChannelPath(row.path));
        ASSERT_EQ(puts.size(), 1u);
        // Checked apart from the value so that a failure names the kind that was sent, for
        // instance an integer where 120.0 must go out as a real.
        EXPECT_EQ(puts[0].value.kind(), row.kind) << puts[0].value.kindName();
        EXPECT_TRUE(puts[0].value == row.sample);
        // Four spaces separate the name from the arguments, as in
        // "ImpDigitizerStrain::put_GaugeFactor    val = 2.1".
        EXPECT_EQ(log.traces().back(), row.traceClass + "::put_" + row.member + "    " + row.val);
        expected = row.sample;
    }
    // Starts from another value, so a read that returned 0 without storing anything would fail the
    // comparison.
    zure::Object read = Different(expected);
    EXPECT_EQ(row.get(objects, read), 0);
    EXPECT_TRUE(read == expected) << read.kindName();
    // A read has no arguments to log, but the four spaces after the name are still written.
    EXPECT_EQ(log.traces().back(), row.getTrace() + "    ");
    // The starting point dates from before the put; that does no harm because only GET requests
    // are counted.
    EXPECT_EQ(RequestsSince(from, "GET", ChannelPath(row.path)).size(), 1u);

    // Not connected: the trace is written, nothing is sent, the variable keeps its value.
    session.state->initialized = false;
    from = sim->requests().size();
    const size_t traces = log.traces().size();
    zure::Object untouched = Different(expected);
    EXPECT_EQ(failure([&] { row.get(objects, untouched); }).code, code(0x8004701DU));
    EXPECT_TRUE(untouched == Different(expected));
    if (!row.method()) {
        EXPECT_EQ(failure([&] { row.put(objects, row.sample); }).code, code(0x8004701DU));
        EXPECT_EQ(log.traces().back(), row.traceClass + "::put_" + row.member + "    " + row.val);
    }
    // A measurement adds one line for its get; a property adds two, for its get and its put,
    // although both calls threw.
    EXPECT_EQ(log.traces().size(), traces + (row.method() ? 1 : 2));
    EXPECT_EQ(sim->requests().size(), from);
    session.state->initialized = true;
}

// Takes one row through the failures in a fixed set of cases and checks which code and message
// win. A 404 or 405 from the only card means not supported, while a 500 on the second card
// outweighs a 404 on the first. Wrong kinds and disagreeing cards concern reads only. At the end a
// 202 status is checked, which throws as a warning.
TEST_P(PropertyRowE2e, FailuresFollowTheLadder)
{
    const Row& row = GetParam();
    ChannelObjects single(one, &session);
    ChannelObjects both(pair, &session);
    ChannelObjects withoutBridge(bare, &session);
    // The two texts differ in more than one word: the method form ends with a full stop and the
    // property form does not. The codes differ as well.
    const std::string notSupported =
        row.method() ? "Does not support this class-compliant feature: method " + row.key + "."
                     : "Does not support this class-compliant feature: property " + row.key;
    const int32_t notSupportedCode = row.method() ? code(0x80047011U) : code(0x80047012U);
    const zure::Object seed = sim->value(0, "slot1_1", ChannelPath(row.path));
    const zure::Object sentinel = Different(seed);

    // Each case: the objects to call, then what get and (for a property) put must fail with.
    struct Case {
        const char* cause;
        std::function<void()> arrange;
        ChannelObjects* objects;
        int32_t expected;
        std::string message;  // "" accepts any text
        // False where the cause lies in the answer to a read, so that a put would not meet it.
        bool put;
    };
    // The order matters little, as the loop undoes the previous arrangement first. In the fourth
    // case the status is 0 and only the kind of the answer is changed. The last case needs no
    // fault, because the third card has no such paths.
    const std::vector<Case> cases = {
        {"404 alone", [&] { Fault("slot1_1", row.path, 404); }, &single, notSupportedCode, notSupported, true},
        {"405 alone", [&] { Fault("slot1_1", row.path, 405); }, &single, notSupportedCode, notSupported, true},
        {"404 and 500",
         [&] {
             Fault("slot1_1", row.path, 404);
             Fault("slot2_1", row.path, 500);
         },
         &both, code(0x80044001U), "", true},
        {"wrong kind", [&] { Fault("slot1_1", row.path, 0, halqsim::FaultAction::WrongKind, "GET"); }, &single,
         code(0x80044000U), "", false},
        {"cards disagree", [&] { sim->setValue(0, "slot2_1", ChannelPath(row.path), Different(seed)); }, &both,
         code(0x80044050U), "Virtual instrument not consistent across slots.", false},
        {"no bridge inputs", [] {}, &withoutBridge, notSupportedCode, notSupported, true},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i) + " " + c.cause);
        // Faults would pile up from case to case without this.
        sim->clearFaults();
        // Only the second card needs its value restored: the disagreement case changes it, and the
        // puts in this loop are expected to fail.
        sim->setValue(0, "slot2_1", ChannelPath(row.path), seed);
        c.arrange();
        zure::Object read = sentinel;
        const Corvane::HalqException e = failure([&] { row.get(*c.objects, read); });
        EXPECT_EQ(e.code, c.expected);
        if (!c.message.empty()) {
            EXPECT_EQ(e.message, c.message);
        }
        EXPECT_TRUE(read == sentinel);
        // Measurements have no put, and calling an empty std::function would throw an exception of
        // another type.
        if (c.put && !row.method()) {
            const Corvane::HalqException p = failure([&] { row.put(*c.objects, row.sample); });
            EXPECT_EQ(p.code, c.expected);
            if (!c.message.empty()) {
                EXPECT_EQ(p.message, c.message);
            }
        }
    }

    // A warning status is thrown at once, without an error line in the log.
    sim->clearFaults();
    Fault("slot1_1", row.path, 202);
    // The number of error lines after the cases above, taken as the base for the warning calls.
    const size_t errors = log.errorLines();
    zure::Object read = sentinel;
    EXPECT_EQ(failure([&] { row.get(single, read); }).code, code(0x80047001U));
    EXPECT_TRUE(read == sentinel);
    if (!row.method()) {
        EXPECT_EQ(failure([&] { row.put(single, row.sample); }).code, code(0x80047001U));
    }
    EXPECT_EQ(log.errorLines(), errors);
    // Shows that the earlier failures did write error lines, so the unchanged count for the
    // warning is not just the result of a log that records none.
    EXPECT_GT(errors, 0u);
}

// The rows are built while the tests are being registered, before any fixture exists, which is
// possible because they hold no session or object. With two tests per row this makes 84 cases.
INSTANTIATE_TEST_SUITE_P(EveryRow, PropertyRowE2e, ::testing::ValuesIn(Rows()), RowName);

// ---- Records ----

std::vector<std::string> MemberNames(const zure::Object& record)
{
    // Keeps the order in which the record lists its members, and the comparisons in the tests
    // depend on that order. The expected lists there are alphabetical, unlike the order of the
    // arguments.
    std::vector<std::string> names;
    for (const auto& member : record.members())
        names.push_back(member.first);
    return names;
}

// Sends Configure to two cards and compares the log line with the record. Two arguments carry
// different names in the two places: the log says leadwire_desensitization and
// leadwire_resistance, the record half_bridge_lead_wire_desensitization and lead_wire_resistance.
// Renaming either side to match the other would break the log format or the request.
TEST_F(ThreeCardsE2e, StrainConfigureSendsOneRecordWhoseMembersAreNotTheLoggedNames)
{
    ImpDsaStrain strain(pair, &session);
    LibDsaStrain& onPair = strain;
    const size_t from = sim->requests().size();
    EXPECT_EQ(onPair.Configure(HalqDsaBridgeTypeFullBending, 2.1, 0.28, HalqDsaExcitationTypeCurrent, 2.5, 0.001, 1.02,
                               0.5),
              0);
    EXPECT_EQ(log.traces().back(),
              "ImpDigitizerStrain::Configure    bridge_type = 1005, gauge_factor = 2.1, poisson_ratio = 0.28, "
              "excitation_type = 1001, excitation_level = 2.5, unstrained_voltage = 0.001, "
              "leadwire_desensitization = 1.02, leadwire_resistance = 0.5");
    // One write per card, and nothing else.
    const auto puts = RequestsSince(from, "PUT", "");
    // The empty path lets any PUT through, so two in all means that Configure does not also write
    // the single properties.
    ASSERT_EQ(puts.size(), 2u);
    for (const halqsim::LoggedRequest& put : puts) {
        EXPECT_EQ(put.path, ChannelPath("strain/configure"));
        EXPECT_EQ(put.status, 200);
        EXPECT_EQ(MemberNames(put.value),
                  (std::vector<std::string>{"bridge_type", "excitation_level", "excitation_type", "gauge_factor",
                                            "half_bridge_lead_wire_desensitization", "lead_wire_resistance",
                                            "poisson_ratio", "unstrained_voltage"}));
        // The enumerators arrive as their numbers: FullBending is 1005 and Current is 1001.
        EXPECT_EQ(put.value.at("bridge_type"), zure::Object(1005));
        EXPECT_EQ(put.value.at("excitation_type"), zure::Object(1001));
        EXPECT_EQ(put.value.at("half_bridge_lead_wire_desensitization"), zure::Object(1.02));
        EXPECT_EQ(put.value.at("lead_wire_resistance"), zure::Object(0.5));
    }
    // The module spreads the record over the single properties, so the values can afterwards be
    // read one by one on either card.
    for (const char* card : {"slot1_1", "slot2_1"}) {
        EXPECT_EQ(sim->value(0, card, ChannelPath("strain/half_bridge_lead_wire_desensitization")), zure::Object(1.02));
        EXPECT_EQ(sim->value(0, card, ChannelPath("strain/gauge_factor")), zure::Object(2.1));
    }

    // Values outside the enumeration and a negative gauge factor go out unchanged.
    EXPECT_EQ(onPair.Configure(static_cast<HalqDsaBridgeTypeEnum>(7), -2.0, 0.3,
                               static_cast<HalqDsaExcitationTypeEnum>(-1), 5.0, 0.0, 1.0, 0.0),
              0);
    // The bridge type enumeration runs from 1000 to 1010, and 7 still reaches the module, as does
    // the excitation type -1. The driver does no range check of its own.
    EXPECT_EQ(sim->value(0, "slot1_1", ChannelPath("strain/bridge_type")), zure::Object(7));
    EXPECT_EQ(sim->value(0, "slot1_1", ChannelPath("strain/excitation_type")), zure::Object(-1));
    EXPECT_EQ(sim->value(0, "slot1_1", ChannelPath("strain/gauge_factor")), zure::Object(-2.0));
}

// Configures the RTD and then the thermocouple, each with one put to its own configure path, and
// reads one setting back through its delegate. The thermocouple's log names differ from its
// record: fixed_reference_junction in the log is fixed_ref_junction in the request, and
// thermocouple_type is just type.
TEST_F(ThreeCardsE2e, SensorConfigureRecordsWriteOnlyTheirRecordPath)
{
    ImpDsaTemperature temperature(one, &session);
    LibDsaTemperature& lib = temperature;
    size_t from = sim->requests().size();
    EXPECT_EQ(lib.RTD->Configure(0.0039, 1000.0), 0);
    EXPECT_EQ(log.traces().back(), "ImpDigitizerTemperatureRTD::Configure    alpha = 0.0039, resistance = 1000");
    // No path filter here either, so a stray write to another path would raise the count.
    auto puts = RequestsSince(from, "PUT", "");
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts[0].path, ChannelPath("temperature/rtd/configure"));
    EXPECT_EQ(MemberNames(puts[0].value), (std::vector<std::string>{"alpha", "resistance"}));
    EXPECT_EQ(puts[0].value.at("alpha"), zure::Object(0.0039));
    EXPECT_EQ(puts[0].value.at("resistance"), zure::Object(1000.0));
    double resistance = 0;
    EXPECT_EQ(lib.RTD->Resistance.get(resistance), 0);
    EXPECT_EQ(resistance, 1000.0);

    from = sim->requests().size();
    EXPECT_EQ(lib.Thermocouple->Configure(HalqDsaThermocoupleTypeCustom, 22.5, HalqDsaRefJunctionTypeFixed), 0);
    EXPECT_EQ(log.traces().back(), "ImpDigitizerTemperatureThermocouple::Configure    thermocouple_type = 1000, "
                               "fixed_reference_junction = 22.5, reference_junction_type = 1001");
    puts = RequestsSince(from, "PUT", "");
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts[0].path, ChannelPath("temperature/thermocouple/configure"));
    EXPECT_EQ(MemberNames(puts[0].value),
              (std::vector<std::string>{"fixed_ref_junction", "ref_junction_type", "type"}));
    EXPECT_EQ(puts[0].value.at("type"), zure::Object(1000));
    EXPECT_EQ(puts[0].value.at("fixed_ref_junction"), zure::Object(22.5));
    EXPECT_EQ(puts[0].value.at("ref_junction_type"), zure::Object(1001));
    // Starts at another type than the one configured, so the comparison below proves that the
    // getter stored a value.
    HalqDsaThermocoupleTypeEnum type = HalqDsaThermocoupleTypeB;
    EXPECT_EQ(lib.Thermocouple->Type.get(type), 0);
    EXPECT_EQ(type, HalqDsaThermocoupleTypeCustom);
}

// On the card without bridge inputs the three Configure calls fail alike. The message names only
// the method, so the strain, RTD and thermocouple objects give the same text.
TEST_F(ThreeCardsE2e, ConfigureWithoutTheTreeIsAnUnsupportedMethod)
{
    ChannelObjects objects(bare, &session);
    const std::vector<std::function<int32_t()>> calls = {
        [&] {
            return static_cast<LibDsaStrain&>(objects.strain)
                .Configure(HalqDsaBridgeTypeQuarter120, 2.0, 0.3, HalqDsaExcitationTypeVoltage, 5.0, 0.0, 1.0, 0.0);
        },
        [&] { return static_cast<LibDsaTemperature&>(objects.temperature).RTD->Configure(0.00385, 100.0); },
        [&] {
            return static_cast<LibDsaTemperature&>(objects.temperature)
                .Thermocouple->Configure(HalqDsaThermocoupleTypeK, 25.0, HalqDsaRefJunctionTypeInternal);
        },
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE("call " + std::to_string(i));
        const Corvane::HalqException e = failure(calls[i]);
        EXPECT_EQ(e.code, code(0x80047011U));
        EXPECT_EQ(e.message, "Does not support this class-compliant feature: method Configure.");
    }
}

// ---- Lists ----

zure::Object Array(std::initializer_list<zure::Object> elements)
{
    // A new object is undefined, and resize(0) turns it into an empty array. Without that step
    // Array({}) would be undefined, and the tests need the two to be distinct. The elements keep
    // their own kinds, so Array({1, 2.5}) holds an integer and a real.
    zure::Object array;
    array.resize(0);
    size_t i = 0;
    for (const zure::Object& element : elements)
        array[i++] = element;
    return array;
}

// The two lists of reals: the transducer conversion and the custom CJC conversion.
struct RealList {
    // Also the stem of the method names: "Conversion" gives GetConversion and SetConversion in the
    // expected messages.
    const char* name;
    std::string path;
    std::string setTrace;
    // The set's logged text for {1.5, 0.25}.
    std::string setArgument;
    // The list is taken by value and then moved into the call, so a caller can pass a braced list
    // directly.
    std::function<int32_t(ChannelObjects&, std::vector<double>)> set;
    std::function<int32_t(ChannelObjects&, std::vector<double>&)> get;
};

// The two lists behave alike except in the log: the CJC conversion logs its elements, while
// SetConversion writes its name and no argument. That is why the first row's argument text is
// empty.
std::vector<RealList> RealLists()
{
    return {
        {"Conversion", "transducer/conversion", "ImpDigitizerTransducer::SetConversion", "",
         [](ChannelObjects& o, std::vector<double> v) {
             return static_cast<LibDsaTransducer&>(o.transducer).SetConversion(std::move(v));
         },
         [](ChannelObjects& o, std::vector<double>& v) {
             return static_cast<LibDsaTransducer&>(o.transducer).GetConversion(v);
         }},
        {"CustomCJCConversion", "temperature/thermocouple/custom_cjc_conversion",
         "ImpDigitizerTemperatureThermocouple::SetCustomCJCConversion", "conversion = [1.5,0.25]",
         [](ChannelObjects& o, std::vector<double> v) {
             return static_cast<LibDsaTemperature&>(o.temperature).Thermocouple->SetCustomCJCConversion(std::move(v));
         },
         [](ChannelObjects& o, std::vector<double>& v) {
             return static_cast<LibDsaTemperature&>(o.temperature).Thermocouple->GetCustomCJCConversion(v);
         }},
    };
}

// Writes a list of two reals and then an empty one to a pair of cards and reads each back. The
// empty list goes out as undefined, is held by the module as an empty array and comes back as an
// empty vector.
TEST_F(ThreeCardsE2e, RealListsTravelAsArraysOfRealsAndAnEmptyListAsUndefined)
{
    ChannelObjects objects(pair, &session);
    for (const RealList& list : RealLists()) {
        SCOPED_TRACE(list.name);
        size_t from = sim->requests().size();
        EXPECT_EQ(list.set(objects, {1.5, 0.25}), 0);
        EXPECT_EQ(log.traces().back(), list.setTrace + "    " + list.setArgument);
        auto puts = RequestsSince(from, "PUT", ChannelPath(list.path));
        ASSERT_EQ(puts.size(), 2u);
        EXPECT_EQ(puts[0].value, Array({1.5, 0.25}));
        // The read must replace the contents, so the 9.0 may not remain in front of the two values
        // or, further down, after an empty answer.
        std::vector<double> read = {9.0};
        EXPECT_EQ(list.get(objects, read), 0);
        EXPECT_EQ(read, (std::vector<double>{1.5, 0.25}));

        // The empty list goes out as the undefined value; the module then holds an empty array.
        from = sim->requests().size();
        EXPECT_EQ(list.set(objects, {}), 0);
        puts = RequestsSince(from, "PUT", ChannelPath(list.path));
        ASSERT_EQ(puts.size(), 2u);
        EXPECT_EQ(puts[0].value.kind(), Kind::undefined);
        EXPECT_EQ(sim->value(0, "slot2_1", ChannelPath(list.path)), Array({}));
        read = {9.0};
        EXPECT_EQ(list.get(objects, read), 0);
        EXPECT_TRUE(read.empty());
    }
}

// A failed read leaves the caller's list as it was, whatever step failed.
TEST_F(ThreeCardsE2e, AFailedListReadLeavesTheCallersList)
{
    ChannelObjects single(one, &session);
    ChannelObjects both(pair, &session);
    ChannelObjects withoutBridge(bare, &session);
    for (const RealList& list : RealLists()) {
        const std::string getName = std::string("Get") + list.name;
        struct Case {
            const char* cause;
            zure::Object reply;  // undefined: keep the seed
            ChannelObjects* objects;
            int32_t expected;
            std::string message;
        };
        // An integer is not accepted where a real is expected, even though it could be converted.
        // In the disagreement case only the first card gets {1.5}, while the second keeps its
        // seeded list.
        const std::vector<Case> cases = {
            {"an integer element", Array({1, 2.5}), &single, code(0x80044000U),
             "An internal error has occurred: cannot use 'integer' type as a 'real'."},
            {"a bad element after a good one", Array({2.5, 1}), &single, code(0x80044000U),
             "An internal error has occurred: cannot use 'integer' type as a 'real'."},
            {"a single real", zure::Object(2.5), &single, code(0x80044000U),
             "An internal error has occurred: cannot use 'real' type as a 'array'."},
            {"cards disagree", Array({1.5}), &both, code(0x80044050U),
             "Virtual instrument not consistent across slots."},
            {"no such tree", {}, &withoutBridge, code(0x80047011U),
             "Does not support this class-compliant feature: method " + getName + "."},
        };
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(std::string(list.name) + " case " + std::to_string(i) + " " + c.cause);
            // The last case has no reply to set, since it asks the card that lacks the path.
            if (c.reply.kind() != Kind::undefined)
                sim->setValue(0, "slot1_1", ChannelPath(list.path), c.reply);
            std::vector<double> read = {9.0, 8.0};
            const Corvane::HalqException e = failure([&] { list.get(*c.objects, read); });
            EXPECT_EQ(e.code, c.expected);
            EXPECT_EQ(e.message, c.message);
            EXPECT_EQ(read, (std::vector<double>{9.0, 8.0}));
        }
        // The same rule for a read that fails before any request: not connected, and the list
        // still unchanged.
        session.state->initialized = false;
        std::vector<double> read = {9.0};
        EXPECT_EQ(failure([&] { list.get(single, read); }).code, code(0x8004701DU));
        EXPECT_EQ(read, (std::vector<double>{9.0}));
        session.state->initialized = true;
        // The message names the called method, so the setter reports SetConversion where the
        // getter above reports GetConversion.
        EXPECT_EQ(failure([&] { list.set(withoutBridge, {1.0}); }).message,
                  std::string("Does not support this class-compliant feature: method Set") + list.name + ".");
    }
}

// Fixes the text of the logged list: commas without spaces, whole numbers without a fraction, so
// {1.5, 0.25, -3.0} becomes [1.5,0.25,-3]. An empty list has no brackets at all.
TEST_F(ThreeCardsE2e, TheCJCConversionIsLoggedAsABracketedList)
{
    ChannelObjects objects(one, &session);
    LibDsaTemperatureThermocouple& thermocouple = *static_cast<LibDsaTemperature&>(objects.temperature).Thermocouple;
    const std::string trace = "ImpDigitizerTemperatureThermocouple::SetCustomCJCConversion    ";
    EXPECT_EQ(thermocouple.SetCustomCJCConversion({}), 0);
    EXPECT_EQ(log.traces().back(), trace + "conversion = ");
    EXPECT_EQ(thermocouple.SetCustomCJCConversion({1.5}), 0);
    EXPECT_EQ(log.traces().back(), trace + "conversion = [1.5]");
    EXPECT_EQ(thermocouple.SetCustomCJCConversion({1.5, 0.25, -3.0}), 0);
    EXPECT_EQ(log.traces().back(), trace + "conversion = [1.5,0.25,-3]");
    // Logged before the connection check, like every argument.
    session.state->initialized = false;
    EXPECT_EQ(failure([&] { thermocouple.SetCustomCJCConversion({0.125}); }).code, code(0x8004701DU));
    EXPECT_EQ(log.traces().back(), trace + "conversion = [0.125]");
    session.state->initialized = true;
}

// The module answers with integers and the caller receives signed 16-bit words made from their low
// 16 bits. Writing works on the signed values and sends them unchanged.
TEST_F(ThreeCardsE2e, TedsWordsKeepTheirLowSixteenBitsSigned)
{
    ChannelObjects objects(one, &session);
    LibDsaTEDS& teds = objects.teds;
    std::vector<int16_t> urn = {1};
    EXPECT_EQ(teds.ReadURN(urn), 0);
    // The whole answer replaces the single 1. The fourth word, -25924, has the same 16 bits as
    // 39612, since 39612 - 65536 = -25924.
    EXPECT_EQ(urn, (std::vector<int16_t>{20, 4660, 22136, -25924, 0, 0, 0, 171}));
    EXPECT_EQ(log.traces().back(), "ImpDigitizerTEDS::ReadURN    ");

    // Values around the limits: 255 is unchanged, 65535 becomes -1, 32768 becomes -32768, and
    // 65536 has only zeros in its low 16 bits and becomes 0. None of them is an error.
    sim->setValue(0, "slot1_1", ChannelPath("teds/data"), Array({255, 65535, 32768, 65536}));
    std::vector<int16_t> data;
    EXPECT_EQ(teds.ReadTEDS(data), 0);
    EXPECT_EQ(data, (std::vector<int16_t>{255, -1, -32768, 0}));

    size_t from = sim->requests().size();
    EXPECT_EQ(teds.WriteTEDS({-1, 18}), 0);
    EXPECT_EQ(log.traces().back(), "ImpDigitizerTEDS::WriteTEDS    ");
    auto puts = RequestsSince(from, "PUT", ChannelPath("teds/data"));
    ASSERT_EQ(puts.size(), 1u);
    // The word -1 goes out as -1 and not as 65535.
    EXPECT_EQ(puts[0].value, Array({-1, 18}));
    EXPECT_EQ(teds.ReadTEDS(data), 0);
    EXPECT_EQ(data, (std::vector<int16_t>{-1, 18}));

    from = sim->requests().size();
    EXPECT_EQ(teds.WriteTEDS({}), 0);
    puts = RequestsSince(from, "PUT", ChannelPath("teds/data"));
    ASSERT_EQ(puts.size(), 1u);
    // As with the lists of reals, an empty list travels as the undefined value and reads back as
    // empty.
    EXPECT_EQ(puts[0].value.kind(), Kind::undefined);
    data = {5};
    EXPECT_EQ(teds.ReadTEDS(data), 0);
    EXPECT_TRUE(data.empty());
}

// Uses one list for several failing reads, so a single changed element at any point would be seen
// at the next check. The first element of {1, 2.5} is a valid integer and must still not reach the
// list.
TEST_F(ThreeCardsE2e, AFailedTedsReadLeavesTheCallersList)
{
    ChannelObjects objects(one, &session);
    ChannelObjects withoutBridge(bare, &session);
    LibDsaTEDS& teds = objects.teds;
    std::vector<int16_t> kept = {7, 7};

    sim->setValue(0, "slot1_1", ChannelPath("teds/urn"), Array({1, 2.5}));
    Corvane::HalqException e = failure([&] { teds.ReadURN(kept); });
    EXPECT_EQ(e.code, code(0x80044000U));
    EXPECT_EQ(e.message, "An internal error has occurred: cannot use 'real' type as a 'integer'.");
    sim->setValue(0, "slot1_1", ChannelPath("teds/data"), zure::Object(5));
    e = failure([&] { teds.ReadTEDS(kept); });
    EXPECT_EQ(e.message, "An internal error has occurred: cannot use 'integer' type as a 'array'.");
    EXPECT_EQ(kept, (std::vector<int16_t>{7, 7}));

    // This local name hides the fixture's group number of the same name. The objects above were
    // built while `bare` still meant the group.
    LibDsaTEDS& bare = withoutBridge.teds;
    const std::vector<std::pair<std::string, std::function<int32_t()>>> calls = {
        {"ReadURN", [&] { return bare.ReadURN(kept); }},
        {"ReadTEDS", [&] { return bare.ReadTEDS(kept); }},
        {"WriteTEDS", [&] { return bare.WriteTEDS({1}); }},
    };
    // The name is both the trace label and the end of the expected message.
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        e = failure(call);
        EXPECT_EQ(e.code, code(0x80047011U));
        EXPECT_EQ(e.message, "Does not support this class-compliant feature: method " + name + ".");
    }
    EXPECT_EQ(kept, (std::vector<int16_t>{7, 7}));
}

// ---- Values the frame passes through ----

TEST_F(ThreeCardsE2e, NaNAnswersAgreeWithNaNOnly)
{
    ImpDsaStrain strain(pair, &session);
    LibDsaStrain& onPair = strain;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    sim->setValue(0, "slot1_1", ChannelPath("strain/completion_resistance"), zure::Object(nan));
    sim->setValue(0, "slot2_1", ChannelPath("strain/completion_resistance"), zure::Object(nan));
    double resistance = 0;
    EXPECT_EQ(onPair.CompletionResistance.get(resistance), 0);
    // Has to be isnan, since an equality check against NaN would fail even for the right result.
    EXPECT_TRUE(std::isnan(resistance));

    sim->setValue(0, "slot2_1", ChannelPath("strain/completion_resistance"), zure::Object(350.0));
    resistance = 1.0;
    EXPECT_EQ(failure([&] { onPair.CompletionResistance.get(resistance); }).code, code(0x80044050U));
    // The starting value shows that the failed read stored neither card's answer.
    EXPECT_EQ(resistance, 1.0);
}

// One address ending in ALL stands for the four channels of the card. The put is a single call,
// and the loop checks that each channel has received it.
TEST_F(ThreeCardsE2e, AWriteThroughAllReachesEveryChannel)
{
    const int32_t all = session.clientManager->addAddressGroup({sim.cardPath(0, "slot1_1") + "channels/ALL/"});
    ChannelObjects objects(all, &session);
    LibDsaStrain& strain = objects.strain;
    EXPECT_EQ(strain.ShuntSource.put(HalqDsaShuntSourceInternalCustom1), 0);
    for (const char* channel : {"CH1/", "CH2/", "CH3/", "CH4/"})
        EXPECT_EQ(sim->value(0, "slot1_1", std::string("digitizer_1_3/channels/") + channel + "strain/shunt_source"),
                  zure::Object(1002))
            << channel;
    // Starts at 1000 so that the 1002 expected below must come from the read.
    HalqDsaShuntSourceEnum source = HalqDsaShuntSourceExternal;
    EXPECT_EQ(strain.ShuntSource.get(source), 0);
    // Written as InternalCustom1 and compared with Internal47k: the two enumerators share the
    // number 1002, so the value alone cannot tell which name was used.
    EXPECT_EQ(source, HalqDsaShuntSourceInternal47k);
}

// The analog channel's own sub-objects reach its channel on the module.
TEST_F(ThreeCardsE2e, AnAnalogChannelOwnsTheFourObjects)
{
    // Built directly on CH2, so that writes landing on CH1, the channel used by the other tests,
    // would be noticed. The channel object creates its four sub-objects, and the calls below reach
    // them through its pointers.
    ImpDsaChannel channel(&session, "101!CH2", "101!CH2", {sim.cardPath(0, "slot1_1") + "channels/CH2/"}, false);
    LibDsaChannel& lib = channel;
    EXPECT_EQ(lib.Strain->GaugeFactor.put(2.4), 0);
    EXPECT_EQ(lib.Temperature->RTD->Alpha.put(0.0039), 0);
    EXPECT_EQ(lib.TEDS->Enabled.put(true), 0);
    EXPECT_EQ(lib.Transducer->SetConversion({0.5, 2.0}), 0);
    const std::string ch2 = "digitizer_1_3/channels/CH2/";
    EXPECT_EQ(sim->value(0, "slot1_1", ch2 + "strain/gauge_factor"), zure::Object(2.4));
    EXPECT_EQ(sim->value(0, "slot1_1", ch2 + "temperature/rtd/alpha"), zure::Object(0.0039));
    EXPECT_EQ(sim->value(0, "slot1_1", ch2 + "teds/enabled"), zure::Object(true));
    EXPECT_EQ(sim->value(0, "slot1_1", ch2 + "transducer/conversion"), Array({0.5, 2.0}));
    // CH1 keeps its settings.
    EXPECT_EQ(sim->value(0, "slot1_1", ChannelPath("strain/gauge_factor")), zure::Object(2.0));
}

} // namespace
