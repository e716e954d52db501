/*
 * Looks up a message by id and expands its escapes in one pass over the UTF-16 text. Plain runs
 * are converted to UTF-8 in one piece when an escape or the end is reached; inserts are already
 * narrow and are appended as they are. The result is built in a local string and moved out at the
 * end.
 */
#include "platform/win/MessageFormatter.h"

#include <new>

#include "platform/win/Win32Error.h"

namespace {

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

namespace platform::win {

DWORD FormatTableMessage(std::span<const MessageTableEntry> table, DWORD id, std::span<const char* const> inserts,
                         std::string* text)
{
    if (text == nullptr)
        return ERROR_INVALID_PARAMETER;
    const MessageTableEntry* entry = nullptr;
    // There is no early exit, so of several entries with the same id the last one with a text
    // wins.
    for (const MessageTableEntry& candidate : table)
        if (candidate.id == id && candidate.text != nullptr)
            entry = &candidate;
    if (entry == nullptr)
        return ERROR_MR_MID_NOT_FOUND;
    try {
        const std::u16string_view source(entry->text);
        std::string out;
        size_t plain = 0; // start of the run of plain characters not yet copied
        // Does not move plain; the loop does that once the escape has been consumed.
        const auto flush = [&](size_t end) { out += platform::Utf8FromUtf16(source.substr(plain, end - plain)); };
        for (size_t i = 0; i < source.size(); ++i) {
            if (source[i] != u'%')
                continue;
            flush(i);
            if (i + 1 == source.size()) {
                plain = source.size();
                break;
            }
            const char16_t escape = source[++i];
            // Tested before the digits, so "%05" also ends the text.
            if (escape == u'0') {
                plain = source.size();
                break;
            }
            if (isDigit(escape)) {
                size_t number = static_cast<size_t>(escape - u'0');
                if (i + 1 < source.size() && isDigit(source[i + 1]))
                    number = number * 10 + static_cast<size_t>(source[++i] - u'0');
                // A leading 0 was handled above, so number is at least 1 and number - 1 cannot
                // wrap.
                if (number > inserts.size() || inserts[number - 1] == nullptr)
                    return ERROR_INVALID_PARAMETER;
                out += inserts[number - 1];
            } else if (escape == u'n') {
                out += "\r\n";
            } else if (escape == u'r') {
                out += '\r';
            } else if (escape == u't') {
                out += '\t';
            } else {
                out += platform::Utf8FromUtf16(source.substr(i, 1));
            }
            plain = i + 1;
        }
        // After %0 or a final %, plain equals the size and nothing more is copied.
        if (plain < source.size())
            flush(source.size());
        *text = std::move(out);
        return ERROR_SUCCESS;
    } catch (const std::bad_alloc&) {
        return 8; // ERROR_NOT_ENOUGH_MEMORY
    }
}

} // namespace platform::win
