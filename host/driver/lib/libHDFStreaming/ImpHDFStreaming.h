#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <H5Cpp.h>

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
    // HDF5 failures are thrown as HalqDiskStreamException 0x8004401a with the HDF5 error text.
    explicit ImpHDFStreaming(const std::string& path);
    // Deletes the slot objects (closing every table and group), then closes the file; failures
    // while tearing down are swallowed.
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

    H5::H5File& file() { return location; }
    const std::string& path() const { return filePath; }

private:
    std::string filePath;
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
