#pragma once

// The statuses of the C interface: the HRESULT-to-status table, the status-to-text table, and the
// recording of a text in an IVI session. Both tables are constant arrays sorted for binary search,
// so there is nothing to build on first use and nothing two first callers could race on.

#include <span>
#include <string>
#include <string_view>

#include "platform/OleAuto.h"
#include "platform/ivi/ViTypes.h"

namespace halq::ivic {

inline constexpr ViStatus kStatusFailure = static_cast<ViStatus>(0xBFFA0000U);
inline constexpr ViStatus kStatusInvalidValue = static_cast<ViStatus>(0xBFFA0010U);
inline constexpr ViStatus kStatusOutOfMemory = static_cast<ViStatus>(0xBFFA0056U);
inline constexpr ViStatus kStatusNullPointer = static_cast<ViStatus>(0xBFFA0058U);
inline constexpr ViStatus kStatusBadLevels = static_cast<ViStatus>(0xBFFA0063U);
inline constexpr ViStatus kStatusBadRange = static_cast<ViStatus>(0xBFFA0064U);
inline constexpr ViStatus kStatusBadSelector = static_cast<ViStatus>(0xBFFA0066U);
// A caller's array too small for the record a read delivers (the driver's 0x80044006).
inline constexpr ViStatus kStatusMaxSizeExceeded = static_cast<ViStatus>(0xBFFA51A5U);
// A COM code outside the table, a failed array copy, a COM call that yielded no object.
inline constexpr ViStatus kStatusUnmapped = static_cast<ViStatus>(0x80000000U);

struct StatusMapping {
    HRESULT hresult;
    ViStatus status;
};

struct StatusText {
    ViStatus status;
    std::string_view text;
};

// Sorted by HRESULT (signed) and by status (signed) ascending.
std::span<const StatusMapping> HResultStatuses();
std::span<const StatusText> StatusTexts();

// 0 stays 0 and touches nothing; any other HRESULT becomes the table's status (0x80000000 when the
// table does not hold it, S_FALSE included), and the thread's COM error description is recorded
// under it in the session. A failure without a description records FailureText.
ViStatus MapHResultToStatus(ViSession session, HRESULT result);
// The text of a failure that brought no description, with the driver's prefix: the system's text
// of the HRESULT (E_NOTIMPL, E_POINTER ...), else the driver's own message of it when that needs no
// insert, else its status's text as the table gives it.
std::string FailureText(HRESULT result, ViStatus status);
// Takes the calling thread's COM error information and records its description (empty when it
// cannot be read) under the status; without error information nothing is recorded.
ViStatus ReportComError(ViSession session, ViStatus status);
// Records the text under the status in the session (session 0: the calling thread's record) and
// returns the status; a session that is not open records nothing and gives kIviSessionInvalidHandle.
// The thread keeps the last error it recorded in an open session: should the session close before
// that error is read, GetRecordedError and ClearRecordedError for session 0, or for any session
// not open, take it over into the thread's record first.
ViStatus RecordError(ViSession session, ViStatus status, std::string_view text);
// RecordError, in the calling thread's record when the session is not open (never issued or
// closed); returns the status.
ViStatus SetSessionError(ViSession session, ViStatus status, std::string_view text);
// The IVI-C error readers: IviSession_GetError and IviSession_ClearError on an open session, else
// on the calling thread's record (GetRecordedError of a session not open reads the thread's too;
// ClearRecordedError of one fails with kIviSessionInvalidHandle and clears nothing).
ViStatus GetRecordedError(ViSession session, ViInt32 bufferSize, ViStatus* code, ViChar description[]);
ViStatus ClearRecordedError(ViSession session);
// Drops what the calling thread kept of the session's error: a session this thread closes takes its
// earlier errors with it, as a session's record does.
void ForgetSessionError(ViSession session);
// The table's text, or the empty text for a status the table does not hold; 0x80000000 and the
// session library's 0xBFFF009C, which have no row, have a text too.
std::string_view LookupStatusMessage(ViStatus status);
// Records the table's text under the status with the driver's prefix, as the COM driver reports
// its own codes; a status the table has no text for records nothing. Returns the status.
ViStatus SetDriverError(ViSession session, ViStatus status);
// A failure status whose call left no text of its own under it (nothing recorded, another code, or
// an empty text) gets its status's text as SetDriverError records it, so that no failure reaches a
// C caller without a description; for a session that is not open (never issued, or closed before
// or during the call) the text is the thread's. Returns the status.
ViStatus EnsureFailureText(ViSession session, ViStatus status);

} // namespace halq::ivic
