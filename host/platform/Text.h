#pragma once

// Narrow-text helpers that must not depend on the process locale: the model's texts are compared
// and numbers are read and written the same way whatever locale a client program sets.

#include <string>
#include <string_view>

#include "platform/OleAuto.h"

namespace platform {

// Only A-Z and a-z change; every other byte (UTF-8 sequences included) stays.
HALQ_PLATFORM_API std::string AsciiLower(std::string_view text);
HALQ_PLATFORM_API std::string AsciiUpper(std::string_view text);
HALQ_PLATFORM_API bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);
// Without spaces, tabs, CR, LF, VT and FF at both ends.
HALQ_PLATFORM_API std::string_view TrimAsciiSpace(std::string_view text);

// The whole text as a C-locale decimal number (optional sign, digits with an optional point and
// exponent): S_OK, DISP_E_TYPEMISMATCH for anything else (empty text, trailing characters,
// hexadecimal, "inf", "nan"), DISP_E_OVERFLOW when the value is beyond double.
HALQ_PLATFORM_API HRESULT ParseCDouble(std::string_view text, double* value);

// printf formatting in the C locale (a point is always the decimal separator).
HALQ_PLATFORM_API std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace platform
