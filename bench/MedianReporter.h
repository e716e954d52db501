#pragma once

// The console reporter of the benchmarks that print a ratio table after the run: it keeps the
// median time per iteration of every benchmark (in the benchmark's own unit) and the medians of
// its counters. The median over repetitions keeps a busy machine's outliers out of the ratios.

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace halqbench {

class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred) {
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
                for (const auto& [key, value] : run.counters)
                    counterMedians[run.run_name.function_name + "|" + key] = value.value;
            }
        ConsoleReporter::ReportRuns(runs);
    }

    // The median of the benchmark registered as `name`; 0 when it did not run or failed.
    double median(const std::string& name) const
    {
        const auto found = medians.find(name);
        return found == medians.end() ? 0.0 : found->second;
    }

    // The median of counter `key` of the benchmark registered as `name`; 0 when it is not there.
    double counter(const std::string& name, const std::string& key) const
    {
        const auto found = counterMedians.find(name + "|" + key);
        return found == counterMedians.end() ? 0.0 : found->second;
    }

private:
    std::map<std::string, double> medians;
    std::map<std::string, double> counterMedians;
};

// Runs the registered benchmarks the command line selects through `reporter`; false, with nothing
// run, when the command line holds an argument the library does not know.
inline bool RunBenchmarks(int& argc, char** argv, MedianReporter& reporter)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

} // namespace halqbench
