#pragma once

// The driver object's IVI LXI sync root, alarm collections, event log and time. The root's getters
// hand out the object's own interfaces and need no session. Alarms cannot be added or removed; the
// driver keeps no event log, so its members are not supported. Time runs the driver-specific
// member's whole entry, nested.

#include "COM/framework/MemberTables.h"
#include "COM/iface/Alarms.h"
#include "COM/iface/System.h"
#include "platform/ivi/IviInterfaces.h"

#define HALQ_CELLS_IIviLxiSync(C) \
    C(get_Arm, NOCHECK)           \
    C(get_EventLog, NOCHECK)      \
    C(get_Events, NOCHECK)        \
    C(get_Time, NOCHECK)          \
    C(get_Trigger, NOCHECK)

// DisableAll of either collection runs IHalqDsaAlarms::DisableAll's whole entry (one body).
#define HALQ_CELLS_IIviLxiSyncArmAlarms(C)                        \
    C(Add, SHARED(ReportMethodNotSupported))                      \
    C(Remove, SHARED(ReportMethodNotSupported))                   \
    C(RemoveAllCustomArmAlarms, SHARED(ReportMethodNotSupported))

#define HALQ_CELLS_IIviLxiSyncTriggerAlarms(C)                  \
    C(Add, SHARED(ReportMethodNotSupported))                    \
    C(DisableAll, BODY(IIviLxiSyncArmAlarms_DisableAll))        \
    C(Remove, SHARED(ReportMethodNotSupported))                 \
    C(RemoveAllTriggerAlarms, SHARED(ReportMethodNotSupported))

#define HALQ_CELLS_IIviLxiSyncEventLog(C)                 \
    C(Clear, SHARED(ReportMethodNotSupported))            \
    C(GetNextEntry, SHARED(ReportMethodNotSupported))     \
    C(get_EntryCount, SHARED(ReportPropertyNotSupported)) \
    C(get_Enabled, SHARED(ReportPropertyNotSupported))    \
    C(put_Enabled, SHARED(ReportPropertyNotSupported))

#define HALQ_CELLS_IIviLxiSyncTime(C)                                 \
    C(GetSystemTime, DELEGATE(IHalqDsaTime, GetSystemTime))           \
    C(get_IsMaster, DELEGATE(IHalqDsaTime, get_IsMaster))             \
    C(get_IsSynchronized, DELEGATE(IHalqDsaTime, get_IsSynchronized))

HALQ_IVI_WRAPPERS(IIviLxiSync)
HALQ_IVI_WRAPPERS(IIviLxiSyncArmAlarms)
HALQ_IVI_WRAPPERS(IIviLxiSyncEventLog)
HALQ_IVI_WRAPPERS(IIviLxiSyncTime)
HALQ_IVI_WRAPPERS(IIviLxiSyncTriggerAlarms)
HALQ_IVI_DESCRIPTORS(IIviLxiSync)
HALQ_IVI_DESCRIPTORS(IIviLxiSyncArmAlarms)
HALQ_IVI_DESCRIPTORS(IIviLxiSyncEventLog)
HALQ_IVI_DESCRIPTORS(IIviLxiSyncTime)
HALQ_IVI_DESCRIPTORS(IIviLxiSyncTriggerAlarms)
