/*
 * Turns one table of lookup and interface names into forward declarations, typed inline functions
 * and a compile-time count, so the three can't drift apart. Each generated function adds only the
 * interface's type and identifier, and QueryDriverInterface does the work for all of them. That
 * function returns at once when the direct fetch succeeds. Otherwise it obtains the driver's
 * IUnknown, returns the fetch's own status if that fails, and else maps the HRESULT of
 * QueryInterface to a status. Nothing is cached here, so a caller that succeeds holds a reference
 * of its own and must release it.
 */
#pragma once

// One lookup per interface of the driver object: session to that interface, with one reference for
// the caller. Every lookup fetches the interface anew through the session (TryGetDriverInterface,
// else GetDriverUnknown and a question for the interface); a refusal goes through the status table
// (E_NOINTERFACE: 0x80000000).

#include "COM/resources/HalqDsaIds.h"
#include "platform/ivi/IviInterfaces.h"
#include "platform/ivi/ViTypes.h"

// L(lookup, interface), in the order of the interfaces' names.
#define HALQ_IVIC_LOOKUPS(L)                                                \
    L(QueryHalqDsa, IHalqDsa)                                               \
    L(QueryHalqDsaAlarms, IHalqDsaAlarms)                                   \
    L(QueryHalqDsaArm, IHalqDsaArm)                                         \
    L(QueryHalqDsaArmSources, IHalqDsaArmSources)                           \
    L(QueryHalqDsaCalibrationFactory, IHalqDsaCalibrationFactory)           \
    L(QueryHalqDsaCalibrationFull, IHalqDsaCalibrationFull)                 \
    L(QueryHalqDsaCalibrationSelf, IHalqDsaCalibrationSelf)                 \
    L(QueryHalqDsaChannels, IHalqDsaChannels)                               \
    L(QueryHalqDsaConfiguration, IHalqDsaConfiguration)                     \
    L(QueryHalqDsaDacArbitrary, IHalqDsaDacArbitrary)                       \
    L(QueryHalqDsaDacArbitrarySequence, IHalqDsaDacArbitrarySequence)       \
    L(QueryHalqDsaDacArbitraryWaveform, IHalqDsaDacArbitraryWaveform)       \
    L(QueryHalqDsaDacChannels, IHalqDsaDacChannels)                         \
    L(QueryHalqDsaDioChannels, IHalqDsaDioChannels)                         \
    L(QueryHalqDsaEvents, IHalqDsaEvents)                                   \
    L(QueryHalqDsaInternalReferences, IHalqDsaInternalReferences)           \
    L(QueryHalqDsaMeasurement, IHalqDsaMeasurement)                         \
    L(QueryHalqDsaMeasurementSampling, IHalqDsaMeasurementSampling)         \
    L(QueryHalqDsaPlatform, IHalqDsaPlatform)                               \
    L(QueryHalqDsaReferenceOscillator, IHalqDsaReferenceOscillator)         \
    L(QueryHalqDsaSelfTest, IHalqDsaSelfTest)                               \
    L(QueryHalqDsaStart, IHalqDsaStart)                                     \
    L(QueryHalqDsaStorageDevices, IHalqDsaStorageDevices)                   \
    L(QueryHalqDsaStreamingData, IHalqDsaStreamingData)                     \
    L(QueryHalqDsaSync, IHalqDsaSync)                                       \
    L(QueryHalqDsaTachChannels, IHalqDsaTachChannels)                       \
    L(QueryHalqDsaTemperature, IHalqDsaTemperature)                         \
    L(QueryHalqDsaTime, IHalqDsaTime)                                       \
    L(QueryHalqDsaTrigger, IHalqDsaTrigger)                                 \
    L(QueryHalqDsaTriggerSources, IHalqDsaTriggerSources)                   \
    L(QueryIviDriverIdentity, IIviDriverIdentity)                           \
    L(QueryIviDriverOperation, IIviDriverOperation)                         \
    L(QueryIviDriverUtility, IIviDriverUtility)                             \
    L(QueryIviDigitizerAcquisition, IIviDigitizerAcquisition)               \
    L(QueryIviDigitizerAcquisitionStatus, IIviDigitizerAcquisitionStatus)   \
    L(QueryIviDigitizerArm, IIviDigitizerArm)                               \
    L(QueryIviDigitizerArmSources, IIviDigitizerArmSources)                 \
    L(QueryIviDigitizerCalibration, IIviDigitizerCalibration)               \
    L(QueryIviDigitizerChannels, IIviDigitizerChannels)                     \
    L(QueryIviDigitizerMultiArm, IIviDigitizerMultiArm)                     \
    L(QueryIviDigitizerMultiTrigger, IIviDigitizerMultiTrigger)             \
    L(QueryIviDigitizerReferenceOscillator, IIviDigitizerReferenceOscillator) \
    L(QueryIviDigitizerSampleClock, IIviDigitizerSampleClock)               \
    L(QueryIviDigitizerTemperature, IIviDigitizerTemperature)               \
    L(QueryIviDigitizerTrigger, IIviDigitizerTrigger)                       \
    L(QueryIviDigitizerTriggerSources, IIviDigitizerTriggerSources)         \
    L(QueryIviLxiSyncArm, IIviLxiSyncArm)                                   \
    L(QueryIviLxiSyncArmAlarms, IIviLxiSyncArmAlarms)                       \
    L(QueryIviLxiSyncArmSources, IIviLxiSyncArmSources)                     \
    L(QueryIviLxiSyncEventLog, IIviLxiSyncEventLog)                         \
    L(QueryIviLxiSyncEvents, IIviLxiSyncEvents)                             \
    L(QueryIviLxiSyncTime, IIviLxiSyncTime)                                 \
    L(QueryIviLxiSyncTrigger, IIviLxiSyncTrigger)                           \
    L(QueryIviLxiSyncTriggerAlarms, IIviLxiSyncTriggerAlarms)               \
    L(QueryIviLxiSyncTriggerSources, IIviLxiSyncTriggerSources)

// The lookups need only the interfaces' names and identifiers, not their members.
#define HALQ_IVIC_DECLARE_INTERFACE(lookup, Interface) struct Interface;
// This expansion has to stay at global scope. Inside halq::ivic, each struct line could introduce
// a new, unrelated type of the same name, and the lookups would then hand out pointers to the
// wrong one. Repeating a declaration that an included header already made is harmless. Code that
// calls methods through a returned pointer still needs the interface's full definition.
HALQ_IVIC_LOOKUPS(HALQ_IVIC_DECLARE_INTERFACE)
#undef HALQ_IVIC_DECLARE_INTERFACE

namespace halq::ivic {

// Clears *out, then: the fetch's status, or the mapped answer of QueryInterface for iid.
ViStatus QueryDriverInterface(ViSession session, REFIID iid, void** out);

// The cast to void** drops type checking, so the match between pointer type and identifier rests
// on both coming from the same macro argument. For example, L(QueryHalqDsaArm, IHalqDsaArm) yields
// QueryHalqDsaArm, which takes an IHalqDsaArm** and passes IID_IHalqDsaArm. The inline keyword
// lets several source files include these definitions without clashing at link time.
#define HALQ_IVIC_DEFINE_LOOKUP(lookup, Interface)                                         \
    inline ViStatus lookup(ViSession session, Interface** out)                            \
    {                                                                                      \
        return QueryDriverInterface(session, IID_##Interface, reinterpret_cast<void**>(out)); \
    }
// A new table row is enough to gain a lookup, provided that an identifier named IID_ plus the
// interface's name is already declared at this point; without one the expansion doesn't compile.
// Repeating a row exactly is a redefinition error.
HALQ_IVIC_LOOKUPS(HALQ_IVIC_DEFINE_LOOKUP)
#undef HALQ_IVIC_DEFINE_LOOKUP

#define HALQ_IVIC_COUNT_LOOKUP(lookup, Interface) +1
inline constexpr int kLookupCount = 0 HALQ_IVIC_LOOKUPS(HALQ_IVIC_COUNT_LOOKUP);
#undef HALQ_IVIC_COUNT_LOOKUP
// Every row expands to +1 after the leading 0, so three rows would give 0 +1 +1 +1 = 3. Adding or
// dropping a row stops the build until the number here is changed to match, which makes a change
// to the set of lookups deliberate. Only the total is checked: replacing one row with another
// still gives 55 and passes.
static_assert(kLookupCount == 55);

} // namespace halq::ivic
