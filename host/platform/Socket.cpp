/*
 * Wraps the POSIX TCP/IPv4 calls so that each outcome comes back as an int32_t: zero or a count on
 * success, a negative result code on failure. Failures pass from errno through one switch, so
 * callers compare codes and need not look at errno. The module keeps no state of its own; a socket
 * is a plain descriptor that the caller owns and closes. A client opens a socket, makes it
 * non-blocking, connects, polls and then asks for the pending error, while a server listens, polls
 * and accepts.
 */
#include "platform/Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// Reads errno, so it must run directly after the failed call, before another call can overwrite
// it.
int32_t failure() { return mapSocketError(errno); }

// Both values are stored unconverted, so the caller must already have swapped them: on a
// little-endian machine port 8080 (0x1F90) arrives as 0x901F.
sockaddr_in ipv4Endpoint(uint32_t address, uint16_t port) {
    sockaddr_in endpoint{};
    endpoint.sin_family = AF_INET;
    endpoint.sin_addr.s_addr = address;
    endpoint.sin_port = port;
    return endpoint;
}

// Keeps a byte count from turning into a negative int32_t, which would read as an error code. A
// request for 3000000000 bytes asks for 2147483647, and the caller continues from the returned
// count.
size_t clampLength(size_t length) { return length > INT32_MAX ? static_cast<size_t>(INT32_MAX) : length; }

} // namespace

int32_t socketStartup() { return kSocketOk; }

void socketCleanup() {}

int lastSocketError() { return errno; }

int32_t mapSocketError(int error) {
    switch (error) {
    // Reached through pendingSocketError, where SO_ERROR is 0 after a successful connect.
    case 0:
        return kSocketOk;
    case ENOMEM:
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
        return kSocketNoResources;
    case EACCES:
    case EPERM:
        return kSocketAccessDenied;
    case EFAULT:
        return kSocketBadAddress;
    case EINVAL:
        return kSocketInvalidArgument;
    case EINPROGRESS:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Compiled only where the two numbers differ, since equal case labels would not build.
    case EWOULDBLOCK:
#endif
    case EINTR:
        return kSocketWouldBlock;
    case EALREADY:
        return kSocketAlreadyInProgress;
    case ENOTSOCK:
    case EBADF:
    case ENOTCONN:
    case ESHUTDOWN:
        return kSocketNotConnected;
    case EPROTONOSUPPORT:
    case EAFNOSUPPORT:
    case EPFNOSUPPORT:
        return kSocketUnsupported;
    case EADDRINUSE:
        return kSocketAddressInUse;
    case EADDRNOTAVAIL:
        return kSocketAddressUnavailable;
    case ENETDOWN:
        return kSocketNetworkDown;
    case ENETUNREACH:
        return kSocketNetworkUnreachable;
    case ENETRESET:
    case ECONNABORTED:
    case ECONNRESET:
    case EPIPE:
        return kSocketConnectionLost;
    case EISCONN:
        return kSocketAlreadyConnected;
    case ETIMEDOUT:
        return kSocketTimedOut;
    case ECONNREFUSED:
        return kSocketRefused;
    case EHOSTUNREACH:
    case EHOSTDOWN:
        return kSocketHostUnreachable;
    default:
        return kSocketUnknownError;
    }
}

SocketHandle openTcpSocket(int32_t* result) {
    SocketHandle s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (result)
        *result = s < 0 ? failure() : kSocketOk;
    return s < 0 ? kInvalidSocket : s;
}

// Resetting the caller's handle makes a second call harmless, but other copies of the handle still
// hold the old number, which the system may reuse.
void closeSocket(SocketHandle& socket) {
    if (socket != kInvalidSocket) {
        ::close(socket);
        socket = kInvalidSocket;
    }
}

int32_t setTcpNoDelay(SocketHandle socket, bool on) {
    int value = on ? 1 : 0;
    return ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) == 0 ? kSocketOk : failure();
}

int32_t setNonBlocking(SocketHandle socket, bool on) {
    // The current flags are read first because F_SETFL replaces the whole set; only O_NONBLOCK
    // changes.
    int flags = ::fcntl(socket, F_GETFL, 0);
    if (flags < 0)
        return failure();
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(socket, F_SETFL, flags) == 0 ? kSocketOk : failure();
}

int32_t bindIPv4(SocketHandle socket, uint32_t address, uint16_t port) {
    sockaddr_in endpoint = ipv4Endpoint(address, port);
    return ::bind(socket, reinterpret_cast<sockaddr*>(&endpoint), sizeof endpoint) == 0 ? kSocketOk : failure();
}

int32_t connectIPv4(SocketHandle socket, uint32_t address, uint16_t port) {
    sockaddr_in endpoint = ipv4Endpoint(address, port);
    if (::connect(socket, reinterpret_cast<sockaddr*>(&endpoint), sizeof endpoint) == 0)
        return kSocketOk;
    return failure();
}

// Call it once, after poll reports the socket ready: reading SO_ERROR clears it, and during an
// unfinished connect it is still 0, which would look like success.
int32_t pendingSocketError(SocketHandle socket) {
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return failure();
    return mapSocketError(error);
}

int32_t sendSome(SocketHandle socket, const void* bytes, size_t length) {
    if (length == 0)
        return 0;
    // May send fewer bytes than asked, so the caller must advance by the result. With MSG_NOSIGNAL
    // a closed peer gives EPIPE, hence kSocketConnectionLost.
    ssize_t sent = ::send(socket, bytes, clampLength(length), MSG_NOSIGNAL);
    if (sent < 0)
        return failure();
    return static_cast<int32_t>(sent);
}

int32_t recvSome(SocketHandle socket, void* buffer, size_t length) {
    // Without this early return, a zero-length recv returning 0 would be taken for the peer
    // closing.
    if (length == 0)
        return 0;
    ssize_t got = ::recv(socket, buffer, clampLength(length), 0);
    if (got < 0)
        return failure();
    if (got == 0)
        return kSocketConnectionLost;
    return static_cast<int32_t>(got);
}

int32_t pollSockets(pollfd* entries, size_t count, int timeoutMs) {
    int ready = ::poll(entries, static_cast<nfds_t>(count), timeoutMs < 0 ? -1 : timeoutMs);
    if (ready < 0)
        return failure();
    return ready;
}

int32_t listenIPv4(uint32_t address, uint16_t port, int backlog, SocketHandle* listener) {
    if (!listener)
        return kSocketBadAddress;
    *listener = kInvalidSocket;
    int32_t result = kSocketOk;
    SocketHandle s = openTcpSocket(&result);
    if (s == kInvalidSocket)
        return result;
    // Must be set before bind to have effect; it lets a restarted server bind while old
    // connections linger in TIME_WAIT. Its failure is ignored, as bind reports an address that is
    // really taken.
    int reuse = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    result = bindIPv4(s, address, port);
    if (result == kSocketOk && ::listen(s, backlog) != 0)
        result = failure();
    if (result == kSocketOk)
        result = setNonBlocking(s, true);
    if (result != kSocketOk) {
        // The code is already in result, so an errno changed by close cannot hide the first
        // failure.
        closeSocket(s);
        return result;
    }
    *listener = s;
    return kSocketOk;
}

int32_t localPort(SocketHandle socket, uint16_t* port) {
    sockaddr_in endpoint{};
    socklen_t length = sizeof endpoint;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&endpoint), &length) != 0)
        return failure();
    // Converted to host order, unlike the port bindIPv4 takes, so it needs htons before being
    // passed back to bind or connect.
    if (port)
        *port = ntohs(endpoint.sin_port);
    return kSocketOk;
}

int32_t acceptConnection(SocketHandle listener, SocketHandle* accepted) {
    if (!accepted)
        return kSocketBadAddress;
    // Linux does not pass the listener's O_NONBLOCK on to accepted sockets, so both flags are
    // requested here.
    SocketHandle s = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (s < 0) {
        *accepted = kInvalidSocket;
        return failure();
    }
    *accepted = s;
    return kSocketOk;
}

} // namespace platform
