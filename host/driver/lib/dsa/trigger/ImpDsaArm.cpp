/*
 * Implements the arm settings that the session's cards share, each operation working on the arm
 * group in `group`. Delay and SourceOperator each have a constant row that holds their trace names
 * and key, which the group helpers use to run the read or write.
 */
#include "dsa/trigger/ImpDsaArm.h"

#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ModelOperation.h"
#include "dsa/trigger/ImpDsaArmSource.h"
#include "dsa/trigger/TriggerArmCommands.h"

namespace {

// The Delay getter takes the largest value of the cards; SourceOperator's setter has a check of
// its own.
constexpr GroupProperty<double> delay{"ImpDigitizerArm::get_Delay", "ImpDigitizerArm::put_Delay", "delay", "delay"};
constexpr GroupProperty<int32_t> sourceOperator{"ImpDigitizerArm::get_SourceOperator",
                                                "ImpDigitizerArm::put_SourceOperator", "SourceOperator",
                                                "source_operator"};

} // namespace

HALQ_TRIGGER_ARM_DEFINITIONS(Arm, HALQ_ARM_MEMBERS)

int32_t ImpDigitizerArm::get_Delay(double& value) { return ReadLargestProperty(*root, group, delay, value); }
int32_t ImpDigitizerArm::put_Delay(double value) { return WriteGroupProperty(*root, group, delay, value); }

int32_t ImpDigitizerArm::get_SourceOperator(DigitizerArmSourceOperator& value)
{
    return ReadGroupProperty(*root, group, sourceOperator, value);
}

// Opens its own frame instead of using WriteGroupProperty as Delay does, because AND (0) is
// refused with more than one card and WriteSourceOperator has to check that first.
int32_t ImpDigitizerArm::put_SourceOperator(DigitizerArmSourceOperator value)
{
    return RunModelOperation(*root, Ladder::P, sourceOperator.putTrace, sourceOperator.notSupportedName,
                             {{"val", value}},
                             [&] { WriteSourceOperator(*root, group, sourceOperator.putTrace, value); });
}

int32_t ImpDsaArm::SendSoftwareArm()
{
    return RunModelOperation(*root, Ladder::M, "ImpDsaArm::SendSoftwareArm", "SendSoftwareArm",
                             [&] { SendSoftwareCommand(*root, group, "send_soft_arm"); });
}
