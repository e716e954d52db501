// The wrappers of the channel's strain interface, apart from the channel's other interfaces so that
// no one file compiles every wrapper of the class.

#include "COM/repcap/HalqDsaChannel.h"

HALQ_INSTANTIATE_WRAPPERS(HalqDsaChannel, IHalqDsaChannelStrain)
