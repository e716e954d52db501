#pragma once

// The shell path helpers the framework uses (joining, extensions, relative tests, the current
// directory) and the capped file read that the registry and configuration-store readers share.
// Paths are narrow (UTF-8) and at most kMaxPathBytes long; longer results are refused rather than
// cut, so a cut path can never name another file.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/OleAuto.h"

namespace platform::win {

inline constexpr size_t kMaxPathBytes = 4095;

// `name` joined to `directory` with one "/" between them; an absolute `name` is the result alone,
// an empty `directory` gives `name`. HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE) when the
// result would exceed kMaxPathBytes (the output is then unchanged).
HALQ_PLATFORM_API HRESULT PathJoin(std::string_view directory, std::string_view name, std::string* joined);

// The extension of the last path component, with its dot ("run1.xml" gives ".xml", "a.b/c" gives
// ""). A component's leading dot starts no extension (".profile" has none); a trailing dot is an
// extension of its own (".").
HALQ_PLATFORM_API std::string_view PathExtension(std::string_view path);

// True unless the path starts with "/"; a bare file name and the empty text are relative.
HALQ_PLATFORM_API bool PathIsRelative(std::string_view path);

// The path names a regular file (after following symbolic links).
HALQ_PLATFORM_API bool IsRegularFile(const std::string& path);

// The process's current directory; the system error when it cannot be read or is longer than
// kMaxPathBytes.
HALQ_PLATFORM_API HRESULT CurrentDirectory(std::string* directory);

// The whole file, when it is a regular file of at most `maxBytes` bytes. A missing file is
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), a larger one HRESULT_FROM_WIN32(ERROR_INVALID_DATA),
// other failures their system error.
HALQ_PLATFORM_API HRESULT ReadFileCapped(const std::string& path, size_t maxBytes, std::string* contents);

} // namespace platform::win
