#pragma once

// The modules' internal calibration references: every card lists them under
// "calibration/internal_references/", and each has "enabled", "output_enabled", "amplitude" and
// "frequency" under its own directory. The collection is filled at each Initialize and emptied
// at Close; a reference is named by its card number, "!" and the listed entry ("101!REF1").

#include <cstdint>
#include <string>
#include <vector>

#include "dsa/session/ImpDsaCapabilityStubs.h"
#include "dsa/session/ModelTables.h"

class ImpHalqInherent;

// The four properties, each one read or write on the reference's own one-address group ("enabled",
// "output_enabled", "amplitude", "frequency"), whose not-supported report names the property.
// Values travel unchanged, in the module's units.
#define HALQ_CALIBRATION_INTERNAL_REFERENCE_MEMBERS(METHOD, PROPERTY, C)                                           \
    PROPERTY(C, Enabled, bool, bool, RW, GROUP, ("enabled", model::Member))                                        \
    PROPERTY(C, OutputEnabled, bool, bool, RW, GROUP, ("output_enabled", model::Member))                           \
    PROPERTY(C, Amplitude, double, double, RW, GROUP, ("amplitude", model::Member))                                \
    PROPERTY(C, Frequency, double, double, RW, GROUP, ("frequency", model::Member))

class LibDigitizerCalibrationInternalReference {
public:
    LibDigitizerCalibrationInternalReference() = default;
    virtual ~LibDigitizerCalibrationInternalReference() = default;
    LibDigitizerCalibrationInternalReference(const LibDigitizerCalibrationInternalReference&) = delete;
    LibDigitizerCalibrationInternalReference& operator=(const LibDigitizerCalibrationInternalReference&) = delete;

    HALQ_MODEL_PURE(HALQ_CALIBRATION_INTERNAL_REFERENCE_MEMBERS, DIGITIZER)
};

class LibDsaCalibrationInternalReference {
public:
    LibDsaCalibrationInternalReference() = default;
    virtual ~LibDsaCalibrationInternalReference() = default;
    LibDsaCalibrationInternalReference(const LibDsaCalibrationInternalReference&) = delete;
    LibDsaCalibrationInternalReference& operator=(const LibDsaCalibrationInternalReference&) = delete;

    HALQ_MODEL_PURE(HALQ_CALIBRATION_INTERNAL_REFERENCE_MEMBERS, DSA)
    HALQ_MODEL_DELEGATES(HALQ_CALIBRATION_INTERNAL_REFERENCE_MEMBERS, DSA, LibDsaCalibrationInternalReference)
};

class ImpDigitizerCalibrationInternalReference : public LibDigitizerCalibrationInternalReference {
public:
    HALQ_MODEL_OVERRIDES(HALQ_CALIBRATION_INTERNAL_REFERENCE_MEMBERS, DIGITIZER)

    std::string GetName() const { return name; }

    ImpHalqInherent* const root;
    const std::string name;
    // {the reference path}, registered by the constructor; it lasts until the client manager's reset.
    int32_t group = -1;

protected:
    // path: the card's collection address, the entry and "/".
    ImpDigitizerCalibrationInternalReference(ImpHalqInherent* session, std::string referenceName,
                                             const std::string& path);
};

class ImpDsaCalibrationInternalReference : public LibDsaCalibrationInternalReference,
                                           public ImpDigitizerCalibrationInternalReference {
public:
    ImpDsaCalibrationInternalReference(ImpHalqInherent* session, std::string referenceName, const std::string& path);

    HALQ_MODEL_FACADE(HALQ_CALIBRATION_INTERNAL_REFERENCE_MEMBERS, ImpDigitizerCalibrationInternalReference)
};

// The collection's count, after the hand-written get_Item and get_Name.
#define HALQ_CALIBRATION_INTERNAL_REFERENCES_MEMBERS(METHOD, PROPERTY, C)                                          \
    PROPERTY(C, Count, int32_t, int32_t, RO, BODY, ())

class LibDsaCalibrationInternalReferences {
public:
    LibDsaCalibrationInternalReferences() = default;
    virtual ~LibDsaCalibrationInternalReferences() = default;
    LibDsaCalibrationInternalReferences(const LibDsaCalibrationInternalReferences&) = delete;
    LibDsaCalibrationInternalReferences& operator=(const LibDsaCalibrationInternalReferences&) = delete;

    // The collection keeps the reference; it stays valid until the collection is refilled or emptied.
    virtual LibDsaCalibrationInternalReference* get_Item(std::string name) = 0;
    // 1-based.
    virtual std::string get_Name(int32_t index) = 0;
    HALQ_MODEL_PURE(HALQ_CALIBRATION_INTERNAL_REFERENCES_MEMBERS, DSA)

    HALQ_MODEL_DELEGATES(HALQ_CALIBRATION_INTERNAL_REFERENCES_MEMBERS, DSA, LibDsaCalibrationInternalReferences)
    IndexedAccessor<LibDsaCalibrationInternalReferences, std::string, LibDsaCalibrationInternalReference*> Item;
    IndexedAccessor<LibDsaCalibrationInternalReferences, int32_t, std::string> Name;
};

class ImpDsaCalibrationInternalReferences : public LibDsaCalibrationInternalReferences, public ImpDsaCollection {
public:
    explicit ImpDsaCalibrationInternalReferences(ImpHalqInherent* session);
    ~ImpDsaCalibrationInternalReferences() override;

    // Rebuilds the references from every card's listing, cards in group order. A failed transfer
    // ends the population quietly (the listing is read first, so the collection is then empty);
    // a listing that is not an array of texts fails. Entries that could not be a URL segment are
    // skipped.
    void Populate() override;
    void Clear() override;

    // The first reference whose name equals the given or the normalised name, without regard to
    // ASCII case; none: 0x80047065.
    LibDsaCalibrationInternalReference* get_Item(std::string name) override;
    // Outside 1..count: 0x80047010.
    std::string get_Name(int32_t index) override;
    HALQ_MODEL_OVERRIDES(HALQ_CALIBRATION_INTERNAL_REFERENCES_MEMBERS, DSA)

private:
    std::vector<ImpDsaCalibrationInternalReference*> references;
};
