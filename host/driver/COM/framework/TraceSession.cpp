/*
 * Writes an XML trace file whose root element stays open while records are appended. StartTrace
 * opens the file through OpenTraceFile and CreateTraceFile, AppendRecord adds records and runs the
 * periodic flush and size check, and CloseLocked writes the matching end of the root. The mutex
 * covers opening, appending and closing, while two flags remember how much of the root element has
 * been written. A close can also be requested as pending and carried out by a later append or by
 * CloseIfPending.
 */
#include "COM/framework/TraceSession.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "COM/resources/Version.h"
#include "platform/Text.h"
#include "platform/com/HResult.h"
#include "platform/win/Paths.h"
#include "platform/win/Registry.h"
#include "platform/win/Win32Error.h"

namespace {

int64_t SystemCalendarSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

constexpr TraceClock kSystemClock{&SystemCalendarSeconds, &platform::win::GetLocalTime, &platform::win::QueryCounter,
                                  &platform::win::CounterFrequency, &platform::win::CurrentThreadId};

// A name keeps another extension; without any it gets `extension`.
std::string WithExtension(const std::string& name, std::string_view extension)
{
    const std::string_view current = platform::win::PathExtension(name);
    if (platform::EqualsIgnoreAsciiCase(current, extension) || !current.empty())
        return name;
    return name + std::string(extension);
}

// The href form of an absolute path: "file://" and the path with every byte outside the
// unreserved set and "/" percent-encoded.
std::string FileUrl(const std::string& path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    // The byte must be unsigned, or values above 127 could give a negative index into kHex. A
    // space (0x20) becomes "%20", and a two-byte UTF-8 character becomes two escapes.
    for (const unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

} // namespace

const TraceClock& SystemTraceClock() { return kSystemClock; }

// The clock is held by pointer and not owned, so one given to SetClock must outlive its use here.
CTraceSession::CTraceSession() : processId_(static_cast<uint32_t>(::getpid())), clock_(&kSystemClock) {}

CTraceSession::~CTraceSession()
{
    if (file_ != nullptr)
        std::fclose(file_);
}

HRESULT CTraceSession::StartTrace(const std::string& identifier)
{
    // Stored before opening, because the default file name starts with it.
    identifier_ = identifier;
    if (const HRESULT found = FindTraceListeners(); FAILED(found))
        return found;
    return trace ? OpenTraceFile() : S_OK;
}

HRESULT CTraceSession::OpenTraceFile()
{
    std::lock_guard lock(mutex_);
    // Only a running session refuses to open; a paused or stopped one may open a file again.
    if (state_ == State::Running)
        return E_UNEXPECTED;
    const int64_t now = clock_->calendarSeconds();
    std::string name;
    if (!traceName.empty()) {
        name = WithExtension(traceName, ".xml");
    } else {
        const platform::win::LocalTime t = clock_->localTime();
        name = identifier_ + platform::FormatC("_%04d-%02d-%02d_%02d-%02d-%02d.xml", t.year, t.month, t.day, t.hour,
                                               t.minute, t.second);
    }
    std::string path = name;
    if (platform::win::PathIsRelative(name)) {
        std::string directory;
        if (const HRESULT result = platform::win::CurrentDirectory(&directory); FAILED(result))
            return result;
        if (const HRESULT result = platform::win::PathJoin(directory, name, &path); FAILED(result))
            return result;
    } else if (path.size() > platform::win::kMaxPathBytes) {
        return HRESULT_FROM_WIN32(platform::win::ERROR_FILENAME_EXCED_RANGE);
    }
    const HRESULT created = CreateTraceFile(path);
    // State changes only on success. A last flush time of 0 makes the first record's check due at
    // once under ordinary intervals.
    if (SUCCEEDED(created)) {
        state_ = State::Running;
        openTime_ = now;
        lastFlushTime_ = 0;
    }
    return created;
}

std::string CTraceSession::StylesheetFolder() const
{
    std::string root;
    if (FAILED(platform::win::RegistryReadString(platform::win::RegistryRoot::LocalMachine, "SOFTWARE\\IVI",
                                                 "IviStandardRootDir", &root)) ||
        root.empty())
        return {};
    std::string components;
    if (FAILED(platform::win::PathJoin(root, "Components", &components)))
        return {};
    std::string company;
    std::string folder;
    struct stat info {};
    // The company folder counts only if it exists as a directory; the fallback is returned without
    // that check.
    if (platform::win::VersionStringByKey(DriverVersionResource(), "CompanyName", &company) && !company.empty() &&
        SUCCEEDED(platform::win::PathJoin(components, company, &folder)) && ::stat(folder.c_str(), &info) == 0 &&
        S_ISDIR(info.st_mode))
        return folder;
    if (FAILED(platform::win::PathJoin(components, "Larkspur Tools", &folder)))
        return {};
    return folder;
}

HRESULT CTraceSession::CreateTraceFile(const std::string& path)
{
    // Non-blocking so that a FIFO without a reader cannot hang the open; the type is checked before
    // anything is truncated or written.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0)
        return platform::HResultFromErrno(errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return HRESULT_FROM_WIN32(platform::win::ERROR_ACCESS_DENIED);
    }
    // Clearing the flags drops O_NONBLOCK, which was wanted only for the open, so later writes
    // block normally.
    if (::ftruncate(fd, 0) != 0 || ::fcntl(fd, F_SETFL, 0) != 0) {
        // Saved first because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        return platform::HResultFromErrno(error);
    }
    std::FILE* file = ::fdopen(fd, "w");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        return platform::HResultFromErrno(error);
    }
    // The old stream is replaced only now, so a failure above leaves it in place. From here the
    // new stream owns the descriptor.
    if (file_ != nullptr)
        std::fclose(file_);
    file_ = file;
    path_ = path;
    std::fputs("<?xml version=\"1.0\"?>\r\n", file_);

    std::string stylesheet;
    // A setting containing "/" is taken as a path; a bare name is looked up in the stylesheet
    // folder, with ".xslt" added if it has no extension.
    if (!traceTransform.empty() && traceTransform.find('/') != std::string::npos) {
        stylesheet = traceTransform;
    } else if (const std::string folder = StylesheetFolder(); !folder.empty()) {
        const std::string name = WithExtension(traceTransform.empty() ? "trace.xslt" : traceTransform, ".xslt");
        if (FAILED(platform::win::PathJoin(folder, name, &stylesheet)))
            stylesheet.clear();
    }
    traceTransform = stylesheet;
    if (!stylesheet.empty() && platform::win::IsRegularFile(stylesheet)) {
        std::string absolute = stylesheet;
        if (platform::win::PathIsRelative(stylesheet)) {
            std::string directory;
            if (SUCCEEDED(platform::win::CurrentDirectory(&directory)))
                platform::win::PathJoin(directory, stylesheet, &absolute);
        }
        const std::string line = "<?xml-stylesheet type=\"text/xsl\" href=\"" + FileUrl(absolute) + "\"?>\r\n";
        std::fputs(line.c_str(), file_);
    }
    // The start tag is left unfinished on purpose: the first record completes it with ">", and a
    // close without records ends it with "/>".
    std::fputs("<TraceRecords", file_);
    rootStartTagOpen_ = true;
    rootHasChildren_ = false;
    return S_OK;
}

HRESULT CTraceSession::CheckTraceFile()
{
    const int64_t now = clock_->calendarSeconds();
    const int64_t elapsed = now - lastFlushTime_;
    // Whole minutes count: with an interval of 1, 59 seconds give 0 and skip the check, while 60
    // give 1 and run it.
    if (elapsed / 60 < traceSaveInterval)
        return S_OK;
    // Flushing comes before fstat so that the size includes buffered records. A failed flush also
    // moves the time forward, so the next try waits for the interval.
    if (file_ == nullptr || std::fflush(file_) != 0) {
        lastFlushTime_ = now;
        return file_ == nullptr ? E_UNEXPECTED : platform::HResultFromErrno(errno);
    }
    HRESULT result = S_OK;
    struct stat info {};
    if (::fstat(::fileno(file_), &info) != 0) {
        result = platform::HResultFromErrno(errno);
    } else if (info.st_size > traceSizeMax) {
        // Pausing leaves the file open and the result S_OK, so AppendRecord can still carry out a
        // pending close.
        if (trace && state_ != State::Stopped)
            state_ = State::Paused;
        else
            result = E_UNEXPECTED;
    }
    lastFlushTime_ = now;
    return result;
}

void CTraceSession::AppendRecord(const std::string& record)
{
    std::lock_guard lock(mutex_);
    if (file_ == nullptr)
        return;
    if (rootStartTagOpen_) {
        std::fputs(">\r\n", file_);
        rootStartTagOpen_ = false;
        rootHasChildren_ = true;
    }
    std::fwrite(record.data(), 1, record.size(), file_);
    // If the check fails, the pending flag stays set for a later append or CloseIfPending.
    if (SUCCEEDED(CheckTraceFile()) && closePending_)
        CloseLocked();
}

void CTraceSession::CloseIfPending()
{
    std::lock_guard lock(mutex_);
    // Tested under the lock, since another thread's append may already have closed the file and
    // cleared the flag.
    if (closePending_)
        CloseLocked();
}

void CTraceSession::CloseTraceFile()
{
    std::lock_guard lock(mutex_);
    CloseLocked();
}

void CTraceSession::StopTrace()
{
    std::lock_guard lock(mutex_);
    CloseLocked();
    // Unlike CloseTraceFile, this also turns the setting off, so a later StartTrace opens nothing.
    trace = false;
}

// The caller must hold mutex_, which is not recursive and so cannot be locked again here. Without
// an open file this only clears the pending flag and sets the state to Stopped, so repeated closes
// do no harm.
void CTraceSession::CloseLocked()
{
    if (file_ != nullptr) {
        if (rootStartTagOpen_)
            std::fputs("/>\r\n", file_);
        else if (rootHasChildren_)
            std::fputs("</TraceRecords>\r\n", file_);
        std::fclose(file_);
        file_ = nullptr;
        rootStartTagOpen_ = false;
        rootHasChildren_ = false;
    }
    closePending_ = false;
    state_ = State::Stopped;
}
