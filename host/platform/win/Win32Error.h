#pragma once

// The Win32 error codes this layer's stand-ins fail with, and the system text of a Win32 code. The
// codes keep the designed-for platform's numbers so that callers that compare against them, or
// wrap them with HRESULT_FROM_WIN32, see the same values.

#include <string>

#include "platform/OleAuto.h"
#include "platform/com/HResult.h"

namespace platform::win {

inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_DATA = 13;
inline constexpr DWORD ERROR_DISK_FULL = 112;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;
inline constexpr DWORD ERROR_BADDB = 1009;

// The text FormatMessage with the system as source gives for the code (no trailing line break):
// the codes above and every code platform::SystemErrorText knows; empty for any other.
HALQ_PLATFORM_API std::string SystemMessageText(DWORD code);

} // namespace platform::win
