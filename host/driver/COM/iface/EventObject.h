#pragma once

// The interfaces of the event objects: the driver's own, whose members reach the model event the
// object's name finds, and the IVI LXI sync view, which runs the driver member's whole entry on
// the same object, nested, checking the drive mode (0 to 2) and the slope (0 or 1) around it.

#include "COM/framework/MemberTables.h"
#include "dsa/sync/ImpDsaEvents.h"
#include "platform/ivi/IviInterfaces.h"

#define HALQ_DSA_IHalqDsaEvent(M)                                                                          \
    M(Configure,                                                                                          \
      (HalqDsaEventDriveModeEnum DriveMode, BSTR Source, BSTR DestinationPath, HalqDsaSourceSlopeEnum Slope), \
      (DriveMode, Source, DestinationPath, Slope))                                                        \
    M(get_DestinationPath, (BSTR* val), (val))                                                            \
    M(put_DestinationPath, (BSTR val), (val))                                                             \
    M(get_DriveMode, (HalqDsaEventDriveModeEnum* val), (val))                                             \
    M(put_DriveMode, (HalqDsaEventDriveModeEnum val), (val))                                              \
    M(get_Slope, (HalqDsaSourceSlopeEnum* val), (val))                                                    \
    M(put_Slope, (HalqDsaSourceSlopeEnum val), (val))                                                     \
    M(get_Source, (BSTR* val), (val))                                                                     \
    M(put_Source, (BSTR val), (val))
#define HALQ_CELLS_IHalqDsaEvent(C)
HALQ_DSA_INTERFACE(IHalqDsaEvent, IUnknown)
static_assert(IHalqDsaEvent::kOwnMembers == 9);

#define HALQ_CELLS_IIviLxiSyncEvent(C)                                        \
    C(get_Source, DELEGATE(IHalqDsaEvent, get_Source))                        \
    C(put_Source, DELEGATE(IHalqDsaEvent, put_Source))                        \
    C(get_DestinationPath, DELEGATE(IHalqDsaEvent, get_DestinationPath))      \
    C(put_DestinationPath, DELEGATE(IHalqDsaEvent, put_DestinationPath))
static_assert(IIviLxiSyncEvent::kOwnMembers == 9);

HALQ_DESCRIPTORS(IHalqDsaEvent)
HALQ_IVI_DESCRIPTORS(IIviLxiSyncEvent)
HALQ_WRAPPERS(IHalqDsaEvent)
HALQ_IVI_WRAPPERS(IIviLxiSyncEvent)
