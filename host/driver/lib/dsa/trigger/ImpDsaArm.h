#pragma once

// The arm settings every module of the session shares ("arm/" on every card), the software arm,
// and the arm source collection.

#include <cstdint>
#include <memory>

#include "dsa/session/ImpDsaCapabilityStubs.h"
#include "dsa/session/ModelTables.h"
#include "dsa/trigger/ImpDsaSourceCollection.h"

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

// The generic digitizer layer's face; its sources pointer and delegates stay empty.
class LibDigitizerArm {
public:
    LibDigitizerArm() = default;
    virtual ~LibDigitizerArm() = default;
    LibDigitizerArm(const LibDigitizerArm&) = delete;
    LibDigitizerArm& operator=(const LibDigitizerArm&) = delete;

    HALQ_MODEL_PURE(HALQ_ARM_COMMAND_MEMBERS, DIGITIZER)
    HALQ_MODEL_PURE(HALQ_ARM_MEMBERS, DIGITIZER)

    LibDsaArmSources* Sources = nullptr;
    HALQ_MODEL_DELEGATES(HALQ_ARM_MEMBERS, DIGITIZER, LibDigitizerArm)
};

// The face the COM arm bodies reach: the software arm as a virtual call, the properties through
// the delegates, the sources through `Sources`.
class LibDsaArm {
public:
    LibDsaArm() = default;
    virtual ~LibDsaArm() = default;
    LibDsaArm(const LibDsaArm&) = delete;
    LibDsaArm& operator=(const LibDsaArm&) = delete;

    HALQ_MODEL_PURE(HALQ_ARM_COMMAND_MEMBERS, DSA)
    HALQ_MODEL_PURE(HALQ_ARM_MEMBERS, DSA)

    // Owned by the ImpDsaArm.
    LibDsaArmSources* Sources = nullptr;
    HALQ_MODEL_DELEGATES(HALQ_ARM_MEMBERS, DSA, LibDsaArm)
};

// Every operation is one read or write of its key on `group` ("arm/" on every card, set by the
// root at initialization). Exists only as a part of ImpDsaArm, whose SendSoftwareArm serves both
// faces.
class ImpDigitizerArm : public LibDigitizerArm, public ImpDsaCapability {
public:
    HALQ_MODEL_OVERRIDES(HALQ_ARM_MEMBERS, DIGITIZER)

protected:
    explicit ImpDigitizerArm(ImpHalqInherent* session) : ImpDsaCapability(session) {}
};

// Each property forwards to the ImpDigitizerArm one; the SourceOperator getter changes the
// caller's variable only when the read returned 0.
class ImpDsaArm : public LibDsaArm, public ImpDigitizerArm {
public:
    // `session` is the ImpDsa root; the collection starts empty.
    explicit ImpDsaArm(ImpHalqInherent* session);
    ~ImpDsaArm() override;

    HALQ_MODEL_OVERRIDES(HALQ_ARM_COMMAND_MEMBERS, DSA)
    HALQ_MODEL_FACADE(HALQ_ARM_MEMBERS, ImpDigitizerArm)

    std::unique_ptr<ImpDsaArmSources> sources;
};
