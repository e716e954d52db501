/*
 * Sends an analog channel's overload settings to its address group and reads them back, one
 * request per operation. Clear and Configure are written out because they carry a mask and a whole
 * record; the properties come from the member table through the macros, and ImpDsaOverload
 * forwards to ImpDigitizerOverload.
 */
#include "dsa/channels/ImpDsaChannelOverload.h"

#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"
#include "transport/ClientManager.h"
#include "transport/ZureObject.h"

int32_t ImpDigitizerOverload::Clear(int32_t mask)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerOverload::Clear", "Clear", {{"mask", mask}}, [&] {
        // Widening keeps the sign: a mask with all 32 bits set is sent as -1, not as 4294967295.
        root->clientManager->putGroup(group, "overload/clear", zure::Object(static_cast<long long>(mask)));
    });
}

// The trace names differ from the record's keys, and the arguments give the lower limit before
// the upper one.
int32_t ImpDigitizerOverload::Configure(int32_t latchEnabledValue, int32_t indicatorValue, bool enabled,
                                        double lowerLimit, double upperLimit)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerOverload::Configure", "Configure",
                             {{"latch_enabled", latchEnabledValue},
                              {"indicator", indicatorValue},
                              {"enabled", enabled},
                              {"lower_limit", lowerLimit},
                              {"upper_limit", upperLimit}},
                             [&] {
                                 // Both limits are doubles, so the compiler would accept them
                                 // swapped; only the keys tell them apart. With a lower limit of
                                 // -5.0 and an upper one of 5.0, "user_upper_limit" must get 5.0
                                 // although it is filled first.
                                 zure::Object record;
                                 record["latch_enabled"] = zure::Object(static_cast<long long>(latchEnabledValue));
                                 record["indicator"] = zure::Object(static_cast<long long>(indicatorValue));
                                 record["user_limit_enabled"] = zure::Object(enabled);
                                 record["user_upper_limit"] = zure::Object(upperLimit);
                                 record["user_lower_limit"] = zure::Object(lowerLimit);
                                 root->clientManager->putGroup(group, "overload/configure", record);
                             });
}

HALQ_MODEL_ACCESSORS(HALQ_OVERLOAD_MEMBERS, DIGITIZER, ImpDigitizerOverload)

ImpDsaOverload::ImpDsaOverload(int32_t groupIndex, ImpHalqInherent* session)
    : ImpDigitizerOverload(groupIndex, session)
{
    HALQ_MODEL_BIND(HALQ_OVERLOAD_MEMBERS, LibDsaOverload)
}

HALQ_MODEL_FORWARDERS(HALQ_OVERLOAD_MEMBERS, ImpDsaOverload, ImpDigitizerOverload)
