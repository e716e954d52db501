/*
 * Checks how waveforms and sequences are created in the memory of two cards, using recorders in
 * place of the modules and the data connection. A test sets the values the modules report, calls
 * Create, and then reads the recorded gets, puts, downloads and pauses to see what went out and in
 * which order. For a waveform that order is limits, handle request, length, handle comparison,
 * then a download and a poll card by card. A sequence has no download: its record follows once the
 * handles agree. Since the recorders accumulate, tests that loop over rows clear the ones they
 * inspect before each call.
 */
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/DDSDataReceiver.h"
#include "dsa/dac/ImpDsaDacArbitrary.h"
#include "dsa/dac/tests/DacArbitraryFixture.h"
#include "dsa/tests/SessionFixture.h"
#include "transport/HalqException.h"
#include "transport/InternalException.h"

using halqtest::code;
using halqtest::failure;

namespace {

// Sets up two cards that agree on everything, so that a test need change just the one value it is
// about. The data path knows the cards by the keys 102 and 103.
class DacArbitraryTest : public ::testing::Test, public halqtest::DacArbitraryFixture {
protected:
    DacArbitraryTest()
    {
        // With these limits a count passes if it is even and lies between 4 and 16.
        SetBoth("waveform/quantum", zure::Object(2));
        SetBoth("waveform/size_min", zure::Object(4));
        SetBoth("waveform/size_max", zure::Object(16));
        // A flag that is already true ends the polling at the first look, so a Create that
        // succeeds records no pause.
        SetBoth("waveform/is_downloaded", zure::Object(true));
        // Both cards hand out 7. Create compares the two handles and fails if they differ, so
        // tests of success depend on this match.
        clients->handles = {{Arbitrary(card1), 7}, {Arbitrary(card2), 7}};
    }

    // Typed as the implementation, because tests read and set its cached limits and call
    // RefuseCount directly.
    ImpDsaDacArbitraryWaveform& waveform() { return *memory.waveform; }

    // The keys written since the fixture was made, relative to the group.
    std::vector<std::string> WrittenKeys()
    {
        // Looks at the first URL of each put and cuts off as many characters as card 1's group
        // path has, so that URL must be card 1's. The result shows the order of the writes, not
        // that card 2 was addressed too.
        std::vector<std::string> keys;
        for (const auto& put : clients->puts)
            keys.push_back(put.urls.front().substr(Arbitrary(card1).size()));
        return keys;
    }
};

TEST_F(DacArbitraryTest, CreateRefusesCountsAndSamplesBeforeAnyWrite)
{
    // NaN compares false with both ends of the range, and Create lets it through; one of the rows
    // below relies on that.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int quantum;
        std::vector<double> samples;
        const char* value; // empty: accepted
        const char* parameter;
    };
    // The quantum check needs a positive quantum: 5 samples are refused with 2 (5 % 2 = 1) but
    // accepted with 0 or -3. Both ends, -1.0 and 1.0, are allowed. The first sample out of range
    // is the one named, 1.5 and not 2.5, and its text is rounded, so 1.0000001 appears as "1".
    const std::vector<Case> cases = {
        {2, std::vector<double>(4, 0.5), "", ""},
        {2, std::vector<double>(16, -0.5), "", ""},
        {2, std::vector<double>(3, 0.0), "3", "Data (SizeMin)"},
        {2, {}, "0", "Data (SizeMin)"},
        {2, std::vector<double>(17, 0.0), "17", "Data (SizeMax)"},
        {2, std::vector<double>(5, 0.0), "5", "Data (Quantum)"},
        {0, std::vector<double>(5, 0.0), "", ""},
        {-3, std::vector<double>(5, 0.0), "", ""},
        {2, {1.0, -1.0, nan, 0.0}, "", ""},
        {2, {0.0, 1.5, 2.5, 0.0}, "1.5", "Data"},
        {2, {0.0, 0.0, 1.0000001, 0.0}, "1", "Data"},
        {2, {-1.25, 0.0, 0.0, 0.0}, "-1.25", "Data"},
        // The size checks come first.
        {2, {1.5, 1.5, 1.5}, "3", "Data (SizeMin)"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& row = cases[i];
        SCOPED_TRACE("row " + std::to_string(i));
        // Takes effect on the next call because Create reads the limits from the modules each
        // time; the same 5 samples are refused in one row and accepted in the next.
        SetBoth("waveform/quantum", zure::Object(row.quantum));
        clients->puts.clear();
        data->waveforms.clear();
        // No card here hands out -5, so finding it after a failure shows that Create left the
        // output untouched.
        int32_t handle = -5;
        if (*row.value == '\0') {
            EXPECT_EQ(waveform().Create(row.samples, handle), 0);
            EXPECT_EQ(handle, 7);
            // One download for each card.
            EXPECT_EQ(data->waveforms.size(), 2u);
            continue;
        }
        const auto e = failure([&] { waveform().Create(row.samples, handle); });
        EXPECT_EQ(e.code, code(0x80047010U));
        EXPECT_EQ(e.message, "Invalid value (" + std::string(row.value) + ") for method Create, parameter " +
                                 row.parameter + ".");
        EXPECT_EQ(handle, -5);
        EXPECT_TRUE(clients->puts.empty());
        EXPECT_TRUE(data->waveforms.empty());
    }
    // Create stores the limits it read in these fields, even when it then refuses the data. The
    // quantum is that of the last row, so a row added at the end with another quantum would change
    // this check.
    EXPECT_EQ(waveform().quantum, 2);
    EXPECT_EQ(waveform().sizeMin, 4);
    EXPECT_EQ(waveform().sizeMax, 16);
}

TEST_F(DacArbitraryTest, CreateAllocatesThenDownloadsToOneCardAfterTheOther)
{
    const std::vector<double> samples{0.25, -0.5, 1.0, std::numeric_limits<double>::quiet_NaN()};
    int32_t handle = 0;
    ASSERT_EQ(waveform().Create(samples, handle), 0);
    EXPECT_EQ(handle, 7);
    EXPECT_EQ(WrittenKeys(), (std::vector<std::string>{"waveform/waveform_id", "waveform/waveform_length"}));
    // Writing 0 to waveform_id requests a new handle. The handle itself, 7, is read back
    // afterwards.
    EXPECT_TRUE(clients->puts[0].values[0] == zure::Object(0));
    EXPECT_TRUE(clients->puts[1].values[0] == zure::Object(int64_t{4}));
    // The streams are brought up once for the whole Create, not once per card.
    EXPECT_EQ(data->bringUps, 1);
    ASSERT_EQ(data->waveforms.size(), 2u);
    EXPECT_EQ(data->waveforms[0].cardKey, 102);
    EXPECT_EQ(data->waveforms[1].cardKey, 103);
    // The data path gets the samples as doubles, with the NaN still in place: Create does not
    // convert or replace them. The stream id of each download is the handle the cards agreed on.
    for (const auto& sent : data->waveforms) {
        EXPECT_EQ(sent.streamId, 7);
        ASSERT_EQ(sent.samples.size(), 4u);
        EXPECT_EQ(sent.samples[1], -0.5);
        EXPECT_TRUE(std::isnan(sent.samples[3]));
    }
    EXPECT_TRUE(data->sleeps.empty());
}

TEST_F(DacArbitraryTest, CreateFailsWhenTheCardsDisagreeOnTheHandle)
{
    // Card 1 still answers 7, so the two handles differ.
    clients->handles[Arbitrary(card2)] = 8;
    int32_t handle = -5;
    const auto e = failure([&] { waveform().Create(std::vector<double>(4, 0.0), handle); });
    EXPECT_EQ(e.code, code(0x80044050U));
    EXPECT_EQ(e.message, "Virtual instrument not consistent across slots.");
    EXPECT_EQ(handle, -5);
    // The length went out before the read; nothing was downloaded.
    EXPECT_EQ(WrittenKeys(), (std::vector<std::string>{"waveform/waveform_id", "waveform/waveform_length"}));
    EXPECT_TRUE(data->waveforms.empty());
}

TEST_F(DacArbitraryTest, CreateGivesUpOnACardThatNeverReportsTheDownload)
{
    // Card 1 comes first, so its failure must also keep the waveform from card 2.
    clients->values[Arbitrary(card1) + "waveform/is_downloaded"] = zure::Object(false);
    int32_t handle = -5;
    const auto e = failure([&] { waveform().Create(std::vector<double>(4, 0.0), handle); });
    EXPECT_EQ(e.code, code(0x80044206U));
    EXPECT_EQ(e.message, "Failed to program arbitrary waveform: Data transfer did not complete");
    EXPECT_EQ(handle, -5);
    ASSERT_EQ(data->waveforms.size(), 1u);
    EXPECT_EQ(data->waveforms[0].cardKey, 102);
    // Four samples get the smallest budget, 100 polls. At 100 ms a pause, Create gives up on a
    // card after about 10 seconds.
    EXPECT_EQ(data->sleeps, std::vector<std::chrono::milliseconds>(100, std::chrono::milliseconds(100)));
}

// A card that did not take a packet of the download can never report it complete: Create fails
// at once, without polling that card, and the later cards are not written.
TEST_F(DacArbitraryTest, CreateFailsAtOnceOnACardThatLeavesAPacketUntaken)
{
    struct Case {
        int32_t stalledCard;
        std::vector<int32_t> written;
        std::vector<std::string> polled;
    };
    // If 102 stalls, nothing is polled and 103 gets nothing. If 103 stalls, 102 has already been
    // written and polled once, successfully, and 103 is written but not polled.
    const Case cases[] = {
        {102, {102}, {}},
        {103, {102, 103}, {Arbitrary(card1) + "waveform/is_downloaded"}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& row = cases[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": card " << row.stalledCard << " stalls");
        data->stalledCards = {row.stalledCard};
        data->waveforms.clear();
        // The gets must be cleared as well, or the poll of card 1 from one row would count in the
        // next.
        clients->gets.clear();
        int32_t handle = -5;
        const auto e = failure([&] { waveform().Create(std::vector<double>(4, 0.0), handle); });
        EXPECT_EQ(e.code, code(0x80044206U));
        EXPECT_EQ(e.message, "Failed to program arbitrary waveform: Data transfer did not complete");
        EXPECT_EQ(handle, -5);
        std::vector<int32_t> written;
        for (const auto& sent : data->waveforms)
            written.push_back(sent.cardKey);
        EXPECT_EQ(written, row.written);
        std::vector<std::string> polled;
        // Create also reads the limits and the handles, so the polls have to be picked out by
        // their key.
        for (const std::string& url : clients->gets)
            if (url.find("is_downloaded") != std::string::npos)
                polled.push_back(url);
        EXPECT_EQ(polled, row.polled);
        EXPECT_TRUE(data->sleeps.empty());
    }
}

TEST_F(DacArbitraryTest, CreateReportsADownloadFlagOfTheWrongKind)
{
    // The integer 1 is not taken for true. Card 1 keeps its proper flag, so the error arises at
    // the second card, after the first one's download is complete, and still no handle is
    // returned.
    clients->values[Arbitrary(card2) + "waveform/is_downloaded"] = zure::Object(1);
    int32_t handle = -5;
    const auto e = failure([&] { waveform().Create(std::vector<double>(4, 0.0), handle); });
    EXPECT_EQ(e.code, code(0x80044000U));
    EXPECT_EQ(e.message, "An internal error has occurred: cannot use 'integer' type as a 'boolean'.");
    EXPECT_EQ(handle, -5);
}

// Both Creates: the sequence's too refuses before it reads a limit, while the other operations
// still reach the modules.
TEST_F(DacArbitraryTest, CreateRefusesDdsAndDisabledDataReaderBeforeAnyRequest)
{
    // Limits under which either Create would go through.
    SetBoth("sequence/length_min", zure::Object(1));
    SetBoth("sequence/length_max", zure::Object(3));
    SetBoth("sequence/loopcount_max", zure::Object(10));
    // Needed just to be non-null: the refusal depends on whether the session has a receiver, and
    // no data passes through this one.
    const boost::intrusive_ptr<DDSDataReceiver> anyReceiver(new DDSDataReceiver(session.errorStore));
    // Both calls are wrapped in the same std::function type so that a row can choose between them
    // by name.
    const std::function<void(int32_t&)> createWaveform = [&](int32_t& handle) {
        waveform().Create(std::vector<double>(4, 0.0), handle);
    };
    const std::function<void(int32_t&)> createSequence = [&](int32_t& handle) {
        memory.sequence->Create({7}, {1}, handle);
    };
    struct Case {
        const char* create;
        bool dds;
        bool dataReader;
        uint32_t expected;
        const char* message;
    };
    const Case cases[] = {
        {"waveform", true, true, 0x80047011U, "Does not support this class-compliant feature: method Create."},
        {"waveform", false, false, 0x8004401BU, "Operation not allowed when DataReaderEnabled is set to False: Create"},
        {"sequence", true, true, 0x80047011U, "Does not support this class-compliant feature: method Create."},
        {"sequence", false, false, 0x8004401BU, "Operation not allowed when DataReaderEnabled is set to False: Create"},
        // DDS is named first when both hold.
        {"sequence", true, false, 0x80047011U, "Does not support this class-compliant feature: method Create."},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& row = cases[i];
        SCOPED_TRACE("row " + std::to_string(i) + " (" + row.create + ")");
        session.ddsDataReceiver = row.dds ? anyReceiver : nullptr;
        session.options.dataReaderEnabled = row.dataReader;
        clients->gets.clear();
        clients->puts.clear();
        int32_t handle = -5;
        // Both branches are lvalues of one type, so the reference binds to the chosen function
        // itself and nothing is copied.
        const auto& create = std::string(row.create) == "waveform" ? createWaveform : createSequence;
        const auto e = failure([&] { create(handle); });
        EXPECT_EQ(e.code, code(row.expected));
        EXPECT_EQ(e.message, row.message);
        EXPECT_EQ(handle, -5);
        // An empty list of gets shows that the refusal comes before even the limits are read.
        EXPECT_TRUE(clients->gets.empty());
        EXPECT_TRUE(clients->puts.empty());
        EXPECT_EQ(data->bringUps, 0);
        // The other operations still go to the modules.
        EXPECT_EQ(waveform().Clear(-3), 0);
        EXPECT_EQ(memory.sequence->Clear(-4), 0);
        EXPECT_EQ(memory.ClearMemory(), 0);
        // An ASSERT, because the lines below index the three puts. Negative handles reach the
        // modules unchanged, and clear_all is written with 0.
        ASSERT_EQ(WrittenKeys(), (std::vector<std::string>{"waveform/clear", "sequence/clear", "clear_all"}));
        EXPECT_TRUE(clients->puts[0].values[0] == zure::Object(-3));
        EXPECT_TRUE(clients->puts[1].values[0] == zure::Object(-4));
        EXPECT_TRUE(clients->puts[2].values[0] == zure::Object(0));
    }
    // Without the refusals both Creates go through under the same limits.
    session.ddsDataReceiver = nullptr;
    session.options.dataReaderEnabled = true;
    int32_t handle = -5;
    EXPECT_EQ(memory.sequence->Create({7}, {1}, handle), 0);
    EXPECT_EQ(handle, 7);
    EXPECT_EQ(waveform().Create(std::vector<double>(4, 0.0), handle), 0);
    // Just the waveform needs the data streams; creating the sequence before it did not bring them
    // up.
    EXPECT_EQ(data->bringUps, 1);
}

// Create judges the array's size as it is: counts beyond the 32-bit range, which no test can
// build an array for, are refused with the full count instead of wrapping into one that passes.
TEST_F(DacArbitraryTest, CountsBeyondThe32BitRangeAreRefusedWithTheFullCount)
{
    // The largest limit a module can report.
    waveform().sizeMin = 4;
    // Set directly in the cached fields, since RefuseCount judges by these and does not ask the
    // modules. That is also why no get may be recorded at the end.
    waveform().sizeMax = std::numeric_limits<int32_t>::max();
    waveform().quantum = 2;
    struct Case {
        std::size_t count;
        const char* parameter; // empty: accepted
    };
    // The first count is even and just below the largest limit, so it passes. 4'294'967'312 is
    // 2^32 + 16 and would look like a valid 16 if it were cut to 32 bits; 4'294'967'301 would look
    // like 5 and be blamed on the quantum. These counts need a 64-bit size_t.
    const Case cases[] = {
        {2'147'483'646, ""},
        {2'147'483'648, "Data (SizeMax)"},  // negative in 32 bits
        {4'294'967'312, "Data (SizeMax)"},  // 16 in 32 bits
        {4'294'967'301, "Data (SizeMax)"},  // 5 in 32 bits
        {std::numeric_limits<std::size_t>::max(), "Data (SizeMax)"},
        {3, "Data (SizeMin)"},
        {5, "Data (Quantum)"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& row = cases[i];
        SCOPED_TRACE("row " + std::to_string(i) + " count " + std::to_string(row.count));
        try {
            waveform().RefuseCount(row.count);
            // Reached when nothing was thrown, which is right just for a row without a parameter.
            // A refused count goes to the handler, where the message must carry all its digits.
            EXPECT_STREQ(row.parameter, "");
        } catch (const InternalException& e) {
            EXPECT_EQ(e.code, code(0x80047010U));
            EXPECT_EQ(e.message, "Invalid value (" + std::to_string(row.count) + ") for method Create, parameter " +
                                     row.parameter + ".");
        }
    }
    EXPECT_TRUE(clients->gets.empty());
    EXPECT_TRUE(clients->puts.empty());
}

// The rows fit a count of whole packets of 65531 samples. Below 100 packets the budget stays at
// 100 polls. From there it is ten times the packets plus one: 6'553'100 samples are 100 packets
// and give 1'010, 7'798'188 are 118 whole packets and give 1'190. One sample more makes 119
// packets and 1'200, which is also the ceiling.
TEST(DacArbitraryWaveform, PollBudgetPerCard)
{
    const struct {
        int64_t count;
        int32_t polls;
    } cases[] = {{0, 100},         {6'553'099, 100},   {6'553'100, 1'010}, {7'798'188, 1'190},
                 {7'798'189, 1'200}, {100'000'000, 1'200}};
    for (const auto& row : cases)
        EXPECT_EQ(ImpDsaDacArbitraryWaveform::PollBudget(row.count), row.polls) << "count " << row.count;
}

TEST_F(DacArbitraryTest, GettersAskTheModulesAndLeaveTheCachedLimits)
{
    SetBoth("waveform/number_waveforms_max", zure::Object(64));
    int32_t value = 0;
    EXPECT_EQ(waveform().get_NumberWaveformsMax(value), 0);
    EXPECT_EQ(value, 64);
    EXPECT_EQ(waveform().SizeMax.get(value), 0);
    EXPECT_EQ(value, 16);
    EXPECT_EQ(waveform().get_SizeMin(value), 0);
    EXPECT_EQ(value, 4);
    EXPECT_EQ(waveform().get_Quantum(value), 0);
    EXPECT_EQ(value, 2);
    // Still the initial -1: the getters return what the modules say without storing it. The cached
    // limit is filled by Create.
    EXPECT_EQ(waveform().sizeMax, -1);
    // Card 1 still reports 16, and a getter fails when the cards disagree, just as Create does for
    // handles.
    clients->values[Arbitrary(card2) + "waveform/size_max"] = zure::Object(17);
    EXPECT_EQ(failure([&] { waveform().get_SizeMax(value); }).code, code(0x80044050U));
    // Erased on both cards, so that neither has the property and the getter reports it as not
    // supported.
    clients->values.erase(Arbitrary(card1) + "waveform/quantum");
    clients->values.erase(Arbitrary(card2) + "waveform/quantum");
    EXPECT_EQ(failure([&] { waveform().get_Quantum(value); }).message,
              "Does not support this class-compliant feature: property Quantum");
    // Left over from the last successful get_Quantum: the getters that failed since then did not
    // touch the output.
    EXPECT_EQ(value, 2);
}

class DacSequenceTest : public ::testing::Test, public halqtest::DacArbitraryFixture {
protected:
    DacSequenceTest()
    {
        // Sequences of 1 to 3 entries pass, with loop counts from 0 to 10.
        SetBoth("sequence/length_min", zure::Object(1));
        SetBoth("sequence/length_max", zure::Object(3));
        SetBoth("sequence/loopcount_max", zure::Object(10));
        clients->handles = {{Arbitrary(card1), 21}, {Arbitrary(card2), 21}};
    }
    ImpDsaDacArbitrarySequence& sequence() { return *memory.sequence; }
};

TEST_F(DacSequenceTest, CreateRefusesBeforeAnyWriteAndNamesTheLowestIndex)
{
    struct Case {
        std::vector<int32_t> handles;
        std::vector<int32_t> counts;
        uint32_t expected;
        const char* message;
    };
    // The two array sizes are compared first, then the length is checked, then the loop counts
    // from index 0 up. In {5, -1} the 5 is fine and -1 is named; in {11, -1} the 11 already
    // exceeds 10 and is named, although -1 is wrong too.
    const std::vector<Case> cases = {
        {{1, 2, 3}, {1, 2}, 0x80044017U,
         "The value of WaveformHandle size (3) conflicts with the value of LoopCount size (2)."},
        {{}, {}, 0x80047010U, "Invalid value (0) for method Create, parameter Sequence (LengthMin)."},
        {{1, 2, 3, 4}, {1, 1, 1, 1}, 0x80047010U,
         "Invalid value (4) for method Create, parameter Sequence (LengthMax)."},
        {{1, 2}, {5, -1}, 0x80047010U, "Invalid value (-1) for method Create, parameter LoopCount."},
        {{1, 2}, {11, -1}, 0x80047010U, "Invalid value (11) for method Create, parameter LoopCount."},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        int32_t handle = -5;
        const auto e = failure([&] { sequence().Create(cases[i].handles, cases[i].counts, handle); });
        EXPECT_EQ(e.code, code(cases[i].expected));
        EXPECT_EQ(e.message, cases[i].message);
        EXPECT_EQ(handle, -5);
        EXPECT_TRUE(clients->puts.empty());
    }
}

TEST_F(DacSequenceTest, CreateWritesTheRecordAtTheLimits)
{
    struct Case {
        int lengthMin;
        std::vector<int32_t> handles;
        std::vector<int32_t> counts;
    };
    // Covers both ends of the loop count, 0 and 10, and the longest sequence. The waveform handle
    // -4 goes through because Create does not check handles against a range. The empty sequence is
    // allowed just because its row lowers the minimum length to 0.
    const std::vector<Case> cases = {
        {1, {-4}, {0}},
        {1, {7, 8, 9}, {10, 0, 3}},
        {0, {}, {}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        SetBoth("sequence/length_min", zure::Object(cases[i].lengthMin));
        clients->puts.clear();
        int32_t handle = -5;
        ASSERT_EQ(sequence().Create(cases[i].handles, cases[i].counts, handle), 0);
        EXPECT_EQ(handle, 21);
        ASSERT_EQ(clients->puts.size(), 2u);
        EXPECT_EQ(clients->puts[0].urls.front(), Arbitrary(card1) + "sequence/sequence_id");
        EXPECT_EQ(clients->puts[1].urls.front(), Arbitrary(card1) + "sequence/sequence_data");
        // The record holds two parallel arrays, "id" and "count", where entry k of each describes
        // step k. They are built by assigning to indexes, so without any steps neither becomes an
        // array.
        zure::Object expected;
        zure::Object ids;
        zure::Object counts;
        for (size_t k = 0; k < cases[i].handles.size(); ++k) {
            ids[static_cast<int>(k)] = zure::Object(cases[i].handles[k]);
            counts[static_cast<int>(k)] = zure::Object(cases[i].counts[k]);
        }
        expected.insert("id", ids);
        expected.insert("count", counts);
        EXPECT_TRUE(clients->puts[1].values[0] == expected);
        // The second value is the one sent to card 2; both cards must get the same record.
        EXPECT_TRUE(clients->puts[1].values[1] == expected);
    }
    // Empty arrays leave both members undefined.
    EXPECT_EQ(clients->puts[1].values[0]["id"].kind(), zure::Object::undefined);
}

TEST_F(DacSequenceTest, CreateFailsWhenTheCardsDisagreeOnTheHandle)
{
    clients->handles[Arbitrary(card2)] = 22;
    int32_t handle = -5;
    const auto e = failure([&] { sequence().Create({1}, {1}, handle); });
    EXPECT_EQ(e.code, code(0x80044050U));
    EXPECT_EQ(handle, -5);
    // The one put is the handle request. Unlike the waveform's length, the sequence's record is
    // written after the handles have been compared, so on a mismatch it is not sent.
    ASSERT_EQ(clients->puts.size(), 1u);
}

} // namespace
