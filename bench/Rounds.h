#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "Median.h"

namespace halqbench {

// Runs compared with each other, made in rounds. A round runs every side once, back to back, and
// the side that goes first moves on by one from round to round, so that the sides of a round meet
// the same conditions and none of them always starts. A ratio is the median over the rounds of
// the ratio within each: on a shared machine a live stream's rate moves between runs far more
// than between the sides, and one side's best run set against the other's compares two unrelated
// moments (a single lucky run decides it).
class Rounds {
public:
    // `run(side)` runs side `side` once and returns its figure.
    template <class Run>
    Rounds(std::size_t sides, std::size_t rounds, Run&& run) : figures(sides, std::vector<double>(rounds, 0.0))
    {
        for (std::size_t round = 0; round < rounds; ++round)
            for (std::size_t step = 0; step < sides; ++step) {
                const std::size_t side = (round + step) % sides;
                figures[side][round] = run(side);
            }
    }

    double median(std::size_t side) const { return halqbench::Median(figures[side]); }

    // The median over the rounds of side a's figure over side b's; a round where b has none
    // counts as 0.
    double medianRatio(std::size_t a, std::size_t b) const
    {
        std::vector<double> ratios;
        for (std::size_t round = 0; round < figures[a].size(); ++round)
            ratios.push_back(figures[b][round] > 0 ? figures[a][round] / figures[b][round] : 0.0);
        return halqbench::Median(std::move(ratios));
    }

private:
    // [side][round]
    std::vector<std::vector<double>> figures;
};

} // namespace halqbench
