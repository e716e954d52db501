/*
 * Reads a whole file under a size cap, parses it with jansson and hands over the tree, and fetches
 * range-checked integers from such a tree.
 */
#include "platform/win/JsonFile.h"

#include "platform/win/Paths.h"
#include "platform/win/Win32Error.h"

namespace platform::win {

HRESULT LoadJsonFile(const std::string& path, size_t maxBytes, JsonPtr* document)
{
    std::string text;
    const HRESULT read = ReadFileCapped(path, maxBytes, &text);
    if (FAILED(read))
        return read;
    json_error_t error;
    JsonPtr parsed(json_loadb(text.data(), text.size(), JSON_REJECT_DUPLICATES | JSON_ALLOW_NUL, &error));
    if (!parsed)
        return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    *document = std::move(parsed);
    return S_OK;
}

bool JsonInteger(const json_t* object, const char* key, json_int_t low, json_int_t high, json_int_t* value)
{
    const json_t* member = json_object_get(object, key);
    // Also covers a missing key, for which the lookup gives null. A real such as 1.0 is not an
    // integer here.
    if (!json_is_integer(member))
        return false;
    const json_int_t number = json_integer_value(member);
    if (number < low || number > high)
        return false;
    *value = number;
    return true;
}

} // namespace platform::win
