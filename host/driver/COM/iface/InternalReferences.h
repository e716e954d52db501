#pragma once

// The internal calibration references: the driver object's collection and the interface of its
// reference objects, whose four properties answer from each object's own store while simulating.
// The collection's Item tries the name as given first, then normalized; a name unknown both ways
// is message 34.

#include "COM/framework/MemberTables.h"

#define HALQ_DSA_IHalqDsaInternalReference(M)        \
    M(get_Enabled, (VARIANT_BOOL* val), (val))       \
    M(put_Enabled, (VARIANT_BOOL val), (val))        \
    M(get_OutputEnabled, (VARIANT_BOOL* val), (val)) \
    M(put_OutputEnabled, (VARIANT_BOOL val), (val))  \
    M(get_Amplitude, (double* val), (val))           \
    M(put_Amplitude, (double val), (val))            \
    M(get_Frequency, (double* val), (val))           \
    M(put_Frequency, (double val), (val))
#define HALQ_CELLS_IHalqDsaInternalReference(C)
HALQ_DSA_INTERFACE(IHalqDsaInternalReference, IUnknown)

#define HALQ_DSA_IHalqDsaInternalReferences(M)                             \
    M(get_Count, (LONG* val), (val))                                       \
    M(get_Name, (LONG Index, BSTR* val), (Index, val))                     \
    M(get_Item, (BSTR Name, IHalqDsaInternalReference** val), (Name, val))
#define HALQ_CELLS_IHalqDsaInternalReferences(C)
HALQ_DSA_INTERFACE(IHalqDsaInternalReferences, IUnknown)

// The collection is the driver object's layer; the reference objects' class expands its own table.
HALQ_WRAPPERS(IHalqDsaInternalReferences)
HALQ_DESCRIPTORS(IHalqDsaInternalReference)
HALQ_DESCRIPTORS(IHalqDsaInternalReferences)
