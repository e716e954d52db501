#pragma once

// One waveform output of one multi-function card. The channel registers its own path
// ("<card>dac/channels/<entry>/") as an address group of one address, so every request of the
// channel and of its sub-objects goes to that module, relative to that path. It keeps no
// setting: each property operation is one read or one write of one key.
//
// No lock of its own: the COM layer serialises calls per channel object, and the fields are
// written only by the constructor.

#include <cstdint>
#include <string>

#include "dsa/dac/ImpDsaDacChannelArbitrary.h"
#include "dsa/dac/ImpDsaDacChannelStandardWaveform.h"
#include "dsa/sampling/ImpDsaDacChannelSampling.h"
#include "dsa/session/ModelTables.h"

class ImpHalqInherent;

// The numbers travel unchanged in both directions, whether or not they name a member.
enum HalqDsaDacOperationModeEnum : int32_t {
    HalqDsaDacOperationModeContinuous = 1000,
    HalqDsaDacOperationModeBurst = 1001,
    HalqDsaDacOperationModeSequenced = 1002,
};

enum HalqDsaDacOutputModeEnum : int32_t {
    HalqDsaDacOutputModeFunction = 1000,
    HalqDsaDacOutputModeArbitrary = 1001,
    HalqDsaDacOutputModeSequence = 1002,
    HalqDsaDacOutputModeStreaming = 1003,
    HalqDsaDacOutputModeCOLA = 1004,
};

enum HalqDsaOutputStateEnum : int32_t {
    HalqDsaOutputStateIdle = 1000,
    HalqDsaOutputStateRampingUp = 1001,
    HalqDsaOutputStateRunning = 1002,
    HalqDsaOutputStateRampingDown = 1003,
    HalqDsaOutputStateShutdown = 1004,
};

enum HalqDsaDacShutdownRampRateEnum : int32_t {
    HalqDsaDacShutdownRampRateFast = 1000,
    HalqDsaDacShutdownRampRateSlow = 1001,
};

// ---- The channel ----

// The members in slot order. Configure is one batch of five writes: enabled, operation_mode,
// output_mode, burst_duty_cycle and ramp_rate, the values as given. ClearShutdown writes the
// integer 0 to "clear_shutdown": the module clears the shutdown of every DAC channel of this card
// (other cards need their own call). Each property is one value at its key below the channel's
// path; the not-supported report names the key, except SummerEnabled's, which names the
// property. The enumerations travel as their 32-bit numbers, stored into the caller's variable
// inside the frame.
#define HALQ_DAC_CHANNEL_MEMBERS(METHOD, PROPERTY, C)                                                              \
    METHOD(C, Configure,                                                                                           \
           ((bool, enabled))((HalqDsaDacOperationModeEnum, operationMode))((HalqDsaDacOutputModeEnum, outputMode))( \
               (double, burstDutyCycle))((double, rampRate)),                                                      \
           BODY, ())                                                                                               \
    METHOD(C, ClearShutdown, , BODY, ())                                                                           \
    PROPERTY(C, Enabled, bool, bool, RW, GROUP, ("enabled", model::Key))                                           \
    PROPERTY(C, Range, double, double, RW, GROUP, ("range", model::Key))                                           \
    PROPERTY(C, RampRate, double, double, RW, GROUP, ("ramp_rate", model::Key))                                    \
    PROPERTY(C, Impedance, double, double, RO, GROUP, ("impedance", model::Key))                                   \
    PROPERTY(C, OperationMode, HalqDsaDacOperationModeEnum, HalqDsaDacOperationModeEnum, RW, GROUP_IN_FRAME,       \
             ("operation_mode", model::Key))                                                                       \
    PROPERTY(C, OutputMode, HalqDsaDacOutputModeEnum, HalqDsaDacOutputModeEnum, RW, GROUP_IN_FRAME,                \
             ("output_mode", model::Key))                                                                          \
    PROPERTY(C, SummerEnabled, bool, bool, RW, GROUP, ("summing_enabled", model::Member))                          \
    PROPERTY(C, BurstDutyCycle, double, double, RW, GROUP, ("burst_duty_cycle", model::Key))                       \
    PROPERTY(C, State, HalqDsaOutputStateEnum, HalqDsaOutputStateEnum, RO, GROUP_IN_FRAME, ("state", model::Key))  \
    PROPERTY(C, Status, int32_t, int32_t, RO, GROUP, ("status", model::Key))                                       \
    PROPERTY(C, ShutdownRampRate, HalqDsaDacShutdownRampRateEnum, HalqDsaDacShutdownRampRateEnum, RW,              \
             GROUP_IN_FRAME, ("shutdown_ramp_rate", model::Key))

// The channel as the COM DAC channel class reaches it: methods as virtual calls, properties
// through the delegates, sub-objects through the pointers.
class LibDsaDacChannel {
public:
    LibDsaDacChannel() = default;
    virtual ~LibDsaDacChannel() = default;
    LibDsaDacChannel(const LibDsaDacChannel&) = delete;
    LibDsaDacChannel& operator=(const LibDsaDacChannel&) = delete;

    HALQ_MODEL_PURE(HALQ_DAC_CHANNEL_MEMBERS, DSA)

    // Owned by the implementing object.
    LibDsaDacChannelSampling* Sampling = nullptr;
    LibDsaDacChannelStandardWaveform* StandardWaveform = nullptr;
    LibDsaDacChannelArbitrary* Arbitrary = nullptr;

    // Impedance, State and Status are read-only. Empty until the implementing constructor binds them.
    HALQ_MODEL_DELEGATES(HALQ_DAC_CHANNEL_MEMBERS, DSA, LibDsaDacChannel)
};

class ImpDsaDacChannel : public LibDsaDacChannel {
public:
    // `root` is the ImpDsa root (the client manager must exist); `path` ends in "/". Registers a
    // new address group holding the path alone, then makes the sampling settings, the standard
    // waveform and the arbitrary output on it.
    ImpDsaDacChannel(ImpHalqInherent* root, const std::string& name, const std::string& path);
    // Deletes the sampling settings, the standard waveform, then the arbitrary output. The
    // address group stays until the client manager is reset.
    ~ImpDsaDacChannel() override;

    HALQ_MODEL_OVERRIDES(HALQ_DAC_CHANNEL_MEMBERS, DSA)

    // "<card number>!<entry>", fixed for the object's life.
    std::string GetName() const { return name; }

    int32_t groupIndex = -1;
    const std::string name;
    ImpHalqInherent* const root;

private:
    void DeleteSubObjects() noexcept;
};
