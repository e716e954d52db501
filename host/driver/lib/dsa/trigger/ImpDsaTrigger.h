#pragma once

// The trigger settings every module of the session shares ("trigger/" on every card), the
// software trigger, and the trigger source collection.

#include <cstdint>
#include <memory>

#include "dsa/session/ImpDsaCapabilityStubs.h"
#include "dsa/session/PropertyDelegate.h"
#include "dsa/trigger/ImpDsaSourceCollection.h"

// "How the enabled trigger sources combine." Carried to the modules as an integer.
enum HalqDsaTriggerSourceOperatorEnum : int32_t {
    HalqDsaTriggerSourceOperatorAND = 0,
    HalqDsaTriggerSourceOperatorOR = 1,
};

// The digitizer layer's source operator: the same numbers as a plain 32-bit value.
using DigitizerTriggerSourceOperator = int32_t;

// The generic digitizer layer's face; its sources pointer and delegates stay empty.
class LibDigitizerTrigger {
public:
    LibDigitizerTrigger() = default;
    virtual ~LibDigitizerTrigger() = default;
    LibDigitizerTrigger(const LibDigitizerTrigger&) = delete;
    LibDigitizerTrigger& operator=(const LibDigitizerTrigger&) = delete;

    virtual int32_t SendSoftwareTrigger() = 0;
    virtual int32_t get_TriggerCount(int32_t& value) = 0;
    virtual int32_t put_TriggerCount(int32_t value) = 0;
    virtual int32_t get_Delay(double& value) = 0;
    virtual int32_t put_Delay(double value) = 0;
    virtual int32_t get_Holdoff(double& value) = 0;
    virtual int32_t put_Holdoff(double value) = 0;
    virtual int32_t get_SourceOperator(DigitizerTriggerSourceOperator& value) = 0;
    virtual int32_t put_SourceOperator(DigitizerTriggerSourceOperator value) = 0;
    virtual int32_t get_MaxQueueSize(int32_t& value) = 0;
    virtual int32_t put_MaxQueueSize(int32_t value) = 0;
    virtual int32_t get_QueueEnabled(bool& value) = 0;
    virtual int32_t put_QueueEnabled(bool value) = 0;

    LibDsaTriggerSources* Sources = nullptr;
    PropertyDelegate<LibDigitizerTrigger, int32_t> TriggerCount;
    PropertyDelegate<LibDigitizerTrigger, double> Delay;
    PropertyDelegate<LibDigitizerTrigger, double> Holdoff;
    PropertyDelegate<LibDigitizerTrigger, DigitizerTriggerSourceOperator> SourceOperator;
    PropertyDelegate<LibDigitizerTrigger, int32_t> MaxQueueSize;
    PropertyDelegate<LibDigitizerTrigger, bool> QueueEnabled;
};

// The face the COM trigger bodies reach: the software trigger as a virtual call, the properties
// through the delegates, the sources through `Sources`.
class LibDsaTrigger {
public:
    LibDsaTrigger() = default;
    virtual ~LibDsaTrigger() = default;
    LibDsaTrigger(const LibDsaTrigger&) = delete;
    LibDsaTrigger& operator=(const LibDsaTrigger&) = delete;

    virtual int32_t SendSoftwareTrigger() = 0;
    virtual int32_t get_TriggerCount(int32_t& value) = 0;
    virtual int32_t put_TriggerCount(int32_t value) = 0;
    virtual int32_t get_Delay(double& value) = 0;
    virtual int32_t put_Delay(double value) = 0;
    virtual int32_t get_Holdoff(double& value) = 0;
    virtual int32_t put_Holdoff(double value) = 0;
    virtual int32_t get_SourceOperator(HalqDsaTriggerSourceOperatorEnum& value) = 0;
    virtual int32_t put_SourceOperator(HalqDsaTriggerSourceOperatorEnum value) = 0;
    virtual int32_t get_MaxQueueSize(int32_t& value) = 0;
    virtual int32_t put_MaxQueueSize(int32_t value) = 0;
    virtual int32_t get_QueueEnabled(bool& value) = 0;
    virtual int32_t put_QueueEnabled(bool value) = 0;

    // Owned by the ImpDsaTrigger.
    LibDsaTriggerSources* Sources = nullptr;
    PropertyDelegate<LibDsaTrigger, int32_t> TriggerCount;
    PropertyDelegate<LibDsaTrigger, double> Delay;
    PropertyDelegate<LibDsaTrigger, double> Holdoff;
    PropertyDelegate<LibDsaTrigger, HalqDsaTriggerSourceOperatorEnum> SourceOperator;
    PropertyDelegate<LibDsaTrigger, int32_t> MaxQueueSize;
    PropertyDelegate<LibDsaTrigger, bool> QueueEnabled;
};

// Every operation is one read or write of its key on `group` ("trigger/" on every card, set by
// the root at initialization). Exists only as a part of ImpDsaTrigger.
class ImpDigitizerTrigger : public LibDigitizerTrigger, public ImpDsaCapability {
public:
    // SendSoftwareTrigger is ImpDsaTrigger's on both faces.
    int32_t get_TriggerCount(int32_t& value) override;
    int32_t put_TriggerCount(int32_t value) override;
    // The largest value of the cards; they need not agree.
    int32_t get_Delay(double& value) override;
    int32_t put_Delay(double value) override;
    // The largest value of the cards; they need not agree.
    int32_t get_Holdoff(double& value) override;
    int32_t put_Holdoff(double value) override;
    int32_t get_SourceOperator(DigitizerTriggerSourceOperator& value) override;
    // AND is refused with more than one card.
    int32_t put_SourceOperator(DigitizerTriggerSourceOperator value) override;
    int32_t get_MaxQueueSize(int32_t& value) override;
    int32_t put_MaxQueueSize(int32_t value) override;
    int32_t get_QueueEnabled(bool& value) override;
    int32_t put_QueueEnabled(bool value) override;

protected:
    explicit ImpDigitizerTrigger(ImpHalqInherent* session) : ImpDsaCapability(session) {}
};

class ImpDsaTrigger : public LibDsaTrigger, public ImpDigitizerTrigger {
public:
    // `session` is the ImpDsa root; the collection starts empty.
    explicit ImpDsaTrigger(ImpHalqInherent* session);
    ~ImpDsaTrigger() override;

    // To the master card's trigger address alone while the sync object names one that the group
    // carries; to every card otherwise.
    int32_t SendSoftwareTrigger() override;
    int32_t get_TriggerCount(int32_t& value) override;
    int32_t put_TriggerCount(int32_t value) override;
    int32_t get_Delay(double& value) override;
    int32_t put_Delay(double value) override;
    int32_t get_Holdoff(double& value) override;
    int32_t put_Holdoff(double value) override;
    // The caller's variable changes only when the read returned 0.
    int32_t get_SourceOperator(HalqDsaTriggerSourceOperatorEnum& value) override;
    int32_t put_SourceOperator(HalqDsaTriggerSourceOperatorEnum value) override;
    int32_t get_MaxQueueSize(int32_t& value) override;
    int32_t put_MaxQueueSize(int32_t value) override;
    int32_t get_QueueEnabled(bool& value) override;
    int32_t put_QueueEnabled(bool value) override;
    using ImpDigitizerTrigger::get_SourceOperator;
    using ImpDigitizerTrigger::put_SourceOperator;

    std::unique_ptr<ImpDsaTriggerSources> sources;
};
