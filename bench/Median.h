#pragma once

// The median of a bench's figures: a run disturbed by the machine (another program, the host of a
// virtual machine taking the core) moves a mean but not the median.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace halqbench {

// The middle figure, or the mean of the two middle ones; 0 for none.
template <class T>
double Median(std::vector<T> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 != 0 ? static_cast<double>(values[half])
                                  : (static_cast<double>(values[half - 1]) + static_cast<double>(values[half])) / 2;
}

} // namespace halqbench
