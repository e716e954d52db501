/*
 * Defines socket, connect and getaddrinfo in place of the C library's, counting calls and keeping
 * the process on loopback. Each wrapper counts first, then either refuses with an ordinary network
 * error or forwards to the real function found through Next. The counters are atomic because calls
 * may come from several threads, and CountedNetworkCalls reads them one by one.
 */
#include "testsupport/NetworkCallCounter.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

std::atomic<int64_t> g_sockets{0};
std::atomic<int64_t> g_connects{0};
std::atomic<int64_t> g_lookups{0};

template <class F>
F Next(const char* name)
{
    // RTLD_NEXT looks past the object holding this code; calling the function by its plain name
    // would re-enter the wrapper.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool LoopbackAddress(const sockaddr* address)
{
    if (address == nullptr)
        return false;
    // Unix domain sockets never leave the machine.
    if (address->sa_family == AF_UNIX)
        return true;
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        return IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr) != 0;
    }
    return false;
}

bool LoopbackName(const char* node)
{
    // A null node asks getaddrinfo for local addresses, so no name server is needed.
    if (node == nullptr || std::strcmp(node, "localhost") == 0 || std::strcmp(node, "::1") == 0)
        return true;
    in_addr v4{};
    return inet_pton(AF_INET, node, &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

} // namespace

extern "C" int socket(int domain, int type, int protocol)
{
    // Other families, such as AF_UNIX, are forwarded uncounted.
    if (domain == AF_INET || domain == AF_INET6)
        g_sockets.fetch_add(1);
    static const auto real = Next<int (*)(int, int, int)>("socket");
    return real(domain, type, protocol);
}

extern "C" int connect(int fd, const sockaddr* address, socklen_t length)
{
    // Counted before the check, so refused attempts show up too.
    g_connects.fetch_add(1);
    if (!LoopbackAddress(address)) {
        errno = ENETUNREACH;
        return -1;
    }
    static const auto real = Next<int (*)(int, const sockaddr*, socklen_t)>("connect");
    return real(fd, address, length);
}

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    g_lookups.fetch_add(1);
    if (!LoopbackName(node))
        return EAI_NONAME;
    static const auto real =
        Next<int (*)(const char*, const char*, const addrinfo*, addrinfo**)>("getaddrinfo");
    return real(node, service, hints, result);
}

namespace halqtest {

NetworkCalls CountedNetworkCalls()
{
    return NetworkCalls{g_sockets.load(), g_connects.load(), g_lookups.load()};
}

}  // namespace halqtest
