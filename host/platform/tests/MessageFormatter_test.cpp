/*
 * Checks the formatting of message table texts, where an entry is found by its id and its percent
 * escapes and numbered inserts are expanded into UTF-8. One test runs a table of texts against a
 * fixed list of inserts; the other covers failed lookups, a missing output pointer and the fixed
 * texts for system codes. Both rely on a preset output string to show that a failed call leaves
 * the caller's text alone.
 */
#include <gtest/gtest.h>

#include "platform/win/MessageFormatter.h"
#include "platform/win/Win32Error.h"

namespace {

using platform::win::FormatTableMessage;
using platform::win::MessageTableEntry;

TEST(MessageFormatter, EscapesAndInserts)
{
    struct Row {
        const char16_t* text;
        const char* expected; // null: fails with ERROR_INVALID_PARAMETER
    };
    // An insert number takes at most two digits: "%10" is the tenth insert, and "%100" is the
    // tenth insert followed by a literal 0, hence "ten0". A percent sign before another character
    // is dropped and the character kept, and one at the very end simply disappears.
    const Row rows[] = {
        {u"HalqDsa: Success.\r\n", "HalqDsa: Success.\r\n"},
        {u"Invalid value '%1' for method '%2', parameter '%3'.", "Invalid value '1.5' for method 'put_Range', parameter 'val'."},
        {u"%3%2%1", "valput_Range1.5"},
        {u"%1%1", "1.51.5"},
        {u"100%% sure", "100% sure"},
        {u"a%nb", "a\r\nb"},
        {u"a%rb%tc", "a\rb\tc"},
        {u"cut here%0 and not here\r\n", "cut here"},
        {u"slot (%s) and %. and %!", "slot (s) and . and !"},
        {u"ends in %", "ends in "},
        {u"%10 is insert ten", "ten is insert ten"},
        {u"%100", "ten0"},
        {u"%4", nullptr},
        {u"%11", nullptr},
        {u"%12 null insert", nullptr},
        {u"caf\u00e9 \u6e2c", "caf\xC3\xA9 \xE6\xB8\xAC"},
    };
    // Inserts are numbered from 1, so "%1" is element 0. The nulls at positions 11 and 12 make
    // those rows fail even though the list is long enough to hold them.
    const char* const inserts[] = {"1.5", "put_Range", "val", nullptr, "5", "6", "7", "8", "9", "ten", nullptr, nullptr};
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i));
        // The entry with id 7 comes first, so a lookup that took the first entry and ignored the
        // id would yield "other".
        const MessageTableEntry table[] = {{7, u"other"}, {8, row.text}};
        std::string text = "unchanged";
        // Rows with %4 see only three inserts; the others see all twelve.
        const bool three = std::u16string_view(row.text) == u"%4";
        const DWORD result = FormatTableMessage(table, 8, std::span(inserts, three ? 3 : std::size(inserts)), &text);
        if (row.expected == nullptr) {
            EXPECT_EQ(result, platform::win::ERROR_INVALID_PARAMETER);
            EXPECT_EQ(text, "unchanged");
        } else {
            EXPECT_EQ(result, platform::win::ERROR_SUCCESS);
            EXPECT_EQ(text, row.expected);
        }
    }
}

TEST(MessageFormatter, UnknownIdAndFailureTexts)
{
    // Entry 2 exists but has no text, and is reported in the same way as an id that is not in the
    // table.
    const MessageTableEntry table[] = {{1, u"HalqDsa: Success.\r\n"}, {2, nullptr}};
    std::string text = "unchanged";
    EXPECT_EQ(FormatTableMessage(table, 117, {}, &text), platform::win::ERROR_MR_MID_NOT_FOUND);
    EXPECT_EQ(FormatTableMessage(table, 2, {}, &text), platform::win::ERROR_MR_MID_NOT_FOUND);
    EXPECT_EQ(FormatTableMessage({}, 1, {}, &text), platform::win::ERROR_MR_MID_NOT_FOUND);
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(FormatTableMessage(table, 1, {}, nullptr), platform::win::ERROR_INVALID_PARAMETER);

    EXPECT_EQ(platform::win::SystemMessageText(platform::win::ERROR_MR_MID_NOT_FOUND),
              "The system cannot find message text for the message number in the message file.");
    EXPECT_EQ(platform::win::SystemMessageText(platform::win::ERROR_INVALID_PARAMETER), "The parameter is incorrect.");
    EXPECT_EQ(platform::win::SystemMessageText(platform::win::ERROR_BADDB), "The configuration registry database is corrupt.");
    EXPECT_EQ(platform::win::SystemMessageText(99999), "");
}

} // namespace
