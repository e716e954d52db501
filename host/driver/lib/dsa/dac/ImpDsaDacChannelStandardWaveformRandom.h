#pragma once

// The random-noise settings of a DAC channel's function generator, used while its standard
// waveform is HalqDsaWaveformRandom (1006). Every read and write goes to the channel's module
// under "standard_waveform/random/"; nothing is kept, checked or converted.

#include <cstdint>

#include "dsa/session/ModelTables.h"

class ImpHalqInherent;

enum HalqDsaRandomTypeEnum : int32_t {
    HalqDsaRandomTypeWhiteNormal = 1000,
    HalqDsaRandomTypeWhiteUniform = 1001,
    HalqDsaRandomTypePinkNormal = 1002,
};

// The settings in slot order, each one value under "standard_waveform/random/" whose not-supported
// report names the key. The enumeration travels as its 32-bit number, stored into the caller's
// variable inside the frame.
#define HALQ_DAC_RANDOM_MEMBERS(METHOD, PROPERTY, C)                                                               \
    PROPERTY(C, Seed, int32_t, int32_t, RW, GROUP, ("standard_waveform/random/seed", model::Key))                  \
    PROPERTY(C, Type, HalqDsaRandomTypeEnum, HalqDsaRandomTypeEnum, RW, GROUP_IN_FRAME,                            \
             ("standard_waveform/random/type", model::Key))                                                        \
    PROPERTY(C, DownConversionEnabled, bool, bool, RW, GROUP,                                                      \
             ("standard_waveform/random/down_conversion_enabled", model::Key))                                     \
    PROPERTY(C, CenterFrequency, double, double, RW, GROUP, ("standard_waveform/random/center_frequency", model::Key))

class LibDsaDacChannelStandardWaveformRandom {
public:
    LibDsaDacChannelStandardWaveformRandom() = default;
    virtual ~LibDsaDacChannelStandardWaveformRandom() = default;
    LibDsaDacChannelStandardWaveformRandom(const LibDsaDacChannelStandardWaveformRandom&) = delete;
    LibDsaDacChannelStandardWaveformRandom& operator=(const LibDsaDacChannelStandardWaveformRandom&) = delete;

    HALQ_MODEL_PURE(HALQ_DAC_RANDOM_MEMBERS, DSA)

    // Empty until the implementing constructor binds them.
    HALQ_MODEL_DELEGATES(HALQ_DAC_RANDOM_MEMBERS, DSA, LibDsaDacChannelStandardWaveformRandom)
};

// Bound to the DAC channel's own address group of one address; owned by the standard waveform.
class ImpDsaDacChannelStandardWaveformRandom : public LibDsaDacChannelStandardWaveformRandom {
public:
    ImpDsaDacChannelStandardWaveformRandom(int32_t group, ImpHalqInherent* root);

    HALQ_MODEL_OVERRIDES(HALQ_DAC_RANDOM_MEMBERS, DSA)

    const int32_t group;
    ImpHalqInherent* const root;
};
