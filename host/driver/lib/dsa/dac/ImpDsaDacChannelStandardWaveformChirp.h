#pragma once

// The chirp settings of a DAC channel's function generator, used while its standard waveform is
// HalqDsaWaveformChirp (1007). Every read and write goes to the channel's module under
// "standard_waveform/chirp/"; nothing is kept, compared or converted (a minimum above the
// maximum frequency goes out as it is).

#include <cstdint>

#include "dsa/session/PropertyDelegate.h"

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

class LibDsaDacChannelStandardWaveformChirp {
public:
    LibDsaDacChannelStandardWaveformChirp() = default;
    virtual ~LibDsaDacChannelStandardWaveformChirp() = default;
    LibDsaDacChannelStandardWaveformChirp(const LibDsaDacChannelStandardWaveformChirp&) = delete;
    LibDsaDacChannelStandardWaveformChirp& operator=(const LibDsaDacChannelStandardWaveformChirp&) = delete;

    virtual int32_t get_MinFrequency(double& value) = 0;
    virtual int32_t put_MinFrequency(double value) = 0;
    virtual int32_t get_MaxFrequency(double& value) = 0;
    virtual int32_t put_MaxFrequency(double value) = 0;
    virtual int32_t get_Type(HalqDsaChirpTypeEnum& value) = 0;
    virtual int32_t put_Type(HalqDsaChirpTypeEnum value) = 0;
    virtual int32_t get_Direction(HalqDsaChirpDirectionEnum& value) = 0;
    virtual int32_t put_Direction(HalqDsaChirpDirectionEnum value) = 0;
    virtual int32_t get_Time(double& value) = 0;
    virtual int32_t put_Time(double value) = 0;
    virtual int32_t get_Mode(HalqDsaChirpModeEnum& value) = 0;
    virtual int32_t put_Mode(HalqDsaChirpModeEnum value) = 0;

    // Empty until the implementing constructor binds them.
    PropertyDelegate<LibDsaDacChannelStandardWaveformChirp, double> MinFrequency;
    PropertyDelegate<LibDsaDacChannelStandardWaveformChirp, double> MaxFrequency;
    PropertyDelegate<LibDsaDacChannelStandardWaveformChirp, HalqDsaChirpTypeEnum> Type;
    PropertyDelegate<LibDsaDacChannelStandardWaveformChirp, HalqDsaChirpDirectionEnum> Direction;
    PropertyDelegate<LibDsaDacChannelStandardWaveformChirp, double> Time;
    PropertyDelegate<LibDsaDacChannelStandardWaveformChirp, HalqDsaChirpModeEnum> Mode;
};

// Bound to the DAC channel's own address group of one address; owned by the standard waveform.
class ImpDsaDacChannelStandardWaveformChirp : public LibDsaDacChannelStandardWaveformChirp {
public:
    ImpDsaDacChannelStandardWaveformChirp(int32_t group, ImpHalqInherent* root);

    int32_t get_MinFrequency(double& value) override;
    int32_t put_MinFrequency(double value) override;
    int32_t get_MaxFrequency(double& value) override;
    int32_t put_MaxFrequency(double value) override;
    int32_t get_Type(HalqDsaChirpTypeEnum& value) override;
    int32_t put_Type(HalqDsaChirpTypeEnum value) override;
    int32_t get_Direction(HalqDsaChirpDirectionEnum& value) override;
    int32_t put_Direction(HalqDsaChirpDirectionEnum value) override;
    int32_t get_Time(double& value) override;
    int32_t put_Time(double value) override;
    int32_t get_Mode(HalqDsaChirpModeEnum& value) override;
    int32_t put_Mode(HalqDsaChirpModeEnum value) override;

    const int32_t group;
    ImpHalqInherent* const root;
};
