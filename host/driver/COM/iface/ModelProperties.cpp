// Each COM interface that mirrors a model capability reaches all of the capability's properties.

#include "COM/iface/ChannelFilter.h"
#include "COM/iface/ChannelStrain.h"
#include "COM/iface/DacChannel.h"
#include "COM/iface/ModelPropertyCheck.h"
#include "COM/iface/Outputs.h"
#include "dsa/dac/ImpDsaDacArbitrary.h"
#include "dsa/dac/ImpDsaDacArbitrarySequence.h"
#include "dsa/dac/ImpDsaDacArbitraryWaveform.h"
#include "dsa/dac/ImpDsaDacChannels.h"

HALQ_CHECK_MODEL_PROPERTIES(IHalqDsaChannelFilter, HALQ_FILTER_MEMBERS);
HALQ_CHECK_MODEL_PROPERTIES(IHalqDsaChannelStrain, HALQ_STRAIN_MEMBERS);

HALQ_CHECK_MODEL_PROPERTIES(IHalqDsaDacChannel, HALQ_DAC_CHANNEL_MEMBERS);
HALQ_CHECK_MODEL_PROPERTIES(IHalqDsaDacChannelArbitrary, HALQ_DAC_CHANNEL_ARBITRARY_MEMBERS);
HALQ_CHECK_MODEL_PROPERTIES(IHalqDsaDacChannelStandardWaveform, HALQ_DAC_STANDARD_WAVEFORM_MEMBERS);
HALQ_CHECK_MODEL_PROPERTIES(IHalqDsaDacChannelStandardWaveformRandom, HALQ_DAC_RANDOM_MEMBERS);
HALQ_CHECK_MODEL_PROPERTIES(IHalqDsaDacChannelStandardWaveformChirp, HALQ_DAC_CHIRP_MEMBERS);
HALQ_CHECK_MODEL_PROPERTIES(IHalqDsaDacChannels, HALQ_DAC_CHANNELS_MEMBERS);
HALQ_CHECK_MODEL_PROPERTIES(IHalqDsaDacArbitraryWaveform, HALQ_DAC_ARBITRARY_WAVEFORM_MEMBERS);
HALQ_CHECK_MODEL_PROPERTIES(IHalqDsaDacArbitrarySequence, HALQ_DAC_ARBITRARY_SEQUENCE_MEMBERS);
HALQ_CHECK_MODEL_PROPERTIES(IHalqDsaDacArbitrary, HALQ_DAC_ARBITRARY_MEMBERS);
