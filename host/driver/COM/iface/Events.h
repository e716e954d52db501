#pragma once

// The driver object's event collections. The IVI collection runs the driver-specific member's
// whole entry, nested, for what it shares with it, and answers Count and Name with the same
// bodies; its Item makes no second, normalised attempt. RemoveAllCustomEvents asks the model alone.

#include "COM/framework/MemberTables.h"
#include "platform/ivi/IviInterfaces.h"

struct IHalqDsaEvent;

#define HALQ_DSA_IHalqDsaEvents(M)                             \
    M(Add, (BSTR EventName), (EventName))                      \
    M(DisableAll, (), ())                                      \
    M(Remove, (BSTR EventName), (EventName))                   \
    M(Pulse, (BSTR ListOfEvents), (ListOfEvents))              \
    M(get_Count, (LONG* val), (val))                           \
    M(get_Item, (BSTR Name, IHalqDsaEvent** val), (Name, val)) \
    M(get_Name, (LONG Index, BSTR* val), (Index, val))         \
    M(get_ListOfSources, (BSTR* val), (val))                   \
    M(get_WiredOrBiasMode, (LONG* val), (val))                 \
    M(put_WiredOrBiasMode, (LONG val), (val))
#define HALQ_CELLS_IHalqDsaEvents(C)
HALQ_DSA_INTERFACE(IHalqDsaEvents, IUnknown)

#define HALQ_CELLS_IIviLxiSyncEvents(C)                                   \
    C(DisableAll, DELEGATE(IHalqDsaEvents, DisableAll))                   \
    C(Add, DELEGATE(IHalqDsaEvents, Add))                                 \
    C(Remove, DELEGATE(IHalqDsaEvents, Remove))                           \
    C(get_Count, BODY(IHalqDsaEvents_get_Count))                          \
    C(get_Name, BODY(IHalqDsaEvents_get_Name))                            \
    C(get_WiredOrBiasMode, DELEGATE(IHalqDsaEvents, get_WiredOrBiasMode)) \
    C(put_WiredOrBiasMode, DELEGATE(IHalqDsaEvents, put_WiredOrBiasMode))

HALQ_WRAPPERS(IHalqDsaEvents)
HALQ_IVI_WRAPPERS(IIviLxiSyncEvents)
HALQ_DESCRIPTORS(IHalqDsaEvents)
HALQ_IVI_DESCRIPTORS(IIviLxiSyncEvents)
