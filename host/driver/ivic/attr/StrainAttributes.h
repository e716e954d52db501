#pragma once

// IVI-C attributes of strain and bridge settings of the analog channels, in id order.
// ROW(id, name, ivi, type, access, interface, property, reach, kind, read, write): see AttributeRows.h.

#define HALQ_IVIC_ATTR_Strain(ROW) \
    ROW(1150068, CHANNEL_STRAIN_BRIDGE_TYPE, , ViInt32, RW, IHalqDsaChannelStrain, BridgeType, ResolveHalqDsaChannelStrain, PLAIN, OK, OK) \
    ROW(1150069, CHANNEL_STRAIN_SHUNT_ENABLED, , ViBoolean, RW, IHalqDsaChannelStrain, ShuntEnabled, ResolveHalqDsaChannelStrain, PLAIN, OK, OK) \
    ROW(1150070, CHANNEL_STRAIN_SHUNT_SOURCE, , ViInt32, RW, IHalqDsaChannelStrain, ShuntSource, ResolveHalqDsaChannelStrain, PLAIN, OK, OK) \
    ROW(1150071, CHANNEL_STRAIN_HALF_BRIDGE_LEAD_WIRE_DESENSITIZATION, , ViReal64, RW, IHalqDsaChannelStrain, HalfBridgeLeadWireDesensitization, ResolveHalqDsaChannelStrain, PLAIN, OK, OK) \
    ROW(1150072, CHANNEL_STRAIN_LEAD_WIRE_RESISTANCE, , ViReal64, RW, IHalqDsaChannelStrain, LeadWireResistance, ResolveHalqDsaChannelStrain, PLAIN, OK, OK) \
    ROW(1150073, CHANNEL_STRAIN_COMPLETION_RESISTOR, , ViInt32, RW, IHalqDsaChannelStrain, CompletionResistor, ResolveHalqDsaChannelStrain, PLAIN, OK, OK) \
    ROW(1150074, CHANNEL_STRAIN_EXCITATION_LEVEL, , ViReal64, RW, IHalqDsaChannelStrain, ExcitationLevel, ResolveHalqDsaChannelStrain, PLAIN, OK, OK) \
    ROW(1150075, CHANNEL_STRAIN_DYNAMIC_EXCITATION_ENABLED, , ViBoolean, RW, IHalqDsaChannelStrain, DynamicExcitationEnabled, ResolveHalqDsaChannelStrain, PLAIN, OK, OK) \
    ROW(1150076, CHANNEL_STRAIN_POISSON_RATIO, , ViReal64, RW, IHalqDsaChannelStrain, PoissonRatio, ResolveHalqDsaChannelStrain, PLAIN, OK, OK) \
    ROW(1150077, CHANNEL_STRAIN_GAUGE_FACTOR, , ViReal64, RW, IHalqDsaChannelStrain, GaugeFactor, ResolveHalqDsaChannelStrain, PLAIN, OK, OK) \
    ROW(1150078, CHANNEL_STRAIN_UNSTRAINED_VOLTAGE, , ViReal64, RW, IHalqDsaChannelStrain, UnstrainedVoltage, ResolveHalqDsaChannelStrain, PLAIN, OK, OK) \
    ROW(1150260, CHANNEL_STRAIN_AC_CALIBRATION_AMPLITUDE, , ViReal64, RW, IHalqDsaChannelStrain, ACCalibrationAmplitude, ResolveHalqDsaChannelStrain, PLAIN, OK, OK) \
    ROW(1150261, CHANNEL_STRAIN_AC_CALIBRATION_FREQUENCY, , ViReal64, RW, IHalqDsaChannelStrain, ACCalibrationFrequency, ResolveHalqDsaChannelStrain, PLAIN, OK, OK) \
    ROW(1150262, CHANNEL_STRAIN_EXCITATION_TYPE, , ViInt32, RW, IHalqDsaChannelStrain, ExcitationType, ResolveHalqDsaChannelStrain, PLAIN, OK, OK) \
    ROW(1150263, CHANNEL_STRAIN_OHM_GAUGE_RESISTANCE, , ViReal64, RW, IHalqDsaChannelStrain, OhmGaugeResistance, ResolveHalqDsaChannelStrain, PLAIN, OK, OK) \
    ROW(1150264, CHANNEL_STRAIN_AC_CALIBRATION_ENABLED, , ViBoolean, RW, IHalqDsaChannelStrain, ACCalibrationEnabled, ResolveHalqDsaChannelStrain, PLAIN, OK, OK) \
    ROW(1150268, CHANNEL_STRAIN_SHORT_CIRCUIT_TEST_ENABLED, , ViBoolean, RW, IHalqDsaChannelStrain, ShortCircuitTestEnabled, ResolveHalqDsaChannelStrain, PLAIN, OK, OK) \
    ROW(1150269, CHANNEL_STRAIN_REMOTE_EXCITATION_SENSE_ENABLED, , ViBoolean, RW, IHalqDsaChannelStrain, RemoteExcitationSenseEnabled, ResolveHalqDsaChannelStrain, PLAIN, OK, OK) \
    ROW(1150271, CHANNEL_STRAIN_SHUNT_RESISTANCE, , ViReal64, RW, IHalqDsaChannelStrain, ShuntResistance, ResolveHalqDsaChannelStrain, PLAIN, OK, OK) \
    ROW(1150272, CHANNEL_STRAIN_COMPLETION_RESISTANCE, , ViReal64, RW, IHalqDsaChannelStrain, CompletionResistance, ResolveHalqDsaChannelStrain, PLAIN, OK, OK) \
    ROW(1150305, CHANNEL_STRAIN_EXCITATION_SLEW_RATE, , ViInt32, RW, IHalqDsaChannelStrain, ExcitationSlewRate, ResolveHalqDsaChannelStrain, PLAIN, OK, OK) \
    ROW(1150306, CHANNEL_STRAIN_EXCITATION_PIN, , ViInt32, RW, IHalqDsaChannelStrain, ExcitationPin, ResolveHalqDsaChannelStrain, PLAIN, OK, OK) \
    ROW(1150307, CHANNEL_STRAIN_THERMAL_EMF_OFFSET, , ViReal64, RW, IHalqDsaChannelStrain, ThermalEMFOffset, ResolveHalqDsaChannelStrain, PLAIN, OK, OK) \
    ROW(1150308, CHANNEL_STRAIN_THERMAL_EMF_OFFSET_MEASUREMENT_PERIOD, , ViReal64, RW, IHalqDsaChannelStrain, ThermalEMFOffsetMeasurementPeriod, ResolveHalqDsaChannelStrain, PLAIN, OK, OK) \
    ROW(1150309, CHANNEL_STRAIN_REMOTE_SHUNT_ENABLED, , ViBoolean, RW, IHalqDsaChannelStrain, RemoteShuntEnabled, ResolveHalqDsaChannelStrain, PLAIN, OK, OK)
