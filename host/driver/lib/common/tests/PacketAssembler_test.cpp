#include "common/PacketAssembler.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/ClientQueue.h"
#include "common/StreamManager.h"
#include "testsupport/PacketMaker.h"
#include "transport/ErrorStore.h"
#include "vrtgen/VrtBuilder.h"

namespace {

// Stream ids of card 102. kSub is CH1 with sub-index 5: numerically the largest, yet in stream-id
// order it sorts with channel 1, before CH2.
constexpr uint32_t kCh1 = 0x010201;
constexpr uint32_t kCh2 = 0x010202;
constexpr uint32_t kCh3 = 0x010203;
constexpr uint32_t kSub = 0x05010201;

// Builds the packets of these tests.
class PacketMaker : public halqtest::PacketBuffers {
public:
    // IF data, class 1, integer seconds = tag, so a packet can be recognised in a record; the
    // real-time fraction and the packet count as given.
    VRTDataPacketPtr data(uint32_t streamId, uint32_t tag, uint64_t picoseconds = 0, unsigned count = 0) {
        vrtgen::Prefix prefix;
        prefix.streamId = streamId;
        prefix.count = count;
        prefix.time = vrtgen::Timestamp{tag, picoseconds};
        std::vector<uint32_t> words;
        vrtgen::PacketWriter writer(words, prefix);
        writer.word(0x00000100);
        writer.finish();
        return new VRTDataPacket(descriptor(words), 0, false);
    }
    // A context-only packet carrying a multifunction trigger context with the given repeat count.
    VRTDataPacketPtr trigger(uint32_t streamId, uint32_t repeat) {
        vrtgen::Prefix prefix;
        prefix.streamId = streamId;
        prefix.informationClass = vrtgen::kInformationClassTrigger;
        vrtgen::MultifunctionInfo fields;
        fields.repeatCount = repeat;
        std::vector<uint32_t> host;
        vrtgen::appendMultifunctionInfo(host, prefix, fields);
        return contextOnly(host);
    }
};

// What a record holds: per packet its stream id and tag (context-only packets tag 0).
using Shape = std::vector<std::pair<uint32_t, uint32_t>>;

class PacketAssemblerTest : public ::testing::Test {
protected:
    PacketAssemblerTest() : manager(errors, nullptr), client(new DigitizerClient(errors, manager)) {
        distributor.addClient(client);
    }

    void subscribe(std::vector<int32_t> clientIds, StreamIdSet enabled, StreamIdSet secondary = {}) {
        distributor.setEnabledStreams(enabled);
        distributor.setSecondaryStreams(secondary);
        client->setStreamIds(clientIds);
    }

    // The records `from` holds (the fixture's client when null), emptying it.
    std::vector<Shape> drain(DigitizerClient* from = nullptr) {
        DigitizerClient& queue = from != nullptr ? *from : *client;
        std::vector<Shape> shapes;
        while (queue.size() > 0) {
            Record record;
            queue.pop(record);
            Shape shape;
            for (const auto& packet : record)
                shape.emplace_back(packet->getStreamId(), packet->contextOnly ? 0 : packet->integerSeconds);
            shapes.push_back(shape);
        }
        return shapes;
    }

    ErrorStore errors;
    StreamManager manager;
    PacketDistributor distributor;
    boost::intrusive_ptr<DigitizerClient> client;
    PacketMaker make;
};

TEST_F(PacketAssemblerTest, RecordsFollowArrivalOrderAndStreamIdOrder) {
    struct Arrival {
        uint32_t stream;
        uint32_t tag;
        // A state-and-event flag: the arrival is that event's context-only packet.
        uint32_t event = 0;
    };
    struct Case {
        const char* what;
        std::vector<int32_t> clientIds;
        StreamIdSet secondary;
        std::vector<Arrival> arrivals;
        std::vector<bool> pushedAt;
        std::vector<Shape> records;
    };
    const std::vector<Case> cases = {
        {"k-th packets of each stream pair up", {kCh1, kCh2}, {}, {{kCh1, 1}, {kCh1, 2}, {kCh2, 3}, {kCh2, 4}},
         {false, false, true, true}, {{{kCh1, 1}, {kCh2, 3}}, {{kCh1, 2}, {kCh2, 4}}}},
        {"stream-id order, not numeric order", {kCh2, int32_t(kSub)}, {}, {{kCh2, 1}, {kSub, 2}},
         {false, true}, {{{kSub, 2}, {kCh2, 1}}}},
        {"a secondary packet joins the next record", {kCh1, kCh2}, {kCh2}, {{kCh2, 1}, {kCh1, 2}, {kCh1, 3}},
         {false, true, true}, {{{kCh1, 2}, {kCh2, 1}}, {{kCh1, 3}}}},
        {"packets of unsubscribed streams are ignored", {kCh1, kCh2}, {}, {{kCh3, 1}, {kCh1, 2}, {kCh2, 3}},
         {false, false, true}, {{{kCh1, 2}, {kCh2, 3}}}},
        {"an overflow goes with its stream's next packet",
         {kCh1, kCh2},
         {},
         {{kCh1, 0, vrtgen::kFifoOverflow}, {kCh1, 1}, {kCh2, 2}, {kCh1, 3}, {kCh2, 4}},
         {false, false, true, false, true},
         {{{kCh1, 0}, {kCh1, 1}, {kCh2, 2}}, {{kCh1, 3}, {kCh2, 4}}}},
        {"a dropped trigger behind a waiting packet waits for the stream's next one",
         {kCh1, kCh2},
         {},
         {{kCh1, 1}, {kCh1, 0, vrtgen::kTriggerDropped}, {kCh2, 2}, {kCh2, 3}, {kCh1, 4}},
         {false, false, true, false, true},
         {{{kCh1, 1}, {kCh2, 2}}, {{kCh1, 0}, {kCh1, 4}, {kCh2, 3}}}},
        {"an event of a secondary stream joins the next record", {kCh1, kCh2}, {kCh2},
         {{kCh2, 0, vrtgen::kFifoOverflow}, {kCh1, 1}}, {false, true}, {{{kCh1, 1}, {kCh2, 0}}}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.what);
        subscribe(c.clientIds, {kCh1, kCh2, kSub, kCh3}, c.secondary);
        for (std::size_t k = 0; k < c.arrivals.size(); ++k) {
            const std::size_t before = client->size();
            const Arrival& a = c.arrivals[k];
            distributor.deliver(a.event ? make.event(a.stream, a.event) : make.data(a.stream, a.tag));
            EXPECT_EQ(client->size() > before, c.pushedAt[k]) << "arrival " << k;
        }
        EXPECT_EQ(drain(), c.records);
    }
}

// A stream that lost an instant's packet on the way never delivers it: the other streams'
// packets of that instant go, the next fetch warns that data was lost, and every record holds
// packets of one instant. The streams' times are seconds (a record period of 1 s) unless a row
// says otherwise; each stream is timed from its own packets, so time bases need not agree.
TEST_F(PacketAssemblerTest, RecordsJoinThePacketsOfOneInstant) {
    // Stream 0: the subscriptions are cleared there.
    struct Arrival {
        uint32_t stream;
        uint32_t seconds;
        uint64_t picoseconds = 0;
        unsigned count = 0;
        // A state-and-event flag: the arrival is that event's context-only packet.
        uint32_t event = 0;
    };
    struct Case {
        const char* what;
        std::vector<int32_t> clientIds;
        StreamIdSet secondary;
        std::vector<Arrival> arrivals;
        std::vector<Shape> records;
        bool lossReported;
    };
    constexpr uint64_t kHundredth = 10000000000ULL;
    const std::vector<Case> cases = {
        {"one instant one stream lost goes from the others",
         {kCh1, kCh2},
         {},
         {{kCh1, 1}, {kCh2, 1}, {kCh1, 2}, {kCh2, 2}, {kCh1, 3}, {kCh2, 4}, {kCh1, 4}},
         {{{kCh1, 1}, {kCh2, 1}}, {{kCh1, 2}, {kCh2, 2}}, {{kCh1, 4}, {kCh2, 4}}},
         true},
        {"several instants lost in a row, the lacking stream's packet first",
         {kCh1, kCh2},
         {},
         {{kCh1, 1}, {kCh2, 1}, {kCh1, 2}, {kCh2, 2}, {kCh2, 5}, {kCh1, 3}, {kCh1, 4}, {kCh1, 5}, {kCh1, 6}, {kCh2, 6}},
         {{{kCh1, 1}, {kCh2, 1}}, {{kCh1, 2}, {kCh2, 2}}, {{kCh1, 5}, {kCh2, 5}}, {{kCh1, 6}, {kCh2, 6}}},
         true},
        {"streams that lost different instants each give up their packets of the others'",
         {kCh1, kCh2, kCh3},
         {},
         {{kCh1, 1}, {kCh2, 1}, {kCh3, 1}, {kCh1, 2}, {kCh2, 2}, {kCh3, 2}, {kCh1, 4}, {kCh2, 3}, {kCh3, 3},
          {kCh2, 4}, {kCh1, 5}, {kCh2, 5}, {kCh3, 5}},
         {{{kCh1, 1}, {kCh2, 1}, {kCh3, 1}}, {{kCh1, 2}, {kCh2, 2}, {kCh3, 2}}, {{kCh1, 5}, {kCh2, 5}, {kCh3, 5}}},
         true},
        {"time bases 99.4 s apart",
         {kCh1, kCh2},
         {},
         {{kCh1, 1}, {kCh2, 100, 40 * kHundredth}, {kCh1, 2}, {kCh2, 101, 40 * kHundredth},
          {kCh2, 103, 40 * kHundredth}, {kCh1, 3}, {kCh1, 4}},
         {{{kCh1, 1}, {kCh2, 100}}, {{kCh1, 2}, {kCh2, 101}}, {{kCh1, 4}, {kCh2, 103}}},
         true},
        {"the first record after a trigger's pause lost",
         {kCh1, kCh2},
         {},
         {{kCh1, 1}, {kCh2, 1}, {kCh1, 2}, {kCh2, 2}, {kCh1, 10}, {kCh2, 11}, {kCh1, 11}},
         {{{kCh1, 1}, {kCh2, 1}}, {{kCh1, 2}, {kCh2, 2}}, {{kCh1, 11}, {kCh2, 11}}},
         true},
        {"a pause of about two and a half periods, a fiftieth of a period longer on one stream",
         {kCh1, kCh2},
         {},
         {{kCh1, 1}, {kCh2, 1, kHundredth}, {kCh1, 2}, {kCh2, 2, kHundredth}, {kCh1, 4, 49 * kHundredth},
          {kCh2, 4, 52 * kHundredth}, {kCh1, 5, 49 * kHundredth}, {kCh2, 5, 52 * kHundredth}},
         {{{kCh1, 1}, {kCh2, 1}}, {{kCh1, 2}, {kCh2, 2}}, {{kCh1, 4}, {kCh2, 4}}, {{kCh1, 5}, {kCh2, 5}}},
         false},
        {"a stream that starts late",
         {kCh1, kCh2},
         {},
         {{kCh1, 1}, {kCh1, 2}, {kCh1, 3}, {kCh1, 4}, {kCh2, 7}, {kCh2, 8}, {kCh2, 9}, {kCh2, 10}},
         {{{kCh1, 1}, {kCh2, 7}}, {{kCh1, 2}, {kCh2, 8}}, {{kCh1, 3}, {kCh2, 9}}, {{kCh1, 4}, {kCh2, 10}}},
         false},
        {"packet counts that skip (a new connection, a corrupt packet dropped), times that do not",
         {kCh1, kCh2},
         {},
         {{kCh1, 1, 0, 0}, {kCh2, 1, 0, 7}, {kCh1, 2, 0, 1}, {kCh2, 2, 0, 0}, {kCh1, 3, 0, 5}, {kCh2, 3, 0, 1},
          {kCh1, 4, 0, 6}, {kCh2, 4, 0, 4}},
         {{{kCh1, 1}, {kCh2, 1}}, {{kCh1, 2}, {kCh2, 2}}, {{kCh1, 3}, {kCh2, 3}}, {{kCh1, 4}, {kCh2, 4}}},
         false},
        {"records of different lengths join in arrival order",
         {kCh1, kCh2},
         {},
         {{kCh1, 1}, {kCh2, 2}, {kCh1, 2}, {kCh2, 4}, {kCh1, 3}, {kCh2, 6}, {kCh1, 4}, {kCh2, 8}},
         {{{kCh1, 1}, {kCh2, 2}}, {{kCh1, 2}, {kCh2, 4}}, {{kCh1, 3}, {kCh2, 6}}, {{kCh1, 4}, {kCh2, 8}}},
         false},
        {"a stream whose time went back joins in arrival order",
         {kCh1, kCh2},
         {},
         {{kCh1, 5}, {kCh2, 5}, {kCh1, 6}, {kCh2, 6}, {kCh1, 7}, {kCh2, 1}, {kCh1, 8}, {kCh2, 2}},
         {{{kCh1, 5}, {kCh2, 5}}, {{kCh1, 6}, {kCh2, 6}}, {{kCh1, 7}, {kCh2, 1}}, {{kCh1, 8}, {kCh2, 2}}},
         false},
        {"after a clear every stream is timed afresh",
         {kCh1, kCh2},
         {},
         {{kCh1, 1}, {kCh2, 1}, {kCh1, 2}, {kCh2, 2}, {0, 0}, {kCh1, 10}, {kCh2, 20}, {kCh1, 11}, {kCh2, 21}},
         {{{kCh1, 10}, {kCh2, 20}}, {{kCh1, 11}, {kCh2, 21}}},
         false},
        {"a secondary packet waits for the record made; an event stays with its stream's next packet",
         {kCh1, kCh2, kCh3},
         {kCh3},
         {{kCh1, 1}, {kCh2, 1}, {kCh1, 2}, {kCh2, 2}, {kCh3, 9}, {kCh1, 3}, {kCh2, 0, 0, 0, vrtgen::kFifoOverflow},
          {kCh2, 4}, {kCh1, 4}},
         {{{kCh1, 1}, {kCh2, 1}}, {{kCh1, 2}, {kCh2, 2}}, {{kCh1, 4}, {kCh2, 0}, {kCh2, 4}, {kCh3, 9}}},
         true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.what);
        subscribe(c.clientIds, {kCh1, kCh2, kSub, kCh3}, c.secondary);
        for (const Arrival& a : c.arrivals) {
            if (a.stream == 0)
                distributor.clearSubscriptions();
            else if (a.event)
                distributor.deliver(make.event(a.stream, a.event));
            else
                distributor.deliver(make.data(a.stream, a.seconds, a.picoseconds, a.count));
        }
        // A fetch that takes nothing still reports what went before the records queued.
        std::string names, context;
        std::vector<double> samples, seconds, fractions;
        client->fetchRecords(0, names, samples, seconds, fractions, context);
        EXPECT_EQ(drain(), c.records);
        bool lossReported = false;
        for (int32_t code = 1; code != 0;) {
            std::string text;
            errors.popError(code, text);
            lossReported = lossReported || code == 0x00044000;
        }
        EXPECT_EQ(lossReported, c.lossReported);
        distributor.clearSubscriptions();
    }
}

TEST_F(PacketAssemblerTest, ClientIdsOutsideTheEnabledSetReceiveNothingUntilEnabled) {
    subscribe({int32_t(kCh1)}, {kCh2});
    distributor.deliver(make.data(kCh1, 1));
    EXPECT_EQ(client->size(), 0u);
    EXPECT_TRUE(client->getQueueInfo().empty());

    distributor.setEnabledStreams({kCh1, kCh2});
    distributor.deliver(make.data(kCh1, 2));
    EXPECT_EQ(drain(), (std::vector<Shape>{{{kCh1, 2}}}));
}

TEST_F(PacketAssemblerTest, ChangingAnySetDropsWaitingPacketsButKeepsPushedRecords) {
    subscribe({int32_t(kCh1), int32_t(kCh2)}, {kCh1, kCh2});
    distributor.deliver(make.data(kCh1, 1));
    distributor.deliver(make.data(kCh2, 2));
    distributor.deliver(make.data(kCh1, 3));
    EXPECT_EQ(client->getQueueInfo(), (std::map<uint32_t, std::size_t>{{kCh1, 1}, {kCh2, 0}}));

    distributor.setEnabledStreams({kCh1, kCh2});
    EXPECT_EQ(client->getQueueInfo(), (std::map<uint32_t, std::size_t>{{kCh1, 0}, {kCh2, 0}}));
    distributor.deliver(make.data(kCh2, 4));
    distributor.deliver(make.data(kCh1, 5));
    EXPECT_EQ(drain(), (std::vector<Shape>{{{kCh1, 1}, {kCh2, 2}}, {{kCh1, 5}, {kCh2, 4}}}));

    distributor.deliver(make.data(kCh1, 6));
    client->setStreamIds({int32_t(kCh1), int32_t(kCh2)});
    EXPECT_EQ(client->getQueueInfo().at(kCh1), 0u);
}

TEST_F(PacketAssemblerTest, ContextWithRepeatCountZeroJoinsEveryLaterRecord) {
    subscribe({int32_t(kCh1), int32_t(kCh2)}, {kCh1, kCh2});
    distributor.deliver(make.trigger(kCh1, 0));
    distributor.deliver(make.data(kCh2, 1));
    distributor.deliver(make.data(kCh2, 2));
    distributor.deliver(make.data(kCh2, 3));
    EXPECT_EQ(drain(), (std::vector<Shape>{{{kCh1, 0}, {kCh2, 1}}, {{kCh1, 0}, {kCh2, 2}}, {{kCh1, 0}, {kCh2, 3}}}));

    // A newer packet of the same stream behind it takes over instead of being held back forever.
    distributor.deliver(make.data(kCh1, 4));
    distributor.deliver(make.data(kCh2, 5));
    distributor.deliver(make.data(kCh2, 6));
    distributor.deliver(make.data(kCh1, 7));
    EXPECT_EQ(drain(), (std::vector<Shape>{{{kCh1, 0}, {kCh2, 5}}, {{kCh1, 4}, {kCh2, 6}}}));
    EXPECT_EQ(client->getQueueInfo().at(kCh1), 1u);
}

// A card thread queues a packet and then assembles; a set change may come between. When it leaves
// no stream that a record waits for, the assemble that follows pushes no record: an empty one
// would be read as a record without a packet.
TEST_F(PacketAssemblerTest, AnAssembleAfterASetChangeLeftNothingToWaitForPushesNoRecord) {
    struct Case {
        const char* what;
        StreamIdSet enabled;
        StreamIdSet secondary;
    };
    const Case cases[] = {
        {"no stream of the client enabled any more", {kCh3}, {}},
        {"only secondary streams left", {kCh2}, {kCh2}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << cases[i].what);
        subscribe({int32_t(kCh1), int32_t(kCh2)}, {kCh1, kCh2});
        distributor.deliver(make.data(kCh1, 1));
        distributor.setEnabledStreams(cases[i].enabled);
        distributor.setSecondaryStreams(cases[i].secondary);
        EXPECT_FALSE(client->getAssembler()->assemble());
        EXPECT_EQ(client->size(), 0u);
    }
}

// A card thread hands the packets of one receive on together. Its records are those its packets
// delivered one after the other make, each as often as its copies say: in arrival order, events
// in front of their stream's packet, a lost instant dropped, a repeated trigger in as many
// records, the packets of held streams in none.
TEST_F(PacketAssemblerTest, AReceiveHandedOnTogetherFormsTheRecordsOfItsPacketsOneByOne) {
    struct Step {
        char kind; // 'd' data (tag = seconds), 'e' FIFO overflow event, 't' trigger of `copies` repeats
        uint32_t stream;
        uint32_t tag;
        uint32_t copies;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        bool hold;
        std::size_t records;
    };
    const Case cases[] = {
        {"two streams, several records, an event in front of a packet",
         {{'d', kCh1, 1, 1}, {'d', kCh2, 1, 1}, {'d', kCh1, 2, 1}, {'e', kCh2, 0, 1}, {'d', kCh2, 2, 1},
          {'d', kCh1, 3, 1}, {'d', kCh1, 4, 1}, {'d', kCh2, 3, 1}},
         false, 3},
        {"a stream lost the instant of second 3",
         {{'d', kCh1, 1, 1}, {'d', kCh2, 1, 1}, {'d', kCh1, 2, 1}, {'d', kCh2, 2, 1}, {'d', kCh1, 3, 1},
          {'d', kCh1, 4, 1}, {'d', kCh2, 4, 1}},
         false, 3},
        {"a trigger repeated three times",
         {{'t', kCh1, 0, 3}, {'d', kCh2, 1, 1}, {'d', kCh2, 2, 1}, {'d', kCh2, 3, 1}, {'d', kCh2, 4, 1}}, false, 3},
        {"the enabled streams held", {{'d', kCh1, 1, 1}, {'d', kCh2, 1, 1}, {'d', kCh1, 2, 1}}, true, 0},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.what);
        PacketDistributor oneByOne;
        boost::intrusive_ptr<DigitizerClient> single(new DigitizerClient(errors, manager));
        oneByOne.addClient(single);
        PacketDistributor* const both[] = {&distributor, &oneByOne};
        for (PacketDistributor* side : both) {
            side->setEnabledStreams({kCh1, kCh2});
            side->setSecondaryStreams({});
            if (c.hold)
                side->holdEnabledStreams();
        }
        client->setStreamIds({int32_t(kCh1), int32_t(kCh2)});
        single->setStreamIds({int32_t(kCh1), int32_t(kCh2)});
        PacketBatch batch;
        for (const Step& step : c.steps) {
            VRTDataPacketPtr packet = step.kind == 'd'   ? make.data(step.stream, step.tag)
                                      : step.kind == 'e' ? make.event(step.stream, vrtgen::kFifoOverflow)
                                                         : make.trigger(step.stream, step.copies);
            for (uint32_t copy = 0; copy < step.copies; ++copy)
                oneByOne.deliver(packet);
            batch.push_back(BuiltPacket{packet, step.copies});
        }
        distributor.deliver(batch);

        const std::vector<Shape> together = drain();
        const std::vector<Shape> apart = drain(single.get());
        EXPECT_EQ(together.size(), c.records);
        EXPECT_EQ(together, apart);
        EXPECT_EQ(client->getQueueInfo(), single->getQueueInfo());
        distributor.releaseEnabledStreams();
        oneByOne.releaseEnabledStreams();
        client->clear();
        distributor.clearSubscriptions();
    }
}

// A measurement start holds the enabled streams from before it empties the queues until it
// switches the new measurement's streams on: the packets of the streams enabled then or since
// reach no record meanwhile, while a client of streams that flow on their own takes its own.
TEST_F(PacketAssemblerTest, WhileTheEnabledStreamsAreHeldTheirPacketsFormNoRecord) {
    boost::intrusive_ptr<TachClient> tach(new TachClient(errors, manager));
    distributor.addClient(tach);
    subscribe({int32_t(kCh1), int32_t(kCh2)}, {kCh1, kCh3});
    tach->setStreamIds({int32_t(kCh3)});

    distributor.holdEnabledStreams();
    distributor.deliver(make.data(kCh1, 1));
    // The new measurement's set joins the held one.
    distributor.setEnabledStreams({kCh1, kCh2});
    distributor.deliver(make.data(kCh2, 2));
    distributor.deliver(make.data(kCh1, 3));
    distributor.deliver(make.data(kCh3, 4));
    EXPECT_EQ(client->size(), 0u);
    EXPECT_EQ(client->getQueueInfo(), (std::map<uint32_t, std::size_t>{{kCh1, 0}, {kCh2, 0}}));
    EXPECT_EQ(tach->size(), 1u) << "a stream that flows on its own is not held";

    distributor.releaseEnabledStreams();
    distributor.deliver(make.data(kCh2, 5));
    distributor.deliver(make.data(kCh1, 6));
    EXPECT_EQ(drain(), (std::vector<Shape>{{{kCh1, 6}, {kCh2, 5}}}));
}

TEST_F(PacketAssemblerTest, RemoveStreamClearsOnlyClientsThatSubscribeIt) {
    boost::intrusive_ptr<DigitizerClient> other(new DigitizerClient(errors, manager));
    distributor.addClient(other);
    subscribe({int32_t(kCh1)}, {kCh1, kCh2});
    other->setStreamIds({int32_t(kCh2)});
    distributor.deliver(make.data(kCh1, 1));
    distributor.deliver(make.data(kCh2, 2));
    ASSERT_EQ(client->size(), 1u);
    ASSERT_EQ(other->size(), 1u);

    distributor.removeStream(kCh2);
    EXPECT_EQ(client->size(), 1u);
    EXPECT_EQ(other->size(), 0u);

    // The sets stay: the stream keeps flowing to the client afterwards.
    distributor.deliver(make.data(kCh2, 3));
    EXPECT_EQ(other->size(), 1u);

    distributor.clearSubscriptions();
    EXPECT_EQ(client->size(), 0u);
    EXPECT_EQ(other->size(), 0u);
}

TEST_F(PacketAssemblerTest, RemoveStreamEmptiesThePerStreamQueues) {
    subscribe({int32_t(kCh1), int32_t(kCh2)}, {kCh1, kCh2});
    distributor.deliver(make.data(kCh1, 1));
    distributor.deliver(make.data(kCh1, 2));
    distributor.deliver(make.data(kCh2, 3));
    distributor.removeStream(kCh1);
    EXPECT_EQ(client->size(), 0u);
    EXPECT_EQ(client->getQueueInfo(), (std::map<uint32_t, std::size_t>{{kCh1, 0}, {kCh2, 0}}));
}

TEST_F(PacketAssemblerTest, RegisteringTwiceKeepsOneAssembler) {
    const auto first = client->getAssembler();
    distributor.addClient(client);
    EXPECT_EQ(distributor.clientCount(), 1u);
    EXPECT_EQ(client->getAssembler(), first);
    client->setStreamIds({int32_t(kCh2), int32_t(kCh1)});
    EXPECT_EQ(first->getStreamIds(), (StreamIdSet{kCh1, kCh2}));
}

// A digitizer client that counts its destruction.
class CountedClient : public DigitizerClient {
public:
    CountedClient(ErrorStore& errors, StreamManager& manager, int& freed)
        : DigitizerClient(errors, manager), freedCount(freed) {}
    ~CountedClient() override { ++freedCount; }

private:
    int& freedCount;
};

// A client whose last outside reference is gone (its reader or callback thread ended) gets no more
// packets, and the next registration or set change frees it with its assembler. A client still
// held stays registered, closed or not: a callback registration waits closed for its period.
TEST_F(PacketAssemblerTest, AClientNobodyHoldsIsPassedByThenDroppedWithItsAssembler) {
    struct Case {
        const char* change;
        std::function<void()> apply;
    };
    const std::vector<Case> cases = {
        {"another registration", [&] { distributor.addClient(new DigitizerClient(errors, manager)); }},
        {"a registration again of a held client", [&] { distributor.addClient(client); }},
        {"new enabled streams", [&] { distributor.setEnabledStreams({kCh1, kCh2}); }},
        {"new secondary streams", [&] { distributor.setSecondaryStreams({}); }},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << cases[i].change);
        subscribe({int32_t(kCh1), int32_t(kCh2)}, {kCh1, kCh2});
        boost::intrusive_ptr<DigitizerClient> closed(new DigitizerClient(errors, manager));
        distributor.addClient(closed);
        closed->setStreamIds({int32_t(kCh2)});
        closed->close();
        int freed = 0;
        boost::intrusive_ptr<DigitizerClient> gone(new CountedClient(errors, manager, freed));
        distributor.addClient(gone);
        gone->setStreamIds({int32_t(kCh1), int32_t(kCh2)});
        const boost::shared_ptr<PacketAssembler> assembler = gone->getAssembler();
        const std::size_t registered = distributor.clientCount();

        gone.reset();
        distributor.deliver(make.data(kCh1, 1));
        EXPECT_EQ(assembler->getQueueInfo().at(kCh1), 0u) << "an abandoned client still takes packets";
        EXPECT_EQ(client->getQueueInfo().at(kCh1), 1u);
        EXPECT_EQ(freed, 0);

        cases[i].apply();
        EXPECT_EQ(freed, 1);
        EXPECT_EQ(assembler.use_count(), 1) << "the distributor still holds the assembler";
        // The new client of the first row is abandoned at once: it waits for the next change.
        EXPECT_EQ(distributor.clientCount(), registered - 1 + (i == 0 ? 1 : 0));
        distributor.deliver(make.data(kCh2, 2));
        EXPECT_EQ(closed->size(), 1u) << "a closed client that is still held lost its registration";
        client->clear();
    }
}

// Clients that come and go (a reader per session, a callback per registration) leave the
// registrations as they were, while packets flow.
TEST_F(PacketAssemblerTest, ClientsThatComeAndGoLeaveTheRegistrationsFlat) {
    subscribe({int32_t(kCh1)}, {kCh1});
    const std::size_t before = distributor.clientCount();
    std::atomic<bool> done{false};
    std::thread card([&] {
        uint32_t tag = 0;
        while (!done)
            distributor.deliver(make.data(kCh1, ++tag));
    });
    std::size_t most = 0;
    for (int cycle = 0; cycle < 100; ++cycle) {
        boost::intrusive_ptr<DigitizerClient> reader(new DigitizerClient(errors, manager));
        distributor.addClient(reader);
        reader->setStreamIds({int32_t(kCh1)});
        most = std::max(most, distributor.clientCount());
    }
    done = true;
    card.join();
    EXPECT_EQ(most, before + 1);
    distributor.setEnabledStreams({kCh1});
    EXPECT_EQ(distributor.clientCount(), before);
}

// Card threads deliver concurrently: every record stays complete and the k-th packets pair up.
TEST_F(PacketAssemblerTest, ConcurrentDeliveriesFormCompleteRecords) {
    subscribe({int32_t(kCh1), int32_t(kCh2)}, {kCh1, kCh2});
    constexpr uint32_t kPackets = 2000;
    std::vector<VRTDataPacketPtr> first, second;
    for (uint32_t k = 1; k <= kPackets; ++k) {
        first.push_back(make.data(kCh1, k));
        second.push_back(make.data(kCh2, k));
    }
    std::thread a([&] { for (auto& p : first) distributor.deliver(p); });
    std::thread b([&] { for (auto& p : second) distributor.deliver(p); });
    a.join();
    b.join();
    const auto records = drain();
    ASSERT_EQ(records.size(), kPackets);
    for (uint32_t k = 0; k < kPackets; ++k)
        ASSERT_EQ(records[k], (Shape{{kCh1, k + 1}, {kCh2, k + 1}})) << "record " << k;
}

// Many card threads at once, as an instrument of many cards delivers, one with an overflow event in
// front of every tenth packet: the record whose last packet comes from whichever thread is made,
// none is left waiting at the end, and each holds the k-th packet of every stream.
TEST_F(PacketAssemblerTest, ManyCardThreadsFormEveryRecordWhole) {
    constexpr uint32_t kPackets = 500;
    std::vector<uint32_t> streams;
    for (uint32_t card = 2; card <= 9; ++card)
        for (uint32_t channel = 1; channel <= 2; ++channel)
            streams.push_back(0x010000 | (card << 8) | channel);
    subscribe(std::vector<int32_t>(streams.begin(), streams.end()), StreamIdSet(streams.begin(), streams.end()));
    std::vector<std::vector<VRTDataPacketPtr>> cards(streams.size() / 2);
    for (uint32_t k = 1; k <= kPackets; ++k)
        for (std::size_t s = 0; s < streams.size(); ++s) {
            if (s == 0 && k % 10 == 0)
                cards[0].push_back(make.event(streams[0], vrtgen::kFifoOverflow));
            cards[s / 2].push_back(make.data(streams[s], k));
        }
    std::vector<std::thread> threads;
    for (auto& packets : cards)
        threads.emplace_back([&] {
            for (auto& p : packets)
                distributor.deliver(p);
        });
    for (std::thread& t : threads)
        t.join();
    const auto records = drain();
    ASSERT_EQ(records.size(), kPackets);
    for (uint32_t k = 0; k < kPackets; ++k) {
        Shape expected;
        if ((k + 1) % 10 == 0)
            expected.emplace_back(streams[0], 0);
        for (uint32_t stream : streams)
            expected.emplace_back(stream, k + 1);
        ASSERT_EQ(records[k], expected) << "record " << k;
    }
}

// Subscriptions are cleared at a measurement start while the cards may still deliver.
TEST_F(PacketAssemblerTest, ClearingWhileDeliveringKeepsRecordsWhole) {
    subscribe({int32_t(kCh1), int32_t(kCh2)}, {kCh1, kCh2});
    std::vector<VRTDataPacketPtr> packets;
    for (uint32_t k = 1; k <= 3000; ++k)
        packets.push_back(make.data(k % 2 ? kCh1 : kCh2, k));
    std::atomic<bool> done{false};
    std::thread card([&] {
        for (auto& p : packets)
            distributor.deliver(p);
        done = true;
    });
    while (!done)
        distributor.clearSubscriptions();
    card.join();
    for (const Shape& record : drain()) {
        ASSERT_EQ(record.size(), 2u);
        EXPECT_EQ(record[0].first, kCh1);
        EXPECT_EQ(record[1].first, kCh2);
    }
}

// A card thread forms records under the assembler's lock and wakes a waiting reader under the
// client's; a stream-id change takes the assembler's lock too. The change, the card thread and
// the reader all go on: the change never waits for the assembler while it holds the client's lock.
TEST_F(PacketAssemblerTest, AStreamIdChangeWhileACardThreadWakesAWaitingReaderGoesThrough) {
    subscribe({int32_t(kCh1), int32_t(kCh2)}, {kCh1, kCh2});
    std::vector<VRTDataPacketPtr> packets;
    for (uint32_t k = 1; k <= 100000; ++k) {
        packets.push_back(make.data(kCh1, k));
        packets.push_back(make.data(kCh2, k));
    }
    std::atomic<bool> delivered{false};
    std::atomic<bool> finished{false};
    std::atomic<size_t> sent{0};
    // Locked for good, the test cannot end on its own: it says so and stops the program. Locked is
    // a card thread that delivers nothing for a minute; the whole run may take longer on a slow
    // machine (a sanitizer's build on two busy cores), while every step still goes through.
    std::thread watchdog([&] {
        size_t last = sent.load();
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!finished.load()) {
            if (const size_t now = sent.load(); now != last) {
                last = now;
                limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            } else if (std::chrono::steady_clock::now() > limit) {
                std::fprintf(stderr, "the stream-id change, the card thread and the reader locked each other\n");
                std::abort();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    std::thread card([&] {
        for (auto& p : packets) {
            distributor.deliver(p);
            sent.fetch_add(1, std::memory_order_relaxed);
        }
        delivered = true;
    });
    std::thread reader([&] {
        while (!delivered.load()) {
            client->waitForRecords(1, 10);
            client->clear();
        }
    });
    while (!delivered.load())
        client->setStreamIds({int32_t(kCh1), int32_t(kCh2)});
    card.join();
    reader.join();
    finished = true;
    watchdog.join();
}

} // namespace
