#pragma once

// One trigger source of the modules: an analog channel, tach, DIO, DAC, external input or alarm
// of one card (a card source, "101!CH1"), or a source every card lists ("Immediate", "PXI0"),
// under "trigger/sources/<name>/". Enabling a source first tells every card whether the trigger
// now comes from an analog channel ("enable_analog" on the trigger group).

#include <cstdint>
#include <string>

#include "dsa/session/PropertyDelegate.h"
#include "dsa/trigger/ImpDsaSourceBase.h"

// "How the trigger source detects a trigger event." Passed to the modules unchanged.
enum HalqDsaTriggerSourceDetectionEnum : int32_t {
    HalqDsaTriggerSourceDetectionRise = 0,
    HalqDsaTriggerSourceDetectionFall = 1,
    HalqDsaTriggerSourceDetectionHigh = 1000,
    HalqDsaTriggerSourceDetectionLow = 1001,
};

// The generic digitizer layer's face; its delegates stay empty.
class LibDigitizerTriggerSource {
public:
    LibDigitizerTriggerSource() = default;
    virtual ~LibDigitizerTriggerSource() = default;
    LibDigitizerTriggerSource(const LibDigitizerTriggerSource&) = delete;
    LibDigitizerTriggerSource& operator=(const LibDigitizerTriggerSource&) = delete;

    virtual int32_t Configure(bool enabled, int32_t detection) = 0;
    virtual int32_t ConfigureAnalog(bool enabled, int32_t detection, double level, double hysteresis) = 0;
    virtual int32_t get_Enabled(bool& value) = 0;
    virtual int32_t put_Enabled(bool value) = 0;
    virtual int32_t get_Detection(int32_t& value) = 0;
    virtual int32_t put_Detection(int32_t value) = 0;
    virtual int32_t get_Filter(std::string& value) = 0;
    virtual int32_t put_Filter(std::string value) = 0;
    virtual int32_t get_EventId(std::string& value) = 0;
    virtual int32_t put_EventId(std::string value) = 0;
    virtual int32_t get_Hysteresis(double& value) = 0;
    virtual int32_t put_Hysteresis(double value) = 0;
    virtual int32_t get_Level(double& value) = 0;
    virtual int32_t put_Level(double value) = 0;

    PropertyDelegate<LibDigitizerTriggerSource, bool> Enabled;
    PropertyDelegate<LibDigitizerTriggerSource, int32_t> Detection;
    PropertyDelegate<LibDigitizerTriggerSource, std::string> Filter;
    PropertyDelegate<LibDigitizerTriggerSource, std::string> EventId;
    PropertyDelegate<LibDigitizerTriggerSource, double> Hysteresis;
    PropertyDelegate<LibDigitizerTriggerSource, double> Level;
};

// The face the COM trigger source bodies reach through the collection's Item.
class LibDsaTriggerSource {
public:
    LibDsaTriggerSource() = default;
    virtual ~LibDsaTriggerSource() = default;
    LibDsaTriggerSource(const LibDsaTriggerSource&) = delete;
    LibDsaTriggerSource& operator=(const LibDsaTriggerSource&) = delete;

    virtual int32_t Configure(bool enabled, HalqDsaTriggerSourceDetectionEnum detection) = 0;
    virtual int32_t ConfigureAnalog(bool enabled, HalqDsaTriggerSourceDetectionEnum detection, double level,
                                    double hysteresis) = 0;
    virtual int32_t get_Enabled(bool& value) = 0;
    virtual int32_t put_Enabled(bool value) = 0;
    virtual int32_t get_Detection(HalqDsaTriggerSourceDetectionEnum& value) = 0;
    virtual int32_t put_Detection(HalqDsaTriggerSourceDetectionEnum value) = 0;
    virtual int32_t get_Filter(std::string& value) = 0;
    virtual int32_t put_Filter(std::string value) = 0;
    virtual int32_t get_EventId(std::string& value) = 0;
    virtual int32_t put_EventId(std::string value) = 0;
    virtual int32_t get_Hysteresis(double& value) = 0;
    virtual int32_t put_Hysteresis(double value) = 0;
    virtual int32_t get_Level(double& value) = 0;
    virtual int32_t put_Level(double value) = 0;

    PropertyDelegate<LibDsaTriggerSource, bool> Enabled;
    PropertyDelegate<LibDsaTriggerSource, HalqDsaTriggerSourceDetectionEnum> Detection;
    PropertyDelegate<LibDsaTriggerSource, std::string> Filter;
    PropertyDelegate<LibDsaTriggerSource, std::string> EventId;
    PropertyDelegate<LibDsaTriggerSource, double> Hysteresis;
    PropertyDelegate<LibDsaTriggerSource, double> Level;
};

class ImpDigitizerTriggerSource : public LibDigitizerTriggerSource, public ImpDsaSourceBase {
public:
    int32_t Configure(bool enabled, int32_t detection) override;
    int32_t ConfigureAnalog(bool enabled, int32_t detection, double level, double hysteresis) override;
    // A shared source reads the master card's address alone while one is chosen.
    int32_t get_Enabled(bool& value) override;
    int32_t put_Enabled(bool value) override;
    int32_t get_Detection(int32_t& value) override;
    int32_t put_Detection(int32_t value) override;
    int32_t get_Filter(std::string& value) override;
    int32_t put_Filter(std::string value) override;
    int32_t get_EventId(std::string& value) override;
    int32_t put_EventId(std::string value) override;
    int32_t get_Hysteresis(double& value) override;
    int32_t put_Hysteresis(double value) override;
    int32_t get_Level(double& value) override;
    int32_t put_Level(double value) override;

    // The coordination runs over LAN; the generic form knows no sync object.
    virtual bool IsLanCoordination() { return false; }
    // The name holds "!CH": one card's analog input channel.
    virtual bool IsAnalogSource() const;
    virtual bool IsHeldEnabledAnalog() const { return IsAnalogSource() && heldEnabled; }
    // The address group of "trigger/" on every card; the generic form has none (-1).
    virtual int32_t GetTriggerGroup() { return -1; }
    // "enable_analog" = IsAnalogSource() to every card of the trigger group.
    virtual void WriteEnableAnalog();

protected:
    ImpDigitizerTriggerSource(std::string listedName, ImpHalqInherent* root, int32_t cardNumber,
                              int32_t collectionGroup, bool isCardSource);
    void BeforeEnabling() override { WriteEnableAnalog(); }
};

// Made and owned by the trigger source collection; every operation forwards to the digitizer part.
class ImpDsaTriggerSource : public LibDsaTriggerSource, public ImpDigitizerTriggerSource {
public:
    ImpDsaTriggerSource(std::string listedName, ImpHalqInherent* root, int32_t cardNumber, int32_t collectionGroup,
                        bool isCardSource);

    int32_t Configure(bool enabled, HalqDsaTriggerSourceDetectionEnum detection) override;
    int32_t ConfigureAnalog(bool enabled, HalqDsaTriggerSourceDetectionEnum detection, double level,
                            double hysteresis) override;
    int32_t get_Enabled(bool& value) override;
    int32_t put_Enabled(bool value) override;
    // The caller's variable changes only when the read returned 0.
    int32_t get_Detection(HalqDsaTriggerSourceDetectionEnum& value) override;
    int32_t put_Detection(HalqDsaTriggerSourceDetectionEnum value) override;
    int32_t get_Filter(std::string& value) override;
    int32_t put_Filter(std::string value) override;
    int32_t get_EventId(std::string& value) override;
    int32_t put_EventId(std::string value) override;
    int32_t get_Hysteresis(double& value) override;
    int32_t put_Hysteresis(double value) override;
    int32_t get_Level(double& value) override;
    int32_t put_Level(double value) override;
    using ImpDigitizerTriggerSource::Configure;
    using ImpDigitizerTriggerSource::ConfigureAnalog;
    using ImpDigitizerTriggerSource::get_Detection;
    using ImpDigitizerTriggerSource::put_Detection;

    std::string GetSoftwareCommandCard() override;
    bool IsLanCoordination() override;
    int32_t GetTriggerGroup() override;
};
