#pragma once

// The arm settings every module of the session shares ("arm/" on every card), the software arm,
// and the arm source collection.

#include <cstdint>
#include <memory>

#include "dsa/session/ImpDsaCapabilityStubs.h"
#include "dsa/session/PropertyDelegate.h"
#include "dsa/trigger/ImpDsaSourceCollection.h"

// "How the enabled arm sources combine." Carried to the modules as an integer.
enum HalqDsaArmSourceOperatorEnum : int32_t {
    HalqDsaArmSourceOperatorAND = 0,
    HalqDsaArmSourceOperatorOR = 1,
};

// The digitizer layer's source operator: the same numbers as a plain 32-bit value.
using DigitizerArmSourceOperator = int32_t;

// The generic digitizer layer's face; its sources pointer and delegates stay empty.
class LibDigitizerArm {
public:
    LibDigitizerArm() = default;
    virtual ~LibDigitizerArm() = default;
    LibDigitizerArm(const LibDigitizerArm&) = delete;
    LibDigitizerArm& operator=(const LibDigitizerArm&) = delete;

    virtual int32_t SendSoftwareArm() = 0;
    virtual int32_t get_ArmCount(int32_t& value) = 0;
    virtual int32_t put_ArmCount(int32_t value) = 0;
    virtual int32_t get_Delay(double& value) = 0;
    virtual int32_t put_Delay(double value) = 0;
    virtual int32_t get_SourceOperator(DigitizerArmSourceOperator& value) = 0;
    virtual int32_t put_SourceOperator(DigitizerArmSourceOperator value) = 0;

    LibDsaArmSources* Sources = nullptr;
    PropertyDelegate<LibDigitizerArm, int32_t> ArmCount;
    PropertyDelegate<LibDigitizerArm, double> Delay;
    PropertyDelegate<LibDigitizerArm, DigitizerArmSourceOperator> SourceOperator;
};

// The face the COM arm bodies reach: the software arm as a virtual call, the properties through
// the delegates, the sources through `Sources`.
class LibDsaArm {
public:
    LibDsaArm() = default;
    virtual ~LibDsaArm() = default;
    LibDsaArm(const LibDsaArm&) = delete;
    LibDsaArm& operator=(const LibDsaArm&) = delete;

    virtual int32_t SendSoftwareArm() = 0;
    virtual int32_t get_ArmCount(int32_t& value) = 0;
    virtual int32_t put_ArmCount(int32_t value) = 0;
    virtual int32_t get_Delay(double& value) = 0;
    virtual int32_t put_Delay(double value) = 0;
    virtual int32_t get_SourceOperator(HalqDsaArmSourceOperatorEnum& value) = 0;
    virtual int32_t put_SourceOperator(HalqDsaArmSourceOperatorEnum value) = 0;

    // Owned by the ImpDsaArm.
    LibDsaArmSources* Sources = nullptr;
    PropertyDelegate<LibDsaArm, int32_t> ArmCount;
    PropertyDelegate<LibDsaArm, double> Delay;
    PropertyDelegate<LibDsaArm, HalqDsaArmSourceOperatorEnum> SourceOperator;
};

// Every operation is one read or write of its key on `group` ("arm/" on every card, set by the
// root at initialization). Exists only as a part of ImpDsaArm, whose SendSoftwareArm serves both
// faces.
class ImpDigitizerArm : public LibDigitizerArm, public ImpDsaCapability {
public:
    int32_t get_ArmCount(int32_t& value) override;
    int32_t put_ArmCount(int32_t value) override;
    // The largest value of the cards; they need not agree.
    int32_t get_Delay(double& value) override;
    int32_t put_Delay(double value) override;
    int32_t get_SourceOperator(DigitizerArmSourceOperator& value) override;
    // AND is refused with more than one card.
    int32_t put_SourceOperator(DigitizerArmSourceOperator value) override;

protected:
    explicit ImpDigitizerArm(ImpHalqInherent* session) : ImpDsaCapability(session) {}
};

class ImpDsaArm : public LibDsaArm, public ImpDigitizerArm {
public:
    // `session` is the ImpDsa root; the collection starts empty.
    explicit ImpDsaArm(ImpHalqInherent* session);
    ~ImpDsaArm() override;

    // To the master card's arm address alone while the sync object names one that the group
    // carries; to every card otherwise.
    int32_t SendSoftwareArm() override;
    int32_t get_ArmCount(int32_t& value) override;
    int32_t put_ArmCount(int32_t value) override;
    int32_t get_Delay(double& value) override;
    int32_t put_Delay(double value) override;
    // The caller's variable changes only when the read returned 0.
    int32_t get_SourceOperator(HalqDsaArmSourceOperatorEnum& value) override;
    int32_t put_SourceOperator(HalqDsaArmSourceOperatorEnum value) override;
    using ImpDigitizerArm::get_SourceOperator;
    using ImpDigitizerArm::put_SourceOperator;

    std::unique_ptr<ImpDsaArmSources> sources;
};
