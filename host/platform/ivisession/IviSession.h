#pragma once

// The IVI session table of the IVI-C library: handles, a data pointer, a re-entrant lock and a
// recorded error per session. The library is static and its names stay hidden inside the driver
// library that links it, so each driver keeps one table per process.
//
// Handles are nonzero, increase and are never reused, so a stale handle can never reach a newer
// session: a handle that is no live session gives kIviSessionInvalidHandle from every call.
// Session 0 has a recorded error of its own per thread (for failures before a session exists);
// it has no lock and no data pointer.
//
// The lock is re-entrant for the thread that holds it. With a caller-has-lock flag, Lock acts only
// when the flag is VI_FALSE and then sets it, Unlock only when it is VI_TRUE and then clears it, so
// a caller's balanced flag never takes or gives back more than one level. Dispose wakes the
// threads waiting for the lock (they fail with kIviSessionInvalidHandle); a session's storage lives
// until its last caller has left.
//
// Every function catches everything: no C++ exception reaches a C caller.

#include "platform/ivi/ViTypes.h"

inline constexpr ViStatus kIviSessionInvalidHandle = static_cast<ViStatus>(0xBFFA1190U);
inline constexpr ViStatus kIviSessionNullPointer = static_cast<ViStatus>(0xBFFA0058U);
inline constexpr ViStatus kIviSessionOutOfMemory = static_cast<ViStatus>(0xBFFA0056U);
inline constexpr ViStatus kIviSessionFailure = static_cast<ViStatus>(0xBFFA0000U);
// Unlock by a thread that does not hold the lock.
inline constexpr ViStatus kIviSessionNotLocked = static_cast<ViStatus>(0xBFFF009CU);

extern "C" {

ViStatus IviSession_New(ViSession* session);
ViStatus IviSession_Dispose(ViSession session);
ViStatus IviSession_SetDataPtr(ViSession session, ViAddr dataPtr);
ViStatus IviSession_GetDataPtr(ViSession session, ViAddr* dataPtr);
ViStatus IviSession_Lock(ViSession session, ViBoolean* callerHasLock);
ViStatus IviSession_Unlock(ViSession session, ViBoolean* callerHasLock);

// Replaces the recorded code and text (a null text records the empty text).
ViStatus IviSession_SetError(ViSession session, ViStatus code, ViConstString description);
// Copies the recorded text by the IVI string-buffer rule: the size counts the NUL; a text that does
// not fit is cut and terminated and the result is the size it needs; a negative size copies it
// whole. The code goes to *code when the pointer is not null. The record is cleared only by a call
// that copies the whole text: size 0, a null buffer or a buffer too small return the size needed
// and keep it, so that the text is not lost unread.
ViStatus IviSession_GetError(ViSession session, ViInt32 bufferSize, ViStatus* code, ViChar description[]);
ViStatus IviSession_ClearError(ViSession session);

} // extern "C"
