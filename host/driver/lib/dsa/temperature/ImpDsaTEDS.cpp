/*
 * Sends WriteTEDS, the one TEDS operation with a handwritten body, as a group write through the
 * session root; macros driven by HALQ_TEDS_MEMBERS supply the other members, the delegate binding
 * and the forwarding.
 */
#include "dsa/temperature/ImpDsaTEDS.h"

#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpHalqInherent.h"

namespace {

constexpr GroupMethod<std::vector<int16_t>> writeTEDS{"ImpDigitizerTEDS::WriteTEDS", "WriteTEDS", "teds/data"};

} // namespace

int32_t ImpDigitizerTEDS::WriteTEDS(std::vector<int16_t> teds)
{
    return WriteGroupMethod(*root, group, writeTEDS, teds);
}

HALQ_MODEL_ACCESSORS(HALQ_TEDS_MEMBERS, DIGITIZER, ImpDigitizerTEDS)

ImpDsaTEDS::ImpDsaTEDS(int32_t groupIndex, ImpHalqInherent* session) : ImpDigitizerTEDS(groupIndex, session)
{
    HALQ_MODEL_BIND(HALQ_TEDS_MEMBERS, LibDsaTEDS)
}

HALQ_MODEL_FORWARDERS(HALQ_TEDS_MEMBERS, ImpDsaTEDS, ImpDigitizerTEDS)
