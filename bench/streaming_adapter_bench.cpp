// Records of 1,024 samples per second through the driver object's streaming-callback adapter
// against a bare model sink on the same live stream: one loopback generator card (one channel of
// 1,024 int32 samples per record) streams into a session's pipeline while streaming is enabled.
// The adapter run registers a COM sink through HalqDsa's RegisterStreamingCallback, so every
// record becomes two BSTRs and three VT_R8 arrays and one StreamingCallback call; the baseline
// registers a LibDsaStreamingCallback that only takes the record.
//
// Counters: adapter_records_per_s and bare_records_per_s (each the median of seven runs) and
// adapter_vs_bare (target >= 0.7), the median of the ratios of the seven rounds in which the two
// ran back to back (Rounds.h: the stream's rate moves between runs more than between the sides).

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "COM/HalqDsa/HalqDsa.h"
#include "COM/framework/EntryContract.h"
#include "COM/tests/StackStreamingSink.h"
#include "platform/com/ComRuntime.h"

#include "LoopbackGenerator.h"
#include "LoopbackSession.h"
#include "Rounds.h"

namespace {

using halqbench::Clock;
using halqbench::Credit;
using halqbench::Generator;

constexpr halqbench::RecordGeometry kRecord{1, 1024};
constexpr std::size_t kRounds = 7;

// What both sinks do with a record: look at its samples and give the generator its credit back.
struct Taker {
    void take(int32_t numRecords, const double* samples)
    {
        benchmark::DoNotOptimize(samples);
        credit->add(static_cast<uint64_t>(numRecords));
        records.fetch_add(static_cast<uint64_t>(numRecords), std::memory_order_release);
    }
    Credit* credit = nullptr;
    std::atomic<uint64_t> records{0};
};

class BareSink final : public LibDsaStreamingCallback {
public:
    explicit BareSink(Taker& taker) : taker_(taker) {}
    void Invoke(int32_t numRecords, const std::string&, const std::vector<double>& data, const std::vector<double>&,
                const std::vector<double>&, const std::string&) override
    {
        taker_.take(numRecords, data.data());
    }

private:
    Taker& taker_;
};

// A free-threaded client sink; the object on the stack outlives every reference to it.
class ComSink final : public StackStreamingSink {
public:
    explicit ComSink(Taker& taker) : taker_(taker) {}
    HRESULT StreamingCallback(LONG NumRecords, BSTR, SAFEARRAY** Data, SAFEARRAY**, SAFEARRAY**, BSTR) override
    {
        taker_.take(NumRecords, static_cast<const double*>((*Data)->pvData));
        return S_OK;
    }

private:
    Taker& taker_;
};

struct ComThread {
    ComThread() : result(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComThread()
    {
        if (SUCCEEDED(result))
            CoUninitialize();
    }
    HRESULT result;
};

// A body run as the client's call of the streaming interface member would run it.
template <class Body>
HRESULT Call(HalqDsa* object, const char* member, Body&& body)
{
    const MethodInfo info(IID_IHalqDsaStreamingData, "IHalqDsaStreamingData", member);
    return RunEntry(object, info, Exemption::Exempt, {}, [](CMethodTrace&) {}, body);
}

// Records per second that reach the sink over kMeasure; 0 when none arrive.
double Run(bool throughAdapter)
{
    Credit credit(128);
    Generator generator(1, kRecord, credit);
    Taker taker;
    taker.credit = &credit;

    platform::com::ComObject<HalqDsa>* object = nullptr;
    if (FAILED(platform::com::ComObject<HalqDsa>::CreateInstance(&object)))
        return 0;
    platform::com::ComPtr<ISupportErrorInfo> held(static_cast<ISupportErrorInfo*>(object));
    ImpDsa& root = *object->root();
    halqbench::ConnectLoopbackSession(root, generator, kRecord.channels);
    halqbench::LoopbackStreamingData& streaming = halqbench::LoopbackStreaming(root);

    BareSink bare(taker);
    ComSink com(taker);
    BSTR noChannels = SysAllocString(u"");
    bool registered = false;
    if (throughAdapter) {
        registered = Call(object, "RegisterStreamingCallback", [&] {
                         return object->IHalqDsaStreamingData_RegisterStreamingCallback(&com, noChannels);
                     }) == S_OK;
    } else {
        registered = streaming.RegisterStreamingCallback(&bare, "") == 0;
    }
    SysFreeString(noChannels);
    if (!registered) {
        std::fprintf(stderr, "streaming_adapter: registration refused\n");
        return 0;
    }
    streaming.EnableStreaming();
    credit.start();

    const auto firstDeadline = Clock::now() + std::chrono::seconds(5);
    while (taker.records.load() == 0 && Clock::now() < firstDeadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    double perSecond = 0;
    if (taker.records.load() != 0) {
        const uint64_t before = taker.records.load();
        const auto start = Clock::now();
        std::this_thread::sleep_for(halqbench::kMeasure);
        const uint64_t after = taker.records.load();
        perSecond = static_cast<double>(after - before) / std::chrono::duration<double>(Clock::now() - start).count();
    } else {
        std::fprintf(stderr, "streaming_adapter: no records\n");
    }
    credit.stop();
    Call(object, "DisableStreaming", [&] { return object->IHalqDsaStreamingData_DisableStreaming(); });
    if (throughAdapter)
        Call(object, "UnregisterStreamingCallback",
             [&] { return object->IHalqDsaStreamingData_UnregisterStreamingCallback(&com); });
    else
        streaming.UnregisterStreamingCallback(&bare);
    return perSecond;
}

void BM_AdapterAgainstBareSink(benchmark::State& state)
{
    ComThread com;
    bool failed = false;
    for (auto _ : state) {
        const halqbench::Rounds rounds(2, kRounds, [&](std::size_t side) {
            const double perSecond = Run(side == 1);
            failed |= perSecond == 0;
            return perSecond;
        });
        state.counters["bare_records_per_s"] = rounds.median(0);
        state.counters["adapter_records_per_s"] = rounds.median(1);
        state.counters["adapter_vs_bare"] = rounds.medianRatio(1, 0);
    }
    if (failed)
        state.SkipWithError("no records arrived");
}
BENCHMARK(BM_AdapterAgainstBareSink)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
