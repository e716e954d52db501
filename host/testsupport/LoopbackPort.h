#pragma once

// A loopback port nobody listens on, on the address a test names it with ("127.0.0.1" unless
// given). Its socket stays bound, never listening, for the rest of the process: a connection to
// it is refused, and no other socket (another test's server started meanwhile on an ephemeral
// port) can take the number, as it could once a socket bound only to learn a free number was
// closed. A port bound on one loopback address is free on the others, so the test must connect to
// the address the port was held on.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace halqtest {

inline int closedLoopbackPort(const char* host = "127.0.0.1")
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, host, &address.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// "<address>:<closed port>" on the address of a host text "<address>:<port>": that host's
// address with a port nobody listens on.
inline std::string closedPortBeside(const std::string& hostText)
{
    const std::string address = hostText.substr(0, hostText.find(':'));
    return address + ":" + std::to_string(closedLoopbackPort(address.c_str()));
}

// A socket listening on an ephemeral loopback port, which port receives; -1 when none could be made.
inline int listeningLoopbackSocket(int backlog, int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace halqtest
