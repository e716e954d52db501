#pragma once

#include <hdf5.h>

// The file driver of streaming files. It reads and writes through one POSIX descriptor exactly
// as HDF5's default (sec2) driver does, with the same features, so HDF5 lays out the same file;
// the one difference is that, while gathering, HDF5's raw-data writes of consecutive parts of
// one buffer to consecutive addresses go to the file as one write. HDF5 writes each chunk of a
// table separately, and chunks of 2080-byte records do not end on page boundaries: the kernel then
// builds the page cache of small pieces and handles the pages two chunks share twice, and a batch
// of eight chunks written as eight writes took about 40 % longer than the same bytes written once.
struct GatheringFile;

// The driver's identifier, registered on first use. Negative when HDF5 refused it.
hid_t GatheringFileDriver();

// The driver's state of an open file, nullptr when the file uses another driver.
GatheringFile* GatheringFileOf(hid_t file);
// The descriptor the driver writes through.
int GatheringFileDescriptor(const GatheringFile& file);

// From here on, raw-data writes are held back and joined while each continues the one before
// it, in the file and in memory; any other call of the driver writes them first. The memory must
// stay valid until EndGathering.
void BeginGathering(GatheringFile& file);
// Writes what is held back and stops gathering. False when that write failed (its error is on
// the HDF5 error stack, as a failed write of HDF5's own is).
bool EndGathering(GatheringFile& file);

// Gathers for the life of the object; a span left by an exception still writes what it holds.
class GatheringSpan {
public:
    explicit GatheringSpan(GatheringFile* file) : gathered(file)
    {
        if (gathered != nullptr) BeginGathering(*gathered);
    }
    ~GatheringSpan() { finish(); }
    GatheringSpan(const GatheringSpan&) = delete;
    GatheringSpan& operator=(const GatheringSpan&) = delete;

    // EndGathering's result; true for a span without a file, and on the second call.
    bool finish()
    {
        GatheringFile* file = gathered;
        gathered = nullptr;
        return file == nullptr || EndGathering(*file);
    }

private:
    GatheringFile* gathered;
};
