#include "common/ClientQueue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>
#include <jansson.h>

#include "common/StreamManager.h"
#include "testsupport/PacketMaker.h"
#include "testsupport/PutBackRace.h"
#include "transport/ErrorStore.h"

namespace {

constexpr uint32_t kCh1 = 0x010201;  // 102!CH1
constexpr uint32_t kCh2 = 0x010202;  // 102!CH2
constexpr double kScale = 1.0 / 16777216.0;
constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x80047056U);
constexpr int32_t kFifoOverflowOccurred = 0x00044000;

using halqtest::PacketMaker;

// The outputs of one fetch, whatever its form.
struct Fetched {
    std::size_t records = 0;
    std::string names;
    std::vector<double> samples, seconds, fractions;
    std::string context;
};

std::vector<double> ArrayValues(SAFEARRAY* array) {
    void* data = nullptr;
    EXPECT_EQ(SafeArrayAccessData(array, &data), S_OK);
    std::vector<double> values(static_cast<double*>(data), static_cast<double*>(data) + array->rgsabound[0].cElements);
    SafeArrayUnaccessData(array);
    return values;
}

using FetchForm = std::function<Fetched(DigitizerClient&, std::size_t)>;

Fetched ViaVectors(DigitizerClient& client, std::size_t maxRecords) {
    Fetched f;
    f.records = client.fetchRecords(maxRecords, f.names, f.samples, f.seconds, f.fractions, f.context);
    return f;
}

Fetched ViaArrays(DigitizerClient& client, std::size_t maxRecords) {
    std::vector<double> samples(64), seconds(16), fractions(16);
    std::vector<char> names(256), context(1024);
    std::size_t sampleCount = samples.size(), secondsSize = seconds.size(), fractionsSize = fractions.size();
    std::size_t namesSize = names.size(), contextSize = context.size();
    Fetched f;
    f.records = client.fetchRecordsToArrays(maxRecords, names.data(), &namesSize, samples.data(), &sampleCount,
                                            seconds.data(), &secondsSize, fractions.data(), &fractionsSize,
                                            context.data(), &contextSize);
    if (f.records == 0)
        return f;
    f.names.assign(names.data(), namesSize);
    f.context.assign(context.data(), contextSize);
    f.samples.assign(samples.begin(), samples.begin() + sampleCount);
    f.seconds.assign(seconds.begin(), seconds.begin() + secondsSize);
    f.fractions.assign(fractions.begin(), fractions.begin() + fractionsSize);
    return f;
}

Fetched ViaSafeArrays(DigitizerClient& client, std::size_t maxRecords) {
    BSTR names = nullptr, context = nullptr;
    SAFEARRAY *samples = nullptr, *seconds = nullptr, *fractions = nullptr;
    Fetched f;
    f.records = client.fetchRecordsToSafeArrays(int(maxRecords), &names, &samples, &seconds, &fractions, &context);
    f.names = platform::Utf8FromBstr(names);
    f.context = platform::Utf8FromBstr(context);
    f.samples = ArrayValues(samples);
    f.seconds = ArrayValues(seconds);
    f.fractions = ArrayValues(fractions);
    SysFreeString(names);
    SysFreeString(context);
    SafeArrayDestroy(samples);
    SafeArrayDestroy(seconds);
    SafeArrayDestroy(fractions);
    return f;
}

// The SAFEARRAY form into arrays the caller passes in, `room` elements each, filled with a value no
// fetch writes: its own (`lent` false) or lent over its memory as the IVI-C reads lend theirs. What
// comes back is what the arrays hold afterwards, so a tail left from before shows as samples. A lent
// array keeps the caller's memory when it has room, and is replaced once it has not.
Fetched IntoCallerSafeArrays(DigitizerClient& client, std::size_t maxRecords, ULONG room, bool lent) {
    constexpr double kLeftOver = -777.0;
    std::vector<double> memory[3];
    SAFEARRAY* arrays[3] = {};
    for (int i = 0; i < 3; ++i) {
        memory[i].assign(room, kLeftOver);
        arrays[i] = lent ? platform::LendVector(VT_R8, memory[i].data(), room) : SafeArrayCreateVector(VT_R8, 0, room);
        if (!lent)
            std::fill_n(static_cast<double*>(arrays[i]->pvData), room, kLeftOver);
    }
    BSTR names = nullptr, context = nullptr;
    Fetched f;
    f.records = client.fetchRecordsToSafeArrays(int(maxRecords), &names, &arrays[0], &arrays[1], &arrays[2], &context);
    f.names = platform::Utf8FromBstr(names);
    f.context = platform::Utf8FromBstr(context);
    std::vector<double>* values[3] = {&f.samples, &f.seconds, &f.fractions};
    for (int i = 0; i < 3; ++i) {
        *values[i] = ArrayValues(arrays[i]);
        EXPECT_EQ(arrays[i]->pvData == memory[i].data(), lent && values[i]->size() <= room) << "array " << i;
        SafeArrayDestroy(arrays[i]);
    }
    SysFreeString(names);
    SysFreeString(context);
    return f;
}

const std::vector<std::pair<const char*, FetchForm>> kForms = {
    {"vectors", ViaVectors},
    {"caller arrays", ViaArrays},
    {"safearrays", ViaSafeArrays},
    {"caller's larger safearrays", [](DigitizerClient& c, std::size_t n) { return IntoCallerSafeArrays(c, n, 64, false); }},
    {"lent safearrays with room", [](DigitizerClient& c, std::size_t n) { return IntoCallerSafeArrays(c, n, 64, true); }},
    {"lent safearrays of one element", [](DigitizerClient& c, std::size_t n) { return IntoCallerSafeArrays(c, n, 1, true); }},
};

class ClientQueueTest : public ::testing::Test {
protected:
    ClientQueueTest() : manager(errors, nullptr), client(new DigitizerClient(errors, manager)) {}

    void push(std::initializer_list<VRTDataPacketPtr> packets, BaseClient* target = nullptr) {
        Record record(packets);
        (target ? *target : *client).push(record);
    }
    std::vector<int32_t> queuedCodes() {
        std::vector<int32_t> codes;
        for (;;) {
            int32_t code = 0;
            std::string text;
            errors.popError(code, text);
            if (code == 0)
                return codes;
            codes.push_back(code);
        }
    }

    ErrorStore errors;
    StreamManager manager;
    boost::intrusive_ptr<DigitizerClient> client;
    PacketMaker make;
};

TEST_F(ClientQueueTest, EveryFormGivesNamesTimestampsAndSamplesInRecordOrder) {
    for (const auto& [form, fetch] : kForms) {
        SCOPED_TRACE(form);
        push({make.data(kCh1, {0x100, 0xFFFFFFFF}, 10, 500000000000ULL), make.data(kCh2, {0x200}, 10)});
        push({make.data(kCh1, {0x300, 0x400}, 11, 250000000000ULL), make.data(kCh2, {0x500}, 11)});
        const Fetched f = fetch(*client, 10);
        EXPECT_EQ(f.records, 2u);
        EXPECT_EQ(f.names, "102!CH1,102!CH2,102!CH1,102!CH2");
        EXPECT_EQ(f.samples, (std::vector<double>{0x100 * kScale, -kScale, 0x200 * kScale, 0x300 * kScale,
                                                  0x400 * kScale, 0x500 * kScale}));
        EXPECT_EQ(f.seconds, (std::vector<double>{10, 10, 11, 11}));
        EXPECT_EQ(f.fractions, (std::vector<double>{0.5, 0, 0.25, 0}));
        EXPECT_EQ(f.context, "");
        EXPECT_EQ(client->size(), 0u);
    }
}

// A secondary stream missing from the first record: the later, larger record still gets a
// timestamp per data packet.
TEST_F(ClientQueueTest, LaterRecordWithMorePacketsThanTheFirstGrowsTheTimestamps) {
    for (const auto& [form, fetch] : kForms) {
        SCOPED_TRACE(form);
        push({make.data(kCh1, {1}, 1)});
        push({make.data(kCh1, {2}, 2), make.data(kCh2, {3}, 3)});
        const Fetched f = fetch(*client, 2);
        EXPECT_EQ(f.records, 2u);
        EXPECT_EQ(f.seconds, (std::vector<double>{1, 2, 3}));
        EXPECT_EQ(f.names, "102!CH1,102!CH1,102!CH2");
    }
}

TEST_F(ClientQueueTest, EmptyQueueTakesNothing) {
    std::string names = "old", context = "old";
    std::vector<double> samples{1, 2}, seconds{3}, fractions{4};
    EXPECT_EQ(client->fetchRecords(5, names, samples, seconds, fractions, context), 0u);
    EXPECT_EQ(names, "old");
    EXPECT_EQ(samples, (std::vector<double>{1, 2}));
    EXPECT_EQ(seconds, (std::vector<double>{3}));

    // The COM form still produces its outputs, shrunk to nothing.
    BSTR bnames = nullptr, bcontext = nullptr;
    SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, 3);
    SAFEARRAY *secs = nullptr, *fracs = nullptr;
    EXPECT_EQ(client->fetchRecordsToSafeArrays(5, &bnames, &array, &secs, &fracs, &bcontext), 0);
    EXPECT_EQ(array->rgsabound[0].cElements, 0u);
    ASSERT_NE(secs, nullptr);
    EXPECT_EQ(secs->rgsabound[0].cElements, 0u);
    EXPECT_EQ(platform::Utf8FromBstr(bnames), "");
    SysFreeString(bnames);
    SysFreeString(bcontext);
    for (SAFEARRAY* a : {array, secs, fracs})
        SafeArrayDestroy(a);
}

// A reader that keeps its outputs from call to call, as the streaming callback's thread does:
// each fetch gives its own names and samples only, whatever the one before left in them.
TEST_F(ClientQueueTest, AReaderReusingItsOutputsGetsEachFetchAlone) {
    std::string names, context;
    std::vector<double> samples, seconds, fractions;
    push({make.data(kCh1, {0x100}, 1), make.data(kCh2, {0x200}, 1)});
    ASSERT_EQ(client->fetchRecords(1, names, samples, seconds, fractions, context), 1u);
    EXPECT_EQ(names, "102!CH1,102!CH2");
    push({make.data(kCh2, {0x300}, 2)});
    ASSERT_EQ(client->fetchRecords(1, names, samples, seconds, fractions, context), 1u);
    EXPECT_EQ(names, "102!CH2");
    EXPECT_EQ(samples, std::vector<double>{0x300 * kScale});
    EXPECT_EQ(seconds, std::vector<double>{2});
    push({make.data(kCh1, {0x400}, 3), make.data(kCh2, {0x500}, 3)});
    ASSERT_EQ(client->fetchRecords(1, names, samples, seconds, fractions, context), 1u);
    EXPECT_EQ(names, "102!CH1,102!CH2");
    EXPECT_EQ(samples, (std::vector<double>{0x400 * kScale, 0x500 * kScale}));
}

// A closed client: a waiter leaves with false even when a record arrives meanwhile, the fetch
// takes nothing; reopened, the record waiting is there again.
TEST_F(ClientQueueTest, CloseEndsTheWaitsAndReopenServesWhatWaits) {
    bool waited = true;
    boost::thread waiter([&] { waited = client->waitForRecords(1, 20000); });
    client->close();
    push({make.data(kCh1, {0x100}, 1)});
    waiter.join();
    EXPECT_FALSE(waited);
    EXPECT_FALSE(client->waitForRecords(1, 0));
    std::string names = "old", context;
    std::vector<double> samples, seconds, fractions;
    EXPECT_EQ(client->fetchRecords(1, names, samples, seconds, fractions, context), 0u);
    EXPECT_EQ(names, "old");
    client->reopen();
    EXPECT_TRUE(client->waitForRecords(1, 0));
    EXPECT_EQ(client->fetchRecords(1, names, samples, seconds, fractions, context), 1u);
    EXPECT_EQ(names, "102!CH1");
}

TEST_F(ClientQueueTest, MaxRecordsBoundsTheRecordsTaken) {
    struct Case {
        std::size_t maxRecords;
        std::size_t taken;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{3, 3}, Case{std::numeric_limits<std::size_t>::max(), 3}}) {
        SCOPED_TRACE(testing::Message() << "maxRecords " << c.maxRecords);
        client->clear();
        for (uint32_t k = 0; k < 3; ++k)
            push({make.data(kCh1, {k}, k)});
        const Fetched f = ViaVectors(*client, c.maxRecords);
        EXPECT_EQ(f.records, c.taken);
        EXPECT_EQ(client->size(), 3 - c.taken);
        if (c.taken) {
            EXPECT_EQ(f.seconds.size(), c.taken);
            EXPECT_EQ(f.samples.size(), c.taken);
        }
    }
}

TEST_F(ClientQueueTest, ScaleFollowsTheManagersAndThePacketsUnscaledFlags) {
    struct Case {
        bool managerUnscaled;
        bool packetUnscaled;
        double expected;
    };
    const Case cases[] = {{false, false, 256 * kScale}, {true, false, 256.0}, {false, true, 256.0}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i);
        manager.unscaled = cases[i].managerUnscaled;
        VRTDataPacketPtr packet = make.data(kCh1, {0x100});
        packet->unscaled = cases[i].packetUnscaled;
        push({packet});
        EXPECT_EQ(ViaVectors(*client, 1).samples, (std::vector<double>{cases[i].expected}));
    }
}

// A packet whose decoding only warns writes no samples but keeps its slot, zero-filled: the next
// packet stays in its own channel's place.
TEST_F(ClientQueueTest, WarningPacketKeepsItsSlotAndTheFetchGoing) {
    push({make.data(kCh1, {1, 2, 3}, 0, 0, /*class*/ 2), make.data(kCh2, {0x10, 0x20})});
    push({make.data(kCh1, {0x30}), make.data(kCh2, {0x40})});
    const Fetched f = ViaVectors(*client, 2);
    EXPECT_EQ(f.records, 2u);
    EXPECT_EQ(f.samples, (std::vector<double>{0, 0, 0, 0x10 * kScale, 0x20 * kScale, 0x30 * kScale, 0x40 * kScale}));
    EXPECT_EQ(f.names, "102!CH1,102!CH2,102!CH1,102!CH2");
    EXPECT_EQ(queuedCodes(), (std::vector<int32_t>{0x00044001}));
}

// Three streams whose middle packet yields nothing: the third stream's samples stay in the third
// slot in every form, over outputs that held other values before.
TEST_F(ClientQueueTest, PacketWithoutSamplesKeepsTheLaterStreamsInPlace) {
    constexpr uint32_t kCh3 = 0x010203;
    struct Case {
        const char* what;
        uint32_t middleClass;
        std::size_t warnings;
    };
    const Case cases[] = {{"class the decoder does not handle", 2, 1}, {"float samples decode", 13, 0}};
    for (const Case& c : cases) {
        for (const auto& [form, fetch] : kForms) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << form);
            push({make.data(kCh1, {0x100, 0x200}, 1), make.data(kCh2, {0x3F800000, 0x3F800000}, 1, 0, c.middleClass),
                  make.data(kCh3, {0x300, 0x400}, 1)});
            const Fetched f = fetch(*client, 1);
            EXPECT_EQ(f.records, 1u);
            const double middle = c.warnings ? 0.0 : 1.0;
            EXPECT_EQ(f.samples, (std::vector<double>{0x100 * kScale, 0x200 * kScale, middle, middle, 0x300 * kScale,
                                                      0x400 * kScale}));
            EXPECT_EQ(f.names, "102!CH1,102!CH2,102!CH3");
            EXPECT_EQ(queuedCodes().size(), c.warnings);
        }
    }
}

// The caller's samples array has a capacity: a record that does not fit stays at the head of the
// queue and is the first one the next call returns.
TEST_F(ClientQueueTest, CallerSampleCapacityKeepsTheRecordThatDoesNotFit) {
    struct Case {
        std::size_t capacity;
        std::size_t records;
        std::vector<int32_t> codes;
    };
    // Records of 2 packets x 2 samples. When not even the first fits, the counts say what it needs.
    const Case cases[] = {{0, 0, {}}, {3, 0, {}}, {4, 1, {}}, {7, 1, {}}, {8, 2, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "capacity " << c.capacity);
        client->clear();
        for (uint32_t k = 0; k < 3; ++k)
            push({make.data(kCh1, {k, k}, k), make.data(kCh2, {k, k}, k)});
        std::vector<double> samples(c.capacity + 1, -1.0), seconds(8), fractions(8);
        std::size_t namesSize = 0, sampleCount = c.capacity, secondsSize = 8, fractionsSize = 8, contextSize = 0;
        bool doesNotFit = true;
        EXPECT_EQ(client->fetchRecordsToArrays(5, nullptr, &namesSize, samples.data(), &sampleCount, seconds.data(),
                                               &secondsSize, fractions.data(), &fractionsSize, nullptr, &contextSize,
                                               &doesNotFit),
                  c.records);
        EXPECT_EQ(doesNotFit, c.records == 0);
        EXPECT_EQ(sampleCount, c.records == 0 ? 4 : 4 * c.records);
        EXPECT_EQ(secondsSize, c.records == 0 ? 2 : 2 * c.records);
        EXPECT_EQ(samples[c.capacity], -1.0) << "written past the capacity";
        EXPECT_EQ(queuedCodes(), c.codes);
        EXPECT_EQ(client->size(), 3 - c.records);
        EXPECT_TRUE(client->waitForRecords(3 - c.records, 0));

        // The record kept comes first, then the rest in order.
        const Fetched next = ViaVectors(*client, 10);
        EXPECT_EQ(next.records, 3 - c.records);
        ASSERT_FALSE(next.seconds.empty());
        EXPECT_EQ(next.seconds.front(), double(c.records));
        EXPECT_EQ(client->size(), 0u);
    }
    // A clear drops the kept record as well.
    push({make.data(kCh1, {1, 2, 3})});
    double sample = 0, second = 0, fraction = 0;
    std::size_t one = 1, secondsSize = 1, fractionsSize = 1, zero = 0;
    EXPECT_EQ(client->fetchRecordsToArrays(1, nullptr, &zero, &sample, &one, &second, &secondsSize, &fraction,
                                           &fractionsSize, nullptr, &zero),
              0u);
    EXPECT_EQ(client->size(), 1u);
    client->clear();
    EXPECT_EQ(client->size(), 0u);
    EXPECT_EQ(ViaVectors(*client, 1).records, 0u);
}

// A caller-array fetch that takes nothing hands back 0 in every size and empty texts: a caller
// trusting a capacity left in place would read its arrays' old contents as samples.
TEST_F(ClientQueueTest, CallerArraysOfAFetchThatTakesNothingHoldNoCounts) {
    struct Case {
        const char* what;
        bool queued;
        bool closed;
        std::size_t sampleRoom;
        std::vector<int32_t> codes;
    };
    // The record queued holds 2 packets x 2 samples.
    const Case cases[] = {
        {"empty queue", false, false, 8, {}},
        {"closed client, a record queued", true, true, 8, {}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.what);
        client->clear();
        client->reopen();
        if (c.queued)
            push({make.data(kCh1, {1, 2}, 1), make.data(kCh2, {3, 4}, 1)});
        if (c.closed)
            client->close();
        char names[16], context[16];
        std::fill(std::begin(names), std::end(names), 'x');
        std::fill(std::begin(context), std::end(context), 'x');
        std::vector<double> samples(8, -1.0), seconds(4, -1.0), fractions(4, -1.0);
        std::size_t namesSize = sizeof names, sampleCount = c.sampleRoom, secondsSize = 4, fractionsSize = 4,
                    contextSize = sizeof context;
        EXPECT_EQ(client->fetchRecordsToArrays(5, names, &namesSize, samples.data(), &sampleCount, seconds.data(),
                                               &secondsSize, fractions.data(), &fractionsSize, context, &contextSize),
                  0u);
        EXPECT_EQ(sampleCount, 0u);
        EXPECT_EQ(secondsSize, 0u);
        EXPECT_EQ(fractionsSize, 0u);
        EXPECT_EQ(namesSize, 0u);
        EXPECT_EQ(contextSize, 0u);
        EXPECT_EQ(names[0], '\0');
        EXPECT_EQ(context[0], '\0');
        EXPECT_EQ(samples[0], -1.0);
        EXPECT_EQ(queuedCodes(), c.codes);
        EXPECT_EQ(client->size(), c.queued ? 1u : 0u) << "what is queued stays";
    }
    client->reopen();
}

TEST_F(ClientQueueTest, ContextOnlyDescriptionsFollowTheDataPackets) {
    const uint32_t trailer = (1U << 31) | (1U << 19);
    push({make.fifoOverflow(kCh1)});
    push({make.data(kCh1, {7}, 0, 0, 1, &trailer)});
    const Fetched f = ViaVectors(*client, 5);
    EXPECT_EQ(f.records, 2u);
    EXPECT_EQ(f.names, "102!CH1");
    EXPECT_EQ(f.seconds.size(), 1u);
    EXPECT_EQ(f.samples.size(), 1u);
    EXPECT_EQ(f.context, R"([[{"Calibrated Time": true}], [{"Fifo Overflow": "102!CH1"}]])");
    EXPECT_EQ(queuedCodes(), std::vector<int32_t>{kFifoOverflowOccurred});
}

// The overflow warning goes out with the fetch that takes the record carrying it: a record put
// back for want of room warns only when a fetch finally takes it, once.
TEST_F(ClientQueueTest, AFifoOverflowWarnsOnceWhenItsRecordIsTaken) {
    push({make.fifoOverflow(kCh1), make.data(kCh1, {7, 8})});
    double samples[2] = {}, seconds[1] = {}, fractions[1] = {};
    std::size_t sampleCount = 1, secondsSize = 1, fractionsSize = 1, namesSize = 0, contextSize = 0;
    EXPECT_EQ(client->fetchRecordsToArrays(1, nullptr, &namesSize, samples, &sampleCount, seconds, &secondsSize,
                                           fractions, &fractionsSize, nullptr, &contextSize),
              0u);
    EXPECT_EQ(queuedCodes(), std::vector<int32_t>{}) << "nothing taken, nothing reported";
    const Fetched f = ViaArrays(*client, 1);
    EXPECT_EQ(f.records, 1u);
    EXPECT_EQ(f.samples, (std::vector<double>{7 * kScale, 8 * kScale}));
    EXPECT_EQ(queuedCodes(), std::vector<int32_t>{kFifoOverflowOccurred});
}

// A long fetch describes its first packets as it meets them and the others in parallel parts
// once its records are decoded; the text must still be the one array jansson makes of them in
// fetch order (data packets first, context-only packets of both ends after them), and a context
// the decoder does not know warns once for its data packet, at either end.
TEST_F(ClientQueueTest, LongFetchGivesTheOneContextArrayAndWarnsOncePerUnknownContext) {
    // Two data packets a record: 10,000, more than a fetch describes as it meets them.
    constexpr uint32_t kRecords = 5000;
    const auto unknownAt = [](uint32_t r) { return r == 333 || r == 4500; };
    std::vector<VRTDataPacketPtr> dataPackets, contextOnlyPackets;
    for (uint32_t r = 0; r < kRecords; ++r) {
        const uint32_t trailer = (1U << 31) | (r % 2 ? 1U << 19 : 0U);
        VRTDataPacketPtr first = make.dataWithContext(kCh1, r, unknownAt(r) ? 0x7E : 3, trailer);
        VRTDataPacketPtr second = make.dataWithContext(kCh2, r, 3, trailer);
        dataPackets.insert(dataPackets.end(), {first, second});
        if (r % 100 == 99) {
            VRTDataPacketPtr overflow = make.fifoOverflow(kCh1);
            contextOnlyPackets.push_back(overflow);
            push({overflow});
        }
        push({first, second});
    }
    const Fetched f = ViaVectors(*client, kRecords + kRecords / 100);

    json_t* expected = json_array();
    for (const auto* packets : {&dataPackets, &contextOnlyPackets})
        for (const VRTDataPacketPtr& packet : *packets) {
            std::string description;
            if (packet->append_description(description))
                json_array_append_new(expected, json_loads(description.c_str(), 0, nullptr));
        }
    char* text = json_dumps(expected, JSON_PRESERVE_ORDER);
    EXPECT_EQ(f.context, text);
    std::free(text);
    json_decref(expected);
    EXPECT_EQ(f.records, kRecords + kRecords / 100);
    // The fifty overflows warn once, with the fetch.
    EXPECT_EQ(queuedCodes(), (std::vector<int32_t>{0x00044001, 0x00044001, kFifoOverflowOccurred}));
}

// A fetch of many samples (4 MiB of doubles and more) converts them in parallel parts once its
// records are taken. Its outputs must still hold the records whole and in fetch order, each data
// packet in its own slot, wherever the parts split them: records of uneven lengths, so that parts
// end inside records, in every form, and a row for each thing a part could get wrong that one pass
// could not. A record taken and put back must lose nothing it deferred.
TEST_F(ClientQueueTest, LongFetchConvertedInPartsKeepsEveryRecordWholeAndInOrder) {
    constexpr uint32_t kNone = ~0U;
    struct Case {
        const char* what;
        uint32_t records;
        uint32_t packetLength;  // about: packets are 0 to 6 samples longer
        uint32_t warnAt;        // record whose first packet has a class the decoder does not handle
        uint32_t overflowAt;    // record with a FIFO overflow event in front of its packets
        bool instantLost;       // the assembler dropped an instant before the fetch
        uint32_t firstLength;   // the first record's packet length, when not packetLength
        uint32_t roomFor;       // records the caller's arrays hold, or maxRecords for the other forms
        std::vector<int32_t> codes;
    };
    const Case cases[] = {
        {"whole records", 70, 4093, kNone, kNone, false, 0, 70, {}},
        {"a packet that only warns, an overflow and a lost instant in later parts", 70, 4093, 51, 60, true, 0, 70,
         {0x00044001, kFifoOverflowOccurred}},
        {"a fetch ending short in a later part", 70, 4093, kNone, kNone, false, 0, 66, {}},
        {"a first record too small to start in parts", 70, 4093, kNone, kNone, false, 8, 70, {}},
        {"more packets than described as met", 4300, 61, 4200, kNone, false, 0, 4300, {0x00044001}},
    };
    const auto lengthOf = [](const Case& c, uint32_t r, uint32_t channel) {
        return r == 0 && c.firstLength ? c.firstLength : c.packetLength + (r * 2 + channel) % 7;
    };
    // Negative samples in the second channel; every word names its record, channel and place.
    const auto wordOf = [](uint32_t r, uint32_t channel, uint32_t i) {
        return ((r & 0x7FF) << 20 | channel << 16 | (i & 0xFFFF)) ^ (channel ? 0x80000000U : 0U);
    };
    const auto viaRoomyArrays = [](DigitizerClient& c, std::size_t samplesRoom, std::size_t packetsRoom) {
        Fetched f;
        f.samples.assign(samplesRoom, -1.0);
        f.seconds.assign(packetsRoom, -1.0);
        f.fractions.assign(packetsRoom, -1.0);
        std::size_t sampleCount = samplesRoom, secondsSize = packetsRoom, fractionsSize = packetsRoom;
        std::size_t namesSize = 0, contextSize = 0;
        f.records = c.fetchRecordsToArrays(1u << 20, nullptr, &namesSize, f.samples.data(), &sampleCount,
                                           f.seconds.data(), &secondsSize, f.fractions.data(), &fractionsSize,
                                           nullptr, &contextSize);
        f.samples.resize(sampleCount);
        f.seconds.resize(secondsSize);
        f.fractions.resize(fractionsSize);
        return f;
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        for (const char* form : {"vectors", "caller arrays", "safearrays"}) {
            SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.what << ", " << form);
            // The words of this round's packets only.
            PacketMaker maker;
            std::vector<double> samples, seconds;
            for (uint32_t r = 0; r < c.records; ++r) {
                Record record;
                if (r == c.overflowAt)
                    record.push_back(maker.fifoOverflow(kCh1));
                for (uint32_t channel = 0; channel < 2; ++channel) {
                    std::vector<uint32_t> words(lengthOf(c, r, channel));
                    for (uint32_t k = 0; k < words.size(); ++k)
                        words[k] = wordOf(r, channel, k);
                    const bool warns = r == c.warnAt && channel == 0;
                    record.push_back(maker.data(channel ? kCh2 : kCh1, words, r, 0, warns ? 2 : 1));
                    if (r < c.roomFor) {
                        for (uint32_t w : words)
                            samples.push_back(warns ? 0.0 : static_cast<int32_t>(w) * kScale);
                        seconds.push_back(r);
                    }
                }
                client->push(record);
            }
            if (c.instantLost)
                client->noteInstantLost();
            const std::string which = form;
            const Fetched f = which == "vectors"       ? ViaVectors(*client, c.roomFor)
                              : which == "safearrays" ? ViaSafeArrays(*client, c.roomFor)
                                                      : viaRoomyArrays(*client, samples.size(), seconds.size());
            EXPECT_EQ(f.records, c.roomFor);
            ASSERT_EQ(f.samples.size(), samples.size());
            const auto wrong = std::mismatch(samples.begin(), samples.end(), f.samples.begin()).first;
            EXPECT_EQ(wrong, samples.end()) << "sample " << (wrong - samples.begin()) << " wrong";
            EXPECT_EQ(f.seconds, seconds);
            EXPECT_EQ(queuedCodes(), c.codes);
            ASSERT_EQ(client->size(), c.records - c.roomFor);
            if (c.roomFor < c.records) {
                const Fetched rest = ViaVectors(*client, c.records);
                EXPECT_EQ(rest.records, c.records - c.roomFor);
                ASSERT_FALSE(rest.seconds.empty());
                EXPECT_EQ(rest.seconds.front(), double(c.roomFor)) << "the record put back comes first";
                ASSERT_FALSE(rest.samples.empty());
                EXPECT_EQ(rest.samples.front(), static_cast<int32_t>(wordOf(c.roomFor, 0, 0)) * kScale);
            }
            client->clear();
        }
    }
}

// A fetch that takes its records while they arrive: its caller's waits push the next records
// (a batch per wait) and end as the row says. What it delivers must be what one fetch of the same
// records, all queued, delivers in the same form; a failure puts every record it took back at the
// head of the queue, in order, and leaves the outputs at the sizes they had.
TEST_F(ClientQueueTest, AFetchTakingRecordsWhileTheyArriveDeliversWhatOneFetchOfThemWould) {
    using Outcome = RecordArrival::Outcome;
    constexpr uint32_t kNone = ~0U;
    struct Case {
        const char* what;
        std::vector<uint32_t> batches;  // records pushed at each wait
        Outcome last;                   // the last wait's outcome (the others: Arrived)
        uint32_t maxRecords;
        uint32_t packetLength;
        uint32_t overflowAt;  // record with a FIFO overflow event
        uint32_t delivered;
        // Packets of one sample with a context and a trailer each, the channels of a record
        // sharing their context's fields, the time its record's: more of them than a fetch of
        // queued records describes as it meets them (packetLength is not used).
        bool described = false;
    };
    const Case cases[] = {
        {"long records in three batches, converted in parts", {1, 30, 39}, Outcome::Arrived, 70, 4093, 50, 70},
        {"short records one at a time", {1, 1, 1, 1}, Outcome::Arrived, 4, 3, kNone, 4},
        {"a wait that ends short: what is queued then", {5, 4}, Outcome::TakeWhatIsQueued, 70, 4093, kNone, 9},
        {"a failure after records were taken", {5, 10, 2}, Outcome::PutBack, 70, 4093, 3, 0},
        {"a failure before any record came", {0}, Outcome::PutBack, 70, 4093, kNone, 0},
        {"described records in batches", {1, 2500, 1900}, Outcome::Arrived, 4401, 0, 4000, 4401, true},
        {"described records, a wait that ends short", {1, 4300}, Outcome::TakeWhatIsQueued, 4401, 0, 4000, 4301,
         true},
        {"described records, a failure after most were taken", {1, 4300, 100}, Outcome::PutBack, 4401, 0, 4000, 0,
         true},
    };
    // Every word names its record, channel and place; the second channel's are negative.
    const auto recordOf = [](PacketMaker& maker, const Case& c, uint32_t r) {
        Record record;
        if (r == c.overflowAt)
            record.push_back(maker.fifoOverflow(kCh1));
        if (c.described) {
            const uint32_t trailer = (1U << 31) | (r % 2 ? 1U << 19 : 0U);
            for (uint32_t stream : {kCh1, kCh2})
                record.push_back(maker.dataWithContext(stream, r, 3, trailer));
            return record;
        }
        for (uint32_t channel = 0; channel < 2; ++channel) {
            std::vector<uint32_t> words(c.packetLength + (r + channel) % 5);
            for (uint32_t k = 0; k < words.size(); ++k)
                words[k] = ((r & 0x7FF) << 20 | channel << 16 | (k & 0xFFFF)) ^ (channel ? 0x80000000U : 0U);
            record.push_back(maker.data(channel ? kCh2 : kCh1, words, r, 0));
        }
        return record;
    };
    class Script final : public RecordArrival {
    public:
        Script(const Case& c, std::function<void(uint32_t)> pushRecord) : c(c), pushRecord(std::move(pushRecord)) {}
        Outcome await(std::size_t, std::size_t) override {
            if (wait == c.batches.size())
                return Outcome::TakeWhatIsQueued;
            for (uint32_t i = 0; i < c.batches[wait]; ++i)
                pushRecord(pushed++);
            return ++wait == c.batches.size() ? c.last : Outcome::Arrived;
        }
        const Case& c;
        std::function<void(uint32_t)> pushRecord;
        std::size_t wait = 0;
        uint32_t pushed = 0;
    };
    // Outputs of a fetch into outputs that held something before, so that a size left from before
    // shows.
    const auto fetchInto = [](DigitizerClient& target, const char* form, std::size_t maxRecords,
                              RecordArrival* arrival) {
        Fetched f;
        f.names = "earlier";
        f.context = "earlier";
        f.samples.assign(3, -1.0);
        f.seconds.assign(2, -1.0);
        f.fractions.assign(2, -1.0);
        if (std::string_view(form) == "vectors") {
            f.records = target.fetchRecords(maxRecords, f.names, f.samples, f.seconds, f.fractions, f.context, arrival);
            return f;
        }
        BSTR names = platform::BstrFromUtf8(f.names), context = platform::BstrFromUtf8(f.context);
        SAFEARRAY* arrays[3] = {};
        std::vector<double>* values[3] = {&f.samples, &f.seconds, &f.fractions};
        for (int i = 0; i < 3; ++i) {
            arrays[i] = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(values[i]->size()));
            std::fill_n(static_cast<double*>(arrays[i]->pvData), values[i]->size(), -1.0);
        }
        f.records = target.fetchRecordsToSafeArrays(int(maxRecords), &names, &arrays[0], &arrays[1], &arrays[2],
                                                    &context, arrival);
        f.names = platform::Utf8FromBstr(names);
        f.context = platform::Utf8FromBstr(context);
        for (int i = 0; i < 3; ++i) {
            *values[i] = ArrayValues(arrays[i]);
            SafeArrayDestroy(arrays[i]);
        }
        SysFreeString(names);
        SysFreeString(context);
        return f;
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        for (const char* form : {"vectors", "safearrays"}) {
            SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.what << ", " << form);
            client->clear();
            PacketMaker maker;
            uint32_t total = 0;
            for (uint32_t batch : c.batches)
                total += batch;
            // An instant lost before the fetch: the fetch that delivers reports it.
            client->noteInstantLost();
            Script script(c, [&](uint32_t r) {
                Record record = recordOf(maker, c, r);
                client->push(record);
            });
            const Fetched f = fetchInto(*client, form, c.maxRecords, &script);
            const std::vector<int32_t> codes = queuedCodes();

            ErrorStore referenceErrors;
            StreamManager referenceManager(referenceErrors, nullptr);
            const boost::intrusive_ptr<DigitizerClient> reference(
                new DigitizerClient(referenceErrors, referenceManager));
            for (uint32_t r = 0; r < total; ++r) {
                Record record = recordOf(maker, c, r);
                reference->push(record);
            }
            if (c.delivered == 0) {
                EXPECT_EQ(f.records, 0u);
                EXPECT_EQ(f.samples.size(), 3u) << "the outputs keep their sizes";
                EXPECT_EQ(f.seconds.size(), 2u);
                EXPECT_EQ(f.fractions.size(), 2u);
                EXPECT_EQ(f.names, "earlier") << "the texts are left as they were";
                EXPECT_EQ(f.context, "earlier");
                EXPECT_EQ(codes, std::vector<int32_t>{}) << "nothing delivered, nothing reported";
                ASSERT_EQ(client->size(), total) << "every record taken is queued again";
                if (total == 0)
                    continue;
                // The next fetch takes them first, in order, and reports what they carry once.
                const Fetched next = ViaVectors(*client, total);
                const Fetched expected = ViaVectors(*reference, total);
                EXPECT_EQ(next.records, total);
                EXPECT_EQ(next.seconds, expected.seconds);
                EXPECT_EQ(next.samples, expected.samples);
                EXPECT_EQ(next.names, expected.names);
                EXPECT_EQ(next.context, expected.context);
                EXPECT_EQ(queuedCodes(), std::vector<int32_t>{kFifoOverflowOccurred});
                continue;
            }
            reference->noteInstantLost();
            const Fetched expected = fetchInto(*reference, form, c.delivered, nullptr);
            EXPECT_EQ(f.records, c.delivered);
            ASSERT_EQ(f.samples.size(), expected.samples.size());
            const auto wrong = std::mismatch(expected.samples.begin(), expected.samples.end(), f.samples.begin()).first;
            EXPECT_EQ(wrong, expected.samples.end()) << "sample " << (wrong - expected.samples.begin()) << " wrong";
            EXPECT_EQ(f.seconds, expected.seconds);
            EXPECT_EQ(f.fractions, expected.fractions);
            EXPECT_EQ(f.names, expected.names);
            EXPECT_EQ(f.context, expected.context);
            EXPECT_EQ(codes, std::vector<int32_t>{kFifoOverflowOccurred});
            EXPECT_EQ(client->size(), total - c.delivered);
        }
    }
}

// A fetch that took many records while they arrived lets their packets go on the worker after it
// returns; the next Read (awaitRelease), a clear and the client's end wait for that, so that no
// packet of those records, nor the receive buffer under it, is held past them.
TEST_F(ClientQueueTest, ThePacketsALongArrivingFetchKeptAreLetGoByTheNextWaitClearOrEnd) {
    class AllAtOnce final : public RecordArrival {
    public:
        explicit AllAtOnce(std::function<void()> pushAll) : pushAll(std::move(pushAll)) {}
        Outcome await(std::size_t, std::size_t) override {
            if (pushed)
                return Outcome::TakeWhatIsQueued;
            pushed = true;
            pushAll();
            return Outcome::Arrived;
        }
        std::function<void()> pushAll;
        bool pushed = false;
    };
    constexpr uint32_t kRecords = 2000;
    const std::vector<uint32_t> words(256, 7);
    for (const char* ending : {"awaitRelease", "clear", "the client's end"}) {
        for (const char* form : {"vectors", "safearrays"}) {
            SCOPED_TRACE(testing::Message() << ending << ", " << form);
            ErrorStore ownErrors;
            StreamManager ownManager(ownErrors, nullptr);
            boost::intrusive_ptr<DigitizerClient> own(new DigitizerClient(ownErrors, ownManager));
            std::vector<VRTDataPacketPtr> watched;
            AllAtOnce arrival([&] {
                for (uint32_t r = 0; r < kRecords; ++r) {
                    Record record{make.data(kCh1, words, r), make.data(kCh2, words, r)};
                    watched.insert(watched.end(), record.begin(), record.end());
                    own->push(record);
                }
            });
            std::size_t fetched = 0;
            if (std::string_view(form) == "vectors") {
                std::string names, context;
                std::vector<double> samples, seconds, fractions;
                fetched = own->fetchRecords(kRecords, names, samples, seconds, fractions, context, &arrival);
            } else {
                BSTR names = nullptr, context = nullptr;
                SAFEARRAY *samples = nullptr, *seconds = nullptr, *fractions = nullptr;
                fetched = std::size_t(
                    own->fetchRecordsToSafeArrays(int(kRecords), &names, &samples, &seconds, &fractions, &context,
                                                  &arrival));
                for (SAFEARRAY* array : {samples, seconds, fractions})
                    SafeArrayDestroy(array);
                SysFreeString(names);
                SysFreeString(context);
            }
            ASSERT_EQ(fetched, kRecords);
            if (std::string_view(ending) == "awaitRelease")
                own->awaitRelease();
            else if (std::string_view(ending) == "clear")
                own->clear();
            else
                own.reset();
            const auto held = std::count_if(watched.begin(), watched.end(),
                                            [](const VRTDataPacketPtr& packet) { return packet->refCount.load() != 1; });
            EXPECT_EQ(held, 0) << "packets still held besides the test's own";
        }
    }
}

TEST_F(ClientQueueTest, CallerTextBuffersKeepRoomForTheNul) {
    struct Case {
        std::size_t size;
        std::string written;
    };
    // "102!CH1.12": channel 1 with sub-index 12, exactly ten characters.
    const uint32_t sub = (12U << 24) | kCh1;
    // Room for ten characters and no NUL: the record stays (see CallerOutputsOneTooSmall...).
    for (const Case& c : {Case{11, "102!CH1.12"}, Case{0, ""}}) {
        SCOPED_TRACE(testing::Message() << "size " << c.size);
        push({make.data(sub, {1})});
        char names[16];
        std::fill(std::begin(names), std::end(names), 'x');
        std::size_t namesSize = c.size, sampleCount = 1, secondsSize = 1, fractionsSize = 1, contextSize = 0;
        double samples[1], seconds[1], fractions[1];
        ASSERT_EQ(client->fetchRecordsToArrays(1, names, &namesSize, samples, &sampleCount, seconds, &secondsSize,
                                               fractions, &fractionsSize, nullptr, &contextSize),
                  1u);
        EXPECT_EQ(namesSize, c.written.size());
        if (c.size == 0) {
            EXPECT_EQ(names[0], 'x');
        } else {
            EXPECT_EQ(std::string(names), c.written);
        }
        EXPECT_EQ(sampleCount, 1u);
    }
}

// Caller outputs cannot grow: a record one output is one too small for (samples, either timestamp
// array, the names or the context text with its NUL) is not taken and nothing is written past an
// end; the sizes say what the record needs, and the next fetch with room takes it whole.
TEST_F(ClientQueueTest, CallerOutputsOneTooSmallKeepTheRecordAndSayWhatItNeeds) {
    const uint32_t trailer = (1U << 31) | (1U << 19);
    // Two packets of two samples, the second with a context: names "102!CH1,102!CH2" (16 bytes with
    // the NUL) and a context of kContext characters.
    const auto record = [&] { push({make.data(kCh1, {1, 2}, 5), make.data(kCh2, {3, 4}, 5, 0, 1, &trailer)}); };
    record();
    Fetched whole = ViaVectors(*client, 1);
    ASSERT_EQ(whole.records, 1u);
    ASSERT_EQ(whole.names, "102!CH1,102!CH2");
    ASSERT_FALSE(whole.context.empty());
    const std::size_t contextNeeds = whole.context.size() + 1;
    struct Case {
        const char* what;
        std::size_t samples, seconds, fractions, names, context;
    };
    const Case cases[] = {
        {"samples", 3, 2, 2, 16, contextNeeds},
        {"time seconds", 4, 1, 2, 16, contextNeeds},
        {"time fractions", 4, 2, 1, 16, contextNeeds},
        {"names text", 4, 2, 2, 15, contextNeeds},
        {"context text", 4, 2, 2, 16, contextNeeds - 1},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.what << " one too small");
        client->clear();
        record();
        std::vector<double> samples(c.samples + 1, -1.0), seconds(c.seconds + 1, -1.0), fractions(c.fractions + 1, -1.0);
        std::vector<char> names(c.names + 1, 'x'), context(c.context + 1, 'x');
        std::size_t sampleCount = c.samples, secondsSize = c.seconds, fractionsSize = c.fractions,
                    namesSize = c.names, contextSize = c.context;
        bool doesNotFit = false;
        EXPECT_EQ(client->fetchRecordsToArrays(3, names.data(), &namesSize, samples.data(), &sampleCount,
                                               seconds.data(), &secondsSize, fractions.data(), &fractionsSize,
                                               context.data(), &contextSize, &doesNotFit),
                  0u);
        EXPECT_TRUE(doesNotFit);
        EXPECT_EQ(sampleCount, 4u);
        EXPECT_EQ(secondsSize, 2u);
        EXPECT_EQ(fractionsSize, 2u);
        EXPECT_EQ(namesSize, 16u);
        EXPECT_EQ(contextSize, contextNeeds);
        EXPECT_EQ(names[0], '\0');
        EXPECT_EQ(context[0], '\0');
        EXPECT_EQ(samples, std::vector<double>(c.samples + 1, -1.0)) << "nothing written";
        EXPECT_EQ(seconds, std::vector<double>(c.seconds + 1, -1.0)) << "nothing written";
        EXPECT_EQ(seconds[c.seconds], -1.0) << "written past the capacity";
        EXPECT_EQ(fractions[c.fractions], -1.0) << "written past the capacity";
        EXPECT_EQ(queuedCodes(), std::vector<int32_t>{});
        EXPECT_EQ(client->size(), 1u) << "the record stays queued";

        const Fetched next = ViaArrays(*client, 3);
        EXPECT_EQ(next.records, 1u);
        EXPECT_EQ(next.samples, whole.samples);
        EXPECT_EQ(next.seconds, whole.seconds);
        EXPECT_EQ(next.names, whole.names);
        EXPECT_EQ(next.context, whole.context);
        EXPECT_EQ(client->size(), 0u);
    }
}

// Readers on several threads whose arrays are too small each put back the record they took; every
// record stays queued, in its order, for the reader with room.
TEST_F(ClientQueueTest, RecordsPutBackByReadersOnSeveralThreadsStayQueuedInOrder) {
    constexpr uint32_t kRecords = 400;
    constexpr int kThreads = 4;
    constexpr int kCallsPerThread = 2000;
    for (uint32_t r = 0; r < kRecords; ++r)
        push({make.data(kCh1, {r}, r)});
    const std::size_t taken = halqtest::RaceTooSmallFetches(*client, kThreads, kCallsPerThread);
    EXPECT_EQ(taken, 0u) << "no array had room for a sample";
    EXPECT_EQ(client->size(), kRecords);
    const Fetched all = ViaVectors(*client, 2 * kRecords);
    ASSERT_EQ(all.records, kRecords);
    ASSERT_EQ(all.seconds.size(), kRecords);
    for (uint32_t r = 0; r < kRecords; ++r)
        ASSERT_EQ(all.seconds[r], double(r)) << "record " << r;
}

// A second record whose text would not fit ends the fetch after the first, as a full array does;
// only the first record's text is written and no error is queued.
TEST_F(ClientQueueTest, CallerTextFullAfterARecordEndsTheFetchThere) {
    push({make.data(kCh1, {1})});
    push({make.data(kCh2, {2})});
    char names[12];
    double samples[4], seconds[4], fractions[4];
    std::size_t namesSize = sizeof names, sampleCount = 4, secondsSize = 4, fractionsSize = 4, contextSize = 0;
    bool doesNotFit = true;
    EXPECT_EQ(client->fetchRecordsToArrays(2, names, &namesSize, samples, &sampleCount, seconds, &secondsSize,
                                           fractions, &fractionsSize, nullptr, &contextSize, &doesNotFit),
              1u);
    EXPECT_FALSE(doesNotFit);
    EXPECT_EQ(std::string(names), "102!CH1");
    EXPECT_EQ(namesSize, 7u);
    EXPECT_EQ(sampleCount, 1u);
    EXPECT_EQ(queuedCodes(), std::vector<int32_t>{});
    EXPECT_EQ(client->size(), 1u);
}

TEST_F(ClientQueueTest, SafeArrayOfAnotherKindIsRefusedBeforeAnyRecordIsTaken) {
    push({make.data(kCh1, {1})});
    SAFEARRAY* wrong = SafeArrayCreateVector(VT_I4, 0, 1);
    SAFEARRAY *secs = nullptr, *fracs = nullptr;
    BSTR names = nullptr, context = nullptr;
    try {
        client->fetchRecordsToSafeArrays(1, &names, &wrong, &secs, &fracs, &context);
        ADD_FAILURE() << "no exception";
    } catch (const HalqStreamException& e) {
        EXPECT_EQ(e.code, E_INVALIDARG);
    }
    EXPECT_EQ(client->size(), 1u);
    SafeArrayDestroy(wrong);
    SafeArrayDestroy(secs);
    SafeArrayDestroy(fracs);
}

TEST_F(ClientQueueTest, FixedSizeSafeArrayEndsTheFetchWithAnError) {
    push({make.data(kCh1, {1, 2})});
    SAFEARRAY* fixed = SafeArrayCreateVector(VT_R8, 0, 1);
    fixed->fFeatures |= FADF_FIXEDSIZE;
    SAFEARRAY *secs = nullptr, *fracs = nullptr;
    BSTR names = nullptr, context = nullptr;
    EXPECT_EQ(client->fetchRecordsToSafeArrays(1, &names, &fixed, &secs, &fracs, &context), 0);
    EXPECT_EQ(queuedCodes(), (std::vector<int32_t>{kOutOfMemory}));
    EXPECT_EQ(client->size(), 1u) << "the record waits for a fetch with room";
    EXPECT_EQ(platform::Utf8FromBstr(names), "");
    SysFreeString(names);
    SysFreeString(context);
    fixed->fFeatures &= ~FADF_FIXEDSIZE;
    for (SAFEARRAY* a : {fixed, secs, fracs})
        SafeArrayDestroy(a);
}

TEST_F(ClientQueueTest, WaitForRecords) {
    EXPECT_FALSE(client->waitForRecords(1, 0));
    push({make.data(kCh1, {1})});
    EXPECT_TRUE(client->waitForRecords(1, 0));
    EXPECT_FALSE(client->waitForRecords(2, 0));

    std::thread pusher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        push({make.data(kCh1, {2})});
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(client->waitForRecords(2, 2000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    pusher.join();

    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(client->waitForRecords(3, 150));
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(150));
}

TEST_F(ClientQueueTest, InterruptionEndsAWait) {
    bool interrupted = false;
    boost::thread reader([&] {
        try {
            client->waitForRecords(1, 5000);
        } catch (const boost::thread_interrupted&) {
            interrupted = true;
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto start = std::chrono::steady_clock::now();
    reader.interrupt();
    reader.join();
    EXPECT_TRUE(interrupted);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
}

TEST_F(ClientQueueTest, DigitizerClearReturnsTheRecordsPushedSinceTheLastClear) {
    for (int k = 0; k < 3; ++k)
        push({make.data(kCh1, {1})});
    EXPECT_EQ(client->clear(), 3u);
    EXPECT_EQ(client->size(), 0u);
    push({make.data(kCh1, {1})});
    EXPECT_EQ(client->clear(), 1u);
}

// The cards were asked for records that a card thread pushes while the reader takes them: after
// every fetch the records still due are those asked for and not yet handed out, however far the
// card thread has got with its push. A Read counts them to ask the cards only for the rest: one
// record counted twice is one record the cards are never asked for.
TEST_F(ClientQueueTest, RecordsOnTheirWayAreThoseAskedForAndNotYetHandedOut) {
    constexpr std::size_t kRecords = 20000;
    client->noteFlushed(kRecords);
    std::thread cardThread([&] {
        for (uint32_t r = 0; r < kRecords; ++r)
            push({make.data(kCh1, {r})});
    });
    std::size_t handedOut = 0;
    std::size_t miscounts = 0;
    std::size_t firstMiscount = 0;
    while (handedOut < kRecords) {
        std::size_t sampleCount = 1, secondsSize = 1, fractionsSize = 1, namesSize = 0, contextSize = 0;
        double sample = 0, second = 0, fraction = 0;
        handedOut += client->fetchRecordsToArrays(1, nullptr, &namesSize, &sample, &sampleCount, &second,
                                                  &secondsSize, &fraction, &fractionsSize, nullptr, &contextSize);
        if (client->recordsReadyOrOnTheWay() != kRecords - handedOut && miscounts++ == 0)
            firstMiscount = handedOut;
    }
    cardThread.join();
    EXPECT_EQ(miscounts, 0u) << "first after record " << firstMiscount;
    EXPECT_EQ(client->recordsReadyOrOnTheWay(), 0u);
}

class TachClientTest : public ClientQueueTest {
protected:
    TachClientTest() : tach(new TachClient(errors, manager)) {}
    boost::intrusive_ptr<TachClient> tach;
};

TEST_F(TachClientTest, CountsAreTakenInWholeRecords) {
    push({make.tach(kCh1, {5, 250000000, 7, 500000000})}, tach.get());
    EXPECT_EQ(tach->size(), 2u);
    std::vector<double> counts, times;
    EXPECT_EQ(tach->fetchCounts(1, counts, times), 0u);
    EXPECT_EQ(tach->size(), 2u);
    EXPECT_EQ(tach->fetchCounts(2, counts, times), 2u);
    EXPECT_EQ(counts, (std::vector<double>{5, 7}));
    EXPECT_EQ(times, (std::vector<double>{0.25, 0.5}));
    EXPECT_EQ(tach->size(), 0u);
    EXPECT_EQ(tach->clear(), 2u);
}

TEST_F(TachClientTest, FifoOverflowIsReportedOnceTheRecordsBeforeItAreRead) {
    push({make.fifoOverflow(kCh1)}, tach.get());
    push({make.tach(kCh1, {1, 0, 2, 0, 3, 0, 4, 0})}, tach.get());
    std::vector<double> counts, times;
    EXPECT_EQ(tach->fetchCounts(2, counts, times), 0u);
    EXPECT_NO_THROW(tach->checkFifoOverflow());

    counts.clear();
    times.clear();
    EXPECT_EQ(tach->fetchCounts(4, counts, times), 4u);
    try {
        tach->checkFifoOverflow();
        ADD_FAILURE() << "no overflow reported";
    } catch (const HalqStreamException& e) {
        EXPECT_EQ(e.code, static_cast<int32_t>(0x8004400DU));
        EXPECT_EQ(e.message, R"([[{"Fifo Overflow": "102!CH1"}]])");
    }
    EXPECT_NO_THROW(tach->checkFifoOverflow());
}

// Each report carries the overflows fetched since the previous one, in fetch order.
TEST_F(TachClientTest, FifoOverflowReportsEveryOverflowFetchedSinceTheLast) {
    push({make.fifoOverflow(kCh1)}, tach.get());
    push({make.fifoOverflow(kCh2)}, tach.get());
    std::vector<double> counts, times;
    for (const char* expected : {R"([[{"Fifo Overflow": "102!CH1"}], [{"Fifo Overflow": "102!CH2"}]])",
                                 R"([[{"Fifo Overflow": "102!CH2"}]])"}) {
        EXPECT_EQ(tach->fetchCounts(1, counts, times), 0u);
        try {
            tach->checkFifoOverflow();
            ADD_FAILURE() << "no overflow reported";
        } catch (const HalqStreamException& e) {
            EXPECT_EQ(e.message, expected);
        }
        push({make.fifoOverflow(kCh2)}, tach.get());
    }
}

// Insertion-ordered keys, jansson's default separators, no indentation.
TEST(ContextJsonMerge, KeepsNonEmptyArraysDataFirst) {
    EXPECT_EQ(MergeContextJson(R"([{"a": 1}], [2])", R"([{"b": 2}])"), R"([[{"a": 1}], [2], [{"b": 2}]])");
    EXPECT_EQ(MergeContextJson("", ""), "");
    EXPECT_EQ(JoinChannelNames({}), "");
    EXPECT_EQ(JoinChannelNames({"a", "b"}), "a,b");
}

} // namespace
