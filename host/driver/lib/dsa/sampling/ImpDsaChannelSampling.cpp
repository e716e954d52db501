#include "dsa/sampling/ImpDsaChannelSampling.h"

#include <utility>

#include "dsa/session/GroupArrays.h"
#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"
#include "transport/ClientManager.h"
#include "transport/ZureObject.h"

namespace {

using Digitizer = ImpDigitizerSampling;

// The unsupported-path report names the property's interface name, not the key of its path.
constexpr GroupProperty<double> clockFrequency{"ImpDigitizerSampling::get_ClockFrequency",
                                               "ImpDigitizerSampling::put_ClockFrequency", "ClockFrequency",
                                               "sampling/clock_frequency"};
constexpr GroupProperty<int64_t> recordSize{"ImpDigitizerSampling::get_RecordSize",
                                            "ImpDigitizerSampling::put_RecordSize", "RecordSize",
                                            "sampling/record_size"};
constexpr GroupProperty<double> sampleRate{"ImpDigitizerSampling::get_SampleRate",
                                           "ImpDigitizerSampling::put_SampleRate", "SampleRate",
                                           "sampling/sample_rate"};
// The one setter whose trace line carries no value.
constexpr GroupProperty<double> span{"ImpDigitizerSampling::get_Span", "ImpDigitizerSampling::put_Span", "Span",
                                     "sampling/span", TraceValue::No};
constexpr GroupProperty<bool> oversample{"ImpDigitizerSampling::get_Oversample",
                                         "ImpDigitizerSampling::put_Oversample", "Oversample",
                                         "sampling/oversample"};
constexpr GroupProperty<int32_t> prescaler{"ImpDigitizerSampling::get_Prescaler",
                                           "ImpDigitizerSampling::put_Prescaler", "Prescaler", "sampling/prescaler"};
constexpr GroupProperty<bool> multipass{"ImpDigitizerSampling::get_Multipass", "ImpDigitizerSampling::put_Multipass",
                                        "Multipass", "sampling/multipass"};
constexpr GroupProperty<int32_t> downsamplingFactor{"ImpDigitizerSampling::get_DownsamplingFactor",
                                                    "ImpDigitizerSampling::put_DownsamplingFactor",
                                                    "DownsamplingFactor", "sampling/downsampling_factor"};
constexpr GroupProperty<int32_t> filterType{"ImpDigitizerSampling::get_FilterType",
                                            "ImpDigitizerSampling::put_FilterType", "FilterType",
                                            "sampling/filter_type"};
constexpr GroupProperty<double> groupDelay{"ImpDigitizerSampling::get_GroupDelay",
                                           "ImpDigitizerSampling::put_GroupDelay", "GroupDelay",
                                           "sampling/group_delay"};

const std::string coefficientsPath = "sampling/filter_coefficients";

} // namespace

int32_t Digitizer::Configure(int64_t recordSizeValue, double sampleRateValue, bool oversampleValue)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerSampling::Configure", "Configure",
                             {{"record_size", recordSizeValue},
                              {"sample_rate", sampleRateValue},
                              {"oversample", oversampleValue}},
                             [&] {
                                 zure::Object record;
                                 record["record_size"] = zure::Object(static_cast<long long>(recordSizeValue));
                                 record["sample_rate"] = zure::Object(sampleRateValue);
                                 record["oversample"] = zure::Object(oversampleValue);
                                 root->clientManager->putGroup(group, "sampling/configure", record);
                             });
}

int32_t Digitizer::GetFilterCoefficients(std::vector<double>& coefficients)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerSampling::GetFilterCoefficients",
                             "GetFilterCoefficients",
                             [&] { ReadGroupRealArray(*root, group, coefficientsPath, coefficients); });
}

int32_t Digitizer::SetFilterCoefficients(std::vector<double> coefficients)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerSampling::SetFilterCoefficients",
                             "SetFilterCoefficients",
                             [&] { WriteGroupRealArray(*root, group, coefficientsPath, coefficients); });
}

// The digitizer operations and the ImpDsaSampling forwarders of one property row.
#define HALQ_CHANNEL_SAMPLING_PROPERTY(Name, Type, row)                                                              \
    int32_t Digitizer::get_##Name(Type& value) { return ReadGroupProperty(*root, group, row, value); }               \
    int32_t Digitizer::put_##Name(Type value) { return WriteGroupProperty(*root, group, row, value); }               \
    int32_t ImpDsaSampling::get_##Name(Type& value) { return Digitizer::get_##Name(value); }                         \
    int32_t ImpDsaSampling::put_##Name(Type value) { return Digitizer::put_##Name(value); }

HALQ_CHANNEL_SAMPLING_PROPERTY(ClockFrequency, double, clockFrequency)
HALQ_CHANNEL_SAMPLING_PROPERTY(RecordSize, int64_t, recordSize)
HALQ_CHANNEL_SAMPLING_PROPERTY(SampleRate, double, sampleRate)
HALQ_CHANNEL_SAMPLING_PROPERTY(Span, double, span)
HALQ_CHANNEL_SAMPLING_PROPERTY(Oversample, bool, oversample)
HALQ_CHANNEL_SAMPLING_PROPERTY(Prescaler, int32_t, prescaler)
HALQ_CHANNEL_SAMPLING_PROPERTY(Multipass, bool, multipass)
HALQ_CHANNEL_SAMPLING_PROPERTY(DownsamplingFactor, int32_t, downsamplingFactor)
HALQ_CHANNEL_SAMPLING_PROPERTY(GroupDelay, double, groupDelay)

#undef HALQ_CHANNEL_SAMPLING_PROPERTY

int32_t Digitizer::get_FilterType(DigitizerDecimationFilter& value)
{
    return ReadGroupProperty(*root, group, filterType, value);
}
int32_t Digitizer::put_FilterType(DigitizerDecimationFilter value)
{
    return WriteGroupProperty(*root, group, filterType, value);
}

ImpDsaSampling::ImpDsaSampling(int32_t groupIndex, ImpHalqInherent* session) : ImpDigitizerSampling(session, groupIndex)
{
    using Lib = LibDsaSampling;
    Lib::ClockFrequency = {this, &Lib::get_ClockFrequency, &Lib::put_ClockFrequency};
    Lib::RecordSize = {this, &Lib::get_RecordSize, &Lib::put_RecordSize};
    Lib::SampleRate = {this, &Lib::get_SampleRate, &Lib::put_SampleRate};
    Lib::Span = {this, &Lib::get_Span, &Lib::put_Span};
    Lib::Oversample = {this, &Lib::get_Oversample, &Lib::put_Oversample};
    Lib::Prescaler = {this, &Lib::get_Prescaler, &Lib::put_Prescaler};
    Lib::Multipass = {this, &Lib::get_Multipass, &Lib::put_Multipass};
    Lib::DownsamplingFactor = {this, &Lib::get_DownsamplingFactor, &Lib::put_DownsamplingFactor};
    Lib::FilterType = {this, &Lib::get_FilterType, &Lib::put_FilterType};
    Lib::GroupDelay = {this, &Lib::get_GroupDelay, &Lib::put_GroupDelay};
}

int32_t ImpDsaSampling::Configure(int64_t recordSizeValue, double sampleRateValue, bool oversampleValue)
{
    return Digitizer::Configure(recordSizeValue, sampleRateValue, oversampleValue);
}

int32_t ImpDsaSampling::GetFilterCoefficients(std::vector<double>& coefficients)
{
    return Digitizer::GetFilterCoefficients(coefficients);
}

int32_t ImpDsaSampling::SetFilterCoefficients(std::vector<double> coefficients)
{
    return Digitizer::SetFilterCoefficients(std::move(coefficients));
}

int32_t ImpDsaSampling::get_FilterType(HalqDsaDecimationFilterEnum& value)
{
    return ReadConverted<DigitizerDecimationFilter>(value,
                                                    [this](auto& number) { return Digitizer::get_FilterType(number); });
}

int32_t ImpDsaSampling::put_FilterType(HalqDsaDecimationFilterEnum value)
{
    return Digitizer::put_FilterType(static_cast<DigitizerDecimationFilter>(value));
}
