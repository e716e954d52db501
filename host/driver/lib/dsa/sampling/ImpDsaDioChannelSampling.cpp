/*
 * Carries the sampling settings of a DIO channel to its address group.
 * ImpDigitizerDioChannelSampling does the work, and ImpDsaDioChannelSampling binds the delegates
 * and forwards to it.
 */
#include "dsa/sampling/ImpDsaDioChannelSampling.h"

#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"
#include "transport/ClientManager.h"
#include "transport/ZureObject.h"

int32_t ImpDigitizerDioChannelSampling::Configure(int64_t recordSizeValue, double sampleRateValue)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerDioChannelSampling::Configure", "Configure",
                             {{"record_size", recordSizeValue}, {"sample_rate", sampleRateValue}}, [&] {
                                 // Both settings travel in one put, so there is no state between
                                 // two writes as in the DAC version of Configure.
                                 zure::Object record;
                                 record["record_size"] = zure::Object(static_cast<long long>(recordSizeValue));
                                 record["sample_rate"] = zure::Object(sampleRateValue);
                                 root->clientManager->putGroup(group, "sampling/configure", record);
                             });
}

HALQ_MODEL_ACCESSORS(HALQ_DIO_CHANNEL_SAMPLING_MEMBERS, DIGITIZER, ImpDigitizerDioChannelSampling)

ImpDsaDioChannelSampling::ImpDsaDioChannelSampling(int32_t groupIndex, ImpHalqInherent* session)
    : ImpDigitizerDioChannelSampling(groupIndex, session)
{
    HALQ_MODEL_BIND(HALQ_DIO_CHANNEL_SAMPLING_MEMBERS, LibDsaDioChannelSampling)
}

// Every property in this table has the same type on both faces, so no value needs converting on
// the way down.
HALQ_MODEL_FORWARDERS(HALQ_DIO_CHANNEL_SAMPLING_MEMBERS, ImpDsaDioChannelSampling, ImpDigitizerDioChannelSampling)
