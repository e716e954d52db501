#pragma once

// Host-name and local-address look-ups for IPv4 (our stand-in for getaddrinfo through Windows
// Sockets and for the adapter list of IP Helper).

#include <cstdint>
#include <string>

#include "platform/PlatformApi.h"

namespace platform {

enum class Ipv4Lookup {
    Found,   // an IPv4 address was among the results
    NoIPv4,  // the name resolved, but only to other families (e.g. IPv6 only)
    Failed,  // the look-up itself failed
};

// Looks the host up with getaddrinfo (any family, stream sockets, no service) and takes the first
// IPv4 result; *address is in network byte order. *lookupError, when given, receives
// getaddrinfo's own status (0 unless Failed).
HALQ_PLATFORM_API Ipv4Lookup lookupIPv4(const char* host, uint32_t* address, int* lookupError = nullptr);

// The same look-up giving the address in dotted form ("127.0.0.1"); *dotted is left as it was
// unless Found.
HALQ_PLATFORM_API Ipv4Lookup resolveIPv4(const std::string& host, std::string* dotted);

// Dotted form of an address in network byte order.
HALQ_PLATFORM_API std::string formatIPv4(uint32_t address);
// A dotted IPv4 literal to network byte order; false for anything else.
HALQ_PLATFORM_API bool parseIPv4(const char* text, uint32_t* address);

// True for 127.0.0.0/8 (address in network byte order).
HALQ_PLATFORM_API bool isLoopbackIPv4(uint32_t address);

// Whether an interface address may serve as the local address: interface up and running, not a
// loopback interface, the address neither loopback nor link-local (169.254.0.0/16).
HALQ_PLATFORM_API bool isUsableLocalAddress(unsigned interfaceFlags, uint32_t address);

// The first usable local IPv4 address in dotted form, or an empty text when none qualifies.
HALQ_PLATFORM_API std::string firstLocalIPv4();

} // namespace platform
