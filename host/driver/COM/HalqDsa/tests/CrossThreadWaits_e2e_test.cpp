// The driver object's long waits and polls, called through their interfaces as a client calls
// them: the endless waits on a measurement that never ends (its start never comes), a Read whose
// flushed records never arrive (the data port drops every packet), a self-test that never
// finishes, a software sync and an Initiate polling a card that never synchronizes, and a
// waveform download that never completes. Each lets the object go between its reads, so an Abort
// or a Reset from another thread gets in and ends it promptly, with the state no longer running,
// and a Close ends it with message 12, the waiting call outliving the object's last reference
// held elsewhere.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "COM/HalqDsa/tests/HalqDsaTestSupport.h"
#include "testsupport/DdsFixture.h"
#include "testsupport/RawHttpClient.h"

namespace {

using namespace halqdsatest;
using namespace halqdsatest::stopping;

// The records the flushed Read asks for: its host wait may last 200 ms for each, 20 s in all.
constexpr int kFlushedRecords = 100;

// The multi-function card of SimFixture::Layout::DigitizerAndMultiFunction, beside kCard.
constexpr const char* kMultiFunctionCard = "slot2_1";

struct WaitRow {
    const char* name;
    // The request whose arrival shows the call is inside its wait.
    const char* method;
    const char* pathEnd;
    HRESULT afterStop;
    std::function<HRESULT(IUnknown*)> wait;
    // The records per trigger of the measurement started beside the wait; 0: none (a self-test
    // does not start beside one).
    int recordsPerTrigger;
    // What the wait needs once the measurement waits for its start.
    std::function<void(SimFixture&)> prepare;
    // Without the mend a stop stays blocked: what ends the wait then, so that the failing test
    // ends too.
    std::function<void(SimFixture&)> rescue;
    // The card the session opens; null: every card of the host.
    const char* slot = kCard;
};

// Nothing to end: without the mend the poll runs out on its own, the stop after it.
void PollEndsAlone(SimFixture&) {}

HRESULT CreateWaveform(IUnknown* unknown)
{
    constexpr ULONG kSamples = 64;
    SAFEARRAY* samples = SafeArrayCreateVector(VT_R8, 0, kSamples);
    double* data = nullptr;
    SafeArrayAccessData(samples, reinterpret_cast<void**>(&data));
    for (ULONG i = 0; i < kSamples; ++i)
        data[i] = static_cast<double>(i) / kSamples;
    SafeArrayUnaccessData(samples);
    LONG handle = 0;
    const HRESULT result = Query<IHalqDsaDacArbitraryWaveform>(unknown)->Create(&samples, &handle);
    SafeArrayDestroy(samples);
    return result;
}

void SendStart(SimFixture& sim) { sim->measurement(0, kCard).softwareCommand(halqsim::SoftwareCommand::Start); }

// The card's own reset, as a module's front panel would make it: its paths back to their seeds,
// its self-test ended.
void ResetCard(SimFixture& sim)
{
    halqtest::RawHttpClient(sim.host()).putValue(std::string("/card/") + kCard + "/common/reset", zure::Object(1));
}

const WaitRow kWaits[] = {
    {"WaitForAcquisitionComplete", "GET", "measurement/state", S_OK,
     [](IUnknown* u) { return Query<IIviDigitizerAcquisition>(u)->WaitForAcquisitionComplete(-1); }, 1,
     [](SimFixture&) {}, SendStart},
    {"WaitForMeasurementComplete", "GET", "measurement/state", S_OK,
     [](IUnknown* u) { return Query<IHalqDsaMeasurement>(u)->WaitForMeasurementComplete(-1); }, 1,
     [](SimFixture&) {}, SendStart},
    // No record comes before the stop, and none after it.
    {"Read waiting for the FIFO", "PUT", "wait_for_records", kMaxTimeExceeded,
     [](IUnknown* u) { return ReadRecords(u, -1, 1); }, 1, [](SimFixture&) {}, SendStart},
    // The records are in the FIFO and flushed, but the data port drops every packet. Without the
    // mend the wait ends at its limit all the same.
    {"Read waiting for the flushed records", "PUT", "flush_records", kMaxTimeExceeded,
     [](IUnknown* u) { return ReadRecords(u, -1, kFlushedRecords); }, kFlushedRecords,
     [](SimFixture& sim) {
         halqsim::DataPortFault drop;
         drop.kind = halqsim::DataPortFaultKind::DropPackets;
         drop.count = -1;
         sim->addDataPortFault(0, kCard, drop);
         SendStart(sim);
         const auto until = Clock::now() + kDeadline;
         while (sim->measurement(0, kCard).fifoCount() < kFlushedRecords && Clock::now() < until)
             std::this_thread::sleep_for(std::chrono::milliseconds(5));
         ASSERT_GE(sim->measurement(0, kCard).fifoCount(), static_cast<std::uint64_t>(kFlushedRecords));
     },
     [](SimFixture&) {}},
    // The card's self-test keeps running; a reset of the card ends it.
    {"SelfTest", "PUT", "self_test/init", kMaxTimeExceeded,
     [](IUnknown* u) {
         LONG result = -1;
         BSTR message = nullptr;
         const HRESULT status = Query<IIviDriverUtility>(u)->SelfTest(&result, &message);
         SysFreeString(message);
         return status;
     },
     0, [](SimFixture& sim) { sim->setSelfTestDuration(0, "", std::chrono::hours(1)); }, ResetCard},
    // The loops that poll a module between pauses: quick exchanges, each under the exchanges'
    // grace, so only the pauses let a stop in. A card alone synchronizes on its own, at once: the
    // software sync polls it for 2.5 s.
    {"SendSoftwareSync polling a card never synchronized", "PUT", "sync/initiate_sync", kMaxTimeExceeded,
     [](IUnknown* u) { return Query<IHalqDsaSync>(u)->SendSoftwareSync(); }, 0,
     [](SimFixture& sim) { sim->setNeverSynchronize(0, kCard, true); }, PollEndsAlone},
    // Two cards synchronize through their backplane line before they start.
    {"Initiate polling a card never synchronized", "PUT", "sync/initiate_sync", kMaxTimeExceeded,
     [](IUnknown* u) { return Query<IHalqDsaMeasurement>(u)->Initiate(); }, 0,
     [](SimFixture& sim) { sim->setNeverSynchronize(0, kMultiFunctionCard, true); }, PollEndsAlone, nullptr},
    // 100 polls 100 ms apart.
    {"arbitrary waveform Create polling a download never complete", "GET", "waveform/is_downloaded",
     kMaxTimeExceeded, CreateWaveform, 0,
     [](SimFixture& sim) { sim->dacStream(0, kMultiFunctionCard).setDownloadDelay(std::nullopt); }, PollEndsAlone,
     nullptr},
};

// The rows of kWaits that poll a module between pauses.
const std::span<const WaitRow> kPolls = std::span(kWaits).last(3);

// kStops' aborts, its resets and its Close.
const std::span<const StopRow> kAborts = std::span(kStops).first(2);
const std::span<const StopRow> kResets = std::span(kStops).subspan(2, 2);
const std::span<const StopRow> kCloses = std::span(kStops).last(1);

class CrossThreadWaitsE2e : public ::testing::Test {
protected:
    // Over HTTP unless a test over DDS control says otherwise.
    explicit CrossThreadWaitsE2e(
        halqsim::SimulatorConfig config = SimFixture::configFor(SimFixture::Layout::DigitizerAndMultiFunction),
        std::string options = "Cache=false")
        : sim(std::move(config)), options_(std::move(options))
    {
    }
    // A new object with a measurement waiting for a software start that never comes, unless the
    // row runs its wait beside none, and what the row's wait needs besides. The card starts
    // afresh: a self-test that a stop left running on it would refuse the reads.
    void Open(const WaitRow& row)
    {
        sim->clearFaults();
        sim->setSelfTestDuration(0, "", std::chrono::milliseconds(50));
        for (const char* card : {kCard, kMultiFunctionCard})
            sim->setNeverSynchronize(0, card, false);
        sim->dacStream(0, kMultiFunctionCard).setDownloadDelay(std::chrono::milliseconds(0));
        ResetCard(sim);
        d = MakeHalqDsa();
        ASSERT_TRUE(d);
        unknown = Query<IUnknown>(d.reference.get());
        sim.speedUpMeasurement({kCard});
        Text resource(row.slot != nullptr ? "TCPIP::" + sim.host() + "::" + row.slot + "::INSTR" : Resource(sim));
        Text options(options_);
        ASSERT_EQ(Query<IIviDriver>(unknown.get())->Initialize(resource.value, VARIANT_FALSE, VARIANT_FALSE,
                                                                options.value),
                  S_OK)
            << TakeErrorInfo().description;
        if (row.recordsPerTrigger > 0) {
            const ComPtr<IHalqDsaMeasurement> measurement = Query<IHalqDsaMeasurement>(unknown.get());
            ASSERT_EQ(measurement->put_NumRecordsPerTrigger(row.recordsPerTrigger), S_OK)
                << TakeErrorInfo().description;
            sim->setValue(0, kCard, "digitizer_1_3/start/source", zure::Object("Software"));
            ASSERT_EQ(measurement->Initiate(), S_OK) << TakeErrorInfo().description;
        }
        row.prepare(sim);
        sim->clearRequests();
        if (sim->ddsNode() != nullptr)
            sim->ddsNode()->clearRequests();
    }
    std::future<Ended> CallOnItsOwnThread(const ObjectCall& call)
    {
        return stopping::CallOnItsOwnThread(call, unknown);
    }
    bool InsideTheWait(const WaitRow& row) { return RequestArrives(sim, row.method, row.pathEnd); }
    template <class T>
    bool ReadyOrRescued(std::future<T>& future, const WaitRow& row)
    {
        if (future.wait_for(kDeadline) == std::future_status::ready)
            return true;
        row.rescue(sim);
        future.wait();
        return false;
    }
    // Each wait with each stop of `stops`: the stop gets in, and the wait ends promptly with the
    // stop's result and the measurement no longer running. After a Close the waiting thread holds
    // the object's last references: the call returns with message 12 and the object goes with them.
    void StopsEndEveryWait(std::span<const StopRow> stops, std::span<const WaitRow> rows = kWaits)
    {
        for (const StopRow& stop : stops)
            for (const WaitRow& row : rows) {
                SCOPED_TRACE(std::string(stop.name) + " during " + row.name);
                Open(row);
                std::future<Ended> waiting = CallOnItsOwnThread(row.wait);
                ASSERT_TRUE(InsideTheWait(row));
                const Clock::time_point called = Clock::now();
                std::future<Ended> stopping = CallOnItsOwnThread(stop.stop);
                EXPECT_TRUE(ReadyOrRescued(stopping, row)) << "the stop was locked out";
                const Ended stopped = stopping.get();
                EXPECT_EQ(stopped.result, S_OK) << stopped.description;
                if (stop.closes) {
                    EXPECT_LT(stopped.at - called, stop.endsWithin);
                    unknown = {};
                    d = {};
                }
                ASSERT_TRUE(ReadyOrRescued(waiting, row));
                const Ended ended = waiting.get();
                if (stop.closes) {
                    EXPECT_EQ(ended.result, kNotConnected);
                    EXPECT_EQ(ended.description, "HalqDsa: A connection to the instrument has not been established.");
                    continue;
                }
                EXPECT_EQ(ended.result, row.afterStop) << ended.description;
                EXPECT_LT(ended.at - called, stop.endsWithin);
                EXPECT_LT(ended.at - stopped.at, kPrompt);
                LONG idle = 0;
                ASSERT_EQ(Query<IIviDigitizerAcquisitionStatus>(unknown.get())->get_IsIdle(&idle), S_OK);
                EXPECT_EQ(idle, 1);
                TearDown();
            }
    }
    void TearDown() override
    {
        if (unknown)
            Query<IIviDriver>(unknown.get())->Close();
        TakeErrorInfo();
    }

    ScopedComInit com;
    SimFixture sim;
    std::string options_;
    HeldHalqDsa d;
    ComPtr<IUnknown> unknown;
};

TEST_F(CrossThreadWaitsE2e, AnAbortFromAnotherThreadEndsAnEndlessWaitPromptly) { StopsEndEveryWait(kAborts); }

// The cards' reset ends their measurement, so a wait on it ends as after an Abort.
TEST_F(CrossThreadWaitsE2e, AResetFromAnotherThreadEndsAWaitAsAnAbortDoes) { StopsEndEveryWait(kResets); }

TEST_F(CrossThreadWaitsE2e, ACloseFromAnotherThreadEndsAnEndlessWaitWithMessage12) { StopsEndEveryWait(kCloses); }

// The polls over DDS control: their quick exchanges are DDS requests, and their pauses let the
// stop in as over HTTP. Each case runs as a process of its own beside the others, so each has a
// domain of its own.
template <int Domain>
class CrossThreadPollsOverDdsE2e : public CrossThreadWaitsE2e {
protected:
    CrossThreadPollsOverDdsE2e()
        : CrossThreadWaitsE2e(
              halqtest::withDds(SimFixture::configFor(SimFixture::Layout::DigitizerAndMultiFunction), Domain),
              "Cache=false, DriverSetup=DDSControl=true, DDSNetworkInterface=127.0.0.1, DDSDomainID=" +
                  std::to_string(Domain))
    {
    }
};
using AbortDuringPollOverDdsE2e = CrossThreadPollsOverDdsE2e<177>;
using ResetDuringPollOverDdsE2e = CrossThreadPollsOverDdsE2e<178>;
using CloseDuringPollOverDdsE2e = CrossThreadPollsOverDdsE2e<179>;

TEST_F(AbortDuringPollOverDdsE2e, AnAbortFromAnotherThreadEndsAPollPromptly) { StopsEndEveryWait(kAborts, kPolls); }

TEST_F(ResetDuringPollOverDdsE2e, AResetFromAnotherThreadEndsAPollAsAnAbortDoes) { StopsEndEveryWait(kResets, kPolls); }

TEST_F(CloseDuringPollOverDdsE2e, ACloseFromAnotherThreadEndsAPollWithMessage12) { StopsEndEveryWait(kCloses, kPolls); }


// Three threads start measurements one after the other on two cards that never synchronize, so
// each Initiate holds the object through its whole synchronization poll (2.5 s) before it fails;
// the module answers each request late. A stop from a fourth thread gets in as soon as the Initiate
// under way when it came has ended: the Initiates waiting for the object then, and those their
// threads start next, go after it. Without that the stop waited for one Initiate after another.
TEST(CrossThreadStops, AStopGoesBeforeTheInitiatesOfThreadsThatKeepStartingMeasurements)
{
    const StopRow* const rows[] = {&kStops[0], &kStops[4]};
    for (const StopRow* stop : rows) {
        SCOPED_TRACE(stop->name);
        ScopedComInit com;
        SimFixture sim{SimFixture::Layout::DigitizerAndMultiFunction};
        sim->setNeverSynchronize(0, "slot2_1", true);
        sim->setReplyLatency(std::chrono::milliseconds(5));
        HeldHalqDsa d = MakeHalqDsa();
        ASSERT_TRUE(d);
        const ComPtr<IUnknown> unknown = Query<IUnknown>(d.reference.get());
        Text resource(Resource(sim));
        Text options("");
        ASSERT_EQ(Query<IIviDriver>(unknown.get())
                      ->Initialize(resource.value, VARIANT_FALSE, VARIANT_FALSE, options.value),
                  S_OK)
            << TakeErrorInfo().description;
        sim->clearRequests();

        std::atomic<bool> starting{true};
        std::mutex endsLock;
        // When each Initiate that reached the modules ended: after a Close the others are refused
        // at once.
        std::vector<Clock::time_point> ends;
        std::vector<std::thread> initiators;
        for (int t = 0; t < 3; ++t)
            initiators.emplace_back([&] {
                ScopedComInit threadCom;
                const ComPtr<IHalqDsaMeasurement> measurement = Query<IHalqDsaMeasurement>(unknown.get());
                while (starting) {
                    const HRESULT result = measurement->Initiate();
                    const Clock::time_point end = Clock::now();
                    TakeErrorInfo();
                    const std::lock_guard guard(endsLock);
                    if (result != kNotConnected)
                        ends.push_back(end);
                }
            });
        // An Initiate polls, and the other two threads wait for the object.
        ASSERT_TRUE(RequestArrives(sim, "PUT", "initiate_sync"));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const Clock::time_point called = Clock::now();
        std::future<Ended> stopping = CallOnItsOwnThread(stop->stop, unknown);
        const bool stopped = stopping.wait_for(kDeadline) == std::future_status::ready;
        starting = false;
        for (std::thread& initiator : initiators)
            initiator.join();
        ASSERT_TRUE(stopped) << "the stop was locked out";
        const Ended ended = stopping.get();
        EXPECT_EQ(ended.result, S_OK) << ended.description;
        std::size_t endedMeanwhile = 0;
        for (const Clock::time_point end : ends)
            endedMeanwhile += end > called && end < ended.at ? 1 : 0;
        EXPECT_LE(endedMeanwhile, 1u) << "Initiates got in before the stop";
        // The poll the stop met (2.5 s and its clean-up), then the stop's own exchanges.
        EXPECT_LT(ended.at - called, std::chrono::milliseconds(2500) + kPrompt + stop->endsWithin);
        if (!stop->closes)
            Query<IIviDriver>(unknown.get())->Close();
        TakeErrorInfo();
    }
}

} // namespace
