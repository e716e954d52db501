/*
 * Converts case, compares, trims, parses and formats narrow text by fixed ASCII and C-locale
 * rules. The case, space and digit tests compare character ranges directly, so they need no locale
 * at all. Number parsing checks the grammar by hand before the library converts, and both parsing
 * and printf-style formatting go through one shared C locale object.
 */
#include "platform/Text.h"

#include <locale.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

// Bytes above 0x7F fall outside the range whether char is signed or not, so multi-byte sequences
// pass through unchanged.
char lowerOf(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char upperOf(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Made once; newlocale's C locale is never freed, it lives as long as the process.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

namespace platform {

std::string AsciiLower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = lowerOf(c);
    return out;
}

std::string AsciiUpper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = upperOf(c);
    return out;
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerOf(a[i]) != lowerOf(b[i]))
            return false;
    return true;
}

// The result is a view into the caller's characters, so it is valid only as long as they are. Text
// of nothing but spaces ends as an empty view.
std::string_view TrimAsciiSpace(std::string_view text)
{
    while (!text.empty() && isAsciiSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isAsciiSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

HRESULT ParseCDouble(std::string_view text, double* value)
{
    if (value == nullptr)
        return E_INVALIDARG;
    // strtod alone would also take "inf", "nan" and hexadecimal.
    const std::string_view digits = text;
    // i walks the whole text while mantissa and exponent count digits. For "-.5e3" the sign takes
    // i to 1, the point and digit to 3 with mantissa 1, and the exponent to 5, the full size.
    size_t i = !digits.empty() && (digits[0] == '-' || digits[0] == '+') ? 1 : 0;
    size_t mantissa = 0;
    while (i < digits.size() && isDigit(digits[i]))
        ++i, ++mantissa;
    if (i < digits.size() && digits[i] == '.') {
        ++i;
        while (i < digits.size() && isDigit(digits[i]))
            ++i, ++mantissa;
    }
    // Digits on either side of the point suffice, so "5." and ".5" pass while "." and "+" do not.
    if (mantissa == 0)
        return DISP_E_TYPEMISMATCH;
    if (i < digits.size() && (digits[i] == 'e' || digits[i] == 'E')) {
        ++i;
        if (i < digits.size() && (digits[i] == '+' || digits[i] == '-'))
            ++i;
        size_t exponent = 0;
        while (i < digits.size() && isDigit(digits[i]))
            ++i, ++exponent;
        if (exponent == 0)
            return DISP_E_TYPEMISMATCH;
    }
    if (i != digits.size())
        return DISP_E_TYPEMISMATCH;
    // The grammar is checked; strtod_l converts in the C locale. Underflow gives zero or a
    // denormal harmlessly; only magnitudes past double are refused.
    const std::string terminated(digits);
    // strtod_l sets errno only on a range error, so an old value must be cleared first. "1e400"
    // gives ERANGE with infinity and is refused; "1e-400" may also give ERANGE but is finite, so
    // it is accepted.
    errno = 0;
    const double parsed = strtod_l(terminated.c_str(), nullptr, cLocale());
    if (errno == ERANGE && std::isinf(parsed))
        return DISP_E_OVERFLOW;
    *value = parsed;
    return S_OK;
}

std::string FormatC(const char* format, ...)
{
    // uselocale changes the calling thread alone, so other threads keep formatting in their own
    // locale.
    const locale_t previous = uselocale(cLocale());
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    // The measuring pass uses up its argument list, so the writing pass needs a copy taken
    // beforehand.
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string out;
    if (length > 0) {
        out.resize(static_cast<size_t>(length));
        // The size passed includes the terminator, which lands on the string's own closing null. A
        // zero or negative length skips this and returns empty text.
        std::vsnprintf(out.data(), out.size() + 1, format, again);
    }
    va_end(again);
    uselocale(previous);
    return out;
}

} // namespace platform
