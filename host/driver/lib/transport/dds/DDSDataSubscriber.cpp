#include "transport/dds/DDSDataSubscriber.h"

#include <map>
#include <mutex>

#include <fastdds/dds/topic/TypeSupport.hpp>

#include "transport/dds/DDSDataSampleType.h"
#include "transport/dds/DDSException.h"

using namespace eprosima::fastdds::dds;

namespace {

constexpr char kTopicName[] = "MultiSampleParameterDataArray";

// A participant holds one topic of a name, which every subscriber on it shares: a session made
// again on the same participant makes its subscriber before the earlier one goes. The last
// subscriber to go deletes the topic, not the one that made it, or the later one would be left
// with a deleted topic. A topic made by anyone else is never theirs to delete.
std::mutex topicSharesLock;
std::map<DomainParticipant*, int> topicShares;

} // namespace

DDSDataSubscriber::DDSDataSubscriber(DomainParticipant* domainParticipant, MatchWaits matchWaits)
    : participant(domainParticipant), waits(matchWaits) {
    if (participant == nullptr)
        throw DDSException("no participant for the sample-data topic");
    TypeSupport type(new DDSDataSampleType());
    type.register_type(participant);
    {
        std::lock_guard<std::mutex> guard(topicSharesLock);
        const auto shares = topicShares.find(participant);
        if (TopicDescription* existing = participant->lookup_topicdescription(kTopicName)) {
            topic = dynamic_cast<Topic*>(existing);
            ownsTopic = topic != nullptr && shares != topicShares.end();
        } else {
            topic = participant->create_topic(kTopicName, kTopicName, TOPIC_QOS_DEFAULT);
            ownsTopic = topic != nullptr;
        }
        if (ownsTopic)
            ++topicShares[participant];
    }
    subscriber = participant->create_subscriber(SUBSCRIBER_QOS_DEFAULT);
    publisher = participant->create_publisher(PUBLISHER_QOS_DEFAULT);
    if (topic == nullptr || subscriber == nullptr || publisher == nullptr) {
        teardown();
        throw DDSException("the sample-data topic cannot be created");
    }
    hold = std::make_unique<ParticipantHold>(participant, [this] {
        const std::lock_guard<std::mutex> guard(entitiesLock);
        teardown();
        ended = true;
    });
}

DDSDataSubscriber::~DDSDataSubscriber() { hold.reset(); }

void DDSDataSubscriber::subscribe(LibDDSChassisDataListener& listener) {
    const std::lock_guard<std::mutex> guard(entitiesLock);
    if (ended)
        throw DDSException("the sample-data topic has ended");
    subscriptions.reserve(subscriptions.size() + 1);
    subscriptions.push_back(std::make_unique<DDSParameterSubscription>(listener.parameter(), participant, subscriber,
                                                                       topic, listener));
}

void DDSDataSubscriber::waitForModule(const std::string& parameter) {
    const std::lock_guard<std::mutex> guard(entitiesLock);
    for (const auto& subscription : subscriptions)
        if (subscription->name == parameter)
            subscription->waitForWriter(waits);
}

void DDSDataSubscriber::announceSilentReadersAgain() {
    // A caller waiting for records must not wait out another's wait for a module as well.
    const std::unique_lock<std::mutex> guard(entitiesLock, std::try_to_lock);
    if (!guard.owns_lock() || ended)
        return;
    for (const auto& subscription : subscriptions)
        if (subscription->reader != nullptr && !subscription->listener.delivered())
            AnnounceAgain(subscription->reader, nullptr);
}

void DDSDataSubscriber::teardown() {
    // Each subscription detaches its listener and deletes its reader and filtered topic.
    subscriptions.clear();
    if (subscriber != nullptr) {
        subscriber->delete_contained_entities();
        participant->delete_subscriber(subscriber);
        subscriber = nullptr;
    }
    if (publisher != nullptr) {
        publisher->delete_contained_entities();
        participant->delete_publisher(publisher);
        publisher = nullptr;
    }
    if (topic != nullptr && ownsTopic) {
        std::lock_guard<std::mutex> guard(topicSharesLock);
        const auto shares = topicShares.find(participant);
        if (shares != topicShares.end() && --shares->second == 0) {
            topicShares.erase(shares);
            participant->delete_topic(topic);
        }
    }
    ownsTopic = false;
    topic = nullptr;
}
