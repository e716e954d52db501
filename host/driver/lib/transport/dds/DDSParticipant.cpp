#include "transport/dds/DDSParticipant.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <memory>

#include <fastdds/dds/core/condition/WaitSet.hpp>
#include <fastdds/dds/domain/DomainParticipantFactory.hpp>
#include <fastdds/dds/log/Log.hpp>
#include <fastdds/rtps/transport/UDPv4TransportDescriptor.h>
#include <fastrtps/utils/IPLocator.h>

#include "transport/dds/DDSTypeSupport.h"

using namespace eprosima::fastdds::dds;
using eprosima::fastdds::rtps::UDPv4TransportDescriptor;
using eprosima::fastrtps::rtps::IPLocator;
using eprosima::fastrtps::rtps::Locator_t;

namespace {

// 7400 + 250 x domain + 11 + 2 x participant must stay below 65536 for the participants of a host.
constexpr int32_t kMaxDomainId = 232;

eprosima::fastrtps::Duration_t toDuration(std::chrono::nanoseconds span)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span);
    return eprosima::fastrtps::Duration_t(static_cast<int32_t>(seconds.count()),
                                          static_cast<uint32_t>((span - seconds).count()));
}

// Waits on the entity's status condition until `matched` holds or the deadline passes.
template <class Entity, class Matched>
void waitForStatus(Entity* entity, StatusMask mask, std::chrono::milliseconds limit, Matched matched)
{
    if (entity == nullptr) return;
    StatusCondition& condition = entity->get_statuscondition();
    condition.set_enabled_statuses(mask);
    WaitSet waitSet;
    waitSet.attach_condition(condition);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!matched()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        ConditionSeq triggered;
        waitSet.wait(triggered, toDuration(deadline - now));
    }
    waitSet.detach_condition(condition);
}

} // namespace

int32_t MapDomainId(int32_t domainId) { return domainId == -1 ? 2 : domainId; }

bool DomainIdUsable(int32_t mappedDomainId) { return mappedDomainId >= 0 && mappedDomainId <= kMaxDomainId; }

bool IsLoopbackAddress(const std::string& address)
{
    in_addr parsed{};
    return inet_pton(AF_INET, address.c_str(), &parsed) == 1 && (ntohl(parsed.s_addr) >> 24) == 127;
}

DomainParticipantQos BuildParticipantQos(const std::string& networkInterface, const std::string& name)
{
    DomainParticipantQos qos = PARTICIPANT_QOS_DEFAULT;
    qos.name(name);
    qos.transport().use_builtin_transports = false;
    auto udp = std::make_shared<UDPv4TransportDescriptor>();
    if (!networkInterface.empty()) udp->interfaceWhiteList.push_back(networkInterface);
    auto& builtin = qos.wire_protocol().builtin;
    builtin.discovery_config.discoveryProtocol = eprosima::fastrtps::rtps::DiscoveryProtocol_t::SIMPLE;
    if (IsLoopbackAddress(networkInterface)) {
        // Port 0 takes the domain's well-known ports; initial peers on port 0 expand to the ports
        // of the first participants of the domain on that address.
        udp->maxInitialPeersRange = kLoopbackPeersRange;
        Locator_t locator;
        IPLocator::setIPv4(locator, networkInterface);
        locator.port = 0;
        builtin.metatrafficUnicastLocatorList.push_back(locator);
        qos.wire_protocol().default_unicast_locator_list.push_back(locator);
        builtin.initialPeersList.push_back(locator);
        builtin.avoid_builtin_multicast = true;
    }
    qos.transport().user_transports.push_back(udp);
    return qos;
}

std::string bestInterfaceIndex(const std::string& address)
{
    in_addr wanted{};
    if (inet_pton(AF_INET, address.c_str(), &wanted) != 1) return std::string();
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::string();
    std::string index;
    for (ifaddrs* entry = list; entry != nullptr && index.empty(); entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        if (reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr != wanted.s_addr) continue;
        if (const unsigned n = if_nametoindex(entry->ifa_name); n != 0) index = std::to_string(n);
    }
    freeifaddrs(list);
    return index;
}

void waitForMatch(DataReader* reader, DataWriter* writer, const MatchWaits& waits)
{
    waitForStatus(reader, StatusMask::subscription_matched(), waits.reader, [reader] {
        SubscriptionMatchedStatus status;
        reader->get_subscription_matched_status(status);
        return status.current_count > 0;
    });
    waitForStatus(writer, StatusMask::publication_matched(), waits.writer, [writer] {
        PublicationMatchedStatus status;
        writer->get_publication_matched_status(status);
        return status.current_count > 0;
    });
}

DDSParticipant::DDSParticipant(int32_t domain, const std::string& networkInterface)
    : domainId(MapDomainId(domain))
{
    const std::string stamp = std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    configName = "PYXRtpsConfig" + stamp;
    instName = "PYXRtpsConfigInst" + stamp;
    interfaceIndex = bestInterfaceIndex(networkInterface);
    EPROSIMA_LOG_INFO(HALQ_DDS, configName << " on " << networkInterface << " (interface " << interfaceIndex
                                           << "), domain " << domainId);
    if (!DomainIdUsable(domainId)) return;

    RegisterDdsTypeObjects();
    DomainParticipantFactory* factory = DomainParticipantFactory::get_instance();
    DomainParticipantFactoryQos factoryQos;
    factory->get_qos(factoryQos);
    factoryQos.entity_factory().autoenable_created_entities = false;
    factory->set_qos(factoryQos);

    participant = factory->create_participant(domainId, BuildParticipantQos(networkInterface, instName));
    if (participant != nullptr && participant->enable() != ReturnCode_t::RETCODE_OK) {
        factory->delete_participant(participant);
        participant = nullptr;
    }
}

DDSParticipant::~DDSParticipant()
{
    if (participant == nullptr) return;
    participant->delete_contained_entities();
    DomainParticipantFactory::get_instance()->delete_participant(participant);
}
