// An arbitrary waveform's Create of 6.5 M samples through the COM member (its wrapper, the copy out
// of the caller's SAFEARRAY, the model's download into a simulated multi-function card) against
// the model's own Create given the samples already in a vector. Both run alternately in one
// benchmark; the ratio (target: at least 0.9) shows what the COM layer adds, which is one copy. The
// cost of that copy alone (into a fresh vector, as the member makes it) is printed beside it: on a
// host where first-touch page faults are slow it is most of the difference.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "COM/HalqDsa/HalqDsa.h"
#include "COM/HalqDsa/ModelParts.h"
#include "COM/framework/ArrayInput.h"
#include "COM/framework/EntryContract.h"
#include "platform/com/ComRuntime.h"
#include "sim/Simulator.h"

namespace {

constexpr std::size_t kSamples = 6500000;

struct Rig {
    Rig() : sim(halqsim::SimulatorConfig::make(1, {"mfunc"}))
    {
        sim.start();
        if (FAILED(platform::com::ComObject<HalqDsa>::CreateInstance(&object)))
            return;
        held = platform::com::ComPtr<ISupportErrorInfo>(static_cast<ISupportErrorInfo*>(object));
        BSTR resource = platform::BstrFromUtf8("TCPIP::" + sim.hostAddress(0) + "::INSTR");
        BSTR options = platform::BstrFromUtf8("Cache=false");
        const MethodInfo info(IID_IIviDriver, "IIviDriver", "Initialize");
        initialized = RunEntry(object, info, Exemption::Exempt, {}, [](CMethodTrace&) {}, [&] {
            return object->IIviDriver_Initialize(resource, VARIANT_FALSE, VARIANT_FALSE, options);
        });
        SysFreeString(resource);
        SysFreeString(options);
        held->QueryInterface(IHalqDsaDacArbitraryWaveform::kIid, waveform.putVoid());
        array = SafeArrayCreateVector(VT_R8, 0, kSamples);
        double* data = nullptr;
        SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
        for (std::size_t i = 0; i < kSamples; ++i)
            data[i] = -1.0 + 2.0 * static_cast<double>(i % 4096) / 4096.0;
        samples.assign(data, data + kSamples);
        SafeArrayUnaccessData(array);
    }
    ~Rig() { SafeArrayDestroy(array); }

    struct ComThread {
        ComThread() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    } com;
    halqsim::Simulator sim;
    platform::com::ComObject<HalqDsa>* object = nullptr;
    platform::com::ComPtr<ISupportErrorInfo> held;
    platform::com::ComPtr<IHalqDsaDacArbitraryWaveform> waveform;
    HRESULT initialized = E_FAIL;
    SAFEARRAY* array = nullptr;
    std::vector<double> samples;
};

void BM_WaveformCreateThroughComAgainstModel(benchmark::State& state)
{
    static Rig r;
    if (FAILED(r.initialized) || !r.waveform) {
        state.SkipWithError("no session on the simulator");
        return;
    }
    LibDsaDacArbitraryWaveform& model = Waveform(*r.object->root());
    using Clock = std::chrono::steady_clock;
    Clock::duration com{};
    Clock::duration direct{};
    Clock::duration copy{};
    for (auto _ : state) {
        LONG handle = 0;
        const auto t0 = Clock::now();
        const HRESULT created = r.waveform->Create(&r.array, &handle);
        const auto t1 = Clock::now();
        if (FAILED(created)) {
            state.SkipWithError("the COM member's Create failed");
            return;
        }
        state.PauseTiming();
        r.waveform->Clear(handle);
        std::vector<double> given = r.samples;
        state.ResumeTiming();
        int32_t modelHandle = 0;
        const auto t2 = Clock::now();
        model.Create(std::move(given), modelHandle);
        const auto t3 = Clock::now();
        state.PauseTiming();
        model.Clear(modelHandle);
        state.ResumeTiming();
        const auto t4 = Clock::now();
        {
            std::vector<double> copied;
            ReadArrayInput(&r.array, &copied);
            benchmark::DoNotOptimize(copied.data());
        }
        copy += Clock::now() - t4;
        com += t1 - t0;
        direct += t3 - t2;
    }
    const double comSeconds = std::chrono::duration<double>(com).count() / double(state.iterations());
    const double modelSeconds = std::chrono::duration<double>(direct).count() / double(state.iterations());
    state.counters["com_msamples_per_s"] = kSamples / comSeconds / 1e6;
    state.counters["model_msamples_per_s"] = kSamples / modelSeconds / 1e6;
    state.counters["com_vs_model"] = modelSeconds / comSeconds;
    const double copySeconds = std::chrono::duration<double>(copy).count() / double(state.iterations());
    state.counters["copy_ms"] = copySeconds * 1e3;
    std::printf("waveform Create of %zu samples: COM member %.1f Msamples/s, model %.1f Msamples/s, ratio %.2f "
                "(target >= 0.9); the one copy alone %.1f ms\n",
                kSamples, kSamples / comSeconds / 1e6, kSamples / modelSeconds / 1e6, modelSeconds / comSeconds,
                copySeconds * 1e3);
}
BENCHMARK(BM_WaveformCreateThroughComAgainstModel)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
