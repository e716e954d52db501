#pragma once

// Our stand-in for the Windows Sockets calls the driver was designed around: POSIX TCP sockets,
// non-blocking use, poll for every wait, and one mapping from platform error numbers to the
// network result codes of the module-side protocol client (0xBAAD....; negative as int32).

#include <poll.h>

#include <cstddef>
#include <cstdint>

#include "platform/PlatformApi.h"

namespace platform {

using SocketHandle = int;
inline constexpr SocketHandle kInvalidSocket = -1;

// Result codes produced by the socket calls. They are the protocol client's own codes; the
// client's protocol header repeats them under its names and checks that both agree.
inline constexpr int32_t kSocketOk = 0;
inline constexpr int32_t kSocketUnknownError = static_cast<int32_t>(0xBAAD0004);
inline constexpr int32_t kSocketNotStarted = static_cast<int32_t>(0xBAAD0005);
inline constexpr int32_t kSocketUnsupported = static_cast<int32_t>(0xBAAD0007);
inline constexpr int32_t kSocketAddressInUse = static_cast<int32_t>(0xBAAD0008);
inline constexpr int32_t kSocketAddressUnavailable = static_cast<int32_t>(0xBAAD0009);
inline constexpr int32_t kSocketNoResources = static_cast<int32_t>(0xBAAD000A);
inline constexpr int32_t kSocketNetworkDown = static_cast<int32_t>(0xBAAD000B);
inline constexpr int32_t kSocketNetworkUnreachable = static_cast<int32_t>(0xBAAD000C);
inline constexpr int32_t kSocketHostUnreachable = static_cast<int32_t>(0xBAAD000D);
inline constexpr int32_t kSocketAlreadyConnected = static_cast<int32_t>(0xBAAD000E);
inline constexpr int32_t kSocketRefused = static_cast<int32_t>(0xBAAD000F);
inline constexpr int32_t kSocketTimedOut = static_cast<int32_t>(0xBAAD0010);
inline constexpr int32_t kSocketConnectionLost = static_cast<int32_t>(0xBAAD0011);
inline constexpr int32_t kSocketWouldBlock = static_cast<int32_t>(0xBAAD0012);
inline constexpr int32_t kSocketAlreadyInProgress = static_cast<int32_t>(0xBAAD0013);
inline constexpr int32_t kSocketInvalidArgument = static_cast<int32_t>(0xBAAD0014);
inline constexpr int32_t kSocketNotConnected = static_cast<int32_t>(0xBAAD0020);
inline constexpr int32_t kSocketBadAddress = static_cast<int32_t>(0xBAAD0021);
inline constexpr int32_t kSocketAccessDenied = static_cast<int32_t>(0xBAAD002D);

// The network stack needs no start-up or clean-up on this platform; kept so callers read alike.
HALQ_PLATFORM_API int32_t socketStartup();
HALQ_PLATFORM_API void socketCleanup();

// errno of the last failed socket call on this thread.
HALQ_PLATFORM_API int lastSocketError();

// Platform error number -> result code. EINPROGRESS, EAGAIN/EWOULDBLOCK and EINTR mean "try
// again" (kSocketWouldBlock); EPIPE, ECONNRESET, ECONNABORTED and ENETRESET mean the connection is
// lost (kSocketConnectionLost); unknown numbers give kSocketUnknownError.
HALQ_PLATFORM_API int32_t mapSocketError(int error);

// A TCP/IPv4 stream socket (close-on-exec), or kInvalidSocket with *result set to the code.
HALQ_PLATFORM_API SocketHandle openTcpSocket(int32_t* result);
HALQ_PLATFORM_API void closeSocket(SocketHandle& socket);

HALQ_PLATFORM_API int32_t setTcpNoDelay(SocketHandle socket, bool on);
HALQ_PLATFORM_API int32_t setNonBlocking(SocketHandle socket, bool on);
// Address and port in network byte order.
HALQ_PLATFORM_API int32_t bindIPv4(SocketHandle socket, uint32_t address, uint16_t port);
// 0 when connected at once, kSocketWouldBlock while the connect is under way, else the code.
HALQ_PLATFORM_API int32_t connectIPv4(SocketHandle socket, uint32_t address, uint16_t port);
// The outcome of a finished non-blocking connect (SO_ERROR), mapped.
HALQ_PLATFORM_API int32_t pendingSocketError(SocketHandle socket);

// Bytes sent (at least 1), kSocketWouldBlock, or a code. Never raises SIGPIPE.
HALQ_PLATFORM_API int32_t sendSome(SocketHandle socket, const void* bytes, size_t length);
// Bytes received (at least 1), kSocketConnectionLost when the peer closed its side,
// kSocketWouldBlock, or a code. A length of 0 returns 0.
HALQ_PLATFORM_API int32_t recvSome(SocketHandle socket, void* buffer, size_t length);

// Number of ready entries, 0 when the time ran out, kSocketWouldBlock when interrupted,
// else a code. A negative timeout waits without limit.
HALQ_PLATFORM_API int32_t pollSockets(pollfd* entries, size_t count, int timeoutMs);

// A non-blocking listening socket on address:port (network byte order, port 0 = ephemeral).
HALQ_PLATFORM_API int32_t listenIPv4(uint32_t address, uint16_t port, int backlog, SocketHandle* listener);
// The local port (host byte order) a socket is bound to.
HALQ_PLATFORM_API int32_t localPort(SocketHandle socket, uint16_t* port);
// A non-blocking accepted socket, kSocketWouldBlock when none is waiting, or a code.
HALQ_PLATFORM_API int32_t acceptConnection(SocketHandle listener, SocketHandle* accepted);

} // namespace platform
