#pragma once

// How the cards of one simulated host synchronize. A write to "<type>/sync/initiate_sync" (an
// undefined value or true) arms the card and clears its "sync/is_synchronized"; an armed card
// then synchronizes
//   - at once when its "sync/source" is "Immediate";
//   - on a line edge: a card of the host whose "events/<L>/drive_mode" is 0 (Driven) writes its
//     "events/<L>/source" from "0" to "1", and L is the armed card's "sync/source".
// A card switched to never synchronize stays armed and unsynchronized.
//
// Fed by the cards' command observers (after each successful write, outside the card's lock);
// its own lock guards what it remembers.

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
    void onCommand(Card& card, const std::string& path, const zure::Object& value);
    void setNeverSynchronize(const std::string& card, bool never);

private:
    void synchronize(Card& card);

    boost::mutex lock_;
    std::vector<Card*> cards_;
    std::set<Card*> armed_;
    std::set<std::string> never_;
    // (card, line) -> the event source last written.
    std::map<std::pair<Card*, std::string>, std::string> lastSource_;
};

}  // namespace halqsim
