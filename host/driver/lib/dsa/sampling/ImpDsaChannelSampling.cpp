/*
 * Turns the sampling calls on an analog channel into reads and writes on its address group, made
 * through the session root. Configure sends its settings as a single record, the coefficient pair
 * moves arrays of reals, and the member table in the header generates the property accessors.
 * Calls on ImpDsaSampling pass down to ImpDigitizerSampling, where the work is done.
 */
#include "dsa/sampling/ImpDsaChannelSampling.h"

#include "dsa/session/GroupArrays.h"
#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"
#include "transport/ClientManager.h"
#include "transport/ZureObject.h"

namespace {

// Shared by the getter and the setter, so both address the same node.
const std::string coefficientsPath = "sampling/filter_coefficients";

} // namespace

int32_t ImpDigitizerSampling::Configure(int64_t recordSizeValue, double sampleRateValue, bool oversampleValue)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerSampling::Configure", "Configure",
                             {{"record_size", recordSizeValue},
                              {"sample_rate", sampleRateValue},
                              {"oversample", oversampleValue}},
                             [&] {
                                 zure::Object record;
                                 // int64_t is long on some platforms and long long on others; the
                                 // cast fixes the type the object is built from.
                                 record["record_size"] = zure::Object(static_cast<long long>(recordSizeValue));
                                 record["sample_rate"] = zure::Object(sampleRateValue);
                                 record["oversample"] = zure::Object(oversampleValue);
                                 root->clientManager->putGroup(group, "sampling/configure", record);
                             });
}

int32_t ImpDigitizerSampling::GetFilterCoefficients(std::vector<double>& coefficients)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerSampling::GetFilterCoefficients",
                             "GetFilterCoefficients",
                             [&] { ReadGroupRealArray(*root, group, coefficientsPath, coefficients); });
}

int32_t ImpDigitizerSampling::SetFilterCoefficients(std::vector<double> coefficients)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerSampling::SetFilterCoefficients",
                             "SetFilterCoefficients",
                             [&] { WriteGroupRealArray(*root, group, coefficientsPath, coefficients); });
}

HALQ_MODEL_ACCESSORS(HALQ_CHANNEL_SAMPLING_MEMBERS, DIGITIZER, ImpDigitizerSampling)

ImpDsaSampling::ImpDsaSampling(int32_t groupIndex, ImpHalqInherent* session) : ImpDigitizerSampling(session, groupIndex)
{
    // The base part is already built here, with root and group set. Only the LibDsaSampling
    // delegates are bound.
    HALQ_MODEL_BIND(HALQ_CHANNEL_SAMPLING_MEMBERS, LibDsaSampling)
}

// FilterType is an enum on one face and int32_t on the other, so a single override cannot answer
// for both. The number survives the conversion: 1001 stays 1001.
HALQ_MODEL_FORWARDERS(HALQ_CHANNEL_SAMPLING_MEMBERS, ImpDsaSampling, ImpDigitizerSampling)
