#pragma once

// Which named sources (trigger and arm sources, alarms, LXI events) are in use, told by one key
// on each of their cards. The collections add a probe per member; every key of every probe is then
// read in one parallel exchange, so the cost does not grow with the number of sources (over DDS a
// host with more than 64 keys to answer gets them in rounds, the most one control reply carries).

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "transport/ClientManager.h"
#include "transport/ZureObject.h"

class InUseProbes {
public:
    // How a card's answer marks the source as in use.
    enum class Match { Equal, Differs };

    // `name` is in use when the answer of `key` on any of `bases` (each ending in "/") equals
    // `value` (Match::Equal) or differs from it (Match::Differs). No base adds nothing to read.
    void Add(std::string name, const TextList& bases, std::string_view key, zure::Object value, Match match);

    // The names in use; nothing is read when no probe has a key. Transfer failures pass on, a
    // warning reply included.
    std::set<std::string> ReadNames(ClientManager& clients) const;

    size_t KeyCount() const { return urls.size(); }

private:
    struct Probe {
        std::string name;
        size_t first = 0;
        size_t count = 0;
        zure::Object value;
        Match match = Match::Equal;
    };
    TextList urls;
    std::vector<Probe> probes;
};
