/*
 * Lists the storage device object's interfaces and holds its four custom-attribute methods, which
 * have bodies here because they convert text between BSTR and std::string. Each hands CallModel a
 * lambda, which gets the device that DeviceItem found by the object's name.
 */
#include "COM/repcap/HalqDsaDevice.h"

#include "COM/framework/CallerOutputs.h"

using repcap::CallModel;
using repcap::DeviceItem;

std::span<const platform::com::ComInterfaceEntry> HalqDsaDevice::InterfaceMap()
{
    using platform::com::ComEntry;
    static const platform::com::ComInterfaceEntry map[] = {
        ComEntry<HalqDsaDevice, ISupportErrorInfo>(),
        ComEntry<HalqDsaDevice, IHalqDsaDevice>(),
    };
    return map;
}

HRESULT HalqDsaDevice::IHalqDsaDevice_SetCustomAttribute(BSTR Name, BSTR Value)
{
    // Both conversions sit inside the lambda, so an unknown device is refused before either text
    // is read.
    return CallModel<DeviceItem>(*this, [&](LibDsaStorageDevice& device) {
        std::string value = comconv::TextIn(Value);
        std::string name = comconv::TextIn(Name);
        device.SetCustomAttribute(std::move(name), std::move(value));
    });
}

HRESULT HalqDsaDevice::IHalqDsaDevice_RemoveCustomAttribute(BSTR Name)
{
    return CallModel<DeviceItem>(*this,
                                 [&](LibDsaStorageDevice& device) { device.RemoveCustomAttribute(comconv::TextIn(Name)); });
}

HRESULT HalqDsaDevice::IHalqDsaDevice_RemoveAllCustomAttributes()
{
    return CallModel<DeviceItem>(*this, [](LibDsaStorageDevice& device) { device.RemoveAllCustomAttributes(); });
}

HRESULT HalqDsaDevice::IHalqDsaDevice_GetCustomAttributes(BSTR* Attributes)
{
    return CallModel<DeviceItem>(*this, [&](LibDsaStorageDevice& device) {
        // The model fills a local string first; if it throws, StoreTextOutput is not reached and
        // the caller's text stays as it was.
        std::string attributes;
        device.GetCustomAttributes(attributes);
        StoreTextOutput(Attributes, attributes);
    });
}

// The wrappers of the class' interfaces, compiled here once.
HALQ_INSTANTIATE_WRAPPERS(HalqDsaDevice, IHalqDsaDevice)
