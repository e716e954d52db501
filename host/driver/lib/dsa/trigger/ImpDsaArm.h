#pragma once

// The arm settings every module of the session shares ("arm/" on every card), the software arm,
// and the arm source collection.

#include <cstdint>

#include "dsa/trigger/TriggerArmFrame.h"

// "How the enabled arm sources combine." Carried to the modules as an integer.
enum HalqDsaArmSourceOperatorEnum : int32_t {
    HalqDsaArmSourceOperatorAND = 0,
    HalqDsaArmSourceOperatorOR = 1,
};

// The digitizer layer's source operator: the same numbers as a plain 32-bit value.
using DigitizerArmSourceOperator = int32_t;

// The software arm: ImpDsaArm's on both faces, sent to the master card's arm address alone while
// the sync object names one that the group carries, to every card otherwise.
#define HALQ_ARM_COMMAND_MEMBERS(METHOD, PROPERTY, C) METHOD(C, SendSoftwareArm, , OWN, ())

// The arm's properties in slot order, each one key on the arm group, whose not-supported report
// names the property. The Delay getter takes the largest value of the cards (they need not
// agree); a SourceOperator of AND is refused with more than one card.
#define HALQ_ARM_MEMBERS(METHOD, PROPERTY, C)                                                                      \
    PROPERTY(C, ArmCount, int32_t, int32_t, RW, GROUP, ("arm_count", model::Member))                               \
    PROPERTY(C, Delay, double, double, RW, BODY, ())                                                               \
    PROPERTY(C, SourceOperator, HalqDsaArmSourceOperatorEnum, DigitizerArmSourceOperator, RW, BODY, ())

// LibDigitizerArm, LibDsaArm, ImpDigitizerArm and ImpDsaArm, in the frame of
// TriggerArmFrame.h. ImpDsaArm's SourceOperator getter changes the caller's variable only when
// the read returned 0.
HALQ_TRIGGER_ARM_CLASSES(Arm, HALQ_ARM_COMMAND_MEMBERS, HALQ_ARM_MEMBERS)
