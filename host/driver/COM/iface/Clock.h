/*
 * Declares the reference-oscillator and start interfaces from member tables and expands the
 * wrappers and descriptors of both. Both have a Source property, an enumeration for the oscillator
 * and a BSTR for the start, so a member is identified by its interface and name together. Text
 * follows COM ownership: the caller frees a BSTR it receives and keeps ownership of one it passes
 * in.
 */
#pragma once

// The driver object's reference-oscillator and start interfaces. Every member checks the
// connection; none is simulated. The enumerations pass as 32-bit values without mapping, so
// PXIeDSTARA and External are one value both ways.

#include "COM/framework/MemberTables.h"
#include "COM/include/InterfaceTable.h"
#include "dsa/sync/ImpDsaReferenceOscillator.h"

// Nine rows fill vtable slots 3 to 11 after IUnknown's three, so a new row anywhere but the end
// shifts the ones after it.
#define HALQ_DSA_IHalqDsaReferenceOscillator(M)                                                        \
    M(Configure, (HalqDsaReferenceOscillatorSourceEnum Source, double Frequency), (Source, Frequency)) \
    M(get_ExternalFrequency, (double* val), (val))                                                     \
    M(put_ExternalFrequency, (double val), (val))                                                      \
    M(get_OutputEnabled, (VARIANT_BOOL* val), (val))                                                   \
    M(put_OutputEnabled, (VARIANT_BOOL val), (val))                                                    \
    M(get_Source, (HalqDsaReferenceOscillatorSourceEnum* val), (val))                                  \
    M(put_Source, (HalqDsaReferenceOscillatorSourceEnum val), (val))                                   \
    M(get_TimestampSource, (HalqDsaReferenceOscillatorTimestampSourceEnum* val), (val))                \
    M(put_TimestampSource, (HalqDsaReferenceOscillatorTimestampSourceEnum val), (val))
#define HALQ_CELLS_IHalqDsaReferenceOscillator(C)
HALQ_DSA_INTERFACE(IHalqDsaReferenceOscillator, IUnknown)

#define HALQ_DSA_IHalqDsaStart(M)     \
    M(SendSoftwareStart, (), ())      \
    M(get_Source, (BSTR* val), (val)) \
    M(put_Source, (BSTR val), (val))  \
    M(get_ListOfSources, (BSTR* val), (val))
#define HALQ_CELLS_IHalqDsaStart(C)
HALQ_DSA_INTERFACE(IHalqDsaStart, IUnknown)

HALQ_WRAPPERS(IHalqDsaReferenceOscillator)
HALQ_WRAPPERS(IHalqDsaStart)
HALQ_DESCRIPTORS(IHalqDsaReferenceOscillator)
HALQ_DESCRIPTORS(IHalqDsaStart)
