#include "libHDFStreaming/ImpHDFStreaming.h"

#include <cassert>

#include "common/HalqDiskStreamException.h"
#include "libvrt/StreamId.h"
#include "transport/ErrorStore.h"

void DisableHdf5ErrorPrinting()
{
    H5::Exception::dontPrint();
}

ImpHDFStreaming::ImpHDFStreaming(const std::string& path) : filePath(path)
{
    assert(!path.empty());
    DisableHdf5ErrorPrinting();
    try {
        location = H5::H5File(path, H5F_ACC_TRUNC);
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
