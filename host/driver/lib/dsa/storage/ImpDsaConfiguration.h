#pragma once

// The modules' stored configurations, under "configuration/" of every card: saved to and loaded
// from the modules' non-volatile memory or one of their storage devices, cleared, and reported
// as digests keyed by card number. The modules hold the configurations; the driver keeps none.

#include <cstdint>
#include <string>

#include "dsa/session/ImpDsaCapabilityStubs.h"
#include "dsa/session/PropertyDelegate.h"

class ImpHalqInherent;

class LibDigitizerConfiguration {
public:
    LibDigitizerConfiguration() = default;
    virtual ~LibDigitizerConfiguration() = default;
    LibDigitizerConfiguration(const LibDigitizerConfiguration&) = delete;
    LibDigitizerConfiguration& operator=(const LibDigitizerConfiguration&) = delete;

    virtual int32_t SaveConfiguration() = 0;
    virtual int32_t LoadSavedConfiguration() = 0;
    virtual int32_t ClearSavedConfiguration() = 0;
    virtual int32_t get_CurrentConfigurationDigest(std::string& digest) = 0;
    virtual int32_t get_SavedConfigurationDigest(std::string& digest) = 0;
    virtual int32_t SaveConfigurationToStorageDevice(std::string device) = 0;
    virtual int32_t LoadConfigurationFromStorageDevice(std::string device) = 0;
    virtual int32_t ClearConfigurationFromStorageDevice(std::string device) = 0;
    virtual int32_t GetConfigurationDigestFromStorageDevice(std::string device, std::string& digest) = 0;
};

class LibDsaConfiguration {
public:
    LibDsaConfiguration() = default;
    virtual ~LibDsaConfiguration() = default;
    LibDsaConfiguration(const LibDsaConfiguration&) = delete;
    LibDsaConfiguration& operator=(const LibDsaConfiguration&) = delete;

    virtual int32_t SaveConfiguration() = 0;
    virtual int32_t LoadSavedConfiguration() = 0;
    virtual int32_t ClearSavedConfiguration() = 0;
    virtual int32_t get_CurrentConfigurationDigest(std::string& digest) = 0;
    virtual int32_t get_SavedConfigurationDigest(std::string& digest) = 0;
    virtual int32_t SaveConfigurationToStorageDevice(std::string device) = 0;
    virtual int32_t LoadConfigurationFromStorageDevice(std::string device) = 0;
    virtual int32_t ClearConfigurationFromStorageDevice(std::string device) = 0;
    virtual int32_t GetConfigurationDigestFromStorageDevice(std::string device, std::string& digest) = 0;

    PropertyDelegate<LibDsaConfiguration, std::string> CurrentConfigurationDigest;
    PropertyDelegate<LibDsaConfiguration, std::string> SavedConfigurationDigest;
};

class ImpDigitizerConfiguration : public LibDigitizerConfiguration, public ImpDsaCapability {
public:
    int32_t SaveConfiguration() override;
    // Refused with 0x80044010 while streaming, nothing sent; after an accepted load the hook runs.
    int32_t LoadSavedConfiguration() override;
    int32_t ClearSavedConfiguration() override;
    // Each module's digest text, a member per module; a reply that is not a text: 0x80044050.
    int32_t get_CurrentConfigurationDigest(std::string& digest) override;
    int32_t get_SavedConfigurationDigest(std::string& digest) override;
    // The device is "<card number>!<device>" or a bare device of the first card; it is sent
    // lower-cased to that card only. An empty name goes to every module. A card number that is
    // not a decimal 32-bit number, or that names no module: 0x80047067, nothing sent.
    int32_t SaveConfigurationToStorageDevice(std::string device) override;
    int32_t LoadConfigurationFromStorageDevice(std::string device) override;
    int32_t ClearConfigurationFromStorageDevice(std::string device) override;
    int32_t GetConfigurationDigestFromStorageDevice(std::string device, std::string& digest) override;

    // Hooks of the embedding object: no trace, no connection check, failures reach the caller.
    virtual bool IsStreamingEnabled() = 0;
    virtual void OnConfigurationLoaded() = 0;

protected:
    explicit ImpDigitizerConfiguration(ImpHalqInherent* session) : ImpDsaCapability(session) {}
};

class ImpDsaConfiguration : public LibDsaConfiguration, public ImpDigitizerConfiguration {
public:
    explicit ImpDsaConfiguration(ImpHalqInherent* session);

    int32_t SaveConfiguration() override;
    int32_t LoadSavedConfiguration() override;
    int32_t ClearSavedConfiguration() override;
    int32_t get_CurrentConfigurationDigest(std::string& digest) override;
    int32_t get_SavedConfigurationDigest(std::string& digest) override;
    int32_t SaveConfigurationToStorageDevice(std::string device) override;
    int32_t LoadConfigurationFromStorageDevice(std::string device) override;
    int32_t ClearConfigurationFromStorageDevice(std::string device) override;
    int32_t GetConfigurationDigestFromStorageDevice(std::string device, std::string& digest) override;

    // The streaming-data object's flag.
    bool IsStreamingEnabled() override;
    // Brings the driver's own state in line with the configuration the modules just loaded:
    // record flushing, the active-card list, the measurement's and sync object's groups, the
    // stream ids and, with the "allowinvalidcal" option, "allow_invalid".
    void OnConfigurationLoaded() override;
};
