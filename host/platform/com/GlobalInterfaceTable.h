#pragma once

// The Global Interface Table: one per process, created through CoCreateInstance with
// CLSID_StdGlobalInterfaceTable. It keeps objects alive under 32-bit cookies so that any thread can
// get them back; nothing is marshalled, a thread gets the object itself.
//
// Register adds one reference and gives a nonzero cookie that is never given again in the process;
// Get asks the object for the interface the caller wants; Revoke drops the reference. The table's
// lock is never held while an object's AddRef, Release or QueryInterface runs.

#include "platform/com/Unknown.h"

struct IGlobalInterfaceTable : IUnknown {
    static constexpr IID kIid = platform::MakeGuid("00000146-0000-0000-C000-000000000046");
    // E_INVALIDARG for a null object or cookie pointer; E_OUTOFMEMORY when the cookies (2^32 - 1)
    // or memory run out.
    virtual HRESULT RegisterInterfaceInGlobal(IUnknown* object, REFIID iid, DWORD* cookie) = 0;
    // E_INVALIDARG for a cookie not (or no longer) in the table.
    virtual HRESULT RevokeInterfaceFromGlobal(DWORD cookie) = 0;
    // E_INVALIDARG for an unknown cookie; otherwise the object's QueryInterface answer.
    virtual HRESULT GetInterfaceFromGlobal(DWORD cookie, REFIID iid, void** out) = 0;

protected:
    ~IGlobalInterfaceTable() = default;
};

inline constexpr IID IID_IGlobalInterfaceTable = IGlobalInterfaceTable::kIid;
inline constexpr CLSID CLSID_StdGlobalInterfaceTable = platform::MakeGuid("00000323-0000-0000-C000-000000000046");

namespace platform::com {

// The class-object getter of CLSID_StdGlobalInterfaceTable in the class table.
HALQ_PLATFORM_API HRESULT GetGlobalInterfaceTableObject(REFIID iid, void** out);

} // namespace platform::com
