#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include <fastdds/dds/domain/DomainParticipant.hpp>
#include <fastdds/dds/publisher/Publisher.hpp>
#include <fastdds/dds/subscriber/Subscriber.hpp>
#include <fastdds/dds/topic/Topic.hpp>

#include "transport/DDSDataTypes.h"
#include "transport/dds/DDSParameterSubscription.h"
#include "transport/dds/DDSTimings.h"

// The participant side of the sample-data topic "MultiSampleParameterDataArray": its type, the
// topic, a subscriber and publisher of its own, and one DDSParameterSubscription per subscribed
// module. Destroyed before the listeners it delivers to: readers first, then the entities.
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

    // The listener's parameter names the module; DDSException when its reader cannot be made.
    void subscribe(LibDDSChassisDataListener& listener) override;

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
};
