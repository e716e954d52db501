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

// For each request, whether it began a caller's step: it arrived while nothing was in progress,
// every request before it answered by then.
inline std::vector<bool> StepStarts(const std::vector<halqsim::LoggedRequest>& log)
{
    std::vector<bool> starts(log.size(), true);
    if (log.empty())
        return starts;
    // The latest answer so far: every request before it is answered when that one is.
    auto latest = log.front().answered;
    for (size_t i = 1; i < log.size(); ++i) {
        starts[i] = latest <= log[i].arrived;
        latest = std::max(latest, log[i].answered);
    }
    return starts;
}

inline uint64_t Chain(const std::vector<halqsim::LoggedRequest>& log, bool callerSteps)
{
    const std::vector<bool> starts = StepStarts(log);
    std::vector<uint64_t> depth(log.size(), 0);
    uint64_t longest = 0;
    uint64_t base = 0;  // the longest chain when the caller's current step began
    for (size_t i = 0; i < log.size(); ++i) {
        if (callerSteps && starts[i])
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

// The caller's steps, in order: a request that arrived while nothing was in progress began one.
inline std::vector<std::vector<halqsim::LoggedRequest>> CallerSteps(const std::vector<halqsim::LoggedRequest>& log)
{
    const std::vector<bool> starts = detail::StepStarts(log);
    std::vector<std::vector<halqsim::LoggedRequest>> steps;
    for (size_t i = 0; i < log.size(); ++i) {
        if (starts[i])
            steps.emplace_back();
        steps.back().push_back(log[i]);
    }
    return steps;
}

// The fewest round trips a call's requests allow when the call's steps follow one another and at
// most `atOnce` transfers run at once over all cards: a step of n requests needs ceil(n / atOnce)
// of them and never fewer than the longest chain of one card's requests within it (CardChain).
inline uint64_t StepRoundsFloor(const std::vector<halqsim::LoggedRequest>& log, uint64_t atOnce)
{
    uint64_t rounds = 0;
    for (const std::vector<halqsim::LoggedRequest>& step : CallerSteps(log))
        rounds += std::max<uint64_t>((step.size() + atOnce - 1) / atOnce, CardChain(step));
    return rounds;
}

} // namespace halqbench
