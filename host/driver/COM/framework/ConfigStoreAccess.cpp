// The driver's reads of the IVI Configuration Store: virtual names, the resource descriptor, the six
// flags, the DriverSetup text, configurable initial settings and qualified repeated-capability names.

#include "COM/framework/Driver.h"
#include "platform/Text.h"
#include "platform/ivi/ConfigStore.h"

namespace {

// More names than this from one load are refused: a store that lists millions of range members
// would otherwise fill memory.
constexpr int64_t kMaxVirtualNames = 65536;

} // namespace

// Rebuilds both maps from nothing, so names from an earlier load do not survive. Keys are
// lower-cased for lookups that ignore ASCII case, while the values keep their spelling. A load
// refused for too many names leaves the maps with the entries added up to that point.
HRESULT CDriver::LoadVirtualNames(const platform::ivi::DriverSession* session)
{
    if (session == nullptr)
        return ReportInvalidValue("LoadVirtualNames", "session", "0");
    virtualToPhysical_.clear();
    physicalToVirtual_.clear();
    int64_t count = 0;
    // Later entries win: a repeated virtual name takes the last physical name, and when two
    // virtual names share a physical one, the reverse map keeps the later of them.
    auto add = [&](const std::string& virtualName, const std::string& physicalName) {
        virtualToPhysical_[platform::AsciiLower(virtualName)] = physicalName;
        physicalToVirtual_[platform::AsciiLower(physicalName)] = virtualName;
    };
    for (const platform::ivi::VirtualName& name : session->virtualNames) {
        // Without ranges the entry is a single name, used as it is with no number appended.
        if (name.ranges.empty()) {
            if (++count > kMaxVirtualNames)
                return ReportInvalidValue("LoadVirtualNames", "Max", static_cast<LONG>(count));
            add(name.name, name.mapTo);
            continue;
        }
        for (const platform::ivi::VirtualRange& range : name.ranges) {
            // Min above Max names nothing; the physical index is computed in 64 bits.
            for (int64_t i = range.min; i <= range.max; ++i) {
                // The count runs across all names and ranges of the session and is tested before
                // the insertion, so 65536 names are accepted and the next one is refused.
                if (++count > kMaxVirtualNames)
                    return ReportInvalidValue("LoadVirtualNames", "Max", static_cast<LONG>(range.max));
                // With min 3, max 5 and starting index 1, i = 3, 4, 5 gives physical 1, 2, 3; a
                // name "Ch" mapped to "C" then yields "Ch4" for "C2".
                const int64_t physical = i + range.startingPhysicalIndex - range.min;
                add(name.name + std::to_string(i), name.mapTo + std::to_string(physical));
            }
        }
    }
    return S_OK;
}

HRESULT CDriver::LoadDriverConfiguration(const platform::ivi::ConfigStore* store,
                                         const platform::ivi::DriverSession* session)
{
    if (store == nullptr || session == nullptr)
        return ReportInvalidValue("LoadDriverConfiguration", store == nullptr ? "store" : "session", "0");
    // Names come first: when they are refused, the descriptor and the flags still have their
    // former values.
    if (const HRESULT result = LoadVirtualNames(session); FAILED(result))
        return result;
    // Cleared before the lookup, so a session that names no asset, or one the store does not have,
    // ends with an empty descriptor and no error instead of keeping the previous one.
    resourceDescriptor_.clear();
    if (!session->hardwareAsset.empty())
        if (const platform::ivi::HardwareAsset* asset = store->FindHardwareAsset(session->hardwareAsset))
            resourceDescriptor_ = asset->ioResourceDescriptor;
    flags_.cache = session->cache;
    flags_.interchangeCheck = session->interchangeCheck;
    flags_.queryInstrumentStatus = session->queryInstrStatus;
    flags_.rangeCheck = session->rangeCheck;
    flags_.recordCoercions = session->recordCoercions;
    flags_.simulate = session->simulate;
    // The setup text is processed last, with names, descriptor and flags already in place, and its
    // result becomes the result of the whole load.
    return ProcessDriverSetup(session->driverSetup);
}

namespace {

// The "Configurable Initial Settings" structure among a session's or a module's components, or
// null when there is none (which is no error).
HRESULT FindSettings(const std::vector<platform::ivi::DataComponent>& components,
                     const std::vector<platform::ivi::DataComponent>** items)
{
    *items = nullptr;
    const platform::ivi::DataComponent* settings =
        platform::ivi::FindDataComponent(components, "Configurable Initial Settings");
    // A component of that name which is not a structure counts as absent; `items` stays null and
    // the callers treat that as nothing to load.
    if (settings == nullptr || settings->kind != platform::ivi::DataComponentKind::Structure)
        return S_OK;
    return settings->GetComponents(items);
}

} // namespace

HRESULT CDriver::LoadDriverSessionSettings(const platform::ivi::DriverSession* session)
{
    if (session == nullptr)
        return ReportInvalidValue("LoadDriverConfiguration", "session", "0");
    const std::vector<platform::ivi::DataComponent>* items = nullptr;
    const HRESULT found = FindSettings(session->dataComponents, &items);
    // Returns the failure as it is, or S_OK when there are no settings; only a found structure
    // goes on to the overload that stores the items.
    return FAILED(found) || items == nullptr ? found : LoadConfigurableInitialSettings(*items);
}

HRESULT CDriver::LoadConfigurableInitialSettings(const platform::ivi::SoftwareModule* module)
{
    if (module == nullptr)
        return ReportInvalidValue("LoadConfigurableInitialSettings", "module", "0");
    const std::vector<platform::ivi::DataComponent>* items = nullptr;
    const HRESULT found = FindSettings(module->dataComponents, &items);
    return FAILED(found) || items == nullptr ? found : LoadConfigurableInitialSettings(*items);
}

// Session and module settings both end up here and share one map, so for equal names the one
// loaded later replaces the earlier. Names are trimmed and lower-cased first. A failed read ends
// the load at once; items stored before it stay, and the model is not updated.
HRESULT CDriver::LoadConfigurableInitialSettings(const std::vector<platform::ivi::DataComponent>& structure)
{
    for (const platform::ivi::DataComponent& item : structure) {
        const std::string name = platform::AsciiLower(platform::TrimAsciiSpace(item.name));
        // Held by a unique_ptr until it moves into the map, so the early returns and the
        // `continue` below release it.
        auto setting = std::make_unique<OwnedVariant>();
        VARIANT& v = setting->value;
        HRESULT read = S_OK;
        if (platform::EqualsIgnoreAsciiCase(item.type, "String")) {
            std::string text;
            read = item.GetString(&text);
            if (SUCCEEDED(read)) {
                v.vt = VT_BSTR;
                v.bstrVal = platform::BstrFromUtf8(text);
                if (v.bstrVal == nullptr)
                    return E_OUTOFMEMORY;
            }
        } else if (platform::EqualsIgnoreAsciiCase(item.type, "Integer")) {
            int32_t value = 0;
            // The VARIANT is filled whether or not the read succeeded; the common check after the
            // branches returns before a failed value can be stored.
            read = item.GetInteger(&value);
            v.vt = VT_I4;
            v.lVal = value;
        } else if (platform::EqualsIgnoreAsciiCase(item.type, "Real")) {
            double value = 0;
            read = item.GetReal(&value);
            v.vt = VT_R8;
            v.dblVal = value;
        } else if (platform::EqualsIgnoreAsciiCase(item.type, "Boolean")) {
            bool value = false;
            read = item.GetBoolean(&value);
            v.vt = VT_BOOL;
            // A COM true is VARIANT_TRUE, which is -1, so the bool is translated rather than
            // assigned.
            v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
        } else {
            continue; // structures, API references and unknown types carry no setting
        }
        if (FAILED(read))
            return read;
        configurableSettings_[name] = std::move(setting);
    }
    // Asked for in lower case because that is how the keys are stored. When the lookup returns
    // false, instrumentModel_ keeps the value it had.
    if (std::string model; GetConfigurableSettingString("model", &model))
        instrumentModel_ = model;
    return S_OK;
}

HRESULT CDriver::LoadQualifiedNames(const platform::ivi::SoftwareModule* module)
{
    if (module == nullptr)
        return ReportInvalidValue("LoadQualifiedNames", "module", "0");
    // Adds to what is already there, unlike LoadVirtualNames, which clears first: a repeated key
    // takes the newer value and other entries stay. Keys are stored with their case unchanged.
    for (const platform::ivi::QualifiedName& entry : module->qualifiedNames)
        qualifiedNames_[entry.key] = entry.value;
    return S_OK;
}
