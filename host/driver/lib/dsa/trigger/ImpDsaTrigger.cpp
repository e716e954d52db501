/*
 * Implements the trigger accessors that need a body of their own, plus the software trigger, on
 * the address group the trigger has on the session's cards. A GroupProperty row supplies the trace
 * names, the key and the name for a not-supported report; the accessor picks the helper that reads
 * or writes the group with it. The other accessors, the constructor and the forwarders come from
 * the definitions macro.
 */
#include "dsa/trigger/ImpDsaTrigger.h"

#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ModelOperation.h"
#include "dsa/trigger/ImpDsaTriggerSource.h"
#include "dsa/trigger/TriggerArmCommands.h"

namespace {

// The Delay and Holdoff getters take the largest value of the cards; SourceOperator's setter has
// a check of its own.
constexpr GroupProperty<double> delay{"ImpDigitizerTrigger::get_Delay", "ImpDigitizerTrigger::put_Delay", "delay",
                                      "delay"};
constexpr GroupProperty<double> holdoff{"ImpDigitizerTrigger::get_Holdoff", "ImpDigitizerTrigger::put_Holdoff",
                                        "holdoff", "holdoff"};
constexpr GroupProperty<int32_t> sourceOperator{"ImpDigitizerTrigger::get_SourceOperator",
                                                "ImpDigitizerTrigger::put_SourceOperator", "SourceOperator",
                                                "source_operator"};

} // namespace

// The destructor defined here clears the Sources pointer in its body. The owned collection is
// destroyed after that body, so the face never points at a destroyed collection.
HALQ_TRIGGER_ARM_DEFINITIONS(Trigger, HALQ_TRIGGER_MEMBERS)

int32_t ImpDigitizerTrigger::get_Delay(double& value) { return ReadLargestProperty(*root, group, delay, value); }
int32_t ImpDigitizerTrigger::put_Delay(double value) { return WriteGroupProperty(*root, group, delay, value); }
int32_t ImpDigitizerTrigger::get_Holdoff(double& value) { return ReadLargestProperty(*root, group, holdoff, value); }
int32_t ImpDigitizerTrigger::put_Holdoff(double value) { return WriteGroupProperty(*root, group, holdoff, value); }

int32_t ImpDigitizerTrigger::get_SourceOperator(DigitizerTriggerSourceOperator& value)
{
    return ReadGroupProperty(*root, group, sourceOperator, value);
}

int32_t ImpDigitizerTrigger::put_SourceOperator(DigitizerTriggerSourceOperator value)
{
    // WriteGroupProperty would skip the check on the number of cards. With two addresses in the
    // group 0 is refused and 1 is written; with one address both are written.
    return RunModelOperation(*root, Ladder::P, sourceOperator.putTrace, sourceOperator.notSupportedName,
                             {{"val", value}},
                             [&] { WriteSourceOperator(*root, group, sourceOperator.putTrace, value); });
}

int32_t ImpDsaTrigger::SendSoftwareTrigger()
{
    return RunModelOperation(*root, Ladder::M, "ImpDsaTrigger::SendSoftwareTrigger", "SendSoftwareTrigger",
                             [&] { SendSoftwareCommand(*root, group, "send_soft_trigger"); });
}
