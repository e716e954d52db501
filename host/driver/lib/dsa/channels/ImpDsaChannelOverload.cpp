#include "dsa/channels/ImpDsaChannelOverload.h"

#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"
#include "transport/ClientManager.h"
#include "transport/ZureObject.h"

namespace {

using Digitizer = ImpDigitizerOverload;

// The unsupported-path report names the key at the end of the path. Status is read-only: its put
// trace is never used.
constexpr GroupProperty<int32_t> status{"ImpDigitizerOverload::get_Status", "", "status", "overload/status"};
constexpr GroupProperty<int32_t> latchEnabled{"ImpDigitizerOverload::get_LatchEnabled",
                                              "ImpDigitizerOverload::put_LatchEnabled", "latch_enabled",
                                              "overload/latch_enabled"};
constexpr GroupProperty<int32_t> indicator{"ImpDigitizerOverload::get_Indicator",
                                           "ImpDigitizerOverload::put_Indicator", "indicator", "overload/indicator"};
constexpr GroupProperty<int32_t> eventEnabled{"ImpDigitizerOverload::get_EventEnabled",
                                              "ImpDigitizerOverload::put_EventEnabled", "event_enabled",
                                              "overload/event_enabled"};
constexpr GroupProperty<bool> userLimitEnabled{"ImpDigitizerOverload::get_UserLimitEnabled",
                                               "ImpDigitizerOverload::put_UserLimitEnabled", "user_limit_enabled",
                                               "overload/user_limit_enabled"};
constexpr GroupProperty<double> userUpperLimit{"ImpDigitizerOverload::get_UserUpperLimit",
                                               "ImpDigitizerOverload::put_UserUpperLimit", "user_upper_limit",
                                               "overload/user_upper_limit"};
constexpr GroupProperty<double> userLowerLimit{"ImpDigitizerOverload::get_UserLowerLimit",
                                               "ImpDigitizerOverload::put_UserLowerLimit", "user_lower_limit",
                                               "overload/user_lower_limit"};
constexpr GroupProperty<bool> otdEnabled{"ImpDigitizerOverload::get_OTDEnabled",
                                         "ImpDigitizerOverload::put_OTDEnabled", "otd_enabled",
                                         "overload/otd_enabled"};

} // namespace

int32_t Digitizer::Clear(int32_t mask)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerOverload::Clear", "Clear", {{"mask", mask}}, [&] {
        root->clientManager->putGroup(group, "overload/clear", zure::Object(static_cast<long long>(mask)));
    });
}

// The trace names differ from the record's keys, and the arguments give the lower limit before
// the upper one.
int32_t Digitizer::Configure(int32_t latchEnabledValue, int32_t indicatorValue, bool enabled, double lowerLimit,
                             double upperLimit)
{
    return RunModelOperation(*root, Ladder::M, "ImpDigitizerOverload::Configure", "Configure",
                             {{"latch_enabled", latchEnabledValue},
                              {"indicator", indicatorValue},
                              {"enabled", enabled},
                              {"lower_limit", lowerLimit},
                              {"upper_limit", upperLimit}},
                             [&] {
                                 zure::Object record;
                                 record["latch_enabled"] = zure::Object(static_cast<long long>(latchEnabledValue));
                                 record["indicator"] = zure::Object(static_cast<long long>(indicatorValue));
                                 record["user_limit_enabled"] = zure::Object(enabled);
                                 record["user_upper_limit"] = zure::Object(upperLimit);
                                 record["user_lower_limit"] = zure::Object(lowerLimit);
                                 root->clientManager->putGroup(group, "overload/configure", record);
                             });
}

int32_t Digitizer::get_Status(int32_t& value) { return ReadGroupProperty(*root, group, status, value); }
int32_t Digitizer::get_LatchEnabled(int32_t& value) { return ReadGroupProperty(*root, group, latchEnabled, value); }
int32_t Digitizer::put_LatchEnabled(int32_t value) { return WriteGroupProperty(*root, group, latchEnabled, value); }
int32_t Digitizer::get_Indicator(int32_t& value) { return ReadGroupProperty(*root, group, indicator, value); }
int32_t Digitizer::put_Indicator(int32_t value) { return WriteGroupProperty(*root, group, indicator, value); }
int32_t Digitizer::get_EventEnabled(int32_t& value) { return ReadGroupProperty(*root, group, eventEnabled, value); }
int32_t Digitizer::put_EventEnabled(int32_t value) { return WriteGroupProperty(*root, group, eventEnabled, value); }
int32_t Digitizer::get_UserLimitEnabled(bool& value)
{
    return ReadGroupProperty(*root, group, userLimitEnabled, value);
}
int32_t Digitizer::put_UserLimitEnabled(bool value)
{
    return WriteGroupProperty(*root, group, userLimitEnabled, value);
}
int32_t Digitizer::get_UserUpperLimit(double& value) { return ReadGroupProperty(*root, group, userUpperLimit, value); }
int32_t Digitizer::put_UserUpperLimit(double value) { return WriteGroupProperty(*root, group, userUpperLimit, value); }
int32_t Digitizer::get_UserLowerLimit(double& value) { return ReadGroupProperty(*root, group, userLowerLimit, value); }
int32_t Digitizer::put_UserLowerLimit(double value) { return WriteGroupProperty(*root, group, userLowerLimit, value); }
int32_t Digitizer::get_OTDEnabled(bool& value) { return ReadGroupProperty(*root, group, otdEnabled, value); }
int32_t Digitizer::put_OTDEnabled(bool value) { return WriteGroupProperty(*root, group, otdEnabled, value); }

ImpDsaOverload::ImpDsaOverload(int32_t groupIndex, ImpHalqInherent* session)
    : ImpDigitizerOverload(groupIndex, session)
{
    using Lib = LibDsaOverload;
    Lib::Status = {this, &Lib::get_Status, nullptr};
    Lib::LatchEnabled = {this, &Lib::get_LatchEnabled, &Lib::put_LatchEnabled};
    Lib::Indicator = {this, &Lib::get_Indicator, &Lib::put_Indicator};
    Lib::EventEnabled = {this, &Lib::get_EventEnabled, &Lib::put_EventEnabled};
    Lib::UserLimitEnabled = {this, &Lib::get_UserLimitEnabled, &Lib::put_UserLimitEnabled};
    Lib::UserUpperLimit = {this, &Lib::get_UserUpperLimit, &Lib::put_UserUpperLimit};
    Lib::UserLowerLimit = {this, &Lib::get_UserLowerLimit, &Lib::put_UserLowerLimit};
    Lib::OTDEnabled = {this, &Lib::get_OTDEnabled, &Lib::put_OTDEnabled};
}

int32_t ImpDsaOverload::Clear(int32_t mask) { return Digitizer::Clear(mask); }
int32_t ImpDsaOverload::Configure(int32_t latchEnabledValue, int32_t indicatorValue, bool enabled, double lowerLimit,
                                  double upperLimit)
{
    return Digitizer::Configure(latchEnabledValue, indicatorValue, enabled, lowerLimit, upperLimit);
}
int32_t ImpDsaOverload::get_Status(int32_t& value) { return Digitizer::get_Status(value); }
int32_t ImpDsaOverload::get_LatchEnabled(int32_t& value) { return Digitizer::get_LatchEnabled(value); }
int32_t ImpDsaOverload::put_LatchEnabled(int32_t value) { return Digitizer::put_LatchEnabled(value); }
int32_t ImpDsaOverload::get_Indicator(int32_t& value) { return Digitizer::get_Indicator(value); }
int32_t ImpDsaOverload::put_Indicator(int32_t value) { return Digitizer::put_Indicator(value); }
int32_t ImpDsaOverload::get_EventEnabled(int32_t& value) { return Digitizer::get_EventEnabled(value); }
int32_t ImpDsaOverload::put_EventEnabled(int32_t value) { return Digitizer::put_EventEnabled(value); }
int32_t ImpDsaOverload::get_UserLimitEnabled(bool& value) { return Digitizer::get_UserLimitEnabled(value); }
int32_t ImpDsaOverload::put_UserLimitEnabled(bool value) { return Digitizer::put_UserLimitEnabled(value); }
int32_t ImpDsaOverload::get_UserUpperLimit(double& value) { return Digitizer::get_UserUpperLimit(value); }
int32_t ImpDsaOverload::put_UserUpperLimit(double value) { return Digitizer::put_UserUpperLimit(value); }
int32_t ImpDsaOverload::get_UserLowerLimit(double& value) { return Digitizer::get_UserLowerLimit(value); }
int32_t ImpDsaOverload::put_UserLowerLimit(double value) { return Digitizer::put_UserLowerLimit(value); }
int32_t ImpDsaOverload::get_OTDEnabled(bool& value) { return Digitizer::get_OTDEnabled(value); }
int32_t ImpDsaOverload::put_OTDEnabled(bool value) { return Digitizer::put_OTDEnabled(value); }
