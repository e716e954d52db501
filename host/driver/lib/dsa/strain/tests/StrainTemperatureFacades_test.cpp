/*
 * Checks that the strain and temperature objects behave the same through each of their interfaces,
 * without a simulator: a UrlClientManager stands in for the transport, keeps the puts it receives
 * and answers reads from its values map. The tests call one operation through a delegate, the
 * LibDsa* face and the LibDigitizer* face, and compare the trace line, the URLs and the value. A
 * second test queues a thread error and looks at which getters still change the caller's variable.
 * The last one replaces the sensor objects with recording ones to see in which order they are
 * deleted.
 */
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/strain/ImpDsaStrain.h"
#include "dsa/temperature/ImpDsaTEDS.h"
#include "dsa/temperature/ImpDsaTemperature.h"
#include "dsa/temperature/ImpDsaTransducer.h"
#include "dsa/tests/FunctionLog.h"
#include "dsa/tests/SessionFixture.h"
#include "dsa/tests/TestSession.h"
#include "transport/HalqException.h"

using halqtest::code;
using halqtest::failure;
using halqtest::FunctionLog;
using halqtest::InstallClientManager;
using halqtest::TestSession;
using halqtest::UrlClientManager;

namespace {

// Ends with a slash, so a relative path can be appended directly: ch1 + "strain/gauge_factor" is
// the key of that value in the client manager's map.
const std::string ch1 = "http://127.0.0.1/slot1_1/digitizer_1_3/channels/CH1/";

// A read through an enumerated delegate into a variable that starts at 1000; gives the variable
// after the call, which must fail.
template <class Owner, class Enum>
std::function<int32_t()> FacadeRead(PropertyDelegate<Owner, Enum>& delegate)
{
    // Captures the delegate by reference, so the object that holds it must outlive the returned
    // function. The exception is swallowed by failure, which leaves the variable's value as the
    // result.
    return [&delegate] {
        // The cast lets one starting number serve each enumeration, whether or not it names 1000.
        // It only has to differ from the 7 that the tests put in the map.
        Enum value = static_cast<Enum>(1000);
        failure([&] { delegate.get(value); });
        return static_cast<int32_t>(value);
    };
}

// The same through the digitizer view's getter of a plain number.
template <class Lib>
std::function<int32_t()> NumberRead(Lib& lib, int32_t (Lib::*get)(int32_t&))
{
    // The member pointer is copied and the object is held by reference. Calling through the
    // pointer is still a virtual call, so it ends in the implementing class.
    return [&lib, get] {
        int32_t value = 1000;
        failure([&] { (lib.*get)(value); });
        return value;
    };
}

// The session is made ready by hand instead of by Initialize: the transport is replaced, the
// initialized flag is set, the log is opened and one address group is registered. Without the flag
// the operations would throw before they reach the client manager.
class FacadeTest : public ::testing::Test {
protected:
    FacadeTest() : log("strain_temperature_facades")
    {
        // The session takes the client manager; the raw pointer kept here only gives the tests
        // access to its puts and values.
        clients = InstallClientManager<UrlClientManager>(session);
        session.state->initialized = true;
        session.functionLogger.openFile(log.path(), "w");
        group = clients->addAddressGroup({ch1});
    }

    TestSession session;
    UrlClientManager* clients = nullptr;
    FunctionLog log;
    int32_t group = -1;
};

// A delegate, the LibDsa* virtual call and the LibDigitizer* virtual call end in one operation: the
// same trace line and the same request.
TEST_F(FacadeTest, EveryViewReachesTheSameOperation)
{
    ImpDsaStrain strain(group, &session);
    ImpDsaTemperature temperature(group, &session);
    LibDsaStrain& dsa = strain;
    LibDigitizerStrain& digitizer = strain;
    LibDsaTemperature& temperatureView = temperature;
    LibDigitizerTemperature& temperatureDigitizer = temperature;

    struct Case {
        const char* name;
        std::vector<std::function<int32_t()>> calls;
    };
    // The number 7 is no member of the bridge type enumeration, so that row also shows that the
    // cast value passes through unchanged. In the last two rows the digitizer call uses the plain
    // number of the enumerator: 1001 for the slow slew rate and 2 for Kelvin.
    const std::vector<Case> cases = {
        {"GaugeFactor",
         {[&] { return dsa.GaugeFactor.put(2.2); }, [&] { return dsa.put_GaugeFactor(2.2); },
          [&] { return digitizer.put_GaugeFactor(2.2); }}},
        {"BridgeType",
         {[&] { return dsa.BridgeType.put(static_cast<HalqDsaBridgeTypeEnum>(7)); },
          [&] { return dsa.put_BridgeType(static_cast<HalqDsaBridgeTypeEnum>(7)); },
          [&] { return digitizer.put_BridgeType(7); }}},
        {"ExcitationSlewRate",
         {[&] { return dsa.ExcitationSlewRate.put(HalqDsaExcitationSlewRateSlow); },
          [&] { return digitizer.put_ExcitationSlewRate(1001); }}},
        {"Units",
         {[&] { return temperatureView.Units.put(HalqDsaTemperatureUnitsKelvin); },
          [&] { return temperatureDigitizer.put_Units(2); }}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> traces;
        std::vector<TextList> urls;
        std::vector<zure::Object> values;
        for (const auto& call : c.calls) {
            // Cleared before each call so that puts[0] is the request of this call and a second
            // request would show in the count.
            clients->puts.clear();
            EXPECT_EQ(call(), 0);
            // An assertion that stops the test, because the next lines index puts[0].
            ASSERT_EQ(clients->puts.size(), 1u);
            urls.push_back(clients->puts[0].urls);
            values.push_back(clients->puts[0].values[0]);
            traces.push_back(log.traces().back());
        }
        // The first call is the reference for the others, so the loop starts at 1.
        for (size_t i = 1; i < c.calls.size(); ++i) {
            EXPECT_EQ(traces[i], traces[0]) << "call " << i;
            EXPECT_EQ(urls[i], urls[0]) << "call " << i;
            EXPECT_TRUE(values[i] == values[0]) << "call " << i;
        }
    }
    // The loop compares the calls only with each other; this ties them to a fixed number as well.
    EXPECT_EQ(clients->values[ch1 + "strain/excitation_slew_rate"], zure::Object(1001));

    // Only the LibDsa* delegates are bound; the digitizer view's stay empty.
    EXPECT_EQ(dsa.GaugeFactor.owner, &dsa);
    EXPECT_EQ(digitizer.GaugeFactor.owner, nullptr);
    EXPECT_EQ(digitizer.ExcitationPin.getter, nullptr);
    // RTD is a pointer to a sensor object, not a delegate, and likewise is set on the LibDsa* side
    // only.
    EXPECT_NE(temperatureView.RTD, nullptr);
    EXPECT_EQ(temperatureDigitizer.RTD, nullptr);
    EXPECT_EQ(temperatureDigitizer.Units.owner, nullptr);
}

// With a driver-thread error pending, the read has taken place: a plain getter has stored it, an
// enumerated getter of a facade has not (it copies only on 0), and the digitizer view has.
TEST_F(FacadeTest, EnumeratedGettersCopyOnlyOnSuccess)
{
    ImpDsaStrain strain(group, &session);
    ImpDsaTemperature temperature(group, &session);
    LibDsaStrain& dsa = strain;
    LibDigitizerStrain& digitizer = strain;
    LibDsaTemperature& temperatureView = temperature;
    LibDigitizerTemperature& temperatureDigitizer = temperature;
    LibDsaTemperatureThermocouple& thermocouple = *temperatureView.Thermocouple;
    // The two thermocouple faces are separate bases of one class, so the way from one to the other
    // leads through the implementing class. The downcast holds because the temperature object
    // makes its sensor of that class.
    LibDigitizerTemperatureThermocouple& thermocoupleDigitizer =
        static_cast<ImpDsaTemperatureThermocouple&>(thermocouple);

    struct Case {
        const char* path;
        std::function<int32_t()> facade;
        std::function<int32_t()> digitizer;
    };
    const std::vector<Case> cases = {
        {"strain/bridge_type", FacadeRead(dsa.BridgeType), NumberRead(digitizer, &LibDigitizerStrain::get_BridgeType)},
        {"strain/completion_resistor", FacadeRead(dsa.CompletionResistor),
         NumberRead(digitizer, &LibDigitizerStrain::get_CompletionResistor)},
        {"strain/excitation_slew_rate", FacadeRead(dsa.ExcitationSlewRate),
         NumberRead(digitizer, &LibDigitizerStrain::get_ExcitationSlewRate)},
        {"strain/excitation_type", FacadeRead(dsa.ExcitationType),
         NumberRead(digitizer, &LibDigitizerStrain::get_ExcitationType)},
        {"strain/shunt_source", FacadeRead(dsa.ShuntSource),
         NumberRead(digitizer, &LibDigitizerStrain::get_ShuntSource)},
        {"temperature/transducer_type", FacadeRead(temperatureView.TransducerType),
         NumberRead(temperatureDigitizer, &LibDigitizerTemperature::get_TransducerType)},
        {"temperature/units", FacadeRead(temperatureView.Units),
         NumberRead(temperatureDigitizer, &LibDigitizerTemperature::get_Units)},
        {"temperature/thermocouple/type", FacadeRead(thermocouple.Type),
         NumberRead(thermocoupleDigitizer, &LibDigitizerTemperatureThermocouple::get_Type)},
        {"temperature/thermocouple/ref_junction_type", FacadeRead(thermocouple.RefJunctionType),
         NumberRead(thermocoupleDigitizer, &LibDigitizerTemperatureThermocouple::get_RefJunctionType)},
    };

    // Queued once, yet the gauge factor read after eighteen earlier reads must still report it, so
    // reading does not use the error up.
    session.errorStore.queueThreadError(E_HALQDSA_FIFO_OVERFLOW);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        clients->values[ch1 + c.path] = zure::Object(7);
        // The facade's variable still holds its starting 1000, while the digitizer getter has
        // stored the module's 7.
        EXPECT_EQ(c.facade(), 1000);
        EXPECT_EQ(c.digitizer(), 7);
    }
    double gauge = -1.0;
    clients->values[ch1 + "strain/gauge_factor"] = zure::Object(2.0);
    EXPECT_EQ(failure([&] { dsa.GaugeFactor.get(gauge); }).code, code(0x80044011U));
    EXPECT_EQ(gauge, 2.0);
}

// Wraps a sensor class and adds its label to a shared list when it is destroyed. It fits any base
// that is constructed from a group and a root.
template <class Base>
class Recorded : public Base {
public:
    Recorded(std::vector<std::string>& order, std::string name, int32_t group, ImpHalqInherent* root)
        : Base(group, root), deletions(order), label(std::move(name))
    {
    }
    ~Recorded() override { deletions.push_back(label); }

private:
    // Only a reference, so the list must outlive the recorded objects; the test declares it before
    // it creates them.
    std::vector<std::string>& deletions;
    std::string label;
};

TEST_F(FacadeTest, TheTemperatureObjectDeletesItsSensorObjectsInOrder)
{
    std::vector<std::string> order;
    auto* temperature = new ImpDsaTemperature(group, &session);
    LibDsaTemperature& lib = *temperature;
    // Each sensor object made by the temperature object is deleted before its pointer is
    // overwritten, as nothing else would free it. The temperature object then owns the
    // replacement.
    delete lib.RTD;
    lib.RTD = new Recorded<ImpDsaTemperatureRTD>(order, "RTD", group, &session);
    delete lib.Thermocouple;
    lib.Thermocouple = new Recorded<ImpDsaTemperatureThermocouple>(order, "Thermocouple", group, &session);
    delete lib.Thermistor;
    lib.Thermistor = new Recorded<ImpDsaTemperatureThermistor>(order, "Thermistor", group, &session);
    // Deleting through the LibDsaTemperature face relies on its virtual destructor to reach the
    // code that deletes the three sensors.
    delete &lib;
    EXPECT_EQ(order, (std::vector<std::string>{"RTD", "Thermocouple", "Thermistor"}));
}

} // namespace
