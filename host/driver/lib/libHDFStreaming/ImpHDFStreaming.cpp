#include "libHDFStreaming/ImpHDFStreaming.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <system_error>

#include "libHDFStreaming/GatheringFileDriver.h"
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

// Links of a group are kept as messages in the group's own object header, which is made with
// room for the links it is expected to hold: a new link then changes that one block of the file,
// written whole. A group of the old form keeps them in a tree, a node and a name heap, which one
// flush writes one after another, so a process killed in the middle of a flush left a group that
// no longer listed. Names of slot, channel and table groups are at most this long.
constexpr unsigned kLinkNameLength = 20;
// Groups never change to the dense form (a heap and two trees of their own) below this many links.
constexpr unsigned kCompactLinks = 4096;
// Bytes of attributes a group's header is made with room for, besides its links: a measurement's
// start writes the file's identity and the user's attributes into the root group and each card's
// and channel's settings into their groups (a strain channel's, the largest set, take about
// 3 KiB), before the tables' links come. A full header grows by a block at the file's end that
// it points to; a process killed in the flush that writes the header before the superblock
// records the file's new end left a group that did not open.
constexpr unsigned kAttributeRoom = 4096;
// HDF5 sizes a new group's header in link messages: one of a name of kLinkNameLength, with its
// creation order, takes at least this much.
constexpr unsigned kLinkMessageBytes = 19 + kLinkNameLength;

void KeepLinksInTheHeader(hid_t list, unsigned expectedLinks)
{
    const unsigned messages = expectedLinks + (kAttributeRoom + kLinkMessageBytes - 1) / kLinkMessageBytes;
    if (H5Pset_link_creation_order(list, H5P_CRT_ORDER_TRACKED) < 0 ||
        H5Pset_link_phase_change(list, kCompactLinks, kCompactLinks - 2) < 0 ||
        H5Pset_est_link_info(list, messages, kLinkNameLength) < 0)
        throw HalqDiskStreamException(E_HALQDSA_FILE_WRITE, H5ErrorText("H5Pset_link_phase_change failed"));
}

std::string SystemReason(int error) { return std::system_category().message(error); }

// Whether the process may make a file `end` bytes long: room reserved past the end of the file
// escapes the file-size limit, which refuses the writes into it later.
bool WithinFileSizeLimit(uint64_t end)
{
    rlimit limit{};
    return getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || end <= limit.rlim_cur;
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
    H5::FileCreatPropList create;
    KeepLinksInTheHeader(create.getId(), kSlotGroups);
    try {
        access.setCache(0, 0, 0, 0.75);
        if (H5Pset_driver(access.getId(), GatheringFileDriver(), nullptr) < 0)
            throw HalqDiskStreamException(E_HALQDSA_FILE_WRITE, H5ErrorText("H5Pset_driver failed"));
        errno = 0;
        location = H5::H5File(path, H5F_ACC_TRUNC, create, access);
    } catch (const H5::Exception& error) {
        // The system's refusal (a missing folder, no permission, a full disk) is the reason a
        // user can act on; HDF5's own text does not name it.
        const int reason = errno;
        if (reason != 0)
            throw HalqDiskStreamException(E_HALQDSA_FILE_WRITE,
                                          "Unable to open file " + path + ": " + SystemReason(reason));
        throw HalqDiskStreamException(E_HALQDSA_FILE_WRITE, H5ErrorText(error));
    }
    gathering = GatheringFileOf(location.getId());
    descriptor = gathering != nullptr ? GatheringFileDescriptor(*gathering) : -1;
    // The file on disk opens from here on, before any group or record is added.
    flush();
}

ImpHDFStreaming::~ImpHDFStreaming()
{
    try {
        instruments.clear();
        reserve(0);
    } catch (...) {
    }
    // Also after a refused reservation, so that the disk keeps no blocks past the end of the file.
    cutReservation();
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
    // A flush that cuts the file back to what HDF5 has allocated (HDF5 gave back space it had
    // written) frees the room past the new end with it; one that extends the file keeps the room.
    // The reservation counts from the allocations again either way: where the blocks are still
    // there, the next reservation allocates none anew.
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
    // A disk that cannot give a whole step may still hold what this batch needs. The room is
    // allocated past the file's end without moving it: a flush then extends the file to HDF5's
    // allocations instead of cutting it back to them, which on a file system that discards what
    // it frees costs milliseconds per flush.
    int refusal = 0;
    for (const uint64_t end : {need + kReserveStep, need}) {
        if (!WithinFileSizeLimit(end)) {
            refusal = EFBIG;
            continue;
        }
        int result = 0;
        do {
            result = fallocate(descriptor, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(reservedTo),
                               static_cast<off_t>(end - reservedTo));
        } while (result != 0 && errno == EINTR);
        if (result == 0) {
            reservedTo = end;
            preallocatedTo = std::max(preallocatedTo, end);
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
    // The room reserved lies past the end of the file, where neither the file driver nor the close
    // looks, so the disk would keep its blocks. Once everything HDF5 holds is written, the file
    // ends where its allocations end, and truncating it there frees every block past that end;
    // the close rewrites only what lies within them.
    try {
        location.flush(H5F_SCOPE_LOCAL);
    } catch (const H5::Exception&) {
        return;
    }
    haddr_t allocated = 0;
    if (H5Fget_eoa(location.getId(), &allocated) < 0 || allocated >= preallocatedTo) return;
    int result = 0;
    do {
        result = ftruncate(descriptor, static_cast<off_t>(allocated));
    } while (result != 0 && errno == EINTR);
    if (result == 0) reservedTo = preallocatedTo = allocated;
}

H5::Group ImpHDFStreaming::createGroup(hid_t parent, const std::string& name, unsigned expectedLinks)
{
    const hid_t list = H5Pcreate(H5P_GROUP_CREATE);
    if (list < 0) throw HalqDiskStreamException(E_HALQDSA_FILE_WRITE, H5ErrorText("H5Pcreate failed"));
    hid_t made = -1;
    try {
        KeepLinksInTheHeader(list, expectedLinks);
        made = H5Gcreate_anon(location.getId(), list, H5P_DEFAULT);
    } catch (...) {
        H5Pclose(list);
        throw;
    }
    H5Pclose(list);
    if (made < 0) throw HalqDiskStreamException(E_HALQDSA_FILE_WRITE, H5ErrorText("H5Gcreate_anon failed"));
    // The wrapper takes a reference of its own.
    H5::Group group(made);
    H5Gclose(made);
    linkWritten(group.getId(), parent, name);
    return group;
}

void ImpHDFStreaming::linkWritten(hid_t object, hid_t parent, const std::string& name)
{
    // A flush writes the superblock last: an object the file holds but whose address lies past
    // the end of allocation the superblock records does not open, so the whole file is flushed,
    // not the object alone.
    flush();
    if (H5Olink(object, parent, name.c_str(), H5P_DEFAULT, H5P_DEFAULT) < 0)
        throw HalqDiskStreamException(E_HALQDSA_FILE_WRITE, H5ErrorText("H5Olink failed"));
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
    H5::Group group = createGroup(location.getId(), groupName, kChannelGroups);
    auto instrument = std::make_unique<ImpHDFStreamingInstrument>(this, key, std::move(group));
    ImpHDFStreamingInstrument* made = instrument.get();
    instruments.emplace(key, std::move(instrument));
    return made;
}
