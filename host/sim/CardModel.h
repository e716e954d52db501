#pragma once

// The description of a simulated card model: which instrument paths a card of that model holds,
// the typed value each starts with, and how each answers (plain value, command, text report,
// cache headers). Models are data: a JSON text in the form below, parsed once.
//
// {
//   "type": "digitizer_1_3",                     card type entry listed at the card root
//   "values":  { "<path>": <json value>, ... },  typed start values (10 integer, 10.0 real, ...)
//   "commands": [ "<path>", ... ],               PUT-only paths; any value kind is accepted
//   "reports":  { "<path>": "<text>", ... },     GET answers the text as text/plain
//   "noCache":  [ "<path>", ... ],               answered with "Cache-Control: no-cache"
//   "invalidate": { "<path>": [ "<item>", ... ] }, "X-Cache-Invalidate" items sent on a PUT
//   "fanout":   [ "<dir>/", ... ]                <dir>/ALL/<rest> reads and writes every child
// }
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

enum class PathRole { Value, Command, Report };

struct PathSpec {
    zure::Object value;                  // start value (Value), text string (Report), unused (Command)
    PathRole role = PathRole::Value;
    bool noCache = false;                // answer "Cache-Control: no-cache"
    std::vector<std::string> invalidate; // "X-Cache-Invalidate" items of a successful PUT
};

class CardModel {
public:
    // Parses a model description; throws std::invalid_argument with the reason.
    static CardModel fromJson(const std::string& text);
    // The built-in models by short name ("digitizer", "mfunc") or by type ("digitizer_1_3",
    // "mfunc_1_2"); throws std::invalid_argument for any other name.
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
