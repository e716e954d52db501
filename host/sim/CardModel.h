#pragma once

// The description of a simulated card model: which instrument paths a card of that model holds,
// the typed value each starts with, and how each answers (plain value, command, text report,
// cache headers). Models are data: a JSON text in the form below, parsed once.
//
// {
//   "type": "digitizer_1_3",                     card type entry listed at the card root
//   "values":  { "<path>": <json value>, ... },  typed start values (10 integer, 10.0 real, ...)
//   "commands": [ "<path>", ... ],               PUT-only paths; any value kind is accepted
//   "records": { "<path>": [ "<member>", ... ] }, PUT-only paths taking an object whose members
//                                                set the sibling values of those names at once
//   "reports":  { "<path>": "<text>", ... },     GET answers the text as text/plain
//   "noCache":  [ "<path>", ... ],               answered with "Cache-Control: no-cache"
//   "readOnly": [ "<path>", ... ],               values a PUT refuses with 405
//   "directories": [ "<dir>/", ... ],            directories that list nothing of their own ([])
//   "invalidate": { "<path>": [ "<item>", ... ] }, "X-Cache-Invalidate" items sent on a PUT
//   "fanout":   [ "<dir>/", ... ]                <dir>/ALL/<rest> reads and writes every child
//   "shared":   [ "<path>", ... ]                the paths of one entry (after brace expansion)
//                                                hold one setting: a PUT to one writes them all
// }
// A record write carries any of its members (a member it does not name is refused), each of the
// kind its sibling value holds, so {"record_size": 10, "sample_rate": 1.0} suits a record that
// also names "oversample".
// A key may hold one or more brace groups, "ch/{CH1,CH2}/range", expanded into one path per item.
// The text "{card}" inside a string value is replaced by the card's name when a card is built. A
// value that is the whole text "{stream_id:N}" (N decimal or 0x hex) becomes the integer stream id
// N + slot * 65536 + instance * 256 of a card named "slot<slot>_<instance>", computed in 32 bits
// and sign-extended, so that "{stream_id:0x80000001}" gives a negative id.

#include <map>
#include <string>
#include <vector>

#include "transport/ZureObject.h"

struct json_t;

namespace halqsim {

// Directory: the hidden entry "<dir>/." that keeps an empty directory listed; it answers 404 itself.
enum class PathRole { Value, Command, Report, Record, Directory };

struct PathSpec {
    zure::Object value;                  // start value (Value), text string (Report), unused (Command)
    PathRole role = PathRole::Value;
    bool noCache = false;                // answer "Cache-Control: no-cache"
    bool readOnly = false;               // Value: a PUT answers 405
    std::vector<std::string> invalidate; // "X-Cache-Invalidate" items of a successful PUT
    std::vector<std::string> members;    // Record: the sibling values its members set
    std::vector<std::string> sharedWith; // Value: the other paths of its "shared" entry
};

class CardModel {
public:
    // Parses a model description; throws std::invalid_argument with the reason.
    static CardModel fromJson(const std::string& text);
    // The same for a model given in parts (the first names the type); see sim/ModelAreas.h.
    static CardModel fromJsonParts(const std::vector<std::string>& parts);
    // The built-in models by short name or by type; throws std::invalid_argument for any other name:
    //   "digitizer"  (type "digitizer_1_3", the default for that type) model "KMR-7710", CH1..CH4
    //   "digitizer2" (type "digitizer_1_3") model "KMR-7702", CH1..CH2
    //   "mfunc"      (type "mfunc_1_2") model "KMR-7720": DAC1..2, TACH1..2, DIO1..4 (DIO4 without
    //                sampling settings)
    // Every analog channel "<type>/channels/CHn/" and "ALL/" holds the channel tree: the settings,
    // "configure", "auto_range_once", "auto_cal", "auto_zero", "filter/", "overload/", "sampling/".
    static const CardModel& builtin(const std::string& name);
    static std::vector<std::string> builtinNames();
    // The model of a chassis controller entry: "platform/" with the time and LXI settings.
    static const CardModel& controller();

    const std::string& type() const { return type_; }
    const std::map<std::string, PathSpec>& paths() const { return paths_; }
    const std::vector<std::string>& fanouts() const { return fanouts_; }

private:
    std::string type_;
    std::map<std::string, PathSpec> paths_;
    std::vector<std::string> fanouts_;
};

// JSON text -> zure value: null undefined, true/false boolean, integer, real, string, array, object.
// Throws std::invalid_argument when the text is not JSON.
zure::Object zureFromJsonText(const std::string& text);
zure::Object zureFromJson(const json_t* json);

}  // namespace halqsim
