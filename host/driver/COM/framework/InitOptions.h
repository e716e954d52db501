#pragma once

// The option-string scanner: name=value pairs separated by commas.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The pairs of `text` in order of first appearance, the last value of a name winning; names and
// values trimmed, names compared exactly. At each position the scanner takes a maximal run of
// characters other than "," and "=", an "=", and another maximal such run; anything else (a
// separating comma, a name without "=", a second "=") moves one character on.
std::vector<std::pair<std::string, std::string>> SplitNameValuePairs(std::string_view text);

// The DriverSetup part of an option string: found when the upper-cased text holds "DRIVERSETUP="
// or "DRIVERSETUP" and blanks up to an "=" (or the end). `before` is the text before the word,
// `setup` everything after the "=".
bool FindDriverSetup(std::string_view text, std::string_view* before, std::string_view* setup);
