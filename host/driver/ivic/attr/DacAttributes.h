#pragma once

// IVI-C attributes of DAC channels and arbitrary waveforms and sequences, in id order.
// ROW(id, name, ivi, type, access, interface, property, reach, kind, read, write): see AttributeRows.h.

#define HALQ_IVIC_ATTR_Dac(ROW) \
    ROW(1150125, DAC_CHANNELS_COUNT, , ViInt32, R, IHalqDsaDacChannels, Count, QueryHalqDsaDacChannels, PLAIN, OK, NONE) \
    ROW(1150126, DAC_CHANNEL_ENABLED, , ViBoolean, RW, IHalqDsaDacChannel, Enabled, ResolveHalqDsaDacChannel, PLAIN, OK, OK) \
    ROW(1150127, DAC_CHANNEL_OPERATION_MODE, , ViInt32, RW, IHalqDsaDacChannel, OperationMode, ResolveHalqDsaDacChannel, PLAIN, OK, OK) \
    ROW(1150147, DAC_CHANNEL_IMPEDANCE, , ViReal64, R, IHalqDsaDacChannel, Impedance, ResolveHalqDsaDacChannel, PLAIN, OK, NONE) \
    ROW(1150148, DAC_CHANNEL_RAMP_RATE, , ViReal64, RW, IHalqDsaDacChannel, RampRate, ResolveHalqDsaDacChannel, PLAIN, OK, OK) \
    ROW(1150149, DAC_CHANNEL_OUTPUT_MODE, , ViInt32, RW, IHalqDsaDacChannel, OutputMode, ResolveHalqDsaDacChannel, PLAIN, OK, OK) \
    ROW(1150150, DAC_CHANNEL_SUMMER_ENABLED, , ViBoolean, RW, IHalqDsaDacChannel, SummerEnabled, ResolveHalqDsaDacChannel, PLAIN, OK, OK) \
    ROW(1150178, DAC_CHANNEL_BURST_DUTY_CYCLE, , ViReal64, RW, IHalqDsaDacChannel, BurstDutyCycle, ResolveHalqDsaDacChannel, PLAIN, OK, OK) \
    ROW(1150179, DAC_CHANNEL_STATE, , ViInt32, R, IHalqDsaDacChannel, State, ResolveHalqDsaDacChannel, PLAIN, OK, NONE) \
    ROW(1150180, DAC_CHANNEL_RANGE, , ViReal64, RW, IHalqDsaDacChannel, Range, ResolveHalqDsaDacChannel, PLAIN, OK, OK) \
    ROW(1150181, DAC_CHANNEL_SAMPLING_RECORD_SIZE, , ViInt64, RW, IHalqDsaDacChannelSampling, RecordSize, ResolveHalqDsaDacChannelSampling, PLAIN, OK, OK) \
    ROW(1150182, DAC_CHANNEL_SAMPLING_SAMPLE_RATE, , ViReal64, RW, IHalqDsaDacChannelSampling, SampleRate, ResolveHalqDsaDacChannelSampling, PLAIN, OK, OK) \
    ROW(1150183, DAC_CHANNEL_SAMPLING_SPAN, , ViReal64, RW, IHalqDsaDacChannelSampling, Span, ResolveHalqDsaDacChannelSampling, PLAIN, OK, OK) \
    ROW(1150184, DAC_CHANNEL_STANDARD_WAVEFORM_AMPLITUDE, , ViReal64, RW, IHalqDsaDacChannelStandardWaveform, Amplitude, ResolveHalqDsaDacChannelStandardWaveform, PLAIN, OK, OK) \
    ROW(1150185, DAC_CHANNEL_STANDARD_WAVEFORM_DC_OFFSET, , ViReal64, RW, IHalqDsaDacChannelStandardWaveform, DCOffset, ResolveHalqDsaDacChannelStandardWaveform, PLAIN, OK, OK) \
    ROW(1150186, DAC_CHANNEL_STANDARD_WAVEFORM_FREQUENCY, , ViReal64, RW, IHalqDsaDacChannelStandardWaveform, Frequency, ResolveHalqDsaDacChannelStandardWaveform, PLAIN, OK, OK) \
    ROW(1150187, DAC_CHANNEL_STANDARD_WAVEFORM_START_PHASE, , ViReal64, RW, IHalqDsaDacChannelStandardWaveform, StartPhase, ResolveHalqDsaDacChannelStandardWaveform, PLAIN, OK, OK) \
    ROW(1150188, DAC_CHANNEL_STANDARD_WAVEFORM_UPDATE_MODE, , ViInt32, RW, IHalqDsaDacChannelStandardWaveform, UpdateMode, ResolveHalqDsaDacChannelStandardWaveform, PLAIN, OK, OK) \
    ROW(1150189, DAC_CHANNEL_STANDARD_WAVEFORM_WAVEFORM, , ViInt32, RW, IHalqDsaDacChannelStandardWaveform, Waveform, ResolveHalqDsaDacChannelStandardWaveform, PLAIN, OK, OK) \
    ROW(1150190, DAC_CHANNEL_STANDARD_WAVEFORM_DUTY_CYCLE_HIGH, , ViReal64, RW, IHalqDsaDacChannelStandardWaveform, DutyCycleHigh, ResolveHalqDsaDacChannelStandardWaveform, PLAIN, OK, OK) \
    ROW(1150191, DAC_CHANNEL_STANDARD_WAVEFORM_RANDOM_SEED, , ViInt32, RW, IHalqDsaDacChannelStandardWaveformRandom, Seed, ResolveHalqDsaDacChannelStandardWaveformRandom, PLAIN, OK, OK) \
    ROW(1150192, DAC_CHANNEL_STANDARD_WAVEFORM_RANDOM_TYPE, , ViInt32, RW, IHalqDsaDacChannelStandardWaveformRandom, Type, ResolveHalqDsaDacChannelStandardWaveformRandom, PLAIN, OK, OK) \
    ROW(1150193, DAC_CHANNEL_STANDARD_WAVEFORM_RANDOM_DOWN_CONVERSION_ENABLED, , ViBoolean, RW, IHalqDsaDacChannelStandardWaveformRandom, DownConversionEnabled, ResolveHalqDsaDacChannelStandardWaveformRandom, PLAIN, OK, OK) \
    ROW(1150194, DAC_CHANNEL_STANDARD_WAVEFORM_RANDOM_CENTER_FREQUENCY, , ViReal64, RW, IHalqDsaDacChannelStandardWaveformRandom, CenterFrequency, ResolveHalqDsaDacChannelStandardWaveformRandom, PLAIN, OK, OK) \
    ROW(1150195, DAC_CHANNEL_ARBITRARY_GAIN, , ViReal64, RW, IHalqDsaDacChannelArbitrary, Gain, ResolveHalqDsaDacChannelArbitrary, PLAIN, OK, OK) \
    ROW(1150196, DAC_CHANNEL_ARBITRARY_OFFSET, , ViReal64, RW, IHalqDsaDacChannelArbitrary, Offset, ResolveHalqDsaDacChannelArbitrary, PLAIN, OK, OK) \
    ROW(1150197, DAC_ARBITRARY_WAVEFORM_NUMBER_WAVEFORMS_MAX, , ViInt32, R, IHalqDsaDacArbitraryWaveform, NumberWaveformsMax, QueryHalqDsaDacArbitraryWaveform, PLAIN, OK, NONE) \
    ROW(1150198, DAC_ARBITRARY_WAVEFORM_SIZE_MAX, , ViInt32, R, IHalqDsaDacArbitraryWaveform, SizeMax, QueryHalqDsaDacArbitraryWaveform, PLAIN, OK, NONE) \
    ROW(1150199, DAC_ARBITRARY_WAVEFORM_SIZE_MIN, , ViInt32, R, IHalqDsaDacArbitraryWaveform, SizeMin, QueryHalqDsaDacArbitraryWaveform, PLAIN, OK, NONE) \
    ROW(1150200, DAC_ARBITRARY_WAVEFORM_QUANTUM, , ViInt32, R, IHalqDsaDacArbitraryWaveform, Quantum, QueryHalqDsaDacArbitraryWaveform, PLAIN, OK, NONE) \
    ROW(1150201, DAC_ARBITRARY_SEQUENCE_LENGTH_MAX, , ViInt32, R, IHalqDsaDacArbitrarySequence, LengthMax, QueryHalqDsaDacArbitrarySequence, PLAIN, OK, NONE) \
    ROW(1150202, DAC_ARBITRARY_SEQUENCE_LENGTH_MIN, , ViInt32, R, IHalqDsaDacArbitrarySequence, LengthMin, QueryHalqDsaDacArbitrarySequence, PLAIN, OK, NONE) \
    ROW(1150203, DAC_ARBITRARY_SEQUENCE_LOOP_COUNT_MAX, , ViInt32, R, IHalqDsaDacArbitrarySequence, LoopCountMax, QueryHalqDsaDacArbitrarySequence, PLAIN, OK, NONE) \
    ROW(1150204, DAC_ARBITRARY_SEQUENCE_NUMBER_SEQUENCES_MAX, , ViInt32, R, IHalqDsaDacArbitrarySequence, NumberSequencesMax, QueryHalqDsaDacArbitrarySequence, PLAIN, OK, NONE) \
    ROW(1150209, DAC_CHANNEL_ARBITRARY_ASYNC_ADVANCE_SEQUENCE, , ViBoolean, RW, IHalqDsaDacChannelArbitrary, AsyncAdvanceSequence, ResolveHalqDsaDacChannelArbitrary, PLAIN, OK, OK) \
    ROW(1150225, DAC_CHANNEL_STANDARD_WAVEFORM_CHIRP_MIN_FREQUENCY, , ViReal64, RW, IHalqDsaDacChannelStandardWaveformChirp, MinFrequency, ResolveHalqDsaDacChannelStandardWaveformChirp, PLAIN, OK, OK) \
    ROW(1150226, DAC_CHANNEL_STANDARD_WAVEFORM_CHIRP_MAX_FREQUENCY, , ViReal64, RW, IHalqDsaDacChannelStandardWaveformChirp, MaxFrequency, ResolveHalqDsaDacChannelStandardWaveformChirp, PLAIN, OK, OK) \
    ROW(1150227, DAC_CHANNEL_STANDARD_WAVEFORM_CHIRP_TYPE, , ViInt32, RW, IHalqDsaDacChannelStandardWaveformChirp, Type, ResolveHalqDsaDacChannelStandardWaveformChirp, PLAIN, OK, OK) \
    ROW(1150228, DAC_CHANNEL_STANDARD_WAVEFORM_CHIRP_DIRECTION, , ViInt32, RW, IHalqDsaDacChannelStandardWaveformChirp, Direction, ResolveHalqDsaDacChannelStandardWaveformChirp, PLAIN, OK, OK) \
    ROW(1150229, DAC_CHANNEL_STANDARD_WAVEFORM_CHIRP_TIME, , ViReal64, RW, IHalqDsaDacChannelStandardWaveformChirp, Time, ResolveHalqDsaDacChannelStandardWaveformChirp, PLAIN, OK, OK) \
    ROW(1150242, DAC_CHANNEL_STANDARD_WAVEFORM_CHIRP_MODE, , ViInt32, RW, IHalqDsaDacChannelStandardWaveformChirp, Mode, ResolveHalqDsaDacChannelStandardWaveformChirp, PLAIN, OK, OK) \
    ROW(1150249, DAC_CHANNEL_STATUS, , ViInt32, R, IHalqDsaDacChannel, Status, ResolveHalqDsaDacChannel, PLAIN, OK, NONE) \
    ROW(1150251, DAC_CHANNEL_SAMPLING_CLOCK_FREQUENCY, , ViReal64, RW, IHalqDsaDacChannelSampling, ClockFrequency, ResolveHalqDsaDacChannelSampling, PLAIN, OK, OK) \
    ROW(1150257, DAC_CHANNEL_SHUTDOWN_RAMP_RATE, , ViInt32, RW, IHalqDsaDacChannel, ShutdownRampRate, ResolveHalqDsaDacChannel, PLAIN, OK, OK) \
    ROW(1150265, DAC_CHANNEL_SAMPLING_PRESCALER, , ViInt32, RW, IHalqDsaDacChannelSampling, Prescaler, ResolveHalqDsaDacChannelSampling, PLAIN, OK, OK) \
    ROW(1150266, DAC_CHANNEL_ARBITRARY_WRITE_SIZE, , ViInt32, RW, IHalqDsaDacChannelArbitrary, WriteSize, ResolveHalqDsaDacChannelArbitrary, PLAIN, OK, OK)
