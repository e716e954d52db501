#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "transport/LnpProtocol.h"

class ErrorStore;
class FunctionLogger;
class SelfTestLogger;

// Every setting of a session: the six IVI flags, the DriverSetup settings and the texts of the
// resource string and of the DriverSetup part. The member initializers are the defaults that
// SetDefaultOptions restores.
struct DriverOptions {
    bool cache = true;
    // The DriverSetup part as parsed (lower case, no white space); kept when a later option string
    // has no DriverSetup part.
    std::string driverSetup;
    std::string resourceName;
    bool interchangeCheck = false;
    bool queryInstrStatus = false;
    bool rangeCheck = true;
    bool recordCoercions = false;
    bool simulate = false;
    bool reset = false;
    bool idQuery = false;
    bool debugPrint = false;
    // Paths as the caller wrote them: case and inner white space kept.
    std::string logFile;
    std::string selfTestLogFile;
    int32_t logLevel = 0;
    int32_t ddsLogLevel = 0;
    std::string logMode = "w";
    bool preferPcieConnection = false;
    bool ddsControl = false;
    bool ddsData = false;
    // As the caller wrote it (interface names are case-sensitive on Linux).
    std::string ddsNetworkInterface;
    int32_t ddsDomainId = -1;
    bool allowInvalidCal = false;
    int32_t lnpTimeout = 0;
    // TCP port of the module-side protocol (the modules serve 7117; a module or simulator serving
    // it elsewhere is named with DriverSetup=LNPPort=<port>).
    int32_t lnpPort = kLnpDefaultPort;
    bool initializedFromIvi = false;
    bool dataReaderEnabled = true;
    std::string model;
};

// Every field to its default except driverSetup, resourceName, reset and idQuery.
void SetDefaultOptions(DriverOptions& options);

// Slot-number text (as written before "=") -> value text; the first text stored under a key stays.
using SlotValueTable = std::map<std::string, std::string>;

// What the option parse writes besides the option block. All references must stay valid for the
// whole parse.
struct OptionParseFields {
    DriverOptions& options;
    // One comma-separated slot-number list per host that got a slot, in host order.
    std::vector<std::string>& slotLists;
    SlotValueTable& slotValues;
    // Formats the refusals; not used to throw: the parse throws InternalException.
    const ErrorStore& errorStore;
    FunctionLogger& functionLogger;
    SelfTestLogger& selfTestLogger;
};

// The session side of the option parse. The session implements optionParseFields and may
// override the DriverSetup hook.
class OptionParseTarget {
public:
    virtual ~OptionParseTarget();

    virtual OptionParseFields optionParseFields() = 0;

    // Receives every DriverSetup name the parse does not know itself (name and value lower case,
    // without white space). Default: refuses with 0x8004704B naming `name`.
    virtual void HandleDriverSetupOption(const std::string& name, const std::string& value);
};

// The whole parse of an Initialize option string: defaults restored, slot tables emptied, the IVI
// part and the DriverSetup part applied, then the named log files opened (function log first,
// its level set to logLevel). Refusals and logger failures are thrown as InternalException; the
// parse stops at the first one and keeps what was applied before it.
void ParseOptionString(const std::string& optionString, OptionParseTarget& target);

// The parse without opening the log files (the last step of ParseOptionString).
void ParseOptionText(const std::string& optionString, OptionParseTarget& target);
// Opens the log files the option block names; does nothing for an empty name.
void OpenNamedLogFiles(OptionParseTarget& target);

// One DriverSetup pair, name and value already lower case and without white space. `value` is
// also taken as the path or interface name where the option names one.
void ApplyDriverSetupOption(const std::string& name, const std::string& value, OptionParseTarget& target);
// "true", "vi_true", "1" / "false", "vi_false", "0"; anything else: InternalException 0x8004704C.
bool ParseBooleanOption(const std::string& value, const ErrorStore& errors);
// Decimal with optional sign; the leading digits count, the rest is ignored. No digit or outside
// the 32-bit range: InternalException 0x8004704C.
int32_t ParseIntegerOption(const std::string& value, const ErrorStore& errors);
// A "slots" value such as "(3,4,105)", "(1,3-5)" or "(2=a,7-8=b)": appends per-host slot lists and
// stores the slot texts.
void ParseSlotsOption(const std::string& value, OptionParseTarget& target);

// Lower-cases A to Z only (the C library's tolower in the C locale).
void ToLowerInPlace(std::string& text);
// Removes every character for which isspace holds, wherever it stands.
void RemoveWhiteSpace(std::string& text);
// Inserts "," before a known option name that is glued to the text before it.
void InsertOptionSeparators(std::string& text);
