#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <H5Cpp.h>

#include "libHDFStreaming/GatheringFileDriver.h"
#include "libHDFStreaming/ImpHDFStreamingAttribute.h"
#include "libHDFStreaming/ImpHDFStreamingChannel.h"
#include "libHDFStreaming/ImpHDFStreamingInstrument.h"

// One open streaming file: slot groups per card under the root, channel groups per stream under
// them, one packet table per packet class in each channel group. Records are the packets' bytes
// as they arrived: the record types are compounds of big-endian members laid over the words.
//
// No lock of its own: every caller holds Hdf5Mutex() around each use (see HDFDiskManager).
class ImpHDFStreaming : public ImpHDFStreamingAttribute<H5::H5File> {
public:
    // Creates the file, truncating an existing one of that name. The path must not be empty.
    // HDF5 failures are thrown as HalqDiskStreamException 0x8004401a: "Unable to open file <path>:
    // <the system's reason>" when the system refused the file, else the HDF5 error text.
    explicit ImpHDFStreaming(const std::string& path);
    // Deletes the slot objects (closing every table and group), then closes the file once, whether
    // or not HDF5 can write what it still holds; failures while tearing down are swallowed.
    ~ImpHDFStreaming() override;

    // The slot object of the stream's card (card key chassis x 100 + slot, not 0), made with the
    // group "Slot <key>" on first use.
    ImpHDFStreamingInstrument* getInstrument(uint32_t streamId);
    // The same with the group name given by the caller.
    ImpHDFStreamingInstrument* getInstrument(uint32_t streamId, const std::string& groupName);

    // Writes everything HDF5 holds of the file (metadata and any cached raw data) into it, so
    // that the file as it is on disk opens and holds every record appended so far. Failures are
    // thrown as HalqDiskStreamException 0x8004401a with the HDF5 error text.
    void flush();
    // Makes sure the disk holds room for `bytes` more beyond what HDF5 has allocated in the file,
    // and for the metadata a flush or the close still writes there (the room is allocated past the
    // file's end, which stays where HDF5's writes put it). HDF5 cannot undo a write the disk
    // refused halfway (a flush on a full disk leaves metadata that points past the end of the
    // file, which then does not open), so a batch goes to HDF5 only once its room is reserved.
    // Room past the process's file-size limit counts as refused, as the writes there would be.
    // A refusal is thrown as HalqDiskStreamException 0x8004401a "Failed to append data - <the
    // system's reason>." with nothing written. Does nothing on a file system that reserves no room.
    void reserve(uint64_t bytes);

    // Links a group is made with room for, besides its attributes: slot groups in the file, channel
    // groups in a slot group, tables in a channel group. More still go in, their header then grows
    // by a block.
    static constexpr unsigned kSlotGroups = 64;
    static constexpr unsigned kChannelGroups = 32;
    static constexpr unsigned kTables = 8;
    // A new group under `parent`, called `name`, with room for `expectedLinks`. It is made unnamed and reaches the file, with
    // the file's end of allocation, before the link that names it: the link is the only change
    // the parent sees, so a process killed at any point leaves either no group or a whole one.
    // Failures are thrown as HalqDiskStreamException 0x8004401a with the HDF5 error text.
    H5::Group createGroup(hid_t parent, const std::string& name, unsigned expectedLinks);
    // Links the unnamed object `object` under `parent` as `name` in the same way: flushes the
    // file first, so that the object is in the file before anything names it.
    void linkWritten(hid_t object, hid_t parent, const std::string& name);
    H5::H5File& file() { return location; }
    // The file driver's state, for spans in which a batch's chunks go to the file as one write.
    GatheringFile* gatheringFile() const { return gathering; }
    const std::string& path() const { return filePath; }

private:
    // Flushes and gives back the room reserved past HDF5's allocations (before the close).
    void cutReservation();

    std::string filePath;
    // The file's descriptor for reservations (-1: none are made), how far the room is reserved,
    // and how far the disk holds blocks allocated for it (the close gives back those past HDF5's
    // allocations).
    int descriptor = -1;
    uint64_t reservedTo = 0;
    uint64_t preallocatedTo = 0;
    GatheringFile* gathering = nullptr;
    std::map<int, std::unique_ptr<ImpHDFStreamingInstrument>> instruments;
};

// Switches off HDF5's printing of its error stack to stderr for the calling thread (and, in a
// library built without thread safety, for all threads): the driver reports failures itself.
void DisableHdf5ErrorPrinting();

// The one lock of every HDF5 use in the process. The C library is built thread-safe, but its C++
// and high-level packet-table layers keep unguarded state (reference counts of shared handles,
// the packet tables' counters), so sessions and threads serialise all HDF5 calls here: creating,
// writing and closing files, groups, tables and attributes, and reading the error stack.
std::mutex& Hdf5Mutex();
