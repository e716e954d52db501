#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "transport/ClientManager.h"
#include "transport/dds/DDSTimings.h"

class DDSConfigurationTopic;
class DDSParticipant;
class DDSReplyTimes;
class ParticipantHold;
class PYXConfiguration;

// Sets the DDS library's verbosity from the session's DDS log level: 0 errors, 1 warnings, 2+ info.
void SetDdsLogLevel(int32_t level);

// The client manager of sessions that talk to the module nodes over DDS: every read and write is
// one request/response exchange on "PYXConfiguration"; the nodes taking part are those that
// answered the handshake on "Message" with success.
class DDSClientManager : public ClientManager {
public:
    struct AddressGroup {
        std::vector<std::string> hosts;  // distinct node names, first seen first
        TextList addresses;
    };

    // InternalException 0x80044000 "DDS failed to initialize" when the participant or the topic
    // cannot be made, the domain is outside 0-232 (-1 is 2) or the interface cannot be a node id;
    // 0x80044000 naming DDSNetworkInterface when that is neither an IPv4 address nor the name of a
    // local interface with one (a name is replaced by its address).
    DDSClientManager(ClientManagerOwner* owner, int32_t domainId, const std::string& networkInterface,
                     DDSTimings timings = {});
    ~DDSClientManager() override;

    // reset() clears the connection results and the address groups; the handshake state is cleared
    // too, so the next connection shakes hands again (participant and topic stay).
    HALQ_CLIENT_MANAGER_TRANSPORT(, override)

    // The handshake with the nodes: each gets "COMMAND_PYX_RESET"; REPLY_SUCCESS sets it up,
    // REPLY_FAILURE or another body raises DDSException, silence leaves it out.
    void setUpNodes(const TextList& hostList);
    // After the handshake: until each node set up has answered a configuration request once (or
    // the handshake's time is up), so that no reply of the open's exchanges is lost to a node
    // whose writer has not yet met the driver's reader.
    void confirmConfigurationPaths();

    // The driver's node id: the network interface, or the local address when it is empty.
    std::string nodeId() const;
    // The times of the nodes' latest replies; null without a topic.
    const DDSReplyTimes* replyTimes() const;

    DDSTimings timings;
    bool handshakeDone = false;
    std::vector<std::string> setUpHosts;
    std::deque<AddressGroup> addressGroups;
    std::string networkInterface;
    std::unique_ptr<DDSParticipant> ddsParticipant;
    std::unique_ptr<DDSConfigurationTopic> configurationTopic;
    // Ends the topic before the participant goes, from this manager's end or the participant's.
    std::unique_ptr<ParticipantHold> configurationHold;

private:
    enum class ReadForm { Single, List, Group };
    const AddressGroup& group(int32_t number) const;
    // Addresses of the group, each joined with every path (address by address).
    TextList groupAddresses(int32_t number, const TextList& paths, const std::string* filter = nullptr) const;
    PYXConfiguration buildRequest(const std::vector<std::string>& nodes, const TextList& addresses,
                                  const ValueList& values) const;
    // A node's reply carries at most kMaxValues values (a longer one is dropped on receipt), so a
    // read that asks one node for more goes out in rounds: each round asks every node for its next
    // kMaxValues addresses at most, and the values are put back in address order.
    void read(const std::vector<std::string>& nodes, const TextList& addresses, ReadForm form, ValueList& values);
    void readOnce(const std::vector<std::string>& nodes, const TextList& addresses, ReadForm form, ValueList& values);
    void write(const std::vector<std::string>& nodes, const TextList& addresses, const ValueList& values);
    // Runs one exchange under the manager's lock and translates the transport's failures.
    template <class Body>
    void translated(Body&& body);
    // The manager's lock, with the topic there; InternalException 0x80044000 once the topic has
    // ended (the process exits, the participant's teardown has run).
    std::unique_lock<std::mutex> lockTopic();

    std::mutex exchangeLock;
    std::atomic<bool> ending{false};
};

// Card-name order of listed cards: the text before the first "_", then the number after it.
bool CardNameLess(const std::string& a, const std::string& b);
// The remote error's inserts: the comma-separated pieces inside "args(...)", else of the text.
std::vector<std::string> RemoteErrorInserts(const std::string& text);
