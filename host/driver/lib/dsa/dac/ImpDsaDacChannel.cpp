#include "dsa/dac/ImpDsaDacChannel.h"

#include <utility>

#include "dsa/dac/DacEnumProperty.h"
#include "dsa/dac/ImpDsaDacArbitrary.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"
#include "transport/ZureObject.h"

namespace {

using Channel = ImpDsaDacChannel;

// The not-supported report names the key, except SummerEnabled, which names the property.
// Read-only rows have no put trace.
constexpr GroupProperty<bool> enabled{"ImpDsaDacChannel::get_Enabled", "ImpDsaDacChannel::put_Enabled", "enabled",
                                      "enabled"};
constexpr GroupProperty<double> range{"ImpDsaDacChannel::get_Range", "ImpDsaDacChannel::put_Range", "range", "range"};
constexpr GroupProperty<double> rampRate{"ImpDsaDacChannel::get_RampRate", "ImpDsaDacChannel::put_RampRate",
                                         "ramp_rate", "ramp_rate"};
constexpr GroupProperty<double> impedance{"ImpDsaDacChannel::get_Impedance", "", "impedance", "impedance"};
constexpr GroupProperty<int32_t> operationMode{
    "ImpDsaDacChannel::get_OperationMode", "ImpDsaDacChannel::put_OperationMode", "operation_mode", "operation_mode"};
constexpr GroupProperty<int32_t> outputMode{"ImpDsaDacChannel::get_OutputMode", "ImpDsaDacChannel::put_OutputMode",
                                            "output_mode", "output_mode"};
constexpr GroupProperty<bool> summerEnabled{"ImpDsaDacChannel::get_SummerEnabled",
                                            "ImpDsaDacChannel::put_SummerEnabled", "SummerEnabled", "summing_enabled"};
constexpr GroupProperty<double> burstDutyCycle{"ImpDsaDacChannel::get_BurstDutyCycle",
                                               "ImpDsaDacChannel::put_BurstDutyCycle", "burst_duty_cycle",
                                               "burst_duty_cycle"};
constexpr GroupProperty<int32_t> state{"ImpDsaDacChannel::get_State", "", "state", "state"};
constexpr GroupProperty<int32_t> status{"ImpDsaDacChannel::get_Status", "", "status", "status"};
constexpr GroupProperty<int32_t> shutdownRampRate{"ImpDsaDacChannel::get_ShutdownRampRate",
                                                  "ImpDsaDacChannel::put_ShutdownRampRate", "shutdown_ramp_rate",
                                                  "shutdown_ramp_rate"};

// The session's arbitrary memory, which holds the write size all DAC channels share; none when
// the channel is made outside a model root.
ImpDsaDacArbitrary* ArbitraryMemoryOf(ImpHalqInherent* root)
{
    auto* dsa = dynamic_cast<ImpDsa*>(root);
    return dsa && dsa->dac ? dsa->dac->arbitrary.get() : nullptr;
}

} // namespace

Channel::ImpDsaDacChannel(ImpHalqInherent* session, const std::string& channelName, const std::string& path)
    : name(channelName), root(session)
{
    groupIndex = root->clientManager->addAddressGroup(TextList{path});
    try {
        Sampling = new ImpDsaDacChannelSampling(root, groupIndex);
        StandardWaveform = new ImpDsaDacChannelStandardWaveform(groupIndex, root);
        Arbitrary = new ImpDsaDacChannelArbitrary(root, groupIndex, ArbitraryMemoryOf(root));
    } catch (...) {
        DeleteSubObjects();
        throw;
    }

    using Lib = LibDsaDacChannel;
    Enabled = {this, &Lib::get_Enabled, &Lib::put_Enabled};
    Range = {this, &Lib::get_Range, &Lib::put_Range};
    RampRate = {this, &Lib::get_RampRate, &Lib::put_RampRate};
    Impedance = {this, &Lib::get_Impedance, nullptr};
    OperationMode = {this, &Lib::get_OperationMode, &Lib::put_OperationMode};
    OutputMode = {this, &Lib::get_OutputMode, &Lib::put_OutputMode};
    SummerEnabled = {this, &Lib::get_SummerEnabled, &Lib::put_SummerEnabled};
    BurstDutyCycle = {this, &Lib::get_BurstDutyCycle, &Lib::put_BurstDutyCycle};
    State = {this, &Lib::get_State, nullptr};
    Status = {this, &Lib::get_Status, nullptr};
    ShutdownRampRate = {this, &Lib::get_ShutdownRampRate, &Lib::put_ShutdownRampRate};
}

Channel::~ImpDsaDacChannel() { DeleteSubObjects(); }

void Channel::DeleteSubObjects() noexcept
{
    delete std::exchange(Sampling, nullptr);
    delete std::exchange(StandardWaveform, nullptr);
    delete std::exchange(Arbitrary, nullptr);
}

int32_t Channel::Configure(bool enabledValue, HalqDsaDacOperationModeEnum operationModeValue,
                           HalqDsaDacOutputModeEnum outputModeValue, double burstDutyCycleValue, double rampRateValue)
{
    return RunModelOperation(*root, Ladder::M, "ImpDsaDacChannel::Configure", "Configure",
                             {{"enabled", enabledValue},
                              {"operation_mode", static_cast<int32_t>(operationModeValue)},
                              {"output_mode", static_cast<int32_t>(outputModeValue)},
                              {"burst_duty_cycle", burstDutyCycleValue},
                              {"ramp_rate", rampRateValue}},
                             [&] {
                                 const TextList keys{std::string(enabled.path), std::string(operationMode.path),
                                                     std::string(outputMode.path), std::string(burstDutyCycle.path),
                                                     std::string(rampRate.path)};
                                 const ValueList values{zure::Object(enabledValue),
                                                        zure::Object(static_cast<int64_t>(operationModeValue)),
                                                        zure::Object(static_cast<int64_t>(outputModeValue)),
                                                        zure::Object(burstDutyCycleValue), zure::Object(rampRateValue)};
                                 root->clientManager->putGroupPaths(groupIndex, keys, values);
                             });
}

int32_t Channel::ClearShutdown()
{
    return RunModelOperation(*root, Ladder::M, "ImpDsaDacChannel::ClearShutdown", "ClearShutdown", [&] {
        root->clientManager->putGroup(groupIndex, "clear_shutdown", zure::Object(int64_t{0}));
    });
}

int32_t Channel::get_Enabled(bool& value) { return ReadGroupProperty(*root, groupIndex, enabled, value); }
int32_t Channel::put_Enabled(bool value) { return WriteGroupProperty(*root, groupIndex, enabled, value); }
int32_t Channel::get_Range(double& value) { return ReadGroupProperty(*root, groupIndex, range, value); }
int32_t Channel::put_Range(double value) { return WriteGroupProperty(*root, groupIndex, range, value); }
int32_t Channel::get_RampRate(double& value) { return ReadGroupProperty(*root, groupIndex, rampRate, value); }
int32_t Channel::put_RampRate(double value) { return WriteGroupProperty(*root, groupIndex, rampRate, value); }
int32_t Channel::get_Impedance(double& value) { return ReadGroupProperty(*root, groupIndex, impedance, value); }
int32_t Channel::get_OperationMode(HalqDsaDacOperationModeEnum& value)
{
    return ReadEnumProperty(*root, groupIndex, operationMode, value);
}
int32_t Channel::put_OperationMode(HalqDsaDacOperationModeEnum value)
{
    return WriteEnumProperty(*root, groupIndex, operationMode, value);
}
int32_t Channel::get_OutputMode(HalqDsaDacOutputModeEnum& value)
{
    return ReadEnumProperty(*root, groupIndex, outputMode, value);
}
int32_t Channel::put_OutputMode(HalqDsaDacOutputModeEnum value)
{
    return WriteEnumProperty(*root, groupIndex, outputMode, value);
}
int32_t Channel::get_SummerEnabled(bool& value) { return ReadGroupProperty(*root, groupIndex, summerEnabled, value); }
int32_t Channel::put_SummerEnabled(bool value) { return WriteGroupProperty(*root, groupIndex, summerEnabled, value); }
int32_t Channel::get_BurstDutyCycle(double& value)
{
    return ReadGroupProperty(*root, groupIndex, burstDutyCycle, value);
}
int32_t Channel::put_BurstDutyCycle(double value)
{
    return WriteGroupProperty(*root, groupIndex, burstDutyCycle, value);
}
int32_t Channel::get_State(HalqDsaOutputStateEnum& value) { return ReadEnumProperty(*root, groupIndex, state, value); }
int32_t Channel::get_Status(int32_t& value) { return ReadGroupProperty(*root, groupIndex, status, value); }
int32_t Channel::get_ShutdownRampRate(HalqDsaDacShutdownRampRateEnum& value)
{
    return ReadEnumProperty(*root, groupIndex, shutdownRampRate, value);
}
int32_t Channel::put_ShutdownRampRate(HalqDsaDacShutdownRampRateEnum value)
{
    return WriteEnumProperty(*root, groupIndex, shutdownRampRate, value);
}
