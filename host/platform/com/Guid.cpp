#include "platform/com/Guid.h"

#include <cstdio>

int StringFromGUID2(REFGUID guid, LPOLESTR text, int capacity)
{
    if (text == nullptr || capacity < 39)
        return 0;
    const std::string narrow = platform::GuidToString(guid);
    for (size_t i = 0; i < narrow.size(); ++i)
        text[i] = static_cast<OLECHAR>(narrow[i]);
    text[narrow.size()] = 0;
    return static_cast<int>(narrow.size() + 1);
}

namespace platform {

std::string GuidToString(REFGUID guid)
{
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(guid.Data1), unsigned{guid.Data2}, unsigned{guid.Data3},
                  unsigned{guid.Data4[0]}, unsigned{guid.Data4[1]}, unsigned{guid.Data4[2]},
                  unsigned{guid.Data4[3]}, unsigned{guid.Data4[4]}, unsigned{guid.Data4[5]},
                  unsigned{guid.Data4[6]}, unsigned{guid.Data4[7]});
    return text;
}

bool GuidFromString(std::string_view text, GUID* guid)
{
    GUID parsed{};
    if (guid == nullptr || !detail::parseGuid(text, parsed))
        return false;
    *guid = parsed;
    return true;
}

} // namespace platform
