/*
 * Checks how a device file opens, reads, writes and is cancelled, without needing a real device.
 * Opening is tried on /dev/null and on paths of other kinds, while transfers run over a socket
 * pair whose far end the test plays itself. Limits are given in nanoseconds, and a call without
 * one waits until data, a cancel or an error ends it. Tests that block run the call on a second
 * thread and join it before looking at the result, because the result variables have no other
 * synchronisation.
 */
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/DeviceFile.h"

using platform::DeviceFile;
using Status = DeviceFile::Status;
using Clock = std::chrono::steady_clock;

namespace {

// Nanoseconds in a millisecond, the factor that turns a readable limit into the unit read and
// write take.
constexpr int64_t kMs = 1000000;

// The cast drops fractions, so 59.9 ms counts as 59 and a check for at least 60 passes only after
// the full wait. The steady clock keeps the measure free of changes to the system time.
int64_t elapsedMs(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A scratch folder removed with its entries at the end.
class ScratchDir {
public:
    ScratchDir()
    {
        // mkdtemp writes the generated name over the X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/devicefile-XXXXXX";
        path = mkdtemp(pattern);
    }
    // Entries go first because rmdir removes only an empty directory. Errors from unlink are
    // ignored, so an entry that was registered but never created does no harm, and a symbolic link
    // is removed without touching its target.
    ~ScratchDir()
    {
        for (const std::string& entry : entries)
            ::unlink(entry.c_str());
        ::rmdir(path.c_str());
    }
    // Creates nothing: it only builds the path and registers it for removal. The caller decides
    // what to make there, if anything.
    std::string add(const std::string& name)
    {
        entries.push_back(path + "/" + name);
        return entries.back();
    }

    std::string path;
    std::vector<std::string> entries;
};

// A DeviceFile over one end of a socket pair; `peer` is the card's side.
struct Link {
    Link()
    {
        int ends[2];
        // A constructor cannot use the ASSERT macros, which return from the function, so this
        // records a failure and carries on.
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        peer = ends[1];
        file = std::make_unique<DeviceFile>(ends[0]);
    }
    // Closes the card's side only; the other descriptor was handed to `file`.
    ~Link()
    {
        if (peer >= 0)
            ::close(peer);
    }
    void closePeer()
    {
        ::close(peer);
        // Marks the end as closed so that the destructor does not close the same number again,
        // which by then could belong to another descriptor.
        peer = -1;
    }

    int peer = -1;
    std::unique_ptr<DeviceFile> file;
};

// Opening succeeds for a character device named directly and reports an errno value for anything
// else, leaving the file closed.
TEST(DeviceFile, OpenTakesOnlyAnExistingCharacterDevice)
{
    ScratchDir dir;
    const std::string regular = dir.add("regular");
    ::close(::open(regular.c_str(), O_CREAT | O_WRONLY, 0600));
    const std::string fifo = dir.add("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = dir.add("link");
    ASSERT_EQ(::symlink("/dev/null", link.c_str()), 0);
    const std::string missing = dir.add("missing");
    const std::string folder = dir.add("folder");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // unlink cannot remove a directory, so the folder is taken off the list. It must be gone
    // before `dir` is destroyed, or the scratch directory would not be empty.
    dir.entries.pop_back(); // removed with rmdir below

    struct Row {
        std::string path;
        int error;
    };
    // An error of 0 means opened. ENODEV marks paths that exist but are not character devices,
    // while the other codes separate a link, a missing path and a directory.
    const std::vector<Row> rows = {
        {"/dev/null", 0},
        {regular, ENODEV},
        {fifo, ENODEV},
        {link, ELOOP}, // a link to a character device is still refused
        {missing, ENOENT},
        {folder, EISDIR},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " " << rows[i].path);
        DeviceFile file;
        EXPECT_EQ(file.open(rows[i].path), rows[i].error);
        EXPECT_EQ(file.isOpen(), rows[i].error == 0);
    }
    struct stat info {};
    EXPECT_NE(::stat(missing.c_str(), &info), 0) << "open created the missing path";
    ::rmdir(folder.c_str());

    // A refused open leaves the file closed even when it was open before.
    DeviceFile file;
    ASSERT_EQ(file.open("/dev/null"), 0);
    char word[4] = {};
    // /dev/null accepts every write in full and reports end of file on read, so neither call comes
    // near its limit.
    EXPECT_EQ(file.write(word, 4, 100 * kMs).bytes, 4u);
    EXPECT_EQ(file.read(word, 4, 100 * kMs).status, Status::EndOfFile);
    EXPECT_EQ(file.open(regular), ENODEV);
    EXPECT_FALSE(file.isOpen());
    char byte = 0;
    // With no descriptor open the call fails at once with EBADF, even with a limit of 0, instead
    // of reporting a timeout.
    const DeviceFile::Result closed = file.read(&byte, 1, 0);
    EXPECT_EQ(closed.status, Status::Failed);
    EXPECT_EQ(closed.error, EBADF);
    EXPECT_EQ(file.write(&byte, 1, 0).error, EBADF);
}

TEST(DeviceFile, ReadWaitsForDataUntilItsLimit)
{
    Link link;
    char buffer[16] = {};

    auto start = Clock::now();
    // A limit of 0 looks once and does not wait. The bound of 300 ms is generous so that a busy
    // machine does not fail the test.
    DeviceFile::Result result = link.file->read(buffer, sizeof buffer, 0);
    EXPECT_EQ(result.status, Status::TimedOut);
    EXPECT_LT(elapsedMs(start), 300);

    start = Clock::now();
    result = link.file->read(buffer, sizeof buffer, 60 * kMs);
    EXPECT_EQ(result.status, Status::TimedOut);
    EXPECT_GE(elapsedMs(start), 60);
    EXPECT_LT(elapsedMs(start), 1000);

    // Data that arrives while the read waits ends the wait; one read takes what is there.
    std::thread sender([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(::write(link.peer, "2200 stream\n", 12), 12);
    });
    // No limit is passed, so only the sender's bytes can end this call. It returns 12 bytes
    // although the buffer holds 16, as it does not wait to fill it.
    result = link.file->read(buffer, sizeof buffer);
    sender.join();
    EXPECT_EQ(result.status, Status::Ok);
    EXPECT_EQ(std::string(buffer, result.bytes), "2200 stream\n");

    // A short buffer takes a part; the rest stays for the next read.
    ASSERT_EQ(::write(link.peer, "abcdef", 6), 6);
    // Of the six bytes waiting, four fit; the next read returns the remaining two.
    result = link.file->read(buffer, 4, 0);
    EXPECT_EQ(std::string(buffer, result.bytes), "abcd");
    result = link.file->read(buffer, sizeof buffer, 0);
    EXPECT_EQ(std::string(buffer, result.bytes), "ef");

    link.closePeer();
    // A closed peer is told apart from silence: the result is end of file, not a timeout.
    result = link.file->read(buffer, sizeof buffer, 200 * kMs);
    EXPECT_EQ(result.status, Status::EndOfFile);
}

TEST(DeviceFile, CancelWakesAReadWaitingWithoutLimit)
{
    Link link;
    char buffer[8];
    DeviceFile::Result result{};
    Clock::time_point woken;
    std::thread reader([&] {
        result = link.file->read(buffer, sizeof buffer);
        woken = Clock::now();
    });
    // Gives the reader time to enter its wait. Should it be late, the cancel stays pending and
    // ends the read anyway, so the outcome does not depend on this delay.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Taken before the cancel, so the measured time covers the call itself as well as the waking
    // of the reader.
    const auto cancelled = Clock::now();
    link.file->cancel();
    reader.join();
    EXPECT_EQ(result.status, Status::Cancelled);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(woken - cancelled).count(), 500);

    // The cancel was used up by that read: the next read waits again.
    result = link.file->read(buffer, sizeof buffer, 20 * kMs);
    EXPECT_EQ(result.status, Status::TimedOut);
}

// A cancel is remembered when nobody is waiting, separately for reading and writing, and is used
// up by the next call in its direction.
TEST(DeviceFile, CancelWithNoWaiterEndsTheNextWaitOfItsDirectionOnly)
{
    Link link;
    char buffer[8];
    ASSERT_EQ(::write(link.peer, "data", 4), 4);

    // A pending cancel wins over data that is ready; the data stays.
    link.file->cancelRead();
    EXPECT_EQ(link.file->write("x", 1, 100 * kMs).status, Status::Ok) << "a read cancel stopped a write";
    EXPECT_EQ(link.file->read(buffer, sizeof buffer).status, Status::Cancelled);
    DeviceFile::Result result = link.file->read(buffer, sizeof buffer, 100 * kMs);
    EXPECT_EQ(result.status, Status::Ok);
    EXPECT_EQ(std::string(buffer, result.bytes), "data");

    // One cancel stops exactly one write: the first attempt is cancelled and the same write then
    // succeeds.
    link.file->cancelWrite();
    EXPECT_EQ(link.file->write("y", 1, 100 * kMs).status, Status::Cancelled);
    EXPECT_EQ(link.file->write("y", 1, 100 * kMs).status, Status::Ok);

    // Cleared cancels do not end a later wait.
    link.file->cancel();
    // cancel() marks both directions, so each needs its own clear. The read below then runs to its
    // limit and the write completes.
    link.file->clearReadCancel();
    link.file->clearWriteCancel();
    EXPECT_EQ(link.file->read(buffer, sizeof buffer, 20 * kMs).status, Status::TimedOut);
    EXPECT_EQ(link.file->write("z", 1, 100 * kMs).status, Status::Ok);
}

// A socket pair with small buffers so that a write fills them while the peer does not read.
struct SlowLink : Link {
    SlowLink()
    {
        const int small = 4096;
        ::setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
};

TEST(DeviceFile, WriteStopsAtItsLimitOrACancelAndReportsWhatItMoved)
{
    // 4 << 20 is 4194304 bytes, far more than the pair buffers, so a write must stall unless the
    // peer reads.
    const std::vector<char> block(4 << 20, 'w');
    {
        SlowLink link;
        const auto start = Clock::now();
        const DeviceFile::Result result = link.file->write(block.data(), block.size(), 80 * kMs);
        EXPECT_EQ(result.status, Status::TimedOut);
        // A timed-out write still reports the bytes it moved, so a caller knows where to resume.
        EXPECT_GT(result.bytes, 0u);
        EXPECT_LT(result.bytes, block.size());
        EXPECT_GE(elapsedMs(start), 80);
        EXPECT_LT(elapsedMs(start), 1000);
    }
    {
        SlowLink link;
        DeviceFile::Result result{};
        // This write has no limit and nobody reads, so only the cancel can end it.
        std::thread writer([&] { result = link.file->write(block.data(), block.size()); });
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        link.file->cancelWrite();
        writer.join();
        EXPECT_EQ(result.status, Status::Cancelled);
        // No lower bound is checked, since the cancel may arrive before the first byte has moved.
        EXPECT_LT(result.bytes, block.size());
    }
    {
        // A reader on the other side lets the whole block through, in order and complete.
        SlowLink link;
        size_t received = 0;
        bool intact = true;
        // Draining needs its own thread because the write below returns only once the peer has
        // taken enough. `received` and `intact` are plain variables and may be read only after the
        // join.
        std::thread drain([&] {
            std::vector<char> chunk(65536);
            while (received < block.size()) {
                const ssize_t got = ::read(link.peer, chunk.data(), chunk.size());
                // Leaves the loop on an error or a closed stream, where waiting for the full count
                // would never finish.
                if (got <= 0)
                    break;
                for (ssize_t i = 0; i < got; ++i)
                    intact = intact && chunk[i] == 'w';
                received += static_cast<size_t>(got);
            }
        });
        const DeviceFile::Result result = link.file->write(block.data(), block.size(), 2000 * kMs);
        drain.join();
        EXPECT_EQ(result.status, Status::Ok);
        EXPECT_EQ(result.bytes, block.size());
        EXPECT_EQ(received, block.size());
        EXPECT_TRUE(intact);
    }
}

TEST(DeviceFile, WriteToAClosedPeerFailsWithoutASignal)
{
    Link link;
    link.closePeer();
    // SIGPIPE would end the test program here.
    const DeviceFile::Result result = link.file->write("abcd", 4, 100 * kMs);
    EXPECT_EQ(result.status, Status::Failed);
    EXPECT_EQ(result.error, EPIPE);
}

} // namespace
