#pragma once

// COM error information: the description, source, interface and help of the last failure, kept per
// thread. SetErrorInfo replaces the thread's object, GetErrorInfo takes it off the thread (a second
// Get finds none, S_FALSE). The object of a thread is released when the thread ends.
//
// No type library exists on this platform, so IProvideClassInfo and IProvideClassInfo2 are declared
// for the interface maps but their members answer E_NOTIMPL.

#include "platform/com/Unknown.h"

struct ITypeInfo; // never defined: no type information exists here

struct IErrorInfo : IUnknown {
    static constexpr IID kIid = platform::MakeGuid("1CF2B120-547D-101B-8E65-08002B2BD119");
    virtual HRESULT GetGUID(GUID* guid) = 0;
    virtual HRESULT GetSource(BSTR* source) = 0;
    virtual HRESULT GetDescription(BSTR* description) = 0;
    virtual HRESULT GetHelpFile(BSTR* helpFile) = 0;
    virtual HRESULT GetHelpContext(DWORD* helpContext) = 0;

protected:
    ~IErrorInfo() = default;
};

struct ICreateErrorInfo : IUnknown {
    static constexpr IID kIid = platform::MakeGuid("22F03340-547D-101B-8E65-08002B2BD119");
    virtual HRESULT SetGUID(REFGUID guid) = 0;
    virtual HRESULT SetSource(LPOLESTR source) = 0;
    virtual HRESULT SetDescription(LPOLESTR description) = 0;
    virtual HRESULT SetHelpFile(LPOLESTR helpFile) = 0;
    virtual HRESULT SetHelpContext(DWORD helpContext) = 0;

protected:
    ~ICreateErrorInfo() = default;
};

struct ISupportErrorInfo : IUnknown {
    static constexpr IID kIid = platform::MakeGuid("DF0B3D60-548F-101B-8E65-08002B2BD119");
    // S_OK when the interface sets error information, else S_FALSE.
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID iid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};

struct IProvideClassInfo : IUnknown {
    static constexpr IID kIid = platform::MakeGuid("B196B283-BAB4-101A-B69C-00AA00341D07");
    virtual HRESULT GetClassInfo(ITypeInfo** typeInfo) = 0;

protected:
    ~IProvideClassInfo() = default;
};

struct IProvideClassInfo2 : IProvideClassInfo {
    static constexpr IID kIid = platform::MakeGuid("A6BC3AC0-DBAA-11CE-9DE3-00AA004BB851");
    virtual HRESULT GetGUID(DWORD guidKind, GUID* guid) = 0;

protected:
    ~IProvideClassInfo2() = default;
};

inline constexpr IID IID_IErrorInfo = IErrorInfo::kIid;
inline constexpr IID IID_ICreateErrorInfo = ICreateErrorInfo::kIid;
inline constexpr IID IID_ISupportErrorInfo = ISupportErrorInfo::kIid;
inline constexpr IID IID_IProvideClassInfo = IProvideClassInfo::kIid;
inline constexpr IID IID_IProvideClassInfo2 = IProvideClassInfo2::kIid;

// A new, empty error object (also answering IErrorInfo) with one reference for the caller.
HALQ_PLATFORM_API HRESULT CreateErrorInfo(ICreateErrorInfo** out);
// reserved must be 0. A null object clears the thread's error information.
HALQ_PLATFORM_API HRESULT SetErrorInfo(DWORD reserved, IErrorInfo* errorInfo);
// S_OK with the thread's object (the thread keeps none), S_FALSE with null when there is none.
HALQ_PLATFORM_API HRESULT GetErrorInfo(DWORD reserved, IErrorInfo** errorInfo);

namespace platform::com {

// IProvideClassInfo2 of a class without type information.
template <class Base = IProvideClassInfo2>
class NoClassInfo : public Base {
public:
    HRESULT GetClassInfo(ITypeInfo** typeInfo) override
    {
        if (typeInfo != nullptr)
            *typeInfo = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetGUID(DWORD, GUID* guid) override
    {
        if (guid != nullptr)
            *guid = GUID_NULL;
        return E_NOTIMPL;
    }

protected:
    ~NoClassInfo() = default;
};

} // namespace platform::com
