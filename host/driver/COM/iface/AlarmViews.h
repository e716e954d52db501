#pragma once

// The IVI LXI sync views of an alarm: the arm alarm and the trigger alarm objects of one alarm name
// reach the same model alarm as its driver-specific object, with the same bodies. The arm alarm's
// Configure is the driver's; the trigger alarm's keeps the alarm's enabled state.

#include "COM/framework/MemberTables.h"
#include "COM/iface/Alarms.h"
#include "platform/ivi/IviInterfaces.h"

#define HALQ_ALARM_VIEW_PROPERTY_CELLS(C, P)  \
    C(get_##P, BODY(IHalqDsaAlarm_get_##P))   \
    C(put_##P, BODY(IHalqDsaAlarm_put_##P))

#define HALQ_CELLS_IIviLxiSyncArmAlarm(C)              \
    C(Configure, BODY(IHalqDsaAlarm_Configure))        \
    HALQ_ALARM_VIEW_PROPERTY_CELLS(C, TimeSeconds)     \
    HALQ_ALARM_VIEW_PROPERTY_CELLS(C, TimeFraction)    \
    HALQ_ALARM_VIEW_PROPERTY_CELLS(C, Period)          \
    HALQ_ALARM_VIEW_PROPERTY_CELLS(C, RepeatCount)     \
    HALQ_ALARM_VIEW_PROPERTY_CELLS(C, Enabled)
static_assert(IIviLxiSyncArmAlarm::kOwnMembers == 11);

#define HALQ_CELLS_IIviLxiSyncTriggerAlarm(C)          \
    HALQ_ALARM_VIEW_PROPERTY_CELLS(C, Period)          \
    HALQ_ALARM_VIEW_PROPERTY_CELLS(C, RepeatCount)     \
    HALQ_ALARM_VIEW_PROPERTY_CELLS(C, TimeFraction)    \
    HALQ_ALARM_VIEW_PROPERTY_CELLS(C, TimeSeconds)     \
    HALQ_ALARM_VIEW_PROPERTY_CELLS(C, Enabled)
static_assert(IIviLxiSyncTriggerAlarm::kOwnMembers == 11);
static_assert(IHalqDsaAlarm::kOwnMembers == 11);

HALQ_IVI_DESCRIPTORS(IIviLxiSyncArmAlarm)
HALQ_IVI_DESCRIPTORS(IIviLxiSyncTriggerAlarm)
HALQ_WRAPPERS(IHalqDsaAlarm)
HALQ_IVI_WRAPPERS(IIviLxiSyncArmAlarm)
HALQ_IVI_WRAPPERS(IIviLxiSyncTriggerAlarm)
