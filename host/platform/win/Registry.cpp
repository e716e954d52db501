/*
 * Stores registry keys as JSON hives and works on them in memory. A root and a relative key become
 * a full path and a hive file; loadHive parses that file into a map keyed by lower-cased path, and
 * reads look the value up there. No parsed hive is kept between calls, so a read sees what the
 * last commit left on disk. A batch merely queues operations until Commit, which checks the paths,
 * takes the file lock, loads the hive, applies the operations in order, serializes the map and
 * replaces the file. Reads take no lock.
 */
#include "platform/win/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>

#include "platform/Text.h"
#include "platform/com/HResult.h"
#include "platform/win/JsonFile.h"
#include "platform/win/Win32Error.h"

namespace {

using platform::AsciiLower;
using platform::win::JsonPtr;
using platform::win::RegistryRoot;
using platform::win::RegistryType;

constexpr const char* kFormat = "halq-registry";

// The name keeps the spelling to write back, since the map holds it under the lower-cased form.
// The field that the type does not use keeps its default.
struct Value {
    std::string name;
    RegistryType type = RegistryType::String;
    std::string text;
    DWORD dword = 0;
};

struct Key {
    std::string path;
    std::map<std::string, Value> values; // by lower-cased name
};

// By lower-cased path: a key's subkeys sort right after it.
using Hive = std::map<std::string, Key>;

// A NUL is refused because serialize writes paths as C strings and would cut them there. An empty
// component shows as a leading, trailing or doubled backslash, so "A\\B" fails and "A\B" passes.
bool validKeyPath(std::string_view path)
{
    if (path.empty() || path.front() == '\\' || path.back() == '\\')
        return false;
    return path.find("\\\\") == std::string_view::npos && path.find('\0') == std::string_view::npos;
}

bool machineRoot(RegistryRoot root)
{
    return root == RegistryRoot::LocalMachine || root == RegistryRoot::ClassesRoot;
}

// The full path in its hive; empty when the relative key is unusable.
std::string fullPath(RegistryRoot root, std::string_view key)
{
    // The two class roots are shortcuts into a hive: ClassesRoot with "CLSID" gives
    // "SOFTWARE\Classes\CLSID". The differing case of the prefixes does not affect lookups, which
    // lower-case the path.
    std::string prefix;
    if (root == RegistryRoot::ClassesRoot)
        prefix = "SOFTWARE\\Classes";
    else if (root == RegistryRoot::CurrentUserClasses)
        prefix = "Software\\Classes";
    std::string path = prefix;
    // An empty key leaves the prefix alone, so a class root can itself be looked up, while for the
    // other two roots the path stays empty and is refused below.
    if (!key.empty()) {
        if (!path.empty())
            path += '\\';
        path += key;
    }
    return validKeyPath(path) ? path : std::string();
}

std::string hivePath(RegistryRoot root)
{
    return machineRoot(root) ? platform::win::MachineHivePath() : platform::win::UserHivePath();
}

// These names must match the ones parseValue accepts, or a written hive would read back as
// malformed.
const char* typeName(RegistryType type)
{
    switch (type) {
    case RegistryType::String:
        return "REG_SZ";
    case RegistryType::ExpandString:
        return "REG_EXPAND_SZ";
    case RegistryType::Dword:
        return "REG_DWORD";
    }
    return "";
}

bool parseValue(const char* name, const json_t* entry, Value* value)
{
    if (!json_is_object(entry))
        return false;
    const char* type = json_string_value(json_object_get(entry, "type"));
    const json_t* data = json_object_get(entry, "data");
    if (type == nullptr)
        return false;
    value->name = name;
    const std::string_view kind(type);
    if (kind == "REG_SZ" || kind == "REG_EXPAND_SZ") {
        if (!json_is_string(data))
            return false;
        value->type = kind == "REG_SZ" ? RegistryType::String : RegistryType::ExpandString;
        value->text.assign(json_string_value(data), json_string_length(data));
        return true;
    }
    json_int_t number = 0;
    if (kind == "REG_DWORD" && platform::win::JsonInteger(entry, "data", 0, 0xFFFFFFFF, &number)) {
        value->type = RegistryType::Dword;
        value->dword = static_cast<DWORD>(number);
        return true;
    }
    return false;
}

// One bad key or value rejects the whole document. On false the hive may already hold the keys
// parsed so far; loadHive clears it.
bool parseHive(const json_t* document, Hive* hive)
{
    const char* format = json_string_value(json_object_get(document, "format"));
    json_int_t version = 0;
    const json_t* keys = json_object_get(document, "keys");
    if (format == nullptr || std::string_view(format) != kFormat || !platform::win::JsonInteger(document, "version", 1, 1, &version)
        || !json_is_object(keys))
        return false;
    const char* path = nullptr;
    const json_t* values = nullptr;
    json_object_foreach(const_cast<json_t*>(keys), path, values)
    {
        if (!validKeyPath(path) || !json_is_object(values))
            return false;
        Key key{path, {}};
        const char* name = nullptr;
        const json_t* entry = nullptr;
        json_object_foreach(const_cast<json_t*>(values), name, entry)
        {
            Value value;
            // Names that differ only in case, such as "Port" and "port", share the key "port"; the
            // second emplace fails and makes the hive malformed.
            if (!parseValue(name, entry, &value) || !key.values.emplace(AsciiLower(name), std::move(value)).second)
                return false;
        }
        if (!hive->emplace(AsciiLower(path), std::move(key)).second)
            return false;
    }
    return true;
}

// Reads treat Missing and Malformed alike, but Commit starts an empty hive from Missing and
// refuses to write over Malformed.
enum class HiveState { Missing, Read, Malformed };

HiveState loadHive(const std::string& path, Hive* hive)
{
    hive->clear();
    if (path.empty())
        return HiveState::Missing;
    JsonPtr document;
    const HRESULT loaded = platform::win::LoadJsonFile(path, platform::win::kMaxHiveBytes, &document);
    if (loaded == HRESULT_FROM_WIN32(platform::win::ERROR_FILE_NOT_FOUND)
        || loaded == HRESULT_FROM_WIN32(platform::win::ERROR_PATH_NOT_FOUND))
        return HiveState::Missing;
    // Other load failures, such as a file that cannot be read, count as malformed too, so Commit
    // does not replace a hive whose content it never saw.
    if (FAILED(loaded) || !parseHive(document.get(), hive)) {
        hive->clear();
        return HiveState::Malformed;
    }
    return HiveState::Read;
}

// The result points into *hive, so it lasts no longer than the caller's map. Null covers an
// unusable key, an unreadable hive, and an absent key or value.
const Value* findValue(RegistryRoot root, std::string_view key, std::string_view name, Hive* hive)
{
    const std::string path = fullPath(root, key);
    if (path.empty() || loadHive(hivePath(root), hive) != HiveState::Read)
        return nullptr;
    const auto found = hive->find(AsciiLower(path));
    if (found == hive->end())
        return nullptr;
    const auto value = found->second.values.find(AsciiLower(name));
    return value == found->second.values.end() ? nullptr : &value->second;
}

// The backslash test keeps siblings apart: "a\bc" starts with "a\b" but has 'c' at index 3,
// whereas "a\b\c" has the separator there. The size test comes first so that the index is in
// range.
bool isBelow(const std::string& lowerPath, const std::string& lowerParent)
{
    return lowerPath.size() > lowerParent.size() && lowerPath.compare(0, lowerParent.size(), lowerParent) == 0
           && lowerPath[lowerParent.size()] == '\\';
}

Key& ensureKey(Hive* hive, const std::string& path)
{
    return hive->try_emplace(AsciiLower(path), Key{path, {}}).first->second;
}

void apply(const platform::win::RegistryBatch::Operation& operation, const std::string& path, Hive* hive)
{
    using Kind = platform::win::RegistryBatch::Kind;
    const std::string lower = AsciiLower(path);
    switch (operation.kind) {
    case Kind::Set: {
        Key& key = ensureKey(hive, path);
        const std::string lowerName = AsciiLower(operation.name);
        const auto existing = key.values.find(lowerName);
        // An existing value keeps its first spelling: setting "port" over "Port" stores the new
        // data under "Port".
        Value value{existing == key.values.end() ? operation.name : existing->second.name, operation.type,
                    operation.text, operation.dword};
        key.values[lowerName] = std::move(value);
        break;
    }
    case Kind::CreateKey:
        ensureKey(hive, path);
        break;
    case Kind::DeleteValue: {
        const auto key = hive->find(lower);
        if (key != hive->end())
            key->second.values.erase(AsciiLower(operation.name));
        break;
    }
    case Kind::DeleteSubtree:
        for (auto it = hive->lower_bound(lower); it != hive->end() && (it->first == lower || isBelow(it->first, lower));)
            it = hive->erase(it);
        break;
    }
}

// Null when a path, name or text is not valid UTF-8 (JSON cannot carry it).
JsonPtr serialize(const Hive& hive)
{
    JsonPtr keys(json_object());
    for (const auto& [lower, key] : hive) {
        json_t* values = json_object();
        if (json_object_set_new(keys.get(), key.path.c_str(), values) != 0)
            return nullptr;
        for (const auto& [lowerName, value] : key.values) {
            json_t* entry = json_object();
            json_t* data = value.type == RegistryType::Dword ? json_integer(value.dword)
                                                              : json_stringn(value.text.data(), value.text.size());
            if (json_object_set_new(values, value.name.c_str(), entry) != 0 || data == nullptr
                || json_object_set_new(entry, "type", json_string(typeName(value.type))) != 0
                || json_object_set_new(entry, "data", data) != 0)
                return nullptr;
        }
    }
    JsonPtr document(json_object());
    json_object_set_new(document.get(), "format", json_string(kFormat));
    json_object_set_new(document.get(), "version", json_integer(1));
    json_object_set(document.get(), "keys", keys.get());
    return document;
}

// Closes its descriptor exactly once: copying is disabled, and reset marks it closed so the
// destructor does not close a number the system may have given out again.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

HRESULT lastError()
{
    return platform::HResultFromErrno(errno);
}

HRESULT makeDirectories(const std::string& directory)
{
    // The search starts at 1 to skip a leading slash. For "/etc/halq-platform" it creates "/etc",
    // then finds no further slash and creates the full path; directories already there are passed
    // over through EEXIST.
    for (size_t slash = directory.find('/', 1);; slash = directory.find('/', slash + 1)) {
        const std::string part = directory.substr(0, slash);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return lastError();
        if (slash == std::string::npos)
            return S_OK;
    }
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped. On false errno
// still holds the cause for lastError.
bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Replaces the hive with `text`: a temporary file beside it, fsynced, renamed over it, and the
// directory fsynced so the rename itself survives a crash.
HRESULT replaceHive(const std::string& path, const std::string& directory, const char* text, size_t size)
{
    // mkostemp fills in the X's in place, so temporary then holds the real name. The file sits in
    // the hive's directory because rename cannot cross file systems.
    std::string temporary = path + ".XXXXXX";
    Descriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.get() < 0)
        return lastError();
    HRESULT result = S_OK;
    // mkostemp creates the file for its owner alone, so fchmod opens it to readers of other
    // accounts. The fsync must precede the rename, or a crash could leave the hive's name on
    // unwritten data.
    if (!writeAll(file.get(), text, size) || ::fchmod(file.get(), 0644) != 0 || ::fsync(file.get()) != 0)
        result = lastError();
    file.reset();
    if (SUCCEEDED(result) && ::rename(temporary.c_str(), path.c_str()) != 0)
        result = lastError();
    if (FAILED(result)) {
        ::unlink(temporary.c_str());
        return result;
    }
    // The new hive is already in place, so a failure here is not reported.
    const Descriptor folder(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
    return S_OK;
}

} // namespace

namespace platform::win {

std::string MachineHivePath()
{
    const char* directory = std::getenv("HALQ_PLATFORM_DIR");
    return std::string(directory != nullptr && *directory != '\0' ? directory : "/etc/halq-platform") + "/registry.json";
}

// A value that is not absolute is skipped: XDG_CONFIG_HOME "conf" with HOME "/home/u" gives
// "/home/u/.config/halq-platform/registry.json".
std::string UserHivePath()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/')
        return std::string(config) + "/halq-platform/registry.json";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.config/halq-platform/registry.json";
    return {};
}

HRESULT RegistryReadString(RegistryRoot root, std::string_view key, std::string_view name, std::string* value)
{
    if (value == nullptr)
        return E_POINTER;
    try {
        Hive hive;
        const Value* found = findValue(root, key, name, &hive);
        if (found == nullptr || found->type == RegistryType::Dword || found->text.find('\0') != std::string::npos)
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        *value = found->text;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT RegistryReadDword(RegistryRoot root, std::string_view key, std::string_view name, DWORD* value)
{
    if (value == nullptr)
        return E_POINTER;
    try {
        Hive hive;
        const Value* found = findValue(root, key, name, &hive);
        if (found == nullptr || found->type != RegistryType::Dword)
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        *value = found->dword;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

bool RegistryKeyExists(RegistryRoot root, std::string_view key)
{
    try {
        const std::string path = fullPath(root, key);
        Hive hive;
        if (path.empty() || loadHive(hivePath(root), &hive) != HiveState::Read)
            return false;
        const std::string lower = AsciiLower(path);
        const auto found = hive.lower_bound(lower);
        return found != hive.end() && (found->first == lower || isBelow(found->first, lower));
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Queues without checking; key and name are checked in Commit. A type of Dword falls back to
// String, since the operation carries text.
void RegistryBatch::SetString(std::string_view key, std::string_view name, std::string_view text, RegistryType type)
{
    operations_.push_back({Kind::Set, std::string(key), std::string(name),
                           type == RegistryType::Dword ? RegistryType::String : type, std::string(text), 0});
}

void RegistryBatch::SetDword(std::string_view key, std::string_view name, DWORD value)
{
    operations_.push_back({Kind::Set, std::string(key), std::string(name), RegistryType::Dword, {}, value});
}

void RegistryBatch::CreateKey(std::string_view key)
{
    operations_.push_back({Kind::CreateKey, std::string(key), {}, RegistryType::String, {}, 0});
}

void RegistryBatch::DeleteValue(std::string_view key, std::string_view name)
{
    operations_.push_back({Kind::DeleteValue, std::string(key), std::string(name), RegistryType::String, {}, 0});
}

void RegistryBatch::DeleteSubtree(std::string_view key)
{
    operations_.push_back({Kind::DeleteSubtree, std::string(key), {}, RegistryType::String, {}, 0});
}

// The queue is not cleared, so a second call applies the same operations again. The order matters:
// paths are checked before the disk is touched, and the lock is held from before the load until
// after the rename, so that two writers cannot start from the same hive and lose one's changes.
HRESULT RegistryBatch::Commit() const
{
    try {
        std::vector<std::string> paths;
        for (const Operation& operation : operations_) {
            paths.push_back(fullPath(root_, operation.key));
            // An empty key needs its own test because under a class root fullPath would turn it
            // into the root itself. A NUL would cut the value name when serialize writes it.
            if (operation.key.empty() || paths.back().empty() || operation.name.find('\0') != std::string::npos)
                return E_INVALIDARG;
        }
        const std::string path = hivePath(root_);
        if (path.empty())
            return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
        const std::string directory = path.substr(0, path.rfind('/'));
        if (const HRESULT made = makeDirectories(directory); FAILED(made))
            return made;

        // The lock file is never replaced, so every writer locks the same inode; the hive itself is
        // replaced by each commit and could not carry the lock.
        const std::string lockPath = path + ".lock";
        // The lock goes when this descriptor closes, on each way out of the function.
        const Descriptor lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (lock.get() < 0)
            return lastError();
        while (::flock(lock.get(), LOCK_EX) != 0)
            if (errno != EINTR)
                return lastError();

        struct stat status {};
        // lstat looks at the link itself, which the rename would otherwise replace with a plain
        // file. A path that does not exist passes, as the first commit creates it.
        if (::lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
            return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
        Hive hive;
        if (loadHive(path, &hive) == HiveState::Malformed)
            return HRESULT_FROM_WIN32(ERROR_BADDB);
        for (size_t i = 0; i < operations_.size(); ++i)
            apply(operations_[i], paths[i], &hive);

        const JsonPtr document = serialize(hive);
        if (!document)
            return E_INVALIDARG;
        char* text = json_dumps(document.get(), JSON_INDENT(2) | JSON_PRESERVE_ORDER);
        if (text == nullptr)
            return E_OUTOFMEMORY;
        const std::unique_ptr<char, decltype(&std::free)> owned(text, &std::free);
        const std::string_view written(text);
        // The 1 is the newline added below: with the limit of 4194304 bytes a text of 4194303
        // still fits.
        if (written.size() + 1 > kMaxHiveBytes)
            return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
        std::string withNewline(written);
        withNewline += '\n';
        return replaceHive(path, directory, withNewline.data(), withNewline.size());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

} // namespace platform::win
