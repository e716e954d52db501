#pragma once

// IVI-C attributes of the driver's arm, trigger, events, configuration and streaming, in id order.
// ROW(id, name, ivi, type, access, interface, property, reach, kind, read, write): see AttributeRows.h.

#define HALQ_IVIC_ATTR_ArmTrigger(ROW) \
    ROW(1150037, ARM_ARM_COUNT, , ViInt32, RW, IHalqDsaArm, ArmCount, QueryHalqDsaArm, PLAIN, OK, OK) \
    ROW(1150038, DSA_ARM_DELAY, , ViReal64, RW, IHalqDsaArm, Delay, QueryHalqDsaArm, PLAIN, OK, OK) \
    ROW(1150039, DSA_ARM_SOURCE_OPERATOR, , ViInt32, RW, IHalqDsaArm, SourceOperator, QueryHalqDsaArm, PLAIN, OK, OK) \
    ROW(1150040, ARM_SOURCE_DETECTION, , ViInt32, RW, IHalqDsaArmSource, Detection, ResolveHalqDsaArmSource, PLAIN, OK, OK) \
    ROW(1150041, ARM_SOURCE_ENABLED, , ViBoolean, RW, IHalqDsaArmSource, Enabled, ResolveHalqDsaArmSource, PLAIN, OK, OK) \
    ROW(1150042, ARM_SOURCE_EVENT_ID, , ViString, RW, IHalqDsaArmSource, EventId, ResolveHalqDsaArmSource, PLAIN, OK, OK) \
    ROW(1150043, ARM_SOURCE_FILTER, , ViString, RW, IHalqDsaArmSource, Filter, ResolveHalqDsaArmSource, PLAIN, OK, OK) \
    ROW(1150089, EVENTS_LIST_OF_SOURCES, , ViString, R, IHalqDsaEvents, ListOfSources, QueryHalqDsaEvents, PLAIN, OK, NONE) \
    ROW(1150090, EVENTS_WIRED_OR_BIAS_MODE, , ViInt32, RW, IHalqDsaEvents, WiredOrBiasMode, QueryHalqDsaEvents, PLAIN, OK, OK) \
    ROW(1150091, EVENT_DESTINATION_PATH, , ViString, RW, IHalqDsaEvent, DestinationPath, ResolveHalqDsaEvent, PLAIN, OK, OK) \
    ROW(1150092, EVENT_DRIVE_MODE, , ViInt32, RW, IHalqDsaEvent, DriveMode, ResolveHalqDsaEvent, PLAIN, OK, OK) \
    ROW(1150093, EVENT_SLOPE, , ViInt32, RW, IHalqDsaEvent, Slope, ResolveHalqDsaEvent, PLAIN, OK, OK) \
    ROW(1150094, EVENT_SOURCE, , ViString, RW, IHalqDsaEvent, Source, ResolveHalqDsaEvent, PLAIN, OK, OK) \
    ROW(1150095, DSA_TRIGGER_DELAY, , ViReal64, RW, IHalqDsaTrigger, Delay, QueryHalqDsaTrigger, PLAIN, OK, OK) \
    ROW(1150096, DSA_TRIGGER_HOLDOFF, , ViReal64, RW, IHalqDsaTrigger, Holdoff, QueryHalqDsaTrigger, PLAIN, OK, OK) \
    ROW(1150097, DSA_TRIGGER_SOURCE_OPERATOR, , ViInt32, RW, IHalqDsaTrigger, SourceOperator, QueryHalqDsaTrigger, PLAIN, OK, OK) \
    ROW(1150098, TRIGGER_TRIGGER_COUNT, , ViInt32, RW, IHalqDsaTrigger, TriggerCount, QueryHalqDsaTrigger, PLAIN, OK, OK) \
    ROW(1150099, TRIGGER_SOURCE_DETECTION, , ViInt32, RW, IHalqDsaTriggerSource, Detection, ResolveHalqDsaTriggerSource, PLAIN, OK, OK) \
    ROW(1150100, TRIGGER_SOURCE_ENABLED, , ViBoolean, RW, IHalqDsaTriggerSource, Enabled, ResolveHalqDsaTriggerSource, PLAIN, OK, OK) \
    ROW(1150101, TRIGGER_SOURCE_EVENT_ID, , ViString, RW, IHalqDsaTriggerSource, EventId, ResolveHalqDsaTriggerSource, PLAIN, OK, OK) \
    ROW(1150102, TRIGGER_SOURCE_FILTER, , ViString, RW, IHalqDsaTriggerSource, Filter, ResolveHalqDsaTriggerSource, PLAIN, OK, OK) \
    ROW(1150103, TRIGGER_SOURCE_HYSTERESIS, , ViReal64, RW, IHalqDsaTriggerSource, Hysteresis, ResolveHalqDsaTriggerSource, PLAIN, OK, OK) \
    ROW(1150104, TRIGGER_SOURCE_LEVEL, , ViReal64, RW, IHalqDsaTriggerSource, Level, ResolveHalqDsaTriggerSource, PLAIN, OK, OK) \
    ROW(1150139, CONFIGURATION_CURRENT_CONFIGURATION_DIGEST, , ViString, R, IHalqDsaConfiguration, CurrentConfigurationDigest, QueryHalqDsaConfiguration, PLAIN, OK, NONE) \
    ROW(1150140, CONFIGURATION_SAVED_CONFIGURATION_DIGEST, , ViString, R, IHalqDsaConfiguration, SavedConfigurationDigest, QueryHalqDsaConfiguration, PLAIN, OK, NONE) \
    ROW(1150141, STREAMING_DATA_MEMORY_CHANNEL_LIST, , ViString, RW, IHalqDsaStreamingData, MemoryChannelList, QueryHalqDsaStreamingData, PLAIN, OK, OK) \
    ROW(1150142, STREAMING_DATA_FILENAME, , ViString, RW, IHalqDsaStreamingData, Filename, QueryHalqDsaStreamingData, PLAIN, OK, OK) \
    ROW(1150143, STREAMING_DATA_FILE_MAX_SIZE, , ViInt32, RW, IHalqDsaStreamingData, FileMaxSize, QueryHalqDsaStreamingData, PLAIN, NOTSUP, NOTSUP) \
    ROW(1150144, STREAMING_DATA_FILE_COUNT, , ViInt32, RW, IHalqDsaStreamingData, FileCount, QueryHalqDsaStreamingData, PLAIN, NOTSUP, NOTSUP) \
    ROW(1150145, STREAMING_DATA_FILE_ROTATE, , ViBoolean, RW, IHalqDsaStreamingData, FileRotate, QueryHalqDsaStreamingData, PLAIN, NOTSUP, NOTSUP) \
    ROW(1150146, STREAMING_DATA_MEMORY_LIMIT, , ViInt32, RW, IHalqDsaStreamingData, MemoryLimit, QueryHalqDsaStreamingData, PLAIN, OK, OK) \
    ROW(1150210, TRIGGER_MAX_QUEUE_SIZE, , ViInt32, RW, IHalqDsaTrigger, MaxQueueSize, QueryHalqDsaTrigger, PLAIN, OK, OK) \
    ROW(1150220, STREAMING_DATA_NUM_STREAMED_RECORDS, , ViInt64, R, IHalqDsaStreamingData, NumStreamedRecords, QueryHalqDsaStreamingData, PLAIN, OK, NONE) \
    ROW(1150221, STREAMING_DATA_NUM_MEMORY_RECORDS, , ViInt64, R, IHalqDsaStreamingData, NumMemoryRecords, QueryHalqDsaStreamingData, PLAIN, OK, NONE) \
    ROW(1150230, ARM_SOURCE_RPM_MINIMUM, , ViReal64, RW, IHalqDsaArmSourceRPM, Minimum, ResolveHalqDsaArmSourceRPM, PLAIN, OK, OK) \
    ROW(1150231, ARM_SOURCE_RPM_MAXIMUM, , ViReal64, RW, IHalqDsaArmSourceRPM, Maximum, ResolveHalqDsaArmSourceRPM, PLAIN, OK, OK) \
    ROW(1150232, ARM_SOURCE_RPM_INTERVAL, , ViReal64, RW, IHalqDsaArmSourceRPM, Interval, ResolveHalqDsaArmSourceRPM, PLAIN, OK, OK) \
    ROW(1150248, TRIGGER_QUEUE_ENABLED, , ViBoolean, RW, IHalqDsaTrigger, QueueEnabled, QueryHalqDsaTrigger, PLAIN, OK, OK) \
    ROW(1150250, ARM_SOURCE_PATTERN, , ViInt32, RW, IHalqDsaArmSource, Pattern, ResolveHalqDsaArmSource, PLAIN, OK, OK) \
    ROW(1150267, STREAMING_DATA_MEMORY_LIMIT_EX, , ViInt64, RW, IHalqDsaStreamingData, MemoryLimitEx, QueryHalqDsaStreamingData, PLAIN, OK, OK)
