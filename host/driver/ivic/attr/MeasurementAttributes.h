#pragma once

// IVI-C attributes of alarms, calibration, measurement, reference oscillator and sync, in id order.
// ROW(id, name, ivi, type, access, interface, property, reach, kind, read, write): see AttributeRows.h.

#define HALQ_IVIC_ATTR_Measurement(ROW) \
    ROW(1150001, ALARM_ENABLED, , ViBoolean, RW, IHalqDsaAlarm, Enabled, ResolveHalqDsaAlarm, PLAIN, OK, OK) \
    ROW(1150002, ALARM_PERIOD, , ViReal64, RW, IHalqDsaAlarm, Period, ResolveHalqDsaAlarm, PLAIN, OK, OK) \
    ROW(1150003, ALARM_REPEAT_COUNT, , ViInt32, RW, IHalqDsaAlarm, RepeatCount, ResolveHalqDsaAlarm, PLAIN, OK, OK) \
    ROW(1150004, ALARM_TIME_FRACTION, , ViReal64, RW, IHalqDsaAlarm, TimeFraction, ResolveHalqDsaAlarm, PLAIN, OK, OK) \
    ROW(1150005, ALARM_TIME_SECONDS, , ViReal64, RW, IHalqDsaAlarm, TimeSeconds, ResolveHalqDsaAlarm, PLAIN, OK, OK) \
    ROW(1150006, CALIBRATION_FACTORY_DATE, , ViString, R, IHalqDsaCalibrationFactory, Date, QueryHalqDsaCalibrationFactory, PLAIN, OK, NONE) \
    ROW(1150007, CALIBRATION_FACTORY_ADJUSTMENTS, , ViString, R, IHalqDsaCalibrationFactory, Adjustments, QueryHalqDsaCalibrationFactory, PLAIN, OK, NONE) \
    ROW(1150008, CALIBRATION_FULL_DATE, , ViString, R, IHalqDsaCalibrationFull, Date, QueryHalqDsaCalibrationFull, PLAIN, OK, NONE) \
    ROW(1150009, CALIBRATION_FULL_ADJUSTMENTS, , ViString, RW, IHalqDsaCalibrationFull, Adjustments, QueryHalqDsaCalibrationFull, PLAIN, OK, REFUSED(0xBFFA51AD)) \
    ROW(1150012, CALIBRATION_SELF_DATE, , ViString, R, IHalqDsaCalibrationSelf, Date, QueryHalqDsaCalibrationSelf, PLAIN, OK, NONE) \
    ROW(1150013, CALIBRATION_SELF_ADJUSTMENTS, , ViString, R, IHalqDsaCalibrationSelf, Adjustments, QueryHalqDsaCalibrationSelf, PLAIN, OK, NONE) \
    ROW(1150014, CALIBRATION_SELF_LOG, , ViString, R, IHalqDsaCalibrationSelf, Log, QueryHalqDsaCalibrationSelf, PLAIN, OK, NONE) \
    ROW(1150025, MEASUREMENT_NUM_RECORDS_PER_TRIGGER, , ViInt64, RW, IHalqDsaMeasurement, NumRecordsPerTrigger, QueryHalqDsaMeasurement, PLAIN, OK, OK) \
    ROW(1150026, MEASUREMENT_STATE, , ViInt32, R, IHalqDsaMeasurement, State, QueryHalqDsaMeasurement, PLAIN, OK, NONE) \
    ROW(1150027, MEASUREMENT_NUM_ACQUIRED_RECORDS, , ViInt64, R, IHalqDsaMeasurement, NumAcquiredRecords, QueryHalqDsaMeasurement, PLAIN, OK, NONE) \
    ROW(1150028, MEASUREMENT_NUM_FIFO_RECORDS, , ViInt64, R, IHalqDsaMeasurement, NumFIFORecords, QueryHalqDsaMeasurement, PLAIN, OK, NONE) \
    ROW(1150029, MEASUREMENT_FIFO_MODE, , ViInt32, RW, IHalqDsaMeasurement, FIFOMode, QueryHalqDsaMeasurement, PLAIN, OK, OK) \
    ROW(1150031, MEASUREMENT_DATA_FORMAT, , ViInt32, RW, IHalqDsaMeasurement, DataFormat, QueryHalqDsaMeasurement, PLAIN, OK, OK) \
    ROW(1150032, DSA_REFERENCE_OSCILLATOR_EXTERNAL_FREQUENCY, , ViReal64, RW, IHalqDsaReferenceOscillator, ExternalFrequency, QueryHalqDsaReferenceOscillator, PLAIN, OK, OK) \
    ROW(1150033, DSA_REFERENCE_OSCILLATOR_OUTPUT_ENABLED, , ViBoolean, RW, IHalqDsaReferenceOscillator, OutputEnabled, QueryHalqDsaReferenceOscillator, PLAIN, OK, OK) \
    ROW(1150034, DSA_REFERENCE_OSCILLATOR_SOURCE, , ViInt32, RW, IHalqDsaReferenceOscillator, Source, QueryHalqDsaReferenceOscillator, PLAIN, OK, BECOMES(0, 1002)) \
    ROW(1150213, MEASUREMENT_SAMPLING_CLOCK_FREQUENCY, , ViReal64, RW, IHalqDsaMeasurementSampling, ClockFrequency, QueryHalqDsaMeasurementSampling, PLAIN, OK, OK) \
    ROW(1150214, MEASUREMENT_SAMPLING_OVERSAMPLE, , ViBoolean, RW, IHalqDsaMeasurementSampling, Oversample, QueryHalqDsaMeasurementSampling, PLAIN, OK, OK) \
    ROW(1150215, MEASUREMENT_SAMPLING_RECORD_SIZE, , ViInt64, RW, IHalqDsaMeasurementSampling, RecordSize, QueryHalqDsaMeasurementSampling, PLAIN, OK, OK) \
    ROW(1150216, MEASUREMENT_SAMPLING_SAMPLE_RATE, , ViReal64, RW, IHalqDsaMeasurementSampling, SampleRate, QueryHalqDsaMeasurementSampling, PLAIN, OK, OK) \
    ROW(1150217, MEASUREMENT_SAMPLING_SPAN, , ViReal64, RW, IHalqDsaMeasurementSampling, Span, QueryHalqDsaMeasurementSampling, PLAIN, OK, OK) \
    ROW(1150218, SYNC_COORDINATION_LINE, , ViString, RW, IHalqDsaSync, CoordinationLine, QueryHalqDsaSync, PLAIN, OK, OK) \
    ROW(1150219, SYNC_IS_SYNCHRONIZED, , ViBoolean, R, IHalqDsaSync, IsSynchronized, QueryHalqDsaSync, PLAIN, OK, NONE) \
    ROW(1150233, CALIBRATION_SELF_REPORT, , ViString, R, IHalqDsaCalibrationSelf, Report, QueryHalqDsaCalibrationSelf, PLAIN, OK, NONE) \
    ROW(1150234, CALIBRATION_SELF_RESULTS, , ViString, R, IHalqDsaCalibrationSelf, Results, QueryHalqDsaCalibrationSelf, PLAIN, OK, NONE) \
    ROW(1150235, CALIBRATION_FULL_LOAD_BY_DEFAULT, , ViBoolean, RW, IHalqDsaCalibrationFull, LoadByDefault, QueryHalqDsaCalibrationFull, PLAIN, OK, OK) \
    ROW(1150236, REFERENCE_OSCILLATOR_TIMESTAMP_SOURCE, , ViInt32, RW, IHalqDsaReferenceOscillator, TimestampSource, QueryHalqDsaReferenceOscillator, PLAIN, OK, BECOMES(0, 1002)) \
    ROW(1150240, MEASUREMENT_SAMPLING_PRESCALER, , ViInt32, RW, IHalqDsaMeasurementSampling, Prescaler, QueryHalqDsaMeasurementSampling, PLAIN, OK, OK) \
    ROW(1150243, CALIBRATION_FULL_SPECIAL_OPERATIONS, , ViString, RW, IHalqDsaCalibrationFull, SpecialOperations, QueryHalqDsaCalibrationFull, PLAIN, OK, REFUSED(0xBFFA51AD)) \
    ROW(1150244, CALIBRATION_SELF_IS_SAVED, , ViBoolean, R, IHalqDsaCalibrationSelf, IsSaved, QueryHalqDsaCalibrationSelf, PLAIN, OK, NONE) \
    ROW(1150245, CALIBRATION_FULL_IS_SAVED, , ViBoolean, R, IHalqDsaCalibrationFull, IsSaved, QueryHalqDsaCalibrationFull, PLAIN, OK, NONE) \
    ROW(1150246, MEASUREMENT_SAMPLING_MULTIPASS, , ViBoolean, RW, IHalqDsaMeasurementSampling, Multipass, QueryHalqDsaMeasurementSampling, PLAIN, OK, OK) \
    ROW(1150255, SYNC_LINE, , ViString, RW, IHalqDsaSync, Line, QueryHalqDsaSync, PLAIN, OK, OK) \
    ROW(1150273, INTERNAL_REFERENCES_COUNT, , ViInt32, R, IHalqDsaInternalReferences, Count, QueryHalqDsaInternalReferences, PLAIN, OK, NONE) \
    ROW(1150274, INTERNAL_REFERENCE_ENABLED, , ViBoolean, RW, IHalqDsaInternalReference, Enabled, ResolveHalqDsaInternalReference, PLAIN, OK, OK) \
    ROW(1150275, INTERNAL_REFERENCE_OUTPUT_ENABLED, , ViBoolean, RW, IHalqDsaInternalReference, OutputEnabled, ResolveHalqDsaInternalReference, PLAIN, OK, OK) \
    ROW(1150276, INTERNAL_REFERENCE_AMPLITUDE, , ViReal64, RW, IHalqDsaInternalReference, Amplitude, ResolveHalqDsaInternalReference, PLAIN, OK, OK) \
    ROW(1150277, INTERNAL_REFERENCE_FREQUENCY, , ViReal64, RW, IHalqDsaInternalReference, Frequency, ResolveHalqDsaInternalReference, PLAIN, OK, OK) \
    ROW(1150286, ALARMS_COUNT, , ViInt32, R, IHalqDsaAlarms, Count, QueryHalqDsaAlarms, PLAIN, OK, NONE) \
    ROW(1150291, MEASUREMENT_SAMPLING_DOWNSAMPLING_FACTOR, , ViInt32, RW, IHalqDsaMeasurementSampling, DownsamplingFactor, QueryHalqDsaMeasurementSampling, PLAIN, OK, OK) \
    ROW(1150292, MEASUREMENT_SAMPLING_FILTER_TYPE, , ViInt32, RW, IHalqDsaMeasurementSampling, FilterType, QueryHalqDsaMeasurementSampling, PLAIN, OK, OK) \
    ROW(1150293, MEASUREMENT_SAMPLING_GROUP_DELAY, , ViReal64, RW, IHalqDsaMeasurementSampling, GroupDelay, QueryHalqDsaMeasurementSampling, PLAIN, OK, OK) \
    ROW(1150295, SYNC_LIST_OF_SOURCES, , ViString, R, IHalqDsaSync, ListOfSources, QueryHalqDsaSync, PLAIN, OK, NONE)
