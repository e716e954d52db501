/*
 * Builds the JSON text that declares a card's configuration and storage paths, and carries out
 * what writes to and reads of those paths mean. StorageReactions works on the path table its
 * caller passes in: refusal() judges a write beforehand, written() applies it, and liveValue()
 * computes digests at the moment they are read. Copies of the settings, one general and one for
 * each storage device, are taken from that table and put back into it. refusal() has to let a
 * storage device write pass before written() sees it, since written() takes the value as the name
 * of a listed device.
 */
#include "sim/ModelStorageArea.h"

#include <cstdint>
#include <cstdio>

#include "sim/ModelAreas.h"

namespace halqsim {

namespace {

const char kDevices[] = "common/storage/devices/";

// One storage device's settings, "@DEV@" standing for its name.
const char kDevice[] = R"json(
    "common/storage/devices/@DEV@/enabled": false,
    "common/storage/devices/@DEV@/file_rotate": false,
    "common/storage/devices/@DEV@/filename": "record_%N",
    "common/storage/devices/@DEV@/format": "h5",
    "common/storage/devices/@DEV@/file_count": 0,
    "common/storage/devices/@DEV@/file_max_records": 0,
    "common/storage/devices/@DEV@/num_saved_records": 0,
    "common/storage/devices/@DEV@/custom_attributes": {},
    "common/storage/devices/@DEV@/info": {"model": "@DEV@", "capacity": "32 GB"})json";

std::string device(const std::string& name) {
    std::string text = kDevice;
    // Each search starts at the front again and ends when no marker is left, so a name must not
    // contain the marker itself or the loop would not end.
    for (std::size_t at; (at = text.find("@DEV@")) != std::string::npos;) text.replace(at, 5, name);
    return text;
}

// compare() looks only at the characters that exist, so a text shorter than the prefix comes out
// unequal instead of reading past its end.
bool startsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// FNV-1a over the kind and content of a value, so equal settings give equal digests.
void mix(std::uint64_t& hash, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    // FNV-1a takes the exclusive or before the multiplication; the other order would change the
    // digests. The product wraps at 64 bits, which unsigned arithmetic defines.
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ULL;
}

void mixValue(std::uint64_t& hash, const zure::Object& value) {
    const int kind = value.kind();
    // The kind goes in ahead of the content, so a value without content still changes the hash,
    // and the same bytes under two kinds do not count as equal.
    mix(hash, &kind, sizeof kind);
    switch (value.kind()) {
    case zure::Object::integer: { const long long v = value.toInt64(); mix(hash, &v, sizeof v); break; }
    case zure::Object::boolean: { const bool v = value.toBool(); mix(hash, &v, sizeof v); break; }
    case zure::Object::real: { const double v = value.toDouble(); mix(hash, &v, sizeof v); break; }
    case zure::Object::string: mix(hash, value.stringRef().data(), value.stringRef().size()); break;
    case zure::Object::array:
        for (std::size_t i = 0; i < value.size(); ++i) mixValue(hash, value.at(i));
        break;
    case zure::Object::object:
        for (const auto& [name, member] : value.members()) {
            // The extra byte is the terminating zero, which separates the name from the bytes of
            // the value after it.
            mix(hash, name.data(), name.size() + 1);
            mixValue(hash, member);
        }
        break;
    default: break;
    }
}

// A template because StorageReactions::Settings is a private name that a free function cannot
// spell.
template <class Settings>
std::string digestOf(const Settings& settings) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    // The map is sorted by path, so the digest does not depend on the order in which the settings
    // were written.
    for (const auto& [path, value] : settings) {
        mix(hash, path.data(), path.size() + 1);
        mixValue(hash, value);
    }
    // Sixteen hex digits and the terminating zero. Padding with zeros keeps the length at 16 even
    // for a small hash.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

}  // namespace

// The configuration commands and digests of every card, and its storage devices under
// "common/storage/devices/": SD0 and usb0 on a digitizer, SD0 on a multi-function card.
std::string storageModelArea(const ModelShape& shape) {
    const bool digitizer = shape.kind == ModelShape::Kind::Digitizer;
    const std::vector<std::string> names = digitizer ? std::vector<std::string>{"SD0", "usb0"} : std::vector<std::string>{"SD0"};
    std::string values, commands, noCache;
    for (const std::string& name : names) {
        // The text of device() ends without a comma, and the configuration values follow it in the
        // same object, so a comma is added after each device.
        values += device(name) + ",";
        // These entries begin with a comma because they are appended behind the fixed entries of
        // their lists.
        commands += R"(, "common/storage/devices/)" + name + R"(/set_custom_attribute")" +
                    R"(, "common/storage/devices/)" + name + R"(/remove_custom_attribute")" +
                    R"(, "common/storage/devices/)" + name + R"(/remove_all_custom_attributes")";
        noCache += R"(, "common/storage/devices/)" + name + R"(/custom_attributes")" +
                   R"(, "common/storage/devices/)" + name + R"(/num_saved_records")";
    }
    return expandModelText(R"json({
  "values": {)json" + values + R"json(
    "@TYPE@/configuration/current_digest": "",
    "@TYPE@/configuration/stored_digest": "",
    "@TYPE@/configuration/store_to_storage_device": "",
    "@TYPE@/configuration/load_from_storage_device": "",
    "@TYPE@/configuration/clear_from_storage_device": "",
    "@TYPE@/configuration/get_digest_from_storage_device": ""
  },
  "commands": [
    "@TYPE@/configuration/store_current",
    "@TYPE@/configuration/load_stored",
    "@TYPE@/configuration/clear_stored")json" + commands + R"json(
  ],
  "noCache": [
    "@TYPE@/configuration/current_digest",
    "@TYPE@/configuration/stored_digest",
    "@TYPE@/configuration/get_digest_from_storage_device")json" + noCache + R"json(
  ]
})json",
                           shape);
}

// Both prefixes end in a slash, so that "mfunc_1_2/" does not also match the paths of a type
// called "mfunc_1_20".
StorageReactions::StorageReactions(const std::string& type) : type_(type + "/"), configuration_(type + "/configuration/") {}

StorageReactions::Settings StorageReactions::settingsOf(const std::map<std::string, PathSpec>& paths) const {
    Settings settings;
    // Paths under "common/" fail the first prefix test, so a device's own settings are never part
    // of a copy. The configuration paths stay out because they describe the copies.
    for (const auto& [path, spec] : paths)
        if (spec.role == PathRole::Value && startsWith(path, type_) && !startsWith(path, configuration_) &&
            !startsWith(path, type_ + "measurement/"))
            settings[path] = spec.value;
    return settings;
}

std::string StorageReactions::deviceNamed(const std::string& text, const std::map<std::string, PathSpec>& paths) const {
    const std::string prefix = kDevices;
    for (const auto& entry : paths) {
        const std::string& path = entry.first;
        if (!startsWith(path, prefix)) continue;
        // Cuts out the part up to the next slash: "common/storage/devices/SD0/enabled" gives
        // "SD0".
        const std::string name = path.substr(prefix.size(), path.find('/', prefix.size()) - prefix.size());
        // The map order puts "SD0" before "usb0", capitals sorting first, so an empty text gives
        // "SD0" on a digitizer, and "USB0" gives "usb0".
        if (text.empty() || equalsNoCase(name, text)) return name;
    }
    return {};
}

bool StorageReactions::liveValue(const std::string& path, const std::map<std::string, PathSpec>& paths,
                                 zure::Object& out) const {
    if (path == configuration_ + "current_digest") {
        out = zure::Object(digestOf(settingsOf(paths)));
    } else if (path == configuration_ + "stored_digest") {
        // The flag decides, not the size of the copy: a kept copy without settings still has a
        // digest of 16 digits.
        out = zure::Object(hasStored_ ? digestOf(stored_) : std::string());
    } else if (path == configuration_ + "get_digest_from_storage_device") {
        // Until a write selects a device the name is empty, no copy is found under it, and the
        // answer is an empty text.
        const auto kept = devices_.find(selected_);
        out = zure::Object(kept == devices_.end() ? std::string() : digestOf(kept->second));
    } else {
        return false;
    }
    return true;
}

std::string StorageReactions::refusal(const std::string& path, const zure::Object& value,
                                      const std::map<std::string, PathSpec>& paths) const {
    // Paths such as "configuration/store_current" do not contain "storage_device" and are let
    // through here, whatever their value.
    if (!startsWith(path, configuration_) || path.find("storage_device") == std::string::npos) return {};
    if (value.kind() == zure::Object::string && !deviceNamed(value.stringRef(), paths).empty()) return {};
    return "PUT " + path + ": no such storage device";
}

void StorageReactions::written(const std::string& path, const zure::Object& value, std::map<std::string, PathSpec>& paths) {
    const auto restore = [&paths](const Settings& settings) {
        for (const auto& [key, kept] : settings) {
            auto it = paths.find(key);
            // Only paths that still exist get their kept value back; none is created, and a
            // setting that the copy lacks stays as it is.
            if (it != paths.end()) it->second.value = kept;
        }
    };
    if (path == configuration_ + "store_current") {
        stored_ = settingsOf(paths);
        hasStored_ = true;
    } else if (path == configuration_ + "load_stored") {
        if (hasStored_) restore(stored_);
    } else if (path == configuration_ + "clear_stored") {
        stored_.clear();
        hasStored_ = false;
    } else if (startsWith(path, configuration_) && path.find("storage_device") != std::string::npos) {
        // The listing's spelling is the key of the copies, so writes of "sd0" and "SD0" reach the
        // same one.
        const std::string name = deviceNamed(value.stringRef(), paths);
        if (path == configuration_ + "store_to_storage_device") devices_[name] = settingsOf(paths);
        else if (path == configuration_ + "clear_from_storage_device") devices_.erase(name);
        else if (path == configuration_ + "get_digest_from_storage_device") selected_ = name;
        else if (devices_.count(name) != 0) restore(devices_.at(name));
    } else if (startsWith(path, kDevices)) {
        // The directory keeps its slash: "common/storage/devices/SD0/set_custom_attribute" splits
        // into "common/storage/devices/SD0/" and "set_custom_attribute".
        const std::string dir = path.substr(0, path.rfind('/') + 1);
        const std::string command = path.substr(dir.size());
        // An empty set of attributes is the undefined value: the model has no empty object.
        zure::Object& attributes = paths[dir + "custom_attributes"].value;
        if (command == "set_custom_attribute" && value.kind() == zure::Object::object) {
            // The new attributes are merged into those present: a known name is overwritten, the
            // others stay, and members that are not texts are passed over.
            for (const auto& [name, text] : value.members())
                if (text.kind() == zure::Object::string) attributes[name] = text;
        } else if (command == "remove_custom_attribute" && value.kind() == zure::Object::string &&
                   attributes.kind() == zure::Object::object) {
            // The remaining attributes are collected in a new value, which stays undefined when
            // the last one is removed.
            zure::Object kept;
            for (const auto& [name, text] : attributes.members())
                if (name != value.stringRef()) kept[name] = text;
            attributes = kept;
        } else if (command == "remove_all_custom_attributes") {
            attributes = zure::Object();
        }
    }
}

}  // namespace halqsim
