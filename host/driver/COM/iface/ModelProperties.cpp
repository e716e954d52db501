// Each COM interface that mirrors a model capability reaches all of the capability's properties.

#include "COM/iface/ChannelFilter.h"
#include "COM/iface/ChannelStrain.h"
#include "COM/iface/ChannelTemperature.h"
#include "COM/iface/DacChannel.h"
#include "COM/iface/DioChannel.h"
#include "COM/iface/ModelPropertyCheck.h"
#include "COM/iface/Outputs.h"
#include "COM/iface/TachChannel.h"
#include "dsa/dac/ImpDsaDacArbitrary.h"
#include "dsa/dac/ImpDsaDacArbitrarySequence.h"
#include "dsa/dac/ImpDsaDacArbitraryWaveform.h"
#include "dsa/dac/ImpDsaDacChannels.h"
#include "dsa/tach_dio/ImpDsaDioChannel.h"
#include "dsa/tach_dio/ImpDsaDioChannels.h"
#include "dsa/tach_dio/ImpDsaTachChannel.h"
#include "dsa/tach_dio/ImpDsaTachChannels.h"
#include "dsa/tach_dio/ImpDsaTachFifo.h"
#include "dsa/temperature/ImpDsaTEDS.h"
#include "dsa/temperature/ImpDsaTemperature.h"
#include "dsa/temperature/ImpDsaTransducer.h"

// Turns interface drift into a build error and leaves nothing to run. Each line pastes the
// interface name onto HALQ_DSA_ to find its member table, so the header defining that table has to
// be included above. Names are matched by length and exact spelling: a model property SizeMax
// needs the 11 characters of get_SizeMax, 4 for the prefix and 7 for the name. COM members with no
// model property pass unnoticed.
HALQ_CHECK_MODEL_PROPERTIES(IHalqDsaChannelFilter, HALQ_FILTER_MEMBERS);
HALQ_CHECK_MODEL_PROPERTIES(IHalqDsaChannelStrain, HALQ_STRAIN_MEMBERS);

HALQ_CHECK_MODEL_PROPERTIES(IHalqDsaDacChannel, HALQ_DAC_CHANNEL_MEMBERS);
HALQ_CHECK_MODEL_PROPERTIES(IHalqDsaDacChannelArbitrary, HALQ_DAC_CHANNEL_ARBITRARY_MEMBERS);
HALQ_CHECK_MODEL_PROPERTIES(IHalqDsaDacChannelStandardWaveform, HALQ_DAC_STANDARD_WAVEFORM_MEMBERS);
HALQ_CHECK_MODEL_PROPERTIES(IHalqDsaDacChannelStandardWaveformRandom, HALQ_DAC_RANDOM_MEMBERS);
HALQ_CHECK_MODEL_PROPERTIES(IHalqDsaDacChannelStandardWaveformChirp, HALQ_DAC_CHIRP_MEMBERS);
// Only member names are compared, so the Index or Name key that get_Name and get_Item take besides
// val plays no part here.
HALQ_CHECK_MODEL_PROPERTIES(IHalqDsaDacChannels, HALQ_DAC_CHANNELS_MEMBERS);
// Clear and Create carry neither prefix and so never stand in for a property. The COM table has
// getters only, so making SizeMax writable in the model stops the build until put_SizeMax exists.
HALQ_CHECK_MODEL_PROPERTIES(IHalqDsaDacArbitraryWaveform, HALQ_DAC_ARBITRARY_WAVEFORM_MEMBERS);
HALQ_CHECK_MODEL_PROPERTIES(IHalqDsaDacArbitrarySequence, HALQ_DAC_ARBITRARY_SEQUENCE_MEMBERS);
HALQ_CHECK_MODEL_PROPERTIES(IHalqDsaDacArbitrary, HALQ_DAC_ARBITRARY_MEMBERS);

HALQ_CHECK_MODEL_PROPERTIES(IHalqDsaChannelTEDS, HALQ_TEDS_MEMBERS);
HALQ_CHECK_MODEL_PROPERTIES(IHalqDsaChannelTemperature, HALQ_TEMPERATURE_MEMBERS);
HALQ_CHECK_MODEL_PROPERTIES(IHalqDsaChannelTemperatureRTD, HALQ_TEMPERATURE_RTD_MEMBERS);
HALQ_CHECK_MODEL_PROPERTIES(IHalqDsaChannelTemperatureThermocouple, HALQ_TEMPERATURE_THERMOCOUPLE_MEMBERS);
HALQ_CHECK_MODEL_PROPERTIES(IHalqDsaChannelTemperatureThermistor, HALQ_TEMPERATURE_THERMISTOR_MEMBERS);
HALQ_CHECK_MODEL_PROPERTIES(IHalqDsaChannelTransducer, HALQ_TRANSDUCER_MEMBERS);

// The search stops at the first unreached property, and the message names the interface and table,
// not the property, so one failure can stand for several missing rows.
HALQ_CHECK_MODEL_PROPERTIES(IHalqDsaDioChannel, HALQ_DIO_CHANNEL_MEMBERS);
HALQ_CHECK_MODEL_PROPERTIES(IHalqDsaDioChannels, HALQ_DIO_CHANNELS_MEMBERS);
HALQ_CHECK_MODEL_PROPERTIES(IHalqDsaTachChannel, HALQ_TACH_CHANNEL_MEMBERS);
HALQ_CHECK_MODEL_PROPERTIES(IHalqDsaTachChannels, HALQ_TACH_CHANNELS_MEMBERS);
HALQ_CHECK_MODEL_PROPERTIES(IHalqDsaTachChannelPulses, HALQ_TACH_PULSES_MEMBERS);
HALQ_CHECK_MODEL_PROPERTIES(IHalqDsaTachChannelFIFO, HALQ_TACH_FIFO_MEMBERS);
