#pragma once

// Internal to the platform library: the one way its readers (registry hives, the IVI configuration
// store) load a JSON file, so that both apply the same size cap and parser settings.

#include <jansson.h>

#include <memory>
#include <string>

#include "platform/OleAuto.h"

namespace platform::win {

struct JsonRelease {
    void operator()(json_t* value) const { json_decref(value); }
};
using JsonPtr = std::unique_ptr<json_t, JsonRelease>;

// The file parsed as one JSON document of at most `maxBytes` bytes. Duplicate member names are
// refused and strings may hold NUL (json_string_length gives their length). A missing file is
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND); a larger file or text that is not JSON is
// HRESULT_FROM_WIN32(ERROR_INVALID_DATA); other failures are their system errors.
HRESULT LoadJsonFile(const std::string& path, size_t maxBytes, JsonPtr* document);

// Integer member in [low, high]; false when missing, not an integer or out of range.
bool JsonInteger(const json_t* object, const char* key, json_int_t low, json_int_t high, json_int_t* value);

} // namespace platform::win
