// A waveform download's data path: 6.5 M samples through StreamManager::writeWaveform (conversion
// into output packets, the card's socket engine) into a simulated multi-function card, which
// parses every packet into the waveform, against the same bytes sent over a raw loopback TCP
// connection whose reader only discards them.
//
// Counters: download_msamples_per_s and raw_msamples_per_s (each the median of fifteen runs) and
// download_vs_raw (target >= 0.5), the median of the ratios of the fifteen rounds in which the two
// ran back to back, the first of them alternating. Each side is two busy threads handing bytes
// over loopback (the download's converting sender and the simulated card's parser; the raw
// sender and its reader), and its rate moves by up to half from one run to the next with where
// the scheduler puts them: a round's two runs meet the same moment of the machine, and a few
// slow runs do not move the median of the rounds as they moved the totals.
//
// Two rounds of both go before the timed ones: the simulated card keeps every packet it took and
// the waveform it made of them (26 MB each here), and the process's first two downloads touch
// that memory fresh (about 6,400 page faults a round at some 2.5 us each on a virtual machine,
// the allocator taking it first from new mappings and then from a growing heap); from the third
// round on the card reuses it. That cost is the test bench's, not the download's: timed with it,
// the first two rounds took 77 and 45 ms against 28-32 ms for every later one.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "common/OutputPacket.h"
#include "common/StreamManager.h"
#include "sim/Simulator.h"
#include "testsupport/ClientManagerStubs.h"
#include "transport/ErrorStore.h"
#include "transport/HTTPClientManager.h"

#include "Rounds.h"

namespace {

constexpr std::size_t kSamples = 6500000;
const std::string kCard = "slot1_1";

// A loopback listener whose one connection is read and thrown away; counts the bytes.
class DiscardingPeer {
public:
    DiscardingPeer()
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener, 1);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        sender = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof address);
        const int peer = ::accept(listener, nullptr, nullptr);
        reader = std::thread([this, peer] {
            std::vector<char> buffer(1 << 20);
            for (;;) {
                const ssize_t n = ::recv(peer, buffer.data(), buffer.size(), 0);
                if (n <= 0) break;
                received += static_cast<uint64_t>(n);
            }
            ::close(peer);
        });
    }
    ~DiscardingPeer()
    {
        ::shutdown(sender, SHUT_RDWR);
        ::close(sender);
        reader.join();
        ::close(listener);
    }
    void sendAll(const std::vector<uint32_t>& words)
    {
        const auto* bytes = reinterpret_cast<const char*>(words.data());
        const size_t total = words.size() * sizeof(uint32_t);
        const uint64_t target = received + total;
        for (size_t sent = 0; sent < total;) {
            const ssize_t n = ::send(sender, bytes + sent, total - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<size_t>(n);
        }
        while (received.load() < target) std::this_thread::yield();
    }

private:
    int listener = -1;
    int sender = -1;
    std::atomic<uint64_t> received{0};
    std::thread reader;
};

struct Rig {
    Rig() : sim(halqsim::SimulatorConfig::make(1, {"mfunc"})), clients(&owner)
    {
        sim.start();
        TextList entries{sim.hostAddress(0)};
        clients.connect(entries);
        StreamManager::ChannelsPerCard channels;
        for (const auto& [key, base] : clients.cardsByKey) channels[base] = 2;
        cardKey = static_cast<int32_t>(clients.cardsByKey.begin()->first);
        base = clients.cardsByKey.begin()->second;
        manager.initCardEngines(&clients, clients.cardsByKey, {}, channels);
        samples.resize(kSamples);
        for (size_t i = 0; i < kSamples; ++i) samples[i] = -1.0 + 2.0 * static_cast<double>(i % 4096) / 4096.0;
        // The raw connection carries the very words the download sends.
        std::vector<uint32_t> packet;
        for (size_t first = 0; first < kSamples; first += kMaxOutputSamples) {
            const size_t count = std::min(kMaxOutputSamples, kSamples - first);
            BuildOutputPacket(1, static_cast<uint32_t>((first / kMaxOutputSamples) & 0xF), samples.data() + first, count, packet);
            rawWords.insert(rawWords.end(), packet.begin(), packet.end());
        }
        packets = (kSamples + kMaxOutputSamples - 1) / kMaxOutputSamples;
    }

    // Allocates a waveform of kSamples on the card; its handle is the stream id of the download.
    int32_t allocate()
    {
        clients.putUrl(base + "mfunc_1_2/dac/arbitrary/waveform/waveform_id", zure::Object(int64_t{0}));
        zure::Object handle;
        clients.getUrl(base + "mfunc_1_2/dac/arbitrary/waveform/waveform_id", handle);
        clients.putUrl(base + "mfunc_1_2/dac/arbitrary/waveform/waveform_length", zure::Object(int64_t{kSamples}));
        return static_cast<int32_t>(handle.toInt64());
    }
    void forget(int32_t handle)
    {
        clients.putUrl(base + "mfunc_1_2/dac/arbitrary/waveform/clear", zure::Object(int64_t{handle}));
        sim.dataPort(0, kCard).clearOutputPackets();
    }

    halqsim::Simulator sim;
    StubOwner owner;
    HTTPClientManager clients;
    ErrorStore errors;
    StreamManager manager{errors, nullptr};
    int32_t cardKey = 0;
    std::string base;
    std::vector<double> samples;
    std::vector<uint32_t> rawWords;
    size_t packets = 0;
    DiscardingPeer raw;
};

Rig& rig()
{
    static Rig instance;
    return instance;
}

constexpr std::size_t kRounds = 15;

void BM_DownloadAgainstRawLoopback(benchmark::State& state)
{
    Rig& r = rig();
    using Clock = std::chrono::steady_clock;
    const auto round = [&r] {
        const int32_t handle = r.allocate();
        r.manager.writeWaveform(r.cardKey, handle, r.samples);
        const bool whole = r.sim.dataPort(0, kCard).waitOutputPackets(r.packets, std::chrono::seconds(30));
        r.raw.sendAll(r.rawWords);
        r.forget(handle);
        return whole;
    };
    static bool warm = false;
    for (int i = 0; i < 2 && !warm; ++i)
        if (!round()) {
            state.SkipWithError("the card did not receive the whole waveform");
            return;
        }
    warm = true;
    bool whole = true;
    // Msamples/s of one side's run: 0 the download; 1 the raw send.
    const auto run = [&r, &whole](std::size_t side) {
        if (!whole)
            return 0.0;  // each later download would wait out its 30 s as well
        if (side == 1) {
            const auto t0 = Clock::now();
            r.raw.sendAll(r.rawWords);
            return kSamples / std::chrono::duration<double>(Clock::now() - t0).count() / 1e6;
        }
        const int32_t handle = r.allocate();
        const auto t0 = Clock::now();
        r.manager.writeWaveform(r.cardKey, handle, r.samples);
        whole &= r.sim.dataPort(0, kCard).waitOutputPackets(r.packets, std::chrono::seconds(30));
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        r.forget(handle);
        return kSamples / seconds / 1e6;
    };
    for (auto _ : state) {
        const halqbench::Rounds rounds(2, kRounds, run);
        const double download = rounds.median(0);
        const double raw = rounds.median(1);
        const double ratio = rounds.medianRatio(0, 1);
        state.counters["download_msamples_per_s"] = download;
        state.counters["raw_msamples_per_s"] = raw;
        state.counters["download_vs_raw"] = ratio;
        if (!whole) {
            state.SkipWithError("the card did not receive the whole waveform");
            return;
        }
        std::printf("waveform download of %zu samples: %.1f Msamples/s, raw loopback %.1f Msamples/s, ratio %.2f "
                    "(target >= 0.5)\n",
                    kSamples, download, raw, ratio);
    }
}
BENCHMARK(BM_DownloadAgainstRawLoopback)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
