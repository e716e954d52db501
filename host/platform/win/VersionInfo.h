#pragma once

// Version resources: a module declares its version block as data, and readers query it the way
// the platform's version API is queried, by the block's first translation and a string key.

#include <span>
#include <string>
#include <string_view>

#include "platform/OleAuto.h"

namespace platform::win {

struct VersionString {
    const char* key;   // "CompanyName", "FileVersion", ...
    const char* value;
};

struct VersionResource {
    WORD language; // e.g. 0x0409
    WORD codePage; // e.g. 1200
    std::span<const VersionString> strings;
};

// The text of a sub-block path: "\StringFileInfo\<language><code page>\<key>" with the two numbers
// as four hexadecimal digits each (either letter case), for example
// "\StringFileInfo\040904B0\CompanyName". Keys compare without regard to ASCII case. False when
// the path names no string of the block.
HALQ_PLATFORM_API bool VersionQueryString(const VersionResource& resource, std::string_view subBlock,
                                          std::string* value);

// The string of that key under the block's first (only) translation: the lookup a reader makes
// after reading "\VarFileInfo\Translation".
HALQ_PLATFORM_API bool VersionStringByKey(const VersionResource& resource, std::string_view key, std::string* value);

} // namespace platform::win
