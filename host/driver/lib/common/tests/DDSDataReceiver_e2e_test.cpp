// The receiver on a participant of its own against the simulator's DDS data writers on 127.0.0.1
// (unicast only): one filtered reader per module, a reader whose announcement is lost, a
// subscription that cannot be made, participants ended one right after the other, and a teardown
// while a module keeps publishing. Domains: testsupport/DdsFixture.h.

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "common/DDSDataReceiver.h"
#include "testsupport/DdsFixture.h"
#include "transport/ErrorStore.h"
#include "transport/InternalException.h"
#include "transport/dds/DDSDataSubscriber.h"
#include "transport/dds/DDSParticipant.h"

#include <fastdds/dds/domain/DomainParticipant.hpp>
#include <fastdds/dds/subscriber/DataReader.hpp>
#include <fastdds/dds/subscriber/Subscriber.hpp>
#include <fastdds/dds/subscriber/qos/DataReaderQos.hpp>
#include <fastdds/dds/topic/Topic.hpp>

using halqtest::SimFixture;

namespace {

constexpr auto kDeadline = std::chrono::seconds(15);

halqsim::DdsDataSample Marked(uint32_t stream, uint32_t marker)
{
    halqsim::DdsDataSample sample;
    halqsim::DdsDataEntry entry;
    entry.streamId = stream;
    entry.seconds = marker;
    entry.octets.assign(8, 0);
    sample.entries.push_back(entry);
    return sample;
}

bool WaitFor(const LibDDSChassisDataListener& queue, std::size_t count)
{
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (queue.size() < count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return queue.size() >= count;
}

struct Modules {
    explicit Modules(int domain)
        : sim(halqtest::withDds(SimFixture::configFor(SimFixture::Layout::TwoHosts), domain)),
          participant(domain, "127.0.0.1")
    {
    }
    SimFixture sim;
    DDSParticipant participant;
    ErrorStore errors;
};

TEST(DDSDataReceiverE2e, EachModulesSamplesReachItsOwnQueueInOrder)
{
    Modules m(62);
    ASSERT_NE(m.participant.participant, nullptr);
    boost::intrusive_ptr<DDSDataReceiver> receiver(new DDSDataReceiver(m.errors, m.participant.participant));
    std::vector<std::string> hosts{m.sim.host(0), m.sim.host(1), m.sim.host(0)};
    receiver->subscribeParameters(hosts);
    ASSERT_EQ(receiver->topic().listeners.size(), 2u);

    halqsim::DdsDataWriter& writer = *m.sim->ddsDataWriter();
    // Each reader filters for itself: both writers meet both readers.
    ASSERT_TRUE(writer.waitForReaders(0, 2, kDeadline));
    ASSERT_TRUE(writer.waitForReaders(1, 2, kDeadline));
    for (uint32_t k = 0; k < 3; ++k) writer.publish(0, Marked(0x100, k));
    for (uint32_t k = 0; k < 2; ++k) writer.publish(1, Marked(0x200, k));
    LibDDSChassisDataListener& first = *receiver->topic().listeners[0];
    LibDDSChassisDataListener& second = *receiver->topic().listeners[1];
    ASSERT_TRUE(WaitFor(first, 3));
    ASSERT_TRUE(WaitFor(second, 2));
    EXPECT_EQ(receiver->availableRecords(), 2u);

    const struct {
        LibDDSChassisDataListener& queue;
        uint32_t stream;
        uint32_t count;
    } rows[] = {{first, 0x100, 3}, {second, 0x200, 2}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.queue.parameter());
        for (uint32_t k = 0; k < row.count; ++k) {
            DDSOctetHandlePtr sample;
            ASSERT_TRUE(row.queue.tryPop(sample));
            ASSERT_EQ(sample->dataArray.size(), 1u);
            EXPECT_EQ(sample->dataArray[0].parameterID, row.stream) << "only the module's own samples";
            EXPECT_EQ(sample->dataArray[0].time.seconds, k) << "in the order written";
        }
    }
}

// A reader of a topic no module writes, on the receiver's participant: it is announced like the
// receiver's readers and meets nobody.
struct ReaderOfNoModule {
    explicit ReaderOfNoModule(eprosima::fastdds::dds::DomainParticipant* participant)
        : participant(participant),
          subscriber(participant->create_subscriber(eprosima::fastdds::dds::SUBSCRIBER_QOS_DEFAULT)),
          topic(participant->create_topic("ReadByNoModule", "MultiSampleParameterDataArray",
                                          eprosima::fastdds::dds::TOPIC_QOS_DEFAULT)),
          reader(subscriber->create_datareader(topic, eprosima::fastdds::dds::DATAREADER_QOS_DEFAULT))
    {
    }
    ~ReaderOfNoModule()
    {
        subscriber->delete_datareader(reader);
        participant->delete_topic(topic);
        participant->delete_subscriber(subscriber);
    }
    eprosima::fastdds::dds::DomainParticipant* participant;
    eprosima::fastdds::dds::Subscriber* subscriber;
    eprosima::fastdds::dds::Topic* topic;
    eprosima::fastdds::dds::DataReader* reader;
};

// A reader whose announcement never reaches its module, nor the library's own repair of it (the
// discovery writers' heartbeats are lost too), is sent nothing by the module's writer, which drops
// for it every sample written meanwhile. A wait for records announces it again: the records of a
// streaming module come well within the wait, not a second later.
//
// The library sends the gap for the lost announcement with the new one only while the module has
// not acknowledged an announcement of the participant made before it, as when readers of several
// modules are made together. Once the module has acknowledged every earlier one, the gap waits for
// the library's next discovery heartbeat, a second later, and the announcement made again gains
// nothing. So a reader is announced just before the lost one, once the heartbeats are lost, and
// stays unacknowledged whatever the machine's load; it reads a topic of its own, since a module's
// writer that meets two readers of one participant sends to all of that participant's readers.
TEST(DDSDataReceiverE2e, AWaitForRecordsMeetsAModuleThatMissedItsReadersAnnouncement)
{
    SendThroughTestTransportForTests(true);
    struct Lossless {
        ~Lossless()
        {
            LoseAnnouncementsForTests("", false, false);
            SendThroughTestTransportForTests(false);
        }
    } lossless;
    Modules m(155);
    ASSERT_NE(m.participant.participant, nullptr);
    boost::intrusive_ptr<DDSDataReceiver> receiver(new DDSDataReceiver(m.errors, m.participant.participant));
    halqsim::DdsDataWriter& writer = *m.sim->ddsDataWriter();
    // The first reader is met as usual, which leaves discovery done before the loss begins.
    receiver->subscribeParameter(m.sim.host(1));
    ASSERT_TRUE(writer.waitForReaders(1, 1, kDeadline));
    // Each module's filtered topic takes the module's name, which its reader announces.
    LoseAnnouncementsForTests(m.sim.host(0), false, true);
    const ReaderOfNoModule unacknowledged(m.participant.participant);
    ASSERT_NE(unacknowledged.reader, nullptr);
    receiver->subscribeParameter(m.sim.host(0));

    std::atomic<bool> streaming{true};
    std::thread module([&] {
        for (uint32_t k = 0; streaming; ++k) {
            writer.publish(0, Marked(0x100, k));
            writer.publish(1, Marked(0x200, k));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const auto start = std::chrono::steady_clock::now();
    const bool arrived = receiver->waitForRecords(1, 3000);
    const auto took = std::chrono::steady_clock::now() - start;
    streaming = false;
    module.join();
    EXPECT_EQ(AnnouncementsLostForTests(), 1u);
    EXPECT_TRUE(arrived);
    EXPECT_LT(took, std::chrono::milliseconds(600)) << "the records waited for the library's repair";
}

// While a new reader waits to meet its module's writer, another caller's reads of the records go
// on: the module only comes once a read has come through beside the wait.
TEST(DDSDataReceiverE2e, ReadsGoOnWhileANewReaderWaitsForItsModule)
{
    constexpr int kDomain = 67;
    DDSParticipant participant(kDomain, "127.0.0.1");
    ASSERT_NE(participant.participant, nullptr);
    ErrorStore errors;
    boost::intrusive_ptr<DDSDataReceiver> receiver(new DDSDataReceiver(errors, participant.participant));
    // Long enough that only the module's coming ends the wait.
    constexpr auto kWait = std::chrono::seconds(60);
    static_cast<DDSDataSubscriber*>(receiver->topic().subscriptions)->waits.reader = kWait;
    // A reader meets every writer of the topic; its filter only picks the samples.
    const std::string module = "127.0.0.9";

    std::atomic<bool> subscribing{true};
    const auto start = std::chrono::steady_clock::now();
    std::thread subscriber([&] {
        receiver->subscribeParameter(module);
        subscribing = false;
    });
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (receiver->topic().findListener(module) == nullptr && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::size_t available = receiver->availableRecords();
    const bool readBeside = subscribing;
    {
        SimFixture sim(halqtest::withDds(SimFixture::configFor(SimFixture::Layout::TwoHosts), kDomain));
        subscriber.join();
    }
    EXPECT_TRUE(readBeside) << "the read waited for the subscription";
    EXPECT_EQ(available, 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kWait / 2) << "the wait ended at its time, not on the module";
}

TEST(DDSDataReceiverE2e, ASubscriptionThatCannotBeMadeIsNotKept)
{
    Modules m(63);
    ASSERT_NE(m.participant.participant, nullptr);
    boost::intrusive_ptr<DDSDataReceiver> receiver(new DDSDataReceiver(m.errors, m.participant.participant));
    // The filtered topic would take the name of the data topic itself.
    try {
        receiver->subscribeParameter("MultiSampleParameterDataArray");
        FAIL() << "the subscription was made";
    } catch (const InternalException& e) {
        EXPECT_EQ(static_cast<uint32_t>(e.code), 0x80044000U);
        EXPECT_EQ(e.message, "An internal error has occurred: DDS failed to initialize.");
    }
    EXPECT_TRUE(receiver->topic().listeners.empty());
    receiver->subscribeParameter(m.sim.host(1));
    ASSERT_EQ(receiver->topic().listeners.size(), 1u);
    ASSERT_TRUE(m.sim->ddsDataWriter()->waitForReaders(1, 1, kDeadline));
    m.sim->ddsDataWriter()->publish(1, Marked(0x200, 1));
    EXPECT_TRUE(WaitFor(*receiver->topic().listeners[0], 1));
}

// A participant reached over the network (a simulated module) is one of another process to the
// library, on the same host: its samples go over UDP, never handed over directly. Participants
// reached directly share the process's bytes; every prefix is unique.
TEST(DDSDataReceiverE2e, AParticipantReachedOverTheNetworkTakesAPrefixOfAnotherProcess)
{
    DDSParticipant direct(53, "127.0.0.1");
    DDSParticipant apart(53, "127.0.0.1", ParticipantReach::Network);
    DDSParticipant alsoDirect(53, "127.0.0.1");
    ASSERT_NE(direct.participant, nullptr);
    ASSERT_NE(apart.participant, nullptr);
    ASSERT_NE(alsoDirect.participant, nullptr);
    const eprosima::fastrtps::rtps::GUID_t own = direct.participant->guid();
    const eprosima::fastrtps::rtps::GUID_t other = apart.participant->guid();
    EXPECT_TRUE(own.is_on_same_process_as(alsoDirect.participant->guid()));
    EXPECT_FALSE(own.is_on_same_process_as(other));
    EXPECT_TRUE(own.is_on_same_host_as(other));
    const eprosima::fastrtps::rtps::GuidPrefix_t made = ParticipantPrefix(53, ParticipantReach::Network);
    EXPECT_NE(made, other.guidPrefix);
    EXPECT_EQ(std::memcmp(made.value, other.guidPrefix.value, 8), 0) << "the same other process";
}

// A session's participant ended right before another's of the same process (two sessions closed
// one after the other, a simulator beside a session), the other's writer matched with the first's
// reader: the second's farewells must not reach the endpoints of the first, which are gone
// (participants of one process reach each other directly). A race inside the DDS library: a
// segmentation fault in a few of a thousand ends, so each case ends thirty.
TEST(DDSDataReceiverE2e, ParticipantsOfOneProcessEndOneRightAfterTheOther)
{
    halqsim::SimulatorConfig config = halqtest::withDds(SimFixture::configFor(SimFixture::Layout::TwoHosts), 191);
    config.ddsReachedDirectly = true;
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(testing::Message() << "end " << i);
        SimFixture sim(config);
        DDSParticipant participant(191, "127.0.0.1");
        ASSERT_NE(participant.participant, nullptr);
        ErrorStore errors;
        boost::intrusive_ptr<DDSDataReceiver> receiver(new DDSDataReceiver(errors, participant.participant));
        receiver->subscribeParameter(sim.host(1));
        ASSERT_TRUE(sim->ddsDataWriter()->waitForReaders(1, 1, kDeadline));
        // The receiver, then the session's participant, then the simulator's, at once.
    }
}

TEST(DDSDataReceiverE2e, NoSampleReachesAQueueOnceItsReaderIsGone)
{
    Modules m(64);
    ASSERT_NE(m.participant.participant, nullptr);
    LibDDSChassisDataListener queue(m.sim.host(0));
    auto subscriber = std::make_unique<DDSDataSubscriber>(m.participant.participant);
    subscriber->subscribe(queue);
    ASSERT_TRUE(m.sim->ddsDataWriter()->waitForReaders(0, 1, kDeadline));

    std::atomic<bool> stop{false};
    std::thread module([&] {
        for (uint32_t k = 0; !stop; ++k) {
            m.sim->ddsDataWriter()->publish(0, Marked(0x100, k));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const bool arrived = WaitFor(queue, 20);
    subscriber.reset();
    const std::size_t kept = queue.size();
    // The module goes on publishing for a while: nothing more may arrive.
    const uint64_t before = m.sim->ddsDataWriter()->published(0);
    while (m.sim->ddsDataWriter()->published(0) < before + 50)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop = true;
    module.join();
    EXPECT_TRUE(arrived);
    EXPECT_EQ(queue.size(), kept);
}

} // namespace
