#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include <fastdds/dds/domain/DomainParticipant.hpp>
#include <fastdds/dds/domain/qos/DomainParticipantQos.hpp>
#include <fastdds/dds/publisher/DataWriter.hpp>
#include <fastdds/dds/subscriber/DataReader.hpp>

#include "transport/dds/DDSTimings.h"

// The domain participant of a DDS session: one UDPv4 transport bound to the chosen interface,
// SIMPLE discovery. On a loopback interface (127.0.0.0/8; Linux carries no multicast there)
// discovery and data are unicast on that address only, with initial peers at the domain's
// well-known ports.

// How many participants per domain and host the loopback peers list reaches.
inline constexpr uint32_t kLoopbackPeersRange = 8;

// -1 selects domain 2.
int32_t MapDomainId(int32_t domainId);
// The domains whose well-known ports fit 16 bits (larger ones end the process inside the library).
bool DomainIdUsable(int32_t mappedDomainId);
bool IsLoopbackAddress(const std::string& address);

// Participant QoS for the interface (dotted IPv4; empty: every interface, library defaults).
eprosima::fastdds::dds::DomainParticipantQos BuildParticipantQos(const std::string& networkInterface,
                                                                 const std::string& name);

// The decimal index of the local interface holding the IPv4 address, or "" (for the log).
std::string bestInterfaceIndex(const std::string& address);

// Waits until the reader has met a remote writer and the writer a remote reader, each up to its
// deadline; either may be null. Nothing is reported: a peer not met in time is not waited for.
void waitForMatch(eprosima::fastdds::dds::DataReader* reader, eprosima::fastdds::dds::DataWriter* writer,
                  const MatchWaits& waits);

class DDSParticipant {
public:
    // Leaves participant null when the library cannot create it or the domain is unusable.
    DDSParticipant(int32_t domain, const std::string& networkInterface);
    ~DDSParticipant();
    DDSParticipant(const DDSParticipant&) = delete;
    DDSParticipant& operator=(const DDSParticipant&) = delete;

    eprosima::fastdds::dds::DomainParticipant* participant = nullptr;
    int32_t domainId = 0;
    // Stamped with the monotonic clock, so two participants of one process never share names.
    std::string configName;
    std::string instName;
    std::string interfaceIndex;
};
