// Root, configuration and self-test members with logic of their own.

#include "COM/HalqDsa/HalqDsa.h"
#include "COM/HalqDsa/ModelParts.h"
#include "COM/framework/CallerOutputs.h"

HRESULT HalqDsa::IHalqDsa_GetLib(LONGLONG* val)
{
    // In-process clients use the model directly; the address holds until the final release.
    *val = static_cast<LONGLONG>(reinterpret_cast<intptr_t>(static_cast<LibDsa*>(root_.get())));
    return S_OK;
}

HRESULT HalqDsa::IHalqDsaConfiguration_GetConfigurationDigestFromStorageDevice(BSTR Device, BSTR* Digest)
{
    return Body([&] {
        std::string digest;
        Configuration(Model()).GetConfigurationDigestFromStorageDevice(comconv::TextIn(Device), digest);
        StoreTextOutput(Digest, digest);
        return S_OK;
    });
}

HRESULT HalqDsa::IHalqDsaSelfTest_GetStatus(LONG* Status, BSTR* Message)
{
    return Body([&] {
        int32_t status = 0;
        std::string message;
        SelfTestPart(Model()).GetStatus(status, message);
        StoreTextOutput(Message, message);
        *Status = status;
        return S_OK;
    });
}

// The wrappers of the platform, temperature, self-test, configuration and storage interfaces, compiled here once for the whole driver object.
HALQDSA_INSTANTIATE_WRAPPERS_OF(System)
