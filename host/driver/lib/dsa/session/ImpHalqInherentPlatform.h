#pragma once

#include <cstdint>
#include <string>

#include "dsa/session/PropertyDelegate.h"

class ImpHalqInherent;
class ImpHalqInherentCapabilityIdentity;

// What the COM driver object's IHalqDsaPlatform members call. Every result is one JSON object
// text with a member per card, named by the decimal card number.
class halqInherentPlatform {
public:
    virtual ~halqInherentPlatform() = default;
    virtual int32_t get_InstrumentFirmwareRevision(std::string& value) = 0;
    virtual int32_t get_InstrumentManufacturer(std::string& value) = 0;
    virtual int32_t get_InstrumentModel(std::string& value) = 0;
    virtual int32_t get_SerialNumber(std::string& value) = 0;
    virtual int32_t get_Temperature(std::string& value) = 0;
};

// The Platform capability: one key of every discovered card's "common/" node, read in one group
// read per call and reported per card as it answers (the cards' values are never compared). Keeps
// nothing between calls; owns nothing.
class ImpHalqInherentPlatform : public halqInherentPlatform {
public:
    using Property = PropertyDelegate<ImpHalqInherentPlatform, std::string>;

    // `session` is not owned; it outlives the capability.
    explicit ImpHalqInherentPlatform(ImpHalqInherent* session);
    ~ImpHalqInherentPlatform() override = default;
    // The delegates point at this object, so a copy would call into the original.
    ImpHalqInherentPlatform(const ImpHalqInherentPlatform&) = delete;
    ImpHalqInherentPlatform& operator=(const ImpHalqInherentPlatform&) = delete;

    // On failure `value` is left as it was.
    int32_t get_InstrumentFirmwareRevision(std::string& value) override;
    int32_t get_InstrumentManufacturer(std::string& value) override;
    int32_t get_InstrumentModel(std::string& value) override;
    int32_t get_SerialNumber(std::string& value) override;
    // Board temperatures in degrees Celsius as JSON reals.
    int32_t get_Temperature(std::string& value) override;

    // Read-only; in the slot order of halqInherentPlatform.
    Property InstrumentFirmwareRevision;
    Property InstrumentManufacturer;
    Property InstrumentModel;
    Property SerialNumber;
    Property Temperature;

    ImpHalqInherent* root;
    // Not owned. A simulated session's cards report its simulated identity (model, vendor,
    // firmware revision) as the identity capability gives it; the serial number and the
    // temperature have no simulated value. Null: every key is read from the modules.
    const ImpHalqInherentCapabilityIdentity* identity = nullptr;
};
