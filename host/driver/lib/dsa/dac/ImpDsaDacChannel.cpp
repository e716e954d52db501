/*
 * Puts one DAC channel on an address group of its own and turns calls on it into requests to that
 * group. The constructor registers the path first, because the sampling, standard waveform and
 * arbitrary objects are built on the resulting group index, and binds the property delegates last.
 * Configure and ClearShutdown send their writes inside RunModelOperation, whose result they
 * return. The session root is used but not owned, so it must outlive the channel.
 */
#include "dsa/dac/ImpDsaDacChannel.h"

#include <utility>

#include "dsa/dac/ImpDsaDacArbitrary.h"
#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"
#include "transport/ZureObject.h"

namespace {

using Channel = ImpDsaDacChannel;

// The session's arbitrary memory, which holds the write size all DAC channels share; none when
// the channel is made outside a model root.
ImpDsaDacArbitrary* ArbitraryMemoryOf(ImpHalqInherent* root)
{
    // A null root, another kind of root or a root without a DAC object all give null here. The
    // arbitrary output accepts that null and throws only when a call needs the memory.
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
        // The destructor does not run for a constructor that throws, so the sub-objects already
        // made are deleted here. If StandardWaveform throws, Sampling is deleted and the other two
        // pointers are still null, which delete ignores.
        DeleteSubObjects();
        throw;
    }

    HALQ_MODEL_BIND(HALQ_DAC_CHANNEL_MEMBERS, LibDsaDacChannel)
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
                                 // Keys and values pair up by position, so a new setting must go
                                 // into both lists at the same place.
                                 const TextList keys{"enabled", "operation_mode", "output_mode", "burst_duty_cycle",
                                                     "ramp_rate"};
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

HALQ_MODEL_ACCESSORS_AT(HALQ_DAC_CHANNEL_MEMBERS, DSA, ImpDsaDacChannel, groupIndex)
