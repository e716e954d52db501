/*
 * Keeps the details of a failure in one reference-counted object and passes it along through a
 * slot that belongs to the thread. A caller creates the object, fills it through ICreateErrorInfo
 * and gives its IErrorInfo side to SetErrorInfo; GetErrorInfo later moves it out of the slot on
 * the same thread. The setters and getters work under the object's own lock, and texts are copied
 * on the way in and on the way out, so no caller shares a string with the object.
 */
#include "platform/com/ErrorInfo.h"

#include <array>

#include "platform/com/ComObject.h"

namespace {

using platform::com::ComEntry;
using platform::com::ComInterfaceEntry;
using platform::com::ComObject;
using platform::com::ComObjectRoot;
using platform::com::ComPtr;
using platform::com::ObjectLock;

// A copy of a caller's text; a null text stays null.
HRESULT copyInto(BSTR& field, const OLECHAR* text)
{
    BSTR copy = nullptr;
    if (text != nullptr) {
        copy = SysAllocString(text);
        if (copy == nullptr)
            return E_OUTOFMEMORY;
    }
    // The old text goes only after the copy succeeded, so running out of memory leaves the field
    // as it was. SysFreeString accepts null, which covers the first set.
    SysFreeString(field);
    field = copy;
    return S_OK;
}

// The caller owns the returned BSTR and frees it. A text that was never set gives S_OK with null,
// so a null result alone is no failure.
HRESULT copyOut(BSTR field, BSTR* out)
{
    if (out == nullptr)
        return E_INVALIDARG;
    *out = nullptr;
    if (field == nullptr)
        return S_OK;
    *out = SysAllocStringLen(field, SysStringLen(field));
    return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

class ErrorObject : public ComObjectRoot, public ICreateErrorInfo, public IErrorInfo {
public:
    static std::span<const ComInterfaceEntry> InterfaceMap()
    {
        static constexpr std::array map{ComEntry<ErrorObject, IErrorInfo>(), ComEntry<ErrorObject, ICreateErrorInfo>()};
        return map;
    }

    // A BSTR is a bare pointer and the destructor is defaulted, so the texts are freed here. A new
    // text field needs its own line.
    void FinalRelease()
    {
        SysFreeString(source_);
        SysFreeString(description_);
        SysFreeString(helpFile_);
    }

    HRESULT SetGUID(REFGUID guid) override
    {
        ObjectLock hold(*this);
        guid_ = guid;
        return S_OK;
    }
    HRESULT SetSource(LPOLESTR source) override
    {
        ObjectLock hold(*this);
        return copyInto(source_, source);
    }
    HRESULT SetDescription(LPOLESTR description) override
    {
        ObjectLock hold(*this);
        return copyInto(description_, description);
    }
    HRESULT SetHelpFile(LPOLESTR helpFile) override
    {
        ObjectLock hold(*this);
        return copyInto(helpFile_, helpFile);
    }
    HRESULT SetHelpContext(DWORD helpContext) override
    {
        ObjectLock hold(*this);
        helpContext_ = helpContext;
        return S_OK;
    }

    HRESULT GetGUID(GUID* guid) override
    {
        if (guid == nullptr)
            return E_INVALIDARG;
        ObjectLock hold(*this);
        *guid = guid_;
        return S_OK;
    }
    HRESULT GetSource(BSTR* source) override
    {
        ObjectLock hold(*this);
        return copyOut(source_, source);
    }
    HRESULT GetDescription(BSTR* description) override
    {
        ObjectLock hold(*this);
        return copyOut(description_, description);
    }
    HRESULT GetHelpFile(BSTR* helpFile) override
    {
        ObjectLock hold(*this);
        return copyOut(helpFile_, helpFile);
    }
    HRESULT GetHelpContext(DWORD* helpContext) override
    {
        if (helpContext == nullptr)
            return E_INVALIDARG;
        ObjectLock hold(*this);
        *helpContext = helpContext_;
        return S_OK;
    }

protected:
    ~ErrorObject() = default;

private:
    GUID guid_{};
    BSTR source_ = nullptr;
    BSTR description_ = nullptr;
    BSTR helpFile_ = nullptr;
    DWORD helpContext_ = 0;
};

// The thread's error object; its destructor releases it when the thread ends.
thread_local ComPtr<IErrorInfo> threadErrorInfo;

} // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** out)
{
    return ComObject<ErrorObject>::CreateInstance(nullptr, IID_ICreateErrorInfo, reinterpret_cast<void**>(out));
}

HRESULT SetErrorInfo(DWORD reserved, IErrorInfo* errorInfo)
{
    if (reserved != 0)
        return E_INVALIDARG;
    // The old object is released after the slot holds the new one: its Release may set error
    // information again.
    ComPtr<IErrorInfo> old = std::move(threadErrorInfo);
    // The constructor adds the slot's own reference and the caller keeps its own. The move above
    // left the slot null, so this assignment releases nothing.
    threadErrorInfo = ComPtr<IErrorInfo>(errorInfo);
    old.reset();
    return S_OK;
}

HRESULT GetErrorInfo(DWORD reserved, IErrorInfo** errorInfo)
{
    if (errorInfo == nullptr)
        return E_POINTER;
    *errorInfo = nullptr;
    // A nonzero reserved clears the output but leaves the object in the slot.
    if (reserved != 0)
        return E_INVALIDARG;
    *errorInfo = threadErrorInfo.Detach();
    // Detach hands over the slot's reference without an AddRef, so the caller must Release it.
    // S_FALSE also passes SUCCEEDED; test the pointer or compare with S_OK.
    return *errorInfo == nullptr ? S_FALSE : S_OK;
}
