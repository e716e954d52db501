#include "libHDFStreaming/ImpHDFStreaming.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <system_error>

#include "libvrt/StreamId.h"
#include "transport/ErrorStore.h"
#include "transport/HalqDiskStreamException.h"

std::mutex& Hdf5Mutex()
{
    static std::mutex lock;
    return lock;
}

namespace {

// Room kept beyond what HDF5 has allocated and the caller asks for: the metadata a flush or the
// close allocates (index nodes, the superblock's extension).
constexpr uint64_t kMetadataRoom = 256ULL << 10;
// What a reservation takes beyond its need when the disk can give it, so that most batches need
// no call; the next flush cuts it back.
constexpr uint64_t kReserveStep = 4ULL << 20;

std::string SystemReason(int error) { return std::system_category().message(error); }

// The descriptor the default (sec2) file driver writes through, -1 for any other driver.
int FileDescriptor(hid_t file)
{
    const hid_t access = H5Fget_access_plist(file);
    if (access < 0) return -1;
    const bool sec2 = H5Pget_driver(access) == H5FD_SEC2;
    H5Pclose(access);
    void* handle = nullptr;
    if (!sec2 || H5Fget_vfd_handle(file, H5P_DEFAULT, &handle) < 0 || handle == nullptr) return -1;
    return *static_cast<int*>(handle);
}

} // namespace

void DisableHdf5ErrorPrinting()
{
    H5::Exception::dontPrint();
}

ImpHDFStreaming::ImpHDFStreaming(const std::string& path) : filePath(path)
{
    assert(!path.empty());
    DisableHdf5ErrorPrinting();
    // No raw-data chunk cache: the writer appends whole batches, which HDF5 then writes straight
    // to the file instead of copying them through the cache first. The list outlives the catch
    // below: closing it is an HDF5 call, which would clear the error stack the text comes from.
    H5::FileAccPropList access;
    try {
        access.setCache(0, 0, 0, 0.75);
        errno = 0;
        location = H5::H5File(path, H5F_ACC_TRUNC, H5::FileCreatPropList::DEFAULT, access);
    } catch (const H5::Exception& error) {
        // The system's refusal (a missing folder, no permission, a full disk) is the reason a
        // user can act on; HDF5's own text does not name it.
        const int reason = errno;
        if (reason != 0)
            throw HalqDiskStreamException(E_HALQDSA_FILE_WRITE,
                                          "Unable to open file " + path + ": " + SystemReason(reason));
        throw HalqDiskStreamException(E_HALQDSA_FILE_WRITE, H5ErrorText(error));
    }
    descriptor = FileDescriptor(location.getId());
    // The file on disk opens from here on, before any group or record is added.
    flush();
}

ImpHDFStreaming::~ImpHDFStreaming()
{
    try {
        instruments.clear();
        reserve(0);
        cutReservation();
    } catch (...) {
    }
    const hid_t id = location.getId();
    if (id < 0 || H5Iis_valid(id) <= 0) return;
    // A close that fails (its flush met a full disk) frees the file but leaves its identifier
    // registered, and the wrapper's destructor would close it again, reading freed memory. So the
    // identifier takes a reference of its own, the wrapper lets go of its one, and the file is
    // closed through the identifier exactly once, whatever the outcome.
    if (H5Iinc_ref(id) < 0) return;
    try {
        location.close();
    } catch (...) {
    }
    H5Fclose(id);
}

void ImpHDFStreaming::flush()
{
    reserve(0);
    try {
        location.flush(H5F_SCOPE_LOCAL);
    } catch (const H5::Exception& error) {
        throw HalqDiskStreamException(E_HALQDSA_FILE_WRITE, H5ErrorText(error));
    }
    // A flush cuts the file back to what HDF5 has allocated, and the reserved room with it.
    haddr_t allocated = 0;
    if (H5Fget_eoa(location.getId(), &allocated) >= 0) reservedTo = std::min<uint64_t>(reservedTo, allocated);
}

void ImpHDFStreaming::reserve(uint64_t bytes)
{
    if (descriptor < 0) return;
    haddr_t allocated = 0;
    if (H5Fget_eoa(location.getId(), &allocated) < 0) return;
    const uint64_t need = allocated + bytes + kMetadataRoom;
    if (need <= reservedTo) return;
    // A disk that cannot give a whole step may still hold what this batch needs.
    int refusal = 0;
    for (const uint64_t end : {need + kReserveStep, need}) {
        int result = 0;
        do {
            result = fallocate(descriptor, 0, static_cast<off_t>(reservedTo), static_cast<off_t>(end - reservedTo));
        } while (result != 0 && errno == EINTR);
        if (result == 0) {
            reservedTo = end;
            return;
        }
        refusal = errno;
        if (refusal == EOPNOTSUPP || refusal == ENOSYS) {
            descriptor = -1;
            return;
        }
    }
    throw HalqDiskStreamException(E_HALQDSA_FILE_WRITE, "Failed to append data - " + SystemReason(refusal) + ".");
}

void ImpHDFStreaming::cutReservation()
{
    if (descriptor < 0) return;
    // The file driver cuts the file back only when its own writes end elsewhere than HDF5's
    // allocations; room reserved past them is none of its writes, so the close would leave it in
    // the file. Once everything HDF5 holds is written, the file ends where its allocations end;
    // the close rewrites only what lies within them.
    try {
        location.flush(H5F_SCOPE_LOCAL);
    } catch (const H5::Exception&) {
        return;
    }
    haddr_t allocated = 0;
    if (H5Fget_eoa(location.getId(), &allocated) < 0 || allocated >= reservedTo) return;
    int result = 0;
    do {
        result = ftruncate(descriptor, static_cast<off_t>(allocated));
    } while (result != 0 && errno == EINTR);
    if (result == 0) reservedTo = allocated;
}

ImpHDFStreamingInstrument* ImpHDFStreaming::getInstrument(uint32_t streamId)
{
    const uint32_t key = StreamIdCardKey(streamId);
    assert(key != 0 && "_slotinfo != 0");
    return getInstrument(streamId, "Slot " + std::to_string(key));
}

ImpHDFStreamingInstrument* ImpHDFStreaming::getInstrument(uint32_t streamId, const std::string& groupName)
{
    const int key = static_cast<int>(StreamIdCardKey(streamId));
    const auto found = instruments.find(key);
    if (found != instruments.end()) return found->second.get();
    H5::Group group;
    try {
        group = location.createGroup(groupName);
    } catch (const H5::Exception& error) {
        throw HalqDiskStreamException(E_HALQDSA_FILE_WRITE, H5ErrorText(error));
    }
    auto instrument = std::make_unique<ImpHDFStreamingInstrument>(this, key, std::move(group));
    ImpHDFStreamingInstrument* made = instrument.get();
    instruments.emplace(key, std::move(instrument));
    return made;
}
