// A channel property read through the COM object (entry wrapper and body: call context, the
// model-items lock, the lookup by name, the conversion) against the same read on the model's
// channel object, on the session's last channel against the simulator, in rounds of one batch of
// each, the side that goes first alternating from round to round, so that both see the same
// machine. The ratio is the median over the rounds of the COM batch's time over the model's: each
// read waits for the simulator's answer, whose time moves far more between moments than the COM
// road adds, and a sum over the run lets a few slow answers on one side decide it. The COM read
// may cost at most 1.05 times the model's.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "COM/HalqDsa/ModelParts.h"
#include "COM/HalqDsa/tests/HalqDsaTestSupport.h"
#include "COM/repcap/RepCapClasses.h"

#include "Median.h"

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
    using Clock = std::chrono::steady_clock;
    const auto modelBatch = [&] {
        double value = 0;
        const auto start = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            b.model->get_Range(value);
            benchmark::DoNotOptimize(value);
        }
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    };
    const auto comBatch = [&] {
        double value = 0;
        const auto start = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            b.channel->get_Range(&value);
            benchmark::DoNotOptimize(value);
        }
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    };
    std::vector<double> modelUs, comUs, ratios;
    for (auto _ : state) {
        double model = 0;
        double com = 0;
        if (ratios.size() % 2 == 0) {
            model = modelBatch();
            com = comBatch();
        } else {
            com = comBatch();
            model = modelBatch();
        }
        modelUs.push_back(model / kBatch);
        comUs.push_back(com / kBatch);
        ratios.push_back(model > 0 ? com / model : 0);
    }
    state.counters["model_us"] = halqbench::Median(modelUs);
    state.counters["com_us"] = halqbench::Median(comUs);
    state.counters["rounds"] = static_cast<double>(ratios.size());
    b.ratio = halqbench::Median(ratios);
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
