/*
 * Checks how errno values and Win32 codes become HRESULTs and how HRESULTs become readable texts.
 * The errno table feeds each mapped code on to SystemErrorText, so a code that comes out of the
 * mapping must also have words to report.
 */
#include <cerrno>

#include <gtest/gtest.h>

#include "platform/com/HResult.h"

namespace {

TEST(HResult, ErrnoMapsToTheNearestWin32Code)
{
    struct Row {
        int error;
        HRESULT expected;
    };
    // The hexadecimal codes are 0x80070000 with a Win32 code in the low 16 bits: ENOENT carries 2,
    // giving 0x80070002, and ETIMEDOUT carries 0x5B4, which is 1460.
    const Row rows[] = {
        {0, S_OK},
        {ENOMEM, E_OUTOFMEMORY},
        {EINVAL, E_INVALIDARG}, // ERROR_INVALID_PARAMETER wraps to the same code
        {ENOENT, static_cast<HRESULT>(0x80070002U)},
        {EACCES, static_cast<HRESULT>(0x80070005U)},
        {EPERM, static_cast<HRESULT>(0x80070005U)},
        {EEXIST, static_cast<HRESULT>(0x80070050U)},
        {ENOSPC, static_cast<HRESULT>(0x80070070U)},
        {ETIMEDOUT, static_cast<HRESULT>(0x800705B4U)},
        {EDOM, E_FAIL}, // no near Win32 code
        {-5, E_FAIL},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "errno " << row.error);
        const HRESULT code = platform::HResultFromErrno(row.error);
        EXPECT_EQ(code, row.expected);
        EXPECT_FALSE(platform::SystemErrorText(code).empty()); // every mapped code has a text
    }
    EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
    EXPECT_EQ(HRESULT_FROM_WIN32(0x80004005U), E_FAIL); // already an HRESULT: unchanged
}

TEST(HResult, SystemTexts)
{
    EXPECT_EQ(platform::SystemErrorText(REGDB_E_CLASSNOTREG), "Class not registered.");
    EXPECT_EQ(platform::SystemErrorText(CO_E_NOTINITIALIZED), "COM has not been initialized on this thread.");
    // These codes need only have some text; the wording is left open, unlike the two pinned above.
    for (HRESULT code : {S_FALSE, E_NOTIMPL, E_NOINTERFACE, E_UNEXPECTED, DISP_E_EXCEPTION, DISP_E_TYPEMISMATCH,
                         DISP_E_OVERFLOW, CLASS_E_NOAGGREGATION, CLASS_E_CLASSNOTAVAILABLE, RPC_E_CHANGED_MODE}) {
        SCOPED_TRACE(testing::Message() << std::hex << code);
        EXPECT_FALSE(platform::SystemErrorText(code).empty());
    }
    EXPECT_EQ(platform::SystemErrorText(static_cast<HRESULT>(0x80044000U)), ""); // not ours to word
}

} // namespace
