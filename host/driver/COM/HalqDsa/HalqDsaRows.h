#pragma once

// The members of the driver object whose bodies share one shape, as tables: a row names the
// member and the model operation it reaches through the model root `m`; HalqDsa.h declares one
// body per row and HalqDsaRows.cpp defines it. Members with logic of their own are written out in
// the area files beside these tables.
//
// Rows are in the interface's member order.

// X(Interface, Property, COM type, model value type, model getter): get_<Property>.
#define HALQDSA_GET_ROWS(X)                                                                                  \
    X(IIviDriverOperation, Cache, VARIANT_BOOL, bool, m.driverOperation->get_Cache)                          \
    X(IIviDriverOperation, InterchangeCheck, VARIANT_BOOL, bool, m.driverOperation->get_InterchangeCheck)    \
    X(IIviDriverOperation, QueryInstrumentStatus, VARIANT_BOOL, bool,                                        \
      m.driverOperation->get_QueryInstrumentStatus)                                                          \
    X(IIviDriverOperation, RangeCheck, VARIANT_BOOL, bool, m.driverOperation->get_RangeCheck)                \
    X(IIviDriverOperation, RecordCoercions, VARIANT_BOOL, bool, m.driverOperation->get_RecordCoercions)      \
    X(IIviDriverOperation, Simulate, VARIANT_BOOL, bool, m.driverOperation->get_Simulate)                    \
    X(IIviDriverOperation, DriverSetup, BSTR, std::string, m.driverOperation->get_DriverSetup)               \
    X(IIviDriverIdentity, InstrumentManufacturer, BSTR, std::string, m.identity->get_InstrumentManufacturer) \
    X(IIviDriverIdentity, InstrumentModel, BSTR, std::string, m.identity->get_InstrumentModel)               \
    X(IIviDriverIdentity, InstrumentFirmwareRevision, BSTR, std::string,                                     \
      m.identity->get_InstrumentFirmwareRevision)                                                            \
    X(IIviDriverIdentity, SpecificationMajorVersion, LONG, int32_t, m.identity->get_SpecificationMajorVersion) \
    X(IIviDriverIdentity, SpecificationMinorVersion, LONG, int32_t, m.identity->get_SpecificationMinorVersion) \
    X(IHalqDsaConfiguration, CurrentConfigurationDigest, BSTR, std::string,                                  \
      Configuration(m).get_CurrentConfigurationDigest)                                                       \
    X(IHalqDsaConfiguration, SavedConfigurationDigest, BSTR, std::string,                                    \
      Configuration(m).get_SavedConfigurationDigest)                                                         \
    X(IHalqDsaSelfTest, Report, BSTR, std::string, SelfTestPart(m).get_Report)                                   \
    X(IHalqDsaPlatform, SerialNumber, BSTR, std::string, m.platform->get_SerialNumber)                       \
    X(IHalqDsaPlatform, Temperature, BSTR, std::string, m.platform->get_Temperature)                         \
    X(IHalqDsaPlatform, InstrumentFirmwareRevision, BSTR, std::string, m.platform->get_InstrumentFirmwareRevision) \
    X(IHalqDsaPlatform, InstrumentManufacturer, BSTR, std::string, m.platform->get_InstrumentManufacturer)   \
    X(IHalqDsaPlatform, InstrumentModel, BSTR, std::string, m.platform->get_InstrumentModel)                 \
    X(IHalqDsaTemperature, BoardTemperature, double, double, BoardTemperature(m).get_BoardTemperature)       \
    X(IHalqDsaMeasurement, State, HalqDsaMeasurementStateEnum, int32_t, m.measurement->State.get)            \
    X(IHalqDsaMeasurement, NumAcquiredRecords, LONGLONG, int64_t, m.measurement->NumAcquiredRecords.get)     \
    X(IHalqDsaMeasurement, NumFIFORecords, LONGLONG, int64_t, m.measurement->NumFIFORecords.get)             \
    X(IHalqDsaStreamingData, NumStreamedRecords, LONGLONG, int64_t, Streaming(m).NumStreamedRecords.get) \
    X(IHalqDsaStreamingData, NumMemoryRecords, LONGLONG, int64_t, Streaming(m).NumMemoryRecords.get)     \
    X(IHalqDsaDacArbitraryWaveform, NumberWaveformsMax, LONG, int32_t, Waveform(m).NumberWaveformsMax.get)   \
    X(IHalqDsaDacArbitraryWaveform, SizeMax, LONG, int32_t, Waveform(m).SizeMax.get)                         \
    X(IHalqDsaDacArbitraryWaveform, SizeMin, LONG, int32_t, Waveform(m).SizeMin.get)                         \
    X(IHalqDsaDacArbitraryWaveform, Quantum, LONG, int32_t, Waveform(m).Quantum.get)                         \
    X(IHalqDsaDacArbitrarySequence, LengthMax, LONG, int32_t, Sequence(m).LengthMax.get)                     \
    X(IHalqDsaDacArbitrarySequence, LengthMin, LONG, int32_t, Sequence(m).LengthMin.get)                     \
    X(IHalqDsaDacArbitrarySequence, LoopCountMax, LONG, int32_t, Sequence(m).LoopCountMax.get)               \
    X(IHalqDsaDacArbitrarySequence, NumberSequencesMax, LONG, int32_t, Sequence(m).NumberSequencesMax.get)   \
    X(IHalqDsaChannels, NumChannels, LONG, int32_t, Channels(m).NumChannels.get)                             \
    X(IHalqDsaCalibrationFactory, Date, BSTR, std::string, CalibrationFactory(m).Date.get)                 \
    X(IHalqDsaCalibrationFactory, Adjustments, BSTR, std::string, CalibrationFactory(m).Adjustments.get)   \
    X(IHalqDsaCalibrationFull, Date, BSTR, std::string, CalibrationFull(m).Date.get)                       \
    X(IHalqDsaCalibrationFull, IsSaved, VARIANT_BOOL, bool, CalibrationFull(m).IsSaved.get)                \
    X(IHalqDsaCalibrationSelf, Date, BSTR, std::string, CalibrationSelf(m).Date.get)                       \
    X(IHalqDsaCalibrationSelf, Adjustments, BSTR, std::string, CalibrationSelf(m).Adjustments.get)         \
    X(IHalqDsaCalibrationSelf, Log, BSTR, std::string, CalibrationSelf(m).Log.get)                         \
    X(IHalqDsaCalibrationSelf, Report, BSTR, std::string, CalibrationSelf(m).Report.get)                   \
    X(IHalqDsaCalibrationSelf, Results, BSTR, std::string, CalibrationSelf(m).Results.get)                 \
    X(IHalqDsaCalibrationSelf, IsSaved, VARIANT_BOOL, bool, CalibrationSelf(m).IsSaved.get)                \
    X(IHalqDsaEvents, ListOfSources, BSTR, std::string, Events(m).ListOfSources.get)                       \
    X(IHalqDsaSync, IsSynchronized, VARIANT_BOOL, bool, SyncPart(m).get_IsSynchronized)                    \
    X(IHalqDsaSync, ListOfSources, BSTR, std::string, SyncPart(m).get_ListOfSources)                       \
    X(IHalqDsaStart, ListOfSources, BSTR, std::string, StartPart(m).get_ListOfSources)                     \
    X(IHalqDsaTime, IsSynchronized, VARIANT_BOOL, bool, TimePart(m).get_IsSynchronized)                    \
    X(IHalqDsaTime, IsMaster, VARIANT_BOOL, bool, TimePart(m).get_IsMaster)

// X(Interface, Property, COM type, model value type, model getter, model setter): get_ and put_.
#define HALQDSA_GET_PUT_ROWS(X)                                                                                   \
    X(IHalqDsaTemperature, Units, HalqDsaTemperatureUnitsEnum, HalqDsaTemperatureUnitsEnum,                       \
      BoardTemperature(m).get_Units, BoardTemperature(m).put_Units)                                               \
    X(IHalqDsaMeasurement, NumRecordsPerTrigger, LONGLONG, int64_t, m.measurement->NumRecordsPerTrigger.get,      \
      m.measurement->NumRecordsPerTrigger.put)                                                                    \
    X(IHalqDsaMeasurement, FIFOMode, HalqDsaFifoModeEnum, int32_t, m.measurement->FIFOMode.get,                   \
      m.measurement->FIFOMode.put)                                                                                \
    X(IHalqDsaMeasurement, DataFormat, HalqDsaDataFormatEnum, int32_t, m.measurement->DataFormat.get,             \
      m.measurement->DataFormat.put)                                                                              \
    X(IHalqDsaMeasurementSampling, ClockFrequency, double, double, Sampling(m).ClockFrequency.get,                \
      Sampling(m).ClockFrequency.put)                                                                             \
    X(IHalqDsaMeasurementSampling, Oversample, VARIANT_BOOL, bool, Sampling(m).Oversample.get,                    \
      Sampling(m).Oversample.put)                                                                                 \
    X(IHalqDsaMeasurementSampling, RecordSize, LONGLONG, int64_t, Sampling(m).RecordSize.get,                     \
      Sampling(m).RecordSize.put)                                                                                 \
    X(IHalqDsaMeasurementSampling, SampleRate, double, double, Sampling(m).SampleRate.get, Sampling(m).SampleRate.put) \
    X(IHalqDsaMeasurementSampling, Span, double, double, Sampling(m).Span.get, Sampling(m).Span.put)              \
    X(IHalqDsaMeasurementSampling, Prescaler, LONG, int32_t, Sampling(m).Prescaler.get, Sampling(m).Prescaler.put) \
    X(IHalqDsaMeasurementSampling, Multipass, VARIANT_BOOL, bool, Sampling(m).Multipass.get,                      \
      Sampling(m).Multipass.put)                                                                                  \
    X(IHalqDsaMeasurementSampling, DownsamplingFactor, LONG, int32_t, Sampling(m).DownsamplingFactor.get,         \
      Sampling(m).DownsamplingFactor.put)                                                                         \
    X(IHalqDsaMeasurementSampling, FilterType, HalqDsaDecimationFilterEnum, HalqDsaDecimationFilterEnum,          \
      Sampling(m).FilterType.get, Sampling(m).FilterType.put)                                                     \
    X(IHalqDsaMeasurementSampling, GroupDelay, double, double, Sampling(m).GroupDelay.get, Sampling(m).GroupDelay.put) \
    X(IHalqDsaStreamingData, MemoryChannelList, BSTR, std::string, Streaming(m).MemoryChannelList.get,        \
      Streaming(m).MemoryChannelList.put)                                                                     \
    X(IHalqDsaStreamingData, Filename, BSTR, std::string, Streaming(m).Filename.get,                          \
      Streaming(m).Filename.put)                                                                              \
    X(IHalqDsaStreamingData, FileMaxSize, LONG, int32_t, Streaming(m).FileMaxSize.get,                        \
      Streaming(m).FileMaxSize.put)                                                                           \
    X(IHalqDsaStreamingData, FileCount, LONG, int32_t, Streaming(m).FileCount.get, Streaming(m).FileCount.put) \
    X(IHalqDsaStreamingData, FileRotate, VARIANT_BOOL, bool, Streaming(m).FileRotate.get,                     \
      Streaming(m).FileRotate.put)                                                                            \
    X(IHalqDsaStreamingData, MemoryLimit, LONG, int32_t, Streaming(m).MemoryLimit.get,                        \
      Streaming(m).MemoryLimit.put)                                                                           \
    X(IHalqDsaStreamingData, MemoryLimitEx, LONGLONG, int64_t, Streaming(m).MemoryLimitEx.get,                \
      Streaming(m).MemoryLimitEx.put)                                                                         \
    X(IHalqDsaCalibrationFull, Adjustments, BSTR, std::string, CalibrationFull(m).Adjustments.get,              \
      CalibrationFull(m).Adjustments.put)                                                                       \
    X(IHalqDsaCalibrationFull, LoadByDefault, VARIANT_BOOL, bool, CalibrationFull(m).LoadByDefault.get,         \
      CalibrationFull(m).LoadByDefault.put)                                                                     \
    X(IHalqDsaCalibrationFull, SpecialOperations, BSTR, std::string, CalibrationFull(m).SpecialOperations.get,  \
      CalibrationFull(m).SpecialOperations.put)                                                                 \
    X(IHalqDsaArm, ArmCount, LONG, int32_t, Arm(m).ArmCount.get, Arm(m).ArmCount.put)                             \
    X(IHalqDsaArm, Delay, double, double, Arm(m).Delay.get, Arm(m).Delay.put)                                     \
    X(IHalqDsaArm, SourceOperator, HalqDsaArmSourceOperatorEnum, HalqDsaArmSourceOperatorEnum,                    \
      Arm(m).SourceOperator.get, Arm(m).SourceOperator.put)                                                       \
    X(IHalqDsaTrigger, Delay, double, double, Trigger(m).Delay.get, Trigger(m).Delay.put)                         \
    X(IHalqDsaTrigger, Holdoff, double, double, Trigger(m).Holdoff.get, Trigger(m).Holdoff.put)                   \
    X(IHalqDsaTrigger, SourceOperator, HalqDsaTriggerSourceOperatorEnum, HalqDsaTriggerSourceOperatorEnum,        \
      Trigger(m).SourceOperator.get, Trigger(m).SourceOperator.put)                                               \
    X(IHalqDsaTrigger, TriggerCount, LONG, int32_t, Trigger(m).TriggerCount.get, Trigger(m).TriggerCount.put)     \
    X(IHalqDsaTrigger, MaxQueueSize, LONG, int32_t, Trigger(m).MaxQueueSize.get, Trigger(m).MaxQueueSize.put)     \
    X(IHalqDsaTrigger, QueueEnabled, VARIANT_BOOL, bool, Trigger(m).QueueEnabled.get, Trigger(m).QueueEnabled.put) \
    X(IHalqDsaEvents, WiredOrBiasMode, LONG, int32_t, Events(m).WiredOrBiasMode.get, Events(m).WiredOrBiasMode.put) \
    X(IHalqDsaSync, CoordinationLine, BSTR, std::string, SyncPart(m).get_CoordinationLine,                       \
      SyncPart(m).put_CoordinationLine)                                                                           \
    X(IHalqDsaSync, Line, BSTR, std::string, SyncPart(m).get_Line, SyncPart(m).put_Line)                         \
    X(IHalqDsaStart, Source, BSTR, std::string, StartPart(m).get_Source, StartPart(m).put_Source)                \
    X(IHalqDsaReferenceOscillator, ExternalFrequency, double, double, ReferenceOscillator(m).get_ExternalFrequency, \
      ReferenceOscillator(m).put_ExternalFrequency)                                                               \
    X(IHalqDsaReferenceOscillator, OutputEnabled, VARIANT_BOOL, bool, ReferenceOscillator(m).get_OutputEnabled,   \
      ReferenceOscillator(m).put_OutputEnabled)                                                                   \
    X(IHalqDsaReferenceOscillator, Source, HalqDsaReferenceOscillatorSourceEnum,                                  \
      HalqDsaReferenceOscillatorSourceEnum, ReferenceOscillator(m).get_Source, ReferenceOscillator(m).put_Source) \
    X(IHalqDsaReferenceOscillator, TimestampSource, HalqDsaReferenceOscillatorTimestampSourceEnum,                \
      HalqDsaReferenceOscillatorTimestampSourceEnum, ReferenceOscillator(m).get_TimestampSource,                  \
      ReferenceOscillator(m).put_TimestampSource)

// X(Interface, Method, model call): a method without arguments.
#define HALQDSA_CALL_ROWS(X)                                                                 \
    X(IIviDriverOperation, ClearInterchangeWarnings, m.driverOperation->ClearInterchangeWarnings) \
    X(IIviDriverOperation, ResetInterchangeCheck, m.driverOperation->ResetInterchangeCheck)  \
    X(IIviDriverUtility, Disable, m.utility->Disable)                                        \
    X(IIviDriverUtility, LockObject, m.utility->LockObject)                                  \
    X(IIviDriverUtility, UnlockObject, m.utility->UnlockObject)                              \
    X(IHalqDsaConfiguration, SaveConfiguration, Configuration(m).SaveConfiguration)          \
    X(IHalqDsaConfiguration, LoadSavedConfiguration, Configuration(m).LoadSavedConfiguration) \
    X(IHalqDsaConfiguration, ClearSavedConfiguration, Configuration(m).ClearSavedConfiguration) \
    X(IHalqDsaSelfTest, Initiate, SelfTestPart(m).Initiate)                                      \
    X(IHalqDsaMeasurement, Initiate, m.measurement->Initiate)                                \
    X(IHalqDsaMeasurement, Abort, m.measurement->Abort)                                      \
    X(IHalqDsaStreamingData, EnableStreaming, Streaming(m).EnableStreaming)              \
    X(IHalqDsaStreamingData, DisableStreaming, Streaming(m).DisableStreaming)            \
    X(IHalqDsaStreamingData, RemoveAllCustomAttributes, Streaming(m).RemoveAllCustomAttributes) \
    X(IHalqDsaStreamingData, UpdateDataReader, Streaming(m).UpdateDataReader)            \
    X(IHalqDsaDacArbitrary, ClearMemory, Arbitrary(m).ClearMemory)                           \
    X(IHalqDsaCalibrationFactory, Load, CalibrationFactory(m).Load)                        \
    X(IHalqDsaCalibrationFull, SaveAdjustments, CalibrationFull(m).SaveAdjustments)        \
    X(IHalqDsaCalibrationFull, LoadAdjustments, CalibrationFull(m).LoadAdjustments)        \
    X(IHalqDsaCalibrationFull, ClearSavedAdjustments, CalibrationFull(m).ClearSavedAdjustments) \
    X(IHalqDsaCalibrationSelf, Initiate, CalibrationSelf(m).Initiate)                      \
    X(IHalqDsaCalibrationSelf, SaveAdjustments, CalibrationSelf(m).SaveAdjustments)        \
    X(IHalqDsaCalibrationSelf, ClearSavedAdjustments, CalibrationSelf(m).ClearSavedAdjustments) \
    X(IHalqDsaCalibrationSelf, LoadAdjustments, CalibrationSelf(m).LoadAdjustments)        \
    X(IHalqDsaArm, SendSoftwareArm, Arm(m).SendSoftwareArm)                                  \
    X(IHalqDsaArmSources, DisableAll, Arm(m).Sources->DisableAll)                            \
    X(IHalqDsaTrigger, SendSoftwareTrigger, Trigger(m).SendSoftwareTrigger)                  \
    X(IHalqDsaTriggerSources, DisableAll, Trigger(m).Sources->DisableAll)                    \
    X(IHalqDsaEvents, DisableAll, Events(m).DisableAll)                                     \
    X(IIviDigitizerCalibration, SelfCalibrate, CalibrationSelf(m).Initiate)                  \
    X(IHalqDsaSync, SendSoftwareSync, SyncPart(m).SendSoftwareSync)                          \
    X(IHalqDsaSync, AutoConfigure, SyncPart(m).AutoConfigure)                                \
    X(IHalqDsaStart, SendSoftwareStart, StartPart(m).SendSoftwareStart)                      \
    X(IHalqDsaAlarms, DisableAll, Alarms(m).DisableAll)

// X(Interface, Method, COM type, model value type, parameter, model call): one argument.
#define HALQDSA_ONE_ARGUMENT_ROWS(X)                                                                          \
    X(IHalqDsaConfiguration, ClearConfigurationFromStorageDevice, BSTR, std::string, Device,                  \
      Configuration(m).ClearConfigurationFromStorageDevice)                                                   \
    X(IHalqDsaConfiguration, LoadConfigurationFromStorageDevice, BSTR, std::string, Device,                   \
      Configuration(m).LoadConfigurationFromStorageDevice)                                                    \
    X(IHalqDsaConfiguration, SaveConfigurationToStorageDevice, BSTR, std::string, Device,                     \
      Configuration(m).SaveConfigurationToStorageDevice)                                                      \
    X(IHalqDsaMeasurement, WaitForMeasurementComplete, LONG, int32_t, MaxTimeMilliseconds,                    \
      m.measurement->WaitForMeasurementComplete)                                                              \
    X(IHalqDsaStreamingData, RemoveCustomAttribute, BSTR, std::string, Name, Streaming(m).RemoveCustomAttribute) \
    X(IHalqDsaDacArbitraryWaveform, Clear, LONG, int32_t, Handle, Waveform(m).Clear)                          \
    X(IHalqDsaDacArbitrarySequence, Clear, LONG, int32_t, Handle, Sequence(m).Clear)                          \
    X(IHalqDsaCalibrationFactory, Replace, BSTR, std::string, Password, CalibrationFactory(m).Replace)      \
    X(IHalqDsaEvents, Pulse, BSTR, std::string, ListOfEvents, Events(m).Pulse)

// X(Interface, Property, interface handed out): the object's own interface of that type.
#define HALQDSA_NAVIGATION_ROWS(X)                                  \
    X(IIviDriver, DriverOperation, IIviDriverOperation)             \
    X(IIviDriver, Identity, IIviDriverIdentity)                     \
    X(IIviDriver, Utility, IIviDriverUtility)                       \
    X(IHalqDsa, Arm, IHalqDsaArm)                                   \
    X(IHalqDsa, Trigger, IHalqDsaTrigger)                           \
    X(IHalqDsa, Events, IHalqDsaEvents)                             \
    X(IHalqDsa, Channels, IHalqDsaChannels)                         \
    X(IHalqDsa, Calibration, IHalqDsaCalibration)                   \
    X(IHalqDsa, Measurement, IHalqDsaMeasurement)                   \
    X(IHalqDsa, ReferenceOscillator, IHalqDsaReferenceOscillator)   \
    X(IHalqDsa, Start, IHalqDsaStart)                               \
    X(IHalqDsa, Configuration, IHalqDsaConfiguration)               \
    X(IHalqDsa, StreamingData, IHalqDsaStreamingData)               \
    X(IHalqDsa, Dio, IHalqDsaDio)                                   \
    X(IHalqDsa, Tach, IHalqDsaTach)                                 \
    X(IHalqDsa, Dac, IHalqDsaDac)                                   \
    X(IHalqDsa, Sync, IHalqDsaSync)                                 \
    X(IHalqDsa, Platform, IHalqDsaPlatform)                         \
    X(IHalqDsa, Temperature, IHalqDsaTemperature)                   \
    X(IHalqDsa, Time, IHalqDsaTime)                                 \
    X(IHalqDsa, SelfTest, IHalqDsaSelfTest)                         \
    X(IHalqDsa, Alarms, IHalqDsaAlarms)                             \
    X(IHalqDsa, Storage, IHalqDsaStorage)                           \
    X(IHalqDsaStorage, Devices, IHalqDsaStorageDevices)             \
    X(IHalqDsaMeasurement, Sampling, IHalqDsaMeasurementSampling)   \
    X(IHalqDsaDac, Channels, IHalqDsaDacChannels)                   \
    X(IHalqDsaDac, Arbitrary, IHalqDsaDacArbitrary)                 \
    X(IHalqDsaTach, Channels, IHalqDsaTachChannels)                 \
    X(IHalqDsaDio, Channels, IHalqDsaDioChannels)                   \
    X(IHalqDsaDacArbitrary, Waveform, IHalqDsaDacArbitraryWaveform) \
    X(IHalqDsaDacArbitrary, Sequence, IHalqDsaDacArbitrarySequence) \
    X(IHalqDsaCalibration, Factory, IHalqDsaCalibrationFactory)     \
    X(IHalqDsaCalibration, Full, IHalqDsaCalibrationFull)           \
    X(IHalqDsaCalibration, Self, IHalqDsaCalibrationSelf)           \
    X(IHalqDsaCalibration, InternalReferences, IHalqDsaInternalReferences) \
    X(IHalqDsaArm, Sources, IHalqDsaArmSources)                     \
    X(IHalqDsaTrigger, Sources, IHalqDsaTriggerSources)             \
    X(IIviLxiSync, Arm, IIviLxiSyncArm)                             \
    X(IIviLxiSync, EventLog, IIviLxiSyncEventLog)                   \
    X(IIviLxiSync, Events, IIviLxiSyncEvents)                       \
    X(IIviLxiSync, Time, IIviLxiSyncTime)                           \
    X(IIviLxiSync, Trigger, IIviLxiSyncTrigger)                     \
    X(IIviLxiSyncArm, Sources, IIviLxiSyncArmSources)               \
    X(IIviLxiSyncArm, Alarms, IIviLxiSyncArmAlarms)                 \
    X(IIviLxiSyncTrigger, Sources, IIviLxiSyncTriggerSources)       \
    X(IIviLxiSyncTrigger, Alarms, IIviLxiSyncTriggerAlarms)

// X(Interface, class of the collection's objects, item interface, ItemLookup): Count, Name and
// Item answered from the node tree's collection of that class, Item looking the name up as the
// ItemLookup value (HalqDsa.h) says.
#define HALQDSA_COLLECTION_ROWS(X)                                                  \
    X(IHalqDsaStorageDevices, HalqDsaDevice, IHalqDsaDevice, NormalizedOnce)        \
    X(IHalqDsaChannels, HalqDsaChannel, IHalqDsaChannel, AsGivenThenNormalized34)   \
    X(IHalqDsaDacChannels, HalqDsaDacChannel, IHalqDsaDacChannel, NormalizedOnce)   \
    X(IHalqDsaTachChannels, HalqDsaTachChannel, IHalqDsaTachChannel, NormalizedOnce) \
    X(IHalqDsaDioChannels, HalqDsaDioChannel, IHalqDsaDioChannel, Normalized34)     \
    X(IHalqDsaArmSources, HalqDsaArmSource, IHalqDsaArmSource, AsGivenThenNormalized) \
    X(IHalqDsaTriggerSources, HalqDsaTriggerSource, IHalqDsaTriggerSource, AsGivenThenNormalized) \
    X(IHalqDsaEvents, HalqDsaEvent, IHalqDsaEvent, AsGivenThenNormalized34)         \
    X(IHalqDsaAlarms, HalqDsaAlarm, IHalqDsaAlarm, NormalizedOnce)                  \
    X(IHalqDsaInternalReferences, HalqDsaInternalReference, IHalqDsaInternalReference, AsGivenThenNormalized34) \
    X(IIviLxiSyncArmAlarms, HalqDsaArmAlarm, IIviLxiSyncArmAlarm, NormalizedOnce)   \
    X(IIviLxiSyncTriggerAlarms, HalqDsaTriggerAlarm, IIviLxiSyncTriggerAlarm, NormalizedOnce)

// X(Interface, class of the collection's objects, item interface, ItemLookup): Item alone, for the
// class-compliant collections whose Count and Name are the driver-specific collection's.
#define HALQDSA_ITEM_ROWS(X)                                                          \
    X(IIviLxiSyncArmSources, HalqDsaArmSource, IIviLxiSyncArmSource, AsGivenOnce)     \
    X(IIviLxiSyncEvents, HalqDsaEvent, IIviLxiSyncEvent, AsGivenOnce)                 \
    X(IIviLxiSyncTriggerSources, HalqDsaTriggerSource, IIviLxiSyncTriggerSource, AsGivenOnce)
