#pragma once

#include <cstdint>

#include "dsa/session/PropertyDelegate.h"

class ImpHalqInherent;

// The overload detection of an analog channel in the generic digitizer layer. Its delegates stay
// empty: callers use those of LibDsaOverload.
class LibDigitizerOverload {
public:
    LibDigitizerOverload() = default;
    virtual ~LibDigitizerOverload() = default;
    LibDigitizerOverload(const LibDigitizerOverload&) = delete;
    LibDigitizerOverload& operator=(const LibDigitizerOverload&) = delete;

    virtual int32_t Clear(int32_t mask) = 0;
    virtual int32_t Configure(int32_t latchEnabled, int32_t indicator, bool enabled, double lowerLimit,
                              double upperLimit) = 0;
    virtual int32_t get_Status(int32_t& value) = 0;
    virtual int32_t get_LatchEnabled(int32_t& value) = 0;
    virtual int32_t put_LatchEnabled(int32_t value) = 0;
    virtual int32_t get_Indicator(int32_t& value) = 0;
    virtual int32_t put_Indicator(int32_t value) = 0;
    virtual int32_t get_EventEnabled(int32_t& value) = 0;
    virtual int32_t put_EventEnabled(int32_t value) = 0;
    virtual int32_t get_UserLimitEnabled(bool& value) = 0;
    virtual int32_t put_UserLimitEnabled(bool value) = 0;
    virtual int32_t get_UserUpperLimit(double& value) = 0;
    virtual int32_t put_UserUpperLimit(double value) = 0;
    virtual int32_t get_UserLowerLimit(double& value) = 0;
    virtual int32_t put_UserLowerLimit(double value) = 0;
    virtual int32_t get_OTDEnabled(bool& value) = 0;
    virtual int32_t put_OTDEnabled(bool value) = 0;

    PropertyDelegate<LibDigitizerOverload, int32_t> Status;
    PropertyDelegate<LibDigitizerOverload, int32_t> LatchEnabled;
    PropertyDelegate<LibDigitizerOverload, int32_t> Indicator;
    PropertyDelegate<LibDigitizerOverload, int32_t> EventEnabled;
    PropertyDelegate<LibDigitizerOverload, bool> UserLimitEnabled;
    PropertyDelegate<LibDigitizerOverload, double> UserUpperLimit;
    PropertyDelegate<LibDigitizerOverload, double> UserLowerLimit;
    PropertyDelegate<LibDigitizerOverload, bool> OTDEnabled;
};

// The overload detection as the COM channel object reaches it: Clear and Configure as virtual
// calls, the properties through the delegates (Status has no setter). The masks' bits belong to
// the modules; the driver passes them through.
class LibDsaOverload {
public:
    LibDsaOverload() = default;
    virtual ~LibDsaOverload() = default;
    LibDsaOverload(const LibDsaOverload&) = delete;
    LibDsaOverload& operator=(const LibDsaOverload&) = delete;

    virtual int32_t Clear(int32_t mask) = 0;
    virtual int32_t Configure(int32_t latchEnabled, int32_t indicator, bool enabled, double lowerLimit,
                              double upperLimit) = 0;
    virtual int32_t get_Status(int32_t& value) = 0;
    virtual int32_t get_LatchEnabled(int32_t& value) = 0;
    virtual int32_t put_LatchEnabled(int32_t value) = 0;
    virtual int32_t get_Indicator(int32_t& value) = 0;
    virtual int32_t put_Indicator(int32_t value) = 0;
    virtual int32_t get_EventEnabled(int32_t& value) = 0;
    virtual int32_t put_EventEnabled(int32_t value) = 0;
    virtual int32_t get_UserLimitEnabled(bool& value) = 0;
    virtual int32_t put_UserLimitEnabled(bool value) = 0;
    virtual int32_t get_UserUpperLimit(double& value) = 0;
    virtual int32_t put_UserUpperLimit(double value) = 0;
    virtual int32_t get_UserLowerLimit(double& value) = 0;
    virtual int32_t put_UserLowerLimit(double value) = 0;
    virtual int32_t get_OTDEnabled(bool& value) = 0;
    virtual int32_t put_OTDEnabled(bool value) = 0;

    PropertyDelegate<LibDsaOverload, int32_t> Status;
    PropertyDelegate<LibDsaOverload, int32_t> LatchEnabled;
    PropertyDelegate<LibDsaOverload, int32_t> Indicator;
    PropertyDelegate<LibDsaOverload, int32_t> EventEnabled;
    PropertyDelegate<LibDsaOverload, bool> UserLimitEnabled;
    PropertyDelegate<LibDsaOverload, double> UserUpperLimit;
    PropertyDelegate<LibDsaOverload, double> UserLowerLimit;
    PropertyDelegate<LibDsaOverload, bool> OTDEnabled;
};

// The operations, each one request under "overload/" of the channel's address group. Exists only
// as a part of ImpDsaOverload.
class ImpDigitizerOverload : public LibDigitizerOverload {
public:
    // The mask as one integer to "overload/clear".
    int32_t Clear(int32_t mask) override;
    // One record {"latch_enabled", "indicator", "user_limit_enabled", "user_upper_limit",
    // "user_lower_limit"} to "overload/configure".
    int32_t Configure(int32_t latchEnabled, int32_t indicator, bool enabled, double lowerLimit,
                      double upperLimit) override;
    int32_t get_Status(int32_t& value) override;
    int32_t get_LatchEnabled(int32_t& value) override;
    int32_t put_LatchEnabled(int32_t value) override;
    int32_t get_Indicator(int32_t& value) override;
    int32_t put_Indicator(int32_t value) override;
    int32_t get_EventEnabled(int32_t& value) override;
    int32_t put_EventEnabled(int32_t value) override;
    int32_t get_UserLimitEnabled(bool& value) override;
    int32_t put_UserLimitEnabled(bool value) override;
    int32_t get_UserUpperLimit(double& value) override;
    int32_t put_UserUpperLimit(double value) override;
    int32_t get_UserLowerLimit(double& value) override;
    int32_t put_UserLowerLimit(double value) override;
    int32_t get_OTDEnabled(bool& value) override;
    int32_t put_OTDEnabled(bool value) override;

    const int32_t group;
    ImpHalqInherent* const root;

protected:
    ImpDigitizerOverload(int32_t groupIndex, ImpHalqInherent* session) : group(groupIndex), root(session) {}
};

// The channel's overload detection. The channel object makes it with its own address group and the
// root and deletes it through LibDsaOverload; it owns nothing.
class ImpDsaOverload : public LibDsaOverload, public ImpDigitizerOverload {
public:
    ImpDsaOverload(int32_t group, ImpHalqInherent* root);

    // Each forwards to the ImpDigitizerOverload operation and answers for both interfaces.
    int32_t Clear(int32_t mask) override;
    int32_t Configure(int32_t latchEnabled, int32_t indicator, bool enabled, double lowerLimit,
                      double upperLimit) override;
    int32_t get_Status(int32_t& value) override;
    int32_t get_LatchEnabled(int32_t& value) override;
    int32_t put_LatchEnabled(int32_t value) override;
    int32_t get_Indicator(int32_t& value) override;
    int32_t put_Indicator(int32_t value) override;
    int32_t get_EventEnabled(int32_t& value) override;
    int32_t put_EventEnabled(int32_t value) override;
    int32_t get_UserLimitEnabled(bool& value) override;
    int32_t put_UserLimitEnabled(bool value) override;
    int32_t get_UserUpperLimit(double& value) override;
    int32_t put_UserUpperLimit(double value) override;
    int32_t get_UserLowerLimit(double& value) override;
    int32_t put_UserLowerLimit(double value) override;
    int32_t get_OTDEnabled(bool& value) override;
    int32_t put_OTDEnabled(bool value) override;
};
