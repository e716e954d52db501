#include "platform/com/ComObject.h"

namespace platform::com {

ComModule& ComModule::Instance()
{
    static ComModule module;
    return module;
}

LONG ComModule::Lock()
{
    return ++locks_;
}

LONG ComModule::Unlock()
{
    return --locks_;
}

LONG ComModule::LockCount() const
{
    return locks_.load();
}

HRESULT QueryInterfaceFromMap(void* object, std::span<const ComInterfaceEntry> map, REFIID iid, void** out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    if (map.empty())
        return E_NOINTERFACE;
    IUnknown* found = nullptr;
    if (iid == IID_IUnknown) {
        found = map.front().get(object);
    } else {
        for (const ComInterfaceEntry& entry : map) {
            if (*entry.iid == iid) {
                found = entry.get(object);
                break;
            }
        }
    }
    if (found == nullptr)
        return E_NOINTERFACE;
    found->AddRef();
    *out = found;
    return S_OK;
}

} // namespace platform::com
