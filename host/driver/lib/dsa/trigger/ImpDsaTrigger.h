#pragma once

// The trigger settings every module of the session shares ("trigger/" on every card), the
// software trigger, and the trigger source collection.

#include <cstdint>
#include <memory>

#include "dsa/session/ImpDsaCapabilityStubs.h"
#include "dsa/session/ModelTables.h"
#include "dsa/trigger/ImpDsaSourceCollection.h"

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

// The generic digitizer layer's face; its sources pointer and delegates stay empty.
class LibDigitizerTrigger {
public:
    LibDigitizerTrigger() = default;
    virtual ~LibDigitizerTrigger() = default;
    LibDigitizerTrigger(const LibDigitizerTrigger&) = delete;
    LibDigitizerTrigger& operator=(const LibDigitizerTrigger&) = delete;

    HALQ_MODEL_PURE(HALQ_TRIGGER_COMMAND_MEMBERS, DIGITIZER)
    HALQ_MODEL_PURE(HALQ_TRIGGER_MEMBERS, DIGITIZER)

    LibDsaTriggerSources* Sources = nullptr;
    HALQ_MODEL_DELEGATES(HALQ_TRIGGER_MEMBERS, DIGITIZER, LibDigitizerTrigger)
};

// The face the COM trigger bodies reach: the software trigger as a virtual call, the properties
// through the delegates, the sources through `Sources`.
class LibDsaTrigger {
public:
    LibDsaTrigger() = default;
    virtual ~LibDsaTrigger() = default;
    LibDsaTrigger(const LibDsaTrigger&) = delete;
    LibDsaTrigger& operator=(const LibDsaTrigger&) = delete;

    HALQ_MODEL_PURE(HALQ_TRIGGER_COMMAND_MEMBERS, DSA)
    HALQ_MODEL_PURE(HALQ_TRIGGER_MEMBERS, DSA)

    // Owned by the ImpDsaTrigger.
    LibDsaTriggerSources* Sources = nullptr;
    HALQ_MODEL_DELEGATES(HALQ_TRIGGER_MEMBERS, DSA, LibDsaTrigger)
};

// Every operation is one read or write of its key on `group` ("trigger/" on every card, set by
// the root at initialization). Exists only as a part of ImpDsaTrigger, whose SendSoftwareTrigger
// serves both faces.
class ImpDigitizerTrigger : public LibDigitizerTrigger, public ImpDsaCapability {
public:
    HALQ_MODEL_OVERRIDES(HALQ_TRIGGER_MEMBERS, DIGITIZER)

protected:
    explicit ImpDigitizerTrigger(ImpHalqInherent* session) : ImpDsaCapability(session) {}
};

// Each property forwards to the ImpDigitizerTrigger one; the SourceOperator getter changes the
// caller's variable only when the read returned 0.
class ImpDsaTrigger : public LibDsaTrigger, public ImpDigitizerTrigger {
public:
    // `session` is the ImpDsa root; the collection starts empty.
    explicit ImpDsaTrigger(ImpHalqInherent* session);
    ~ImpDsaTrigger() override;

    HALQ_MODEL_OVERRIDES(HALQ_TRIGGER_COMMAND_MEMBERS, DSA)
    HALQ_MODEL_FACADE(HALQ_TRIGGER_MEMBERS, ImpDigitizerTrigger)

    std::unique_ptr<ImpDsaTriggerSources> sources;
};
