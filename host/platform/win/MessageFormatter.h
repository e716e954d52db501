#pragma once

// The message formatter over a compiled-in message table: the module hands in its own table of
// UTF-16 texts and gets the narrow (UTF-8) text of one message with its inserts in place.
//
// Escapes in a text: %1 to %99 put the narrow insert of that number (at most two digits, so
// "%100" is insert 10 and a "0"); %% gives %, %n CR LF, %r CR, %t a tab; %0 ends the text there
// (nothing after it, not even the text's own line break); % before any other character gives that
// character ("%s" gives "s", "%." gives "."); a % at the very end gives nothing. Everything else,
// line breaks included, is copied as it is.

#include <span>
#include <string>

#include "platform/OleAuto.h"

namespace platform::win {

struct MessageTableEntry {
    DWORD id;
    const char16_t* text;
};

// ERROR_SUCCESS with the text in *text; ERROR_MR_MID_NOT_FOUND for an id the table does not hold;
// ERROR_INVALID_PARAMETER when the text uses an insert the caller did not give (a number beyond
// the inserts, or a null one) or `text` is null. *text is changed only on success. The system text
// of a failure is SystemMessageText (Win32Error.h).
HALQ_PLATFORM_API DWORD FormatTableMessage(std::span<const MessageTableEntry> table, DWORD id,
                                           std::span<const char* const> inserts, std::string* text);

} // namespace platform::win
