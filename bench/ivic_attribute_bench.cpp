// What the IVI-C attribute layer adds to a property read: HalqDsa_GetAttributeViReal64 of a
// driver-level attribute (the measurement's sample rate, reached through a lookup) and of a channel
// attribute (a channel's range, reached through the selector's resolver) against the same property
// read through the COM interface alone, on an interface fetched once. One session of the driver
// object on the simulator, made by HalqDsa_InitWithOptions with the cache on, so that the reads are
// answered on the host and no network round trip hides the layers' cost; the reads alternate in
// batches so that both sides see the same machine. Counters: ns per call of each (median batch),
// the ratios, the nanoseconds the IVI-C road adds to a driver-level read (target: under 1000) and
// the allocations it adds per call (the dispatch and the lookup allocate nothing: target 0).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "COM/HalqDsa/HalqDsa.h"
#include "COM/iface/Channel.h"
#include "COM/iface/Channels.h"
#include "HalqDsa.h"
#include "ivic/Lookups.h"
#include "platform/OleAuto.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/Unknown.h"
#include "testsupport/AllocationCounter.h"
#include "testsupport/DriverClass.h"
#include "testsupport/SimFixture.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBatch = 64;
constexpr char kChannel[] = "101!CH1";

// The library's class table entry, which the shared library's module makes when it loads.
struct Session {
    Session()
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        const std::string resource = "TCPIP::" + sim.host() + "::INSTR";
        if (HalqDsa_InitWithOptions(const_cast<ViRsrc>(resource.c_str()), VI_FALSE, VI_FALSE, "Cache=true", &vi) !=
            VI_SUCCESS)
            return;
        halq::ivic::QueryHalqDsaMeasurementSampling(vi, sampling.put());
        platform::com::ComPtr<IHalqDsaChannels> channels;
        halq::ivic::QueryHalqDsaChannels(vi, channels.put());
        if (channels) {
            BSTR name = platform::BstrFromUtf8(kChannel);
            channels->get_Item(name, channel.put());
            SysFreeString(name);
        }
    }
    ~Session() { close(); }
    void close()
    {
        sampling = {};
        channel = {};
        if (vi != VI_NULL)
            HalqDsa_close(vi);
        vi = VI_NULL;
    }
    bool ready() const { return sampling && channel; }

    halqtest::SimFixture sim{halqtest::SimFixture::Layout::OneDigitizer};
    ViSession vi = VI_NULL;
    platform::com::ComPtr<IHalqDsaMeasurementSampling> sampling;
    platform::com::ComPtr<IHalqDsaChannel> channel;
};

Session& TheSession()
{
    static Session session;
    return session;
}

// What the last run of each comparison measured, for the summary after the run.
struct Figures {
    double comNs = 0;
    double ivicNs = 0;
    double addedAllocations = 0;
};
Figures driverFigures, channelFigures;

// Batch times and allocation counts of one side. The median batch keeps the batches a busy machine
// preempted out of the times, and a first use's allocations (a thread's first call) out of the
// counts; an allocation in every call still shows in every batch.
struct Side {
    std::vector<Clock::duration> times;
    std::vector<uint64_t> allocations;
    bool failed = false;

    template <class Read>
    void batch(Read&& read)
    {
        const uint64_t before = halqtest::allocations.load();
        halqtest::countingAllocations = true;
        const auto start = Clock::now();
        for (int i = 0; i < kBatch; ++i)
            failed |= !read();
        const auto time = Clock::now() - start;
        halqtest::countingAllocations = false;
        allocations.push_back(halqtest::allocations.load() - before);
        times.push_back(time);
    }
    template <class T>
    static T Median(std::vector<T>& values)
    {
        if (values.empty())
            return T{};
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    }
    double ns() { return std::chrono::duration<double, std::nano>(Median(times)).count() / kBatch; }
    double allocationsPerCall() { return static_cast<double>(Median(allocations)) / kBatch; }
};

// One IVI-C attribute read against the COM read of the same property, alternating.
template <class ComRead>
void Compare(benchmark::State& state, const char* selector, ViAttr id, ComRead&& comRead, const char* prefix,
             Figures& figures)
{
    Session& s = TheSession();
    if (!s.ready()) {
        state.SkipWithError("no session on the simulator");
        return;
    }
    Side com, ivic;
    double value = 0;
    for (auto _ : state) {
        com.batch([&] {
            const bool ok = comRead(s, &value) == S_OK;
            benchmark::DoNotOptimize(value);
            return ok;
        });
        ivic.batch([&] {
            const bool ok = HalqDsa_GetAttributeViReal64(s.vi, selector, id, &value) == VI_SUCCESS;
            benchmark::DoNotOptimize(value);
            return ok;
        });
    }
    if (com.failed || ivic.failed)
        state.SkipWithError("a read failed");
    const std::string p = prefix;
    figures = {com.ns(), ivic.ns(), ivic.allocationsPerCall() - com.allocationsPerCall()};
    state.counters[p + "_com_ns"] = figures.comNs;
    state.counters[p + "_ivic_ns"] = figures.ivicNs;
    state.counters[p + "_ivic_vs_com"] = figures.comNs > 0 ? figures.ivicNs / figures.comNs : 0;
    state.counters[p + "_added_ns"] = figures.ivicNs - figures.comNs;
    state.counters[p + "_added_allocations"] = figures.addedAllocations;
}

void BM_DriverLevelAttributeAgainstCom(benchmark::State& state)
{
    Compare(
        state, "", HALQDSA_ATTR_MEASUREMENT_SAMPLING_SAMPLE_RATE,
        [](Session& s, double* value) { return s.sampling->get_SampleRate(value); }, "driver",
        driverFigures);
}
BENCHMARK(BM_DriverLevelAttributeAgainstCom)->Unit(benchmark::kMicrosecond);

void BM_ChannelAttributeAgainstCom(benchmark::State& state)
{
    Compare(
        state, kChannel, HALQDSA_ATTR_CHANNEL_RANGE, [](Session& s, double* value) { return s.channel->get_Range(value); },
        "channel", channelFigures);
}
BENCHMARK(BM_ChannelAttributeAgainstCom)->Unit(benchmark::kMicrosecond);

void PrintRow(const char* what, const Figures& f)
{
    std::printf("%-24s %10.0f %10.0f %8.3f %10.0f %12.2f\n", what, f.ivicNs, f.comNs, f.comNs > 0 ? f.ivicNs / f.comNs : 0,
                f.ivicNs - f.comNs, f.addedAllocations);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n%-24s %10s %10s %8s %10s %12s\n", "GetAttributeViReal64", "IVI-C ns", "COM ns", "ratio",
                "added ns", "added allocs");
    PrintRow("driver-level (1150216)", driverFigures);
    PrintRow("channel (1150056)", channelFigures);
    std::printf("ns per read from the median batch of %d; the IVI-C road may add under 1000 ns and no allocation to a\n"
                "driver-level read\n",
                kBatch);
    TheSession().close();
    benchmark::Shutdown();
    return 0;
}
