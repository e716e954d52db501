/*
 * Declares the arm and trigger interfaces twice over: the driver-specific ones through full member
 * tables, and the IVI LXI sync ones through cell lists that say how single members deviate from
 * running a body of their own. A cell can drop the connection check, forward to a driver-specific
 * member, reuse that member's body, or give one shared refusal. An IVI put_ArmCount of 3 thus runs
 * IHalqDsaArm's put_ArmCount, and both interfaces work on one setting. The sources interfaces are
 * declared before the arm and trigger ones, whose get_Sources returns them.
 */
#pragma once

// The driver object's arm and trigger interfaces, driver-specific and IVI LXI sync. The IVI
// members without logic of their own run the driver-specific member's whole entry, nested, or its
// body; adding and removing sources is not supported. The navigation getters need no session.

#include "COM/framework/MemberTables.h"
#include "dsa/trigger/ImpDsaArm.h"
#include "dsa/trigger/ImpDsaTrigger.h"
#include "platform/ivi/IviInterfaces.h"

// The get_Item rows below return pointers to these types, which this header uses but does not
// define. Declaring the names is enough for a pointer parameter; code that calls members on a
// source needs the full definition.
struct IHalqDsaArmSource;
struct IHalqDsaTriggerSource;

// Sources are listed by position but fetched by name: a client reads Count, turns an index into a
// name with get_Name, and passes that name to get_Item. Under the COM rules the caller owns what
// comes back, so it frees the name with SysFreeString and releases the source pointer.
#define HALQ_DSA_IHalqDsaArmSources(M)                             \
    M(DisableAll, (), ())                                          \
    M(get_Count, (LONG* val), (val))                               \
    M(get_Item, (BSTR Name, IHalqDsaArmSource** val), (Name, val)) \
    M(get_Name, (LONG Index, BSTR* val), (Index, val))
// An empty list means that no member here deviates from the default treatment. Other lists lean on
// this interface, though: the IVI arm sources name the bodies of DisableAll, get_Count and
// get_Name as interface name, underscore, member, so renaming one of those rows means changing the
// IVI cells too.
#define HALQ_CELLS_IHalqDsaArmSources(C)
// Has to stand before IHalqDsaArm's interface line, because that table's get_Sources takes an
// IHalqDsaArmSources pointer and this type has no forward declaration above. The trigger pair
// further down keeps the same order.
HALQ_DSA_INTERFACE(IHalqDsaArmSources, IUnknown)

#define HALQ_DSA_IHalqDsaArm(M)                                       \
    M(SendSoftwareArm, (), ())                                        \
    M(get_Sources, (IHalqDsaArmSources** val), (val))                 \
    M(get_ArmCount, (LONG* val), (val))                               \
    M(put_ArmCount, (LONG val), (val))                                \
    M(get_Delay, (double* val), (val))                                \
    M(put_Delay, (double val), (val))                                 \
    M(get_SourceOperator, (HalqDsaArmSourceOperatorEnum* val), (val)) \
    M(put_SourceOperator, (HalqDsaArmSourceOperatorEnum val), (val))
#define HALQ_CELLS_IHalqDsaArm(C) C(get_Sources, NOCHECK)
HALQ_DSA_INTERFACE(IHalqDsaArm, IUnknown)

#define HALQ_DSA_IHalqDsaTriggerSources(M)                             \
    M(DisableAll, (), ())                                              \
    M(get_Count, (LONG* val), (val))                                   \
    M(get_Item, (BSTR Name, IHalqDsaTriggerSource** val), (Name, val)) \
    M(get_Name, (LONG Index, BSTR* val), (Index, val))
#define HALQ_CELLS_IHalqDsaTriggerSources(C)
HALQ_DSA_INTERFACE(IHalqDsaTriggerSources, IUnknown)

#define HALQ_DSA_IHalqDsaTrigger(M)                                       \
    M(SendSoftwareTrigger, (), ())                                        \
    M(get_Sources, (IHalqDsaTriggerSources** val), (val))                 \
    M(get_Delay, (double* val), (val))                                    \
    M(put_Delay, (double val), (val))                                     \
    M(get_Holdoff, (double* val), (val))                                  \
    M(put_Holdoff, (double val), (val))                                   \
    M(get_SourceOperator, (HalqDsaTriggerSourceOperatorEnum* val), (val)) \
    M(put_SourceOperator, (HalqDsaTriggerSourceOperatorEnum val), (val))  \
    M(get_TriggerCount, (LONG* val), (val))                               \
    M(put_TriggerCount, (LONG val), (val))                                \
    M(get_MaxQueueSize, (LONG* val), (val))                               \
    M(put_MaxQueueSize, (LONG val), (val))                                \
    M(get_QueueEnabled, (VARIANT_BOOL* val), (val))                       \
    M(put_QueueEnabled, (VARIANT_BOOL val), (val))
#define HALQ_CELLS_IHalqDsaTrigger(C) C(get_Sources, NOCHECK)
HALQ_DSA_INTERFACE(IHalqDsaTrigger, IUnknown)

// The IVI tables are the platform's (IviInterfaces.h); these are their cells.
#define HALQ_CELLS_IIviLxiSyncArm(C)                     \
    C(get_Sources, NOCHECK)                              \
    C(get_ArmCount, DELEGATE(IHalqDsaArm, get_ArmCount)) \
    C(put_ArmCount, DELEGATE(IHalqDsaArm, put_ArmCount)) \
    C(get_Delay, DELEGATE(IHalqDsaArm, get_Delay))       \
    C(put_Delay, DELEGATE(IHalqDsaArm, put_Delay))       \
    C(get_Alarms, NOCHECK)

// OrEnabled reads the arm source operator as a flag; Item makes no second, normalised attempt.
#define HALQ_CELLS_IIviLxiSyncArmSources(C)                        \
    C(Add, SHARED(ReportMethodNotSupported))                       \
    C(Remove, SHARED(ReportMethodNotSupported))                    \
    C(DisableAll, BODY(IHalqDsaArmSources_DisableAll))             \
    C(RemoveAllCustomArmSources, SHARED(ReportMethodNotSupported)) \
    C(get_Count, BODY(IHalqDsaArmSources_get_Count))               \
    C(get_Name, BODY(IHalqDsaArmSources_get_Name))

#define HALQ_CELLS_IIviLxiSyncTrigger(C)                             \
    C(get_Sources, NOCHECK)                                          \
    C(get_TriggerCount, DELEGATE(IHalqDsaTrigger, get_TriggerCount)) \
    C(put_TriggerCount, DELEGATE(IHalqDsaTrigger, put_TriggerCount)) \
    C(get_Alarms, NOCHECK)

#define HALQ_CELLS_IIviLxiSyncTriggerSources(C)                        \
    C(Add, SHARED(ReportMethodNotSupported))                           \
    C(Remove, SHARED(ReportMethodNotSupported))                        \
    C(RemoveAllCustomTriggerSources, SHARED(ReportMethodNotSupported)) \
    C(get_Count, BODY(IHalqDsaTriggerSources_get_Count))               \
    C(get_Name, BODY(IHalqDsaTriggerSources_get_Name))

// The driver object's layers, and each interface's descriptors for tests.
HALQ_WRAPPERS(IHalqDsaArm)
HALQ_WRAPPERS(IHalqDsaArmSources)
HALQ_WRAPPERS(IHalqDsaTrigger)
HALQ_WRAPPERS(IHalqDsaTriggerSources)
HALQ_IVI_WRAPPERS(IIviLxiSyncArm)
HALQ_IVI_WRAPPERS(IIviLxiSyncArmSources)
HALQ_IVI_WRAPPERS(IIviLxiSyncTrigger)
HALQ_IVI_WRAPPERS(IIviLxiSyncTriggerSources)
HALQ_DESCRIPTORS(IHalqDsaArm)
HALQ_DESCRIPTORS(IHalqDsaArmSources)
HALQ_DESCRIPTORS(IHalqDsaTrigger)
HALQ_DESCRIPTORS(IHalqDsaTriggerSources)
HALQ_IVI_DESCRIPTORS(IIviLxiSyncArm)
HALQ_IVI_DESCRIPTORS(IIviLxiSyncArmSources)
HALQ_IVI_DESCRIPTORS(IIviLxiSyncTrigger)
HALQ_IVI_DESCRIPTORS(IIviLxiSyncTriggerSources)
