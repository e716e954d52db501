#pragma once

// IHalqDsaConfiguration: the modules' configurations saved, loaded and cleared in their
// non-volatile memory or on a named storage device, and the digests of the current, the saved and
// a stored configuration (a JSON object keyed by slot number). No member has a simulated value.

#include "COM/framework/MemberTables.h"
#include "COM/include/InterfaceTable.h"

#define HALQ_DSA_IHalqDsaConfiguration(M)                                                   \
    M(SaveConfiguration, (), ())                                                            \
    M(LoadSavedConfiguration, (), ())                                                       \
    M(ClearSavedConfiguration, (), ())                                                      \
    M(ClearConfigurationFromStorageDevice, (BSTR Device), (Device))                         \
    M(GetConfigurationDigestFromStorageDevice, (BSTR Device, BSTR* Digest), (Device, Digest)) \
    M(LoadConfigurationFromStorageDevice, (BSTR Device), (Device))                          \
    M(SaveConfigurationToStorageDevice, (BSTR Device), (Device))                            \
    M(get_CurrentConfigurationDigest, (BSTR* val), (val))                                   \
    M(get_SavedConfigurationDigest, (BSTR* val), (val))
HALQ_DSA_INTERFACE(IHalqDsaConfiguration, IUnknown)

#define HALQ_CELLS_IHalqDsaConfiguration(C)

HALQ_WRAPPERS(IHalqDsaConfiguration)
HALQ_DESCRIPTORS(IHalqDsaConfiguration)
