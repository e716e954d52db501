/*
 * Translates failure numbers by searching two constant tables. HResultFromErrno turns a POSIX
 * errno into an HRESULT by way of a Win32 code, and SystemErrorText turns an HRESULT into an
 * English sentence. Each code the first function can return has a row in the text table, so a new
 * Win32 code among the errno rows needs a text row as well.
 */
#include "platform/com/HResult.h"

#include <cerrno>

namespace {

// Several errno values may share a Win32 code, as EMFILE and ENFILE share 4, so the mapping cannot
// be reversed.
struct ErrnoRow {
    int error;
    DWORD win32;
};

// Win32 codes: 2 file not found, 3 path not found, 4 too many open files, 5 access denied,
// 6 invalid handle, 19 write protected, 32 sharing violation, 50 not supported, 80 file exists,
// 87 invalid parameter, 109 broken pipe, 112 disk full, 145 directory not empty, 170 busy,
// 206 name too long, 1460 timeout, 1117 I/O device error.
constexpr ErrnoRow kErrnoRows[] = {
    {ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4}, {ENFILE, 4}, {EACCES, 5}, {EPERM, 5}, {EBADF, 6},
    {EROFS, 19}, {ETXTBSY, 32}, {ENOTSUP, 50}, {ENOSYS, 50}, {EEXIST, 80}, {EINVAL, 87},
    {EPIPE, 109}, {ENOSPC, 112}, {ENOTEMPTY, 145}, {EBUSY, 170}, {ENAMETOOLONG, 206},
    {ETIMEDOUT, 1460}, {EIO, 1117},
};

struct TextRow {
    HRESULT code;
    const char* text;
};

// EINVAL maps to Win32 87, which wraps to 0x80070057. That is the value of E_INVALIDARG, so its
// row above serves both and 87 has none of its own.
constexpr TextRow kTextRows[] = {
    {S_OK, "The operation completed successfully."},
    {S_FALSE, "The operation completed with a false result."},
    {E_NOTIMPL, "Not implemented."},
    {E_NOINTERFACE, "The object does not support the requested interface."},
    {E_POINTER, "Invalid pointer."},
    {E_FAIL, "Unspecified error."},
    {E_UNEXPECTED, "Catastrophic failure."},
    {E_INVALIDARG, "The parameter is incorrect."},
    {E_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
    {DISP_E_TYPEMISMATCH, "Type mismatch."},
    {DISP_E_EXCEPTION, "Exception occurred."},
    {DISP_E_OVERFLOW, "Out of present range."},
    {DISP_E_BADINDEX, "Invalid index."},
    {DISP_E_ARRAYISLOCKED, "Memory is locked."},
    {RPC_E_CHANGED_MODE, "Cannot change thread mode after it is set."},
    {CLASS_E_NOAGGREGATION, "Class does not support aggregation."},
    {CLASS_E_CLASSNOTAVAILABLE, "The class factory cannot supply the requested class."},
    {REGDB_E_CLASSNOTREG, "Class not registered."},
    {CO_E_NOTINITIALIZED, "COM has not been initialized on this thread."},
    {HRESULT_FROM_WIN32(2), "The system cannot find the file specified."},
    {HRESULT_FROM_WIN32(3), "The system cannot find the path specified."},
    {HRESULT_FROM_WIN32(4), "Too many files are open."},
    {HRESULT_FROM_WIN32(5), "Access is denied."},
    {HRESULT_FROM_WIN32(6), "The handle is invalid."},
    {HRESULT_FROM_WIN32(19), "The medium is write protected."},
    {HRESULT_FROM_WIN32(32), "The file is in use by another process."},
    {HRESULT_FROM_WIN32(50), "The request is not supported."},
    {HRESULT_FROM_WIN32(80), "The file exists."},
    {HRESULT_FROM_WIN32(109), "The pipe has been ended."},
    {HRESULT_FROM_WIN32(112), "There is not enough space on the disk."},
    {HRESULT_FROM_WIN32(145), "The directory is not empty."},
    {HRESULT_FROM_WIN32(170), "The requested resource is in use."},
    {HRESULT_FROM_WIN32(206), "The file name or extension is too long."},
    {HRESULT_FROM_WIN32(1117), "The request could not be performed because of an I/O device error."},
    {HRESULT_FROM_WIN32(1460), "The operation timed out."},
};

} // namespace

namespace platform {

HRESULT HResultFromErrno(int error)
{
    if (error == 0)
        return S_OK;
    // ENOMEM has no row in the table and would otherwise end as E_FAIL.
    if (error == ENOMEM)
        return E_OUTOFMEMORY;
    // ENOENT, for example, finds 2 and gives 0x80070002. The errno must be positive, as errno
    // holds it; a negated one matches no row and ends as E_FAIL.
    for (const ErrnoRow& row : kErrnoRows)
        if (row.error == error)
            return HRESULT_FROM_WIN32(row.win32);
    return E_FAIL;
}

std::string SystemErrorText(HRESULT code)
{
    // Whole HRESULTs are compared: 0x80070002 finds the missing-file text, a bare 2 finds nothing.
    for (const TextRow& row : kTextRows)
        if (row.code == code)
            return row.text;
    return {};
}

} // namespace platform
