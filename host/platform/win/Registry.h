#pragma once

// The registry stand-in: two JSON hives, one for the machine and one for the user.
//
//   machine: $HALQ_PLATFORM_DIR/registry.json (default /etc/halq-platform/registry.json)
//   user:    ${XDG_CONFIG_HOME:-$HOME/.config}/halq-platform/registry.json
//
// A hive is {"format":"halq-registry","version":1,"keys":{<key path>:{<value name>:{"type":...,
// "data":...}}}}: each full key path ("SOFTWARE\\IVI") maps to its values ("" is the key's default
// value); a key's subkeys are the keys whose paths continue it. Types are "REG_SZ" and
// "REG_EXPAND_SZ" (text data; not expanded) and "REG_DWORD" (an integer 0 to 4294967295). Paths and
// value names compare without regard to ASCII case; a key keeps the spelling it was created with.
//
// HKEY_CLASSES_ROOT is the machine hive's "SOFTWARE\Classes", and the per-user class root the user
// hive's "Software\Classes".
//
// Reading never fails loudly: a missing hive reads empty, and so does a malformed one (not JSON,
// wrong format or version, wrong kinds, two paths or names differing only in case, over
// kMaxHiveBytes). Writing is a batch, applied whole under an exclusive flock on "<hive>.lock":
// the new hive is written to a temporary file beside it, fsynced and renamed over it, so a reader
// sees the old or the new hive, never a mixture. A malformed hive, or one that is a symbolic link,
// refuses writes. Values are only stored: nothing here loads a library a value names.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/OleAuto.h"

namespace platform::win {

inline constexpr size_t kMaxHiveBytes = 4u << 20;

enum class RegistryRoot {
    LocalMachine,       // machine hive
    CurrentUser,        // user hive
    ClassesRoot,        // machine hive, under "SOFTWARE\Classes"
    CurrentUserClasses, // user hive, under "Software\Classes"
};

enum class RegistryType { String, ExpandString, Dword }; // REG_SZ, REG_EXPAND_SZ, REG_DWORD

// The hive files as the environment names them; UserHivePath is empty when neither
// XDG_CONFIG_HOME (absolute) nor HOME is set.
HALQ_PLATFORM_API std::string MachineHivePath();
HALQ_PLATFORM_API std::string UserHivePath();

// A REG_SZ or REG_EXPAND_SZ value (not expanded). HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when the
// value is absent, of another type, or its text holds a NUL (it would not end where it claims to).
HALQ_PLATFORM_API HRESULT RegistryReadString(RegistryRoot root, std::string_view key, std::string_view name,
                                             std::string* value);
// A REG_DWORD value; HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when absent or of another type.
HALQ_PLATFORM_API HRESULT RegistryReadDword(RegistryRoot root, std::string_view key, std::string_view name,
                                            DWORD* value);
// The key exists, as a key of its own or as the parent of one.
HALQ_PLATFORM_API bool RegistryKeyExists(RegistryRoot root, std::string_view key);

// Operations on one hive, applied in order by Commit, all or none. Deleting what is not there is no
// error. Key paths must be non-empty with no empty component ("A\\\\B", a leading or trailing "\").
class HALQ_PLATFORM_API RegistryBatch {
public:
    explicit RegistryBatch(RegistryRoot root) : root_(root) {}

    void SetString(std::string_view key, std::string_view name, std::string_view text,
                   RegistryType type = RegistryType::String);
    void SetDword(std::string_view key, std::string_view name, DWORD value);
    void CreateKey(std::string_view key);
    void DeleteValue(std::string_view key, std::string_view name);
    void DeleteSubtree(std::string_view key); // the key and every key below it

    // S_OK; E_INVALIDARG for a bad key path (nothing written);
    // HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) without a user hive path;
    // HRESULT_FROM_WIN32(ERROR_BADDB) for a malformed hive; HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)
    // when the hive is a symbolic link or not a regular file; HRESULT_FROM_WIN32(ERROR_DISK_FULL)
    // when the result would exceed kMaxHiveBytes; the system error of a failed file operation.
    HRESULT Commit() const;

    enum class Kind { Set, CreateKey, DeleteValue, DeleteSubtree };
    struct Operation {
        Kind kind;
        std::string key;
        std::string name;
        RegistryType type;
        std::string text;
        DWORD dword;
    };

private:
    RegistryRoot root_;
    std::vector<Operation> operations_;
};

} // namespace platform::win
