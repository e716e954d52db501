/*
 * Finds a version string by its sub-block path; the lookup by key builds such a path and goes
 * through the same query, so both compare the translation and the key in one place.
 */
#include "platform/win/VersionInfo.h"

#include "platform/Text.h"

namespace platform::win {

bool VersionQueryString(const VersionResource& resource, std::string_view subBlock, std::string* value)
{
    if (value == nullptr)
        return false;
    constexpr std::string_view kPrefix = "\\StringFileInfo\\";
    // After the prefix come eight digits, a backslash and the key, so prefix plus 9 is the
    // shortest accepted size, with an empty key. The size is tested first, which keeps the index
    // below in range.
    if (subBlock.size() < kPrefix.size() + 9 || !platform::EqualsIgnoreAsciiCase(subBlock.substr(0, kPrefix.size()), kPrefix)
        || subBlock[kPrefix.size() + 8] != '\\')
        return false;
    const std::string translation = platform::FormatC("%04X%04X", resource.language, resource.codePage);
    if (!platform::EqualsIgnoreAsciiCase(subBlock.substr(kPrefix.size(), 8), translation))
        return false;
    const std::string_view key = subBlock.substr(kPrefix.size() + 9);
    for (const VersionString& row : resource.strings) {
        if (platform::EqualsIgnoreAsciiCase(row.key, key)) {
            *value = row.value;
            return true;
        }
    }
    return false;
}

bool VersionStringByKey(const VersionResource& resource, std::string_view key, std::string* value)
{
    const std::string path =
        platform::FormatC("\\StringFileInfo\\%04X%04X\\", resource.language, resource.codePage) + std::string(key);
    return VersionQueryString(resource, path, value);
}

} // namespace platform::win
