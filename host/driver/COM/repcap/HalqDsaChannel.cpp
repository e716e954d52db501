#include "COM/repcap/HalqDsaChannel.h"

#include <utility>

namespace {

constexpr repcap::ValuePair kCouplingPairs[] = {{0, 0}, {1, 1}, {2, 2}};

using repcap::ChannelItem;
using repcap::CallModel;

// An [in] array read into a vector before the lookup; a refused array returns its HRESULT with no
// report and no model call.
template <class Element, class Object, class Call>
HRESULT WithArrayInput(Object& object, SAFEARRAY** array, Call&& call)
{
    std::vector<Element> values;
    const HRESULT read = ReadArrayInput(array, &values);
    if (FAILED(read))
        return read;
    return CallModel<ChannelItem>(object, [&](LibDsaChannel& channel) { call(channel, std::move(values)); });
}

// The model fills a vector; it leaves as a new array in place of the caller's (StoreArrayOutput)
// only after the call returned.
template <class Element, class Object, class Call>
HRESULT WithArrayOutput(Object& object, SAFEARRAY** array, Call&& call)
{
    return CallModel<ChannelItem>(object, [&](LibDsaChannel& channel) {
        std::vector<Element> values;
        call(channel, values);
        StoreArrayOutput(values, array);
    });
}

// A measurement into a local, stored only when the model returned.
template <class Object, class Measure>
HRESULT Measured(Object& object, double* value, Measure measure)
{
    return CallModel<ChannelItem>(object, [&](LibDsaChannel& channel) {
        double measured = 0.0;
        (channelparts::Strain(channel).*measure)(measured);
        *value = measured;
    });
}

} // namespace

const repcap::ValueMap HalqDsaChannel::kCoupling{kCouplingPairs};

std::span<const platform::com::ComInterfaceEntry> HalqDsaChannel::InterfaceMap()
{
    using platform::com::ComEntry;
    static const platform::com::ComInterfaceEntry map[] = {
        ComEntry<HalqDsaChannel, ISupportErrorInfo>(),
        ComEntry<HalqDsaChannel, IHalqDsaChannel>(),
        ComEntry<HalqDsaChannel, IIviDigitizerChannel>(),
        ComEntry<HalqDsaChannel, IIviDigitizerChannelFilter>(),
        ComEntry<HalqDsaChannel, IIviDigitizerChannelMeasurement>(),
        ComEntry<HalqDsaChannel, IIviDigitizerChannelDownconversion>(),
        ComEntry<HalqDsaChannel, IIviDigitizerChannelMultiRecordMeasurement>(),
        ComEntry<HalqDsaChannel, IHalqDsaChannelFilter>(),
        ComEntry<HalqDsaChannel, IHalqDsaChannelMeasurement>(),
        ComEntry<HalqDsaChannel, IHalqDsaChannelOverload>(),
        ComEntry<HalqDsaChannel, IHalqDsaChannelStrain>(),
        ComEntry<HalqDsaChannel, IHalqDsaChannelTEDS>(),
        ComEntry<HalqDsaChannel, IHalqDsaChannelTemperature>(),
        ComEntry<HalqDsaChannel, IHalqDsaChannelTemperatureRTD>(),
        ComEntry<HalqDsaChannel, IHalqDsaChannelTemperatureThermocouple>(),
        ComEntry<HalqDsaChannel, IHalqDsaChannelTemperatureThermistor>(),
        ComEntry<HalqDsaChannel, IHalqDsaChannelTransducer>(),
        ComEntry<HalqDsaChannel, IHalqDsaChannelSampling>(),
    };
    return map;
}

// ---- IHalqDsaChannel ----

HRESULT HalqDsaChannel::IHalqDsaChannel_AutoCal()
{
    return CallModel<ChannelItem>(*this, [](LibDsaChannel& channel) { channel.AutoCal(); });
}

HRESULT HalqDsaChannel::IHalqDsaChannel_AutoRangeOnce()
{
    return CallModel<ChannelItem>(*this, [](LibDsaChannel& channel) { channel.AutoRangeOnce(); });
}

HRESULT HalqDsaChannel::IHalqDsaChannel_AutoZero()
{
    return CallModel<ChannelItem>(*this, [](LibDsaChannel& channel) { channel.AutoZero(); });
}

HRESULT HalqDsaChannel::IHalqDsaChannel_Configure(VARIANT_BOOL Enabled, HalqDsaCouplingEnum Coupling, double Range,
                                                  HalqDsaChannelModeEnum Mode, HalqDsaChannelFunctionEnum Function)
{
    return CallModel<ChannelItem>(*this, [&](LibDsaChannel& channel) {
        channel.Configure(Enabled != VARIANT_FALSE, Coupling, Range, Mode, Function);
    });
}

// ---- IHalqDsaChannelFilter ----

HRESULT HalqDsaChannel::IHalqDsaChannelFilter_Configure(double MinFrequency, double MaxFrequency)
{
    return CallModel<ChannelItem>(*this, [&](LibDsaChannel& channel) {
        repcap::FilterPart(channel).Configure(MinFrequency, MaxFrequency);
    });
}

// ---- IHalqDsaChannelMeasurement ----

HRESULT HalqDsaChannel::IHalqDsaChannelMeasurement_FetchWaveform(SAFEARRAY**, LONGLONG* ActualPoints,
                                                                 LONGLONG* FirstValidPoint, double* InitialXOffset,
                                                                 double* InitialXTimeSeconds,
                                                                 double* InitialXTimeFraction, double* XIncrement)
{
    return CallModel<ChannelItem>(*this, [&](LibDsaChannel& channel) {
        int64_t actualPoints = 0, firstValidPoint = 0;
        double offset = 0.0, seconds = 0.0, fraction = 0.0, increment = 0.0;
        repcap::MeasurementPart(channel).FetchWaveform({}, actualPoints, firstValidPoint, offset, seconds, fraction,
                                                       increment);
        *ActualPoints = actualPoints;
        *FirstValidPoint = firstValidPoint;
        *InitialXOffset = offset;
        *InitialXTimeSeconds = seconds;
        *InitialXTimeFraction = fraction;
        *XIncrement = increment;
    });
}

HRESULT HalqDsaChannel::IHalqDsaChannelMeasurement_ReadWaveform(LONGLONG MaxTimeMilliseconds, SAFEARRAY**,
                                                                LONGLONG* ActualPoints, LONGLONG* FirstValidPoint,
                                                                double* InitialXOffset, double* InitialXTimeSeconds,
                                                                double* InitialXTimeFraction, double* XIncrement)
{
    return CallModel<ChannelItem>(*this, [&](LibDsaChannel& channel) {
        int64_t actualPoints = 0, firstValidPoint = 0;
        double offset = 0.0, seconds = 0.0, fraction = 0.0, increment = 0.0;
        repcap::MeasurementPart(channel).ReadWaveform(static_cast<int32_t>(MaxTimeMilliseconds), {}, actualPoints,
                                                      firstValidPoint, offset, seconds, fraction, increment);
        *ActualPoints = actualPoints;
        *FirstValidPoint = firstValidPoint;
        *InitialXOffset = offset;
        *InitialXTimeSeconds = seconds;
        *InitialXTimeFraction = fraction;
        *XIncrement = increment;
    });
}

// ---- IHalqDsaChannelOverload ----

HRESULT HalqDsaChannel::IHalqDsaChannelOverload_Clear(LONG Mask)
{
    return CallModel<ChannelItem>(*this, [&](LibDsaChannel& channel) { channelparts::Overload(channel).Clear(Mask); });
}

HRESULT HalqDsaChannel::IHalqDsaChannelOverload_Configure(LONG LatchEnabled, LONG Indicator,
                                                          VARIANT_BOOL UserLimitEnabled, double UserLowerLimit,
                                                          double UserUpperLimit)
{
    return CallModel<ChannelItem>(*this, [&](LibDsaChannel& channel) {
        channelparts::Overload(channel).Configure(LatchEnabled, Indicator, UserLimitEnabled != VARIANT_FALSE,
                                                  UserLowerLimit, UserUpperLimit);
    });
}

// ---- IHalqDsaChannelTEDS ----

HRESULT HalqDsaChannel::IHalqDsaChannelTEDS_ReadURN(SAFEARRAY** URN)
{
    return WithArrayOutput<int16_t>(*this, URN, [](LibDsaChannel& channel, std::vector<int16_t>& values) {
        channelparts::TEDS(channel).ReadURN(values);
    });
}

HRESULT HalqDsaChannel::IHalqDsaChannelTEDS_ReadTEDS(SAFEARRAY** TEDS)
{
    return WithArrayOutput<int16_t>(*this, TEDS, [](LibDsaChannel& channel, std::vector<int16_t>& values) {
        channelparts::TEDS(channel).ReadTEDS(values);
    });
}

HRESULT HalqDsaChannel::IHalqDsaChannelTEDS_WriteTEDS(SAFEARRAY** TEDS)
{
    return WithArrayInput<int16_t>(*this, TEDS, [](LibDsaChannel& channel, std::vector<int16_t> values) {
        channelparts::TEDS(channel).WriteTEDS(std::move(values));
    });
}

// ---- Temperature and transducer ----

HRESULT HalqDsaChannel::IHalqDsaChannelTemperatureRTD_Configure(double Alpha, double Resistance)
{
    return CallModel<ChannelItem>(*this,
                                  [&](LibDsaChannel& channel) { channelparts::RTD(channel).Configure(Alpha, Resistance); });
}

HRESULT HalqDsaChannel::IHalqDsaChannelTemperatureThermocouple_Configure(HalqDsaThermocoupleTypeEnum Type,
                                                                         double FixedRefJunction,
                                                                         HalqDsaRefJunctionTypeEnum RefJunctionType)
{
    return CallModel<ChannelItem>(*this, [&](LibDsaChannel& channel) {
        channelparts::Thermocouple(channel).Configure(Type, FixedRefJunction, RefJunctionType);
    });
}

HRESULT HalqDsaChannel::IHalqDsaChannelTemperatureThermocouple_GetCustomCJCConversion(SAFEARRAY** Conversion)
{
    return WithArrayOutput<double>(*this, Conversion, [](LibDsaChannel& channel, std::vector<double>& values) {
        channelparts::Thermocouple(channel).GetCustomCJCConversion(values);
    });
}

HRESULT HalqDsaChannel::IHalqDsaChannelTemperatureThermocouple_SetCustomCJCConversion(SAFEARRAY** Conversion)
{
    return WithArrayInput<double>(*this, Conversion, [](LibDsaChannel& channel, std::vector<double> values) {
        channelparts::Thermocouple(channel).SetCustomCJCConversion(std::move(values));
    });
}

HRESULT HalqDsaChannel::IHalqDsaChannelTransducer_GetConversion(SAFEARRAY** Conversion)
{
    return WithArrayOutput<double>(*this, Conversion, [](LibDsaChannel& channel, std::vector<double>& values) {
        channelparts::Transducer(channel).GetConversion(values);
    });
}

HRESULT HalqDsaChannel::IHalqDsaChannelTransducer_SetConversion(SAFEARRAY** Conversion)
{
    return WithArrayInput<double>(*this, Conversion, [](LibDsaChannel& channel, std::vector<double> values) {
        channelparts::Transducer(channel).SetConversion(std::move(values));
    });
}

// ---- IHalqDsaChannelStrain ----

HRESULT HalqDsaChannel::IHalqDsaChannelStrain_MeasureLeadWireResistance(double* LeadWireResistance)
{
    return Measured(*this, LeadWireResistance, &LibDsaStrain::MeasureLeadWireResistance);
}

HRESULT HalqDsaChannel::IHalqDsaChannelStrain_MeasureExcitationLevel(double* ExcitationLevel)
{
    return Measured(*this, ExcitationLevel, &LibDsaStrain::MeasureExcitationLevel);
}

HRESULT HalqDsaChannel::IHalqDsaChannelStrain_MeasureUnstrainedVoltage(double* UnstrainedVoltage)
{
    return Measured(*this, UnstrainedVoltage, &LibDsaStrain::MeasureUnstrainedVoltage);
}

HRESULT HalqDsaChannel::IHalqDsaChannelStrain_MeasureWiringResistance(double* WiringResistance)
{
    return Measured(*this, WiringResistance, &LibDsaStrain::MeasureWiringResistance);
}

HRESULT HalqDsaChannel::IHalqDsaChannelStrain_MeasureThermalEMFOffset(double* ThermalEMFOffset)
{
    return Measured(*this, ThermalEMFOffset, &LibDsaStrain::MeasureThermalEMFOffset);
}

HRESULT HalqDsaChannel::IHalqDsaChannelStrain_Configure(HalqDsaBridgeTypeEnum BridgeType, double GaugeFactor,
                                                        double PoissonRatio, HalqDsaExcitationTypeEnum ExcitationType,
                                                        double ExcitationLevel, double UnstrainedVoltage,
                                                        double LeadWireDesensitization, double LeadWireResistance)
{
    return CallModel<ChannelItem>(*this, [&](LibDsaChannel& channel) {
        channelparts::Strain(channel).Configure(BridgeType, GaugeFactor, PoissonRatio, ExcitationType, ExcitationLevel,
                                                UnstrainedVoltage, LeadWireDesensitization, LeadWireResistance);
    });
}

// ---- IHalqDsaChannelSampling ----

HRESULT HalqDsaChannel::IHalqDsaChannelSampling_Configure(LONGLONG RecordSize, double SampleRate,
                                                          VARIANT_BOOL Oversample)
{
    return CallModel<ChannelItem>(*this, [&](LibDsaChannel& channel) {
        channelparts::Sampling(channel).Configure(RecordSize, SampleRate, Oversample != VARIANT_FALSE);
    });
}

HRESULT HalqDsaChannel::IHalqDsaChannelSampling_GetFilterCoefficients(SAFEARRAY** FilterCoefficients)
{
    return WithArrayOutput<double>(*this, FilterCoefficients, [](LibDsaChannel& channel, std::vector<double>& values) {
        channelparts::Sampling(channel).GetFilterCoefficients(values);
    });
}

HRESULT HalqDsaChannel::IHalqDsaChannelSampling_SetFilterCoefficients(SAFEARRAY** FilterCoefficients)
{
    return WithArrayInput<double>(*this, FilterCoefficients, [](LibDsaChannel& channel, std::vector<double> values) {
        channelparts::Sampling(channel).SetFilterCoefficients(std::move(values));
    });
}

// The wrappers of the class' own interfaces, compiled here once; the IVI class ones are compiled
// with their bodies in HalqDsaChannelClassCompliant.cpp.
HALQ_INSTANTIATE_WRAPPERS(HalqDsaChannel, IHalqDsaChannel)
HALQ_INSTANTIATE_WRAPPERS(HalqDsaChannel, IHalqDsaChannelFilter)
HALQ_INSTANTIATE_WRAPPERS(HalqDsaChannel, IHalqDsaChannelMeasurement)
HALQ_INSTANTIATE_WRAPPERS(HalqDsaChannel, IHalqDsaChannelOverload)
HALQ_INSTANTIATE_WRAPPERS(HalqDsaChannel, IHalqDsaChannelStrain)
HALQ_INSTANTIATE_WRAPPERS(HalqDsaChannel, IHalqDsaChannelTEDS)
HALQ_INSTANTIATE_WRAPPERS(HalqDsaChannel, IHalqDsaChannelTemperature)
HALQ_INSTANTIATE_WRAPPERS(HalqDsaChannel, IHalqDsaChannelTemperatureRTD)
HALQ_INSTANTIATE_WRAPPERS(HalqDsaChannel, IHalqDsaChannelTemperatureThermocouple)
HALQ_INSTANTIATE_WRAPPERS(HalqDsaChannel, IHalqDsaChannelTemperatureThermistor)
HALQ_INSTANTIATE_WRAPPERS(HalqDsaChannel, IHalqDsaChannelTransducer)
HALQ_INSTANTIATE_WRAPPERS(HalqDsaChannel, IHalqDsaChannelSampling)
