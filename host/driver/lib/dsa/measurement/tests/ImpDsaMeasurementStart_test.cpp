/*
 * Runs the measurement start and abort of a real ImpDsa tree against a table of URL values and
 * checks what was read and written. Build wires cards, groups and default answers; a test then
 * alters table entries through Enable, Coordinate or `clients` directly, calls Initiate or Abort,
 * and compares the recorded puts and gets. Build has to come first, because it installs the client
 * manager and ends with an emptied write log. Expected failures arrive as HalqException, whose
 * code and message the tests compare.
 */
#include <chrono>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/DDSDataReceiver.h"
#include "common/StreamManager.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/measurement/ImpDsaMeasurement.h"
#include "dsa/tests/TestSession.h"
#include "dsa/trigger/ImpDsaArm.h"
#include "dsa/trigger/ImpDsaSourceCollection.h"
#include "dsa/trigger/ImpDsaTrigger.h"
#include "transport/HalqException.h"

using halqtest::code;
using halqtest::Listing;
using halqtest::UrlClientManager;

namespace {

// The trailing slash matters: table keys are made by appending paths such as "measurement/state".
// Each constant must equal the base and card name given to addCard in Build, joined and closed
// with a slash.
const std::string kDigitizer1 = "10.0.0.1/card/slot1_1/digitizer_1_3/";
const std::string kDigitizer2 = "10.0.0.1/card/slot2_1/digitizer_1_3/";
const std::string kMultiFunction = "10.0.0.1/card/slot3_1/mfunc_1_2/";

// A measurement whose sync set-up names lead cards of which none is active.
class ForeignLeadMeasurement : public ImpDsaMeasurement {
public:
    using ImpDsaMeasurement::ImpDsaMeasurement;
    // The base call still does its sync work, but its own list of leads is dropped for a card in
    // slot 9, which Build never adds.
    TextList PrepareSync() override
    {
        ImpDsaMeasurement::PrepareSync();
        return {"10.0.0.9/card/slot9_1/digitizer_1_3/"};
    }
};

// A connected root over two digitizers and, unless told otherwise, one multi-function card;
// the data reader is off so that the start writes are all that reach the table.
class StartTest : public ::testing::Test {
protected:
    // A stop of another thread gets in at every pause that lets the driver object's lock go;
    // `pauses` counts them.
    void StopAtEveryPause(int& pauses)
    {
        // The stop is counted before the wait runs, so the driver finds `stops` changed when the
        // wait returns. The hook holds the caller's counter by reference, which is a local of the
        // test body; TearDown removes the hook before root is destroyed.
        root.waitWithLockLetGo = [this, &pauses](const std::function<void()>& wait) {
            ++pauses;
            ++root.stops;
            wait();
        };
    }
    void TearDown() override { root.waitWithLockLetGo = nullptr; }
    void Build(bool withMultiFunction = true, bool foreignLeads = false)
    {
        clients = halqtest::InstallClientManager<UrlClientManager>(root);
        clients->addCard("10.0.0.1/card/slot1_1/", "digitizer_1_3", 1, 1);
        clients->addCard("10.0.0.1/card/slot2_1/", "digitizer_1_3", 2, 1);
        if (withMultiFunction)
            clients->addCard("10.0.0.1/card/slot3_1/", "mfunc_1_2", 3, 1);
        // The replacement has to happen before the groups below are assigned, since they are
        // fields of the measurement object and would be lost with the old one.
        if (foreignLeads) {
            delete root.measurement;
            root.measurement = new ForeignLeadMeasurement(&root);
        }
        root.BuildCardLists();
        ImpDsaMeasurement& m = *root.measurement;
        m.digitizerGroup = clients->createGroup(root.digitizerCards, "measurement/");
        // With no multi-function card there is no group to create, and -1 marks that.
        m.multifunctionGroup =
            root.multifunctionCards.empty() ? -1 : clients->createGroup(root.multifunctionCards, "measurement/");
        m.allCardsGroup = clients->createGroup(root.allCards, "measurement/");
        root.sync->syncGroup = clients->createGroup(root.allCards, "sync/");
        root.options.dataReaderEnabled = false;
        root.state->initialized = true;
        // Each card gets answers with which a start succeeds, so a test only has to spoil the one
        // answer it is about.
        for (const std::string& card : root.allCards) {
            clients->values[card + "measurement/state"] = zure::Object(1004);
            clients->values[card + "sync/is_synchronized"] = zure::Object(true);
            clients->values[card + "sync/list_of_sources"] = zure::Object("PXI0,Immediate");
            clients->values[card + "reference_oscillator/timestamp_source"] = zure::Object(0);
        }
        root.trigger->group = clients->createGroup(root.allCards, "trigger/");
        root.arm->group = clients->createGroup(root.allCards, "arm/");
        root.trigger->sources->group = clients->createGroup(root.allCards, "trigger/sources/");
        root.arm->sources->group = clients->createGroup(root.allCards, "arm/sources/");
        root.referenceOscillator->group = clients->createGroup(root.allCards, "reference_oscillator/");
        root.sync->InitializeSync();
        clients->values[kMultiFunction + "measurement/stream_id"] = zure::Object(0x30140);
        // The second digitizer gets the lower rate. Once a coordination line makes the first one
        // the lead, the lowest rate therefore belongs to a follower, which is the case that is
        // polled.
        Enable(kDigitizer1, true, 102400.0);
        Enable(kDigitizer2, true, 51200.0);
        Coordinate("");
    }
    // Can be called again after Build to override a card. The table changes without the driver
    // seeing it, so the active card list is marked dirty and the measurement is told. The
    // multi-function card is never passed here, yet the tests expect it among the started cards.
    void Enable(const std::string& card, bool on, double rate)
    {
        clients->values[card + "channels/"] = Listing({"CH1/"});
        clients->values[card + "channels/CH1/enabled"] = zure::Object(on);
        clients->values[card + "channels/ALL/sampling/sample_rate"] = zure::Object(rate);
        root.activeCardsDirty = true;
        root.measurement->SetCardsChanged();
    }
    // The slashes on both sides make this match a whole path part: a card's "sync/is_synchronized"
    // is sync set-up, its "measurement/initiate" is not.
    static bool IsSyncSetUp(const std::string& url)
    {
        for (const char* area : {"/sync/", "/events/", "/trigger/", "/arm/"})
            if (url.find(area) != std::string::npos)
                return true;
        return false;
    }
    // The coordination as a client sets it; what that writes is not part of the start.
    void Coordinate(const std::string& line)
    {
        // FAIL works only in a function returning void, and it returns at once, so after a refused
        // line the puts stay recorded.
        try {
            root.sync->put_CoordinationLine(line);
        } catch (const Corvane::HalqException& failure) {
            FAIL() << std::hex << failure.code << " " << failure.message;
        }
        clients->puts.clear();
    }
    // The measurement writes in order, one text per written URL: "url=value". The sync set-up
    // of the start writes its own keys beside them.
    std::vector<std::string> Writes() const
    {
        // A put over several URLs is flattened in its own order: one put to two cards gives two
        // consecutive texts.
        std::vector<std::string> out;
        for (const auto& put : clients->puts)
            for (size_t i = 0; i < put.urls.size(); ++i)
                if (!IsSyncSetUp(put.urls[i]))
                    out.push_back(put.urls[i] + "=" + Text(put.values[i]));
        return out;
    }
    // Strings fall to the default and print as "?", so a test that cares about a written string
    // has to read it from `clients->values`. An abort carries no value and prints as "undefined".
    static std::string Text(const zure::Object& value)
    {
        switch (value.kind()) {
        case zure::Object::boolean: return value.toBool() ? "true" : "false";
        case zure::Object::integer: return std::to_string(value.toInt64());
        case zure::Object::undefined: return "undefined";
        default: return "?";
        }
    }
    // Finds the text anywhere in "url=value", not just at its end: "measurement/" matches any
    // measurement write. Sync set-up writes are already filtered out by Writes.
    bool WroteTo(const std::string& suffix) const
    {
        for (const std::string& write : Writes())
            if (write.find(suffix) != std::string::npos)
                return true;
        return false;
    }
    // Uses ADD_FAILURE because FAIL cannot be used in a function that returns a value. If Initiate
    // succeeds, the test is marked failed and the caller gets code 0, which matches none of the
    // expected codes.
    Corvane::HalqException InitiateFailure()
    {
        try {
            root.measurement->Initiate();
        } catch (const Corvane::HalqException& failure) {
            return failure;
        }
        ADD_FAILURE() << "Initiate succeeded";
        return Corvane::HalqException(0, "");
    }

    ImpDsa root;
    // Null until Build has run.
    UrlClientManager* clients = nullptr;
};

TEST_F(StartTest, WithoutCoordinationEveryActiveCardStartsInOneWriteAfterTheBufferClear)
{
    Build();
    Enable(kDigitizer2, false, 51200.0);
    root.measurement->Initiate();
    // Without a coordination line every started card is written true. The disabled second
    // digitizer is absent, and only the multi-function card has its buffer cleared.
    EXPECT_EQ(Writes(), (std::vector<std::string>{kMultiFunction + "measurement/clear_buffer=0",
                                                  kDigitizer1 + "measurement/initiate=true",
                                                  kMultiFunction + "measurement/initiate=true"}));
    for (const std::string& get : clients->gets)
        EXPECT_EQ(get.find("sample_rate"), std::string::npos) << "no followers: no rate read";
}

TEST_F(StartTest, FollowersStartBeforeTheLeadOnceTheirFiltersSettled)
{
    Build();
    Coordinate("PXI0");
    root.measurement->Initiate();
    // Here the first digitizer leads. Followers are written false and the lead true, and the lead
    // comes last, so that it cannot run ahead of cards still settling.
    EXPECT_EQ(Writes(),
              (std::vector<std::string>{
                  kMultiFunction + "measurement/clear_buffer=0", kDigitizer2 + "measurement/initiate=false",
                  kMultiFunction + "measurement/initiate=false", kDigitizer1 + "measurement/initiate=true"}));
    // Without this flag the loop would also pass if no state had been read at all.
    bool polled = false;
    for (const std::string& get : clients->gets) {
        EXPECT_NE(get, kMultiFunction + "measurement/state") << "only digitizer followers are polled";
        polled = polled || get == kDigitizer2 + "measurement/state";
    }
    EXPECT_TRUE(polled);
}

TEST_F(StartTest, LowestRateOnALeadCardSleepsInsteadOfPolling)
{
    Build();
    Coordinate("PXI0");
    // Lead kDigitizer1 has the lowest rate: 1/x seconds of sleep, no state read.
    Enable(kDigitizer1, true, 100.0);
    const auto started = std::chrono::steady_clock::now();
    root.measurement->Initiate();
    // Only a lower bound is checked, since a busy machine may take longer: 1/100 s is 10 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(10));
    for (const std::string& get : clients->gets)
        EXPECT_EQ(get.find("measurement/state"), std::string::npos) << get;
}

TEST_F(StartTest, SettleTimeOutAbortsEveryCardAndLeavesTheLeadUnstarted)
{
    Build();
    Coordinate("PXI0");
    // 0.5 / 1e6 s between polls keeps the hundred polls short.
    Enable(kDigitizer1, true, 2e6);
    Enable(kDigitizer2, true, 1e6);
    // Replaces the 1004 from Build, so no poll finds the follower settled and the wait runs out
    // after about 100 times 0.5 microseconds.
    clients->values[kDigitizer2 + "measurement/state"] = zure::Object(1001);
    const Corvane::HalqException failure = InitiateFailure();
    EXPECT_EQ(failure.code, code(0x80044000U));
    EXPECT_NE(failure.message.find("Timed out waiting for filters to settle"), std::string::npos);
    const std::vector<std::string> writes = Writes();
    // Must be an ASSERT: with fewer than three writes, `end() - 3` below would point before the
    // start of the vector.
    ASSERT_GE(writes.size(), 3U);
    // Only the tail is compared, because the buffer clear and the follower starts come earlier in
    // the log. The lead is aborted as well although it never started.
    EXPECT_EQ(std::vector<std::string>(writes.end() - 3, writes.end()),
              (std::vector<std::string>{kDigitizer1 + "measurement/abort=undefined",
                                        kDigitizer2 + "measurement/abort=undefined",
                                        kMultiFunction + "measurement/abort=undefined"}))
        << "the started multi-function follower is stopped too";
    EXPECT_FALSE(WroteTo(kDigitizer1 + "measurement/initiate"));
}

// Initiate's pauses (the followers' filter settle poll, the lead card's sample period) let the
// driver object's lock go: a stop of another thread that gets in there ends Initiate with the
// stop's result at that pause, and no lead card starts.
TEST_F(StartTest, AStopThatGetsInAtAPauseEndsInitiateBeforeTheLeadStarts)
{
    struct Row {
        const char* name;
        double leadRate;
        double followerRate;
        int32_t followerState;
    };
    const Row rows[] = {
        // The follower's lower rate is polled; it never leaves Settling.
        {"filter settle poll", 2e6, 1e6, 1001},
        // The lead's lower rate is slept, 10 ms.
        {"lead's sample period", 100.0, 51200.0, 1004},
    };
    Build();
    Coordinate("PXI0");
    int pauses = 0;
    StopAtEveryPause(pauses);
    // The rows share one root, so each sets rates, state, log and counter anew. `stops` is not
    // reset: it already stands at 1 when the second row begins, and that row must still reach its
    // own pause, so an earlier stop does not end a later Initiate.
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(std::to_string(i) + ": " + row.name);
        Enable(kDigitizer1, true, row.leadRate);
        Enable(kDigitizer2, true, row.followerRate);
        clients->values[kDigitizer2 + "measurement/state"] = zure::Object(row.followerState);
        clients->puts.clear();
        pauses = 0;
        const Corvane::HalqException failure = InitiateFailure();
        EXPECT_EQ(failure.code, code(0x80042002U)) << failure.message;
        EXPECT_EQ(pauses, 1) << "the stop ends Initiate at the pause it got in";
        EXPECT_FALSE(WroteTo(kDigitizer1 + "measurement/initiate"));
    }
}

// A poll's read that gave way to a stop waiting for the lock (it outlasted the grace) lets the
// lock go until the stop has had it, and Initiate ends with the stop's result, as at a pause.
TEST_F(StartTest, AStopThatMadeAPollsReadGiveWayEndsInitiateWithTheStopsResult)
{
    Build();
    Coordinate("PXI0");
    Enable(kDigitizer1, true, 2e6);
    Enable(kDigitizer2, true, 1e6);
    clients->values[kDigitizer2 + "measurement/state"] = zure::Object(1001);
    clients->abandoned.insert(kDigitizer2 + "measurement/state");
    int letGo = 0;
    StopAtEveryPause(letGo);
    const Corvane::HalqException failure = InitiateFailure();
    EXPECT_EQ(failure.code, code(0x80042002U)) << failure.message;
    // One release of the lock and no more: Initiate does not go on to another poll.
    EXPECT_EQ(letGo, 1);
    EXPECT_FALSE(WroteTo(kDigitizer1 + "measurement/initiate"));
}

TEST_F(StartTest, NoActiveCardFailsBeforeAnyStartWrite)
{
    // Built without the multi-function card, which would otherwise count as active with both
    // digitizers off.
    Build(false);
    Enable(kDigitizer1, false, 1.0);
    Enable(kDigitizer2, false, 1.0);
    const Corvane::HalqException failure = InitiateFailure();
    EXPECT_EQ(failure.code, code(0x80044000U));
    EXPECT_NE(failure.message.find("Failed to synchronize: No channels enabled"), std::string::npos);
    // The wide pattern also rules out a buffer clear or an abort, not just a start.
    EXPECT_FALSE(WroteTo("measurement/"));
}

// A card that cannot say whether it is synchronized stops the start before any card is told to
// start: a missing "is_synchronized" is a feature the card lacks, any other refusal a network error.
TEST_F(StartTest, ACardThatCannotReportItsSyncStopsInitiate)
{
    struct Row {
        const char* name;
        int status;  // the second card's answer to "is_synchronized"
        uint32_t code;
        const char* text;
    };
    const Row rows[] = {
        {"404", 404, 0x80047011U, "Does not support this class-compliant feature: method Initiate."},
        {"500", 500, 0x80044001U, "A network error has occurred"},
    };
    Build(false);
    const std::string url = kDigitizer2 + "sync/is_synchronized";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Removing the table entry is how the 404 answer is produced; other statuses are set
        // explicitly.
        if (row.status == 404)
            clients->values.erase(url);
        else
            clients->statuses[url] = row.status;
        clients->puts.clear();
        const Corvane::HalqException failure = InitiateFailure();
        EXPECT_EQ(failure.code, code(row.code)) << failure.message;
        EXPECT_NE(failure.message.find(row.text), std::string::npos) << failure.message;
        EXPECT_FALSE(WroteTo("measurement/initiate"));
        // Both changes are undone for the next row and for the final start, which needs every card
        // to answer.
        clients->values[url] = zure::Object(true);
        clients->statuses.erase(url);
    }
    EXPECT_EQ(root.measurement->Initiate(), 0) << "a card that answers again lets the start through";
}

TEST_F(StartTest, WithoutMultiFunctionCardNoBufferIsCleared)
{
    Build(false);
    root.measurement->Initiate();
    EXPECT_EQ(Writes(), (std::vector<std::string>{kDigitizer1 + "measurement/initiate=true",
                                                  kDigitizer2 + "measurement/initiate=true"}));
}

TEST_F(StartTest, LeadCardsOutsideTheActiveCardsAreRefusedBeforeAnyCardStarts)
{
    Build(true, true);
    const Corvane::HalqException failure = InitiateFailure();
    EXPECT_EQ(failure.code, code(0x80044000U));
    EXPECT_FALSE(WroteTo("measurement/initiate")) << "followers would wait for a lead that never starts";
}

TEST_F(StartTest, LanConflictFailsBeforeAnyMeasurementWrite)
{
    Build();
    root.platformGroup = clients->addAddressGroup({"10.0.0.1/platform/"});
    clients->values["10.0.0.1/platform/time/source"] = zure::Object("PTP");
    Coordinate("LAN");
    // The line was accepted while the time source was PTP, so the conflict arises only afterwards
    // and Initiate itself has to notice it.
    clients->values["10.0.0.1/platform/time/source"] = zure::Object("NTP");
    const Corvane::HalqException failure = InitiateFailure();
    EXPECT_EQ(failure.code, code(0x80044017U));
    // Looks at the raw puts instead of Writes, so even a sync set-up write would fail the test.
    EXPECT_TRUE(clients->puts.empty());
}

TEST_F(StartTest, RawDataFlagReachesTheStreamPipeline)
{
    Build();
    // Set and cleared on the same root to show that each Initiate passes the current flag on,
    // rather than keeping the first one.
    root.measurement->rawData = true;
    root.measurement->Initiate();
    EXPECT_TRUE(root.streamManager->unscaled.load());
    root.measurement->rawData = false;
    root.measurement->Initiate();
    EXPECT_FALSE(root.streamManager->unscaled.load());
}

TEST_F(StartTest, DdsSessionNamesTheCardsToStartPerHostBeforeAnyCardStarts)
{
    Build();
    root.ddsDataReceiver = new DDSDataReceiver(root.errorStore);
    // Clears the session's pointer however the body ends, including the early return of a failed
    // ASSERT, and before the fixture destroys root.
    struct Detach {
        ImpDsa& session;
        ~Detach() { session.ddsDataReceiver = nullptr; }
    } detach{root};

    const std::string ddsUrl = "10.0.0.1/dds_initiate_cards";
    struct Row {
        int status; // 0: the write succeeds
        int32_t expectedCode;
    };
    // A 404 on this write is tolerated and the cards still start; a 500 ends Initiate with the
    // network error before any card starts.
    const Row rows[] = {{0, 0}, {404, 0}, {500, code(0x80044001U)}};
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        clients->puts.clear();
        clients->statuses.clear();
        if (rows[i].status != 0)
            clients->statuses[ddsUrl] = rows[i].status;
        int32_t result = 0;
        try {
            root.measurement->Initiate();
        } catch (const Corvane::HalqException& failure) {
            result = failure.code;
        }
        EXPECT_EQ(result, rows[i].expectedCode);
        const std::vector<std::string> writes = Writes();
        if (rows[i].status == 0) {
            // Five writes: the buffer clear, the list of cards, and three starts.
            ASSERT_EQ(writes.size(), 5U);
            EXPECT_EQ(clients->values[ddsUrl], zure::Object("slot1_1,slot2_1,slot3_1"));
            // `rfind(x, 0) == 0` is a starts-with test. The value is left out because Text prints
            // a string as "?"; the line above checks it in the table.
            EXPECT_EQ(writes[1].rfind(ddsUrl, 0), 0U) << "after the buffer clear, before the starts";
        }
        EXPECT_EQ(WroteTo("measurement/initiate"), rows[i].expectedCode == 0);
    }
}

TEST_F(StartTest, AbortGoesToEveryCardAlsoInactiveOnes)
{
    Build();
    // Initiate would leave this card out, but an abort must still reach it.
    Enable(kDigitizer2, false, 1.0);
    root.measurement->Abort();
    EXPECT_EQ(Writes(), (std::vector<std::string>{kDigitizer1 + "measurement/abort=undefined",
                                                  kDigitizer2 + "measurement/abort=undefined",
                                                  kMultiFunction + "measurement/abort=undefined"}));
    // Once the session is not connected, Abort throws.
    root.state->initialized = false;
    try {
        root.measurement->Abort();
        FAIL() << "not connected";
    } catch (const Corvane::HalqException& failure) {
        EXPECT_EQ(failure.code, code(0x8004701DU));
    }
}

} // namespace
