#pragma once

// The loopback baseline of the data-path benchmarks: a generator per card that streams IF data
// packets over loopback TCP after the data port's banner, and plain readers that only receive the
// bytes into pool-sized buffers, one per connection. What the readers move is what loopback TCP
// itself can carry here; a benchmark prints its own figure as a ratio against it.
//
// The generators are flow-controlled by their reader through a Credit (at most a window
// of records ahead of what was taken), so no side runs ahead without bound.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/CardEngine.h"

namespace halqbench {

using Clock = std::chrono::steady_clock;

inline constexpr uint32_t kPrefixWords = 7; // header, stream id, class id (2), integer and fractional time (3)
// 16 records per block, so each stream's 4-bit packet count wraps exactly when the block repeats.
inline constexpr uint32_t kBlockRecords = 16;

inline const std::string kBanner = "2200 stream\n";

inline uint32_t StreamIdOf(uint32_t slot, uint32_t channel) { return (1U << 16) | (slot << 8) | channel; }

// What one generator sends per record: one class 1 data packet of `samples` int32 words per channel.
struct RecordGeometry {
    uint32_t channels = 4;
    uint32_t samples = 4096;
    uint32_t packetWords() const { return kPrefixWords + samples; }
    size_t recordBytes() const { return size_t{channels} * packetWords() * 4; }
};

// What the live-stream benchmarks share, so that a figure and the baseline beside it (or another
// benchmark's) measure the same thing: the record streamed, the length of one measured run and the
// records of one fetch into the caller's array.
inline constexpr uint32_t kChannels = 4;
inline constexpr uint32_t kSamples = 4096;
inline constexpr RecordGeometry kGeometry{kChannels, kSamples};
inline constexpr auto kMeasure = std::chrono::milliseconds(800);
inline constexpr uint32_t kFetchRecords = 8;

// The wire bytes of kBlockRecords records of one card.
inline std::vector<uint32_t> BuildBlock(uint32_t slot, const RecordGeometry& geometry)
{
    std::vector<uint32_t> words;
    words.reserve(size_t{kBlockRecords} * geometry.channels * geometry.packetWords());
    for (uint32_t r = 0; r < kBlockRecords; ++r) {
        for (uint32_t channel = 1; channel <= geometry.channels; ++channel) {
            // IF data with stream id, class id, UTC seconds and real-time picoseconds.
            words.push_back(htonl((1U << 28) | (1U << 27) | (1U << 22) | (2U << 20) | ((r & 0xFU) << 16) |
                                  geometry.packetWords()));
            words.push_back(htonl(StreamIdOf(slot, channel)));
            words.push_back(htonl(0));
            words.push_back(htonl(1));
            words.push_back(htonl(1000 + r));
            words.push_back(htonl(0));
            words.push_back(htonl(r * 1000));
            for (uint32_t i = 0; i < geometry.samples; ++i)
                words.push_back(htonl((i * 2654435761U) ^ (channel << 24)));
        }
    }
    return words;
}

// Shared credit: what the reader has taken, in records; the generators stay a window ahead. The
// window opens once the reader is ready (packets before that have nobody to go to).
struct Credit {
    explicit Credit(uint64_t windowRecords = 32) : window(windowRecords) {}

    const uint64_t window;
    std::atomic<uint64_t> taken{0};
    std::atomic<bool> open{false};
    // Moves on every change, so a waiting generator wakes for any of them.
    std::atomic<uint64_t> epoch{0};
    std::atomic<bool> stopping{false};

    void add(uint64_t records)
    {
        taken.fetch_add(records);
        epoch.fetch_add(1);
        epoch.notify_all();
    }
    void start()
    {
        open = true;
        add(0);
    }
    void stop()
    {
        stopping = true;
        add(1);
    }
    // False once stopping.
    bool waitRoom(uint64_t sent)
    {
        for (;;) {
            if (stopping)
                return false;
            const uint64_t seen = epoch.load();
            if (open && sent < taken.load() + window)
                return true;
            epoch.wait(seen);
        }
    }
};

// One card's data port: accepts one connection on an ephemeral loopback port, sends the banner,
// then records while credit lasts.
class Generator {
public:
    Generator(uint32_t slot, const RecordGeometry& geometry, Credit& credit)
        : block(BuildBlock(slot, geometry)), recordBytes(geometry.recordBytes()), credit(credit)
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(listener, 1);
        socklen_t length = sizeof(address);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        portNumber = ntohs(address.sin_port);
        thread = std::thread([this] { serve(); });
    }
    ~Generator()
    {
        credit.stop();
        if (peer >= 0)
            ::shutdown(peer, SHUT_RDWR);
        thread.join();
        if (peer >= 0)
            ::close(peer);
        ::close(listener);
    }
    Generator(const Generator&) = delete;
    Generator& operator=(const Generator&) = delete;

    uint16_t port() const { return portNumber; }

private:
    void serve()
    {
        pollfd entry{listener, POLLIN, 0};
        while (!credit.stopping && ::poll(&entry, 1, 50) <= 0) {
        }
        if (credit.stopping)
            return;
        peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0 || !sendAll(kBanner.data(), kBanner.size()))
            return;
        const auto* bytes = reinterpret_cast<const char*>(block.data());
        for (uint64_t sent = 0; credit.waitRoom(sent); ++sent) {
            const size_t at = size_t{sent % kBlockRecords} * recordBytes;
            if (!sendAll(bytes + at, recordBytes))
                return;
        }
    }
    bool sendAll(const char* data, size_t size)
    {
        while (size > 0) {
            const ssize_t n = ::send(peer, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    std::vector<uint32_t> block;
    size_t recordBytes;
    Credit& credit;
    int listener = -1;
    int peer = -1;
    uint16_t portNumber = 0;
    std::thread thread;
};

// Bytes per second that `cards` receivers move from `cards` generators at once for `measure`: each
// receiver a thread of its own on its own connection, as each card has its own I/O thread, taking
// what its socket holds with the card engine's receive (kReceiveBuffers pool-sized buffers in one
// call), and each generator held back by its own receiver's credit alone, as a card is by its own
// connection. 0 when a connection fails.
inline constexpr uint32_t kReceiveBufferWords = 512;
inline constexpr std::size_t kReceiveBuffers = CardSocketEngine::kBuffersPerRead;

inline double RawThroughput(uint32_t cards, const RecordGeometry& geometry, std::chrono::milliseconds measure)
{
    std::vector<std::unique_ptr<Credit>> credits;
    std::vector<std::unique_ptr<Generator>> generators;
    std::vector<int> fds;
    bool connected = true;
    for (uint32_t slot = 1; slot <= cards; ++slot) {
        credits.push_back(std::make_unique<Credit>());
        generators.push_back(std::make_unique<Generator>(slot, geometry, *credits.back()));
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(generators.back()->port());
        fds.push_back(fd);
        char banner[12];
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::recv(fd, banner, sizeof(banner), MSG_WAITALL) != static_cast<ssize_t>(sizeof(banner)))
            connected = false;
    }
    std::vector<uint64_t> bytes(cards, 0);
    const auto start = Clock::now();
    if (connected) {
        std::vector<std::thread> receivers;
        for (uint32_t i = 0; i < cards; ++i)
            receivers.emplace_back([&, i] {
                std::vector<uint32_t> pool(kReceiveBuffers * kReceiveBufferWords);
                iovec parts[kReceiveBuffers];
                for (std::size_t k = 0; k < kReceiveBuffers; ++k)
                    parts[k] = iovec{pool.data() + k * kReceiveBufferWords, kReceiveBufferWords * 4};
                Credit& credit = *credits[i];
                uint64_t credited = 0;
                pollfd entry{fds[i], POLLIN, 0};
                credit.start();
                while (Clock::now() - start < measure) {
                    msghdr message{};
                    message.msg_iov = parts;
                    message.msg_iovlen = kReceiveBuffers;
                    ssize_t n = ::recvmsg(fds[i], &message, MSG_DONTWAIT);
                    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                        if (::poll(&entry, 1, 1000) <= 0)
                            break;
                        continue;
                    }
                    if (n <= 0)
                        break;
                    bytes[i] += static_cast<uint64_t>(n);
                    benchmark::DoNotOptimize(pool.data());
                    const uint64_t whole = bytes[i] / geometry.recordBytes();
                    if (whole > credited) {
                        credit.add(whole - credited);
                        credited = whole;
                    }
                }
            });
        for (std::thread& receiver : receivers)
            receiver.join();
    }
    const auto end = Clock::now();
    for (const int fd : fds)
        ::close(fd);
    for (const std::unique_ptr<Credit>& credit : credits)
        credit->stop();
    uint64_t total = 0;
    for (const uint64_t b : bytes)
        total += b;
    const double elapsed = std::chrono::duration<double>(end - start).count();
    return connected && elapsed > 0 ? static_cast<double>(total) / elapsed : 0;
}

} // namespace halqbench
