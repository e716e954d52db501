#pragma once

// The random-noise settings of a DAC channel's function generator, used while its standard
// waveform is HalqDsaWaveformRandom (1006). Every read and write goes to the channel's module
// under "standard_waveform/random/"; nothing is kept, checked or converted.

#include <cstdint>

#include "dsa/session/PropertyDelegate.h"

class ImpHalqInherent;

enum HalqDsaRandomTypeEnum : int32_t {
    HalqDsaRandomTypeWhiteNormal = 1000,
    HalqDsaRandomTypeWhiteUniform = 1001,
    HalqDsaRandomTypePinkNormal = 1002,
};

class LibDsaDacChannelStandardWaveformRandom {
public:
    LibDsaDacChannelStandardWaveformRandom() = default;
    virtual ~LibDsaDacChannelStandardWaveformRandom() = default;
    LibDsaDacChannelStandardWaveformRandom(const LibDsaDacChannelStandardWaveformRandom&) = delete;
    LibDsaDacChannelStandardWaveformRandom& operator=(const LibDsaDacChannelStandardWaveformRandom&) = delete;

    virtual int32_t get_Seed(int32_t& value) = 0;
    virtual int32_t put_Seed(int32_t value) = 0;
    virtual int32_t get_Type(HalqDsaRandomTypeEnum& value) = 0;
    virtual int32_t put_Type(HalqDsaRandomTypeEnum value) = 0;
    virtual int32_t get_DownConversionEnabled(bool& value) = 0;
    virtual int32_t put_DownConversionEnabled(bool value) = 0;
    virtual int32_t get_CenterFrequency(double& value) = 0;
    virtual int32_t put_CenterFrequency(double value) = 0;

    // Empty until the implementing constructor binds them.
    PropertyDelegate<LibDsaDacChannelStandardWaveformRandom, int32_t> Seed;
    PropertyDelegate<LibDsaDacChannelStandardWaveformRandom, HalqDsaRandomTypeEnum> Type;
    PropertyDelegate<LibDsaDacChannelStandardWaveformRandom, bool> DownConversionEnabled;
    PropertyDelegate<LibDsaDacChannelStandardWaveformRandom, double> CenterFrequency;
};

// Bound to the DAC channel's own address group of one address; owned by the standard waveform.
class ImpDsaDacChannelStandardWaveformRandom : public LibDsaDacChannelStandardWaveformRandom {
public:
    ImpDsaDacChannelStandardWaveformRandom(int32_t group, ImpHalqInherent* root);

    int32_t get_Seed(int32_t& value) override;
    int32_t put_Seed(int32_t value) override;
    int32_t get_Type(HalqDsaRandomTypeEnum& value) override;
    int32_t put_Type(HalqDsaRandomTypeEnum value) override;
    int32_t get_DownConversionEnabled(bool& value) override;
    int32_t put_DownConversionEnabled(bool value) override;
    int32_t get_CenterFrequency(double& value) override;
    int32_t put_CenterFrequency(double value) override;

    const int32_t group;
    ImpHalqInherent* const root;
};
