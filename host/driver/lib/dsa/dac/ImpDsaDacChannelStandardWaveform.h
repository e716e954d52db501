#pragma once

// The function generator of one DAC channel: waveform shape, amplitude, DC offset, frequency,
// start phase, the square wave's high duty cycle and the update mode, and the software update
// that applies pending changes. The modules keep every setting; each operation is one request
// (Configure three) under "standard_waveform/" of the channel's module.

#include <cstdint>

#include "dsa/dac/ImpDsaDacChannelStandardWaveformChirp.h"
#include "dsa/dac/ImpDsaDacChannelStandardWaveformRandom.h"
#include "dsa/session/PropertyDelegate.h"

class ImpHalqInherent;

enum HalqDsaWaveformEnum : int32_t {
    HalqDsaWaveformSine = 1000,
    HalqDsaWaveformSquare = 1001,
    HalqDsaWaveformTriangle = 1002,
    HalqDsaWaveformRampUp = 1003,
    HalqDsaWaveformRampDown = 1004,
    HalqDsaWaveformDC = 1005,
    HalqDsaWaveformRandom = 1006,
    HalqDsaWaveformChirp = 1007,
};

enum HalqDsaWaveformUpdateModeEnum : int32_t {
    HalqDsaWaveformUpdateModeImmediate = 1000,
    HalqDsaWaveformUpdateModeSoftware = 1001,
    HalqDsaWaveformUpdateModeZeroXing = 1002,
    HalqDsaWaveformUpdateModeTrigger = 1003,
    HalqDsaWaveformUpdateModeTriggerZeroXing = 1004,
};

class LibDsaDacChannelStandardWaveform {
public:
    LibDsaDacChannelStandardWaveform() = default;
    virtual ~LibDsaDacChannelStandardWaveform() = default;
    LibDsaDacChannelStandardWaveform(const LibDsaDacChannelStandardWaveform&) = delete;
    LibDsaDacChannelStandardWaveform& operator=(const LibDsaDacChannelStandardWaveform&) = delete;

    virtual int32_t Configure(HalqDsaWaveformEnum waveform, double amplitude, double dcOffset, double frequency,
                              double startPhase, HalqDsaWaveformUpdateModeEnum updateMode) = 0;
    virtual int32_t SendSoftwareUpdate() = 0;
    virtual int32_t get_DutyCycleHigh(double& value) = 0;
    virtual int32_t put_DutyCycleHigh(double value) = 0;
    virtual int32_t get_Amplitude(double& value) = 0;
    virtual int32_t put_Amplitude(double value) = 0;
    virtual int32_t get_DCOffset(double& value) = 0;
    virtual int32_t put_DCOffset(double value) = 0;
    virtual int32_t get_Frequency(double& value) = 0;
    virtual int32_t put_Frequency(double value) = 0;
    virtual int32_t get_StartPhase(double& value) = 0;
    virtual int32_t put_StartPhase(double value) = 0;
    virtual int32_t get_Waveform(HalqDsaWaveformEnum& value) = 0;
    virtual int32_t put_Waveform(HalqDsaWaveformEnum value) = 0;
    virtual int32_t get_UpdateMode(HalqDsaWaveformUpdateModeEnum& value) = 0;
    virtual int32_t put_UpdateMode(HalqDsaWaveformUpdateModeEnum value) = 0;

    // Owned by the implementing object.
    LibDsaDacChannelStandardWaveformRandom* Random = nullptr;
    LibDsaDacChannelStandardWaveformChirp* Chirp = nullptr;

    // Empty until the implementing constructor binds them.
    PropertyDelegate<LibDsaDacChannelStandardWaveform, double> DutyCycleHigh;
    PropertyDelegate<LibDsaDacChannelStandardWaveform, double> Amplitude;
    PropertyDelegate<LibDsaDacChannelStandardWaveform, double> DCOffset;
    PropertyDelegate<LibDsaDacChannelStandardWaveform, double> Frequency;
    PropertyDelegate<LibDsaDacChannelStandardWaveform, double> StartPhase;
    PropertyDelegate<LibDsaDacChannelStandardWaveform, HalqDsaWaveformEnum> Waveform;
    PropertyDelegate<LibDsaDacChannelStandardWaveform, HalqDsaWaveformUpdateModeEnum> UpdateMode;
};

// Bound to the DAC channel's own address group of one address; owned by the channel. Owns the
// random-noise and chirp settings, made in that order with the same group and root.
class ImpDsaDacChannelStandardWaveform : public LibDsaDacChannelStandardWaveform {
public:
    ImpDsaDacChannelStandardWaveform(int32_t group, ImpHalqInherent* root);
    // Deletes the random-noise settings, then the chirp settings.
    ~ImpDsaDacChannelStandardWaveform() override;

    // Three requests, each waiting for the one before: dc_offset 0.0, then the waveform, then one
    // batch of frequency, amplitude, dc_offset, start_phase and update_mode. A failure stops
    // there and undoes nothing. The duty cycle is never written here.
    int32_t Configure(HalqDsaWaveformEnum waveform, double amplitude, double dcOffset, double frequency,
                      double startPhase, HalqDsaWaveformUpdateModeEnum updateMode) override;
    // The integer 0 to "standard_waveform/send_software_update".
    int32_t SendSoftwareUpdate() override;
    int32_t get_DutyCycleHigh(double& value) override;
    int32_t put_DutyCycleHigh(double value) override;
    int32_t get_Amplitude(double& value) override;
    int32_t put_Amplitude(double value) override;
    int32_t get_DCOffset(double& value) override;
    int32_t put_DCOffset(double value) override;
    int32_t get_Frequency(double& value) override;
    int32_t put_Frequency(double value) override;
    int32_t get_StartPhase(double& value) override;
    int32_t put_StartPhase(double value) override;
    int32_t get_Waveform(HalqDsaWaveformEnum& value) override;
    int32_t put_Waveform(HalqDsaWaveformEnum value) override;
    int32_t get_UpdateMode(HalqDsaWaveformUpdateModeEnum& value) override;
    int32_t put_UpdateMode(HalqDsaWaveformUpdateModeEnum value) override;

    const int32_t group;
    ImpHalqInherent* const root;
};
