#pragma once

// IVI-C attributes of analog channels: input, filter, overload, sampling, TEDS, temperature, in id order.
// ROW(id, name, ivi, type, access, interface, property, reach, kind, read, write): see AttributeRows.h.

#define HALQ_IVIC_ATTR_Channel(ROW) \
    ROW(1150018, CHANNEL_SAMPLING_RECORD_SIZE, , ViInt64, RW, IHalqDsaChannelSampling, RecordSize, ResolveHalqDsaChannelSampling, PLAIN, OK, OK) \
    ROW(1150020, CHANNEL_SAMPLING_SAMPLE_RATE, , ViReal64, RW, IHalqDsaChannelSampling, SampleRate, ResolveHalqDsaChannelSampling, PLAIN, OK, OK) \
    ROW(1150021, CHANNEL_SAMPLING_SPAN, , ViReal64, RW, IHalqDsaChannelSampling, Span, ResolveHalqDsaChannelSampling, PLAIN, OK, OK) \
    ROW(1150022, CHANNEL_SAMPLING_CLOCK_FREQUENCY, , ViReal64, RW, IHalqDsaChannelSampling, ClockFrequency, ResolveHalqDsaChannelSampling, PLAIN, OK, OK) \
    ROW(1150023, CHANNEL_SAMPLING_OVERSAMPLE, , ViBoolean, RW, IHalqDsaChannelSampling, Oversample, ResolveHalqDsaChannelSampling, PLAIN, OK, OK) \
    ROW(1150044, CHANNELS_NUM_CHANNELS, , ViInt32, R, IHalqDsaChannels, NumChannels, QueryHalqDsaChannels, PLAIN, OK, NONE) \
    ROW(1150045, CHANNEL_AUTO_RANGE_DIRECTION, , ViInt32, RW, IHalqDsaChannel, AutoRangeDirection, ResolveHalqDsaChannel, PLAIN, OK, OK) \
    ROW(1150046, CHANNEL_AUTO_RANGE_MODE, , ViInt32, RW, IHalqDsaChannel, AutoRangeMode, ResolveHalqDsaChannel, PLAIN, OK, OK) \
    ROW(1150047, CHANNEL_COUPLING, , ViInt32, RW, IHalqDsaChannel, Coupling, ResolveHalqDsaChannel, PLAIN, OK, OK) \
    ROW(1150048, DSA_CHANNEL_ENABLED, , ViBoolean, RW, IHalqDsaChannel, Enabled, ResolveHalqDsaChannel, PLAIN, OK, OK) \
    ROW(1150049, CHANNEL_FUNCTION, , ViInt32, RW, IHalqDsaChannel, Function, ResolveHalqDsaChannel, PLAIN, OK, OK) \
    ROW(1150050, CHANNEL_IEPE_CURRENT, , ViReal64, RW, IHalqDsaChannel, IEPECurrent, ResolveHalqDsaChannel, PLAIN, OK, OK) \
    ROW(1150051, CHANNEL_IMPEDANCE, , ViReal64, RW, IHalqDsaChannel, Impedance, ResolveHalqDsaChannel, PLAIN, OK, OK) \
    ROW(1150052, CHANNEL_MEMBERS, , ViString, R, IHalqDsaChannel, Members, ResolveHalqDsaChannel, PLAIN, OK, NONE) \
    ROW(1150053, CHANNEL_MODE, , ViInt32, RW, IHalqDsaChannel, Mode, ResolveHalqDsaChannel, PLAIN, OK, OK) \
    ROW(1150054, CHANNEL_OFFSET, , ViReal64, RW, IHalqDsaChannel, Offset, ResolveHalqDsaChannel, PLAIN, OK, OK) \
    ROW(1150055, CHANNEL_OVERLOAD_OTD_ENABLED, , ViBoolean, RW, IHalqDsaChannelOverload, OTDEnabled, ResolveHalqDsaChannelOverload, PLAIN, OK, OK) \
    ROW(1150056, CHANNEL_RANGE, , ViReal64, RW, IHalqDsaChannel, Range, ResolveHalqDsaChannel, PLAIN, OK, OK) \
    ROW(1150058, CHANNEL_WEIGHTING, , ViInt32, RW, IHalqDsaChannel, Weighting, ResolveHalqDsaChannel, PLAIN, OK, OK) \
    ROW(1150059, CHANNEL_FILTER_BYPASS, , ViBoolean, RW, IHalqDsaChannelFilter, Bypass, ResolveHalqDsaChannelFilter, PLAIN, OK, OK) \
    ROW(1150060, CHANNEL_FILTER_MAX_FREQUENCY, , ViReal64, RW, IHalqDsaChannelFilter, MaxFrequency, ResolveHalqDsaChannelFilter, PLAIN, OK, OK) \
    ROW(1150061, CHANNEL_FILTER_MIN_FREQUENCY, , ViReal64, RW, IHalqDsaChannelFilter, MinFrequency, ResolveHalqDsaChannelFilter, PLAIN, OK, OK) \
    ROW(1150062, CHANNEL_FILTER_TYPE, , ViInt32, RW, IHalqDsaChannelFilter, Type, ResolveHalqDsaChannelFilter, PLAIN, OK, OK) \
    ROW(1150063, CHANNEL_OVERLOAD_STATUS, , ViInt32, R, IHalqDsaChannelOverload, Status, ResolveHalqDsaChannelOverload, PLAIN, OK, NONE) \
    ROW(1150065, CHANNEL_OVERLOAD_USER_LIMIT_ENABLED, , ViBoolean, RW, IHalqDsaChannelOverload, UserLimitEnabled, ResolveHalqDsaChannelOverload, PLAIN, OK, OK) \
    ROW(1150066, CHANNEL_OVERLOAD_USER_UPPER_LIMIT, , ViReal64, RW, IHalqDsaChannelOverload, UserUpperLimit, ResolveHalqDsaChannelOverload, PLAIN, OK, OK) \
    ROW(1150067, CHANNEL_OVERLOAD_USER_LOWER_LIMIT, , ViReal64, RW, IHalqDsaChannelOverload, UserLowerLimit, ResolveHalqDsaChannelOverload, PLAIN, OK, OK) \
    ROW(1150079, CHANNEL_TEDS_ENABLED, , ViBoolean, RW, IHalqDsaChannelTEDS, Enabled, ResolveHalqDsaChannelTEDS, PLAIN, OK, OK) \
    ROW(1150080, CHANNEL_TEMPERATURE_RTD_ALPHA, , ViReal64, RW, IHalqDsaChannelTemperatureRTD, Alpha, ResolveHalqDsaChannelTemperatureRTD, PLAIN, OK, OK) \
    ROW(1150081, CHANNEL_TEMPERATURE_RTD_RESISTANCE, , ViReal64, RW, IHalqDsaChannelTemperatureRTD, Resistance, ResolveHalqDsaChannelTemperatureRTD, PLAIN, OK, OK) \
    ROW(1150082, CHANNEL_TEMPERATURE_THERMOCOUPLE_FIXED_REF_JUNCTION, , ViReal64, RW, IHalqDsaChannelTemperatureThermocouple, FixedRefJunction, ResolveHalqDsaChannelTemperatureThermocouple, PLAIN, OK, OK) \
    ROW(1150083, CHANNEL_TEMPERATURE_THERMOCOUPLE_REF_JUNCTION_TYPE, , ViInt32, RW, IHalqDsaChannelTemperatureThermocouple, RefJunctionType, ResolveHalqDsaChannelTemperatureThermocouple, PLAIN, OK, OK) \
    ROW(1150084, CHANNEL_TEMPERATURE_THERMOCOUPLE_TYPE, , ViInt32, RW, IHalqDsaChannelTemperatureThermocouple, Type, ResolveHalqDsaChannelTemperatureThermocouple, PLAIN, OK, OK) \
    ROW(1150085, CHANNEL_TEMPERATURE_THERMISTOR_RESISTANCE, , ViReal64, RW, IHalqDsaChannelTemperatureThermistor, Resistance, ResolveHalqDsaChannelTemperatureThermistor, PLAIN, OK, OK) \
    ROW(1150086, CHANNEL_TEMPERATURE_TRANSDUCER_TYPE, , ViInt32, RW, IHalqDsaChannelTemperature, TransducerType, ResolveHalqDsaChannelTemperature, PLAIN, OK, OK) \
    ROW(1150087, CHANNEL_TRANSDUCER_UPPER_LIMIT, , ViReal64, RW, IHalqDsaChannelTransducer, UpperLimit, ResolveHalqDsaChannelTransducer, PLAIN, OK, OK) \
    ROW(1150088, CHANNEL_TRANSDUCER_LOWER_LIMIT, , ViReal64, RW, IHalqDsaChannelTransducer, LowerLimit, ResolveHalqDsaChannelTransducer, PLAIN, OK, OK) \
    ROW(1150211, CHANNEL_OVERLOAD_LATCH_ENABLED, , ViInt32, RW, IHalqDsaChannelOverload, LatchEnabled, ResolveHalqDsaChannelOverload, PLAIN, OK, OK) \
    ROW(1150212, CHANNEL_OVERLOAD_INDICATOR, , ViInt32, RW, IHalqDsaChannelOverload, Indicator, ResolveHalqDsaChannelOverload, PLAIN, OK, OK) \
    ROW(1150241, CHANNEL_SAMPLING_PRESCALER, , ViInt32, RW, IHalqDsaChannelSampling, Prescaler, ResolveHalqDsaChannelSampling, PLAIN, OK, OK) \
    ROW(1150247, CHANNEL_SAMPLING_MULTIPASS, , ViBoolean, RW, IHalqDsaChannelSampling, Multipass, ResolveHalqDsaChannelSampling, PLAIN, OK, OK) \
    ROW(1150279, CHANNEL_TEMPERATURE_THERMOCOUPLE_CJC_REPORTING_ENABLED, , ViBoolean, RW, IHalqDsaChannelTemperatureThermocouple, CJCReportingEnabled, ResolveHalqDsaChannelTemperatureThermocouple, PLAIN, OK, OK) \
    ROW(1150280, CHANNEL_TEMPERATURE_UNITS, , ViInt32, RW, IHalqDsaChannelTemperature, Units, ResolveHalqDsaChannelTemperature, PLAIN, OK, OK) \
    ROW(1150287, CHANNEL_OVERLOAD_EVENT_ENABLED, , ViInt32, RW, IHalqDsaChannelOverload, EventEnabled, ResolveHalqDsaChannelOverload, PLAIN, OK, OK) \
    ROW(1150288, CHANNEL_SAMPLING_DOWNSAMPLING_FACTOR, , ViInt32, RW, IHalqDsaChannelSampling, DownsamplingFactor, ResolveHalqDsaChannelSampling, PLAIN, OK, OK) \
    ROW(1150289, CHANNEL_SAMPLING_FILTER_TYPE, , ViInt32, RW, IHalqDsaChannelSampling, FilterType, ResolveHalqDsaChannelSampling, PLAIN, OK, OK) \
    ROW(1150290, CHANNEL_SAMPLING_GROUP_DELAY, , ViReal64, RW, IHalqDsaChannelSampling, GroupDelay, ResolveHalqDsaChannelSampling, PLAIN, OK, OK)
