/*
 * Expands the chirp member table twice: the constructor binds each delegate to this object, and
 * the accessor definitions send reads and writes through its group.
 */
#include "dsa/dac/ImpDsaDacChannelStandardWaveformChirp.h"

#include "dsa/session/GroupPropertyTable.h"

ImpDsaDacChannelStandardWaveformChirp::ImpDsaDacChannelStandardWaveformChirp(int32_t groupIndex,
                                                                             ImpHalqInherent* session)
    : group(groupIndex), root(session)
{
    HALQ_MODEL_BIND(HALQ_DAC_CHIRP_MEMBERS, LibDsaDacChannelStandardWaveformChirp)
}

HALQ_MODEL_ACCESSORS(HALQ_DAC_CHIRP_MEMBERS, DSA, ImpDsaDacChannelStandardWaveformChirp)
