// A channel property read through the COM object (entry wrapper and body: call context, the
// model-items lock, the lookup by name, the conversion) against the same read on the model's
// channel object, on the session's last channel against the simulator, in alternating batches so
// that both see the same machine. The COM read may cost at most 1.05 times the model's.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "COM/HalqDsa/ModelParts.h"
#include "COM/HalqDsa/tests/HalqDsaTestSupport.h"
#include "COM/repcap/RepCapClasses.h"

namespace {

constexpr double kAllowed = 1.05;

struct Bench {
    Bench()
    {
        halqdsatest::Initialize(driver.object, halqdsatest::Resource(sim), "Cache=false");
        const auto found = driver->children().find("HalqDsaChannel");
        if (found == driver->children().end() || found->second.empty())
            return;
        CNode* last = found->second.back();
        last->QueryInterface(IHalqDsaChannel::kIid, reinterpret_cast<void**>(&channel));
        model = Channels(driver->Model()).Item.get(dynamic_cast<CRepCap*>(last)->physicalName());
    }
    ~Bench()
    {
        if (channel != nullptr)
            channel->Release();
    }
    halqdsatest::ScopedComInit com;
    halqtest::SimFixture sim{halqtest::SimFixture::Layout::OneDigitizer};
    halqdsatest::HeldHalqDsa driver = halqdsatest::MakeHalqDsa();
    IHalqDsaChannel* channel = nullptr;
    LibDsaChannel* model = nullptr;
    double ratio = 0;
};

Bench& Session()
{
    static Bench bench;
    return bench;
}

void ComAgainstModelRead(benchmark::State& state)
{
    Bench& b = Session();
    if (b.channel == nullptr || b.model == nullptr) {
        state.SkipWithError("no channel");
        return;
    }
    constexpr int kBatch = 50;
    std::chrono::steady_clock::duration comTime{}, modelTime{};
    double value = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) {
            b.model->get_Range(value);
            benchmark::DoNotOptimize(value);
        }
        const auto middle = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) {
            b.channel->get_Range(&value);
            benchmark::DoNotOptimize(value);
        }
        comTime += std::chrono::steady_clock::now() - middle;
        modelTime += middle - start;
    }
    const double calls = static_cast<double>(state.iterations()) * kBatch;
    state.counters["model_us"] = std::chrono::duration<double, std::micro>(modelTime).count() / calls;
    state.counters["com_us"] = std::chrono::duration<double, std::micro>(comTime).count() / calls;
    b.ratio = std::chrono::duration<double>(comTime).count() / std::chrono::duration<double>(modelTime).count();
    state.counters["com_vs_model"] = b.ratio;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("BM_ChannelRangeReadComAgainstModel", &ComAgainstModelRead)
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(1.0);
    benchmark::RunSpecifiedBenchmarks();
    const double ratio = Session().ratio;
    std::printf("\nchannel get_Range through the COM object / on the model object: %.3f (allowed %.2f)\n", ratio,
                kAllowed);
    Session().driver->IIviDriver_Close();
    benchmark::Shutdown();
    return ratio > 0 && ratio <= kAllowed ? 0 : 1;
}
