#pragma once

// One arm source of the modules under "arm/sources/<name>/": a tach, DIO, external input or alarm
// of one card (a card source, "101!TACH1"), or a source every card lists ("Immediate", "CH1").
// Each owns its RPM settings, read and written under the same addresses.

#include <cstdint>
#include <memory>
#include <string>

#include "dsa/session/PropertyDelegate.h"
#include "dsa/trigger/ImpDsaSourceBase.h"

// "How the arm source detects an arm event." Passed to the modules unchanged.
enum HalqDsaArmSourceDetectionEnum : int32_t {
    HalqDsaArmSourceDetectionRise = 0,
    HalqDsaArmSourceDetectionFall = 1,
    HalqDsaArmSourceDetectionHigh = 2,
    HalqDsaArmSourceDetectionLow = 3,
    HalqDsaArmSourceDetectionRPMUp = 1000,
    HalqDsaArmSourceDetectionRPMDown = 1001,
    HalqDsaArmSourceDetectionRPMBoth = 1002,
};

// The speed range and step of a tach arm source with an RPM detection.
class LibDsaArmSourceRpm {
public:
    LibDsaArmSourceRpm() = default;
    virtual ~LibDsaArmSourceRpm() = default;
    LibDsaArmSourceRpm(const LibDsaArmSourceRpm&) = delete;
    LibDsaArmSourceRpm& operator=(const LibDsaArmSourceRpm&) = delete;

    virtual int32_t get_Minimum(double& value) = 0;
    virtual int32_t put_Minimum(double value) = 0;
    virtual int32_t get_Maximum(double& value) = 0;
    virtual int32_t put_Maximum(double value) = 0;
    virtual int32_t get_Interval(double& value) = 0;
    virtual int32_t put_Interval(double value) = 0;

    PropertyDelegate<LibDsaArmSourceRpm, double> Minimum;
    PropertyDelegate<LibDsaArmSourceRpm, double> Maximum;
    PropertyDelegate<LibDsaArmSourceRpm, double> Interval;
};

// Holds no values: every property is a group read or write of "rpm/..." on the arm source's group.
class ImpDsaArmSourceRpm : public LibDsaArmSourceRpm {
public:
    ImpDsaArmSourceRpm(ImpHalqInherent* root, int32_t group);

    int32_t get_Minimum(double& value) override;
    int32_t put_Minimum(double value) override;
    int32_t get_Maximum(double& value) override;
    int32_t put_Maximum(double value) override;
    int32_t get_Interval(double& value) override;
    int32_t put_Interval(double value) override;

    const int32_t group;
    ImpHalqInherent* const root;
};

// The generic digitizer layer's face; its delegates stay empty.
class LibDigitizerArmSource {
public:
    LibDigitizerArmSource() = default;
    virtual ~LibDigitizerArmSource() = default;
    LibDigitizerArmSource(const LibDigitizerArmSource&) = delete;
    LibDigitizerArmSource& operator=(const LibDigitizerArmSource&) = delete;

    virtual int32_t Configure(bool enabled, int32_t detection) = 0;
    virtual int32_t get_Enabled(bool& value) = 0;
    virtual int32_t put_Enabled(bool value) = 0;
    virtual int32_t get_Detection(int32_t& value) = 0;
    virtual int32_t put_Detection(int32_t value) = 0;
    virtual int32_t get_Filter(std::string& value) = 0;
    virtual int32_t put_Filter(std::string value) = 0;
    virtual int32_t get_EventId(std::string& value) = 0;
    virtual int32_t put_EventId(std::string value) = 0;

    PropertyDelegate<LibDigitizerArmSource, bool> Enabled;
    PropertyDelegate<LibDigitizerArmSource, int32_t> Detection;
    PropertyDelegate<LibDigitizerArmSource, std::string> Filter;
    PropertyDelegate<LibDigitizerArmSource, std::string> EventId;
};

// The face the COM arm source bodies reach through the collection's Item.
class LibDsaArmSource {
public:
    LibDsaArmSource() = default;
    virtual ~LibDsaArmSource() = default;
    LibDsaArmSource(const LibDsaArmSource&) = delete;
    LibDsaArmSource& operator=(const LibDsaArmSource&) = delete;

    virtual int32_t Configure(bool enabled, HalqDsaArmSourceDetectionEnum detection) = 0;
    virtual int32_t get_Enabled(bool& value) = 0;
    virtual int32_t put_Enabled(bool value) = 0;
    virtual int32_t get_Detection(HalqDsaArmSourceDetectionEnum& value) = 0;
    virtual int32_t put_Detection(HalqDsaArmSourceDetectionEnum value) = 0;
    virtual int32_t get_Filter(std::string& value) = 0;
    virtual int32_t put_Filter(std::string value) = 0;
    virtual int32_t get_EventId(std::string& value) = 0;
    virtual int32_t put_EventId(std::string value) = 0;
    virtual int32_t get_Pattern(int32_t& value) = 0;
    virtual int32_t put_Pattern(int32_t value) = 0;

    // Owned by the ImpDsaArmSource.
    LibDsaArmSourceRpm* Rpm = nullptr;
    PropertyDelegate<LibDsaArmSource, bool> Enabled;
    PropertyDelegate<LibDsaArmSource, HalqDsaArmSourceDetectionEnum> Detection;
    PropertyDelegate<LibDsaArmSource, std::string> Filter;
    PropertyDelegate<LibDsaArmSource, std::string> EventId;
    PropertyDelegate<LibDsaArmSource, int32_t> Pattern;
};

class ImpDigitizerArmSource : public LibDigitizerArmSource, public ImpDsaSourceBase {
public:
    int32_t Configure(bool enabled, int32_t detection) override;
    // A shared source reads the master card's address alone while one is chosen.
    int32_t get_Enabled(bool& value) override;
    int32_t put_Enabled(bool value) override;
    int32_t get_Detection(int32_t& value) override;
    int32_t put_Detection(int32_t value) override;
    int32_t get_Filter(std::string& value) override;
    int32_t put_Filter(std::string value) override;
    int32_t get_EventId(std::string& value) override;
    int32_t put_EventId(std::string value) override;

protected:
    ImpDigitizerArmSource(std::string listedName, ImpHalqInherent* root, int32_t cardNumber, int32_t collectionGroup,
                          bool isCardSource);
};

// Made and owned by the arm source collection; every operation forwards to the digitizer part.
class ImpDsaArmSource : public LibDsaArmSource, public ImpDigitizerArmSource {
public:
    ImpDsaArmSource(std::string listedName, ImpHalqInherent* root, int32_t cardNumber, int32_t collectionGroup,
                    bool isCardSource);
    ~ImpDsaArmSource() override;

    int32_t Configure(bool enabled, HalqDsaArmSourceDetectionEnum detection) override;
    int32_t get_Enabled(bool& value) override;
    int32_t put_Enabled(bool value) override;
    // The caller's variable changes only when the read returned 0.
    int32_t get_Detection(HalqDsaArmSourceDetectionEnum& value) override;
    int32_t put_Detection(HalqDsaArmSourceDetectionEnum value) override;
    int32_t get_Filter(std::string& value) override;
    int32_t put_Filter(std::string value) override;
    int32_t get_EventId(std::string& value) override;
    int32_t put_EventId(std::string value) override;
    int32_t get_Pattern(int32_t& value) override;
    int32_t put_Pattern(int32_t value) override;
    using ImpDigitizerArmSource::Configure;
    using ImpDigitizerArmSource::get_Detection;
    using ImpDigitizerArmSource::put_Detection;

    std::string GetSoftwareCommandCard() override;

private:
    std::unique_ptr<ImpDsaArmSourceRpm> rpm;
};
