#pragma once

// The interfaces of the arm-source and trigger-source objects: the driver's own, whose members
// reach the model source the object's name finds, and the IVI LXI sync views over them. The LXI
// members run the driver member's whole entry on the same object, nested (mapping the detection
// around it); the trigger source's delay is the whole trigger's, no source's.

#include "COM/framework/MemberTables.h"
#include "dsa/trigger/ImpDsaArmSource.h"
#include "dsa/trigger/ImpDsaTriggerSource.h"
#include "platform/ivi/IviInterfaces.h"

struct IHalqDsaArmSourceRPM;

#define HALQ_DSA_IHalqDsaArmSource(M)                                                                       \
    M(Configure, (VARIANT_BOOL Enabled, HalqDsaArmSourceDetectionEnum Detection), (Enabled, Detection))     \
    M(get_Detection, (HalqDsaArmSourceDetectionEnum* val), (val))                                           \
    M(put_Detection, (HalqDsaArmSourceDetectionEnum val), (val))                                            \
    M(get_Enabled, (VARIANT_BOOL* val), (val))                                                              \
    M(put_Enabled, (VARIANT_BOOL val), (val))                                                               \
    M(get_EventId, (BSTR* val), (val))                                                                      \
    M(put_EventId, (BSTR val), (val))                                                                       \
    M(get_Filter, (BSTR* val), (val))                                                                       \
    M(put_Filter, (BSTR val), (val))                                                                        \
    M(get_RPM, (IHalqDsaArmSourceRPM** val), (val))                                                         \
    M(get_Pattern, (LONG* val), (val))                                                                      \
    M(put_Pattern, (LONG val), (val))
#define HALQ_CELLS_IHalqDsaArmSource(C) C(get_RPM, NOCHECK)
HALQ_DSA_INTERFACE(IHalqDsaArmSource, IUnknown)
static_assert(IHalqDsaArmSource::kOwnMembers == 12);

#define HALQ_DSA_IHalqDsaArmSourceRPM(M)      \
    M(get_Minimum, (double* val), (val))      \
    M(put_Minimum, (double val), (val))       \
    M(get_Maximum, (double* val), (val))      \
    M(put_Maximum, (double val), (val))       \
    M(get_Interval, (double* val), (val))     \
    M(put_Interval, (double val), (val))
#define HALQ_CELLS_IHalqDsaArmSourceRPM(C)
HALQ_DSA_INTERFACE(IHalqDsaArmSourceRPM, IUnknown)
static_assert(IHalqDsaArmSourceRPM::kOwnMembers == 6);

#define HALQ_DSA_IHalqDsaTriggerSource(M)                                                                        \
    M(Configure, (VARIANT_BOOL Enabled, HalqDsaTriggerSourceDetectionEnum Detection), (Enabled, Detection))      \
    M(ConfigureAnalog,                                                                                           \
      (VARIANT_BOOL Enabled, HalqDsaTriggerSourceDetectionEnum Detection, double Level, double Hysteresis),      \
      (Enabled, Detection, Level, Hysteresis))                                                                   \
    M(get_Detection, (HalqDsaTriggerSourceDetectionEnum* val), (val))                                            \
    M(put_Detection, (HalqDsaTriggerSourceDetectionEnum val), (val))                                             \
    M(get_Enabled, (VARIANT_BOOL* val), (val))                                                                   \
    M(put_Enabled, (VARIANT_BOOL val), (val))                                                                    \
    M(get_EventId, (BSTR* val), (val))                                                                           \
    M(put_EventId, (BSTR val), (val))                                                                            \
    M(get_Filter, (BSTR* val), (val))                                                                            \
    M(put_Filter, (BSTR val), (val))                                                                             \
    M(get_Hysteresis, (double* val), (val))                                                                      \
    M(put_Hysteresis, (double val), (val))                                                                       \
    M(get_Level, (double* val), (val))                                                                           \
    M(put_Level, (double val), (val))
#define HALQ_CELLS_IHalqDsaTriggerSource(C)
HALQ_DSA_INTERFACE(IHalqDsaTriggerSource, IUnknown)
static_assert(IHalqDsaTriggerSource::kOwnMembers == 14);

// Configure and the detection pair check the IVI value (0 to 3) around the driver entry.
#define HALQ_CELLS_IIviLxiSyncArmSource(C)                    \
    C(get_Enabled, DELEGATE(IHalqDsaArmSource, get_Enabled))  \
    C(put_Enabled, DELEGATE(IHalqDsaArmSource, put_Enabled))  \
    C(get_Filter, DELEGATE(IHalqDsaArmSource, get_Filter))    \
    C(put_Filter, DELEGATE(IHalqDsaArmSource, put_Filter))    \
    C(get_EventId, DELEGATE(IHalqDsaArmSource, get_EventId))  \
    C(put_EventId, DELEGATE(IHalqDsaArmSource, put_EventId))
static_assert(IIviLxiSyncArmSource::kOwnMembers == 9);

// Configure writes the trigger's delay, then runs put_Detection's entry; the delay pair has no
// lookup by name; the detection pair checks the IVI value (0 or 1) around the driver entry.
#define HALQ_CELLS_IIviLxiSyncTriggerSource(C)                    \
    C(get_EventId, DELEGATE(IHalqDsaTriggerSource, get_EventId))  \
    C(put_EventId, DELEGATE(IHalqDsaTriggerSource, put_EventId))  \
    C(get_Filter, DELEGATE(IHalqDsaTriggerSource, get_Filter))    \
    C(put_Filter, DELEGATE(IHalqDsaTriggerSource, put_Filter))
static_assert(IIviLxiSyncTriggerSource::kOwnMembers == 9);

// Descriptors for tests, and the layers the source objects derive from.
HALQ_DESCRIPTORS(IHalqDsaArmSource)
HALQ_DESCRIPTORS(IHalqDsaArmSourceRPM)
HALQ_DESCRIPTORS(IHalqDsaTriggerSource)
HALQ_IVI_DESCRIPTORS(IIviLxiSyncArmSource)
HALQ_IVI_DESCRIPTORS(IIviLxiSyncTriggerSource)
HALQ_WRAPPERS(IHalqDsaArmSource)
HALQ_WRAPPERS(IHalqDsaArmSourceRPM)
HALQ_WRAPPERS(IHalqDsaTriggerSource)
HALQ_IVI_WRAPPERS(IIviLxiSyncArmSource)
HALQ_IVI_WRAPPERS(IIviLxiSyncTriggerSource)
