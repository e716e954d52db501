/*
 * Reads and writes a device through a non-blocking descriptor, with a time limit and a way to
 * cancel. Each direction has its own eventfd, polled beside the descriptor, so one can be
 * cancelled without disturbing the other. `read()` and `write()` fix a steady-clock deadline, wait
 * in `waitFor()`, make the system call and wait again if it would block. The eventfds outlive
 * `open()` and `close()`, and a cancel raised while nothing waits stays pending and ends the next
 * wait in that direction unless it is cleared first.
 */
#include "platform/DeviceFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <system_error>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// EFD_NONBLOCK is what lets drain() return at once when no signal is pending.
int makeEvent()
{
    const int event = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (event < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
    return event;
}

// Resetting fd to -1 makes a second call harmless, so close() can run before the destructor does.
void closeQuietly(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Each call adds 1 to the counter. Several signals before a drain merge into one cancel, because a
// single read takes the whole count.
void signal(int event)
{
    const uint64_t one = 1;
    // A full counter (EAGAIN) is still signalled.
    while (::write(event, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void drain(int event)
{
    uint64_t count;
    while (::read(event, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

// A negative timeout means no limit. Zero gives a deadline that is already due, so the descriptor
// is still polled once without waiting.
std::optional<Clock::time_point> deadlineAfter(int64_t timeoutNs)
{
    if (timeoutNs < 0)
        return std::nullopt;
    return Clock::now() + std::chrono::nanoseconds(timeoutNs);
}

// poll's millisecond timeout for the time left, rounded up so a wait never ends early.
int pollTimeout(const std::optional<Clock::time_point>& deadline)
{
    if (!deadline)
        return -1;
    const int64_t left = std::chrono::duration_cast<std::chrono::nanoseconds>(*deadline - Clock::now()).count();
    // An overdue deadline must give 0, since poll treats a negative timeout as endless.
    if (left <= 0)
        return 0;
    // With 1500000 ns left this gives 2 ms; plain division would give 1 and wake too soon.
    const int64_t ms = (left + 999999) / 1000000;
    return ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms);
}

bool passed(const std::optional<Clock::time_point>& deadline)
{
    return deadline && Clock::now() >= *deadline;
}

enum class Wait { Ready, TimedOut, Cancelled, Failed };

// Waits for `events` on fd or a signal of the cancel event, which is consumed (auto-reset).
Wait waitFor(int fd, short events, int cancel, const std::optional<Clock::time_point>& deadline, int& error)
{
    for (;;) {
        pollfd entries[2] = {{cancel, POLLIN, 0}, {fd, events, 0}};
        const int ready = ::poll(entries, 2, pollTimeout(deadline));
        if (ready < 0) {
            // The next pass works out the timeout afresh from the deadline, so interruptions do
            // not lengthen the wait.
            if (errno == EINTR)
                continue;
            error = errno;
            return Wait::Failed;
        }
        // Checked before the descriptor, so a cancel wins even when the device is ready too.
        if (entries[0].revents & POLLIN) {
            drain(cancel);
            return Wait::Cancelled;
        }
        if (entries[1].revents & POLLNVAL) {
            error = EBADF;
            return Wait::Failed;
        }
        // Errors and hang-ups are reported by the read or write that follows.
        if (entries[1].revents != 0)
            return Wait::Ready;
        if (ready == 0 || passed(deadline))
            return Wait::TimedOut;
    }
}

DeviceFile::Status statusOf(Wait wait)
{
    switch (wait) {
    case Wait::TimedOut:
        return DeviceFile::Status::TimedOut;
    case Wait::Cancelled:
        return DeviceFile::Status::Cancelled;
    case Wait::Failed:
        return DeviceFile::Status::Failed;
    // Both callers translate only the other outcomes; Ready lets them go on to the system call.
    case Wait::Ready:
        break;
    }
    return DeviceFile::Status::Ok;
}

} // namespace

DeviceFile::DeviceFile()
{
    readCancel_ = makeEvent();
    try {
        writeCancel_ = makeEvent();
    } catch (...) {
        // The destructor does not run when a constructor throws, so the first eventfd has to be
        // closed here.
        closeQuietly(readCancel_);
        throw;
    }
}

// Takes ownership of descriptor from the start: it is closed even when construction fails.
DeviceFile::DeviceFile(int descriptor)
{
    try {
        readCancel_ = makeEvent();
        writeCancel_ = makeEvent();
    } catch (...) {
        closeQuietly(readCancel_);
        ::close(descriptor);
        throw;
    }
    fd_ = descriptor;
    const int flags = ::fcntl(fd_, F_GETFL);
    // Adds the flag to those already set. It belongs to the open file description, so duplicates
    // of the descriptor become non-blocking too.
    if (flags >= 0)
        ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    struct stat info {};
    socket_ = ::fstat(fd_, &info) == 0 && S_ISSOCK(info.st_mode);
}

DeviceFile::~DeviceFile()
{
    close();
    closeQuietly(readCancel_);
    closeQuietly(writeCancel_);
}

// Returns 0 or an errno value. The old descriptor is closed first, so a failed open leaves the
// object with none.
int DeviceFile::open(const std::string& path)
{
    close();
    // No O_CREAT: only an existing device is opened. O_NONBLOCK keeps a read or write from
    // blocking past poll's answer (and an open of a FIFO from waiting for its other end).
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return errno;
    struct stat info {};
    // Inspecting the descriptor instead of the path ensures that the file checked is the file
    // used.
    if (::fstat(fd, &info) != 0) {
        // Saved first because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        return error;
    }
    if (!S_ISCHR(info.st_mode)) {
        ::close(fd);
        return ENODEV;
    }
    fd_ = fd;
    socket_ = false;
    return 0;
}

void DeviceFile::close()
{
    closeQuietly(fd_);
    socket_ = false;
}

// Returns after the first successful read, so fewer than length bytes still count as Ok.
DeviceFile::Result DeviceFile::read(void* buffer, size_t length, int64_t timeoutNs)
{
    if (fd_ < 0)
        return {Status::Failed, 0, EBADF};
    // Answered before waiting, because a zero-byte read would otherwise be taken for end of file.
    if (length == 0)
        return {Status::Ok, 0, 0};
    const auto deadline = deadlineAfter(timeoutNs);
    for (;;) {
        int error = 0;
        const Wait wait = waitFor(fd_, POLLIN, readCancel_, deadline, error);
        if (wait != Wait::Ready)
            return {statusOf(wait), 0, error};
        const ssize_t got = ::read(fd_, buffer, length);
        if (got > 0)
            return {Status::Ok, static_cast<size_t>(got), 0};
        if (got == 0)
            return {Status::EndOfFile, 0, 0};
        // Readiness can be gone by the time of the read; the loop then waits again under the same
        // deadline.
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
            if (passed(deadline))
                return {Status::TimedOut, 0, 0};
            continue;
        }
        return {Status::Failed, 0, errno};
    }
}

// Keeps going until all bytes are sent. Every result carries the count written so far, so after a
// timeout, cancel or error the caller knows how much went out.
DeviceFile::Result DeviceFile::write(const void* bytes, size_t length, int64_t timeoutNs)
{
    if (fd_ < 0)
        return {Status::Failed, 0, EBADF};
    const auto* data = static_cast<const unsigned char*>(bytes);
    const auto deadline = deadlineAfter(timeoutNs);
    size_t written = 0;
    while (written < length) {
        int error = 0;
        const Wait wait = waitFor(fd_, POLLOUT, writeCancel_, deadline, error);
        if (wait != Wait::Ready)
            return {statusOf(wait), written, error};
        // On a socket whose peer has closed, MSG_NOSIGNAL yields an EPIPE error instead of a
        // SIGPIPE that could end the process.
        const ssize_t sent = socket_ ? ::send(fd_, data + written, length - written, MSG_NOSIGNAL | MSG_DONTWAIT)
                                     : ::write(fd_, data + written, length - written);
        if (sent > 0) {
            // If 10 of 25 bytes are taken, the next pass offers the remaining 15 from offset 10.
            written += static_cast<size_t>(sent);
        } else if (sent < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return {Status::Failed, written, errno};
        }
        // A device that keeps taking bytes must not stretch the write past its limit.
        if (written < length && passed(deadline))
            return {Status::TimedOut, written, 0};
    }
    return {Status::Ok, written, 0};
}

void DeviceFile::cancel()
{
    cancelRead();
    cancelWrite();
}

void DeviceFile::cancelRead()
{
    signal(readCancel_);
}

void DeviceFile::cancelWrite()
{
    signal(writeCancel_);
}

// Drops a pending cancel so that it cannot end a later read; with none pending it does nothing.
void DeviceFile::clearReadCancel()
{
    drain(readCancel_);
}

// The counterpart for writes, leaving a pending read cancel in place.
void DeviceFile::clearWriteCancel()
{
    drain(writeCancel_);
}

} // namespace platform
