#include "dsa/trigger/ImpDsaArm.h"

#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ModelOperation.h"
#include "dsa/trigger/ImpDsaArmSource.h"
#include "dsa/trigger/TriggerArmCommands.h"

namespace {

using Digitizer = ImpDigitizerArm;

constexpr GroupProperty<int32_t> armCount{"ImpDigitizerArm::get_ArmCount", "ImpDigitizerArm::put_ArmCount",
                                          "ArmCount", "arm_count"};
// The getter takes the largest value of the cards.
constexpr GroupProperty<double> delay{"ImpDigitizerArm::get_Delay", "ImpDigitizerArm::put_Delay", "delay", "delay"};
constexpr GroupProperty<int32_t> sourceOperator{"ImpDigitizerArm::get_SourceOperator",
                                                "ImpDigitizerArm::put_SourceOperator", "SourceOperator",
                                                "source_operator"};

} // namespace

int32_t Digitizer::get_ArmCount(int32_t& value) { return ReadGroupProperty(*root, group, armCount, value); }
int32_t Digitizer::put_ArmCount(int32_t value) { return WriteGroupProperty(*root, group, armCount, value); }

int32_t Digitizer::get_Delay(double& value) { return ReadLargestProperty(*root, group, delay, value); }
int32_t Digitizer::put_Delay(double value) { return WriteGroupProperty(*root, group, delay, value); }

int32_t Digitizer::get_SourceOperator(DigitizerArmSourceOperator& value)
{
    return ReadGroupProperty(*root, group, sourceOperator, value);
}

int32_t Digitizer::put_SourceOperator(DigitizerArmSourceOperator value)
{
    return RunModelOperation(*root, Ladder::P, sourceOperator.putTrace, sourceOperator.notSupportedName,
                             {{"val", value}},
                             [&] { WriteSourceOperator(*root, group, sourceOperator.putTrace, value); });
}

ImpDsaArm::ImpDsaArm(ImpHalqInherent* session)
    : ImpDigitizerArm(session), sources(std::make_unique<ImpDsaArmSources>(session))
{
    LibDsaArm::Sources = sources.get();
    using Lib = LibDsaArm;
    Lib::ArmCount = {this, &Lib::get_ArmCount, &Lib::put_ArmCount};
    Lib::Delay = {this, &Lib::get_Delay, &Lib::put_Delay};
    Lib::SourceOperator = {this, &Lib::get_SourceOperator, &Lib::put_SourceOperator};
}

ImpDsaArm::~ImpDsaArm() { LibDsaArm::Sources = nullptr; }

int32_t ImpDsaArm::SendSoftwareArm()
{
    return RunModelOperation(*root, Ladder::M, "ImpDsaArm::SendSoftwareArm", "SendSoftwareArm",
                             [&] { SendSoftwareCommand(*root, group, "send_soft_arm"); });
}

int32_t ImpDsaArm::get_ArmCount(int32_t& value) { return Digitizer::get_ArmCount(value); }
int32_t ImpDsaArm::put_ArmCount(int32_t value) { return Digitizer::put_ArmCount(value); }
int32_t ImpDsaArm::get_Delay(double& value) { return Digitizer::get_Delay(value); }
int32_t ImpDsaArm::put_Delay(double value) { return Digitizer::put_Delay(value); }

int32_t ImpDsaArm::get_SourceOperator(HalqDsaArmSourceOperatorEnum& value)
{
    return ReadConverted<DigitizerArmSourceOperator>(
        value, [this](auto& number) { return Digitizer::get_SourceOperator(number); });
}

int32_t ImpDsaArm::put_SourceOperator(HalqDsaArmSourceOperatorEnum value)
{
    return Digitizer::put_SourceOperator(static_cast<DigitizerArmSourceOperator>(value));
}
