#pragma once

#include <string>

#include "HalqDds.h"
#include "transport/ZureObject.h"

// Values between the model's zure form and the configuration topic's value union.

// undefined -> empty String; integer, boolean, real as themselves; string -> String; array ->
// Sequence and object -> Json, both as zureText.
ConfigurationValue zureToConfigurationValue(const zure::Object& value);
ConfigurationValue zureToConfigurationValue(const std::string& text);

// A string's own text; any other value in zure text form with reals in fixed notation and 15
// decimals (2.500000000000000).
std::string zureText(const zure::Object& value);

// Raises DDSRemoteException for an Error value with a code, DDSException for an Error with code 0
// and for a Json or Zstd value that does not decode, DDSTypeException for Get and unknown kinds.
zure::Object configurationValueToZure(const ConfigurationValue& value);

// "String", "JSON", "Error", else "Unknown".
const char* configurationTypeDisplayName(ConfigurationType kind);

// The largest decompressed value accepted.
inline constexpr std::size_t kMaxDecompressedSize = std::size_t(64) << 20;
