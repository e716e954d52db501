#include "common/CardEngine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/DeviceFile.h"
#include "transport/ErrorStore.h"
#include "transport/ExchangeDeadline.h"
#include "transport/ExchangeGrace.h"
#include "transport/ExchangeStops.h"
#include "transport/ZureTransfer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kBanner[] = "2200 stream\n";
constexpr size_t kBannerLength = sizeof(kBanner) - 1;

[[noreturn]] void ThrowNet(const char* message)
{
    throw HalqCardIOException(E_HALQDSA_NET_ERROR, message);
}

// Errors that mean the connection is gone for good (the rest are passing conditions).
bool IsConnectionLoss(int error)
{
    switch (error) {
    case EINVAL:
    case ENOTSOCK:
    case EBADF:
    case ENETDOWN:
    case ENETUNREACH:
    case ENETRESET:
    case ECONNABORTED:
    case ECONNRESET:
    case ENOTCONN:
    case EPIPE:
        return true;
    default:
        return false;
    }
}

// poll of one descriptor, restarted after a signal with the time that is left; a negative
// `limit` waits without limit. Returns poll's result; `revents` gets the events.
int PollOne(int fd, short events, std::chrono::nanoseconds limit, short& revents)
{
    const auto deadline = Clock::now() + limit;
    for (;;) {
        pollfd entry{fd, events, 0};
        int timeoutMs = -1;
        if (limit.count() >= 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            timeoutMs = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        const int rc = ::poll(&entry, 1, timeoutMs);
        if (rc < 0 && errno == EINTR && (limit.count() < 0 || Clock::now() < deadline))
            continue;
        revents = entry.revents;
        return rc;
    }
}

// PollOne for POLLIN on a socket beside the engine's wake descriptor: a wake ends the wait as a
// time-out does (0), unless the socket is ready too. The wake is taken, so it ends one wait.
int PollReadOrWake(int fd, int wake, std::chrono::nanoseconds limit, short& revents)
{
    if (wake < 0)
        return PollOne(fd, POLLIN, limit, revents);
    const auto deadline = Clock::now() + limit;
    for (;;) {
        pollfd entries[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        const int timeoutMs = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        const int rc = ::poll(entries, 2, timeoutMs);
        if (rc < 0 && errno == EINTR && Clock::now() < deadline)
            continue;
        revents = entries[0].revents;
        if (rc > 0 && entries[1].revents != 0) {
            uint64_t raised = 0;
            [[maybe_unused]] const ssize_t taken = ::read(wake, &raised, sizeof raised);
            return revents != 0 ? 1 : 0;
        }
        return rc;
    }
}

// The largest receive buffer a socket may ask for (net.core.rmem_max), 0 when it cannot be read.
int SystemReceiveBufferLimit()
{
    static const int limit = [] {
        std::ifstream file("/proc/sys/net/core/rmem_max");
        long long value = 0;
        if (!(file >> value) || value <= 0)
            return 0;
        return static_cast<int>(std::min<long long>(value, std::numeric_limits<int>::max()));
    }();
    return limit;
}

// One wait of a data-port connect for `events` on `fd`, within `wait`: 1 once the socket reports
// them (`revents`), 0 when the wait's time is over, -1 when the poll fails. It gives way to a
// stop of another thread as an exchange's wait does (the stop's wake descriptor beside the
// socket, then zure::Abandoned once the grace is over), and ends as zure::DeadlineSpent when the
// time that ran out was the caller's.
int GatedWait(int fd, short events, const ConnectWait& wait, short& revents)
{
    for (;;) {
        exchangegrace::giveWayIfDue(wait.stops);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(wait.until - Clock::now());
        if (left.count() <= 0) {
            if (wait.callerTime)
                throw zure::DeadlineSpent();
            return 0;
        }
        const exchangegrace::WaitStep step = exchangegrace::waitStep(
            wait.stops, static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 1 << 30)));
        pollfd entries[2] = {{fd, events, 0}, {step.wakeDescriptor, POLLIN, 0}};
        const int rc = ::poll(entries, step.wakeDescriptor >= 0 ? 2 : 1, step.limitMs);
        if (rc < 0 && errno != EINTR)
            return -1;
        if (rc > 0 && entries[0].revents != 0) {
            revents = entries[0].revents;
            return 1;
        }
    }
}

// Connects `fd` to the peer within `wait`: 0, or the system's reason the peer was not reached
// (ETIMEDOUT when it did not answer in time). The socket keeps its blocking mode; only the connect
// waits beside the stop's wake.
int ConnectWithin(int fd, const sockaddr* address, socklen_t length, const ConnectWait& wait)
{
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return ::connect(fd, address, length) == 0 ? 0 : errno;
    if (::connect(fd, address, length) != 0) {
        if (errno != EINPROGRESS && errno != EINTR)
            return errno;
        short revents = 0;
        const int rc = GatedWait(fd, POLLOUT, wait, revents);
        if (rc < 0)
            return errno;
        if (rc == 0)
            return ETIMEDOUT;
        int error = 0;
        socklen_t size = sizeof(error);
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
            return errno;
        if (error != 0)
            return error;
    }
    return ::fcntl(fd, F_SETFL, flags) == 0 ? 0 : errno;
}

// The system's text for `error` ("Connection refused").
std::string SystemReason(int error) { return std::system_category().message(error); }

// A bracketed IPv6 host loses its brackets, and an escaped zone separator "%25" becomes "%".
std::string ResolvableHost(const std::string& host)
{
    if (host.size() < 2 || host.front() != '[')
        return host;
    const size_t close = host.find(']');
    std::string inner = host.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    const size_t zone = inner.find("%25");
    if (zone != std::string::npos)
        inner.replace(zone, 3, "%");
    return inner;
}

// Moves the carried bytes of a word cut by the previous receive to the buffer's start.
uint32_t PrependCarry(uint8_t* buffer, const uint8_t (&carry)[4], uint32_t carryBytes)
{
    std::memcpy(buffer, carry, carryBytes);
    return carryBytes;
}

// Whole words of `total` bytes at `buffer`; the 0 to 3 bytes after them go to the carry.
uint32_t KeepWholeWords(const uint8_t* buffer, size_t total, uint8_t (&carry)[4], uint32_t& carryBytes)
{
    const size_t words = total / 4;
    carryBytes = static_cast<uint32_t>(total % 4);
    std::memcpy(carry, buffer + words * 4, carryBytes);
    return static_cast<uint32_t>(words);
}

} // namespace

std::string GetHostFromAddress(const std::string& address)
{
    std::string part = address.substr(0, address.find('/'));
    const size_t bracket = part.find(']');
    if (bracket != std::string::npos)
        return part.substr(0, bracket + 1);
    const size_t colon = part.rfind(':');
    return colon == std::string::npos ? part : part.substr(0, colon);
}

// ---------------------------------------------------------------------------------------------
// Socket engine

ConnectWait ConnectWait::From(std::chrono::milliseconds bannerWait, const ExchangeStops* stops)
{
    const ExchangeDeadline::Limit limit = ExchangeDeadline::exchangeLimit(bannerWait);
    exchangegrace::beginRun(stops);
    return ConnectWait{Clock::now() + limit.span, limit.callerTime, stops};
}

CardSocketEngine::WakeEvent::WakeEvent() : fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

CardSocketEngine::WakeEvent::~WakeEvent()
{
    if (fd >= 0)
        ::close(fd);
}

CardSocketEngine::CardSocketEngine(std::string host, uint32_t port, std::chrono::milliseconds bannerLimit,
                                   std::chrono::milliseconds finishLimit)
    : hostText(std::move(host)), portNumber(port), bannerWait(bannerLimit), finishWait(finishLimit)
{
    connect();
}

CardSocketEngine::CardSocketEngine(std::string host, uint32_t port, const ConnectWait& wait)
    : hostText(std::move(host)), portNumber(port), bannerWait(kBannerWait), finishWait(kFinishWait)
{
    std::lock_guard<std::mutex> guard(lock);
    openLocked(wait);
}

// A connect of the engine's own, outside a set-up: its banner wait alone, no stops.
ConnectWait CardSocketEngine::ownWait() const { return ConnectWait{Clock::now() + bannerWait, false, nullptr}; }

CardSocketEngine::~CardSocketEngine()
{
    try {
        disconnect();
    } catch (...) {
    }
}

void CardSocketEngine::closeLocked()
{
    if (socketHandle >= 0) {
        ::shutdown(socketHandle, SHUT_RDWR);
        ::close(socketHandle);
        socketHandle = -1;
    }
    connected = false;
    carryBytes = 0;
}

void CardSocketEngine::validate()
{
    std::lock_guard<std::mutex> guard(lock);
    validateLocked(ownWait());
}

void CardSocketEngine::awaitBanner(const ConnectWait& wait)
{
    std::lock_guard<std::mutex> guard(lock);
    validateLocked(wait);
    connected = true;
}

// The banner may come in several TCP segments: receive until exactly its bytes are here or the
// wait ends. Never ask for more than what is missing of it, so the first data word that follows
// it at once stays in the socket for the first read.
void CardSocketEngine::validateLocked(const ConnectWait& wait)
{
    char banner[kBannerLength];
    size_t got = 0;
    while (got < kBannerLength) {
        short revents = 0;
        int rc = 0;
        try {
            rc = GatedWait(socketHandle, POLLIN, wait, revents);
        } catch (...) {
            closeLocked();
            throw;
        }
        if (rc < 0) {
            closeLocked();
            ThrowNet("connection lost");
        }
        if (rc == 0) {
            closeLocked();
            throw HalqCardIOException(E_HALQDSA_TIMEOUT, "");
        }
        if ((revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            closeLocked();
            ThrowNet("unable to validate connection");
        }
        const ssize_t n = ::recv(socketHandle, banner + got, kBannerLength - got, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            closeLocked();
            ThrowNet("connection lost");
        }
        // A peer that closes before the whole banner, or whose text already differs, fails now.
        if (n == 0 || std::memcmp(banner + got, kBanner + got, static_cast<size_t>(n)) != 0) {
            closeLocked();
            ThrowNet("connection failed to validate");
        }
        got += static_cast<size_t>(n);
    }
}

void CardSocketEngine::finishConnectLocked()
{
    const int on = 1;
    if (::setsockopt(socketHandle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0 ||
        ::setsockopt(socketHandle, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on)) != 0) {
        closeLocked();
        ThrowNet("unable to set socket option");
    }
    // The kernel sizes a receive buffer by what the reader takes per round trip, which on a near
    // link leaves a few hundred KB: a card streaming into it fills it whenever the I/O thread is
    // busy with what it took, and its sends then wait for the room the thread's next reads make. A
    // fixed buffer ends that sizing, so it is asked only where the system grants all of it.
    if (SystemReceiveBufferLimit() >= kReceiveBufferBytes) {
        const int receive = kReceiveBufferBytes;
        ::setsockopt(socketHandle, SOL_SOCKET, SO_RCVBUF, &receive, sizeof(receive));
    }
    // A fixed send buffer (the system caps the request) that can hold whole packets; its size is
    // what write measures its room against.
    const int wanted = kSendBufferBytes;
    ::setsockopt(socketHandle, SOL_SOCKET, SO_SNDBUF, &wanted, sizeof(wanted));
    socklen_t length = sizeof(sendBufferBytes);
    if (::getsockopt(socketHandle, SOL_SOCKET, SO_SNDBUF, &sendBufferBytes, &length) != 0)
        sendBufferBytes = 0;
    carryBytes = 0;
}

void CardSocketEngine::connect()
{
    std::lock_guard<std::mutex> guard(lock);
    const ConnectWait wait = ownWait();
    openLocked(wait);
    validateLocked(wait);
    connected = true;
}

// A connect that fails says where it went and why: with several cards on several hosts the
// user cannot tell otherwise which one refused, or that the process ran out of descriptors.
void CardSocketEngine::throwUnconnected(int error) const
{
    ThrowNet(("unable to connect to device at " + hostText + ":" + std::to_string(portNumber) + ": " +
              SystemReason(error))
                 .c_str());
}

void CardSocketEngine::connectPeerLocked(const sockaddr* address, socklen_t length, const ConnectWait& wait)
{
    int error = 0;
    try {
        error = ConnectWithin(socketHandle, address, length, wait);
    } catch (...) {
        closeLocked();
        throw;
    }
    if (error != 0) {
        closeLocked();
        throwUnconnected(error);
    }
}

void CardSocketEngine::openLocked(const ConnectWait& wait)
{
    closeLocked();

    const std::string host = ResolvableHost(hostText);
    const std::string service = std::to_string(portNumber);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr)
        ThrowNet("hostname unreachable");

    // The reason the last address tried was not reached.
    int error = EADDRNOTAVAIL;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        const int fd = ::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
        if (fd < 0) {
            error = errno;
            continue;
        }
        try {
            error = ConnectWithin(fd, entry->ai_addr, entry->ai_addrlen, wait);
        } catch (...) {
            ::close(fd);
            ::freeaddrinfo(found);
            throw;
        }
        if (error != 0) {
            ::close(fd);
            continue;
        }
        socketHandle = fd;
        peer.family = entry->ai_family;
        peer.socketType = entry->ai_socktype;
        peer.protocol = entry->ai_protocol;
        peer.length = static_cast<socklen_t>(std::min<size_t>(entry->ai_addrlen, sizeof(peer.address)));
        std::memcpy(&peer.address, entry->ai_addr, peer.length);
        break;
    }
    ::freeaddrinfo(found);
    if (socketHandle < 0)
        throwUnconnected(error);
    finishConnectLocked();
}

void CardSocketEngine::disconnect()
{
    std::lock_guard<std::mutex> guard(lock);
    // A connection opened for a set-up whose banner was never checked is closed too.
    if (connected || socketHandle >= 0)
        closeLocked();
}

void CardSocketEngine::disconnectQuietly()
{
    try {
        disconnect();
    } catch (...) {
    }
}

void CardSocketEngine::reconnect()
{
    const ConnectWait wait = ownWait();
    reopen(wait);
    awaitBanner(wait);
}

void CardSocketEngine::reopen(const ConnectWait& wait)
{
    std::lock_guard<std::mutex> guard(lock);
    closeLocked();
    const int fd = ::socket(peer.family, peer.socketType | SOCK_CLOEXEC, peer.protocol);
    if (fd < 0)
        throwUnconnected(errno);
    socketHandle = fd;
    connectPeerLocked(reinterpret_cast<const sockaddr*>(&peer.address), peer.length, wait);
    finishConnectLocked();
}

void CardSocketEngine::setPort(uint32_t port)
{
    std::lock_guard<std::mutex> guard(lock);
    portNumber = port;
    const auto number = htons(static_cast<uint16_t>(port));
    if (peer.family == AF_INET)
        reinterpret_cast<sockaddr_in*>(&peer.address)->sin_port = number;
    else if (peer.family == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(&peer.address)->sin6_port = number;
}

// A socket read waits at most kReadWait by itself, which is short enough for the I/O thread's
// interruption points.
void CardSocketEngine::cancel() {}

// Without a wake descriptor the read ends within kReadWait by itself.
void CardSocketEngine::wakeRead()
{
    if (wakeHandle.fd < 0)
        return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeHandle.fd, &one, sizeof one);
}

// While the card streams, data is nearly always waiting: the receive is tried first and the wait
// (up to kReadWait) only comes when the socket is empty, which saves a poll call per buffer.
std::size_t CardSocketEngine::receive(iovec* parts, std::size_t count)
{
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = count;
    ssize_t got = ::recvmsg(socketHandle, &message, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        short revents = 0;
        const int rc = PollReadOrWake(socketHandle, wakeHandle.fd, kReadWait, revents);
        if (rc < 0) {
            if (IsConnectionLoss(errno)) {
                disconnectQuietly();
                ThrowNet("connection lost");
            }
        } else if (rc == 0) {
            return 0;
        } else if ((revents & POLLNVAL) != 0) {
            disconnectQuietly();
            ThrowNet("connection lost");
        } else if ((revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            return 0;
        }
        got = ::recvmsg(socketHandle, &message, MSG_DONTWAIT);
    }
    if (got < 0) {
        if (IsConnectionLoss(errno)) {
            disconnectQuietly();
            ThrowNet("connection lost");
        }
        return 0;
    }
    // The peer closed its side: nothing more can come, and polling on would spin.
    if (got == 0) {
        disconnectQuietly();
        ThrowNet("connection lost");
    }
    return static_cast<std::size_t>(got);
}

uint32_t CardSocketEngine::read(uint32_t* buffer, uint32_t capacityWords)
{
    if (!connected)
        ThrowNet("connection lost");
    if (capacityWords == 0)
        return 0;

    auto* bytes = reinterpret_cast<uint8_t*>(buffer);
    const uint32_t offset = PrependCarry(bytes, carry, carryBytes);
    iovec part{bytes + offset, size_t{capacityWords} * 4 - offset};
    const std::size_t got = receive(&part, 1);
    if (got == 0)
        return 0;
    return KeepWholeWords(bytes, offset + got, carry, carryBytes);
}

std::size_t CardSocketEngine::readBuffers(uint32_t* const* buffers, std::size_t count, uint32_t capacityWords,
                                          uint32_t* words)
{
    if (!connected)
        ThrowNet("connection lost");
    count = std::min(count, kBuffersPerRead);
    if (capacityWords == 0 || count == 0)
        return 0;

    // The carry starts the first buffer, so every full buffer ends on a word: only the last one
    // filled can end inside a word.
    const size_t capacityBytes = size_t{capacityWords} * 4;
    auto* first = reinterpret_cast<uint8_t*>(buffers[0]);
    const uint32_t offset = PrependCarry(first, carry, carryBytes);
    iovec parts[kBuffersPerRead];
    parts[0] = iovec{first + offset, capacityBytes - offset};
    for (std::size_t i = 1; i < count; ++i)
        parts[i] = iovec{buffers[i], capacityBytes};
    const std::size_t got = receive(parts, count);
    if (got == 0)
        return 0;
    size_t left = offset + got;
    std::size_t filled = 0;
    while (left > capacityBytes) {
        words[filled++] = capacityWords;
        left -= capacityBytes;
    }
    // The last buffer with bytes; 1 to 3 bytes alone in it are only the carry of the next receive.
    words[filled] = KeepWholeWords(reinterpret_cast<uint8_t*>(buffers[filled]), left, carry, carryBytes);
    return words[filled] == 0 ? filled : filled + 1;
}

int64_t CardSocketEngine::sendRoom() const
{
    int queued = 0;
    if (::ioctl(socketHandle, SIOCOUTQ, &queued) != 0)
        return 0;
    // The buffer's size counts the kernel's bookkeeping too: an eighth of it stays in reserve, so
    // that the room measured is room the payload gets.
    return static_cast<int64_t>(sendBufferBytes) - sendBufferBytes / 8 - queued;
}

uint32_t CardSocketEngine::awaitRoom(uint32_t wantBytes, int64_t timeLimitNs, const ExchangeStops* stops)
{
    if (!connected)
        ThrowNet("connection lost");
    if (static_cast<int64_t>(wantBytes) > static_cast<int64_t>(sendBufferBytes) - sendBufferBytes / 8)
        ThrowNet("packet larger than the send buffer");
    const std::chrono::nanoseconds limit =
        timeLimitNs > 0 ? std::chrono::nanoseconds(timeLimitNs) : std::chrono::nanoseconds(kDefaultWriteWait);
    const auto deadline = Clock::now() + limit;
    exchangegrace::beginRun(stops);

    // Without room the wait is on the kernel's report that the buffer is writable, which comes
    // once a good part of it has drained (a timed pause oversleeps many times over on a busy
    // machine, and the card then idles), and on the wake of a stop beside it. When the buffer is
    // small beside the packet, writable can still mean too little room: then look again after a
    // short pause.
    for (;;) {
        exchangegrace::giveWayIfDue(stops);
        const bool room = sendRoom() >= static_cast<int64_t>(wantBytes);
        const auto left = deadline - Clock::now();
        const exchangegrace::WaitStep step = exchangegrace::waitStep(stops, 1);
        const auto wait = room || left.count() <= 0 || step.limitMs == 0
                              ? Clock::duration::zero()
                              : std::min<Clock::duration>(left, kRoomWait);
        const auto waitNs = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
        const timespec timeout{static_cast<time_t>(waitNs / 1000000000), static_cast<long>(waitNs % 1000000000)};
        pollfd entries[2] = {{socketHandle, POLLOUT, 0}, {step.wakeDescriptor, POLLIN, 0}};
        const int rc = ::ppoll(entries, step.wakeDescriptor >= 0 ? 2 : 1, &timeout, nullptr);
        if (rc > 0 && (entries[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            disconnectQuietly();
            ThrowNet("connection lost");
        }
        if (room)
            return wantBytes;
        const int64_t now = sendRoom();
        if (now >= static_cast<int64_t>(wantBytes))
            return wantBytes;
        if (deadline - Clock::now() <= Clock::duration::zero())
            return static_cast<uint32_t>(std::max<int64_t>(now, 0));
        if (rc > 0 && (entries[0].revents & POLLOUT) != 0)
            std::this_thread::sleep_for(
                std::min<Clock::duration>(deadline - Clock::now(), std::chrono::microseconds(20)));
    }
}

uint32_t CardSocketEngine::write(const void* bytes, uint32_t lengthBytes, int64_t timeLimitNs,
                                 const ExchangeStops* stops)
{
    if (!connected)
        ThrowNet("connection lost");
    if (lengthBytes == 0)
        return 0;
    // Room for the whole packet, or nothing is sent.
    if (awaitRoom(lengthBytes, timeLimitNs, stops) < lengthBytes)
        return 0;

    // Begun: finished, or the connection is lost.
    const auto finish = Clock::now() + finishWait;
    const auto* data = static_cast<const uint8_t*>(bytes);
    uint32_t sent = 0;
    while (sent < lengthBytes) {
        const ssize_t n = ::send(socketHandle, data + sent, lengthBytes - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<uint32_t>(n);
            continue;
        }
        const int error = errno;
        if (n < 0 && error != EAGAIN && error != EWOULDBLOCK && error != EINTR) {
            disconnectQuietly();
            throw HalqCardIOException(E_HALQDSA_NET_ERROR, "Error writing to socket: " + std::to_string(error));
        }
        if (exchangegrace::givesWay(stops)) {
            disconnectQuietly();
            throw zure::Abandoned(stops->closing());
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(finish - Clock::now());
        if (left.count() <= 0) {
            disconnectQuietly();
            ThrowNet("connection lost");
        }
        const exchangegrace::WaitStep step = exchangegrace::waitStep(
            stops, static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 1 << 30)));
        pollfd entries[2] = {{socketHandle, POLLOUT, 0}, {step.wakeDescriptor, POLLIN, 0}};
        ::poll(entries, step.wakeDescriptor >= 0 ? 2 : 1, step.limitMs);
    }
    return sent;
}

bool CardSocketEngine::isConnected() const { return connected; }

// ---------------------------------------------------------------------------------------------
// PCIe engine

CardPCIeEngine::CardPCIeEngine(std::string path) : devicePath(std::move(path))
{
    try {
        device = std::make_unique<platform::DeviceFile>();
    } catch (const std::system_error&) {
        throw HalqCardIOException(E_HALQDSA_INTERNAL, "unable to create event");
    }
    std::lock_guard<std::mutex> guard(lock);
    openLocked();
}

CardPCIeEngine::~CardPCIeEngine()
{
    try {
        disconnect();
    } catch (...) {
    }
}

void CardPCIeEngine::openLocked()
{
    if (devicePath.empty() || device->open(devicePath) != 0)
        ThrowNet("unable to connect to device");
    // A cancel left from stopping the previous reader must not end the first read.
    device->clearReadCancel();
    carryBytes = 0;
    connected = true;
}

void CardPCIeEngine::validate() {}

void CardPCIeEngine::connect()
{
    std::lock_guard<std::mutex> guard(lock);
    openLocked();
}

void CardPCIeEngine::disconnect()
{
    std::lock_guard<std::mutex> guard(lock);
    if (!connected)
        return;
    device->cancel();
    device->close();
    connected = false;
}

void CardPCIeEngine::reconnect()
{
    disconnect();
    connect();
}

void CardPCIeEngine::cancel() { device->cancel(); }

uint32_t CardPCIeEngine::read(uint32_t* buffer, uint32_t capacityWords)
{
    if (!connected)
        ThrowNet("connection lost");
    if (capacityWords == 0)
        return 0;
    auto* bytes = reinterpret_cast<uint8_t*>(buffer);
    const uint32_t offset = PrependCarry(bytes, carry, carryBytes);
    const auto result = device->read(bytes + offset, size_t{capacityWords} * 4 - offset);
    switch (result.status) {
    case platform::DeviceFile::Status::Ok:
        return KeepWholeWords(bytes, offset + result.bytes, carry, carryBytes);
    case platform::DeviceFile::Status::TimedOut:
    case platform::DeviceFile::Status::Cancelled:
        return 0;
    case platform::DeviceFile::Status::EndOfFile:
    case platform::DeviceFile::Status::Failed:
        break;
    }
    disconnect();
    ThrowNet("connection lost");
}

uint32_t CardPCIeEngine::write(const void* bytes, uint32_t lengthBytes, int64_t timeLimitNs, const ExchangeStops*)
{
    if (!connected)
        ThrowNet("connection lost");
    device->clearWriteCancel();
    if (lengthBytes == 0)
        return 0;
    const auto result =
        device->write(bytes, lengthBytes, timeLimitNs > 0 ? timeLimitNs : platform::DeviceFile::kNoLimit);
    switch (result.status) {
    case platform::DeviceFile::Status::Ok:
        return static_cast<uint32_t>(result.bytes);
    case platform::DeviceFile::Status::TimedOut:
    case platform::DeviceFile::Status::Cancelled:
        return 0;
    case platform::DeviceFile::Status::EndOfFile:
    case platform::DeviceFile::Status::Failed:
        break;
    }
    disconnect();
    ThrowNet("connection lost");
}

bool CardPCIeEngine::isConnected() const { return connected; }
