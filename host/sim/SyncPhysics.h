#pragma once

// How the cards of one simulated host synchronize. A write to "<type>/sync/initiate_sync" (an
// undefined value or true) arms the card and clears its "sync/is_synchronized"; an armed card
// then synchronizes
//   - at once when its "sync/source" is "Immediate";
//   - on a line edge: a card of the host whose "events/<L>/drive_mode" is 0 (Driven) writes its
//     "events/<L>/source" from "0" to "1", and L is the armed card's "sync/source";
//   - when an alarm of the host's controller fires: directly when the card's "sync/source" is
//     that alarm's name ("ALARM0", "ALARM1"), else through a controller event "events/<L>/" whose
//     "drive_mode" is 0 (Driven) and whose "source" names the alarm, L the card's "sync/source".
// A card switched to never synchronize stays armed and unsynchronized.
//
// The controller keeps its time on a clock the test sets (setControllerTime), running from there
// with the steady clock. "platform/alarms/<A>/" fires at "time_seconds" + "time_fraction" while
// "enabled" is true, "repeat_count" times (at least once) "period" seconds apart; a write to any
// of its settings starts its count again. The host advances the clock and fires what is due
// before it serves each request (tick), so every answer sees the alarms that are due.
//
// Fed by the cards' command observers (after each successful write, outside the card's lock);
// its own lock guards what it remembers.

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <boost/thread/mutex.hpp>

#include "transport/ZureObject.h"

namespace halqsim {

class Card;

class SyncPhysics {
public:
    // The cards of the host, not owned; they outlive the object.
    void addCard(Card& card);
    // The host's chassis controller entry, whose "platform/" holds the clock, alarms and events.
    void setController(Card& controller);
    void onCommand(Card& card, const std::string& path, const zure::Object& value);
    void onControllerCommand(const std::string& path, const zure::Object& value);
    void setNeverSynchronize(const std::string& card, bool never);
    // The controller's "time/system_time" reads seconds + fraction now and runs on from there.
    void setControllerTime(double seconds, double fraction);
    // Writes the controller's present time and fires the alarms that are due.
    void tick();

private:
    void synchronize(Card& card);
    // Every armed card whose "sync/source" is `line`.
    void synchronizeOn(const std::string& line);
    void fireAlarm(const std::string& alarm);

    boost::mutex lock_;
    std::vector<Card*> cards_;
    std::set<Card*> armed_;
    std::set<std::string> never_;
    // (card, line) -> the event source last written.
    std::map<std::pair<Card*, std::string>, std::string> lastSource_;
    Card* controller_ = nullptr;
    double clockSeconds_ = 1000000.0;
    double clockFraction_ = 0.0;
    std::chrono::steady_clock::time_point clockSet_ = std::chrono::steady_clock::now();
    // Alarm name -> how often it fired since its settings were last written.
    std::map<std::string, long long> fired_;
};

}  // namespace halqsim
