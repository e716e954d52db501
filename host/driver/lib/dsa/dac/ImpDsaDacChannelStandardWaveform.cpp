#include "dsa/dac/ImpDsaDacChannelStandardWaveform.h"

#include <memory>
#include <utility>

#include "dsa/dac/DacEnumProperty.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"
#include "transport/ZureObject.h"

namespace {

using StandardWaveform = ImpDsaDacChannelStandardWaveform;

// The not-supported report names the last component of the key.
constexpr GroupProperty<double> dutyCycleHigh{"ImpDsaDacChannelStandardWaveform::get_DutyCycleHigh",
                                              "ImpDsaDacChannelStandardWaveform::put_DutyCycleHigh", "duty_cycle_high",
                                              "standard_waveform/duty_cycle_high"};
constexpr GroupProperty<double> amplitude{"ImpDsaDacChannelStandardWaveform::get_Amplitude",
                                          "ImpDsaDacChannelStandardWaveform::put_Amplitude", "amplitude",
                                          "standard_waveform/amplitude"};
constexpr GroupProperty<double> dcOffset{"ImpDsaDacChannelStandardWaveform::get_DCOffset",
                                         "ImpDsaDacChannelStandardWaveform::put_DCOffset", "dc_offset",
                                         "standard_waveform/dc_offset"};
constexpr GroupProperty<double> frequency{"ImpDsaDacChannelStandardWaveform::get_Frequency",
                                          "ImpDsaDacChannelStandardWaveform::put_Frequency", "frequency",
                                          "standard_waveform/frequency"};
constexpr GroupProperty<double> startPhase{"ImpDsaDacChannelStandardWaveform::get_StartPhase",
                                           "ImpDsaDacChannelStandardWaveform::put_StartPhase", "start_phase",
                                           "standard_waveform/start_phase"};
constexpr GroupProperty<int32_t> waveform{"ImpDsaDacChannelStandardWaveform::get_Waveform",
                                          "ImpDsaDacChannelStandardWaveform::put_Waveform", "waveform",
                                          "standard_waveform/waveform"};
constexpr GroupProperty<int32_t> updateMode{"ImpDsaDacChannelStandardWaveform::get_UpdateMode",
                                            "ImpDsaDacChannelStandardWaveform::put_UpdateMode", "update_mode",
                                            "standard_waveform/update_mode"};

} // namespace

StandardWaveform::ImpDsaDacChannelStandardWaveform(int32_t groupIndex, ImpHalqInherent* session)
    : group(groupIndex), root(session)
{
    auto random = std::make_unique<ImpDsaDacChannelStandardWaveformRandom>(group, root);
    Chirp = new ImpDsaDacChannelStandardWaveformChirp(group, root);
    Random = random.release();

    using Lib = LibDsaDacChannelStandardWaveform;
    DutyCycleHigh = {this, &Lib::get_DutyCycleHigh, &Lib::put_DutyCycleHigh};
    Amplitude = {this, &Lib::get_Amplitude, &Lib::put_Amplitude};
    DCOffset = {this, &Lib::get_DCOffset, &Lib::put_DCOffset};
    Frequency = {this, &Lib::get_Frequency, &Lib::put_Frequency};
    StartPhase = {this, &Lib::get_StartPhase, &Lib::put_StartPhase};
    Waveform = {this, &Lib::get_Waveform, &Lib::put_Waveform};
    UpdateMode = {this, &Lib::get_UpdateMode, &Lib::put_UpdateMode};
}

StandardWaveform::~ImpDsaDacChannelStandardWaveform()
{
    delete std::exchange(Random, nullptr);
    delete std::exchange(Chirp, nullptr);
}

int32_t StandardWaveform::Configure(HalqDsaWaveformEnum waveformValue, double amplitudeValue, double dcOffsetValue,
                                    double frequencyValue, double startPhaseValue,
                                    HalqDsaWaveformUpdateModeEnum updateModeValue)
{
    return RunModelOperation(
        *root, Ladder::M, "ImpDsaDacChannelStandardWaveform::Configure", "Configure",
        {{"waveform", static_cast<int32_t>(waveformValue)},
         {"amplitude", amplitudeValue},
         {"dc_offset", dcOffsetValue},
         {"frequency", frequencyValue},
         {"start_phase", startPhaseValue},
         {"update_mode", static_cast<int32_t>(updateModeValue)}},
        [&] {
            ClientManager& clients = *root->clientManager;
            clients.putGroup(group, std::string(dcOffset.path), zure::Object(0.0));
            clients.putGroup(group, std::string(waveform.path), zure::Object(static_cast<int64_t>(waveformValue)));
            const TextList keys{std::string(frequency.path), std::string(amplitude.path), std::string(dcOffset.path),
                                std::string(startPhase.path), std::string(updateMode.path)};
            const ValueList values{zure::Object(frequencyValue), zure::Object(amplitudeValue),
                                   zure::Object(dcOffsetValue), zure::Object(startPhaseValue),
                                   zure::Object(static_cast<int64_t>(updateModeValue))};
            clients.putGroupPaths(group, keys, values);
        });
}

int32_t StandardWaveform::SendSoftwareUpdate()
{
    return RunModelOperation(
        *root, Ladder::M, "ImpDsaDacChannelStandardWaveform::SendSoftwareUpdate", "SendSoftwareUpdate",
        [&] { root->WriteGroupObject(group, "standard_waveform/send_software_update", zure::Object(int64_t{0})); });
}

int32_t StandardWaveform::get_DutyCycleHigh(double& value)
{
    return ReadGroupProperty(*root, group, dutyCycleHigh, value);
}
int32_t StandardWaveform::put_DutyCycleHigh(double value)
{
    return WriteGroupProperty(*root, group, dutyCycleHigh, value);
}
int32_t StandardWaveform::get_Amplitude(double& value) { return ReadGroupProperty(*root, group, amplitude, value); }
int32_t StandardWaveform::put_Amplitude(double value) { return WriteGroupProperty(*root, group, amplitude, value); }
int32_t StandardWaveform::get_DCOffset(double& value) { return ReadGroupProperty(*root, group, dcOffset, value); }
int32_t StandardWaveform::put_DCOffset(double value) { return WriteGroupProperty(*root, group, dcOffset, value); }
int32_t StandardWaveform::get_Frequency(double& value) { return ReadGroupProperty(*root, group, frequency, value); }
int32_t StandardWaveform::put_Frequency(double value) { return WriteGroupProperty(*root, group, frequency, value); }
int32_t StandardWaveform::get_StartPhase(double& value) { return ReadGroupProperty(*root, group, startPhase, value); }
int32_t StandardWaveform::put_StartPhase(double value) { return WriteGroupProperty(*root, group, startPhase, value); }
int32_t StandardWaveform::get_Waveform(HalqDsaWaveformEnum& value)
{
    return ReadEnumProperty(*root, group, waveform, value);
}
int32_t StandardWaveform::put_Waveform(HalqDsaWaveformEnum value)
{
    return WriteEnumProperty(*root, group, waveform, value);
}
int32_t StandardWaveform::get_UpdateMode(HalqDsaWaveformUpdateModeEnum& value)
{
    return ReadEnumProperty(*root, group, updateMode, value);
}
int32_t StandardWaveform::put_UpdateMode(HalqDsaWaveformUpdateModeEnum value)
{
    return WriteEnumProperty(*root, group, updateMode, value);
}
