/*
 * Checks the socket wrappers and IPv4 helpers against the real network stack, on loopback only.
 * The wrappers report failure as a negative code in place of errno, so the tests compare results
 * with those codes and one table pins down the translation. LoopbackPair supplies a connected
 * client and server for the transfer tests. Since the client does not block, a test polls for
 * readiness before it relies on data, a close or a finished connect having arrived.
 */
#include "platform/NetAddress.h"
#include "platform/Socket.h"
#include "testsupport/LoopbackPort.h"

#include <arpa/inet.h>
#include <cerrno>
#include <net/if.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Uses EXPECT because ASSERT returns without a value and cannot stand in a function that returns
// one.
uint32_t ip(const char* text) {
    uint32_t address = 0;
    EXPECT_TRUE(parseIPv4(text, &address)) << text;
    return address;
}

// A connected loopback pair: a non-blocking client and the accepted server side.
struct LoopbackPair {
    SocketHandle listener = kInvalidSocket;
    SocketHandle client = kInvalidSocket;
    SocketHandle server = kInvalidSocket;

    LoopbackPair() {
        // Port 0 lets the system pick a free port, so parallel runs do not collide; localPort then
        // finds out which one it was.
        EXPECT_EQ(listenIPv4(ip("127.0.0.1"), 0, 4, &listener), 0);
        uint16_t port = 0;
        EXPECT_EQ(localPort(listener, &port), 0);
        int32_t result = 0;
        client = openTcpSocket(&result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(setNonBlocking(client, true), 0);
        // localPort gives the port in host order while connectIPv4 takes it in network order,
        // hence htons.
        int32_t connected = connectIPv4(client, ip("127.0.0.1"), htons(port));
        // A non-blocking connect may finish at once or still be under way; both are fine.
        EXPECT_TRUE(connected == 0 || connected == kSocketWouldBlock) << std::hex << connected;
        pollfd entry{client, POLLOUT, 0};
        EXPECT_EQ(pollSockets(&entry, 1, 1000), 1);
        // A socket also turns writable when its connect fails, so the pending error has to be read
        // to know that it succeeded.
        EXPECT_EQ(pendingSocketError(client), 0);
        pollfd incoming{listener, POLLIN, 0};
        EXPECT_EQ(pollSockets(&incoming, 1, 1000), 1);
        EXPECT_EQ(acceptConnection(listener, &server), 0);
    }
    // A test may already have closed one end. closeSocket sets the handle to kInvalidSocket, so
    // the second call does not hit a descriptor number that has since been reused.
    ~LoopbackPair() {
        closeSocket(client);
        closeSocket(server);
        closeSocket(listener);
    }
};

} // namespace

TEST(SocketErrorMap, PlatformErrorsBecomeNetworkCodes) {
    struct Row {
        int error;
        uint32_t code;
    };
    // Several errors share a code: ECONNRESET, ECONNABORTED, ENETRESET and EPIPE give one, while
    // EWOULDBLOCK, EAGAIN, EINPROGRESS and EINTR give another.
    const Row rows[] = {
        {0, 0},
        {ENOMEM, 0xBAAD000A},       {EACCES, 0xBAAD002D},       {EFAULT, 0xBAAD0021},
        {EINVAL, 0xBAAD0014},       {EMFILE, 0xBAAD000A},       {EWOULDBLOCK, 0xBAAD0012},
        {EAGAIN, 0xBAAD0012},       {EINPROGRESS, 0xBAAD0012},  {EINTR, 0xBAAD0012},
        {EALREADY, 0xBAAD0013},     {ENOTSOCK, 0xBAAD0020},     {EPROTONOSUPPORT, 0xBAAD0007},
        {EAFNOSUPPORT, 0xBAAD0007}, {EADDRINUSE, 0xBAAD0008},   {EADDRNOTAVAIL, 0xBAAD0009},
        {ENETDOWN, 0xBAAD000B},     {ENETUNREACH, 0xBAAD000C},  {ENETRESET, 0xBAAD0011},
        {ECONNABORTED, 0xBAAD0011}, {ECONNRESET, 0xBAAD0011},   {EPIPE, 0xBAAD0011},
        {ENOBUFS, 0xBAAD000A},      {EISCONN, 0xBAAD000E},      {ENOTCONN, 0xBAAD0020},
        {ESHUTDOWN, 0xBAAD0020},    {ETIMEDOUT, 0xBAAD0010},    {ECONNREFUSED, 0xBAAD000F},
        {EHOSTUNREACH, 0xBAAD000D}, {ENOENT, 0xBAAD0004},       {EDOM, 0xBAAD0004},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " errno " << rows[i].error);
        // The codes have their top bit set and are negative as int32_t, so they are compared as
        // unsigned numbers.
        EXPECT_EQ(static_cast<uint32_t>(mapSocketError(rows[i].error)), rows[i].code);
    }
}

TEST(SocketIo, ReceiveReportsWouldBlockThenPeerClose) {
    LoopbackPair pair;
    uint8_t buffer[8];
    EXPECT_EQ(recvSome(pair.client, buffer, sizeof buffer), kSocketWouldBlock);
    EXPECT_EQ(sendSome(pair.server, "abc", 3), 3);
    pollfd entry{pair.client, POLLIN, 0};
    ASSERT_EQ(pollSockets(&entry, 1, 1000), 1);
    EXPECT_EQ(recvSome(pair.client, buffer, sizeof buffer), 3);
    closeSocket(pair.server);
    // The entry can be reused because poll rewrites only revents and leaves events alone.
    ASSERT_EQ(pollSockets(&entry, 1, 1000), 1);
    // An orderly close, which recv itself reports as 0 bytes, comes back as an error code, so
    // callers need no separate test for 0.
    EXPECT_EQ(recvSome(pair.client, buffer, sizeof buffer), kSocketConnectionLost);
}

TEST(SocketIo, SendToResetPeerIsConnectionLostWithoutSignal) {
    LoopbackPair pair;
    linger hard{1, 0}; // close with a reset
    ASSERT_EQ(::setsockopt(pair.server, SOL_SOCKET, SO_LINGER, &hard, sizeof hard), 0);
    closeSocket(pair.server);
    pollfd entry{pair.client, POLLIN, 0};
    ASSERT_EQ(pollSockets(&entry, 1, 1000), 1);
    // A process killed by SIGPIPE would end the test here.
    int32_t result = 0;
    // The reset may show up as ECONNRESET on one send and EPIPE on a later one; the map gives both
    // the same code. Three tries are allowed, and the loop stops at the first negative result.
    for (int i = 0; i < 3 && result >= 0; ++i)
        result = sendSome(pair.client, "x", 1);
    EXPECT_EQ(result, kSocketConnectionLost);
}

TEST(SocketIo, ConnectToClosedPortIsRefused) {
    // Bound and never listening: a listener closed instead would free the number for another
    // test's server.
    const auto port = static_cast<uint16_t>(halqtest::closedLoopbackPort());
    int32_t result = 0;
    SocketHandle s = openTcpSocket(&result);
    ASSERT_EQ(setNonBlocking(s, true), 0);
    int32_t connected = connectIPv4(s, ip("127.0.0.1"), htons(port));
    // The refusal may come straight from connect or only after the wait; both ways end in the same
    // variable.
    if (connected == kSocketWouldBlock) {
        pollfd entry{s, POLLOUT, 0};
        ASSERT_EQ(pollSockets(&entry, 1, 1000), 1);
        connected = pendingSocketError(s);
    }
    EXPECT_EQ(connected, kSocketRefused);
    closeSocket(s);
    EXPECT_EQ(s, kInvalidSocket);
}

TEST(NetAddress, ResolvesIPv4AndKeepsOtherFamiliesApart) {
    std::string dotted = "unchanged";
    EXPECT_EQ(resolveIPv4("127.0.0.9", &dotted), Ipv4Lookup::Found);
    EXPECT_EQ(dotted, "127.0.0.9");
    dotted = "unchanged";
    EXPECT_EQ(resolveIPv4("localhost", &dotted), Ipv4Lookup::Found);
    // Any 127.x.x.x address will do, as the hosts file decides which one localhost gets.
    EXPECT_EQ(dotted.rfind("127.", 0), 0u) << dotted;
    dotted = "unchanged";
    // A valid IPv6 literal is told apart from a failed lookup, and the output string is left
    // alone.
    EXPECT_EQ(resolveIPv4("::1", &dotted), Ipv4Lookup::NoIPv4);
    EXPECT_EQ(dotted, "unchanged");
    EXPECT_EQ(lookupIPv4(nullptr, nullptr), Ipv4Lookup::Failed);
}

TEST(NetAddress, LocalAddressSkipsDownLoopbackAndLinkLocal) {
    const unsigned upRunning = IFF_UP | IFF_RUNNING;
    struct Row {
        unsigned flags;
        const char* address;
        bool usable;
    };
    const Row rows[] = {
        {upRunning, "192.168.1.20", true},
        {IFF_UP, "192.168.1.20", false},                    // not running
        {IFF_RUNNING, "192.168.1.20", false},               // not up
        {upRunning | IFF_LOOPBACK, "192.168.1.20", false},  // loopback interface
        {upRunning, "127.0.0.1", false},
        {upRunning, "169.254.10.1", false},                 // self-assigned
        {upRunning, "169.253.10.1", true},
        {upRunning, "0.0.0.0", false},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << " " << rows[i].address);
        EXPECT_EQ(isUsableLocalAddress(rows[i].flags, ip(rows[i].address)), rows[i].usable);
    }
    std::string local = firstLocalIPv4();
    // A machine with no outside network has no such address, so an empty answer is accepted.
    if (!local.empty()) {
        EXPECT_NE(local.rfind("127.", 0), 0u) << local;
        EXPECT_NE(local.rfind("169.254.", 0), 0u) << local;
    }
}

TEST(NetAddress, LoopbackTest) {
    EXPECT_TRUE(isLoopbackIPv4(ip("127.0.0.1")));
    EXPECT_TRUE(isLoopbackIPv4(ip("127.255.0.3")));
    EXPECT_FALSE(isLoopbackIPv4(ip("128.0.0.1")));
    // Only the first octet counts; a 127 in second place catches a test made on the wrong byte.
    EXPECT_FALSE(isLoopbackIPv4(ip("10.127.0.1")));
    // Only dotted numbers are parsed; names are not looked up here.
    EXPECT_FALSE(parseIPv4("localhost", nullptr));
}
