#pragma once

// The values the IviDigitizer class gives its enumerated attributes and its read timeouts, by the
// class header's names, read by the header writer (HALQDSA_VAL_<name>). A name the driver's own
// enumerations already give the same value (EnumValues.h) is written once.
//
//   V(enumeration, name, value)

// clang-format off
#define HALQ_IVIC_CLASS_VALUES(V) \
    V(IviDigitizerAcquisitionStatusResult, ACQUISITION_STATUS_RESULT_TRUE, 1) \
    V(IviDigitizerAcquisitionStatusResult, ACQUISITION_STATUS_RESULT_FALSE, 2) \
    V(IviDigitizerAcquisitionStatusResult, ACQUISITION_STATUS_RESULT_UNKNOWN, 3) \
    V(IviDigitizerTriggerCoupling, TRIGGER_COUPLING_AC, 0) \
    V(IviDigitizerTriggerCoupling, TRIGGER_COUPLING_DC, 1) \
    V(IviDigitizerTriggerCoupling, TRIGGER_COUPLING_HF_REJECT, 2) \
    V(IviDigitizerTriggerCoupling, TRIGGER_COUPLING_LF_REJECT, 3) \
    V(IviDigitizerTriggerCoupling, TRIGGER_COUPLING_NOISE_REJECT, 4) \
    V(IviDigitizerTriggerSlope, TRIGGER_SLOPE_NEGATIVE, 0) \
    V(IviDigitizerTriggerSlope, TRIGGER_SLOPE_POSITIVE, 1) \
    V(IviDigitizerTriggerType, EDGE_TRIGGER, 1) \
    V(IviDigitizerArmType, EDGE_ARM, 1) \
    V(IviDigitizerVerticalCoupling, VERTICAL_COUPLING_AC, 0) \
    V(IviDigitizerVerticalCoupling, VERTICAL_COUPLING_DC, 1) \
    V(IviDigitizerVerticalCoupling, VERTICAL_COUPLING_GND, 2) \
    V(IviDigitizerTemperatureUnits, CELSIUS, 0) \
    V(IviDigitizerTemperatureUnits, FAHRENHEIT, 1) \
    V(IviDigitizerTemperatureUnits, KELVIN, 2) \
    V(IviDigitizerReferenceOscillatorSource, REFERENCE_OSCILLATOR_SOURCE_INTERNAL, 0) \
    V(IviDigitizerReferenceOscillatorSource, REFERENCE_OSCILLATOR_SOURCE_EXTERNAL, 1) \
    V(IviDigitizerSampleClockSource, SAMPLE_CLOCK_SOURCE_INTERNAL, 0) \
    V(IviDigitizerSampleClockSource, SAMPLE_CLOCK_SOURCE_EXTERNAL, 1) \
    V(IviDigitizerSampleMode, SAMPLE_MODE_REAL_TIME, 0) \
    V(IviDigitizerArmSourceOperator, ARM_SOURCE_OPERATOR_AND, 0) \
    V(IviDigitizerArmSourceOperator, ARM_SOURCE_OPERATOR_OR, 1) \
    V(IviDigitizerArmSourceOperator, ARM_SOURCE_OPERATOR_NONE, 2) \
    V(IviDigitizerTriggerSourceOperator, TRIGGER_SOURCE_OPERATOR_AND, 0) \
    V(IviDigitizerTriggerSourceOperator, TRIGGER_SOURCE_OPERATOR_OR, 1) \
    V(IviDigitizerTriggerSourceOperator, TRIGGER_SOURCE_OPERATOR_NONE, 2) \
    V(IviDigitizerMaxTime, TIMEOUT_IMMEDIATE, 0) \
    V(IviDigitizerMaxTime, TIMEOUT_INFINITE, -1)
// clang-format on
