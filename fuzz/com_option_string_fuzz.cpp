// The driver's option-string processing on arbitrary text: the scanner, the DriverSetup split and
// every option and DriverSetup key's handling, reported through the error reporter.

#include <cstddef>
#include <cstdint>
#include <string>

#include "COM/framework/Driver.h"
#include "platform/com/ErrorInfo.h"

namespace {

class FuzzDriver final : public CDriver {
public:
    HRESULT QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT CreateImplementation() override { return S_OK; }
    void DestroyImplementation() override {}
    HRESULT OnInitialize() override { return S_OK; }
    HRESULT OnClose() override { return S_OK; }
    IIoSession* GetIo() override { return nullptr; }
    const std::string& GetClassName() const override
    {
        static const std::string name = "HalqDsa";
        return name;
    }
    const RepCapClassEntry* GetRepCapClasses() override { return nullptr; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzDriver driver;
    driver.ProcessOptionString(std::string(reinterpret_cast<const char*>(data), size));
    SetErrorInfo(0, nullptr);
    return 0;
}
