// A stop from another thread ends a call that waits on the module with the stop's own result, as a
// user's program meets it through the library's functions, on every road of the roads table
// (testsupport/SessionRoads.h): HalqDsa_AbortMeasurement or HalqDsa_reset ends it with 0xBFFA2002
// "Maximum time exceeded", never with a network error, because the call's link did not fail. The
// modules: one whose cable is pulled (the simulator's frozen host: nothing answered, nothing
// closed, on its HTTP port, its DDS node and its data ports) and a data port that opens and never
// sends its banner, at a session's first start and at a start that opens the connections again. Beside them, what a Read whose data connection breaks ends with: that failure
// of the link. Each case of a DDS road has a domain of its own (testsupport/DdsFixture.h):
// 228 and 229, and 54 and 55. The library is linked into the test, as its driver objects must
// share the DDS library with the simulator's node.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "HalqDsa.h"
#include "ivic/tests/IvicStatus.h"
#include "ivic/tests/e2e/LibrarySession.h"
#include "testsupport/DriverClass.h"
#include "testsupport/SessionRoads.h"
#include "testsupport/SimFixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using halqtest::SessionRoad;

constexpr ViStatus kMaxTimeExceeded = static_cast<ViStatus>(0xBFFA2002U);
constexpr const char* kCard = "slot1_1";
// By then a call stays blocked only when the stop was locked out (the transfer time-out is 12 s).
constexpr auto kDeadline = std::chrono::seconds(30);
// Past the grace an exchange has before it gives way to a stop that waits for the session.
constexpr auto kPastTheGrace = std::chrono::milliseconds(900);

// ctest runs the cases at once, each in a process of its own: a node of one case would take the
// other's requests on a shared domain.
int DomainOf(const SessionRoad& road)
{
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    const int base = name.rfind("AReadWhoseDataConnectionBreaks", 0) == 0 ? 54 : 228;
    return road.ddsData ? base + 1 : base;
}

// How a call on a thread of its own ended: its status and the session's error text on that thread.
struct Ended {
    ViStatus status = VI_SUCCESS;
    std::string text;
};

std::future<Ended> OnItsOwnThread(std::function<ViStatus(ViSession)> call, ViSession vi)
{
    return std::async(std::launch::async, [call = std::move(call), vi] {
        Ended ended;
        ended.status = call(vi);
        if (ended.status != VI_SUCCESS)
            ended.text = halqtest::LastError(vi).text;
        return ended;
    });
}

// Room for 16 records of the card's four channels of 256 samples.
ViStatus ReadRecords(ViSession vi, ViInt32 maxTime, ViInt32 count)
{
    std::vector<ViReal64> data(1 << 16), seconds(64), fractions(64);
    std::vector<ViChar> channel(4096), additional(1 << 18);
    ViInt32 records = 0, dataActual = 0, secondsActual = 0, fractionsActual = 0;
    return HalqDsa_ReadMeasurement(vi, maxTime, count, &records, static_cast<ViInt32>(channel.size()), channel.data(),
                                   static_cast<ViInt32>(data.size()), data.data(), &dataActual,
                                   static_cast<ViInt32>(seconds.size()), seconds.data(), &secondsActual,
                                   static_cast<ViInt32>(fractions.size()), fractions.data(), &fractionsActual,
                                   static_cast<ViInt32>(additional.size()), additional.data());
}

// The records of one Read and its status, into arrays with room for 16 records.
struct ReadOutcome {
    ViStatus status = VI_SUCCESS;
    ViInt32 records = 0;
    std::vector<ViReal64> data, seconds, fractions;
    std::string channel;
};

ReadOutcome ReadWithData(ViSession vi, ViInt32 maxTime, ViInt32 count)
{
    ReadOutcome outcome;
    std::vector<ViReal64> data(1 << 16), seconds(64), fractions(64);
    std::vector<ViChar> channel(4096), additional(1 << 18);
    ViInt32 dataActual = 0, secondsActual = 0, fractionsActual = 0;
    outcome.status = HalqDsa_ReadMeasurement(
        vi, maxTime, count, &outcome.records, static_cast<ViInt32>(channel.size()), channel.data(),
        static_cast<ViInt32>(data.size()), data.data(), &dataActual, static_cast<ViInt32>(seconds.size()),
        seconds.data(), &secondsActual, static_cast<ViInt32>(fractions.size()), fractions.data(), &fractionsActual,
        static_cast<ViInt32>(additional.size()), additional.data());
    data.resize(static_cast<std::size_t>(std::max<ViInt32>(dataActual, 0)));
    seconds.resize(static_cast<std::size_t>(std::max<ViInt32>(secondsActual, 0)));
    fractions.resize(static_cast<std::size_t>(std::max<ViInt32>(fractionsActual, 0)));
    outcome.data = std::move(data);
    outcome.seconds = std::move(seconds);
    outcome.fractions = std::move(fractions);
    outcome.channel = channel.data();
    return outcome;
}

class StopResultsE2e : public testing::TestWithParam<SessionRoad> {
public:
    static halqsim::SimulatorConfig ConfigFor(const SessionRoad& road)
    {
        halqsim::SimulatorConfig config = halqtest::SimFixture::configFor(halqtest::SimFixture::Layout::OneDigitizer);
        if (road.ddsControl)
            config.ddsDomain = DomainOf(road);
        return config;
    }
    StopResultsE2e() : sim(ConfigFor(GetParam()))
    {
        if (GetParam().ddsData)
            sim->setDdsEnabled(0, true);
        sim.speedUpMeasurement({kCard});
    }
    // A session of the road, its card started by software.
    void Open()
    {
        const std::string resource = "TCPIP::" + sim.host() + "::INSTR";
        const std::string options = "Cache=false" + halqtest::RoadOptions(GetParam(), DomainOf(GetParam()));
        ASSERT_EQ(HalqDsa_InitWithOptions(const_cast<ViChar*>(resource.c_str()), VI_FALSE, VI_FALSE,
                                          const_cast<ViChar*>(options.c_str()), &vi),
                  VI_SUCCESS)
            << halqtest::LastError(VI_NULL).text;
        sim->setValue(0, kCard, sim->cardType(0, kCard) + "/start/source", zure::Object("Software"));
        ASSERT_EQ(HalqDsa_ConfigureMeasurementSampling(vi, 256, 25600.0, VI_FALSE), VI_SUCCESS)
            << halqtest::LastError(vi).text;
    }
    // The error queue's entries until it is empty.
    std::vector<halqtest::LibraryError> Queued()
    {
        std::vector<halqtest::LibraryError> entries;
        for (int entry = 0; entry < 100; ++entry) {
            ViInt32 code = 0;
            ViChar text[256] = {};
            EXPECT_EQ(HalqDsa_error_query(vi, &code, text), VI_SUCCESS);
            if (code == 0)
                break;
            entries.push_back({code, text});
        }
        return entries;
    }
    void Close()
    {
        sim->freezeHost(0, false);
        sim->clearFaults();
        if (vi != VI_NULL) {
            EXPECT_EQ(HalqDsa_close(vi), VI_SUCCESS) << halqtest::LastError(vi).text;
        }
        vi = VI_NULL;
    }
    void TearDown() override { Close(); }
    // The module requests the simulator logged, over HTTP or to its DDS node.
    std::size_t Exchanges()
    {
        return sim->requests().size() + (sim->ddsNode() != nullptr ? sim->ddsNode()->configurationRequests() : 0);
    }

    halqtest::SimFixture sim;
    ViSession vi = VI_NULL;
};

// A call that waits on the module in the state its row puts it in.
struct WaitRow {
    const char* name;
    // Why the row cannot apply on a road; null: it applies.
    const char* (*notOn)(const SessionRoad& road);
    // Puts the open session's module in its state; returns what shows that the call waits on it.
    std::function<bool()> (*prepare)(StopResultsE2e& test);
    ViStatus (*call)(ViSession vi);
};

const WaitRow kWaits[] = {
    // The measurement waits for a start that never comes; the cable is pulled: the Read's first
    // exchange gets no answer and stays open.
    {"Read on a module whose cable is pulled", [](const SessionRoad&) -> const char* { return nullptr; },
     [](StopResultsE2e& t) -> std::function<bool()> {
         EXPECT_EQ(HalqDsa_InitiateMeasurement(t.vi), VI_SUCCESS) << halqtest::LastError(t.vi).text;
         t.sim->clearRequests();
         if (t.sim->ddsNode() != nullptr)
             t.sim->ddsNode()->clearRequests();
         t.sim->freezeHost(0, true);
         return [&t] { return t.Exchanges() > 0; };
     },
     [](ViSession vi) { return ReadRecords(vi, 20000, 1); }},
    // The card's data port opens and never sends its banner.
    {"InitiateMeasurement waiting for the banner of a silent data port",
     [](const SessionRoad& road) -> const char* {
         return road.ddsData ? "DDS data reads no data port, so no banner is awaited" : nullptr;
     },
     [](StopResultsE2e& t) -> std::function<bool()> {
         t.sim->addDataPortFault(0, kCard, {.kind = halqsim::DataPortFaultKind::NoBanner, .count = 1});
         const int before = t.sim->dataPort(0, kCard).connections();
         return [&t, before] { return t.sim->dataPort(0, kCard).connections() > before; };
     },
     HalqDsa_InitiateMeasurement},
    // A measurement that streams is started again: every card's data connection opens anew, beside
    // the start's module reads, and this card's never sends its banner.
    {"InitiateMeasurement again, its data connections reopened and a banner that never comes",
     [](const SessionRoad& road) -> const char* {
         return road.ddsData ? "DDS data reads no data port, so no banner is awaited" : nullptr;
     },
     [](StopResultsE2e& t) -> std::function<bool()> {
         EXPECT_EQ(HalqDsa_InitiateMeasurement(t.vi), VI_SUCCESS) << halqtest::LastError(t.vi).text;
         t.sim->addDataPortFault(0, kCard, {.kind = halqsim::DataPortFaultKind::NoBanner, .count = 1});
         const int before = t.sim->dataPort(0, kCard).connections();
         return [&t, before] { return t.sim->dataPort(0, kCard).connections() > before; };
     },
     HalqDsa_InitiateMeasurement},
};

struct StopRow {
    const char* name;
    ViStatus (*stop)(ViSession vi);
};
const StopRow kStops[] = {{"HalqDsa_AbortMeasurement", HalqDsa_AbortMeasurement}, {"HalqDsa_reset", HalqDsa_reset}};

TEST_P(StopResultsE2e, AStopEndsTheCallItStoppedWithTheStopsResultNeverANetworkError)
{
    const SessionRoad& road = GetParam();
    for (std::size_t r = 0; r < std::size(kWaits); ++r) {
        const WaitRow& row = kWaits[r];
        if (const char* why = row.notOn(road)) {
            std::cout << "[ skipped  ] " << row.name << ": " << why << " (" << road.name << ")\n";
            continue;
        }
        for (const StopRow& stop : kStops) {
            SCOPED_TRACE(testing::Message() << "row " << r << ": " << row.name << ", " << stop.name << ", on "
                                            << road.name);
            Open();
            if (HasFatalFailure())
                return;
            const std::function<bool()> waiting = row.prepare(*this);
            std::future<Ended> calling = OnItsOwnThread(row.call, vi);
            const Clock::time_point until = Clock::now() + kDeadline;
            while (!waiting() && Clock::now() < until &&
                   calling.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) {
            }
            ASSERT_TRUE(waiting()) << "the call did not reach its wait";
            std::this_thread::sleep_for(kPastTheGrace);
            std::future<Ended> stopping = OnItsOwnThread(stop.stop, vi);
            // Without the stop getting in, the call waits out the module: the thaw lets it end.
            if (calling.wait_for(kDeadline) != std::future_status::ready) {
                ADD_FAILURE() << "the call stayed blocked";
                sim->freezeHost(0, false);
            }
            const Ended called = calling.get();
            EXPECT_EQ(called.status, kMaxTimeExceeded) << called.text;
            EXPECT_NE(called.text.find("Maximum time exceeded"), std::string::npos) << called.text;
            // The stop itself waits out the frozen module's time-out: thawed, the module answers it.
            sim->freezeHost(0, false);
            const Ended stopped = stopping.get();
            EXPECT_EQ(stopped.status, VI_SUCCESS) << stopped.text;
            Close();
        }
    }
}

// Only a failure of the link is a network error: a Read given 8 s whose card's data connection
// breaks in the middle of its records (closed, or reset on the way) fails as soon as the loss is
// known, with the loss naming the card's module, and queues nothing but that loss. It waited
// out its 8 s and ended with 0xBFFA2002 "Maximum time exceeded" (or, records short, queued
// 0x00044003), though its time did not run out for a record that could still come.
TEST_P(StopResultsE2e, AReadWhoseDataConnectionBreaksFailsWithTheLossAtOnceAndQueuesNoTimeOut)
{
    const SessionRoad& road = GetParam();
    if (road.ddsData)
        GTEST_SKIP() << "DDS data reads no data port";
    constexpr ViInt32 kRecords = 10;
    constexpr auto kMaxTime = std::chrono::milliseconds(8000);
    const struct Row {
        const char* name;
        halqsim::DataPortFaultKind fault;
    } rows[] = {
        {"closed in the middle of a packet", halqsim::DataPortFaultKind::CloseMidPacket},
        {"reset in the middle of a packet", halqsim::DataPortFaultKind::ResetMidPacket},
    };
    for (std::size_t r = 0; r < std::size(rows); ++r) {
        SCOPED_TRACE(testing::Message() << "row " << r << ": " << rows[r].name << ", on " << road.name);
        Open();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(HalqDsa_SetAttributeViInt64(vi, "", HALQDSA_ATTR_MEASUREMENT_NUM_RECORDS_PER_TRIGGER, kRecords),
                  VI_SUCCESS);
        for (int measurement = 0; measurement < 2; ++measurement) {
            ASSERT_EQ(HalqDsa_InitiateMeasurement(vi), VI_SUCCESS) << halqtest::LastError(vi).text;
            sim->measurement(0, kCard).softwareCommand(halqsim::SoftwareCommand::Start);
            ASSERT_EQ(HalqDsa_WaitForMeasurementComplete(vi, 10000), VI_SUCCESS) << halqtest::LastError(vi).text;
            if (measurement == 1) {
                // The next measurement reads on a new connection.
                EXPECT_EQ(ReadRecords(vi, 10000, kRecords), VI_SUCCESS) << halqtest::LastError(vi).text;
                break;
            }
            sim->addDataPortFault(0, kCard, {.kind = rows[r].fault, .count = 1});
            const Clock::time_point began = Clock::now();
            const ViStatus status = ReadRecords(vi, static_cast<ViInt32>(kMaxTime.count()), kRecords);
            const auto took = Clock::now() - began;
            const std::string lost = "A network error has occurred: connection lost from " + sim.host() + ".";
            EXPECT_EQ(status, ivictest::kNetworkError) << halqtest::LastError(vi).text;
            EXPECT_EQ(halqtest::LastError(vi).text, "HalqDsa: " + lost);
            EXPECT_LT(took, kMaxTime / 2);
            const std::vector<halqtest::LibraryError> queued = Queued();
            ASSERT_EQ(queued.size(), 1u) << queued.front().text;
            EXPECT_EQ(queued.front().code, static_cast<ViInt32>(0x80044001U));
            EXPECT_EQ(queued.front().text, lost);
        }
        Close();
    }
}

// A Read converts the records that are in while the others arrive. When the card's packets stop
// coming after three records, the Read's time runs out with those three: it delivers them, in their
// order (the module's times of records 0 to 2) and with the samples the same records of another
// measurement carry, and warns that its time ran out. The data ports over HTTP control stand for
// every road that reads them.
TEST_P(StopResultsE2e, AReadWhoseRecordsStopComingDeliversThoseThatCameInOrderAndWarns)
{
    const SessionRoad& road = GetParam();
    if (road.ddsData || road.ddsControl)
        GTEST_SKIP() << "the data ports over HTTP control stand for the roads that read them";
    constexpr ViInt32 kRecords = 10;
    constexpr ViInt32 kBefore = 3;
    // Each of the four channels' data packets follows its two contexts.
    constexpr int kPacketsPerRecord = 4 * 3;
    Open();
    if (HasFatalFailure())
        return;
    ASSERT_EQ(HalqDsa_SetAttributeViInt64(vi, "", HALQDSA_ATTR_MEASUREMENT_NUM_RECORDS_PER_TRIGGER, kRecords),
              VI_SUCCESS);
    const auto measure = [&] {
        ASSERT_EQ(HalqDsa_InitiateMeasurement(vi), VI_SUCCESS) << halqtest::LastError(vi).text;
        sim->measurement(0, kCard).softwareCommand(halqsim::SoftwareCommand::Start);
        ASSERT_EQ(HalqDsa_WaitForMeasurementComplete(vi, 10000), VI_SUCCESS) << halqtest::LastError(vi).text;
    };
    measure();
    const ReadOutcome reference = ReadWithData(vi, 10000, kBefore);
    ASSERT_EQ(reference.status, VI_SUCCESS) << halqtest::LastError(vi).text;
    ASSERT_EQ(reference.records, kBefore);

    measure();
    sim->addDataPortFault(0, kCard,
                          {.kind = halqsim::DataPortFaultKind::DropPackets, .count = -1,
                           .after = kBefore * kPacketsPerRecord});
    const ReadOutcome next = ReadWithData(vi, 1500, kRecords);
    EXPECT_EQ(next.status, HALQDSA_WARN_READ_TIMEOUT) << halqtest::LastError(vi).text;
    EXPECT_EQ(next.records, kBefore);
    EXPECT_EQ(next.channel, reference.channel);
    EXPECT_EQ(next.data, reference.data);
    std::vector<ViReal64> seconds, fractions;
    const halqsim::RecordTiming timing = sim->dataPort(0, kCard).timing();
    for (ViInt32 r = 0; r < kBefore; ++r) {
        const auto time = timing.recordTime(static_cast<std::uint64_t>(r));
        seconds.insert(seconds.end(), 4, static_cast<double>(time.seconds));
        fractions.insert(fractions.end(), 4, static_cast<double>(time.picoseconds) * 1e-12);
    }
    EXPECT_EQ(next.seconds, seconds);
    EXPECT_EQ(next.fractions, fractions);
}

INSTANTIATE_TEST_SUITE_P(Roads, StopResultsE2e, testing::ValuesIn(halqtest::kSessionRoads));

} // namespace
