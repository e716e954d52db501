/* HalqDsa.h: the C interface of the HalqDsa driver library (libHalqDsa.so).
   Written by WriteHalqDsaHeader from the driver's tables: do not edit.
   Every function returns a ViStatus: 0 success, negative an error, positive a
   warning or the buffer size a cut text needs; HalqDsa_GetError gives its text. */
#ifndef HALQDSA_H
#define HALQDSA_H

#include "ViTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Opening and closing a session */
ViStatus HalqDsa_init(ViRsrc ResourceName, ViBoolean IdQuery, ViBoolean Reset, ViSession* Vi);
ViStatus HalqDsa_InitWithOptions(ViRsrc ResourceName, ViBoolean IdQuery, ViBoolean Reset, ViConstString OptionString, ViSession* Vi);
ViStatus HalqDsa_close(ViSession Vi);

/* Inherent and error functions */
ViStatus HalqDsa_reset(ViSession Vi);
ViStatus HalqDsa_ResetWithDefaults(ViSession Vi);
ViStatus HalqDsa_Disable(ViSession Vi);
ViStatus HalqDsa_self_test(ViSession Vi, ViInt16* TestResult, ViChar TestMessage[256]);
ViStatus HalqDsa_error_query(ViSession Vi, ViInt32* ErrorCode, ViChar ErrorMessage[256]);
ViStatus HalqDsa_InvalidateAllAttributes(ViSession Vi);
ViStatus HalqDsa_ClearInterchangeWarnings(ViSession Vi);
ViStatus HalqDsa_ResetInterchangeCheck(ViSession Vi);
ViStatus HalqDsa_GetNextInterchangeWarning(ViSession Vi, ViInt32 BufferSize, ViChar InterchangeWarning[]);
ViStatus HalqDsa_GetNextCoercionRecord(ViSession Vi, ViInt32 BufferSize, ViChar CoercionRecord[]);
ViStatus HalqDsa_revision_query(ViSession Vi, ViChar DriverRev[256], ViChar InstrRev[256]);
ViStatus HalqDsa_LockSession(ViSession Vi, ViBoolean* CallerHasLock);
ViStatus HalqDsa_UnlockSession(ViSession Vi, ViBoolean* CallerHasLock);
ViStatus HalqDsa_error_message(ViSession Vi, ViStatus ErrorCode, ViChar ErrorMessage[256]);
ViStatus HalqDsa_GetError(ViSession Vi, ViStatus* ErrorCode, ViInt32 BufferSize, ViChar Description[]);
ViStatus HalqDsa_ClearError(ViSession Vi);

/* Attributes by id (the HALQDSA_ATTR_* ids below) */
ViStatus HalqDsa_GetAttributeViInt32(ViSession Vi, ViConstString RepCapIdentifier, ViAttr AttributeID, ViInt32* AttributeValue);
ViStatus HalqDsa_GetAttributeViInt64(ViSession Vi, ViConstString RepCapIdentifier, ViAttr AttributeID, ViInt64* AttributeValue);
ViStatus HalqDsa_GetAttributeViReal64(ViSession Vi, ViConstString RepCapIdentifier, ViAttr AttributeID, ViReal64* AttributeValue);
ViStatus HalqDsa_GetAttributeViBoolean(ViSession Vi, ViConstString RepCapIdentifier, ViAttr AttributeID, ViBoolean* AttributeValue);
ViStatus HalqDsa_GetAttributeViSession(ViSession Vi, ViConstString RepCapIdentifier, ViAttr AttributeID, ViSession* AttributeValue);
ViStatus HalqDsa_GetAttributeViString(ViSession Vi, ViConstString RepCapIdentifier, ViAttr AttributeID, ViInt32 BufferSize, ViChar AttributeValue[]);
ViStatus HalqDsa_SetAttributeViInt32(ViSession Vi, ViConstString RepCapIdentifier, ViAttr AttributeID, ViInt32 AttributeValue);
ViStatus HalqDsa_SetAttributeViInt64(ViSession Vi, ViConstString RepCapIdentifier, ViAttr AttributeID, ViInt64 AttributeValue);
ViStatus HalqDsa_SetAttributeViReal64(ViSession Vi, ViConstString RepCapIdentifier, ViAttr AttributeID, ViReal64 AttributeValue);
ViStatus HalqDsa_SetAttributeViBoolean(ViSession Vi, ViConstString RepCapIdentifier, ViAttr AttributeID, ViBoolean AttributeValue);
ViStatus HalqDsa_SetAttributeViSession(ViSession Vi, ViConstString RepCapIdentifier, ViAttr AttributeID, ViSession AttributeValue);
ViStatus HalqDsa_SetAttributeViString(ViSession Vi, ViConstString RepCapIdentifier, ViAttr AttributeID, ViConstString AttributeValue);

/* IviDigitizer class functions */
ViStatus HalqDsa_ConfigureTemperatureUnits(ViSession Vi, ViInt32 Units);
ViStatus HalqDsa_QueryBoardTemperature(ViSession Vi, ViReal64* Temperature);
ViStatus HalqDsa_QueryChannelTemperature(ViSession Vi, ViConstString ChannelName, ViReal64* Temperature);
ViStatus HalqDsa_ConfigureEdgeArmSource(ViSession Vi, ViConstString ArmSource, ViReal64 Level, ViInt32 Slope);
ViStatus HalqDsa_ConfigureGlitchArmSource(ViSession Vi, ViConstString ArmSource, ViReal64 Level, ViReal64 Width, ViInt32 Polarity, ViInt32 Condition);
ViStatus HalqDsa_ConfigureRuntArmSource(ViSession Vi, ViConstString ArmSource, ViReal64 ThresholdLow, ViReal64 ThresholdHigh, ViInt32 Polarity);
ViStatus HalqDsa_ConfigureTVArmSource(ViSession Vi, ViConstString ArmSource, ViInt32 SignalFormat, ViInt32 Event, ViInt32 Polarity);
ViStatus HalqDsa_ConfigureWidthArmSource(ViSession Vi, ViConstString ArmSource, ViReal64 Level, ViReal64 ThresholdLow, ViReal64 ThresholdHigh, ViInt32 Polarity, ViInt32 Condition);
ViStatus HalqDsa_ConfigureWindowArmSource(ViSession Vi, ViConstString ArmSource, ViReal64 ThresholdLow, ViReal64 ThresholdHigh, ViInt32 Condition);
ViStatus HalqDsa_ConfigureMultiArm(ViSession Vi, ViConstString SourceList, ViInt32 Operator);
ViStatus HalqDsa_GetArmSourceName(ViSession Vi, ViInt32 Index, ViInt32 NameBufferSize, ViChar Name[]);
ViStatus HalqDsa_SendSoftwareArm(ViSession Vi);
ViStatus HalqDsa_ConfigureEdgeTriggerSource(ViSession Vi, ViConstString TriggerSource, ViReal64 Level, ViInt32 Slope);
ViStatus HalqDsa_ConfigureGlitchTriggerSource(ViSession Vi, ViConstString TriggerSource, ViReal64 Level, ViReal64 Width, ViInt32 Polarity, ViInt32 Condition);
ViStatus HalqDsa_ConfigureRuntTriggerSource(ViSession Vi, ViConstString TriggerSource, ViReal64 ThresholdLow, ViReal64 ThresholdHigh, ViInt32 Polarity);
ViStatus HalqDsa_ConfigureTVTriggerSource(ViSession Vi, ViConstString TriggerSource, ViInt32 SignalFormat, ViInt32 Event, ViInt32 Polarity);
ViStatus HalqDsa_ConfigureWidthTriggerSource(ViSession Vi, ViConstString TriggerSource, ViReal64 Level, ViReal64 ThresholdLow, ViReal64 ThresholdHigh, ViInt32 Polarity, ViInt32 Condition);
ViStatus HalqDsa_ConfigureWindowTriggerSource(ViSession Vi, ViConstString TriggerSource, ViReal64 ThresholdLow, ViReal64 ThresholdHigh, ViInt32 Condition);
ViStatus HalqDsa_ConfigureMultiTrigger(ViSession Vi, ViConstString SourceList, ViInt32 Operator);
ViStatus HalqDsa_GetTriggerSourceName(ViSession Vi, ViInt32 Index, ViInt32 NameBufferSize, ViChar Name[]);
ViStatus HalqDsa_ConfigureTriggerModifier(ViSession Vi, ViInt32 Modifier);
ViStatus HalqDsa_ConfigurePretriggerSamples(ViSession Vi, ViInt64 PretriggerSamples);
ViStatus HalqDsa_ConfigureTriggerHoldoff(ViSession Vi, ViReal64 Holdoff);
ViStatus HalqDsa_SendSoftwareTrigger(ViSession Vi);
ViStatus HalqDsa_ConfigureAcquisition(ViSession Vi, ViInt64 NumRecordsToAcquire, ViInt64 RecordSize, ViReal64 SampleRate);
ViStatus HalqDsa_ConfigureSampleMode(ViSession Vi, ViInt32 SampleMode);
ViStatus HalqDsa_InitiateAcquisition(ViSession Vi);
ViStatus HalqDsa_Abort(ViSession Vi);
ViStatus HalqDsa_WaitForAcquisitionComplete(ViSession Vi, ViInt32 MaxTimeMilliseconds);
ViStatus HalqDsa_QueryMinWaveformMemory(ViSession Vi, ViInt32 DataWidth, ViInt64 NumRecords, ViInt64 OffsetWithinRecord, ViInt64 NumPointsPerRecord, ViInt64* NumSamples);
ViStatus HalqDsa_IsIdle(ViSession Vi, ViInt32* Status);
ViStatus HalqDsa_IsMeasuring(ViSession Vi, ViInt32* Status);
ViStatus HalqDsa_IsWaitingForArm(ViSession Vi, ViInt32* Status);
ViStatus HalqDsa_IsWaitingForTrigger(ViSession Vi, ViInt32* Status);
ViStatus HalqDsa_ConfigureChannel(ViSession Vi, ViConstString ChannelName, ViReal64 Range, ViReal64 Offset, ViInt32 Coupling, ViBoolean Enabled);
ViStatus HalqDsa_ConfigureInputFilter(ViSession Vi, ViConstString ChannelName, ViReal64 MinFrequency, ViReal64 MaxFrequency);
ViStatus HalqDsa_ConfigureDownconversion(ViSession Vi, ViConstString ChannelName, ViBoolean Enabled, ViReal64 CenterFrequency);
ViStatus HalqDsa_ConfigureTimeInterleavedChannelList(ViSession Vi, ViConstString ChannelName, ViConstString ChannelList);
ViStatus HalqDsa_ConfigureDataInterleavedChannelList(ViSession Vi, ViConstString ChannelName, ViConstString ChannelList);
ViStatus HalqDsa_GetChannelName(ViSession Vi, ViInt32 Index, ViInt32 NameBufferSize, ViChar Name[]);
ViStatus HalqDsa_ConfigureReferenceOscillator(ViSession Vi, ViInt32 Source, ViReal64 Frequency);
ViStatus HalqDsa_ConfigureReferenceOscillatorOutputEnabled(ViSession Vi, ViBoolean OutputEnabled);
ViStatus HalqDsa_ConfigureSampleClock(ViSession Vi, ViInt32 Source, ViReal64 Frequency, ViReal64 Divider);
ViStatus HalqDsa_ConfigureSampleClockOutputEnabled(ViSession Vi, ViBoolean OutputEnabled);
ViStatus HalqDsa_SelfCalibrate(ViSession Vi);

/* Waveform and data transfer functions */
ViStatus HalqDsa_ReadWaveformInt8(ViSession Vi, ViConstString ChannelName, ViInt32 MaxTimeMilliseconds, ViInt64 WaveformArraySize, ViInt8 WaveformArray[], ViInt64* ActualPoints, ViInt64* FirstValidPoint, ViReal64* InitialXOffset, ViReal64* InitialXTimeSeconds, ViReal64* InitialXTimeFraction, ViReal64* XIncrement, ViReal64* ScaleFactor, ViReal64* ScaleOffset);
ViStatus HalqDsa_ReadWaveformInt16(ViSession Vi, ViConstString ChannelName, ViInt32 MaxTimeMilliseconds, ViInt64 WaveformArraySize, ViInt16 WaveformArray[], ViInt64* ActualPoints, ViInt64* FirstValidPoint, ViReal64* InitialXOffset, ViReal64* InitialXTimeSeconds, ViReal64* InitialXTimeFraction, ViReal64* XIncrement, ViReal64* ScaleFactor, ViReal64* ScaleOffset);
ViStatus HalqDsa_ReadWaveformInt32(ViSession Vi, ViConstString ChannelName, ViInt32 MaxTimeMilliseconds, ViInt64 WaveformArraySize, ViInt32 WaveformArray[], ViInt64* ActualPoints, ViInt64* FirstValidPoint, ViReal64* InitialXOffset, ViReal64* InitialXTimeSeconds, ViReal64* InitialXTimeFraction, ViReal64* XIncrement, ViReal64* ScaleFactor, ViReal64* ScaleOffset);
ViStatus HalqDsa_ReadWaveformReal64(ViSession Vi, ViConstString ChannelName, ViInt32 MaxTimeMilliseconds, ViInt64 WaveformArraySize, ViReal64 WaveformArray[], ViInt64* ActualPoints, ViInt64* FirstValidPoint, ViReal64* InitialXOffset, ViReal64* InitialXTimeSeconds, ViReal64* InitialXTimeFraction, ViReal64* XIncrement);
ViStatus HalqDsa_FetchWaveformInt8(ViSession Vi, ViConstString ChannelName, ViInt64 WaveformArraySize, ViInt8 WaveformArray[], ViInt64* ActualPoints, ViInt64* FirstValidPoint, ViReal64* InitialXOffset, ViReal64* InitialXTimeSeconds, ViReal64* InitialXTimeFraction, ViReal64* XIncrement, ViReal64* ScaleFactor, ViReal64* ScaleOffset);
ViStatus HalqDsa_FetchWaveformInt16(ViSession Vi, ViConstString ChannelName, ViInt64 WaveformArraySize, ViInt16 WaveformArray[], ViInt64* ActualPoints, ViInt64* FirstValidPoint, ViReal64* InitialXOffset, ViReal64* InitialXTimeSeconds, ViReal64* InitialXTimeFraction, ViReal64* XIncrement, ViReal64* ScaleFactor, ViReal64* ScaleOffset);
ViStatus HalqDsa_FetchWaveformInt32(ViSession Vi, ViConstString ChannelName, ViInt64 WaveformArraySize, ViInt32 WaveformArray[], ViInt64* ActualPoints, ViInt64* FirstValidPoint, ViReal64* InitialXOffset, ViReal64* InitialXTimeSeconds, ViReal64* InitialXTimeFraction, ViReal64* XIncrement, ViReal64* ScaleFactor, ViReal64* ScaleOffset);
ViStatus HalqDsa_FetchWaveformReal64(ViSession Vi, ViConstString ChannelName, ViInt64 WaveformArraySize, ViReal64 WaveformArray[], ViInt64* ActualPoints, ViInt64* FirstValidPoint, ViReal64* InitialXOffset, ViReal64* InitialXTimeSeconds, ViReal64* InitialXTimeFraction, ViReal64* XIncrement);
ViStatus HalqDsa_FetchMultiRecordWaveformInt8(ViSession Vi, ViConstString ChannelName, ViInt64 FirstRecord, ViInt64 NumRecords, ViInt64 OffsetWithinRecord, ViInt64 NumPointsPerRecord, ViInt64 WaveformArraySize, ViInt8 WaveformArray[], ViInt64* WaveformArrayActualSize, ViInt64* ActualRecords, ViInt64 ActualPoints[], ViInt64 FirstValidPoint[], ViReal64 InitialXOffset[], ViReal64 InitialXTimeSeconds[], ViReal64 InitialXTimeFraction[], ViReal64* XIncrement, ViReal64* ScaleFactor, ViReal64* ScaleOffset);
ViStatus HalqDsa_FetchMultiRecordWaveformInt16(ViSession Vi, ViConstString ChannelName, ViInt64 FirstRecord, ViInt64 NumRecords, ViInt64 OffsetWithinRecord, ViInt64 NumPointsPerRecord, ViInt64 WaveformArraySize, ViInt16 WaveformArray[], ViInt64* WaveformArrayActualSize, ViInt64* ActualRecords, ViInt64 ActualPoints[], ViInt64 FirstValidPoint[], ViReal64 InitialXOffset[], ViReal64 InitialXTimeSeconds[], ViReal64 InitialXTimeFraction[], ViReal64* XIncrement, ViReal64* ScaleFactor, ViReal64* ScaleOffset);
ViStatus HalqDsa_FetchMultiRecordWaveformInt32(ViSession Vi, ViConstString ChannelName, ViInt64 FirstRecord, ViInt64 NumRecords, ViInt64 OffsetWithinRecord, ViInt64 NumPointsPerRecord, ViInt64 WaveformArraySize, ViInt32 WaveformArray[], ViInt64* WaveformArrayActualSize, ViInt64* ActualRecords, ViInt64 ActualPoints[], ViInt64 FirstValidPoint[], ViReal64 InitialXOffset[], ViReal64 InitialXTimeSeconds[], ViReal64 InitialXTimeFraction[], ViReal64* XIncrement, ViReal64* ScaleFactor, ViReal64* ScaleOffset);
ViStatus HalqDsa_FetchMultiRecordWaveformReal64(ViSession Vi, ViConstString ChannelName, ViInt64 FirstRecord, ViInt64 NumRecords, ViInt64 OffsetWithinRecord, ViInt64 NumPointsPerRecord, ViInt64 WaveformArraySize, ViReal64 WaveformArray[], ViInt64* WaveformArrayActualSize, ViInt64* ActualRecords, ViInt64 ActualPoints[], ViInt64 FirstValidPoint[], ViReal64 InitialXOffset[], ViReal64 InitialXTimeSeconds[], ViReal64 InitialXTimeFraction[], ViReal64* XIncrement);
ViStatus HalqDsa_FetchWaveform(ViSession Vi, ViConstString ChannelName, ViInt32 WaveformArraySize, ViReal64 WaveformArray[], ViInt32* WaveformArrayActualSize, ViInt64* ActualPoints, ViInt64* FirstValidPoint, ViReal64* InitialXOffset, ViReal64* InitialXTimeSeconds, ViReal64* InitialXTimeFraction, ViReal64* XIncrement);
ViStatus HalqDsa_ReadWaveform(ViSession Vi, ViConstString ChannelName, ViInt64 MaxTimeMilliseconds, ViInt32 WaveformArraySize, ViReal64 WaveformArray[], ViInt32* WaveformArrayActualSize, ViInt64* ActualPoints, ViInt64* FirstValidPoint, ViReal64* InitialXOffset, ViReal64* InitialXTimeSeconds, ViReal64* InitialXTimeFraction, ViReal64* XIncrement);
ViStatus HalqDsa_ReadMeasurement(ViSession Vi, ViInt32 MaxTimeMilliseconds, ViInt32 NumRecords, ViInt32* ActualRecords, ViInt32 ChannelBufferSize, ViChar Channel[], ViInt32 DataArraySize, ViReal64 Data[], ViInt32* DataActualSize, ViInt32 TimeSecondsArraySize, ViReal64 TimeSeconds[], ViInt32* TimeSecondsActualSize, ViInt32 TimeFractionArraySize, ViReal64 TimeFraction[], ViInt32* TimeFractionActualSize, ViInt32 AdditionalDataBufferSize, ViChar AdditionalData[]);
ViStatus HalqDsa_MemoryRead(ViSession Vi, ViInt32 NumRecords, ViInt32* ActualRecords, ViInt32 ChannelBufferSize, ViChar Channel[], ViInt32 DataArraySize, ViReal64 Data[], ViInt32* DataActualSize, ViInt32 TimeSecondsArraySize, ViReal64 TimeSeconds[], ViInt32* TimeSecondsActualSize, ViInt32 TimeFractionArraySize, ViReal64 TimeFraction[], ViInt32* TimeFractionActualSize, ViInt32 AdditionalDataBufferSize, ViChar AdditionalData[]);
ViStatus HalqDsa_MemoryReadEx(ViSession Vi, ViInt32 NumRecords, ViInt32* ActualRecords, ViInt32 ChannelBufferSize, ViChar Channel[], ViInt32 DataArraySize, ViReal64 Data[], ViInt32* DataActualSize, ViInt32 TimeSecondsArraySize, ViReal64 TimeSeconds[], ViInt32* TimeSecondsActualSize, ViInt32 TimeFractionArraySize, ViReal64 TimeFraction[], ViInt32* TimeFractionActualSize, ViInt32 AdditionalDataBufferSize, ViChar AdditionalData[]);
ViStatus HalqDsa_GetLib(ViSession Vi, ViInt64* Val);
ViStatus HalqDsa_TachChannelReadFIFO(ViSession Vi, ViConstString ChannelName, ViInt32 MaxTimeMilliseconds, ViInt32 NumCounts, ViInt32* ActualCounts, ViInt32 TimeSecondsArraySize, ViReal64 TimeSeconds[], ViInt32* TimeSecondsActualSize, ViInt32 TimeFractionArraySize, ViReal64 TimeFraction[], ViInt32* TimeFractionActualSize);
ViStatus HalqDsa_ReadURN(ViSession Vi, ViConstString ChannelName, ViInt32 URNArraySize, ViInt16 URN[], ViInt32* URNActualSize);
ViStatus HalqDsa_ReadTEDS(ViSession Vi, ViConstString ChannelName, ViInt32 TEDSArraySize, ViInt16 TEDS[], ViInt32* TEDSActualSize);
ViStatus HalqDsa_GetCustomCJCConversion(ViSession Vi, ViConstString ChannelName, ViInt32 ConversionArraySize, ViReal64 Conversion[], ViInt32* ConversionActualSize);
ViStatus HalqDsa_GetConversion(ViSession Vi, ViConstString ChannelName, ViInt32 ConversionArraySize, ViReal64 Conversion[], ViInt32* ConversionActualSize);
ViStatus HalqDsa_GetFilterCoefficients(ViSession Vi, ViConstString ChannelName, ViInt32 FilterCoefficientsArraySize, ViReal64 FilterCoefficients[], ViInt32* FilterCoefficientsActualSize);
ViStatus HalqDsa_GetMeasurementFilterCoefficients(ViSession Vi, ViInt32 FilterCoefficientsArraySize, ViReal64 FilterCoefficients[], ViInt32* FilterCoefficientsActualSize);
ViStatus HalqDsa_WriteTEDS(ViSession Vi, ViConstString ChannelName, ViInt32 TEDSArraySize, ViInt16 TEDS[]);
ViStatus HalqDsa_SetCustomCJCConversion(ViSession Vi, ViConstString ChannelName, ViInt32 ConversionArraySize, ViReal64 Conversion[]);
ViStatus HalqDsa_SetConversion(ViSession Vi, ViConstString ChannelName, ViInt32 ConversionArraySize, ViReal64 Conversion[]);
ViStatus HalqDsa_SetFilterCoefficients(ViSession Vi, ViConstString ChannelName, ViInt32 FilterCoefficientsArraySize, ViReal64 FilterCoefficients[]);
ViStatus HalqDsa_SetMeasurementFilterCoefficients(ViSession Vi, ViInt32 FilterCoefficientsArraySize, ViReal64 FilterCoefficients[]);
ViStatus HalqDsa_DacArbitraryWaveformCreate(ViSession Vi, ViInt32 DataArraySize, ViReal64 Data[], ViInt32* Handle);
ViStatus HalqDsa_DacArbitrarySequenceCreate(ViSession Vi, ViInt32 WaveformHandleArraySize, ViInt32 WaveformHandle[], ViInt32 LoopCountArraySize, ViInt32 LoopCount[], ViInt32* Handle);
ViStatus HalqDsa_DacChannelArbitraryWrite(ViSession Vi, ViConstString ChannelName, ViInt32 MaxTimeMilliseconds, ViInt32 DataArraySize, ViReal64 Data[], ViInt32* ActualSamples);

/* IviLxiSync functions */
ViStatus HalqDsa_IviLxiSync_GetArmAlarmName(ViSession Vi, ViInt32 Index, ViInt32 NameBufferSize, ViChar Name[]);
ViStatus HalqDsa_IviLxiSync_ConfigureArmAlarm(ViSession Vi, ViConstString AlarmName, ViBoolean Enabled, ViReal64 TimeSeconds, ViReal64 TimeFraction, ViReal64 Period, ViInt32 RepeatCount);
ViStatus HalqDsa_IviLxiSync_AddArmAlarm(ViSession Vi, ViConstString AlarmName);
ViStatus HalqDsa_IviLxiSync_DisableAllArmAlarms(ViSession Vi);
ViStatus HalqDsa_IviLxiSync_RemoveArmAlarm(ViSession Vi, ViConstString AlarmName);
ViStatus HalqDsa_IviLxiSync_RemoveAllCustomArmAlarms(ViSession Vi);
ViStatus HalqDsa_IviLxiSync_GetArmSourceName(ViSession Vi, ViInt32 Index, ViInt32 NameBufferSize, ViChar Name[]);
ViStatus HalqDsa_IviLxiSync_ConfigureArmSource(ViSession Vi, ViConstString SourceName, ViBoolean Enabled, ViInt32 Detection);
ViStatus HalqDsa_IviLxiSync_AddArmSource(ViSession Vi, ViConstString SourceName);
ViStatus HalqDsa_IviLxiSync_DisableAllArmSources(ViSession Vi);
ViStatus HalqDsa_IviLxiSync_RemoveArmSource(ViSession Vi, ViConstString SourceName);
ViStatus HalqDsa_IviLxiSync_RemoveAllCustomArmSources(ViSession Vi);
ViStatus HalqDsa_IviLxiSync_GetTriggerAlarmName(ViSession Vi, ViInt32 Index, ViInt32 NameBufferSize, ViChar Name[]);
ViStatus HalqDsa_IviLxiSync_ConfigureTriggerAlarm(ViSession Vi, ViConstString AlarmName, ViReal64 TimeSeconds, ViReal64 TimeFraction, ViReal64 Period, ViInt32 RepeatCount);
ViStatus HalqDsa_IviLxiSync_AddTriggerAlarm(ViSession Vi, ViConstString AlarmName);
ViStatus HalqDsa_IviLxiSync_DisableAllTriggerAlarms(ViSession Vi);
ViStatus HalqDsa_IviLxiSync_RemoveTriggerAlarm(ViSession Vi, ViConstString AlarmName);
ViStatus HalqDsa_IviLxiSync_RemoveAllTriggerAlarms(ViSession Vi);
ViStatus HalqDsa_IviLxiSync_GetTriggerSourceName(ViSession Vi, ViInt32 Index, ViInt32 NameBufferSize, ViChar Name[]);
ViStatus HalqDsa_IviLxiSync_ConfigureTriggerSource(ViSession Vi, ViConstString SourceName, ViReal64 Delay, ViInt32 Detection);
ViStatus HalqDsa_IviLxiSync_AddTriggerSource(ViSession Vi, ViConstString SourceName);
ViStatus HalqDsa_IviLxiSync_RemoveTriggerSource(ViSession Vi, ViConstString SourceName);
ViStatus HalqDsa_IviLxiSync_RemoveAllCustomTriggerSources(ViSession Vi);
ViStatus HalqDsa_IviLxiSync_GetEventName(ViSession Vi, ViInt32 Index, ViInt32 NameBufferSize, ViChar Name[]);
ViStatus HalqDsa_IviLxiSync_ConfigureEvent(ViSession Vi, ViConstString EventName, ViInt32 DriveMode, ViConstString Source, ViConstString DestinationPath, ViInt32 Slope);
ViStatus HalqDsa_IviLxiSync_AddEvent(ViSession Vi, ViConstString EventName);
ViStatus HalqDsa_IviLxiSync_DisableAllEvents(ViSession Vi);
ViStatus HalqDsa_IviLxiSync_RemoveEvent(ViSession Vi, ViConstString EventName);
ViStatus HalqDsa_IviLxiSync_RemoveAllCustomEvents(ViSession Vi);
ViStatus HalqDsa_IviLxiSync_ClearEventLog(ViSession Vi);
ViStatus HalqDsa_IviLxiSync_GetNextEventLogEntry(ViSession Vi, ViInt32 EntryBufferSize, ViChar Entry[]);
ViStatus HalqDsa_IviLxiSync_GetSystemTime(ViSession Vi, ViReal64* TimeSeconds, ViReal64* TimeFractional);

/* Driver-specific system functions */
ViStatus HalqDsa_GetAlarmName(ViSession Vi, ViInt32 Index, ViInt32 NameBufferSize, ViChar Name[]);
ViStatus HalqDsa_DisableAllAlarms(ViSession Vi);
ViStatus HalqDsa_ConfigureAlarm(ViSession Vi, ViConstString AlarmName, ViBoolean Enabled, ViReal64 TimeSeconds, ViReal64 TimeFraction, ViReal64 Period, ViInt32 RepeatCount);
ViStatus HalqDsa_GetInternalReferenceName(ViSession Vi, ViInt32 Index, ViInt32 NameBufferSize, ViChar Name[]);
ViStatus HalqDsa_Replace(ViSession Vi, ViConstString Password);
ViStatus HalqDsa_Load(ViSession Vi);
ViStatus HalqDsa_InitiateSelfCalibration(ViSession Vi);
ViStatus HalqDsa_SelfSaveAdjustments(ViSession Vi);
ViStatus HalqDsa_SelfClearSavedAdjustments(ViSession Vi);
ViStatus HalqDsa_SelfLoadAdjustments(ViSession Vi);
ViStatus HalqDsa_SelfGetStatus(ViSession Vi, ViInt32* Status, ViInt32 MessageBufferSize, ViChar Message[]);
ViStatus HalqDsa_FullSaveAdjustments(ViSession Vi);
ViStatus HalqDsa_FullLoadAdjustments(ViSession Vi);
ViStatus HalqDsa_FullClearSavedAdjustments(ViSession Vi);
ViStatus HalqDsa_InitiateMeasurement(ViSession Vi);
ViStatus HalqDsa_AbortMeasurement(ViSession Vi);
ViStatus HalqDsa_WaitForMeasurementComplete(ViSession Vi, ViInt32 MaxTimeMilliseconds);
ViStatus HalqDsa_ConfigureMeasurementSampling(ViSession Vi, ViInt64 RecordSize, ViReal64 SampleRate, ViBoolean Oversample);
ViStatus HalqDsa_ReferenceOscillatorConfigure(ViSession Vi, ViInt32 Source, ViReal64 Frequency);
ViStatus HalqDsa_SendSoftwareSync(ViSession Vi);
ViStatus HalqDsa_SendSoftwareSyncAtTime(ViSession Vi, ViReal64 Seconds, ViReal64 Fraction);
ViStatus HalqDsa_AutoConfigure(ViSession Vi);
ViStatus HalqDsa_DsaSendSoftwareArm(ViSession Vi);
ViStatus HalqDsa_DisableAllArmSources(ViSession Vi);
ViStatus HalqDsa_ConfigureArmSource(ViSession Vi, ViConstString SourceName, ViBoolean Enabled, ViInt32 Detection);
ViStatus HalqDsa_DsaSendSoftwareTrigger(ViSession Vi);
ViStatus HalqDsa_DisableAllTriggerSources(ViSession Vi);
ViStatus HalqDsa_ConfigureTriggerSource(ViSession Vi, ViConstString SourceName, ViBoolean Enabled, ViInt32 Detection);
ViStatus HalqDsa_ConfigureAnalog(ViSession Vi, ViConstString SourceName, ViBoolean Enabled, ViInt32 Detection, ViReal64 Level, ViReal64 Hysteresis);
ViStatus HalqDsa_AddEvent(ViSession Vi, ViConstString EventName);
ViStatus HalqDsa_DisableAllEvents(ViSession Vi);
ViStatus HalqDsa_RemoveEvent(ViSession Vi, ViConstString EventName);
ViStatus HalqDsa_Pulse(ViSession Vi, ViConstString ListOfEvents);
ViStatus HalqDsa_ConfigureEvent(ViSession Vi, ViConstString EventName, ViInt32 DriveMode, ViConstString Source, ViConstString DestinationPath, ViInt32 Slope);
ViStatus HalqDsa_SaveConfiguration(ViSession Vi);
ViStatus HalqDsa_LoadStoredConfiguration(ViSession Vi);
ViStatus HalqDsa_ClearStoredConfiguration(ViSession Vi);
ViStatus HalqDsa_SaveConfigurationToStorageDevice(ViSession Vi, ViConstString Device);
ViStatus HalqDsa_LoadConfigurationFromStorageDevice(ViSession Vi, ViConstString Device);
ViStatus HalqDsa_ClearConfigurationFromStorageDevice(ViSession Vi, ViConstString Device);
ViStatus HalqDsa_GetConfigurationDigestFromStorageDevice(ViSession Vi, ViConstString Device, ViInt32 DigestBufferSize, ViChar Digest[]);
ViStatus HalqDsa_EnableStreaming(ViSession Vi);
ViStatus HalqDsa_DisableStreaming(ViSession Vi);
ViStatus HalqDsa_UpdateDataReader(ViSession Vi);
ViStatus HalqDsa_SetCustomAttribute(ViSession Vi, ViConstString Name, ViConstString Value);
ViStatus HalqDsa_RemoveCustomAttribute(ViSession Vi, ViConstString Name);
ViStatus HalqDsa_RemoveAllCustomAttributes(ViSession Vi);
ViStatus HalqDsa_GetCustomAttributes(ViSession Vi, ViInt32 AttributesBufferSize, ViChar Attributes[]);
ViStatus HalqDsa_SendSoftwareStart(ViSession Vi);
ViStatus HalqDsa_GetSystemTime(ViSession Vi, ViReal64* TimeSeconds, ViReal64* TimeFractional);
ViStatus HalqDsa_SelfTestInitiate(ViSession Vi);
ViStatus HalqDsa_SelfTestGetStatus(ViSession Vi, ViInt32* Status, ViInt32 MessageBufferSize, ViChar Message[]);
ViStatus HalqDsa_GetStorageDeviceName(ViSession Vi, ViInt32 Index, ViInt32 NameBufferSize, ViChar Name[]);
ViStatus HalqDsa_UpdateStorageDevices(ViSession Vi);
ViStatus HalqDsa_StorageDeviceSetCustomAttribute(ViSession Vi, ViConstString DeviceName, ViConstString Name, ViConstString Value);
ViStatus HalqDsa_StorageDeviceRemoveCustomAttribute(ViSession Vi, ViConstString DeviceName, ViConstString Name);
ViStatus HalqDsa_StorageDeviceRemoveAllCustomAttributes(ViSession Vi, ViConstString DeviceName);
ViStatus HalqDsa_StorageDeviceGetCustomAttributes(ViSession Vi, ViConstString DeviceName, ViInt32 AttributesBufferSize, ViChar Attributes[]);

/* Driver-specific channel and output functions */
ViStatus HalqDsa_AddChannelGroup(ViSession Vi, ViConstString Name, ViConstString Channels);
ViStatus HalqDsa_RemoveChannelGroup(ViSession Vi, ViConstString Name);
ViStatus HalqDsa_RemoveAllChannelGroups(ViSession Vi);
ViStatus HalqDsa_ChannelConfigure(ViSession Vi, ViConstString ChannelName, ViBoolean Enabled, ViInt32 Coupling, ViReal64 Range, ViInt32 Mode, ViInt32 Function);
ViStatus HalqDsa_AutoCal(ViSession Vi, ViConstString ChannelName);
ViStatus HalqDsa_AutoRangeOnce(ViSession Vi, ViConstString ChannelName);
ViStatus HalqDsa_AutoZero(ViSession Vi, ViConstString ChannelName);
ViStatus HalqDsa_ConfigureFilter(ViSession Vi, ViConstString ChannelName, ViReal64 MinFrequency, ViReal64 MaxFrequency);
ViStatus HalqDsa_ClearOverload(ViSession Vi, ViConstString ChannelName, ViInt32 Mask);
ViStatus HalqDsa_ConfigureOverload(ViSession Vi, ViConstString ChannelName, ViInt32 LatchEnabled, ViInt32 Indicator, ViBoolean UserLimitEnabled, ViReal64 UserLowerLimit, ViReal64 UserUpperLimit);
ViStatus HalqDsa_ConfigureSampling(ViSession Vi, ViConstString ChannelName, ViInt64 RecordSize, ViReal64 SampleRate, ViBoolean Oversample);
ViStatus HalqDsa_ConfigureStrain(ViSession Vi, ViConstString ChannelName, ViInt32 BridgeType, ViReal64 GaugeFactor, ViReal64 PoissonRatio, ViInt32 ExcitationType, ViReal64 ExcitationLevel, ViReal64 UnstrainedVoltage, ViReal64 LeadWireDesensitization, ViReal64 LeadWireResistance);
ViStatus HalqDsa_MeasureLeadWireResistance(ViSession Vi, ViConstString ChannelName, ViReal64* LeadWireResistance);
ViStatus HalqDsa_MeasureExcitationLevel(ViSession Vi, ViConstString ChannelName, ViReal64* ExcitationLevel);
ViStatus HalqDsa_MeasureUnstrainedVoltage(ViSession Vi, ViConstString ChannelName, ViReal64* UnstrainedVoltage);
ViStatus HalqDsa_MeasureWiringResistance(ViSession Vi, ViConstString ChannelName, ViReal64* WiringResistance);
ViStatus HalqDsa_MeasureThermalEMFOffset(ViSession Vi, ViConstString ChannelName, ViReal64* ThermalEMFOffset);
ViStatus HalqDsa_ConfigureRTD(ViSession Vi, ViConstString ChannelName, ViReal64 Alpha, ViReal64 Resistance);
ViStatus HalqDsa_ConfigureThermocouple(ViSession Vi, ViConstString ChannelName, ViInt32 Type, ViReal64 FixedRefJunction, ViInt32 RefJunctionType);
ViStatus HalqDsa_GetTachChannelName(ViSession Vi, ViInt32 Index, ViInt32 NameBufferSize, ViChar Name[]);
ViStatus HalqDsa_ConfigureTachChannel(ViSession Vi, ViConstString ChannelName, ViBoolean Enabled, ViReal64 Range, ViInt32 Coupling, ViReal64 Level, ViInt32 Slope, ViReal64 Hysteresis, ViReal64 MaxFrequency, ViReal64 MinFrequency, ViReal64 PulsesPerRevolution);
ViStatus HalqDsa_TachChannelFifoClear(ViSession Vi, ViConstString ChannelName);
ViStatus HalqDsa_GetDioChannelName(ViSession Vi, ViInt32 Index, ViInt32 NameBufferSize, ViChar Name[]);
ViStatus HalqDsa_ConfigureDioChannel(ViSession Vi, ViConstString ChannelName, ViInt32 OutputMask, ViInt32 State);
ViStatus HalqDsa_DioChannelSamplingConfigure(ViSession Vi, ViConstString ChannelName, ViInt64 RecordSize, ViReal64 SampleRate);
ViStatus HalqDsa_GetDacChannelName(ViSession Vi, ViInt32 Index, ViInt32 NameBufferSize, ViChar Name[]);
ViStatus HalqDsa_DacChannelConfigure(ViSession Vi, ViConstString ChannelName, ViBoolean Enabled, ViInt32 OperationMode, ViInt32 OutputMode, ViReal64 BurstDutyCycle, ViReal64 RampRate);
ViStatus HalqDsa_DacChannelClearShutdown(ViSession Vi, ViConstString ChannelName);
ViStatus HalqDsa_DacChannelStandardWavefornConfigure(ViSession Vi, ViConstString ChannelName, ViInt32 Waveform, ViReal64 Amplitude, ViReal64 DCOffset, ViReal64 Frequency, ViReal64 StartPhase, ViInt32 UpdateMode);
ViStatus HalqDsa_SendSoftwareUpdate(ViSession Vi, ViConstString ChannelName);
ViStatus HalqDsa_DacChannelArbitraryClear(ViSession Vi, ViConstString ChannelName);
ViStatus HalqDsa_DacChannelArbitraryGetStatus(ViSession Vi, ViConstString ChannelName, ViInt32 ArbStatusMask, ViInt32* Status);
ViStatus HalqDsa_DacChannelArbitraryConfigureWaveform(ViSession Vi, ViConstString ChannelName, ViInt32 Handle, ViReal64 Gain, ViReal64 Offset);
ViStatus HalqDsa_DacChannelArbitraryConfigureSequence(ViSession Vi, ViConstString ChannelName, ViInt32 Handle, ViReal64 Gain, ViReal64 Offset);
ViStatus HalqDsa_DacChannelSamplingConfigure(ViSession Vi, ViConstString ChannelName, ViInt64 RecordSize, ViReal64 SampleRate);
ViStatus HalqDsa_ClearMemory(ViSession Vi);
ViStatus HalqDsa_DacArbitraryWaveformClear(ViSession Vi, ViInt32 Handle);
ViStatus HalqDsa_DacArbitrarySequenceClear(ViSession Vi, ViInt32 Handle);

/* Attribute ids, for HalqDsa_GetAttributeVi* and HalqDsa_SetAttributeVi* */

/* Inherent attributes, by their IVI names */
#define HALQDSA_ATTR_RANGE_CHECK 1050002
#define HALQDSA_ATTR_QUERY_INSTRUMENT_STATUS 1050003
#define HALQDSA_ATTR_CACHE 1050004
#define HALQDSA_ATTR_SIMULATE 1050005
#define HALQDSA_ATTR_RECORD_COERCIONS 1050006
#define HALQDSA_ATTR_DRIVER_SETUP 1050007
#define HALQDSA_ATTR_INTERCHANGE_CHECK 1050021
#define HALQDSA_ATTR_CHANNEL_COUNT 1050203
#define HALQDSA_ATTR_SPECIFIC_DRIVER_PREFIX 1050302
#define HALQDSA_ATTR_IO_RESOURCE_DESCRIPTOR 1050304
#define HALQDSA_ATTR_LOGICAL_NAME 1050305
#define HALQDSA_ATTR_SUPPORTED_INSTRUMENT_MODELS 1050327
#define HALQDSA_ATTR_GROUP_CAPABILITIES 1050401
#define HALQDSA_ATTR_INSTRUMENT_FIRMWARE_REVISION 1050510
#define HALQDSA_ATTR_INSTRUMENT_MANUFACTURER 1050511
#define HALQDSA_ATTR_INSTRUMENT_MODEL 1050512
#define HALQDSA_ATTR_SPECIFIC_DRIVER_VENDOR 1050513
#define HALQDSA_ATTR_SPECIFIC_DRIVER_DESCRIPTION 1050514
#define HALQDSA_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION 1050515
#define HALQDSA_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION 1050516
#define HALQDSA_ATTR_SPECIFIC_DRIVER_REVISION 1050551

/* Inherent attributes, by their COM properties */
#define HALQDSA_ATTR_DRIVER_OPERATION_RANGE_CHECK 1050002
#define HALQDSA_ATTR_DRIVER_OPERATION_QUERY_INSTRUMENT_STATUS 1050003
#define HALQDSA_ATTR_DRIVER_OPERATION_CACHE 1050004
#define HALQDSA_ATTR_DRIVER_OPERATION_SIMULATE 1050005
#define HALQDSA_ATTR_DRIVER_OPERATION_RECORD_COERCIONS 1050006
#define HALQDSA_ATTR_DRIVER_OPERATION_DRIVER_SETUP 1050007
#define HALQDSA_ATTR_DRIVER_OPERATION_INTERCHANGE_CHECK 1050021
#define HALQDSA_ATTR_DIGITIZER_CHANNELS_COUNT 1050203
#define HALQDSA_ATTR_DRIVER_PREFIX 1050302
#define HALQDSA_ATTR_DRIVER_OPERATION_IO_RESOURCE_DESCRIPTOR 1050304
#define HALQDSA_ATTR_DRIVER_OPERATION_LOGICAL_NAME 1050305
#define HALQDSA_ATTR_DRIVER_IDENTITY_SUPPORTED_INSTRUMENT_MODELS 1050327
#define HALQDSA_ATTR_DRIVER_IDENTITY_GROUP_CAPABILITIES 1050401
#define HALQDSA_ATTR_DRIVER_IDENTITY_INSTRUMENT_FIRMWARE_REVISION 1050510
#define HALQDSA_ATTR_DRIVER_IDENTITY_INSTRUMENT_MANUFACTURER 1050511
#define HALQDSA_ATTR_DRIVER_IDENTITY_INSTRUMENT_MODEL 1050512
#define HALQDSA_ATTR_DRIVER_IDENTITY_VENDOR 1050513
#define HALQDSA_ATTR_DRIVER_IDENTITY_DESCRIPTION 1050514
#define HALQDSA_ATTR_DRIVER_IDENTITY_SPECIFICATION_MAJOR_VERSION 1050515
#define HALQDSA_ATTR_DRIVER_IDENTITY_SPECIFICATION_MINOR_VERSION 1050516
#define HALQDSA_ATTR_DRIVER_IDENTITY_REVISION 1050551

/* IviLxiSync attributes */
#define HALQDSA_ATTR_LXI_SYNC_ARM_ALARMS_COUNT 1950001
#define HALQDSA_ATTR_LXI_SYNC_ARM_ALARM_ENABLED 1950002
#define HALQDSA_ATTR_LXI_SYNC_ARM_ALARM_PERIOD 1950003
#define HALQDSA_ATTR_LXI_SYNC_ARM_ALARM_REPEAT_COUNT 1950004
#define HALQDSA_ATTR_LXI_SYNC_ARM_ALARM_TIME_FRACTION 1950005
#define HALQDSA_ATTR_LXI_SYNC_ARM_ALARM_TIME_SECONDS 1950006
#define HALQDSA_ATTR_LXI_SYNC_ARM_ARM_COUNT 1950007
#define HALQDSA_ATTR_LXI_SYNC_ARM_DELAY 1950008
#define HALQDSA_ATTR_LXI_SYNC_ARM_SOURCES_COUNT 1950009
#define HALQDSA_ATTR_LXI_SYNC_ARM_SOURCE_DETECTION 1950010
#define HALQDSA_ATTR_LXI_SYNC_ARM_SOURCE_ENABLED 1950011
#define HALQDSA_ATTR_LXI_SYNC_ARM_SOURCE_EVENT_ID 1950012
#define HALQDSA_ATTR_LXI_SYNC_ARM_SOURCE_FILTER 1950013
#define HALQDSA_ATTR_LXI_SYNC_ARM_SOURCES_OR_ENABLED 1950014
#define HALQDSA_ATTR_LXI_SYNC_TRIGGER_ALARMS_COUNT 1950015
#define HALQDSA_ATTR_LXI_SYNC_TRIGGER_ALARM_ENABLED 1950016
#define HALQDSA_ATTR_LXI_SYNC_TRIGGER_ALARM_PERIOD 1950017
#define HALQDSA_ATTR_LXI_SYNC_TRIGGER_ALARM_REPEAT_COUNT 1950018
#define HALQDSA_ATTR_LXI_SYNC_TRIGGER_ALARM_TIME_FRACTION 1950019
#define HALQDSA_ATTR_LXI_SYNC_TRIGGER_ALARM_TIME_SECONDS 1950020
#define HALQDSA_ATTR_LXI_SYNC_TRIGGER_TRIGGER_COUNT 1950021
#define HALQDSA_ATTR_LXI_SYNC_TRIGGER_TRIGGER_SOURCE 1950022
#define HALQDSA_ATTR_LXI_SYNC_TRIGGER_SOURCES_COUNT 1950023
#define HALQDSA_ATTR_LXI_SYNC_TRIGGER_SOURCE_DELAY 1950024
#define HALQDSA_ATTR_LXI_SYNC_TRIGGER_SOURCE_DETECTION 1950025
#define HALQDSA_ATTR_LXI_SYNC_TRIGGER_SOURCE_EVENT_ID 1950026
#define HALQDSA_ATTR_LXI_SYNC_TRIGGER_SOURCE_FILTER 1950027
#define HALQDSA_ATTR_LXI_SYNC_EVENTS_COUNT 1950028
#define HALQDSA_ATTR_LXI_SYNC_EVENT_DESTINATION_PATH 1950029
#define HALQDSA_ATTR_LXI_SYNC_EVENT_DRIVE_MODE 1950030
#define HALQDSA_ATTR_LXI_SYNC_EVENT_SLOPE 1950031
#define HALQDSA_ATTR_LXI_SYNC_EVENT_SOURCE 1950032
#define HALQDSA_ATTR_LXI_SYNC_EVENTS_WIRED_OR_BIAS_MODE 1950033
#define HALQDSA_ATTR_LXI_SYNC_EVENT_LOG_ENABLED 1950034
#define HALQDSA_ATTR_LXI_SYNC_EVENT_LOG_ENTRY_COUNT 1950035
#define HALQDSA_ATTR_LXI_SYNC_TIME_IS_MASTER 1950036
#define HALQDSA_ATTR_LXI_SYNC_TIME_IS_SYNCHRONIZED 1950037

/* IviDigitizer arm and trigger attributes, by their IVI names */
#define HALQDSA_ATTR_ACTIVE_TRIGGER_SOURCE 1250001
#define HALQDSA_ATTR_TRIGGER_COUPLING 1250016
#define HALQDSA_ATTR_TRIGGER_DELAY 1250017
#define HALQDSA_ATTR_TRIGGER_HYSTERESIS 1250018
#define HALQDSA_ATTR_TRIGGER_LEVEL 1250019
#define HALQDSA_ATTR_TRIGGER_OUTPUT_ENABLED 1250020
#define HALQDSA_ATTR_TRIGGER_SLOPE 1250021
#define HALQDSA_ATTR_TRIGGER_SOURCE_COUNT 1250022
#define HALQDSA_ATTR_TRIGGER_TYPE 1250023
#define HALQDSA_ATTR_ACTIVE_ARM_SOURCE 1251000
#define HALQDSA_ATTR_ARM_COUNT 1251001
#define HALQDSA_ATTR_ARM_COUPLING 1251002
#define HALQDSA_ATTR_ARM_DELAY 1251003
#define HALQDSA_ATTR_ARM_HYSTERESIS 1251004
#define HALQDSA_ATTR_ARM_LEVEL 1251005
#define HALQDSA_ATTR_ARM_OUTPUT_ENABLED 1251006
#define HALQDSA_ATTR_ARM_SLOPE 1251007
#define HALQDSA_ATTR_ARM_SOURCE_COUNT 1251008
#define HALQDSA_ATTR_ARM_TYPE 1251009
#define HALQDSA_ATTR_ARM_SOURCE_LIST 1251100
#define HALQDSA_ATTR_ARM_SOURCE_OPERATOR 1251101
#define HALQDSA_ATTR_GLITCH_ARM_CONDITION 1251200
#define HALQDSA_ATTR_GLITCH_ARM_POLARITY 1251201
#define HALQDSA_ATTR_GLITCH_ARM_WIDTH 1251202
#define HALQDSA_ATTR_RUNT_ARM_HIGH_THRESHOLD 1251300
#define HALQDSA_ATTR_RUNT_ARM_LOW_THRESHOLD 1251301
#define HALQDSA_ATTR_RUNT_ARM_POLARITY 1251302
#define HALQDSA_ATTR_TV_ARM_EVENT 1251400
#define HALQDSA_ATTR_TV_ARM_LINE_NUMBER 1251401
#define HALQDSA_ATTR_TV_ARM_POLARITY 1251402
#define HALQDSA_ATTR_TV_ARM_SIGNAL_FORMAT 1251403
#define HALQDSA_ATTR_WIDTH_ARM_CONDITION 1251500
#define HALQDSA_ATTR_WIDTH_ARM_HIGH_THRESHOLD 1251501
#define HALQDSA_ATTR_WIDTH_ARM_LOW_THRESHOLD 1251502
#define HALQDSA_ATTR_WIDTH_ARM_POLARITY 1251503
#define HALQDSA_ATTR_WINDOW_ARM_CONDITION 1251600
#define HALQDSA_ATTR_WINDOW_ARM_HIGH_THRESHOLD 1251601
#define HALQDSA_ATTR_WINDOW_ARM_LOW_THRESHOLD 1251602
#define HALQDSA_ATTR_TRIGGER_MODIFIER 1251700
#define HALQDSA_ATTR_TRIGGER_SOURCE_LIST 1251800
#define HALQDSA_ATTR_TRIGGER_SOURCE_OPERATOR 1251801
#define HALQDSA_ATTR_PRETRIGGER_SAMPLES 1251900
#define HALQDSA_ATTR_TRIGGER_HOLDOFF 1252000
#define HALQDSA_ATTR_GLITCH_TRIGGER_CONDITION 1252100
#define HALQDSA_ATTR_GLITCH_TRIGGER_POLARITY 1252101
#define HALQDSA_ATTR_GLITCH_TRIGGER_WIDTH 1252102
#define HALQDSA_ATTR_RUNT_TRIGGER_HIGH_THRESHOLD 1252200
#define HALQDSA_ATTR_RUNT_TRIGGER_LOW_THRESHOLD 1252201
#define HALQDSA_ATTR_RUNT_TRIGGER_POLARITY 1252202
#define HALQDSA_ATTR_TV_TRIGGER_EVENT 1252300
#define HALQDSA_ATTR_TV_TRIGGER_LINE_NUMBER 1252301
#define HALQDSA_ATTR_TV_TRIGGER_POLARITY 1252302
#define HALQDSA_ATTR_TV_TRIGGER_SIGNAL_FORMAT 1252303
#define HALQDSA_ATTR_WIDTH_TRIGGER_CONDITION 1252400
#define HALQDSA_ATTR_WIDTH_TRIGGER_HIGH_THRESHOLD 1252401
#define HALQDSA_ATTR_WIDTH_TRIGGER_LOW_THRESHOLD 1252402
#define HALQDSA_ATTR_WIDTH_TRIGGER_POLARITY 1252403
#define HALQDSA_ATTR_WINDOW_TRIGGER_CONDITION 1252500
#define HALQDSA_ATTR_WINDOW_TRIGGER_HIGH_THRESHOLD 1252501
#define HALQDSA_ATTR_WINDOW_TRIGGER_LOW_THRESHOLD 1252502

/* IviDigitizer arm and trigger attributes, by their COM properties */
#define HALQDSA_ATTR_DIGITIZER_TRIGGER_ACTIVE_SOURCE 1250001
#define HALQDSA_ATTR_DIGITIZER_TRIGGER_SOURCE_COUPLING 1250016
#define HALQDSA_ATTR_DIGITIZER_TRIGGER_DELAY 1250017
#define HALQDSA_ATTR_DIGITIZER_TRIGGER_SOURCE_HYSTERESIS 1250018
#define HALQDSA_ATTR_DIGITIZER_TRIGGER_SOURCE_LEVEL 1250019
#define HALQDSA_ATTR_DIGITIZER_TRIGGER_OUTPUT_ENABLED 1250020
#define HALQDSA_ATTR_DIGITIZER_TRIGGER_EDGE_SLOPE 1250021
#define HALQDSA_ATTR_DIGITIZER_TRIGGER_SOURCES_COUNT 1250022
#define HALQDSA_ATTR_DIGITIZER_TRIGGER_SOURCE_TYPE 1250023
#define HALQDSA_ATTR_DIGITIZER_ARM_ACTIVE_SOURCE 1251000
#define HALQDSA_ATTR_DIGITIZER_ARM_COUNT 1251001
#define HALQDSA_ATTR_DIGITIZER_ARM_SOURCE_COUPLING 1251002
#define HALQDSA_ATTR_DIGITIZER_ARM_DELAY 1251003
#define HALQDSA_ATTR_DIGITIZER_ARM_SOURCE_HYSTERESIS 1251004
#define HALQDSA_ATTR_DIGITIZER_ARM_SOURCE_LEVEL 1251005
#define HALQDSA_ATTR_DIGITIZER_ARM_OUTPUT_ENABLED 1251006
#define HALQDSA_ATTR_DIGITIZER_ARM_EDGE_SLOPE 1251007
#define HALQDSA_ATTR_DIGITIZER_ARM_SOURCES_COUNT 1251008
#define HALQDSA_ATTR_DIGITIZER_ARM_SOURCE_TYPE 1251009
#define HALQDSA_ATTR_DIGITIZER_MULTI_ARM_SOURCE_LIST 1251100
#define HALQDSA_ATTR_DIGITIZER_MULTI_ARM_SOURCE_OPERATOR 1251101
#define HALQDSA_ATTR_DIGITIZER_ARM_GLITCH_CONDITION 1251200
#define HALQDSA_ATTR_DIGITIZER_ARM_GLITCH_POLARITY 1251201
#define HALQDSA_ATTR_DIGITIZER_ARM_GLITCH_WIDTH 1251202
#define HALQDSA_ATTR_DIGITIZER_ARM_RUNT_THRESHOLD_HIGH 1251300
#define HALQDSA_ATTR_DIGITIZER_ARM_RUNT_THRESHOLD_LOW 1251301
#define HALQDSA_ATTR_DIGITIZER_ARM_RUNT_POLARITY 1251302
#define HALQDSA_ATTR_DIGITIZER_ARM_TV_EVENT 1251400
#define HALQDSA_ATTR_DIGITIZER_ARM_TV_LINE_NUMBER 1251401
#define HALQDSA_ATTR_DIGITIZER_ARM_TV_POLARITY 1251402
#define HALQDSA_ATTR_DIGITIZER_ARM_TV_SIGNAL_FORMAT 1251403
#define HALQDSA_ATTR_DIGITIZER_ARM_WIDTH_CONDITION 1251500
#define HALQDSA_ATTR_DIGITIZER_ARM_WIDTH_THRESHOLD_HIGH 1251501
#define HALQDSA_ATTR_DIGITIZER_ARM_WIDTH_THRESHOLD_LOW 1251502
#define HALQDSA_ATTR_DIGITIZER_ARM_WIDTH_POLARITY 1251503
#define HALQDSA_ATTR_DIGITIZER_ARM_WINDOW_CONDITION 1251600
#define HALQDSA_ATTR_DIGITIZER_ARM_WINDOW_THRESHOLD_HIGH 1251601
#define HALQDSA_ATTR_DIGITIZER_ARM_WINDOW_THRESHOLD_LOW 1251602
#define HALQDSA_ATTR_DIGITIZER_TRIGGER_MODIFIER 1251700
#define HALQDSA_ATTR_DIGITIZER_MULTI_TRIGGER_SOURCE_LIST 1251800
#define HALQDSA_ATTR_DIGITIZER_MULTI_TRIGGER_SOURCE_OPERATOR 1251801
#define HALQDSA_ATTR_DIGITIZER_TRIGGER_PRETRIGGER_SAMPLES 1251900
#define HALQDSA_ATTR_DIGITIZER_TRIGGER_HOLDOFF 1252000
#define HALQDSA_ATTR_DIGITIZER_TRIGGER_GLITCH_CONDITION 1252100
#define HALQDSA_ATTR_DIGITIZER_TRIGGER_GLITCH_POLARITY 1252101
#define HALQDSA_ATTR_DIGITIZER_TRIGGER_GLITCH_WIDTH 1252102
#define HALQDSA_ATTR_DIGITIZER_TRIGGER_RUNT_THRESHOLD_HIGH 1252200
#define HALQDSA_ATTR_DIGITIZER_TRIGGER_RUNT_THRESHOLD_LOW 1252201
#define HALQDSA_ATTR_DIGITIZER_TRIGGER_RUNT_POLARITY 1252202
#define HALQDSA_ATTR_DIGITIZER_TRIGGER_TV_EVENT 1252300
#define HALQDSA_ATTR_DIGITIZER_TRIGGER_TV_LINE_NUMBER 1252301
#define HALQDSA_ATTR_DIGITIZER_TRIGGER_TV_POLARITY 1252302
#define HALQDSA_ATTR_DIGITIZER_TRIGGER_TV_SIGNAL_FORMAT 1252303
#define HALQDSA_ATTR_DIGITIZER_TRIGGER_WIDTH_CONDITION 1252400
#define HALQDSA_ATTR_DIGITIZER_TRIGGER_WIDTH_THRESHOLD_HIGH 1252401
#define HALQDSA_ATTR_DIGITIZER_TRIGGER_WIDTH_THRESHOLD_LOW 1252402
#define HALQDSA_ATTR_DIGITIZER_TRIGGER_WIDTH_POLARITY 1252403
#define HALQDSA_ATTR_DIGITIZER_TRIGGER_WINDOW_CONDITION 1252500
#define HALQDSA_ATTR_DIGITIZER_TRIGGER_WINDOW_THRESHOLD_HIGH 1252501
#define HALQDSA_ATTR_DIGITIZER_TRIGGER_WINDOW_THRESHOLD_LOW 1252502

/* IviDigitizer acquisition and channel attributes, by their IVI names */
#define HALQDSA_ATTR_CHANNEL_ENABLED 1250002
#define HALQDSA_ATTR_INPUT_CONNECTOR_SELECTION 1250003
#define HALQDSA_ATTR_INPUT_IMPEDANCE 1250004
#define HALQDSA_ATTR_IS_IDLE 1250005
#define HALQDSA_ATTR_IS_MEASURING 1250006
#define HALQDSA_ATTR_IS_WAITING_FOR_ARM 1250007
#define HALQDSA_ATTR_IS_WAITING_FOR_TRIGGER 1250008
#define HALQDSA_ATTR_MAX_FIRST_VALID_POINT_VAL 1250009
#define HALQDSA_ATTR_MAX_SAMPLES_PER_CHANNEL 1250010
#define HALQDSA_ATTR_MIN_RECORD_SIZE 1250011
#define HALQDSA_ATTR_NUM_ACQUIRED_RECORDS 1250012
#define HALQDSA_ATTR_NUM_RECORDS_TO_ACQUIRE 1250013
#define HALQDSA_ATTR_RECORD_SIZE 1250014
#define HALQDSA_ATTR_SAMPLE_RATE 1250015
#define HALQDSA_ATTR_VERTICAL_COUPLING 1250024
#define HALQDSA_ATTR_VERTICAL_OFFSET 1250025
#define HALQDSA_ATTR_VERTICAL_RANGE 1250026
#define HALQDSA_ATTR_BOARD_TEMPERATURE 1250100
#define HALQDSA_ATTR_TEMPERATURE_UNITS 1250101
#define HALQDSA_ATTR_INPUT_FILTER_BYPASS 1250200
#define HALQDSA_ATTR_INPUT_FILTER_MAX_FREQUENCY 1250201
#define HALQDSA_ATTR_INPUT_FILTER_MIN_FREQUENCY 1250202
#define HALQDSA_ATTR_CHANNEL_TEMPERATURE 1250300
#define HALQDSA_ATTR_TIME_INTERLEAVED_CHANNEL_LIST 1250400
#define HALQDSA_ATTR_TIME_INTERLEAVED_CHANNEL_LIST_AUTO 1250401
#define HALQDSA_ATTR_DATA_INTERLEAVED_CHANNEL_LIST 1250500
#define HALQDSA_ATTR_REFERENCE_OSCILLATOR_EXTERNAL_FREQUENCY 1250600
#define HALQDSA_ATTR_REFERENCE_OSCILLATOR_OUTPUT_ENABLED 1250601
#define HALQDSA_ATTR_REFERENCE_OSCILLATOR_SOURCE 1250602
#define HALQDSA_ATTR_SAMPLE_CLOCK_EXTERNAL_DIVIDER 1250700
#define HALQDSA_ATTR_SAMPLE_CLOCK_EXTERNAL_FREQUENCY 1250701
#define HALQDSA_ATTR_SAMPLE_CLOCK_OUTPUT_ENABLED 1250702
#define HALQDSA_ATTR_SAMPLE_CLOCK_SOURCE 1250703
#define HALQDSA_ATTR_SAMPLE_MODE 1250800
#define HALQDSA_ATTR_DOWNCONVERSION_ENABLED 1250900
#define HALQDSA_ATTR_DOWNCONVERSION_CENTER_FREQUENCY 1250901
#define HALQDSA_ATTR_DOWNCONVERSION_IQ_INTERLEAVED 1250902

/* IviDigitizer acquisition and channel attributes, by their COM properties */
#define HALQDSA_ATTR_DIGITIZER_CHANNEL_ENABLED 1250002
#define HALQDSA_ATTR_DIGITIZER_CHANNEL_INPUT_CONNECTOR_SELECTION 1250003
#define HALQDSA_ATTR_DIGITIZER_CHANNEL_INPUT_IMPEDANCE 1250004
#define HALQDSA_ATTR_DIGITIZER_ACQUISITION_STATUS_IS_IDLE 1250005
#define HALQDSA_ATTR_DIGITIZER_ACQUISITION_STATUS_IS_MEASURING 1250006
#define HALQDSA_ATTR_DIGITIZER_ACQUISITION_STATUS_IS_WAITING_FOR_ARM 1250007
#define HALQDSA_ATTR_DIGITIZER_ACQUISITION_STATUS_IS_WAITING_FOR_TRIGGER 1250008
#define HALQDSA_ATTR_DIGITIZER_ACQUISITION_MAX_FIRST_VALID_POINT_VALUE 1250009
#define HALQDSA_ATTR_DIGITIZER_ACQUISITION_MAX_SAMPLES_PER_CHANNEL 1250010
#define HALQDSA_ATTR_DIGITIZER_ACQUISITION_MIN_RECORD_SIZE 1250011
#define HALQDSA_ATTR_DIGITIZER_ACQUISITION_NUM_ACQUIRED_RECORDS 1250012
#define HALQDSA_ATTR_DIGITIZER_ACQUISITION_NUM_RECORDS_TO_ACQUIRE 1250013
#define HALQDSA_ATTR_DIGITIZER_ACQUISITION_RECORD_SIZE 1250014
#define HALQDSA_ATTR_DIGITIZER_ACQUISITION_SAMPLE_RATE 1250015
#define HALQDSA_ATTR_DIGITIZER_CHANNEL_COUPLING 1250024
#define HALQDSA_ATTR_DIGITIZER_CHANNEL_OFFSET 1250025
#define HALQDSA_ATTR_DIGITIZER_CHANNEL_RANGE 1250026
#define HALQDSA_ATTR_DIGITIZER_TEMPERATURE_BOARD_TEMPERATURE 1250100
#define HALQDSA_ATTR_DIGITIZER_TEMPERATURE_UNITS 1250101
#define HALQDSA_ATTR_DIGITIZER_CHANNEL_FILTER_BYPASS 1250200
#define HALQDSA_ATTR_DIGITIZER_CHANNEL_FILTER_MAX_FREQUENCY 1250201
#define HALQDSA_ATTR_DIGITIZER_CHANNEL_FILTER_MIN_FREQUENCY 1250202
#define HALQDSA_ATTR_DIGITIZER_CHANNEL_TEMPERATURE 1250300
#define HALQDSA_ATTR_DIGITIZER_CHANNEL_TIME_INTERLEAVED_CHANNEL_LIST 1250400
#define HALQDSA_ATTR_DIGITIZER_ACQUISITION_TIME_INTERLEAVED_CHANNEL_LIST_AUTO 1250401
#define HALQDSA_ATTR_DIGITIZER_CHANNEL_DATA_INTERLEAVED_CHANNEL_LIST 1250500
#define HALQDSA_ATTR_DIGITIZER_REFERENCE_OSCILLATOR_EXTERNAL_FREQUENCY 1250600
#define HALQDSA_ATTR_DIGITIZER_REFERENCE_OSCILLATOR_OUTPUT_ENABLED 1250601
#define HALQDSA_ATTR_DIGITIZER_REFERENCE_OSCILLATOR_SOURCE 1250602
#define HALQDSA_ATTR_DIGITIZER_SAMPLE_CLOCK_EXTERNAL_DIVIDER 1250700
#define HALQDSA_ATTR_DIGITIZER_SAMPLE_CLOCK_EXTERNAL_FREQUENCY 1250701
#define HALQDSA_ATTR_DIGITIZER_SAMPLE_CLOCK_OUTPUT_ENABLED 1250702
#define HALQDSA_ATTR_DIGITIZER_SAMPLE_CLOCK_SOURCE 1250703
#define HALQDSA_ATTR_DIGITIZER_ACQUISITION_SAMPLE_MODE 1250800
#define HALQDSA_ATTR_DIGITIZER_CHANNEL_DOWNCONVERSION_ENABLED 1250900
#define HALQDSA_ATTR_DIGITIZER_CHANNEL_DOWNCONVERSION_CENTER_FREQUENCY 1250901
#define HALQDSA_ATTR_DIGITIZER_CHANNEL_DOWNCONVERSION_IQ_INTERLEAVED 1250902

/* Alarm, calibration, measurement and synchronization attributes */
#define HALQDSA_ATTR_ALARM_ENABLED 1150001
#define HALQDSA_ATTR_ALARM_PERIOD 1150002
#define HALQDSA_ATTR_ALARM_REPEAT_COUNT 1150003
#define HALQDSA_ATTR_ALARM_TIME_FRACTION 1150004
#define HALQDSA_ATTR_ALARM_TIME_SECONDS 1150005
#define HALQDSA_ATTR_CALIBRATION_FACTORY_DATE 1150006
#define HALQDSA_ATTR_CALIBRATION_FACTORY_ADJUSTMENTS 1150007
#define HALQDSA_ATTR_CALIBRATION_FULL_DATE 1150008
#define HALQDSA_ATTR_CALIBRATION_FULL_ADJUSTMENTS 1150009
#define HALQDSA_ATTR_CALIBRATION_SELF_DATE 1150012
#define HALQDSA_ATTR_CALIBRATION_SELF_ADJUSTMENTS 1150013
#define HALQDSA_ATTR_CALIBRATION_SELF_LOG 1150014
#define HALQDSA_ATTR_MEASUREMENT_NUM_RECORDS_PER_TRIGGER 1150025
#define HALQDSA_ATTR_MEASUREMENT_STATE 1150026
#define HALQDSA_ATTR_MEASUREMENT_NUM_ACQUIRED_RECORDS 1150027
#define HALQDSA_ATTR_MEASUREMENT_NUM_FIFO_RECORDS 1150028
#define HALQDSA_ATTR_MEASUREMENT_FIFO_MODE 1150029
#define HALQDSA_ATTR_MEASUREMENT_DATA_FORMAT 1150031
#define HALQDSA_ATTR_DSA_REFERENCE_OSCILLATOR_EXTERNAL_FREQUENCY 1150032
#define HALQDSA_ATTR_DSA_REFERENCE_OSCILLATOR_OUTPUT_ENABLED 1150033
#define HALQDSA_ATTR_DSA_REFERENCE_OSCILLATOR_SOURCE 1150034
#define HALQDSA_ATTR_MEASUREMENT_SAMPLING_CLOCK_FREQUENCY 1150213
#define HALQDSA_ATTR_MEASUREMENT_SAMPLING_OVERSAMPLE 1150214
#define HALQDSA_ATTR_MEASUREMENT_SAMPLING_RECORD_SIZE 1150215
#define HALQDSA_ATTR_MEASUREMENT_SAMPLING_SAMPLE_RATE 1150216
#define HALQDSA_ATTR_MEASUREMENT_SAMPLING_SPAN 1150217
#define HALQDSA_ATTR_SYNC_COORDINATION_LINE 1150218
#define HALQDSA_ATTR_SYNC_IS_SYNCHRONIZED 1150219
#define HALQDSA_ATTR_CALIBRATION_SELF_REPORT 1150233
#define HALQDSA_ATTR_CALIBRATION_SELF_RESULTS 1150234
#define HALQDSA_ATTR_CALIBRATION_FULL_LOAD_BY_DEFAULT 1150235
#define HALQDSA_ATTR_REFERENCE_OSCILLATOR_TIMESTAMP_SOURCE 1150236
#define HALQDSA_ATTR_MEASUREMENT_SAMPLING_PRESCALER 1150240
#define HALQDSA_ATTR_CALIBRATION_FULL_SPECIAL_OPERATIONS 1150243
#define HALQDSA_ATTR_CALIBRATION_SELF_IS_SAVED 1150244
#define HALQDSA_ATTR_CALIBRATION_FULL_IS_SAVED 1150245
#define HALQDSA_ATTR_MEASUREMENT_SAMPLING_MULTIPASS 1150246
#define HALQDSA_ATTR_SYNC_LINE 1150255
#define HALQDSA_ATTR_INTERNAL_REFERENCES_COUNT 1150273
#define HALQDSA_ATTR_INTERNAL_REFERENCE_ENABLED 1150274
#define HALQDSA_ATTR_INTERNAL_REFERENCE_OUTPUT_ENABLED 1150275
#define HALQDSA_ATTR_INTERNAL_REFERENCE_AMPLITUDE 1150276
#define HALQDSA_ATTR_INTERNAL_REFERENCE_FREQUENCY 1150277
#define HALQDSA_ATTR_ALARMS_COUNT 1150286
#define HALQDSA_ATTR_MEASUREMENT_SAMPLING_DOWNSAMPLING_FACTOR 1150291
#define HALQDSA_ATTR_MEASUREMENT_SAMPLING_FILTER_TYPE 1150292
#define HALQDSA_ATTR_MEASUREMENT_SAMPLING_GROUP_DELAY 1150293
#define HALQDSA_ATTR_SYNC_LIST_OF_SOURCES 1150295

/* Arm, trigger, event, configuration and streaming attributes */
#define HALQDSA_ATTR_ARM_ARM_COUNT 1150037
#define HALQDSA_ATTR_DSA_ARM_DELAY 1150038
#define HALQDSA_ATTR_DSA_ARM_SOURCE_OPERATOR 1150039
#define HALQDSA_ATTR_ARM_SOURCE_DETECTION 1150040
#define HALQDSA_ATTR_ARM_SOURCE_ENABLED 1150041
#define HALQDSA_ATTR_ARM_SOURCE_EVENT_ID 1150042
#define HALQDSA_ATTR_ARM_SOURCE_FILTER 1150043
#define HALQDSA_ATTR_EVENTS_LIST_OF_SOURCES 1150089
#define HALQDSA_ATTR_EVENTS_WIRED_OR_BIAS_MODE 1150090
#define HALQDSA_ATTR_EVENT_DESTINATION_PATH 1150091
#define HALQDSA_ATTR_EVENT_DRIVE_MODE 1150092
#define HALQDSA_ATTR_EVENT_SLOPE 1150093
#define HALQDSA_ATTR_EVENT_SOURCE 1150094
#define HALQDSA_ATTR_DSA_TRIGGER_DELAY 1150095
#define HALQDSA_ATTR_DSA_TRIGGER_HOLDOFF 1150096
#define HALQDSA_ATTR_DSA_TRIGGER_SOURCE_OPERATOR 1150097
#define HALQDSA_ATTR_TRIGGER_TRIGGER_COUNT 1150098
#define HALQDSA_ATTR_TRIGGER_SOURCE_DETECTION 1150099
#define HALQDSA_ATTR_TRIGGER_SOURCE_ENABLED 1150100
#define HALQDSA_ATTR_TRIGGER_SOURCE_EVENT_ID 1150101
#define HALQDSA_ATTR_TRIGGER_SOURCE_FILTER 1150102
#define HALQDSA_ATTR_TRIGGER_SOURCE_HYSTERESIS 1150103
#define HALQDSA_ATTR_TRIGGER_SOURCE_LEVEL 1150104
#define HALQDSA_ATTR_CONFIGURATION_CURRENT_CONFIGURATION_DIGEST 1150139
#define HALQDSA_ATTR_CONFIGURATION_SAVED_CONFIGURATION_DIGEST 1150140
#define HALQDSA_ATTR_STREAMING_DATA_MEMORY_CHANNEL_LIST 1150141
#define HALQDSA_ATTR_STREAMING_DATA_FILENAME 1150142
#define HALQDSA_ATTR_STREAMING_DATA_FILE_MAX_SIZE 1150143
#define HALQDSA_ATTR_STREAMING_DATA_FILE_COUNT 1150144
#define HALQDSA_ATTR_STREAMING_DATA_FILE_ROTATE 1150145
#define HALQDSA_ATTR_STREAMING_DATA_MEMORY_LIMIT 1150146
#define HALQDSA_ATTR_TRIGGER_MAX_QUEUE_SIZE 1150210
#define HALQDSA_ATTR_STREAMING_DATA_NUM_STREAMED_RECORDS 1150220
#define HALQDSA_ATTR_STREAMING_DATA_NUM_MEMORY_RECORDS 1150221
#define HALQDSA_ATTR_ARM_SOURCE_RPM_MINIMUM 1150230
#define HALQDSA_ATTR_ARM_SOURCE_RPM_MAXIMUM 1150231
#define HALQDSA_ATTR_ARM_SOURCE_RPM_INTERVAL 1150232
#define HALQDSA_ATTR_TRIGGER_QUEUE_ENABLED 1150248
#define HALQDSA_ATTR_ARM_SOURCE_PATTERN 1150250
#define HALQDSA_ATTR_STREAMING_DATA_MEMORY_LIMIT_EX 1150267

/* Channel attributes */
#define HALQDSA_ATTR_CHANNEL_SAMPLING_RECORD_SIZE 1150018
#define HALQDSA_ATTR_CHANNEL_SAMPLING_SAMPLE_RATE 1150020
#define HALQDSA_ATTR_CHANNEL_SAMPLING_SPAN 1150021
#define HALQDSA_ATTR_CHANNEL_SAMPLING_CLOCK_FREQUENCY 1150022
#define HALQDSA_ATTR_CHANNEL_SAMPLING_OVERSAMPLE 1150023
#define HALQDSA_ATTR_CHANNELS_NUM_CHANNELS 1150044
#define HALQDSA_ATTR_CHANNEL_AUTO_RANGE_DIRECTION 1150045
#define HALQDSA_ATTR_CHANNEL_AUTO_RANGE_MODE 1150046
#define HALQDSA_ATTR_CHANNEL_COUPLING 1150047
#define HALQDSA_ATTR_DSA_CHANNEL_ENABLED 1150048
#define HALQDSA_ATTR_CHANNEL_FUNCTION 1150049
#define HALQDSA_ATTR_CHANNEL_IEPE_CURRENT 1150050
#define HALQDSA_ATTR_CHANNEL_IMPEDANCE 1150051
#define HALQDSA_ATTR_CHANNEL_MEMBERS 1150052
#define HALQDSA_ATTR_CHANNEL_MODE 1150053
#define HALQDSA_ATTR_CHANNEL_OFFSET 1150054
#define HALQDSA_ATTR_CHANNEL_OVERLOAD_OTD_ENABLED 1150055
#define HALQDSA_ATTR_CHANNEL_RANGE 1150056
#define HALQDSA_ATTR_CHANNEL_WEIGHTING 1150058
#define HALQDSA_ATTR_CHANNEL_FILTER_BYPASS 1150059
#define HALQDSA_ATTR_CHANNEL_FILTER_MAX_FREQUENCY 1150060
#define HALQDSA_ATTR_CHANNEL_FILTER_MIN_FREQUENCY 1150061
#define HALQDSA_ATTR_CHANNEL_FILTER_TYPE 1150062
#define HALQDSA_ATTR_CHANNEL_OVERLOAD_STATUS 1150063
#define HALQDSA_ATTR_CHANNEL_OVERLOAD_USER_LIMIT_ENABLED 1150065
#define HALQDSA_ATTR_CHANNEL_OVERLOAD_USER_UPPER_LIMIT 1150066
#define HALQDSA_ATTR_CHANNEL_OVERLOAD_USER_LOWER_LIMIT 1150067
#define HALQDSA_ATTR_CHANNEL_TEDS_ENABLED 1150079
#define HALQDSA_ATTR_CHANNEL_TEMPERATURE_RTD_ALPHA 1150080
#define HALQDSA_ATTR_CHANNEL_TEMPERATURE_RTD_RESISTANCE 1150081
#define HALQDSA_ATTR_CHANNEL_TEMPERATURE_THERMOCOUPLE_FIXED_REF_JUNCTION 1150082
#define HALQDSA_ATTR_CHANNEL_TEMPERATURE_THERMOCOUPLE_REF_JUNCTION_TYPE 1150083
#define HALQDSA_ATTR_CHANNEL_TEMPERATURE_THERMOCOUPLE_TYPE 1150084
#define HALQDSA_ATTR_CHANNEL_TEMPERATURE_THERMISTOR_RESISTANCE 1150085
#define HALQDSA_ATTR_CHANNEL_TEMPERATURE_TRANSDUCER_TYPE 1150086
#define HALQDSA_ATTR_CHANNEL_TRANSDUCER_UPPER_LIMIT 1150087
#define HALQDSA_ATTR_CHANNEL_TRANSDUCER_LOWER_LIMIT 1150088
#define HALQDSA_ATTR_CHANNEL_OVERLOAD_LATCH_ENABLED 1150211
#define HALQDSA_ATTR_CHANNEL_OVERLOAD_INDICATOR 1150212
#define HALQDSA_ATTR_CHANNEL_SAMPLING_PRESCALER 1150241
#define HALQDSA_ATTR_CHANNEL_SAMPLING_MULTIPASS 1150247
#define HALQDSA_ATTR_CHANNEL_TEMPERATURE_THERMOCOUPLE_CJC_REPORTING_ENABLED 1150279
#define HALQDSA_ATTR_CHANNEL_TEMPERATURE_UNITS 1150280
#define HALQDSA_ATTR_CHANNEL_OVERLOAD_EVENT_ENABLED 1150287
#define HALQDSA_ATTR_CHANNEL_SAMPLING_DOWNSAMPLING_FACTOR 1150288
#define HALQDSA_ATTR_CHANNEL_SAMPLING_FILTER_TYPE 1150289
#define HALQDSA_ATTR_CHANNEL_SAMPLING_GROUP_DELAY 1150290

/* Strain attributes */
#define HALQDSA_ATTR_CHANNEL_STRAIN_BRIDGE_TYPE 1150068
#define HALQDSA_ATTR_CHANNEL_STRAIN_SHUNT_ENABLED 1150069
#define HALQDSA_ATTR_CHANNEL_STRAIN_SHUNT_SOURCE 1150070
#define HALQDSA_ATTR_CHANNEL_STRAIN_HALF_BRIDGE_LEAD_WIRE_DESENSITIZATION 1150071
#define HALQDSA_ATTR_CHANNEL_STRAIN_LEAD_WIRE_RESISTANCE 1150072
#define HALQDSA_ATTR_CHANNEL_STRAIN_COMPLETION_RESISTOR 1150073
#define HALQDSA_ATTR_CHANNEL_STRAIN_EXCITATION_LEVEL 1150074
#define HALQDSA_ATTR_CHANNEL_STRAIN_DYNAMIC_EXCITATION_ENABLED 1150075
#define HALQDSA_ATTR_CHANNEL_STRAIN_POISSON_RATIO 1150076
#define HALQDSA_ATTR_CHANNEL_STRAIN_GAUGE_FACTOR 1150077
#define HALQDSA_ATTR_CHANNEL_STRAIN_UNSTRAINED_VOLTAGE 1150078
#define HALQDSA_ATTR_CHANNEL_STRAIN_AC_CALIBRATION_AMPLITUDE 1150260
#define HALQDSA_ATTR_CHANNEL_STRAIN_AC_CALIBRATION_FREQUENCY 1150261
#define HALQDSA_ATTR_CHANNEL_STRAIN_EXCITATION_TYPE 1150262
#define HALQDSA_ATTR_CHANNEL_STRAIN_OHM_GAUGE_RESISTANCE 1150263
#define HALQDSA_ATTR_CHANNEL_STRAIN_AC_CALIBRATION_ENABLED 1150264
#define HALQDSA_ATTR_CHANNEL_STRAIN_SHORT_CIRCUIT_TEST_ENABLED 1150268
#define HALQDSA_ATTR_CHANNEL_STRAIN_REMOTE_EXCITATION_SENSE_ENABLED 1150269
#define HALQDSA_ATTR_CHANNEL_STRAIN_SHUNT_RESISTANCE 1150271
#define HALQDSA_ATTR_CHANNEL_STRAIN_COMPLETION_RESISTANCE 1150272
#define HALQDSA_ATTR_CHANNEL_STRAIN_EXCITATION_SLEW_RATE 1150305
#define HALQDSA_ATTR_CHANNEL_STRAIN_EXCITATION_PIN 1150306
#define HALQDSA_ATTR_CHANNEL_STRAIN_THERMAL_EMF_OFFSET 1150307
#define HALQDSA_ATTR_CHANNEL_STRAIN_THERMAL_EMF_OFFSET_MEASUREMENT_PERIOD 1150308
#define HALQDSA_ATTR_CHANNEL_STRAIN_REMOTE_SHUNT_ENABLED 1150309

/* Tach and DIO attributes */
#define HALQDSA_ATTR_TACH_CHANNELS_COUNT 1150157
#define HALQDSA_ATTR_TACH_CHANNEL_PULSES_PER_REVOLUTION 1150159
#define HALQDSA_ATTR_TACH_CHANNEL_RPM 1150160
#define HALQDSA_ATTR_TACH_CHANNEL_COUPLING 1150161
#define HALQDSA_ATTR_TACH_CHANNEL_ENABLED 1150162
#define HALQDSA_ATTR_TACH_CHANNEL_IMPEDANCE 1150163
#define HALQDSA_ATTR_TACH_CHANNEL_LEVEL 1150164
#define HALQDSA_ATTR_TACH_CHANNEL_HYSTERESIS 1150165
#define HALQDSA_ATTR_TACH_CHANNEL_SLOPE 1150166
#define HALQDSA_ATTR_TACH_CHANNEL_MAX_FREQUENCY 1150167
#define HALQDSA_ATTR_TACH_CHANNEL_MIN_FREQUENCY 1150168
#define HALQDSA_ATTR_TACH_CHANNEL_RANGE 1150169
#define HALQDSA_ATTR_DIO_CHANNELS_COUNT 1150174
#define HALQDSA_ATTR_DIO_CHANNEL_OUTPUT_MASK 1150175
#define HALQDSA_ATTR_DIO_CHANNEL_STATE 1150177
#define HALQDSA_ATTR_TACH_CHANNEL_FIFO_COUNT 1150205
#define HALQDSA_ATTR_TACH_CHANNEL_PULSES_MULTIPLIER 1150207
#define HALQDSA_ATTR_TACH_CHANNEL_PULSES_DIVIDER 1150208
#define HALQDSA_ATTR_DIO_CHANNEL_WIDTH 1150239
#define HALQDSA_ATTR_TACH_CHANNEL_FIFO_STREAMING_ENABLED 1150258
#define HALQDSA_ATTR_DIO_CHANNEL_REPORTING_ENABLED 1150278
#define HALQDSA_ATTR_DIO_CHANNEL_SAMPLING_RECORD_SIZE 1150281
#define HALQDSA_ATTR_DIO_CHANNEL_SAMPLING_SAMPLE_RATE 1150282
#define HALQDSA_ATTR_DIO_CHANNEL_SAMPLING_SPAN 1150283
#define HALQDSA_ATTR_DIO_CHANNEL_SAMPLING_CLOCK_FREQUENCY 1150284
#define HALQDSA_ATTR_DIO_CHANNEL_SAMPLING_PRESCALER 1150285

/* DAC attributes */
#define HALQDSA_ATTR_DAC_CHANNELS_COUNT 1150125
#define HALQDSA_ATTR_DAC_CHANNEL_ENABLED 1150126
#define HALQDSA_ATTR_DAC_CHANNEL_OPERATION_MODE 1150127
#define HALQDSA_ATTR_DAC_CHANNEL_IMPEDANCE 1150147
#define HALQDSA_ATTR_DAC_CHANNEL_RAMP_RATE 1150148
#define HALQDSA_ATTR_DAC_CHANNEL_OUTPUT_MODE 1150149
#define HALQDSA_ATTR_DAC_CHANNEL_SUMMER_ENABLED 1150150
#define HALQDSA_ATTR_DAC_CHANNEL_BURST_DUTY_CYCLE 1150178
#define HALQDSA_ATTR_DAC_CHANNEL_STATE 1150179
#define HALQDSA_ATTR_DAC_CHANNEL_RANGE 1150180
#define HALQDSA_ATTR_DAC_CHANNEL_SAMPLING_RECORD_SIZE 1150181
#define HALQDSA_ATTR_DAC_CHANNEL_SAMPLING_SAMPLE_RATE 1150182
#define HALQDSA_ATTR_DAC_CHANNEL_SAMPLING_SPAN 1150183
#define HALQDSA_ATTR_DAC_CHANNEL_STANDARD_WAVEFORM_AMPLITUDE 1150184
#define HALQDSA_ATTR_DAC_CHANNEL_STANDARD_WAVEFORM_DC_OFFSET 1150185
#define HALQDSA_ATTR_DAC_CHANNEL_STANDARD_WAVEFORM_FREQUENCY 1150186
#define HALQDSA_ATTR_DAC_CHANNEL_STANDARD_WAVEFORM_START_PHASE 1150187
#define HALQDSA_ATTR_DAC_CHANNEL_STANDARD_WAVEFORM_UPDATE_MODE 1150188
#define HALQDSA_ATTR_DAC_CHANNEL_STANDARD_WAVEFORM_WAVEFORM 1150189
#define HALQDSA_ATTR_DAC_CHANNEL_STANDARD_WAVEFORM_DUTY_CYCLE_HIGH 1150190
#define HALQDSA_ATTR_DAC_CHANNEL_STANDARD_WAVEFORM_RANDOM_SEED 1150191
#define HALQDSA_ATTR_DAC_CHANNEL_STANDARD_WAVEFORM_RANDOM_TYPE 1150192
#define HALQDSA_ATTR_DAC_CHANNEL_STANDARD_WAVEFORM_RANDOM_DOWN_CONVERSION_ENABLED 1150193
#define HALQDSA_ATTR_DAC_CHANNEL_STANDARD_WAVEFORM_RANDOM_CENTER_FREQUENCY 1150194
#define HALQDSA_ATTR_DAC_CHANNEL_ARBITRARY_GAIN 1150195
#define HALQDSA_ATTR_DAC_CHANNEL_ARBITRARY_OFFSET 1150196
#define HALQDSA_ATTR_DAC_ARBITRARY_WAVEFORM_NUMBER_WAVEFORMS_MAX 1150197
#define HALQDSA_ATTR_DAC_ARBITRARY_WAVEFORM_SIZE_MAX 1150198
#define HALQDSA_ATTR_DAC_ARBITRARY_WAVEFORM_SIZE_MIN 1150199
#define HALQDSA_ATTR_DAC_ARBITRARY_WAVEFORM_QUANTUM 1150200
#define HALQDSA_ATTR_DAC_ARBITRARY_SEQUENCE_LENGTH_MAX 1150201
#define HALQDSA_ATTR_DAC_ARBITRARY_SEQUENCE_LENGTH_MIN 1150202
#define HALQDSA_ATTR_DAC_ARBITRARY_SEQUENCE_LOOP_COUNT_MAX 1150203
#define HALQDSA_ATTR_DAC_ARBITRARY_SEQUENCE_NUMBER_SEQUENCES_MAX 1150204
#define HALQDSA_ATTR_DAC_CHANNEL_ARBITRARY_ASYNC_ADVANCE_SEQUENCE 1150209
#define HALQDSA_ATTR_DAC_CHANNEL_STANDARD_WAVEFORM_CHIRP_MIN_FREQUENCY 1150225
#define HALQDSA_ATTR_DAC_CHANNEL_STANDARD_WAVEFORM_CHIRP_MAX_FREQUENCY 1150226
#define HALQDSA_ATTR_DAC_CHANNEL_STANDARD_WAVEFORM_CHIRP_TYPE 1150227
#define HALQDSA_ATTR_DAC_CHANNEL_STANDARD_WAVEFORM_CHIRP_DIRECTION 1150228
#define HALQDSA_ATTR_DAC_CHANNEL_STANDARD_WAVEFORM_CHIRP_TIME 1150229
#define HALQDSA_ATTR_DAC_CHANNEL_STANDARD_WAVEFORM_CHIRP_MODE 1150242
#define HALQDSA_ATTR_DAC_CHANNEL_STATUS 1150249
#define HALQDSA_ATTR_DAC_CHANNEL_SAMPLING_CLOCK_FREQUENCY 1150251
#define HALQDSA_ATTR_DAC_CHANNEL_SHUTDOWN_RAMP_RATE 1150257
#define HALQDSA_ATTR_DAC_CHANNEL_SAMPLING_PRESCALER 1150265
#define HALQDSA_ATTR_DAC_CHANNEL_ARBITRARY_WRITE_SIZE 1150266

/* Start, platform, temperature, time, self-test and storage device attributes */
#define HALQDSA_ATTR_START_SOURCE 1150035
#define HALQDSA_ATTR_START_LIST_OF_SOURCES 1150036
#define HALQDSA_ATTR_PLATFORM_SERIAL_NUMBER 1150222
#define HALQDSA_ATTR_PLATFORM_TEMPERATURE 1150223
#define HALQDSA_ATTR_TEMPERATURE_BOARD_TEMPERATURE 1150237
#define HALQDSA_ATTR_DSA_TEMPERATURE_UNITS 1150238
#define HALQDSA_ATTR_PLATFORM_INSTRUMENT_FIRMWARE_REVISION 1150252
#define HALQDSA_ATTR_PLATFORM_INSTRUMENT_MANUFACTURER 1150253
#define HALQDSA_ATTR_PLATFORM_INSTRUMENT_MODEL 1150254
#define HALQDSA_ATTR_TIME_IS_SYNCHRONIZED 1150256
#define HALQDSA_ATTR_SELF_TEST_REPORT 1150270
#define HALQDSA_ATTR_TIME_IS_MASTER 1150296
#define HALQDSA_ATTR_DEVICE_ENABLED 1150297
#define HALQDSA_ATTR_DEVICE_INFO 1150298
#define HALQDSA_ATTR_DEVICE_NUM_SAVED_RECORDS 1150299
#define HALQDSA_ATTR_DEVICE_FILENAME 1150300
#define HALQDSA_ATTR_DEVICE_FILE_COUNT 1150301
#define HALQDSA_ATTR_DEVICE_FILE_MAX_RECORDS 1150302
#define HALQDSA_ATTR_DEVICE_FILE_ROTATE 1150303
#define HALQDSA_ATTR_STORAGE_DEVICES_COUNT 1150304
#define HALQDSA_ATTR_DEVICE_FILE_FORMAT 1150310

/* Values of the enumerated attributes and parameters */

/* HalqDsaCalibrationStatusEnum */
#define HALQDSA_VAL_CALIBRATION_STATUS_NOT_STARTED 1000
#define HALQDSA_VAL_CALIBRATION_STATUS_RUNNING 1001
#define HALQDSA_VAL_CALIBRATION_STATUS_SUCCESS 1002
#define HALQDSA_VAL_CALIBRATION_STATUS_FAILED 1003

/* HalqDsaWeightingEnum */
#define HALQDSA_VAL_WEIGHTING_NONE 1000
#define HALQDSA_VAL_WEIGHTING_A 1001
#define HALQDSA_VAL_WEIGHTING_B 1002
#define HALQDSA_VAL_WEIGHTING_C 1003
#define HALQDSA_VAL_WEIGHTING_INTEGRATION 1004

/* HalqDsaChannelModeEnum */
#define HALQDSA_VAL_CHANNEL_MODE_DIFFERENTIAL 1000
#define HALQDSA_VAL_CHANNEL_MODE_SINGLE_ENDED 1001
#define HALQDSA_VAL_CHANNEL_MODE_PSEUDO_DIFFERENTIAL 1002

/* HalqDsaChannelFunctionEnum */
#define HALQDSA_VAL_CHANNEL_FUNCTION_VOLTAGE 1000
#define HALQDSA_VAL_CHANNEL_FUNCTION_IEPE 1001
#define HALQDSA_VAL_CHANNEL_FUNCTION_CHARGE 1002
#define HALQDSA_VAL_CHANNEL_FUNCTION_TEMPERATURE 1003
#define HALQDSA_VAL_CHANNEL_FUNCTION_STRAIN 1004
#define HALQDSA_VAL_CHANNEL_FUNCTION_MIC 1005
#define HALQDSA_VAL_CHANNEL_FUNCTION_MIC_200 1006
#define HALQDSA_VAL_CHANNEL_FUNCTION_CAL 1007
#define HALQDSA_VAL_CHANNEL_FUNCTION_RESISTANCE 1008

/* HalqDsaAutoRangeModeEnum */
#define HALQDSA_VAL_AUTO_RANGE_MODE_ON 1000
#define HALQDSA_VAL_AUTO_RANGE_MODE_OFF 1001
#define HALQDSA_VAL_AUTO_RANGE_MODE_ONCE 1002

/* HalqDsaAutoRangeDirectionEnum */
#define HALQDSA_VAL_AUTO_RANGE_DIRECTION_BOTH 1000
#define HALQDSA_VAL_AUTO_RANGE_DIRECTION_UP 1001
#define HALQDSA_VAL_AUTO_RANGE_DIRECTION_DOWN 1002

/* HalqDsaFilterEnum */
#define HALQDSA_VAL_FILTER_FIR 1000
#define HALQDSA_VAL_FILTER_ECLIPSE 1001
#define HALQDSA_VAL_FILTER_BESSEL 1002
#define HALQDSA_VAL_FILTER_BUTTERWORTH 1003

/* HalqDsaDacOperationModeEnum */
#define HALQDSA_VAL_DAC_OPERATION_MODE_CONTINUOUS 1000
#define HALQDSA_VAL_DAC_OPERATION_MODE_BURST 1001
#define HALQDSA_VAL_DAC_OPERATION_MODE_SEQUENCED 1002

/* HalqDsaDacOutputModeEnum */
#define HALQDSA_VAL_DAC_OUTPUT_MODE_FUNCTION 1000
#define HALQDSA_VAL_DAC_OUTPUT_MODE_ARBITRARY 1001
#define HALQDSA_VAL_DAC_OUTPUT_MODE_SEQUENCE 1002
#define HALQDSA_VAL_DAC_OUTPUT_MODE_STREAMING 1003
#define HALQDSA_VAL_DAC_OUTPUT_MODE_COLA 1004

/* HalqDsaOutputStateEnum */
#define HALQDSA_VAL_OUTPUT_STATE_IDLE 1000
#define HALQDSA_VAL_OUTPUT_STATE_RAMPING_UP 1001
#define HALQDSA_VAL_OUTPUT_STATE_RUNNING 1002
#define HALQDSA_VAL_OUTPUT_STATE_RAMPING_DOWN 1003
#define HALQDSA_VAL_OUTPUT_STATE_SHUTDOWN 1004

/* HalqDsaDacShutdownRampRateEnum */
#define HALQDSA_VAL_DAC_SHUTDOWN_RAMP_RATE_FAST 1000
#define HALQDSA_VAL_DAC_SHUTDOWN_RAMP_RATE_SLOW 1001

/* HalqDsaArbStatusEnum */
#define HALQDSA_VAL_ARB_STATUS_READY 1
#define HALQDSA_VAL_ARB_STATUS_OVERREAD 2
#define HALQDSA_VAL_ARB_STATUS_FULL 4
#define HALQDSA_VAL_ARB_STATUS_ALL -1

/* HalqDsaWaveformEnum */
#define HALQDSA_VAL_WAVEFORM_SINE 1000
#define HALQDSA_VAL_WAVEFORM_SQUARE 1001
#define HALQDSA_VAL_WAVEFORM_TRIANGLE 1002
#define HALQDSA_VAL_WAVEFORM_RAMP_UP 1003
#define HALQDSA_VAL_WAVEFORM_RAMP_DOWN 1004
#define HALQDSA_VAL_WAVEFORM_DC 1005
#define HALQDSA_VAL_WAVEFORM_RANDOM 1006
#define HALQDSA_VAL_WAVEFORM_CHIRP 1007

/* HalqDsaWaveformUpdateModeEnum */
#define HALQDSA_VAL_WAVEFORM_UPDATE_MODE_IMMEDIATE 1000
#define HALQDSA_VAL_WAVEFORM_UPDATE_MODE_SOFTWARE 1001
#define HALQDSA_VAL_WAVEFORM_UPDATE_MODE_ZERO_XING 1002
#define HALQDSA_VAL_WAVEFORM_UPDATE_MODE_TRIGGER 1003
#define HALQDSA_VAL_WAVEFORM_UPDATE_MODE_TRIGGER_ZERO_XING 1004

/* HalqDsaChirpTypeEnum */
#define HALQDSA_VAL_CHIRP_TYPE_LINEAR 1000
#define HALQDSA_VAL_CHIRP_TYPE_LOG 1001

/* HalqDsaChirpDirectionEnum */
#define HALQDSA_VAL_CHIRP_DIRECTION_UP 1000
#define HALQDSA_VAL_CHIRP_DIRECTION_DOWN 1001

/* HalqDsaChirpModeEnum */
#define HALQDSA_VAL_CHIRP_MODE_SINGLE 1000
#define HALQDSA_VAL_CHIRP_MODE_ROUNDTRIP 1002

/* HalqDsaRandomTypeEnum */
#define HALQDSA_VAL_RANDOM_TYPE_WHITE_NORMAL 1000
#define HALQDSA_VAL_RANDOM_TYPE_WHITE_UNIFORM 1001
#define HALQDSA_VAL_RANDOM_TYPE_PINK_NORMAL 1002

/* HalqDsaMeasurementStateEnum */
#define HALQDSA_VAL_MEASUREMENT_STATE_IDLE 1000
#define HALQDSA_VAL_MEASUREMENT_STATE_SETTLING 1001
#define HALQDSA_VAL_MEASUREMENT_STATE_WAITING_FOR_START 1002
#define HALQDSA_VAL_MEASUREMENT_STATE_WAITING_FOR_ARM 1003
#define HALQDSA_VAL_MEASUREMENT_STATE_WAITING_FOR_TRIGGER 1004
#define HALQDSA_VAL_MEASUREMENT_STATE_PRETRIGGER_SAMPLES 1005
#define HALQDSA_VAL_MEASUREMENT_STATE_MEASURING 1006
#define HALQDSA_VAL_MEASUREMENT_STATE_TRIGGER_HOLDOFF 1007
#define HALQDSA_VAL_MEASUREMENT_STATE_MIXED 1008

/* HalqDsaFifoModeEnum */
#define HALQDSA_VAL_FIFO_MODE_WAIT 1000
#define HALQDSA_VAL_FIFO_MODE_OVERWRITE 1001
#define HALQDSA_VAL_FIFO_MODE_STOP 1002

/* HalqDsaDataFormatEnum */
#define HALQDSA_VAL_DATA_FORMAT_EU_FIXED_POINT_32 1000
#define HALQDSA_VAL_DATA_FORMAT_EU_REAL_64 1001
#define HALQDSA_VAL_DATA_FORMAT_EU_REAL_32 1002
#define HALQDSA_VAL_DATA_FORMAT_RAW_INT_32 1100
#define HALQDSA_VAL_DATA_FORMAT_RAW_INT_16 1101
#define HALQDSA_VAL_DATA_FORMAT_V_REAL_64 1102
#define HALQDSA_VAL_DATA_FORMAT_V_REAL_32 1103

/* HalqDsaDecimationFilterEnum */
#define HALQDSA_VAL_DECIMATION_FILTER_NONE 1000
#define HALQDSA_VAL_DECIMATION_FILTER_LOW_LATENCY 1001
#define HALQDSA_VAL_DECIMATION_FILTER_MED_LATENCY 1002
#define HALQDSA_VAL_DECIMATION_FILTER_HIGH_PERFORMANCE 1003

/* HalqDsaCouplingEnum */
#define HALQDSA_VAL_COUPLING_AC 0
#define HALQDSA_VAL_COUPLING_DC 1
#define HALQDSA_VAL_COUPLING_GND 2

/* HalqDsaBridgeTypeEnum */
#define HALQDSA_VAL_BRIDGE_TYPE_QUARTER_120 1000
#define HALQDSA_VAL_BRIDGE_TYPE_QUARTER_350 1001
#define HALQDSA_VAL_BRIDGE_TYPE_QUARTER_USER 1002
#define HALQDSA_VAL_BRIDGE_TYPE_HALF_BENDING 1003
#define HALQDSA_VAL_BRIDGE_TYPE_HALF_POISSON 1004
#define HALQDSA_VAL_BRIDGE_TYPE_FULL_BENDING 1005
#define HALQDSA_VAL_BRIDGE_TYPE_FULL_POISSON 1006
#define HALQDSA_VAL_BRIDGE_TYPE_FULL_POISSON_BENDING 1007
#define HALQDSA_VAL_BRIDGE_TYPE_QUARTER_1000 1008
#define HALQDSA_VAL_BRIDGE_TYPE_TWO_WIRE_OHM 1009
#define HALQDSA_VAL_BRIDGE_TYPE_FOUR_WIRE_OHM 1010
#define HALQDSA_VAL_BRIDGE_TYPE_QUARTER_CUSTOM_3 1008
#define HALQDSA_VAL_BRIDGE_TYPE_QUARTER_CUSTOM_1 1000
#define HALQDSA_VAL_BRIDGE_TYPE_QUARTER_CUSTOM_2 1001

/* HalqDsaCompletionResistorEnum */
#define HALQDSA_VAL_COMPLETION_RESISTOR_USER 1000
#define HALQDSA_VAL_COMPLETION_RESISTOR_120OHM 1001
#define HALQDSA_VAL_COMPLETION_RESISTOR_350OHM 1002
#define HALQDSA_VAL_COMPLETION_RESISTOR_1000OHM 1003
#define HALQDSA_VAL_COMPLETION_RESISTOR_CUSTOM_3 1003
#define HALQDSA_VAL_COMPLETION_RESISTOR_CUSTOM_1 1001
#define HALQDSA_VAL_COMPLETION_RESISTOR_CUSTOM_2 1002

/* HalqDsaExcitationSlewRateEnum */
#define HALQDSA_VAL_EXCITATION_SLEW_RATE_FAST 1000
#define HALQDSA_VAL_EXCITATION_SLEW_RATE_SLOW 1001

/* HalqDsaExcitationTypeEnum */
#define HALQDSA_VAL_EXCITATION_TYPE_VOLTAGE 1000
#define HALQDSA_VAL_EXCITATION_TYPE_CURRENT 1001
#define HALQDSA_VAL_EXCITATION_TYPE_NONE 1002
#define HALQDSA_VAL_EXCITATION_TYPE_EXTERNAL 1003

/* HalqDsaShuntSourceEnum */
#define HALQDSA_VAL_SHUNT_SOURCE_EXTERNAL 1000
#define HALQDSA_VAL_SHUNT_SOURCE_INTERNAL 1001
#define HALQDSA_VAL_SHUNT_SOURCE_INTERNAL_47K 1002
#define HALQDSA_VAL_SHUNT_SOURCE_INTERNAL_310K 1003
#define HALQDSA_VAL_SHUNT_SOURCE_REMOTE 1004
#define HALQDSA_VAL_SHUNT_SOURCE_INTERNAL_CUSTOM_2 1003
#define HALQDSA_VAL_SHUNT_SOURCE_INTERNAL_CUSTOM_1 1002

/* HalqDsaEventDriveModeEnum */
#define HALQDSA_VAL_EVENT_DRIVE_MODE_DRIVEN 0
#define HALQDSA_VAL_EVENT_DRIVE_MODE_OFF 1
#define HALQDSA_VAL_EVENT_DRIVE_MODE_WIRED_OR 2

/* HalqDsaSourceSlopeEnum */
#define HALQDSA_VAL_SOURCE_SLOPE_RISE 0
#define HALQDSA_VAL_SOURCE_SLOPE_FALL 1

/* HalqDsaReferenceOscillatorSourceEnum */
#define HALQDSA_VAL_REFERENCE_OSCILLATOR_SOURCE_INTERNAL 0
#define HALQDSA_VAL_REFERENCE_OSCILLATOR_SOURCE_EXTERNAL 1
#define HALQDSA_VAL_REFERENCE_OSCILLATOR_SOURCE_PXI_CLK_10 2
#define HALQDSA_VAL_REFERENCE_OSCILLATOR_SOURCE_PX_IE_CLK_100 3
#define HALQDSA_VAL_REFERENCE_OSCILLATOR_SOURCE_PX_IE_DSTARA 1
#define HALQDSA_VAL_REFERENCE_OSCILLATOR_SOURCE_SYSTEM 1002

/* HalqDsaReferenceOscillatorTimestampSourceEnum */
#define HALQDSA_VAL_REFERENCE_OSCILLATOR_TIMESTAMP_SOURCE_INTERNAL 0
#define HALQDSA_VAL_REFERENCE_OSCILLATOR_TIMESTAMP_SOURCE_EXTERNAL 1
#define HALQDSA_VAL_REFERENCE_OSCILLATOR_TIMESTAMP_SOURCE_PXI_CLK_10 2
#define HALQDSA_VAL_REFERENCE_OSCILLATOR_TIMESTAMP_SOURCE_PX_IE_CLK_100 3
#define HALQDSA_VAL_REFERENCE_OSCILLATOR_TIMESTAMP_SOURCE_SYSTEM 1002
#define HALQDSA_VAL_REFERENCE_OSCILLATOR_TIMESTAMP_SOURCE_PX_IE_DSTARA 1

/* HalqDsaTachSlopeEnum */
#define HALQDSA_VAL_TACH_SLOPE_POSITIVE 1000
#define HALQDSA_VAL_TACH_SLOPE_NEGATIVE 1001

/* HalqDsaTemperatureUnitsEnum */
#define HALQDSA_VAL_TEMPERATURE_UNITS_CELSIUS 0
#define HALQDSA_VAL_TEMPERATURE_UNITS_FAHRENHEIT 1
#define HALQDSA_VAL_TEMPERATURE_UNITS_KELVIN 2

/* HalqDsaTemperatureTransducerTypeEnum */
#define HALQDSA_VAL_TEMPERATURE_TRANSDUCER_TYPE_THERMOCOUPLE 0
#define HALQDSA_VAL_TEMPERATURE_TRANSDUCER_TYPE_THERMISTOR 1
#define HALQDSA_VAL_TEMPERATURE_TRANSDUCER_TYPE_2WIRE_RTD 2
#define HALQDSA_VAL_TEMPERATURE_TRANSDUCER_TYPE_4WIRE_RTD 3
#define HALQDSA_VAL_TEMPERATURE_TRANSDUCER_TYPE_3WIRE_RTD 1000

/* HalqDsaThermocoupleTypeEnum */
#define HALQDSA_VAL_THERMOCOUPLE_TYPE_B 0
#define HALQDSA_VAL_THERMOCOUPLE_TYPE_C 1
#define HALQDSA_VAL_THERMOCOUPLE_TYPE_D 2
#define HALQDSA_VAL_THERMOCOUPLE_TYPE_E 3
#define HALQDSA_VAL_THERMOCOUPLE_TYPE_G 4
#define HALQDSA_VAL_THERMOCOUPLE_TYPE_J 5
#define HALQDSA_VAL_THERMOCOUPLE_TYPE_K 6
#define HALQDSA_VAL_THERMOCOUPLE_TYPE_N 7
#define HALQDSA_VAL_THERMOCOUPLE_TYPE_R 8
#define HALQDSA_VAL_THERMOCOUPLE_TYPE_S 9
#define HALQDSA_VAL_THERMOCOUPLE_TYPE_T 10
#define HALQDSA_VAL_THERMOCOUPLE_TYPE_U 11
#define HALQDSA_VAL_THERMOCOUPLE_TYPE_V 12
#define HALQDSA_VAL_THERMOCOUPLE_TYPE_CUSTOM 1000

/* HalqDsaRefJunctionTypeEnum */
#define HALQDSA_VAL_REF_JUNCTION_TYPE_INTERNAL 1000
#define HALQDSA_VAL_REF_JUNCTION_TYPE_FIXED 1001

/* HalqDsaArmSourceOperatorEnum */
#define HALQDSA_VAL_ARM_SOURCE_OPERATOR_AND 0
#define HALQDSA_VAL_ARM_SOURCE_OPERATOR_OR 1

/* HalqDsaArmSourceDetectionEnum */
#define HALQDSA_VAL_ARM_SOURCE_DETECTION_RISE 0
#define HALQDSA_VAL_ARM_SOURCE_DETECTION_FALL 1
#define HALQDSA_VAL_ARM_SOURCE_DETECTION_HIGH 2
#define HALQDSA_VAL_ARM_SOURCE_DETECTION_LOW 3
#define HALQDSA_VAL_ARM_SOURCE_DETECTION_RPM_UP 1000
#define HALQDSA_VAL_ARM_SOURCE_DETECTION_RPM_DOWN 1001
#define HALQDSA_VAL_ARM_SOURCE_DETECTION_RPM_BOTH 1002

/* HalqDsaTriggerSourceOperatorEnum */
#define HALQDSA_VAL_TRIGGER_SOURCE_OPERATOR_AND 0
#define HALQDSA_VAL_TRIGGER_SOURCE_OPERATOR_OR 1

/* HalqDsaTriggerSourceDetectionEnum */
#define HALQDSA_VAL_TRIGGER_SOURCE_DETECTION_RISE 0
#define HALQDSA_VAL_TRIGGER_SOURCE_DETECTION_FALL 1
#define HALQDSA_VAL_TRIGGER_SOURCE_DETECTION_HIGH 1000
#define HALQDSA_VAL_TRIGGER_SOURCE_DETECTION_LOW 1001

/* IviDigitizer class values */
#define HALQDSA_VAL_ACQUISITION_STATUS_RESULT_TRUE 1
#define HALQDSA_VAL_ACQUISITION_STATUS_RESULT_FALSE 2
#define HALQDSA_VAL_ACQUISITION_STATUS_RESULT_UNKNOWN 3
#define HALQDSA_VAL_TRIGGER_COUPLING_AC 0
#define HALQDSA_VAL_TRIGGER_COUPLING_DC 1
#define HALQDSA_VAL_TRIGGER_COUPLING_HF_REJECT 2
#define HALQDSA_VAL_TRIGGER_COUPLING_LF_REJECT 3
#define HALQDSA_VAL_TRIGGER_COUPLING_NOISE_REJECT 4
#define HALQDSA_VAL_TRIGGER_SLOPE_NEGATIVE 0
#define HALQDSA_VAL_TRIGGER_SLOPE_POSITIVE 1
#define HALQDSA_VAL_EDGE_TRIGGER 1
#define HALQDSA_VAL_EDGE_ARM 1
#define HALQDSA_VAL_VERTICAL_COUPLING_AC 0
#define HALQDSA_VAL_VERTICAL_COUPLING_DC 1
#define HALQDSA_VAL_VERTICAL_COUPLING_GND 2
#define HALQDSA_VAL_CELSIUS 0
#define HALQDSA_VAL_FAHRENHEIT 1
#define HALQDSA_VAL_KELVIN 2
#define HALQDSA_VAL_SAMPLE_CLOCK_SOURCE_INTERNAL 0
#define HALQDSA_VAL_SAMPLE_CLOCK_SOURCE_EXTERNAL 1
#define HALQDSA_VAL_SAMPLE_MODE_REAL_TIME 0
#define HALQDSA_VAL_ARM_SOURCE_OPERATOR_NONE 2
#define HALQDSA_VAL_TRIGGER_SOURCE_OPERATOR_NONE 2
#define HALQDSA_VAL_TIMEOUT_IMMEDIATE 0
#define HALQDSA_VAL_TIMEOUT_INFINITE -1

/* Statuses: HALQDSA_ERROR_* and HALQDSA_WARN_* */
#define HALQDSA_ERROR_CANNOT_RECOVER ((ViStatus)0xBFFA0000)
#define HALQDSA_ERROR_INSTRUMENT_STATUS ((ViStatus)0xBFFA0001)
#define HALQDSA_ERROR_CANNOT_OPEN_FILE ((ViStatus)0xBFFA0002)
#define HALQDSA_ERROR_READING_FILE ((ViStatus)0xBFFA0003)
#define HALQDSA_ERROR_WRITING_FILE ((ViStatus)0xBFFA0004)
#define HALQDSA_ERROR_INVALID_PATHNAME ((ViStatus)0xBFFA000B)
#define HALQDSA_ERROR_INVALID_ATTRIBUTE ((ViStatus)0xBFFA000C)
#define HALQDSA_ERROR_IVI_ATTR_NOT_WRITABLE ((ViStatus)0xBFFA000D)
#define HALQDSA_ERROR_IVI_ATTR_NOT_READABLE ((ViStatus)0xBFFA000E)
#define HALQDSA_ERROR_INVALID_VALUE ((ViStatus)0xBFFA0010)
#define HALQDSA_ERROR_FUNCTION_NOT_SUPPORTED ((ViStatus)0xBFFA0011)
#define HALQDSA_ERROR_ATTRIBUTE_NOT_SUPPORTED ((ViStatus)0xBFFA0012)
#define HALQDSA_ERROR_VALUE_NOT_SUPPORTED ((ViStatus)0xBFFA0013)
#define HALQDSA_ERROR_TYPES_DO_NOT_MATCH ((ViStatus)0xBFFA0015)
#define HALQDSA_ERROR_NOT_INITIALIZED ((ViStatus)0xBFFA001D)
#define HALQDSA_ERROR_UNKNOWN_CHANNEL_NAME ((ViStatus)0xBFFA0020)
#define HALQDSA_ERROR_TOO_MANY_OPEN_FILES ((ViStatus)0xBFFA0023)
#define HALQDSA_ERROR_CHANNEL_NAME_REQUIRED ((ViStatus)0xBFFA0044)
#define HALQDSA_ERROR_CHANNEL_NAME_NOT_ALLOWED ((ViStatus)0xBFFA0045)
#define HALQDSA_ERROR_MISSING_OPTION_NAME ((ViStatus)0xBFFA0049)
#define HALQDSA_ERROR_MISSING_OPTION_VALUE ((ViStatus)0xBFFA004A)
#define HALQDSA_ERROR_BAD_OPTION_NAME ((ViStatus)0xBFFA004B)
#define HALQDSA_ERROR_BAD_OPTION_VALUE ((ViStatus)0xBFFA004C)
#define HALQDSA_ERROR_OUT_OF_MEMORY ((ViStatus)0xBFFA0056)
#define HALQDSA_ERROR_OPERATION_PENDING ((ViStatus)0xBFFA0057)
#define HALQDSA_ERROR_NULL_POINTER ((ViStatus)0xBFFA0058)
#define HALQDSA_ERROR_UNEXPECTED_RESPONSE ((ViStatus)0xBFFA0059)
#define HALQDSA_ERROR_FILE_NOT_FOUND ((ViStatus)0xBFFA005B)
#define HALQDSA_ERROR_INVALID_FILE_FORMAT ((ViStatus)0xBFFA005C)
#define HALQDSA_ERROR_STATUS_NOT_AVAILABLE ((ViStatus)0xBFFA005D)
#define HALQDSA_ERROR_ID_QUERY_FAILED ((ViStatus)0xBFFA005E)
#define HALQDSA_ERROR_RESET_FAILED ((ViStatus)0xBFFA005F)
#define HALQDSA_ERROR_RESOURCE_UNKNOWN ((ViStatus)0xBFFA0060)
#define HALQDSA_ERROR_ALREADY_INITIALIZED ((ViStatus)0xBFFA0061)
#define HALQDSA_ERROR_CANNOT_CHANGE_SIMULATION_STATE ((ViStatus)0xBFFA0062)
#define HALQDSA_ERROR_INVALID_NUMBER_OF_LEVELS_IN_SELECTOR ((ViStatus)0xBFFA0063)
#define HALQDSA_ERROR_INVALID_RANGE_IN_SELECTOR ((ViStatus)0xBFFA0064)
#define HALQDSA_ERROR_UNKNOWN_NAME_IN_SELECTOR ((ViStatus)0xBFFA0065)
#define HALQDSA_ERROR_BADLY_FORMED_SELECTOR ((ViStatus)0xBFFA0066)
#define HALQDSA_ERROR_UNKNOWN_PHYSICAL_IDENTIFIER ((ViStatus)0xBFFA0067)
#define HALQDSA_ERROR_TRIGGER_SOURCE_NOT_SOFTWARE ((ViStatus)0xBFFA1001)
#define HALQDSA_ERROR_INVALID_SESSION_HANDLE ((ViStatus)0xBFFA1190)
#define HALQDSA_ERROR_CHANNEL_NOT_ENABLED ((ViStatus)0xBFFA2001)
#define HALQDSA_ERROR_MAX_TIME_EXCEEDED ((ViStatus)0xBFFA2002)
#define HALQDSA_ERROR_TRIGGER_NOT_SOFTWARE ((ViStatus)0xBFFA2003)
#define HALQDSA_ERROR_INCOMPATIBLE_FETCH ((ViStatus)0xBFFA2004)
#define HALQDSA_ERROR_EVENT_SOURCE_NOT_SPECIFIED ((ViStatus)0xBFFA2005)
#define HALQDSA_ERROR_INVALID_EVENT_SOURCE ((ViStatus)0xBFFA2006)
#define HALQDSA_ERROR_ALARM_ALREADY_EXISTS ((ViStatus)0xBFFA2007)
#define HALQDSA_ERROR_ALARM_NOT_DEFINED ((ViStatus)0xBFFA2008)
#define HALQDSA_ERROR_WIRED_OR_BIAS_CANNOT_BE_DRIVEN ((ViStatus)0xBFFA2009)
#define HALQDSA_ERROR_RESERVED_REPEATED_CAPABILITY ((ViStatus)0xBFFA2010)
#define HALQDSA_ERROR_MODEL_NOT_SUPPORTED ((ViStatus)0xBFFA4013)
#define HALQDSA_ERROR_DATA_READER_DISABLED ((ViStatus)0xBFFA401B)
#define HALQDSA_ERROR_STORAGE_DEVICE_ENABLED ((ViStatus)0xBFFA401C)
#define HALQDSA_ERROR_IO ((ViStatus)0xBFFA40FD)
#define HALQDSA_ERROR_IO_TIMEOUT ((ViStatus)0xBFFA40FE)
#define HALQDSA_ERROR_CANNOT_OVERSAMPLE_AT_CURRENT_SAMPLE_RATE ((ViStatus)0xBFFA4101)
#define HALQDSA_ERROR_SOURCE_CONFLICT ((ViStatus)0xBFFA4102)
#define HALQDSA_ERROR_CALLBACK_ALREADY_REGISTERED ((ViStatus)0xBFFA4103)
#define HALQDSA_ERROR_ALARM_ALREADY_ENABLED ((ViStatus)0xBFFA4104)
#define HALQDSA_ERROR_CANNOT_SYNC_UNLESS_IDLE ((ViStatus)0xBFFA4105)
#define HALQDSA_ERROR_NOT_SYNCHRONIZED ((ViStatus)0xBFFA4106)
#define HALQDSA_ERROR_NO_WFMS_AVAILABLE ((ViStatus)0xBFFA4201)
#define HALQDSA_ERROR_WFM_IN_USE ((ViStatus)0xBFFA4202)
#define HALQDSA_ERROR_NO_SEQS_AVAILABLE ((ViStatus)0xBFFA4203)
#define HALQDSA_ERROR_SEQ_IN_USE ((ViStatus)0xBFFA4204)
#define HALQDSA_ERROR_INVALID_WFM_CHANNEL ((ViStatus)0xBFFA4205)
#define HALQDSA_ERROR_WFM_FAILED ((ViStatus)0xBFFA4206)
#define HALQDSA_ERROR_CANNOT_ENABLE_DURING_SHUTDOWN ((ViStatus)0xBFFA4207)
#define HALQDSA_ERROR_ROUTE_CONFLICT ((ViStatus)0xBFFA4301)
#define HALQDSA_ERROR_TRIGGER_LINE_RESERVED ((ViStatus)0xBFFA4302)
#define HALQDSA_ERROR_TRIGGER_LINE_NOT_RESERVED ((ViStatus)0xBFFA4303)
#define HALQDSA_ERROR_INVALID_ROUTE ((ViStatus)0xBFFA4304)
#define HALQDSA_ERROR_CHANNELS_ON_DIFFERENT_MODULES ((ViStatus)0xBFFA4401)
#define HALQDSA_ERROR_DISCONTINUOUS_PATH ((ViStatus)0xBFFA4402)
#define HALQDSA_ERROR_UNKNOWN_SLOT ((ViStatus)0xBFFA4403)
#define HALQDSA_ERROR_SCANLIST_INTERNAL ((ViStatus)0xBFFA4404)
#define HALQDSA_ERROR_NOT_A_SOURCE_CHANNEL ((ViStatus)0xBFFA4405)
#define HALQDSA_ERROR_UNKNOWN_CHANNEL_ONE ((ViStatus)0xBFFA4406)
#define HALQDSA_ERROR_UNKNOWN_CHANNEL_TWO ((ViStatus)0xBFFA4407)
#define HALQDSA_ERROR_RELAY_IN_USE ((ViStatus)0xBFFA4408)
#define HALQDSA_ERROR_DISCONNECT_FROM_ITSELF ((ViStatus)0xBFFA4409)
#define HALQDSA_ERROR_INVALID_COIL_VALUE ((ViStatus)0xBFFA440A)
#define HALQDSA_ERROR_UNKNOWN_EXCLUDE_LIST ((ViStatus)0xBFFA440C)
#define HALQDSA_ERROR_DUPLICATE_EXCLUDE_LIST ((ViStatus)0xBFFA440D)
#define HALQDSA_ERROR_EXCLUDE_LIST_VIOLATED ((ViStatus)0xBFFA440E)
#define HALQDSA_ERROR_DATA_STRUCTURE_CORRUPTION ((ViStatus)0xBFFA4410)
#define HALQDSA_ERROR_RESOURCE_CONFLICT ((ViStatus)0xBFFA4411)
#define HALQDSA_ERROR_INVALID_SWITCH_PATH ((ViStatus)0xBFFA4412)
#define HALQDSA_ERROR_INVALID_BOOLEAN_VALUE ((ViStatus)0xBFFA4413)
#define HALQDSA_ERROR_COMMUNICATION ((ViStatus)0xBFFA4414)
#define HALQDSA_ERROR_PARSING_SWITCH_PATH ((ViStatus)0xBFFA4415)
#define HALQDSA_ERROR_WIRE_MODE_MISMATCH ((ViStatus)0xBFFA4416)
#define HALQDSA_ERROR_UNKNOWN_RELAY ((ViStatus)0xBFFA4417)
#define HALQDSA_ERROR_SOURCE_CHANNELS_VIOLATED ((ViStatus)0xBFFA4418)
#define HALQDSA_ERROR_CANNOT_TOGGLE_RELAY ((ViStatus)0xBFFA4419)
#define HALQDSA_ERROR_DRIVE_STATE_MISMATCH ((ViStatus)0xBFFA441A)
#define HALQDSA_ERROR_UNKNOWN_BIT_PATTERN ((ViStatus)0xBFFA441B)
#define HALQDSA_ERROR_CANNOT_QUERY_RELAY_STATE ((ViStatus)0xBFFA441C)
#define HALQDSA_ERROR_CANNOT_QUERY_ODOMETER ((ViStatus)0xBFFA441D)
#define HALQDSA_ERROR_SCANLIST_NEEDS_MBB ((ViStatus)0xBFFA441E)
#define HALQDSA_ERROR_INTERFACE_NOT_AVAILABLE ((ViStatus)0xBFFA4420)
#define HALQDSA_ERROR_NULL_POINTER_DETECTED ((ViStatus)0xBFFA4421)
#define HALQDSA_ERROR_DEVICE_CONFIG_MALFORMED ((ViStatus)0xBFFA4422)
#define HALQDSA_ERROR_DEVICE_CONFIG_NOT_AVAILABLE ((ViStatus)0xBFFA4423)
#define HALQDSA_ERROR_SIMULATION_SLOTS_MISSING ((ViStatus)0xBFFA4424)
#define HALQDSA_ERROR_SIMULATION_VARIABLE_NOT_FOUND ((ViStatus)0xBFFA4425)
#define HALQDSA_ERROR_SIMULATION_MODULE_UNKNOWN ((ViStatus)0xBFFA4426)
#define HALQDSA_ERROR_SELF_TEST_FAULTY_RELAYS ((ViStatus)0xBFFA4451)
#define HALQDSA_ERROR_SELF_TEST_UNKNOWN_ERRORS ((ViStatus)0xBFFA4452)
#define HALQDSA_ERROR_ALREADY_STREAMING ((ViStatus)0xBFFA5192)
#define HALQDSA_ERROR_ASYNC_ERROR ((ViStatus)0xBFFA5193)
#define HALQDSA_ERROR_CANNOT_ENABLE_ANALOG_AND_DIGITAL_TRIGGERS_TOGETHER ((ViStatus)0xBFFA5195)
#define HALQDSA_ERROR_CANNOT_ENABLE_TEDS_WITH_ACTIVE_INPUTS ((ViStatus)0xBFFA5196)
#define HALQDSA_ERROR_CANNOT_MEASURE_WITH_TEDS_ENABLED ((ViStatus)0xBFFA5197)
#define HALQDSA_ERROR_CONFIGURATION_BEYOND_INSTRUMENT_CAPABILITIES ((ViStatus)0xBFFA519A)
#define HALQDSA_ERROR_CONFIGURATION_CONFLICT ((ViStatus)0xBFFA519B)
#define HALQDSA_ERROR_ERROR_QUEUE_EMPTY ((ViStatus)0xBFFA519C)
#define HALQDSA_ERROR_FIFO_OVERFLOW ((ViStatus)0xBFFA519D)
#define HALQDSA_ERROR_FLASH ((ViStatus)0xBFFA519E)
#define HALQDSA_ERROR_INCONSISTENT_FILE_STATE ((ViStatus)0xBFFA519F)
#define HALQDSA_ERROR_INTERNAL ((ViStatus)0xBFFA51A0)
#define HALQDSA_ERROR_INVALID_CALIBRATION ((ViStatus)0xBFFA51A1)
#define HALQDSA_ERROR_INVALID_VRT_DATA ((ViStatus)0xBFFA51A2)
#define HALQDSA_ERROR_MAX_SIZE_EXCEEDED ((ViStatus)0xBFFA51A5)
#define HALQDSA_ERROR_NET_ERROR ((ViStatus)0xBFFA51A7)
#define HALQDSA_ERROR_NOT_STREAMING ((ViStatus)0xBFFA51A8)
#define HALQDSA_ERROR_OPERATION_INVALID_WHILE_CALIBRATION_RUNNING ((ViStatus)0xBFFA51AB)
#define HALQDSA_ERROR_OPERATION_INVALID_WHILE_TRIGGER_MODEL_NOT_IDLE ((ViStatus)0xBFFA51AC)
#define HALQDSA_ERROR_OPERATION_INVALID_WITH_MULTIPLE_MODULES ((ViStatus)0xBFFA51AD)
#define HALQDSA_ERROR_REPEATED_CAPABILITY_IDENTIFIER_EXISTS ((ViStatus)0xBFFA51AE)
#define HALQDSA_ERROR_START_REQUIRED ((ViStatus)0xBFFA51B0)
#define HALQDSA_ERROR_START_SOURCE_NOT_SOFTWARE ((ViStatus)0xBFFA51B1)
#define HALQDSA_ERROR_SYNC_SOURCE_NOT_SOFTWARE ((ViStatus)0xBFFA51B2)
#define HALQDSA_ERROR_SYNCHRONIZATION_ERROR ((ViStatus)0xBFFA51B3)
#define HALQDSA_ERROR_TEDS ((ViStatus)0xBFFA51B4)
#define HALQDSA_ERROR_TIMEOUT ((ViStatus)0xBFFA51B5)
#define HALQDSA_ERROR_UPGRADE_FAILED ((ViStatus)0xBFFA51B6)
#define HALQDSA_ERROR_INVALID_LOG_FILE_ACCESS_MODE ((ViStatus)0xBFFA51B7)
#define HALQDSA_ERROR_LOG_FILE_ALREADY_OPEN ((ViStatus)0xBFFA51B8)
#define HALQDSA_ERROR_SPECIFIED_MODULE_DOES_NOT_EXIST_AT_SPECIFIED_SLOT ((ViStatus)0xBFFA51B9)
#define HALQDSA_ERROR_VIRTUAL_INSTRUMENT_NOT_CONSISTENT ((ViStatus)0xBFFA51BA)
#define HALQDSA_ERROR_NO_MODULES_INITIALIZED ((ViStatus)0xBFFA51BB)
#define HALQDSA_ERROR_FILE_WRITE ((ViStatus)0xBFFA51BC)
#define HALQDSA_WARN_NSUP_ID_QUERY ((ViStatus)0x3FFA0065)
#define HALQDSA_WARN_NSUP_RESET ((ViStatus)0x3FFA0066)
#define HALQDSA_WARN_NSUP_SELF_TEST ((ViStatus)0x3FFA0067)
#define HALQDSA_WARN_NSUP_ERROR_QUERY ((ViStatus)0x3FFA0068)
#define HALQDSA_WARN_NSUP_REV_QUERY ((ViStatus)0x3FFA0069)
#define HALQDSA_WARN_FIFO_OVERFLOW_OCCURRED ((ViStatus)0x3FFA4000)
#define HALQDSA_WARN_NEWER_REVISION_DETECTED ((ViStatus)0x3FFA4001)
#define HALQDSA_WARN_PCIE_NOT_AVAILABLE ((ViStatus)0x3FFA4002)
#define HALQDSA_WARN_READ_TIMEOUT ((ViStatus)0x3FFA4003)

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* HALQDSA_H */
