#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class ImpHalqInherent;

// The IVI inherent identity queries: what the driver is and what the connected instrument is.
// Every operation fills its output argument and returns 0; failures are thrown as
// Corvane::HalqException.
class halqInherentCapabilityIdentity {
public:
    virtual ~halqInherentCapabilityIdentity() = default;

    virtual int32_t get_Description(std::string& value) = 0;
    virtual int32_t get_Revision(std::string& value) = 0;
    virtual int32_t get_Vendor(std::string& value) = 0;
    virtual int32_t get_GroupCapabilities(std::string& value) = 0;
    virtual int32_t get_Identifier(std::string& value) = 0;
    virtual int32_t get_InstrumentFirmwareRevision(std::string& value) = 0;
    virtual int32_t get_InstrumentManufacturer(std::string& value) = 0;
    virtual int32_t get_InstrumentModel(std::string& value) = 0;
    // Version of the IVI class standard the driver complies with (the COM layer answers its
    // identity properties from these two).
    virtual int32_t get_SpecificationMajorVersion(int32_t& value) = 0;
    virtual int32_t get_SpecificationMinorVersion(int32_t& value) = 0;
    virtual int32_t get_SupportedInstrumentModels(std::string& value) = 0;
};

// The eleven operations over eight value hooks. The driver texts come from the hooks; the
// instrument texts are read from the module when exactly one card is connected.
class ImpHalqInherentCapabilityIdentity : public halqInherentCapabilityIdentity {
public:
    // `session` is not owned; it outlives the capability.
    explicit ImpHalqInherentCapabilityIdentity(ImpHalqInherent* session) : root(session) {}

    int32_t get_Description(std::string& value) override;
    int32_t get_Revision(std::string& value) override;
    int32_t get_Vendor(std::string& value) override;
    // Empty, but only answered while connected.
    int32_t get_GroupCapabilities(std::string& value) override;
    int32_t get_Identifier(std::string& value) override;
    int32_t get_InstrumentFirmwareRevision(std::string& value) override;
    int32_t get_InstrumentManufacturer(std::string& value) override;
    int32_t get_InstrumentModel(std::string& value) override;
    int32_t get_SpecificationMajorVersion(int32_t& value) override;
    int32_t get_SpecificationMinorVersion(int32_t& value) override;
    int32_t get_SupportedInstrumentModels(std::string& value) override;

    virtual std::string DescriptionValue() const = 0;
    virtual std::string SupportedModelsValue() const = 0;
    virtual std::string IdentifierValue() const = 0;
    virtual std::string RevisionValue() const;
    virtual std::string VendorValue() const;
    virtual std::string GroupCapabilitiesValue() const;
    virtual int32_t SpecificationMajorVersionValue() const;
    virtual int32_t SpecificationMinorVersionValue() const;

    // What a simulated session answers for the key ("model", "vendor" or "version") under a card's
    // "common/": the model it was opened as, this driver's vendor, "Sim" and the driver's revision.
    std::string SimulatedInstrumentText(std::string_view key) const;

    ImpHalqInherent* root;

private:
    // `key` under "common/" of the one connected card; with several cards no module is asked.
    int32_t getInstrumentText(std::string_view traceName, const char* key, std::string& value);
};

class ImpDsaIdentity : public ImpHalqInherentCapabilityIdentity {
public:
    using ImpHalqInherentCapabilityIdentity::ImpHalqInherentCapabilityIdentity;

    std::string DescriptionValue() const override;
    std::string SupportedModelsValue() const override;
    std::string IdentifierValue() const override;
    std::string RevisionValue() const override;
};
