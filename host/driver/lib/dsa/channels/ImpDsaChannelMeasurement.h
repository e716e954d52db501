#pragma once

#include <cstdint>
#include <vector>

#include "dsa/session/ModelTables.h"

class ImpHalqInherent;

// The per-channel waveform fetch and read of the class-compliant digitizer interface, in slot
// order. This driver delivers records through the session's measurement only: both operations
// always fail, send nothing to the modules and leave the caller's buffer and out-parameters as
// they were. Not connected: 0x8004701d. One physical channel: 0x80047011 naming the method. A
// channel group: 0x80042004, the multi-record fetch message. ReadWaveform only traces its time:
// nothing waits.
#define HALQ_CHANNEL_MEASUREMENT_MEMBERS(METHOD, PROPERTY, C)                                                      \
    METHOD(C, FetchWaveform,                                                                                       \
           ((std::vector<double>, waveformArray))((int64_t&, actualPoints))((int64_t&, firstValidPoint))(          \
               (double&, initialXOffset))((double&, initialXTimeSeconds))((double&, initialXTimeFraction))(        \
               (double&, xIncrement)),                                                                             \
           BODY, ())                                                                                               \
    METHOD(C, ReadWaveform,                                                                                        \
           ((int32_t, maxTimeMilliseconds))((std::vector<double>, waveformArray))((int64_t&, actualPoints))(       \
               (int64_t&, firstValidPoint))((double&, initialXOffset))((double&, initialXTimeSeconds))(            \
               (double&, initialXTimeFraction))((double&, xIncrement)),                                            \
           BODY, ())

class LibDigitizerChannelMeasurement {
public:
    LibDigitizerChannelMeasurement() = default;
    virtual ~LibDigitizerChannelMeasurement() = default;
    LibDigitizerChannelMeasurement(const LibDigitizerChannelMeasurement&) = delete;
    LibDigitizerChannelMeasurement& operator=(const LibDigitizerChannelMeasurement&) = delete;

    HALQ_MODEL_PURE(HALQ_CHANNEL_MEASUREMENT_MEMBERS, DIGITIZER)
};

// The same two operations as the COM channel bodies reach them.
class LibDsaChannelMeasurement {
public:
    LibDsaChannelMeasurement() = default;
    virtual ~LibDsaChannelMeasurement() = default;
    LibDsaChannelMeasurement(const LibDsaChannelMeasurement&) = delete;
    LibDsaChannelMeasurement& operator=(const LibDsaChannelMeasurement&) = delete;

    HALQ_MODEL_PURE(HALQ_CHANNEL_MEASUREMENT_MEMBERS, DSA)
};

class ImpDigitizerChannelMeasurement : public LibDigitizerChannelMeasurement {
public:
    HALQ_MODEL_OVERRIDES(HALQ_CHANNEL_MEASUREMENT_MEMBERS, DIGITIZER)

    // True when the owning channel object stands for exactly one physical channel.
    const bool singleChannel;
    // The owning channel's address group; kept, read by nothing.
    const int32_t groupIndex;
    ImpHalqInherent* const root;

protected:
    ImpDigitizerChannelMeasurement(bool single, int32_t group, ImpHalqInherent* session)
        : singleChannel(single), groupIndex(group), root(session)
    {
    }
};

// The channel's Measurement sub-object, made and deleted by the channel object. Both interfaces
// reach the forwarding operations.
class ImpDsaChannelMeasurement : public LibDsaChannelMeasurement, public ImpDigitizerChannelMeasurement {
public:
    ImpDsaChannelMeasurement(int32_t groupIndex, ImpHalqInherent* session, bool single)
        : ImpDigitizerChannelMeasurement(single, groupIndex, session)
    {
    }

    HALQ_MODEL_FACADE(HALQ_CHANNEL_MEASUREMENT_MEMBERS, ImpDigitizerChannelMeasurement)
};
