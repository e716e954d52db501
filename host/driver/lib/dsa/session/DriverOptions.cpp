/*
 * Parses a session's option string into the option block and the slot tables, then opens the log
 * files it names. The text is stripped of white space and lower-cased, with a map back to the
 * caller's characters, and missing commas are put in before known names. It is then cut at
 * "driversetup": the front part sets the IVI flags, and the rest goes pair by pair through a table
 * of settings, the slot parser or the target's hook. All results are written through the
 * references the target hands out in OptionParseFields. Separators must be in place before the
 * cut, because both parts are split at commas.
 */
#include "dsa/session/DriverOptions.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstddef>
#include <string_view>
#include <utility>

#include "transport/ErrorStore.h"
#include "transport/FunctionLogger.h"
#include "transport/InternalException.h"
#include "transport/SelfTestLogger.h"

namespace {

// The literal is above INT32_MAX, so it is written unsigned and cast; the resulting code is
// negative.
constexpr int32_t unknownOptionName = static_cast<int32_t>(0x8004704BU);
constexpr int32_t unknownOptionValue = static_cast<int32_t>(0x8004704CU);
// One range item may name at most this many slots; a wider range is refused rather than
// expanded into an unbounded list.
constexpr int64_t maxSlotsPerRange = 100;

// Marks a character that has no place in the caller's text; npos can never be a real index, so it
// cannot collide with one.
constexpr std::size_t notOriginal = std::string::npos;

// Builds the message from the code and the offending text, then throws. Being noreturn, it lets
// ParseBooleanOption end without a return and lets callers use a pointer or number after a failed
// check has been ruled out.
[[noreturn]] void refuse(const ErrorStore& errors, int32_t code, std::string_view argument)
{
    throw InternalException(code, errors.formatMessage(code, argument));
}

// A fixed set of characters, so the result does not depend on the locale and a negative char needs
// no cast.
bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char lowerCase(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Names before which a missing "," is inserted, in the order they are treated.
constexpr std::array<std::string_view, 33> separatorNames = {
    "queryinstrstatus", "simulate", "cache", "recordcoercions", "interchangecheck", "rangecheck",
    "driversetup", "model", "trace", "tracename", "tracearray", "tracearraysizemax", "tracesizemax",
    "tracesaveinterval", "debugprint", "logfile", "selftestlogfile", "loglevel", "logmode",
    "preferpcieconnection", "ddscontrol", "ddsdata", "ddsnetworkinterface", "preferddsconnection",
    "ddsconnection", "allowinvalidcal", "lnptimeout", "initializedfromivi", "datareaderenabled", "slots",
    "individualrelaymode", "enablepathdelay", "pathdelayms"};
// Known names that never get a separator but still hide shorter names inside them.
constexpr std::array<std::string_view, 2> otherKnownNames = {"ddsdomainid", "ddsloglevel"};

// The normalised option string, with the position in the caller's text of every character
// (notOriginal for inserted separators), so that path values can be taken as written.
struct OptionText {
    std::string text;
    // Runs parallel to text: both have the same length, and an insertion into one must be made at
    // the same index in the other, or originalSpan returns the wrong characters.
    std::vector<std::size_t> origin;
};

// White space is dropped inside values too, so " Log File = A b" becomes "logfile=ab", while
// origin still points at the "A" and the "b" of the caller's text.
OptionText normalize(const std::string& original)
{
    OptionText s;
    s.text.reserve(original.size());
    s.origin.reserve(original.size());
    for (std::size_t i = 0; i < original.size(); ++i) {
        if (isWhiteSpace(original[i]))
            continue;
        s.text.push_back(lowerCase(original[i]));
        s.origin.push_back(i);
    }
    return s;
}

// The caller's text from the first to the last original character of [begin, end), inner white
// space and case included.
std::string originalSpan(const std::string& original, const OptionText& s, std::size_t begin, std::size_t end)
{
    // Inserted separators have no position in the original, so they are trimmed from both ends
    // before the positions are used. A span made of nothing else, or an empty one, gives an empty
    // string.
    while (begin < end && s.origin[begin] == notOriginal)
        ++begin;
    while (end > begin && s.origin[end - 1] == notOriginal)
        --end;
    if (begin == end)
        return {};
    return original.substr(s.origin[begin], s.origin[end - 1] - s.origin[begin] + 1);
}

// Tells whether the match at `at` is only a piece of a longer known name. For
// "preferddsconnection=1" and the name "ddsconnection", the match is at 6; the longer name
// contains it at offset 6 and also stands in the text at 6 - 6 = 0, so the match is hidden.
bool isPartOfLongerName(std::string_view text, std::size_t at, std::string_view name)
{
    auto hides = [&](std::string_view longer) {
        // Without this test a name would hide itself, and no separator would ever be inserted.
        if (longer.size() <= name.size())
            return false;
        // The shorter name may occur at several offsets in the longer one, so each is tried as the
        // possible alignment.
        for (std::size_t k = longer.find(name); k != std::string_view::npos; k = longer.find(name, k + 1)) {
            if (at >= k && text.compare(at - k, longer.size(), longer) == 0)
                return true;
        }
        return false;
    };
    for (std::string_view longer : separatorNames)
        if (hides(longer))
            return true;
    for (std::string_view longer : otherKnownNames)
        if (hides(longer))
            return true;
    return false;
}

// An option name always stands before its "=". Requiring that keeps a name that merely occurs
// inside a value (a log path through a folder "cache", a file "simulate.log") from being split
// off, which would cut the value and open the log on a different, shortened path. DriverSetup is
// exempt: its one following character is skipped whatever it is.
std::size_t findSeparableName(std::string_view text, std::string_view name)
{
    // A rejected match does not end the search. In "logfile=/cache/a.txt,cache=false" the first
    // "cache" is followed by "/" and skipped, and the second one is returned.
    for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
        if (isPartOfLongerName(text, at, name))
            continue;
        const std::size_t after = at + name.size();
        if (name != "driversetup" && (after >= text.size() || text[after] != '='))
            continue;
        return at;
    }
    return std::string_view::npos;
}

// Handles one occurrence per name, the first separable one. "simulate=truecache=false" has "cache"
// at 13, directly after "true", and becomes "simulate=true,cache=false".
void insertSeparators(std::string& text, std::vector<std::size_t>* origin)
{
    for (std::string_view name : separatorNames) {
        const std::size_t at = findSeparableName(text, name);
        // No comma is needed at the start of the text or after an existing one. After "=" it would
        // do harm: in "driversetup=model=x" the name "model" follows the "=" of DriverSetup
        // directly.
        if (at == std::string::npos || at == 0 || text[at - 1] == '=' || text[at - 1] == ',')
            continue;
        text.insert(at, 1, ',');
        // Keeps the position map aligned with the text; it is null when the caller has only the
        // text.
        if (origin != nullptr)
            origin->insert(origin->begin() + static_cast<std::ptrdiff_t>(at), notOriginal);
    }
}

// Digits only, at most 32-bit signed; false for anything else (empty, sign, letters).
bool readSlotNumber(std::string_view text, int32_t& number)
{
    if (text.empty())
        return false;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        // The limit is checked after each digit, so the 64-bit value stays far from overflow
        // however long the text is.
        value = value * 10 + (c - '0');
        if (value > INT32_MAX)
            return false;
    }
    number = static_cast<int32_t>(value);
    return true;
}

// Selects how a DriverSetup value is checked and which member pointer of the row receives it.
// OriginalText takes the caller's spelling, where Text takes the normalised one.
enum class OptionKind { Boolean, Integer, Text, OriginalText, DdsConnection, Timeout, Port };

// A row sets the one member pointer its kind uses and leaves the others null. DdsConnection rows
// set none, because that kind writes two fixed fields. A row whose kind and pointer do not match
// would dereference a null member pointer.
struct DriverSetupRow {
    std::string_view name;
    OptionKind kind;
    bool DriverOptions::*flag = nullptr;
    int32_t DriverOptions::*number = nullptr;
    std::string DriverOptions::*text = nullptr;
};

const std::array<DriverSetupRow, 19> driverSetupRows = {{
    {"debugprint", OptionKind::Boolean, &DriverOptions::debugPrint},
    {"logfile", OptionKind::OriginalText, nullptr, nullptr, &DriverOptions::logFile},
    {"selftestlogfile", OptionKind::OriginalText, nullptr, nullptr, &DriverOptions::selfTestLogFile},
    {"loglevel", OptionKind::Integer, nullptr, &DriverOptions::logLevel},
    {"logmode", OptionKind::Text, nullptr, nullptr, &DriverOptions::logMode},
    {"preferpcieconnection", OptionKind::Boolean, &DriverOptions::preferPcieConnection},
    {"ddscontrol", OptionKind::Boolean, &DriverOptions::ddsControl},
    {"ddsdata", OptionKind::Boolean, &DriverOptions::ddsData},
    {"ddsnetworkinterface", OptionKind::OriginalText, nullptr, nullptr, &DriverOptions::ddsNetworkInterface},
    {"ddsdomainid", OptionKind::Integer, nullptr, &DriverOptions::ddsDomainId},
    {"preferddsconnection", OptionKind::DdsConnection},
    {"ddsconnection", OptionKind::DdsConnection},
    {"ddsloglevel", OptionKind::Integer, nullptr, &DriverOptions::ddsLogLevel},
    {"allowinvalidcal", OptionKind::Boolean, &DriverOptions::allowInvalidCal},
    {"lnptimeout", OptionKind::Timeout, nullptr, &DriverOptions::lnpTimeout},
    {"lnpport", OptionKind::Port, nullptr, &DriverOptions::lnpPort},
    {"initializedfromivi", OptionKind::Boolean, &DriverOptions::initializedFromIvi},
    {"datareaderenabled", OptionKind::Boolean, &DriverOptions::dataReaderEnabled},
    {"model", OptionKind::Text, nullptr, nullptr, &DriverOptions::model},
}};

// Read by the COM framework from the DriverSetup text itself.
constexpr std::array<std::string_view, 6> frameworkNames = {"trace",       "tracename",    "tracearray",
                                                            "tracearraysizemax", "tracesizemax",
                                                            "tracesaveinterval"};

struct IviFlagRow {
    std::string_view name;
    bool DriverOptions::*flag;
    // Set for flags that accept only a false value; a true one is refused.
    bool onlyFalse;
};

constexpr std::array<IviFlagRow, 6> iviFlagRows = {{
    {"queryinstrstatus", &DriverOptions::queryInstrStatus, false},
    {"simulate", &DriverOptions::simulate, false},
    {"cache", &DriverOptions::cache, false},
    {"recordcoercions", &DriverOptions::recordCoercions, true},
    {"interchangecheck", &DriverOptions::interchangeCheck, true},
    {"rangecheck", &DriverOptions::rangeCheck, false},
}};

// Looks the name up in the table first, then handles "slots", and passes what is left to the
// target's hook, so an override of the hook never sees a name the table knows.
void applyDriverSetup(const std::string& name, const std::string& value, const std::string& originalValue,
                      OptionParseTarget& target, const OptionParseFields& fields)
{
    DriverOptions& options = fields.options;
    for (const DriverSetupRow& row : driverSetupRows) {
        if (row.name != name)
            continue;
        switch (row.kind) {
        case OptionKind::Boolean:
            options.*row.flag = ParseBooleanOption(value, fields.errorStore);
            return;
        case OptionKind::Integer:
            options.*row.number = ParseIntegerOption(value, fields.errorStore);
            return;
        case OptionKind::Text:
            options.*row.text = value;
            return;
        case OptionKind::OriginalText:
            options.*row.text = originalValue;
            return;
        case OptionKind::DdsConnection:
            // One option switches both DDS paths. Pairs are applied in text order, so a later
            // "ddsdata=false" still turns off the data path alone.
            options.ddsControl = options.ddsData = ParseBooleanOption(value, fields.errorStore);
            return;
        case OptionKind::Timeout:
            options.*row.number = ParseIntegerOption(value, fields.errorStore);
            // Zero, which is also the default, is accepted; only negative numbers are refused.
            if (options.*row.number < 0)
                refuse(fields.errorStore, unknownOptionValue, value);
            return;
        case OptionKind::Port:
            options.*row.number = ParseIntegerOption(value, fields.errorStore);
            if (options.*row.number < 1 || options.*row.number > 65535)
                refuse(fields.errorStore, unknownOptionValue, value);
            return;
        }
    }
    if (name == "slots") {
        ParseSlotsOption(value, target);
        return;
    }
    target.HandleDriverSetupOption(name, value);
}

// Splits the part at commas and sets one flag per "name=value" piece. A piece without "=" is
// skipped, so an empty part or a doubled comma does no harm, while an unknown name before "=" is
// refused.
void parseIviPart(std::string_view part, const OptionParseFields& fields)
{
    std::size_t pos = 0;
    while (true) {
        const std::size_t comma = part.find(',', pos);
        const std::string_view piece = part.substr(pos, comma == std::string_view::npos ? part.npos : comma - pos);
        const std::size_t eq = piece.find('=');
        if (eq != std::string_view::npos) {
            const std::string_view name = piece.substr(0, eq);
            const std::string value(piece.substr(eq + 1));
            const IviFlagRow* match = nullptr;
            for (const IviFlagRow& row : iviFlagRows)
                if (row.name == name)
                    match = &row;
            if (match == nullptr)
                refuse(fields.errorStore, unknownOptionName, name);
            // The value is parsed and checked before the flag is written, so a refused value
            // leaves the flag as it was.
            const bool flag = ParseBooleanOption(value, fields.errorStore);
            // The driver records no coercions and runs no interchange check, so asking for them
            // is refused rather than ignored.
            if (match->onlyFalse && flag)
                refuse(fields.errorStore, unknownOptionValue, value);
            fields.options.*match->flag = flag;
        }
        if (comma == std::string_view::npos)
            return;
        pos = comma + 1;
    }
}

// Walks the normalised text from `begin`, where each piece runs to the next comma outside a slot
// list. The indices count in s.text, so they also fit s.origin, which is how path values get their
// original spelling back.
void parseDriverSetupPart(const std::string& original, const OptionText& s, std::size_t begin,
                          OptionParseTarget& target, const OptionParseFields& fields)
{
    const std::string& text = s.text;
    std::size_t pos = begin;
    while (pos < text.size()) {
        const std::size_t open = text.find('(', pos);
        const std::size_t close = text.find(')', pos);
        // In "slots=(3,4),model=x" the "(" is at 6, the first comma at 8 and the ")" at 10, so the
        // search restarts at 10 and the piece ends at the comma at 11.
        std::size_t comma = text.find(',', pos);
        // A comma inside the first parenthesised group (a slot list) does not end the piece.
        if (open != std::string::npos && close != std::string::npos && open < comma && comma < close)
            comma = text.find(',', close);
        const std::size_t end = comma == std::string::npos ? text.size() : comma;
        const std::size_t eq = text.find('=', pos);
        // The search for "=" runs over the whole remaining text, so a hit beyond the end belongs
        // to a later piece, and this one is skipped. Only the first "=" splits the piece; further
        // ones, as in "slots=(2=a)", stay in the value.
        if (eq != std::string::npos && eq < end) {
            const std::string name = text.substr(pos, eq - pos);
            bool framework = false;
            for (std::string_view n : frameworkNames)
                framework = framework || n == name;
            // These names are passed over here; otherwise they would reach the hook, whose default
            // refuses them as unknown.
            if (!framework) {
                const std::string value = text.substr(eq + 1, end - eq - 1);
                applyDriverSetup(name, value, originalSpan(original, s, eq + 1, end), target, fields);
            }
        }
        if (comma == std::string::npos)
            return;
        pos = comma + 1;
    }
}

} // namespace

// Builds a fresh block, carries the four kept fields over and assigns it back, so a field added to
// DriverOptions is reset without a change here.
void SetDefaultOptions(DriverOptions& options)
{
    DriverOptions defaults;
    defaults.driverSetup = std::move(options.driverSetup);
    defaults.resourceName = std::move(options.resourceName);
    defaults.reset = options.reset;
    defaults.idQuery = options.idQuery;
    options = std::move(defaults);
}

OptionParseTarget::~OptionParseTarget() = default;

void OptionParseTarget::HandleDriverSetupOption(const std::string& name, const std::string&)
{
    // The fields are fetched only to reach the error store that formats the message.
    refuse(optionParseFields().errorStore, unknownOptionName, name);
}

void ParseOptionString(const std::string& optionString, OptionParseTarget& target)
{
    // Parsing completes before any file is opened, so a refused option string opens no log, and
    // "logmode" or "loglevel" takes effect even when it stands after "logfile".
    ParseOptionText(optionString, target);
    OpenNamedLogFiles(target);
}

void ParseOptionText(const std::string& optionString, OptionParseTarget& target)
{
    // The struct holds references, so the copy is const while everything written through it lands
    // in the target.
    const OptionParseFields fields = target.optionParseFields();
    SetDefaultOptions(fields.options);
    fields.slotLists.clear();
    fields.slotValues.clear();

    OptionText s = normalize(optionString);
    // An empty or all-blank string is valid and leaves the defaults, with the slot tables already
    // emptied.
    if (s.text.empty())
        return;
    insertSeparators(s.text, &s.origin);

    constexpr std::string_view driverSetupName = "driversetup";
    const std::size_t d = s.text.find(driverSetupName);
    if (d == std::string::npos) {
        parseIviPart(s.text, fields);
        return;
    }
    // The name and the one character after it (normally "=") are skipped; so is the separator
    // before the name.
    const std::size_t setupBegin = std::min(d + driverSetupName.size() + 1, s.text.size());
    fields.options.driverSetup = s.text.substr(setupBegin);
    // Takes one character less than d to drop the separator; with d at 0 there is no IVI part, and
    // d - 1 would wrap around.
    parseIviPart(std::string_view(s.text).substr(0, d == 0 ? 0 : d - 1), fields);
    parseDriverSetupPart(optionString, s, setupBegin, target, fields);
}

void OpenNamedLogFiles(OptionParseTarget& target)
{
    const OptionParseFields fields = target.optionParseFields();
    const DriverOptions& options = fields.options;
    // The level is set only along with an opened function log; the self-test log shares the mode
    // but gets no level.
    if (!options.logFile.empty()) {
        fields.functionLogger.openFile(options.logFile, options.logMode);
        fields.functionLogger.setLevel(options.logLevel);
    }
    if (!options.selfTestLogFile.empty())
        fields.selfTestLogger.openFile(options.selfTestLogFile, options.logMode);
}

void ApplyDriverSetupOption(const std::string& name, const std::string& value, OptionParseTarget& target)
{
    // There is no separate original text here, so the value also serves as the caller's spelling.
    applyDriverSetup(name, value, value, target, target.optionParseFields());
}

// The comparison is exact, so the value must already be lower case and without white space; an
// empty value is refused.
bool ParseBooleanOption(const std::string& value, const ErrorStore& errors)
{
    if (value == "true" || value == "vi_true" || value == "1")
        return true;
    if (value == "false" || value == "vi_false" || value == "0")
        return false;
    refuse(errors, unknownOptionValue, value);
}

int32_t ParseIntegerOption(const std::string& value, const ErrorStore& errors)
{
    std::size_t pos = 0;
    bool negative = false;
    if (pos < value.size() && (value[pos] == '+' || value[pos] == '-')) {
        negative = value[pos] == '-';
        ++pos;
    }
    if (pos >= value.size() || value[pos] < '0' || value[pos] > '9')
        refuse(errors, unknownOptionValue, value);
    // One past the largest magnitude, so overflow is caught before it can happen.
    constexpr int64_t limit = int64_t{INT32_MAX} + 2;
    int64_t magnitude = 0;
    for (; pos < value.size() && value[pos] >= '0' && value[pos] <= '9'; ++pos) {
        magnitude = magnitude * 10 + (value[pos] - '0');
        // Stopping here keeps a long digit string from overflowing. The magnitude is then at least
        // 2147483649, which lies outside the range with either sign, while "-2147483648" stays
        // below the limit and is accepted.
        if (magnitude >= limit)
            break;
    }
    const int64_t number = negative ? -magnitude : magnitude;
    if (number < INT32_MIN || number > INT32_MAX)
        refuse(errors, unknownOptionValue, value);
    return static_cast<int32_t>(number);
}

// A slot number is split into host (number / 100) and slot (number % 100). "(3,105,4)" gives host
// 0 the list "3,4" and host 1 the list "5", appended in that order. The lists are handed over only
// after the whole value was read.
void ParseSlotsOption(const std::string& value, OptionParseTarget& target)
{
    const OptionParseFields fields = target.optionParseFields();
    const std::string_view v(value);
    const std::size_t open = v.find('(');
    const std::size_t close = v.rfind(')');
    // The parentheses are optional: without them the whole value is the body. An empty body, as in
    // "()", still yields one empty item, which is refused as a number.
    const std::size_t bodyBegin = open == std::string_view::npos ? 0 : open + 1;
    const std::size_t bodyEnd = close == std::string_view::npos ? v.size() : close;
    const std::string_view body = bodyEnd > bodyBegin ? v.substr(bodyBegin, bodyEnd - bodyBegin) : std::string_view();

    // Host number -> its slot list so far; ordered, so the lists come out in host order.
    std::map<int32_t, std::string> hosts;
    auto addSlots = [&](int32_t host, std::string_view slots) {
        std::string& list = hosts[host];
        if (!list.empty())
            list += ',';
        list += slots;
    };
    // A refusal names the whole slots value, not just the item that failed.
    auto number = [&](std::string_view text) {
        int32_t n = 0;
        if (!readSlotNumber(text, n))
            refuse(fields.errorStore, unknownOptionValue, value);
        return n;
    };

    std::size_t pos = 0;
    while (true) {
        const std::size_t comma = body.find(',', pos);
        const std::string_view item = body.substr(pos, comma == std::string_view::npos ? body.npos : comma - pos);
        const std::size_t e = item.find('=');
        const std::size_t m = item.find('-');
        // A "-" counts as a range mark only before the "="; in "2=a-b" it belongs to the text of
        // slot 2.
        if (m != std::string_view::npos && (e == std::string_view::npos || m < e)) {
            const int32_t a = number(item.substr(0, m));
            // For "7-8=b" the "-" is at 1 and the "=" at 3, so one character from 2 on is taken:
            // "8".
            const std::string_view upper = item.substr(m + 1, e == std::string_view::npos ? item.npos : e - m - 1);
            const int32_t b = number(upper);
            // Bounds must rise, so "5-5" and "7-3" are refused. "1-100" names exactly 100 slots
            // and passes; "1-101" does not. The 64-bit arithmetic keeps the size from overflowing.
            if (a >= b || int64_t{b} - a + 1 > maxSlotsPerRange)
                refuse(fields.errorStore, unknownOptionValue, value);
            std::string slots;
            // The counter is 64-bit because a range may end at INT32_MAX, where a 32-bit one would
            // overflow on the last step.
            for (int64_t n = a; n <= b; ++n) {
                if (!slots.empty())
                    slots += ',';
                slots += std::to_string(n % 100);
            }
            addSlots(a / 100, slots);
            if (e != std::string_view::npos && e + 1 < item.size()) {
                const std::string text(item.substr(e + 1));
                // Each slot of the range gets the same text under its full number: "7-8=b" stores
                // "b" for "7" and for "8". A slot that already has a text keeps it, since emplace
                // does not overwrite.
                for (int64_t n = a; n <= b; ++n)
                    fields.slotValues.emplace(std::to_string(n), text);
            }
        } else if (e != std::string_view::npos) {
            const int32_t n = number(item.substr(0, e));
            addSlots(n / 100, std::to_string(n % 100));
            // The key is the number as written, host part included: "105=a" is stored under "105",
            // while the list of host 1 gets "5".
            fields.slotValues.emplace(std::string(item.substr(0, e)), std::string(item.substr(e + 1)));
        } else {
            const int32_t n = number(item);
            addSlots(n / 100, std::to_string(n % 100));
        }
        if (comma == std::string_view::npos)
            break;
        pos = comma + 1;
    }
    for (auto& [host, list] : hosts)
        if (!list.empty())
            fields.slotLists.push_back(std::move(list));
}

void ToLowerInPlace(std::string& text)
{
    for (char& c : text)
        c = lowerCase(c);
}

void RemoveWhiteSpace(std::string& text)
{
    std::erase_if(text, isWhiteSpace);
}

// Expects text that is already lower case and free of white space, since names are matched exactly
// and must be followed directly by "=".
void InsertOptionSeparators(std::string& text)
{
    insertSeparators(text, nullptr);
}
