/*
 * Converts GUIDs to braced text and back, with one formatter behind both the C-style and the
 * std::string entry.
 */
#include "platform/com/Guid.h"

#include <cstdio>

namespace {

// The braced text without allocating, so that the C-style entry cannot fail for want of memory.
void formatGuid(REFGUID guid, char (&text)[39])
{
    // 32 digits, 4 hyphens and 2 braces make 38 characters, and the NUL fills the 39th.
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(guid.Data1), unsigned{guid.Data2}, unsigned{guid.Data3},
                  unsigned{guid.Data4[0]}, unsigned{guid.Data4[1]}, unsigned{guid.Data4[2]},
                  unsigned{guid.Data4[3]}, unsigned{guid.Data4[4]}, unsigned{guid.Data4[5]},
                  unsigned{guid.Data4[6]}, unsigned{guid.Data4[7]});
}

} // namespace

int StringFromGUID2(REFGUID guid, LPOLESTR text, int capacity)
{
    if (text == nullptr || capacity < 39)
        return 0;
    char narrow[39];
    formatGuid(guid, narrow);
    // The characters are ASCII, so widening them one by one is enough. The last pass, i = 38,
    // copies the NUL.
    for (int i = 0; i < 39; ++i)
        text[i] = static_cast<OLECHAR>(narrow[i]);
    return 39;
}

namespace platform {

std::string GuidToString(REFGUID guid)
{
    char text[39];
    formatGuid(guid, text);
    return text;
}

bool GuidFromString(std::string_view text, GUID* guid)
{
    // Parsed into a local, because a text can fail halfway and the caller's GUID must stay
    // unchanged.
    GUID parsed{};
    if (guid == nullptr || !detail::parseGuid(text, parsed))
        return false;
    *guid = parsed;
    return true;
}

} // namespace platform
