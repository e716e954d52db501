#pragma once

// The storage device object: one per storage device the model's storage lists. Each member makes
// one model call on the device the object's name finds (looked up again on every call). While
// simulating, the wrappers answer the six settings from the object's own store and Info and
// NumSavedRecords with fixed values; the four custom-attribute methods always reach the model.

#include <string>

#include "COM/iface/Storage.h"
#include "COM/repcap/RepCapBody.h"
#include "COM/repcap/RepCapTraits.h"
#include "dsa/storage/ImpDsaStorage.h"

HALQ_WRAPPERS(IHalqDsaDevice)

namespace repcap {

// The model refuses an unknown name itself (0x80047067); a null entry is refused the same way.
inline LibDsaStorageDevice& DeviceItem(LibDsa& m, const std::string& name)
{
    LibDsaStorageDevices& devices = *m.storage->Devices;
    LibDsaStorageDevice* device = devices.Item.get(name);
    if (device == nullptr)
        throw Corvane::HalqException(static_cast<int32_t>(0x80047067U),
                                     "Unknown physical repeated capability selector.");
    return *device;
}

} // namespace repcap

#define HALQ_DEVICE_GET(P, Com) \
    HALQ_REPCAP_GET(IHalqDsaDevice, P, Com, repcap::DeviceItem, repcap::Whole<LibDsaStorageDevice>, &LibDsaStorageDevice::P)
#define HALQ_DEVICE_PROPERTY(P, Com)                                                                  \
    HALQ_REPCAP_PROPERTY(IHalqDsaDevice, P, Com, repcap::DeviceItem, repcap::Whole<LibDsaStorageDevice>, \
                         &LibDsaStorageDevice::P)

class HalqDsaDevice : public _RepCap<HalqDsaDevice>, public Wrappers_IHalqDsaDevice<HalqDsaDevice> {
public:
    HALQDSA_REPCAP_TRAITS(Device)
    static std::span<const platform::com::ComInterfaceEntry> InterfaceMap();

    // The device is looked up first, then Value and Name are converted; a null text is empty.
    HRESULT IHalqDsaDevice_SetCustomAttribute(BSTR Name, BSTR Value);
    HRESULT IHalqDsaDevice_RemoveCustomAttribute(BSTR Name);
    HRESULT IHalqDsaDevice_RemoveAllCustomAttributes();
    // The attributes as one JSON object text, in place of the caller's text on success only.
    HRESULT IHalqDsaDevice_GetCustomAttributes(BSTR* Attributes);
    HALQ_DEVICE_PROPERTY(Enabled, VARIANT_BOOL)
    HALQ_DEVICE_GET(Info, BSTR)
    HALQ_DEVICE_GET(NumSavedRecords, LONGLONG)
    HALQ_DEVICE_PROPERTY(Filename, BSTR)
    HALQ_DEVICE_PROPERTY(FileCount, LONG)
    HALQ_DEVICE_PROPERTY(FileMaxRecords, LONG)
    HALQ_DEVICE_PROPERTY(FileRotate, VARIANT_BOOL)
    // Passed on unchanged: the driver changes no letter case.
    HALQ_DEVICE_PROPERTY(FileFormat, BSTR)
};

#undef HALQ_DEVICE_GET
#undef HALQ_DEVICE_PROPERTY
