#include "common/CardEngine.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/thread/thread.hpp>

#include "common/CardIOManager.h"
#include "testsupport/LoopbackPort.h"
#include "transport/ErrorStore.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kBanner = "2200 stream\n";

void SendAll(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

std::string Words(std::initializer_list<uint32_t> words)
{
    std::string bytes;
    for (const uint32_t word : words) {
        const uint32_t wire = htonl(word);
        bytes.append(reinterpret_cast<const char*>(&wire), 4);
    }
    return bytes;
}

// A card's data port stand-in on 127.0.0.1: every accepted connection runs `script` on the accept
// thread; the connection is closed when the script returns unless it keeps it.
class ScriptedPort {
public:
    using Script = std::function<void(int fd)>;

    explicit ScriptedPort(Script script) : onConnection(std::move(script))
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(listener, 4);
        socklen_t length = sizeof(address);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        portNumber = ntohs(address.sin_port);
        acceptor = std::thread([this] { acceptLoop(); });
    }
    ~ScriptedPort()
    {
        stopping = true;
        acceptor.join();
        ::close(listener);
        for (const int fd : kept)
            ::close(fd);
    }

    uint16_t port() const { return portNumber; }
    int connections() const { return accepted.load(); }
    // Keeps the connection open after the script (closed with the port).
    void keep(int fd)
    {
        std::lock_guard<std::mutex> guard(keptLock);
        kept.push_back(fd);
    }

private:
    void acceptLoop()
    {
        while (!stopping) {
            pollfd entry{listener, POLLIN, 0};
            if (::poll(&entry, 1, 20) <= 0)
                continue;
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            ++accepted;
            onConnection(fd);
            std::lock_guard<std::mutex> guard(keptLock);
            if (std::find(kept.begin(), kept.end(), fd) == kept.end())
                ::close(fd);
        }
    }

    Script onConnection;
    int listener = -1;
    uint16_t portNumber = 0;
    std::atomic<bool> stopping{false};
    std::atomic<int> accepted{0};
    std::mutex keptLock;
    std::vector<int> kept;
    std::thread acceptor;
};

// A data port whose one connection stays open after the banner, for a test that writes into or
// reads from the port's end of it (`peer`). `prepare` sets that socket up before the banner.
class KeptPeerPort {
public:
    explicit KeptPeerPort(std::function<void(int fd)> prepare = {})
        : port([this, prepare = std::move(prepare)](int fd) {
              port.keep(fd);
              if (prepare)
                  prepare(fd);
              SendAll(fd, kBanner);
              peerSocket.set_value(fd);
          })
    {
    }

    uint16_t number() const { return port.port(); }
    // The port's end of the connection, once the engine has connected; call it once.
    int peer() { return peerSocket.get_future().get(); }

private:
    std::promise<int> peerSocket;
    ScriptedPort port;
};

// Runs `body` and fails the test when it takes longer than `limit` (no hang).
template <class Body>
void WithinTime(std::chrono::milliseconds limit, Body body)
{
    const auto start = Clock::now();
    body();
    EXPECT_LT(Clock::now() - start, limit);
}

struct EngineFailure {
    int32_t code;
    std::string message;
};

template <class Body>
EngineFailure CatchEngineFailure(Body body)
{
    try {
        body();
    } catch (const HalqCardIOException& error) {
        return {error.code, error.message};
    }
    return {0, "no exception"};
}

constexpr int32_t kNetError = static_cast<int32_t>(0x80044001U);
constexpr int32_t kTimeout = static_cast<int32_t>(0x80044003U);

TEST(GetHostFromAddress, CutsThePortAndPathAndKeepsBracketedHosts)
{
    struct Case {
        const char* address;
        const char* host;
    };
    const Case cases[] = {
        {"127.0.0.1:8080/card/slot1_1/", "127.0.0.1"},
        {"127.0.0.1/card/slot1_1/", "127.0.0.1"},
        {"modulehost:80/card/", "modulehost"},
        {"modulehost", "modulehost"},
        {"[fe80::1%25eth0]:8080/card/slot1_1/", "[fe80::1%25eth0]"},
        {"[::1]/card/", "[::1]"},
        {"[::1]", "[::1]"},
        {"", ""},
        {"/card/", ""},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << cases[i].address);
        EXPECT_EQ(GetHostFromAddress(cases[i].address), cases[i].host);
    }
}

// The banner is one line of 12 bytes; TCP may hand it over in any number of pieces.
std::vector<std::string> Pieces(const std::string& text, size_t size)
{
    std::vector<std::string> pieces;
    for (size_t at = 0; at < text.size(); at += size)
        pieces.push_back(text.substr(at, size));
    return pieces;
}

TEST(CardSocketEngineHandshake, AcceptsTheBannerInAnyPiecesAndNothingElse)
{
    struct Case {
        const char* name;
        std::vector<std::string> chunks; // sent with `gap` between them
        std::chrono::milliseconds gap;
        bool closeAfter;
        int32_t code; // 0: the engine connects
        const char* message;
    };
    const Case cases[] = {
        {"banner", {kBanner}, 0ms, false, 0, ""},
        {"split in two", {"2200 ", "stream\n"}, 100ms, false, 0, ""},
        {"one byte at a time", Pieces(kBanner, 1), 5ms, false, 0, ""},
        {"data right behind the banner", {kBanner + "x"}, 0ms, false, 0, ""},
        {"one character differs", {"2200 strean\n"}, 0ms, false, kNetError, "connection failed to validate"},
        {"split with a wrong second piece", {"2200 ", "strean\n"}, 50ms, false, kNetError,
         "connection failed to validate"},
        {"no line feed", {"2200 stream "}, 0ms, false, kNetError, "connection failed to validate"},
        {"closed without banner", {}, 0ms, true, kNetError, "connection failed to validate"},
        {"closed inside the banner", {"2200 st"}, 0ms, true, kNetError, "connection failed to validate"},
        {"banner stops half way", {"2200 st"}, 0ms, false, kTimeout, ""},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << c.name);
        ScriptedPort port([&c](int fd) {
            for (size_t p = 0; p < c.chunks.size(); ++p) {
                if (p > 0)
                    std::this_thread::sleep_for(c.gap);
                SendAll(fd, c.chunks[p]);
            }
            // Open until the engine is done: past its banner wait for the time-out row.
            if (!c.closeAfter)
                std::this_thread::sleep_for(c.code == kTimeout ? 400ms : 100ms);
        });
        WithinTime(2s, [&] {
            const EngineFailure failure = CatchEngineFailure([&] {
                CardSocketEngine engine("127.0.0.1", port.port(), 300ms);
                EXPECT_TRUE(engine.isConnected());
            });
            EXPECT_EQ(failure.code, c.code);
            if (c.code != 0) {
                EXPECT_EQ(failure.message, c.message);
            }
        });
    }
}

TEST(CardSocketEngineHandshake, NoDataByteIsTakenWithAPiecewiseBanner)
{
    // The last banner byte and the first words share one segment, as a card that starts
    // streaming at once sends them.
    const std::string words = Words({0x10000003, 0x00010201, 0xDEADBEEF, 0x01020304});
    ScriptedPort* self = nullptr;
    ScriptedPort port([&](int fd) {
        self->keep(fd);
        for (size_t at = 0; at + 1 < kBanner.size(); ++at) {
            SendAll(fd, kBanner.substr(at, 1));
            std::this_thread::sleep_for(3ms);
        }
        SendAll(fd, kBanner.substr(kBanner.size() - 1) + words);
    });
    self = &port;
    CardSocketEngine engine("127.0.0.1", port.port(), 1000ms);
    ASSERT_TRUE(engine.isConnected());
    std::vector<uint32_t> received;
    uint32_t buffer[16];
    const auto deadline = Clock::now() + 1500ms;
    while (received.size() < 4 && Clock::now() < deadline) {
        const uint32_t got = engine.read(buffer, 16);
        for (uint32_t i = 0; i < got; ++i)
            received.push_back(ntohl(buffer[i]));
    }
    EXPECT_EQ(received, (std::vector<uint32_t>{0x10000003, 0x00010201, 0xDEADBEEF, 0x01020304}));
}

TEST(CardSocketEngineHandshake, NoBannerTimesOutWithTheTimeoutCode)
{
    ScriptedPort port([](int) { std::this_thread::sleep_for(400ms); });
    const auto start = Clock::now();
    const EngineFailure failure =
        CatchEngineFailure([&] { CardSocketEngine engine("127.0.0.1", port.port(), 200ms); });
    EXPECT_EQ(failure.code, kTimeout);
    EXPECT_EQ(failure.message, "");
    EXPECT_GE(Clock::now() - start, 190ms);
    EXPECT_LT(Clock::now() - start, 2s);
}

TEST(CardSocketEngineHandshake, ABracketedHostIsResolvedWithoutItsBrackets)
{
    ScriptedPort port([](int fd) {
        SendAll(fd, kBanner);
        std::this_thread::sleep_for(100ms);
    });
    CardSocketEngine engine(GetHostFromAddress("[127.0.0.1]:80/card/slot1_1/"), port.port(), 1000ms);
    EXPECT_TRUE(engine.isConnected());
    EXPECT_EQ(engine.host(), "[127.0.0.1]");
}

TEST(CardSocketEngineHandshake, NobodyListeningCannotConnect)
{
    const int port = halqtest::closedLoopbackPort();
    const EngineFailure failure =
        CatchEngineFailure([&] { CardSocketEngine engine("127.0.0.1", static_cast<uint32_t>(port), 200ms); });
    EXPECT_EQ(failure.code, kNetError);
    EXPECT_EQ(failure.message, "unable to connect to device at 127.0.0.1:" + std::to_string(port) + ": Connection refused");
}

// A peer that sends the banner, then the given chunks with pauses, then keeps the connection
// open until the port closes.
class StreamingPeerTest : public ::testing::Test {
protected:
    void start(std::vector<std::string> chunks, bool closeAtEnd)
    {
        port = std::make_unique<ScriptedPort>([this, chunks, closeAtEnd](int fd) {
            SendAll(fd, kBanner);
            std::this_thread::sleep_for(30ms);
            for (const std::string& chunk : chunks) {
                SendAll(fd, chunk);
                std::this_thread::sleep_for(30ms);
            }
            if (!closeAtEnd)
                port->keep(fd);
        });
        engine = std::make_unique<CardSocketEngine>("127.0.0.1", port->port(), 1000ms);
    }

    // Reads until `count` words came or the time is up.
    std::vector<uint32_t> readWords(size_t count, std::chrono::milliseconds limit = 1500ms)
    {
        std::vector<uint32_t> words;
        uint32_t buffer[64];
        const auto deadline = Clock::now() + limit;
        while (words.size() < count && Clock::now() < deadline) {
            const uint32_t got = engine->read(buffer, 64);
            for (uint32_t i = 0; i < got; ++i)
                words.push_back(ntohl(buffer[i]));
        }
        return words;
    }

    std::unique_ptr<ScriptedPort> port;
    std::unique_ptr<CardSocketEngine> engine;
};

TEST_F(StreamingPeerTest, WordsCutAcrossReceivesArriveWhole)
{
    const std::string bytes = Words({0x11223344, 0x55667788, 0x99AABBCC});
    // 5 bytes, then 2, then the rest: the first two words are cut inside.
    start({bytes.substr(0, 5), bytes.substr(5, 2), bytes.substr(7)}, false);
    EXPECT_EQ(readWords(3), (std::vector<uint32_t>{0x11223344, 0x55667788, 0x99AABBCC}));
}

// One receive into several buffers of 4 words: every buffer but the last one filled is full, a
// word cut by the peer waits for its rest, and the words come in the peer's order.
TEST_F(StreamingPeerTest, AReceiveIntoSeveralBuffersFillsThemInOrder)
{
    std::vector<uint32_t> sent;
    for (uint32_t i = 0; i < 30; ++i)
        sent.push_back(0x01020304U * (i + 1));
    std::string bytes;
    for (const uint32_t word : sent)
        bytes += Words({word});
    // Cuts inside words, at a buffer's end, and a piece smaller than a word.
    const std::vector<size_t> cuts = {21, 2, 9, 32, 1, 55};
    std::vector<std::string> chunks;
    size_t at = 0;
    for (const size_t length : cuts) {
        chunks.push_back(bytes.substr(at, length));
        at += length;
    }
    chunks.push_back(bytes.substr(at));
    start(chunks, false);

    constexpr uint32_t kCapacity = 4;
    uint32_t storage[3][kCapacity];
    uint32_t* const buffers[3] = {storage[0], storage[1], storage[2]};
    std::vector<uint32_t> words;
    const auto deadline = Clock::now() + 2000ms;
    while (words.size() < sent.size() && Clock::now() < deadline) {
        uint32_t counts[3] = {};
        const std::size_t filled = engine->readBuffers(buffers, 3, kCapacity, counts);
        ASSERT_LE(filled, 3U);
        for (std::size_t b = 0; b < filled; ++b) {
            SCOPED_TRACE(testing::Message() << "buffer " << b << " of " << filled);
            if (b + 1 < filled) {
                EXPECT_EQ(counts[b], kCapacity) << "a buffer before the last one filled is full";
            }
            EXPECT_GT(counts[b], 0U);
            for (uint32_t i = 0; i < counts[b]; ++i)
                words.push_back(ntohl(storage[b][i]));
        }
    }
    EXPECT_EQ(words, sent);
}

TEST_F(StreamingPeerTest, ReadWithoutDataReturnsZeroWithinItsWait)
{
    start({}, false);
    uint32_t buffer[8];
    const auto begin = Clock::now();
    EXPECT_EQ(engine->read(buffer, 8), 0U);
    EXPECT_LT(Clock::now() - begin, 1s);
    EXPECT_TRUE(engine->isConnected());
}

TEST_F(StreamingPeerTest, PeerClosingMidPacketIsAConnectionLoss)
{
    start({Words({0x10000005, 0x00010201})}, true);
    EXPECT_EQ(readWords(2), (std::vector<uint32_t>{0x10000005, 0x00010201}));
    const EngineFailure failure = CatchEngineFailure([&] {
        uint32_t buffer[8];
        const auto deadline = Clock::now() + 1500ms;
        while (Clock::now() < deadline)
            engine->read(buffer, 8);
    });
    EXPECT_EQ(failure.code, kNetError);
    EXPECT_EQ(failure.message, "connection lost");
    EXPECT_FALSE(engine->isConnected());
    // Reads and writes of a closed engine fail the same way.
    uint32_t buffer[4];
    EXPECT_EQ(CatchEngineFailure([&] { engine->read(buffer, 4); }).message, "connection lost");
    EXPECT_EQ(CatchEngineFailure([&] { engine->write(buffer, 16, 0, nullptr); }).message, "connection lost");
}

TEST_F(StreamingPeerTest, ReconnectReachesTheSamePeerAndChecksTheBannerAgain)
{
    start({}, false);
    engine->disconnect();
    EXPECT_FALSE(engine->isConnected());
    engine->disconnect(); // a second call does nothing
    engine->reconnect();
    EXPECT_TRUE(engine->isConnected());
    EXPECT_EQ(port->connections(), 2);
    engine->reconnect(); // also from the connected state
    EXPECT_TRUE(engine->isConnected());
    EXPECT_EQ(port->connections(), 3);
}

TEST(CardSocketEngineWrite, BytesReachThePeerAndAFullPeerGivesZeroWithinTheLimit)
{
    KeptPeerPort port;
    CardSocketEngine engine("127.0.0.1", port.number(), 1000ms);
    const int peer = port.peer();

    const std::string packet = Words({0x18000005, 0x00010201, 1, 2, 3});
    EXPECT_EQ(engine.write(packet.data(), static_cast<uint32_t>(packet.size()), 100000000, nullptr), packet.size());
    char received[64];
    size_t got = 0;
    while (got < packet.size()) {
        const ssize_t n = ::recv(peer, received + got, sizeof(received) - got, 0);
        ASSERT_GT(n, 0);
        got += static_cast<size_t>(n);
    }
    EXPECT_EQ(std::string(received, got), packet);
    EXPECT_EQ(engine.write(packet.data(), 0, 0, nullptr), 0U);

    // The peer reads nothing more: the socket buffers fill, then a write within its limit moves
    // nothing and neither throws nor hangs. Every write is whole or nothing: once the peer reads
    // again it gets exactly the whole blocks written, and the next write goes through.
    std::vector<char> block(64 * 1024);
    uint64_t accepted = 0;
    uint32_t last = 1;
    for (int i = 0; i < 4096 && last != 0; ++i) {
        std::fill(block.begin(), block.end(), static_cast<char>('a' + i % 26));
        const auto begin = Clock::now();
        last = engine.write(block.data(), static_cast<uint32_t>(block.size()), 50000000, nullptr);
        EXPECT_LT(Clock::now() - begin, 1500ms);
        EXPECT_TRUE(last == 0 || last == block.size()) << "write " << i << " moved " << last << " bytes";
        accepted += last;
    }
    EXPECT_EQ(last, 0U);
    EXPECT_TRUE(engine.isConnected());
    std::vector<char> drained(block.size());
    uint64_t read = 0;
    while (read < accepted) {
        const ssize_t n = ::recv(peer, drained.data(), std::min<uint64_t>(drained.size(), accepted - read), 0);
        ASSERT_GT(n, 0);
        for (ssize_t k = 0; k < n; ++k)
            ASSERT_EQ(drained[static_cast<size_t>(k)], static_cast<char>('a' + ((read + k) / block.size()) % 26))
                << "byte " << read + k;
        read += static_cast<uint64_t>(n);
    }
    EXPECT_EQ(engine.write(block.data(), static_cast<uint32_t>(block.size()), 1000000000, nullptr), block.size());
}

// A packet the send buffer could never hold is refused before anything is sent.
TEST(CardSocketEngineWrite, APacketLargerThanTheSendBufferIsRefused)
{
    ScriptedPort* self = nullptr;
    ScriptedPort port([&](int fd) {
        self->keep(fd);
        SendAll(fd, kBanner);
    });
    self = &port;
    CardSocketEngine engine("127.0.0.1", port.port(), 1000ms);
    std::vector<char> huge(64 << 20);
    EXPECT_EQ(CatchEngineFailure([&] { engine.write(huge.data(), static_cast<uint32_t>(huge.size()), 1000000, nullptr); }).message,
              "packet larger than the send buffer");
}

// The engine's end of the loopback connection whose port end is `peer` (on port `portNumber`),
// found among the process's sockets, or -1.
int EngineSocketOf(int peer, uint16_t portNumber)
{
    sockaddr_in engineSide{};
    socklen_t length = sizeof(engineSide);
    if (::getpeername(peer, reinterpret_cast<sockaddr*>(&engineSide), &length) != 0)
        return -1;
    const uint16_t localPort = ntohs(engineSide.sin_port);
    const uint16_t peerPort = portNumber;
    for (int fd = 0; fd < 1024; ++fd) {
        sockaddr_in local{};
        sockaddr_in remote{};
        socklen_t localLength = sizeof(local);
        socklen_t remoteLength = sizeof(remote);
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
            ::getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remoteLength) != 0 ||
            local.sin_family != AF_INET)
            continue;
        if (ntohs(local.sin_port) == localPort && ntohs(remote.sin_port) == peerPort)
            return fd;
    }
    return -1;
}

// A packet the engine has begun must go out whole or the connection is given up: the kernel takes
// less than the engine measured (the engine's send buffer is cut behind its back) and the peer
// reads nothing, so the write cannot finish. It ends after the finish wait with "connection lost",
// and the peer has received part of the packet and then the end of the connection.
TEST(CardSocketEngineWrite, APacketThatCannotFinishLosesTheConnection)
{
    KeptPeerPort port([](int fd) {
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    });
    constexpr auto finishWait = 200ms;
    CardSocketEngine engine("127.0.0.1", port.number(), 1000ms, finishWait);
    const int peer = port.peer();

    const int engineSocket = EngineSocketOf(peer, port.number());
    ASSERT_GE(engineSocket, 0);
    int granted = 0;
    socklen_t length = sizeof(granted);
    ASSERT_EQ(::getsockopt(engineSocket, SOL_SOCKET, SO_SNDBUF, &granted, &length), 0);
    const int cut = 4096;
    ASSERT_EQ(::setsockopt(engineSocket, SOL_SOCKET, SO_SNDBUF, &cut, sizeof(cut)), 0);

    // The largest packet the engine starts, at most 1 MiB: far beyond what the cut buffer and the
    // peer's small receive buffer hold.
    const auto packetBytes = static_cast<uint32_t>(std::min(granted - granted / 8, 1 << 20));
    ASSERT_GE(packetBytes, 256U * 1024U);
    std::vector<char> packet(packetBytes);
    for (size_t i = 0; i < packet.size(); ++i)
        packet[i] = static_cast<char>(i % 251);

    const auto begin = Clock::now();
    const EngineFailure lost = CatchEngineFailure([&] { engine.write(packet.data(), packetBytes, 100000000, nullptr); });
    const auto took = Clock::now() - begin;
    EXPECT_EQ(lost.code, kNetError);
    EXPECT_EQ(lost.message, "connection lost");
    EXPECT_GE(took, finishWait);
    EXPECT_LT(took, finishWait + 1500ms);
    EXPECT_FALSE(engine.isConnected());
    EXPECT_EQ(CatchEngineFailure([&] { engine.write(packet.data(), 16, 1000000, nullptr); }).message, "connection lost");

    // What reached the peer before the end of the connection: a true beginning of the packet,
    // never all of it.
    std::vector<char> received(packetBytes);
    size_t got = 0;
    const auto deadline = Clock::now() + 5s;
    for (;;) {
        pollfd entry{peer, POLLIN, 0};
        ASSERT_GT(::poll(&entry, 1, 100), -1);
        ASSERT_LT(Clock::now(), deadline) << "the connection did not end";
        if ((entry.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            continue;
        const ssize_t n = ::recv(peer, received.data() + got, received.size() - got, MSG_DONTWAIT);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    EXPECT_GT(got, 0U);
    EXPECT_LT(got, packetBytes);
    EXPECT_TRUE(std::equal(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(got), packet.begin()));
}

// A card streams on while the I/O thread is busy with what it took: the connection holds at least
// half of kReceiveBufferBytes that nobody reads (the kernel keeps part of a buffer for its own
// bookkeeping), where a buffer the kernel sized by itself stops a stream that is not read after a
// few hundred KB. Then every byte arrives, in order. Only where the system grants such a buffer
// (net.core.rmem_max).
TEST(CardSocketEngineReceive, ACardStreamsAheadIntoTheReceiveBufferWhileNothingIsRead)
{
    long long systemLimit = 0;
    if (FILE* file = std::fopen("/proc/sys/net/core/rmem_max", "r")) {
        if (std::fscanf(file, "%lld", &systemLimit) != 1)
            systemLimit = 0;
        std::fclose(file);
    }
    if (systemLimit < CardSocketEngine::kReceiveBufferBytes)
        GTEST_SKIP() << "net.core.rmem_max " << systemLimit << " grants no receive buffer of "
                     << CardSocketEngine::kReceiveBufferBytes;

    KeptPeerPort port;
    CardSocketEngine engine("127.0.0.1", port.number(), 1000ms);
    const int peer = port.peer();
    ::fcntl(peer, F_SETFL, ::fcntl(peer, F_GETFL) | O_NONBLOCK);
    const int engineSocket = EngineSocketOf(peer, port.number());
    ASSERT_GE(engineSocket, 0);

    // Bytes numbered by their offset, sent until the connection takes nothing for 100 ms.
    const auto byteAt = [](uint64_t offset) { return static_cast<char>((offset * 7 + (offset >> 12)) & 0xFF); };
    std::vector<char> chunk(64 * 1024);
    uint64_t sent = 0;
    for (;;) {
        for (size_t i = 0; i < chunk.size(); ++i)
            chunk[i] = byteAt(sent + i);
        const ssize_t n = ::send(peer, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<uint64_t>(n);
            ASSERT_LT(sent, uint64_t{256} << 20) << "the connection takes without limit";
            continue;
        }
        ASSERT_TRUE(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) << "send failed: " << errno;
        pollfd entry{peer, POLLOUT, 0};
        if (::poll(&entry, 1, 100) == 0)
            break;
    }
    int unread = 0;
    ASSERT_EQ(::ioctl(engineSocket, FIONREAD, &unread), 0);
    EXPECT_GE(unread, CardSocketEngine::kReceiveBufferBytes / 2) << sent << " bytes sent";

    // Whole words only: a byte or three past the last word stay with the engine.
    const uint64_t whole = sent / 4 * 4;
    std::vector<uint32_t> words(16 * 1024);
    uint64_t received = 0;
    const auto deadline = Clock::now() + 5s;
    while (received < whole && Clock::now() < deadline) {
        const uint32_t got = engine.read(words.data(), static_cast<uint32_t>(words.size()));
        const auto* bytes = reinterpret_cast<const char*>(words.data());
        size_t wrong = 0;
        while (wrong < size_t{got} * 4 && bytes[wrong] == byteAt(received + wrong))
            ++wrong;
        ASSERT_EQ(wrong, size_t{got} * 4) << "byte " << received + wrong << " differs";
        received += uint64_t{got} * 4;
    }
    EXPECT_EQ(received, whole);
}

// ---------------------------------------------------------------------------------------------
// PCIe engine, over a pseudo-terminal's secondary side (a character device) in raw mode.

class PseudoTerminal {
public:
    PseudoTerminal()
    {
        primary = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (primary < 0 || ::grantpt(primary) != 0 || ::unlockpt(primary) != 0)
            return;
        const char* name = ::ptsname(primary);
        if (name == nullptr)
            return;
        secondaryPath = name;
        termios mode{};
        if (::tcgetattr(primary, &mode) == 0) {
            ::cfmakeraw(&mode);
            ::tcsetattr(primary, TCSANOW, &mode);
        }
    }
    ~PseudoTerminal()
    {
        if (primary >= 0)
            ::close(primary);
    }
    bool ok() const { return !secondaryPath.empty(); }

    int primary = -1;
    std::string secondaryPath;
};

TEST(CardPCIeEngine, PathsThatAreNotADeviceDoNotOpen)
{
    char directory[] = "/tmp/cardengine-XXXXXX";
    ASSERT_NE(::mkdtemp(directory), nullptr);
    const std::string regular = std::string(directory) + "/regular";
    ::close(::open(regular.c_str(), O_CREAT | O_WRONLY, 0600));
    const std::string link = std::string(directory) + "/link";
    ASSERT_EQ(::symlink("/dev/null", link.c_str()), 0);

    const std::string paths[] = {"", regular, link, std::string(directory) + "/missing", directory};
    for (size_t i = 0; i < std::size(paths); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << paths[i]);
        const EngineFailure failure = CatchEngineFailure([&] { CardPCIeEngine engine(paths[i]); });
        EXPECT_EQ(failure.code, kNetError);
        EXPECT_EQ(failure.message, "unable to connect to device");
    }
    ::unlink(regular.c_str());
    ::unlink(link.c_str());
    ::rmdir(directory);
}

TEST(CardPCIeEngine, ReadsWordsAndABlockedReadEndsOnCancel)
{
    PseudoTerminal terminal;
    if (!terminal.ok())
        GTEST_SKIP() << "no pseudo-terminal available";
    CardPCIeEngine engine(terminal.secondaryPath);
    ASSERT_TRUE(engine.isConnected());

    const std::string bytes = Words({0xCAFEF00D, 0x01020304});
    ASSERT_EQ(::write(terminal.primary, bytes.data(), 6), 6);
    uint32_t buffer[16];
    std::vector<uint32_t> words;
    uint32_t got = engine.read(buffer, 16);
    for (uint32_t i = 0; i < got; ++i)
        words.push_back(ntohl(buffer[i]));
    ASSERT_EQ(::write(terminal.primary, bytes.data() + 6, 2), 2);
    got = engine.read(buffer, 16);
    for (uint32_t i = 0; i < got; ++i)
        words.push_back(ntohl(buffer[i]));
    EXPECT_EQ(words, (std::vector<uint32_t>{0xCAFEF00D, 0x01020304}));

    // Nothing to read: the read waits without limit until cancelled from another thread.
    auto blocked = std::async(std::launch::async, [&] { return engine.read(buffer, 16); });
    EXPECT_EQ(blocked.wait_for(150ms), std::future_status::timeout);
    const auto cancelledAt = Clock::now();
    engine.cancel();
    ASSERT_EQ(blocked.wait_for(1s), std::future_status::ready);
    EXPECT_EQ(blocked.get(), 0U);
    EXPECT_LT(Clock::now() - cancelledAt, 500ms);
    EXPECT_TRUE(engine.isConnected()); // a cancel only ends the wait

    const std::string out = Words({0x18000004, 7});
    EXPECT_EQ(engine.write(out.data(), static_cast<uint32_t>(out.size()), 100000000, nullptr), out.size());
    char received[16];
    ASSERT_EQ(::read(terminal.primary, received, sizeof(received)), static_cast<ssize_t>(out.size()));
    EXPECT_EQ(std::string(received, out.size()), out);

    engine.disconnect();
    EXPECT_FALSE(engine.isConnected());
    EXPECT_EQ(CatchEngineFailure([&] { engine.read(buffer, 16); }).message, "connection lost");
    engine.reconnect();
    EXPECT_TRUE(engine.isConnected());
}

// ---------------------------------------------------------------------------------------------
// The card I/O thread over an engine that lost its connection (a failed output write on another
// thread disconnects it) rests between its looks instead of spinning, and still stops at once.

class DisconnectedEngine : public CardEngine {
public:
    void validate() override {}
    void connect() override {}
    void disconnect() override {}
    void reconnect() override {}
    void cancel() override {}
    uint32_t read(uint32_t*, uint32_t) override { return 0; }
    uint32_t write(const void*, uint32_t, int64_t, const ExchangeStops*) override { return 0; }
    bool isConnected() const override
    {
        ++looks;
        return false;
    }
    mutable std::atomic<int> looks{0};
};

TEST(CardIOManagerIdle, ADisconnectedEngineIsLookedAtAboutEveryTwentyMilliseconds)
{
    ErrorStore errors;
    auto engine = std::make_unique<DisconnectedEngine>();
    DisconnectedEngine* watched = engine.get();
    auto packetizer = std::make_shared<Packetizer>(101, nullptr, [](const VRTDataPacketPtr&) {}, &errors,
                                                   std::vector<uint32_t>{});
    CardIOManager card(std::move(engine), packetizer, &errors, 64, 2);
    boost::thread thread([&card] { card.run(); });
    std::this_thread::sleep_for(300ms);
    const int looks = watched->looks.load();
    const auto stopAt = Clock::now();
    thread.interrupt();
    thread.join();
    EXPECT_LT(Clock::now() - stopAt, 200ms);
    // 300 ms of rests of about 20 ms each; a busier machine only lowers the count.
    EXPECT_GE(looks, 1);
    EXPECT_LE(looks, 25);
}

} // namespace
