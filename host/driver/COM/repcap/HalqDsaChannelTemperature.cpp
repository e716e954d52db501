// The wrappers of the channel's temperature, transducer and TEDS interfaces, apart from the
// channel's other interfaces so that no one file compiles every wrapper of the class.

#include "COM/repcap/HalqDsaChannel.h"

HALQ_INSTANTIATE_WRAPPERS(HalqDsaChannel, IHalqDsaChannelTEDS)
HALQ_INSTANTIATE_WRAPPERS(HalqDsaChannel, IHalqDsaChannelTemperature)
HALQ_INSTANTIATE_WRAPPERS(HalqDsaChannel, IHalqDsaChannelTemperatureRTD)
HALQ_INSTANTIATE_WRAPPERS(HalqDsaChannel, IHalqDsaChannelTemperatureThermocouple)
HALQ_INSTANTIATE_WRAPPERS(HalqDsaChannel, IHalqDsaChannelTemperatureThermistor)
HALQ_INSTANTIATE_WRAPPERS(HalqDsaChannel, IHalqDsaChannelTransducer)
