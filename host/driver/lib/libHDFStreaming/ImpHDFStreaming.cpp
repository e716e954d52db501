#include "libHDFStreaming/ImpHDFStreaming.h"

#include <cassert>

#include "libvrt/StreamId.h"
#include "transport/ErrorStore.h"
#include "transport/HalqDiskStreamException.h"

std::mutex& Hdf5Mutex()
{
    static std::mutex lock;
    return lock;
}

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
        location = H5::H5File(path, H5F_ACC_TRUNC, H5::FileCreatPropList::DEFAULT, access);
    } catch (const H5::Exception& error) {
        throw HalqDiskStreamException(E_HALQDSA_FILE_WRITE, H5ErrorText(error));
    }
}

ImpHDFStreaming::~ImpHDFStreaming()
{
    try {
        instruments.clear();
        location.close();
    } catch (...) {
    }
}

void ImpHDFStreaming::flush()
{
    try {
        location.flush(H5F_SCOPE_LOCAL);
    } catch (const H5::Exception& error) {
        throw HalqDiskStreamException(E_HALQDSA_FILE_WRITE, H5ErrorText(error));
    }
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
