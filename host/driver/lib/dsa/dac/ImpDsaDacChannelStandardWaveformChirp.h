#pragma once

// The chirp settings of a DAC channel's function generator, used while its standard waveform is
// HalqDsaWaveformChirp (1007). Every read and write goes to the channel's module under
// "standard_waveform/chirp/"; nothing is kept, compared or converted (a minimum above the
// maximum frequency goes out as it is).

#include <cstdint>

#include "dsa/session/ModelTables.h"

class ImpHalqInherent;

enum HalqDsaChirpTypeEnum : int32_t {
    HalqDsaChirpTypeLinear = 1000,
    HalqDsaChirpTypeLog = 1001,
};

enum HalqDsaChirpDirectionEnum : int32_t {
    HalqDsaChirpDirectionUp = 1000,
    HalqDsaChirpDirectionDown = 1001,
};

// No member has the value 1001.
enum HalqDsaChirpModeEnum : int32_t {
    HalqDsaChirpModeSingle = 1000,
    HalqDsaChirpModeRoundtrip = 1002,
};

// The settings in slot order, each one value under "standard_waveform/chirp/" whose not-supported
// report names the key. The enumerations travel as their 32-bit numbers, stored into the caller's
// variable inside the frame.
#define HALQ_DAC_CHIRP_MEMBERS(METHOD, PROPERTY, C)                                                                \
    PROPERTY(C, MinFrequency, double, double, RW, GROUP, ("standard_waveform/chirp/min_frequency", model::Key))    \
    PROPERTY(C, MaxFrequency, double, double, RW, GROUP, ("standard_waveform/chirp/max_frequency", model::Key))    \
    PROPERTY(C, Type, HalqDsaChirpTypeEnum, HalqDsaChirpTypeEnum, RW, GROUP_IN_FRAME,                              \
             ("standard_waveform/chirp/type", model::Key))                                                         \
    PROPERTY(C, Direction, HalqDsaChirpDirectionEnum, HalqDsaChirpDirectionEnum, RW, GROUP_IN_FRAME,               \
             ("standard_waveform/chirp/direction", model::Key))                                                    \
    PROPERTY(C, Time, double, double, RW, GROUP, ("standard_waveform/chirp/time", model::Key))                     \
    PROPERTY(C, Mode, HalqDsaChirpModeEnum, HalqDsaChirpModeEnum, RW, GROUP_IN_FRAME,                              \
             ("standard_waveform/chirp/mode", model::Key))

class LibDsaDacChannelStandardWaveformChirp {
public:
    LibDsaDacChannelStandardWaveformChirp() = default;
    virtual ~LibDsaDacChannelStandardWaveformChirp() = default;
    LibDsaDacChannelStandardWaveformChirp(const LibDsaDacChannelStandardWaveformChirp&) = delete;
    LibDsaDacChannelStandardWaveformChirp& operator=(const LibDsaDacChannelStandardWaveformChirp&) = delete;

    HALQ_MODEL_PURE(HALQ_DAC_CHIRP_MEMBERS, DSA)

    // Empty until the implementing constructor binds them.
    HALQ_MODEL_DELEGATES(HALQ_DAC_CHIRP_MEMBERS, DSA, LibDsaDacChannelStandardWaveformChirp)
};

// Bound to the DAC channel's own address group of one address; owned by the standard waveform.
class ImpDsaDacChannelStandardWaveformChirp : public LibDsaDacChannelStandardWaveformChirp {
public:
    ImpDsaDacChannelStandardWaveformChirp(int32_t group, ImpHalqInherent* root);

    HALQ_MODEL_OVERRIDES(HALQ_DAC_CHIRP_MEMBERS, DSA)

    const int32_t group;
    ImpHalqInherent* const root;
};
