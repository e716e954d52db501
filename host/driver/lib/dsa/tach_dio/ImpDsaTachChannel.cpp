#include "dsa/tach_dio/ImpDsaTachChannel.h"

#include <utility>

#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"
#include "transport/ZureObject.h"

namespace {

using Channel = ImpDsaTachChannel;

// Read-only rows have no put trace. The not-supported report names the key, except RPM.
constexpr GroupProperty<int32_t> coupling{"ImpDsaTachChannel::get_Coupling", "ImpDsaTachChannel::put_Coupling",
                                          "coupling", "coupling"};
constexpr GroupProperty<bool> enabled{"ImpDsaTachChannel::get_Enabled", "ImpDsaTachChannel::put_Enabled", "enabled",
                                      "enabled"};
constexpr GroupProperty<double> impedance{"ImpDsaTachChannel::get_Impedance", "", "impedance", "impedance"};
constexpr GroupProperty<double> level{"ImpDsaTachChannel::get_Level", "ImpDsaTachChannel::put_Level", "level",
                                      "level"};
constexpr GroupProperty<double> hysteresis{"ImpDsaTachChannel::get_Hysteresis", "ImpDsaTachChannel::put_Hysteresis",
                                           "hysteresis", "hysteresis"};
constexpr GroupProperty<int32_t> slope{"ImpDsaTachChannel::get_Slope", "ImpDsaTachChannel::put_Slope", "slope",
                                       "slope"};
constexpr GroupProperty<double> range{"ImpDsaTachChannel::get_Range", "ImpDsaTachChannel::put_Range", "range",
                                      "range"};
constexpr GroupProperty<double> maxFrequency{"ImpDsaTachChannel::get_MaxFrequency",
                                             "ImpDsaTachChannel::put_MaxFrequency", "max_frequency", "max_frequency"};
constexpr GroupProperty<double> minFrequency{"ImpDsaTachChannel::get_MinFrequency",
                                             "ImpDsaTachChannel::put_MinFrequency", "min_frequency", "min_frequency"};
constexpr GroupProperty<double> pulsesPerRevolution{"ImpDsaTachChannel::get_PulsesPerRevolution",
                                                    "ImpDsaTachChannel::put_PulsesPerRevolution",
                                                    "pulses_per_revolution", "pulses_per_revolution"};
constexpr GroupProperty<double> rpm{"ImpDsaTachChannel::get_RPM", "", "RPM", "rpm"};

constexpr GroupProperty<int32_t> multiplier{"ImpDsaTachPulses::get_Multiplier", "ImpDsaTachPulses::put_Multiplier",
                                            "multiplier", "ratio_synthesis/multiplier"};
constexpr GroupProperty<int32_t> divider{"ImpDsaTachPulses::get_Divider", "ImpDsaTachPulses::put_Divider", "divider",
                                         "ratio_synthesis/divider"};

} // namespace

ImpDsaTachPulses::ImpDsaTachPulses(int32_t group, ImpHalqInherent* session) : tachGroup(group), root(session)
{
    using Lib = LibDsaTachPulses;
    Multiplier = {this, &Lib::get_Multiplier, &Lib::put_Multiplier};
    Divider = {this, &Lib::get_Divider, &Lib::put_Divider};
}

int32_t ImpDsaTachPulses::get_Multiplier(int32_t& value) { return ReadGroupProperty(*root, tachGroup, multiplier, value); }
int32_t ImpDsaTachPulses::put_Multiplier(int32_t value) { return WriteGroupProperty(*root, tachGroup, multiplier, value); }
int32_t ImpDsaTachPulses::get_Divider(int32_t& value) { return ReadGroupProperty(*root, tachGroup, divider, value); }
int32_t ImpDsaTachPulses::put_Divider(int32_t value) { return WriteGroupProperty(*root, tachGroup, divider, value); }

Channel::ImpDsaTachChannel(ImpHalqInherent* session, std::string channelName, std::string baseAddress)
    : name(std::move(channelName)), root(session)
{
    groupIndex = root->clientManager->addAddressGroup(TextList{std::move(baseAddress)});
    Pulses = new ImpDsaTachPulses(groupIndex, root);
    try {
        FIFO = new ImpDsaTachFifo(groupIndex, root);
    } catch (...) {
        delete std::exchange(Pulses, nullptr);
        throw;
    }

    using Lib = LibDsaTachChannel;
    Coupling = {this, &Lib::get_Coupling, &Lib::put_Coupling};
    Enabled = {this, &Lib::get_Enabled, &Lib::put_Enabled};
    Impedance = {this, &Lib::get_Impedance, nullptr};
    Level = {this, &Lib::get_Level, &Lib::put_Level};
    Hysteresis = {this, &Lib::get_Hysteresis, &Lib::put_Hysteresis};
    Slope = {this, &Lib::get_Slope, &Lib::put_Slope};
    Range = {this, &Lib::get_Range, &Lib::put_Range};
    MaxFrequency = {this, &Lib::get_MaxFrequency, &Lib::put_MaxFrequency};
    MinFrequency = {this, &Lib::get_MinFrequency, &Lib::put_MinFrequency};
    PulsesPerRevolution = {this, &Lib::get_PulsesPerRevolution, &Lib::put_PulsesPerRevolution};
    RPM = {this, &Lib::get_RPM, nullptr};
}

Channel::~ImpDsaTachChannel()
{
    try {
        delete std::exchange(Pulses, nullptr);
        delete std::exchange(FIFO, nullptr);
    } catch (...) {
    }
}

int32_t Channel::Configure(bool enabledValue, double rangeValue, int32_t couplingValue, double levelValue,
                           int32_t slopeValue, double hysteresisValue, double maxFrequencyValue,
                           double minFrequencyValue, double pulsesPerRevolutionValue)
{
    return RunModelOperation(*root, Ladder::M, "ImpDsaTachChannel::Configure", "Configure",
                             {{"enabled", enabledValue},
                              {"range", rangeValue},
                              {"coupling", couplingValue},
                              {"level", levelValue},
                              {"slope", slopeValue},
                              {"hysteresis", hysteresisValue},
                              {"maxFreq", maxFrequencyValue},
                              {"minFreq", minFrequencyValue},
                              {"pulsesPerRevolution", pulsesPerRevolutionValue}},
                             [&] {
                                 zure::Object record;
                                 record["enabled"] = zure::Object(enabledValue);
                                 record["range"] = zure::Object(rangeValue);
                                 record["coupling"] = zure::Object(static_cast<int64_t>(couplingValue));
                                 record["level"] = zure::Object(levelValue);
                                 record["slope"] = zure::Object(static_cast<int64_t>(slopeValue));
                                 record["hysteresis"] = zure::Object(hysteresisValue);
                                 record["max_frequency"] = zure::Object(maxFrequencyValue);
                                 record["min_frequency"] = zure::Object(minFrequencyValue);
                                 record["pulses_per_revolution"] = zure::Object(pulsesPerRevolutionValue);
                                 root->clientManager->putGroup(groupIndex, "configure", record);
                             });
}

int32_t Channel::get_Coupling(int32_t& value) { return ReadGroupProperty(*root, groupIndex, coupling, value); }
int32_t Channel::put_Coupling(int32_t value) { return WriteGroupProperty(*root, groupIndex, coupling, value); }
int32_t Channel::get_Enabled(bool& value) { return ReadGroupProperty(*root, groupIndex, enabled, value); }
int32_t Channel::put_Enabled(bool value) { return WriteGroupProperty(*root, groupIndex, enabled, value); }
int32_t Channel::get_Impedance(double& value) { return ReadGroupProperty(*root, groupIndex, impedance, value); }
int32_t Channel::get_Level(double& value) { return ReadGroupProperty(*root, groupIndex, level, value); }
int32_t Channel::put_Level(double value) { return WriteGroupProperty(*root, groupIndex, level, value); }
int32_t Channel::get_Hysteresis(double& value) { return ReadGroupProperty(*root, groupIndex, hysteresis, value); }
int32_t Channel::put_Hysteresis(double value) { return WriteGroupProperty(*root, groupIndex, hysteresis, value); }
int32_t Channel::get_Slope(int32_t& value) { return ReadGroupProperty(*root, groupIndex, slope, value); }
int32_t Channel::put_Slope(int32_t value) { return WriteGroupProperty(*root, groupIndex, slope, value); }
int32_t Channel::get_Range(double& value) { return ReadGroupProperty(*root, groupIndex, range, value); }
int32_t Channel::put_Range(double value) { return WriteGroupProperty(*root, groupIndex, range, value); }
int32_t Channel::get_MaxFrequency(double& value) { return ReadGroupProperty(*root, groupIndex, maxFrequency, value); }
int32_t Channel::put_MaxFrequency(double value) { return WriteGroupProperty(*root, groupIndex, maxFrequency, value); }
int32_t Channel::get_MinFrequency(double& value) { return ReadGroupProperty(*root, groupIndex, minFrequency, value); }
int32_t Channel::put_MinFrequency(double value) { return WriteGroupProperty(*root, groupIndex, minFrequency, value); }
int32_t Channel::get_PulsesPerRevolution(double& value)
{
    return ReadGroupProperty(*root, groupIndex, pulsesPerRevolution, value);
}
int32_t Channel::put_PulsesPerRevolution(double value)
{
    return WriteGroupProperty(*root, groupIndex, pulsesPerRevolution, value);
}
int32_t Channel::get_RPM(double& value) { return ReadGroupProperty(*root, groupIndex, rpm, value); }
