#pragma once

// The IVI Configuration Store stand-in: a read-only JSON file of logical names, driver sessions,
// hardware assets and software modules, read once when a driver session starts.
//
// Where: the process's location (SetProcessConfigStoreLocation), else the environment variable
// HALQ_IVI_CONFIG_STORE, else <IviStandardRootDir>/Data/IviConfigurationStore.json with the root
// read from the machine registry's "SOFTWARE\IVI" value "IviStandardRootDir".
//
// Format (every name is compared without regard to ASCII case and is unique in its list):
//   {"format":"halq-ivi-config-store","version":1,
//    "logicalNames":[{"name","session"}],
//    "driverSessions":[{"name","softwareModule","hardwareAsset","cache","interchangeCheck",
//        "queryInstrStatus","rangeCheck","recordCoercions","simulate","driverSetup",
//        "virtualNames":[{"name","mapTo","ranges":[{"min","max","startingPhysicalIndex"}]}],
//        "dataComponents":[...]}],
//    "hardwareAssets":[{"name","ioResourceDescriptor"}],
//    "softwareModules":[{"name","dataComponents":[...],"qualifiedNames":[{"key","value"}]}]}
// A data component is {"name","type","value"} with the type "String", "Integer" (32 bits), "Real",
// "Boolean", "Structure" (value: a list of data components, nested at most kMaxStructureDepth
// deep) or "APIReference" (value: a text). The six flags and every name are required; the other
// members default to empty. A session's softwareModule and hardwareAsset, when not empty, and a
// logical name's session must name an entry of the store.
//
// A missing, unreadable or larger than kMaxStoreBytes file, and one that breaks the schema (wrong
// format or version, duplicate names, a member of the wrong kind, a dangling reference, structures
// nested too deep, a range wider than kMaxRangeSpan), is no store at all. A component whose value
// does not fit its type is kept, but reads as not exposing its value (E_POINTER), as a store object
// that does not expose the interface of its type.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/OleAuto.h"

namespace platform::ivi {

inline constexpr size_t kMaxStoreBytes = 4u << 20;
inline constexpr int kMaxStructureDepth = 8;
inline constexpr int64_t kMaxRangeSpan = 65536;

enum class DataComponentKind { String, Integer, Real, Boolean, Structure, ApiReference };

struct DataComponent {
    std::string name;
    std::string type; // as written in the store
    DataComponentKind kind = DataComponentKind::String;

    // E_POINTER unless the component is of that kind and its value fits it.
    HALQ_PLATFORM_API HRESULT GetString(std::string* value) const;
    HALQ_PLATFORM_API HRESULT GetInteger(int32_t* value) const;
    HALQ_PLATFORM_API HRESULT GetReal(double* value) const;
    HALQ_PLATFORM_API HRESULT GetBoolean(bool* value) const;
    HALQ_PLATFORM_API HRESULT GetComponents(const std::vector<DataComponent>** components) const; // Structure
    HALQ_PLATFORM_API HRESULT GetApiReference(std::string* value) const;

    bool fits = false;
    std::string text;
    int32_t integer = 0;
    double real = 0;
    bool boolean = false;
    std::vector<DataComponent> components;
};

// The component of that name in the list, or null.
HALQ_PLATFORM_API const DataComponent* FindDataComponent(const std::vector<DataComponent>& components,
                                                         std::string_view name);

struct VirtualRange {
    int32_t min = 0;
    int32_t max = 0;
    int32_t startingPhysicalIndex = 0;
};

struct VirtualName {
    std::string name;
    std::string mapTo;
    std::vector<VirtualRange> ranges;
};

struct HardwareAsset {
    std::string name;
    std::string ioResourceDescriptor;
};

struct QualifiedName {
    std::string key; // a repeated-capability name, "!!" and a physical name
    std::string value;
};

struct SoftwareModule {
    std::string name;
    std::vector<DataComponent> dataComponents;
    std::vector<QualifiedName> qualifiedNames;
};

struct DriverSession {
    std::string name;
    std::string softwareModule; // empty: none
    std::string hardwareAsset;  // empty: none
    bool cache = false;
    bool interchangeCheck = false;
    bool queryInstrStatus = false;
    bool rangeCheck = false;
    bool recordCoercions = false;
    bool simulate = false;
    std::string driverSetup;
    std::vector<VirtualName> virtualNames;
    std::vector<DataComponent> dataComponents;
};

struct LogicalName {
    std::string name;
    std::string session;
};

// Immutable once loaded, so any number of threads may read one store.
class HALQ_PLATFORM_API ConfigStore {
public:
    // The store in the file, or the reason there is none: the failure's HRESULT
    // (HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), (ERROR_INVALID_DATA) for a file over the cap or not
    // JSON, (ERROR_BADDB) for a schema break) and, when `reason` is given, a line for diagnostics.
    static HRESULT Load(const std::string& path, std::unique_ptr<const ConfigStore>* store,
                        std::string* reason = nullptr);

    // A logical name first, then a session name.
    const DriverSession* FindDriverSession(std::string_view name) const;
    const SoftwareModule* FindSoftwareModule(std::string_view name) const;
    const HardwareAsset* FindHardwareAsset(std::string_view name) const;

    const std::vector<LogicalName>& logicalNames() const { return logicalNames_; }
    const std::vector<DriverSession>& driverSessions() const { return driverSessions_; }
    const std::vector<HardwareAsset>& hardwareAssets() const { return hardwareAssets_; }
    const std::vector<SoftwareModule>& softwareModules() const { return softwareModules_; }

private:
    ConfigStore() = default;
    friend class StoreReader;

    std::vector<LogicalName> logicalNames_;
    std::vector<DriverSession> driverSessions_;
    std::vector<HardwareAsset> hardwareAssets_;
    std::vector<SoftwareModule> softwareModules_;
};

// The process's store location; an empty text gives the choice back to the environment.
HALQ_PLATFORM_API void SetProcessConfigStoreLocation(std::string_view path);
// Where OpenConfigStore reads; empty when nothing names a store.
HALQ_PLATFORM_API std::string ConfigStoreLocation();
// ConfigStore::Load of ConfigStoreLocation(); HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when nothing
// names a store.
HALQ_PLATFORM_API HRESULT OpenConfigStore(std::unique_ptr<const ConfigStore>* store, std::string* reason = nullptr);

} // namespace platform::ivi
