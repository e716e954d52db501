#pragma once

// One tachometer input of one card, with its pulse-ratio synthesis and its FIFO. The channel
// registers its own base address ("<card list>tach/channels/<entry>/") as an address group of one
// address, so every request of the channel, its pulses and its FIFO goes to that input alone. It
// keeps no setting: each property operation is one read or one write of one key.
//
// No lock of its own: the COM layer serialises calls per channel object, and the fields are
// written only by the constructor.

#include <cstdint>
#include <string>

#include "dsa/session/Coupling.h"
#include "dsa/session/PropertyDelegate.h"
#include "dsa/tach_dio/ImpDsaTachFifo.h"

class ImpHalqInherent;

// The numbers travel unchanged in both directions, whether or not they name a member.
enum HalqDsaTachSlopeEnum : int32_t {
    HalqDsaTachSlopePositive = 1000,
    HalqDsaTachSlopeNegative = 1001,
};

// ---- Pulse-ratio synthesis: "ratio_synthesis/multiplier" and "ratio_synthesis/divider" ----

class LibDsaTachPulses {
public:
    LibDsaTachPulses() = default;
    virtual ~LibDsaTachPulses() = default;
    LibDsaTachPulses(const LibDsaTachPulses&) = delete;
    LibDsaTachPulses& operator=(const LibDsaTachPulses&) = delete;

    virtual int32_t get_Multiplier(int32_t& value) = 0;
    virtual int32_t put_Multiplier(int32_t value) = 0;
    virtual int32_t get_Divider(int32_t& value) = 0;
    virtual int32_t put_Divider(int32_t value) = 0;

    PropertyDelegate<LibDsaTachPulses, int32_t> Multiplier;
    PropertyDelegate<LibDsaTachPulses, int32_t> Divider;
};

class ImpDsaTachPulses : public LibDsaTachPulses {
public:
    // `group` is the tach channel's group; `session` the ImpDsa root.
    ImpDsaTachPulses(int32_t group, ImpHalqInherent* session);

    int32_t get_Multiplier(int32_t& value) override;
    int32_t put_Multiplier(int32_t value) override;
    int32_t get_Divider(int32_t& value) override;
    int32_t put_Divider(int32_t value) override;

    int32_t tachGroup;
    ImpHalqInherent* root;
};

// ---- The channel ----

class LibDsaTachChannel {
public:
    LibDsaTachChannel() = default;
    virtual ~LibDsaTachChannel() = default;
    LibDsaTachChannel(const LibDsaTachChannel&) = delete;
    LibDsaTachChannel& operator=(const LibDsaTachChannel&) = delete;

    virtual int32_t Configure(bool enabled, double range, int32_t coupling, double level, int32_t slope,
                              double hysteresis, double maxFrequency, double minFrequency,
                              double pulsesPerRevolution) = 0;
    virtual int32_t get_Coupling(int32_t& value) = 0;
    virtual int32_t put_Coupling(int32_t value) = 0;
    virtual int32_t get_Enabled(bool& value) = 0;
    virtual int32_t put_Enabled(bool value) = 0;
    virtual int32_t get_Impedance(double& value) = 0;
    virtual int32_t get_Level(double& value) = 0;
    virtual int32_t put_Level(double value) = 0;
    virtual int32_t get_Hysteresis(double& value) = 0;
    virtual int32_t put_Hysteresis(double value) = 0;
    virtual int32_t get_Slope(int32_t& value) = 0;
    virtual int32_t put_Slope(int32_t value) = 0;
    virtual int32_t get_Range(double& value) = 0;
    virtual int32_t put_Range(double value) = 0;
    virtual int32_t get_MaxFrequency(double& value) = 0;
    virtual int32_t put_MaxFrequency(double value) = 0;
    virtual int32_t get_MinFrequency(double& value) = 0;
    virtual int32_t put_MinFrequency(double value) = 0;
    virtual int32_t get_PulsesPerRevolution(double& value) = 0;
    virtual int32_t put_PulsesPerRevolution(double value) = 0;
    virtual int32_t get_RPM(double& value) = 0;

    // Owned by the implementing channel.
    LibDsaTachPulses* Pulses = nullptr;
    LibDsaTachFifo* FIFO = nullptr;
    // Empty until the implementing constructor binds them; Impedance and RPM are read-only.
    PropertyDelegate<LibDsaTachChannel, int32_t> Coupling;
    PropertyDelegate<LibDsaTachChannel, bool> Enabled;
    PropertyDelegate<LibDsaTachChannel, double> Impedance;
    PropertyDelegate<LibDsaTachChannel, double> Level;
    PropertyDelegate<LibDsaTachChannel, double> Hysteresis;
    PropertyDelegate<LibDsaTachChannel, int32_t> Slope;
    PropertyDelegate<LibDsaTachChannel, double> Range;
    PropertyDelegate<LibDsaTachChannel, double> MaxFrequency;
    PropertyDelegate<LibDsaTachChannel, double> MinFrequency;
    PropertyDelegate<LibDsaTachChannel, double> PulsesPerRevolution;
    PropertyDelegate<LibDsaTachChannel, double> RPM;
};

class ImpDsaTachChannel : public LibDsaTachChannel {
public:
    // `session` is the ImpDsa root; `baseAddress` the input's full address, ending in "/".
    ImpDsaTachChannel(ImpHalqInherent* session, std::string channelName, std::string baseAddress);
    // Deletes the pulses, then the FIFO; nothing escapes.
    ~ImpDsaTachChannel() override;

    int32_t Configure(bool enabled, double range, int32_t coupling, double level, int32_t slope, double hysteresis,
                      double maxFrequency, double minFrequency, double pulsesPerRevolution) override;
    int32_t get_Coupling(int32_t& value) override;
    int32_t put_Coupling(int32_t value) override;
    int32_t get_Enabled(bool& value) override;
    int32_t put_Enabled(bool value) override;
    int32_t get_Impedance(double& value) override;
    int32_t get_Level(double& value) override;
    int32_t put_Level(double value) override;
    int32_t get_Hysteresis(double& value) override;
    int32_t put_Hysteresis(double value) override;
    int32_t get_Slope(int32_t& value) override;
    int32_t put_Slope(int32_t value) override;
    int32_t get_Range(double& value) override;
    int32_t put_Range(double value) override;
    int32_t get_MaxFrequency(double& value) override;
    int32_t put_MaxFrequency(double value) override;
    int32_t get_MinFrequency(double& value) override;
    int32_t put_MinFrequency(double value) override;
    int32_t get_PulsesPerRevolution(double& value) override;
    int32_t put_PulsesPerRevolution(double value) override;
    int32_t get_RPM(double& value) override;

    std::string GetName() const { return name; }
    // The FIFO as the collection and the root use it (stream ids, disabling).
    ImpDsaTachFifo& Fifo() const { return *static_cast<ImpDsaTachFifo*>(FIFO); }

    int32_t groupIndex;
    const std::string name;
    ImpHalqInherent* root;
};
