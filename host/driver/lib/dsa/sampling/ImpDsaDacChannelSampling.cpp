#include "dsa/sampling/ImpDsaDacChannelSampling.h"

#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"

namespace {

// Unlike the other sampling objects, put_Span traces its "val" here.
constexpr GroupProperty<double> clockFrequency{"ImpDsaDacChannelSampling::get_ClockFrequency",
                                               "ImpDsaDacChannelSampling::put_ClockFrequency", "ClockFrequency",
                                               "sampling/clock_frequency"};
constexpr GroupProperty<int64_t> recordSize{"ImpDsaDacChannelSampling::get_RecordSize",
                                            "ImpDsaDacChannelSampling::put_RecordSize", "RecordSize",
                                            "sampling/record_size"};
constexpr GroupProperty<double> sampleRate{"ImpDsaDacChannelSampling::get_SampleRate",
                                           "ImpDsaDacChannelSampling::put_SampleRate", "SampleRate",
                                           "sampling/sample_rate"};
constexpr GroupProperty<double> span{"ImpDsaDacChannelSampling::get_Span", "ImpDsaDacChannelSampling::put_Span",
                                     "Span", "sampling/span"};
constexpr GroupProperty<int32_t> prescaler{"ImpDsaDacChannelSampling::get_Prescaler",
                                           "ImpDsaDacChannelSampling::put_Prescaler", "Prescaler",
                                           "sampling/prescaler"};

} // namespace

ImpDsaDacChannelSampling::ImpDsaDacChannelSampling(ImpHalqInherent* session, int32_t groupIndex)
    : group(groupIndex), root(session)
{
    using Lib = LibDsaDacChannelSampling;
    ClockFrequency = {this, &Lib::get_ClockFrequency, &Lib::put_ClockFrequency};
    RecordSize = {this, &Lib::get_RecordSize, &Lib::put_RecordSize};
    SampleRate = {this, &Lib::get_SampleRate, &Lib::put_SampleRate};
    Span = {this, &Lib::get_Span, &Lib::put_Span};
    Prescaler = {this, &Lib::get_Prescaler, &Lib::put_Prescaler};
}

int32_t ImpDsaDacChannelSampling::Configure(int64_t recordSizeValue, double sampleRateValue)
{
    return RunModelOperation(*root, Ladder::M, "ImpDsaDacChannelSampling::Configure", "Configure",
                             {{"record_size", recordSizeValue}, {"sample_rate", sampleRateValue}}, [&] {
                                 root->WriteGroupReal64(group, "sampling/sample_rate", sampleRateValue);
                                 root->WriteGroupInt64(group, "sampling/record_size", recordSizeValue);
                             });
}

int32_t ImpDsaDacChannelSampling::get_ClockFrequency(double& value)
{
    return ReadGroupProperty(*root, group, clockFrequency, value);
}
int32_t ImpDsaDacChannelSampling::put_ClockFrequency(double value)
{
    return WriteGroupProperty(*root, group, clockFrequency, value);
}
int32_t ImpDsaDacChannelSampling::get_RecordSize(int64_t& value)
{
    return ReadGroupProperty(*root, group, recordSize, value);
}
int32_t ImpDsaDacChannelSampling::put_RecordSize(int64_t value)
{
    return WriteGroupProperty(*root, group, recordSize, value);
}
int32_t ImpDsaDacChannelSampling::get_SampleRate(double& value)
{
    return ReadGroupProperty(*root, group, sampleRate, value);
}
int32_t ImpDsaDacChannelSampling::put_SampleRate(double value)
{
    return WriteGroupProperty(*root, group, sampleRate, value);
}
int32_t ImpDsaDacChannelSampling::get_Span(double& value) { return ReadGroupProperty(*root, group, span, value); }
int32_t ImpDsaDacChannelSampling::put_Span(double value) { return WriteGroupProperty(*root, group, span, value); }
int32_t ImpDsaDacChannelSampling::get_Prescaler(int32_t& value)
{
    return ReadGroupProperty(*root, group, prescaler, value);
}
int32_t ImpDsaDacChannelSampling::put_Prescaler(int32_t value)
{
    return WriteGroupProperty(*root, group, prescaler, value);
}
