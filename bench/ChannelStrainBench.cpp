/*
 * Times a strain property getter on one driver session that is built on first use and then shared
 * by repeated runs. Building it starts a simulator, initializes a driver object against it and
 * switches the driver to simulation before the channel's strain interface is taken. The timed loop
 * calls the getter directly, while the setup and close calls go through RunEntry.
 */
#include "ChannelStrainBench.h"

#include "COM/HalqDsa/HalqDsa.h"
#include "COM/framework/EntryContract.h"
#include "COM/repcap/RepCapClasses.h"
#include "platform/com/ComRuntime.h"
#include "platform/ivi/ConfigStore.h"
#include "sim/Simulator.h"

namespace {

// A driver object on a simulator, simulating, and the strain interface of its first channel.
struct StrainSession {
    StrainSession() : sim(halqsim::SimulatorConfig::make(1, {"digitizer"}))
    {
        platform::ivi::SetProcessConfigStoreLocation("/nonexistent/halq-bench-store.json");
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        sim.start();
        platform::com::ComObject<HalqDsa>::CreateInstance(&driver);
        driver->AddRef();
        BSTR name = platform::BstrFromUtf8("TCPIP::" + sim.hostAddress(0) + "::INSTR");
        BSTR options = platform::BstrFromUtf8("Cache=false");
        Run("IIviDriver", "Initialize",
            [&] { return driver->IIviDriver_Initialize(name, VARIANT_FALSE, VARIANT_FALSE, options); });
        // Freed only here because the lambda above borrows both strings by reference while
        // Initialize runs.
        SysFreeString(name);
        SysFreeString(options);
        Run("IIviDriverOperation", "put_Simulate", [&] { return driver->IIviDriverOperation_put_Simulate(VARIANT_TRUE); });
        driver->children()["HalqDsaChannel"].front()->QueryInterface(IHalqDsaChannelStrain::kIid,
                                                                      reinterpret_cast<void**>(&strain));
    }
    template <class Call>
    void Run(const char* interfaceName, const char* member, Call&& call)
    {
        const MethodInfo info(IID_IIviDriver, interfaceName, member);
        RunEntry(driver, info, Exemption::Exempt, {}, [](CMethodTrace&) {}, call);
    }

    halqsim::Simulator sim;
    platform::com::ComObject<HalqDsa>* driver = nullptr;
    IHalqDsaChannelStrain* strain = nullptr;
};

StrainSession* opened = nullptr;

StrainSession& Strain()
{
    if (opened == nullptr)
        opened = new StrainSession;
    return *opened;
}

} // namespace

void SimulatedStrainGetter(benchmark::State& state)
{
    // Fetched before the loop, so that on the first run the cost of building the session stays out
    // of the timed iterations.
    IHalqDsaChannelStrain* strain = Strain().strain;
    double value = 0;
    for (auto _ : state) {
        strain->get_ShuntResistance(&value);
        benchmark::DoNotOptimize(value);
    }
}


// Call it after the last run of the benchmark: opened stays set, so Strain() would afterwards hand
// out the closed session.
void CloseStrainSession()
{
    if (opened != nullptr)
        opened->Run("IIviDriver", "Close", [] { return opened->driver->IIviDriver_Close(); });
}
