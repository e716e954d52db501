#pragma once

// The trigger settings every module of the session shares ("trigger/" on every card), the
// software trigger, and the trigger source collection.

#include <cstdint>

#include "dsa/trigger/TriggerArmFrame.h"

// "How the enabled trigger sources combine." Carried to the modules as an integer.
enum HalqDsaTriggerSourceOperatorEnum : int32_t {
    HalqDsaTriggerSourceOperatorAND = 0,
    HalqDsaTriggerSourceOperatorOR = 1,
};

// The digitizer layer's source operator: the same numbers as a plain 32-bit value.
using DigitizerTriggerSourceOperator = int32_t;

// The software trigger: ImpDsaTrigger's on both faces, sent to the master card's trigger address
// alone while the sync object names one that the group carries, to every card otherwise.
#define HALQ_TRIGGER_COMMAND_MEMBERS(METHOD, PROPERTY, C) METHOD(C, SendSoftwareTrigger, , OWN, ())

// The trigger's properties in slot order, each one key on the trigger group, whose not-supported
// report names the property. The Delay and Holdoff getters take the largest value of the cards
// (they need not agree); a SourceOperator of AND is refused with more than one card.
#define HALQ_TRIGGER_MEMBERS(METHOD, PROPERTY, C)                                                                  \
    PROPERTY(C, TriggerCount, int32_t, int32_t, RW, GROUP, ("trigger_count", model::Member))                       \
    PROPERTY(C, Delay, double, double, RW, BODY, ())                                                               \
    PROPERTY(C, Holdoff, double, double, RW, BODY, ())                                                             \
    PROPERTY(C, SourceOperator, HalqDsaTriggerSourceOperatorEnum, DigitizerTriggerSourceOperator, RW, BODY, ())    \
    PROPERTY(C, MaxQueueSize, int32_t, int32_t, RW, GROUP, ("max_queue_size", model::Member))                      \
    PROPERTY(C, QueueEnabled, bool, bool, RW, GROUP, ("queue_enabled", model::Member))

// LibDigitizerTrigger, LibDsaTrigger, ImpDigitizerTrigger and ImpDsaTrigger, in the frame of
// TriggerArmFrame.h. ImpDsaTrigger's SourceOperator getter changes the caller's variable only when
// the read returned 0.
HALQ_TRIGGER_ARM_CLASSES(Trigger, HALQ_TRIGGER_COMMAND_MEMBERS, HALQ_TRIGGER_MEMBERS)
