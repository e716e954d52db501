/*
 * Turns a selector text into the ordered list of paths it names. ParseSelector cuts the text at
 * colons into levels and each level at commas into elements; ExpandSelectorElement adds an
 * element's names to the last level of the path under construction, and FlushCurrentPath writes
 * each combination of those levels to paths_. A comma outside brackets ends a path, so the flush
 * runs in the middle of the parse as well as at its end. After a failure paths_ may hold the paths
 * flushed before it, so only the first call's status tells whether the list is complete.
 */
#include "ivic/RepCapSelector.h"

#include <charconv>
#include <optional>
#include <set>
#include <string_view>

#include "ivic/StatusCodes.h"

namespace halq::ivic {
namespace {

constexpr char kBadlyFormed[] = "The repeated capability selector is badly-formed.";
constexpr char kBadRange[] = "Invalid range specified in repeated capability selector.";
constexpr char kBadLevels[] = "Invalid or inconsistent number of levels specified in repeated capability selector.";


bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// This wider set trims a whole level, IsBlank a single element, so a line break just before a
// comma stays on its element and makes IsName fail.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '!'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view TrimSpace(std::string_view text)
{
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Non-empty pieces between runs of the separator.
std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    size_t start = 0;
    // A missing separator makes end the text's size, and the start after it ends the loop. "A,,B"
    // gives A and B, but "A, ,B" also gives the blank piece, which IsName later refuses.
    while (start <= text.size()) {
        const size_t end = std::min(text.find(separator, start), text.size());
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

struct RangeBound {
    std::string_view prefix;
    std::string_view digits;
};

// prefix number, the whole text: a name's characters, then the digits that end it. The prefix may
// hold digits of its own ("101!CH" of "101!CH4"); an end bound may have none at all ("4").
std::optional<RangeBound> MatchBound(std::string_view text, bool prefixRequired)
{
    size_t digitsStart = text.size();
    while (digitsStart > 0 && IsDigit(text[digitsStart - 1]))
        --digitsStart;
    const std::string_view prefix = text.substr(0, digitsStart);
    for (char c : prefix)
        if (!IsLetter(c) && !IsDigit(c))
            return std::nullopt;
    // Since the digits are taken from the end, "101" is all number and no prefix, so it can end a
    // range but not start one.
    if (digitsStart == text.size() || (prefixRequired && prefix.empty()))
        return std::nullopt;
    return RangeBound{prefix, text.substr(digitsStart)};
}

bool IsName(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (!IsLetter(c) && !IsDigit(c))
            return false;
    return true;
}

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

std::optional<long> ReadNumber(std::string_view digits)
{
    // from_chars reports a value beyond int as an error, so such a bound yields nothing and the
    // range is refused.
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

} // namespace

ViStatus RepCapSelector::ParseSelector(ViSession session, bool rangesAllowed)
{
    if (parsed_)
        return VI_SUCCESS;
    parsed_ = true;
    if (text_.empty()) {
        paths_.push_back({std::string()});
        return VI_SUCCESS;
    }
    const std::vector<std::string_view> tokens = Split(text_, ':');
    if (tokens.empty()) // only ":": no level at all, which no caller means
        return RecordError(session, kStatusBadSelector, kBadlyFormed);
    std::vector<Level> current;
    for (std::string_view token : tokens) {
        current.emplace_back();
        token = TrimSpace(token);
        bool bracketed = false;
        if (!token.empty() && token.front() == '[') {
            if (token.size() < 2 || token.back() != ']')
                return RecordError(session, kStatusBadSelector, kBadlyFormed);
            bracketed = true;
            token = token.substr(1, token.size() - 2);
        }
        const std::vector<std::string_view> elements = Split(token, ',');
        for (size_t index = 0; index < elements.size(); ++index) {
            const ViStatus status =
                ExpandSelectorElement(session, elements[index], bracketed, index, current, rangesAllowed);
            if (status != VI_SUCCESS)
                return status;
        }
    }
    if (!paths_.empty() && paths_.front().size() != current.size())
        return RecordError(session, kStatusBadLevels, kBadLevels);
    if (const ViStatus flushed = FlushCurrentPath(session, current); flushed != VI_SUCCESS)
        return flushed;
    // A colon cannot occur in a name, so different paths cannot produce the same key. The
    // comparison respects case: "CH1,ch1" is two paths.
    std::set<std::string> seen;
    for (const auto& path : paths_) {
        std::string key;
        for (const auto& name : path)
            key.append(name).push_back(':');
        if (!seen.insert(std::move(key)).second)
            return RecordError(session, kStatusBadSelector, kBadlyFormed);
    }
    return VI_SUCCESS;
}

ViStatus RepCapSelector::ExpandSelectorElement(ViSession session, std::string_view element, bool bracketed,
                                               size_t index, std::vector<Level>& current, bool rangesAllowed)
{
    // In "A:B,C:D" the middle token is "B,C": B completes the path A:B, which is flushed when C
    // arrives, and C opens the next path. Inside brackets a comma merely adds another name to the
    // same level.
    if (index > 0 && !bracketed) {
        if (!paths_.empty() && paths_.front().size() != current.size())
            return RecordError(session, kStatusBadLevels, kBadLevels);
        if (const ViStatus flushed = FlushCurrentPath(session, current); flushed != VI_SUCCESS)
            return flushed;
        current.assign(1, Level());
    }
    const std::string_view trimmed = TrimBlanks(element);
    if (const size_t dash = trimmed.find('-'); dash != std::string_view::npos) {
        const auto start = MatchBound(TrimBlanks(trimmed.substr(0, dash)), true);
        const auto end = MatchBound(TrimBlanks(trimmed.substr(dash + 1)), false);
        if (!start || !end)
            return RecordError(session, kStatusBadSelector, kBadlyFormed);
        if (!rangesAllowed)
            return RecordError(session, kStatusBadSelector, kBadlyFormed);
        if (end->prefix.size() > start->prefix.size() ||
            !SameIgnoringCase(start->prefix.substr(0, end->prefix.size()), end->prefix))
            return RecordError(session, kStatusBadRange, kBadRange);
        const auto first = ReadNumber(start->digits);
        const auto last = ReadNumber(end->digits);
        // CH1-4096 has a difference of 4095 and gives exactly 4096 names; CH1-4097 is refused.
        if (!first || !last || *last < *first || *last - *first >= kMaxRangeNames)
            return RecordError(session, kStatusBadRange, kBadRange);
        // The counter is wider than the bounds, as it steps one past a last number that may be the
        // largest int. Leading zeros are lost: CH01-03 gives CH1, CH2 and CH3.
        for (long long n = *first; n <= *last; ++n)
            current.back().push_back(std::string(start->prefix) + std::to_string(n));
        return VI_SUCCESS;
    }
    if (!IsName(trimmed))
        return RecordError(session, kStatusBadSelector, kBadlyFormed);
    current.back().emplace_back(trimmed);
    return VI_SUCCESS;
}

ViStatus RepCapSelector::FlushCurrentPath(ViSession session, const std::vector<Level>& current)
{
    size_t combinations = 1;
    for (const Level& level : current) {
        combinations *= level.size();
        // A level without names leaves the whole path out, and returning here keeps the loop below
        // from indexing into it.
        if (combinations == 0)
            return VI_SUCCESS;
        // Checking after each level keeps the product small enough not to wrap. With nothing
        // flushed before, levels of 64 and 64 names make 4096 paths and pass; 64 and 65 make 4160
        // and fail.
        if (combinations > kMaxPaths || paths_.size() + combinations > kMaxPaths)
            return RecordError(session, kStatusBadSelector, kBadlyFormed);
    }
    // One index per level, advanced like an odometer: [A,B]:[C,D] runs through 0 0, 0 1, 1 0, 1 1
    // and gives A:C, A:D, B:C, B:D.
    std::vector<size_t> at(current.size(), 0);
    for (size_t n = 0; n < combinations; ++n) {
        std::vector<std::string> path;
        path.reserve(current.size());
        for (size_t level = 0; level < current.size(); ++level)
            path.push_back(current[level][at[level]]);
        paths_.push_back(std::move(path));
        for (size_t level = current.size(); level-- > 0;) { // the last level varies fastest
            if (++at[level] < current[level].size())
                break;
            at[level] = 0;
        }
    }
    return VI_SUCCESS;
}

} // namespace halq::ivic
