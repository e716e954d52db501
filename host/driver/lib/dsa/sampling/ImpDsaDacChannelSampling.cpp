/*
 * Implements the sampling settings of a DAC channel in a single class, with no forwarding layer:
 * the constructor binds the delegates, and the operations work directly on the address group
 * through root.
 */
#include "dsa/sampling/ImpDsaDacChannelSampling.h"

#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"

ImpDsaDacChannelSampling::ImpDsaDacChannelSampling(ImpHalqInherent* session, int32_t groupIndex)
    : group(groupIndex), root(session)
{
    HALQ_MODEL_BIND(HALQ_DAC_CHANNEL_SAMPLING_MEMBERS, LibDsaDacChannelSampling)
}

int32_t ImpDsaDacChannelSampling::Configure(int64_t recordSizeValue, double sampleRateValue)
{
    return RunModelOperation(*root, Ladder::M, "ImpDsaDacChannelSampling::Configure", "Configure",
                             {{"record_size", recordSizeValue}, {"sample_rate", sampleRateValue}}, [&] {
                                 // The write order is the reverse of the parameter order:
                                 // Configure(1024, 1e6) writes 1e6 first, then 1024.
                                 root->WriteGroupReal64(group, "sampling/sample_rate", sampleRateValue);
                                 root->WriteGroupInt64(group, "sampling/record_size", recordSizeValue);
                             });
}

HALQ_MODEL_ACCESSORS(HALQ_DAC_CHANNEL_SAMPLING_MEMBERS, DSA, ImpDsaDacChannelSampling)
