#pragma once

// The modules' stored configurations, under "configuration/" of every card: saved to and loaded
// from the modules' non-volatile memory or one of their storage devices, cleared, and reported
// as digests keyed by card number. The modules hold the configurations; the driver keeps none.

#include <cstdint>
#include <string>

#include "dsa/session/ImpDsaCapabilityStubs.h"
#include "dsa/session/ModelTables.h"

class ImpHalqInherent;

// The configuration's members in slot order. SaveConfiguration, ClearSavedConfiguration and the
// digests are card-keyed rows; LoadSavedConfiguration is refused with 0x80044010 while streaming,
// nothing sent, and after an accepted load the hook runs. Each digest is the module's text, a
// member per module; a reply that is not a text: 0x80044050. The device of the storage-device
// operations is "<card number>!<device>" or a bare device of the first card; it is sent
// lower-cased to that card only. An empty name goes to every module. A card number that is not a
// decimal 32-bit number, or that names no module: 0x80047067, nothing sent.
#define HALQ_CONFIGURATION_MEMBERS(METHOD, PROPERTY, C)                                                            \
    METHOD(C, SaveConfiguration, , BODY, ())                                                                       \
    METHOD(C, LoadSavedConfiguration, , BODY, ())                                                                  \
    METHOD(C, ClearSavedConfiguration, , BODY, ())                                                                 \
    PROPERTY(C, CurrentConfigurationDigest, std::string, std::string, RO, BODY, ())                                \
    PROPERTY(C, SavedConfigurationDigest, std::string, std::string, RO, BODY, ())                                  \
    METHOD(C, SaveConfigurationToStorageDevice, ((std::string, device)), BODY, ())                                 \
    METHOD(C, LoadConfigurationFromStorageDevice, ((std::string, device)), BODY, ())                               \
    METHOD(C, ClearConfigurationFromStorageDevice, ((std::string, device)), BODY, ())                              \
    METHOD(C, GetConfigurationDigestFromStorageDevice, ((std::string, device))((std::string&, digest)), BODY, ())

class LibDigitizerConfiguration {
public:
    LibDigitizerConfiguration() = default;
    virtual ~LibDigitizerConfiguration() = default;
    LibDigitizerConfiguration(const LibDigitizerConfiguration&) = delete;
    LibDigitizerConfiguration& operator=(const LibDigitizerConfiguration&) = delete;

    HALQ_MODEL_PURE(HALQ_CONFIGURATION_MEMBERS, DIGITIZER)
};

class LibDsaConfiguration {
public:
    LibDsaConfiguration() = default;
    virtual ~LibDsaConfiguration() = default;
    LibDsaConfiguration(const LibDsaConfiguration&) = delete;
    LibDsaConfiguration& operator=(const LibDsaConfiguration&) = delete;

    HALQ_MODEL_PURE(HALQ_CONFIGURATION_MEMBERS, DSA)
    HALQ_MODEL_DELEGATES(HALQ_CONFIGURATION_MEMBERS, DSA, LibDsaConfiguration)
};

class ImpDigitizerConfiguration : public LibDigitizerConfiguration, public ImpDsaCapability {
public:
    HALQ_MODEL_OVERRIDES(HALQ_CONFIGURATION_MEMBERS, DIGITIZER)

    // Hooks of the embedding object: no trace, no connection check, failures reach the caller.
    virtual bool IsStreamingEnabled() = 0;
    virtual void OnConfigurationLoaded() = 0;

protected:
    explicit ImpDigitizerConfiguration(ImpHalqInherent* session) : ImpDsaCapability(session) {}
};

class ImpDsaConfiguration : public LibDsaConfiguration, public ImpDigitizerConfiguration {
public:
    explicit ImpDsaConfiguration(ImpHalqInherent* session);

    HALQ_MODEL_FACADE(HALQ_CONFIGURATION_MEMBERS, ImpDigitizerConfiguration)

    // The streaming-data object's flag.
    bool IsStreamingEnabled() override;
    // Brings the driver's own state in line with the configuration the modules just loaded:
    // record flushing, the active-card list, the measurement's and sync object's groups, the
    // stream ids and, with the "allowinvalidcal" option, "allow_invalid".
    void OnConfigurationLoaded() override;
};
