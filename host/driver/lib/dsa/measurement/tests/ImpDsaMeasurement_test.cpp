/*
 * Tests the measurement object of a root whose transport is replaced by a table of URL values, so
 * no simulator runs. The fixture installs that table, registers the cards, builds card lists and
 * groups from them, swaps in a sync object that does not sleep, and clears the request logs last,
 * so a test starts with empty logs. A test then writes card values, failure statuses or a throwing
 * hook into the table, calls a measurement method, and checks the result along with the logged
 * URLs. Channel changes go through a helper that also marks the active cards and the measurement's
 * groups as changed.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/session/ImpDsa.h"
#include "dsa/measurement/ImpDsaMeasurement.h"
#include "dsa/tests/TestSession.h"
#include "dsa/trigger/ImpDsaArm.h"
#include "dsa/trigger/ImpDsaSourceCollection.h"
#include "dsa/trigger/ImpDsaTrigger.h"
#include "transport/HalqException.h"
#include "transport/ZureTransfer.h"

using halqtest::code;
using halqtest::Listing;
using halqtest::UrlClientManager;

namespace {

// Each base ends with a slash, so a test forms a full URL by appending a relative path such as
// "measurement/state". The bases have to equal the slot URL plus the card type given to addCard in
// the fixture; otherwise scripted values would be stored under keys that no card uses.
const std::string kDigitizer1 = "10.0.0.1/card/slot1_1/digitizer_1_3/";
const std::string kDigitizer2 = "10.0.0.1/card/slot2_1/digitizer_1_3/";
const std::string kMultiFunction = "10.0.0.1/card/slot3_1/mfunc_1_2/";

// The URL table, plus scripted failures of single-URL writes and a state that turns Idle after a
// number of group reads of "state".
class MeasurementClients : public UrlClientManager {
public:
    using UrlClientManager::UrlClientManager;

    // The hook runs before the base class sees the write, so a hook that throws keeps the value
    // out of the table. Group writes do not depend on it here: the tests refuse those through
    // `statuses`.
    void putUrl(const std::string& url, const zure::Object& value) override
    {
        if (putFailure)
            putFailure();
        UrlClientManager::putUrl(url, value);
    }
    // The count goes up and the table is changed before the base class answers, so the read that
    // reaches the limit already returns Idle. With idleAfterReads = 3, reads 1 and 2 give the old
    // state and read 3 gives 1000 for every card in the group.
    void getGroup(int32_t group, const std::string& path, ValueList& out) override
    {
        if (path == "state") {
            ++stateReads;
            if (stateReads == idleAfterReads)
                for (const std::string& base : getAddressGroup(group))
                    values[base + "state"] = zure::Object(1000);
        }
        UrlClientManager::getGroup(group, path, out);
    }

    // Empty means writes go through. Once set it stays in force for later single-URL writes until
    // a test replaces it.
    std::function<void()> putFailure;
    // Counts from zero for each case, so a test that loops over cases has to reset it together
    // with idleAfterReads.
    int stateReads = 0;
    // The default of -1 can't equal a count that starts at 0 and rises, so the state then stays as
    // the test set it.
    int idleAfterReads = -1;
};

// The sync object with its waits for the cards cut short.
class QuickSync : public ImpDsaSync {
public:
    using ImpDsaSync::ImpDsaSync;
    // A sync procedure that never succeeds can so run to its error at once, instead of holding up
    // the test for the real waiting time.
    void SleepFor(double) override {}
};

// A connected root over two digitizer cards and one multi-function card, measurement groups as
// the session start-up makes them, every channel enabled.
class MeasurementTest : public ::testing::Test {
protected:
    // The order of the steps matters: the card lists come from the registered cards, the groups
    // from the lists, and the sync object is replaced before its group number is stored in it. The
    // flag is a constructor argument so that a derived fixture can leave out the multi-function
    // card before any list is built.
    explicit MeasurementTest(bool withMultiFunction = true)
    {
        clients = halqtest::InstallClientManager<MeasurementClients>(root);
        clients->addCard("10.0.0.1/card/slot1_1/", "digitizer_1_3", 1, 1);
        clients->addCard("10.0.0.1/card/slot2_1/", "digitizer_1_3", 2, 1);
        if (withMultiFunction)
            clients->addCard("10.0.0.1/card/slot3_1/", "mfunc_1_2", 3, 1);
        root.BuildCardLists();
        ImpDsaMeasurement& m = measurement();
        m.digitizerGroup = clients->createGroup(root.digitizerCards, "measurement/");
        // Without a multi-function card there is nothing to group, and -1 marks the group as
        // unset, the same value that activeDigitizerGroup has when no digitizer is active.
        m.multifunctionGroup =
            root.multifunctionCards.empty() ? -1 : clients->createGroup(root.multifunctionCards, "measurement/");
        m.allCardsGroup = clients->createGroup(root.allCards, "measurement/");
        // The root holds a plain pointer, so the old object is deleted here before the pointer is
        // overwritten. Anything set on the old object, such as a group number, would be lost,
        // which is why syncGroup follows the replacement.
        delete root.sync;
        root.sync = new QuickSync(&root);
        root.sync->syncGroup = clients->createGroup(root.allCards, "sync/");
        // Seeded ahead of InitializeSync, so at that point each card already offers PXI0 and
        // Immediate as sources.
        for (const std::string& card : root.allCards) {
            clients->values[card + "sync/list_of_sources"] = zure::Object("PXI0,Immediate");
            clients->values[card + "reference_oscillator/timestamp_source"] = zure::Object(0);
        }
        root.trigger->group = clients->createGroup(root.allCards, "trigger/");
        root.arm->group = clients->createGroup(root.allCards, "arm/");
        root.trigger->sources->group = clients->createGroup(root.allCards, "trigger/sources/");
        root.arm->sources->group = clients->createGroup(root.allCards, "arm/sources/");
        root.referenceOscillator->group = clients->createGroup(root.allCards, "reference_oscillator/");
        root.start->group = clients->createGroup(root.allCards, "start/");
        root.sync->InitializeSync();
        // Keeps the measurement from making a data client; WithoutDataReaderNoClientIsMade relies
        // on this.
        root.options.dataReaderEnabled = false;
        // The fixture sets this by hand because it never calls Initialize. With the flag false a
        // state read fails with 0x8004701D, as StateFailures shows.
        root.state->initialized = true;
        Enable(kDigitizer1, true);
        Enable(kDigitizer2, true);
        // Drops what the set-up itself sent and read, so exact counts and indices such as puts[0]
        // refer to the test's own calls.
        clients->puts.clear();
        clients->gets.clear();
    }

    // The coordination as a client sets it.
    void Coordinate(const std::string& line)
    {
        // A failed ASSERT leaves only this helper, not the calling test. The put log is cleared
        // afterwards so that writes made by setting the line are not taken for writes of the call
        // under test; the get log is kept.
        ASSERT_EQ(root.sync->put_CoordinationLine(line), 0);
        clients->puts.clear();
    }

    ImpDsaMeasurement& measurement() { return *root.measurement; }
    // Gives the card a single channel, CH1, whose enabled value decides whether the card is
    // active. Both marks belong together: one is for the root's list of active cards, the other
    // for the measurement's groups. They are set even when the value stays the same, which the
    // test for needless group rebuilds makes use of.
    void Enable(const std::string& card, bool on)
    {
        clients->values[card + "channels/"] = Listing({"CH1/"});
        clients->values[card + "channels/CH1/enabled"] = zure::Object(on);
        root.activeCardsDirty = true;
        measurement().SetCardsChanged();
    }
    void Set(const std::string& card, const std::string& key, const zure::Object& value)
    {
        clients->values[card + "measurement/" + key] = value;
    }
    // Compares whole URLs, so it needs the full address of one card's value, not a path relative
    // to a group.
    int ReadsOf(const std::string& url) const
    {
        int reads = 0;
        for (const std::string& get : clients->gets)
            reads += get == url ? 1 : 0;
        return reads;
    }
    // Runs the call and hands back its HalqException for closer checks. When nothing is thrown it
    // records a test failure and returns code 0, so the test goes on and the caller's comparison
    // with an expected code fails too.
    template <class Call>
    Corvane::HalqException Failure(Call&& call)
    {
        try {
            call();
        } catch (const Corvane::HalqException& failure) {
            return failure;
        }
        ADD_FAILURE() << "no failure";
        return Corvane::HalqException(0, "");
    }

    ImpDsa root;
    MeasurementClients* clients = nullptr;
};

// With both digitizers disabled the multi-function card still counts as active, so an empty set of
// active cards can be reached only on a root without one.
class NoMultiFunctionTest : public MeasurementTest {
protected:
    NoMultiFunctionTest() : MeasurementTest(false) {}
};

// ---- Groups of the active cards ----

TEST_F(MeasurementTest, GroupsFollowTheActiveCardsAndAreRebuiltOnlyOnChange)
{
    ImpDsaMeasurement& m = measurement();
    m.UpdateGroups();
    // Start group order is card order, with the multi-function card last. The stream id lists
    // further down put it first.
    EXPECT_EQ(clients->getAddressGroup(m.startGroup),
              (TextList{kDigitizer1 + "measurement/", kDigitizer2 + "measurement/", kMultiFunction + "measurement/"}));
    EXPECT_EQ(clients->getAddressGroup(m.activeDigitizerGroup),
              (TextList{kDigitizer1 + "measurement/", kDigitizer2 + "measurement/"}));
    EXPECT_FALSE(m.cardsChanged);

    const size_t registered = clients->groups.size();
    // Enabling an enabled card marks the cards as changed but leaves the same active set.
    // UpdateGroups has to compare the sets and not trust the mark alone, or each such call would
    // register further groups.
    Enable(kDigitizer2, true);
    m.UpdateGroups();
    EXPECT_EQ(clients->groups.size(), registered) << "same active cards: no new group";

    Enable(kDigitizer2, false);
    m.UpdateGroups();
    EXPECT_EQ(clients->getAddressGroup(m.activeDigitizerGroup), TextList{kDigitizer1 + "measurement/"});
    EXPECT_EQ(clients->getAddressGroup(m.startGroup),
              (TextList{kDigitizer1 + "measurement/", kMultiFunction + "measurement/"}));
}

TEST_F(MeasurementTest, WithoutActiveDigitizerTheDigitizerGroupStaysUnset)
{
    // The two groups are independent: the digitizer group becomes -1 while the start group still
    // holds the multi-function card.
    ImpDsaMeasurement& m = measurement();
    Enable(kDigitizer1, false);
    Enable(kDigitizer2, false);
    m.UpdateGroups();
    EXPECT_EQ(m.activeDigitizerGroup, -1);
    EXPECT_EQ(clients->getAddressGroup(m.startGroup), TextList{kMultiFunction + "measurement/"});
}

TEST_F(MeasurementTest, StateAndCountersFollowAChannelChangeAfterTheFirstUse)
{
    // The second digitizer is the odd one out in both readings: 1000 against 1006 makes the state
    // mixed, and 3 is the smaller count. Once it is disabled the other two agree on 1006 and the
    // count is 12, so a stale group would show up in both results.
    Set(kDigitizer1, "state", zure::Object(1006));
    Set(kDigitizer2, "state", zure::Object(1000));
    Set(kMultiFunction, "state", zure::Object(1006));
    Set(kDigitizer1, "num_fifo_records", zure::Object(12));
    Set(kDigitizer2, "num_fifo_records", zure::Object(3));
    int32_t state = 0;
    int64_t fifo = 0;
    measurement().State.get(state);
    measurement().NumFIFORecords.get(fifo);
    EXPECT_EQ(state, HalqDsaMeasurementStateMixed);
    EXPECT_EQ(fifo, 3);

    // The groups exist now; the next reads must still see the channel change.
    Enable(kDigitizer2, false);
    measurement().State.get(state);
    measurement().NumFIFORecords.get(fifo);
    EXPECT_EQ(state, HalqDsaMeasurementStateMeasuring);
    EXPECT_EQ(fifo, 12);
}

// ---- Stream ids ----

TEST_F(MeasurementTest, StreamIdsListMultiFunctionCardsFirstAndSkipUnreachableDigitizers)
{
    Set(kMultiFunction, "stream_id", zure::Object(0x30140));
    Set(kDigitizer2, "stream_id", zure::Object(0x20140));
    // A digitizer that answers 503 is left out of the list and the call still succeeds. After the
    // status is removed its id appears again, so the omission is not remembered.
    clients->statuses[kDigitizer1 + "measurement/stream_id"] = 503;
    EXPECT_EQ(measurement().GetStreamIds(), (StreamIdList{0x30140, 0x20140}));
    EXPECT_EQ(measurement().GetDigitizerStreamIds(), StreamIdList{0x20140});

    clients->statuses.clear();
    Set(kDigitizer1, "stream_id", zure::Object(0x10140));
    EXPECT_EQ(measurement().GetStreamIds(), (StreamIdList{0x30140, 0x10140, 0x20140}));

    struct Row {
        StreamIdList given;
        StreamIdList expected;
    };
    // The given ids choose digitizers, and the multi-function id comes first even for an empty
    // list. 0x10101 and 0x10102 both lead to 0x10140, which is listed once. 0x20105 before 0x10101
    // still yields 0x10140 before 0x20140, since card order decides. 0x50101 matches no card and
    // adds nothing.
    const Row rows[] = {
        {{}, {0x30140}},
        {{0x10101, 0x10102}, {0x30140, 0x10140}},
        {{0x20105, 0x10101}, {0x30140, 0x10140, 0x20140}},
        {{0x50101}, {0x30140}},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(measurement().GetEnabledStreamIds(rows[i].given), rows[i].expected);
    }
}

TEST_F(MeasurementTest, StreamIdThatIsNoIntegerFails)
{
    // Text that looks like a number is not converted, and neither is the real 1.5 below. The valid
    // multi-function id is put back in between so that the second failure can come only from the
    // digitizer.
    Set(kMultiFunction, "stream_id", zure::Object("0x30140"));
    EXPECT_THROW(measurement().GetStreamIds(), zure::BadConversion);
    Set(kMultiFunction, "stream_id", zure::Object(0x30140));
    Set(kDigitizer1, "stream_id", zure::Object(1.5));
    EXPECT_THROW(measurement().GetEnabledStreamIds({0x10101}), zure::BadConversion);
}

TEST_F(MeasurementTest, ClientStreamIdsAreChannelsDioThenMeasurementStreams)
{
    Set(kMultiFunction, "stream_id", zure::Object(0x30140));
    Set(kDigitizer1, "stream_id", zure::Object(0x10140));
    Set(kDigitizer2, "stream_id", zure::Object(0x20140));
    // The collections hold no channels here, so only the measurement streams remain.
    EXPECT_EQ(measurement().GetClientStreamIds(), (StreamIdList{0x30140, 0x10140, 0x20140}));
    EXPECT_EQ(root.GetConnectStreamIds(), (StreamIdList{0x30140, 0x10140, 0x20140}));
}

TEST_F(MeasurementTest, WithoutDataReaderNoClientIsMade)
{
    measurement().CreateDataClient();
    EXPECT_EQ(measurement().dataClient, nullptr);
    EXPECT_EQ(measurement().ddsReceiver, nullptr);
    // Both calls have to cope with a null dataClient, which is the normal state when the data
    // reader is off.
    EXPECT_NO_THROW(measurement().UpdateClientStreamIds());
    EXPECT_NO_THROW(measurement().ClearClientStreamIds());
}

// ---- Counters and settings ----

TEST_F(MeasurementTest, CountersTakeTheSmallestOfTheActiveDigitizers)
{
    struct Row {
        zure::Object first;
        zure::Object second;
        int64_t expected;
    };
    // A zero is a valid minimum, not a missing value. In the last row both counts exceed 32 bits,
    // so the smaller one, 5000000000, is cut to 0x7fffffff (2147483647) although the result type
    // is 64 bits wide.
    const Row rows[] = {
        {zure::Object(12), zure::Object(9), 9},
        {zure::Object(0), zure::Object(9), 0},
        {zure::Object(int64_t{5000000000}), zure::Object(int64_t{6000000000}), 0x7fffffff},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        Set(kDigitizer1, "num_fifo_records", rows[i].first);
        Set(kDigitizer2, "num_fifo_records", rows[i].second);
        Set(kDigitizer1, "num_acquired_records", rows[i].first);
        Set(kDigitizer2, "num_acquired_records", rows[i].second);
        // Starting from -1 tells a real zero, as in the second row, from an output that was not
        // written.
        int64_t fifo = -1;
        int64_t acquired = -1;
        measurement().NumFIFORecords.get(fifo);
        measurement().NumAcquiredRecords.get(acquired);
        EXPECT_EQ(fifo, rows[i].expected);
        EXPECT_EQ(acquired, rows[i].expected);
    }
}

TEST_F(MeasurementTest, CountersReadZeroWithoutActiveDigitizerAndRefuseReals)
{
    // With no active digitizer the answer is 0 without a request, which the read count confirms.
    Enable(kDigitizer1, false);
    Enable(kDigitizer2, false);
    int64_t fifo = -1;
    measurement().NumFIFORecords.get(fifo);
    EXPECT_EQ(fifo, 0);
    EXPECT_EQ(ReadsOf(kDigitizer1 + "measurement/num_fifo_records"), 0);

    Enable(kDigitizer1, true);
    // 4.0 is a whole number but arrives as a real, and it is refused with 0x80044000 instead of
    // being rounded. A 404 gives a different code, 0x80047012, and the message names the missing
    // path.
    Set(kDigitizer1, "num_fifo_records", zure::Object(4.0));
    EXPECT_EQ(Failure([&] { measurement().NumFIFORecords.get(fifo); }).code, code(0x80044000U));
    clients->statuses[kDigitizer1 + "measurement/num_acquired_records"] = 404;
    const Corvane::HalqException unsupported = Failure([&] { measurement().NumAcquiredRecords.get(fifo); });
    EXPECT_EQ(unsupported.code, code(0x80047012U));
    EXPECT_NE(unsupported.message.find("num_acquired_records"), std::string::npos);
}

TEST_F(MeasurementTest, RecordsPerTriggerGoesToEveryCardTheOtherSettingsToDigitizers)
{
    // The two writes differ in their targets: the record count goes to all three cards, the FIFO
    // mode to the two digitizers. The value 4711 passes through unchanged and reads back the same,
    // so no range check applies to it here.
    measurement().NumRecordsPerTrigger.put(0);
    measurement().FIFOMode.put(4711);
    ASSERT_EQ(clients->puts.size(), 2U);
    EXPECT_EQ(clients->puts[0].urls,
              (TextList{kDigitizer1 + "measurement/num_records_per_trigger",
                        kDigitizer2 + "measurement/num_records_per_trigger",
                        kMultiFunction + "measurement/num_records_per_trigger"}));
    EXPECT_EQ(clients->puts[0].values.front(), zure::Object(0));
    EXPECT_EQ(clients->puts[1].urls,
              (TextList{kDigitizer1 + "measurement/fifo_mode", kDigitizer2 + "measurement/fifo_mode"}));

    int32_t mode = 0;
    measurement().FIFOMode.get(mode);
    EXPECT_EQ(mode, 4711);
    // The digitizers now hold 4711 and 1000. A setting read across cards needs one common value,
    // so the disagreement fails with 0x80044050 instead of picking one of them.
    Set(kDigitizer2, "fifo_mode", zure::Object(1000));
    mode = 7;
    EXPECT_EQ(Failure([&] { measurement().FIFOMode.get(mode); }).code, code(0x80044050U));
    EXPECT_EQ(mode, 7) << "a failed read leaves the caller's value";
}

TEST_F(MeasurementTest, RawDataFlagFollowsOnlyWritesTheCardsTook)
{
    struct Row {
        int32_t format;
        bool refused;
        bool rawAfter;
    };
    // The rows build on each other, so their order counts. 1101 and 1100 set the flag; the refused
    // 1000 leaves it true and the accepted 1000 clears it; the refused 1100 leaves it false; 1103
    // is accepted without setting it.
    const Row rows[] = {{1101, false, true}, {1100, false, true}, {1000, true, true},
                        {1000, false, false}, {1100, true, false}, {1103, false, false}};
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        clients->statuses.clear();
        // One refusing digitizer is enough to keep the flag as it was, even though the first one
        // has no failure scripted.
        if (rows[i].refused)
            clients->statuses[kDigitizer2 + "measurement/data_format"] = 500;
        try {
            measurement().DataFormat.put(rows[i].format);
            EXPECT_FALSE(rows[i].refused);
        } catch (const Corvane::HalqException& failure) {
            EXPECT_TRUE(rows[i].refused) << failure.message;
        }
        EXPECT_EQ(measurement().rawData, rows[i].rawAfter);
    }
}

// ---- State ----

TEST_F(MeasurementTest, StateOfTheActiveCards)
{
    struct Row {
        bool digitizer1;
        bool digitizer2;
        zure::Object state1;
        zure::Object state2;
        int32_t expected;
    };
    // In the last row the second digitizer is disabled, so its 1006 plays no part: the mixed state
    // comes from 1001 on the first digitizer against 1004 on the multi-function card.
    const Row rows[] = {
        {true, true, zure::Object(1004), zure::Object(1004), 1004},
        {true, true, zure::Object(1004), zure::Object(1006), HalqDsaMeasurementStateMixed},
        {true, false, zure::Object(1001), zure::Object(1006), HalqDsaMeasurementStateMixed},
    };
    // The multi-function card is always active.
    Set(kMultiFunction, "state", zure::Object(1004));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        Enable(kDigitizer1, rows[i].digitizer1);
        Enable(kDigitizer2, rows[i].digitizer2);
        Set(kDigitizer1, "state", rows[i].state1);
        Set(kDigitizer2, "state", rows[i].state2);
        int32_t state = 0;
        measurement().State.get(state);
        EXPECT_EQ(state, rows[i].expected);
    }
}

TEST_F(NoMultiFunctionTest, StateWithoutActiveCardIsIdleAndReadsNothing)
{
    Enable(kDigitizer1, false);
    Enable(kDigitizer2, false);
    int32_t state = 0;
    measurement().State.get(state);
    EXPECT_EQ(state, HalqDsaMeasurementStateIdle);
    EXPECT_EQ(ReadsOf(kDigitizer1 + "measurement/state"), 0);

    // The Idle answer for an empty set must not be kept: as soon as a card is active again its own
    // state, 1004, is reported.
    Enable(kDigitizer2, true);
    Set(kDigitizer2, "state", zure::Object(1004));
    measurement().State.get(state);
    EXPECT_EQ(state, 1004);
}

TEST_F(MeasurementTest, StateFailures)
{
    int32_t state = 0;
    // All three cards hold the same text, so the failure comes from the value's type and not from
    // cards that disagree.
    Set(kDigitizer1, "state", zure::Object("busy"));
    Set(kDigitizer2, "state", zure::Object("busy"));
    Set(kMultiFunction, "state", zure::Object("busy"));
    EXPECT_EQ(Failure([&] { measurement().State.get(state); }).code, code(0x80044000U));

    clients->statuses[kDigitizer2 + "measurement/state"] = 404;
    EXPECT_EQ(Failure([&] { measurement().State.get(state); }).code, code(0x80044001U))
        << "the state read reports every failed transfer as a network error";

    // The second digitizer still answers 404 at this point. Getting 0x8004701D instead of the
    // network error shows that the initialized check comes before the state read.
    root.state->initialized = false;
    EXPECT_EQ(Failure([&] { measurement().State.get(state); }).code, code(0x8004701DU));
}

// ---- Completion wait ----

TEST_F(MeasurementTest, WaitForMeasurementComplete)
{
    struct Row {
        int32_t maxTime;
        int idleAfterReads; // -1: never Idle
        int32_t expectedCode;
        int expectedReads;
    };
    // A limit of 0 polls once and reports either completion or 0x80042002. -1 waits without a
    // limit, here until the third read turns Idle. Values below -1 are refused with 0x80047010
    // before any read, hence the 0 expected reads. With 200 the wait goes on through three busy
    // reads and ends on the fourth.
    const Row rows[] = {
        {0, 1, 0, 1},
        {0, -1, code(0x80042002U), 1},
        {-2, 1, code(0x80047010U), 0},
        {-1000, 1, code(0x80047010U), 0},
        {1, 1, 0, 1},
        {1, -1, code(0x80042002U), 1},
        {-1, 3, 0, 3},
        {200, 4, 0, 4},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        // An earlier row may have left the cards Idle in the table, so each row puts them back to
        // 1006 before the counter is reset.
        for (const std::string& card : {kDigitizer1, kDigitizer2, kMultiFunction})
            Set(card, "state", zure::Object(1006));
        clients->stateReads = 0;
        clients->idleAfterReads = rows[i].idleAfterReads;
        int32_t result = 0;
        try {
            measurement().WaitForMeasurementComplete(rows[i].maxTime);
        } catch (const Corvane::HalqException& failure) {
            result = failure.code;
            // The refusal must quote the rejected limit in brackets, for example "(-2)".
            if (result == code(0x80047010U)) {
                EXPECT_NE(failure.message.find("(" + std::to_string(rows[i].maxTime) + ")"), std::string::npos)
                    << failure.message;
            }
        }
        EXPECT_EQ(result, rows[i].expectedCode);
        EXPECT_EQ(clients->stateReads, rows[i].expectedReads);
    }
}

TEST_F(MeasurementTest, ModuleCompletionWaitTimesOutOnlyOnTheTransferTimeOut)
{
    ImpDsaMeasurement& m = measurement();
    const std::string path = kDigitizer1 + "measurement/";
    // The wait is a single write to the module that carries the limit divided by 1000, so 2500
    // becomes 2.5. A write that goes through counts as completion.
    EXPECT_TRUE(m.WaitForModuleComplete(path, 2500));
    EXPECT_EQ(clients->values[path + "wait_for_measurement_complete"], zure::Object(2.5));

    struct Row {
        zure::BadTransfer::Codes codes;
        bool timedOut;
    };
    // Only a failure whose code list is exactly {28} means time-out and returns false. An empty
    // list, {7}, or 28 together with 404 is raised as 0x80044001, so a mixed failure can't pass
    // for a plain time-out.
    const Row rows[] = {{{28}, true}, {{}, false}, {{28, 404}, false}, {{7}, false}};
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        // The hook refers to the loop index by reference and so may run only within this
        // iteration. It is replaced after the loop before the next write.
        clients->putFailure = [&] { throw zure::BadTransfer("error during transfer", rows[i].codes); };
        if (rows[i].timedOut) {
            EXPECT_FALSE(m.WaitForModuleComplete(path, 100));
        } else {
            try {
                m.WaitForModuleComplete(path, 100);
                ADD_FAILURE() << "a failure that is no time-out must not pass as one";
            } catch (const InternalException& failure) {
                EXPECT_EQ(failure.code, code(0x80044001U));
            }
        }
    }

    // A module error reply: the queued entry decides.
    clients->putFailure = [] { throw zure::CheckTransfer("warning during transfer", 201); };
    // The thrown transfer failure is the same for both calls; the queued code makes the
    // difference. 0x80042002 turns the reply into a time-out and the result false, while
    // 0x80044009 is raised under its own code.
    root.errorStore.queueError(code(0x80042002U));
    EXPECT_FALSE(m.WaitForModuleComplete(path, 100));
    root.errorStore.queueError(code(0x80044009U));
    try {
        m.WaitForModuleComplete(path, 100);
        ADD_FAILURE() << "another queued error is raised";
    } catch (const InternalException& failure) {
        EXPECT_EQ(failure.code, code(0x80044009U));
    }
}

TEST_F(MeasurementTest, FilterSettlePollSucceedsOnTheFirstCardPastSettling)
{
    ImpDsaMeasurement& m = measurement();
    EXPECT_TRUE(m.WaitForFiltersSettled({}, 1.0)) << "no card to wait for";
    EXPECT_TRUE(clients->gets.empty());

    const TextList urls{kDigitizer1 + "measurement/state", kDigitizer2 + "measurement/state",
                        kMultiFunction + "measurement/state"};
    // Neither 1000 nor 1001 counts as settled, so success here rests on the third card's 1004
    // alone. One poll reads all three URLs, which gives the 3 logged reads.
    Set(kDigitizer1, "state", zure::Object(1000));
    Set(kDigitizer2, "state", zure::Object(1001));
    Set(kMultiFunction, "state", zure::Object(1004));
    EXPECT_TRUE(m.WaitForFiltersSettled(urls, 1.0));
    EXPECT_EQ(clients->gets.size(), 3U) << "one poll, no sleep after it";

    Set(kMultiFunction, "state", zure::Object(1001));
    clients->gets.clear();
    // The tiny second argument keeps the pauses between polls short. No card gets past settling,
    // so the poll runs to its end: 100 polls of 3 URLs make 300 reads.
    EXPECT_FALSE(m.WaitForFiltersSettled(urls, 1e-6));
    EXPECT_EQ(clients->gets.size(), 300U) << "100 polls";

    // The low 32 bits of 0x1000003E9 are 0x3E9, which is 1001, so the card still counts as
    // settling despite the high bit.
    Set(kMultiFunction, "state", zure::Object(int64_t{0x1000003E9}));
    EXPECT_FALSE(m.WaitForFiltersSettled(urls, 1e-6)) << "only the low 32 bits count";
}

// ---- Start checks ----

TEST_F(MeasurementTest, LanCoordinationNeedsPtpValidDomainsAndASoftwareOrImmediateStart)
{
    // The fixture makes no platform group, so this test adds one. The time source is set to PTP
    // before the LAN line is chosen.
    root.platformGroup = clients->addAddressGroup({"10.0.0.1/platform/"});
    clients->values["10.0.0.1/platform/time/source"] = zure::Object("PTP");
    Coordinate("LAN0");
    struct Row {
        const char* timeSource;
        zure::Object ptpDomain;
        zure::Object lxiDomain;
        const char* startSource;
        const char* conflict; // "" = allowed
    };
    // The rows mark the borders: PTP domain 127 is accepted and 128 is not, LXI domain 255 is
    // accepted and 256 is not. The start source is compared with case, so "immediate" conflicts
    // while "Immediate" is allowed.
    const Row rows[] = {
        {"PTP", zure::Object(0), zure::Object(0), "Immediate", ""},
        {"PTP", zure::Object(127), zure::Object(255), "Software", ""},
        {"NTP", zure::Object(0), zure::Object(0), "Immediate", "Controller's Time Source (not PTP)"},
        {"PTP", zure::Object(128), zure::Object(0), "Immediate", "PTP Domain (inconsistent or invalid)"},
        {"PTP", zure::Object(0), zure::Object(256), "Immediate", "LXI Domain (inconsistent or invalid)"},
        {"PTP", zure::Object(0), zure::Object(0), "immediate", "Start Source (immediate)"},
        {"PTP", zure::Object(0), zure::Object(0), "External", "Start Source (External)"},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        clients->values["10.0.0.1/platform/time/source"] = zure::Object(rows[i].timeSource);
        clients->values["10.0.0.1/platform/time/ptp_domain"] = rows[i].ptpDomain;
        clients->values["10.0.0.1/platform/lxidomain"] = rows[i].lxiDomain;
        for (const std::string& card : root.allCards)
            clients->values[card + "start/source"] = zure::Object(rows[i].startSource);
        try {
            measurement().CheckStartConditions();
            EXPECT_STREQ(rows[i].conflict, "");
        } catch (const InternalException& failure) {
            EXPECT_EQ(failure.code, code(0x80044017U));
            EXPECT_NE(failure.message.find("CoordinationLine (LAN)"), std::string::npos) << failure.message;
            EXPECT_NE(failure.message.find(rows[i].conflict), std::string::npos) << failure.message;
            // An empty conflict text is found in any message, so the search above can't catch an
            // unexpected failure in an allowed row. This check does.
            EXPECT_STRNE(rows[i].conflict, "");
        }
    }

    // The last row left "External" as the start source on the cards, and the time source is now
    // NTP. Both would conflict on a LAN line, so passing shows that neither is looked at for PXI0.
    Coordinate("PXI0");
    clients->values["10.0.0.1/platform/time/source"] = zure::Object("NTP");
    EXPECT_NO_THROW(measurement().CheckStartConditions()) << "only a LAN line is checked";
}

TEST_F(MeasurementTest, PrepareSyncNeedsAnActiveCardAndSynchronizesOnlyWhenNeeded)
{
    ImpDsaMeasurement& m = measurement();
    Coordinate("PXI0");
    // All three cards must report synchronized for the procedure to be skipped. PrepareSync then
    // returns just the first active card.
    for (const std::string& card : {kDigitizer1, kDigitizer2, kMultiFunction}) {
        clients->values[card + "sync/is_synchronized"] = zure::Object(true);
        clients->values[card + "events/PXI0/source"] = zure::Object("0");
        clients->values[card + "events/PXI0/drive_mode"] = zure::Object(1);
    }
    EXPECT_EQ(m.PrepareSync(), TextList{kDigitizer1});
    for (const auto& put : clients->puts)
        EXPECT_EQ(put.urls.front().find("initiate_sync"), std::string::npos) << "synchronized: no sync procedure";

    // One card out of step: the line procedure drives PXI0 from the first active card; the
    // scripted cards never report synchronized.
    clients->values[kDigitizer2 + "sync/is_synchronized"] = zure::Object(false);
    // Besides removing the line this empties the put log, so the scan below sees only writes of
    // the second PrepareSync.
    Coordinate("");
    try {
        m.PrepareSync();
        ADD_FAILURE() << "the cards never synchronize";
    } catch (const InternalException& failure) {
        EXPECT_EQ(failure.code, code(0x80044106U));
    }
    bool armed = false;
    bool driven = false;
    // A logged put can hold several URLs, with values[i] belonging to urls[i], so each pair is
    // checked. Both writes must have gone to the first digitizer: the sync start and drive mode 0
    // on PXI0.
    for (const auto& put : clients->puts)
        for (size_t i = 0; i < put.urls.size(); ++i) {
            armed = armed || put.urls[i] == kDigitizer1 + "sync/initiate_sync";
            driven = driven || (put.urls[i] == kDigitizer1 + "events/PXI0/drive_mode" && put.values[i] == zure::Object(0));
        }
    EXPECT_TRUE(armed && driven);

    // A missing path is raised as a failed transfer instead of being read as "not synchronized",
    // which would start the procedure.
    clients->values.erase(kDigitizer1 + "sync/is_synchronized");
    EXPECT_THROW(m.PrepareSync(), zure::BadTransfer) << "a card without the path cannot report synchronized";
}

TEST_F(NoMultiFunctionTest, PrepareSyncWithoutActiveCardFails)
{
    Enable(kDigitizer1, false);
    Enable(kDigitizer2, false);
    try {
        measurement().PrepareSync();
        FAIL() << "no active card";
    } catch (const InternalException& failure) {
        EXPECT_EQ(failure.code, code(0x80044000U));
        EXPECT_NE(failure.message.find("Failed to synchronize: No channels enabled"), std::string::npos);
    }
}

TEST_F(MeasurementTest, CalibrationInProgressIsCode1001OfOneCard)
{
    // The fixture leaves this group unset, so the test creates it before the first status read.
    root.calibration->Self->group = clients->createGroup(root.allCards, "calibration/self/");
    zure::Object running;
    running["code"] = zure::Object(1001);
    running["message"] = zure::Object("");
    zure::Object done;
    done["code"] = zure::Object(0);
    done["message"] = zure::Object("");
    // Only the second digitizer reports 1001 while the cards before and after it report 0, so the
    // answer has to take all cards into account and not just the first.
    clients->values[kDigitizer1 + "calibration/self/status"] = done;
    clients->values[kDigitizer2 + "calibration/self/status"] = running;
    clients->values[kMultiFunction + "calibration/self/status"] = done;
    EXPECT_TRUE(measurement().IsCalibrating());
    clients->values[kDigitizer2 + "calibration/self/status"] = done;
    EXPECT_FALSE(measurement().IsCalibrating());
    clients->values.erase(kDigitizer2 + "calibration/self/status");
    EXPECT_THROW(measurement().IsCalibrating(), zure::BadTransfer)
        << "a card without the status cannot tell, and a group read that failed on it hides the others";
    // A failure status has the same effect as the missing value above: the exception reaches the
    // caller, and an unknown status is not reported as "not calibrating".
    clients->statuses[kDigitizer2 + "calibration/self/status"] = 500;
    EXPECT_THROW(measurement().IsCalibrating(), zure::BadTransfer);
}

} // namespace
