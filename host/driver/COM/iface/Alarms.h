#pragma once

// The alarm collection of the driver object and the interface of its alarm objects (a time alarm
// of a module). The collection's Item normalizes the name once; the objects' members are not
// simulated.

#include "COM/framework/MemberTables.h"

#define HALQ_DSA_IHalqDsaAlarm(M)                                                                                  \
    M(Configure, (VARIANT_BOOL Enabled, double TimeSeconds, double TimeFraction, double Period, LONG RepeatCount), \
      (Enabled, TimeSeconds, TimeFraction, Period, RepeatCount))                                                   \
    M(get_Enabled, (VARIANT_BOOL* val), (val))                                                                     \
    M(put_Enabled, (VARIANT_BOOL val), (val))                                                                      \
    M(get_Period, (double* val), (val))                                                                            \
    M(put_Period, (double val), (val))                                                                             \
    M(get_RepeatCount, (LONG* val), (val))                                                                         \
    M(put_RepeatCount, (LONG val), (val))                                                                          \
    M(get_TimeFraction, (double* val), (val))                                                                      \
    M(put_TimeFraction, (double val), (val))                                                                       \
    M(get_TimeSeconds, (double* val), (val))                                                                       \
    M(put_TimeSeconds, (double val), (val))
#define HALQ_CELLS_IHalqDsaAlarm(C)
HALQ_DSA_INTERFACE(IHalqDsaAlarm, IUnknown)

#define HALQ_DSA_IHalqDsaAlarms(M)                             \
    M(DisableAll, (), ())                                      \
    M(get_Count, (LONG* val), (val))                           \
    M(get_Name, (LONG Index, BSTR* val), (Index, val))         \
    M(get_Item, (BSTR Name, IHalqDsaAlarm** val), (Name, val))
#define HALQ_CELLS_IHalqDsaAlarms(C)
HALQ_DSA_INTERFACE(IHalqDsaAlarms, IUnknown)

// The collection is the driver object's layer; the alarm objects' class expands its own table.
HALQ_WRAPPERS(IHalqDsaAlarms)
HALQ_DESCRIPTORS(IHalqDsaAlarm)
HALQ_DESCRIPTORS(IHalqDsaAlarms)
