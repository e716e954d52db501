// The IVI-C transfers on a live stream: one loopback generator card (4 channels x 4096 samples per
// record) streams into a session's pipeline, and the benchmark thread takes 8 records at a time
// with HalqDsa_MemoryReadEx (the direct read into the caller's arrays), with HalqDsa_MemoryRead
// (the COM form: SAFEARRAYs made by the model and copied out), and, as the baseline, with the
// model's MemoryReadToArrays called from C++. The session's driver object is a stand-in that
// answers GetLib with the loopback root and MemoryRead with the model's COM-form read.
// HalqDsa_ReadWaveformReal64 runs on a stand-in channel whose member fills the SAFEARRAY from a
// prepared record, beside memcpy of the same bytes.
//
// Counters (over three sessions in which the three reads take turns on the stream):
// memory_read_ex_mb_per_s, memory_read_mb_per_s, direct_mb_per_s, memory_read_ex_vs_direct
// (target >= 0.9); memcpy_mb_per_s, read_waveform_mb_per_s, read_waveform_vs_memcpy.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "COM/iface/Root.h"
#include "COM/iface/Streaming.h"
#include "HalqDsa.h"
#include "platform/OleAuto.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/GlobalInterfaceTable.h"
#include "platform/ivi/IviInterfaces.h"
#include "platform/ivisession/IviSession.h"

#include "LoopbackGenerator.h"
#include "LoopbackSession.h"

namespace {

using halqbench::Clock;
using halqbench::Credit;
using halqbench::Generator;
using halqbench::kChannels;
using halqbench::kFetchRecords;
using halqbench::kGeometry;
using halqbench::kMeasure;
using halqbench::kSamples;

constexpr std::size_t kPerRecord = std::size_t{kChannels} * kSamples;
constexpr std::size_t kWaveform = 1 << 20;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
// Every member not named below answers E_NOTIMPL.
#define BENCH_MEMBER(member, parameters, arguments) \
    HRESULT member parameters override { return Call(#member BENCH_COMMA_ARGS arguments); }
#define BENCH_COMMA_ARGS(...) __VA_OPT__(, ) __VA_ARGS__

class StandInDriver final : public IHalqDsa, public IHalqDsaStreamingData, public IIviDigitizerChannels,
                            public IIviDigitizerChannel, public IIviDigitizerChannelMeasurement {
public:
    StandInDriver(ImpDsa& root, const std::vector<double>& record) : root_(root), record_(record) {}

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IHalqDsa)
            *out = static_cast<IHalqDsa*>(this);
        else if (iid == IID_IHalqDsaStreamingData)
            *out = static_cast<IHalqDsaStreamingData*>(this);
        else if (iid == IID_IIviDigitizerChannels)
            *out = static_cast<IIviDigitizerChannels*>(this);
        else if (iid == IID_IIviDigitizerChannel)
            *out = static_cast<IIviDigitizerChannel*>(this);
        else if (iid == IID_IIviDigitizerChannelMeasurement)
            *out = static_cast<IIviDigitizerChannelMeasurement*>(this);
        return *out == nullptr ? E_NOINTERFACE : S_OK;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    HALQ_IVI_IIviDriver(BENCH_MEMBER)
    HALQ_DSA_IHalqDsa(BENCH_MEMBER)
    HALQ_DSA_IHalqDsaStreamingData(BENCH_MEMBER)
    HALQ_IVI_IIviDigitizerChannels(BENCH_MEMBER)
    HALQ_IVI_IIviDigitizerChannel(BENCH_MEMBER)
    HALQ_IVI_IIviDigitizerChannelMeasurement(BENCH_MEMBER)

private:
    template <class... A>
    HRESULT Call(const char*, A...)
    {
        return E_NOTIMPL;
    }
    HRESULT Call(const char*, LONGLONG* lib)
    {
        *lib = static_cast<LONGLONG>(reinterpret_cast<intptr_t>(static_cast<LibDsa*>(&root_)));
        return S_OK;
    }
    HRESULT Call(const char*, LONG numRecords, LONG* actual, BSTR* channel, SAFEARRAY** data, SAFEARRAY** seconds,
                 SAFEARRAY** fractions, BSTR* additional)
    {
        int32_t records = 0;
        const int32_t result = root_.streamingData->MemoryReadToSafeArrays(numRecords, records, channel, data, seconds,
                                                                           fractions, additional);
        *actual = records;
        return result;
    }
    HRESULT Call(const char*, BSTR, IIviDigitizerChannel** item)
    {
        *item = this;
        return S_OK;
    }
    // ReadWaveformReal64: the record into the array the caller sent, resized to it.
    HRESULT Call(const char*, LONG, SAFEARRAY** waveform, LONGLONG* points, LONGLONG* first, double* offset,
                 double* seconds, double* fraction, double* increment)
    {
        const ULONG count = static_cast<ULONG>(record_.size());
        if (*waveform == nullptr || (*waveform)->rgsabound[0].cElements != count) {
            SafeArrayDestroy(*waveform);
            *waveform = SafeArrayCreateVector(VT_R8, 0, count);
        }
        void* target = nullptr;
        SafeArrayAccessData(*waveform, &target);
        std::memcpy(target, record_.data(), count * sizeof(double));
        SafeArrayUnaccessData(*waveform);
        *points = count;
        *first = 0;
        *offset = *seconds = *fraction = 0;
        *increment = 1e-6;
        return S_OK;
    }

    ImpDsa& root_;
    const std::vector<double>& record_;
};
#pragma GCC diagnostic pop

// An IVI session on the stand-in, as the session bridge leaves one after init.
struct StandInSession {
    explicit StandInSession(IUnknown* object)
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        IGlobalInterfaceTable* git = nullptr;
        CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_ALL, IID_IGlobalInterfaceTable,
                         reinterpret_cast<void**>(&git));
        git->RegisterInterfaceInGlobal(object, IID_IUnknown, &cookie);
        git->Release();
        IviSession_New(&vi);
        IviSession_SetDataPtr(vi, reinterpret_cast<ViAddr>(static_cast<uintptr_t>(cookie)));
    }
    ~StandInSession()
    {
        IGlobalInterfaceTable* git = nullptr;
        CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_ALL, IID_IGlobalInterfaceTable,
                         reinterpret_cast<void**>(&git));
        git->RevokeInterfaceFromGlobal(cookie);
        git->Release();
        IviSession_Dispose(vi);
    }
    DWORD cookie = 0;
    ViSession vi = VI_NULL;
};

enum class Path { Direct, Ex, ComRead };
constexpr std::size_t kPaths = 3;
// Every path is bounded by the card thread's loopback receive (an IVI-C call adds a fraction of a
// microsecond to a read of up to 8 records of 128 KB), and that rate moves by half between one
// session and the next here, now and then doubling. So the paths take turns on one live stream
// rather than each streaming on a session of its own: kTurns turns of kMeasure / kTurns each, in
// order forward and backward by turns so that none always goes first or after the same path, and
// each path's rate is what it read over the time of its own turns.
constexpr std::size_t kTurns = 8;
constexpr std::size_t kSessions = 3;

struct Figures {
    uint64_t records[kPaths] = {};
    Clock::duration time[kPaths] = {};
    bool failed = false;
};

// Adds one session's turns to `figures`.
void Run(Figures& figures)
{
    Credit credit;
    Generator generator(1, kGeometry, credit);
    ImpDsa root;
    halqbench::ConnectLoopbackSession(root, generator, kChannels);
    halqbench::LoopbackStreamingData* streaming = &halqbench::LoopbackStreaming(root);
    const std::vector<double> record;
    StandInDriver driver(root, record);
    StandInSession session(static_cast<IHalqDsa*>(&driver));

    std::vector<double> samples(kPerRecord * kFetchRecords);
    std::vector<double> seconds(std::size_t{kChannels} * kFetchRecords);
    std::vector<double> fractions(seconds.size());
    std::vector<char> names(4096), context(1 << 16);
    streaming->EnableStreaming();
    credit.start();
    const auto take = [&](Path path) -> std::size_t {
        if (path == Path::Direct) {
            int32_t actual = 0;
            uint64_t namesSize = names.size(), sampleCount = samples.size(), secondsSize = seconds.size();
            uint64_t fractionsSize = fractions.size(), contextSize = context.size();
            streaming->MemoryReadToArrays(kFetchRecords, actual, names.data(), namesSize, samples.data(), sampleCount,
                                          seconds.data(), secondsSize, fractions.data(), fractionsSize,
                                          context.data(), contextSize);
            return static_cast<std::size_t>(actual);
        }
        ViInt32 actual = 0, dataActual = 0, secondsActual = 0, fractionsActual = 0;
        const auto read = path == Path::Ex ? &HalqDsa_MemoryReadEx : &HalqDsa_MemoryRead;
        read(session.vi, kFetchRecords, &actual, static_cast<ViInt32>(names.size()), names.data(),
             static_cast<ViInt32>(samples.size()), samples.data(), &dataActual, static_cast<ViInt32>(seconds.size()),
             seconds.data(), &secondsActual, static_cast<ViInt32>(fractions.size()), fractions.data(),
             &fractionsActual, static_cast<ViInt32>(context.size()), context.data());
        return static_cast<std::size_t>(actual);
    };

    uint64_t records = 0;
    const auto firstDeadline = Clock::now() + std::chrono::seconds(5);
    while (records == 0 && Clock::now() < firstDeadline) {
        const std::size_t got = take(Path::Direct);
        records += got;
        credit.add(got);
        if (got == 0)
            std::this_thread::yield();
    }
    if (records == 0) {
        std::fprintf(stderr, "ivic_transfer: no records\n");
        figures.failed = true;
        credit.stop();
        return;
    }
    for (std::size_t turn = 0; turn < kTurns; ++turn)
        for (std::size_t step = 0; step < kPaths; ++step) {
            const std::size_t path = turn % 2 == 0 ? step : kPaths - 1 - step;
            const auto start = Clock::now();
            auto now = start;
            while (now - start < kMeasure / kTurns) {
                const std::size_t got = take(static_cast<Path>(path));
                benchmark::DoNotOptimize(samples.data());
                figures.records[path] += got;
                credit.add(got);
                if (got == 0)
                    std::this_thread::yield();
                now = Clock::now();
            }
            figures.time[path] += now - start;
        }
    credit.stop();
    streaming->DisableStreaming();
}

double MegabytesPerSecond(const Figures& figures, Path path)
{
    const auto p = static_cast<std::size_t>(path);
    const double elapsed = std::chrono::duration<double>(figures.time[p]).count();
    return elapsed > 0 ? static_cast<double>(figures.records[p]) * static_cast<double>(kPerRecord * sizeof(double)) /
                             elapsed / 1e6
                       : 0;
}

// MB/s of a loop of `step` over buffers of `bytes`, for kMeasure.
template <class Step>
double Rate(std::size_t bytes, Step&& step)
{
    std::size_t rounds = 0;
    const auto start = Clock::now();
    auto now = start;
    while (now - start < kMeasure) {
        step();
        ++rounds;
        now = Clock::now();
    }
    return static_cast<double>(rounds) * static_cast<double>(bytes) /
           std::chrono::duration<double>(now - start).count() / 1e6;
}

void BM_IvicTransfersAgainstDirectRead(benchmark::State& state)
{
    bool failed = false;
    double memcpyRate = 0, waveformRate = 0;
    for (auto _ : state) {
        Figures figures;
        for (std::size_t i = 0; i < kSessions; ++i)
            Run(figures);
        failed |= figures.failed;
        const double direct = MegabytesPerSecond(figures, Path::Direct);
        const double ex = MegabytesPerSecond(figures, Path::Ex);
        state.counters["direct_mb_per_s"] = direct;
        state.counters["memory_read_ex_mb_per_s"] = ex;
        state.counters["memory_read_mb_per_s"] = MegabytesPerSecond(figures, Path::ComRead);
        state.counters["memory_read_ex_vs_direct"] = direct > 0 ? ex / direct : 0;

        // The same bytes as memcpy and as a read of one waveform through the SAFEARRAY road.
        std::vector<double> source(kWaveform, 1.5), target(kWaveform);
        memcpyRate = Rate(kWaveform * sizeof(double), [&] {
            std::memcpy(target.data(), source.data(), kWaveform * sizeof(double));
            benchmark::DoNotOptimize(target.data());
        });
        ImpDsa root;
        StandInDriver driver(root, source);
        StandInSession session(static_cast<IHalqDsa*>(&driver));
        ViInt64 points = 0, first = 0;
        ViReal64 offset = 0, seconds = 0, fraction = 0, increment = 0;
        waveformRate = Rate(kWaveform * sizeof(double), [&] {
            HalqDsa_ReadWaveformReal64(session.vi, "ch1", 0, kWaveform, target.data(), &points, &first, &offset,
                                       &seconds, &fraction, &increment);
            benchmark::DoNotOptimize(target.data());
        });
        failed |= points != static_cast<ViInt64>(kWaveform);
    }
    state.counters["memcpy_mb_per_s"] = memcpyRate;
    state.counters["read_waveform_mb_per_s"] = waveformRate;
    state.counters["read_waveform_vs_memcpy"] = memcpyRate > 0 ? waveformRate / memcpyRate : 0;
    if (failed)
        state.SkipWithError("a transfer did not run");
}
BENCHMARK(BM_IvicTransfersAgainstDirectRead)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
