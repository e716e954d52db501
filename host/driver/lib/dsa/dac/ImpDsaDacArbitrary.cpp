/*
 * Builds the data path, waveform and sequence objects, and clears the whole memory with one group
 * write.
 */
#include "dsa/dac/ImpDsaDacArbitrary.h"

#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"
#include "transport/ZureObject.h"

// Depends on the declaration order of the members: waveform and sequence must exist before the two
// references are bound to their group fields.
ImpDsaDacArbitrary::ImpDsaDacArbitrary(ImpHalqInherent* session)
    : ImpDsaCapability(session), dataPath(std::make_unique<DacDataPath>(session)),
      waveform(std::make_unique<ImpDsaDacArbitraryWaveform>(session, dataPath)),
      sequence(std::make_unique<ImpDsaDacArbitrarySequence>(session)), waveformGroup(waveform->group),
      sequenceGroup(sequence->group)
{
    Waveform = waveform.get();
    Sequence = sequence.get();
}

// The waveform object was built on dataPath, which is freed only after this body.
ImpDsaDacArbitrary::~ImpDsaDacArbitrary()
{
    Waveform = nullptr;
    waveform.reset();
    Sequence = nullptr;
    sequence.reset();
}

int32_t ImpDsaDacArbitrary::ClearMemory()
{
    return RunModelOperation(*root, Ladder::M, "ImpDsaDacArbitrary::ClearMemory", "ClearMemory",
                             [&] { root->clientManager->putGroup(group, "clear_all", zure::Object(int64_t{0})); });
}
