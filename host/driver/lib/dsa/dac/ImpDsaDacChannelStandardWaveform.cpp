/*
 * Sets up the standard waveform of one DAC channel through keys under "standard_waveform/" of the
 * channel's address group. Configure sends its settings in three steps whose order matters, while
 * SendSoftwareUpdate is a single write. The Random and Chirp objects work on the same group and
 * are owned here, so they live exactly as long as this object holds them.
 */
#include "dsa/dac/ImpDsaDacChannelStandardWaveform.h"

#include <memory>
#include <utility>

#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"
#include "transport/ZureObject.h"

namespace {

using StandardWaveform = ImpDsaDacChannelStandardWaveform;

} // namespace

StandardWaveform::ImpDsaDacChannelStandardWaveform(int32_t groupIndex, ImpHalqInherent* session)
    : group(groupIndex), root(session)
{
    // Held by a smart pointer until the chirp object exists: if making that one throws, the
    // destructor of this class does not run, and the smart pointer frees the random object.
    auto random = std::make_unique<ImpDsaDacChannelStandardWaveformRandom>(group, root);
    Chirp = new ImpDsaDacChannelStandardWaveformChirp(group, root);
    Random = random.release();

    HALQ_MODEL_BIND(HALQ_DAC_STANDARD_WAVEFORM_MEMBERS, LibDsaDacChannelStandardWaveform)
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
            // The offset is written twice. Going from an offset of 3 to one of 2, the module gets
            // 0, then the new waveform, then 2 together with the frequency and amplitude, so the
            // waveform changes while the offset is 0. If a later request fails, the offset is left
            // at 0 and the waveform may already be the new one.
            clients.putGroup(group, "standard_waveform/dc_offset", zure::Object(0.0));
            clients.putGroup(group, "standard_waveform/waveform", zure::Object(static_cast<int64_t>(waveformValue)));
            const TextList keys{"standard_waveform/frequency", "standard_waveform/amplitude",
                                "standard_waveform/dc_offset", "standard_waveform/start_phase",
                                "standard_waveform/update_mode"};
            // In the order of the keys above, since each value is matched to its key by position.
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

HALQ_MODEL_ACCESSORS(HALQ_DAC_STANDARD_WAVEFORM_MEMBERS, DSA, ImpDsaDacChannelStandardWaveform)
