#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include <fastdds/dds/core/condition/GuardCondition.hpp>
#include <fastdds/dds/domain/DomainParticipant.hpp>
#include <fastdds/dds/domain/qos/DomainParticipantQos.hpp>
#include <fastdds/dds/publisher/DataWriter.hpp>
#include <fastdds/dds/publisher/DataWriterListener.hpp>
#include <fastdds/dds/subscriber/DataReader.hpp>
#include <fastdds/dds/subscriber/DataReaderListener.hpp>
#include <fastdds/rtps/common/Guid.h>
#include <fastdds/rtps/common/InstanceHandle.h>

#include "transport/dds/DDSTimings.h"

namespace eprosima::fastdds::dds {
class Publisher;
}

// The domain participant of a DDS session: one UDPv4 transport bound to the chosen interface,
// SIMPLE discovery. On a loopback interface (127.0.0.0/8; Linux carries no multicast there)
// discovery and data are unicast on that address only, with initial peers at the domain's
// well-known ports.

// How many participants per domain and host the loopback peers list reaches (the ids of one
// process are reused, so this bounds the participants alive at once, not those ever created).
inline constexpr uint32_t kLoopbackPeersRange = 8;

// -1 selects domain 2.
int32_t MapDomainId(int32_t domainId);
// The domains whose well-known ports fit 16 bits (larger ones end the process inside the library).
bool DomainIdUsable(int32_t mappedDomainId);
bool IsLoopbackAddress(const std::string& address);

// Participant QoS for the interface (dotted IPv4; empty: every interface, library defaults).
eprosima::fastdds::dds::DomainParticipantQos BuildParticipantQos(const std::string& networkInterface,
                                                                 const std::string& name);

// For tests: the participants this process makes from now on meet each other over UDP too (the
// library otherwise hands samples between the participants of one process directly), and with
// `percent` above 0 send through the library's test transport, which drops that share of the
// datagrams it sends (data, heartbeats, acknowledgements and discovery alike): a lossy network
// made in-process on loopback.
void SetSentMessageLossForTests(uint8_t percent);

// For tests: the participants this process makes from now on send through the library's test
// transport even with no loss set, so that LoseAnnouncementsForTests acts on them; false puts the
// later ones back on plain UDP.
void SendThroughTestTransportForTests(bool on);

// For tests: from now on (an empty topic ends it), every participant on the test transport loses
// the first announcement it sends of a writer (`writers`) and of a reader (`readers`) that names
// the topic (a filtered topic's name, a module's address, names one reader), and every heartbeat
// its discovery writers send on their own: the library's own repair of a lost announcement, a
// second later. A participant that would lose a datagram otherwise still does.
void LoseAnnouncementsForTests(const std::string& topic, bool writers, bool readers);
// The announcements lost so far under the current LoseAnnouncementsForTests.
std::size_t AnnouncementsLostForTests();

// The repair timing every reliable writer and reader of the driver and the simulator takes in
// place of the library's (a heartbeat every 3 s): a lost datagram is sent again within about
// 50 ms instead of up to 3 s.
void RepairPromptly(eprosima::fastdds::dds::DataWriterQos& qos);
void RepairPromptly(eprosima::fastdds::dds::DataReaderQos& qos);
// The same for the writers of an exchange's messages (a node's replies), with a heartbeat every
// 10 ms: a lost request or reply holds up the exchange until the writer's next heartbeat, and an
// open or an Initiate is sixty-odd exchanges one after the other, a millisecond or two each. The
// heartbeat goes out only while a reader has not acknowledged, and one covers every message since
// the last: a run of exchanges costs a heartbeat and an acknowledgement per reader every 10 ms.
void RepairExchangesPromptly(eprosima::fastdds::dds::DataWriterQos& qos);
// The same for the driver's writers of requests and of the handshake command, with a heartbeat
// every 2 ms: an exchange under way is a fraction of a millisecond, so a lost request waiting
// 10 ms for its repair cost an open at 5% loss more than the whole of its lossless exchanges; a
// run of exchanges then costs a heartbeat and an acknowledgement per node every 2 ms.
void RepairRequestsPromptly(eprosima::fastdds::dds::DataWriterQos& qos);

// Announces the reader and the writer (either may be null) to the other participants again. The
// library announces a new endpoint once and repairs an announcement lost on the way only at its
// discovery writers' heartbeat, once a second (fixed in this version): until then the peer
// neither takes what the writer sends nor sends to the reader, nor any later announcement of the
// participant (it takes them in order). Announced again, an endpoint replaces its earlier
// announcement, and the library sends the new one with a gap for the one replaced and, as the
// case may be, a heartbeat on which the peer asks at once for any other it lacks; a peer that had
// met the endpoint only takes note. Only for endpoints no other thread may delete meanwhile.
void AnnounceAgain(eprosima::fastdds::dds::DataReader* reader, eprosima::fastdds::dds::DataWriter* writer);

// Deletes a reliable writer of the driver's, its history emptied first. The library's writer, as
// it is deleted, hands the samples of its history back to their pool one by one (which sets each
// one's sequence number to 0) and only then empties the history, while its periodic heartbeat
// (due every 2 ms while a reader has not acknowledged a request) still runs. A heartbeat that
// takes the writer's lock between two of those samples walks a history whose first samples read
// 0, and in announcing the holes it sees between them counts sequence numbers up from 1 to the
// next 0, for ever, holding the lock the deletion waits for. A history emptied under the lock
// beforehand leaves the deletion nothing to hand back and the heartbeat nothing to walk.
void DeleteWriter(eprosima::fastdds::dds::Publisher& publisher, eprosima::fastdds::dds::DataWriter* writer);

// Lifts the library's default bound of 10 instances from a reader's or writer's QoS (0 is no
// bound, and the library then wants no bound on the samples either; the history's kind and depth
// still bound them). The keyed topics hold an instance per node ("PYXConfiguration" by its
// hosts, "Message" by its target): past ten nodes the samples of the others would be refused.
template <class EndpointQos>
void AnyNumberOfInstances(EndpointQos& qos)
{
    qos.resource_limits().max_instances = 0;
    qos.resource_limits().max_samples_per_instance = 0;
    qos.resource_limits().max_samples = 0;
}

// The dotted IPv4 address a DDSNetworkInterface text stands for: the text itself when it is one,
// else the first IPv4 address of the local interface of that name ("lo"), else "". The library
// matches its interface list by address only, so a name would leave the participant deaf.
std::string InterfaceAddress(const std::string& networkInterface);

// The decimal index of the local interface holding the IPv4 address, or "" (for the log).
std::string bestInterfaceIndex(const std::string& address);

// Waits until the reader has met a writer and the writer a reader, each up to its deadline;
// either may be null. Nothing is reported: a peer not met in time is not waited for. Only for an
// entity whose participant has no counterpart on its topic (see PeerMatches).
void waitForMatch(eprosima::fastdds::dds::DataReader* reader, eprosima::fastdds::dds::DataWriter* writer,
                  const MatchWaits& waits);

// The listener of a reader or writer (given at its creation, for its matched status only) that
// keeps the endpoints it has matched. A reader also matches the writer of its own participant on
// the same topic, and that writer the reader, at once: that match says nothing of the peers, so
// only endpoints of other participants count here.
class PeerMatches : public eprosima::fastdds::dds::DataReaderListener,
                    public eprosima::fastdds::dds::DataWriterListener {
public:
    // `met` (may be null) is triggered at every match of an endpoint of another participant.
    explicit PeerMatches(const eprosima::fastrtps::rtps::GuidPrefix_t& ownParticipant,
                         eprosima::fastdds::dds::GuardCondition* met = nullptr)
        : own(ownParticipant), metCondition(met)
    {
    }

    void on_subscription_matched(eprosima::fastdds::dds::DataReader*,
                                 const eprosima::fastdds::dds::SubscriptionMatchedStatus& status) override;
    void on_publication_matched(eprosima::fastdds::dds::DataWriter*,
                                const eprosima::fastdds::dds::PublicationMatchedStatus& status) override;

    // True once an endpoint of another participant is matched; waits for one up to `limit`.
    bool waitForPeer(std::chrono::milliseconds limit);
    // How many matches of endpoints of other participants there have been, one matched anew
    // (after its participant's lease ran out, say) included.
    uint64_t peerMatchCount();

private:
    void note(const eprosima::fastrtps::rtps::InstanceHandle_t& handle, int32_t change);

    const eprosima::fastrtps::rtps::GuidPrefix_t own;
    eprosima::fastdds::dds::GuardCondition* const metCondition;
    std::mutex lock;
    std::condition_variable changed;
    std::set<eprosima::fastrtps::rtps::GUID_t> matched;
    uint64_t peerMatches = 0;
};

// The reader's wait, then the writer's (either may be null), as waitForMatch.
void waitForMatch(PeerMatches* reader, PeerMatches* writer, const MatchWaits& waits);

// The entities that one holder (the configuration topic of a session, its sample-data topic)
// keeps on a participant, ended once before the participant goes: by the holder itself, by the
// end of the participant (its owner's close), or by the teardown as the process exits (a session
// the program never closed, or closes later, from an atexit handler or another thread), whichever
// comes first. All of them run under one lock, the one that ends participants: whichever comes
// second finds the entities gone and returns. `end` deletes them under the holder's own lock, so
// that a use of the holder's on another thread (an exchange, a subscription) is over or refused;
// it never waits for the lock that ends participants. The library's own delete_contained_entities
// would leave a reader's read conditions, and then assert on them.
class ParticipantHold {
public:
    ParticipantHold(eprosima::fastdds::dds::DomainParticipant* participant, std::function<void()> end);
    // Ends the entities unless that was done.
    ~ParticipantHold();
    ParticipantHold(const ParticipantHold&) = delete;
    ParticipantHold& operator=(const ParticipantHold&) = delete;

    // Runs the end unless it ran.
    void end();

private:
    friend struct ParticipantHoldEnd;
    eprosima::fastdds::dds::DomainParticipant* participant_;
    std::function<void()> end_;
    // Under the lock that ends participants.
    bool ended_ = false;
};

// How the other participants of this process reach a participant: directly, as the library hands
// samples between the participants of one process, or only over the network, as a participant of
// another process. A simulated module is reached over the network, as a module is (a module never
// runs in the program that drives it): delivered directly, a reader that met the module's writer
// while it was writing now and then waited for samples that never came, until its history was full.
enum class ParticipantReach { Direct, Network };

// The GUID prefix for a participant made with the library's RTPS layer rather than as a
// DDSParticipant, unique among this process's participants; unknown once the process exits.
eprosima::fastrtps::rtps::GuidPrefix_t ParticipantPrefix(int32_t domain, ParticipantReach reach);

class DDSParticipant {
public:
    // Leaves participant null when the library cannot create it, the domain is unusable or the
    // process has begun to exit (the library's teardown has run).
    DDSParticipant(int32_t domain, const std::string& networkInterface,
                   ParticipantReach reach = ParticipantReach::Direct);
    // Ends the participant and every hold on it, unless the teardown at exit has.
    ~DDSParticipant();
    DDSParticipant(const DDSParticipant&) = delete;
    DDSParticipant& operator=(const DDSParticipant&) = delete;

    eprosima::fastdds::dds::DomainParticipant* participant = nullptr;
    int32_t domainId = 0;
    // The smallest id free among this process's participants when it was created.
    int32_t participantId = -1;
    // Stamped with the monotonic clock, so two participants of one process never share names.
    std::string configName;
    std::string instName;
    std::string interfaceIndex;
};
