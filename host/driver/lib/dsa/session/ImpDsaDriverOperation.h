#pragma once

#include <cstdint>
#include <string>

#include "dsa/session/PropertyDelegate.h"

class ImpHalqInherent;

// The session settings the option string chose at Initialize, as the COM driver's
// IIviDriverOperation members see them. The slot order is the COM layer's and must not change.
class halqInherentCapabilityDriverOperation {
public:
    virtual ~halqInherentCapabilityDriverOperation() = default;

    virtual int32_t ClearInterchangeWarnings() = 0;
    virtual int32_t GetNextCoercionRecord(std::string& record) = 0;
    virtual int32_t GetNextInterchangeWarning(std::string& warning) = 0;
    virtual int32_t InvalidateAllAttributes() = 0;
    virtual int32_t ResetInterchangeCheck() = 0;
    virtual int32_t get_DriverSetup(std::string& value) = 0;
    virtual int32_t get_IoResourceDescriptor(std::string& value) = 0;
    virtual int32_t get_LogicalName(std::string& value) = 0;
    virtual int32_t get_InterchangeCheck(bool& value) = 0;
    virtual int32_t put_InterchangeCheck(bool val) = 0;
    virtual int32_t get_Cache(bool& value) = 0;
    virtual int32_t put_Cache(bool val) = 0;
    virtual int32_t get_QueryInstrumentStatus(bool& value) = 0;
    virtual int32_t put_QueryInstrumentStatus(bool val) = 0;
    virtual int32_t get_RangeCheck(bool& value) = 0;
    virtual int32_t put_RangeCheck(bool val) = 0;
    virtual int32_t get_RecordCoercions(bool& value) = 0;
    virtual int32_t put_RecordCoercions(bool val) = 0;
    virtual int32_t get_Simulate(bool& value) = 0;
    virtual int32_t put_Simulate(bool val) = 0;
};

// Every value lives in the session's option block (and, for Cache, in the HTTP client's response
// cache); nothing is sent to the modules. The driver records no interchange warnings and no
// coercion records, so their queries answer "" and InterchangeCheck and RecordCoercions can only
// be switched off.
class ImpHalqInherentCapabilityDriverOperation : public halqInherentCapabilityDriverOperation {
public:
    using TextProperty = PropertyDelegate<halqInherentCapabilityDriverOperation, std::string>;
    using FlagProperty = PropertyDelegate<halqInherentCapabilityDriverOperation, bool>;

    // `session` is not owned and must outlive this object.
    explicit ImpHalqInherentCapabilityDriverOperation(ImpHalqInherent* session);
    // The delegates point at this object.
    ImpHalqInherentCapabilityDriverOperation(const ImpHalqInherentCapabilityDriverOperation&) = delete;
    ImpHalqInherentCapabilityDriverOperation& operator=(const ImpHalqInherentCapabilityDriverOperation&) = delete;

    int32_t ClearInterchangeWarnings() override;
    int32_t GetNextCoercionRecord(std::string& record) override;
    int32_t GetNextInterchangeWarning(std::string& warning) override;
    int32_t InvalidateAllAttributes() override;
    int32_t ResetInterchangeCheck() override;
    int32_t get_DriverSetup(std::string& value) override;
    int32_t get_IoResourceDescriptor(std::string& value) override;
    int32_t get_LogicalName(std::string& value) override;
    int32_t get_InterchangeCheck(bool& value) override;
    int32_t put_InterchangeCheck(bool val) override;
    int32_t get_Cache(bool& value) override;
    int32_t put_Cache(bool val) override;
    int32_t get_QueryInstrumentStatus(bool& value) override;
    int32_t put_QueryInstrumentStatus(bool val) override;
    int32_t get_RangeCheck(bool& value) override;
    int32_t put_RangeCheck(bool val) override;
    int32_t get_RecordCoercions(bool& value) override;
    int32_t put_RecordCoercions(bool val) override;
    int32_t get_Simulate(bool& value) override;
    int32_t put_Simulate(bool val) override;

    TextProperty DriverSetup;
    TextProperty IoResourceDescriptor;
    TextProperty LogicalName;
    FlagProperty InterchangeCheck;
    FlagProperty Cache;
    FlagProperty QueryInstrumentStatus;
    FlagProperty RangeCheck;
    FlagProperty RecordCoercions;
    FlagProperty Simulate;

    ImpHalqInherent* root;
};
