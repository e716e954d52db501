#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <fastdds/dds/domain/DomainParticipant.hpp>
#include <fastdds/dds/publisher/Publisher.hpp>
#include <fastdds/dds/subscriber/Subscriber.hpp>
#include <fastdds/dds/topic/Topic.hpp>

#include "transport/DDSDataTypes.h"
#include "transport/dds/DDSParameterSubscription.h"
#include "transport/dds/DDSParticipant.h"
#include "transport/dds/DDSTimings.h"

// The participant side of the sample-data topic "MultiSampleParameterDataArray": its type, the
// topic, a subscriber and publisher of its own, and one DDSParameterSubscription per subscribed
// module. Destroyed before the listeners it delivers to: readers first, then the entities. The
// entities end before the participant goes, also when the participant ends first (the teardown as
// the process exits): the subscriber then only drops what is left of them.
class DDSDataSubscriber : public DDSDataSubscriptions {
public:
    // How long a new reader waits to meet a module's writer.
    static constexpr std::chrono::milliseconds kMatchWait{1000};

    // Throws DDSException when the topic's entities cannot be made.
    explicit DDSDataSubscriber(eprosima::fastdds::dds::DomainParticipant* participant,
                               MatchWaits waits = MatchWaits{kMatchWait, std::chrono::milliseconds(0)});
    ~DDSDataSubscriber() override;
    DDSDataSubscriber(const DDSDataSubscriber&) = delete;
    DDSDataSubscriber& operator=(const DDSDataSubscriber&) = delete;

    // The listener's parameter names the module; DDSException when its reader cannot be made or
    // the entities have ended.
    void subscribe(LibDDSChassisDataListener& listener) override;
    // The wait of the parameter's new reader to meet its module's writer (waits.reader), apart
    // from subscribe: the caller waits with the topic's list let go. Only a reader's first wait
    // waits; nothing once the entities have ended.
    void waitForModule(const std::string& parameter);
    // Announces again (AnnounceAgain) every reader that no sample has reached yet: its module's
    // writer may not have met it, its announcement lost. Skipped while a subscription or a wait
    // for a module holds the entities, and once they have ended.
    void announceSilentReadersAgain();

    eprosima::fastdds::dds::DomainParticipant* participant;
    MatchWaits waits;
    eprosima::fastdds::dds::Topic* topic = nullptr;
    // Holds a share of the participant's one sample-data topic, whose last holder deletes it;
    // false for a topic that no subscriber made.
    bool ownsTopic = false;
    eprosima::fastdds::dds::Subscriber* subscriber = nullptr;
    eprosima::fastdds::dds::Publisher* publisher = nullptr;
    std::vector<std::unique_ptr<DDSParameterSubscription>> subscriptions;

private:
    void teardown();

    // Held by a subscription, a wait for a module and the end of the entities.
    std::mutex entitiesLock;
    bool ended = false;
    std::unique_ptr<ParticipantHold> hold;
};
