// The analog channel object against the simulator: every model property and model method row of
// its interfaces, typed here with its instrument path and a sample value. A write reaches the path
// on the channel's module (the request log); a read answers what the simulator holds there.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COM/repcap/tests/PropertySweep.h"
#include "COM/repcap/tests/RepCapTestSupport.h"
#include "COM/tests/ErrorInfoReader.h"

namespace {

using platform::com::ComPtr;
using propertysweep::PropertyRow;
using repcaptest::Session;

// A row from the property's getter and setter (a null setter for a read-only property), read as a
// number.
template <class I, class Com>
PropertyRow<double> Property(const char* name, HRESULT (I::*get)(Com*), HRESULT (I::*put)(Com), const char* path,
                             Com sample, zure::Object written, zure::Object stored, double read)
{
    return {name,
            path,
            put != nullptr ? propertysweep::Putter(put, sample) : nullptr,
            std::move(written),
            std::move(stored),
            propertysweep::Getter<double>(get),
            read};
}

// The channel's first object and the path prefix of its module, found from one write.
class ChannelRows : public ::testing::Test {
protected:
    // Every check here is an ASSERT because each step uses the result of the one before. A fatal
    // failure in SetUp makes GoogleTest skip the test body, so the sweep never runs with a null
    // channel or an empty prefix.
    void SetUp() override
    {
        // The session is opened by the member's constructor, which cannot fail a test itself, so
        // its result is checked here first. The error text after << is fetched only when the check
        // fails.
        ASSERT_EQ(session.initialized(), S_OK) << TakeErrorInfo().description;
        // Held as IUnknown because the rows below belong to eleven different interfaces of this
        // one object.
        channel = session.Get<IUnknown>("HalqDsaChannel");
        ASSERT_TRUE(channel);
        // Needed only for the single write below. It is released when SetUp returns, while the
        // channel member goes on holding the object.
        ComPtr<IHalqDsaChannel> c;
        ASSERT_EQ(channel->QueryInterface(IHalqDsaChannel::kIid, c.putVoid()), S_OK);
        // Opening the session may have logged requests of its own. Without this clearing they
        // could be counted with the write below and break the check for exactly one.
        session.sim()->clearRequests();
        // Only the path of this write matters here, so 10.0 is never compared with anything. The
        // Range row of the sweep later writes 2.5 and expects 20.0 back, so it does not depend on
        // this value either.
        ASSERT_EQ(c->put_Range(10.0), S_OK) << TakeErrorInfo().description;
        const std::vector<halqsim::LoggedRequest> log = propertysweep::Requests(session.sim(), "PUT");
        // Must be an ASSERT: it returns before log[0] is touched when the write sent nothing. More
        // than one PUT would also leave it unclear which path belongs to the channel.
        ASSERT_EQ(log.size(), 1u);
        // Guards the cut below, which removes five characters blindly. With a path shorter than
        // that, size() - 5 would wrap around to a huge unsigned number and substr would return the
        // whole path instead of a prefix.
        ASSERT_TRUE(log[0].path.ends_with("range"));
        // Taken from the same logged request as the prefix, so the two describe one module. The
        // test never has to spell out where the simulator places the first channel.
        card = log[0].card;
        // "range" has 5 characters, so a path "a/b/range" of 9 is cut to its first 4, "a/b/". The
        // separator stays at the end, which lets a row's path such as "filter/bypass" be appended
        // as it is.
        prefix = log[0].path.substr(0, log[0].path.size() - 5);
    }

    // Caching is off so that a read has to go to the simulator; a value remembered from the row's
    // own write would otherwise be able to answer it. Declared first and therefore destroyed last,
    // after the channel pointer has let go of its object.
    Session session{halqtest::SimFixture::Layout::OneDigitizer, "Cache=false"};
    ComPtr<IUnknown> channel;
    // The module that logged the write made in SetUp; the rows are checked against the same one.
    std::string card;
    // Everything in the channel's instrument path before the property's own part, ending just
    // where a row's path begins.
    std::string prefix;
};

// After name, accessors and path, the columns of a row are the sample put, the value the simulator
// must receive, the value placed in the simulator, and the number the getter must then give. For
// each number that is written, the stored value differs from the written one, so a getter that
// echoed the last put would fail: Range writes 2.5, then finds 20.0 and must read 20.0.
// Enumerations pass as plain numbers, and several rows use one outside the enumeration to show
// that it goes through unchanged.
TEST_F(ChannelRows, EachPropertyWritesItsPathAndReadsTheSimulatorsValue)
{
    using C = IHalqDsaChannel;
    using F = IHalqDsaChannelFilter;
    using O = IHalqDsaChannelOverload;
    using S = IHalqDsaChannelStrain;
    using T = IHalqDsaChannelTemperature;
    using R = IHalqDsaChannelTemperatureRTD;
    using K = IHalqDsaChannelTemperatureThermocouple;
    using H = IHalqDsaChannelTemperatureThermistor;
    using X = IHalqDsaChannelTransducer;
    using P = IHalqDsaChannelSampling;
    using E = IHalqDsaChannelTEDS;
    // The constant has the type VARIANT_BOOL because the row template needs the sample to match
    // the getter's type; a literal 1 would be an int. It is deliberately not VARIANT_TRUE, which
    // is -1: the rows show 1 going out as true, while a stored true is read back as -1 and a
    // stored false as 0.
    const VARIANT_BOOL one = 1; // any non-zero flag is true
    const PropertyRow<double> rows[] = {
        Property("AutoRangeDirection", &C::get_AutoRangeDirection, &C::put_AutoRangeDirection, "auto_range_direction",
                 static_cast<HalqDsaAutoRangeDirectionEnum>(2), 2, 1, 1),
        Property("AutoRangeMode", &C::get_AutoRangeMode, &C::put_AutoRangeMode, "auto_range_mode",
                 static_cast<HalqDsaAutoRangeModeEnum>(1), 1, 2, 2),
        Property("Coupling", &C::get_Coupling, &C::put_Coupling, "coupling", static_cast<HalqDsaCouplingEnum>(0), 0,
                 2, 2),
        Property("Enabled", &C::get_Enabled, &C::put_Enabled, "enabled", one, true, true, -1),
        Property("Function", &C::get_Function, &C::put_Function, "function", static_cast<HalqDsaChannelFunctionEnum>(1001),
                 1001, 1000, 1000),
        Property("IEPECurrent", &C::get_IEPECurrent, &C::put_IEPECurrent, "iepe_current", 0.004, 0.004, 0.002, 0.002),
        Property("Impedance", &C::get_Impedance, &C::put_Impedance, "impedance", 1e6, 1e6, 50.0, 50.0),
        Property("Mode (no member of its enumeration)", &C::get_Mode, &C::put_Mode, "mode",
                 static_cast<HalqDsaChannelModeEnum>(7), 7, 1001, 1001),
        Property("Offset", &C::get_Offset, &C::put_Offset, "offset", -0.5, -0.5, 0.25, 0.25),
        Property("Range", &C::get_Range, &C::put_Range, "range", 2.5, 2.5, 20.0, 20.0),
        Property("Weighting", &C::get_Weighting, &C::put_Weighting, "weighting", static_cast<HalqDsaWeightingEnum>(1001),
                 1001, 1002, 1002),
        Property("Filter Bypass", &F::get_Bypass, &F::put_Bypass, "filter/bypass", one, true, false, 0),
        Property("Filter MaxFrequency", &F::get_MaxFrequency, &F::put_MaxFrequency, "filter/max_frequency", 5000.0,
                 5000.0, 0.0, 0.0),
        Property("Filter MinFrequency", &F::get_MinFrequency, &F::put_MinFrequency, "filter/min_frequency", 1.5, 1.5,
                 3.0, 3.0),
        Property("Filter Type (no member of its enumeration)", &F::get_Type, &F::put_Type, "filter/type",
                 static_cast<HalqDsaFilterEnum>(5), 5, 1002, 1002),
        Property("Overload Status", &O::get_Status, static_cast<HRESULT (O::*)(LONG)>(nullptr), "overload/status",
                 LONG{0}, {}, 6, 6),
        Property("Overload UserLimitEnabled", &O::get_UserLimitEnabled, &O::put_UserLimitEnabled,
                 "overload/user_limit_enabled", one, true, true, -1),
        Property("Overload UserUpperLimit", &O::get_UserUpperLimit, &O::put_UserUpperLimit, "overload/user_upper_limit",
                 4.5, 4.5, 3.0, 3.0),
        Property("Overload UserLowerLimit", &O::get_UserLowerLimit, &O::put_UserLowerLimit, "overload/user_lower_limit",
                 -4.5, -4.5, -3.0, -3.0),
        Property("Overload LatchEnabled", &O::get_LatchEnabled, &O::put_LatchEnabled, "overload/latch_enabled", LONG{5},
                 5, 3, 3),
        Property("Overload Indicator", &O::get_Indicator, &O::put_Indicator, "overload/indicator", LONG{9}, 9, 12, 12),
        Property("Overload OTDEnabled", &O::get_OTDEnabled, &O::put_OTDEnabled, "overload/otd_enabled", one, true, false,
                 0),
        Property("Overload EventEnabled", &O::get_EventEnabled, &O::put_EventEnabled, "overload/event_enabled",
                 LONG{17}, 17, 1, 1),
        Property("TEDS Enabled", &E::get_Enabled, &E::put_Enabled, "teds/enabled", one, true, true, -1),
        Property("Temperature TransducerType", &T::get_TransducerType, &T::put_TransducerType,
                 "temperature/transducer_type", static_cast<HalqDsaTemperatureTransducerTypeEnum>(1000), 1000, 2, 2),
        Property("Temperature Units (no member of its enumeration)", &T::get_Units, &T::put_Units, "temperature/units",
                 static_cast<HalqDsaTemperatureUnitsEnum>(3), 3, 1, 1),
        Property("RTD Alpha", &R::get_Alpha, &R::put_Alpha, "temperature/rtd/alpha", 0.00385, 0.00385, 0.00392, 0.00392),
        Property("RTD Resistance", &R::get_Resistance, &R::put_Resistance, "temperature/rtd/resistance", 100.0, 100.0,
                 1000.0, 1000.0),
        Property("Thermocouple CJCReportingEnabled", &K::get_CJCReportingEnabled, &K::put_CJCReportingEnabled,
                 "temperature/thermocouple/cjc_reporting_enabled", one, true, false, 0),
        Property("Thermocouple FixedRefJunction", &K::get_FixedRefJunction, &K::put_FixedRefJunction,
                 "temperature/thermocouple/fixed_ref_junction", 25.0, 25.0, 0.0, 0.0),
        Property("Thermocouple RefJunctionType", &K::get_RefJunctionType, &K::put_RefJunctionType,
                 "temperature/thermocouple/ref_junction_type", static_cast<HalqDsaRefJunctionTypeEnum>(1001), 1001, 1000,
                 1000),
        Property("Thermocouple Type", &K::get_Type, &K::put_Type, "temperature/thermocouple/type",
                 static_cast<HalqDsaThermocoupleTypeEnum>(6), 6, 1000, 1000),
        Property("Thermistor Resistance", &H::get_Resistance, &H::put_Resistance, "temperature/thermistor/resistance",
                 10000.0, 10000.0, 5000.0, 5000.0),
        Property("Transducer UpperLimit", &X::get_UpperLimit, &X::put_UpperLimit, "transducer/upper_limit", 9.0, 9.0,
                 8.0, 8.0),
        Property("Transducer LowerLimit", &X::get_LowerLimit, &X::put_LowerLimit, "transducer/lower_limit", -9.0, -9.0,
                 -8.0, -8.0),
        Property("Strain BridgeType (no member of its enumeration)", &S::get_BridgeType, &S::put_BridgeType,
                 "strain/bridge_type", static_cast<HalqDsaBridgeTypeEnum>(5), 5, 1003, 1003),
        Property("Strain ShuntEnabled", &S::get_ShuntEnabled, &S::put_ShuntEnabled, "strain/shunt_enabled", one, true,
                 true, -1),
        Property("Strain ShuntSource", &S::get_ShuntSource, &S::put_ShuntSource, "strain/shunt_source",
                 static_cast<HalqDsaShuntSourceEnum>(1004), 1004, 1001, 1001),
        Property("Strain HalfBridgeLeadWireDesensitization", &S::get_HalfBridgeLeadWireDesensitization,
                 &S::put_HalfBridgeLeadWireDesensitization, "strain/half_bridge_lead_wire_desensitization", 0.9, 0.9,
                 0.8, 0.8),
        Property("Strain LeadWireResistance", &S::get_LeadWireResistance, &S::put_LeadWireResistance,
                 "strain/lead_wire_resistance", 0.5, 0.5, 0.25, 0.25),
        Property("Strain CompletionResistor", &S::get_CompletionResistor, &S::put_CompletionResistor,
                 "strain/completion_resistor", static_cast<HalqDsaCompletionResistorEnum>(1002), 1002, 1003, 1003),
        Property("Strain ExcitationLevel", &S::get_ExcitationLevel, &S::put_ExcitationLevel, "strain/excitation_level",
                 2.5, 2.5, 5.0, 5.0),
        Property("Strain DynamicExcitationEnabled", &S::get_DynamicExcitationEnabled, &S::put_DynamicExcitationEnabled,
                 "strain/dynamic_excitation_enabled", one, true, false, 0),
        Property("Strain PoissonRatio", &S::get_PoissonRatio, &S::put_PoissonRatio, "strain/poisson_ratio", 0.3, 0.3,
                 0.285, 0.285),
        Property("Strain GaugeFactor", &S::get_GaugeFactor, &S::put_GaugeFactor, "strain/gauge_factor", 2.1, 2.1, 2.05,
                 2.05),
        Property("Strain UnstrainedVoltage", &S::get_UnstrainedVoltage, &S::put_UnstrainedVoltage,
                 "strain/unstrained_voltage", 0.001, 0.001, 0.002, 0.002),
        Property("Strain ACCalibrationAmplitude", &S::get_ACCalibrationAmplitude, &S::put_ACCalibrationAmplitude,
                 "strain/ac_calibration_amplitude", 0.1, 0.1, 0.2, 0.2),
        Property("Strain ACCalibrationFrequency", &S::get_ACCalibrationFrequency, &S::put_ACCalibrationFrequency,
                 "strain/ac_calibration_frequency", 1000.0, 1000.0, 500.0, 500.0),
        Property("Strain ExcitationType", &S::get_ExcitationType, &S::put_ExcitationType, "strain/excitation_type",
                 static_cast<HalqDsaExcitationTypeEnum>(1001), 1001, 1003, 1003),
        Property("Strain OhmGaugeResistance", &S::get_OhmGaugeResistance, &S::put_OhmGaugeResistance,
                 "strain/ohm_gauge_resistance", 350.0, 350.0, 120.0, 120.0),
        Property("Strain ACCalibrationEnabled", &S::get_ACCalibrationEnabled, &S::put_ACCalibrationEnabled,
                 "strain/ac_calibration_enabled", one, true, false, 0),
        Property("Strain ShortCircuitTestEnabled", &S::get_ShortCircuitTestEnabled, &S::put_ShortCircuitTestEnabled,
                 "strain/short_circuit_test_enabled", one, true, false, 0),
        Property("Strain RemoteExcitationSenseEnabled", &S::get_RemoteExcitationSenseEnabled,
                 &S::put_RemoteExcitationSenseEnabled, "strain/remote_excitation_sense_enabled", one, true, false, 0),
        Property("Strain ShuntResistance", &S::get_ShuntResistance, &S::put_ShuntResistance, "strain/shunt_resistance",
                 100000.0, 100000.0, 47000.0, 47000.0),
        Property("Strain CompletionResistance", &S::get_CompletionResistance, &S::put_CompletionResistance,
                 "strain/completion_resistance", 120.5, 120.5, 350.5, 350.5),
        Property("Strain ExcitationSlewRate", &S::get_ExcitationSlewRate, &S::put_ExcitationSlewRate,
                 "strain/excitation_slew_rate", static_cast<HalqDsaExcitationSlewRateEnum>(1001), 1001, 1000, 1000),
        Property("Strain ExcitationPin", &S::get_ExcitationPin, &S::put_ExcitationPin, "strain/excitation_pin", LONG{3},
                 3, 4, 4),
        Property("Strain ThermalEMFOffset", &S::get_ThermalEMFOffset, &S::put_ThermalEMFOffset,
                 "strain/thermal_emf_offset", 0.0001, 0.0001, 0.0002, 0.0002),
        Property("Strain ThermalEMFOffsetMeasurementPeriod", &S::get_ThermalEMFOffsetMeasurementPeriod,
                 &S::put_ThermalEMFOffsetMeasurementPeriod, "strain/thermal_emf_offset_measurement_period", 60.0, 60.0,
                 30.0, 30.0),
        Property("Strain RemoteShuntEnabled", &S::get_RemoteShuntEnabled, &S::put_RemoteShuntEnabled,
                 "strain/remote_shunt_enabled", one, true, false, 0),
        Property("Sampling ClockFrequency", &P::get_ClockFrequency, &P::put_ClockFrequency, "sampling/clock_frequency",
                 25.6e6, 25.6e6, 12.8e6, 12.8e6),
        Property("Sampling Oversample", &P::get_Oversample, &P::put_Oversample, "sampling/oversample", one, true, false,
                 0),
        Property("Sampling RecordSize", &P::get_RecordSize, &P::put_RecordSize, "sampling/record_size",
                 LONGLONG{5000000000LL}, 5000000000LL, 2048LL, 2048),
        Property("Sampling SampleRate", &P::get_SampleRate, &P::put_SampleRate, "sampling/sample_rate", 51200.0, 51200.0,
                 102400.0, 102400.0),
        Property("Sampling Span", &P::get_Span, &P::put_Span, "sampling/span", 20000.0, 20000.0, 40000.0, 40000.0),
        Property("Sampling Prescaler", &P::get_Prescaler, &P::put_Prescaler, "sampling/prescaler", LONG{2}, 2, 4, 4),
        Property("Sampling Multipass", &P::get_Multipass, &P::put_Multipass, "sampling/multipass", one, true, false, 0),
        Property("Sampling DownsamplingFactor", &P::get_DownsamplingFactor, &P::put_DownsamplingFactor,
                 "sampling/downsampling_factor", LONG{4}, 4, 8, 8),
        Property("Sampling FilterType (no member of its enumeration)", &P::get_FilterType, &P::put_FilterType,
                 "sampling/filter_type", static_cast<HalqDsaDecimationFilterEnum>(7), 7, 1003, 1003),
        Property("Sampling GroupDelay", &P::get_GroupDelay, &P::put_GroupDelay, "sampling/group_delay", 12.5, 12.5,
                 6.25, 6.25),
    };
    // Reads are compared as double, which holds every value in the table that came from an integer
    // exactly, the 5000000000 of RecordSize included; that sample is also too large for 32 bits,
    // so a narrowed count would show. Card and prefix are both strings, so their order in the
    // braces matters and the compiler would not notice a swap.
    propertysweep::Sweep(session.sim(), {channel.get(), card, prefix}, rows, propertysweep::OtherWrites::Refused);
}

} // namespace
