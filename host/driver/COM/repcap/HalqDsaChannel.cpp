/*
 * Holds the channel object's interface table, its coupling map and the two waveform bodies of the
 * driver's measurement interface. Both bodies have repcap::CallModel find the model channel, call
 * its measurement part with local variables and copy these to the caller's variables afterwards.
 * The IVI waveform method arrives at ReadWaveform here by way of the driver interface, and the IVI
 * coupling methods look their values up in the map.
 */
#include "COM/repcap/HalqDsaChannel.h"

namespace {

// Both sides use the same numbers, but the pairs also set the limits: 2 maps to 2, while 3 has no
// pair and is refused by the coupling methods.
constexpr repcap::ValuePair kCouplingPairs[] = {{0, 0}, {1, 1}, {2, 2}};

using repcap::ChannelItem;
using repcap::CallModel;

} // namespace

// The pairs are constexpr, so they are in place before any run-time initialisation, whatever the
// order of the source files.
const repcap::ValueMap HalqDsaChannel::kCoupling{kCouplingPairs};

std::span<const platform::com::ComInterfaceEntry> HalqDsaChannel::InterfaceMap()
{
    using platform::com::ComEntry;
    // Built once, on the first call; static storage keeps the returned span valid after the
    // function ends. An interface added to the class' bases needs an entry here too.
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

// ---- IHalqDsaChannelMeasurement ----

HRESULT HalqDsaChannel::IHalqDsaChannelMeasurement_FetchWaveform(SAFEARRAY**, LONGLONG* ActualPoints,
                                                                 LONGLONG* FirstValidPoint, double* InitialXOffset,
                                                                 double* InitialXTimeSeconds,
                                                                 double* InitialXTimeFraction, double* XIncrement)
{
    return CallModel<ChannelItem>(*this, [&](LibDsaChannel& channel) {
        // The model call fills these locals. If it throws, the lambda ends before the assignments
        // below it, which is what leaves the caller's variables alone.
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
        // The cast keeps the low 32 bits and reads them as signed: 5000 stays 5000, 4294967297
        // becomes 1 and 2147483648 becomes -2147483648. A limit that comes from the IVI method
        // started as a 32-bit LONG and passes unchanged.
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

// The wrappers of the class' own main interfaces, compiled here once. Those of its filter,
// overload and sampling interfaces are compiled in HalqDsaChannelFilter.cpp, of the strain and
// temperature ones in HalqDsaChannelStrain.cpp and HalqDsaChannelTemperature.cpp, the IVI class
// ones with their bodies in HalqDsaChannelClassCompliant.cpp: each file then stays well under a
// gigabyte of compiler memory.
HALQ_INSTANTIATE_WRAPPERS(HalqDsaChannel, IHalqDsaChannel)
HALQ_INSTANTIATE_WRAPPERS(HalqDsaChannel, IHalqDsaChannelMeasurement)
