// The exported C functions of the LXI sync, system and channel groups, one definition per table
// row; none has a hand-written body. The public header is included first, so a definition whose
// parameters differ from its prototype does not compile.
#include "HalqDsa.h"

#include "COM/iface/Alarms.h"
#include "COM/iface/Calibration.h"
#include "COM/iface/Channel.h"
#include "COM/iface/ChannelFilter.h"
#include "COM/iface/Channels.h"
#include "COM/iface/ChannelSampling.h"
#include "COM/iface/ChannelStrain.h"
#include "COM/iface/ChannelTemperature.h"
#include "COM/iface/Clock.h"
#include "COM/iface/Configuration.h"
#include "COM/iface/DacChannel.h"
#include "COM/iface/DioChannel.h"
#include "COM/iface/EventObject.h"
#include "COM/iface/Events.h"
#include "COM/iface/InternalReferences.h"
#include "COM/iface/LxiSync.h"
#include "COM/iface/Measurement.h"
#include "COM/iface/Outputs.h"
#include "COM/iface/Root.h"
#include "COM/iface/Sources.h"
#include "COM/iface/Storage.h"
#include "COM/iface/Streaming.h"
#include "COM/iface/System.h"
#include "COM/iface/TachChannel.h"
#include "COM/iface/TriggerArm.h"
#include "ivic/CallShapes.h"
#include "ivic/Lookups.h"
#include "ivic/SessionBridge.h"

HALQ_IVIC_LxiSync(HALQ_IVIC_DEFINE_ROW)
HALQ_IVIC_System(HALQ_IVIC_DEFINE_ROW)
HALQ_IVIC_Channel(HALQ_IVIC_DEFINE_ROW)
