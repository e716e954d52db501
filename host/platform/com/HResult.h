#pragma once

// HRESULTs from system failures, and the system's text for a code. POSIX errno values are mapped
// to the nearest Win32 error code and wrapped as HRESULT_FROM_WIN32 would wrap it, so callers that
// compare against the designed-for platform's codes see the same numbers.

#include <string>

#include "platform/OleAuto.h"

inline constexpr HRESULT HRESULT_FROM_WIN32(DWORD error)
{
    return static_cast<HRESULT>(error) <= 0 ? static_cast<HRESULT>(error)
                                            : static_cast<HRESULT>((error & 0x0000FFFFU) | 0x80070000U);
}

namespace platform {

// 0 gives S_OK, ENOMEM E_OUTOFMEMORY, an errno without a near Win32 code E_FAIL.
HALQ_PLATFORM_API HRESULT HResultFromErrno(int error);

// Our wording of the system text of a code this library produces or maps (no trailing newline);
// empty for a code it does not know.
HALQ_PLATFORM_API std::string SystemErrorText(HRESULT code);

} // namespace platform
