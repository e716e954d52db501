/*
 * Supplies the calibration part of a built-in model and the state behind the few calibration paths
 * that react. The model text declares paths, start values and commands; the reactions object
 * compares whole path strings built from the same card type, so a path renamed in one must be
 * renamed in the other. A write goes through refusal first and through written once taken, while a
 * read of the self calibration status is answered by liveValue after a run was started.
 */
#include "sim/ModelCalibrationArea.h"

#include "sim/ModelAreas.h"

namespace halqsim {

namespace {

// The leading slash makes the suffix match whole path segments, behind a card type of any name.
const char kReplace[] = "/calibration/full/adjustments/factory/replace";

bool endsWith(const std::string& text, const std::string& suffix) {
    // The size check has to come first: for a text shorter than the suffix the unsigned
    // subtraction would wrap, and compare would throw std::out_of_range.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// One internal reference's settings, "@REF@" standing for its name.
const char kReference[] = R"json(
    "@TYPE@/calibration/internal_references/@REF@/enabled": false,
    "@TYPE@/calibration/internal_references/@REF@/output_enabled": false,
    "@TYPE@/calibration/internal_references/@REF@/amplitude": 1.0,
    "@TYPE@/calibration/internal_references/@REF@/frequency": 1000.0)json";

std::string reference(const std::string& name) {
    std::string text = kReference;
    // Each pass searches from the start again, so the loop ends only because a name never contains
    // the marker itself; 5 is the marker's length. "@TYPE@" is left in place here.
    for (std::size_t at; (at = text.find("@REF@")) != std::string::npos;) text.replace(at, 5, name);
    return text;
}

}  // namespace

// The self, full and factory calibrations and the internal references (two on a digitizer, one
// on a multi-function card). Adjustment data and results are JSON documents held as texts.
std::string calibrationModelArea(const ModelShape& shape) {
    const bool digitizer = shape.kind == ModelShape::Kind::Digitizer;
    // A reference block has no comma at either end, so two blocks need one between them; the text
    // before the splice ends with its own. A digitizer gets 2 x 4 = 8 entries, a multi-function
    // card 4.
    const std::string references = digitizer ? reference("REF1") + "," + reference("REF2") : reference("REF1");
    // The references are spliced in before the expansion, so that their "@TYPE@" is replaced along
    // with the rest.
    return expandModelText(R"json({
  "values": {
    "@TYPE@/calibration/allow_invalid": false,
    "@TYPE@/calibration/self/status": {"code": 1000, "message": ""},
    "@TYPE@/calibration/self/results": "{\"passed\": true, \"checks\": []}",
    "@TYPE@/calibration/self/report": "Self calibration report of {card}",
    "@TYPE@/calibration/self/log": "",
    "@TYPE@/calibration/self/adjustments/data": "{\"gain\": 1.0, \"offset\": 0.0}",
    "@TYPE@/calibration/self/adjustments/date": "2026-01-05T10:00:00Z",
    "@TYPE@/calibration/self/adjustments/is_saved": false,
    "@TYPE@/calibration/full/load_by_default": true,
    "@TYPE@/calibration/full/special_operations": "",
    "@TYPE@/calibration/full/adjustments/data": "{\"gain\": 1.0, \"offset\": 0.0}",
    "@TYPE@/calibration/full/adjustments/date": "2025-11-20T09:00:00Z",
    "@TYPE@/calibration/full/adjustments/is_saved": true,
    "@TYPE@/calibration/full/adjustments/factory/date": "2025-06-01T08:00:00Z",
    "@TYPE@/calibration/full/adjustments/factory/data": "{\"gain\": 1.0, \"offset\": 0.0}",)json" +
                               references + R"json(
  },
  "commands": [
    "@TYPE@/calibration/self/init",
    "@TYPE@/calibration/self/adjustments/save",
    "@TYPE@/calibration/self/adjustments/load_saved",
    "@TYPE@/calibration/self/adjustments/clear_saved",
    "@TYPE@/calibration/full/adjustments/save",
    "@TYPE@/calibration/full/adjustments/load_saved",
    "@TYPE@/calibration/full/adjustments/clear_saved",
    "@TYPE@/calibration/full/adjustments/factory/replace",
    "@TYPE@/calibration/full/adjustments/factory/load"
  ],
  "noCache": [
    "@TYPE@/calibration/self/status",
    "@TYPE@/calibration/self/adjustments/is_saved",
    "@TYPE@/calibration/full/adjustments/is_saved"
  ]
})json",
                           shape);
}

bool isFactoryReplacePath(const std::string& path) { return endsWith(path, kReplace); }

CalibrationReactions::CalibrationReactions(const std::string& type)
    : self_(type + "/calibration/self/"), full_(type + "/calibration/full/") {}

// Both settings are read at each status request, not at the init, so a change also applies to a
// run already started.
void CalibrationReactions::setSelfCalibration(std::chrono::milliseconds duration, bool fails) {
    duration_ = duration;
    fails_ = fails;
}

void CalibrationReactions::setFactoryPassword(std::optional<std::string> password) { password_ = std::move(password); }

bool CalibrationReactions::liveValue(const std::string& path, zure::Object& out) const {
    // Returning false leaves out untouched; until the first init the stored status, code 1000,
    // stands.
    if (!runStarted_ || path != self_ + "status") return false;
    const bool running = std::chrono::steady_clock::now() < *runStarted_ + duration_;
    out = zure::Object();
    // With the 50 ms default, a read 20 ms after the init gives 1001 and one at 50 ms or later
    // gives 1002, or 1003 when set to fail.
    out["code"] = zure::Object(running ? 1001LL : fails_ ? 1003LL : 1002LL);
    out["message"] = zure::Object(running ? "Self calibration running"
                                          : fails_ ? "Self calibration failed" : "Self calibration passed");
    return true;
}

std::string CalibrationReactions::refusal(const std::string& path, const zure::Object& value) const {
    if (path != full_ + "adjustments/factory/replace") return {};
    // The order matters: the password must be set before it is dereferenced, and the value must be
    // a string before its text is read.
    if (password_ && value.kind() == zure::Object::string && value.stringRef() == *password_) return {};
    return "PUT " + path + ": the factory password was refused";
}

void CalibrationReactions::written(const std::string& path, std::map<std::string, PathSpec>& paths) {
    // Only the start time is stored, as liveValue derives the status from it; another init during
    // a run restarts the time.
    if (path == self_ + "init") {
        runStarted_ = std::chrono::steady_clock::now();
        return;
    }
    for (const std::string& area : {self_, full_}) {
        const bool save = path == area + "adjustments/save";
        // Loading commands match neither name and leave "is_saved" as it is.
        if (!save && path != area + "adjustments/clear_saved") continue;
        // Uses find rather than operator[], so that a path the model does not declare is not
        // created by a command.
        auto saved = paths.find(area + "adjustments/is_saved");
        if (saved != paths.end()) saved->second.value = zure::Object(save);
    }
}

}  // namespace halqsim
