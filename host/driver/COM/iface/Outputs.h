#pragma once

// The driver object's output roots: the DAC, tach and DIO roots and their channel collections, the
// arbitrary-waveform root and its waveform and sequence memories. The navigation getters (the
// three Channels, Arbitrary, Waveform, Sequence) work before Initialize; every other member checks
// the connection. Item hands out a channel object of its own; every other getter answers the driver
// object under another interface.

#include "COM/framework/MemberTables.h"
#include "COM/include/InterfaceTable.h"

struct IHalqDsaDacChannel;
struct IHalqDsaTachChannel;
struct IHalqDsaDioChannel;

#define HALQ_DSA_IHalqDsaDacChannels(M)  \
    M(get_Count, (LONG* val), (val))     \
    M(get_Name, (LONG Index, BSTR* val), (Index, val)) \
    M(get_Item, (BSTR Name, IHalqDsaDacChannel** val), (Name, val))
#define HALQ_CELLS_IHalqDsaDacChannels(C)
HALQ_DSA_INTERFACE(IHalqDsaDacChannels, IUnknown)

#define HALQ_DSA_IHalqDsaTachChannels(M) \
    M(get_Count, (LONG* val), (val))     \
    M(get_Name, (LONG Index, BSTR* val), (Index, val)) \
    M(get_Item, (BSTR Name, IHalqDsaTachChannel** val), (Name, val))
#define HALQ_CELLS_IHalqDsaTachChannels(C)
HALQ_DSA_INTERFACE(IHalqDsaTachChannels, IUnknown)

#define HALQ_DSA_IHalqDsaDioChannels(M)  \
    M(get_Count, (LONG* val), (val))     \
    M(get_Name, (LONG Index, BSTR* val), (Index, val)) \
    M(get_Item, (BSTR Name, IHalqDsaDioChannel** val), (Name, val))
#define HALQ_CELLS_IHalqDsaDioChannels(C)
HALQ_DSA_INTERFACE(IHalqDsaDioChannels, IUnknown)

#define HALQ_DSA_IHalqDsaTach(M) M(get_Channels, (IHalqDsaTachChannels** val), (val))
#define HALQ_CELLS_IHalqDsaTach(C)
HALQ_DSA_INTERFACE(IHalqDsaTach, IUnknown)

#define HALQ_DSA_IHalqDsaDio(M) M(get_Channels, (IHalqDsaDioChannels** val), (val))
#define HALQ_CELLS_IHalqDsaDio(C)
HALQ_DSA_INTERFACE(IHalqDsaDio, IUnknown)

// Create's Handle is [in,out]: checked, not cleared, written once the model issued the handle. The
// sample arrays are [in]: traced "*<name>" in declaration order, a null pointer is E_POINTER before
// any record.
#define HALQ_DSA_IHalqDsaDacArbitraryWaveform(M)               \
    M(Clear, (LONG Handle), (Handle))                          \
    M(Create, (SAFEARRAY** Data, LONG* Handle), (Data, Handle)) \
    M(get_NumberWaveformsMax, (LONG* val), (val))              \
    M(get_SizeMax, (LONG* val), (val))                         \
    M(get_SizeMin, (LONG* val), (val))                         \
    M(get_Quantum, (LONG* val), (val))
#define HALQ_CELLS_IHalqDsaDacArbitraryWaveform(C) C(Create, IN_ARRAY(Data))
HALQ_DSA_INTERFACE(IHalqDsaDacArbitraryWaveform, IUnknown)

#define HALQ_DSA_IHalqDsaDacArbitrarySequence(M)                                                    \
    M(Clear, (LONG Handle), (Handle))                                                               \
    M(Create, (SAFEARRAY** WaveformHandle, SAFEARRAY** LoopCount, LONG* Handle),                    \
      (WaveformHandle, LoopCount, Handle))                                                          \
    M(get_LengthMax, (LONG* val), (val))                                                            \
    M(get_LengthMin, (LONG* val), (val))                                                            \
    M(get_LoopCountMax, (LONG* val), (val))                                                         \
    M(get_NumberSequencesMax, (LONG* val), (val))
#define HALQ_CELLS_IHalqDsaDacArbitrarySequence(C) \
    C(Create, IN_ARRAY(WaveformHandle))            \
    C(Create, IN_ARRAY(LoopCount))
HALQ_DSA_INTERFACE(IHalqDsaDacArbitrarySequence, IUnknown)

#define HALQ_DSA_IHalqDsaDacArbitrary(M)                              \
    M(ClearMemory, (), ())                                            \
    M(get_Waveform, (IHalqDsaDacArbitraryWaveform** val), (val))      \
    M(get_Sequence, (IHalqDsaDacArbitrarySequence** val), (val))
#define HALQ_CELLS_IHalqDsaDacArbitrary(C)
HALQ_DSA_INTERFACE(IHalqDsaDacArbitrary, IUnknown)

#define HALQ_DSA_IHalqDsaDac(M)                                \
    M(get_Channels, (IHalqDsaDacChannels** val), (val))        \
    M(get_Arbitrary, (IHalqDsaDacArbitrary** val), (val))
#define HALQ_CELLS_IHalqDsaDac(C)
HALQ_DSA_INTERFACE(IHalqDsaDac, IUnknown)

HALQ_WRAPPERS(IHalqDsaDacChannels)
HALQ_WRAPPERS(IHalqDsaTachChannels)
HALQ_WRAPPERS(IHalqDsaDio)
HALQ_WRAPPERS(IHalqDsaDioChannels)
HALQ_WRAPPERS(IHalqDsaTach)
HALQ_WRAPPERS(IHalqDsaDac)
HALQ_WRAPPERS(IHalqDsaDacArbitrary)
HALQ_WRAPPERS(IHalqDsaDacArbitraryWaveform)
HALQ_WRAPPERS(IHalqDsaDacArbitrarySequence)
HALQ_DESCRIPTORS(IHalqDsaDacChannels)
HALQ_DESCRIPTORS(IHalqDsaTachChannels)
HALQ_DESCRIPTORS(IHalqDsaDio)
HALQ_DESCRIPTORS(IHalqDsaDioChannels)
HALQ_DESCRIPTORS(IHalqDsaTach)
HALQ_DESCRIPTORS(IHalqDsaDac)
HALQ_DESCRIPTORS(IHalqDsaDacArbitrary)
HALQ_DESCRIPTORS(IHalqDsaDacArbitraryWaveform)
HALQ_DESCRIPTORS(IHalqDsaDacArbitrarySequence)
