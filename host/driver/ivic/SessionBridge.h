#pragma once

// The bridge between an IVI session and its COM driver object. The session's data pointer holds the
// object's cookie in the process's Global Interface Table, whose registration is the only lasting
// reference to the object; every call fetches the object anew through the session.

#include "platform/OleAuto.h"
#include "platform/com/Unknown.h"
#include "platform/ivi/ViTypes.h"

struct IIviDriver;

namespace halq::ivic {

// Once per thread: joins the multithreaded apartment, or leaves a thread that is already in a
// single-threaded apartment (or that a client initialized itself) as it was, counts included.
HRESULT InitializeComForThread();
// A new, uninitialized driver object on this thread.
HRESULT CreateDriverInstance(IUnknown** out);

ViStatus InitSession(ViConstString resourceName, ViBoolean idQuery, ViBoolean reset, ViConstString optionString,
                     ViSession* session);
ViStatus CloseSession(ViSession session);
// The driver object with one reference for the caller. The session lock is held only while the
// object is fetched; a session of 0 takes no lock.
ViStatus GetDriverUnknown(ViSession session, IUnknown** out);
// The object's interface `iid` in the same one fetch, with one reference for the caller; false,
// with *out null and nothing recorded, for any failure (the object's or the interface's), which a
// caller then meets again through GetDriverUnknown and QueryInterface to report it.
bool TryGetDriverInterface(ViSession session, REFIID iid, void** out);

} // namespace halq::ivic
