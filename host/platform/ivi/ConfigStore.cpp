/*
 * Reads a configuration store from a JSON file into vectors and answers lookups by name on the
 * result. OpenConfigStore gets the path from ConfigStoreLocation, ConfigStore::Load parses the
 * file, and StoreReader copies the document into a store while checking it. The reading order
 * matters: modules and assets come before the sessions that name them, and sessions before the
 * logical names. A caller gets a store only when the whole document passed. A data component whose
 * value does not match its type does not fail the load; it is marked, and its getter refuses
 * later.
 */
#include "platform/ivi/ConfigStore.h"

#include <cstdlib>
#include <limits>
#include <mutex>
#include <set>

#include "platform/Text.h"
#include "platform/win/JsonFile.h"
#include "platform/win/Paths.h"
#include "platform/win/Registry.h"
#include "platform/win/Win32Error.h"

namespace {

using platform::win::JsonPtr;

constexpr const char* kFormat = "halq-ivi-config-store";
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();

// Ties a type name in the document to its kind. Names are matched without regard to ASCII case, so
// "integer" also selects Integer.
struct KindRow {
    const char* type;
    platform::ivi::DataComponentKind kind;
};

constexpr KindRow kKinds[] = {
    {"String", platform::ivi::DataComponentKind::String},
    {"Integer", platform::ivi::DataComponentKind::Integer},
    {"Real", platform::ivi::DataComponentKind::Real},
    {"Boolean", platform::ivi::DataComponentKind::Boolean},
    {"Structure", platform::ivi::DataComponentKind::Structure},
    {"APIReference", platform::ivi::DataComponentKind::ApiReference},
};

// A function-local static is built on the first call, so code that runs during static
// initialization can use it too. The same holds for processLocation().
std::mutex& locationMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Touch it only while holding locationMutex(). Empty means that no path was set, and the search
// goes on to the environment.
std::string& processLocation()
{
    static std::string location;
    return location;
}

// The result points into the vector and stays valid only while the vector lives and is not
// changed; null when no name matches.
template <typename Entry>
const Entry* findByName(const std::vector<Entry>& entries, std::string_view name)
{
    for (const Entry& entry : entries)
        if (platform::EqualsIgnoreAsciiCase(entry.name, name))
            return &entry;
    return nullptr;
}

// A text with a NUL would end early as a C string or a BSTR read as one: it does not fit.
bool textWithoutNul(const json_t* value, std::string* text)
{
    // Jansson's type tests are false for a null pointer, so a missing member is refused here too.
    // The length is taken from Jansson rather than strlen, or the text would stop at the very NUL
    // that is searched for below.
    if (!json_is_string(value))
        return false;
    text->assign(json_string_value(value), json_string_length(value));
    return text->find('\0') == std::string::npos;
}

} // namespace

namespace platform::ivi {

// Turns the parsed document into a store; the first schema break ends the read with its reason.
class StoreReader {
public:
    // The lists are read in one || chain, so the first failure skips the rest and leaves its
    // reason in reason_. The store may be partly filled by then; Load throws it away.
    HRESULT Read(const json_t* document, ConfigStore* store)
    {
        const char* format = json_string_value(json_object_get(document, "format"));
        json_int_t version = 0;
        if (format == nullptr || std::string_view(format) != kFormat)
            return fail("format is not \"halq-ivi-config-store\"");
        // The bounds 1 and 1 let only version 1 through.
        if (!platform::win::JsonInteger(document, "version", 1, 1, &version))
            return fail("version is not 1");
        if (!list(document, "hardwareAssets", "hardware asset", &store->hardwareAssets_,
                  [this](const json_t* item, HardwareAsset* asset) {
                      return text(item, "ioResourceDescriptor", &asset->ioResourceDescriptor);
                  })
            || !list(document, "softwareModules", "software module", &store->softwareModules_,
                     [this](const json_t* item, SoftwareModule* module) {
                         // Components directly under a module or a session are at depth 1; each
                         // structure around a component adds one.
                         return components(item, 1, &module->dataComponents)
                                && list(item, "qualifiedNames", nullptr, &module->qualifiedNames,
                                        [this](const json_t* entry, QualifiedName* name) {
                                            return requiredText(entry, "key", &name->key)
                                                   && requiredText(entry, "value", &name->value);
                                        });
                     })
            || !list(document, "driverSessions", "driver session", &store->driverSessions_,
                     [this, store](const json_t* item, DriverSession* out) {
                         return session(item, *store, out);
                     })
            || !list(document, "logicalNames", "logical name", &store->logicalNames_,
                     [this, store](const json_t* item, LogicalName* name) {
                         if (!requiredText(item, "session", &name->session))
                             return false;
                         // Looks in the sessions read just before, which is why logical names come
                         // last.
                         if (findByName(store->driverSessions_, name->session) == nullptr)
                             return failed("logical name " + name->name + " names no driver session");
                         return true;
                     }))
            return HRESULT_FROM_WIN32(platform::win::ERROR_BADDB);
        return S_OK;
    }

    const std::string& reason() const { return reason_; }

private:
    HRESULT fail(std::string reason)
    {
        reason_ = std::move(reason);
        return HRESULT_FROM_WIN32(platform::win::ERROR_BADDB);
    }

    // Returns false so that a bool helper can record the reason and leave in one statement; fail()
    // does the same for Read, which returns an HRESULT.
    bool failed(std::string reason)
    {
        reason_ = std::move(reason);
        return false;
    }

    // An optional text member, empty when absent.
    bool text(const json_t* object, const char* key, std::string* value)
    {
        const json_t* member = json_object_get(object, key);
        // Only an absent member counts as optional. A JSON null is a member that is there, and it
        // fails as not being a text.
        if (member == nullptr)
            return true;
        if (!textWithoutNul(member, value))
            return failed(std::string(key) + " is not a text");
        return true;
    }

    bool requiredText(const json_t* object, const char* key, std::string* value)
    {
        // Tests presence only and leaves the type to text(). An empty string passes, so a caller
        // that needs content checks for it, as list() does for names.
        if (json_object_get(object, key) == nullptr)
            return failed(std::string(key) + " is missing");
        return text(object, key, value);
    }

    bool flag(const json_t* object, const char* key, bool* value)
    {
        const json_t* member = json_object_get(object, key);
        // An absent member is a null pointer and fails this test, so every flag must be written
        // out in the document.
        if (!json_is_boolean(member))
            return failed(std::string(key) + " is not true or false");
        *value = json_is_true(member);
        return true;
    }

    bool int32(const json_t* object, const char* key, int32_t* value)
    {
        json_int_t number = 0;
        if (!platform::win::JsonInteger(object, key, kInt32Min, kInt32Max, &number))
            return failed(std::string(key) + " is not a 32-bit integer");
        *value = static_cast<int32_t>(number);
        return true;
    }

    // An optional list member; each item an object. When `what` is given the items are named
    // entries: "name" is required, not empty and unique (ASCII case ignored).
    template <typename Entry, typename ReadItem>
    bool list(const json_t* object, const char* key, const char* what, std::vector<Entry>* entries, ReadItem readItem)
    {
        const json_t* items = json_object_get(object, key);
        if (items == nullptr)
            return true;
        if (!json_is_array(items))
            return failed(std::string(key) + " is not a list");
        // The lower-cased names of this one list. Uniqueness holds per list, so two structures may
        // each have a component of the same name.
        std::set<std::string> names;
        size_t index = 0;
        const json_t* item = nullptr;
        json_array_foreach(const_cast<json_t*>(items), index, item)
        {
            if (!json_is_object(item))
                return failed(std::string(key) + " holds an item that is not an object");
            Entry entry;
            // The compile-time test lets the template also serve entry types without a name
            // member; `what` then decides at run time whether names are checked.
            if constexpr (requires { entry.name; }) {
                if (what != nullptr) {
                    if (!requiredText(item, "name", &entry.name))
                        return false;
                    if (entry.name.empty())
                        return failed(std::string(what) + " with an empty name");
                    // "Scope" and "SCOPE" both become "scope", so the second insert fails and the
                    // load ends. Lookups ignore case as well and could never reach the second
                    // entry.
                    if (!names.insert(platform::AsciiLower(entry.name)).second)
                        return failed("duplicate " + std::string(what) + " " + entry.name);
                }
            }
            if (!readItem(item, &entry))
                return false;
            // An entry joins the list only after all of its members were read.
            entries->push_back(std::move(entry));
        }
        return true;
    }

    bool components(const json_t* object, int depth, std::vector<DataComponent>* out)
    {
        return list(object, "dataComponents", "data component", out,
                    [this, depth](const json_t* item, DataComponent* component) {
                        // this-> is needed because the parameter hides the method of the same
                        // name. The two methods call each other, one round for each level of
                        // structure.
                        return this->component(item, depth, component);
                    });
    }

    bool component(const json_t* item, int depth, DataComponent* component)
    {
        if (!requiredText(item, "type", &component->type))
            return false;
        const KindRow* row = nullptr;
        for (const KindRow& candidate : kKinds)
            if (platform::EqualsIgnoreAsciiCase(candidate.type, component->type))
                row = &candidate;
        if (row == nullptr)
            return failed("data component " + component->name + " has the unknown type " + component->type);
        component->kind = row->kind;
        const json_t* value = json_object_get(item, "value");
        switch (component->kind) {
        case DataComponentKind::String:
        case DataComponentKind::ApiReference:
            // From here on a wrong or missing value only clears fits and the load goes on. An
            // unknown type above and too deep a structure below do end it.
            component->fits = textWithoutNul(value, &component->text);
            break;
        case DataComponentKind::Integer:
            // The range is tested on Jansson's wider integer before the cast: 2147483648 clears
            // fits instead of wrapping to a negative number.
            component->fits = json_is_integer(value) && json_integer_value(value) >= kInt32Min
                              && json_integer_value(value) <= kInt32Max;
            if (component->fits)
                component->integer = static_cast<int32_t>(json_integer_value(value));
            break;
        case DataComponentKind::Real:
            // json_is_number accepts integers as well, so a Real written as 5 is read as 5.0.
            component->fits = json_is_number(value);
            if (component->fits)
                component->real = json_number_value(value);
            break;
        case DataComponentKind::Boolean:
            component->fits = json_is_boolean(value);
            component->boolean = json_is_true(value);
            break;
        case DataComponentKind::Structure:
            // Tested before going deeper, so a document cannot drive the recursion without limit.
            // A structure in a top-level list has depth 1, one inside it depth 2.
            if (depth > kMaxStructureDepth)
                return failed("structure " + component->name + " is nested deeper than 8");
            component->fits = json_is_array(value);
            if (component->fits) {
                // The structure's value is its list of components, read like any other list.
                JsonPtr holder(json_object());
                // json_object_set takes a reference of its own, so the array belongs to the
                // document and to the holder, and dropping the holder leaves the document's array
                // alive. The cast is needed because counting changes the value.
                json_object_set(holder.get(), "dataComponents", const_cast<json_t*>(value));
                // Unlike a value of the wrong type, a broken item inside the structure fails the
                // whole load.
                return components(holder.get(), depth + 1, &component->components);
            }
            break;
        }
        return true;
    }

    bool session(const json_t* item, const ConfigStore& store, DriverSession* session)
    {
        if (!text(item, "softwareModule", &session->softwareModule) || !text(item, "hardwareAsset", &session->hardwareAsset)
            || !flag(item, "cache", &session->cache) || !flag(item, "interchangeCheck", &session->interchangeCheck)
            || !flag(item, "queryInstrStatus", &session->queryInstrStatus) || !flag(item, "rangeCheck", &session->rangeCheck)
            || !flag(item, "recordCoercions", &session->recordCoercions) || !flag(item, "simulate", &session->simulate)
            || !text(item, "driverSetup", &session->driverSetup) || !components(item, 1, &session->dataComponents))
            return false;
        // The module and the asset are optional, and an empty name means none. A name that is
        // given must exist in the lists read earlier.
        if (!session->softwareModule.empty() && findByName(store.softwareModules_, session->softwareModule) == nullptr)
            return failed("driver session " + session->name + " names no software module");
        if (!session->hardwareAsset.empty() && findByName(store.hardwareAssets_, session->hardwareAsset) == nullptr)
            return failed("driver session " + session->name + " names no hardware asset");
        return list(item, "virtualNames", "virtual name", &session->virtualNames,
                    [this](const json_t* entry, VirtualName* name) {
                        return requiredText(entry, "mapTo", &name->mapTo) && list(entry, "ranges", nullptr, &name->ranges,
                            [this, name](const json_t* range, VirtualRange* out) {
                                return this->range(range, *name, out);
                            });
                    });
    }

    // The names a range makes are Name<i> and MapTo<i + start - min>: every physical index must fit
    // 32 bits, and the span is capped so that a typing slip cannot make millions of names.
    bool range(const json_t* item, const VirtualName& name, VirtualRange* range)
    {
        if (!int32(item, "min", &range->min) || !int32(item, "max", &range->max)
            || !int32(item, "startingPhysicalIndex", &range->startingPhysicalIndex))
            return false;
        // Widened before subtracting, since a range from the lowest to the highest int32_t would
        // overflow 32 bits. The span is one less than the number of names: min 1 and max 4 give 3.
        const int64_t span = int64_t{range->max} - range->min;
        if (span >= kMaxRangeSpan)
            return failed("virtual name " + name.name + " has a range wider than 65536");
        // The index for max is the largest, start + span. With start 2147483600, min 0 and max 100
        // it would be 2147483700, above 2147483647, so the range is refused. When max is below min
        // the span is negative and the range passes as read.
        if (span >= 0 && int64_t{range->startingPhysicalIndex} + span > kInt32Max)
            return failed("virtual name " + name.name + " has physical indexes beyond 32 bits");
        return true;
    }

    // Why the read failed. It stays empty when the document was not an object, because Read is not
    // called then.
    std::string reason_;
};

namespace {

// The value when the component is of that kind and its value fits it; else E_POINTER, as a store
// object that does not expose the interface of its type.
template <typename Value, typename Field>
HRESULT valueOf(const DataComponent& component, DataComponentKind kind, const Field& field, Value* value)
{
    // The fields keep their defaults when fits is false, so the refusal stops a caller from taking
    // a default for a stored value. *value is left untouched.
    if (value == nullptr || component.kind != kind || !component.fits)
        return E_POINTER;
    *value = field;
    return S_OK;
}

} // namespace

HRESULT DataComponent::GetString(std::string* value) const
{
    return valueOf(*this, DataComponentKind::String, text, value);
}

// Shares the text field with GetString. The kind keeps them apart, so a String component does not
// answer here.
HRESULT DataComponent::GetApiReference(std::string* value) const
{
    return valueOf(*this, DataComponentKind::ApiReference, text, value);
}

HRESULT DataComponent::GetInteger(int32_t* value) const
{
    return valueOf(*this, DataComponentKind::Integer, integer, value);
}

HRESULT DataComponent::GetReal(double* value) const
{
    return valueOf(*this, DataComponentKind::Real, real, value);
}

HRESULT DataComponent::GetBoolean(bool* value) const
{
    return valueOf(*this, DataComponentKind::Boolean, boolean, value);
}

// Gives a pointer to the component's own list, not a copy, so it must not outlive the store.
HRESULT DataComponent::GetComponents(const std::vector<DataComponent>** value) const
{
    return valueOf(*this, DataComponentKind::Structure, &components, value);
}

// Searches the given list only. For a nested component, get the structure's list with
// GetComponents and search that.
const DataComponent* FindDataComponent(const std::vector<DataComponent>& components, std::string_view name)
{
    return findByName(components, name);
}

HRESULT ConfigStore::Load(const std::string& path, std::unique_ptr<const ConfigStore>* store, std::string* reason)
{
    if (store == nullptr)
        return E_POINTER;
    // Emptied first, so every failure below leaves the caller with null and not with an earlier
    // store.
    store->reset();
    try {
        JsonPtr document;
        const HRESULT loaded = platform::win::LoadJsonFile(path, kMaxStoreBytes, &document);
        if (FAILED(loaded)) {
            // The low 16 bits of a wrapped Win32 error are the error itself: 0x80070002 & 0xFFFF
            // is 2, whose system text follows the path.
            if (reason != nullptr)
                *reason = path + ": " + platform::win::SystemMessageText(static_cast<DWORD>(loaded) & 0xFFFF);
            return loaded;
        }
        std::unique_ptr<ConfigStore> read(new ConfigStore());
        StoreReader reader;
        // A document that is, say, a list at the top never reaches the reader; its empty reason
        // then selects the text "not an object".
        const HRESULT result = json_is_object(document.get()) ? reader.Read(document.get(), read.get())
                                                              : HRESULT_FROM_WIN32(platform::win::ERROR_BADDB);
        if (FAILED(result)) {
            if (reason != nullptr)
                *reason = path + ": " + (reader.reason().empty() ? "not an object" : reader.reason());
            return result;
        }
        *store = std::move(read);
        return S_OK;
    } catch (const std::bad_alloc&) {
        // Turns the exception into a result code. The reason may be unset here, as building its
        // text needs memory too.
        return E_OUTOFMEMORY;
    }
}

// A logical name wins over a session of the same name. If logical name "Scope" points to session
// "ScopeA", asking for "Scope" gives "ScopeA" even when a session "Scope" exists. Null when
// neither list has the name.
const DriverSession* ConfigStore::FindDriverSession(std::string_view name) const
{
    if (const LogicalName* logical = findByName(logicalNames_, name))
        return findByName(driverSessions_, logical->session);
    return findByName(driverSessions_, name);
}

const SoftwareModule* ConfigStore::FindSoftwareModule(std::string_view name) const
{
    return findByName(softwareModules_, name);
}

const HardwareAsset* ConfigStore::FindHardwareAsset(std::string_view name) const
{
    return findByName(hardwareAssets_, name);
}

// Affects later calls of ConfigStoreLocation; stores already loaded keep their contents. An empty
// path takes the setting back.
void SetProcessConfigStoreLocation(std::string_view path)
{
    const std::lock_guard<std::mutex> lock(locationMutex());
    processLocation() = path;
}

// The first source that names a path wins: the one set for the process, then the environment
// variable, then the root directory in the registry. Whether the file exists is not checked here.
std::string ConfigStoreLocation()
{
    {
        const std::lock_guard<std::mutex> lock(locationMutex());
        // The returned copy is made while the lock is held, so another thread setting a new path
        // cannot change it halfway.
        if (!processLocation().empty())
            return processLocation();
    }
    const char* environment = std::getenv("HALQ_IVI_CONFIG_STORE");
    // A variable that is set but empty counts as not set.
    if (environment != nullptr && *environment != '\0')
        return environment;
    std::string root;
    std::string location;
    // A missing or empty root and a failed join all give an empty path, which OpenConfigStore
    // reports as file not found.
    if (FAILED(platform::win::RegistryReadString(platform::win::RegistryRoot::LocalMachine, "SOFTWARE\\IVI",
                                                 "IviStandardRootDir", &root))
        || root.empty() || FAILED(platform::win::PathJoin(root, "Data/IviConfigurationStore.json", &location)))
        return {};
    return location;
}

HRESULT OpenConfigStore(std::unique_ptr<const ConfigStore>* store, std::string* reason)
{
    if (store == nullptr)
        return E_POINTER;
    store->reset();
    try {
        const std::string location = ConfigStoreLocation();
        if (location.empty()) {
            if (reason != nullptr)
                *reason = "no configuration store is named";
            return HRESULT_FROM_WIN32(platform::win::ERROR_FILE_NOT_FOUND);
        }
        return ConfigStore::Load(location, store, reason);
    } catch (const std::bad_alloc&) {
        // Load catches its own allocation failures; this handler covers the path and the reason
        // text built here.
        return E_OUTOFMEMORY;
    }
}

} // namespace platform::ivi
