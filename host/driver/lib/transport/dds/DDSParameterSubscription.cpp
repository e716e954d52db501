/*
 * Filters one topic down to the samples of a single module and moves them into that module's
 * queue. The module name is folded into a 32-bit id, which becomes the parameter of a content
 * filter that compares it with the first member of each serialized payload. Matching samples reach
 * a reader, whose listener takes them on the library's thread and swaps their arrays into new
 * handles for the queue. Teardown runs in the reverse order: the callbacks are stopped first, then
 * the reader goes, then the filtered topic.
 */
#include "transport/dds/DDSParameterSubscription.h"

#include <cstdlib>
#include <new>
#include <thread>

#include <fastdds/dds/subscriber/qos/DataReaderQos.hpp>
#include <fastdds/dds/topic/IContentFilter.hpp>
#include <fastdds/dds/topic/IContentFilterFactory.hpp>

#include "transport/dds/DDSException.h"
#include "transport/dds/DDSParticipant.h"

using namespace eprosima::fastdds::dds;
using eprosima::fastrtps::types::ReturnCode_t;

namespace {

// The id a payload's first member carries, in the payload's byte order; false when the payload
// is too short or not XCDR1.
bool PayloadParameterId(const eprosima::fastrtps::rtps::SerializedPayload_t& payload, uint32_t& id) {
    // Eight bytes are the four of the encapsulation header plus the four of the id. The header's
    // second byte gives the byte order: 0 is big endian, 1 little endian.
    if (payload.data == nullptr || payload.length < 8 || payload.data[0] != 0 || payload.data[1] > 1)
        return false;
    const uint8_t* p = payload.data + 4;
    // With a second header byte of 1, the bytes 05 00 00 0A give 0x0A000005; with 0 they give
    // 0x0500000A.
    id = payload.data[1] == 1 ? (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24)
                              : (uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24);
    return true;
}

struct ParameterIdFilter : IContentFilter {
    virtual ~ParameterIdFilter() = default;
    uint32_t id = 0;

    bool evaluate(const SerializedPayload& payload, const FilterSampleInfo&, const GUID_t&) const override {
        // A change without data (a disposal) carries no id: the reader decides on it.
        if (payload.length == 0)
            return true;
        uint32_t carried = 0;
        // A payload whose id cannot be read is rejected, so it never matches, not even a filter
        // for id 0.
        return PayloadParameterId(payload, carried) && carried == id;
    }
};

// Only "parameterID=%0" with one decimal parameter.
bool ParseIdParameter(const char* text, uint32_t& id) {
    // strtoull would also accept leading white space and a sign, and would wrap "-1" to a huge
    // value, so the first character must be a digit.
    if (text == nullptr || *text < '0' || *text > '9')
        return false;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // Trailing text such as "12x" is refused here. A number too large for strtoull comes back as
    // its maximum, which the range check refuses too, so errno need not be read.
    if (*end != '\0' || value > 0xFFFFFFFFull)
        return false;
    id = static_cast<uint32_t>(value);
    return true;
}

struct ParameterIdFilterFactory : IContentFilterFactory {
    ReturnCode_t create_content_filter(const char*, const char*, const TopicDataType*, const char* expression,
                                       const ParameterSeq& parameters, IContentFilter*& instance) override {
        // A parameter change arrives without the expression: the filter in hand is updated.
        if (expression != nullptr && std::string(expression) != kParameterIdFilter)
            return ReturnCode_t::RETCODE_BAD_PARAMETER;
        uint32_t id = 0;
        if (parameters.length() != 1 || !ParseIdParameter(parameters[0], id))
            return ReturnCode_t::RETCODE_BAD_PARAMETER;
        // The parameters are checked before this point, so a refused change leaves an existing
        // filter with its old id.
        if (instance == nullptr) {
            auto* made = new (std::nothrow) ParameterIdFilter();
            if (made == nullptr)
                return ReturnCode_t::RETCODE_OUT_OF_RESOURCES;
            instance = made;
        }
        static_cast<ParameterIdFilter*>(instance)->id = id;
        return ReturnCode_t::RETCODE_OK;
    }
    ReturnCode_t delete_content_filter(const char*, IContentFilter* instance) override {
        delete static_cast<ParameterIdFilter*>(instance);
        return ReturnCode_t::RETCODE_OK;
    }
};

// Shared by every participant of the process and never unregistered: it holds no state. Never
// destroyed either: a participant ended at unload (DDSParticipant.cpp) deletes its filters after
// the statics made later than the participant are gone.
ParameterIdFilterFactory& FilterFactory() {
    static ParameterIdFilterFactory* const factory = new ParameterIdFilterFactory();
    return *factory;
}

void RegisterFilterClass(DomainParticipant* participant) {
    // Subscriptions on the same participant share one registration; only the first finds the class
    // absent.
    if (participant->lookup_content_filter_factory(kParameterIdFilterClass) == nullptr)
        participant->register_content_filter_factory(kParameterIdFilterClass, &FilterFactory());
}

} // namespace

uint32_t ParameterIdOf(const std::string& name) {
    uint32_t id = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = name.find('.', start);
        const std::string part = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // strtoll: leading white space, a sign, then the digits; none gives 0. Out-of-range parts
        // saturate, which leaves their low 8 bits 0xFF; only the low 8 bits count.
        const long long value = std::strtoll(part.c_str(), nullptr, 10);
        id = (id << 8) + static_cast<uint32_t>(static_cast<unsigned long long>(value) & 0xFF);
        if (dot == std::string::npos)
            return id;
        // After a trailing dot, start equals the length, which substr accepts: the empty last part
        // adds a zero byte, so "1." gives 256.
        start = dot + 1;
    }
}

void QueueTakenSamples(LoanableSequence<MultiSampleParameterDataArray>& samples, const SampleInfoSeq& infos,
                       LibDDSChassisDataListener& queue) {
    for (LoanableCollection::size_type i = 0; i < samples.length(); ++i) {
        MultiSampleParameterDataArray& sample = samples[i];
        if (!infos[i].valid_data || !sample.received || !queue.admits(infos[i].source_timestamp.to_ns()))
            continue;
        // The sample object goes back with the loan, so it must not still count as received once
        // its arrays are gone.
        sample.received = false;
        DDSOctetHandlePtr handle(new DDSOctetHandle());
        handle->dataArray.swap(sample.dataArray);
        handle->extContextArray.swap(sample.extContextArray);
        handle->ifContextArray.swap(sample.ifContextArray);
        queue.onSample(std::move(handle));
    }
}

void DDSDataReaderListener::on_data_available(DataReader* reader) {
    // Counted before the flag is read, while detach sets the flag before it reads the count.
    // Either this callback sees the flag, or detach sees the callback and waits for it.
    inFlight.fetch_add(1);
    if (!detached.load()) {
        LoanableSequence<MultiSampleParameterDataArray> samples;
        SampleInfoSeq infos;
        if (reader->take(samples, infos, LENGTH_UNLIMITED, NOT_READ_SAMPLE_STATE, ANY_VIEW_STATE,
                         ANY_INSTANCE_STATE) == ReturnCode_t::RETCODE_OK) {
            // Set even when the queue then admits none of the samples, since it records only that
            // something arrived. Loading first spares a store on later takes.
            if (samples.length() > 0 && !anyTaken.load(std::memory_order_relaxed))
                anyTaken.store(true, std::memory_order_relaxed);
            // The library's thread must not see an exception; a handle that cannot be made is a
            // sample lost.
            try {
                QueueTakenSamples(samples, infos, queue);
            } catch (...) {
            }
            reader->return_loan(samples, infos);
        }
    }
    // Must stay the last step, after the loan is returned: once the count is zero, teardown may
    // delete the reader.
    inFlight.fetch_sub(1);
}

void DDSDataReaderListener::detach() {
    detached.store(true);
    // Never call this from within the callback: its own count would keep the loop from ending.
    while (inFlight.load() != 0)
        std::this_thread::yield();
}

// idText is built from parameterId, so parameterId must stay declared before it in the class. The
// queue is held by reference and must outlive this object.
DDSParameterSubscription::DDSParameterSubscription(const std::string& moduleName, DomainParticipant* domainParticipant,
                                                   Subscriber* dataSubscriber, Topic* topic,
                                                   LibDDSChassisDataListener& queue)
    : parameterId(ParameterIdOf(moduleName)),
      idText(std::to_string(parameterId)),
      name(moduleName),
      participant(domainParticipant),
      subscriber(dataSubscriber),
      listener(queue) {
    RegisterFilterClass(participant);
    filteredTopic = participant->create_contentfilteredtopic(name, topic, kParameterIdFilter, {idText},
                                                             kParameterIdFilterClass);
    if (filteredTopic == nullptr)
        throw DDSException("the filtered topic " + name + " cannot be created");

    DataReaderQos qos = subscriber->get_default_datareader_qos();
    qos.reliability().kind = RELIABLE_RELIABILITY_QOS;
    // Samples not yet taken are kept rather than replaced by newer ones.
    qos.history().kind = KEEP_ALL_HISTORY_QOS;
    qos.latency_budget().duration = eprosima::fastrtps::Duration_t(0, 0);
    qos.data_sharing().off();
    // Preallocation would reserve the type's maximum size for every sample of the history.
    qos.endpoint().history_memory_policy = eprosima::fastrtps::rtps::DYNAMIC_REUSABLE_MEMORY_MODE;
    RepairPromptly(qos);
    reader = subscriber->create_datareader(filteredTopic, qos, &listener, StatusMask::all());
    if (reader == nullptr) {
        // The destructor does not run when a constructor throws, so the filtered topic is deleted
        // here.
        teardown();
        throw DDSException("the reader of " + name + " cannot be created");
    }
}

DDSParameterSubscription::~DDSParameterSubscription() { teardown(); }

void DDSParameterSubscription::waitForWriter(const MatchWaits& waits) {
    if (waited || reader == nullptr)
        return;
    // Set before waiting, so a wait that times out is not repeated by later calls.
    waited = true;
    waitForMatch(reader, nullptr, waits);
}

// The filtered topic goes last because the reader is built on it. Clearing each pointer makes a
// second call do nothing.
void DDSParameterSubscription::teardown() {
    if (reader != nullptr) {
        listener.detach();
        reader->set_listener(nullptr);
        subscriber->delete_datareader(reader);
        reader = nullptr;
    }
    if (filteredTopic != nullptr) {
        participant->delete_contentfilteredtopic(filteredTopic);
        filteredTopic = nullptr;
    }
}
