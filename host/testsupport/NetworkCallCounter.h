#pragma once

// Counts the program's calls that would reach the network: socket(), connect() and getaddrinfo(),
// whoever makes them (the driver, libcurl, the platform layer). interpose/NetworkCallCounter.cpp
// defines those calls; it is added to the test program itself, never to a library, and the
// program exports its symbols, so that every library resolves them there first. A connect() to an
// address outside the loopback range, or a lookup of a name that is not a loopback literal or
// "localhost", is counted and refused without reaching the system: a test can show that nothing
// is attempted and still never send anything off the machine.

#include <cstdint>

namespace halqtest {

struct NetworkCalls {
    int64_t sockets = 0;  // AF_INET and AF_INET6 sockets opened
    int64_t connects = 0; // every connect(), refused or not
    int64_t lookups = 0;  // every getaddrinfo()
    int64_t total() const { return sockets + connects + lookups; }
};

// The counts since the program started.
NetworkCalls CountedNetworkCalls();

}  // namespace halqtest
