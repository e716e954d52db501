#include "transport/dds/DDSConfigurationTopic.h"

#include <fastdds/dds/core/condition/WaitSet.hpp>

#include "transport/ExchangeDeadline.h"
#include "transport/ExchangeGrace.h"
#include "transport/ExchangeStops.h"
#include "transport/dds/DDSException.h"
#include "transport/dds/DDSTypeSupport.h"

using namespace eprosima::fastdds::dds;

namespace {

eprosima::fastrtps::Duration_t toDuration(std::chrono::nanoseconds span)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span);
    return eprosima::fastrtps::Duration_t(static_cast<int32_t>(seconds.count()),
                                          static_cast<uint32_t>((span - seconds).count()));
}

// Taking a sample removes it, so late responses never linger for a later request.
void takeResponses(DataReader* reader, uint32_t number, const std::vector<std::string>& nodes,
                   std::vector<const PYXConfiguration*>& byNode, std::size_t& received, DDSResponseSet& set,
                   DDSReplyTimes& times)
{
    for (;;) {
        auto loan = std::make_unique<DDSResponseSet::Loan>();
        if (reader->take(loan->data, loan->infos, LENGTH_UNLIMITED, NOT_READ_SAMPLE_STATE, ANY_VIEW_STATE,
                         ALIVE_INSTANCE_STATE) != ReturnCode_t::RETCODE_OK)
            return;
        bool kept = false;
        for (LoanableCollection::size_type i = 0; i < loan->data.length(); ++i) {
            if (!loan->infos[i].valid_data) continue;
            const PYXConfiguration& reply = loan->data[i];
            if (reply.sequenceNum() != number || reply.type() != PYXConfigurationResponse) continue;
            for (std::size_t n = 0; n < nodes.size(); ++n) {
                if (byNode[n] != nullptr || nodes[n] != reply.hosts().to_string()) continue;
                byNode[n] = &reply;
                ++received;
                times.note(nodes[n], loan->infos[i].source_timestamp.to_ns());
                kept = true;
                break;
            }
        }
        if (kept)
            set.loans.push_back(std::move(loan));
        else
            reader->return_loan(loan->data, loan->infos);
    }
}

// The longest step of a wait that may give way to a stop: how late it notices one.
constexpr std::chrono::milliseconds kStopCheckStep{50};

} // namespace

void waitGivingWay(WaitSet& waitSet, std::chrono::steady_clock::time_point until, const ExchangeStops* stops)
{
    for (;;) {
        exchangegrace::giveWayIfDue(stops);
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return;
        std::chrono::nanoseconds span = until - now;
        // A run that may give way (any but a stop's own) looks again in short steps: nothing
        // wakes the wait set when a stop begins to wait for a lock the run's call holds.
        if (stops != nullptr && !stops->callingThreadStops()) {
            const int stepMs = exchangegrace::waitStep(stops, static_cast<int>(kStopCheckStep.count())).limitMs;
            span = std::min<std::chrono::nanoseconds>(span, std::chrono::milliseconds(stepMs));
        }
        ConditionSeq triggered;
        if (waitSet.wait(triggered, toDuration(span)) == ReturnCode_t::RETCODE_OK) return;
    }
}

DDSResponseSet::~DDSResponseSet()
{
    for (auto& loan : loans) reader->return_loan(loan->data, loan->infos);
}

DDSConfigurationTopic::DDSConfigurationTopic(DomainParticipant* domainParticipant, const MatchWaits& waits)
    : participant(domainParticipant)
{
    // Numbers only need to differ from those of earlier sessions on the same nodes.
    std::random_device seed;
    requestNumber = static_cast<uint32_t>(std::mt19937(seed())());

    const std::string name = "PYXConfiguration";
    TypeSupport type(new CheckedPYXConfigurationType());
    type.register_type(participant);
    topic = participant->create_topic(name, name, TOPIC_QOS_DEFAULT);
    subscriber = participant->create_subscriber(SUBSCRIBER_QOS_DEFAULT);
    publisher = participant->create_publisher(PUBLISHER_QOS_DEFAULT);
    if (topic == nullptr || subscriber == nullptr || publisher == nullptr) {
        teardown();
        throw DDSException("PYXConfiguration topic cannot be created");
    }
    DataReaderQos readerQos = subscriber->get_default_datareader_qos();
    readerQos.reliability().kind = RELIABLE_RELIABILITY_QOS;
    readerQos.history().kind = KEEP_LAST_HISTORY_QOS;
    // Per node: its reply must not be pushed out by a second reply or by the driver's own next
    // request before it is taken.
    readerQos.history().depth = 8;
    readerQos.latency_budget().duration = eprosima::fastrtps::Duration_t(0, 0);
    readerQos.data_sharing().off();
    DataWriterQos writerQos = publisher->get_default_datawriter_qos();
    writerQos.reliability().kind = RELIABLE_RELIABILITY_QOS;
    writerQos.history().kind = KEEP_LAST_HISTORY_QOS;
    writerQos.latency_budget().duration = eprosima::fastrtps::Duration_t(0, 0);
    writerQos.data_sharing().off();
    AnyNumberOfInstances(readerQos);
    AnyNumberOfInstances(writerQos);
    RepairPromptly(readerQos);
    RepairRequestsPromptly(writerQos);

    // Responses are picked out when taken (the driver's own requests are dropped there): the
    // library's content filter loses samples of a burst, which then wait for a repair heartbeat.
    readerMatches = std::make_unique<PeerMatches>(participant->guid().guidPrefix);
    writerMatches = std::make_unique<PeerMatches>(participant->guid().guidPrefix, &readerMet);
    reader = subscriber->create_datareader(topic, readerQos, readerMatches.get(), StatusMask::subscription_matched());
    writer = publisher->create_datawriter(topic, writerQos, writerMatches.get(), StatusMask::publication_matched());
    if (reader != nullptr)
        readCondition = reader->create_readcondition(NOT_READ_SAMPLE_STATE, ANY_VIEW_STATE, ALIVE_INSTANCE_STATE);
    if (reader == nullptr || writer == nullptr || readCondition == nullptr) {
        teardown();
        throw DDSException("PYXConfiguration reader or writer cannot be created");
    }
    waitForMatch(waits);
}

DDSConfigurationTopic::~DDSConfigurationTopic() { teardown(); }

void DDSConfigurationTopic::interrupt()
{
    interrupted = true;
    interruption.set_trigger_value(true);
}

void DDSConfigurationTopic::teardown()
{
    if (reader != nullptr && readCondition != nullptr) reader->delete_readcondition(readCondition);
    if (subscriber != nullptr) {
        if (reader != nullptr) subscriber->delete_datareader(reader);
        participant->delete_subscriber(subscriber);
    }
    if (publisher != nullptr) {
        if (writer != nullptr) DeleteWriter(*publisher, writer);
        participant->delete_publisher(publisher);
    }
    if (topic != nullptr) participant->delete_topic(topic);
    readCondition = nullptr;
    reader = nullptr;
    writer = nullptr;
    subscriber = nullptr;
    publisher = nullptr;
    topic = nullptr;
}

DDSResponseSetPtr DDSConfigurationTopic::exchangeConfiguration(PYXConfiguration& request,
                                                                const std::vector<std::string>& nodes,
                                                                std::chrono::nanoseconds timeout, ExchangeStops* stops,
                                                                std::chrono::milliseconds resendEvery, bool repeatable)
{
    if (interrupted) throw DDSException(kTopicEnded);
    exchangegrace::beginRun(stops);
    // A node that timed out earlier in the stops is not asked again: the request still goes to
    // the others (a stop's write reaches every node that answers), then fails with that time-out.
    std::vector<std::string> asked;
    std::vector<std::string> silentBefore;
    for (const std::string& node : nodes)
        (exchangegrace::unanswered(stops, node) ? silentBefore : asked).push_back(node);
    if (asked.empty()) throw DDSTimeoutException(silentBefore);
    const ExchangeDeadline::Limit limit =
        ExchangeDeadline::exchangeLimit(std::chrono::ceil<std::chrono::milliseconds>(timeout));
    const uint32_t number = requestNumber++;
    request.sequenceNum(number);
    request.type(PYXConfigurationRequest);
    auto set = std::make_shared<DDSResponseSet>(reader);
    std::vector<const PYXConfiguration*> byNode(asked.size(), nullptr);
    std::size_t received = 0;

    // Whatever is still unread belongs to an earlier request.
    takeResponses(reader, number, {}, byNode, received, *set, replyTimes);
    // A reader met from here on may be a node's that the requests below miss.
    readerMet.set_trigger_value(false);
    uint64_t readersMet = writerMatches->peerMatchCount();
    // The history holds this exchange's requests only: an earlier one was answered or its exchange
    // has failed, so it needs no repair. Kept, one a node (an instance a node) for good, they
    // leave ever wider holes between their sequence numbers, and each heartbeat the writer sends
    // while a node has not acknowledged carries a gap over the holes, which the node's reader walks
    // one number at a time: late in a long session a node short of CPU falls behind those
    // heartbeats (one every 2 ms), the requests queue behind them, and the longer they wait the
    // more heartbeats queue up.
    writer->clear_history(nullptr);
    for (const std::string& node : asked) {
        request.hosts(node);
        writer->write(&request);
    }

    WaitSet waitSet;
    waitSet.attach_condition(*readCondition);
    waitSet.attach_condition(interruption);
    waitSet.attach_condition(readerMet);
    struct Detach {
        WaitSet& set;
        ReadCondition& condition;
        GuardCondition& interruption;
        GuardCondition& readerMet;
        ~Detach()
        {
            set.detach_condition(condition);
            set.detach_condition(interruption);
            set.detach_condition(readerMet);
        }
    } detach{waitSet, *readCondition, interruption, readerMet};
    const auto deadline = std::chrono::steady_clock::now() + limit.span;
    const bool resending = resendEvery.count() > 0;
    auto resend = std::chrono::steady_clock::now() + resendEvery;
    while (received < asked.size()) {
        if (interrupted) throw DDSException(kTopicEnded);
        takeResponses(reader, number, asked, byNode, received, *set, replyTimes);
        if (received >= asked.size()) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            std::vector<std::string> silent;
            for (std::size_t n = 0; n < asked.size(); ++n)
                if (byNode[n] == nullptr) {
                    exchangegrace::timedOut(stops, asked[n], limit.callerTime);
                    silent.push_back(asked[n]);
                }
            if (limit.callerTime) throw zure::DeadlineSpent();
            silent.insert(silent.end(), silentBefore.begin(), silentBefore.end());
            throw DDSTimeoutException(std::move(silent));
        }
        const bool due = resending && std::chrono::steady_clock::now() >= resend;
        // The trigger is let go before the count is read, whatever the request: a trigger left set
        // would end every wait at once from then on.
        if (readerMet.get_trigger_value()) readerMet.set_trigger_value(false);
        const uint64_t readersNow = writerMatches->peerMatchCount();
        const bool met = readersNow != readersMet;
        readersMet = readersNow;
        if (due || (met && (repeatable || resending))) {
            for (std::size_t n = 0; n < asked.size(); ++n) {
                if (byNode[n] != nullptr) continue;
                request.hosts(asked[n]);
                writer->write(&request);
            }
            if (due) resend = std::chrono::steady_clock::now() + resendEvery;
        }
        waitGivingWay(waitSet, resending ? std::min(deadline, resend) : deadline, stops);
    }
    if (!silentBefore.empty()) throw DDSTimeoutException(silentBefore);
    set->replies = std::move(byNode);
    return set;
}

void DDSConfigurationTopic::sendConfigurationRequest(PYXConfiguration& request, const std::vector<std::string>& nodes,
                                                     std::chrono::nanoseconds timeout, ExchangeStops* stops)
{
    const DDSResponseSetPtr replies = exchangeConfiguration(request, nodes, timeout, stops);
    for (std::size_t k = 0; k < replies->size(); ++k)
        for (const ConfigurationValue& value : (*replies)[k].values())
            if (value._d() == ConfigurationTypeError)
                throw DDSRemoteException(value.errorValue().errorMessage(), value.errorValue().errorCode());
}
