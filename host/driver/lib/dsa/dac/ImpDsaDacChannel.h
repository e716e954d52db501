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
#include "dsa/session/PropertyDelegate.h"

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

// The channel as the COM DAC channel class reaches it: methods as virtual calls, properties
// through the delegates, sub-objects through the pointers.
class LibDsaDacChannel {
public:
    LibDsaDacChannel() = default;
    virtual ~LibDsaDacChannel() = default;
    LibDsaDacChannel(const LibDsaDacChannel&) = delete;
    LibDsaDacChannel& operator=(const LibDsaDacChannel&) = delete;

    virtual int32_t Configure(bool enabled, HalqDsaDacOperationModeEnum operationMode,
                              HalqDsaDacOutputModeEnum outputMode, double burstDutyCycle, double rampRate) = 0;
    virtual int32_t ClearShutdown() = 0;
    virtual int32_t get_Enabled(bool& value) = 0;
    virtual int32_t put_Enabled(bool value) = 0;
    virtual int32_t get_Range(double& value) = 0;
    virtual int32_t put_Range(double value) = 0;
    virtual int32_t get_RampRate(double& value) = 0;
    virtual int32_t put_RampRate(double value) = 0;
    virtual int32_t get_Impedance(double& value) = 0;
    virtual int32_t get_OperationMode(HalqDsaDacOperationModeEnum& value) = 0;
    virtual int32_t put_OperationMode(HalqDsaDacOperationModeEnum value) = 0;
    virtual int32_t get_OutputMode(HalqDsaDacOutputModeEnum& value) = 0;
    virtual int32_t put_OutputMode(HalqDsaDacOutputModeEnum value) = 0;
    virtual int32_t get_SummerEnabled(bool& value) = 0;
    virtual int32_t put_SummerEnabled(bool value) = 0;
    virtual int32_t get_BurstDutyCycle(double& value) = 0;
    virtual int32_t put_BurstDutyCycle(double value) = 0;
    virtual int32_t get_State(HalqDsaOutputStateEnum& value) = 0;
    virtual int32_t get_Status(int32_t& value) = 0;
    virtual int32_t get_ShutdownRampRate(HalqDsaDacShutdownRampRateEnum& value) = 0;
    virtual int32_t put_ShutdownRampRate(HalqDsaDacShutdownRampRateEnum value) = 0;

    // Owned by the implementing object.
    LibDsaDacChannelSampling* Sampling = nullptr;
    LibDsaDacChannelStandardWaveform* StandardWaveform = nullptr;
    LibDsaDacChannelArbitrary* Arbitrary = nullptr;

    // Impedance, State and Status are read-only. Empty until the implementing constructor binds them.
    PropertyDelegate<LibDsaDacChannel, bool> Enabled;
    PropertyDelegate<LibDsaDacChannel, double> Range;
    PropertyDelegate<LibDsaDacChannel, double> RampRate;
    PropertyDelegate<LibDsaDacChannel, double> Impedance;
    PropertyDelegate<LibDsaDacChannel, HalqDsaDacOperationModeEnum> OperationMode;
    PropertyDelegate<LibDsaDacChannel, HalqDsaDacOutputModeEnum> OutputMode;
    PropertyDelegate<LibDsaDacChannel, bool> SummerEnabled;
    PropertyDelegate<LibDsaDacChannel, double> BurstDutyCycle;
    PropertyDelegate<LibDsaDacChannel, HalqDsaOutputStateEnum> State;
    PropertyDelegate<LibDsaDacChannel, int32_t> Status;
    PropertyDelegate<LibDsaDacChannel, HalqDsaDacShutdownRampRateEnum> ShutdownRampRate;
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

    // One batch of five writes: enabled, operation_mode, output_mode, burst_duty_cycle and
    // ramp_rate, the values as given.
    int32_t Configure(bool enabled, HalqDsaDacOperationModeEnum operationMode, HalqDsaDacOutputModeEnum outputMode,
                      double burstDutyCycle, double rampRate) override;
    // The integer 0 to "clear_shutdown": the module clears the shutdown of every DAC channel of
    // this card (other cards need their own call).
    int32_t ClearShutdown() override;
    int32_t get_Enabled(bool& value) override;
    int32_t put_Enabled(bool value) override;
    int32_t get_Range(double& value) override;
    int32_t put_Range(double value) override;
    int32_t get_RampRate(double& value) override;
    int32_t put_RampRate(double value) override;
    int32_t get_Impedance(double& value) override;
    int32_t get_OperationMode(HalqDsaDacOperationModeEnum& value) override;
    int32_t put_OperationMode(HalqDsaDacOperationModeEnum value) override;
    int32_t get_OutputMode(HalqDsaDacOutputModeEnum& value) override;
    int32_t put_OutputMode(HalqDsaDacOutputModeEnum value) override;
    int32_t get_SummerEnabled(bool& value) override;
    int32_t put_SummerEnabled(bool value) override;
    int32_t get_BurstDutyCycle(double& value) override;
    int32_t put_BurstDutyCycle(double value) override;
    int32_t get_State(HalqDsaOutputStateEnum& value) override;
    int32_t get_Status(int32_t& value) override;
    int32_t get_ShutdownRampRate(HalqDsaDacShutdownRampRateEnum& value) override;
    int32_t put_ShutdownRampRate(HalqDsaDacShutdownRampRateEnum value) override;

    // "<card number>!<entry>", fixed for the object's life.
    std::string GetName() const { return name; }

    int32_t groupIndex = -1;
    const std::string name;
    ImpHalqInherent* const root;

private:
    void DeleteSubObjects() noexcept;
};
