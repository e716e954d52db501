#pragma once

// The arbitrary memory of the session's multi-function cards: the waveform and sequence objects,
// the clear of the whole memory, and the write size that every DAC channel's Write shares.

#include <atomic>
#include <cstdint>
#include <memory>

#include "dsa/dac/DacDataPath.h"
#include "dsa/dac/ImpDsaDacArbitrarySequence.h"
#include "dsa/dac/ImpDsaDacArbitraryWaveform.h"
#include "dsa/session/ImpDsaCapabilityStubs.h"
#include "dsa/session/ModelTables.h"

// The members in slot order. ClearMemory writes the integer 0 to "clear_all": the modules drop
// every waveform and sequence.
#define HALQ_DAC_ARBITRARY_MEMBERS(METHOD, PROPERTY, C) METHOD(C, ClearMemory, , BODY, ())

class LibDsaDacArbitrary {
public:
    LibDsaDacArbitrary() = default;
    virtual ~LibDsaDacArbitrary() = default;
    LibDsaDacArbitrary(const LibDsaDacArbitrary&) = delete;
    LibDsaDacArbitrary& operator=(const LibDsaDacArbitrary&) = delete;

    HALQ_MODEL_PURE(HALQ_DAC_ARBITRARY_MEMBERS, DSA)

    // Owned by the implementing object.
    LibDsaDacArbitraryWaveform* Waveform = nullptr;
    LibDsaDacArbitrarySequence* Sequence = nullptr;
};

// `group` is the "dac/arbitrary/" group; the root's path-prefix registration writes it, and
// through `waveformGroup` and `sequenceGroup` the same index into both sub-objects.
class ImpDsaDacArbitrary : public LibDsaDacArbitrary, public ImpDsaCapability {
public:
    static constexpr int32_t defaultWriteSize = 65531;

    explicit ImpDsaDacArbitrary(ImpHalqInherent* session);
    // Deletes the waveform object, then the sequence object.
    ~ImpDsaDacArbitrary() override;

    HALQ_MODEL_OVERRIDES(HALQ_DAC_ARBITRARY_MEMBERS, DSA)

    // The largest number of samples one Write of any DAC channel sends, 0 for no limit. Channels
    // on different COM objects read and write it from different threads at once.
    std::atomic<int32_t> writeSize{defaultWriteSize};
    // From StopWrites to ResumeWrites a channel's Write sends no further packet and returns the
    // count sent, as when its time runs out. Close and Reset stop the writes before they wait for
    // the model's items, which a Write holds for as long as it sends, and resume them once done.
    std::atomic<bool> writesStopped{false};
    void StopWrites() { writesStopped.store(true); }
    void ResumeWrites() { writesStopped.store(false); }
    // The stream manager and the steady clock; tests put a script in its place (the waveform
    // object and the channels look it up on every call).
    std::unique_ptr<DacDataPath> dataPath;

    std::unique_ptr<ImpDsaDacArbitraryWaveform> waveform;
    std::unique_ptr<ImpDsaDacArbitrarySequence> sequence;
    int32_t& waveformGroup;
    int32_t& sequenceGroup;
};
