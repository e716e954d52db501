#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fastdds/dds/core/LoanableSequence.hpp>
#include <fastdds/dds/core/condition/GuardCondition.hpp>
#include <fastdds/dds/domain/DomainParticipant.hpp>
#include <fastdds/dds/publisher/DataWriter.hpp>
#include <fastdds/dds/publisher/Publisher.hpp>
#include <fastdds/dds/subscriber/DataReader.hpp>
#include <fastdds/dds/subscriber/ReadCondition.hpp>
#include <fastdds/dds/subscriber/SampleInfo.hpp>
#include <fastdds/dds/subscriber/Subscriber.hpp>
#include <fastdds/dds/topic/Topic.hpp>

#include "HalqDds.h"
#include "transport/dds/DDSParticipant.h"
#include "transport/dds/DDSReplyTimes.h"

class ExchangeStops;

namespace eprosima::fastdds::dds {
class WaitSet;
}

// Waits on waitSet until `until` or one of its conditions triggers. A wait of a run that may give
// way to a stop of another thread (transport/ExchangeGrace.h) takes short steps, since a wait set
// cannot watch the stop's wake descriptor, and throws zure::Abandoned once the run is to give way.
void waitGivingWay(eprosima::fastdds::dds::WaitSet& waitSet, std::chrono::steady_clock::time_point until,
                   const ExchangeStops* stops);

// The failure of an exchange on a topic that has ended or is ending.
inline constexpr char kTopicEnded[] = "DDS participant ended";

// The replies of one request, one per addressed node in the request's node order, read in place
// from the reader's loans; the loans go back when the set is released.
class DDSResponseSet {
public:
    explicit DDSResponseSet(eprosima::fastdds::dds::DataReader* lender) : reader(lender) {}
    ~DDSResponseSet();
    DDSResponseSet(const DDSResponseSet&) = delete;
    DDSResponseSet& operator=(const DDSResponseSet&) = delete;

    std::size_t size() const { return replies.size(); }
    const PYXConfiguration& operator[](std::size_t k) const { return *replies[k]; }

    struct Loan {
        eprosima::fastdds::dds::LoanableSequence<PYXConfiguration> data;
        eprosima::fastdds::dds::SampleInfoSeq infos;
    };
    eprosima::fastdds::dds::DataReader* reader;
    std::vector<std::unique_ptr<Loan>> loans;
    std::vector<const PYXConfiguration*> replies;
};
using DDSResponseSetPtr = std::shared_ptr<DDSResponseSet>;

// The driver's end of "PYXConfiguration": requests out, responses in (the driver's own requests,
// which the reader also sees, are dropped when taken). One exchange at a time: the caller
// serialises.
class DDSConfigurationTopic {
public:
    // Throws DDSException when an entity cannot be created.
    DDSConfigurationTopic(eprosima::fastdds::dds::DomainParticipant* participant, const MatchWaits& waits);
    ~DDSConfigurationTopic();
    DDSConfigurationTopic(const DDSConfigurationTopic&) = delete;
    DDSConfigurationTopic& operator=(const DDSConfigurationTopic&) = delete;

    // Writes the request once per node (hosts = that node, sequenceNum = a new request number) and
    // waits for one response of that number from every node, for `timeout` or what is left of the
    // caller's time when that is shorter (ExchangeDeadline). DDSTimeoutException when they do not
    // all arrive in time, zure::DeadlineSpent when the caller's time ran out first. Responses of other numbers, of nodes not asked and second responses of
    // a node are dropped.
    // The wait gives way to the session's stops (waitGivingWay; null: none). Within a stop, a node
    // that did not answer in time answers the stop's later requests with that time-out at once, as
    // one that ran out its own time-out does the later requests of the calling thread's call.
    // With `resendEvery` above 0 the request goes again, under the same number, to the nodes that
    // have not answered, at that pace: only for a request that is harmless to repeat (a read).
    // A request harmless to repeat (`repeatable`, or one resent at a pace) also goes again to the
    // nodes that have not answered when the writer meets a reader meanwhile: one written while a
    // node's reader was not matched (the node restarted, or its participant's lease ran out and it
    // was met again) went nowhere, as the topic is volatile. A node whose reader stayed matched
    // applies the second as well, so a write is not repeated: the reader met may be another
    // program's, and a flush count or a command taken twice would act twice.
    DDSResponseSetPtr exchangeConfiguration(PYXConfiguration& request, const std::vector<std::string>& nodes,
                                            std::chrono::nanoseconds timeout, ExchangeStops* stops = nullptr,
                                            std::chrono::milliseconds resendEvery = std::chrono::milliseconds(0),
                                            bool repeatable = false);
    // The exchange, then DDSRemoteException for the first Error value, in node and value order.
    void sendConfigurationRequest(PYXConfiguration& request, const std::vector<std::string>& nodes,
                                  std::chrono::nanoseconds timeout, ExchangeStops* stops = nullptr);

    // Until the reader has met a node's writer and the writer a node's reader (or time is up).
    void waitForMatch(const MatchWaits& waits) { ::waitForMatch(readerMatches.get(), writerMatches.get(), waits); }

    // Announces the reader and the writer to the nodes again (AnnounceAgain).
    void announceAgain() { AnnounceAgain(reader, writer); }

    // Ends the exchange under way on another thread (DDSException) and refuses the next ones: the
    // topic is about to end.
    void interrupt();

    eprosima::fastdds::dds::DomainParticipant* participant;
    eprosima::fastdds::dds::Topic* topic = nullptr;
    eprosima::fastdds::dds::Publisher* publisher = nullptr;
    eprosima::fastdds::dds::Subscriber* subscriber = nullptr;
    eprosima::fastdds::dds::DataReader* reader = nullptr;
    eprosima::fastdds::dds::DataWriter* writer = nullptr;
    eprosima::fastdds::dds::ReadCondition* readCondition = nullptr;
    uint32_t requestNumber = 0;
    DDSReplyTimes replyTimes;

private:
    // Every exchange's wait set watches it: interrupt triggers it.
    eprosima::fastdds::dds::GuardCondition interruption;
    // Triggered when the writer meets a reader of another participant; watched the same way.
    eprosima::fastdds::dds::GuardCondition readerMet;
    std::atomic<bool> interrupted{false};
    // The listeners of reader and writer; they outlive both.
    std::unique_ptr<PeerMatches> readerMatches;
    std::unique_ptr<PeerMatches> writerMatches;

    void teardown();
};
