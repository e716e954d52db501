#include "dsa/channels/ImpDsaChannelFilter.h"

#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"
#include "transport/ClientManager.h"
#include "transport/ZureObject.h"

namespace {

using Digitizer = ImpDigitizerFilter;

// The unsupported-path report names the key at the end of the path.
constexpr GroupProperty<bool> bypass{"ImpDigitizerFilter::get_Bypass", "ImpDigitizerFilter::put_Bypass", "bypass",
                                     "filter/bypass"};
constexpr GroupProperty<double> maxFrequency{"ImpDigitizerFilter::get_MaxFrequency",
                                             "ImpDigitizerFilter::put_MaxFrequency", "max_frequency",
                                             "filter/max_frequency"};
constexpr GroupProperty<double> minFrequency{"ImpDigitizerFilter::get_MinFrequency",
                                             "ImpDigitizerFilter::put_MinFrequency", "min_frequency",
                                             "filter/min_frequency"};
constexpr GroupProperty<int32_t> type{"ImpDigitizerFilter::get_Type", "ImpDigitizerFilter::put_Type", "type",
                                      "filter/type"};

} // namespace

int32_t Digitizer::Configure(double minFrequencyValue, double maxFrequencyValue)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerFilter::Configure", "Configure",
                             {{"min_frequency", minFrequencyValue}, {"max_frequency", maxFrequencyValue}}, [&] {
                                 zure::Object record;
                                 record["min_frequency"] = zure::Object(minFrequencyValue);
                                 record["max_frequency"] = zure::Object(maxFrequencyValue);
                                 root->clientManager->putGroup(group, "filter/configure", record);
                             });
}

int32_t Digitizer::get_Bypass(bool& value) { return ReadGroupProperty(*root, group, bypass, value); }
int32_t Digitizer::put_Bypass(bool value) { return WriteGroupProperty(*root, group, bypass, value); }
int32_t Digitizer::get_MaxFrequency(double& value) { return ReadGroupProperty(*root, group, maxFrequency, value); }
int32_t Digitizer::put_MaxFrequency(double value) { return WriteGroupProperty(*root, group, maxFrequency, value); }
int32_t Digitizer::get_MinFrequency(double& value) { return ReadGroupProperty(*root, group, minFrequency, value); }
int32_t Digitizer::put_MinFrequency(double value) { return WriteGroupProperty(*root, group, minFrequency, value); }
int32_t Digitizer::get_Type(DigitizerFilterType& value) { return ReadGroupProperty(*root, group, type, value); }
int32_t Digitizer::put_Type(DigitizerFilterType value) { return WriteGroupProperty(*root, group, type, value); }

ImpDsaFilter::ImpDsaFilter(int32_t groupIndex, ImpHalqInherent* session) : ImpDigitizerFilter(groupIndex, session)
{
    using Lib = LibDsaFilter;
    Lib::Bypass = {this, &Lib::get_Bypass, &Lib::put_Bypass};
    Lib::MaxFrequency = {this, &Lib::get_MaxFrequency, &Lib::put_MaxFrequency};
    Lib::MinFrequency = {this, &Lib::get_MinFrequency, &Lib::put_MinFrequency};
    Lib::Type = {this, &Lib::get_Type, &Lib::put_Type};
}

int32_t ImpDsaFilter::Configure(double minFrequencyValue, double maxFrequencyValue)
{
    return Digitizer::Configure(minFrequencyValue, maxFrequencyValue);
}
int32_t ImpDsaFilter::get_Bypass(bool& value) { return Digitizer::get_Bypass(value); }
int32_t ImpDsaFilter::put_Bypass(bool value) { return Digitizer::put_Bypass(value); }
int32_t ImpDsaFilter::get_MaxFrequency(double& value) { return Digitizer::get_MaxFrequency(value); }
int32_t ImpDsaFilter::put_MaxFrequency(double value) { return Digitizer::put_MaxFrequency(value); }
int32_t ImpDsaFilter::get_MinFrequency(double& value) { return Digitizer::get_MinFrequency(value); }
int32_t ImpDsaFilter::put_MinFrequency(double value) { return Digitizer::put_MinFrequency(value); }

int32_t ImpDsaFilter::get_Type(HalqDsaFilterEnum& value)
{
    return ReadConverted<DigitizerFilterType>(value, [this](auto& number) { return Digitizer::get_Type(number); });
}

int32_t ImpDsaFilter::put_Type(HalqDsaFilterEnum value)
{
    return Digitizer::put_Type(static_cast<DigitizerFilterType>(value));
}
