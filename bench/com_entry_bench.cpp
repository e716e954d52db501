// The cost of the COM entry contract with tracing off: an empty getter entered through the
// contract (lock, call context, checks, trace decision, call, unwind) against the same getter's
// body called directly through its interface, measured in the same run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "COM/tests/TestDriver.h"
#include "platform/ivi/ConfigStore.h"

#include "MedianReporter.h"

namespace {

HeldDriver& Driver()
{
    static HeldDriver driver = [] {
        platform::ivi::SetProcessConfigStoreLocation("/nonexistent/halq-bench-store.json");
        HeldDriver held = MakeTestDriver();
        BSTR name = platform::BstrFromUtf8("TCPIP::a::INSTR");
        BSTR options = platform::BstrFromUtf8("Simulate=true");
        held->Initialize(name, VARIANT_FALSE, VARIANT_FALSE, options);
        SysFreeString(name);
        SysFreeString(options);
        return held;
    }();
    return driver;
}

// Baseline: a getter body reached through its interface, no contract.
void DirectGetter(benchmark::State& state)
{
    IIviDriverOperation* operation = Driver().driver;
    VARIANT_BOOL value = 0;
    for (auto _ : state) {
        operation->get_Cache(&value);
        benchmark::DoNotOptimize(value);
    }
}

void ContractGetter(benchmark::State& state)
{
    IHalqTestArm* arm = Driver().driver;
    LONG value = 0;
    for (auto _ : state) {
        arm->get_ArmCount(&value);
        benchmark::DoNotOptimize(value);
    }
}

} // namespace

int main(int argc, char** argv)
{
    for (const auto& [name, body] : {std::pair{"DirectGetter", &DirectGetter}, std::pair{"ContractGetter", &ContractGetter}})
        benchmark::RegisterBenchmark(name, body)->Unit(benchmark::kNanosecond)->Repetitions(5)->DisplayAggregatesOnly(true);
    halqbench::MedianReporter reporter;
    if (!halqbench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double direct = reporter.median("DirectGetter");
    const double contract = reporter.median("ContractGetter");
    if (direct > 0 && contract > 0)
        std::printf("\nempty call through the contract: %.1f ns, direct: %.1f ns, ratio %.1fx\n", contract, direct,
                    contract / direct);
    Driver()->Close();
    return 0;
}
