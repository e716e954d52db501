#pragma once

#include <cstdint>
#include <vector>

class ImpHalqInherent;

// The per-channel waveform fetch and read of the class-compliant digitizer interface. This driver
// delivers records through the session's measurement only: both operations always fail, send
// nothing to the modules and leave the caller's buffer and out-parameters as they were.
class LibDigitizerChannelMeasurement {
public:
    LibDigitizerChannelMeasurement() = default;
    virtual ~LibDigitizerChannelMeasurement() = default;
    LibDigitizerChannelMeasurement(const LibDigitizerChannelMeasurement&) = delete;
    LibDigitizerChannelMeasurement& operator=(const LibDigitizerChannelMeasurement&) = delete;

    virtual int32_t FetchWaveform(std::vector<double> waveformArray, int64_t& actualPoints, int64_t& firstValidPoint,
                                  double& initialXOffset, double& initialXTimeSeconds, double& initialXTimeFraction,
                                  double& xIncrement) = 0;
    virtual int32_t ReadWaveform(int32_t maxTimeMilliseconds, std::vector<double> waveformArray,
                                 int64_t& actualPoints, int64_t& firstValidPoint, double& initialXOffset,
                                 double& initialXTimeSeconds, double& initialXTimeFraction, double& xIncrement) = 0;
};

// The same two operations as the COM channel bodies reach them.
class LibDsaChannelMeasurement {
public:
    LibDsaChannelMeasurement() = default;
    virtual ~LibDsaChannelMeasurement() = default;
    LibDsaChannelMeasurement(const LibDsaChannelMeasurement&) = delete;
    LibDsaChannelMeasurement& operator=(const LibDsaChannelMeasurement&) = delete;

    virtual int32_t FetchWaveform(std::vector<double> waveformArray, int64_t& actualPoints, int64_t& firstValidPoint,
                                  double& initialXOffset, double& initialXTimeSeconds, double& initialXTimeFraction,
                                  double& xIncrement) = 0;
    virtual int32_t ReadWaveform(int32_t maxTimeMilliseconds, std::vector<double> waveformArray,
                                 int64_t& actualPoints, int64_t& firstValidPoint, double& initialXOffset,
                                 double& initialXTimeSeconds, double& initialXTimeFraction, double& xIncrement) = 0;
};

class ImpDigitizerChannelMeasurement : public LibDigitizerChannelMeasurement {
public:
    // Not connected: 0x8004701d. One physical channel: 0x80047011 naming the method. A channel
    // group: 0x80042004, the multi-record fetch message.
    int32_t FetchWaveform(std::vector<double> waveformArray, int64_t& actualPoints, int64_t& firstValidPoint,
                          double& initialXOffset, double& initialXTimeSeconds, double& initialXTimeFraction,
                          double& xIncrement) override;
    // As FetchWaveform; the time is only traced, nothing waits.
    int32_t ReadWaveform(int32_t maxTimeMilliseconds, std::vector<double> waveformArray, int64_t& actualPoints,
                         int64_t& firstValidPoint, double& initialXOffset, double& initialXTimeSeconds,
                         double& initialXTimeFraction, double& xIncrement) override;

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
// reach the forwarding operations below.
class ImpDsaChannelMeasurement : public LibDsaChannelMeasurement, public ImpDigitizerChannelMeasurement {
public:
    ImpDsaChannelMeasurement(int32_t groupIndex, ImpHalqInherent* session, bool single)
        : ImpDigitizerChannelMeasurement(single, groupIndex, session)
    {
    }

    int32_t FetchWaveform(std::vector<double> waveformArray, int64_t& actualPoints, int64_t& firstValidPoint,
                          double& initialXOffset, double& initialXTimeSeconds, double& initialXTimeFraction,
                          double& xIncrement) override;
    int32_t ReadWaveform(int32_t maxTimeMilliseconds, std::vector<double> waveformArray, int64_t& actualPoints,
                         int64_t& firstValidPoint, double& initialXOffset, double& initialXTimeSeconds,
                         double& initialXTimeFraction, double& xIncrement) override;
};
