/*
 * Each tachometer input registers its address as a group, and that group's index is what its own
 * accessors, its pulse object and its FIFO use for their requests. The constructor therefore
 * registers first, builds the two children next and binds the property delegates last. Property
 * accessors are generated from the member tables; Configure alone is written out here.
 */
#include "dsa/tach_dio/ImpDsaTachChannel.h"

#include <utility>

#include "dsa/session/GroupPropertyTable.h"
#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"
#include "transport/ZureObject.h"

ImpDsaTachPulses::ImpDsaTachPulses(int32_t channelGroup, ImpHalqInherent* session)
    : tachGroup(channelGroup), root(session)
{
    HALQ_MODEL_BIND(HALQ_TACH_PULSES_MEMBERS, LibDsaTachPulses)
}

HALQ_MODEL_ACCESSORS_AT(HALQ_TACH_PULSES_MEMBERS, DSA, ImpDsaTachPulses, tachGroup)

ImpDsaTachChannel::ImpDsaTachChannel(ImpHalqInherent* session, std::string channelName, std::string baseAddress)
    : name(std::move(channelName)), root(session)
{
    groupIndex = root->clientManager->addAddressGroup(TextList{std::move(baseAddress)});
    Pulses = new ImpDsaTachPulses(groupIndex, root);
    // A constructor that throws never gets its destructor run, so a failing FIFO has to release
    // Pulses here or the object would leak.
    try {
        FIFO = new ImpDsaTachFifo(groupIndex, root);
    } catch (...) {
        delete std::exchange(Pulses, nullptr);
        throw;
    }

    HALQ_MODEL_BIND(HALQ_TACH_CHANNEL_MEMBERS, LibDsaTachChannel)
}

ImpDsaTachChannel::~ImpDsaTachChannel()
{
    // Each pointer is nulled before its object is deleted, so neither public field ever refers to
    // a dying child. Deleting the FIFO can block until a Read on another thread has left it.
    try {
        delete std::exchange(Pulses, nullptr);
        delete std::exchange(FIFO, nullptr);
    } catch (...) {
    }
}

int32_t ImpDsaTachChannel::Configure(bool enabledValue, double rangeValue, int32_t couplingValue, double levelValue,
                           int32_t slopeValue, double hysteresisValue, double maxFrequencyValue,
                           double minFrequencyValue, double pulsesPerRevolutionValue)
{
    // The names in this first list describe the arguments to the operation frame and differ from
    // the keys sent below, for instance "maxFreq" against "max_frequency"; renaming one does not
    // rename the other.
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
                                 // Widened without translation or range check: a slope of 1001 is
                                 // sent as 1001.
                                 record["coupling"] = zure::Object(static_cast<int64_t>(couplingValue));
                                 record["level"] = zure::Object(levelValue);
                                 record["slope"] = zure::Object(static_cast<int64_t>(slopeValue));
                                 record["hysteresis"] = zure::Object(hysteresisValue);
                                 record["max_frequency"] = zure::Object(maxFrequencyValue);
                                 record["min_frequency"] = zure::Object(minFrequencyValue);
                                 record["pulses_per_revolution"] = zure::Object(pulsesPerRevolutionValue);
                                 // All nine settings go out in a single put, under the same keys
                                 // that the individual properties use.
                                 root->clientManager->putGroup(groupIndex, "configure", record);
                             });
}

HALQ_MODEL_ACCESSORS_AT(HALQ_TACH_CHANNEL_MEMBERS, DSA, ImpDsaTachChannel, groupIndex)
