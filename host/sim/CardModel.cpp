/*
 * Turns JSON text into the table of paths that a simulated card answers, and holds the texts of
 * the built-in models. A built-in text has its tokens filled in, is joined with its area texts by
 * withAreas, and goes to fromJsonParts, which merges the parts into one JSON tree and then reads
 * that tree section by section. Sections that create paths are read before those that only add
 * attributes, because an attribute for an undeclared path is refused. Brace groups are expanded on
 * the way, so one key can fill several paths. The built-in models are parsed once and handed out
 * by reference.
 */
#include "sim/CardModel.h"

#include "sim/ModelAreas.h"

#include <jansson.h>

#include <memory>
#include <stdexcept>

namespace halqsim {

namespace {

// The built-in models. Reals are written with a decimal point so that they stay reals.
// The digitizer models differ in their model text and channel count; "@CH@" becomes the brace
// group of their channel names, "@STREAM_IDS@" one stream id per channel.
const char kDigitizerTemplate[] = R"json({
  "type": "digitizer_1_3",
  "values": {
    "common/vendor": "Corvane",
    "common/model": "@MODEL@",
    "common/serial": "@SERIAL@-{card}",
    "common/version": "1.3.0",
    "common/temperature": 41.5,
    "common/error_queue/count": 0,
    "common/error_queue/next_entry": {"error_code": 0, "args": []},
    "common/self_test/status": 0,
    "common/self_test/message": "Self test passed",
    "common/stream/enable": false,
    "common/stream/enable_dds": false,
    @STREAM_IDS@
    "digitizer_1_3/channels/@CH@/enabled": true,
    "digitizer_1_3/channels/@CH@/coupling": 1,
    "digitizer_1_3/channels/@CH@/weighting": 1000,
    "digitizer_1_3/channels/@CH@/mode": 1000,
    "digitizer_1_3/channels/@CH@/function": 1000,
    "digitizer_1_3/channels/@CH@/auto_range_mode": 1001,
    "digitizer_1_3/channels/@CH@/auto_range_direction": 1000,
    "digitizer_1_3/channels/@CH@/impedance": 1000000.0,
    "digitizer_1_3/channels/@CH@/range": 10.0,
    "digitizer_1_3/channels/@CH@/iepe_current": 0.004,
    "digitizer_1_3/channels/@CH@/offset": 0.0,
    "digitizer_1_3/channels/@CH@/iepe/enabled": false,
    "digitizer_1_3/channels/@CH@/filter/bypass": false,
    "digitizer_1_3/channels/@CH@/filter/max_frequency": 20000.0,
    "digitizer_1_3/channels/@CH@/filter/min_frequency": 0.0,
    "digitizer_1_3/channels/@CH@/filter/type": 1000,
    "digitizer_1_3/channels/@CH@/overload/status": 0,
    "digitizer_1_3/channels/@CH@/overload/latch_enabled": 0,
    "digitizer_1_3/channels/@CH@/overload/indicator": 0,
    "digitizer_1_3/channels/@CH@/overload/event_enabled": 0,
    "digitizer_1_3/channels/@CH@/overload/user_limit_enabled": false,
    "digitizer_1_3/channels/@CH@/overload/otd_enabled": false,
    "digitizer_1_3/channels/@CH@/overload/user_upper_limit": 10.0,
    "digitizer_1_3/channels/@CH@/overload/user_lower_limit": -10.0,
    "digitizer_1_3/channels/@CH@/sampling/clock_frequency": 13107200.0,
    "digitizer_1_3/channels/@CH@/sampling/sample_rate": 51200.0,
    "digitizer_1_3/channels/@CH@/sampling/span": 20000.0,
    "digitizer_1_3/channels/@CH@/sampling/group_delay": 0.0,
    "digitizer_1_3/channels/@CH@/sampling/record_size": 1024,
    "digitizer_1_3/channels/@CH@/sampling/oversample": false,
    "digitizer_1_3/channels/@CH@/sampling/multipass": false,
    "digitizer_1_3/channels/@CH@/sampling/prescaler": 1,
    "digitizer_1_3/channels/@CH@/sampling/downsampling_factor": 1,
    "digitizer_1_3/channels/@CH@/sampling/filter_type": 1003,
    "digitizer_1_3/channels/@CH@/sampling/filter_coefficients": [@COEFFICIENTS@],
    "digitizer_1_3/sampling/sample_rate": 51200.0,
    "digitizer_1_3/sampling/record_size": 1024,
    "digitizer_1_3/sampling/ranges": [0.1, 0.2, 0.5, 1.0, 2.0, 2.5, 5.0, 10.0],
    "digitizer_1_3/sampling/sample_rates": [100.0, 200.0, 400.0, 800.0, 1600.0, 3200.0, 6400.0, 12800.0, 25600.0,
                                            51200.0, 102400.0, 204800.0],
    "digitizer_1_3/measurement/state": 1000,
    "digitizer_1_3/measurement/num_fifo_records": 0,
    "digitizer_1_3/measurement/num_acquired_records": 0,
    "digitizer_1_3/measurement/num_records_per_trigger": 1,
    "digitizer_1_3/measurement/fifo_mode": 1000,
    "digitizer_1_3/measurement/data_format": 1001,
    "digitizer_1_3/measurement/stream_id": "{stream_id:0x40}"
  },
  "commands": [
    "common/reset",
    "common/self_test/init",
    "digitizer_1_3/channels/@CH@/auto_range_once",
    "digitizer_1_3/channels/@CH@/auto_cal",
    "digitizer_1_3/channels/@CH@/auto_zero",
    "digitizer_1_3/channels/@CH@/overload/clear",
    "digitizer_1_3/measurement/initiate",
    "digitizer_1_3/measurement/abort",
    "digitizer_1_3/measurement/clear_buffer",
    "digitizer_1_3/measurement/flush_records",
    "digitizer_1_3/measurement/wait_for_records"
  ],
  "records": {
    "digitizer_1_3/channels/@CH@/configure": ["enabled", "coupling", "range", "mode", "function"],
    "digitizer_1_3/channels/@CH@/filter/configure": ["min_frequency", "max_frequency"],
    "digitizer_1_3/channels/@CH@/overload/configure":
      ["latch_enabled", "indicator", "user_limit_enabled", "user_upper_limit", "user_lower_limit"],
    "digitizer_1_3/channels/@CH@/sampling/configure": ["record_size", "sample_rate", "oversample"]
  },
  "reports": {
    "common/self_test/report": "{\"result\": 0, \"message\": \"Self test passed\"}"
  },
  "noCache": [
    "common/temperature",
    "common/error_queue/count",
    "common/error_queue/next_entry",
    "common/self_test/status",
    "common/self_test/message",
    "digitizer_1_3/channels/@CH@/overload/status",
    "digitizer_1_3/measurement/state",
    "digitizer_1_3/measurement/num_fifo_records",
    "digitizer_1_3/measurement/num_acquired_records"
  ],
  "invalidate": {
    "common/reset": ["../*"],
    "digitizer_1_3/sampling/sample_rate": ["../channels/*/sampling/sample_rate"]
  },
  "fanout": ["digitizer_1_3/channels/"]
})json";

// Continues the search behind the inserted text, so a replacement that itself contains the token
// is not expanded again and the loop ends. An empty replacement deletes the token. The token must
// not be empty, since an empty one is found at every position.
void replaceAll(std::string& text, const std::string& token, const std::string& by) {
    for (std::size_t at = 0; (at = text.find(token, at)) != std::string::npos; at += by.size()) text.replace(at, token.size(), by);
}

// Fills the template for channels CH1 to CH<channels>. For two channels "@CH@" becomes
// "{CH1,CH2}", which stays in the keys until expandBraces splits them. At least one channel is
// needed: with none the group would be "{}", and the resulting "channels//enabled" is refused by
// checkPath.
std::string digitizerModel(const std::string& model, const std::string& serial, int channels) {
    std::string text = kDigitizerTemplate, names, streamIds;
    for (int n = 1; n <= channels; ++n) {
        std::string channel = "CH" + std::to_string(n);
        names += (n > 1 ? "," : "") + channel;
        // Stream ids differ per channel, so they can't share one brace-group key and get a line
        // each: channel 2 gives "{stream_id:2}". Every line ends in a comma, which is valid JSON
        // only because the template has further entries after the token.
        streamIds += "\"digitizer_1_3/channels/" + channel + "/stream_id\": \"{stream_id:" + std::to_string(n) + "}\",\n    ";
    }
    // 64 taps of a moving average: any array of reals serves, the module does not filter.
    std::string coefficients;
    // A tap is 1/64 = 0.015625, so the 64 taps add up to 1. The first is written without a leading
    // comma to keep the array valid JSON.
    for (int i = 0; i < 64; ++i) coefficients += i ? ", 0.015625" : "0.015625";
    replaceAll(text, "@MODEL@", model);
    replaceAll(text, "@SERIAL@", serial);
    replaceAll(text, "@STREAM_IDS@", streamIds);
    replaceAll(text, "@CH@", "{" + names + "}");
    replaceAll(text, "@COEFFICIENTS@", coefficients);
    return text;
}

// The multi-function card's stream numbers (the id's low byte) are the ones the driver names its
// streams by: DAC n is n, TACH n is 10 + n, and 0 is the card's measurement stream, whose
// multi-function information packets the driver files as "MfuncInfo". Its two DAC channels run
// from one sampling clock, so a clock frequency written to either is the other's as well.
const char kMultiFunctionModel[] = R"json({
  "type": "mfunc_1_2",
  "values": {
    "common/vendor": "Corvane",
    "common/model": "KMR-7720",
    "common/serial": "KMR7720-{card}",
    "common/version": "1.2.4",
    "common/temperature": 39.0,
    "common/error_queue/count": 0,
    "common/error_queue/next_entry": {"error_code": 0, "args": []},
    "common/self_test/status": 0,
    "common/self_test/message": "Self test passed",
    "common/stream/enable": false,
    "common/stream/enable_dds": false,
    "mfunc_1_2/dac/channels/DAC1/stream_id": "{stream_id:1}",
    "mfunc_1_2/dac/channels/DAC2/stream_id": "{stream_id:2}",
    "mfunc_1_2/tach/channels/TACH1/stream_id": "{stream_id:11}",
    "mfunc_1_2/tach/channels/TACH2/stream_id": "{stream_id:12}",
    "mfunc_1_2/dio/channels/DIO1/stream_id": "{stream_id:0x80000001}",
    "mfunc_1_2/dio/channels/DIO2/stream_id": "{stream_id:0x80000002}",
    "mfunc_1_2/dio/channels/DIO3/stream_id": "{stream_id:0x80000003}",
    "mfunc_1_2/dio/channels/DIO4/stream_id": "{stream_id:0x80000004}",
    "mfunc_1_2/measurement/stream_id": "{stream_id:0}",
    "mfunc_1_2/measurement/state": 1000,
    "mfunc_1_2/measurement/num_fifo_records": 0,
    "mfunc_1_2/measurement/num_acquired_records": 0,
    "mfunc_1_2/measurement/num_records_per_trigger": 1,
    "mfunc_1_2/measurement/fifo_mode": 1000,
    "mfunc_1_2/measurement/data_format": 1001,
    "mfunc_1_2/dio/channels/{DIO1,DIO2,DIO3}/sampling/clock_frequency": 13107200.0,
    "mfunc_1_2/dio/channels/{DIO1,DIO2,DIO3}/sampling/sample_rate": 51200.0,
    "mfunc_1_2/dio/channels/{DIO1,DIO2,DIO3}/sampling/span": 20000.0,
    "mfunc_1_2/dio/channels/{DIO1,DIO2,DIO3}/sampling/record_size": 1024,
    "mfunc_1_2/dio/channels/{DIO1,DIO2,DIO3}/sampling/prescaler": 1,
    "mfunc_1_2/dac/channels/{DAC1,DAC2}/sampling/clock_frequency": 13107200.0,
    "mfunc_1_2/dac/channels/{DAC1,DAC2}/sampling/sample_rate": 51200.0,
    "mfunc_1_2/dac/channels/{DAC1,DAC2}/sampling/span": 20000.0,
    "mfunc_1_2/dac/channels/{DAC1,DAC2}/sampling/record_size": 1024,
    "mfunc_1_2/dac/channels/{DAC1,DAC2}/sampling/prescaler": 1,
    "mfunc_1_2/sampling/sample_rates": [100.0, 200.0, 400.0, 800.0, 1600.0, 3200.0, 6400.0, 12800.0, 25600.0,
                                        51200.0, 102400.0, 204800.0],
    "mfunc_1_2/sync/ptp/domain": 0,
    "mfunc_1_2/sync/auto_configure": true
  },
  "commands": [
    "common/reset",
    "common/self_test/init",
    "mfunc_1_2/measurement/initiate",
    "mfunc_1_2/measurement/abort",
    "mfunc_1_2/measurement/clear_buffer",
    "mfunc_1_2/measurement/flush_packets",
    "mfunc_1_2/measurement/wait_for_records"
  ],
  "records": {
    "mfunc_1_2/dio/channels/{DIO1,DIO2,DIO3}/sampling/configure": ["record_size", "sample_rate"]
  },
  "reports": {
    "common/self_test/report": "{\"result\": 0, \"message\": \"Self test passed\"}"
  },
  "noCache": [
    "common/temperature",
    "common/error_queue/count",
    "common/error_queue/next_entry",
    "common/self_test/status",
    "common/self_test/message",
    "mfunc_1_2/measurement/state",
    "mfunc_1_2/measurement/num_fifo_records",
    "mfunc_1_2/measurement/num_acquired_records"
  ],
  "invalidate": {
    "common/reset": ["../*"]
  },
  "fanout": ["mfunc_1_2/dac/channels/", "mfunc_1_2/dio/channels/"],
  "shared": ["mfunc_1_2/dac/channels/{DAC1,DAC2}/sampling/clock_frequency"]
})json";

// A chassis controller lists no card type, so discovery leaves it out; the driver finds it by
// reading "<entry>/platform/" for every entry of the host's card listing.
const char kControllerModel[] = R"json({
  "type": "controller",
  "values": {
    "platform/time/source": "PTP",
    "platform/time/ptp_domain": 0,
    "platform/lxidomain": 0
  },
  "noCache": ["platform/time/source", "platform/time/ptp_domain", "platform/lxidomain"]
})json";

// Gives up one jansson reference. Only a pointer whose reference we own may go into a JsonPtr,
// such as the result of json_loadb; what json_object_get returns is borrowed from its container
// and would be released twice.
struct JsonDeleter {
    void operator()(json_t* json) const { json_decref(json); }
};
using JsonPtr = std::unique_ptr<json_t, JsonDeleter>;

// Flags of 0 make jansson accept only an object or an array at the top level, so callers still
// have to check for an object. Empty text is an error too, which means a part with nothing to add
// must be "{}" and not "".
JsonPtr parseJson(const std::string& text) {
    json_error_t error;
    JsonPtr root(json_loadb(text.data(), text.size(), 0, &error));
    if (!root)
        throw std::invalid_argument("bad JSON at line " + std::to_string(error.line) + ": " + error.text);
    return root;
}

// "a/{x,y}/b" -> "a/x/b", "a/y/b"; every brace group is expanded, so two groups give a product.
void expandBraces(const std::string& key, std::vector<std::string>& out) {
    // Only the first group is split here; the recursive calls deal with the groups behind it. A
    // key without a complete group is kept as it stands and ends the recursion. The group closes
    // at the first '}', so groups can't be nested.
    std::size_t open = key.find('{');
    std::size_t close = open == std::string::npos ? open : key.find('}', open);
    if (close == std::string::npos) {
        out.push_back(key);
        return;
    }
    // For "a/{x,y}/b" the braces are at 2 and 6, so the head is "a/", the items are the 3
    // characters "x,y" and the tail is "/b".
    std::string head = key.substr(0, open), tail = key.substr(close + 1);
    std::string items = key.substr(open + 1, close - open - 1);
    std::size_t start = 0;
    for (;;) {
        // At the last item comma is npos, and the huge count npos - start is cut by substr to what
        // is left of items. An empty group therefore still yields one path, with an empty name in
        // it.
        std::size_t comma = items.find(',', start);
        // The tail may hold more groups: "a/{x,y}/{1,2}" first recurses with "a/x/{1,2}", giving
        // "a/x/1" and "a/x/2", and then with "a/y/{1,2}".
        expandBraces(head + items.substr(start, comma - start) + tail, out);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

// Reads a list section and expands the braces of its entries, so the result can be longer than the
// array. The section name serves only the error texts.
std::vector<std::string> stringList(const json_t* array, const char* section) {
    std::vector<std::string> out;
    // json_object_get gives null for a section the model does not have, which makes the list
    // sections optional.
    if (!array) return out;
    if (!json_is_array(array)) throw std::invalid_argument(std::string("model section '") + section + "' must be an array");
    std::size_t i;
    json_t* item;
    json_array_foreach(array, i, item) {
        if (!json_is_string(item))
            throw std::invalid_argument(std::string("model section '") + section + "' must hold strings");
        expandBraces(std::string(json_string_value(item), json_string_length(item)), out);
    }
    return out;
}

// Keeps the keys of the path map in one form, without empty segments, so that a path has a single
// spelling. It runs on expanded paths and so also catches an empty item in a brace group.
void checkPath(const std::string& path) {
    if (path.empty() || path.front() == '/' || path.back() == '/' || path.find("//") != std::string::npos)
        throw std::invalid_argument("bad model path '" + path + "'");
}

// Adds one part's sections to the model text parsed so far. Object sections must not declare a
// path twice (two areas claiming one path is a model error, not an override); list sections append.
void mergePart(json_t* into, const json_t* part) {
    // Sections are handled by their JSON kind and not by name, so a new object or list section
    // merges without a change here.
    if (!json_is_object(part)) throw std::invalid_argument("a model part must be a JSON object");
    const char* section;
    json_t* value;
    json_object_foreach(const_cast<json_t*>(part), section, value) {
        json_t* have = json_object_get(into, section);
        if (!have) {
            // json_object_set takes a reference of its own, so the section outlives the part it
            // came from. Later parts are then merged into this same section.
            json_object_set(into, section, value);
        } else if (json_is_object(have) && json_is_object(value)) {
            const char* key;
            json_t* item;
            json_object_foreach(value, key, item) {
                // Keys are compared as written, before their braces are expanded. This holds for
                // "invalidate" as well: a second part can't add items under "common/reset" once an
                // earlier part has that key.
                if (json_object_get(have, key))
                    throw std::invalid_argument(std::string("model path '") + key + "' declared twice in '" + section + "'");
                json_object_set(have, key, item);
            }
        } else if (json_is_array(have) && json_is_array(value)) {
            // Entries are appended without looking for duplicates. For a flag such as "noCache" a
            // repeated path just sets the flag again.
            json_array_extend(have, value);
        } else if (!json_equal(have, value)) {
            throw std::invalid_argument(std::string("model parts disagree on '") + section + "'");
        }
    }
}

// Joins the names for use in a key: CH1 and CH2 become "{CH1,CH2}". No channels give "{}", which
// expandBraces turns into a path with an empty segment.
std::string channelGroup(const std::vector<std::string>& channels) {
    std::string names;
    for (const auto& channel : channels) names += (names.empty() ? "" : ",") + channel;
    return "{" + names + "}";
}

// The model text must stay in front, because fromJsonParts takes the first part as the tree into
// which the others are merged. An area that has nothing for this shape still has to return a JSON
// object.
std::vector<std::string> withAreas(const std::string& model, const ModelShape& shape) {
    return {model,
            referenceOscillatorModelArea(shape),
            triggerModelArea(shape),
            syncModelArea(shape),
            calibrationModelArea(shape),
            storageModelArea(shape),
            strainTemperatureModelArea(shape),
            tachDioModelArea(shape),
            dacModelArea(shape),
            timeEventsModelArea(shape),
            alarmModelArea(shape)};
}

// Names the channels exactly as digitizerModel does, CH1 upwards. Both must be called with the
// same count, or the area texts would describe other channels than the main text.
ModelShape digitizerShape(int channels, bool bridgeInputs = true) {
    ModelShape shape;
    shape.bridgeInputs = bridgeInputs;
    shape.type = "digitizer_1_3";
    for (int n = 1; n <= channels; ++n) shape.channels.push_back("CH" + std::to_string(n));
    return shape;
}

}  // namespace

// Keeps the JSON kind, since code that reads the values tells integers from reals: DacOutput, for
// one, takes a ramp rate of 2.0 as two seconds but an integer 2 as no ramp. Arrays and objects are
// converted recursively, and strings are copied, so the result does not depend on the JSON tree.
zure::Object zureFromJson(const json_t* json) {
    switch (json_typeof(json)) {
    case JSON_NULL: return zure::Object();
    case JSON_TRUE: return zure::Object(true);
    case JSON_FALSE: return zure::Object(false);
    case JSON_INTEGER: return zure::Object(static_cast<long long>(json_integer_value(json)));
    case JSON_REAL: return zure::Object(json_real_value(json));
    case JSON_STRING: return zure::Object(std::string(json_string_value(json), json_string_length(json)));
    case JSON_ARRAY: {
        zure::Object array;
        array.resize(json_array_size(json));
        for (std::size_t i = 0; i < json_array_size(json); ++i) array[i] = zureFromJson(json_array_get(json, i));
        return array;
    }
    case JSON_OBJECT: {
        // An object without members leaves this default-built value untouched, so "{}" converts to
        // the same thing as null.
        zure::Object object;
        const char* name;
        json_t* member;
        json_object_foreach(const_cast<json_t*>(json), name, member) object[name] = zureFromJson(member);
        return object;
    }
    }
    return zure::Object();
}

// JSON_DECODE_ANY admits a bare value such as 10.0 or "text" at the top level, which parseJson
// refuses. The tree is released on return, after its contents have been converted.
zure::Object zureFromJsonText(const std::string& text) {
    json_error_t error;
    JsonPtr root(json_loadb(text.data(), text.size(), JSON_DECODE_ANY, &error));
    if (!root) throw std::invalid_argument(std::string("bad JSON value: ") + error.text);
    return zureFromJson(root.get());
}

// Works on its own copy of the text, so one template can serve several shapes. "@CH@" suits only
// shapes that have channels: an empty list makes it "{}", and a path built from that is refused
// when the model is parsed.
std::string expandModelText(std::string text, const ModelShape& shape) {
    replaceAll(text, "@TYPE@", shape.type);
    replaceAll(text, "@CH@", channelGroup(shape.channels));
    return text;
}

CardModel CardModel::fromJson(const std::string& text) { return fromJsonParts({text}); }

// Works in three steps: merge the parts, create the paths with their roles (values, commands,
// directories, reports, records), then attach attributes to them. The order matters, as the third
// step only looks paths up. An exception at any step discards the half-built model.
CardModel CardModel::fromJsonParts(const std::vector<std::string>& parts) {
    if (parts.empty()) throw std::invalid_argument("a card model needs at least one part");
    JsonPtr root = parseJson(parts.front());
    if (!json_is_object(root.get())) throw std::invalid_argument("a card model must be a JSON object");
    // The parsed part is a temporary that lives until the end of this statement. What mergePart
    // took from it stays alive through the references held by the root.
    for (std::size_t i = 1; i < parts.size(); ++i) mergePart(root.get(), parseJson(parts[i]).get());
    CardModel model;
    const json_t* type = json_object_get(root.get(), "type");
    // A missing type comes back as null, which json_is_string rejects. A '/' is refused because
    // the type is a single path segment: DacOutput puts it in front of "/dac/channels/" to find
    // its channels.
    if (!json_is_string(type) || json_string_length(type) == 0 || std::string(json_string_value(type)).find('/') != std::string::npos)
        throw std::invalid_argument("a card model needs a 'type' name without '/'");
    model.type_ = json_string_value(type);

    // Creates the expanded paths of one key, all with the same role and start value. A path that
    // exists already gets the new role and value, so of two sections naming it the one read later
    // decides.
    auto add = [&](const std::string& key, PathRole role, const json_t* value) {
        std::vector<std::string> paths;
        expandBraces(key, paths);
        for (const auto& path : paths) {
            checkPath(path);
            PathSpec& spec = model.paths_[path];
            spec.role = role;
            spec.value = value ? zureFromJson(value) : zure::Object();
        }
    };
    const char* key;
    json_t* value;
    if (json_t* values = json_object_get(root.get(), "values")) {
        if (!json_is_object(values)) throw std::invalid_argument("model section 'values' must be an object");
        json_object_foreach(values, key, value) add(key, PathRole::Value, value);
    }
    for (const auto& path : stringList(json_object_get(root.get(), "commands"), "commands")) add(path, PathRole::Command, nullptr);
    for (const auto& dir : stringList(json_object_get(root.get(), "directories"), "directories")) {
        if (dir.empty() || dir.back() != '/') throw std::invalid_argument("a directory must end in '/': '" + dir + "'");
        // The added "." makes "a/b/" into "a/b/.", which no longer ends in '/' and so passes
        // checkPath.
        add(dir + ".", PathRole::Directory, nullptr);
    }
    if (json_t* reports = json_object_get(root.get(), "reports")) {
        if (!json_is_object(reports)) throw std::invalid_argument("model section 'reports' must be an object");
        json_object_foreach(reports, key, value) {
            if (!json_is_string(value)) throw std::invalid_argument("a report must be a text");
            add(key, PathRole::Report, value);
        }
    }
    if (json_t* records = json_object_get(root.get(), "records")) {
        if (!json_is_object(records)) throw std::invalid_argument("model section 'records' must be an object");
        json_object_foreach(records, key, value) {
            // Members are names next to the record and not paths, hence the ban on '/'. With the
            // member "range", the record "channels/CH1/configure" refers to "channels/CH1/range".
            // An empty list is refused, as such a record could set nothing.
            std::vector<std::string> members = stringList(value, "records");
            if (members.empty()) throw std::invalid_argument(std::string("the record '") + key + "' names no member");
            for (const auto& member : members)
                if (member.empty() || member.find('/') != std::string::npos)
                    throw std::invalid_argument("bad record member '" + member + "'");
            add(key, PathRole::Record, nullptr);
            std::vector<std::string> paths;
            expandBraces(key, paths);
            // add has just created these paths, so the index operator finds them and only the
            // member list is filled in. A key with {DIO1,DIO2,DIO3} gives three records with the
            // same members.
            for (const auto& path : paths) model.paths_[path].members = members;
        }
    }
    // Looks a path up without creating it, unlike the index operator of the map. A misspelt path
    // in an attribute section thus stops the parse instead of adding an entry with default
    // settings.
    auto declared = [&](const std::string& path) -> PathSpec& {
        auto it = model.paths_.find(path);
        if (it == model.paths_.end()) throw std::invalid_argument("model attribute for unknown path '" + path + "'");
        return it->second;
    };
    for (const auto& path : stringList(json_object_get(root.get(), "noCache"), "noCache")) declared(path).noCache = true;
    for (const auto& path : stringList(json_object_get(root.get(), "readOnly"), "readOnly")) {
        PathSpec& spec = declared(path);
        // Records and commands exist to be written, and reports have their own role, so the flag
        // is accepted for values only.
        if (spec.role != PathRole::Value) throw std::invalid_argument("only a value can be read-only: '" + path + "'");
        spec.readOnly = true;
    }
    if (json_t* invalidate = json_object_get(root.get(), "invalidate")) {
        if (!json_is_object(invalidate)) throw std::invalid_argument("model section 'invalidate' must be an object");
        json_object_foreach(invalidate, key, value) {
            std::vector<std::string> paths, items = stringList(value, "invalidate");
            expandBraces(key, paths);
            for (const auto& path : paths) {
                auto& list = declared(path).invalidate;
                // Appended and not assigned, so that two keys expanding to the same path add their
                // items together.
                list.insert(list.end(), items.begin(), items.end());
            }
        }
    }
    // Each entry is one setting, so its braces are expanded here and not by stringList.
    const json_t* shared = json_object_get(root.get(), "shared");
    if (shared && !json_is_array(shared)) throw std::invalid_argument("model section 'shared' must be an array");
    std::size_t index;
    json_t* entry;
    // For a missing section shared is null; jansson reports size 0 for it and the loop does not
    // run.
    json_array_foreach(shared, index, entry) {
        if (!json_is_string(entry)) throw std::invalid_argument("model section 'shared' must hold strings");
        std::vector<std::string> paths;
        expandBraces(std::string(json_string_value(entry), json_string_length(entry)), paths);
        for (const auto& path : paths) {
            PathSpec& spec = declared(path);
            if (spec.role != PathRole::Value) throw std::invalid_argument("only values can be shared: '" + path + "'");
            // Links each path to the others of its entry but not to itself. {DAC1,DAC2} leaves
            // DAC1 with DAC2 and DAC2 with DAC1; three paths would hold two links each. An entry
            // that expands to one path gets no link.
            for (const auto& other : paths)
                if (other != path) spec.sharedWith.push_back(other);
        }
    }
    // Fan-out directories are kept in a list of their own and create no entry in the path map.
    // Braces are already expanded here, so the list holds one directory per item.
    for (auto& dir : stringList(json_object_get(root.get(), "fanout"), "fanout")) {
        if (dir.empty() || dir.back() != '/') throw std::invalid_argument("a fan-out directory must end in '/'");
        model.fanouts_.push_back(dir);
    }
    return model;
}

// The first call builds all three models, so an error in one of them surfaces whichever name was
// asked for. Later calls reuse them, and the references stay valid until the program ends. Since
// C++11 the first call may come from several threads at once.
const CardModel& CardModel::builtin(const std::string& name) {
    static const CardModel digitizer = fromJsonParts(withAreas(digitizerModel("KMR-7710", "KMR7710", 4), digitizerShape(4)));
    static const CardModel digitizer2 = fromJsonParts(withAreas(digitizerModel("KMR-7702", "KMR7702", 2), digitizerShape(2, false)));
    // The shape has no channels, so an area text must not use "@CH@" in a path for this kind of
    // card. The key "x/@CH@/y" would end as "x//y" and fail checkPath.
    static const CardModel multiFunction = fromJsonParts(withAreas(kMultiFunctionModel, {ModelShape::Kind::MultiFunction, "mfunc_1_2", {}}));
    // Both digitizer models have the same type. Asking by type therefore gives the four-channel
    // one, and the two-channel one can be had only by its short name.
    if (name == "digitizer" || name == digitizer.type()) return digitizer;
    if (name == "digitizer2") return digitizer2;
    if (name == "mfunc" || name == multiFunction.type()) return multiFunction;
    throw std::invalid_argument("unknown card model '" + name + "' (known: digitizer, digitizer2, mfunc)");
}

// Has to be kept in step with the names that builtin accepts and with the list in its error text.
std::vector<std::string> CardModel::builtinNames() { return {"digitizer", "digitizer2", "mfunc"}; }

// Kept apart from builtin, which does not know this model by name. The text still needs a "type",
// because fromJsonParts refuses a model without one.
const CardModel& CardModel::controller() {
    static const CardModel model = fromJsonParts({kControllerModel, controllerSyncModelArea(), controllerTimeModelArea()});
    return model;
}

}  // namespace halqsim
