/*
 * Turns host names, dotted literals and the machine's own interfaces into IPv4 addresses through
 * the system's resolver and interface list. Addresses travel as 32-bit values in network byte
 * order, and the predicates convert them to host order before testing octets. resolveIPv4 is the
 * name look-up followed by the formatter; firstLocalIPv4 passes the interface list through the
 * usability test and formats the first match. The lists obtained from the system are freed before
 * their function returns.
 */
#include "platform/NetAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace platform {

Ipv4Lookup lookupIPv4(const char* host, uint32_t* address, int* lookupError) {
    if (lookupError)
        *lookupError = 0;
    if (!host) {
        if (lookupError)
            *lookupError = EAI_NONAME;
        return Ipv4Lookup::Failed;
    }
    addrinfo hints{};
    // With AF_UNSPEC a name that has just IPv6 addresses still resolves, so it ends as NoIPv4 and
    // not as Failed.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* results = nullptr;
    int status = ::getaddrinfo(host, nullptr, &hints, &results);
    if (status != 0) {
        if (lookupError)
            *lookupError = status;
        return Ipv4Lookup::Failed;
    }
    Ipv4Lookup outcome = Ipv4Lookup::NoIPv4;
    for (addrinfo* entry = results; entry; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr) {
            const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
            if (address)
                *address = ipv4->sin_addr.s_addr;
            outcome = Ipv4Lookup::Found;
            break;
        }
    }
    ::freeaddrinfo(results);
    return outcome;
}

Ipv4Lookup resolveIPv4(const std::string& host, std::string* dotted) {
    uint32_t address = 0;
    Ipv4Lookup outcome = lookupIPv4(host.c_str(), &address);
    if (outcome == Ipv4Lookup::Found && dotted)
        *dotted = formatIPv4(address);
    return outcome;
}

std::string formatIPv4(uint32_t address) {
    in_addr value{};
    value.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET, &value, text, sizeof text))
        return std::string();
    return std::string(text);
}

bool parseIPv4(const char* text, uint32_t* address) {
    if (!text)
        return false;
    in_addr value{};
    if (::inet_pton(AF_INET, text, &value) != 1)
        return false;
    if (address)
        *address = value.s_addr;
    return true;
}

bool isLoopbackIPv4(uint32_t address) { return (ntohl(address) >> 24) == 127; }

bool isUsableLocalAddress(unsigned interfaceFlags, uint32_t address) {
    if (!(interfaceFlags & IFF_UP) || !(interfaceFlags & IFF_RUNNING) || (interfaceFlags & IFF_LOOPBACK))
        return false;
    uint32_t host = ntohl(address);
    if ((host >> 24) == 127)
        return false;
    if ((host >> 16) == 0xA9FE) // 169.254.0.0/16: self-assigned link-local address
        return false;
    return host != 0;
}

std::string firstLocalIPv4() {
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0)
        return std::string();
    std::string result;
    for (ifaddrs* entry = interfaces; entry; entry = entry->ifa_next) {
        // getifaddrs may list an interface without an address, so the pointer is tested before the
        // family is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        uint32_t address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
        if (isUsableLocalAddress(entry->ifa_flags, address)) {
            result = formatIPv4(address);
            break;
        }
    }
    ::freeifaddrs(interfaces);
    return result;
}

} // namespace platform
