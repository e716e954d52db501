/*
 * Builds a driver session's starting configuration from the IVI configuration store and the
 * caller's option string. LoadInitialConfiguration resets the option state, loads store settings
 * where there are any, and then applies the string. ProcessOptionString splits off the DriverSetup
 * part and handles it first, then the options before it. Both parts are cut into pairs by
 * SplitNameValuePairs and applied one at a time under lower-case names. The first failure ends the
 * work, and what was applied before it stays in place.
 */
#include "COM/framework/InitOptions.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "COM/framework/Driver.h"
#include "COM/framework/TraceSession.h"
#include "platform/Text.h"
#include "platform/ivi/ConfigStore.h"

namespace {

// Comma and equals sign end a name or a value, and there is no quoting, so neither can contain
// them.
bool IsPairChar(char c) { return c != ',' && c != '='; }

enum class Flag { True, False, Other };

// Compares the whole text, ignoring case: "TRUE" and "vi_true" are True, while "yes" or "01" are
// Other, which the callers report as an unknown option value.
Flag DecodeFlag(std::string_view value)
{
    for (const char* text : {"true", "VI_TRUE", "1"})
        if (platform::EqualsIgnoreAsciiCase(value, text))
            return Flag::True;
    for (const char* text : {"false", "VI_FALSE", "0"})
        if (platform::EqualsIgnoreAsciiCase(value, text))
            return Flag::False;
    return Flag::Other;
}

// Leading digits (after blanks and a sign), 0 without any; clamped to the 32-bit range.
LONG DecimalPrefix(const std::string& text)
{
    // strtoll stops at its own limits on overflow, so the clamp still ends at the right side:
    // "5000000000" gives 2147483647, "12abc" gives 12 and "abc" gives 0.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<LONG>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

} // namespace

// Text that forms no pair is skipped without an error. "A=1,B=,C=3" gives A=1 and C=3, because B
// has no value; "x=a=b" gives only x=a, because the scan resumes at the second equals sign and "b"
// has none after it.
std::vector<std::pair<std::string, std::string>> SplitNameValuePairs(std::string_view text)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t position = 0;
    while (position < text.size()) {
        size_t end = position;
        while (end < text.size() && IsPairChar(text[end]))
            ++end;
        const size_t nameEnd = end;
        if (nameEnd > position && end < text.size() && text[end] == '=') {
            size_t valueEnd = end + 1;
            while (valueEnd < text.size() && IsPairChar(text[valueEnd]))
                ++valueEnd;
            // Blanks count as a value here and are trimmed afterwards, so "Cache= " gives a pair
            // with an empty value, which ProcessInitOption refuses.
            if (valueEnd > end + 1) {
                std::string name(platform::TrimAsciiSpace(text.substr(position, nameEnd - position)));
                std::string value(platform::TrimAsciiSpace(text.substr(end + 1, valueEnd - end - 1)));
                // Names are compared with case. A repeated name keeps its first place and takes
                // the last value; "Cache=1,cache=0" stays two pairs, and the later one wins when
                // they are applied in order.
                auto found = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == name; });
                if (found != pairs.end())
                    found->second = std::move(value);
                else
                    pairs.emplace_back(std::move(name), std::move(value));
                position = valueEnd;
                continue;
            }
        }
        // No match starts here: the regular expression's search moves on one character.
        ++position;
    }
    return pairs;
}

// The results are views into `text`, which must outlive them, and are written only when the
// function returns true. Positions found in the upper-case copy are used on `text`, so the copy
// must keep its length.
bool FindDriverSetup(std::string_view text, std::string_view* before, std::string_view* setup)
{
    const std::string upper = platform::AsciiUpper(text);
    size_t word = upper.find("DRIVERSETUP=");
    size_t equals = std::string::npos;
    if (word != std::string::npos) {
        // "DRIVERSETUP" has 11 letters, so this is the position of the equals sign.
        equals = word + 11;
    } else {
        // Second form, with blanks before the equals sign. In "Cache=1,DriverSetup = Model=X" the
        // word starts at 8, the scan at 19 and the sign is at 20, so `before` is "Cache=1," and
        // `setup` is " Model=X".
        word = upper.find("DRIVERSETUP ");
        if (word == std::string::npos)
            return false;
        size_t i = word + 11;
        while (i < upper.size() && (upper[i] == ' ' || upper[i] == '\t' || upper[i] == '\r' || upper[i] == '\n' ||
                                    upper[i] == '\v' || upper[i] == '\f'))
            ++i;
        // Any other character after the blanks means there is no setup part. Reaching the end of
        // the text is accepted and gives an empty setup.
        if (i < upper.size() && upper[i] != '=')
            return false;
        equals = i;
    }
    *before = text.substr(0, word);
    *setup = equals < text.size() ? text.substr(equals + 1) : std::string_view();
    return true;
}

// Three cases: no store, a driver session named by the resource, or a store without such a
// session. In each, the option string comes after the store's settings, so the caller's values
// override them.
HRESULT CDriver::LoadInitialConfiguration(BSTR resourceName, BSTR optionString)
{
    const std::string resource = platform::Utf8FromBstr(resourceName);
    optionString_ = platform::Utf8FromBstr(optionString);
    logicalName_.clear();
    resourceDescriptor_.clear();
    initOptions_.clear();
    sessionSettings_.clear();
    configurableSettings_.clear();
    virtualToPhysical_.clear();
    physicalToVirtual_.clear();
    flags_ = OptionFlags{};

    HRESULT result = S_OK;
    std::unique_ptr<const platform::ivi::ConfigStore> store;
    if (FAILED(platform::ivi::OpenConfigStore(&store)) || !store) {
        // No store is no error: the resource name is the descriptor.
        resourceDescriptor_ = resource;
        result = ProcessOptionString(optionString_);
    } else if (const platform::ivi::DriverSession* session = store->FindDriverSession(resource)) {
        logicalName_ = resource;
        // A session without a usable module only skips the qualified names, whereas the branch
        // without a session treats a missing module as a failure.
        const platform::ivi::SoftwareModule* module =
            session->softwareModule.empty() ? nullptr : store->FindSoftwareModule(session->softwareModule);
        result = LoadDriverConfiguration(store.get(), session);
        if (SUCCEEDED(result))
            result = LoadDriverSessionSettings(session);
        if (SUCCEEDED(result))
            result = ProcessOptionString(optionString_);
        if (SUCCEEDED(result) && module != nullptr)
            result = LoadQualifiedNames(module);
    } else {
        resourceDescriptor_ = resource;
        const platform::ivi::SoftwareModule* module = store->FindSoftwareModule(driverInfo.softwareModuleName);
        if (module == nullptr) {
            result = errorReporter_->UnrecoverableFailure(
                "Software module could not be loaded from the IVI Configuration Store.");
        } else {
            result = LoadConfigurableInitialSettings(module);
            if (SUCCEEDED(result))
                result = ProcessOptionString(optionString_);
            if (SUCCEEDED(result))
                result = LoadQualifiedNames(module);
        }
    }
    // Has to follow the option string, which can set both Simulate and Model; a model given there
    // is kept.
    if (flags_.simulate && instrumentModel_.empty())
        instrumentModel_ = driverInfo.defaultModel;
    // Recorded after store and option string, and also when `result` is a failure.
    initialOptions_ = flags_;
    return result;
}

HRESULT CDriver::ProcessOptionString(const std::string& optionString)
{
    initOptions_.clear();
    if (optionString.empty())
        return S_OK;
    std::string_view options = optionString;
    std::string_view setup;
    if (std::string_view before; FindDriverSetup(optionString, &before, &setup)) {
        // Done before the other options, so a bad setup leaves the flags untouched by this string.
        if (const HRESULT result = ProcessDriverSetup(std::string(setup)); FAILED(result))
            return result;
        // Everything after the DriverSetup equals sign belongs to the setup: in
        // "DriverSetup=Trace=1,Simulate=1" the second pair does not set the simulate flag but is
        // recorded in sessionSettings_.
        options = before;
    }
    for (const auto& [name, value] : SplitNameValuePairs(options))
        if (const HRESULT result = ProcessInitOption(name, value); FAILED(result))
            return result;
    return S_OK;
}

HRESULT CDriver::ProcessInitOption(const std::string& nameIn, const std::string& valueIn)
{
    if (nameIn.empty())
        return ReportInvalidValue("ProcessInitOption", "strNameIn", "0");
    if (valueIn.empty())
        return ReportInvalidValue("ProcessInitOption", "strValueIn", "0");
    const std::string name = platform::AsciiLower(platform::TrimAsciiSpace(nameIn));
    const std::string value(platform::TrimAsciiSpace(valueIn));
    struct Option {
        const char* name;
        // A pointer to member lets one loop set whichever flag the name selects.
        bool OptionFlags::*flag;
    };
    // Names must be lower case here, because the incoming name is lowered before the comparison.
    static constexpr Option kOptions[] = {
        {"cache", &OptionFlags::cache},
        {"interchangecheck", &OptionFlags::interchangeCheck},
        {"queryinstrstatus", &OptionFlags::queryInstrumentStatus},
        {"rangecheck", &OptionFlags::rangeCheck},
        {"recordcoercions", &OptionFlags::recordCoercions},
        {"simulate", &OptionFlags::simulate},
    };
    for (const Option& option : kOptions) {
        if (name != option.name)
            continue;
        const Flag flag = DecodeFlag(value);
        // Returns before the flag or initOptions_ changes, so a refused value leaves no trace in
        // either.
        if (flag == Flag::Other)
            return errorReporter_->UnknownOptionValue(value.c_str());
        flags_.*option.flag = flag == Flag::True;
    }
    // A name that matches no table row is no error: it is kept here and changes no flag.
    initOptions_[name] = value;
    return S_OK;
}

HRESULT CDriver::ProcessDriverSetup(const std::string& text)
{
    // Earlier entries are dropped once a setup part is present, even an empty one; an option
    // string without a setup leaves the map as it is.
    sessionSettings_.clear();
    driverSetup_ = text;
    std::string copy = text;
    // The splitter knows only the equals sign, so the colon, the tenth character, is replaced:
    // "NumPhases:3" becomes "NumPhases=3". The search is case-sensitive, and driverSetup_ keeps
    // the text as given.
    for (size_t at = copy.find("NumPhases:"); at != std::string::npos; at = copy.find("NumPhases:", at + 10))
        copy[at + 9] = '=';
    for (const auto& [name, value] : SplitNameValuePairs(copy))
        if (const HRESULT result = ProcessDriverSetupOption(name, value); FAILED(result))
            return result;
    return S_OK;
}

HRESULT CDriver::ProcessDriverSetupOption(const std::string& nameIn, const std::string& value)
{
    const std::string name = platform::AsciiLower(platform::TrimAsciiSpace(nameIn));
    CTraceSession& trace = *traceSession_;
    HRESULT result = S_OK;
    if (name == "model") {
        // Also keeps LoadInitialConfiguration from filling in the default model while simulating.
        instrumentModel_ = value;
    } else if (name == "trace") {
        switch (DecodeFlag(value)) {
        case Flag::True:
            // Only sets the flag; no trace file is opened here.
            trace.trace = true;
            break;
        case Flag::False:
            // Tracing is on (from an earlier session or the configuration store) and no file is
            // open yet: there is no running trace to stop.
            if (trace.trace && trace.state() == CTraceSession::State::Stopped)
                result = errorReporter_->ReportCodeAndText(
                    E_UNEXPECTED, "HalqDsa: The DriverSetup option 'Trace=" + value +
                                      "' cannot turn tracing off while tracing is enabled and no trace "
                                      "file is open.");
            else if (trace.trace)
                trace.StopTrace();
            break;
        case Flag::Other:
            result = errorReporter_->UnknownOptionValue(value.c_str());
            break;
        }
    } else if (name == "tracename") {
        trace.traceName = value;
    } else if (name == "tracesizemax") {
        // Numeric settings are not refused: text without leading digits gives 0.
        trace.traceSizeMax = DecimalPrefix(value);
    } else if (name == "tracearray") {
        const Flag flag = DecodeFlag(value);
        if (flag == Flag::Other)
            result = errorReporter_->UnknownOptionValue(value.c_str());
        else
            trace.traceArray = flag == Flag::True;
    } else if (name == "tracearraysizemax") {
        trace.traceArraySizeMax = DecimalPrefix(value);
    } else if (name == "tracesaveinterval") {
        trace.traceSaveInterval = DecimalPrefix(value);
    } else if (name == "tracetransform") {
        trace.traceTransform = value;
    }
    // Unlike ProcessInitOption, this records the value even when it was just refused, and under
    // names that no branch handles.
    sessionSettings_[name] = value;
    return result;
}
