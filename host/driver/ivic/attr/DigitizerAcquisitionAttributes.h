#pragma once

// IVI-C attributes of IviDigitizer acquisition, channels, clocks and temperature, in id order.
// ROW(id, name, ivi, type, access, interface, property, reach, kind, read, write): see AttributeRows.h.

#define HALQ_IVIC_ATTR_DigitizerAcquisition(ROW) \
    ROW(1250002, DIGITIZER_CHANNEL_ENABLED, CHANNEL_ENABLED, ViBoolean, RW, IIviDigitizerChannel, Enabled, ResolveIviDigitizerChannel, PLAIN, SAME(1150048), SAME(1150048)) \
    ROW(1250003, DIGITIZER_CHANNEL_INPUT_CONNECTOR_SELECTION, INPUT_CONNECTOR_SELECTION, ViInt32, RW, IIviDigitizerChannel, InputConnectorSelection, ResolveIviDigitizerChannel, PLAIN, NOTSUP, ACCEPT(1)) \
    ROW(1250004, DIGITIZER_CHANNEL_INPUT_IMPEDANCE, INPUT_IMPEDANCE, ViReal64, RW, IIviDigitizerChannel, InputImpedance, ResolveIviDigitizerChannel, PLAIN, SAME(1150051), SAME(1150051)) \
    ROW(1250005, DIGITIZER_ACQUISITION_STATUS_IS_IDLE, IS_IDLE, ViInt32, R, IIviDigitizerAcquisitionStatus, IsIdle, QueryIviDigitizerAcquisitionStatus, PLAIN, OK, NONE) \
    ROW(1250006, DIGITIZER_ACQUISITION_STATUS_IS_MEASURING, IS_MEASURING, ViInt32, R, IIviDigitizerAcquisitionStatus, IsMeasuring, QueryIviDigitizerAcquisitionStatus, PLAIN, OK, NONE) \
    ROW(1250007, DIGITIZER_ACQUISITION_STATUS_IS_WAITING_FOR_ARM, IS_WAITING_FOR_ARM, ViInt32, R, IIviDigitizerAcquisitionStatus, IsWaitingForArm, QueryIviDigitizerAcquisitionStatus, PLAIN, OK, NONE) \
    ROW(1250008, DIGITIZER_ACQUISITION_STATUS_IS_WAITING_FOR_TRIGGER, IS_WAITING_FOR_TRIGGER, ViInt32, R, IIviDigitizerAcquisitionStatus, IsWaitingForTrigger, QueryIviDigitizerAcquisitionStatus, PLAIN, OK, NONE) \
    ROW(1250009, DIGITIZER_ACQUISITION_MAX_FIRST_VALID_POINT_VALUE, MAX_FIRST_VALID_POINT_VAL, ViInt64, RW, IIviDigitizerAcquisition, MaxFirstValidPointValue, QueryIviDigitizerAcquisition, PLAIN, NOTIMPL, NOTIMPL) \
    ROW(1250010, DIGITIZER_ACQUISITION_MAX_SAMPLES_PER_CHANNEL, MAX_SAMPLES_PER_CHANNEL, ViInt64, R, IIviDigitizerAcquisition, MaxSamplesPerChannel, QueryIviDigitizerAcquisition, PLAIN, CONST(2147483647), NONE) \
    ROW(1250011, DIGITIZER_ACQUISITION_MIN_RECORD_SIZE, MIN_RECORD_SIZE, ViInt64, R, IIviDigitizerAcquisition, MinRecordSize, QueryIviDigitizerAcquisition, PLAIN, CONST(1), NONE) \
    ROW(1250012, DIGITIZER_ACQUISITION_NUM_ACQUIRED_RECORDS, NUM_ACQUIRED_RECORDS, ViInt64, R, IIviDigitizerAcquisition, NumAcquiredRecords, QueryIviDigitizerAcquisition, PLAIN, SAME(1150027), NONE) \
    ROW(1250013, DIGITIZER_ACQUISITION_NUM_RECORDS_TO_ACQUIRE, NUM_RECORDS_TO_ACQUIRE, ViInt64, RW, IIviDigitizerAcquisition, NumRecordsToAcquire, QueryIviDigitizerAcquisition, PLAIN, SAME(1150025), SAME(1150025)) \
    ROW(1250014, DIGITIZER_ACQUISITION_RECORD_SIZE, RECORD_SIZE, ViInt64, RW, IIviDigitizerAcquisition, RecordSize, QueryIviDigitizerAcquisition, PLAIN, SAME(1150215), SAME(1150215)) \
    ROW(1250015, DIGITIZER_ACQUISITION_SAMPLE_RATE, SAMPLE_RATE, ViReal64, RW, IIviDigitizerAcquisition, SampleRate, QueryIviDigitizerAcquisition, PLAIN, SAME(1150216), SAME(1150216)) \
    ROW(1250024, DIGITIZER_CHANNEL_COUPLING, VERTICAL_COUPLING, ViInt32, RW, IIviDigitizerChannel, Coupling, ResolveIviDigitizerChannel, PLAIN, SAME(1150047), SAME(1150047)) \
    ROW(1250025, DIGITIZER_CHANNEL_OFFSET, VERTICAL_OFFSET, ViReal64, RW, IIviDigitizerChannel, Offset, ResolveIviDigitizerChannel, PLAIN, SAME(1150054), SAME(1150054)) \
    ROW(1250026, DIGITIZER_CHANNEL_RANGE, VERTICAL_RANGE, ViReal64, RW, IIviDigitizerChannel, Range, ResolveIviDigitizerChannel, PLAIN, SAME(1150056), SAME(1150056)) \
    ROW(1250100, DIGITIZER_TEMPERATURE_BOARD_TEMPERATURE, BOARD_TEMPERATURE, ViReal64, R, IIviDigitizerTemperature, BoardTemperature, QueryIviDigitizerTemperature, PLAIN, NOTSUP, NONE) \
    ROW(1250101, DIGITIZER_TEMPERATURE_UNITS, TEMPERATURE_UNITS, ViInt32, RW, IIviDigitizerTemperature, Units, QueryIviDigitizerTemperature, PLAIN, NOTSUP, NOTSUP) \
    ROW(1250200, DIGITIZER_CHANNEL_FILTER_BYPASS, INPUT_FILTER_BYPASS, ViBoolean, RW, IIviDigitizerChannelFilter, Bypass, ResolveIviDigitizerChannelFilter, PLAIN, SAME(1150059), SAME(1150059)) \
    ROW(1250201, DIGITIZER_CHANNEL_FILTER_MAX_FREQUENCY, INPUT_FILTER_MAX_FREQUENCY, ViReal64, RW, IIviDigitizerChannelFilter, MaxFrequency, ResolveIviDigitizerChannelFilter, PLAIN, SAME(1150060), SAME(1150060)) \
    ROW(1250202, DIGITIZER_CHANNEL_FILTER_MIN_FREQUENCY, INPUT_FILTER_MIN_FREQUENCY, ViReal64, RW, IIviDigitizerChannelFilter, MinFrequency, ResolveIviDigitizerChannelFilter, PLAIN, SAME(1150061), SAME(1150061)) \
    ROW(1250300, DIGITIZER_CHANNEL_TEMPERATURE, CHANNEL_TEMPERATURE, ViReal64, R, IIviDigitizerChannel, Temperature, ResolveIviDigitizerChannel, PLAIN, NOTSUP, NONE) \
    ROW(1250400, DIGITIZER_CHANNEL_TIME_INTERLEAVED_CHANNEL_LIST, TIME_INTERLEAVED_CHANNEL_LIST, ViString, RW, IIviDigitizerChannel, TimeInterleavedChannelList, ResolveIviDigitizerChannel, PLAIN, NOTSUP, NOTSUP) \
    ROW(1250401, DIGITIZER_ACQUISITION_TIME_INTERLEAVED_CHANNEL_LIST_AUTO, TIME_INTERLEAVED_CHANNEL_LIST_AUTO, ViBoolean, RW, IIviDigitizerAcquisition, TimeInterleavedChannelListAuto, QueryIviDigitizerAcquisition, PLAIN, NOTSUP, NOTSUP) \
    ROW(1250500, DIGITIZER_CHANNEL_DATA_INTERLEAVED_CHANNEL_LIST, DATA_INTERLEAVED_CHANNEL_LIST, ViString, RW, IIviDigitizerChannel, DataInterleavedChannelList, ResolveIviDigitizerChannel, PLAIN, NOTSUP, NOTSUP) \
    ROW(1250600, DIGITIZER_REFERENCE_OSCILLATOR_EXTERNAL_FREQUENCY, REFERENCE_OSCILLATOR_EXTERNAL_FREQUENCY, ViReal64, RW, IIviDigitizerReferenceOscillator, ExternalFrequency, QueryIviDigitizerReferenceOscillator, PLAIN, SAME(1150032), SAME(1150032)) \
    ROW(1250601, DIGITIZER_REFERENCE_OSCILLATOR_OUTPUT_ENABLED, REFERENCE_OSCILLATOR_OUTPUT_ENABLED, ViBoolean, RW, IIviDigitizerReferenceOscillator, OutputEnabled, QueryIviDigitizerReferenceOscillator, PLAIN, SAME(1150033), SAME(1150033)) \
    ROW(1250602, DIGITIZER_REFERENCE_OSCILLATOR_SOURCE, REFERENCE_OSCILLATOR_SOURCE, ViInt32, RW, IIviDigitizerReferenceOscillator, Source, QueryIviDigitizerReferenceOscillator, PLAIN, SAME(1150034), SAME(1150034)) \
    ROW(1250700, DIGITIZER_SAMPLE_CLOCK_EXTERNAL_DIVIDER, SAMPLE_CLOCK_EXTERNAL_DIVIDER, ViReal64, RW, IIviDigitizerSampleClock, ExternalDivider, QueryIviDigitizerSampleClock, PLAIN, NOTIMPL, NOTIMPL) \
    ROW(1250701, DIGITIZER_SAMPLE_CLOCK_EXTERNAL_FREQUENCY, SAMPLE_CLOCK_EXTERNAL_FREQUENCY, ViReal64, RW, IIviDigitizerSampleClock, ExternalFrequency, QueryIviDigitizerSampleClock, PLAIN, NOTIMPL, NOTIMPL) \
    ROW(1250702, DIGITIZER_SAMPLE_CLOCK_OUTPUT_ENABLED, SAMPLE_CLOCK_OUTPUT_ENABLED, ViBoolean, RW, IIviDigitizerSampleClock, OutputEnabled, QueryIviDigitizerSampleClock, PLAIN, NOTIMPL, NOTIMPL) \
    ROW(1250703, DIGITIZER_SAMPLE_CLOCK_SOURCE, SAMPLE_CLOCK_SOURCE, ViInt32, RW, IIviDigitizerSampleClock, Source, QueryIviDigitizerSampleClock, PLAIN, NOTIMPL, NOTIMPL) \
    ROW(1250800, DIGITIZER_ACQUISITION_SAMPLE_MODE, SAMPLE_MODE, ViInt32, RW, IIviDigitizerAcquisition, SampleMode, QueryIviDigitizerAcquisition, PLAIN, NOTSUP, NOTSUP) \
    ROW(1250900, DIGITIZER_CHANNEL_DOWNCONVERSION_ENABLED, DOWNCONVERSION_ENABLED, ViBoolean, RW, IIviDigitizerChannelDownconversion, Enabled, ResolveIviDigitizerChannelDownconversion, PLAIN, NOTIMPL, NOTIMPL) \
    ROW(1250901, DIGITIZER_CHANNEL_DOWNCONVERSION_CENTER_FREQUENCY, DOWNCONVERSION_CENTER_FREQUENCY, ViReal64, RW, IIviDigitizerChannelDownconversion, CenterFrequency, ResolveIviDigitizerChannelDownconversion, PLAIN, NOTIMPL, NOTIMPL) \
    ROW(1250902, DIGITIZER_CHANNEL_DOWNCONVERSION_IQ_INTERLEAVED, DOWNCONVERSION_IQ_INTERLEAVED, ViBoolean, RW, IIviDigitizerChannelDownconversion, IQInterleaved, ResolveIviDigitizerChannelDownconversion, PLAIN, NOTIMPL, NOTIMPL)
