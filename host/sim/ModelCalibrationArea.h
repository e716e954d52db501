#pragma once

// The calibration paths of a card that react instead of holding plain values (the paths
// themselves are declared by calibrationModelArea, sim/ModelAreas.h):
//   <type>/calibration/self/init       (command) starts a self calibration: "status" then reads
//                                      {"code": 1001} for the set time (50 ms unless set), then
//                                      {"code": 1002} or, when the card is set to fail, 1003; the
//                                      time counts from the init, so a shorter one set meanwhile
//                                      ends the run; a reset ends it and the stored status answers
//                                      again
//   <type>/calibration/{self,full}/adjustments/save, clear_saved
//                                      (commands) set "adjustments/is_saved" true, false
//   <type>/calibration/full/adjustments/factory/replace
//                                      taken only when it carries the password a test set; with
//                                      none set, every value is refused
// Not synchronized: the card calls it under its own lock.

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "sim/CardModel.h"
#include "transport/ZureObject.h"

namespace halqsim {

// "An internal error has occurred: %s." in the driver's tables: a refused factory password.
inline constexpr long long kFactoryPasswordError = 0x80044000;

// The factory replace path of any card type; its value is masked in the request log.
bool isFactoryReplacePath(const std::string& path);

class CalibrationReactions {
public:
    explicit CalibrationReactions(const std::string& type);

    void setSelfCalibration(std::chrono::milliseconds duration, bool fails);
    void setFactoryPassword(std::optional<std::string> password);

    // The self calibration's status once a run was started.
    bool liveValue(const std::string& path, zure::Object& out) const;
    // Why the write is refused, as the argument of the queued error (it never holds the value);
    // empty when it is taken.
    std::string refusal(const std::string& path, const zure::Object& value) const;
    // After a taken write to path: starts a run or changes the siblings the command sets.
    void written(const std::string& path, std::map<std::string, PathSpec>& paths);
    void reset() { runStarted_.reset(); }

private:
    std::string self_;
    std::string full_;
    std::chrono::milliseconds duration_{50};
    bool fails_ = false;
    std::optional<std::chrono::steady_clock::time_point> runStarted_;
    std::optional<std::string> password_;
};

}  // namespace halqsim
