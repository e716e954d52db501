/*
 * Implements an HDF5 file driver that reads and writes through one descriptor and can hold back a
 * raw-data write so that its continuations join it. HDF5 enters through the callback table that
 * MakeClass fills and GatheringFileDriver registers, and each open file has one GatheringFile,
 * made in Open and freed in Close. Between BeginGathering and EndGathering, Write keeps a pointer
 * to the caller's bytes; reads, metadata writes, truncation, flush and close write them out first,
 * which keeps the order of the file's contents. Registration takes a lock but the per-file state
 * does not, so calls on one file must be serialised by the caller.
 */
#include "libHDFStreaming/GatheringFileDriver.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <mutex>

struct GatheringFile {
    H5FD_t pub; // HDF5's part of every open file of a driver: it must come first
    // GetHandle gives out this field's address, and GatheringFileOf steps back from it to the
    // whole struct.
    int fd = -1;
    // The end of what HDF5 has allocated. SetEoa moves it without touching the disk, so it may
    // differ from eof until Truncate brings the file to it.
    haddr_t eoa = 0;
    haddr_t eof = 0;
    dev_t device = 0;
    ino_t inode = 0;
    bool gathering = false;
    // The raw-data write held back: `heldSize` bytes at `held` for the file at `heldAt`.
    haddr_t heldAt = 0;
    // Borrowed, not copied: the caller's buffer must stay unchanged and alive until it is written.
    const unsigned char* held = nullptr;
    // Zero means nothing is held, and heldAt and held then carry no meaning.
    size_t heldSize = 0;
};

namespace {

// The largest address an off_t reaches, as sec2 has it.
constexpr haddr_t kMaxAddress = (haddr_t{1} << (8 * sizeof(off_t) - 1)) - 1;

GatheringFile& Of(H5FD_t* file) { return *reinterpret_cast<GatheringFile*>(file); }
const GatheringFile& Of(const H5FD_t* file) { return *reinterpret_cast<const GatheringFile*>(file); }

// Puts a failure on the HDF5 error stack under the codes sec2 uses, keeping errno for the caller.
herr_t Fail(const char* function, hid_t major, hid_t minor, const char* what, int error)
{
    // The error number comes in as an argument and is set again below because pushing onto the
    // stack may change errno, which the constructor of ImpHDFStreaming reads after a failed open.
    H5Epush2(H5E_DEFAULT, __FILE__, function, __LINE__, H5E_ERR_CLS, major, minor,
             "%s, errno = %d, error message = '%s'", what, error, std::strerror(error));
    errno = error;
    return -1;
}

herr_t WriteAll(GatheringFile& file, haddr_t addr, size_t size, const void* buffer)
{
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    const haddr_t end = addr + size;
    while (size > 0) {
        const size_t piece = std::min<size_t>(size, 0x7ffff000);
        const ssize_t n = pwrite(file.fd, bytes, piece, static_cast<off_t>(addr));
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 with bytes still to write counts as EIO; otherwise the loop would never
        // end.
        if (n <= 0) return Fail("WriteAll", H5E_IO, H5E_WRITEERROR, "file write failed", n < 0 ? errno : EIO);
        bytes += n;
        addr += static_cast<haddr_t>(n);
        size -= static_cast<size_t>(n);
    }
    // Overwriting earlier bytes must not shrink the end: with eof at 5000, 100 bytes written at
    // 200 leave it at 5000.
    file.eof = std::max(file.eof, end);
    return 0;
}

// Writes the held-back write, which is dropped whatever the outcome: its memory is the caller's.
herr_t WriteHeld(GatheringFile& file)
{
    if (file.heldSize == 0) return 0;
    const haddr_t at = file.heldAt;
    const unsigned char* data = file.held;
    const size_t size = file.heldSize;
    file.held = nullptr;
    file.heldSize = 0;
    return WriteAll(file, at, size, data);
}

H5FD_t* Open(const char* name, unsigned flags, hid_t, haddr_t maxaddr)
{
    if (name == nullptr || *name == '\0') {
        Fail("Open", H5E_ARGS, H5E_BADVALUE, "invalid file name", EINVAL);
        return nullptr;
    }
    if (maxaddr == 0 || maxaddr == HADDR_UNDEF || maxaddr > kMaxAddress) {
        Fail("Open", H5E_ARGS, H5E_BADRANGE, "bogus maxaddr", EINVAL);
        return nullptr;
    }
    int mode = (flags & H5F_ACC_RDWR) ? O_RDWR : O_RDONLY;
    if (flags & H5F_ACC_TRUNC) mode |= O_TRUNC;
    if (flags & H5F_ACC_CREAT) mode |= O_CREAT;
    if (flags & H5F_ACC_EXCL) mode |= O_EXCL;
    int fd = -1;
    do {
        fd = open(name, mode | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        Fail("Open", H5E_FILE, H5E_CANTOPENFILE, "unable to open file", errno);
        return nullptr;
    }
    struct stat status {};
    if (fstat(fd, &status) < 0) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        close(fd);
        Fail("Open", H5E_FILE, H5E_BADFILE, "unable to fstat file", error);
        return nullptr;
    }
    auto* file = new GatheringFile{};
    file->fd = fd;
    file->eof = static_cast<haddr_t>(status.st_size);
    file->device = status.st_dev;
    file->inode = status.st_ino;
    return &file->pub;
}

herr_t Close(H5FD_t* handle)
{
    GatheringFile* file = &Of(handle);
    herr_t status = WriteHeld(*file);
    // The close is the left operand, so it runs even when the held write failed; the first failure
    // is the one reported.
    if (close(file->fd) < 0 && status >= 0)
        status = Fail("Close", H5E_IO, H5E_CANTCLOSEFILE, "unable to close file", errno);
    delete file;
    return status;
}

// Files are equal when device and inode match, so two paths to one file are recognised as the
// same.
int Compare(const H5FD_t* first, const H5FD_t* second)
{
    const GatheringFile& a = Of(first);
    const GatheringFile& b = Of(second);
    if (a.device != b.device) return a.device < b.device ? -1 : 1;
    if (a.inode != b.inode) return a.inode < b.inode ? -1 : 1;
    return 0;
}

// sec2's features: the ones that decide how HDF5 allocates and aggregates, and so the layout.
herr_t Query(const H5FD_t*, unsigned long* flags)
{
    if (flags != nullptr)
        *flags = H5FD_FEAT_AGGREGATE_METADATA | H5FD_FEAT_ACCUMULATE_METADATA | H5FD_FEAT_DATA_SIEVE |
                 H5FD_FEAT_AGGREGATE_SMALLDATA | H5FD_FEAT_POSIX_COMPAT_HANDLE | H5FD_FEAT_SUPPORTS_SWMR_IO;
    return 0;
}

haddr_t GetEoa(const H5FD_t* file, H5FD_mem_t) { return Of(file).eoa; }

// With 4096 bytes held at 8192, a new end of 10000 lies below 12288 and forces the write, while
// 12288 itself does not. If that write fails, the old end stays.
herr_t SetEoa(H5FD_t* handle, H5FD_mem_t, haddr_t addr)
{
    GatheringFile& file = Of(handle);
    // Space given back under the held write: write it while its place is still allocated.
    if (file.heldSize != 0 && addr < file.heldAt + file.heldSize && WriteHeld(file) < 0) return -1;
    file.eoa = addr;
    return 0;
}

haddr_t GetEof(const H5FD_t* handle, H5FD_mem_t)
{
    const GatheringFile& file = Of(handle);
    // Held bytes count as present: with eof at 8000 and 500 bytes held at 8000, the answer is
    // 8500.
    return file.heldSize == 0 ? file.eof : std::max(file.eof, file.heldAt + file.heldSize);
}

herr_t GetHandle(H5FD_t* handle, hid_t, void** out)
{
    if (out == nullptr) return Fail("GetHandle", H5E_ARGS, H5E_BADVALUE, "file handle not valid", EINVAL);
    *out = &Of(handle).fd;
    return 0;
}

herr_t Read(H5FD_t* handle, H5FD_mem_t, hid_t, haddr_t addr, size_t size, void* buffer)
{
    GatheringFile& file = Of(handle);
    // The range asked for may overlap the held bytes, which the file does not contain yet.
    if (WriteHeld(file) < 0) return -1;
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        const size_t piece = std::min<size_t>(size, 0x7ffff000);
        const ssize_t n = pread(file.fd, bytes, piece, static_cast<off_t>(addr));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Fail("Read", H5E_IO, H5E_READERROR, "file read failed", errno);
        if (n == 0) {
            // Past the end of the file: HDF5 reads zeros there.
            std::memset(bytes, 0, size);
            break;
        }
        bytes += n;
        addr += static_cast<haddr_t>(n);
        size -= static_cast<size_t>(n);
    }
    return 0;
}

herr_t Write(H5FD_t* handle, H5FD_mem_t type, hid_t, haddr_t addr, size_t size, const void* buffer)
{
    GatheringFile& file = Of(handle);
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    if (file.gathering && type == H5FD_MEM_DRAW) {
        // Both the address and the memory must continue. After 2080 bytes held at 4096, the next
        // write joins only at 6176 and only from the byte behind the held ones, since one pwrite
        // takes a single buffer.
        if (file.heldSize != 0 && addr == file.heldAt + file.heldSize && bytes == file.held + file.heldSize) {
            file.heldSize += size;
            return 0;
        }
        if (WriteHeld(file) < 0) return -1;
        file.heldAt = addr;
        file.held = bytes;
        file.heldSize = size;
        // Success here means accepted, not written; a failure surfaces in the later call that
        // writes these bytes.
        return 0;
    }
    if (WriteHeld(file) < 0) return -1;
    return WriteAll(file, addr, size, buffer);
}

herr_t Truncate(H5FD_t* handle, hid_t, hbool_t)
{
    GatheringFile& file = Of(handle);
    // Must precede the comparison, because writing the held bytes can raise eof.
    if (WriteHeld(file) < 0) return -1;
    if (file.eoa == file.eof) return 0;
    int result = 0;
    do {
        result = ftruncate(file.fd, static_cast<off_t>(file.eoa));
    } while (result != 0 && errno == EINTR);
    if (result != 0) return Fail("Truncate", H5E_IO, H5E_SEEKERROR, "unable to extend file properly", errno);
    file.eof = file.eoa;
    return 0;
}

// Hands the held bytes to the kernel without forcing them onto the disk.
herr_t Flush(H5FD_t* handle, hid_t, hbool_t) { return WriteHeld(Of(handle)); }

herr_t Lock(H5FD_t* handle, hbool_t rw)
{
    // LOCK_NB makes a conflicting lock fail at once instead of waiting. ENOSYS passes as success,
    // so the file is then used unlocked.
    if (flock(Of(handle).fd, (rw ? LOCK_EX : LOCK_SH) | LOCK_NB) < 0 && errno != ENOSYS)
        return Fail("Lock", H5E_VFL, H5E_CANTLOCKFILE, "unable to lock file", errno);
    return 0;
}

herr_t Unlock(H5FD_t* handle)
{
    if (flock(Of(handle).fd, LOCK_UN) < 0 && errno != ENOSYS)
        return Fail("Unlock", H5E_VFL, H5E_CANTUNLOCKFILE, "unable to unlock file", errno);
    return 0;
}

H5FD_class_t MakeClass()
{
    H5FD_class_t c{};
    c.name = "gather";
    c.maxaddr = kMaxAddress;
    c.fc_degree = H5F_CLOSE_WEAK;
    c.open = Open;
    c.close = Close;
    c.cmp = Compare;
    c.query = Query;
    c.get_eoa = GetEoa;
    c.set_eoa = SetEoa;
    c.get_eof = GetEof;
    c.get_handle = GetHandle;
    c.read = Read;
    c.write = Write;
    c.flush = Flush;
    c.truncate = Truncate;
    c.lock = Lock;
    c.unlock = Unlock;
    // The macro is a brace list, which can initialise an array but not be assigned to one, hence
    // the copy through a local.
    const H5FD_mem_t map[H5FD_MEM_NTYPES] = H5FD_FLMAP_DICHOTOMY;
    std::copy(std::begin(map), std::end(map), std::begin(c.fl_map));
    return c;
}

const H5FD_class_t kClass = MakeClass();

} // namespace

hid_t GatheringFileDriver()
{
    // Registered again after the library was closed and opened anew, which drops identifiers.
    static std::mutex lock;
    static hid_t id = -1;
    // Held over check and registration together, so two threads cannot both register the driver.
    std::lock_guard<std::mutex> hold(lock);
    if (id < 0 || H5Iis_valid(id) <= 0) id = H5FDregister(&kClass);
    return id;
}

GatheringFile* GatheringFileOf(hid_t file)
{
    const hid_t access = H5Fget_access_plist(file);
    if (access < 0) return nullptr;
    const hid_t driver = H5Pget_driver(access);
    H5Pclose(access);
    void* handle = nullptr;
    // The driver is compared before the handle is used: another driver's handle does not point
    // into a GatheringFile, and stepping back from it would reach foreign memory.
    if (driver < 0 || driver != GatheringFileDriver() || H5Fget_vfd_handle(file, H5P_DEFAULT, &handle) < 0 ||
        handle == nullptr)
        return nullptr;
    return reinterpret_cast<GatheringFile*>(static_cast<unsigned char*>(handle) - offsetof(GatheringFile, fd));
}

int GatheringFileDescriptor(const GatheringFile& file) { return file.fd; }

void BeginGathering(GatheringFile& file) { file.gathering = true; }

bool EndGathering(GatheringFile& file)
{
    // Cleared before the write, so later raw-data writes go straight to the file even when this
    // one fails.
    file.gathering = false;
    return WriteHeld(file) >= 0;
}
