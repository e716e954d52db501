/*
 * Holds the driver's C interface as macro tables that turn into code or text depending on the row
 * macro they are given. A group macro passes each of its rows to that macro: Exports.cpp gives
 * HALQ_IVIC_DEFINE_ROW to get function definitions, and the arrays at the end give
 * HALQ_IVIC_DESCRIBE to get strings. The last cell of a row, its argument list, goes through
 * HALQ_IVIC_PARAMS, which walks the cells and lets the kind of each choose its C parameters. The
 * order of the cells is therefore the order of the C parameters as well as of the member's
 * arguments, so moving a cell changes the exported signature.
 */
#pragma once

#include <string_view>

// The exported C functions as data. One table per group of exports, one row per export:
//
//   ROW(name, shape, access, interface, member, ((kind, name...), ...))
//
// (The table's parameter is not named F, which is a shape.)
//
// shape  S: one interface of the session's driver object, found by the lookup in `access`;
//        E: every item the selector names, found by the resolver in `access`, ranges allowed,
//           stopping at the first item whose status is not 0 (a warning included);
//        F: the first item the selector names (ranges refused); N: S with Index and a name text;
//        BODY(body): the hand-written body halq::ivic::body, called with the C arguments.
// The member is called as &interface::member with the arguments the kinds give, in row order.
//
// Kinds (C type, what the member receives):
//   SESSION        ViSession, the call's session (first in every row that has a session)
//   SELECTOR       ViConstString, the repeated-capability selector (second, in E and F rows)
//   IN_I32, IN_I64, IN_R64   unchanged (IN_I32 also to a member's 32-bit enumeration, unchecked)
//   IN_BOOL        ViBoolean; nonzero low 16 bits give VARIANT_TRUE
//   IN_STR         ViConstString; a BSTR made anew for each item
//   OUT_I32, OUT_I64, OUT_R64, OUT_BOOL   pointer checked for VI_NULL; stored when the mapped
//                  status is not negative (OUT_I32 also from a member's 32-bit enumeration)
//   INOUT_I32      ViInt32*, checked; the member's in-out LONG
//   INOUT_I16      ViInt16*, checked; widened with its sign, the low 16 bits stored back
//   TEXT(size, buffer)   ViInt32 size, ViChar buffer[]; the member's BSTR by the buffer rule
//   TEXT256        ViChar buffer[256]; the same with size 256
//   ARRAY_IN_R64(size, array), ARRAY_IN_I32(size, array)   ViInt32 size and the caller's array:
//                  a new SAFEARRAY of a copy for each call, destroyed afterwards
//   ARRAY_OUT_R64(size, array, actual)   ViInt32 size, ViReal64 array[], ViInt32* actual (may be
//                  null): the member fills a SAFEARRAY; min(size, its count) elements come back
//   ARRAY_INOUT_I8, _I16, _I32, _R64(size, array)   ViInt64 size (limited to 2^31 - 1) and the
//                  caller's array, which goes in as a SAFEARRAY and comes back from the member's
//                  array, no further than the caller's size
//   ARRAY_INOUT_COUNTED_I8, _I16, _I32, _R64(size, array, actual)   the same, with ViInt64* actual
//                  (checked) receiving the number of elements copied
//   ARRAY_GET_R64, ARRAY_GET_I16(size, array, actual)   ViInt32 size, the caller's array and
//                  ViInt32* actual (checked): a null SAFEARRAY passed, the member's array copied back
//                  for min(size, its count) elements, that number in actual
//   RECORD_R64(size, array, actual)   as ARRAY_GET_R64, for a read's record: actual receives the
//                  member's count (the size the record needs), and a count beyond the size makes
//                  the copy's result 0xBFFA51A5
//   ARRAY_IN_I16(size, array)   ViInt32 size, ViInt16 array[]: a VT_I2 SAFEARRAY of a copy
//   RECORDS_I64, RECORDS_R64(count, array)   the caller's per-record array of `count` entries,
//                  where count names an earlier ViInt64 argument: a null SAFEARRAY passed, the
//                  member's array copied back for min(count, its elements)
//   IN_STATUS, OUT_STATUS, RSRC, OUT_SESSION, IN_SESSION, IN_ATTR   C arguments of BODY rows only
//
// Outputs are stored only when the mapped status is not negative; when it is 0, the first failing
// copy back is the function's result, else the first nonzero one (texts and arrays, in row order).
// A record array too small (RECORD_R64) is the result whatever the status.
//
// Nothing here declares an interface: the header writer expands the same tables, and the names in
// the interface and member cells are only looked up where the definitions are made.

// ---- Session: opening and closing ------------------------------------------------------------
#define HALQ_IVIC_Session(ROW)                                                                         \
    ROW(HalqDsa_init, BODY(InitBody), none, none, none,                                                \
      ((RSRC, ResourceName), (IN_BOOL, IdQuery), (IN_BOOL, Reset), (OUT_SESSION, Vi)))               \
    ROW(HalqDsa_InitWithOptions, BODY(InitWithOptionsBody), none, none, none,                          \
      ((RSRC, ResourceName), (IN_BOOL, IdQuery), (IN_BOOL, Reset), (IN_STR, OptionString), (OUT_SESSION, Vi))) \
    ROW(HalqDsa_close, BODY(CloseBody), none, none, none, ((SESSION, Vi)))

// ---- Inherent and error functions ------------------------------------------------------------
#define HALQ_IVIC_Inherent(ROW)                                                                        \
    ROW(HalqDsa_reset, S, QueryIviDriverUtility, IIviDriverUtility, Reset, ((SESSION, Vi)))            \
    ROW(HalqDsa_ResetWithDefaults, S, QueryIviDriverUtility, IIviDriverUtility, ResetWithDefaults, ((SESSION, Vi))) \
    ROW(HalqDsa_Disable, S, QueryIviDriverUtility, IIviDriverUtility, Disable, ((SESSION, Vi)))        \
    ROW(HalqDsa_self_test, S, QueryIviDriverUtility, IIviDriverUtility, SelfTest,                      \
      ((SESSION, Vi), (INOUT_I16, TestResult), (TEXT256, TestMessage)))                              \
    ROW(HalqDsa_error_query, S, QueryIviDriverUtility, IIviDriverUtility, ErrorQuery,                  \
      ((SESSION, Vi), (INOUT_I32, ErrorCode), (TEXT256, ErrorMessage)))                              \
    ROW(HalqDsa_InvalidateAllAttributes, S, QueryIviDriverOperation, IIviDriverOperation, InvalidateAllAttributes, \
      ((SESSION, Vi)))                                                                               \
    ROW(HalqDsa_ClearInterchangeWarnings, S, QueryIviDriverOperation, IIviDriverOperation, ClearInterchangeWarnings, \
      ((SESSION, Vi)))                                                                               \
    ROW(HalqDsa_ResetInterchangeCheck, S, QueryIviDriverOperation, IIviDriverOperation, ResetInterchangeCheck, \
      ((SESSION, Vi)))                                                                               \
    ROW(HalqDsa_GetNextInterchangeWarning, S, QueryIviDriverOperation, IIviDriverOperation, GetNextInterchangeWarning, \
      ((SESSION, Vi), (TEXT, BufferSize, InterchangeWarning)))                                       \
    ROW(HalqDsa_GetNextCoercionRecord, S, QueryIviDriverOperation, IIviDriverOperation, GetNextCoercionRecord, \
      ((SESSION, Vi), (TEXT, BufferSize, CoercionRecord)))                                           \
    ROW(HalqDsa_revision_query, BODY(RevisionQueryBody), none, none, none,                             \
      ((SESSION, Vi), (TEXT256, DriverRev), (TEXT256, InstrRev)))                                    \
    ROW(HalqDsa_LockSession, BODY(LockSessionBody), none, none, none, ((SESSION, Vi), (OUT_BOOL, CallerHasLock))) \
    ROW(HalqDsa_UnlockSession, BODY(UnlockSessionBody), none, none, none, ((SESSION, Vi), (OUT_BOOL, CallerHasLock))) \
    ROW(HalqDsa_error_message, BODY(ErrorMessageBody), none, none, none,                               \
      ((SESSION, Vi), (IN_STATUS, ErrorCode), (TEXT256, ErrorMessage)))                              \
    ROW(HalqDsa_GetError, BODY(GetErrorBody), none, none, none,                                        \
      ((SESSION, Vi), (OUT_STATUS, ErrorCode), (TEXT, BufferSize, Description)))                     \
    ROW(HalqDsa_ClearError, BODY(ClearErrorBody), none, none, none, ((SESSION, Vi)))

// ---- IviDigitizer class functions ----------------------------------------------------------------
#define HALQ_IVIC_Digitizer(ROW) \
    ROW(HalqDsa_ConfigureTemperatureUnits, S, QueryIviDigitizerTemperature, IIviDigitizerTemperature, put_Units, ((SESSION, Vi), (IN_I32, Units))) \
    ROW(HalqDsa_QueryBoardTemperature, S, QueryIviDigitizerTemperature, IIviDigitizerTemperature, get_BoardTemperature, ((SESSION, Vi), (OUT_R64, Temperature))) \
    ROW(HalqDsa_QueryChannelTemperature, F, ResolveIviDigitizerChannel, IIviDigitizerChannel, get_Temperature, ((SESSION, Vi), (SELECTOR, ChannelName), (OUT_R64, Temperature))) \
    ROW(HalqDsa_ConfigureEdgeArmSource, E, ResolveIviDigitizerArmEdge, IIviDigitizerArmEdge, Configure, ((SESSION, Vi), (SELECTOR, ArmSource), (IN_R64, Level), (IN_I32, Slope))) \
    ROW(HalqDsa_ConfigureGlitchArmSource, E, ResolveIviDigitizerArmGlitch, IIviDigitizerArmGlitch, Configure, ((SESSION, Vi), (SELECTOR, ArmSource), (IN_R64, Level), (IN_R64, Width), (IN_I32, Polarity), (IN_I32, Condition))) \
    ROW(HalqDsa_ConfigureRuntArmSource, E, ResolveIviDigitizerArmRunt, IIviDigitizerArmRunt, Configure, ((SESSION, Vi), (SELECTOR, ArmSource), (IN_R64, ThresholdLow), (IN_R64, ThresholdHigh), (IN_I32, Polarity))) \
    ROW(HalqDsa_ConfigureTVArmSource, E, ResolveIviDigitizerArmTV, IIviDigitizerArmTV, Configure, ((SESSION, Vi), (SELECTOR, ArmSource), (IN_I32, SignalFormat), (IN_I32, Event), (IN_I32, Polarity))) \
    ROW(HalqDsa_ConfigureWidthArmSource, E, ResolveIviDigitizerArmWidth, IIviDigitizerArmWidth, Configure, ((SESSION, Vi), (SELECTOR, ArmSource), (IN_R64, Level), (IN_R64, ThresholdLow), (IN_R64, ThresholdHigh), (IN_I32, Polarity), (IN_I32, Condition))) \
    ROW(HalqDsa_ConfigureWindowArmSource, E, ResolveIviDigitizerArmWindow, IIviDigitizerArmWindow, Configure, ((SESSION, Vi), (SELECTOR, ArmSource), (IN_R64, ThresholdLow), (IN_R64, ThresholdHigh), (IN_I32, Condition))) \
    ROW(HalqDsa_ConfigureMultiArm, S, QueryIviDigitizerMultiArm, IIviDigitizerMultiArm, Configure, ((SESSION, Vi), (IN_STR, SourceList), (IN_I32, Operator))) \
    ROW(HalqDsa_GetArmSourceName, N, QueryIviDigitizerArmSources, IIviDigitizerArmSources, get_Name, ((SESSION, Vi), (IN_I32, Index), (TEXT, NameBufferSize, Name))) \
    ROW(HalqDsa_SendSoftwareArm, S, QueryIviDigitizerArm, IIviDigitizerArm, SendSoftwareArm, ((SESSION, Vi))) \
    ROW(HalqDsa_ConfigureEdgeTriggerSource, E, ResolveIviDigitizerTriggerEdge, IIviDigitizerTriggerEdge, Configure, ((SESSION, Vi), (SELECTOR, TriggerSource), (IN_R64, Level), (IN_I32, Slope))) \
    ROW(HalqDsa_ConfigureGlitchTriggerSource, E, ResolveIviDigitizerTriggerGlitch, IIviDigitizerTriggerGlitch, Configure, ((SESSION, Vi), (SELECTOR, TriggerSource), (IN_R64, Level), (IN_R64, Width), (IN_I32, Polarity), (IN_I32, Condition))) \
    ROW(HalqDsa_ConfigureRuntTriggerSource, E, ResolveIviDigitizerTriggerRunt, IIviDigitizerTriggerRunt, Configure, ((SESSION, Vi), (SELECTOR, TriggerSource), (IN_R64, ThresholdLow), (IN_R64, ThresholdHigh), (IN_I32, Polarity))) \
    ROW(HalqDsa_ConfigureTVTriggerSource, E, ResolveIviDigitizerTriggerTV, IIviDigitizerTriggerTV, Configure, ((SESSION, Vi), (SELECTOR, TriggerSource), (IN_I32, SignalFormat), (IN_I32, Event), (IN_I32, Polarity))) \
    ROW(HalqDsa_ConfigureWidthTriggerSource, E, ResolveIviDigitizerTriggerWidth, IIviDigitizerTriggerWidth, Configure, ((SESSION, Vi), (SELECTOR, TriggerSource), (IN_R64, Level), (IN_R64, ThresholdLow), (IN_R64, ThresholdHigh), (IN_I32, Polarity), (IN_I32, Condition))) \
    ROW(HalqDsa_ConfigureWindowTriggerSource, E, ResolveIviDigitizerTriggerWindow, IIviDigitizerTriggerWindow, Configure, ((SESSION, Vi), (SELECTOR, TriggerSource), (IN_R64, ThresholdLow), (IN_R64, ThresholdHigh), (IN_I32, Condition))) \
    ROW(HalqDsa_ConfigureMultiTrigger, S, QueryIviDigitizerMultiTrigger, IIviDigitizerMultiTrigger, Configure, ((SESSION, Vi), (IN_STR, SourceList), (IN_I32, Operator))) \
    ROW(HalqDsa_GetTriggerSourceName, N, QueryIviDigitizerTriggerSources, IIviDigitizerTriggerSources, get_Name, ((SESSION, Vi), (IN_I32, Index), (TEXT, NameBufferSize, Name))) \
    ROW(HalqDsa_ConfigureTriggerModifier, S, QueryIviDigitizerTrigger, IIviDigitizerTrigger, put_Modifier, ((SESSION, Vi), (IN_I32, Modifier))) \
    ROW(HalqDsa_ConfigurePretriggerSamples, S, QueryIviDigitizerTrigger, IIviDigitizerTrigger, put_PretriggerSamples, ((SESSION, Vi), (IN_I64, PretriggerSamples))) \
    ROW(HalqDsa_ConfigureTriggerHoldoff, S, QueryIviDigitizerTrigger, IIviDigitizerTrigger, put_Holdoff, ((SESSION, Vi), (IN_R64, Holdoff))) \
    ROW(HalqDsa_SendSoftwareTrigger, S, QueryIviDigitizerTrigger, IIviDigitizerTrigger, SendSoftwareTrigger, ((SESSION, Vi))) \
    ROW(HalqDsa_ConfigureAcquisition, S, QueryIviDigitizerAcquisition, IIviDigitizerAcquisition, ConfigureAcquisition, ((SESSION, Vi), (IN_I64, NumRecordsToAcquire), (IN_I64, RecordSize), (IN_R64, SampleRate))) \
    ROW(HalqDsa_ConfigureSampleMode, S, QueryIviDigitizerAcquisition, IIviDigitizerAcquisition, put_SampleMode, ((SESSION, Vi), (IN_I32, SampleMode))) \
    ROW(HalqDsa_InitiateAcquisition, S, QueryIviDigitizerAcquisition, IIviDigitizerAcquisition, Initiate, ((SESSION, Vi))) \
    ROW(HalqDsa_Abort, S, QueryIviDigitizerAcquisition, IIviDigitizerAcquisition, Abort, ((SESSION, Vi))) \
    ROW(HalqDsa_WaitForAcquisitionComplete, S, QueryIviDigitizerAcquisition, IIviDigitizerAcquisition, WaitForAcquisitionComplete, ((SESSION, Vi), (IN_I32, MaxTimeMilliseconds))) \
    ROW(HalqDsa_QueryMinWaveformMemory, S, QueryIviDigitizerAcquisition, IIviDigitizerAcquisition, QueryMinWaveformMemory, ((SESSION, Vi), (IN_I32, DataWidth), (IN_I64, NumRecords), (IN_I64, OffsetWithinRecord), (IN_I64, NumPointsPerRecord), (OUT_I64, NumSamples))) \
    ROW(HalqDsa_IsIdle, S, QueryIviDigitizerAcquisitionStatus, IIviDigitizerAcquisitionStatus, get_IsIdle, ((SESSION, Vi), (OUT_I32, Status))) \
    ROW(HalqDsa_IsMeasuring, S, QueryIviDigitizerAcquisitionStatus, IIviDigitizerAcquisitionStatus, get_IsMeasuring, ((SESSION, Vi), (OUT_I32, Status))) \
    ROW(HalqDsa_IsWaitingForArm, S, QueryIviDigitizerAcquisitionStatus, IIviDigitizerAcquisitionStatus, get_IsWaitingForArm, ((SESSION, Vi), (OUT_I32, Status))) \
    ROW(HalqDsa_IsWaitingForTrigger, S, QueryIviDigitizerAcquisitionStatus, IIviDigitizerAcquisitionStatus, get_IsWaitingForTrigger, ((SESSION, Vi), (OUT_I32, Status))) \
    ROW(HalqDsa_ConfigureChannel, E, ResolveIviDigitizerChannel, IIviDigitizerChannel, Configure, ((SESSION, Vi), (SELECTOR, ChannelName), (IN_R64, Range), (IN_R64, Offset), (IN_I32, Coupling), (IN_BOOL, Enabled))) \
    ROW(HalqDsa_ConfigureInputFilter, E, ResolveIviDigitizerChannelFilter, IIviDigitizerChannelFilter, Configure, ((SESSION, Vi), (SELECTOR, ChannelName), (IN_R64, MinFrequency), (IN_R64, MaxFrequency))) \
    ROW(HalqDsa_ConfigureDownconversion, E, ResolveIviDigitizerChannelDownconversion, IIviDigitizerChannelDownconversion, Configure, ((SESSION, Vi), (SELECTOR, ChannelName), (IN_BOOL, Enabled), (IN_R64, CenterFrequency))) \
    ROW(HalqDsa_ConfigureTimeInterleavedChannelList, E, ResolveIviDigitizerChannel, IIviDigitizerChannel, put_TimeInterleavedChannelList, ((SESSION, Vi), (SELECTOR, ChannelName), (IN_STR, ChannelList))) \
    ROW(HalqDsa_ConfigureDataInterleavedChannelList, E, ResolveIviDigitizerChannel, IIviDigitizerChannel, put_DataInterleavedChannelList, ((SESSION, Vi), (SELECTOR, ChannelName), (IN_STR, ChannelList))) \
    ROW(HalqDsa_GetChannelName, N, QueryIviDigitizerChannels, IIviDigitizerChannels, get_Name, ((SESSION, Vi), (IN_I32, Index), (TEXT, NameBufferSize, Name))) \
    ROW(HalqDsa_ConfigureReferenceOscillator, S, QueryIviDigitizerReferenceOscillator, IIviDigitizerReferenceOscillator, Configure, ((SESSION, Vi), (IN_I32, Source), (IN_R64, Frequency))) \
    ROW(HalqDsa_ConfigureReferenceOscillatorOutputEnabled, S, QueryIviDigitizerReferenceOscillator, IIviDigitizerReferenceOscillator, put_OutputEnabled, ((SESSION, Vi), (IN_BOOL, OutputEnabled))) \
    ROW(HalqDsa_ConfigureSampleClock, S, QueryIviDigitizerSampleClock, IIviDigitizerSampleClock, Configure, ((SESSION, Vi), (IN_I32, Source), (IN_R64, Frequency), (IN_R64, Divider))) \
    ROW(HalqDsa_ConfigureSampleClockOutputEnabled, S, QueryIviDigitizerSampleClock, IIviDigitizerSampleClock, put_OutputEnabled, ((SESSION, Vi), (IN_BOOL, OutputEnabled))) \
    ROW(HalqDsa_SelfCalibrate, S, QueryIviDigitizerCalibration, IIviDigitizerCalibration, SelfCalibrate, ((SESSION, Vi)))

// ---- IviLxiSync functions ------------------------------------------------------------------------
#define HALQ_IVIC_LxiSync(ROW) \
    ROW(HalqDsa_IviLxiSync_GetArmAlarmName, N, QueryIviLxiSyncArmAlarms, IIviLxiSyncArmAlarms, get_Name, ((SESSION, Vi), (IN_I32, Index), (TEXT, NameBufferSize, Name))) \
    ROW(HalqDsa_IviLxiSync_ConfigureArmAlarm, E, ResolveIviLxiSyncArmAlarm, IIviLxiSyncArmAlarm, Configure, ((SESSION, Vi), (SELECTOR, AlarmName), (IN_BOOL, Enabled), (IN_R64, TimeSeconds), (IN_R64, TimeFraction), (IN_R64, Period), (IN_I32, RepeatCount))) \
    ROW(HalqDsa_IviLxiSync_AddArmAlarm, S, QueryIviLxiSyncArmAlarms, IIviLxiSyncArmAlarms, Add, ((SESSION, Vi), (IN_STR, AlarmName))) \
    ROW(HalqDsa_IviLxiSync_DisableAllArmAlarms, S, QueryIviLxiSyncArmAlarms, IIviLxiSyncArmAlarms, DisableAll, ((SESSION, Vi))) \
    ROW(HalqDsa_IviLxiSync_RemoveArmAlarm, S, QueryIviLxiSyncArmAlarms, IIviLxiSyncArmAlarms, Remove, ((SESSION, Vi), (IN_STR, AlarmName))) \
    ROW(HalqDsa_IviLxiSync_RemoveAllCustomArmAlarms, S, QueryIviLxiSyncArmAlarms, IIviLxiSyncArmAlarms, RemoveAllCustomArmAlarms, ((SESSION, Vi))) \
    ROW(HalqDsa_IviLxiSync_GetArmSourceName, N, QueryIviLxiSyncArmSources, IIviLxiSyncArmSources, get_Name, ((SESSION, Vi), (IN_I32, Index), (TEXT, NameBufferSize, Name))) \
    ROW(HalqDsa_IviLxiSync_ConfigureArmSource, E, ResolveIviLxiSyncArmSource, IIviLxiSyncArmSource, Configure, ((SESSION, Vi), (SELECTOR, SourceName), (IN_BOOL, Enabled), (IN_I32, Detection))) \
    ROW(HalqDsa_IviLxiSync_AddArmSource, S, QueryIviLxiSyncArmSources, IIviLxiSyncArmSources, Add, ((SESSION, Vi), (IN_STR, SourceName))) \
    ROW(HalqDsa_IviLxiSync_DisableAllArmSources, S, QueryIviLxiSyncArmSources, IIviLxiSyncArmSources, DisableAll, ((SESSION, Vi))) \
    ROW(HalqDsa_IviLxiSync_RemoveArmSource, S, QueryIviLxiSyncArmSources, IIviLxiSyncArmSources, Remove, ((SESSION, Vi), (IN_STR, SourceName))) \
    ROW(HalqDsa_IviLxiSync_RemoveAllCustomArmSources, S, QueryIviLxiSyncArmSources, IIviLxiSyncArmSources, RemoveAllCustomArmSources, ((SESSION, Vi))) \
    ROW(HalqDsa_IviLxiSync_GetTriggerAlarmName, N, QueryIviLxiSyncTriggerAlarms, IIviLxiSyncTriggerAlarms, get_Name, ((SESSION, Vi), (IN_I32, Index), (TEXT, NameBufferSize, Name))) \
    ROW(HalqDsa_IviLxiSync_ConfigureTriggerAlarm, E, ResolveIviLxiSyncTriggerAlarm, IIviLxiSyncTriggerAlarm, Configure, ((SESSION, Vi), (SELECTOR, AlarmName), (IN_R64, TimeSeconds), (IN_R64, TimeFraction), (IN_R64, Period), (IN_I32, RepeatCount))) \
    ROW(HalqDsa_IviLxiSync_AddTriggerAlarm, S, QueryIviLxiSyncTriggerAlarms, IIviLxiSyncTriggerAlarms, Add, ((SESSION, Vi), (IN_STR, AlarmName))) \
    ROW(HalqDsa_IviLxiSync_DisableAllTriggerAlarms, S, QueryIviLxiSyncTriggerAlarms, IIviLxiSyncTriggerAlarms, DisableAll, ((SESSION, Vi))) \
    ROW(HalqDsa_IviLxiSync_RemoveTriggerAlarm, S, QueryIviLxiSyncTriggerAlarms, IIviLxiSyncTriggerAlarms, Remove, ((SESSION, Vi), (IN_STR, AlarmName))) \
    ROW(HalqDsa_IviLxiSync_RemoveAllTriggerAlarms, S, QueryIviLxiSyncTriggerAlarms, IIviLxiSyncTriggerAlarms, RemoveAllTriggerAlarms, ((SESSION, Vi))) \
    ROW(HalqDsa_IviLxiSync_GetTriggerSourceName, N, QueryIviLxiSyncTriggerSources, IIviLxiSyncTriggerSources, get_Name, ((SESSION, Vi), (IN_I32, Index), (TEXT, NameBufferSize, Name))) \
    ROW(HalqDsa_IviLxiSync_ConfigureTriggerSource, E, ResolveIviLxiSyncTriggerSource, IIviLxiSyncTriggerSource, Configure, ((SESSION, Vi), (SELECTOR, SourceName), (IN_R64, Delay), (IN_I32, Detection))) \
    ROW(HalqDsa_IviLxiSync_AddTriggerSource, S, QueryIviLxiSyncTriggerSources, IIviLxiSyncTriggerSources, Add, ((SESSION, Vi), (IN_STR, SourceName))) \
    ROW(HalqDsa_IviLxiSync_RemoveTriggerSource, S, QueryIviLxiSyncTriggerSources, IIviLxiSyncTriggerSources, Remove, ((SESSION, Vi), (IN_STR, SourceName))) \
    ROW(HalqDsa_IviLxiSync_RemoveAllCustomTriggerSources, S, QueryIviLxiSyncTriggerSources, IIviLxiSyncTriggerSources, RemoveAllCustomTriggerSources, ((SESSION, Vi))) \
    ROW(HalqDsa_IviLxiSync_GetEventName, N, QueryIviLxiSyncEvents, IIviLxiSyncEvents, get_Name, ((SESSION, Vi), (IN_I32, Index), (TEXT, NameBufferSize, Name))) \
    ROW(HalqDsa_IviLxiSync_ConfigureEvent, E, ResolveIviLxiSyncEvent, IIviLxiSyncEvent, Configure, ((SESSION, Vi), (SELECTOR, EventName), (IN_I32, DriveMode), (IN_STR, Source), (IN_STR, DestinationPath), (IN_I32, Slope))) \
    ROW(HalqDsa_IviLxiSync_AddEvent, S, QueryIviLxiSyncEvents, IIviLxiSyncEvents, Add, ((SESSION, Vi), (IN_STR, EventName))) \
    ROW(HalqDsa_IviLxiSync_DisableAllEvents, S, QueryIviLxiSyncEvents, IIviLxiSyncEvents, DisableAll, ((SESSION, Vi))) \
    ROW(HalqDsa_IviLxiSync_RemoveEvent, S, QueryIviLxiSyncEvents, IIviLxiSyncEvents, Remove, ((SESSION, Vi), (IN_STR, EventName))) \
    ROW(HalqDsa_IviLxiSync_RemoveAllCustomEvents, S, QueryIviLxiSyncEvents, IIviLxiSyncEvents, RemoveAllCustomEvents, ((SESSION, Vi))) \
    ROW(HalqDsa_IviLxiSync_ClearEventLog, S, QueryIviLxiSyncEventLog, IIviLxiSyncEventLog, Clear, ((SESSION, Vi))) \
    ROW(HalqDsa_IviLxiSync_GetNextEventLogEntry, S, QueryIviLxiSyncEventLog, IIviLxiSyncEventLog, GetNextEntry, ((SESSION, Vi), (TEXT, EntryBufferSize, Entry))) \
    ROW(HalqDsa_IviLxiSync_GetSystemTime, S, QueryIviLxiSyncTime, IIviLxiSyncTime, GetSystemTime, ((SESSION, Vi), (OUT_R64, TimeSeconds), (OUT_R64, TimeFractional)))

// ---- Driver-specific system functions ------------------------------------------------------------
#define HALQ_IVIC_System(ROW) \
    ROW(HalqDsa_GetAlarmName, N, QueryHalqDsaAlarms, IHalqDsaAlarms, get_Name, ((SESSION, Vi), (IN_I32, Index), (TEXT, NameBufferSize, Name))) \
    ROW(HalqDsa_DisableAllAlarms, S, QueryHalqDsaAlarms, IHalqDsaAlarms, DisableAll, ((SESSION, Vi))) \
    ROW(HalqDsa_ConfigureAlarm, E, ResolveHalqDsaAlarm, IHalqDsaAlarm, Configure, ((SESSION, Vi), (SELECTOR, AlarmName), (IN_BOOL, Enabled), (IN_R64, TimeSeconds), (IN_R64, TimeFraction), (IN_R64, Period), (IN_I32, RepeatCount))) \
    ROW(HalqDsa_GetInternalReferenceName, N, QueryHalqDsaInternalReferences, IHalqDsaInternalReferences, get_Name, ((SESSION, Vi), (IN_I32, Index), (TEXT, NameBufferSize, Name))) \
    ROW(HalqDsa_Replace, S, QueryHalqDsaCalibrationFactory, IHalqDsaCalibrationFactory, Replace, ((SESSION, Vi), (IN_STR, Password))) \
    ROW(HalqDsa_Load, S, QueryHalqDsaCalibrationFactory, IHalqDsaCalibrationFactory, Load, ((SESSION, Vi))) \
    ROW(HalqDsa_InitiateSelfCalibration, S, QueryHalqDsaCalibrationSelf, IHalqDsaCalibrationSelf, Initiate, ((SESSION, Vi))) \
    ROW(HalqDsa_SelfSaveAdjustments, S, QueryHalqDsaCalibrationSelf, IHalqDsaCalibrationSelf, SaveAdjustments, ((SESSION, Vi))) \
    ROW(HalqDsa_SelfClearSavedAdjustments, S, QueryHalqDsaCalibrationSelf, IHalqDsaCalibrationSelf, ClearSavedAdjustments, ((SESSION, Vi))) \
    ROW(HalqDsa_SelfLoadAdjustments, S, QueryHalqDsaCalibrationSelf, IHalqDsaCalibrationSelf, LoadAdjustments, ((SESSION, Vi))) \
    ROW(HalqDsa_SelfGetStatus, S, QueryHalqDsaCalibrationSelf, IHalqDsaCalibrationSelf, GetStatus, ((SESSION, Vi), (OUT_I32, Status), (TEXT, MessageBufferSize, Message))) \
    ROW(HalqDsa_FullSaveAdjustments, S, QueryHalqDsaCalibrationFull, IHalqDsaCalibrationFull, SaveAdjustments, ((SESSION, Vi))) \
    ROW(HalqDsa_FullLoadAdjustments, S, QueryHalqDsaCalibrationFull, IHalqDsaCalibrationFull, LoadAdjustments, ((SESSION, Vi))) \
    ROW(HalqDsa_FullClearSavedAdjustments, S, QueryHalqDsaCalibrationFull, IHalqDsaCalibrationFull, ClearSavedAdjustments, ((SESSION, Vi))) \
    ROW(HalqDsa_InitiateMeasurement, S, QueryHalqDsaMeasurement, IHalqDsaMeasurement, Initiate, ((SESSION, Vi))) \
    ROW(HalqDsa_AbortMeasurement, S, QueryHalqDsaMeasurement, IHalqDsaMeasurement, Abort, ((SESSION, Vi))) \
    ROW(HalqDsa_WaitForMeasurementComplete, S, QueryHalqDsaMeasurement, IHalqDsaMeasurement, WaitForMeasurementComplete, ((SESSION, Vi), (IN_I32, MaxTimeMilliseconds))) \
    ROW(HalqDsa_ConfigureMeasurementSampling, S, QueryHalqDsaMeasurementSampling, IHalqDsaMeasurementSampling, Configure, ((SESSION, Vi), (IN_I64, RecordSize), (IN_R64, SampleRate), (IN_BOOL, Oversample))) \
    ROW(HalqDsa_ReferenceOscillatorConfigure, S, QueryHalqDsaReferenceOscillator, IHalqDsaReferenceOscillator, Configure, ((SESSION, Vi), (IN_I32, Source), (IN_R64, Frequency))) \
    ROW(HalqDsa_SendSoftwareSync, S, QueryHalqDsaSync, IHalqDsaSync, SendSoftwareSync, ((SESSION, Vi))) \
    ROW(HalqDsa_SendSoftwareSyncAtTime, S, QueryHalqDsaSync, IHalqDsaSync, SendSoftwareSyncAtTime, ((SESSION, Vi), (IN_R64, Seconds), (IN_R64, Fraction))) \
    ROW(HalqDsa_AutoConfigure, S, QueryHalqDsaSync, IHalqDsaSync, AutoConfigure, ((SESSION, Vi))) \
    ROW(HalqDsa_DsaSendSoftwareArm, S, QueryHalqDsaArm, IHalqDsaArm, SendSoftwareArm, ((SESSION, Vi))) \
    ROW(HalqDsa_DisableAllArmSources, S, QueryHalqDsaArmSources, IHalqDsaArmSources, DisableAll, ((SESSION, Vi))) \
    ROW(HalqDsa_ConfigureArmSource, E, ResolveHalqDsaArmSource, IHalqDsaArmSource, Configure, ((SESSION, Vi), (SELECTOR, SourceName), (IN_BOOL, Enabled), (IN_I32, Detection))) \
    ROW(HalqDsa_DsaSendSoftwareTrigger, S, QueryHalqDsaTrigger, IHalqDsaTrigger, SendSoftwareTrigger, ((SESSION, Vi))) \
    ROW(HalqDsa_DisableAllTriggerSources, S, QueryHalqDsaTriggerSources, IHalqDsaTriggerSources, DisableAll, ((SESSION, Vi))) \
    ROW(HalqDsa_ConfigureTriggerSource, E, ResolveHalqDsaTriggerSource, IHalqDsaTriggerSource, Configure, ((SESSION, Vi), (SELECTOR, SourceName), (IN_BOOL, Enabled), (IN_I32, Detection))) \
    ROW(HalqDsa_ConfigureAnalog, E, ResolveHalqDsaTriggerSource, IHalqDsaTriggerSource, ConfigureAnalog, ((SESSION, Vi), (SELECTOR, SourceName), (IN_BOOL, Enabled), (IN_I32, Detection), (IN_R64, Level), (IN_R64, Hysteresis))) \
    ROW(HalqDsa_AddEvent, S, QueryHalqDsaEvents, IHalqDsaEvents, Add, ((SESSION, Vi), (IN_STR, EventName))) \
    ROW(HalqDsa_DisableAllEvents, S, QueryHalqDsaEvents, IHalqDsaEvents, DisableAll, ((SESSION, Vi))) \
    ROW(HalqDsa_RemoveEvent, S, QueryHalqDsaEvents, IHalqDsaEvents, Remove, ((SESSION, Vi), (IN_STR, EventName))) \
    ROW(HalqDsa_Pulse, S, QueryHalqDsaEvents, IHalqDsaEvents, Pulse, ((SESSION, Vi), (IN_STR, ListOfEvents))) \
    ROW(HalqDsa_ConfigureEvent, E, ResolveHalqDsaEvent, IHalqDsaEvent, Configure, ((SESSION, Vi), (SELECTOR, EventName), (IN_I32, DriveMode), (IN_STR, Source), (IN_STR, DestinationPath), (IN_I32, Slope))) \
    ROW(HalqDsa_SaveConfiguration, S, QueryHalqDsaConfiguration, IHalqDsaConfiguration, SaveConfiguration, ((SESSION, Vi))) \
    ROW(HalqDsa_LoadStoredConfiguration, S, QueryHalqDsaConfiguration, IHalqDsaConfiguration, LoadSavedConfiguration, ((SESSION, Vi))) \
    ROW(HalqDsa_ClearStoredConfiguration, S, QueryHalqDsaConfiguration, IHalqDsaConfiguration, ClearSavedConfiguration, ((SESSION, Vi))) \
    ROW(HalqDsa_SaveConfigurationToStorageDevice, S, QueryHalqDsaConfiguration, IHalqDsaConfiguration, SaveConfigurationToStorageDevice, ((SESSION, Vi), (IN_STR, Device))) \
    ROW(HalqDsa_LoadConfigurationFromStorageDevice, S, QueryHalqDsaConfiguration, IHalqDsaConfiguration, LoadConfigurationFromStorageDevice, ((SESSION, Vi), (IN_STR, Device))) \
    ROW(HalqDsa_ClearConfigurationFromStorageDevice, S, QueryHalqDsaConfiguration, IHalqDsaConfiguration, ClearConfigurationFromStorageDevice, ((SESSION, Vi), (IN_STR, Device))) \
    ROW(HalqDsa_GetConfigurationDigestFromStorageDevice, S, QueryHalqDsaConfiguration, IHalqDsaConfiguration, GetConfigurationDigestFromStorageDevice, ((SESSION, Vi), (IN_STR, Device), (TEXT, DigestBufferSize, Digest))) \
    ROW(HalqDsa_EnableStreaming, S, QueryHalqDsaStreamingData, IHalqDsaStreamingData, EnableStreaming, ((SESSION, Vi))) \
    ROW(HalqDsa_DisableStreaming, S, QueryHalqDsaStreamingData, IHalqDsaStreamingData, DisableStreaming, ((SESSION, Vi))) \
    ROW(HalqDsa_UpdateDataReader, S, QueryHalqDsaStreamingData, IHalqDsaStreamingData, UpdateDataReader, ((SESSION, Vi))) \
    ROW(HalqDsa_SetCustomAttribute, S, QueryHalqDsaStreamingData, IHalqDsaStreamingData, SetCustomAttribute, ((SESSION, Vi), (IN_STR, Name), (IN_STR, Value))) \
    ROW(HalqDsa_RemoveCustomAttribute, S, QueryHalqDsaStreamingData, IHalqDsaStreamingData, RemoveCustomAttribute, ((SESSION, Vi), (IN_STR, Name))) \
    ROW(HalqDsa_RemoveAllCustomAttributes, S, QueryHalqDsaStreamingData, IHalqDsaStreamingData, RemoveAllCustomAttributes, ((SESSION, Vi))) \
    ROW(HalqDsa_GetCustomAttributes, S, QueryHalqDsaStreamingData, IHalqDsaStreamingData, GetCustomAttributes, ((SESSION, Vi), (TEXT, AttributesBufferSize, Attributes))) \
    ROW(HalqDsa_SendSoftwareStart, S, QueryHalqDsaStart, IHalqDsaStart, SendSoftwareStart, ((SESSION, Vi))) \
    ROW(HalqDsa_GetSystemTime, S, QueryHalqDsaTime, IHalqDsaTime, GetSystemTime, ((SESSION, Vi), (OUT_R64, TimeSeconds), (OUT_R64, TimeFractional))) \
    ROW(HalqDsa_SelfTestInitiate, S, QueryHalqDsaSelfTest, IHalqDsaSelfTest, Initiate, ((SESSION, Vi))) \
    ROW(HalqDsa_SelfTestGetStatus, S, QueryHalqDsaSelfTest, IHalqDsaSelfTest, GetStatus, ((SESSION, Vi), (OUT_I32, Status), (TEXT, MessageBufferSize, Message))) \
    ROW(HalqDsa_GetStorageDeviceName, N, QueryHalqDsaStorageDevices, IHalqDsaStorageDevices, get_Name, ((SESSION, Vi), (IN_I32, Index), (TEXT, NameBufferSize, Name))) \
    ROW(HalqDsa_UpdateStorageDevices, S, QueryHalqDsaStorageDevices, IHalqDsaStorageDevices, Update, ((SESSION, Vi))) \
    ROW(HalqDsa_StorageDeviceSetCustomAttribute, E, ResolveHalqDsaDevice, IHalqDsaDevice, SetCustomAttribute, ((SESSION, Vi), (SELECTOR, DeviceName), (IN_STR, Name), (IN_STR, Value))) \
    ROW(HalqDsa_StorageDeviceRemoveCustomAttribute, E, ResolveHalqDsaDevice, IHalqDsaDevice, RemoveCustomAttribute, ((SESSION, Vi), (SELECTOR, DeviceName), (IN_STR, Name))) \
    ROW(HalqDsa_StorageDeviceRemoveAllCustomAttributes, E, ResolveHalqDsaDevice, IHalqDsaDevice, RemoveAllCustomAttributes, ((SESSION, Vi), (SELECTOR, DeviceName))) \
    ROW(HalqDsa_StorageDeviceGetCustomAttributes, F, ResolveHalqDsaDevice, IHalqDsaDevice, GetCustomAttributes, ((SESSION, Vi), (SELECTOR, DeviceName), (TEXT, AttributesBufferSize, Attributes)))

// ---- Waveform and data transfer functions --------------------------------------------------------
#define HALQ_IVIC_Transfer(ROW) \
    ROW(HalqDsa_ReadWaveformInt8, F, ResolveIviDigitizerChannelMeasurement, IIviDigitizerChannelMeasurement, ReadWaveformInt8, ((SESSION, Vi), (SELECTOR, ChannelName), (IN_I32, MaxTimeMilliseconds), (ARRAY_INOUT_I8, WaveformArraySize, WaveformArray), (OUT_I64, ActualPoints), (OUT_I64, FirstValidPoint), (OUT_R64, InitialXOffset), (OUT_R64, InitialXTimeSeconds), (OUT_R64, InitialXTimeFraction), (OUT_R64, XIncrement), (OUT_R64, ScaleFactor), (OUT_R64, ScaleOffset))) \
    ROW(HalqDsa_ReadWaveformInt16, F, ResolveIviDigitizerChannelMeasurement, IIviDigitizerChannelMeasurement, ReadWaveformInt16, ((SESSION, Vi), (SELECTOR, ChannelName), (IN_I32, MaxTimeMilliseconds), (ARRAY_INOUT_I16, WaveformArraySize, WaveformArray), (OUT_I64, ActualPoints), (OUT_I64, FirstValidPoint), (OUT_R64, InitialXOffset), (OUT_R64, InitialXTimeSeconds), (OUT_R64, InitialXTimeFraction), (OUT_R64, XIncrement), (OUT_R64, ScaleFactor), (OUT_R64, ScaleOffset))) \
    ROW(HalqDsa_ReadWaveformInt32, F, ResolveIviDigitizerChannelMeasurement, IIviDigitizerChannelMeasurement, ReadWaveformInt32, ((SESSION, Vi), (SELECTOR, ChannelName), (IN_I32, MaxTimeMilliseconds), (ARRAY_INOUT_I32, WaveformArraySize, WaveformArray), (OUT_I64, ActualPoints), (OUT_I64, FirstValidPoint), (OUT_R64, InitialXOffset), (OUT_R64, InitialXTimeSeconds), (OUT_R64, InitialXTimeFraction), (OUT_R64, XIncrement), (OUT_R64, ScaleFactor), (OUT_R64, ScaleOffset))) \
    ROW(HalqDsa_ReadWaveformReal64, F, ResolveIviDigitizerChannelMeasurement, IIviDigitizerChannelMeasurement, ReadWaveformReal64, ((SESSION, Vi), (SELECTOR, ChannelName), (IN_I32, MaxTimeMilliseconds), (ARRAY_INOUT_R64, WaveformArraySize, WaveformArray), (OUT_I64, ActualPoints), (OUT_I64, FirstValidPoint), (OUT_R64, InitialXOffset), (OUT_R64, InitialXTimeSeconds), (OUT_R64, InitialXTimeFraction), (OUT_R64, XIncrement))) \
    ROW(HalqDsa_FetchWaveformInt8, F, ResolveIviDigitizerChannelMeasurement, IIviDigitizerChannelMeasurement, FetchWaveformInt8, ((SESSION, Vi), (SELECTOR, ChannelName), (ARRAY_INOUT_I8, WaveformArraySize, WaveformArray), (OUT_I64, ActualPoints), (OUT_I64, FirstValidPoint), (OUT_R64, InitialXOffset), (OUT_R64, InitialXTimeSeconds), (OUT_R64, InitialXTimeFraction), (OUT_R64, XIncrement), (OUT_R64, ScaleFactor), (OUT_R64, ScaleOffset))) \
    ROW(HalqDsa_FetchWaveformInt16, F, ResolveIviDigitizerChannelMeasurement, IIviDigitizerChannelMeasurement, FetchWaveformInt16, ((SESSION, Vi), (SELECTOR, ChannelName), (ARRAY_INOUT_I16, WaveformArraySize, WaveformArray), (OUT_I64, ActualPoints), (OUT_I64, FirstValidPoint), (OUT_R64, InitialXOffset), (OUT_R64, InitialXTimeSeconds), (OUT_R64, InitialXTimeFraction), (OUT_R64, XIncrement), (OUT_R64, ScaleFactor), (OUT_R64, ScaleOffset))) \
    ROW(HalqDsa_FetchWaveformInt32, F, ResolveIviDigitizerChannelMeasurement, IIviDigitizerChannelMeasurement, FetchWaveformInt32, ((SESSION, Vi), (SELECTOR, ChannelName), (ARRAY_INOUT_I32, WaveformArraySize, WaveformArray), (OUT_I64, ActualPoints), (OUT_I64, FirstValidPoint), (OUT_R64, InitialXOffset), (OUT_R64, InitialXTimeSeconds), (OUT_R64, InitialXTimeFraction), (OUT_R64, XIncrement), (OUT_R64, ScaleFactor), (OUT_R64, ScaleOffset))) \
    ROW(HalqDsa_FetchWaveformReal64, F, ResolveIviDigitizerChannelMeasurement, IIviDigitizerChannelMeasurement, FetchWaveformReal64, ((SESSION, Vi), (SELECTOR, ChannelName), (ARRAY_INOUT_R64, WaveformArraySize, WaveformArray), (OUT_I64, ActualPoints), (OUT_I64, FirstValidPoint), (OUT_R64, InitialXOffset), (OUT_R64, InitialXTimeSeconds), (OUT_R64, InitialXTimeFraction), (OUT_R64, XIncrement))) \
    ROW(HalqDsa_FetchMultiRecordWaveformInt8, F, ResolveIviDigitizerChannelMultiRecordMeasurement, IIviDigitizerChannelMultiRecordMeasurement, FetchMultiRecordWaveformInt8, ((SESSION, Vi), (SELECTOR, ChannelName), (IN_I64, FirstRecord), (IN_I64, NumRecords), (IN_I64, OffsetWithinRecord), (IN_I64, NumPointsPerRecord), (ARRAY_INOUT_COUNTED_I8, WaveformArraySize, WaveformArray, WaveformArrayActualSize), (OUT_I64, ActualRecords), (RECORDS_I64, NumRecords, ActualPoints), (RECORDS_I64, NumRecords, FirstValidPoint), (RECORDS_R64, NumRecords, InitialXOffset), (RECORDS_R64, NumRecords, InitialXTimeSeconds), (RECORDS_R64, NumRecords, InitialXTimeFraction), (OUT_R64, XIncrement), (OUT_R64, ScaleFactor), (OUT_R64, ScaleOffset))) \
    ROW(HalqDsa_FetchMultiRecordWaveformInt16, F, ResolveIviDigitizerChannelMultiRecordMeasurement, IIviDigitizerChannelMultiRecordMeasurement, FetchMultiRecordWaveformInt16, ((SESSION, Vi), (SELECTOR, ChannelName), (IN_I64, FirstRecord), (IN_I64, NumRecords), (IN_I64, OffsetWithinRecord), (IN_I64, NumPointsPerRecord), (ARRAY_INOUT_COUNTED_I16, WaveformArraySize, WaveformArray, WaveformArrayActualSize), (OUT_I64, ActualRecords), (RECORDS_I64, NumRecords, ActualPoints), (RECORDS_I64, NumRecords, FirstValidPoint), (RECORDS_R64, NumRecords, InitialXOffset), (RECORDS_R64, NumRecords, InitialXTimeSeconds), (RECORDS_R64, NumRecords, InitialXTimeFraction), (OUT_R64, XIncrement), (OUT_R64, ScaleFactor), (OUT_R64, ScaleOffset))) \
    ROW(HalqDsa_FetchMultiRecordWaveformInt32, F, ResolveIviDigitizerChannelMultiRecordMeasurement, IIviDigitizerChannelMultiRecordMeasurement, FetchMultiRecordWaveformInt32, ((SESSION, Vi), (SELECTOR, ChannelName), (IN_I64, FirstRecord), (IN_I64, NumRecords), (IN_I64, OffsetWithinRecord), (IN_I64, NumPointsPerRecord), (ARRAY_INOUT_COUNTED_I32, WaveformArraySize, WaveformArray, WaveformArrayActualSize), (OUT_I64, ActualRecords), (RECORDS_I64, NumRecords, ActualPoints), (RECORDS_I64, NumRecords, FirstValidPoint), (RECORDS_R64, NumRecords, InitialXOffset), (RECORDS_R64, NumRecords, InitialXTimeSeconds), (RECORDS_R64, NumRecords, InitialXTimeFraction), (OUT_R64, XIncrement), (OUT_R64, ScaleFactor), (OUT_R64, ScaleOffset))) \
    ROW(HalqDsa_FetchMultiRecordWaveformReal64, F, ResolveIviDigitizerChannelMultiRecordMeasurement, IIviDigitizerChannelMultiRecordMeasurement, FetchMultiRecordWaveformReal64, ((SESSION, Vi), (SELECTOR, ChannelName), (IN_I64, FirstRecord), (IN_I64, NumRecords), (IN_I64, OffsetWithinRecord), (IN_I64, NumPointsPerRecord), (ARRAY_INOUT_COUNTED_R64, WaveformArraySize, WaveformArray, WaveformArrayActualSize), (OUT_I64, ActualRecords), (RECORDS_I64, NumRecords, ActualPoints), (RECORDS_I64, NumRecords, FirstValidPoint), (RECORDS_R64, NumRecords, InitialXOffset), (RECORDS_R64, NumRecords, InitialXTimeSeconds), (RECORDS_R64, NumRecords, InitialXTimeFraction), (OUT_R64, XIncrement))) \
    ROW(HalqDsa_FetchWaveform, F, ResolveHalqDsaChannelMeasurement, IHalqDsaChannelMeasurement, FetchWaveform, ((SESSION, Vi), (SELECTOR, ChannelName), (ARRAY_GET_R64, WaveformArraySize, WaveformArray, WaveformArrayActualSize), (OUT_I64, ActualPoints), (OUT_I64, FirstValidPoint), (OUT_R64, InitialXOffset), (OUT_R64, InitialXTimeSeconds), (OUT_R64, InitialXTimeFraction), (OUT_R64, XIncrement))) \
    ROW(HalqDsa_ReadWaveform, F, ResolveHalqDsaChannelMeasurement, IHalqDsaChannelMeasurement, ReadWaveform, ((SESSION, Vi), (SELECTOR, ChannelName), (IN_I64, MaxTimeMilliseconds), (ARRAY_GET_R64, WaveformArraySize, WaveformArray, WaveformArrayActualSize), (OUT_I64, ActualPoints), (OUT_I64, FirstValidPoint), (OUT_R64, InitialXOffset), (OUT_R64, InitialXTimeSeconds), (OUT_R64, InitialXTimeFraction), (OUT_R64, XIncrement))) \
    ROW(HalqDsa_ReadMeasurement, S, QueryHalqDsaMeasurement, IHalqDsaMeasurement, Read, ((SESSION, Vi), (IN_I32, MaxTimeMilliseconds), (IN_I32, NumRecords), (OUT_I32, ActualRecords), (TEXT, ChannelBufferSize, Channel), (RECORD_R64, DataArraySize, Data, DataActualSize), (RECORD_R64, TimeSecondsArraySize, TimeSeconds, TimeSecondsActualSize), (RECORD_R64, TimeFractionArraySize, TimeFraction, TimeFractionActualSize), (TEXT, AdditionalDataBufferSize, AdditionalData))) \
    ROW(HalqDsa_MemoryRead, S, QueryHalqDsaStreamingData, IHalqDsaStreamingData, MemoryRead, ((SESSION, Vi), (IN_I32, NumRecords), (OUT_I32, ActualRecords), (TEXT, ChannelBufferSize, Channel), (RECORD_R64, DataArraySize, Data, DataActualSize), (RECORD_R64, TimeSecondsArraySize, TimeSeconds, TimeSecondsActualSize), (RECORD_R64, TimeFractionArraySize, TimeFraction, TimeFractionActualSize), (TEXT, AdditionalDataBufferSize, AdditionalData))) \
    ROW(HalqDsa_MemoryReadEx, BODY(MemoryReadExBody), none, none, none, ((SESSION, Vi), (IN_I32, NumRecords), (OUT_I32, ActualRecords), (TEXT, ChannelBufferSize, Channel), (ARRAY_GET_R64, DataArraySize, Data, DataActualSize), (ARRAY_GET_R64, TimeSecondsArraySize, TimeSeconds, TimeSecondsActualSize), (ARRAY_GET_R64, TimeFractionArraySize, TimeFraction, TimeFractionActualSize), (TEXT, AdditionalDataBufferSize, AdditionalData))) \
    ROW(HalqDsa_GetLib, S, QueryHalqDsa, IHalqDsa, GetLib, ((SESSION, Vi), (OUT_I64, Val))) \
    ROW(HalqDsa_TachChannelReadFIFO, F, ResolveHalqDsaTachChannelFIFO, IHalqDsaTachChannelFIFO, Read, ((SESSION, Vi), (SELECTOR, ChannelName), (IN_I32, MaxTimeMilliseconds), (IN_I32, NumCounts), (OUT_I32, ActualCounts), (ARRAY_GET_R64, TimeSecondsArraySize, TimeSeconds, TimeSecondsActualSize), (ARRAY_GET_R64, TimeFractionArraySize, TimeFraction, TimeFractionActualSize))) \
    ROW(HalqDsa_ReadURN, F, ResolveHalqDsaChannelTEDS, IHalqDsaChannelTEDS, ReadURN, ((SESSION, Vi), (SELECTOR, ChannelName), (ARRAY_GET_I16, URNArraySize, URN, URNActualSize))) \
    ROW(HalqDsa_ReadTEDS, F, ResolveHalqDsaChannelTEDS, IHalqDsaChannelTEDS, ReadTEDS, ((SESSION, Vi), (SELECTOR, ChannelName), (ARRAY_GET_I16, TEDSArraySize, TEDS, TEDSActualSize))) \
    ROW(HalqDsa_GetCustomCJCConversion, F, ResolveHalqDsaChannelTemperatureThermocouple, IHalqDsaChannelTemperatureThermocouple, GetCustomCJCConversion, ((SESSION, Vi), (SELECTOR, ChannelName), (ARRAY_GET_R64, ConversionArraySize, Conversion, ConversionActualSize))) \
    ROW(HalqDsa_GetConversion, F, ResolveHalqDsaChannelTransducer, IHalqDsaChannelTransducer, GetConversion, ((SESSION, Vi), (SELECTOR, ChannelName), (ARRAY_GET_R64, ConversionArraySize, Conversion, ConversionActualSize))) \
    ROW(HalqDsa_GetFilterCoefficients, F, ResolveHalqDsaChannelSampling, IHalqDsaChannelSampling, GetFilterCoefficients, ((SESSION, Vi), (SELECTOR, ChannelName), (ARRAY_GET_R64, FilterCoefficientsArraySize, FilterCoefficients, FilterCoefficientsActualSize))) \
    ROW(HalqDsa_GetMeasurementFilterCoefficients, S, QueryHalqDsaMeasurementSampling, IHalqDsaMeasurementSampling, GetFilterCoefficients, ((SESSION, Vi), (ARRAY_GET_R64, FilterCoefficientsArraySize, FilterCoefficients, FilterCoefficientsActualSize))) \
    ROW(HalqDsa_WriteTEDS, E, ResolveHalqDsaChannelTEDS, IHalqDsaChannelTEDS, WriteTEDS, ((SESSION, Vi), (SELECTOR, ChannelName), (ARRAY_IN_I16, TEDSArraySize, TEDS))) \
    ROW(HalqDsa_SetCustomCJCConversion, E, ResolveHalqDsaChannelTemperatureThermocouple, IHalqDsaChannelTemperatureThermocouple, SetCustomCJCConversion, ((SESSION, Vi), (SELECTOR, ChannelName), (ARRAY_IN_R64, ConversionArraySize, Conversion))) \
    ROW(HalqDsa_SetConversion, E, ResolveHalqDsaChannelTransducer, IHalqDsaChannelTransducer, SetConversion, ((SESSION, Vi), (SELECTOR, ChannelName), (ARRAY_IN_R64, ConversionArraySize, Conversion))) \
    ROW(HalqDsa_SetFilterCoefficients, E, ResolveHalqDsaChannelSampling, IHalqDsaChannelSampling, SetFilterCoefficients, ((SESSION, Vi), (SELECTOR, ChannelName), (ARRAY_IN_R64, FilterCoefficientsArraySize, FilterCoefficients))) \
    ROW(HalqDsa_SetMeasurementFilterCoefficients, S, QueryHalqDsaMeasurementSampling, IHalqDsaMeasurementSampling, SetFilterCoefficients, ((SESSION, Vi), (ARRAY_IN_R64, FilterCoefficientsArraySize, FilterCoefficients))) \
    ROW(HalqDsa_DacArbitraryWaveformCreate, S, QueryHalqDsaDacArbitraryWaveform, IHalqDsaDacArbitraryWaveform, Create, ((SESSION, Vi), (ARRAY_IN_R64, DataArraySize, Data), (OUT_I32, Handle))) \
    ROW(HalqDsa_DacArbitrarySequenceCreate, S, QueryHalqDsaDacArbitrarySequence, IHalqDsaDacArbitrarySequence, Create, ((SESSION, Vi), (ARRAY_IN_I32, WaveformHandleArraySize, WaveformHandle), (ARRAY_IN_I32, LoopCountArraySize, LoopCount), (OUT_I32, Handle))) \
    ROW(HalqDsa_DacChannelArbitraryWrite, F, ResolveHalqDsaDacChannelArbitrary, IHalqDsaDacChannelArbitrary, Write, ((SESSION, Vi), (SELECTOR, ChannelName), (IN_I32, MaxTimeMilliseconds), (ARRAY_IN_R64, DataArraySize, Data), (OUT_I32, ActualSamples)))

// ---- Driver-specific channel and output functions ------------------------------------------------
#define HALQ_IVIC_Channel(ROW) \
    ROW(HalqDsa_AddChannelGroup, S, QueryHalqDsaChannels, IHalqDsaChannels, AddChannelGroup, ((SESSION, Vi), (IN_STR, Name), (IN_STR, Channels))) \
    ROW(HalqDsa_RemoveChannelGroup, S, QueryHalqDsaChannels, IHalqDsaChannels, RemoveChannelGroup, ((SESSION, Vi), (IN_STR, Name))) \
    ROW(HalqDsa_RemoveAllChannelGroups, S, QueryHalqDsaChannels, IHalqDsaChannels, RemoveAllChannelGroups, ((SESSION, Vi))) \
    ROW(HalqDsa_ChannelConfigure, E, ResolveHalqDsaChannel, IHalqDsaChannel, Configure, ((SESSION, Vi), (SELECTOR, ChannelName), (IN_BOOL, Enabled), (IN_I32, Coupling), (IN_R64, Range), (IN_I32, Mode), (IN_I32, Function))) \
    ROW(HalqDsa_AutoCal, E, ResolveHalqDsaChannel, IHalqDsaChannel, AutoCal, ((SESSION, Vi), (SELECTOR, ChannelName))) \
    ROW(HalqDsa_AutoRangeOnce, E, ResolveHalqDsaChannel, IHalqDsaChannel, AutoRangeOnce, ((SESSION, Vi), (SELECTOR, ChannelName))) \
    ROW(HalqDsa_AutoZero, E, ResolveHalqDsaChannel, IHalqDsaChannel, AutoZero, ((SESSION, Vi), (SELECTOR, ChannelName))) \
    ROW(HalqDsa_ConfigureFilter, E, ResolveHalqDsaChannelFilter, IHalqDsaChannelFilter, Configure, ((SESSION, Vi), (SELECTOR, ChannelName), (IN_R64, MinFrequency), (IN_R64, MaxFrequency))) \
    ROW(HalqDsa_ClearOverload, E, ResolveHalqDsaChannelOverload, IHalqDsaChannelOverload, Clear, ((SESSION, Vi), (SELECTOR, ChannelName), (IN_I32, Mask))) \
    ROW(HalqDsa_ConfigureOverload, E, ResolveHalqDsaChannelOverload, IHalqDsaChannelOverload, Configure, ((SESSION, Vi), (SELECTOR, ChannelName), (IN_I32, LatchEnabled), (IN_I32, Indicator), (IN_BOOL, UserLimitEnabled), (IN_R64, UserLowerLimit), (IN_R64, UserUpperLimit))) \
    ROW(HalqDsa_ConfigureSampling, E, ResolveHalqDsaChannelSampling, IHalqDsaChannelSampling, Configure, ((SESSION, Vi), (SELECTOR, ChannelName), (IN_I64, RecordSize), (IN_R64, SampleRate), (IN_BOOL, Oversample))) \
    ROW(HalqDsa_ConfigureStrain, E, ResolveHalqDsaChannelStrain, IHalqDsaChannelStrain, Configure, ((SESSION, Vi), (SELECTOR, ChannelName), (IN_I32, BridgeType), (IN_R64, GaugeFactor), (IN_R64, PoissonRatio), (IN_I32, ExcitationType), (IN_R64, ExcitationLevel), (IN_R64, UnstrainedVoltage), (IN_R64, LeadWireDesensitization), (IN_R64, LeadWireResistance))) \
    ROW(HalqDsa_MeasureLeadWireResistance, F, ResolveHalqDsaChannelStrain, IHalqDsaChannelStrain, MeasureLeadWireResistance, ((SESSION, Vi), (SELECTOR, ChannelName), (OUT_R64, LeadWireResistance))) \
    ROW(HalqDsa_MeasureExcitationLevel, F, ResolveHalqDsaChannelStrain, IHalqDsaChannelStrain, MeasureExcitationLevel, ((SESSION, Vi), (SELECTOR, ChannelName), (OUT_R64, ExcitationLevel))) \
    ROW(HalqDsa_MeasureUnstrainedVoltage, F, ResolveHalqDsaChannelStrain, IHalqDsaChannelStrain, MeasureUnstrainedVoltage, ((SESSION, Vi), (SELECTOR, ChannelName), (OUT_R64, UnstrainedVoltage))) \
    ROW(HalqDsa_MeasureWiringResistance, F, ResolveHalqDsaChannelStrain, IHalqDsaChannelStrain, MeasureWiringResistance, ((SESSION, Vi), (SELECTOR, ChannelName), (OUT_R64, WiringResistance))) \
    ROW(HalqDsa_MeasureThermalEMFOffset, F, ResolveHalqDsaChannelStrain, IHalqDsaChannelStrain, MeasureThermalEMFOffset, ((SESSION, Vi), (SELECTOR, ChannelName), (OUT_R64, ThermalEMFOffset))) \
    ROW(HalqDsa_ConfigureRTD, E, ResolveHalqDsaChannelTemperatureRTD, IHalqDsaChannelTemperatureRTD, Configure, ((SESSION, Vi), (SELECTOR, ChannelName), (IN_R64, Alpha), (IN_R64, Resistance))) \
    ROW(HalqDsa_ConfigureThermocouple, E, ResolveHalqDsaChannelTemperatureThermocouple, IHalqDsaChannelTemperatureThermocouple, Configure, ((SESSION, Vi), (SELECTOR, ChannelName), (IN_I32, Type), (IN_R64, FixedRefJunction), (IN_I32, RefJunctionType))) \
    ROW(HalqDsa_GetTachChannelName, N, QueryHalqDsaTachChannels, IHalqDsaTachChannels, get_Name, ((SESSION, Vi), (IN_I32, Index), (TEXT, NameBufferSize, Name))) \
    ROW(HalqDsa_ConfigureTachChannel, E, ResolveHalqDsaTachChannel, IHalqDsaTachChannel, Configure, ((SESSION, Vi), (SELECTOR, ChannelName), (IN_BOOL, Enabled), (IN_R64, Range), (IN_I32, Coupling), (IN_R64, Level), (IN_I32, Slope), (IN_R64, Hysteresis), (IN_R64, MaxFrequency), (IN_R64, MinFrequency), (IN_R64, PulsesPerRevolution))) \
    ROW(HalqDsa_TachChannelFifoClear, E, ResolveHalqDsaTachChannelFIFO, IHalqDsaTachChannelFIFO, Clear, ((SESSION, Vi), (SELECTOR, ChannelName))) \
    ROW(HalqDsa_GetDioChannelName, N, QueryHalqDsaDioChannels, IHalqDsaDioChannels, get_Name, ((SESSION, Vi), (IN_I32, Index), (TEXT, NameBufferSize, Name))) \
    ROW(HalqDsa_ConfigureDioChannel, E, ResolveHalqDsaDioChannel, IHalqDsaDioChannel, Configure, ((SESSION, Vi), (SELECTOR, ChannelName), (IN_I32, OutputMask), (IN_I32, State))) \
    ROW(HalqDsa_DioChannelSamplingConfigure, E, ResolveHalqDsaDioChannelSampling, IHalqDsaDioChannelSampling, Configure, ((SESSION, Vi), (SELECTOR, ChannelName), (IN_I64, RecordSize), (IN_R64, SampleRate))) \
    ROW(HalqDsa_GetDacChannelName, N, QueryHalqDsaDacChannels, IHalqDsaDacChannels, get_Name, ((SESSION, Vi), (IN_I32, Index), (TEXT, NameBufferSize, Name))) \
    ROW(HalqDsa_DacChannelConfigure, E, ResolveHalqDsaDacChannel, IHalqDsaDacChannel, Configure, ((SESSION, Vi), (SELECTOR, ChannelName), (IN_BOOL, Enabled), (IN_I32, OperationMode), (IN_I32, OutputMode), (IN_R64, BurstDutyCycle), (IN_R64, RampRate))) \
    ROW(HalqDsa_DacChannelClearShutdown, E, ResolveHalqDsaDacChannel, IHalqDsaDacChannel, ClearShutdown, ((SESSION, Vi), (SELECTOR, ChannelName))) \
    ROW(HalqDsa_DacChannelStandardWavefornConfigure, E, ResolveHalqDsaDacChannelStandardWaveform, IHalqDsaDacChannelStandardWaveform, Configure, ((SESSION, Vi), (SELECTOR, ChannelName), (IN_I32, Waveform), (IN_R64, Amplitude), (IN_R64, DCOffset), (IN_R64, Frequency), (IN_R64, StartPhase), (IN_I32, UpdateMode))) \
    ROW(HalqDsa_SendSoftwareUpdate, E, ResolveHalqDsaDacChannelStandardWaveform, IHalqDsaDacChannelStandardWaveform, SendSoftwareUpdate, ((SESSION, Vi), (SELECTOR, ChannelName))) \
    ROW(HalqDsa_DacChannelArbitraryClear, E, ResolveHalqDsaDacChannelArbitrary, IHalqDsaDacChannelArbitrary, Clear, ((SESSION, Vi), (SELECTOR, ChannelName))) \
    ROW(HalqDsa_DacChannelArbitraryGetStatus, F, ResolveHalqDsaDacChannelArbitrary, IHalqDsaDacChannelArbitrary, GetStatus, ((SESSION, Vi), (SELECTOR, ChannelName), (IN_I32, ArbStatusMask), (OUT_I32, Status))) \
    ROW(HalqDsa_DacChannelArbitraryConfigureWaveform, E, ResolveHalqDsaDacChannelArbitrary, IHalqDsaDacChannelArbitrary, ConfigureWaveform, ((SESSION, Vi), (SELECTOR, ChannelName), (IN_I32, Handle), (IN_R64, Gain), (IN_R64, Offset))) \
    ROW(HalqDsa_DacChannelArbitraryConfigureSequence, E, ResolveHalqDsaDacChannelArbitrary, IHalqDsaDacChannelArbitrary, ConfigureSequence, ((SESSION, Vi), (SELECTOR, ChannelName), (IN_I32, Handle), (IN_R64, Gain), (IN_R64, Offset))) \
    ROW(HalqDsa_DacChannelSamplingConfigure, E, ResolveHalqDsaDacChannelSampling, IHalqDsaDacChannelSampling, Configure, ((SESSION, Vi), (SELECTOR, ChannelName), (IN_I64, RecordSize), (IN_R64, SampleRate))) \
    ROW(HalqDsa_ClearMemory, S, QueryHalqDsaDacArbitrary, IHalqDsaDacArbitrary, ClearMemory, ((SESSION, Vi))) \
    ROW(HalqDsa_DacArbitraryWaveformClear, S, QueryHalqDsaDacArbitraryWaveform, IHalqDsaDacArbitraryWaveform, Clear, ((SESSION, Vi), (IN_I32, Handle))) \
    ROW(HalqDsa_DacArbitrarySequenceClear, S, QueryHalqDsaDacArbitrarySequence, IHalqDsaDacArbitrarySequence, Clear, ((SESSION, Vi), (IN_I32, Handle)))

// ---- Attributes by id ------------------------------------------------------------------------
// Each export hands its arguments unchanged to the dispatch of its type and direction over the
// attribute table (attr/AttributeTable.h).
#define HALQ_IVIC_Attribute(ROW) \
    ROW(HalqDsa_GetAttributeViInt32, BODY(attr::DispatchGetAttributeViInt32), none, none, none, ((SESSION, Vi), (SELECTOR, RepCapIdentifier), (IN_ATTR, AttributeID), (OUT_I32, AttributeValue))) \
    ROW(HalqDsa_GetAttributeViInt64, BODY(attr::DispatchGetAttributeViInt64), none, none, none, ((SESSION, Vi), (SELECTOR, RepCapIdentifier), (IN_ATTR, AttributeID), (OUT_I64, AttributeValue))) \
    ROW(HalqDsa_GetAttributeViReal64, BODY(attr::DispatchGetAttributeViReal64), none, none, none, ((SESSION, Vi), (SELECTOR, RepCapIdentifier), (IN_ATTR, AttributeID), (OUT_R64, AttributeValue))) \
    ROW(HalqDsa_GetAttributeViBoolean, BODY(attr::DispatchGetAttributeViBoolean), none, none, none, ((SESSION, Vi), (SELECTOR, RepCapIdentifier), (IN_ATTR, AttributeID), (OUT_BOOL, AttributeValue))) \
    ROW(HalqDsa_GetAttributeViSession, BODY(attr::DispatchGetAttributeViSession), none, none, none, ((SESSION, Vi), (SELECTOR, RepCapIdentifier), (IN_ATTR, AttributeID), (OUT_SESSION, AttributeValue))) \
    ROW(HalqDsa_GetAttributeViString, BODY(attr::DispatchGetAttributeViString), none, none, none, ((SESSION, Vi), (SELECTOR, RepCapIdentifier), (IN_ATTR, AttributeID), (TEXT, BufferSize, AttributeValue))) \
    ROW(HalqDsa_SetAttributeViInt32, BODY(attr::DispatchSetAttributeViInt32), none, none, none, ((SESSION, Vi), (SELECTOR, RepCapIdentifier), (IN_ATTR, AttributeID), (IN_I32, AttributeValue))) \
    ROW(HalqDsa_SetAttributeViInt64, BODY(attr::DispatchSetAttributeViInt64), none, none, none, ((SESSION, Vi), (SELECTOR, RepCapIdentifier), (IN_ATTR, AttributeID), (IN_I64, AttributeValue))) \
    ROW(HalqDsa_SetAttributeViReal64, BODY(attr::DispatchSetAttributeViReal64), none, none, none, ((SESSION, Vi), (SELECTOR, RepCapIdentifier), (IN_ATTR, AttributeID), (IN_R64, AttributeValue))) \
    ROW(HalqDsa_SetAttributeViBoolean, BODY(attr::DispatchSetAttributeViBoolean), none, none, none, ((SESSION, Vi), (SELECTOR, RepCapIdentifier), (IN_ATTR, AttributeID), (IN_BOOL, AttributeValue))) \
    ROW(HalqDsa_SetAttributeViSession, BODY(attr::DispatchSetAttributeViSession), none, none, none, ((SESSION, Vi), (SELECTOR, RepCapIdentifier), (IN_ATTR, AttributeID), (IN_SESSION, AttributeValue))) \
    ROW(HalqDsa_SetAttributeViString, BODY(attr::DispatchSetAttributeViString), none, none, none, ((SESSION, Vi), (SELECTOR, RepCapIdentifier), (IN_ATTR, AttributeID), (IN_STR, AttributeValue)))

// Every group, in the order the header lists them.
#define HALQ_IVIC_GROUPS(G) G(Session) G(Inherent) G(Attribute) G(Digitizer) G(Transfer) G(LxiSync) G(System) G(Channel)

// ---- Expansion helpers -----------------------------------------------------------------------
// A for-each over a parenthesized list of cells, recursing by deferred expansion.
#define HALQ_IVIC_PARENS ()
// Rescans its text often enough to finish the deferred recursion of HALQ_IVIC_EACH_COMMA_STEP.
// Four nested calls on each of three levels give 4 x 4 x 4 = 64 uses of HALQ_IVIC_EXPAND1, and
// each rescan lets at least one more cell through, so a list of 64 cells still comes out whole.
// The longest rows here, the integer FetchMultiRecordWaveform exports, have 16 cells. A list too
// long for the passes would keep a stray HALQ_IVIC_EACH_COMMA_AGAIN () at its end: a compile error
// in a parameter list, but merely wrong text in a RowDescriptor.
#define HALQ_IVIC_EXPAND(...) HALQ_IVIC_EXPAND3(HALQ_IVIC_EXPAND3(HALQ_IVIC_EXPAND3(HALQ_IVIC_EXPAND3(__VA_ARGS__))))
// The four calls can nest because the inner ones stand in the argument, and an argument is
// expanded completely before it is put into the body. A macro named in its own body is a different
// matter: the preprocessor leaves it alone. That is why each level calls the next one by another
// name and why the three levels cannot be folded into one macro that calls itself.
#define HALQ_IVIC_EXPAND3(...) HALQ_IVIC_EXPAND2(HALQ_IVIC_EXPAND2(HALQ_IVIC_EXPAND2(HALQ_IVIC_EXPAND2(__VA_ARGS__))))
// One call makes 4 passes through HALQ_IVIC_EXPAND1, so one call of the level above makes 16. A
// further level of the same form would raise the total from 64 to 256. The passes are made for
// short lists too, so every added level costs preprocessing time on each row in each file that
// expands the tables.
#define HALQ_IVIC_EXPAND2(...) HALQ_IVIC_EXPAND1(HALQ_IVIC_EXPAND1(HALQ_IVIC_EXPAND1(HALQ_IVIC_EXPAND1(__VA_ARGS__))))
// Gives its arguments back unchanged; what counts is the rescan the preprocessor makes of the
// result. After one pass the text ends in HALQ_IVIC_EACH_COMMA_AGAIN ()(M, remaining cells), and
// only in the next scan are that name and its parentheses seen side by side and taken as a call.
// It has to be variadic, since the commas already produced between finished parameters would
// otherwise count as surplus arguments.
#define HALQ_IVIC_EXPAND1(...) __VA_ARGS__
// HALQ_IVIC_EACH_COMMA(M, ((a, b), (c))) is M(a, b), M(c).
#define HALQ_IVIC_EACH_COMMA(M, list) HALQ_IVIC_EACH_COMMA_I(M, HALQ_IVIC_UNPAREN list)
// Called without parentheses of its own: the list written after the name supplies them.
// HALQ_IVIC_UNPAREN ((SESSION, Vi), (IN_I32, Units)) becomes (SESSION, Vi), (IN_I32, Units), so
// only the outer pair goes. Each cell keeps its own parentheses, which protect the comma between
// kind and name and let the cell serve later as the argument list of M.
#define HALQ_IVIC_UNPAREN(...) __VA_ARGS__
// One more step, so that __VA_OPT__ below sees the list already unwrapped (and empty when it is).
#define HALQ_IVIC_EACH_COMMA_I(M, ...) HALQ_IVIC_EACH_COMMA_OF(M, __VA_ARGS__)
// Starts the walk and wraps it once in HALQ_IVIC_EXPAND, so that the steps themselves need no
// rescans of their own. __VA_OPT__, standard since C++20, drops the whole body when there are no
// cells, so the list () gives an empty parameter list instead of a step with an empty first cell.
// M must not use HALQ_IVIC_EACH_COMMA itself: the name is still being expanded at that point, so
// an inner use would stay in the text as it is.
#define HALQ_IVIC_EACH_COMMA_OF(M, ...) __VA_OPT__(HALQ_IVIC_EXPAND(HALQ_IVIC_EACH_COMMA_STEP(M, __VA_ARGS__)))
// Handles one cell and defers the rest. "M first" turns into a call because the cell brings its
// parentheses: HALQ_IVIC_PARAM (SESSION, Vi). The comma stands inside __VA_OPT__, so it appears
// between cells but not after the last one. HALQ_IVIC_PARENS keeps the recursion from being tried
// too early: in this scan HALQ_IVIC_EACH_COMMA_AGAIN is followed by a name and not by a
// parenthesis, so it is no call yet. With ((SESSION, Vi), (IN_I32, Units)) the first scan finishes
// ViSession Vi and a later one ViInt32 Units.
#define HALQ_IVIC_EACH_COMMA_STEP(M, first, ...) \
    M first __VA_OPT__(, HALQ_IVIC_EACH_COMMA_AGAIN HALQ_IVIC_PARENS(M, __VA_ARGS__))
// Yields just the name of the step macro; the (M, remaining cells) that follows in the text then
// completes the call. The detour is needed because a direct mention of HALQ_IVIC_EACH_COMMA_STEP
// in its own body would be marked as not expandable for good, whereas a name that first appears in
// a later scan is expanded normally.
#define HALQ_IVIC_EACH_COMMA_AGAIN() HALQ_IVIC_EACH_COMMA_STEP

// One argument cell (kind, names...) as its C parameters.
#define HALQ_IVIC_PARAM(kind, ...) HALQ_IVIC_PARAM_##kind(__VA_ARGS__)
// Missing only in the two rows that open a session, HalqDsa_init and HalqDsa_InitWithOptions,
// which hand one out instead. This header includes nothing but <string_view>, so the Vi types here
// and below are bare names: a file that expands rows into C code must have them declared first, as
// Exports.cpp does through HalqDsa.h. The descriptors at the end need them as text only.
#define HALQ_IVIC_PARAM_SESSION(name) ViSession name
// Also the second parameter of the attribute rows, where it is called RepCapIdentifier and goes to
// the dispatch function as the caller passed it. In an E row one selector can cause several calls
// of the member: if it names three items and the second gives a nonzero status, the member has run
// for the first two and the third is not touched. In an F row the member runs for one item at
// most.
#define HALQ_IVIC_PARAM_SELECTOR(name) ViConstString name
// The C side says ViInt32 even where the member takes an enumeration, so the public prototype
// names no COM type and C callers need none of the interface headers. In N rows this is the kind
// of the Index cell, which stands between the session and the name text.
#define HALQ_IVIC_PARAM_IN_I32(name) ViInt32 name
// Used for record sizes, record numbers and sample counts. In the FetchMultiRecordWaveform rows
// the IN_I64 cell NumRecords has a second role: the RECORDS_I64 and RECORDS_R64 cells further on
// refer to it by name for the length of their arrays. Renaming it means renaming it in those cells
// as well.
#define HALQ_IVIC_PARAM_IN_I64(name) ViInt64 name
// Points in time take two cells of this kind, whole seconds and fraction, as in the alarm rows
// with TimeSeconds and TimeFraction. Both are ViReal64, so the compiler cannot notice if the two
// are exchanged in a row; their order has to match the member's by hand.
#define HALQ_IVIC_PARAM_IN_R64(name) ViReal64 name
// The member gets a VARIANT_BOOL, in which true is -1 and not 1: a caller's VI_TRUE, which is 1,
// therefore has to be converted and cannot just be passed on. In BODY rows no conversion takes
// place; InitBody and InitWithOptionsBody receive IdQuery and Reset as ViBoolean.
#define HALQ_IVIC_PARAM_IN_BOOL(name) ViBoolean name
// The same C type as a selector, but a different kind, because this string is an argument of the
// member and is not used to find the object. HalqDsa_AddEvent shows the difference: EventName is
// IN_STR there, as the event is named to the collection, while HalqDsa_ConfigureEvent has it as
// SELECTOR. A BODY row gets the plain C string, for example OptionString in InitWithOptionsBody.
#define HALQ_IVIC_PARAM_IN_STR(name) ViConstString name
// The pointer type is all this macro settles; the check for VI_NULL and the conditional store
// belong to the code that makes the call. A BODY row has to do both itself: MemoryReadExBody tests
// ActualRecords before it reads anything and writes it only after a read that did not fail, or as
// 0 when the first record does not fit.
#define HALQ_IVIC_PARAM_OUT_I32(name) ViInt32* name
// Besides counts, this kind carries the Val of HalqDsa_GetLib, and that value is an address:
// MemoryReadExBody takes what the same member GetLib returns and casts it to LibDsa*. It needs the
// full 64 bits, so the cell must not be narrowed to OUT_I32.
#define HALQ_IVIC_PARAM_OUT_I64(name) ViInt64* name
// Rows may hold several of these in a sequence, such as InitialXOffset, InitialXTimeSeconds,
// InitialXTimeFraction and XIncrement in the waveform rows. As the cells are matched to the
// member's parameters by position alone and share one type, a swapped pair compiles and gives the
// caller exchanged values.
#define HALQ_IVIC_PARAM_OUT_R64(name) ViReal64* name
// In the tables above this kind occurs in BODY rows only: CallerHasLock of the two lock functions
// and AttributeValue of HalqDsa_GetAttributeViBoolean. There the ViBoolean pointer goes straight
// to the body, and LockSessionBody and UnlockSessionBody pass it on to the IviSession calls
// without looking at it.
#define HALQ_IVIC_PARAM_OUT_BOOL(name) ViBoolean* name
// Used by HalqDsa_error_query for ErrorCode. The member's parameter is in-out, so the caller's
// variable is read before the call as well as written after it, and should hold a defined value
// even though only the result matters to the caller.
#define HALQ_IVIC_PARAM_INOUT_I32(name) ViInt32* name
// Used by HalqDsa_self_test for TestResult, whose C type is narrower than the member's LONG. A
// value of -1 goes in as the LONG -1 because the sign is kept, and a LONG of 65537 (0x10001) comes
// back as 1, since only the low 16 bits are stored. Results outside -32768 to 32767 therefore do
// not reach the caller intact.
#define HALQ_IVIC_PARAM_INOUT_I16(name) ViInt16* name
// One cell, two C parameters, with the size in front of the buffer. When the buffer is too small
// the function's result is a positive number, the size the text needs, which is neither an error
// nor VI_SUCCESS; callers must compare with 0 and not only test for negative values. Where a row
// has several texts, the first that gives a nonzero result decides, as ReportRecordDoesNotFit also
// does for the channel text before the additional data.
#define HALQ_IVIC_PARAM_TEXT(size, buffer) ViInt32 size, ViChar buffer[]
// The 256 is documentation for the caller: in C and C++ a parameter declared as an array is a
// pointer, so the compiler enforces no length and the caller has to supply all 256 characters. The
// bodies in Exports.cpp copy with kFixedText, also 256; the two numbers have to be changed
// together, or the bodies would write to a length other than the one the prototype promises.
#define HALQ_IVIC_PARAM_TEXT256(buffer) ViChar buffer[256]
// The array is not const in the signature although the member works on a copy and nothing is
// written back. In E rows such as HalqDsa_SetConversion the same caller's array serves every item
// the selector names, with a fresh SAFEARRAY for each, so a member that changes its array cannot
// affect what the next item receives.
#define HALQ_IVIC_PARAM_ARRAY_IN_R64(size, array) ViInt32 size, ViReal64 array[]
// Used by HalqDsa_DacArbitrarySequenceCreate, which has two such cells, WaveformHandle and
// LoopCount. Each brings a size of its own, so the two lengths are independent in the C signature
// and nothing in the row ties them together.
#define HALQ_IVIC_PARAM_ARRAY_IN_I32(size, array) ViInt32 size, ViInt32 array[]
#define HALQ_IVIC_PARAM_ARRAY_OUT_R64(size, array, actual) ViInt32 size, ViReal64 array[], ViInt32* actual
// The size is ViInt64 here, unlike the ViInt32 of the ARRAY_IN and ARRAY_GET kinds, so the two
// families cannot be exchanged without changing the prototype. The array goes in as well as out,
// so its elements are read before the member runs and must be readable over the whole size. The
// kind has no parameter for a count; the rows using it report their points through the separate
// cells ActualPoints and FirstValidPoint.
#define HALQ_IVIC_PARAM_ARRAY_INOUT_I8(size, array) ViInt64 size, ViInt8 array[]
// The rows with integer arrays end in ScaleFactor and ScaleOffset, which the Real64 rows lack. A
// new integer waveform row needs both cells if its member has these parameters, since a missing
// cell shifts nothing but leaves the call one argument short and does not compile.
#define HALQ_IVIC_PARAM_ARRAY_INOUT_I16(size, array) ViInt64 size, ViInt16 array[]
// Follows the same pattern for 32-bit samples, in HalqDsa_ReadWaveformInt32 and
// HalqDsa_FetchWaveformInt32. The size counts elements and not bytes: an array of 1000 samples has
// size 1000 here and takes 4000 bytes.
#define HALQ_IVIC_PARAM_ARRAY_INOUT_I32(size, array) ViInt64 size, ViInt32 array[]
// Used by HalqDsa_ReadWaveformReal64 and HalqDsa_FetchWaveformReal64. The exports
// HalqDsa_ReadWaveform and HalqDsa_FetchWaveform also deliver ViReal64 samples but use
// ARRAY_GET_R64, with a 32-bit size, a count after the array and no input from the caller's
// buffer; the similar names do not mean the same parameters.
#define HALQ_IVIC_PARAM_ARRAY_INOUT_R64(size, array) ViInt64 size, ViReal64 array[]
// Adds a count behind the array, for the multi-record rows. It tells how many elements were copied
// into WaveformArray over the records together; the points of each single record come back
// separately in the RECORDS_I64 array ActualPoints. Being checked for VI_NULL, the count is not
// optional here.
#define HALQ_IVIC_PARAM_ARRAY_INOUT_COUNTED_I8(size, array, actual) ViInt64 size, ViInt8 array[], ViInt64* actual
// The count is ViInt64*, matching the 64-bit size, while the ARRAY_GET kinds use ViInt32* for
// theirs. A caller that passes the address of a 32-bit variable gets a type error from the
// prototype, not a write past the variable.
#define HALQ_IVIC_PARAM_ARRAY_INOUT_COUNTED_I16(size, array, actual) ViInt64 size, ViInt16 array[], ViInt64* actual
// Used by HalqDsa_FetchMultiRecordWaveformInt32. As with the other counted kinds, the copy back
// ends at the caller's size: with room for 500 elements and 800 in the member's array, 500 are
// copied and the count says 500, so a full buffer does not by itself show that everything arrived.
#define HALQ_IVIC_PARAM_ARRAY_INOUT_COUNTED_I32(size, array, actual) ViInt64 size, ViInt32 array[], ViInt64* actual
// Used by HalqDsa_FetchMultiRecordWaveformReal64, the one multi-record row without scale cells.
// Its RECORDS_R64 cells give per-record start times and offsets of the same element type as the
// samples, but they are sized by NumRecords and not by WaveformArraySize.
#define HALQ_IVIC_PARAM_ARRAY_INOUT_COUNTED_R64(size, array, actual) ViInt64 size, ViReal64 array[], ViInt64* actual
// The caller's array is output only: the member starts from a null SAFEARRAY, so the buffer may be
// uninitialized. If the member returns 100 elements and the size is 40, 40 are copied and the
// count is 40; the caller does not learn of the other 60 from it. HalqDsa_MemoryReadEx uses this
// kind too, but as a BODY row it takes only the parameter list from it.
#define HALQ_IVIC_PARAM_ARRAY_GET_R64(size, array, actual) ViInt32 size, ViReal64 array[], ViInt32* actual
// Gives exactly the C parameters of ARRAY_GET_R64; the kinds are separate because the calling code
// treats a short buffer differently. With 100 elements from the member and room for 40, the count
// here is 100 and the function reports an error, so the caller can enlarge the array and try
// again. Replacing one kind by the other in a row compiles without complaint and changes that
// contract. MemoryReadExBody builds a comparable answer by hand in ReportRecordDoesNotFit.
#define HALQ_IVIC_PARAM_RECORD_R64(size, array, actual) ViInt32 size, ViReal64 array[], ViInt32* actual
// Used for the URN and TEDS contents of a channel, in F rows, so exactly one channel answers per
// call. Sizes and counts are in 16-bit elements and not in bytes: a returned count of 8 stands for
// 16 bytes of the caller's buffer.
#define HALQ_IVIC_PARAM_ARRAY_GET_I16(size, array, actual) ViInt32 size, ViInt16 array[], ViInt32* actual
// The counterpart for HalqDsa_WriteTEDS. That row has shape E, so one call writes the same data to
// each channel the selector names, whereas HalqDsa_ReadTEDS reads from a single one. The array is
// the caller's ViInt16 data, sized in elements as in the reading kind.
#define HALQ_IVIC_PARAM_ARRAY_IN_I16(size, array) ViInt32 size, ViInt16 array[]
// The count is deliberately left out of the C parameters, because an earlier IN_I64 cell has
// already declared it: (RECORDS_I64, NumRecords, ActualPoints) becomes only ViInt64
// ActualPoints[]. Emitting it here would declare NumRecords a second time and fail to compile. The
// caller must provide room for NumRecords entries in each of these arrays; the number of records
// really delivered comes in ActualRecords.
#define HALQ_IVIC_PARAM_RECORDS_I64(count, array) ViInt64 array[]
// Works like RECORDS_I64 for the per-record offsets and times. If NumRecords is 10 and the member
// returns 7 elements, the first 7 entries are written and the last 3 keep what the caller had
// there, so entries should be read only up to ActualRecords.
#define HALQ_IVIC_PARAM_RECORDS_R64(count, array) ViReal64 array[]
// Used by HalqDsa_error_message for the code to be explained. This is input data and has nothing
// to do with the outcome of the call itself: ErrorMessageBody looks the code up in the status
// table first and in the queue's texts second, and its own result comes from copying the text.
#define HALQ_IVIC_PARAM_IN_STATUS(name) ViStatus name
// Used by HalqDsa_GetError. Its row fixes the C order as code, size, text, while GetErrorBody
// passes size before code to GetRecordedError; the body does the reordering, so the row has to
// keep the public order and not follow the inner function.
#define HALQ_IVIC_PARAM_OUT_STATUS(name) ViStatus* name
// Used for ResourceName in the two opening rows. It has a kind of its own because ViRsrc is a
// different type from ViConstString: the VISA types define it without const, and IN_STR would give
// a prototype that does not match the parameter type of InitBody.
#define HALQ_IVIC_PARAM_RSRC(name) ViRsrc name
// The last parameter of the opening rows, where InitSession receives the pointer, and the value of
// HalqDsa_GetAttributeViSession. Unlike SESSION it is a pointer the function writes through, so in
// the opening rows the cell called Vi is a result and not the handle the call works on.
#define HALQ_IVIC_PARAM_OUT_SESSION(name) ViSession* name
// A session given as a value, in HalqDsa_SetAttributeViSession. It expands to the same C type as
// SESSION but is kept apart because the row already has its SESSION cell: that one says which
// driver object to use, this one is the data stored in the attribute.
#define HALQ_IVIC_PARAM_IN_SESSION(name) ViSession name
// The attribute number in the twelve rows of the attribute group, each time between the selector
// and the value. The dispatch functions take the parameters in this order, and the row adds no
// check that the number belongs to the type named in the export; it only passes the number on.
#define HALQ_IVIC_PARAM_IN_ATTR(name) ViAttr name

// The C parameter list of a row's argument list.
#define HALQ_IVIC_PARAMS(args) HALQ_IVIC_EACH_COMMA(HALQ_IVIC_PARAM, args)

// ---- Descriptors -----------------------------------------------------------------------------
#define HALQ_IVIC_STRING(...) #__VA_ARGS__
// The second step is what makes the text useful: # takes its argument as written, while an
// argument passed through one more macro is expanded first. With HALQ_IVIC_STRING alone the
// descriptor of HalqDsa_Abort would read HALQ_IVIC_PARAMS(((SESSION, Vi))); through this macro it
// reads ViSession Vi. Both are variadic because the expanded parameter list contains commas of its
// own, which # __VA_ARGS__ keeps.
#define HALQ_IVIC_XSTRING(...) HALQ_IVIC_STRING(__VA_ARGS__)
// Turns a row into one initializer of RowDescriptor, with the comma at its end so that rows can
// follow one another in an array. The first five cells use # directly and stay as written: S, none
// or BODY(InitBody) become text without being looked up, so no interface, resolver or body has to
// be declared. Only the argument list is expanded before it becomes a string. The strings fill the
// fields by position, so their order here must be that of the struct's members.
#define HALQ_IVIC_DESCRIBE(name, shape, access, Interface, member, args) \
    {#name, #shape, #access, #Interface, #member, HALQ_IVIC_XSTRING(HALQ_IVIC_PARAMS(args))},

namespace halq::ivic {

// What one row says, as text: for tests and for the header writer.
struct RowDescriptor {
    // The exported function's C name, prefix included, such as HalqDsa_Abort. These are the names
    // C callers link against and must be unique over all groups, since each one becomes a separate
    // C function. Like the other views it refers to a string literal, so copies of it stay valid
    // for the life of the process.
    std::string_view name;
    // One of S, E, F and N, or the whole BODY(...) cell as written, for example BODY(CloseBody).
    // Code that wants to recognise hand-written rows has to look for the beginning BODY( and not
    // compare the entire text.
    std::string_view shape;
    // The function that finds the driver object. In these tables S and N rows name a Query
    // function, which needs the session alone, and E and F rows a Resolve function, which also
    // takes the selector. BODY rows have the text none here, not an empty string, and the same
    // holds for the two fields that follow.
    std::string_view access;
    // The COM interface whose member is called. It has to fit the lookup in access, for instance
    // IIviDigitizerArm with QueryIviDigitizerArm; as text the two are not compared, so a mismatch
    // shows up only where the row is expanded into a definition, or in a test that checks it.
    std::string_view interface;
    // The member called on the interface. It cannot be derived from the export's name:
    // HalqDsa_LoadStoredConfiguration calls LoadSavedConfiguration, HalqDsa_DsaSendSoftwareArm
    // calls SendSoftwareArm, and properties carry their get_ or put_ prefix, as in put_Holdoff.
    std::string_view member;
    // The kinds are gone at this point, only the C types and names remain. HalqDsa_MemoryRead and
    // HalqDsa_MemoryReadEx therefore have the same text here, although one uses RECORD_R64 and the
    // other ARRAY_GET_R64; a test that cares about how outputs are treated cannot see it from this
    // field.
    std::string_view parameters; // the C parameter list as the header prints it
};

// The arrays are inline, so the files that include this header share one object of each, and
// constexpr, so their contents can be checked at compile time. Their lengths follow from the rows,
// here three: a row added to a table appears in its array with no further change. A new group, in
// contrast, needs an array of its own here, an entry in HALQ_IVIC_GROUPS and an expansion in a
// source file that defines the exports.
inline constexpr RowDescriptor kSessionRows[] = {HALQ_IVIC_Session(HALQ_IVIC_DESCRIBE)};
// Mixes both ways of working: ten rows of shape S that call IIviDriverUtility or
// IIviDriverOperation, then six BODY rows for revision, locking and errors. Code that walks this
// array and uses access, interface and member must therefore be ready for none in them.
inline constexpr RowDescriptor kInherentRows[] = {HALQ_IVIC_Inherent(HALQ_IVIC_DESCRIBE)};
// Twelve rows, a getter and a setter for each of six value types. All are BODY rows, and the body
// text contains the namespace, as in BODY(attr::DispatchGetAttributeViInt32), because the bodies
// are looked up relative to halq::ivic.
inline constexpr RowDescriptor kAttributeRows[] = {HALQ_IVIC_Attribute(HALQ_IVIC_DESCRIBE)};
// Contains the shapes S, E, F and N but no BODY row, so access, interface and member always name
// something real here. Arm and trigger sources appear as parallel rows with the same argument
// kinds and differ in the resolver, the interface and the name of the selector.
inline constexpr RowDescriptor kDigitizerRows[] = {HALQ_IVIC_Digitizer(HALQ_IVIC_DESCRIBE)};
// The rows with arrays are gathered here, for reading as well as writing. HalqDsa_MemoryReadEx is
// the single BODY row among them, because it bypasses the member call and lets the model write
// into the caller's buffers directly. The group has no N rows.
inline constexpr RowDescriptor kTransferRows[] = {HALQ_IVIC_Transfer(HALQ_IVIC_DESCRIBE)};
// Defined in ObjectExports.cpp, not in Exports.cpp, like the two groups after it; the descriptors
// are available wherever this header is included, whichever file defines the functions. The export
// names carry a second prefix, HalqDsa_IviLxiSync_, which keeps HalqDsa_IviLxiSync_AddEvent apart
// from HalqDsa_AddEvent in the system group.
inline constexpr RowDescriptor kLxiSyncRows[] = {HALQ_IVIC_LxiSync(HALQ_IVIC_DESCRIBE)};
// Here some export names had to differ from their members to stay unique in C:
// HalqDsa_DsaSendSoftwareTrigger stands beside HalqDsa_SendSoftwareTrigger of the digitizer group,
// and each calls SendSoftwareTrigger on its own interface. A search by member name alone can
// therefore find more than one row over the groups.
inline constexpr RowDescriptor kSystemRows[] = {HALQ_IVIC_System(HALQ_IVIC_DESCRIBE)};
// The last group, in the order of HALQ_IVIC_GROUPS. Configure and Clear recur here as members of
// many interfaces, so a row is identified by interface and member together. The names are taken
// over exactly as exported, including HalqDsa_DacChannelStandardWavefornConfigure; changing the
// spelling in the table would change the symbol that callers link against.
inline constexpr RowDescriptor kChannelRows[] = {HALQ_IVIC_Channel(HALQ_IVIC_DESCRIBE)};

} // namespace halq::ivic
