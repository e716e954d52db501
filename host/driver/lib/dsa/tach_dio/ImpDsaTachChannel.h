#pragma once

// One tachometer input of one card, with its pulse-ratio synthesis and its FIFO. The channel
// registers its own base address ("<card list>tach/channels/<entry>/") as an address group of one
// address, so every request of the channel, its pulses and its FIFO goes to that input alone. It
// keeps no setting: each property operation is one read or one write of one key.
//
// No lock of its own: the COM layer serialises calls per channel object, and the fields are
// written only by the constructor.

#include <cstdint>
#include <string>

#include "dsa/session/Coupling.h"
#include "dsa/session/ModelTables.h"
#include "dsa/tach_dio/ImpDsaTachFifo.h"

class ImpHalqInherent;

// The numbers travel unchanged in both directions, whether or not they name a member.
enum HalqDsaTachSlopeEnum : int32_t {
    HalqDsaTachSlopePositive = 1000,
    HalqDsaTachSlopeNegative = 1001,
};

// ---- Pulse-ratio synthesis: "ratio_synthesis/multiplier" and "ratio_synthesis/divider" ----

// Each property is one value, whose not-supported report names the key.
#define HALQ_TACH_PULSES_MEMBERS(METHOD, PROPERTY, C)                                                              \
    PROPERTY(C, Multiplier, int32_t, int32_t, RW, GROUP, ("ratio_synthesis/multiplier", model::Key))               \
    PROPERTY(C, Divider, int32_t, int32_t, RW, GROUP, ("ratio_synthesis/divider", model::Key))

class LibDsaTachPulses {
public:
    LibDsaTachPulses() = default;
    virtual ~LibDsaTachPulses() = default;
    LibDsaTachPulses(const LibDsaTachPulses&) = delete;
    LibDsaTachPulses& operator=(const LibDsaTachPulses&) = delete;

    HALQ_MODEL_PURE(HALQ_TACH_PULSES_MEMBERS, DSA)
    HALQ_MODEL_DELEGATES(HALQ_TACH_PULSES_MEMBERS, DSA, LibDsaTachPulses)
};

class ImpDsaTachPulses : public LibDsaTachPulses {
public:
    // `group` is the tach channel's group; `session` the ImpDsa root.
    ImpDsaTachPulses(int32_t group, ImpHalqInherent* session);

    HALQ_MODEL_OVERRIDES(HALQ_TACH_PULSES_MEMBERS, DSA)

    int32_t tachGroup;
    ImpHalqInherent* root;
};

// ---- The channel ----

// The channel's members in slot order. Configure writes one record to "configure"; each property
// is one value under the channel's base address, whose not-supported report names the key, but
// RPM's names the property.
#define HALQ_TACH_CHANNEL_MEMBERS(METHOD, PROPERTY, C)                                                             \
    METHOD(C, Configure,                                                                                           \
           ((bool, enabled))((double, range))((int32_t, coupling))((double, level))((int32_t, slope))(             \
               (double, hysteresis))((double, maxFrequency))((double, minFrequency))((double, pulsesPerRevolution)), \
           BODY, ())                                                                                               \
    PROPERTY(C, Coupling, int32_t, int32_t, RW, GROUP, ("coupling", model::Key))                                   \
    PROPERTY(C, Enabled, bool, bool, RW, GROUP, ("enabled", model::Key))                                           \
    PROPERTY(C, Impedance, double, double, RO, GROUP, ("impedance", model::Key))                                   \
    PROPERTY(C, Level, double, double, RW, GROUP, ("level", model::Key))                                           \
    PROPERTY(C, Hysteresis, double, double, RW, GROUP, ("hysteresis", model::Key))                                 \
    PROPERTY(C, Slope, int32_t, int32_t, RW, GROUP, ("slope", model::Key))                                         \
    PROPERTY(C, Range, double, double, RW, GROUP, ("range", model::Key))                                           \
    PROPERTY(C, MaxFrequency, double, double, RW, GROUP, ("max_frequency", model::Key))                            \
    PROPERTY(C, MinFrequency, double, double, RW, GROUP, ("min_frequency", model::Key))                            \
    PROPERTY(C, PulsesPerRevolution, double, double, RW, GROUP, ("pulses_per_revolution", model::Key))             \
    PROPERTY(C, RPM, double, double, RO, GROUP, ("rpm", model::Member))

class LibDsaTachChannel {
public:
    LibDsaTachChannel() = default;
    virtual ~LibDsaTachChannel() = default;
    LibDsaTachChannel(const LibDsaTachChannel&) = delete;
    LibDsaTachChannel& operator=(const LibDsaTachChannel&) = delete;

    HALQ_MODEL_PURE(HALQ_TACH_CHANNEL_MEMBERS, DSA)

    // Owned by the implementing channel.
    LibDsaTachPulses* Pulses = nullptr;
    LibDsaTachFifo* FIFO = nullptr;
    // Empty until the implementing constructor binds them; Impedance and RPM are read-only.
    HALQ_MODEL_DELEGATES(HALQ_TACH_CHANNEL_MEMBERS, DSA, LibDsaTachChannel)
};

class ImpDsaTachChannel : public LibDsaTachChannel {
public:
    // `session` is the ImpDsa root; `baseAddress` the input's full address, ending in "/".
    ImpDsaTachChannel(ImpHalqInherent* session, std::string channelName, std::string baseAddress);
    // Deletes the pulses, then the FIFO; nothing escapes.
    ~ImpDsaTachChannel() override;

    HALQ_MODEL_OVERRIDES(HALQ_TACH_CHANNEL_MEMBERS, DSA)

    std::string GetName() const { return name; }
    // The FIFO as the collection and the root use it (stream ids, disabling).
    ImpDsaTachFifo& Fifo() const { return *static_cast<ImpDsaTachFifo*>(FIFO); }

    int32_t groupIndex;
    const std::string name;
    ImpHalqInherent* root;
};
