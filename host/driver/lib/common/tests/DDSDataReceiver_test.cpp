#include "common/DDSDataReceiver.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include "testsupport/AllocationCounter.h"
#include "testsupport/PutBackRace.h"
#include "transport/ErrorStore.h"
#include "transport/HalqStreamException.h"
#include "vrtgen/VrtBuilder.h"

namespace {

constexpr uint32_t kCh1 = 0x010201;  // 102!CH1
constexpr uint32_t kCh2 = 0x010202;  // 102!CH2
constexpr double kScale = 1.0 / 16777216.0;

// One received sample of one stream: its words big-endian, as the cards send them.
DDSOctetHandlePtr Sample(uint32_t streamId, std::vector<uint32_t> words, int64_t seconds = 0,
                         uint32_t nanoseconds = 0) {
    MultiSampleParameterDataPYX entry;
    entry.parameterID = streamId;
    entry.dataType = DataType::Octet;
    vrtgen::appendBigEndian(entry.payload, words.data(), words.size());
    entry.time = {seconds, nanoseconds};
    MultiSampleParameterDataArray message;
    message.dataArray.push_back(std::move(entry));
    return new DDSOctetHandle(std::move(message));
}

class DDSDataReceiverTest : public ::testing::Test {
protected:
    DDSDataReceiverTest() : receiver(new DDSDataReceiver(errors)) {
        std::vector<std::string> parameters{"card102/ch1", "card102/ch2", "card102/ch1"};
        receiver->subscribeParameters(parameters);
        EXPECT_TRUE(parameters.empty());
    }
    LibDDSChassisDataListener& first() { return *receiver->topic().listeners.at(0); }
    LibDDSChassisDataListener& second() { return *receiver->topic().listeners.at(1); }
    // `count` samples on each listener, stream 1 on the first and stream 2 on the second.
    void fill(std::size_t firstCount, std::size_t secondCount, std::size_t words = 1) {
        for (std::size_t k = 0; k < firstCount; ++k)
            first().onSample(Sample(kCh1, std::vector<uint32_t>(words, uint32_t(0x100 * (k + 1))), int64_t(k)));
        for (std::size_t k = 0; k < secondCount; ++k)
            second().onSample(Sample(kCh2, std::vector<uint32_t>(words, uint32_t(0x1000 * (k + 1))), int64_t(k)));
    }

    ErrorStore errors;
    boost::intrusive_ptr<DDSDataReceiver> receiver;
};

TEST_F(DDSDataReceiverTest, RecordsAreOnePassOverEveryListener) {
    ASSERT_EQ(receiver->topic().listeners.size(), 2u) << "a parameter is subscribed once";
    fill(3, 5);
    EXPECT_EQ(receiver->availableRecords(), 3u);

    std::string names, context = "old";
    // Longer outputs keep their length: they are only grown.
    std::vector<double> samples, seconds(8, -1.0), fractions;
    EXPECT_EQ(receiver->fetchRecords(-1, names, samples, seconds, fractions, context), 3);
    EXPECT_EQ(first().size(), 0u);
    EXPECT_EQ(second().size(), 2u);
    EXPECT_EQ(names, "102!CH1,102!CH2,102!CH1,102!CH2,102!CH1,102!CH2");
    EXPECT_EQ(samples, (std::vector<double>{0x100 * kScale, 0x1000 * kScale, 0x200 * kScale, 0x2000 * kScale,
                                            0x300 * kScale, 0x3000 * kScale}));
    EXPECT_EQ(seconds, (std::vector<double>{0, 0, 1, 1, 2, 2, -1, -1}));
    EXPECT_EQ(fractions.size(), 6u);
    EXPECT_EQ(context, "[[{}], [{}], [{}], [{}], [{}], [{}]]") << "one element per data entry, over all passes";
}

// Two hosts' samples join by the instant their times give, each host counted from its own first
// sample (the hosts' clocks differ): a record a host lacks, or a sample of an earlier measurement
// among a host's, never joins one host's record with another instant of the other host; what
// goes is reported as data lost. A host whose clock steps back within the measurement (a
// re-synchronization, its 32-bit seconds wrapping) is counted from there on. (The record period is
// learned from the first two records.)
TEST_F(DDSDataReceiverTest, HostsJoinBySampleTimeNotByPosition) {
    constexpr double kPeriod = 1024 / 204800.0;
    // The second host's clock: 7.3 s behind the first's, or 2.5 periods before its 32-bit
    // seconds wrap.
    constexpr double kBehind = 100.0 - 7.3;
    constexpr double kBeforeWrap = 4294967296.0 - 2.5 * kPeriod;
    struct Case {
        const char* what;
        std::vector<int> first;   // record numbers the first host delivers, in order
        std::vector<int> second;  // the same of the second host
        std::vector<int> joined;  // the record numbers of the passes
        bool lost;
        // The second host's samples carry two cards' entries, the second card started 3 ms after
        // the first, and the cards' entries come in turns first.
        bool cardsApart = false;
        // From its record `stepAt` on, the second host's clock reads `stepBy` seconds more.
        int stepAt = -1;
        double stepBy = 0;
        double secondClock = kBehind;
    };
    const std::vector<Case> cases = {
        {"in step", {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, false},
        {"the second host lacks record 2", {0, 1, 2, 3, 4}, {0, 1, 3, 4}, {0, 1, 3, 4}, true},
        {"the first host lacks records 2 and 3", {0, 1, 4, 5}, {0, 1, 2, 3, 4, 5}, {0, 1, 4, 5}, true},
        {"a record of an earlier measurement among the second host's", {0, 1, 2, 3}, {0, 1, -1680, 2, 3},
         {0, 1, 2, 3}, true},
        {"the second host's cards started apart", {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, false, true},
        {"the second host's clock steps back 3 s at record 2", {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4},
         false, false, 2, -3.0},
        {"the second host's clock steps back 1.2 periods at record 2", {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4},
         {0, 1, 2, 3, 4}, false, false, 2, -1.2 * kPeriod},
        {"the second host's 32-bit seconds wrap at record 2", {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4},
         false, false, 2, -4294967296.0, kBeforeWrap},
        {"the second host's clock steps back at record 2, its last sample so far", {0, 1, 2}, {0, 1, 2}, {0, 1, 2},
         false, false, 2, -3.0},
        {"the second host lacks record 3 after its clock stepped back at record 2", {0, 1, 2, 3, 4, 5},
         {0, 1, 2, 4, 5}, {0, 1, 2, 4, 5}, true, false, 2, -3.0},
    };
    const auto time = [&](int host, int record, const Case& c) {
        if (host == 0)
            return 100.0 + record * kPeriod;
        return c.secondClock + record * kPeriod + (c.stepAt >= 0 && record >= c.stepAt ? c.stepBy : 0.0);
    };
    const auto stamp = [](double at) {
        const auto seconds = static_cast<int64_t>(at);
        return DDSTime{seconds, static_cast<uint32_t>(std::llround((at - seconds) * 1e9))};
    };
    const auto sample = [&](int host, int record, const Case& c) {
        const bool cardsApart = host == 1 && c.cardsApart;
        const double at = time(host, record, c);
        DDSOctetHandlePtr made = Sample(host == 0 ? kCh1 : kCh2, {uint32_t(0x100 * (host + 1) + 2 * (record + 2000))},
                                        stamp(at).seconds, stamp(at).nanoseconds);
        if (cardsApart) {
            MultiSampleParameterDataPYX later = made->dataArray.front();
            later.parameterID = 0x010301;  // 103!CH1
            later.time = stamp(at + 0.003);
            made->dataArray.insert(record % 2 == 0 ? made->dataArray.begin() : made->dataArray.end(), later);
        }
        return made;
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.what);
        receiver->clearQueues();
        for (const int record : c.first)
            first().onSample(sample(0, record, c));
        for (const int record : c.second)
            second().onSample(sample(1, record, c));
        std::string names, context;
        std::vector<double> samples, seconds, fractions;
        ASSERT_EQ(receiver->fetchRecords(-1, names, samples, seconds, fractions, context), int(c.joined.size()));
        const std::size_t perPass = c.cardsApart ? 3 : 2;
        ASSERT_EQ(samples.size(), perPass * c.joined.size());
        for (std::size_t k = 0; k < c.joined.size(); ++k)
            for (std::size_t entry = 0; entry < perPass; ++entry) {
                const int host = entry == 0 ? 0 : 1;
                EXPECT_EQ(samples[perPass * k + entry], (0x100 * (host + 1) + 2 * (c.joined[k] + 2000)) * kScale)
                    << "pass " << k << ", entry " << entry;
            }
        int32_t code = 0;
        std::string text;
        errors.popError(code, text);
        EXPECT_EQ(code, c.lost ? 0x00044000 : 0) << text;
        EXPECT_EQ(receiver->availableRecords(), 0u);
    }
}

TEST_F(DDSDataReceiverTest, MaxRecordsBoundsThePasses) {
    struct Case {
        int maxRecords;
        int taken;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{7, 2}, Case{-1, 2}}) {
        SCOPED_TRACE(testing::Message() << "maxRecords " << c.maxRecords);
        receiver->clearQueues();
        fill(2, 2);
        std::string names = "old", context = "old";
        std::vector<double> samples, seconds, fractions;
        EXPECT_EQ(receiver->fetchRecords(c.maxRecords, names, samples, seconds, fractions, context), c.taken);
        EXPECT_EQ(receiver->availableRecords(), std::size_t(2 - c.taken));
        EXPECT_EQ(samples.size(), std::size_t(2 * c.taken));
        if (c.taken == 0) {
            EXPECT_EQ(names, "");
            EXPECT_EQ(context, "");
        }
    }
}

TEST_F(DDSDataReceiverTest, RawFlagLeavesSamplesUnscaled) {
    receiver->raw = 1;
    fill(1, 1);
    std::string names, context;
    std::vector<double> samples, seconds, fractions;
    receiver->fetchRecords(-1, names, samples, seconds, fractions, context);
    EXPECT_EQ(samples, (std::vector<double>{256.0, 4096.0}));
}

TEST_F(DDSDataReceiverTest, WaitForRecordsEndsOnAnArrivalOrAtItsTime) {
    fill(1, 1);
    EXPECT_FALSE(receiver->waitForRecords(1, 0)) << "timeout 0 gives false even when ready";
    EXPECT_TRUE(receiver->waitForRecords(1, 200));

    std::thread producer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        fill(1, 1);
    });
    EXPECT_TRUE(receiver->waitForRecords(2, 2000));
    producer.join();

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(receiver->waitForRecords(3, 150));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(150));
    EXPECT_LT(waited, std::chrono::milliseconds(1000));
}

TEST_F(DDSDataReceiverTest, InterruptionEndsAWait) {
    bool interrupted = false;
    boost::thread reader([&] {
        try {
            receiver->waitForRecords(1, 5000);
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

TEST_F(DDSDataReceiverTest, NoListenerMeansNoRecords) {
    boost::intrusive_ptr<DDSDataReceiver> empty(new DDSDataReceiver(errors));
    EXPECT_EQ(empty->availableRecords(), 0u);
}

// Passes are taken whole: the first one that does not fit is held, whole, and is the first one
// the next fetch returns; nothing is dropped.
TEST_F(DDSDataReceiverTest, CallerArraysKeepThePassThatDoesNotFit) {
    struct Case {
        const char* what;
        std::vector<std::size_t> firstSizes;  // words of each item of the first listener
        std::size_t capacity;
        std::size_t records;
        bool outOfRoom;  // not even the first pass fits: the sizes say what it needs
    };
    const std::vector<Case> cases = {
        {"room for exactly one pass", {2, 2, 2}, 4, 1, false},
        {"a larger second item", {1, 3, 1}, 4, 1, false},
        {"no room for the first pass", {3, 1, 1}, 2, 0, true},
        {"room for everything", {1, 1, 1}, 100, 3, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.what);
        receiver->clearQueues();
        // Item k of the first listener holds 0x100 * (k + 1), of the second 0x1000 * (k + 1).
        for (std::size_t k = 0; k < c.firstSizes.size(); ++k) {
            first().onSample(Sample(kCh1, std::vector<uint32_t>(c.firstSizes[k], uint32_t(0x100 * (k + 1))), 0));
            second().onSample(Sample(kCh2, {uint32_t(0x1000 * (k + 1))}, 0));
        }
        std::vector<double> samples(c.capacity + 1, -1.0), seconds(16), fractions(16);
        std::size_t sampleCount = c.capacity, secondsSize = 16, fractionsSize = 16;
        char names[64];
        std::size_t namesSize = sizeof names;
        std::size_t contextSize = 0;
        bool doesNotFit = !c.outOfRoom;
        EXPECT_EQ(receiver->fetchRecordsToArrays(10, names, &namesSize, samples.data(), &sampleCount,
                                                 seconds.data(), &secondsSize, fractions.data(), &fractionsSize,
                                                 nullptr, &contextSize, &doesNotFit),
                  c.records);
        EXPECT_EQ(doesNotFit, c.outOfRoom);
        EXPECT_EQ(samples[c.capacity], -1.0) << "written past the capacity";
        EXPECT_EQ(namesSize, c.outOfRoom ? 0u : std::string(names).size());
        // The counts written: each pass an item of either listener, the second's of one word; for
        // a first pass that does not fit, what it needs.
        std::size_t words = 0;
        for (std::size_t k = 0; k < std::max<std::size_t>(c.records, c.outOfRoom ? 1 : 0); ++k)
            words += c.firstSizes[k] + 1;
        EXPECT_EQ(sampleCount, words);
        EXPECT_EQ(secondsSize, 2 * std::max<std::size_t>(c.records, c.outOfRoom ? 1 : 0));
        EXPECT_EQ(fractionsSize, secondsSize);
        int32_t code = 0;
        std::string text;
        errors.popError(code, text);
        EXPECT_EQ(code, 0) << "nothing queued: the caller is told";

        const std::size_t left = c.firstSizes.size() - c.records;
        EXPECT_EQ(receiver->availableRecords(), left);
        std::string allNames, context;
        std::vector<double> rest, restSeconds, restFractions;
        EXPECT_EQ(receiver->fetchRecords(-1, allNames, rest, restSeconds, restFractions, context), int(left));
        if (left == 0)
            continue;
        // The held pass comes first: the first listener's next item, then the second's.
        const std::size_t heldWords = c.firstSizes[c.records];
        ASSERT_GT(rest.size(), heldWords);
        EXPECT_EQ(rest.front(), 0x100 * (c.records + 1) * kScale);
        EXPECT_EQ(rest[heldWords], 0x1000 * (c.records + 1) * kScale);
        EXPECT_EQ(first().size(), 0u);
        EXPECT_EQ(second().size(), 0u);
    }
}

// Readers on several threads whose arrays are too small each put back the pass they took, as the
// data port's client does with its records: every pass stays queued, in its order, for the reader
// with room.
TEST_F(DDSDataReceiverTest, PassesPutBackByReadersOnSeveralThreadsStayQueuedInOrder) {
    constexpr std::size_t kPasses = 200;
    fill(kPasses, kPasses);
    const std::size_t taken = halqtest::RaceTooSmallFetches(*receiver, 4, 2000);
    EXPECT_EQ(taken, 0u) << "no array had room for a sample";
    EXPECT_EQ(receiver->availableRecords(), kPasses);
    std::string names, context;
    std::vector<double> samples, seconds, fractions;
    ASSERT_EQ(receiver->fetchRecords(-1, names, samples, seconds, fractions, context), int(kPasses));
    ASSERT_EQ(seconds.size(), 2 * kPasses);
    // Pass k holds item k of either listener, both of time k.
    for (std::size_t k = 0; k < kPasses; ++k) {
        ASSERT_EQ(seconds[2 * k], double(k)) << "pass " << k;
        ASSERT_EQ(seconds[2 * k + 1], double(k)) << "pass " << k;
        ASSERT_EQ(samples[2 * k], 0x100 * (k + 1) * kScale) << "pass " << k;
    }
}

// A names buffer one too small for the pass's text (NUL included) keeps the pass and says the size
// it needs; the next fetch with room takes it.
TEST_F(DDSDataReceiverTest, CallerNamesBufferTooSmallKeepsThePass) {
    // "102!CH1.12": channel 1 with sub-index 12, exactly ten characters.
    first().onSample(Sample((12U << 24) | kCh1, {1}));
    second().onSample(Sample((12U << 24) | kCh1, {1}));
    receiver->topic().listeners.pop_back();
    double samples[4], seconds[4], fractions[4];
    std::size_t sampleCount = 4, secondsSize = 4, fractionsSize = 4;
    char names[16] = "xxxxxxxxxxxxxxx";
    std::size_t namesSize = 10;
    std::size_t contextSize = 0;
    bool doesNotFit = false;
    EXPECT_EQ(receiver->fetchRecordsToArrays(1, names, &namesSize, samples, &sampleCount, seconds, &secondsSize,
                                             fractions, &fractionsSize, nullptr, &contextSize, &doesNotFit),
              0u);
    EXPECT_TRUE(doesNotFit);
    EXPECT_EQ(names[0], '\0');
    EXPECT_EQ(namesSize, 11u);
    EXPECT_EQ(sampleCount, 1u);
    EXPECT_EQ(receiver->availableRecords(), 1u) << "the pass is kept";
    namesSize = 11;
    sampleCount = 4;
    secondsSize = 4;
    fractionsSize = 4;
    EXPECT_EQ(receiver->fetchRecordsToArrays(1, names, &namesSize, samples, &sampleCount, seconds, &secondsSize,
                                             fractions, &fractionsSize, nullptr, &contextSize, &doesNotFit),
              1u);
    EXPECT_FALSE(doesNotFit);
    EXPECT_EQ(std::string(names), "102!CH1.12");
    EXPECT_EQ(namesSize, 10u);
}

TEST_F(DDSDataReceiverTest, SafeArrayForm) {
    fill(2, 2);
    SAFEARRAY* wrong = SafeArrayCreateVector(VT_I4, 0, 1);
    SAFEARRAY *samples = nullptr, *seconds = nullptr, *fractions = nullptr;
    BSTR names = nullptr, context = nullptr;
    try {
        receiver->fetchRecordsToSafeArrays(-1, &names, &wrong, &seconds, &fractions, &context);
        ADD_FAILURE() << "no exception";
    } catch (const HalqStreamException& e) {
        EXPECT_EQ(e.code, E_INVALIDARG);
    }
    EXPECT_EQ(receiver->availableRecords(), 2u) << "nothing taken";
    SafeArrayDestroy(wrong);

    EXPECT_EQ(receiver->fetchRecordsToSafeArrays(-1, &names, &samples, &seconds, &fractions, &context), 2);
    EXPECT_EQ(platform::Utf8FromBstr(names), "102!CH1,102!CH2,102!CH1,102!CH2");
    EXPECT_EQ(samples->rgsabound[0].cElements, 4u);
    EXPECT_EQ(seconds->rgsabound[0].cElements, 4u);
    EXPECT_EQ(samples->cLocks, 0u) << "arrays are handed back unlocked";
    double* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(samples, reinterpret_cast<void**>(&data)), S_OK);
    EXPECT_EQ(data[3], 0x2000 * kScale);
    SafeArrayUnaccessData(samples);
    SysFreeString(names);
    SysFreeString(context);
    for (SAFEARRAY* a : {samples, seconds, fractions})
        SafeArrayDestroy(a);
}

// A caller's arrays longer than the records, its own or lent over its memory as the IVI-C reads
// lend theirs, and lent ones too short: each comes back holding the records' values alone, a lent
// one with room filled in place, one without room replaced and the caller's memory left alone.
TEST_F(DDSDataReceiverTest, SafeArraysComeBackHoldingTheRecordsAlone) {
    constexpr double kLeftOver = -777.0;
    struct Row {
        const char* what;
        ULONG room;
        bool lent;
    };
    const Row rows[] = {{"its own, longer", 16, false}, {"lent, longer", 16, true}, {"lent, one element", 1, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row is a measurement of its own, its records timed from the start again.
        receiver->clearQueues();
        fill(2, 2);
        std::vector<double> memory[3];
        SAFEARRAY* arrays[3] = {};
        for (int i = 0; i < 3; ++i) {
            memory[i].assign(row.room, kLeftOver);
            arrays[i] = row.lent ? platform::LendVector(VT_R8, memory[i].data(), row.room)
                                 : SafeArrayCreateVector(VT_R8, 0, row.room);
            if (!row.lent)
                std::fill_n(static_cast<double*>(arrays[i]->pvData), row.room, kLeftOver);
        }
        BSTR names = nullptr, context = nullptr;
        ASSERT_EQ(receiver->fetchRecordsToSafeArrays(-1, &names, &arrays[0], &arrays[1], &arrays[2], &context), 2);
        EXPECT_EQ(platform::Utf8FromBstr(names), "102!CH1,102!CH2,102!CH1,102!CH2");
        const std::vector<double> expected[3] = {
            {0x100 * kScale, 0x1000 * kScale, 0x200 * kScale, 0x2000 * kScale}, {0, 0, 1, 1}, {0, 0, 0, 0}};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(testing::Message() << "array " << i);
            ASSERT_EQ(arrays[i]->rgsabound[0].cElements, 4u) << "no tail of what the array held";
            const double* data = static_cast<const double*>(arrays[i]->pvData);
            EXPECT_EQ(std::vector<double>(data, data + 4), expected[i]);
            EXPECT_EQ(data == memory[i].data(), row.lent && row.room >= 4);
            if (row.lent && row.room < 4) {
                EXPECT_EQ(memory[i], std::vector<double>(row.room, kLeftOver));
            }
            SafeArrayDestroy(arrays[i]);
        }
        SysFreeString(names);
        SysFreeString(context);
    }
}

// The measurement Read takes a fetch that ran out of memory for one that took nothing, so a fetch
// into the caller's lent arrays never throws that: wherever memory runs out it hands back the
// records it took, each array cut to exactly what they hold, and a pass it could not take whole
// stays queued in its order for the next fetch.
TEST_F(DDSDataReceiverTest, AFetchOutOfMemoryHandsBackSizesThatAgreeAndLosesNoRecord) {
    constexpr std::size_t kRecords = 3;
    bool failed = true;
    for (int64_t fault = 0; failed; ++fault) {
        SCOPED_TRACE(testing::Message() << "allocation " << fault << " fails");
        receiver->clearQueues();
        fill(kRecords, kRecords);
        std::vector<double> seconds;
        for (int fetch = 0; seconds.size() < 2 * kRecords && fetch < 10; ++fetch) {
            std::vector<double> memory[3];
            SAFEARRAY* arrays[3] = {};
            for (int i = 0; i < 3; ++i) {
                memory[i].assign(16, -1.0);
                arrays[i] = platform::LendVector(VT_R8, memory[i].data(), 16);
            }
            BSTR names = nullptr, context = nullptr;
            int taken = 0;
            halqtest::failAfterAllocations = fetch == 0 ? fault : -1;
            try {
                taken = receiver->fetchRecordsToSafeArrays(1, &names, &arrays[0], &arrays[1], &arrays[2], &context);
            } catch (const std::bad_alloc&) {
                ADD_FAILURE() << "the fetch threw for want of memory, its arrays left at their lent sizes";
            }
            failed = fetch == 0 ? halqtest::failAfterAllocations < 0 : failed;
            halqtest::failAfterAllocations = -1;
            ASSERT_LE(taken, 1);
            // A record is one sample word on each of the two streams.
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(arrays[i]->rgsabound[0].cElements, 2u * taken) << "fetch " << fetch << ", array " << i;
            for (ULONG i = 0; i < arrays[1]->rgsabound[0].cElements; ++i)
                seconds.push_back(static_cast<const double*>(arrays[1]->pvData)[i]);
            for (SAFEARRAY* array : arrays)
                SafeArrayDestroy(array);
            SysFreeString(names);
            SysFreeString(context);
        }
        EXPECT_EQ(seconds, (std::vector<double>{0, 0, 1, 1, 2, 2})) << "every record once, in its order";
        for (int32_t code = -1; code != 0;) {
            std::string text;
            errors.popError(code, text);
        }
    }
}

// Subscriptions grow the list while another caller's reads walk it: the walks must never see
// it half changed (the list reallocates as it grows).
TEST(DDSDataReceiverSubscriptions, ReadsAndClearsWhileTheListGrows) {
    ErrorStore errors;
    boost::intrusive_ptr<DDSDataReceiver> receiver(new DDSDataReceiver(errors));
    receiver->subscribeParameter("first");
    receiver->topic().listeners[0]->onSample(new DDSOctetHandle());
    std::atomic<bool> done{false};
    std::thread reader([&] {
        std::string names, context;
        std::vector<double> samples, seconds, fractions;
        while (!done) {
            EXPECT_LE(receiver->availableRecords(), 1u);
            receiver->fetchRecords(-1, names, samples, seconds, fractions, context);
            receiver->clearQueues();
        }
    });
    for (int i = 0; i < 2000; ++i)
        receiver->subscribeParameter("p" + std::to_string(i));
    done = true;
    reader.join();
    EXPECT_EQ(receiver->topic().listeners.size(), 2001u);
    EXPECT_EQ(receiver->availableRecords(), 0u);
}

} // namespace
