/*
 * Turns the random-noise member table into working code: the constructor binds the delegates to
 * this object, and the second expansion defines the getters and setters behind them.
 */
#include "dsa/dac/ImpDsaDacChannelStandardWaveformRandom.h"

#include "dsa/session/GroupPropertyTable.h"

ImpDsaDacChannelStandardWaveformRandom::ImpDsaDacChannelStandardWaveformRandom(int32_t groupIndex,
                                                                               ImpHalqInherent* session)
    : group(groupIndex), root(session)
{
    HALQ_MODEL_BIND(HALQ_DAC_RANDOM_MEMBERS, LibDsaDacChannelStandardWaveformRandom)
}

HALQ_MODEL_ACCESSORS(HALQ_DAC_RANDOM_MEMBERS, DSA, ImpDsaDacChannelStandardWaveformRandom)
