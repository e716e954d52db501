// The enumeration table is the model's: every row names a member of its enumeration with the
// member's value.

#include "ivic/attr/EnumValues.h"

#include <type_traits>

#include "dsa/calibration/ImpDsaCalibration.h"
#include "dsa/channels/ImpDsaChannel.h"
#include "dsa/channels/ImpDsaChannelFilter.h"
#include "dsa/dac/ImpDsaDacChannel.h"
#include "dsa/dac/ImpDsaDacChannelArbitrary.h"
#include "dsa/dac/ImpDsaDacChannelStandardWaveform.h"
#include "dsa/dac/ImpDsaDacChannelStandardWaveformChirp.h"
#include "dsa/dac/ImpDsaDacChannelStandardWaveformRandom.h"
#include "dsa/measurement/ImpDsaMeasurement.h"
#include "dsa/sampling/DecimationFilter.h"
#include "dsa/session/Coupling.h"
#include "dsa/strain/ImpDsaStrain.h"
#include "dsa/sync/ImpDsaEvents.h"
#include "dsa/sync/ImpDsaReferenceOscillator.h"
#include "dsa/tach_dio/ImpDsaTachChannel.h"
#include "dsa/temperature/HalqDsaTemperatureUnits.h"
#include "dsa/temperature/ImpDsaTemperature.h"
#include "dsa/trigger/ImpDsaArm.h"
#include "dsa/trigger/ImpDsaArmSource.h"
#include "dsa/trigger/ImpDsaTrigger.h"
#include "dsa/trigger/ImpDsaTriggerSource.h"

// Both halves are needed: the type test rejects an enumerator of another enumeration even when its
// number matches, and the cast lets a scoped enumeration be compared with the plain integer. A
// member equal to 3 listed as 2 stops the build with a message naming the member, the 2 and the
// enumeration.
#define HALQ_IVIC_CHECK_ENUM_VALUE(enumeration, member, value)                                  \
    static_assert(std::is_same_v<decltype(member), enumeration> && static_cast<int>(member) == value, \
                  #member " is not " #value " in " #enumeration);
// Expands to compile-time assertions alone, so a mismatch with the model fails this translation
// unit and nothing is checked at run time.
HALQ_IVIC_ENUM_VALUES(HALQ_IVIC_CHECK_ENUM_VALUE)
#undef HALQ_IVIC_CHECK_ENUM_VALUE
