#pragma once

// One trigger source of the modules: an analog channel, tach, DIO, DAC, external input or alarm
// of one card (a card source, "101!CH1"), or a source every card lists ("Immediate", "PXI0"),
// under "trigger/sources/<name>/". Enabling a source first tells every card whether the trigger
// now comes from an analog channel ("enable_analog" on the trigger group).

#include <cstdint>
#include <string>

#include "dsa/session/ModelTables.h"
#include "dsa/trigger/ImpDsaSourceBase.h"

// "How the trigger source detects a trigger event." Passed to the modules unchanged.
enum HalqDsaTriggerSourceDetectionEnum : int32_t {
    HalqDsaTriggerSourceDetectionRise = 0,
    HalqDsaTriggerSourceDetectionFall = 1,
    HalqDsaTriggerSourceDetectionHigh = 1000,
    HalqDsaTriggerSourceDetectionLow = 1001,
};

// The trigger source's members in slot order. Configure and ConfigureAnalog write one record to
// "configure" / "configure_analog" of the source's group, "enabled" taking the Enabled route; a
// shared source reads and writes Enabled at the master card's address alone while one is chosen.
// The other properties are one key on the source's group, whose not-supported report names the key.
#define HALQ_TRIGGER_SOURCE_MEMBERS(METHOD, PROPERTY, C)                                                           \
    METHOD(C, Configure, ((bool, enabled))((HalqDsaTriggerSourceDetectionEnum, int32_t, detection)), BODY, ())     \
    METHOD(C, ConfigureAnalog,                                                                                     \
           ((bool, enabled))((HalqDsaTriggerSourceDetectionEnum, int32_t, detection))((double, level))(            \
               (double, hysteresis)),                                                                              \
           BODY, ())                                                                                               \
    PROPERTY(C, Enabled, bool, bool, RW, BODY, ())                                                                 \
    PROPERTY(C, Detection, HalqDsaTriggerSourceDetectionEnum, int32_t, RW, GROUP, ("detection", model::Key))       \
    PROPERTY(C, Filter, std::string, std::string, RW, GROUP, ("filter", model::Key))                               \
    PROPERTY(C, EventId, std::string, std::string, RW, GROUP, ("event_id", model::Key))                            \
    PROPERTY(C, Hysteresis, double, double, RW, GROUP, ("hysteresis", model::Key))                                 \
    PROPERTY(C, Level, double, double, RW, GROUP, ("level", model::Key))

// The generic digitizer layer's face; its delegates stay empty.
class LibDigitizerTriggerSource {
public:
    LibDigitizerTriggerSource() = default;
    virtual ~LibDigitizerTriggerSource() = default;
    LibDigitizerTriggerSource(const LibDigitizerTriggerSource&) = delete;
    LibDigitizerTriggerSource& operator=(const LibDigitizerTriggerSource&) = delete;

    HALQ_MODEL_PURE(HALQ_TRIGGER_SOURCE_MEMBERS, DIGITIZER)
    HALQ_MODEL_DELEGATES(HALQ_TRIGGER_SOURCE_MEMBERS, DIGITIZER, LibDigitizerTriggerSource)
};

// The face the COM trigger source bodies reach through the collection's Item.
class LibDsaTriggerSource {
public:
    LibDsaTriggerSource() = default;
    virtual ~LibDsaTriggerSource() = default;
    LibDsaTriggerSource(const LibDsaTriggerSource&) = delete;
    LibDsaTriggerSource& operator=(const LibDsaTriggerSource&) = delete;

    HALQ_MODEL_PURE(HALQ_TRIGGER_SOURCE_MEMBERS, DSA)
    HALQ_MODEL_DELEGATES(HALQ_TRIGGER_SOURCE_MEMBERS, DSA, LibDsaTriggerSource)
};

class ImpDigitizerTriggerSource : public LibDigitizerTriggerSource, public ImpDsaSourceBase {
public:
    HALQ_MODEL_OVERRIDES(HALQ_TRIGGER_SOURCE_MEMBERS, DIGITIZER)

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

// Made and owned by the trigger source collection; every operation forwards to the digitizer part,
// the Detection getter changing the caller's variable only when the read returned 0.
class ImpDsaTriggerSource : public LibDsaTriggerSource, public ImpDigitizerTriggerSource {
public:
    ImpDsaTriggerSource(std::string listedName, ImpHalqInherent* root, int32_t cardNumber, int32_t collectionGroup,
                        bool isCardSource);

    HALQ_MODEL_FACADE(HALQ_TRIGGER_SOURCE_MEMBERS, ImpDigitizerTriggerSource)

    std::string GetSoftwareCommandCard() override;
    bool IsLanCoordination() override;
    int32_t GetTriggerGroup() override;
};
