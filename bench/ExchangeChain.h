#pragma once

// The round trips a run of module requests waited for one after another, from the simulator's log
// (in arrival order): a request that arrived while nothing was in progress on the simulator starts
// a new step of the caller, after every answer before it; any other request waited only for the
// answers of its own card that came before it (a card takes its requests in order over its few
// connections), not for another card's, which only happened to come first.

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/Simulator.h"

namespace halqbench {

inline uint64_t LongestChain(const std::vector<halqsim::LoggedRequest>& log)
{
    std::vector<uint64_t> depth(log.size(), 0);
    uint64_t longest = 0;
    uint64_t base = 0;  // the longest chain when the caller's current step began
    for (size_t i = 0; i < log.size(); ++i) {
        bool alone = true;
        for (size_t j = 0; j < i && alone; ++j)
            alone = log[j].answered <= log[i].arrived;
        if (alone)
            base = longest;
        uint64_t before = base;
        for (size_t j = 0; j < i; ++j)
            if (log[j].card == log[i].card && log[j].answered <= log[i].arrived)
                before = std::max(before, depth[j]);
        depth[i] = before + 1;
        longest = std::max(longest, depth[i]);
    }
    return longest;
}

} // namespace halqbench
