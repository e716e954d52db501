#pragma once

// IClassFactory and the standard factory of a creatable class, the helpers behind a library's
// DllCanUnloadNow and DllGetClassObject, and the library's own path (the registrar's "%MODULE%").

#include <span>
#include <string>

#include "platform/com/ComObject.h"

struct IClassFactory : IUnknown {
    static constexpr IID kIid = platform::MakeGuid("00000001-0000-0000-C000-000000000046");
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

inline constexpr IID IID_IClassFactory = IClassFactory::kIid;

namespace platform::com {

// The factory of class T, one per process for as long as the library stays loaded. Its own
// references are not counted (the factory is cached, not created per request); LockServer locks the
// module T's objects count in.
template <class T>
class ClassFactory final : public StaticInterface<IClassFactory> {
public:
    static ClassFactory& Instance()
    {
        static ClassFactory factory;
        return factory;
    }

    // The signature of a class-table getter.
    static HRESULT GetClassObject(REFIID iid, void** out) { return Instance().QueryInterface(iid, out); }

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        return ComObject<T>::CreateInstance(outer, iid, out);
    }
    HRESULT LockServer(BOOL lock) override
    {
        if (lock)
            ModuleOf<T>().Lock();
        else
            ModuleOf<T>().Unlock();
        return S_OK;
    }

private:
    ClassFactory() = default;
    ~ClassFactory() = default;
};

// One creatable class of a library: its identity and its class-object getter.
struct ComClassEntry {
    CLSID clsid;
    const char* progId; // versioned ProgID, e.g. "HalqDsa.HalqDsa.1"
    HRESULT (*getClassObject)(REFIID iid, void** out);
};

// DllCanUnloadNow over the process's module (ComModule::CanUnloadNow for a library's own).
HALQ_PLATFORM_API HRESULT ModuleCanUnloadNow();

// DllGetClassObject over a library's creatable classes: E_POINTER for a null out; otherwise *out is
// cleared, and a class of `classes` answers through its getter (whose HRESULT is returned); every
// other class id is CLASS_E_CLASSNOTAVAILABLE. Exceptions end as E_OUTOFMEMORY or E_UNEXPECTED.
HALQ_PLATFORM_API HRESULT ModuleGetClassObject(std::span<const ComClassEntry> classes, REFCLSID clsid, REFIID iid,
                                               void** out);

// The full path of the loaded file (library or program) that holds `address`, resolved through
// dladdr; empty when it cannot be found.
HALQ_PLATFORM_API std::string ModulePath(const void* address);

} // namespace platform::com
