#include "transport/dds/DDSParticipant.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include <fastdds/dds/core/condition/WaitSet.hpp>
#include <fastdds/dds/domain/DomainParticipantFactory.hpp>
#include <fastdds/dds/domain/DomainParticipantListener.hpp>
#include <fastdds/dds/log/Log.hpp>
#include <fastdds/dds/publisher/Publisher.hpp>
#include <fastdds/dds/publisher/qos/DataWriterQos.hpp>
#include <fastdds/dds/subscriber/qos/DataReaderQos.hpp>
#include <fastdds/rtps/common/EntityId_t.hpp>
#include <fastdds/rtps/messages/RTPS_messages.h>
#include <fastdds/rtps/transport/UDPv4TransportDescriptor.h>
#include <fastdds/rtps/transport/test_UDPv4TransportDescriptor.h>
#include <fastrtps/utils/IPLocator.h>
#include <fastrtps/xmlparser/XMLProfileManager.h>

#include "transport/dds/DDSTypeSupport.h"

using namespace eprosima::fastdds::dds;
using eprosima::fastdds::rtps::SocketTransportDescriptor;
using eprosima::fastdds::rtps::test_UDPv4TransportDescriptor;
using eprosima::fastdds::rtps::UDPv4TransportDescriptor;
using eprosima::fastrtps::rtps::GuidPrefix_t;
using eprosima::fastrtps::rtps::IPLocator;
using eprosima::fastrtps::rtps::Locator_t;

// Under the lock that ends participants: the hold's end, once (only a hold on `of`, when given).
struct ParticipantHoldEnd {
    static void run(ParticipantHold& hold, DomainParticipant* of)
    {
        if (hold.ended_ || (of != nullptr && hold.participant_ != of)) return;
        hold.ended_ = true;
        hold.end_();
    }
};

namespace {

// 7400 + 250 x domain + 11 + 2 x participant must stay below 65536 for the participants of a host.
constexpr int32_t kMaxDomainId = 232;
constexpr uint32_t kReceiveBufferBytes = 4u << 20;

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

// The participants of this process that each of its participants has discovered. Participants of
// one process reach each other's endpoints directly (intraprocess delivery), and a participant
// keeps the endpoints of another that it still takes for alive: one whose entities are deleted
// right after another of the process has gone (two sessions closed one after the other, a
// simulator beside a session) sends their farewells into the endpoints of the one that went, a
// use of freed memory inside the library. So a participant's end waits until every other
// participant of the process has let it go, which it does as it takes the farewell.
class PeerWatch : public DomainParticipantListener {
public:
    void on_participant_discovery(DomainParticipant* participant,
                                  eprosima::fastrtps::rtps::ParticipantDiscoveryInfo&& info) override
    {
        using Info = eprosima::fastrtps::rtps::ParticipantDiscoveryInfo;
        // One reached over the network (ParticipantReach::Network) leaves no endpoints behind here.
        if (!participant->guid().is_on_same_process_as(info.info.m_guid)) return;
        std::lock_guard<std::mutex> guard(lock_);
        std::set<GuidPrefix_t>& known = known_[participant];
        if (info.status == Info::DISCOVERED_PARTICIPANT)
            known.insert(info.info.m_guid.guidPrefix);
        else if (info.status == Info::REMOVED_PARTICIPANT || info.status == Info::DROPPED_PARTICIPANT)
            known.erase(info.info.m_guid.guidPrefix);
        changed_.notify_all();
    }

    // Once `participant` (prefix `prefix`) is deleted: forgets what it knew and waits, at most
    // `limit`, until no other participant knows it.
    void forget(DomainParticipant* participant, const GuidPrefix_t& prefix, std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> guard(lock_);
        known_.erase(participant);
        changed_.wait_until(guard, std::chrono::steady_clock::now() + limit, [&] {
            return std::none_of(known_.begin(), known_.end(),
                                [&](const auto& entry) { return entry.second.count(prefix) != 0; });
        });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::map<DomainParticipant*, std::set<GuidPrefix_t>> known_;
};

// How long a participant's end waits for the others of the process to let it go: they take its
// farewell within milliseconds; one that never got it lets go only when its lease runs out.
constexpr std::chrono::milliseconds kFarewellWait{2000};

// Fast DDS hands out participant ids in creation order and never takes one back, while the
// loopback peers list reaches the first kLoopbackPeersRange ids of a host only: a process that
// opens and closes sessions would soon create participants no peer looks for. Each participant
// takes the smallest id that no live participant of this process holds instead.
//
// The library derives the GUID prefix from the id, so a reused id would bring back the prefix of
// the participant that held it before. A peer that missed that one's farewell takes the newcomer
// for it and ignores its endpoints (their sequence numbers start over), so every participant
// after the first gets a prefix of its own: the first one's host and process bytes, then a serial
// number that never repeats (its top bit keeps it apart from the library's own id bytes). One
// reached over the network takes the process bytes inverted, so the library takes it for a
// participant of another process.
//
// It also keeps the DDSParticipant objects still open and the holds on them, for UnloadTeardown,
// and the lock under which participants and holds end. Never destroyed: a session closed during
// process exit still finds it.
class ParticipantIds {
public:
    static ParticipantIds& instance()
    {
        static ParticipantIds* const ids = new ParticipantIds();
        return *ids;
    }

    // Creates the participant with a free id under the lock, so two sessions opening at once
    // never pick the same one.
    DomainParticipant* create(DomainParticipantFactory* factory, int32_t domainId, DomainParticipantQos qos,
                              ParticipantReach reach, int32_t& id)
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Once the teardown has run, the library's statics are going.
        if (unloaded_) return nullptr;
        id = 0;
        while (used_.count(id) != 0) ++id;
        qos.wire_protocol().participant_id = id;
        if (reach == ParticipantReach::Network) learnBase(factory, domainId, qos);
        if (haveBase_) qos.wire_protocol().prefix = nextPrefix(reach);
        DomainParticipant* participant = factory->create_participant(domainId, qos, &peers_, StatusMask::none());
        if (participant == nullptr) return nullptr;
        used_.insert(id);
        if (!haveBase_) {
            base_ = participant->guid().guidPrefix;
            haveBase_ = true;
        }
        return participant;
    }

    // A prefix for a participant made outside this class; unknown when the base cannot be learnt.
    GuidPrefix_t prefixFor(int32_t domainId, ParticipantReach reach)
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (unloaded_) return GuidPrefix_t();
        learnBase(DomainParticipantFactory::get_instance(), domainId, BuildParticipantQos("127.0.0.1", "base"));
        return haveBase_ ? nextPrefix(reach) : GuidPrefix_t();
    }

    PeerWatch& peers() { return peers_; }

    void release(int32_t id)
    {
        std::lock_guard<std::mutex> guard(lock_);
        used_.erase(id);
    }

    void open(DDSParticipant* owner)
    {
        std::lock_guard<std::mutex> guard(lock_);
        open_.insert(owner);
    }

    // Held from the start to the end of every participant's end and every hold's, so that a close
    // on another thread and the teardown at exit end one after the other; before lock_.
    std::mutex& endLock() { return endLock_; }

    // Under endLock: whether the caller is the one to end the owner's participant. Its destructor
    // and the teardown at unload each take it from the open ones, and only the first finds it there.
    bool take(DDSParticipant* owner)
    {
        std::lock_guard<std::mutex> guard(lock_);
        return open_.erase(owner) != 0;
    }

    // Under endLock, once: every participant still open; none is created after.
    std::set<DDSParticipant*> takeAll()
    {
        std::lock_guard<std::mutex> guard(lock_);
        unloaded_ = true;
        return std::exchange(open_, {});
    }

    // Under endLock.
    void hold(ParticipantHold* hold) { holds_.insert(hold); }
    void unhold(ParticipantHold* hold) { holds_.erase(hold); }
    // Under endLock: ends every hold on the participant that is not ended yet.
    void endHolds(DomainParticipant* participant)
    {
        for (ParticipantHold* hold : holds_) endHold(*hold, participant);
    }
    static void endHold(ParticipantHold& hold, DomainParticipant* of = nullptr) { ParticipantHoldEnd::run(hold, of); }

private:
    // Never destroyed with the rest: the participants made with it are deleted before it could go.
    PeerWatch peers_;
    std::mutex endLock_;
    std::set<ParticipantHold*> holds_;
    std::mutex lock_;
    bool unloaded_ = false;
    std::set<int32_t> used_;
    std::set<DDSParticipant*> open_;
    bool haveBase_ = false;
    GuidPrefix_t base_;
    uint32_t serial_ = 0;

    // Under lock_: the library's prefix for this process, from a participant made and deleted
    // without being enabled (it never reaches the network), unless it is known.
    void learnBase(DomainParticipantFactory* factory, int32_t domainId, const DomainParticipantQos& qos)
    {
        if (haveBase_) return;
        DomainParticipantFactoryQos factoryQos;
        factory->get_qos(factoryQos);
        factoryQos.entity_factory().autoenable_created_entities = false;
        factory->set_qos(factoryQos);
        DomainParticipant* probe = factory->create_participant(domainId, qos, nullptr, StatusMask::none());
        if (probe == nullptr) return;
        base_ = probe->guid().guidPrefix;
        haveBase_ = true;
        factory->delete_participant(probe);
    }

    // Under lock_, with the base known: the base's host and process bytes, then a serial number
    // that never repeats. A participant reached over the network takes the process bytes inverted,
    // which no process of the host has.
    GuidPrefix_t nextPrefix(ParticipantReach reach)
    {
        GuidPrefix_t prefix = base_;
        if (reach == ParticipantReach::Network)
            for (int i = 4; i < 8; ++i) prefix.value[i] = static_cast<eprosima::fastrtps::rtps::octet>(~prefix.value[i]);
        const uint32_t serial = 0x80000000u | ++serial_;
        for (int i = 0; i < 4; ++i) prefix.value[8 + i] = static_cast<eprosima::fastrtps::rtps::octet>(serial >> (24 - 8 * i));
        return prefix;
    }
};

// Under endLock: the holders' entities first, then what the participant still holds, then the
// participant; then, once the other participants of the process have let it go, its id goes back.
void endParticipant(DomainParticipantFactory& factory, DDSParticipant& open)
{
    ParticipantIds& ids = ParticipantIds::instance();
    ids.endHolds(open.participant);
    open.participant->delete_contained_entities();
    const GuidPrefix_t prefix = open.participant->guid().guidPrefix;
    const bool deleted = factory.delete_participant(open.participant) == ReturnCode_t::RETCODE_OK;
    ids.peers().forget(open.participant, prefix, deleted ? kFarewellWait : std::chrono::milliseconds(0));
    // Only once the library has let the id go may another participant take it.
    ParticipantIds::instance().release(open.participantId);
}

// The library's participant factory is a static made on first use, so it goes at exit before
// the statics made earlier, and it then deletes the participants still open (a session the
// program never closed) entity by entity, tripping the assertion of a reader that still has a
// read condition. This object is made once the first participant stands, after the factory and
// after whatever the library made for it, so it goes before them: it ends the participants still
// open in order while all of that is still alive. The shared factory it holds keeps it alive as long.
class UnloadTeardown {
public:
    static void ensure() { static const UnloadTeardown teardown; }

    // A participant that a close on another thread is ending is waited for: the factory must
    // not go under it.
    ~UnloadTeardown()
    {
        ParticipantIds& ids = ParticipantIds::instance();
        const std::lock_guard<std::mutex> ending(ids.endLock());
        for (DDSParticipant* open : ids.takeAll()) endParticipant(*factory_, *open);
    }

private:
    UnloadTeardown() = default;

    const std::shared_ptr<DomainParticipantFactory> factory_ = DomainParticipantFactory::get_shared_instance();
};

} // namespace

int32_t MapDomainId(int32_t domainId) { return domainId == -1 ? 2 : domainId; }

bool DomainIdUsable(int32_t mappedDomainId) { return mappedDomainId >= 0 && mappedDomainId <= kMaxDomainId; }

bool IsLoopbackAddress(const std::string& address)
{
    in_addr parsed{};
    return inet_pton(AF_INET, address.c_str(), &parsed) == 1 && (ntohl(parsed.s_addr) >> 24) == 127;
}

namespace {

std::atomic<uint8_t> sentMessageLoss{0};
std::atomic<bool> throughTestTransport{false};

// What LoseAnnouncementsForTests asks; every participant on the test transport reads it as it sends.
struct AnnouncementLoss {
    std::mutex lock;
    // The name as the announcement carries it, its terminating zero included; empty: none lost.
    std::string topic;
    bool writers = false;
    bool readers = false;
    // Counts the settings, so that each participant loses anew under a new one.
    uint64_t setting = 0;
    std::size_t lost = 0;
};

AnnouncementLoss& Announcements()
{
    static AnnouncementLoss* const loss = new AnnouncementLoss();
    return *loss;
}

// One participant's losses under the setting it last saw: the sequence number of the
// announcement it lost of its writers and of its readers (0: none yet). Repairs of that one, which
// carry the same number, are lost as well.
struct LostAnnouncements {
    uint64_t setting = 0;
    int64_t sequence[2] = {0, 0};
};

uint32_t Word(const uint8_t* at, bool littleEndian)
{
    return littleEndian ? uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24
                        : uint32_t(at[3]) | uint32_t(at[2]) << 8 | uint32_t(at[1]) << 16 | uint32_t(at[0]) << 24;
}

// 0 for the discovery writer of writers' announcements, 1 for that of readers', else -1.
int DiscoveryWriterKind(const uint8_t* entityId)
{
    const uint32_t id = Word(entityId, false);
    return id == ENTITYID_SEDP_BUILTIN_PUBLICATIONS_WRITER ? 0 : id == ENTITYID_SEDP_BUILTIN_SUBSCRIPTIONS_WRITER ? 1 : -1;
}

// Whether the datagram carries an announcement the participant loses, or a heartbeat of one of
// its discovery writers sent on its own (the library's periodic one), while a topic is set.
bool LosesAnnouncement(const eprosima::fastrtps::rtps::CDRMessage_t& message, LostAnnouncements& mine)
{
    AnnouncementLoss& loss = Announcements();
    const std::lock_guard<std::mutex> guard(loss.lock);
    if (loss.topic.empty()) return false;
    if (mine.setting != loss.setting) mine = LostAnnouncements{loss.setting, {0, 0}};
    // The message header (20 octets), then submessages: id, flags (bit 0: little endian), the
    // length of the body (0: up to the end) and the body. A DATA's body: 4 octets of flags and
    // offset, the reader's and the writer's entity ids, the sequence number (high word first),
    // then the serialized announcement, which names the topic. A HEARTBEAT's: the reader's and
    // the writer's entity ids first.
    constexpr uint32_t kHeaderSize = 20;
    const uint8_t* const buffer = message.buffer;
    bool lose = false;
    bool heartbeat = false;
    bool announcement = false;
    for (uint32_t at = kHeaderSize; at + 4 <= message.length;) {
        const uint8_t id = buffer[at];
        const bool littleEndian = (buffer[at + 1] & 1) != 0;
        const uint32_t body = at + 4;
        uint32_t length = littleEndian ? uint32_t(buffer[at + 2]) | uint32_t(buffer[at + 3]) << 8
                                       : uint32_t(buffer[at + 2]) << 8 | uint32_t(buffer[at + 3]);
        if (length == 0) length = message.length - body;
        if (length > message.length - body) break;
        const uint8_t* const start = buffer + body;
        const uint8_t* const end = start + length;
        if (id == eprosima::fastrtps::rtps::HEARTBEAT && length >= 8 && DiscoveryWriterKind(start + 4) >= 0)
            heartbeat = true;
        const int kind = id == eprosima::fastrtps::rtps::DATA && length >= 20 ? DiscoveryWriterKind(start + 8) : -1;
        announcement = announcement || kind >= 0;
        if (kind >= 0 && (kind == 0 ? loss.writers : loss.readers)) {
            const int64_t sequence = int64_t(Word(start + 12, littleEndian)) << 32 | Word(start + 16, littleEndian);
            if (mine.sequence[kind] == 0 && std::search(start, end, loss.topic.begin(), loss.topic.end()) != end) {
                mine.sequence[kind] = sequence;
                ++loss.lost;
            }
            lose = lose || mine.sequence[kind] == sequence;
        }
        at = body + length;
    }
    // A heartbeat that comes with an announcement (one made again) goes with it.
    return lose || (heartbeat && !announcement);
}

// The library's test transport is UDPv4 that drops a share of what it sends, and what a filter
// picks out.
std::shared_ptr<SocketTransportDescriptor> MakeUdpDescriptor()
{
    const uint8_t loss = sentMessageLoss.load();
    const bool filtered = throughTestTransport.load();
    if (loss == 0 && !filtered)
        return std::make_shared<UDPv4TransportDescriptor>();
    auto lossy = std::make_shared<test_UDPv4TransportDescriptor>();
    lossy->percentageOfMessagesToDrop = loss;
    if (filtered) {
        auto mine = std::make_shared<LostAnnouncements>();
        lossy->messages_filter_ = [mine](eprosima::fastrtps::rtps::CDRMessage_t& message) {
            return LosesAnnouncement(message, *mine);
        };
    }
    return lossy;
}

// How soon a reliable endpoint repairs a loss: the reader learns what it lacks from the writer's
// heartbeat and asks for it, and the writer sends it again. The library's heartbeat every 3 s made
// one lost datagram cost an exchange or a Read three seconds. A writer sends its periodic
// heartbeat only while a reader has not acknowledged everything, so a short period costs nothing
// on a network that loses nothing.
const eprosima::fastrtps::Duration_t kHeartbeatPeriod(0, 50'000'000);
const eprosima::fastrtps::Duration_t kExchangeHeartbeatPeriod(0, 10'000'000);
const eprosima::fastrtps::Duration_t kRequestHeartbeatPeriod(0, 2'000'000);
const eprosima::fastrtps::Duration_t kNoDelay(0, 0);
const eprosima::fastrtps::Duration_t kInitialAcknackDelay(0, 10'000'000);

} // namespace

void SetSentMessageLossForTests(uint8_t percent)
{
    eprosima::fastrtps::LibrarySettingsAttributes settings;
    settings.intraprocess_delivery = eprosima::fastrtps::INTRAPROCESS_OFF;
    eprosima::fastrtps::xmlparser::XMLProfileManager::library_settings(settings);
    sentMessageLoss.store(std::min<uint8_t>(percent, 100));
}

void SendThroughTestTransportForTests(bool on) { throughTestTransport.store(on); }

void LoseAnnouncementsForTests(const std::string& topic, bool writers, bool readers)
{
    AnnouncementLoss& loss = Announcements();
    const std::lock_guard<std::mutex> guard(loss.lock);
    loss.topic = topic.empty() ? std::string() : topic + '\0';
    loss.writers = writers;
    loss.readers = readers;
    ++loss.setting;
    loss.lost = 0;
}

std::size_t AnnouncementsLostForTests()
{
    AnnouncementLoss& loss = Announcements();
    const std::lock_guard<std::mutex> guard(loss.lock);
    return loss.lost;
}

void RepairPromptly(DataWriterQos& qos)
{
    qos.reliable_writer_qos().times.heartbeatPeriod = kHeartbeatPeriod;
    qos.reliable_writer_qos().times.nackResponseDelay = kNoDelay;
    qos.reliable_writer_qos().times.nackSupressionDuration = kNoDelay;
}

void RepairExchangesPromptly(DataWriterQos& qos)
{
    RepairPromptly(qos);
    qos.reliable_writer_qos().times.heartbeatPeriod = kExchangeHeartbeatPeriod;
}

void RepairRequestsPromptly(DataWriterQos& qos)
{
    RepairPromptly(qos);
    qos.reliable_writer_qos().times.heartbeatPeriod = kRequestHeartbeatPeriod;
}

void RepairPromptly(DataReaderQos& qos)
{
    qos.reliable_reader_qos().times.heartbeatResponseDelay = kNoDelay;
    qos.reliable_reader_qos().times.initialAcknackDelay = kInitialAcknackDelay;
}

void AnnounceAgain(DataReader* reader, DataWriter* writer)
{
    // Setting the QoS an endpoint has announces it anew, whatever changed.
    if (reader != nullptr) {
        const DataReaderQos qos = reader->get_qos();
        reader->set_qos(qos);
    }
    if (writer != nullptr) {
        const DataWriterQos qos = writer->get_qos();
        writer->set_qos(qos);
    }
}

void DeleteWriter(Publisher& publisher, DataWriter* writer)
{
    if (writer->is_enabled()) writer->clear_history(nullptr);
    publisher.delete_datawriter(writer);
}

DomainParticipantQos BuildParticipantQos(const std::string& networkInterface, const std::string& name)
{
    DomainParticipantQos qos = PARTICIPANT_QOS_DEFAULT;
    qos.name(name);
    qos.transport().use_builtin_transports = false;
    const std::shared_ptr<SocketTransportDescriptor> udp = MakeUdpDescriptor();
    // A Read has every card send its records at once: a burst of samples of 64 KiB a host that
    // the system's default receive buffer (about 200 KiB) drops in part, and a dropped fragment
    // is sent again only after the writer's next heartbeat, seconds later. The system caps the
    // size at its own maximum.
    udp->receiveBufferSize = kReceiveBufferBytes;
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
        // A participant that joins meets the endpoints of those already there at their next
        // announcement; the library's 3 s would hold up every new session that long.
        builtin.discovery_config.leaseDuration_announcementperiod = eprosima::fastrtps::Duration_t(0, 500000000);
    }
    qos.transport().user_transports.push_back(udp);
    return qos;
}

std::string InterfaceAddress(const std::string& networkInterface)
{
    in_addr parsed{};
    if (inet_pton(AF_INET, networkInterface.c_str(), &parsed) == 1) return networkInterface;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::string();
    std::string address;
    for (ifaddrs* entry = list; entry != nullptr && address.empty(); entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        if (entry->ifa_name == nullptr || networkInterface != entry->ifa_name) continue;
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text) != nullptr)
            address = text;
    }
    freeifaddrs(list);
    return address;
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

void PeerMatches::note(const eprosima::fastrtps::rtps::InstanceHandle_t& handle, int32_t change)
{
    const eprosima::fastrtps::rtps::GUID_t guid = eprosima::fastrtps::rtps::iHandle2GUID(handle);
    const bool peerMet = change > 0 && guid.guidPrefix != own;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (change > 0) matched.insert(guid);
        else if (change < 0) matched.erase(guid);
        if (peerMet) ++peerMatches;
    }
    changed.notify_all();
    if (peerMet && metCondition != nullptr) metCondition->set_trigger_value(true);
}

uint64_t PeerMatches::peerMatchCount()
{
    std::lock_guard<std::mutex> guard(lock);
    return peerMatches;
}

void PeerMatches::on_subscription_matched(DataReader*, const SubscriptionMatchedStatus& status)
{
    note(status.last_publication_handle, status.current_count_change);
}

void PeerMatches::on_publication_matched(DataWriter*, const PublicationMatchedStatus& status)
{
    note(status.last_subscription_handle, status.current_count_change);
}

bool PeerMatches::waitForPeer(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_until(guard, std::chrono::steady_clock::now() + limit, [this] {
        return std::any_of(matched.begin(), matched.end(),
                           [this](const eprosima::fastrtps::rtps::GUID_t& guid) { return guid.guidPrefix != own; });
    });
}

void waitForMatch(PeerMatches* reader, PeerMatches* writer, const MatchWaits& waits)
{
    if (reader != nullptr) reader->waitForPeer(waits.reader);
    if (writer != nullptr) writer->waitForPeer(waits.writer);
}

GuidPrefix_t ParticipantPrefix(int32_t domain, ParticipantReach reach)
{
    return ParticipantIds::instance().prefixFor(MapDomainId(domain), reach);
}

DDSParticipant::DDSParticipant(int32_t domain, const std::string& networkInterface, ParticipantReach reach)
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

    participant = ParticipantIds::instance().create(factory, domainId, BuildParticipantQos(networkInterface, instName),
                                                    reach, participantId);
    if (participant != nullptr && participant->enable() != ReturnCode_t::RETCODE_OK) {
        factory->delete_participant(participant);
        ParticipantIds::instance().release(participantId);
        participant = nullptr;
    }
    if (participant == nullptr) return;
    UnloadTeardown::ensure();
    ParticipantIds::instance().open(this);
}

DDSParticipant::~DDSParticipant()
{
    if (participant == nullptr) return;
    ParticipantIds& ids = ParticipantIds::instance();
    const std::lock_guard<std::mutex> ending(ids.endLock());
    if (ids.take(this)) endParticipant(*DomainParticipantFactory::get_instance(), *this);
}

ParticipantHold::ParticipantHold(DomainParticipant* participant, std::function<void()> end)
    : participant_(participant), end_(std::move(end))
{
    ParticipantIds& ids = ParticipantIds::instance();
    const std::lock_guard<std::mutex> ending(ids.endLock());
    ids.hold(this);
}

ParticipantHold::~ParticipantHold()
{
    ParticipantIds& ids = ParticipantIds::instance();
    const std::lock_guard<std::mutex> ending(ids.endLock());
    ParticipantIds::endHold(*this);
    ids.unhold(this);
}

void ParticipantHold::end()
{
    const std::lock_guard<std::mutex> ending(ParticipantIds::instance().endLock());
    ParticipantIds::endHold(*this);
}
