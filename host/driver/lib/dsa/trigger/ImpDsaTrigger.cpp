#include "dsa/trigger/ImpDsaTrigger.h"

#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ModelOperation.h"
#include "dsa/trigger/ImpDsaTriggerSource.h"
#include "dsa/trigger/TriggerArmCommands.h"

namespace {

using Digitizer = ImpDigitizerTrigger;

constexpr GroupProperty<int32_t> triggerCount{"ImpDigitizerTrigger::get_TriggerCount",
                                              "ImpDigitizerTrigger::put_TriggerCount", "TriggerCount",
                                              "trigger_count"};
// The getters of these two take the largest value of the cards.
constexpr GroupProperty<double> delay{"ImpDigitizerTrigger::get_Delay", "ImpDigitizerTrigger::put_Delay", "delay",
                                      "delay"};
constexpr GroupProperty<double> holdoff{"ImpDigitizerTrigger::get_Holdoff", "ImpDigitizerTrigger::put_Holdoff",
                                        "holdoff", "holdoff"};
constexpr GroupProperty<int32_t> sourceOperator{"ImpDigitizerTrigger::get_SourceOperator",
                                                "ImpDigitizerTrigger::put_SourceOperator", "SourceOperator",
                                                "source_operator"};
constexpr GroupProperty<int32_t> maxQueueSize{"ImpDigitizerTrigger::get_MaxQueueSize",
                                              "ImpDigitizerTrigger::put_MaxQueueSize", "MaxQueueSize",
                                              "max_queue_size"};
constexpr GroupProperty<bool> queueEnabled{"ImpDigitizerTrigger::get_QueueEnabled",
                                           "ImpDigitizerTrigger::put_QueueEnabled", "QueueEnabled", "queue_enabled"};

} // namespace

int32_t Digitizer::get_TriggerCount(int32_t& value) { return ReadGroupProperty(*root, group, triggerCount, value); }
int32_t Digitizer::put_TriggerCount(int32_t value) { return WriteGroupProperty(*root, group, triggerCount, value); }
int32_t Digitizer::get_Delay(double& value) { return ReadLargestProperty(*root, group, delay, value); }
int32_t Digitizer::put_Delay(double value) { return WriteGroupProperty(*root, group, delay, value); }
int32_t Digitizer::get_Holdoff(double& value) { return ReadLargestProperty(*root, group, holdoff, value); }
int32_t Digitizer::put_Holdoff(double value) { return WriteGroupProperty(*root, group, holdoff, value); }

int32_t Digitizer::get_SourceOperator(DigitizerTriggerSourceOperator& value)
{
    return ReadGroupProperty(*root, group, sourceOperator, value);
}

int32_t Digitizer::put_SourceOperator(DigitizerTriggerSourceOperator value)
{
    return RunModelOperation(*root, Ladder::P, sourceOperator.putTrace, sourceOperator.notSupportedName,
                             {{"val", value}},
                             [&] { WriteSourceOperator(*root, group, sourceOperator.putTrace, value); });
}

int32_t Digitizer::get_MaxQueueSize(int32_t& value) { return ReadGroupProperty(*root, group, maxQueueSize, value); }
int32_t Digitizer::put_MaxQueueSize(int32_t value) { return WriteGroupProperty(*root, group, maxQueueSize, value); }
int32_t Digitizer::get_QueueEnabled(bool& value) { return ReadGroupProperty(*root, group, queueEnabled, value); }
int32_t Digitizer::put_QueueEnabled(bool value) { return WriteGroupProperty(*root, group, queueEnabled, value); }

ImpDsaTrigger::ImpDsaTrigger(ImpHalqInherent* session)
    : ImpDigitizerTrigger(session), sources(std::make_unique<ImpDsaTriggerSources>(session))
{
    LibDsaTrigger::Sources = sources.get();
    using Lib = LibDsaTrigger;
    Lib::TriggerCount = {this, &Lib::get_TriggerCount, &Lib::put_TriggerCount};
    Lib::Delay = {this, &Lib::get_Delay, &Lib::put_Delay};
    Lib::Holdoff = {this, &Lib::get_Holdoff, &Lib::put_Holdoff};
    Lib::SourceOperator = {this, &Lib::get_SourceOperator, &Lib::put_SourceOperator};
    Lib::MaxQueueSize = {this, &Lib::get_MaxQueueSize, &Lib::put_MaxQueueSize};
    Lib::QueueEnabled = {this, &Lib::get_QueueEnabled, &Lib::put_QueueEnabled};
}

ImpDsaTrigger::~ImpDsaTrigger() { LibDsaTrigger::Sources = nullptr; }

int32_t ImpDsaTrigger::SendSoftwareTrigger()
{
    return RunModelOperation(*root, Ladder::M, "ImpDsaTrigger::SendSoftwareTrigger", "SendSoftwareTrigger",
                             [&] { SendSoftwareCommand(*root, group, "send_soft_trigger"); });
}

int32_t ImpDsaTrigger::get_TriggerCount(int32_t& value) { return Digitizer::get_TriggerCount(value); }
int32_t ImpDsaTrigger::put_TriggerCount(int32_t value) { return Digitizer::put_TriggerCount(value); }
int32_t ImpDsaTrigger::get_Delay(double& value) { return Digitizer::get_Delay(value); }
int32_t ImpDsaTrigger::put_Delay(double value) { return Digitizer::put_Delay(value); }
int32_t ImpDsaTrigger::get_Holdoff(double& value) { return Digitizer::get_Holdoff(value); }
int32_t ImpDsaTrigger::put_Holdoff(double value) { return Digitizer::put_Holdoff(value); }

int32_t ImpDsaTrigger::get_SourceOperator(HalqDsaTriggerSourceOperatorEnum& value)
{
    return ReadConverted<DigitizerTriggerSourceOperator>(
        value, [this](auto& number) { return Digitizer::get_SourceOperator(number); });
}

int32_t ImpDsaTrigger::put_SourceOperator(HalqDsaTriggerSourceOperatorEnum value)
{
    return Digitizer::put_SourceOperator(static_cast<DigitizerTriggerSourceOperator>(value));
}

int32_t ImpDsaTrigger::get_MaxQueueSize(int32_t& value) { return Digitizer::get_MaxQueueSize(value); }
int32_t ImpDsaTrigger::put_MaxQueueSize(int32_t value) { return Digitizer::put_MaxQueueSize(value); }
int32_t ImpDsaTrigger::get_QueueEnabled(bool& value) { return Digitizer::get_QueueEnabled(value); }
int32_t ImpDsaTrigger::put_QueueEnabled(bool value) { return Digitizer::put_QueueEnabled(value); }
