// The channel object's simulated properties against the simulator: while the driver simulates they
// answer from each object's own store (defaults until a put, any value kept as put) and send
// nothing; the other members still reach the module; switching simulation off reaches the module
// and on again finds the stored values; InvalidateAllAttributes brings the defaults back.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "COM/repcap/tests/MemberSweep.h"
#include "COM/repcap/tests/RepCapTestSupport.h"
#include "COM/tests/ErrorInfoReader.h"

namespace {

using platform::com::ComPtr;
using repcaptest::Session;

// Doubles compare as equal when both are NaN.
bool Same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// One simulated property of interface I, its value carried as a double.
template <class I>
struct Simulated {
    // The bare property name, without get_ or put_. The strain test adds these prefixes to find
    // the same members in the interface's member table, so it must match the spelling there.
    const char* name;
    // Returns the getter's own result and widens the value to double, so flags, enumerations,
    // LONGs and doubles can share one table.
    std::function<HRESULT(I*, double*)> get;
    // Casts the double back to the property's type, which also lets a row put a number that the
    // enumeration does not define.
    std::function<HRESULT(I*, double)> put;
    double fresh; // what a getter answers before any put
    double value; // what the test puts
};

// Builds one row from a property name: SIMULATED(S, ExcitationPin, LONG, 0, 3) is named
// "ExcitationPin", reads get_ExcitationPin into a LONG and puts 3.0 cast to LONG. T must be the
// exact type behind the getter's pointer. The getter's variable starts at zero and is copied out
// even when the call fails, so a caller has to check the result as well as the value.
#define SIMULATED(I, P, T, fresh, value)                                                                       \
    Simulated<I>{#P,                                                                                          \
                 [](I* object, double* out) {                                                                 \
                     T read{};                                                                                \
                     const HRESULT result = object->get_##P(&read);                                           \
                     *out = static_cast<double>(read);                                                        \
                     return result;                                                                           \
                 },                                                                                           \
                 [](I* object, double in) { return object->put_##P(static_cast<T>(in)); }, fresh, value}

// Put into ThermalEMFOffset to show that the store takes even a value that is not a number. NaN is
// unequal to itself, which is why the comparisons go through Same.
const double kNaN = std::nan("");

class ChannelSimulation : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(session.initialized(), S_OK) << TakeErrorInfo().description;
        // The cast settles on one base of the driver object on which to call QueryInterface.
        ASSERT_EQ(static_cast<ISupportErrorInfo*>(session.driver())->QueryInterface(IIviDriverOperation::kIid,
                                                                                   operation.putVoid()),
                  S_OK);
    }
    // A failed ASSERT in here returns from this helper only. The calling test is marked as failed
    // but continues in the old mode, so later failures may merely follow from this one.
    void Simulate(bool on)
    {
        ASSERT_EQ(operation->put_Simulate(on ? VARIANT_TRUE : VARIANT_FALSE), S_OK) << TakeErrorInfo().description;
    }
    template <class I>
    ComPtr<I> Channel(std::size_t index)
    {
        // An index selects one of the session's channel objects, 0 and 1 in these tests. Callers
        // check the pointer for null before they use it.
        return session.Get<I>("HalqDsaChannel", index);
    }
    // Looks at the whole log, whatever the method or path, so the log must be cleared just before
    // the calls in question.
    bool Sent() { return !session.sim()->requests().empty(); }

    // Every row answers `expected(row)` on `object`, without a request.
    template <class I>
    void ExpectStored(const std::vector<Simulated<I>>& rows, I* object, double Simulated<I>::*expected,
                      const char* state)
    {
        // Clears the log itself, so callers need not. The pointer to member chooses the column to
        // compare with, fresh or value, which lets one loop serve each state of the store.
        session.sim()->clearRequests();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(testing::Message() << state << ", row " << i << " " << rows[i].name);
            double read = -12345;
            EXPECT_EQ(rows[i].get(object, &read), S_OK);
            EXPECT_TRUE(Same(read, rows[i].*expected)) << read;
        }
        // Checked once after all rows, so a failure names the state but not the property that sent
        // the request.
        EXPECT_FALSE(Sent()) << state;
    }

    // With caching off, a property that is not simulated has to ask the module again each time,
    // and so a request in the log tells the two cases apart.
    Session session{halqtest::SimFixture::Layout::OneDigitizer, "Cache=false"};
    // Gives the tests Simulate and InvalidateAllAttributes. Declared after the session, so it is
    // released before the session is destroyed.
    ComPtr<IIviDriverOperation> operation;
};

// The phases build on each other and cannot be reordered freely: defaults are checked before the
// first put, the off and on rounds need the values put before them, and the member sweep
// overwrites those values, so it comes after the last comparison with them.
TEST_F(ChannelSimulation, StrainPropertiesKeepEachObjectsValuesAcrossSimulateAndForgetThemOnInvalidate)
{
    using S = IHalqDsaChannelStrain;
    // The order matters: ExcitationType must stay third, because the test reads it below as
    // rows[2]. Each put value differs from its default, so a put that was ignored cannot pass.
    const std::vector<Simulated<S>> rows = {
        SIMULATED(S, ACCalibrationAmplitude, double, 0.0, 1.5),
        SIMULATED(S, ACCalibrationFrequency, double, 0.0, 1000.0),
        SIMULATED(S, ExcitationType, HalqDsaExcitationTypeEnum, 1000, 5), // no enumerator, kept
        SIMULATED(S, OhmGaugeResistance, double, 0.0, 350.0),
        SIMULATED(S, ACCalibrationEnabled, VARIANT_BOOL, VARIANT_TRUE, 1), // kept raw, not -1
        SIMULATED(S, ShortCircuitTestEnabled, VARIANT_BOOL, VARIANT_TRUE, VARIANT_FALSE),
        SIMULATED(S, RemoteExcitationSenseEnabled, VARIANT_BOOL, VARIANT_TRUE, VARIANT_FALSE),
        SIMULATED(S, ShuntResistance, double, 0.0, 59880.0),
        SIMULATED(S, CompletionResistance, double, 0.0, 120.0),
        SIMULATED(S, ExcitationSlewRate, HalqDsaExcitationSlewRateEnum, 1000, 1001),
        SIMULATED(S, ExcitationPin, LONG, 0, 3),
        SIMULATED(S, ThermalEMFOffset, double, 0.0, kNaN),
        SIMULATED(S, ThermalEMFOffsetMeasurementPeriod, double, 0.0, 2.5),
        SIMULATED(S, RemoteShuntEnabled, VARIANT_BOOL, VARIANT_TRUE, VARIANT_FALSE),
    };
    ComPtr<S> strain = Channel<S>(0);
    // Gets no puts at all. It must still show the defaults after the first channel was changed,
    // which proves that the store is not shared.
    ComPtr<S> other = Channel<S>(1);
    ASSERT_TRUE(strain && other);

    Simulate(true);
    ExpectStored(rows, strain.get(), &Simulated<S>::fresh, "fresh");
    session.sim()->clearRequests();
    for (const Simulated<S>& row : rows)
        EXPECT_EQ(row.put(strain.get(), row.value), S_OK) << row.name;
    EXPECT_FALSE(Sent());
    ExpectStored(rows, strain.get(), &Simulated<S>::value, "put");
    ExpectStored(rows, other.get(), &Simulated<S>::fresh, "another channel");

    // Off: the module answers and takes the writes; the store is neither read nor changed.
    for (int round = 0; round < 2; ++round) {
        // Two rounds, so that the stored values are shown to outlive repeated switching and not
        // just the first return.
        Simulate(false);
        for (const Simulated<S>& row : rows) {
            session.sim()->clearRequests();
            double read = 0;
            // The result is ignored on purpose: what the module answers is not the point, only
            // that it was asked. Any error information is then taken, so that it does not linger
            // for a later check.
            row.get(strain.get(), &read);
            TakeErrorInfo();
            EXPECT_TRUE(Sent()) << row.name;
        }
        session.sim()->clearRequests();
        // 9 differs from the stored 3. When simulation is on again ExcitationPin must read 3, so a
        // write that leaked into the store would be caught.
        strain->put_ExcitationPin(9);
        TakeErrorInfo();
        EXPECT_TRUE(Sent());
        Simulate(true);
        ExpectStored(rows, strain.get(), &Simulated<S>::value, round == 0 ? "on again" : "on a third time");
    }

    // Simulating, every other member still reaches the module, Configure included, which leaves the
    // stored ExcitationType alone.
    std::set<std::string> simulated;
    // Fourteen properties with a getter and a setter each give 28 names.
    for (const Simulated<S>& row : rows) {
        simulated.insert(std::string("get_") + row.name);
        simulated.insert(std::string("put_") + row.name);
    }
    std::vector<membersweep::SweptMember> members;
    membersweep::AddMembers(members, strain, kIHalqDsaChannelStrainMembers,
                            SWEEP_CALLS(HALQ_DSA_IHalqDsaChannelStrain, IHalqDsaChannelStrain));
    int reached = 0;
    for (const membersweep::SweptMember& member : members) {
        const std::string name(member.descriptor->member);
        SCOPED_TRACE(name);
        session.sim()->clearRequests();
        // -1 means that no pointer argument is made null, so the call gets past the null checks.
        // The sweep calls the setters too, and these replace the values stored on this channel.
        member.call(-1, false, nullptr);
        TakeErrorInfo();
        // Works in both directions: a simulated member must send nothing and any other member must
        // send something.
        EXPECT_EQ(Sent(), simulated.count(name) == 0);
        reached += Sent();
    }
    // Keeps the loop from passing on an empty or shortened member table, where there would be
    // nothing to fail.
    EXPECT_EQ(reached, 28);
    EXPECT_EQ(simulated.size(), 28u);
    double excitationType = 0;
    EXPECT_EQ(rows[2].get(strain.get(), &excitationType), S_OK);
    EXPECT_EQ(excitationType, 0.0) << "the sweep's own put_ExcitationType stored 0";
    // Three different numbers keep the outcomes apart: 1003 is stored, Configure is given 1001 and
    // the default is 1000. Reading 1003 afterwards means that Configure neither stored its
    // argument nor reset the property.
    ASSERT_EQ(strain->put_ExcitationType(static_cast<HalqDsaExcitationTypeEnum>(1003)), S_OK);
    session.sim()->clearRequests();
    EXPECT_EQ(strain->Configure(static_cast<HalqDsaBridgeTypeEnum>(1000), 2.0, 0.3,
                                static_cast<HalqDsaExcitationTypeEnum>(1001), 5.0, 0.0, 1.0, 0.0),
              S_OK)
        << TakeErrorInfo().description;
    EXPECT_TRUE(Sent());
    EXPECT_EQ(rows[2].get(strain.get(), &excitationType), S_OK);
    EXPECT_EQ(excitationType, 1003.0);

    // By now the store holds what the sweep and the last put left there, so finding the defaults
    // again is a real change.
    ASSERT_EQ(operation->InvalidateAllAttributes(), S_OK);
    ExpectStored(rows, strain.get(), &Simulated<S>::fresh, "after InvalidateAllAttributes");
}

TEST_F(ChannelSimulation, TemperatureAndSamplingPropertiesAreEachChannelsOwnWhileSimulating)
{
    using T = IHalqDsaChannelTemperature;
    using C = IHalqDsaChannelTemperatureThermocouple;
    using P = IHalqDsaChannelSampling;
    const std::vector<Simulated<T>> temperature = {SIMULATED(T, Units, HalqDsaTemperatureUnitsEnum, 0, 2)};
    const std::vector<Simulated<C>> thermocouple = {SIMULATED(C, CJCReportingEnabled, VARIANT_BOOL, VARIANT_TRUE, 1)};
    const std::vector<Simulated<P>> sampling = {
        SIMULATED(P, DownsamplingFactor, LONG, 0, 4),
        SIMULATED(P, FilterType, HalqDsaDecimationFilterEnum, 1000, 1002),
        SIMULATED(P, GroupDelay, double, 0.0, 12.5),
    };
    ComPtr<T> units = Channel<T>(0);
    ComPtr<C> cjc = Channel<C>(0);
    ComPtr<P> rates = Channel<P>(0);
    ComPtr<T> otherUnits = Channel<T>(1);
    ComPtr<P> otherRates = Channel<P>(1);
    ComPtr<IHalqDsaMeasurementSampling> driverSampling;
    // The driver object has a FilterType of its own, reached through this interface and compared
    // below with the channel's.
    ASSERT_EQ(static_cast<ISupportErrorInfo*>(session.driver())
                  ->QueryInterface(IHalqDsaMeasurementSampling::kIid, driverSampling.putVoid()),
              S_OK);
    ASSERT_TRUE(units && cjc && rates && otherUnits && otherRates);

    Simulate(true);
    ExpectStored(temperature, units.get(), &Simulated<T>::fresh, "fresh");
    ExpectStored(thermocouple, cjc.get(), &Simulated<C>::fresh, "fresh");
    ExpectStored(sampling, rates.get(), &Simulated<P>::fresh, "fresh");
    for (const auto& row : temperature)
        EXPECT_EQ(row.put(units.get(), row.value), S_OK);
    for (const auto& row : thermocouple)
        EXPECT_EQ(row.put(cjc.get(), row.value), S_OK);
    for (const auto& row : sampling)
        EXPECT_EQ(row.put(rates.get(), row.value), S_OK);
    ExpectStored(temperature, units.get(), &Simulated<T>::value, "put");
    ExpectStored(thermocouple, cjc.get(), &Simulated<C>::value, "put");
    ExpectStored(sampling, rates.get(), &Simulated<P>::value, "put");
    // The second channel received no puts, so the first channel's 2 for Units and 4 for
    // DownsamplingFactor must not appear here.
    ExpectStored(temperature, otherUnits.get(), &Simulated<T>::fresh, "another channel");
    ExpectStored(sampling, otherRates.get(), &Simulated<P>::fresh, "another channel");
    HalqDsaDecimationFilterEnum driverFilter{};
    // The channel's FilterType was just set to 1002, so 1000 here shows that the put did not reach
    // the driver object.
    EXPECT_EQ(driverSampling->get_FilterType(&driverFilter), S_OK);
    EXPECT_EQ(static_cast<LONG>(driverFilter), 1000) << "the driver object keeps its own";
    // Answering the simulated read must not have left a valid entry in the driver's cache under
    // this name.
    EXPECT_FALSE(session.driver()->GetCacheEntry<LONG>("IHalqDsaMeasurementSampling.FilterType").IsValid());

    // Called while still simulating, since the defaults can only be read back from the stores in
    // that mode.
    ASSERT_EQ(operation->InvalidateAllAttributes(), S_OK);
    ExpectStored(temperature, units.get(), &Simulated<T>::fresh, "after InvalidateAllAttributes");
    ExpectStored(thermocouple, cjc.get(), &Simulated<C>::fresh, "after InvalidateAllAttributes");
    ExpectStored(sampling, rates.get(), &Simulated<P>::fresh, "after InvalidateAllAttributes");

    // Not simulating, the same rows reach the module: 1 goes as true, and true comes back as -1.
    Simulate(false);
    for (const auto& row : sampling) {
        session.sim()->clearRequests();
        double read = 0;
        row.get(rates.get(), &read);
        TakeErrorInfo();
        EXPECT_TRUE(Sent()) << row.name;
    }
    session.sim()->clearRequests();
    double read = 0;
    temperature[0].get(units.get(), &read);
    TakeErrorInfo();
    EXPECT_TRUE(Sent());
    session.sim()->clearRequests();
    // The same put of 1 that the store kept as 1 earlier. Sent to the module it has to become a
    // Boolean, which the logged value below confirms.
    ASSERT_EQ(cjc->put_CJCReportingEnabled(1), S_OK) << TakeErrorInfo().description;
    const std::vector<halqsim::LoggedRequest> log = session.sim()->requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "PUT");
    EXPECT_TRUE(log[0].path.ends_with("temperature/thermocouple/cjc_reporting_enabled")) << log[0].path;
    EXPECT_TRUE(log[0].value == zure::Object(true));
    VARIANT_BOOL reporting = 0;
    // Read back through the module the flag is VARIANT_TRUE, -1, and no longer the raw 1 that was
    // put.
    ASSERT_EQ(cjc->get_CJCReportingEnabled(&reporting), S_OK) << TakeErrorInfo().description;
    EXPECT_EQ(reporting, VARIANT_TRUE);
}

} // namespace
