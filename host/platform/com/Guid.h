#pragma once

// GUIDs: the 16-byte identifiers of classes and interfaces. Their text is the braced form
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper-case hexadecimal on output, either case on input).
// Identifiers known at build time are written as text and parsed at compile time, so a table of
// interfaces reads like the published identifiers and a typo fails the build.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/OleAuto.h"

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];

    friend constexpr bool operator==(const GUID& a, const GUID& b)
    {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
            return false;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i])
                return false;
        return true;
    }
};
static_assert(sizeof(GUID) == 16);

typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

inline constexpr GUID GUID_NULL{};

inline constexpr bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline constexpr bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline constexpr bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

// The braced text into `text`, which holds at least 39 characters (38 and the NUL). Returns the
// characters written with the NUL, or 0 when the buffer is too small or null.
HALQ_PLATFORM_API int StringFromGUID2(REFGUID guid, LPOLESTR text, int capacity);

namespace platform {

namespace detail {

constexpr int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Parses "8-4-4-4-12" hexadecimal, braced or not; false for anything else.
constexpr bool parseGuid(std::string_view text, GUID& guid)
{
    if (text.size() == 38) {
        if (text.front() != '{' || text.back() != '}')
            return false;
        text = text.substr(1, 36);
    }
    if (text.size() != 36)
        return false;
    uint8_t bytes[16] = {};
    int count = 0;
    for (size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return false;
            ++i;
            continue;
        }
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes[count++] = static_cast<uint8_t>(high * 16 + low);
        i += 2;
    }
    guid.Data1 = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
    guid.Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    guid.Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = bytes[8 + i];
    return true;
}

} // namespace detail

// A GUID from its text at compile time; text that is not a GUID does not compile.
consteval GUID MakeGuid(std::string_view text)
{
    GUID guid{};
    if (!detail::parseGuid(text, guid))
        throw "not a GUID text"; // makes the constant evaluation fail
    return guid;
}

HALQ_PLATFORM_API std::string GuidToString(REFGUID guid);
// Braced or bare text of either case; false (guid unchanged) for anything else.
HALQ_PLATFORM_API bool GuidFromString(std::string_view text, GUID* guid);

} // namespace platform
