#pragma once

// IVI-C attributes of IVI LXI synchronization: arm, trigger, alarms, events, event log, time, in id order.
// ROW(id, name, ivi, type, access, interface, property, reach, kind, read, write): see AttributeRows.h.

#define HALQ_IVIC_ATTR_LxiSync(ROW) \
    ROW(1950001, LXI_SYNC_ARM_ALARMS_COUNT, , ViInt32, R, IIviLxiSyncArmAlarms, Count, QueryIviLxiSyncArmAlarms, PLAIN, OK, NONE) \
    ROW(1950002, LXI_SYNC_ARM_ALARM_ENABLED, , ViBoolean, RW, IIviLxiSyncArmAlarm, Enabled, ResolveIviLxiSyncArmAlarm, PLAIN, OK, OK) \
    ROW(1950003, LXI_SYNC_ARM_ALARM_PERIOD, , ViReal64, RW, IIviLxiSyncArmAlarm, Period, ResolveIviLxiSyncArmAlarm, PLAIN, OK, OK) \
    ROW(1950004, LXI_SYNC_ARM_ALARM_REPEAT_COUNT, , ViInt32, RW, IIviLxiSyncArmAlarm, RepeatCount, ResolveIviLxiSyncArmAlarm, PLAIN, OK, OK) \
    ROW(1950005, LXI_SYNC_ARM_ALARM_TIME_FRACTION, , ViReal64, RW, IIviLxiSyncArmAlarm, TimeFraction, ResolveIviLxiSyncArmAlarm, PLAIN, OK, OK) \
    ROW(1950006, LXI_SYNC_ARM_ALARM_TIME_SECONDS, , ViReal64, RW, IIviLxiSyncArmAlarm, TimeSeconds, ResolveIviLxiSyncArmAlarm, PLAIN, OK, OK) \
    ROW(1950007, LXI_SYNC_ARM_ARM_COUNT, , ViInt32, RW, IIviLxiSyncArm, ArmCount, QueryIviLxiSyncArm, PLAIN, OK, OK) \
    ROW(1950008, LXI_SYNC_ARM_DELAY, , ViReal64, RW, IIviLxiSyncArm, Delay, QueryIviLxiSyncArm, PLAIN, OK, OK) \
    ROW(1950009, LXI_SYNC_ARM_SOURCES_COUNT, , ViInt32, R, IIviLxiSyncArmSources, Count, QueryIviLxiSyncArmSources, PLAIN, OK, NONE) \
    ROW(1950010, LXI_SYNC_ARM_SOURCE_DETECTION, , ViInt32, RW, IIviLxiSyncArmSource, Detection, ResolveIviLxiSyncArmSource, PLAIN, OK, OK) \
    ROW(1950011, LXI_SYNC_ARM_SOURCE_ENABLED, , ViBoolean, RW, IIviLxiSyncArmSource, Enabled, ResolveIviLxiSyncArmSource, PLAIN, OK, OK) \
    ROW(1950012, LXI_SYNC_ARM_SOURCE_EVENT_ID, , ViString, RW, IIviLxiSyncArmSource, EventId, ResolveIviLxiSyncArmSource, PLAIN, OK, OK) \
    ROW(1950013, LXI_SYNC_ARM_SOURCE_FILTER, , ViString, RW, IIviLxiSyncArmSource, Filter, ResolveIviLxiSyncArmSource, PLAIN, OK, OK) \
    ROW(1950014, LXI_SYNC_ARM_SOURCES_OR_ENABLED, , ViBoolean, RW, IIviLxiSyncArmSources, OrEnabled, QueryIviLxiSyncArmSources, PLAIN, OK, ACCEPT(1)) \
    ROW(1950015, LXI_SYNC_TRIGGER_ALARMS_COUNT, , ViInt32, R, IIviLxiSyncTriggerAlarms, Count, QueryIviLxiSyncTriggerAlarms, PLAIN, OK, NONE) \
    ROW(1950016, LXI_SYNC_TRIGGER_ALARM_ENABLED, , ViBoolean, RW, IIviLxiSyncTriggerAlarm, Enabled, ResolveIviLxiSyncTriggerAlarm, PLAIN, OK, OK) \
    ROW(1950017, LXI_SYNC_TRIGGER_ALARM_PERIOD, , ViReal64, RW, IIviLxiSyncTriggerAlarm, Period, ResolveIviLxiSyncTriggerAlarm, PLAIN, OK, OK) \
    ROW(1950018, LXI_SYNC_TRIGGER_ALARM_REPEAT_COUNT, , ViInt32, RW, IIviLxiSyncTriggerAlarm, RepeatCount, ResolveIviLxiSyncTriggerAlarm, PLAIN, OK, OK) \
    ROW(1950019, LXI_SYNC_TRIGGER_ALARM_TIME_FRACTION, , ViReal64, RW, IIviLxiSyncTriggerAlarm, TimeFraction, ResolveIviLxiSyncTriggerAlarm, PLAIN, OK, OK) \
    ROW(1950020, LXI_SYNC_TRIGGER_ALARM_TIME_SECONDS, , ViReal64, RW, IIviLxiSyncTriggerAlarm, TimeSeconds, ResolveIviLxiSyncTriggerAlarm, PLAIN, OK, OK) \
    ROW(1950021, LXI_SYNC_TRIGGER_TRIGGER_COUNT, , ViInt32, RW, IIviLxiSyncTrigger, TriggerCount, QueryIviLxiSyncTrigger, PLAIN, OK, OK) \
    ROW(1950022, LXI_SYNC_TRIGGER_TRIGGER_SOURCE, , ViString, RW, IIviLxiSyncTrigger, TriggerSource, QueryIviLxiSyncTrigger, PLAIN, OK, OK) \
    ROW(1950023, LXI_SYNC_TRIGGER_SOURCES_COUNT, , ViInt32, R, IIviLxiSyncTriggerSources, Count, QueryIviLxiSyncTriggerSources, PLAIN, OK, NONE) \
    ROW(1950024, LXI_SYNC_TRIGGER_SOURCE_DELAY, , ViReal64, RW, IIviLxiSyncTriggerSource, Delay, ResolveIviLxiSyncTriggerSource, PLAIN, OK, OK) \
    ROW(1950025, LXI_SYNC_TRIGGER_SOURCE_DETECTION, , ViInt32, RW, IIviLxiSyncTriggerSource, Detection, ResolveIviLxiSyncTriggerSource, PLAIN, OK, OK) \
    ROW(1950026, LXI_SYNC_TRIGGER_SOURCE_EVENT_ID, , ViString, RW, IIviLxiSyncTriggerSource, EventId, ResolveIviLxiSyncTriggerSource, PLAIN, OK, OK) \
    ROW(1950027, LXI_SYNC_TRIGGER_SOURCE_FILTER, , ViString, RW, IIviLxiSyncTriggerSource, Filter, ResolveIviLxiSyncTriggerSource, PLAIN, OK, OK) \
    ROW(1950028, LXI_SYNC_EVENTS_COUNT, , ViInt32, R, IIviLxiSyncEvents, Count, QueryIviLxiSyncEvents, PLAIN, OK, NONE) \
    ROW(1950029, LXI_SYNC_EVENT_DESTINATION_PATH, , ViString, RW, IIviLxiSyncEvent, DestinationPath, ResolveIviLxiSyncEvent, PLAIN, OK, OK) \
    ROW(1950030, LXI_SYNC_EVENT_DRIVE_MODE, , ViInt32, RW, IIviLxiSyncEvent, DriveMode, ResolveIviLxiSyncEvent, PLAIN, OK, OK) \
    ROW(1950031, LXI_SYNC_EVENT_SLOPE, , ViInt32, RW, IIviLxiSyncEvent, Slope, ResolveIviLxiSyncEvent, PLAIN, OK, OK) \
    ROW(1950032, LXI_SYNC_EVENT_SOURCE, , ViString, RW, IIviLxiSyncEvent, Source, ResolveIviLxiSyncEvent, PLAIN, OK, OK) \
    ROW(1950033, LXI_SYNC_EVENTS_WIRED_OR_BIAS_MODE, , ViInt32, RW, IIviLxiSyncEvents, WiredOrBiasMode, QueryIviLxiSyncEvents, PLAIN, OK, OK) \
    ROW(1950034, LXI_SYNC_EVENT_LOG_ENABLED, , ViBoolean, RW, IIviLxiSyncEventLog, Enabled, QueryIviLxiSyncEventLog, PLAIN, NOTSUP, NOTSUP) \
    ROW(1950035, LXI_SYNC_EVENT_LOG_ENTRY_COUNT, , ViInt32, R, IIviLxiSyncEventLog, EntryCount, QueryIviLxiSyncEventLog, PLAIN, NOTSUP, NONE) \
    ROW(1950036, LXI_SYNC_TIME_IS_MASTER, , ViBoolean, R, IIviLxiSyncTime, IsMaster, QueryIviLxiSyncTime, PLAIN, OK, NONE) \
    ROW(1950037, LXI_SYNC_TIME_IS_SYNCHRONIZED, , ViBoolean, R, IIviLxiSyncTime, IsSynchronized, QueryIviLxiSyncTime, PLAIN, OK, NONE)
