#pragma once

// The statuses of the C interface as data, one row per status, sorted by status (signed):
//
//   S(status, kind, name, text)
//
// kind  ERROR or WARN: the header's HALQDSA_<kind>_<name> (SUCCESS for 0, which has no name there)
// name  the IVI name where IVI defines the status (the inherent and class statuses), else the
//       driver's own name of the code behind it
// text  the status-to-text table's text; empty for a status the table holds no text for (a client
//       may meet it from an IVI class program, the driver raises it nowhere)
//
// StatusCodes.cpp makes the text table of the rows with a text, the header writer the constants.

// clang-format off
#define HALQ_IVIC_STATUSES(S) \
    S(0xBFFA0000, ERROR, CANNOT_RECOVER, "Failure cannot recover.") \
    S(0xBFFA0001, ERROR, INSTRUMENT_STATUS, "Instrument error detected.  Use ErrorQuery() to determine the error(s).") \
    S(0xBFFA0002, ERROR, CANNOT_OPEN_FILE, "Cannot open file.") \
    S(0xBFFA0003, ERROR, READING_FILE, "Error reading file.") \
    S(0xBFFA0004, ERROR, WRITING_FILE, "Error writing file.") \
    S(0xBFFA000B, ERROR, INVALID_PATHNAME, "The pathname is invalid.") \
    S(0xBFFA000C, ERROR, INVALID_ATTRIBUTE, "Attribute ID not recognized.") \
    S(0xBFFA000D, ERROR, IVI_ATTR_NOT_WRITABLE, "Attribute is read-only.") \
    S(0xBFFA000E, ERROR, IVI_ATTR_NOT_READABLE, "Attribute is write-only.") \
    S(0xBFFA0010, ERROR, INVALID_VALUE, "Invalid value (%1) for method %2, parameter %3.") \
    S(0xBFFA0011, ERROR, FUNCTION_NOT_SUPPORTED, "Does not support this class-compliant feature: method %1") \
    S(0xBFFA0012, ERROR, ATTRIBUTE_NOT_SUPPORTED, "Does not support this class-compliant feature: property %1.") \
    S(0xBFFA0013, ERROR, VALUE_NOT_SUPPORTED, "Does not support this class-compliant feature:  (enumeration) value %1 passed as the value for parameter %2 in method %3.") \
    S(0xBFFA0015, ERROR, TYPES_DO_NOT_MATCH, "Wrong attribute accessor invoked for attribute type.") \
    S(0xBFFA001D, ERROR, NOT_INITIALIZED, "A connection to the instrument has not been established.") \
    S(0xBFFA0020, ERROR, UNKNOWN_CHANNEL_NAME, "Unknown channel name.") \
    S(0xBFFA0023, ERROR, TOO_MANY_OPEN_FILES, "Too many files are open.") \
    S(0xBFFA0044, ERROR, CHANNEL_NAME_REQUIRED, "A channel name is required.") \
    S(0xBFFA0045, ERROR, CHANNEL_NAME_NOT_ALLOWED, "") \
    S(0xBFFA0049, ERROR, MISSING_OPTION_NAME, "The option string is missing an option name.") \
    S(0xBFFA004A, ERROR, MISSING_OPTION_VALUE, "The option string is missing an option value.") \
    S(0xBFFA004B, ERROR, BAD_OPTION_NAME, "The %1 name in the option string is unknown.") \
    S(0xBFFA004C, ERROR, BAD_OPTION_VALUE, "The %1 value in the option string is unknown.") \
    S(0xBFFA0056, ERROR, OUT_OF_MEMORY, "Could not allocate necessary memory.") \
    S(0xBFFA0057, ERROR, OPERATION_PENDING, "Operation in progress.") \
    S(0xBFFA0058, ERROR, NULL_POINTER, "Null pointer passed for method %1, parameter %2.") \
    S(0xBFFA0059, ERROR, UNEXPECTED_RESPONSE, "Unexpected response from instrument.") \
    S(0xBFFA005B, ERROR, FILE_NOT_FOUND, "File not found.") \
    S(0xBFFA005C, ERROR, INVALID_FILE_FORMAT, "Invalid file format.") \
    S(0xBFFA005D, ERROR, STATUS_NOT_AVAILABLE, "The instrument status is not available.") \
    S(0xBFFA005E, ERROR, ID_QUERY_FAILED, "Instrument ID query failed.") \
    S(0xBFFA005F, ERROR, RESET_FAILED, "Instrument reset failed.") \
    S(0xBFFA0060, ERROR, RESOURCE_UNKNOWN, "Unknown resource.") \
    S(0xBFFA0061, ERROR, ALREADY_INITIALIZED, "The driver is already initialized.") \
    S(0xBFFA0062, ERROR, CANNOT_CHANGE_SIMULATION_STATE, "The simulation state cannot be changed.") \
    S(0xBFFA0063, ERROR, INVALID_NUMBER_OF_LEVELS_IN_SELECTOR, "The number of levels in the selector is not valid for the %1 repeated capability.") \
    S(0xBFFA0064, ERROR, INVALID_RANGE_IN_SELECTOR, "The range %1 is not valid for the repeated capability %2.") \
    S(0xBFFA0065, ERROR, UNKNOWN_NAME_IN_SELECTOR, "Unknown name in selector.") \
    S(0xBFFA0066, ERROR, BADLY_FORMED_SELECTOR, "The repeated capability selector is badly-formed.") \
    S(0xBFFA0067, ERROR, UNKNOWN_PHYSICAL_IDENTIFIER, "Unknown physical repeated capability selector.") \
    S(0xBFFA1001, ERROR, TRIGGER_SOURCE_NOT_SOFTWARE, "Trigger source is not set to software trigger.") \
    S(0xBFFA1190, ERROR, INVALID_SESSION_HANDLE, "Invalid session handle.") \
    S(0xBFFA2001, ERROR, CHANNEL_NOT_ENABLED, "Channel %1 is not enabled.") \
    S(0xBFFA2002, ERROR, MAX_TIME_EXCEEDED, "Maximum time exceeded before the operation completed.") \
    S(0xBFFA2003, ERROR, TRIGGER_NOT_SOFTWARE, "Trigger source is not set to software trigger.") \
    S(0xBFFA2004, ERROR, INCOMPATIBLE_FETCH, "Records to acquire is greater than 1. Multi-record acquisition fetch must be used.") \
    S(0xBFFA2005, ERROR, EVENT_SOURCE_NOT_SPECIFIED, "The event source has not been specified.") \
    S(0xBFFA2006, ERROR, INVALID_EVENT_SOURCE, "The specified event source is not valid.") \
    S(0xBFFA2007, ERROR, ALARM_ALREADY_EXISTS, "The alarm is already a member of the collection.") \
    S(0xBFFA2008, ERROR, ALARM_NOT_DEFINED, "The specified alarm has not been defined.") \
    S(0xBFFA2009, ERROR, WIRED_OR_BIAS_CANNOT_BE_DRIVEN, "The event source cannot operate in driven mode while serving as the wired-OR bias.") \
    S(0xBFFA2010, ERROR, RESERVED_REPEATED_CAPABILITY, "The reserved repeated capability cannot be removed from the collection.") \
    S(0xBFFA4013, ERROR, MODEL_NOT_SUPPORTED, "Instrument model does not support this feature.") \
    S(0xBFFA401B, ERROR, DATA_READER_DISABLED, "Operation not allowed when DataReaderEnabled is set to False: %s") \
    S(0xBFFA401C, ERROR, STORAGE_DEVICE_ENABLED, "Operation not allowed while a storage device is enabled: %s") \
    S(0xBFFA40FD, ERROR, IO, "I/O error.") \
    S(0xBFFA40FE, ERROR, IO_TIMEOUT, "I/O timeout error.") \
    S(0xBFFA4101, ERROR, CANNOT_OVERSAMPLE_AT_CURRENT_SAMPLE_RATE, "This span is not available when oversampling is enabled.") \
    S(0xBFFA4102, ERROR, SOURCE_CONFLICT, "The Immediate source cannot be included when performing logical-OR or logical-AND operations with other sources.") \
    S(0xBFFA4103, ERROR, CALLBACK_ALREADY_REGISTERED, "This callback has already been registered. A callback may only be registered once.") \
    S(0xBFFA4104, ERROR, ALARM_ALREADY_ENABLED, "This operation cannot be performed while the alarm is enabled") \
    S(0xBFFA4105, ERROR, CANNOT_SYNC_UNLESS_IDLE, "Measurement State must be Idle to synchronize") \
    S(0xBFFA4106, ERROR, NOT_SYNCHRONIZED, "This operation cannot be performed while unsynchronized") \
    S(0xBFFA4201, ERROR, NO_WFMS_AVAILABLE, "No waveforms available.") \
    S(0xBFFA4202, ERROR, WFM_IN_USE, "Waveform in use.") \
    S(0xBFFA4203, ERROR, NO_SEQS_AVAILABLE, "No sequences available.") \
    S(0xBFFA4204, ERROR, SEQ_IN_USE, "Sequence in use.") \
    S(0xBFFA4205, ERROR, INVALID_WFM_CHANNEL, "Invalid Waveform Channel. Waveform was created on channel %s and is being configured on channel %s.") \
    S(0xBFFA4206, ERROR, WFM_FAILED, "Failed to program arbitrary waveform: %s") \
    S(0xBFFA4207, ERROR, CANNOT_ENABLE_DURING_SHUTDOWN, "Cannot enable while in shutdown.") \
    S(0xBFFA4301, ERROR, ROUTE_CONFLICT, "A conflicting route already exists") \
    S(0xBFFA4302, ERROR, TRIGGER_LINE_RESERVED, "Trigger line already reserved") \
    S(0xBFFA4303, ERROR, TRIGGER_LINE_NOT_RESERVED, "Trigger line is not reserved") \
    S(0xBFFA4304, ERROR, INVALID_ROUTE, "The route from %s, %s to %s, %s is not a valid route.") \
    S(0xBFFA4401, ERROR, CHANNELS_ON_DIFFERENT_MODULES, "The specified channels are from different plug-in modules.") \
    S(0xBFFA4402, ERROR, DISCONTINUOUS_PATH, "The specified setPath string is discontinuous.") \
    S(0xBFFA4403, ERROR, UNKNOWN_SLOT, "Unknown slot number.") \
    S(0xBFFA4404, ERROR, SCANLIST_INTERNAL, "Internal error occurred while processing scanlist.") \
    S(0xBFFA4405, ERROR, NOT_A_SOURCE_CHANNEL, "The specified channel is not a source.") \
    S(0xBFFA4406, ERROR, UNKNOWN_CHANNEL_ONE, "Unknown channel specified for channel one.") \
    S(0xBFFA4407, ERROR, UNKNOWN_CHANNEL_TWO, "Unknown channel specified for channel two.") \
    S(0xBFFA4408, ERROR, RELAY_IN_USE, "Relay(s) currently in use.") \
    S(0xBFFA4409, ERROR, DISCONNECT_FROM_ITSELF, "Cannot disconnect a channel or relay from itself") \
    S(0xBFFA440A, ERROR, INVALID_COIL_VALUE, "Invalid coil value.") \
    S(0xBFFA440C, ERROR, UNKNOWN_EXCLUDE_LIST, "Unknown exclude list.") \
    S(0xBFFA440D, ERROR, DUPLICATE_EXCLUDE_LIST, "Duplicate exclude list name. Another exclude list entry is identified by the specified name.") \
    S(0xBFFA440E, ERROR, EXCLUDE_LIST_VIOLATED, "Exclude list violated.") \
    S(0xBFFA4410, ERROR, DATA_STRUCTURE_CORRUPTION, "Internal driver data structure corruption.") \
    S(0xBFFA4411, ERROR, RESOURCE_CONFLICT, "Resource conflict exists.") \
    S(0xBFFA4412, ERROR, INVALID_SWITCH_PATH, "Invalid switch path.") \
    S(0xBFFA4413, ERROR, INVALID_BOOLEAN_VALUE, "Invalid boolean value.") \
    S(0xBFFA4414, ERROR, COMMUNICATION, "Communication error.") \
    S(0xBFFA4415, ERROR, PARSING_SWITCH_PATH, "Error occurred while parsing the switch path string.") \
    S(0xBFFA4416, ERROR, WIRE_MODE_MISMATCH, "Channel wire modes do not match.") \
    S(0xBFFA4417, ERROR, UNKNOWN_RELAY, "Unknown relay name.") \
    S(0xBFFA4418, ERROR, SOURCE_CHANNELS_VIOLATED, "Source channels list violated.") \
    S(0xBFFA4419, ERROR, CANNOT_TOGGLE_RELAY, "Cannot toggle relay.") \
    S(0xBFFA441A, ERROR, DRIVE_STATE_MISMATCH, "FPGA commanded drive state does not match with confidence readback.") \
    S(0xBFFA441B, ERROR, UNKNOWN_BIT_PATTERN, "Unknown bit pattern set.") \
    S(0xBFFA441C, ERROR, CANNOT_QUERY_RELAY_STATE, "Cannot query relay state.") \
    S(0xBFFA441D, ERROR, CANNOT_QUERY_ODOMETER, "Cannot query odometer of a relay that is controlled by multiple coils.") \
    S(0xBFFA441E, ERROR, SCANLIST_NEEDS_MBB, "Cannot execute scanlist because a relay in the scanlist cannot perform MBB.") \
    S(0xBFFA4420, ERROR, INTERFACE_NOT_AVAILABLE, "Interface not available in this mode.") \
    S(0xBFFA4421, ERROR, NULL_POINTER_DETECTED, "Internal driver null pointer detected.") \
    S(0xBFFA4422, ERROR, DEVICE_CONFIG_MALFORMED, "Device configuration file malformed. %s") \
    S(0xBFFA4423, ERROR, DEVICE_CONFIG_NOT_AVAILABLE, "Device configuration file not available.") \
    S(0xBFFA4424, ERROR, SIMULATION_SLOTS_MISSING, "Must specify slot number(s) when simulating.") \
    S(0xBFFA4425, ERROR, SIMULATION_VARIABLE_NOT_FOUND, "Simulation environment variable not found.") \
    S(0xBFFA4426, ERROR, SIMULATION_MODULE_UNKNOWN, "Unknown module type. Must specify module name when simulating.") \
    S(0xBFFA4451, ERROR, SELF_TEST_FAULTY_RELAYS, "Self Test has detected faulty relays.") \
    S(0xBFFA4452, ERROR, SELF_TEST_UNKNOWN_ERRORS, "Self Test cannot be performed due to unknown errors.") \
    S(0xBFFA5192, ERROR, ALREADY_STREAMING, "Streaming is already enabled. To change streaming parameters, disable streaming and then re-enable.") \
    S(0xBFFA5193, ERROR, ASYNC_ERROR, "One or more errors have occurred in a separate driver thread. Check your error queue for details.") \
    S(0xBFFA5195, ERROR, CANNOT_ENABLE_ANALOG_AND_DIGITAL_TRIGGERS_TOGETHER, "Analog channel trigger sources cannot be enabled at the same time as other trigger source types.") \
    S(0xBFFA5196, ERROR, CANNOT_ENABLE_TEDS_WITH_ACTIVE_INPUTS, "TEDS cannot be enabled while the channel's input is being actively driven") \
    S(0xBFFA5197, ERROR, CANNOT_MEASURE_WITH_TEDS_ENABLED, "Measurements may not be initiated while TEDS is enabled on any channels") \
    S(0xBFFA519A, ERROR, CONFIGURATION_BEYOND_INSTRUMENT_CAPABILITIES, "The current device configuration is beyond the capabilities of the instrument: %s") \
    S(0xBFFA519B, ERROR, CONFIGURATION_CONFLICT, "The value of %s (%s) conflicts with the value of %s (%s).") \
    S(0xBFFA519C, ERROR, ERROR_QUEUE_EMPTY, "No items in error queue.") \
    S(0xBFFA519D, ERROR, FIFO_OVERFLOW, "The fifo experienced an overflow condition and acquisition has been halted.") \
    S(0xBFFA519E, ERROR, FLASH, "Error while accessing nonvolatile storage.") \
    S(0xBFFA519F, ERROR, INCONSISTENT_FILE_STATE, "Inconsistent file state.") \
    S(0xBFFA51A0, ERROR, INTERNAL, "An internal error has occurred: %s.") \
    S(0xBFFA51A1, ERROR, INVALID_CALIBRATION, "The currently loaded calibration is invalid: %s.") \
    S(0xBFFA51A2, ERROR, INVALID_VRT_DATA, "The device returned an invalid VRT data frame: %s") \
    S(0xBFFA51A5, ERROR, MAX_SIZE_EXCEEDED, "Maximum size exceeded.") \
    S(0xBFFA51A7, ERROR, NET_ERROR, "A network error has occurred: %s.") \
    S(0xBFFA51A8, ERROR, NOT_STREAMING, "The operation is only valid when streaming is enabled.") \
    S(0xBFFA51AB, ERROR, OPERATION_INVALID_WHILE_CALIBRATION_RUNNING, "Calibration is currently in progress.") \
    S(0xBFFA51AC, ERROR, OPERATION_INVALID_WHILE_TRIGGER_MODEL_NOT_IDLE, "Operation cannot be completed while an acquisition is in progress.") \
    S(0xBFFA51AD, ERROR, OPERATION_INVALID_WITH_MULTIPLE_MODULES, "This operation cannot be completed when connected to multiple plug-in modules.") \
    S(0xBFFA51AE, ERROR, REPEATED_CAPABILITY_IDENTIFIER_EXISTS, "The repeated capability identifier %s already exists.") \
    S(0xBFFA51B0, ERROR, START_REQUIRED, "Start is required to gather data but has not occurred.") \
    S(0xBFFA51B1, ERROR, START_SOURCE_NOT_SOFTWARE, "SendSoftStart can only be used when the Start source is software.") \
    S(0xBFFA51B2, ERROR, SYNC_SOURCE_NOT_SOFTWARE, "SendSoftSync can only be used when the Sync source is software.") \
    S(0xBFFA51B3, ERROR, SYNCHRONIZATION_ERROR, "An error has occurred during synchronization: %s") \
    S(0xBFFA51B4, ERROR, TEDS, "I/O error writing to TEDS one-wire device controller: %s.") \
    S(0xBFFA51B5, ERROR, TIMEOUT, "Timeout exceeded.") \
    S(0xBFFA51B6, ERROR, UPGRADE_FAILED, "Upgrade failed.") \
    S(0xBFFA51B7, ERROR, INVALID_LOG_FILE_ACCESS_MODE, "Invalid log file access mode. Valid modes are 'w' for write, or 'a' for append.") \
    S(0xBFFA51B8, ERROR, LOG_FILE_ALREADY_OPEN, "Log file already open.") \
    S(0xBFFA51B9, ERROR, SPECIFIED_MODULE_DOES_NOT_EXIST_AT_SPECIFIED_SLOT, "The specified module does not exist at the specified slot.") \
    S(0xBFFA51BA, ERROR, VIRTUAL_INSTRUMENT_NOT_CONSISTENT, "Virtual instrument not consistent across slots.") \
    S(0xBFFA51BB, ERROR, NO_MODULES_INITIALIZED, "No modules initialized.") \
    S(0xBFFA51BC, ERROR, FILE_WRITE, "Error writing file: %s") \
    S(0x00000000, SUCCESS, , "Success.") \
    S(0x3FFA0065, WARN, NSUP_ID_QUERY, "ID Query is not supported by this instrument.") \
    S(0x3FFA0066, WARN, NSUP_RESET, "Reset is not supported by this instrument.") \
    S(0x3FFA0067, WARN, NSUP_SELF_TEST, "Self test is not supported by this instrument.") \
    S(0x3FFA0068, WARN, NSUP_ERROR_QUERY, "Error query is not supported by this instrument.") \
    S(0x3FFA0069, WARN, NSUP_REV_QUERY, "Firmware revision query is not supported by this instrument.") \
    S(0x3FFA4000, WARN, FIFO_OVERFLOW_OCCURRED, "The fifo experienced an overflow condition, and some data has been lost.") \
    S(0x3FFA4001, WARN, NEWER_REVISION_DETECTED, "A newer revision of the %s has been detected - it is advisable to upgrade this product") \
    S(0x3FFA4002, WARN, PCIE_NOT_AVAILABLE, "A direct PCIe connection is not available for the card in slot %s. A socket connection will be used instead.") \
    S(0x3FFA4003, WARN, READ_TIMEOUT, "Maximum time exceeded while retrieving data from the instrument. Some data may have been lost.")
// clang-format on
