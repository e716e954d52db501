/*
 * Path helpers over POSIX calls that report failures as HRESULTs. The string functions work on the
 * text alone and don't touch the file system; the others ask the kernel. Results are built in
 * locals and stored on success only, so a failed call leaves the caller's string as it was.
 */
#include "platform/win/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/com/HResult.h"
#include "platform/win/Win32Error.h"

namespace {

// Without a slash the whole path is the component; with a trailing one it is empty.
std::string_view lastComponent(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Owns the descriptor and closes it on every return path; copying is disabled because two owners
// would close it twice. A negative value stands for a failed open.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

namespace platform::win {

HRESULT PathJoin(std::string_view directory, std::string_view name, std::string* joined)
{
    if (joined == nullptr)
        return E_POINTER;
    std::string out;
    if (directory.empty() || !PathIsRelative(name)) {
        out = name;
    } else {
        out = directory;
        if (out.back() != '/')
            out += '/';
        out += name;
    }
    // Checked on the finished path, so an absolute name taken by itself is limited too.
    if (out.size() > kMaxPathBytes)
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    *joined = std::move(out);
    return S_OK;
}

std::string_view PathExtension(std::string_view path)
{
    const std::string_view name = lastComponent(path);
    const size_t dot = name.rfind('.');
    // Position 0 is a name like ".profile", which has no extension.
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return name.substr(dot);
}

bool PathIsRelative(std::string_view path)
{
    return path.empty() || path.front() != '/';
}

bool IsRegularFile(const std::string& path)
{
    // stat follows links, so the answer is about the target; any error, such as a missing file,
    // gives false.
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

HRESULT CurrentDirectory(std::string* directory)
{
    if (directory == nullptr)
        return E_POINTER;
    // One more byte for the NUL, so a path of exactly kMaxPathBytes fits.
    char buffer[kMaxPathBytes + 1];
    if (::getcwd(buffer, sizeof buffer) == nullptr)
        return errno == ERANGE ? HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE) : platform::HResultFromErrno(errno);
    *directory = buffer;
    return S_OK;
}

HRESULT ReadFileCapped(const std::string& path, size_t maxBytes, std::string* contents)
{
    if (contents == nullptr)
        return E_POINTER;
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before the type check below could
    // refuse it.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0)
        return platform::HResultFromErrno(errno);
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        return platform::HResultFromErrno(errno);
    // Asked of the open descriptor rather than the path, so it concerns the very file that is
    // read.
    if (!S_ISREG(status.st_mode))
        return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    // The size is checked again while reading: the file may grow after the fstat.
    std::string out;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), chunk, sizeof chunk);
        if (got < 0) {
            // A signal interrupted the read before any data came; try again.
            if (errno == EINTR)
                continue;
            return platform::HResultFromErrno(errno);
        }
        if (got == 0)
            break;
        // Tested before appending, so the text never grows past the cap: with a cap of 4, a 5-byte
        // chunk is refused whole.
        if (out.size() + static_cast<size_t>(got) > maxBytes)
            return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
        out.append(chunk, static_cast<size_t>(got));
    }
    *contents = std::move(out);
    return S_OK;
}

} // namespace platform::win
