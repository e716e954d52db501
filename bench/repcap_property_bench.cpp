// A property read on a repeated-capability object through its generated wrapper and body (entry
// contract, model-items lock, lookup by name, call) against the same read on the model's channel
// object, on the last scope channel of a simulator answering without added latency. Batches
// alternate so that both see the same machine; the figure is the ratio of their medians.

#include <benchmark/benchmark.h>

#include <string>

#include "COM/HalqDsa/HalqDsa.h"
#include "COM/framework/EntryContract.h"
#include "COM/repcap/RepCapClasses.h"
#include "dsa/channels/ImpDsaChannels.h"
#include "platform/com/ComRuntime.h"
#include "platform/ivi/ConfigStore.h"
#include "sim/Simulator.h"


namespace {

struct Bench {
    Bench() : sim(halqsim::SimulatorConfig::make(1, {"digitizer"}))
    {
        platform::ivi::SetProcessConfigStoreLocation("/nonexistent/halq-bench-store.json");
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        sim.setReplyLatency(std::chrono::microseconds(0));
        sim.start();
        platform::com::ComObject<HalqDsa>::CreateInstance(&driver);
        driver->AddRef();
        BSTR name = platform::BstrFromUtf8("TCPIP::" + sim.hostAddress(0) + "::INSTR");
        BSTR options = platform::BstrFromUtf8("Cache=false");
        const MethodInfo info(IID_IIviDriver, "IIviDriver", "Initialize");
        RunEntry(driver, info, Exemption::Exempt, {}, [](CMethodTrace&) {},
                 [&] { return driver->IIviDriver_Initialize(name, VARIANT_FALSE, VARIANT_FALSE, options); });
        SysFreeString(name);
        SysFreeString(options);
        CNode* last = driver->children()["HalqDsaIviScopeChannel"].back();
        last->QueryInterface(IID_IIviScopeChannel, reinterpret_cast<void**>(&scope));
        model = driver->root()->channels->Item.get(dynamic_cast<CRepCap*>(last)->physicalName());
    }

    halqsim::Simulator sim;
    platform::com::ComObject<HalqDsa>* driver = nullptr;
    IIviScopeChannel* scope = nullptr;
    LibDsaChannel* model = nullptr;
};

Bench& TheBench()
{
    static Bench* bench = new Bench;
    return *bench;
}

void ModelRead(benchmark::State& state)
{
    LibDsaChannel& channel = *TheBench().model;
    double range = 0;
    for (auto _ : state) {
        channel.Range.get(range);
        benchmark::DoNotOptimize(range);
    }
}

void WrapperAndBodyRead(benchmark::State& state)
{
    IIviScopeChannel& scope = *TheBench().scope;
    double range = 0;
    for (auto _ : state) {
        scope.get_Range(&range);
        benchmark::DoNotOptimize(range);
    }
}

} // namespace

BENCHMARK(ModelRead)->Repetitions(9)->MinTime(0.2);
BENCHMARK(WrapperAndBodyRead)->Repetitions(9)->MinTime(0.2);
