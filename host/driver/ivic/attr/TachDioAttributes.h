#pragma once

// IVI-C attributes of tach and DIO channels, in id order.
// ROW(id, name, ivi, type, access, interface, property, reach, kind, read, write): see AttributeRows.h.

#define HALQ_IVIC_ATTR_TachDio(ROW) \
    ROW(1150157, TACH_CHANNELS_COUNT, , ViInt32, R, IHalqDsaTachChannels, Count, QueryHalqDsaTachChannels, PLAIN, OK, NONE) \
    ROW(1150159, TACH_CHANNEL_PULSES_PER_REVOLUTION, , ViReal64, RW, IHalqDsaTachChannel, PulsesPerRevolution, ResolveHalqDsaTachChannel, PLAIN, OK, OK) \
    ROW(1150160, TACH_CHANNEL_RPM, , ViReal64, R, IHalqDsaTachChannel, RPM, ResolveHalqDsaTachChannel, PLAIN, OK, NONE) \
    ROW(1150161, TACH_CHANNEL_COUPLING, , ViInt32, RW, IHalqDsaTachChannel, Coupling, ResolveHalqDsaTachChannel, PLAIN, OK, OK) \
    ROW(1150162, TACH_CHANNEL_ENABLED, , ViBoolean, RW, IHalqDsaTachChannel, Enabled, ResolveHalqDsaTachChannel, PLAIN, OK, OK) \
    ROW(1150163, TACH_CHANNEL_IMPEDANCE, , ViReal64, R, IHalqDsaTachChannel, Impedance, ResolveHalqDsaTachChannel, PLAIN, OK, NONE) \
    ROW(1150164, TACH_CHANNEL_LEVEL, , ViReal64, RW, IHalqDsaTachChannel, Level, ResolveHalqDsaTachChannel, PLAIN, OK, OK) \
    ROW(1150165, TACH_CHANNEL_HYSTERESIS, , ViReal64, RW, IHalqDsaTachChannel, Hysteresis, ResolveHalqDsaTachChannel, PLAIN, OK, OK) \
    ROW(1150166, TACH_CHANNEL_SLOPE, , ViInt32, RW, IHalqDsaTachChannel, Slope, ResolveHalqDsaTachChannel, PLAIN, OK, OK) \
    ROW(1150167, TACH_CHANNEL_MAX_FREQUENCY, , ViReal64, RW, IHalqDsaTachChannel, MaxFrequency, ResolveHalqDsaTachChannel, PLAIN, OK, OK) \
    ROW(1150168, TACH_CHANNEL_MIN_FREQUENCY, , ViReal64, RW, IHalqDsaTachChannel, MinFrequency, ResolveHalqDsaTachChannel, PLAIN, OK, OK) \
    ROW(1150169, TACH_CHANNEL_RANGE, , ViReal64, RW, IHalqDsaTachChannel, Range, ResolveHalqDsaTachChannel, PLAIN, OK, OK) \
    ROW(1150174, DIO_CHANNELS_COUNT, , ViInt32, R, IHalqDsaDioChannels, Count, QueryHalqDsaDioChannels, PLAIN, OK, NONE) \
    ROW(1150175, DIO_CHANNEL_OUTPUT_MASK, , ViInt32, RW, IHalqDsaDioChannel, OutputMask, ResolveHalqDsaDioChannel, PLAIN, OK, OK) \
    ROW(1150177, DIO_CHANNEL_STATE, , ViInt32, RW, IHalqDsaDioChannel, State, ResolveHalqDsaDioChannel, PLAIN, OK, OK) \
    ROW(1150205, TACH_CHANNEL_FIFO_COUNT, , ViInt32, R, IHalqDsaTachChannelFIFO, Count, ResolveHalqDsaTachChannelFIFO, PLAIN, OK, NONE) \
    ROW(1150207, TACH_CHANNEL_PULSES_MULTIPLIER, , ViInt32, RW, IHalqDsaTachChannelPulses, Multiplier, ResolveHalqDsaTachChannelPulses, PLAIN, OK, OK) \
    ROW(1150208, TACH_CHANNEL_PULSES_DIVIDER, , ViInt32, RW, IHalqDsaTachChannelPulses, Divider, ResolveHalqDsaTachChannelPulses, PLAIN, OK, OK) \
    ROW(1150239, DIO_CHANNEL_WIDTH, , ViInt32, R, IHalqDsaDioChannel, Width, ResolveHalqDsaDioChannel, PLAIN, OK, NONE) \
    ROW(1150258, TACH_CHANNEL_FIFO_STREAMING_ENABLED, , ViBoolean, RW, IHalqDsaTachChannelFIFO, StreamingEnabled, ResolveHalqDsaTachChannelFIFO, PLAIN, OK, OK) \
    ROW(1150278, DIO_CHANNEL_REPORTING_ENABLED, , ViBoolean, RW, IHalqDsaDioChannel, ReportingEnabled, ResolveHalqDsaDioChannel, PLAIN, OK, OK) \
    ROW(1150281, DIO_CHANNEL_SAMPLING_RECORD_SIZE, , ViInt64, RW, IHalqDsaDioChannelSampling, RecordSize, ResolveHalqDsaDioChannelSampling, PLAIN, OK, OK) \
    ROW(1150282, DIO_CHANNEL_SAMPLING_SAMPLE_RATE, , ViReal64, RW, IHalqDsaDioChannelSampling, SampleRate, ResolveHalqDsaDioChannelSampling, PLAIN, OK, OK) \
    ROW(1150283, DIO_CHANNEL_SAMPLING_SPAN, , ViReal64, RW, IHalqDsaDioChannelSampling, Span, ResolveHalqDsaDioChannelSampling, PLAIN, OK, OK) \
    ROW(1150284, DIO_CHANNEL_SAMPLING_CLOCK_FREQUENCY, , ViReal64, RW, IHalqDsaDioChannelSampling, ClockFrequency, ResolveHalqDsaDioChannelSampling, PLAIN, OK, OK) \
    ROW(1150285, DIO_CHANNEL_SAMPLING_PRESCALER, , ViInt32, RW, IHalqDsaDioChannelSampling, Prescaler, ResolveHalqDsaDioChannelSampling, PLAIN, OK, OK)
