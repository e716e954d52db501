#include "transport/dds/DDSClientManager.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <utility>

#include <fastdds/dds/core/condition/WaitSet.hpp>
#include <fastdds/dds/log/Log.hpp>
#include <fastdds/dds/publisher/Publisher.hpp>
#include <fastdds/dds/subscriber/Subscriber.hpp>

#include "transport/ErrorStore.h"
#include "transport/ExchangeGrace.h"
#include "transport/ExchangeStops.h"
#include "transport/InternalException.h"
#include "transport/SimulatedRequests.h"
#include "transport/ZureTransfer.h"
#include "transport/dds/DDSConfigurationTopic.h"
#include "transport/dds/DDSException.h"
#include "transport/dds/DDSParticipant.h"
#include "transport/dds/DDSTypeSupport.h"
#include "transport/dds/DDSValueConversion.h"

using namespace eprosima::fastdds::dds;

namespace {

constexpr char kInitFailure[] = "DDS failed to initialize";

// How often a message that may have been lost, harmless to repeat, goes again while unanswered.
constexpr auto kConfirmResend = std::chrono::milliseconds(250);
// How long a handshake waits for its answer before the driver's endpoints announce themselves
// again, and again after that (AnnounceAgain): a node that has met them answers within a few
// milliseconds, repairs included, while the library repairs a lost announcement only a second
// later. A node that had met them only takes note of an announcement made again, so a short wait
// costs little; at 5% loss one open in four or five lost an announcement the handshake waited on,
// and 100 ms of waiting for it were more than the rest of the open.
constexpr auto kAnnounceAgain = std::chrono::milliseconds(25);

// The node id names the driver in every handshake, and nodes select on it: no quote or LIKE
// wildcard that could change a filter literal built from it.
bool UsableNodeId(const std::string& id)
{
    if (id.empty() || id.size() > kMaxNodeIdLength) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == ':';
    });
}

std::string NodeOf(const std::string& address)
{
    const std::size_t slash = address.find('/');
    return slash == std::string::npos ? std::string() : address.substr(0, slash);
}

bool IsStringArray(const zure::Object& value)
{
    if (value.kind() != zure::Object::array) throw zure::BadAccess(value.kind(), zure::Object::array);
    for (const zure::Object& element : value.elements())
        if (element.kind() != zure::Object::string) throw zure::BadConversion(element.kind(), zure::Object::string);
    return true;
}

// The entities of one handshake, deleted however it ends.
struct Handshake {
    DomainParticipant* participant;
    PeerMatches readerMatches{participant->guid().guidPrefix};
    PeerMatches writerMatches{participant->guid().guidPrefix};
    Publisher* publisher = nullptr;
    Subscriber* subscriber = nullptr;
    Topic* topic = nullptr;
    DataWriter* writer = nullptr;
    DataReader* reader = nullptr;

    ~Handshake()
    {
        if (publisher != nullptr) {
            if (writer != nullptr) DeleteWriter(*publisher, writer);
            publisher->delete_contained_entities();
            participant->delete_publisher(publisher);
        }
        if (subscriber != nullptr) {
            subscriber->delete_contained_entities();
            participant->delete_subscriber(subscriber);
        }
        if (topic != nullptr) participant->delete_topic(topic);
    }
};

// What a user of many modules needs to know of a time-out: which of them did not answer.
std::string TimeoutText(const std::vector<std::string>& silent)
{
    std::string text = "Timeout exceeded: no answer from ";
    for (std::size_t n = 0; n < silent.size(); ++n) text += (n == 0 ? "" : ", ") + silent[n];
    return text + ".";
}

} // namespace

void SetDdsLogLevel(int32_t level)
{
    Log::SetVerbosity(level <= 0 ? Log::Error : level == 1 ? Log::Warning : Log::Info);
}

bool CardNameLess(const std::string& a, const std::string& b)
{
    const std::size_t ua = a.find('_');
    const std::size_t ub = b.find('_');
    if (ua == std::string::npos || ub == std::string::npos) return a < b;
    const std::string pa = a.substr(0, ua);
    const std::string pb = b.substr(0, ub);
    if (pa != pb) return pa < pb;
    return std::strtoll(a.c_str() + ua + 1, nullptr, 10) < std::strtoll(b.c_str() + ub + 1, nullptr, 10);
}

std::vector<std::string> RemoteErrorInserts(const std::string& text)
{
    std::string inside = text;
    const std::size_t args = text.find("args");
    const std::size_t open = args == std::string::npos ? std::string::npos : text.find('(', args);
    if (open != std::string::npos) {
        const std::size_t close = text.find(')', open);
        inside = text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    }
    std::vector<std::string> inserts;
    for (const std::string& piece : SplitText(inside, ',')) {
        if (inserts.size() == 5) break;
        inserts.push_back(piece);
    }
    inserts.resize(5);
    return inserts;
}

DDSClientManager::DDSClientManager(ClientManagerOwner* sessionOwner, int32_t domainId, const std::string& iface,
                                   DDSTimings waits)
    : ClientManager(sessionOwner), timings(waits), networkInterface(iface)
{
    if (!networkInterface.empty() && !UsableNodeId(networkInterface)) raise(E_HALQDSA_INTERNAL, kInitFailure);
    if (!networkInterface.empty()) {
        // An interface named, not addressed: the participant and the node id take its address.
        networkInterface = InterfaceAddress(iface);
        if (networkInterface.empty())
            raise(E_HALQDSA_INTERNAL, "DDSNetworkInterface (" + iface +
                                          ") is neither an IPv4 address nor a local interface that has one");
    }
    ddsParticipant = std::make_unique<DDSParticipant>(domainId, networkInterface);
    if (ddsParticipant->participant == nullptr) raise(E_HALQDSA_INTERNAL, kInitFailure);
    try {
        configurationTopic = std::make_unique<DDSConfigurationTopic>(ddsParticipant->participant, timings.match);
    } catch (const DDSException&) {
        raise(E_HALQDSA_INTERNAL, kInitFailure);
    }
    configurationHold = std::make_unique<ParticipantHold>(ddsParticipant->participant, [this] {
        // An exchange under way on another thread ends at once, and no other begins.
        ending = true;
        configurationTopic->interrupt();
        const std::lock_guard<std::mutex> lock(exchangeLock);
        configurationTopic.reset();
    });
}

// The configuration topic first, then the participant, unless the participant's end (the teardown
// at exit) has ended them already.
DDSClientManager::~DDSClientManager()
{
    configurationHold.reset();
    ddsParticipant.reset();
}

void DDSClientManager::reset()
{
    clearConnectionFields();
    addressGroups.clear();
    // Each connection shakes hands anew: a node may have restarted since.
    handshakeDone = false;
    setUpHosts.clear();
}

const DDSReplyTimes* DDSClientManager::replyTimes() const
{
    return configurationTopic ? &configurationTopic->replyTimes : nullptr;
}

std::string DDSClientManager::nodeId() const { return networkInterface.empty() ? localAddress : networkInterface; }

template <class Body>
void DDSClientManager::translated(Body&& body)
{
    // Model objects hold locks of their own: two of them may call at once, one topic serves both.
    const std::unique_lock<std::mutex> lock = lockTopic();
    try {
        body();
    } catch (const DDSRemoteException& e) {
        if (e.code == 404 || e.code == 405) throw zure::BadTransfer(e.message, e.code);
        if (e.code == 0) raise(E_HALQDSA_INTERNAL, e.message);
        const std::vector<std::string> in = RemoteErrorInserts(e.message);
        throw InternalException(e.code, owner->GetErrorStore().formatMessage(e.code, in[0], in[1], in[2], in[3], in[4]));
    } catch (const DDSTimeoutException& e) {
        if (e.silent.empty()) raise(E_HALQDSA_TIMEOUT, "");
        throw InternalException(E_HALQDSA_TIMEOUT, TimeoutText(e.silent));
    } catch (const DDSException& e) {
        raise(e.code != 0 ? e.code : E_HALQDSA_INTERNAL, e.message);
    }
}

std::unique_lock<std::mutex> DDSClientManager::lockTopic()
{
    if (!ending) {
        std::unique_lock<std::mutex> lock = TakeExchangeLock(exchangeLock, sessionStops());
        if (configurationTopic) return lock;
    }
    raise(E_HALQDSA_INTERNAL, kTopicEnded);
}

const DDSClientManager::AddressGroup& DDSClientManager::group(int32_t number) const
{
    if (number < 0 || static_cast<std::size_t>(number) >= addressGroups.size())
        throw zure::BadTransfer("invalid address group", number);
    return addressGroups[static_cast<std::size_t>(number)];
}

TextList DDSClientManager::groupAddresses(int32_t number, const TextList& paths, const std::string* filter) const
{
    const AddressGroup& g = group(number);
    TextList out;
    for (const std::string& address : g.addresses) {
        if (filter != nullptr && address.find(*filter) == std::string::npos) continue;
        for (const std::string& path : paths) out.push_back(address + path);
    }
    if (out.empty()) throw zure::EmptyTransfer("empty arguments");
    return out;
}

int32_t DDSClientManager::addAddressGroup(TextList bases)
{
    AddressGroup g;
    for (const std::string& address : bases) {
        if (address.find('/') == std::string::npos) continue;
        const std::string node = NodeOf(address);
        if (std::find(g.hosts.begin(), g.hosts.end(), node) == g.hosts.end()) g.hosts.push_back(node);
    }
    g.addresses = std::move(bases);
    addressGroups.push_back(std::move(g));
    return static_cast<int32_t>(addressGroups.size() - 1);
}

TextList DDSClientManager::getAddressGroup(int32_t number) { return group(number).addresses; }

PYXConfiguration DDSClientManager::buildRequest(const std::vector<std::string>& nodes, const TextList& addresses,
                                                const ValueList& values) const
{
    // The library would cut longer texts and the peer drop longer lists: refused here instead.
    if (values.size() > kMaxValues)
        raise(E_HALQDSA_INTERNAL, "more than " + std::to_string(kMaxValues) + " values in one request");
    for (const std::string& node : nodes)
        if (node.size() > kMaxHostsLength)
            raise(E_HALQDSA_INTERNAL, "node name longer than " + std::to_string(kMaxHostsLength) + " characters");
    PYXConfiguration request;
    request.path().reserve(addresses.size());
    for (const std::string& address : addresses) {
        if (address.size() > kMaxPathLength)
            raise(E_HALQDSA_INTERNAL, "address longer than " + std::to_string(kMaxPathLength) + " characters");
        request.path().emplace_back(address);
    }
    if (values.empty()) {
        ConfigurationValue get;
        get.getValue(false);
        request.values().push_back(get);
    }
    for (const zure::Object& value : values) request.values().push_back(zureToConfigurationValue(value));
    request.type(PYXConfigurationRequest);
    return request;
}

void DDSClientManager::read(const std::vector<std::string>& nodes, const TextList& addresses, ReadForm form,
                            ValueList& values)
{
    RefuseWhenSimulating(simulate);
    // The positions of each node's addresses, nodes in order of first appearance.
    std::vector<std::pair<std::string, std::vector<std::size_t>>> byNode;
    std::size_t largest = 0;
    if (form != ReadForm::Single)
        for (std::size_t i = 0; i < addresses.size(); ++i) {
            const std::string node = NodeOf(addresses[i]);
            auto entry = std::find_if(byNode.begin(), byNode.end(), [&](const auto& known) { return known.first == node; });
            if (entry == byNode.end()) entry = byNode.insert(byNode.end(), {node, {}});
            entry->second.push_back(i);
            largest = std::max(largest, entry->second.size());
        }
    if (largest <= kMaxValues) {
        readOnce(nodes, addresses, form, values);
        return;
    }
    std::vector<zure::Object> placed(addresses.size());
    for (std::size_t from = 0; from < largest; from += kMaxValues) {
        TextList roundAddresses;
        std::vector<std::size_t> positions;
        for (const auto& entry : byNode)
            for (std::size_t k = from; k < entry.second.size() && k < from + kMaxValues; ++k) {
                roundAddresses.push_back(addresses[entry.second[k]]);
                positions.push_back(entry.second[k]);
            }
        // The nodes asked are those of the read that have addresses in this round.
        std::vector<std::string> roundNodes;
        for (const std::string& node : nodes) {
            const auto entry = std::find_if(byNode.begin(), byNode.end(), [&](const auto& known) { return known.first == node; });
            if (entry != byNode.end() && from < entry->second.size()) roundNodes.push_back(node);
        }
        // Every round is answered address by address, or the read fails as a group read does.
        ValueList round;
        readOnce(roundNodes, roundAddresses, ReadForm::Group, round);
        for (std::size_t k = 0; k < positions.size(); ++k) placed[positions[k]] = std::move(round[k]);
    }
    for (zure::Object& value : placed) values.push_back(std::move(value));
}

void DDSClientManager::readOnce(const std::vector<std::string>& nodes, const TextList& addresses, ReadForm form,
                                ValueList& values)
{
    PYXConfiguration request = buildRequest(nodes, addresses, {});
    translated([&] {
        const DDSResponseSetPtr replies =
            configurationTopic->exchangeConfiguration(request, nodes, timings.request, sessionStops(),
                                                      std::chrono::milliseconds(0), true);
        std::size_t total = 0;
        for (std::size_t k = 0; k < replies->size(); ++k) total += (*replies)[k].values().size();

        if (form == ReadForm::Single) {
            zure::Object first;
            bool found = false;
            for (std::size_t k = 0; k < replies->size(); ++k) {
                const auto& got = (*replies)[k].values();
                if (got.empty()) continue;
                if (got.size() > 1) throw DDSException("Expected 1 result but got " + std::to_string(got.size()));
                zure::Object value = configurationValueToZure(got.front());
                if (!found) first = std::move(value);
                found = true;
            }
            if (!found) throw DDSException("Expected 1 result but got 0");
            values.push_back(std::move(first));
            return;
        }

        // Each node answers its own addresses in order; the values are put back in address order.
        std::vector<zure::Object> placed(addresses.size());
        bool byAddress = total == addresses.size();
        for (std::size_t k = 0; k < replies->size() && byAddress; ++k) {
            const auto& got = (*replies)[k].values();
            std::size_t mine = 0;
            const std::string node = (*replies)[k].hosts().to_string();
            for (const std::string& address : addresses) mine += NodeOf(address) == node ? 1 : 0;
            byAddress = mine == got.size();
        }
        if (!byAddress && form == ReadForm::Group)
            throw DDSException("Expected " + std::to_string(addresses.size()) + " results but got " +
                               std::to_string(total));
        if (!byAddress) {
            for (std::size_t k = 0; k < replies->size(); ++k)
                for (const ConfigurationValue& value : (*replies)[k].values())
                    values.push_back(configurationValueToZure(value));
            return;
        }
        for (std::size_t k = 0; k < replies->size(); ++k) {
            const std::string node = (*replies)[k].hosts().to_string();
            std::size_t next = 0;
            for (const ConfigurationValue& value : (*replies)[k].values()) {
                while (NodeOf(addresses[next]) != node) ++next;
                placed[next++] = configurationValueToZure(value);
            }
        }
        for (zure::Object& value : placed) values.push_back(std::move(value));
    });
}

void DDSClientManager::write(const std::vector<std::string>& nodes, const TextList& addresses,
                             const ValueList& values)
{
    RefuseWhenSimulating(simulate);
    const auto send = [&](const std::vector<std::string>& to, const TextList& sent, const ValueList& written) {
        PYXConfiguration request = buildRequest(to, sent, written);
        translated([&] { configurationTopic->sendConfigurationRequest(request, to, timings.request, sessionStops()); });
    };
    if (values.size() <= kMaxValues || values.size() != addresses.size()) {
        send(nodes, addresses, values);
        return;
    }
    // A node writes each of its addresses with the value of the address's position, so a value per
    // address that one message cannot carry goes out in consecutive slices of addresses with their
    // values, each slice to the nodes it addresses; a failing slice ends the write.
    for (std::size_t from = 0; from < addresses.size(); from += kMaxValues) {
        const auto first = static_cast<std::ptrdiff_t>(from);
        const auto last = static_cast<std::ptrdiff_t>(std::min(addresses.size(), from + kMaxValues));
        const TextList sliceAddresses(addresses.begin() + first, addresses.begin() + last);
        std::vector<std::string> sliceNodes;
        for (const std::string& node : nodes)
            if (std::any_of(sliceAddresses.begin(), sliceAddresses.end(),
                            [&](const std::string& address) { return NodeOf(address) == node; }))
                sliceNodes.push_back(node);
        // Addresses of no node the write names are answered as the whole write's would be.
        if (sliceNodes.empty())
            sliceNodes = nodes;
        send(sliceNodes, sliceAddresses, ValueList(values.begin() + first, values.begin() + last));
    }
}

void DDSClientManager::getGroupPaths(int32_t number, const TextList& paths, ValueList& values)
{
    values.clear();
    read(group(number).hosts, groupAddresses(number, paths), ReadForm::Group, values);
}

void DDSClientManager::getGroupFiltered(int32_t number, const std::string& filter, const std::string& path,
                                        zure::Object& value)
{
    ValueList out;
    read(group(number).hosts, groupAddresses(number, {path}, &filter), ReadForm::Single, out);
    value = std::move(out.front());
}

void DDSClientManager::getGroup(int32_t number, const std::string& path, ValueList& values)
{
    values.clear();
    read(group(number).hosts, groupAddresses(number, {path}), ReadForm::Group, values);
}

void DDSClientManager::getUrls(const TextList& urls, ValueList& values)
{
    if (urls.empty()) throw zure::EmptyTransfer("empty arguments");
    read(setUpHosts, urls, ReadForm::List, values);
}

void DDSClientManager::getUrlValues(const std::string& url, ValueList& values)
{
    read(setUpHosts, {url}, ReadForm::List, values);
}

void DDSClientManager::getUrl(const std::string& url, zure::Object& value)
{
    ValueList out;
    read(setUpHosts, {url}, ReadForm::Single, out);
    value = std::move(out.front());
}

void DDSClientManager::putGroupPaths(int32_t number, const TextList& paths, const ValueList& values)
{
    const AddressGroup& g = group(number);
    ValueList repeated;
    for (std::size_t i = 0; i < g.addresses.size(); ++i) repeated.insert(repeated.end(), values.begin(), values.end());
    write(g.hosts, groupAddresses(number, paths), repeated);
}

void DDSClientManager::putGroupPathsValue(int32_t number, const TextList& paths, const zure::Object& value)
{
    write(group(number).hosts, groupAddresses(number, paths), {value});
}

void DDSClientManager::putGroupFiltered(int32_t number, const std::string& filter, const std::string& path,
                                        const zure::Object& value)
{
    write(group(number).hosts, groupAddresses(number, {path}, &filter), {value});
}

void DDSClientManager::putGroupValues(int32_t number, const std::string& path, const ValueList& values)
{
    write(group(number).hosts, groupAddresses(number, {path}), values);
}

void DDSClientManager::putGroup(int32_t number, const std::string& path, const zure::Object& value)
{
    write(group(number).hosts, groupAddresses(number, {path}), {value});
}

void DDSClientManager::putUrls(const TextList& urls, const ValueList& values)
{
    if (urls.empty() || values.empty()) throw zure::EmptyTransfer("empty arguments");
    write(setUpHosts, urls, values);
}

void DDSClientManager::putUrlsValue(const TextList& urls, const zure::Object& value)
{
    if (urls.empty()) throw zure::EmptyTransfer("empty arguments");
    write(setUpHosts, urls, {value});
}

void DDSClientManager::putUrlValues(const std::string& url, const ValueList& values)
{
    if (values.empty()) throw zure::EmptyTransfer("empty arguments");
    write(setUpHosts, {url}, values);
}

void DDSClientManager::putUrl(const std::string& url, const zure::Object& value) { write(setUpHosts, {url}, {value}); }

void DDSClientManager::setUpNodes(const TextList& hostList)
{
    const std::string id = nodeId();
    if (!UsableNodeId(id)) raise(E_HALQDSA_INTERNAL, kInitFailure);
    // The host names its node in every message, in a field of 16 characters.
    for (const std::string& host : hostList)
        if (host.size() > kMaxNodeIdLength)
            raise(E_HALQDSA_INTERNAL, "DDS host " + host + " is " + std::to_string(host.size()) +
                                          " characters long; a DDS node name holds at most " +
                                          std::to_string(kMaxNodeIdLength) + " characters");

    const std::unique_lock<std::mutex> lock = lockTopic();
    const ExchangeStops* stops = sessionStops();
    exchangegrace::beginRun(stops);
    DomainParticipant* participant = ddsParticipant->participant;
    Handshake entities{participant};
    TypeSupport type(new CheckedMessageType());
    type.register_type(participant);
    entities.publisher = participant->create_publisher(PUBLISHER_QOS_DEFAULT);
    entities.subscriber = participant->create_subscriber(SUBSCRIBER_QOS_DEFAULT);
    TopicQos topicQos = participant->get_default_topic_qos();
    topicQos.durability().kind = VOLATILE_DURABILITY_QOS;
    topicQos.reliability().kind = RELIABLE_RELIABILITY_QOS;
    topicQos.history().kind = KEEP_LAST_HISTORY_QOS;
    entities.topic = participant->create_topic("Message", "Message", topicQos);
    if (entities.publisher == nullptr || entities.subscriber == nullptr || entities.topic == nullptr)
        raise(E_HALQDSA_INTERNAL, kInitFailure);
    DataWriterQos writerQos = entities.publisher->get_default_datawriter_qos();
    entities.publisher->copy_from_topic_qos(writerQos, topicQos);
    writerQos.data_sharing().off();
    DataReaderQos readerQos = entities.subscriber->get_default_datareader_qos();
    readerQos.reliability().kind = RELIABLE_RELIABILITY_QOS;
    readerQos.data_sharing().off();
    AnyNumberOfInstances(writerQos);
    AnyNumberOfInstances(readerQos);
    RepairRequestsPromptly(writerQos);
    RepairPromptly(readerQos);
    entities.writer = entities.publisher->create_datawriter(entities.topic, writerQos, &entities.writerMatches,
                                                            StatusMask::publication_matched());
    // The library's SQL filter cannot name a member of a typedef'd type (the target's
    // TypedLogicalNodeID), so the messages addressed to the driver are picked out below.
    entities.reader = entities.subscriber->create_datareader(entities.topic, readerQos, &entities.readerMatches,
                                                             StatusMask::subscription_matched());
    if (entities.writer == nullptr || entities.reader == nullptr) raise(E_HALQDSA_INTERNAL, kInitFailure);

    participant->assert_liveliness();
    waitForMatch(&entities.readerMatches, &entities.writerMatches, timings.match);
    participant->assert_liveliness();

    Message message;
    message.sourceLogicalNodeID(id);
    message.messageBody("COMMAND_PYX_RESET");
    message.time().seconds(static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count()));

    ReadCondition* condition =
        entities.reader->create_readcondition(NOT_READ_SAMPLE_STATE, ANY_VIEW_STATE, ANY_INSTANCE_STATE);
    WaitSet waitSet;
    waitSet.attach_condition(*condition);
    struct Detach {
        WaitSet& set;
        ReadCondition* condition;
        DataReader* reader;
        ~Detach()
        {
            set.detach_condition(*condition);
            reader->delete_readcondition(condition);
        }
    } detach{waitSet, condition, entities.reader};

    // A node that has not yet met this new writer drops what it sends (the topic is volatile), and
    // nothing tells when it has: the command is sent again until the node answers or time is up.
    for (const std::string& host : hostList) {
        message.targetLogicalNodeID(host);
        entities.writer->write(&message);
        const auto deadline = std::chrono::steady_clock::now() + timings.handshake;
        auto resend = std::chrono::steady_clock::now() + kConfirmResend;
        auto announce = std::chrono::steady_clock::now() + kAnnounceAgain;
        bool answered = false;
        while (!answered) {
            LoanableSequence<Message> data;
            SampleInfoSeq infos;
            while (!answered && entities.reader->take(data, infos, LENGTH_UNLIMITED, NOT_READ_SAMPLE_STATE,
                                                      ANY_VIEW_STATE, ANY_INSTANCE_STATE) == ReturnCode_t::RETCODE_OK) {
                std::string failure;
                for (LoanableCollection::size_type i = 0; i < data.length() && !answered; ++i) {
                    // A late answer of an earlier node is not this node's.
                    if (!infos[i].valid_data || data[i].targetLogicalNodeID().to_string() != id ||
                        data[i].sourceLogicalNodeID().to_string() != host)
                        continue;
                    const std::string body = data[i].messageBody().to_string();
                    answered = true;
                    if (body == "REPLY_SUCCESS") {
                        if (std::find(setUpHosts.begin(), setUpHosts.end(), host) == setUpHosts.end())
                            setUpHosts.push_back(host);
                    } else if (body == "REPLY_FAILURE") {
                        failure = "DDS Setup on " + host + " failed";
                    } else {
                        failure = "Recieved unexpected response from " + host + ": " + body;
                    }
                }
                entities.reader->return_loan(data, infos);
                if (!failure.empty()) raise(E_HALQDSA_INTERNAL, failure);
            }
            const auto now = std::chrono::steady_clock::now();
            if (answered || now >= deadline) break;
            if (now >= resend) {
                entities.writer->write(&message);
                resend = now + kConfirmResend;
            }
            if (now >= announce) {
                // A node takes a participant's announcements in order, so a lost one of the
                // configuration topic's holds up this handshake's too. The handshake's go first:
                // the gap for a lost one of theirs then goes out with its replacement.
                AnnounceAgain(entities.reader, entities.writer);
                configurationTopic->announceAgain();
                announce = now + kAnnounceAgain;
            }
            waitGivingWay(waitSet, std::min({deadline, resend, announce}), stops);
        }
    }
    handshakeDone = true;
    configurationTopic->waitForMatch(timings.match);
    confirmConfigurationPaths();
}

void DDSClientManager::confirmConfigurationPaths()
{
    // A node's reply written before its writer has met the driver's reader is lost for good (the
    // topic is volatile), and the driver's side of the match says nothing of the node's: the first
    // exchange of the open would wait out its whole time for it. A read of each node's card
    // listing, harmless to repeat, goes again until every node set up has answered it once; after
    // that the node's writer has met the reader and its replies arrive (the endpoints are
    // reliable). A node that does not answer in the handshake's time is left to the exchanges that
    // follow, which report it.
    if (setUpHosts.empty()) return;
    TextList listings;
    for (const std::string& host : setUpHosts) listings.push_back(CollapseSlashes(host + "/card"));
    PYXConfiguration request = buildRequest(setUpHosts, listings, {});
    try {
        configurationTopic->exchangeConfiguration(request, setUpHosts, timings.handshake, sessionStops(), kConfirmResend);
    } catch (const DDSTimeoutException&) {
    } catch (const DDSException& e) {
        raise(e.code != 0 ? e.code : E_HALQDSA_INTERNAL, e.message);
    }
}

void DDSClientManager::discoverCards(const TextList& hostList, const TextList& slotLists, TextList& unreachedHosts,
                                     TextList& unreachedSlotLists)
{
    if (!handshakeDone) setUpNodes(hosts);
    // What a failed open says of a host that gave no card: a node that never answered the set-up
    // is not there (or frozen); one that did and then listed nothing gave no answer to the reads.
    const auto unreached = [&](const std::string& host, const std::string& slotList) {
        const bool setUp = std::find(setUpHosts.begin(), setUpHosts.end(), host) != setUpHosts.end();
        unreachedCauses[host] = host + (setUp ? ": no answer" : ": timed out");
        unreachedHosts.push_back(host);
        unreachedSlotLists.push_back(slotList);
    };

    TextList found;
    TextList foundItems;
    for (std::size_t h = 0; h < hostList.size(); ++h) {
        const std::string& host = hostList[h];
        const std::string slotList = h < slotLists.size() ? slotLists[h] : std::string();
        if (!slotList.empty()) {
            const std::string base = CollapseSlashes(host + "/card/");
            ValueList reply;
            for (const std::string& name : slotCardNames(slotList)) {
                const std::string address = base + name + "/";
                const std::size_t before = reply.size();
                try {
                    getUrlValues(address, reply);
                } catch (const zure::Abandoned&) {
                    throw;
                } catch (const zure::BadTransfer&) {
                    // A card the node does not know reads as one that gave no value; an exchange
                    // given up for a stop ends the discovery.
                }
                // Each slot must answer for itself: a card that gave nothing is never taken on the
                // strength of an earlier slot's answer.
                if (reply.size() == before) {
                    unreached(host, slotList);
                    break;
                }
                found.push_back(address);
                foundItems.push_back(name);
                cardSlotNames.emplace(address, name);
            }
            continue;
        }

        const std::string listAddress = CollapseSlashes(host + "/card");
        ValueList listings;
        try {
            getUrlValues(listAddress, listings);
        } catch (const zure::Abandoned&) {
            throw;
        } catch (const zure::BadTransfer&) {
        }
        std::vector<std::string> names;
        for (const zure::Object& listing : listings) {
            IsStringArray(listing);
            for (const zure::Object& element : listing.elements()) {
                const std::string& name = element.stringRef();
                // Listed names become path segments of every later address of the card.
                if ((name.find("slot") != std::string::npos || name.find("inst") != std::string::npos) &&
                    IsCardListingName(name + "/"))
                    names.push_back(name);
            }
        }
        if (names.empty()) {
            unreached(host, slotList);
            continue;
        }
        std::stable_sort(names.begin(), names.end(), CardNameLess);
        for (const std::string& name : names) {
            found.push_back(listAddress + "/" + name);
            foundItems.emplace_back();
            cardSlotNames.emplace(CollapseSlashes(listAddress + "/" + name + "/"), name);
        }
    }
    if (found.empty()) return;

    ValueList roots;
    getGroup(addAddressGroup(found), "", roots);
    const std::vector<std::string> supported = owner->GetSupportedCardTypes();
    for (std::size_t c = 0; c < found.size() && c < roots.size(); ++c) {
        IsStringArray(roots[c]);
        const std::string* kind = nullptr;
        for (const zure::Object& element : roots[c].elements())
            for (const std::string& candidate : supported)
                if (kind == nullptr && element.stringRef() == candidate) kind = &candidate;
        if (kind != nullptr) {
            const std::string card = CollapseSlashes(found[c] + "/");
            cards.push_back(card);
            cardTypes.emplace(card, *kind);
        } else if (!foundItems[c].empty()) {
            raise(E_HALQDSA_MODEL_NOT_SUPPORTED, foundItems[c]);
        }
    }
}
