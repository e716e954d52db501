#include "platform/win/Win32Error.h"

#include "platform/com/HResult.h"

namespace {

struct TextRow {
    DWORD code;
    const char* text;
};

// Codes only this layer produces; the rest come from the shared HRESULT texts. A text is handed
// out as it stands, so it has no inserts: the caller that knows the message number says it.
constexpr TextRow kTextRows[] = {
    {platform::win::ERROR_INVALID_DATA, "The data is invalid."},
    {platform::win::ERROR_MR_MID_NOT_FOUND, "The system cannot find message text for the message number in the message file."},
    {platform::win::ERROR_BADDB, "The configuration registry database is corrupt."},
};

} // namespace

namespace platform::win {

std::string SystemMessageText(DWORD code)
{
    for (const TextRow& row : kTextRows)
        if (row.code == code)
            return row.text;
    return platform::SystemErrorText(HRESULT_FROM_WIN32(code));
}

} // namespace platform::win
