// The selector parser over the grammar's cases, its caps, and the texts it records.

#include <gtest/gtest.h>

#include <string>

#include "IvicSpies.h"
#include "ivic/RepCapSelector.h"
#include "ivic/StatusCodes.h"
#include "ivic/tests/IvicStatus.h"

namespace {

using halq::ivic::RepCapSelector;

// The three ways a parse can fail. The rows tell them apart: kBad for text that breaks the grammar
// and for a path named twice, kRange for a well-formed range that cannot be expanded, such as
// "ch3-ch1", and kLevels for alternatives of unequal depth, such as "a:b,c".
constexpr ViStatus kBad = ivictest::kBadSelector;
constexpr ViStatus kRange = ivictest::kBadRange;
constexpr ViStatus kLevels = static_cast<ViStatus>(0xBFFA0063U);

// The ranges argument a row runs under. A kEither row runs with both values and must give the same
// result, so a selector whose outcome depends on the argument needs a kYes and a kNo row:
// "ch3-ch1" is kRange with ranges and kBad without.
enum Ranges { kYes, kNo, kEither };

struct Case {
    const char* selector; // null: a null pointer
    Ranges ranges;
    ViStatus status;
    const char* paths; // paths joined by "|", levels by ":"; "(none)" for no path; null: not read
};

// clang-format off
const Case kCases[] = {
    {"", kEither, VI_SUCCESS, ""},
    {nullptr, kEither, VI_SUCCESS, ""},
    {"Channel1", kEither, VI_SUCCESS, "Channel1"},
    {" \tChannel1  ", kEither, VI_SUCCESS, "Channel1"},
    {"Channel1,Channel3", kEither, VI_SUCCESS, "Channel1|Channel3"},
    {"[Channel1,Channel3]", kEither, VI_SUCCESS, "Channel1|Channel3"},
    {"[ Channel1 , Channel3 ]", kEither, VI_SUCCESS, "Channel1|Channel3"},
    {"a,,b", kEither, VI_SUCCESS, "a|b"},
    {"a,", kEither, VI_SUCCESS, "a"},
    {"Channel1-Channel4", kYes, VI_SUCCESS, "Channel1|Channel2|Channel3|Channel4"},
    {"Channel1-Channel4", kNo, kBad, nullptr},
    {"Channel1 - Channel2", kYes, VI_SUCCESS, "Channel1|Channel2"},
    {"ch01-ch03", kYes, VI_SUCCESS, "ch1|ch2|ch3"},
    {"ch3-ch3", kYes, VI_SUCCESS, "ch3"},
    {"CH1-ch3", kYes, VI_SUCCESS, "CH1|CH2|CH3"},
    {"Channel1-Chan3", kYes, VI_SUCCESS, "Channel1|Channel2|Channel3"},
    {"Chan1-Channel3", kYes, kRange, nullptr},
    {"ch1-dc3", kYes, kRange, nullptr},
    {"ch3-ch1", kYes, kRange, nullptr},
    {"ch3-ch1", kNo, kBad, nullptr},
    {"1-3", kEither, kBad, nullptr},
    // The driver's channel names hold digits before the channel's number; a range's end may give
    // the number alone.
    {"101!CH1-4", kYes, VI_SUCCESS, "101!CH1|101!CH2|101!CH3|101!CH4"},
    {"101!CH1-101!CH4", kYes, VI_SUCCESS, "101!CH1|101!CH2|101!CH3|101!CH4"},
    {"101!CH2 - 3", kYes, VI_SUCCESS, "101!CH2|101!CH3"},
    {"101!ch1-101!CH2", kYes, VI_SUCCESS, "101!ch1|101!ch2"},
    {"101!CH1-4,201!CH1-2", kYes, VI_SUCCESS, "101!CH1|101!CH2|101!CH3|101!CH4|201!CH1|201!CH2"},
    {"[101!CH1-2]:x", kYes, VI_SUCCESS, "101!CH1:x|101!CH2:x"},
    {"ch1-3", kYes, VI_SUCCESS, "ch1|ch2|ch3"},
    {"101!CH1-4", kNo, kBad, nullptr},
    {"101!CH1-201!CH4", kYes, kRange, nullptr},
    {"101!CH4-1", kYes, kRange, nullptr},
    {"101!CH1-!CH4", kYes, kRange, nullptr},
    {"101-4", kYes, kBad, nullptr},
    {"101!CH1-4x", kYes, kBad, nullptr},
    {"101!CH1-", kYes, kBad, nullptr},
    {"101!CH[1-4]", kYes, kBad, nullptr},
    {"101!CH1-2-3", kYes, kBad, nullptr},
    {"ch-1", kEither, kBad, nullptr},
    {"Channel 1", kEither, kBad, nullptr},
    {"Chan.1", kEither, kBad, nullptr},
    {"ch/1", kEither, kBad, nullptr},
    {"ch\xC3\xA9", kEither, kBad, nullptr},
    {"a, ,b", kEither, kBad, nullptr},
    {"3ch", kEither, VI_SUCCESS, "3ch"},
    {"a,a", kEither, kBad, nullptr},
    {"ch1-ch3,ch2", kYes, kBad, nullptr},
    {"a,A", kEither, VI_SUCCESS, "a|A"},
    {"Display2:Trace1", kEither, VI_SUCCESS, "Display2:Trace1"},
    {"[a,b]:[c,d]", kEither, VI_SUCCESS, "a:c|a:d|b:c|b:d"},
    {"a:b,c:d", kEither, VI_SUCCESS, "a:b|c:d"},
    {"a:b,c", kEither, kLevels, nullptr},
    {"a,b:c", kEither, kLevels, nullptr},
    {"[a,b", kEither, kBad, nullptr},
    {"a,b]", kEither, kBad, nullptr},
    {"[a,b],c", kEither, kBad, nullptr},
    {"a::b", kEither, VI_SUCCESS, "a:b"},
    {":a", kEither, VI_SUCCESS, "a"},
    {"a:x,a:y", kEither, VI_SUCCESS, "a:x|a:y"},
    {"   ", kEither, VI_SUCCESS, "(none)"},
    {"[]", kEither, VI_SUCCESS, "(none)"},
    {"a:[]", kEither, VI_SUCCESS, "(none)"},
    // Where the grammar leaves the outcome to the parser: no level at all, numbers beyond 32 bits,
    // and expansions past the caps.
    {":", kEither, kBad, nullptr},
    {":::", kEither, kBad, nullptr},
    {"ch1-ch2147483648", kYes, kRange, nullptr},
    {"ch2147483647-ch2147483647", kYes, VI_SUCCESS, "ch2147483647"},
    {"ch1-ch4096", kYes, VI_SUCCESS, nullptr},
    {"ch1-ch4097", kYes, kRange, nullptr},
    {"[a1-a64]:[b1-b64]", kYes, VI_SUCCESS, nullptr},
    {"[a1-a64]:[b1-b65]", kYes, kBad, nullptr},
};
// clang-format on

const char* TextOf(ViStatus status)
{
    // The recorded text must match exactly. The default is the text the test plants before each
    // parse, so a successful row expects the session's error to be left as it was.
    switch (status) {
    case kBad: return "The repeated capability selector is badly-formed.";
    case kRange: return "Invalid range specified in repeated capability selector.";
    case kLevels: return "Invalid or inconsistent number of levels specified in repeated capability selector.";
    default: return "unchanged";
    }
}

std::string Joined(const RepCapSelector& selector)
{
    // No path at all differs from one path that joins to nothing: the "" rows expect the latter,
    // while "[]" and blanks expect "(none)".
    if (selector.paths().empty())
        return "(none)";
    std::string text;
    for (const auto& path : selector.paths()) {
        // The first element is recognised by address, not by value, so equal levels still get
        // their separator. This relies on paths() giving the same container on each call.
        if (&path != &selector.paths().front())
            text += "|";
        for (const auto& level : path)
            text += (&level != &path.front() ? ":" : "") + level;
    }
    return text;
}

// Runs each row under the ranges values it allows and checks the returned status, the error left
// in the session and, where the row gives them, the paths.
TEST(RepCapSelector, ParsesTheGrammarsCasesAndRecordsItsTexts)
{
    ViSession vi = VI_NULL;
    ASSERT_EQ(IviSession_New(&vi), VI_SUCCESS);
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        for (bool ranges : {true, false}) {
            if ((c.ranges == kYes && !ranges) || (c.ranges == kNo && ranges))
                continue;
            SCOPED_TRACE(testing::Message() << "case " << i << ": \"" << (c.selector ? c.selector : "(null)")
                                            << "\" ranges " << ranges);
            // Planted anew before each parse, so that an error left alone can be told from one
            // that was cleared or left over from the previous row.
            IviSession_SetError(vi, 1, "unchanged");
            // A fresh selector for each run, because one that has been parsed does not parse
            // again.
            RepCapSelector selector(c.selector);
            EXPECT_EQ(selector.ParseSelector(vi, ranges), c.status);
            const auto recorded = ivictest::TakeError(vi);
            EXPECT_EQ(recorded.code, c.status == VI_SUCCESS ? 1 : c.status);
            EXPECT_EQ(recorded.text, TextOf(c.status));
            // The two successful rows without paths expand to 4096 of them; the next test checks
            // their count instead.
            if (c.status == VI_SUCCESS && c.paths != nullptr) {
                EXPECT_EQ(Joined(selector), c.paths);
            }
        }
    }
    // The loop uses only EXPECT, so a failing row neither hides the later ones nor skips this
    // disposal.
    IviSession_Dispose(vi);
}

TEST(RepCapSelector, ExpandsToTheCapsAndParsesOnce)
{
    // Both ends count, so 1 to 4096 is exactly the cap; the table's "ch1-ch4097" is one more and
    // gives kRange.
    RepCapSelector range("ch1-ch4096");
    ASSERT_EQ(range.ParseSelector(VI_NULL, true), VI_SUCCESS);
    ASSERT_EQ(range.paths().size(), 4096U);
    EXPECT_EQ(range.paths().back().front(), "ch4096");

    // 64 times 64 is again 4096 paths. One more in the second level makes 4160, which the table
    // expects as kBad, not kRange.
    RepCapSelector product("[a1-a64]:[b1-b64]");
    ASSERT_EQ(product.ParseSelector(VI_NULL, true), VI_SUCCESS);
    ASSERT_EQ(product.paths().size(), 4096U);
    EXPECT_EQ(product.paths()[1], (std::vector<std::string>{"a1", "b2"})) << "the last level varies fastest";

    // The duplicate fails only the first parse. The second returns success for the same text, so a
    // caller has to act on the first status.
    RepCapSelector once("a,a");
    EXPECT_EQ(once.ParseSelector(VI_NULL, true), kBad);
    EXPECT_EQ(once.ParseSelector(VI_NULL, true), VI_SUCCESS) << "a second parse changes nothing";
    // Drops the error the failed parse recorded without a session, so that it does not linger for
    // a later test.
    IviSession_ClearError(VI_NULL);
}

} // namespace
