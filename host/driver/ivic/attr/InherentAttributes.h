#pragma once

// The IVI inherent attributes: driver operation and identity, channel count, in id order.
// ROW(id, name, ivi, type, access, interface, property, reach, kind, read, write): see AttributeRows.h.

#define HALQ_IVIC_ATTR_Inherent(ROW) \
    ROW(1050002, DRIVER_OPERATION_RANGE_CHECK, RANGE_CHECK, ViBoolean, RW, IIviDriverOperation, RangeCheck, QueryIviDriverOperation, A, OK, OK) \
    ROW(1050003, DRIVER_OPERATION_QUERY_INSTRUMENT_STATUS, QUERY_INSTRUMENT_STATUS, ViBoolean, RW, IIviDriverOperation, QueryInstrumentStatus, QueryIviDriverOperation, B, OK, OK) \
    ROW(1050004, DRIVER_OPERATION_CACHE, CACHE, ViBoolean, RW, IIviDriverOperation, Cache, QueryIviDriverOperation, A, OK, OK) \
    ROW(1050005, DRIVER_OPERATION_SIMULATE, SIMULATE, ViBoolean, RW, IIviDriverOperation, Simulate, QueryIviDriverOperation, A, OK, OK) \
    ROW(1050006, DRIVER_OPERATION_RECORD_COERCIONS, RECORD_COERCIONS, ViBoolean, RW, IIviDriverOperation, RecordCoercions, QueryIviDriverOperation, A, OK, OK) \
    ROW(1050007, DRIVER_OPERATION_DRIVER_SETUP, DRIVER_SETUP, ViString, R, IIviDriverOperation, DriverSetup, QueryIviDriverOperation, C, OK, NONE) \
    ROW(1050021, DRIVER_OPERATION_INTERCHANGE_CHECK, INTERCHANGE_CHECK, ViBoolean, RW, IIviDriverOperation, InterchangeCheck, QueryIviDriverOperation, A, OK, OK) \
    ROW(1050203, DIGITIZER_CHANNELS_COUNT, CHANNEL_COUNT, ViInt32, R, IIviDigitizerChannels, Count, QueryIviDigitizerChannels, PLAIN, OK, NONE) \
    ROW(1050302, DRIVER_PREFIX, SPECIFIC_DRIVER_PREFIX, ViString, R, none, DriverPrefix, GetDriverPrefix, E, OK, NONE) \
    ROW(1050304, DRIVER_OPERATION_IO_RESOURCE_DESCRIPTOR, IO_RESOURCE_DESCRIPTOR, ViString, R, IIviDriverOperation, IoResourceDescriptor, QueryIviDriverOperation, C, OK, NONE) \
    ROW(1050305, DRIVER_OPERATION_LOGICAL_NAME, LOGICAL_NAME, ViString, R, IIviDriverOperation, LogicalName, QueryIviDriverOperation, C, OK, NONE) \
    ROW(1050327, DRIVER_IDENTITY_SUPPORTED_INSTRUMENT_MODELS, SUPPORTED_INSTRUMENT_MODELS, ViString, R, IIviDriverIdentity, SupportedInstrumentModels, DriverIdentity, D, OK, NONE) \
    ROW(1050401, DRIVER_IDENTITY_GROUP_CAPABILITIES, GROUP_CAPABILITIES, ViString, R, IIviDriverIdentity, GroupCapabilities, DriverIdentity, D, OK, NONE) \
    ROW(1050510, DRIVER_IDENTITY_INSTRUMENT_FIRMWARE_REVISION, INSTRUMENT_FIRMWARE_REVISION, ViString, R, IIviDriverIdentity, InstrumentFirmwareRevision, QueryIviDriverIdentity, C, OK, NONE) \
    ROW(1050511, DRIVER_IDENTITY_INSTRUMENT_MANUFACTURER, INSTRUMENT_MANUFACTURER, ViString, R, IIviDriverIdentity, InstrumentManufacturer, QueryIviDriverIdentity, C, OK, NONE) \
    ROW(1050512, DRIVER_IDENTITY_INSTRUMENT_MODEL, INSTRUMENT_MODEL, ViString, R, IIviDriverIdentity, InstrumentModel, QueryIviDriverIdentity, C, OK, NONE) \
    ROW(1050513, DRIVER_IDENTITY_VENDOR, SPECIFIC_DRIVER_VENDOR, ViString, R, IIviDriverIdentity, Vendor, DriverIdentity, D, OK, NONE) \
    ROW(1050514, DRIVER_IDENTITY_DESCRIPTION, SPECIFIC_DRIVER_DESCRIPTION, ViString, R, IIviDriverIdentity, Description, DriverIdentity, D, OK, NONE) \
    ROW(1050515, DRIVER_IDENTITY_SPECIFICATION_MAJOR_VERSION, SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION, ViInt32, R, IIviDriverIdentity, SpecificationMajorVersion, DriverIdentity, D, OK, NONE) \
    ROW(1050516, DRIVER_IDENTITY_SPECIFICATION_MINOR_VERSION, SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION, ViInt32, R, IIviDriverIdentity, SpecificationMinorVersion, DriverIdentity, D, OK, NONE) \
    ROW(1050551, DRIVER_IDENTITY_REVISION, SPECIFIC_DRIVER_REVISION, ViString, R, IIviDriverIdentity, Revision, DriverIdentity, D, OK, NONE)
