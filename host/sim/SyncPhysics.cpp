/*
 * Decides when an armed card counts as synchronized, by modelling trigger lines and a controller
 * clock with alarms. A write to a card's "sync/initiate_sync" arms it, and its "is_synchronized"
 * then turns true at once or when the line or alarm named in its "sync/source" fires. Lines fire
 * from a card's own event writes or from an alarm routed through the controller, and alarms fire
 * only inside tick(). The public entry points take lock_, and the helpers they call rely on it
 * being held already.
 */
#include "sim/SyncPhysics.h"

#include <algorithm>
#include <cmath>

#include "sim/Card.h"

namespace halqsim {

namespace {

const char* const kAlarms[] = {"ALARM0", "ALARM1"};
const char* const kControllerLines[] = {"PXI0", "PXI1", "PXI2", "PXI3", "PXI4", "PXI5", "PXI6", "PXI7"};

std::string textAt(const Card& card, const std::string& path) {
    zure::Object value;
    if (!card.value(path, value) || value.kind() != zure::Object::string) return std::string();
    return value.toString();
}

// Drive mode 0 is the driven state; a missing or non-integer value counts as not driven.
bool drivenAt(const Card& card, const std::string& path) {
    zure::Object value;
    return card.value(path, value) && value.kind() == zure::Object::integer && value.toInt64() == 0;
}

// A number the driver may have written as an integer or a real; 0 for anything else.
double numberAt(const Card& card, const std::string& path) {
    zure::Object value;
    if (!card.value(path, value)) return 0;
    if (value.kind() == zure::Object::real) return value.toDouble();
    if (value.kind() == zure::Object::integer) return static_cast<double>(value.toInt64());
    return 0;
}

bool trueAt(const Card& card, const std::string& path) {
    zure::Object value;
    return card.value(path, value) && value.kind() == zure::Object::boolean && value.toBool();
}

}  // namespace

// Only the address is kept, here and in the armed set, so the card must outlive its use by this
// object.
void SyncPhysics::addCard(Card& card) {
    boost::mutex::scoped_lock hold(lock_);
    cards_.push_back(&card);
}

void SyncPhysics::setController(Card& controller) {
    boost::mutex::scoped_lock hold(lock_);
    controller_ = &controller;
}

void SyncPhysics::setNeverSynchronize(const std::string& card, bool never) {
    boost::mutex::scoped_lock hold(lock_);
    if (never)
        never_.insert(card);
    else
        never_.erase(card);
}

void SyncPhysics::setControllerTime(double seconds, double fraction) {
    boost::mutex::scoped_lock hold(lock_);
    clockSeconds_ = seconds;
    clockFraction_ = fraction;
    clockSet_ = std::chrono::steady_clock::now();
}

void SyncPhysics::synchronize(Card& card) {
    // A card listed here stays armed, so once the setting is lifted a later trigger on its source
    // can still synchronize it.
    if (never_.count(card.name())) return;
    armed_.erase(&card);
    card.setValue(card.type() + "/sync/is_synchronized", zure::Object(true));
}

void SyncPhysics::synchronizeOn(const std::string& line) {
    // Walks cards_ and not armed_, because synchronize() erases from armed_.
    for (Card* other : cards_)
        if (armed_.count(other) && textAt(*other, other->type() + "/sync/source") == line) synchronize(*other);
}

// Reaches cards that wait on the alarm directly, then those on each line the controller drives
// from it. Needs controller_ set, which tick() checks first.
void SyncPhysics::fireAlarm(const std::string& alarm) {
    synchronizeOn(alarm);
    for (const char* line : kControllerLines) {
        const std::string event = std::string("platform/events/") + line + "/";
        if (textAt(*controller_, event + "source") == alarm && drivenAt(*controller_, event + "drive_mode"))
            synchronizeOn(line);
    }
}

void SyncPhysics::tick() {
    boost::mutex::scoped_lock hold(lock_);
    if (!controller_) return;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - clockSet_).count();
    double whole = 0;
    // Carries whole seconds out of the fraction: 0.75 plus 1.5 elapsed gives 2 whole and 0.25
    // left.
    const double fraction = std::modf(clockFraction_ + elapsed, &whole);
    const double nowSeconds = clockSeconds_ + whole;
    zure::Object time;
    time["TimeSeconds"] = zure::Object(nowSeconds);
    time["TimeFraction"] = zure::Object(fraction);
    controller_->setValue("platform/time/system_time", time);
    const double now = nowSeconds + fraction;
    for (const char* alarm : kAlarms) {
        const std::string base = std::string("platform/alarms/") + alarm + "/";
        if (!trueAt(*controller_, base + "enabled")) continue;
        const double at = numberAt(*controller_, base + "time_seconds") + numberAt(*controller_, base + "time_fraction");
        const double period = numberAt(*controller_, base + "period");
        // A missing or zero repeat count still fires once.
        const long long repeats = std::max(1LL, static_cast<long long>(numberAt(*controller_, base + "repeat_count")));
        long long& fired = fired_[alarm];
        // Catches up on firings due since the last tick: with start 100, period 2 and 3 repeats, a
        // tick at 103 fires twice, leaving the one at 104.
        while (fired < repeats && now >= at + static_cast<double>(fired) * period) {
            ++fired;
            fireAlarm(alarm);
        }
    }
}

void SyncPhysics::onControllerCommand(const std::string& path, const zure::Object&) {
    const std::string alarms = "platform/alarms/";
    if (path.compare(0, alarms.size(), alarms) != 0) return;
    const std::string alarm = path.substr(alarms.size(), path.find('/', alarms.size()) - alarms.size());
    boost::mutex::scoped_lock hold(lock_);
    // Any write below an alarm restarts its count, so an enabled alarm whose time has passed fires
    // again on the next tick.
    fired_[alarm] = 0;
}

void SyncPhysics::onCommand(Card& card, const std::string& path, const zure::Object& value) {
    const std::string prefix = card.type() + "/";
    if (path.compare(0, prefix.size(), prefix) != 0) return;
    const std::string rest = path.substr(prefix.size());
    boost::mutex::scoped_lock hold(lock_);
    if (rest == "sync/initiate_sync") {
        const bool arms = value.kind() == zure::Object::undefined ||
                          (value.kind() == zure::Object::boolean && value.toBool());
        if (!arms) return;
        armed_.insert(&card);
        // Cleared before the "Immediate" check, which may set it true again.
        card.setValue(prefix + "sync/is_synchronized", zure::Object(false));
        if (textAt(card, prefix + "sync/source") == "Immediate") synchronize(card);
        return;
    }
    const std::string events = "events/";
    const std::string source = "/source";
    if (rest.compare(0, events.size(), events) != 0 || rest.size() <= events.size() + source.size() ||
        rest.compare(rest.size() - source.size(), source.size(), source) != 0 || value.kind() != zure::Object::string)
        return;
    // "events/PXI0/source" yields "PXI0"; the size check above rules out an empty name.
    const std::string line = rest.substr(events.size(), rest.size() - events.size() - source.size());
    std::string& last = lastSource_[{&card, line}];
    // Only "0" followed by "1" is an edge; a first write of "1" fires nothing.
    const bool edge = last == "0" && value.toString() == "1";
    last = value.toString();
    if (!edge || !drivenAt(card, prefix + "events/" + line + "/drive_mode")) return;
    synchronizeOn(line);
}

}  // namespace halqsim
