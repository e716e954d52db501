#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include <fastdds/dds/core/LoanableSequence.hpp>
#include <fastdds/dds/domain/DomainParticipant.hpp>
#include <fastdds/dds/subscriber/DataReader.hpp>
#include <fastdds/dds/subscriber/DataReaderListener.hpp>
#include <fastdds/dds/subscriber/SampleInfo.hpp>
#include <fastdds/dds/subscriber/Subscriber.hpp>
#include <fastdds/dds/topic/ContentFilteredTopic.hpp>
#include <fastdds/dds/topic/Topic.hpp>

#include "transport/DDSDataTypes.h"
#include "transport/dds/DDSTimings.h"

// One module's subscription to the sample-data topic: a content-filtered topic on the module's
// parameter id, a reader of it and the listener that moves every taken sample into the module's
// queue.

// The module's id from its name: every "."-separated part's leading decimal number, low 8 bits,
// shifted in from the right (a dotted IPv4 address gives its value in network order; a part
// without digits counts 0).
uint32_t ParameterIdOf(const std::string& name);

// The class of the filter "parameterID=%0": it reads the id from the payload's first member
// without decoding the sample. Writers that do not know it send every sample; the reader drops
// those of other ids.
inline constexpr char kParameterIdFilterClass[] = "HALQ_PARAMETER_ID";
inline constexpr char kParameterIdFilter[] = "parameterID=%0";

// Queues the valid samples of one take, each as a new handle that takes over the sample's three
// arrays (the loaned sample keeps empty ones): nothing is copied. Samples without valid data (an
// instance disposed or unregistered), samples the type support could not read and samples the
// queue does not admit (written before its measurement) are skipped; the others of the same take
// are queued.
void QueueTakenSamples(eprosima::fastdds::dds::LoanableSequence<MultiSampleParameterDataArray>& samples,
                       const eprosima::fastdds::dds::SampleInfoSeq& infos, LibDDSChassisDataListener& queue);

class DDSDataReaderListener : public eprosima::fastdds::dds::DataReaderListener {
public:
    explicit DDSDataReaderListener(LibDDSChassisDataListener& target) : queue(target) {}

    void on_data_available(eprosima::fastdds::dds::DataReader* reader) override;
    // After it returns no callback runs and none will: the ones under way are waited out. No
    // lock on the callback path: a count of callbacks in flight and a flag.
    void detach();
    // Whether a take has brought a sample: the module's writer has met the reader.
    bool delivered() const { return anyTaken.load(std::memory_order_relaxed); }

private:
    LibDDSChassisDataListener& queue;
    std::atomic<int> inFlight{0};
    std::atomic<bool> detached{false};
    std::atomic<bool> anyTaken{false};
};

class DDSParameterSubscription {
public:
    // Throws DDSException when the filtered topic or the reader cannot be made (nothing is left).
    DDSParameterSubscription(const std::string& name, eprosima::fastdds::dds::DomainParticipant* participant,
                             eprosima::fastdds::dds::Subscriber* subscriber, eprosima::fastdds::dds::Topic* topic,
                             LibDDSChassisDataListener& queue);
    ~DDSParameterSubscription();
    DDSParameterSubscription(const DDSParameterSubscription&) = delete;
    DDSParameterSubscription& operator=(const DDSParameterSubscription&) = delete;

    // The first time only: until the reader has met a module's writer, or for the waits' reader
    // time. A module that starts publishing later is matched by the library then.
    void waitForWriter(const MatchWaits& waits);

    uint32_t parameterId;
    std::string idText;
    std::string name;
    eprosima::fastdds::dds::DomainParticipant* participant;
    eprosima::fastdds::dds::Subscriber* subscriber;
    eprosima::fastdds::dds::ContentFilteredTopic* filteredTopic = nullptr;
    DDSDataReaderListener listener;
    eprosima::fastdds::dds::DataReader* reader = nullptr;
    bool waited = false;

private:
    void teardown();
};
