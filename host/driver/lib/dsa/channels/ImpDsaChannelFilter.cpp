/*
 * Writes and reads an analog channel's input filter settings, each request going through the
 * session's client manager to the channel's address group. Configure puts both frequencies in one
 * record and one request, while the macro lines expand the shared member table into the
 * single-property accessors and the facade's forwarding.
 */
#include "dsa/channels/ImpDsaChannelFilter.h"

#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"
#include "transport/ClientManager.h"
#include "transport/ZureObject.h"

int32_t ImpDigitizerFilter::Configure(double minFrequencyValue, double maxFrequencyValue)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerFilter::Configure", "Configure",
                             {{"min_frequency", minFrequencyValue}, {"max_frequency", maxFrequencyValue}}, [&] {
                                 // Nothing here compares the two frequencies: a minimum of 1000.0
                                 // with a maximum of 10.0 is sent as it stands.
                                 zure::Object record;
                                 record["min_frequency"] = zure::Object(minFrequencyValue);
                                 record["max_frequency"] = zure::Object(maxFrequencyValue);
                                 root->clientManager->putGroup(group, "filter/configure", record);
                             });
}

HALQ_MODEL_ACCESSORS(HALQ_FILTER_MEMBERS, DIGITIZER, ImpDigitizerFilter)

ImpDsaFilter::ImpDsaFilter(int32_t groupIndex, ImpHalqInherent* session) : ImpDigitizerFilter(groupIndex, session)
{
    HALQ_MODEL_BIND(HALQ_FILTER_MEMBERS, LibDsaFilter)
}

HALQ_MODEL_FORWARDERS(HALQ_FILTER_MEMBERS, ImpDsaFilter, ImpDigitizerFilter)
