#pragma once

// The sequences of the arbitrary memory: ordered lists of stored waveforms, each played a given
// number of times, built in the memory of every multi-function card under "sequence/" of the
// "dac/arbitrary/" group. The modules issue and keep the handles; nothing here checks them.

#include <cstdint>
#include <vector>

#include "dsa/session/ModelTables.h"

class ImpHalqInherent;

// The members in slot order.
// - Clear writes the handle to "sequence/clear" of every card, unchecked.
// - Create refuses DDS data sessions, DataReaderEnabled false, arrays of unequal length, lengths
//   outside the modules' limits and loop counts outside 0 to the maximum (the lowest index is
//   named), all before any write. Then it allocates, reads the agreed handle and writes the
//   record {"id", "count"}; `handle` is written only after that.
// - The limits are read-only, each one value under "sequence/" whose not-supported report names
//   the property.
#define HALQ_DAC_ARBITRARY_SEQUENCE_MEMBERS(METHOD, PROPERTY, C)                                                   \
    METHOD(C, Clear, ((int32_t, handle)), BODY, ())                                                                \
    METHOD(C, Create,                                                                                              \
           ((std::vector<int32_t>, waveformHandles))((std::vector<int32_t>, loopCounts))((int32_t&, handle)), BODY, \
           ())                                                                                                     \
    PROPERTY(C, LengthMax, int32_t, int32_t, RO, GROUP, ("sequence/length_max", model::Member))                    \
    PROPERTY(C, LengthMin, int32_t, int32_t, RO, GROUP, ("sequence/length_min", model::Member))                    \
    PROPERTY(C, LoopCountMax, int32_t, int32_t, RO, GROUP, ("sequence/loopcount_max", model::Member))              \
    PROPERTY(C, NumberSequencesMax, int32_t, int32_t, RO, GROUP, ("sequence/number_sequences_max", model::Member))

class LibDsaDacArbitrarySequence {
public:
    LibDsaDacArbitrarySequence() = default;
    virtual ~LibDsaDacArbitrarySequence() = default;
    LibDsaDacArbitrarySequence(const LibDsaDacArbitrarySequence&) = delete;
    LibDsaDacArbitrarySequence& operator=(const LibDsaDacArbitrarySequence&) = delete;

    HALQ_MODEL_PURE(HALQ_DAC_ARBITRARY_SEQUENCE_MEMBERS, DSA)

    // Read-only; empty until the implementing constructor binds them.
    HALQ_MODEL_DELEGATES(HALQ_DAC_ARBITRARY_SEQUENCE_MEMBERS, DSA, LibDsaDacArbitrarySequence)
};

class ImpDsaDacArbitrarySequence : public LibDsaDacArbitrarySequence {
public:
    explicit ImpDsaDacArbitrarySequence(ImpHalqInherent* root);

    HALQ_MODEL_OVERRIDES(HALQ_DAC_ARBITRARY_SEQUENCE_MEMBERS, DSA)

    int32_t group = -1;
    ImpHalqInherent* const root;
    // Refreshed by every Create before its checks; nothing else reads them.
    int32_t lengthMax = -1;
    int32_t lengthMin = -1;
    int32_t loopCountMax = -1;

private:
    void RefreshLimits();
};
