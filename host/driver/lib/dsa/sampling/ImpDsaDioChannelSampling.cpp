#include "dsa/sampling/ImpDsaDioChannelSampling.h"

#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"
#include "transport/ClientManager.h"
#include "transport/ZureObject.h"

namespace {

using Digitizer = ImpDigitizerDioChannelSampling;

constexpr GroupProperty<double> clockFrequency{"ImpDigitizerDioChannelSampling::get_ClockFrequency",
                                               "ImpDigitizerDioChannelSampling::put_ClockFrequency",
                                               "ClockFrequency", "sampling/clock_frequency"};
constexpr GroupProperty<int64_t> recordSize{"ImpDigitizerDioChannelSampling::get_RecordSize",
                                            "ImpDigitizerDioChannelSampling::put_RecordSize", "RecordSize",
                                            "sampling/record_size"};
constexpr GroupProperty<double> sampleRate{"ImpDigitizerDioChannelSampling::get_SampleRate",
                                           "ImpDigitizerDioChannelSampling::put_SampleRate", "SampleRate",
                                           "sampling/sample_rate"};
constexpr GroupProperty<double> span{"ImpDigitizerDioChannelSampling::get_Span",
                                     "ImpDigitizerDioChannelSampling::put_Span", "Span", "sampling/span",
                                     TraceValue::No};
constexpr GroupProperty<int32_t> prescaler{"ImpDigitizerDioChannelSampling::get_Prescaler",
                                           "ImpDigitizerDioChannelSampling::put_Prescaler", "Prescaler",
                                           "sampling/prescaler"};

} // namespace

int32_t Digitizer::Configure(int64_t recordSizeValue, double sampleRateValue)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerDioChannelSampling::Configure", "Configure",
                             {{"record_size", recordSizeValue}, {"sample_rate", sampleRateValue}}, [&] {
                                 zure::Object record;
                                 record["record_size"] = zure::Object(static_cast<long long>(recordSizeValue));
                                 record["sample_rate"] = zure::Object(sampleRateValue);
                                 root->clientManager->putGroup(group, "sampling/configure", record);
                             });
}

int32_t Digitizer::get_ClockFrequency(double& value) { return ReadGroupProperty(*root, group, clockFrequency, value); }
int32_t Digitizer::put_ClockFrequency(double value) { return WriteGroupProperty(*root, group, clockFrequency, value); }
int32_t Digitizer::get_RecordSize(int64_t& value) { return ReadGroupProperty(*root, group, recordSize, value); }
int32_t Digitizer::put_RecordSize(int64_t value) { return WriteGroupProperty(*root, group, recordSize, value); }
int32_t Digitizer::get_SampleRate(double& value) { return ReadGroupProperty(*root, group, sampleRate, value); }
int32_t Digitizer::put_SampleRate(double value) { return WriteGroupProperty(*root, group, sampleRate, value); }
int32_t Digitizer::get_Span(double& value) { return ReadGroupProperty(*root, group, span, value); }
int32_t Digitizer::put_Span(double value) { return WriteGroupProperty(*root, group, span, value); }
int32_t Digitizer::get_Prescaler(int32_t& value) { return ReadGroupProperty(*root, group, prescaler, value); }
int32_t Digitizer::put_Prescaler(int32_t value) { return WriteGroupProperty(*root, group, prescaler, value); }

ImpDsaDioChannelSampling::ImpDsaDioChannelSampling(int32_t groupIndex, ImpHalqInherent* session)
    : ImpDigitizerDioChannelSampling(groupIndex, session)
{
    using Lib = LibDsaDioChannelSampling;
    Lib::ClockFrequency = {this, &Lib::get_ClockFrequency, &Lib::put_ClockFrequency};
    Lib::RecordSize = {this, &Lib::get_RecordSize, &Lib::put_RecordSize};
    Lib::SampleRate = {this, &Lib::get_SampleRate, &Lib::put_SampleRate};
    Lib::Span = {this, &Lib::get_Span, &Lib::put_Span};
    Lib::Prescaler = {this, &Lib::get_Prescaler, &Lib::put_Prescaler};
}

int32_t ImpDsaDioChannelSampling::Configure(int64_t recordSizeValue, double sampleRateValue)
{
    return Digitizer::Configure(recordSizeValue, sampleRateValue);
}
int32_t ImpDsaDioChannelSampling::get_ClockFrequency(double& value) { return Digitizer::get_ClockFrequency(value); }
int32_t ImpDsaDioChannelSampling::put_ClockFrequency(double value) { return Digitizer::put_ClockFrequency(value); }
int32_t ImpDsaDioChannelSampling::get_RecordSize(int64_t& value) { return Digitizer::get_RecordSize(value); }
int32_t ImpDsaDioChannelSampling::put_RecordSize(int64_t value) { return Digitizer::put_RecordSize(value); }
int32_t ImpDsaDioChannelSampling::get_SampleRate(double& value) { return Digitizer::get_SampleRate(value); }
int32_t ImpDsaDioChannelSampling::put_SampleRate(double value) { return Digitizer::put_SampleRate(value); }
int32_t ImpDsaDioChannelSampling::get_Span(double& value) { return Digitizer::get_Span(value); }
int32_t ImpDsaDioChannelSampling::put_Span(double value) { return Digitizer::put_Span(value); }
int32_t ImpDsaDioChannelSampling::get_Prescaler(int32_t& value) { return Digitizer::get_Prescaler(value); }
int32_t ImpDsaDioChannelSampling::put_Prescaler(int32_t value) { return Digitizer::put_Prescaler(value); }
