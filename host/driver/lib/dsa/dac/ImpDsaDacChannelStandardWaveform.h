#pragma once

// The function generator of one DAC channel: waveform shape, amplitude, DC offset, frequency,
// start phase, the square wave's high duty cycle and the update mode, and the software update
// that applies pending changes. The modules keep every setting; each operation is one request
// (Configure three) under "standard_waveform/" of the channel's module.

#include <cstdint>

#include "dsa/dac/ImpDsaDacChannelStandardWaveformChirp.h"
#include "dsa/dac/ImpDsaDacChannelStandardWaveformRandom.h"
#include "dsa/session/ModelTables.h"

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

// The members in slot order. Configure makes three requests, each waiting for the one before:
// dc_offset 0.0, then the waveform, then one batch of frequency, amplitude, dc_offset, start_phase
// and update_mode; a failure stops there and undoes nothing, and the duty cycle is never written
// there. SendSoftwareUpdate writes the integer 0 to "standard_waveform/send_software_update". Each
// property is one value under "standard_waveform/" whose not-supported report names the key; the
// enumerations travel as their 32-bit numbers, stored into the caller's variable inside the frame.
#define HALQ_DAC_STANDARD_WAVEFORM_MEMBERS(METHOD, PROPERTY, C)                                                    \
    METHOD(C, Configure,                                                                                           \
           ((HalqDsaWaveformEnum, waveform))((double, amplitude))((double, dcOffset))((double, frequency))(        \
               (double, startPhase))((HalqDsaWaveformUpdateModeEnum, updateMode)),                                 \
           BODY, ())                                                                                               \
    METHOD(C, SendSoftwareUpdate, , BODY, ())                                                                      \
    PROPERTY(C, DutyCycleHigh, double, double, RW, GROUP, ("standard_waveform/duty_cycle_high", model::Key))       \
    PROPERTY(C, Amplitude, double, double, RW, GROUP, ("standard_waveform/amplitude", model::Key))                 \
    PROPERTY(C, DCOffset, double, double, RW, GROUP, ("standard_waveform/dc_offset", model::Key))                  \
    PROPERTY(C, Frequency, double, double, RW, GROUP, ("standard_waveform/frequency", model::Key))                 \
    PROPERTY(C, StartPhase, double, double, RW, GROUP, ("standard_waveform/start_phase", model::Key))              \
    PROPERTY(C, Waveform, HalqDsaWaveformEnum, HalqDsaWaveformEnum, RW, GROUP_IN_FRAME,                            \
             ("standard_waveform/waveform", model::Key))                                                           \
    PROPERTY(C, UpdateMode, HalqDsaWaveformUpdateModeEnum, HalqDsaWaveformUpdateModeEnum, RW, GROUP_IN_FRAME,      \
             ("standard_waveform/update_mode", model::Key))

class LibDsaDacChannelStandardWaveform {
public:
    LibDsaDacChannelStandardWaveform() = default;
    virtual ~LibDsaDacChannelStandardWaveform() = default;
    LibDsaDacChannelStandardWaveform(const LibDsaDacChannelStandardWaveform&) = delete;
    LibDsaDacChannelStandardWaveform& operator=(const LibDsaDacChannelStandardWaveform&) = delete;

    HALQ_MODEL_PURE(HALQ_DAC_STANDARD_WAVEFORM_MEMBERS, DSA)

    // Owned by the implementing object.
    LibDsaDacChannelStandardWaveformRandom* Random = nullptr;
    LibDsaDacChannelStandardWaveformChirp* Chirp = nullptr;

    // Empty until the implementing constructor binds them.
    HALQ_MODEL_DELEGATES(HALQ_DAC_STANDARD_WAVEFORM_MEMBERS, DSA, LibDsaDacChannelStandardWaveform)
};

// Bound to the DAC channel's own address group of one address; owned by the channel. Owns the
// random-noise and chirp settings, made in that order with the same group and root.
class ImpDsaDacChannelStandardWaveform : public LibDsaDacChannelStandardWaveform {
public:
    ImpDsaDacChannelStandardWaveform(int32_t group, ImpHalqInherent* root);
    // Deletes the random-noise settings, then the chirp settings.
    ~ImpDsaDacChannelStandardWaveform() override;

    HALQ_MODEL_OVERRIDES(HALQ_DAC_STANDARD_WAVEFORM_MEMBERS, DSA)

    const int32_t group;
    ImpHalqInherent* const root;
};
