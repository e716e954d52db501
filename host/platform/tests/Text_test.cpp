/*
 * Checks that the text helpers change ASCII letters and spaces only, and that the number parser
 * accepts one fixed grammar.
 */
#include <gtest/gtest.h>

#include "platform/Text.h"

namespace {

TEST(AsciiText, CaseFoldingLeavesOtherBytes)
{
    EXPECT_EQ(platform::AsciiLower("Hello, WORLD 42"), "hello, world 42");
    EXPECT_EQ(platform::AsciiUpper("chan\xC3\xA9l"), "CHAN\xC3\xA9L"); // é stays as it is
    EXPECT_TRUE(platform::EqualsIgnoreAsciiCase("ArmSource", "ARMSOURCE"));
    EXPECT_FALSE(platform::EqualsIgnoreAsciiCase("\xC3\xA9", "\xC3\x89")); // é and É differ
    EXPECT_FALSE(platform::EqualsIgnoreAsciiCase("abc", "abcd"));
    EXPECT_EQ(platform::TrimAsciiSpace(" \t x y \r\n"), "x y");
    EXPECT_EQ(platform::TrimAsciiSpace("   "), "");
}

TEST(CLocaleNumbers, ParseGrammar)
{
    struct Row {
        const char* text;
        HRESULT result;
        double value;
    };
    // Spaces around the number are refused, but a missing digit on one side of the point is not. A
    // number too small to represent, 1e-400, counts as a successful 0, whereas one too large is an
    // overflow.
    const Row rows[] = {
        {"0", S_OK, 0},        {"-0.5", S_OK, -0.5},   {".5", S_OK, 0.5},
        {"5.", S_OK, 5},       {"1E2", S_OK, 100},      {"1e-400", S_OK, 0},
        {"-", DISP_E_TYPEMISMATCH, 0}, {".", DISP_E_TYPEMISMATCH, 0}, {"1e", DISP_E_TYPEMISMATCH, 0},
        {"+-1", DISP_E_TYPEMISMATCH, 0}, {" 1", DISP_E_TYPEMISMATCH, 0}, {"1 ", DISP_E_TYPEMISMATCH, 0},
        {"-1e999", DISP_E_OVERFLOW, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // The marker 123 shows that a failed parse leaves the output as it was.
        double value = 123;
        EXPECT_EQ(platform::ParseCDouble(row.text, &value), row.result);
        EXPECT_EQ(value, row.result == S_OK ? row.value : 123);
    }
}

} // namespace
