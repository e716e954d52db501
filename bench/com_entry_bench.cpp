// The cost of the COM entry contract with tracing off: an empty getter entered through the
// contract (lock, call context, checks, trace decision, call, unwind) against the same getter's
// body called directly through its interface, measured in the same run. Then a simulated getter
// through the wrapper the member tables generate against the same getter written by hand around
// RunEntry, on one object, in alternating batches so that both see the same machine. Last, an IVI
// member that runs the driver-specific entry nested (IIviLxiSyncArm::get_ArmCount) beside that
// entry called alone (IHalqDsaArm::get_ArmCount), both generated from the driver's tables. And a
// simulated strain property of a real channel object, on a session of the driver object against a
// simulator, read from the object's store through its generated wrapper.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "COM/tests/ArmTableDriver.h"
#include "COM/tests/TableTestDriver.h"
#include "COM/tests/TestDriver.h"
#include "platform/ivi/ConfigStore.h"

#include "ChannelStrainBench.h"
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

TableDriver& SimulatingTableDriver()
{
    static TableDriver* driver = [] {
        Driver(); // the configuration store location
        TableDriver* made = nullptr;
        static const platform::com::ComPtr<IIviDriver> reference = MakeTableDriver(&made);
        BSTR name = platform::BstrFromUtf8("TCPIP::a::INSTR");
        BSTR options = platform::BstrFromUtf8("Simulate=true");
        made->Initialize(name, VARIANT_FALSE, VARIANT_FALSE, options);
        SysFreeString(name);
        SysFreeString(options);
        return made;
    }();
    return *driver;
}

// Both getters read a double from the object's simulation store.
void GeneratedAgainstHandWrittenSimulatedGetter(benchmark::State& state)
{
    TableDriver& driver = SimulatingTableDriver();
    IHalqTestArm* handWritten = &driver;
    tabletest::IHalqDsaChannelSampling* generated = &driver;
    double value = 0;
    constexpr int kBatch = 1000;
    std::chrono::steady_clock::duration handTime{}, generatedTime{};
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) {
            handWritten->get_GroupDelay(&value);
            benchmark::DoNotOptimize(value);
        }
        auto middle = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) {
            generated->get_GroupDelay(&value);
            benchmark::DoNotOptimize(value);
        }
        generatedTime += std::chrono::steady_clock::now() - middle;
        handTime += middle - start;
    }
    const double calls = static_cast<double>(state.iterations()) * kBatch;
    state.counters["hand_written_ns"] = std::chrono::duration<double, std::nano>(handTime).count() / calls;
    state.counters["generated_ns"] = std::chrono::duration<double, std::nano>(generatedTime).count() / calls;
    state.counters["generated_vs_hand_written"] =
        std::chrono::duration<double>(generatedTime).count() / std::chrono::duration<double>(handTime).count();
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

ArmTableDriver& ArmDriver()
{
    static ArmTableDriver* driver = nullptr;
    static const platform::com::ComPtr<IIviDriver> reference = MakeArmTableDriver(&driver);
    return *driver;
}

void PlainArmCount(benchmark::State& state)
{
    IHalqDsaArm* arm = &ArmDriver();
    LONG value = 0;
    for (auto _ : state) {
        arm->get_ArmCount(&value);
        benchmark::DoNotOptimize(value);
    }
}

void NestedArmCount(benchmark::State& state)
{
    IIviLxiSyncArm* arm = &ArmDriver();
    LONG value = 0;
    for (auto _ : state) {
        arm->get_ArmCount(&value);
        benchmark::DoNotOptimize(value);
    }
}

} // namespace

int main(int argc, char** argv)
{
    for (const auto& [name, body] : {std::pair{"DirectGetter", &DirectGetter}, std::pair{"ContractGetter", &ContractGetter},
                                     std::pair{"PlainArmCount", &PlainArmCount},
                                     std::pair{"NestedArmCount", &NestedArmCount},
                                     std::pair{"SimulatedStrainGetter", &SimulatedStrainGetter}})
        benchmark::RegisterBenchmark(name, body)->Unit(benchmark::kNanosecond)->Repetitions(5)->DisplayAggregatesOnly(true);
    benchmark::RegisterBenchmark("BM_GeneratedAgainstHandWrittenSimulatedGetter",
                                 &GeneratedAgainstHandWrittenSimulatedGetter)
        ->Unit(benchmark::kMicrosecond);
    halqbench::MedianReporter reporter;
    if (!halqbench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double direct = reporter.median("DirectGetter");
    const double contract = reporter.median("ContractGetter");
    if (direct > 0 && contract > 0)
        std::printf("\nempty call through the contract: %.1f ns, direct: %.1f ns, ratio %.1fx\n", contract, direct,
                    contract / direct);
    const double plain = reporter.median("PlainArmCount");
    const double nested = reporter.median("NestedArmCount");
    if (plain > 0 && nested > 0)
        std::printf("IHalqDsaArm::get_ArmCount: %.1f ns, IIviLxiSyncArm::get_ArmCount (nested): %.1f ns\n", plain,
                    nested);
    const double strain = reporter.median("SimulatedStrainGetter");
    if (strain > 0)
        std::printf("IHalqDsaChannelStrain::get_ShuntResistance, simulated: %.1f ns per call\n", strain);
    CloseStrainSession();
    Driver()->Close();
    ArmDriver().Close();
    SimulatingTableDriver().Close();
    return 0;
}
