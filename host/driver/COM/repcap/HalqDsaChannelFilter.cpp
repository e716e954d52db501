// The wrappers of the channel's filter, overload and sampling interfaces, apart from the channel's
// other interfaces so that no one file compiles every wrapper of the class.

#include "COM/repcap/HalqDsaChannel.h"

HALQ_INSTANTIATE_WRAPPERS(HalqDsaChannel, IHalqDsaChannelFilter)
HALQ_INSTANTIATE_WRAPPERS(HalqDsaChannel, IHalqDsaChannelOverload)
HALQ_INSTANTIATE_WRAPPERS(HalqDsaChannel, IHalqDsaChannelSampling)
