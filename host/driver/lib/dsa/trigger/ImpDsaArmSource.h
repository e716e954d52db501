#pragma once

// One arm source of the modules under "arm/sources/<name>/": a tach, DIO, external input or alarm
// of one card (a card source, "101!TACH1"), or a source every card lists ("Immediate", "CH1").
// Each owns its RPM settings, read and written under the same addresses.

#include <cstdint>
#include <memory>
#include <string>

#include "dsa/session/ModelTables.h"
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

// The RPM properties in slot order, each one key under "rpm/" of the arm source's group, whose
// not-supported report names the whole path.
#define HALQ_ARM_SOURCE_RPM_MEMBERS(METHOD, PROPERTY, C)                                                           \
    PROPERTY(C, Minimum, double, double, RW, GROUP, ("rpm/minimum", "rpm/minimum"))                                \
    PROPERTY(C, Maximum, double, double, RW, GROUP, ("rpm/maximum", "rpm/maximum"))                                \
    PROPERTY(C, Interval, double, double, RW, GROUP, ("rpm/interval", "rpm/interval"))

// The speed range and step of a tach arm source with an RPM detection.
class LibDsaArmSourceRpm {
public:
    LibDsaArmSourceRpm() = default;
    virtual ~LibDsaArmSourceRpm() = default;
    LibDsaArmSourceRpm(const LibDsaArmSourceRpm&) = delete;
    LibDsaArmSourceRpm& operator=(const LibDsaArmSourceRpm&) = delete;

    HALQ_MODEL_PURE(HALQ_ARM_SOURCE_RPM_MEMBERS, DSA)
    HALQ_MODEL_DELEGATES(HALQ_ARM_SOURCE_RPM_MEMBERS, DSA, LibDsaArmSourceRpm)
};

// Holds no values: every property is a group read or write of "rpm/..." on the arm source's group.
class ImpDsaArmSourceRpm : public LibDsaArmSourceRpm {
public:
    ImpDsaArmSourceRpm(ImpHalqInherent* root, int32_t group);

    HALQ_MODEL_OVERRIDES(HALQ_ARM_SOURCE_RPM_MEMBERS, DSA)

    const int32_t group;
    ImpHalqInherent* const root;
};

// The arm source's members both faces share, in slot order. Configure writes one record to
// "configure" of the source's group, "enabled" taking the Enabled route; a shared source reads and
// writes Enabled at the master card's address alone while one is chosen, its not-supported report
// naming the property (the trigger source's names the key). The other properties are one key on
// the source's group, whose not-supported report names the key.
#define HALQ_ARM_SOURCE_MEMBERS(METHOD, PROPERTY, C)                                                               \
    METHOD(C, Configure, ((bool, enabled))((HalqDsaArmSourceDetectionEnum, int32_t, detection)), BODY, ())         \
    PROPERTY(C, Enabled, bool, bool, RW, BODY, ())                                                                 \
    PROPERTY(C, Detection, HalqDsaArmSourceDetectionEnum, int32_t, RW, GROUP, ("detection", model::Key))           \
    PROPERTY(C, Filter, std::string, std::string, RW, GROUP, ("filter", model::Key))                               \
    PROPERTY(C, EventId, std::string, std::string, RW, GROUP, ("event_id", model::Key))

// What only the LibDsaArmSource face has, after the shared members: ImpDsaArmSource's own.
#define HALQ_ARM_SOURCE_DSA_MEMBERS(METHOD, PROPERTY, C)                                                           \
    PROPERTY(C, Pattern, int32_t, int32_t, RW, GROUP, ("pattern", model::Key))

// The generic digitizer layer's face; its delegates stay empty.
class LibDigitizerArmSource {
public:
    LibDigitizerArmSource() = default;
    virtual ~LibDigitizerArmSource() = default;
    LibDigitizerArmSource(const LibDigitizerArmSource&) = delete;
    LibDigitizerArmSource& operator=(const LibDigitizerArmSource&) = delete;

    HALQ_MODEL_PURE(HALQ_ARM_SOURCE_MEMBERS, DIGITIZER)
    HALQ_MODEL_DELEGATES(HALQ_ARM_SOURCE_MEMBERS, DIGITIZER, LibDigitizerArmSource)
};

// The face the COM arm source bodies reach through the collection's Item.
class LibDsaArmSource {
public:
    LibDsaArmSource() = default;
    virtual ~LibDsaArmSource() = default;
    LibDsaArmSource(const LibDsaArmSource&) = delete;
    LibDsaArmSource& operator=(const LibDsaArmSource&) = delete;

    HALQ_MODEL_PURE(HALQ_ARM_SOURCE_MEMBERS, DSA)
    HALQ_MODEL_PURE(HALQ_ARM_SOURCE_DSA_MEMBERS, DSA)

    // Owned by the ImpDsaArmSource.
    LibDsaArmSourceRpm* Rpm = nullptr;
    HALQ_MODEL_DELEGATES(HALQ_ARM_SOURCE_MEMBERS, DSA, LibDsaArmSource)
    HALQ_MODEL_DELEGATES(HALQ_ARM_SOURCE_DSA_MEMBERS, DSA, LibDsaArmSource)
};

class ImpDigitizerArmSource : public LibDigitizerArmSource, public ImpDsaSourceBase {
public:
    HALQ_MODEL_OVERRIDES(HALQ_ARM_SOURCE_MEMBERS, DIGITIZER)

protected:
    ImpDigitizerArmSource(std::string listedName, ImpHalqInherent* root, int32_t cardNumber, int32_t collectionGroup,
                          bool isCardSource);
};

// Made and owned by the arm source collection; every operation but Pattern's forwards to the
// digitizer part, the Detection getter changing the caller's variable only when the read returned 0.
class ImpDsaArmSource : public LibDsaArmSource, public ImpDigitizerArmSource {
public:
    ImpDsaArmSource(std::string listedName, ImpHalqInherent* root, int32_t cardNumber, int32_t collectionGroup,
                    bool isCardSource);
    ~ImpDsaArmSource() override;

    HALQ_MODEL_FACADE(HALQ_ARM_SOURCE_MEMBERS, ImpDigitizerArmSource)
    HALQ_MODEL_OVERRIDES(HALQ_ARM_SOURCE_DSA_MEMBERS, DSA)

    std::string GetSoftwareCommandCard() override;

private:
    std::unique_ptr<ImpDsaArmSourceRpm> rpm;
};
