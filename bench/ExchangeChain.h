#pragma once

// The round trips a run of module requests waited for one after another, from the simulator's log
// (in arrival order). A card takes its requests in order over its few connections, so a request
// waited for the answers of its own card (of its host) that came before it, and for those of the
// host's own paths (its listing); it did not wait for another card's answer that only happened to
// come first. Counted so (CardChain), the longest chain is the least number of round trips the
// requests needed, each card's in its order, the cards side by side. LongestChain counts as well
// the caller's steps: a request that arrived while nothing was in progress came after every answer
// before it, so it waited for them all.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "sim/Simulator.h"

namespace halqbench {

namespace detail {

inline uint64_t Chain(const std::vector<halqsim::LoggedRequest>& log, bool callerSteps)
{
    std::vector<uint64_t> depth(log.size(), 0);
    uint64_t longest = 0;
    uint64_t base = 0;  // the longest chain when the caller's current step began
    for (size_t i = 0; i < log.size(); ++i) {
        bool alone = callerSteps;
        for (size_t j = 0; j < i && alone; ++j)
            alone = log[j].answered <= log[i].arrived;
        if (alone)
            base = longest;
        uint64_t before = base;
        for (size_t j = 0; j < i; ++j)
            if (log[j].host == log[i].host &&
                (log[j].card == log[i].card || log[j].card.empty() || log[i].card.empty()) &&
                log[j].answered <= log[i].arrived)
                before = std::max(before, depth[j]);
        depth[i] = before + 1;
        longest = std::max(longest, depth[i]);
    }
    return longest;
}

} // namespace detail

inline uint64_t LongestChain(const std::vector<halqsim::LoggedRequest>& log) { return detail::Chain(log, true); }
inline uint64_t CardChain(const std::vector<halqsim::LoggedRequest>& log) { return detail::Chain(log, false); }

} // namespace halqbench
