#pragma once

// Per-thread COM initialization, the process's class table and object creation.
//
// Nothing is marshalled on this platform: every object is called directly from any thread, and
// the apartment mode of a thread only decides which CoInitializeEx calls it accepts.
//
// The class table holds only classes linked into the process: a library registers its creatable
// classes (class id, ProgID, class-object getter) from a load-time constructor and removes them
// when it unloads. No code is ever loaded from a path found in a file or a registry.

#include <cstddef>

#include "platform/com/ClassFactory.h"

enum COINIT : DWORD {
    COINIT_MULTITHREADED = 0x0,
    COINIT_APARTMENTTHREADED = 0x2,
    COINIT_DISABLE_OLE1DDE = 0x4,
    COINIT_SPEED_OVER_MEMORY = 0x8,
};

enum CLSCTX : DWORD {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_REMOTE_SERVER = 0x10,
    CLSCTX_ALL = 0x17,
};

// The first call on a thread S_OK; a further call in the same mode S_FALSE (counted: each needs its
// CoUninitialize); a call in the other mode RPC_E_CHANGED_MODE (not counted). A non-null reserved
// pointer is E_INVALIDARG.
HALQ_PLATFORM_API HRESULT CoInitializeEx(void* reserved, DWORD coInit);
HALQ_PLATFORM_API HRESULT CoInitialize(void* reserved); // apartment-threaded
// Undoes one successful CoInitializeEx; does nothing on a thread that is not initialized.
HALQ_PLATFORM_API void CoUninitialize();

// CO_E_NOTINITIALIZED on a thread without CoInitializeEx; REGDB_E_CLASSNOTREG for a class not in
// the table or a context without an in-process server; otherwise the class factory's answer.
HALQ_PLATFORM_API HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* serverInfo, REFIID iid, void** out);
HALQ_PLATFORM_API HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out);

// The class's ProgID from the class table, as a new CoTaskMem text; REGDB_E_CLASSNOTREG when the
// class is not registered.
HALQ_PLATFORM_API HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId);

HALQ_PLATFORM_API void* CoTaskMemAlloc(size_t bytes);
HALQ_PLATFORM_API void CoTaskMemFree(void* memory);

namespace platform::com {

// Adds a class to the table (E_INVALIDARG for a null getter, E_FAIL when the class id is already
// registered) and removes it again. The table copies the entry but not the ProgID text, which must
// outlive the registration (a string literal).
HALQ_PLATFORM_API HRESULT RegisterComClass(const ComClassEntry& entry);
HALQ_PLATFORM_API void UnregisterComClass(REFCLSID clsid);

// Registers one class for as long as it exists: a library holds one per creatable class as a
// static object, so loading registers and unloading removes.
class ClassRegistration {
public:
    explicit ClassRegistration(const ComClassEntry& entry) : clsid_(entry.clsid), registered_(SUCCEEDED(RegisterComClass(entry))) {}
    ~ClassRegistration()
    {
        if (registered_)
            UnregisterComClass(clsid_);
    }
    ClassRegistration(const ClassRegistration&) = delete;
    ClassRegistration& operator=(const ClassRegistration&) = delete;
    bool registered() const { return registered_; }

private:
    CLSID clsid_;
    bool registered_;
};

} // namespace platform::com
