// Each COM interface that mirrors a model capability reaches all of the capability's properties.

#include "COM/iface/ModelPropertyCheck.h"
#include "COM/iface/ChannelFilter.h"
#include "COM/iface/ChannelStrain.h"

HALQ_CHECK_MODEL_PROPERTIES(IHalqDsaChannelFilter, HALQ_FILTER_MEMBERS);
HALQ_CHECK_MODEL_PROPERTIES(IHalqDsaChannelStrain, HALQ_STRAIN_MEMBERS);
