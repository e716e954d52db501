#pragma once

// The device file of a card's PCIe link, without overlapped I/O: a non-blocking descriptor, poll
// for every wait, and one eventfd per direction standing in for the auto-reset cancel events. A
// cancel wakes the read or write that waits in that direction; when none waits it stays pending
// and ends the next wait of that direction at once (clearReadCancel/clearWriteCancel drop it).
// When the cancel and the data are ready together, the cancel wins.
//
// Threads: one reader and one writer may work at the same time; cancel may be called from any
// thread. open and close must not overlap a read or write (cancel them and let them return first).

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/PlatformApi.h"

namespace platform {

class HALQ_PLATFORM_API DeviceFile {
public:
    enum class Status {
        Ok,          // bytes moved (at least one for a read)
        TimedOut,    // the time limit passed; bytes tells what a write moved before
        Cancelled,   // a cancel of that direction; bytes tells what a write moved before
        EndOfFile,   // the other side closed (a read that got 0 bytes)
        Failed,      // error holds the errno; EBADF when the file is not open
    };
    struct Result {
        Status status;
        size_t bytes;
        int error;
    };

    // A negative time limit waits without limit; 0 looks once without waiting.
    static constexpr int64_t kNoLimit = -1;

    // Creates the two cancel eventfds; throws std::system_error when that fails.
    DeviceFile();
    // Test-only: adopts an open descriptor (socketpair, FIFO...) without the character-device check
    // and makes it non-blocking. Takes ownership also when it throws.
    explicit DeviceFile(int descriptor);
    ~DeviceFile();
    DeviceFile(const DeviceFile&) = delete;
    DeviceFile& operator=(const DeviceFile&) = delete;

    // Opens an existing character device for reading and writing (never creates, follows no
    // symbolic link, close-on-exec, non-blocking, not a controlling terminal). 0, or the errno:
    // ELOOP for a symbolic link, ENODEV for anything that is not a character device (the descriptor
    // is closed again). An open file is closed first.
    int open(const std::string& path);
    void close();
    bool isOpen() const { return fd_ >= 0; }

    // Waits until data arrives, the time limit passes or a read cancel comes, then reads at most
    // `length` bytes once.
    Result read(void* buffer, size_t length, int64_t timeoutNs = kNoLimit);
    // Writes all `length` bytes unless the time limit (steady clock, measured from the call) passes,
    // a write cancel comes or an error occurs. Never raises SIGPIPE.
    Result write(const void* bytes, size_t length, int64_t timeoutNs = kNoLimit);

    void cancel(); // both directions
    void cancelRead();
    void cancelWrite();
    void clearReadCancel();
    void clearWriteCancel();

private:
    int fd_ = -1;
    bool socket_ = false; // a test stand-in socket: written with send(MSG_NOSIGNAL)
    int readCancel_ = -1;
    int writeCancel_ = -1;
};

} // namespace platform
