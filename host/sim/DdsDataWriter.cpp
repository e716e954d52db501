/*
 * Gathers the VRT packets that a host's cards give for a record into one DDS sample and writes it
 * on that host's data writer, with faults put in on request. addRecord turns packets into entries,
 * holds them until the named cards that carry data have given theirs, then hands the sample to
 * Impl::write; a card must be named first, or its records are ignored. write applies the host's
 * faults and sends the sample at once or queues it for the courier thread. A host's publishing
 * mutex is taken before `lock`, while `lock` and transitLock are not held together. Disposals
 * leave through an RTPS participant of their own.
 */
#include "sim/DdsDataWriter.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <stdexcept>
#include <thread>

#include <fastdds/dds/domain/DomainParticipant.hpp>
#include <fastdds/dds/publisher/DataWriter.hpp>
#include <fastdds/dds/publisher/Publisher.hpp>
#include <fastdds/dds/publisher/qos/DataWriterQos.hpp>
#include <fastdds/dds/topic/Topic.hpp>
#include <fastdds/dds/topic/TypeSupport.hpp>
#include <fastdds/rtps/RTPSDomain.h>
#include <fastdds/rtps/attributes/HistoryAttributes.h>
#include <fastdds/rtps/attributes/RTPSParticipantAttributes.h>
#include <fastdds/rtps/attributes/WriterAttributes.h>
#include <fastdds/rtps/history/WriterHistory.h>
#include <fastdds/rtps/participant/RTPSParticipant.h>
#include <fastdds/rtps/writer/RTPSWriter.h>
#include <fastdds/rtps/writer/WriterListener.h>
#include <fastrtps/attributes/TopicAttributes.h>
#include <fastrtps/qos/WriterQos.h>

#include "HalqDdsPubSubTypes.h"
#include "transport/dds/DDSParticipant.h"
#include "sim/VrtBuilder.h"

using namespace eprosima::fastdds::dds;

namespace halqsim {

namespace {

// Header bits that move the payload's bounds: the trailer takes the packet's last word, the class
// id two words after the stream id.
constexpr std::uint32_t kTrailerBit = 1u << 26;
constexpr std::uint32_t kClassIdBit = 1u << 27;
// The context indicator of a context that carries the state-and-event word alone (its bit 16).
constexpr std::uint32_t kStateEventCif = 1u << 16;
// The first entry beyond TypedDataArray's bound of 272.
constexpr std::size_t kOverBoundEntries = 273;

// The id a module derives from its dotted address: four octets in network order.
std::uint32_t hostId(const std::string& name) {
    std::uint32_t id = 0;
    std::size_t start = 0;
    for (int part = 0; part < 4; ++part) {
        // The octets 1, 2, 3 and 4 give 0x01020304. A part that is not a number counts as 0, and a
        // part above 255 keeps its low eight bits. A name with fewer parts ends the loop early, so
        // its octets stay in the low end of the id: 1 and 2 alone give 0x0102.
        id = (id << 8) | (static_cast<std::uint32_t>(std::strtoul(name.c_str() + start, nullptr, 10)) & 0xFF);
        const std::size_t dot = name.find('.', start);
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return id;
}

// Appends the words most significant octet first, whatever the machine's own order: 0x12345678
// becomes 12 34 56 78. `shift` is signed because the loop ends when it drops below zero.
void appendWords(std::vector<std::uint8_t>& out, const std::uint32_t* words, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(words[i] >> shift));
}

// A context of four words: header (no class id, no time), stream id, CIF0 and its one field.
DdsContextEntry context(unsigned type, std::uint32_t streamId, std::uint32_t cif, std::uint32_t field) {
    // The type sits in the top four bits, and the 4 in the low bits is the packet's size in words,
    // its header included. It must change with the array if a field is added.
    const std::uint32_t words[4] = {(static_cast<std::uint32_t>(type) << 28) | 4u, streamId, cif, field};
    DdsContextEntry entry;
    entry.streamId = streamId;
    appendWords(entry.octets, words, 4);
    return entry;
}

// Fills `out` in place: the generated types' constructors register every type object anew, so
// a host reuses one sample and its elements instead of building new ones per write.
void fillGenerated(const DdsDataSample& sample, MultiSampleParameterDataArray& out) {
    // The sample still holds what the last write put in it, so each array is resized to fit and
    // each field the host uses is assigned again; a field skipped here would go out with an old
    // value.
    out.parameterID(sample.parameterId);
    out.dataArray().resize(sample.entries.size());
    for (std::size_t i = 0; i < sample.entries.size(); ++i) {
        const DdsDataEntry& entry = sample.entries[i];
        MultiSampleParameterDataPYX& pyx = out.dataArray()[i];
        pyx.parameterID(entry.streamId);
        // The payload is a union: setting the octets selects that member and a default
        // discriminator with it, so the entry's own data type has to be set afterwards or it would
        // be overwritten.
        pyx.payload().octetValues(entry.octets);
        pyx.payload()._d(static_cast<DataType>(entry.dataType));
        pyx.time().seconds(entry.seconds);
        pyx.time().nanoseconds(entry.nanoseconds);
        pyx.vrtTrailer(entry.trailer);
    }
    out.extContextArray().resize(sample.extContexts.size());
    for (std::size_t i = 0; i < sample.extContexts.size(); ++i) {
        out.extContextArray()[i].parameterID(sample.extContexts[i].streamId);
        out.extContextArray()[i].payload(sample.extContexts[i].octets);
    }
    out.ifContextArray().resize(sample.ifContexts.size());
    for (std::size_t i = 0; i < sample.ifContexts.size(); ++i) {
        out.ifContextArray()[i].parameterID(sample.ifContexts[i].streamId);
        out.ifContextArray()[i].payload(sample.ifContexts[i].octets);
    }
}

namespace rtps = eprosima::fastrtps::rtps;

// The writer of the Disposed fault: an RTPS-layer writer on the data topic, whose changes without
// data ("not alive, disposed") the readers take as samples without valid data.
class DisposalWriter : public rtps::WriterListener {
public:
    DisposalWriter(int domain, ParticipantReach reach) {
        // The participant takes its discovery settings, locators and transports from the same QoS
        // builder as a DDS-layer participant would, because createParticipant at the RTPS layer
        // takes attributes rather than QoS.
        const DomainParticipantQos qos = BuildParticipantQos("127.0.0.1", "halqsim DDS disposals");
        rtps::RTPSParticipantAttributes attributes;
        attributes.setName("halqsim DDS disposals");
        attributes.builtin = qos.wire_protocol().builtin;
        attributes.defaultUnicastLocatorList = qos.wire_protocol().default_unicast_locator_list;
        // With the built-in transports off, the ones copied from the QoS are all the participant
        // has.
        attributes.useBuiltinTransports = false;
        attributes.userTransports = qos.transport().user_transports;
        attributes.prefix = ParticipantPrefix(domain, reach);
        participant_ = rtps::RTPSDomain::createParticipant(static_cast<std::uint32_t>(domain), attributes);
        if (participant_ == nullptr)
            throw std::runtime_error("the simulator's DDS disposal participant cannot be created");
        rtps::HistoryAttributes history;
        history.memoryPolicy = rtps::DYNAMIC_REUSABLE_MEMORY_MODE;
        // A starting size for payloads, ample for the 8 octets of a disposal.
        history.payloadMaxSize = 64;
        history_ = std::make_unique<rtps::WriterHistory>(history);
        rtps::WriterAttributes endpoint;
        endpoint.endpoint.reliabilityKind = rtps::RELIABLE;
        endpoint.endpoint.topicKind = rtps::NO_KEY;
        // A volatile writer does not repeat old changes to a reader met later, which is why
        // waitForReaders comes before dispose.
        endpoint.endpoint.durabilityKind = rtps::VOLATILE;
        // Passing `this` as listener before the constructor ends works because the mutex, the
        // condition variable and the count are initialized before its body runs.
        writer_ = rtps::RTPSDomain::createRTPSWriter(participant_, endpoint, history_.get(), this);
        // Topic and type name must equal those given to create_topic in DdsDataWriter's
        // constructor, and the topic kind must be keyless on both sides, or the data readers would
        // not match this writer.
        eprosima::fastrtps::TopicAttributes topic("MultiSampleParameterDataArray", "MultiSampleParameterDataArray");
        topic.topicKind = rtps::NO_KEY;
        eprosima::fastrtps::WriterQos writerQos;
        writerQos.m_reliability.kind = eprosima::fastrtps::RELIABLE_RELIABILITY_QOS;
        if (writer_ == nullptr || !participant_->registerWriter(writer_, topic, writerQos)) {
            // A constructor that throws gets no destructor call, so the participant has to be
            // removed by hand here.
            rtps::RTPSDomain::removeRTPSParticipant(participant_);
            throw std::runtime_error("the simulator's DDS disposal writer cannot be created");
        }
    }
    // The participant takes its writer with it; the history goes after both.
    ~DisposalWriter() override { rtps::RTPSDomain::removeRTPSParticipant(participant_); }
    // The RTPS writer keeps a pointer to this object as its listener, and the destructor removes
    // the participant, so there can be one owner at one place.
    DisposalWriter(const DisposalWriter&) = delete;
    DisposalWriter& operator=(const DisposalWriter&) = delete;

    // Called on Fast DDS's threads as readers come and go. The count changes under lock_, so
    // waitForReaders cannot miss a change between its check and its wait.
    void onWriterMatched(rtps::RTPSWriter*, rtps::MatchingInfo& info) override {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (info.status == rtps::MATCHED_MATCHING) ++matched_;
            else if (matched_ > 0) --matched_;
        }
        changed_.notify_all();
    }

    // Whether at least `count` readers are met within the timeout: a disposal sent before a reader
    // is met does not reach it.
    bool waitForReaders(int count, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> guard(lock_);
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // The predicate is checked before waiting and once more at the deadline, so a count of 0
        // returns true at once and a late match still counts.
        return changed_.wait_until(guard, deadline, [&] { return matched_ >= count; });
    }

    // The disposal carries the encapsulation and the host's parameterID (little-endian XCDR1),
    // so that the readers' filters route it as one of the host's samples; a change without any
    // payload is lost in a reader whose history memory is dynamic.
    bool dispose(std::uint32_t parameterId) {
        constexpr std::uint32_t kLength = 8;
        // The change belongs to this method until add_change takes it over; on the way out before
        // that, it goes back to the writer with release_change.
        rtps::CacheChange_t* change =
            writer_->new_change([] { return kLength; }, rtps::NOT_ALIVE_DISPOSED, rtps::c_InstanceHandle_Unknown);
        if (change == nullptr) return false;
        if (change->serializedPayload.max_size < kLength) {
            writer_->release_change(change);
            return false;
        }
        // The first four octets are the encapsulation header, the rest the id with its low octet
        // first: the id 0x01020304 goes out as 04 03 02 01. Building it by shifts keeps this
        // independent of the machine's byte order.
        const std::uint8_t payload[kLength] = {0x00, 0x01, 0x00, 0x00,
                                               static_cast<std::uint8_t>(parameterId),
                                               static_cast<std::uint8_t>(parameterId >> 8),
                                               static_cast<std::uint8_t>(parameterId >> 16),
                                               static_cast<std::uint8_t>(parameterId >> 24)};
        std::copy(payload, payload + kLength, change->serializedPayload.data);
        change->serializedPayload.length = kLength;
        return history_->add_change(change);
    }

private:
    std::unique_ptr<rtps::WriterHistory> history_;
    rtps::RTPSParticipant* participant_ = nullptr;
    rtps::RTPSWriter* writer_ = nullptr;
    std::mutex lock_;
    std::condition_variable changed_;
    int matched_ = 0;
};

}  // namespace

// Gives the octets as they would go on the wire, encapsulation header included, without a
// participant. The id is taken from the sample as it stands, whereas Impl::write puts the host's
// id in its place.
std::vector<std::uint8_t> serializeDdsDataSample(const DdsDataSample& sample) {
    MultiSampleParameterDataArray data;
    fillGenerated(sample, data);
    MultiSampleParameterDataArrayPubSubType type;
    // The provider returns a function that computes the size of this very sample, so the buffer
    // fits it rather than the type's huge maximum.
    eprosima::fastrtps::rtps::SerializedPayload_t payload(type.getSerializedSizeProvider(&data)());
    if (!type.serialize(&data, &payload)) throw std::runtime_error("the sample cannot be serialized");
    return std::vector<std::uint8_t>(payload.data, payload.data + payload.length);
}

void addRecordEntries(const std::vector<std::uint32_t>& words, const std::vector<std::size_t>& starts,
                      DdsDataSample& sample) {
    // The events a record reports in IF contexts of their own (a FIFO overflow, a dropped
    // trigger: a context whose only field is the state-and-event word) go into the state-and-event
    // word of its stream's DDS IF context.
    std::map<std::uint32_t, std::uint32_t> events;
    // The events are collected in a pass of their own, since a context may follow the data packet
    // of its stream. `starts` holds the word index of each packet in rising order; a packet ends
    // where the next begins, the last one at the end of `words`.
    for (std::size_t p = 0; p < starts.size(); ++p) {
        const std::size_t begin = starts[p];
        const std::size_t end = p + 1 < starts.size() ? starts[p + 1] : words.size();
        if (end - begin < 3 || (words[begin] >> 28) != vrt::kIfContext) continue;
        const std::uint32_t header = words[begin];
        // Finds the context indicator behind the optional header fields: two words for header and
        // stream id, two for a class id, one for whole seconds, two for the fraction. With all of
        // them present it is word 7 of the packet and its field word 8.
        std::size_t at = begin + 2 + ((header & kClassIdBit) ? 2 : 0) + (((header >> 22) & 3) ? 1 : 0) +
                         (((header >> 20) & 3) ? 2 : 0);
        // The indicator must match exactly, so a context with further fields is passed over.
        // Events of several contexts of one stream are merged, and other bits of the word are
        // masked off.
        if (at + 1 < end && words[at] == kStateEventCif)
            events[words[begin + 1]] |= words[at + 1] & (vrt::kFifoOverflow | vrt::kTriggerDropped);
    }
    for (std::size_t p = 0; p < starts.size(); ++p) {
        const std::size_t begin = starts[p];
        const std::size_t end = p + 1 < starts.size() ? starts[p + 1] : words.size();
        if (end - begin < 2) continue;
        const std::uint32_t header = words[begin];
        if ((header >> 28) != vrt::kIfData) continue;  // contexts and tach data stay on the data port
        std::size_t at = begin + 2;
        // A packet without a class id counts as 32-bit integers.
        std::uint16_t packetClass = vrt::kClassInt32;
        if (header & kClassIdBit) {
            // The packet class is the low half of the second class id word.
            packetClass = static_cast<std::uint16_t>(words[at + 1] & 0xFFFF);
            at += 2;
        }
        DdsDataEntry entry;
        entry.streamId = words[begin + 1];
        entry.dataType = packetClass == vrt::kClassFloat32 ? 10 : 9;
        // The time fields are read in the order they lie in the packet, `at` moving past each one
        // present, so it ends up at the first payload word. An absent field leaves the entry's own
        // default.
        if ((header >> 22) & 3) entry.seconds = words[at++];
        if ((header >> 20) & 3) {
            // The fraction of a second comes as 64 bits of picoseconds, high word first, and is
            // cut down to whole nanoseconds: the words 1 and 0 are 4294967296 ps, which gives
            // 4294967 ns.
            const std::uint64_t picoseconds = (static_cast<std::uint64_t>(words[at]) << 32) | words[at + 1];
            entry.nanoseconds = static_cast<std::uint32_t>(picoseconds / 1000);
            at += 2;
        }
        std::size_t stop = end;
        // Taking the trailer moves `stop` back by one, which keeps that word out of the payload.
        if (header & kTrailerBit) entry.trailer = words[--stop];
        appendWords(entry.octets, words.data() + at, stop - at);
        const auto event = events.find(entry.streamId);
        // Each data packet adds one element to all three arrays, so equal indices belong together.
        // Two data packets of one stream both carry its events; events of a stream without data
        // packets are not passed on.
        sample.ifContexts.push_back(context(vrt::kIfContext, entry.streamId, kStateEventCif,
                                            vrt::kValidDataEnable | vrt::kValidData |
                                                (event != events.end() ? event->second : 0)));
        sample.extContexts.push_back(context(vrt::kExtensionContext, entry.streamId, 0, 0));
        // Moved last, as the contexts above still read the entry's stream id.
        sample.entries.push_back(std::move(entry));
    }
}

struct DdsDataWriter::Impl {
    // A record still being gathered: the cards that have given it and the entries so far, in the
    // order the cards gave them.
    struct Pending {
        std::set<std::string> given;
        DdsDataSample sample;
    };
    // The mutex and the sample are held by pointer, which keeps this struct movable, as resizing
    // `hosts` requires.
    struct HostState {
        std::uint32_t id = 0;
        std::set<std::string> cards;
        // Cards whose acquisition carries no stream of the samples: not waited for.
        std::set<std::string> silent;
        std::map<std::uint64_t, Pending> pending;
        std::uint64_t published = 0;
        DataWriter* writer = nullptr;
        // The sample written, reused (publishing lock).
        std::unique_ptr<MultiSampleParameterDataArray> written = std::make_unique<MultiSampleParameterDataArray>();
        // Held from a record's completion through its write, so that a host's samples leave in
        // record order whichever card completes them; taken before `lock`.
        std::unique_ptr<std::mutex> publishing = std::make_unique<std::mutex>();
    };

    // Domain and reach are kept for the DisposalWriter, which is made later and has to meet the
    // same readers.
    int domain = 0;
    ParticipantReach reach = ParticipantReach::Network;
    std::unique_ptr<DDSParticipant> participant;
    // Made with the first Disposed fault, never replaced; disposalLock guards its making.
    std::unique_ptr<DisposalWriter> disposals;
    std::mutex disposalLock;
    std::uint64_t disposalsSent = 0;  // under `lock`
    Topic* topic = nullptr;
    Publisher* publisher = nullptr;
    mutable std::mutex lock;  // hosts' names, pending records, counts and the faults
    // Sized once in the constructor, so references to its elements, and the writer pointers in
    // them, can be used without `lock` until the destructor.
    std::vector<HostState> hosts;
    std::vector<DdsDataFault> faults;

    // The InTransport fault's samples on their way, in the order written, and the thread that
    // delivers each when it is due (made with the first such fault; ends with the writer).
    struct OnItsWay {
        int host = 0;
        DdsDataSample sample;
        std::chrono::system_clock::time_point written;
        std::chrono::steady_clock::time_point due;
    };
    std::mutex transitLock;
    std::condition_variable transitChanged;
    std::deque<OnItsWay> transit;
    // Guarded by transitLock, like the queue; tells the courier to stop.
    bool ending = false;
    std::thread courier;

    // Under the host's publishing lock.
    void write(int host, const DdsDataSample& given);
    // Whether the sample went on its way (InTransport) rather than out now.
    bool sendOnItsWay(int host, const DdsDataSample& sample, bool faulted, std::chrono::milliseconds delay);
    void deliver();

    // Under `lock`: whether every named card that carries data has given the record.
    static bool complete(const HostState& h, const Pending& pending) {
        for (const std::string& card : h.cards)
            if (h.silent.count(card) == 0 && pending.given.count(card) == 0) return false;
        return true;
    }

    // Hands out the first fault of this kind for the host that is not used up; call it under
    // `lock`. A count of 2 serves two samples and then stays in the list at 0, passed over, while
    // a negative count is not lowered and so lasts until clearFaults.
    bool takeFault(DdsDataFaultKind kind, int host, DdsDataFault& out) {
        for (DdsDataFault& fault : faults) {
            if (fault.kind != kind || fault.host != host || fault.count == 0) continue;
            if (fault.count > 0) --fault.count;
            out = fault;
            return true;
        }
        return false;
    }
};

DdsDataWriter::DdsDataWriter(int domain, const std::vector<std::string>& hostNames, bool reachedDirectly)
    : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.domain = domain;
    d.reach = reachedDirectly ? ParticipantReach::Direct : ParticipantReach::Network;
    d.participant = std::make_unique<DDSParticipant>(domain, "127.0.0.1", d.reach);
    DomainParticipant* p = d.participant->participant;
    if (p == nullptr) throw std::runtime_error("the simulator's DDS data participant cannot be created");
    // TypeSupport takes ownership of the type object. It must be registered before create_topic,
    // which looks the type up by name.
    TypeSupport type(new MultiSampleParameterDataArrayPubSubType());
    type.register_type(p);
    d.topic = p->create_topic("MultiSampleParameterDataArray", "MultiSampleParameterDataArray", TOPIC_QOS_DEFAULT);
    d.publisher = p->create_publisher(PUBLISHER_QOS_DEFAULT);
    if (!d.topic || !d.publisher) throw std::runtime_error("the simulator's DDS data topic cannot be created");
    DataWriterQos qos = d.publisher->get_default_datawriter_qos();
    // Reliable with the whole history kept: a sample not yet acknowledged is not pushed out by a
    // newer one.
    qos.reliability().kind = RELIABLE_RELIABILITY_QOS;
    qos.history().kind = KEEP_ALL_HISTORY_QOS;
    qos.data_sharing().off();
    // The type's maximum size is about 71 MB: preallocation would reserve it per sample.
    qos.endpoint().history_memory_policy = eprosima::fastrtps::rtps::DYNAMIC_REUSABLE_MEMORY_MODE;
    // Sending is left to Fast DDS's own thread, so the caller, who holds the host's publishing
    // lock, does not send the packets itself.
    qos.publish_mode().kind = ASYNCHRONOUS_PUBLISH_MODE;
    RepairPromptly(qos);
    d.hosts.resize(hostNames.size());
    for (std::size_t h = 0; h < hostNames.size(); ++h) {
        d.hosts[h].id = hostId(hostNames[h]);
        // One writer per host, all on the same topic; readers tell the hosts apart by the
        // parameterID derived from the name.
        d.hosts[h].writer = d.publisher->create_datawriter(d.topic, qos);
        if (!d.hosts[h].writer) throw std::runtime_error("the simulator's DDS data writer cannot be created");
    }
}

DdsDataWriter::~DdsDataWriter() {
    {
        // Set under transitLock, so the courier cannot check the flag and then fall asleep past
        // the notification.
        std::lock_guard<std::mutex> guard(impl_->transitLock);
        impl_->ending = true;
    }
    impl_->transitChanged.notify_all();
    // The courier uses the writers and must be gone before they are deleted. Samples still in the
    // queue are dropped, not delivered early.
    if (impl_->courier.joinable()) impl_->courier.join();
    impl_->disposals.reset();
    // The writers first, their histories emptied (DeleteWriter); the participant deletes every
    // other entity it contains.
    for (Impl::HostState& host : impl_->hosts)
        if (impl_->publisher != nullptr && host.writer != nullptr) {
            DeleteWriter(*impl_->publisher, host.writer);
            host.writer = nullptr;
        }
    impl_->participant.reset();
}

// Replaces the set of cards whose records are waited for and discards records half gathered under
// the old one. Empty names are left out, since no card would ever give theirs. Cards marked as
// silent stay so.
void DdsDataWriter::nameCards(int host, const std::vector<std::string>& cards) {
    std::lock_guard<std::mutex> guard(impl_->lock);
    Impl::HostState& h = impl_->hosts.at(static_cast<std::size_t>(host));
    h.cards = std::set<std::string>(cards.begin(), cards.end());
    h.cards.erase(std::string());
    h.pending.clear();
}

bool DdsDataWriter::named(int host, const std::string& card) const {
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->hosts.at(static_cast<std::size_t>(host)).cards.count(card) != 0;
}

// Adds one card's share of a record and writes the sample once the record is complete. With cards
// A and B named, A's record 5 is held until B gives 5; if B is silent, it leaves with A's share
// alone.
void DdsDataWriter::addRecord(int host, const std::string& card, std::uint64_t record,
                              const std::vector<std::uint32_t>& words, const std::vector<std::size_t>& starts) {
    Impl::HostState& h = impl_->hosts.at(static_cast<std::size_t>(host));
    std::lock_guard<std::mutex> order(*h.publishing);
    DdsDataSample ready;
    {
        std::lock_guard<std::mutex> guard(impl_->lock);
        if (h.cards.count(card) == 0) return;
        Impl::Pending& pending = h.pending[record];
        // A card giving a held record again is ignored, so its entries are not doubled.
        if (!pending.given.insert(card).second) return;
        addRecordEntries(words, starts, pending.sample);
        if (!Impl::complete(h, pending)) return;
        ready = std::move(pending.sample);
        h.pending.erase(record);
    }
    // Called after `lock` is released, because write takes it itself and the mutex is not
    // recursive; the publishing lock still held keeps the host's samples in order.
    impl_->write(host, ready);
}

// Says whether a card is to be waited for. Turning it silent may complete records that lacked just
// this card, and these are written before the call returns; turning it back on writes nothing and
// makes held records wait for it again.
void DdsDataWriter::setCarriesData(int host, const std::string& card, bool carries) {
    Impl::HostState& h = impl_->hosts.at(static_cast<std::size_t>(host));
    std::lock_guard<std::mutex> order(*h.publishing);
    std::vector<DdsDataSample> ready;
    {
        std::lock_guard<std::mutex> guard(impl_->lock);
        if (carries) {
            h.silent.erase(card);
            return;
        }
        if (!h.silent.insert(card).second) return;
        // Records in number order: those complete without this card leave now.
        for (auto it = h.pending.begin(); it != h.pending.end();) {
            if (!it->second.given.empty() && Impl::complete(h, it->second)) {
                ready.push_back(std::move(it->second.sample));
                it = h.pending.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const DdsDataSample& sample : ready) impl_->write(host, sample);
}

// Writes a ready-made sample without gathering by card, under the same lock as gathered ones so
// that the two do not mix in the host's reused sample.
void DdsDataWriter::publish(int host, const DdsDataSample& sample) {
    std::lock_guard<std::mutex> order(*impl_->hosts.at(static_cast<std::size_t>(host)).publishing);
    impl_->write(host, sample);
}

void DdsDataWriter::Impl::write(int host, const DdsDataSample& given) {
    Impl& d = *this;
    DdsDataSample sample = given;
    sample.parameterId = hosts.at(static_cast<std::size_t>(host)).id;
    DataWriter* writer = nullptr;
    DdsDataFault lag;
    DdsDataFault over;
    DdsDataFault disposed;
    DdsDataFault carried;
    bool lagging = false;
    bool overBound = false;
    bool disposing = false;
    bool inTransport = false;
    {
        std::lock_guard<std::mutex> guard(d.lock);
        writer = d.hosts.at(static_cast<std::size_t>(host)).writer;
        DdsDataFault drop;
        // A dropped sample returns before the other kinds are asked for, so it uses up none of
        // them and is not counted as published.
        if (d.takeFault(DdsDataFaultKind::Drop, host, drop)) return;
        lagging = d.takeFault(DdsDataFaultKind::LagHost, host, lag);
        overBound = d.takeFault(DdsDataFaultKind::OverBound, host, over);
        disposing = d.takeFault(DdsDataFaultKind::Disposed, host, disposed);
        inTransport = d.takeFault(DdsDataFaultKind::InTransport, host, carried);
    }
    // Sleeping outside `lock` but inside the publishing lock holds back this host's samples alone.
    if (lagging) std::this_thread::sleep_for(lag.delay);
    if (sendOnItsWay(host, sample, inTransport, carried.delay)) return;
    MultiSampleParameterDataArray& data = *hosts.at(static_cast<std::size_t>(host)).written;
    if (overBound) {
        DdsDataSample tooMany = sample;
        // Padded with copies of the first entry, or blank ones if there is none. This sample goes
        // out in addition to the proper one that follows, and the two count as one published.
        tooMany.entries.resize(kOverBoundEntries, sample.entries.empty() ? DdsDataEntry() : sample.entries.front());
        fillGenerated(tooMany, data);
        writer->write(&data);
    }
    // write serializes the sample before it returns, in asynchronous mode too, so the same object
    // can be refilled straight after.
    fillGenerated(sample, data);
    writer->write(&data);
    bool disposalSent = false;
    // Reading `disposals` without disposalLock is sound: addFault makes it before it adds the
    // fault under `lock`, and this sample took that fault under the same lock.
    if (disposing && d.disposals) {
        // Every reader this host's writer has met must meet the disposal writer too.
        PublicationMatchedStatus status;
        writer->get_publication_matched_status(status);
        // If the readers are not met within ten seconds, no disposal is sent or counted; the
        // host's next samples wait meanwhile.
        disposalSent = d.disposals->waitForReaders(status.current_count, std::chrono::seconds(10)) &&
                       d.disposals->dispose(sample.parameterId);
    }
    std::lock_guard<std::mutex> guard(d.lock);
    ++d.hosts.at(static_cast<std::size_t>(host)).published;
    if (disposalSent) ++d.disposalsSent;
}

bool DdsDataWriter::Impl::sendOnItsWay(int host, const DdsDataSample& sample, bool faulted,
                                        std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> guard(transitLock);
    const bool behind =
        std::any_of(transit.begin(), transit.end(), [&](const OnItsWay& way) { return way.host == host; });
    // Without a courier there is nothing to delay. A sample without the fault still joins the
    // queue if one of its host is there, or it would arrive first.
    if (!courier.joinable() || (!faulted && !behind)) return false;
    const auto now = std::chrono::steady_clock::now();
    auto due = faulted ? now + delay : now;
    // A sample never overtakes one written before it.
    for (const OnItsWay& way : transit)
        if (way.host == host) due = std::max(due, way.due);
    // Two clocks are kept: the system time becomes the sample's source timestamp, the steady one
    // decides when it leaves and is not disturbed by clock changes.
    transit.push_back({host, sample, std::chrono::system_clock::now(), due});
    transitChanged.notify_all();
    return true;
}

void DdsDataWriter::Impl::deliver() {
    // The courier has a sample object of its own, since the host's reused one belongs to the
    // publishing lock, which this thread does not take.
    MultiSampleParameterDataArray data;
    std::unique_lock<std::mutex> guard(transitLock);
    for (;;) {
        if (ending) return;
        if (transit.empty()) {
            transitChanged.wait(guard);
            continue;
        }
        // Just the front is looked at, so samples leave in the order queued, across hosts too.
        // Each wake-up goes back to the top, which covers spurious ones and the end of the writer.
        const auto due = transit.front().due;
        if (std::chrono::steady_clock::now() < due) {
            transitChanged.wait_until(guard, due);
            continue;
        }
        OnItsWay way = std::move(transit.front());
        transit.pop_front();
        // Released for the write, so that writers can go on queueing, and because `lock` is taken
        // below.
        guard.unlock();
        const auto since = way.written.time_since_epoch();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
        const eprosima::fastrtps::Time_t written(static_cast<std::int32_t>(seconds.count()),
                                                 static_cast<std::uint32_t>((since - seconds).count()));
        fillGenerated(way.sample, data);
        DataWriter* writer = hosts.at(static_cast<std::size_t>(way.host)).writer;
        // The timestamp is the time of queueing rather than of leaving, so to a reader the sample
        // looks as if it had spent the delay on its way.
        writer->write_w_timestamp(&data, eprosima::fastrtps::rtps::c_InstanceHandle_Unknown, written);
        {
            std::lock_guard<std::mutex> counting(lock);
            ++hosts.at(static_cast<std::size_t>(way.host)).published;
        }
        guard.lock();
    }
}

bool DdsDataWriter::waitForReaders(int host, int count, std::chrono::milliseconds timeout) const {
    DataWriter* writer = impl_->hosts.at(static_cast<std::size_t>(host)).writer;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Polls every 5 ms. The count is read before the deadline is tested, so a timeout of zero
    // still gives one honest check.
    for (;;) {
        PublicationMatchedStatus status;
        writer->get_publication_matched_status(status);
        if (status.current_count >= count) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void DdsDataWriter::addFault(DdsDataFault fault) {
    // The courier and the disposal writer are made before the fault is added, so that a sample
    // which takes the fault finds them ready. If making the disposal writer throws, the fault is
    // not added.
    if (fault.kind == DdsDataFaultKind::InTransport) {
        std::lock_guard<std::mutex> guard(impl_->transitLock);
        if (!impl_->courier.joinable()) impl_->courier = std::thread([this] { impl_->deliver(); });
    }
    if (fault.kind == DdsDataFaultKind::Disposed) {
        std::lock_guard<std::mutex> making(impl_->disposalLock);
        if (!impl_->disposals) impl_->disposals = std::make_unique<DisposalWriter>(impl_->domain, impl_->reach);
    }
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->faults.push_back(fault);
}

// Ends the faults for samples to come. Those already queued by InTransport keep their delay, and
// the courier and the disposal writer stay.
void DdsDataWriter::clearFaults() {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->faults.clear();
}

// Samples on their way are counted when the courier has written them, not when they are queued.
std::uint64_t DdsDataWriter::published(int host) const {
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->hosts.at(static_cast<std::size_t>(host)).published;
}

// Counts the disposals that the RTPS history accepted, over all hosts.
std::uint64_t DdsDataWriter::disposals() const {
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->disposalsSent;
}

}  // namespace halqsim
