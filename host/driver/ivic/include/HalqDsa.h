/* HalqDsa.h: the C interface of the HalqDsa driver library (libHalqDsa.so).
   Written by WriteHalqDsaHeader from the driver's function tables: do not edit.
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

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* HALQDSA_H */
