#pragma once

// The modules' storage devices: every card lists them under "common/storage/devices/". The
// collection is filled at each Initialize and by Update, and emptied at Close; a device is named
// by its card number, "!" and the listed entry ("101!SD0").

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dsa/session/ImpDsaCapabilityStubs.h"
#include "dsa/session/ModelTables.h"
#include "dsa/storage/ImpDsaStorageDevice.h"

class ImpHalqInherent;

// Update (refills the collection, then re-evaluates the instrument's record flushing) and, after
// the hand-written get_Item and get_Name, the count.
#define HALQ_STORAGE_DEVICES_UPDATE(METHOD, PROPERTY, C) METHOD(C, Update, , BODY, ())
#define HALQ_STORAGE_DEVICES_MEMBERS(METHOD, PROPERTY, C) PROPERTY(C, Count, int32_t, int32_t, RO, BODY, ())

class LibDsaStorageDevices {
public:
    LibDsaStorageDevices() = default;
    virtual ~LibDsaStorageDevices() = default;
    LibDsaStorageDevices(const LibDsaStorageDevices&) = delete;
    LibDsaStorageDevices& operator=(const LibDsaStorageDevices&) = delete;

    HALQ_MODEL_PURE(HALQ_STORAGE_DEVICES_UPDATE, DSA)
    // The collection keeps the device; it stays valid until the collection is refilled or emptied.
    virtual LibDsaStorageDevice* get_Item(std::string name) = 0;
    // 1-based.
    virtual std::string get_Name(int32_t index) = 0;
    HALQ_MODEL_PURE(HALQ_STORAGE_DEVICES_MEMBERS, DSA)

    HALQ_MODEL_DELEGATES(HALQ_STORAGE_DEVICES_MEMBERS, DSA, LibDsaStorageDevices)
    IndexedAccessor<LibDsaStorageDevices, std::string, LibDsaStorageDevice*> Item;
    IndexedAccessor<LibDsaStorageDevices, int32_t, std::string> Name;
};

class ImpDsaStorageDevices : public LibDsaStorageDevices, public ImpDsaCollection {
public:
    explicit ImpDsaStorageDevices(ImpHalqInherent* session);
    ~ImpDsaStorageDevices() override;

    // Rebuilds the devices from every card's listing, cards in group order; every entry that is a
    // safe URL segment becomes a device. A failed transfer ends the population quietly (the
    // listing is read first, so the collection is then empty); a listing that is not an array of
    // texts fails, the earlier cards' devices kept.
    void Populate() override;
    void Clear() override;

    HALQ_MODEL_OVERRIDES(HALQ_STORAGE_DEVICES_UPDATE, DSA)
    // The first device whose name equals the given or the normalised name, without regard to
    // ASCII case; none: 0x80047067.
    LibDsaStorageDevice* get_Item(std::string name) override;
    // Outside 1..count: 0x80047010.
    std::string get_Name(int32_t index) override;
    HALQ_MODEL_OVERRIDES(HALQ_STORAGE_DEVICES_MEMBERS, DSA)

    // How many devices read enabled, all asked in one exchange (none without devices). No trace,
    // no connection check, no translation: failures reach the caller.
    int32_t NumEnabled();
    // The URLs NumEnabled reads, in device order, and its count of the values read from them: for
    // a caller that reads them together with reads of its own.
    TextList EnabledUrls() const;
    static int32_t CountEnabled(const ValueList& values);

private:
    std::vector<ImpDsaStorageDevice*> devices;
};

class LibDsaStorage {
public:
    LibDsaStorage() = default;
    virtual ~LibDsaStorage() = default;
    LibDsaStorage(const LibDsaStorage&) = delete;
    LibDsaStorage& operator=(const LibDsaStorage&) = delete;

    // Made with the storage object, never replaced.
    std::unique_ptr<ImpDsaStorageDevices> Devices;
};

class LibDigitizerStorage {
public:
    LibDigitizerStorage() = default;
    virtual ~LibDigitizerStorage() = default;
    LibDigitizerStorage(const LibDigitizerStorage&) = delete;
    LibDigitizerStorage& operator=(const LibDigitizerStorage&) = delete;
};

// `group` is "storage/" under every card's "common/", set by the root at each Initialize.
class ImpDigitizerStorage : public LibDigitizerStorage, public ImpDsaCapability {
protected:
    using ImpDsaCapability::ImpDsaCapability;
};

class ImpDsaStorage : public LibDsaStorage, public ImpDigitizerStorage {
public:
    explicit ImpDsaStorage(ImpHalqInherent* session);
};
