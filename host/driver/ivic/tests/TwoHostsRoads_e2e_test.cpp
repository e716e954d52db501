// Two hosts as one instrument (127.0.0.1 and 127.0.0.2, two cards each) through the IVI-C
// functions, as tables whose rows are the roads (HTTP or DDS control, the data ports or DDS data): a
// Read gets every record of a card that starts late, a program that opens the modules without a
// reset leaves another program's measurement over DDS data alone, a measurement started again
// reads whole records, and a call waiting on a host whose cable is pulled fails naming that host.
// The driver object is linked in: the installed library carries its own DDS, whose participants
// would clash with the simulator's in one process. Each case of a road that runs DDS has a domain
// of its own (testsupport/DdsFixture.h): 50, 51 and 52, 162, 172 and 197, 198, 94, 95, 96, 97 and
// 56, 57.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HalqDsa.h"
#include "ivic/tests/e2e/LibrarySession.h"
#include "platform/com/ComRuntime.h"
#include "testsupport/DriverClass.h"
#include "testsupport/SessionRoads.h"

namespace {

using halqtest::LastError;
using halqtest::ReadRecords;
using halqtest::ReadResult;
using halqtest::SessionRoad;
using halqtest::SimFixture;

constexpr ViInt64 kRecordSize = 256;
constexpr ViInt32 kRecords = 4;
constexpr ViReal64 kSampleRate = 25600.0;


// The two hosts are two chassis: no backplane line joins them, so the cards start at once. 0
// records per trigger: the measurement runs until it is aborted.
ViStatus Configure(ViSession vi, ViInt64 recordsPerTrigger = kRecords)
{
    ViStatus status = HalqDsa_ConfigureMeasurementSampling(vi, kRecordSize, kSampleRate, VI_FALSE);
    if (status >= 0)
        status = HalqDsa_SetAttributeViString(vi, "", HALQDSA_ATTR_SYNC_LINE, const_cast<ViChar*>("Immediate"));
    if (status >= 0)
        status = HalqDsa_SetAttributeViInt64(vi, "", HALQDSA_ATTR_MEASUREMENT_NUM_RECORDS_PER_TRIGGER, recordsPerTrigger);
    return status;
}


// Both hosts' cards on the case's road; the sessions it opens are closed after it.
class TwoHostsOnARoad : public testing::TestWithParam<SessionRoad> {
protected:
    // The case's DDS domain on each road, in kSessionRoads' order; 0: the row runs no DDS. Each
    // host holds a digitizer in slot 1 and `secondCard` in slot 2.
    TwoHostsOnARoad(const std::array<int, 3>& domains, const char* secondCard)
        : domain(domains[RoadIndex(GetParam())]), sim(Config(domain, secondCard))
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        for (int host = 0; host < 2; ++host) {
            if (domain != 0)
                sim->setDdsEnabled(host, true);
            sim.speedUpMeasurement({"slot1_1", "slot2_1"}, host);
        }
    }
    ~TwoHostsOnARoad() override
    {
        for (const ViSession session : {other, vi})
            if (session != VI_NULL)
                HalqDsa_close(session);
    }

    static size_t RoadIndex(const SessionRoad& road) { return road.ddsData ? 2 : road.ddsControl ? 1 : 0; }
    static halqsim::SimulatorConfig Config(int domain, const char* secondCard)
    {
        halqsim::SimulatorConfig config = halqsim::SimulatorConfig::make(2, {"digitizer", secondCard});
        if (domain != 0)
            config.ddsDomain = domain;
        return config;
    }

    ViStatus Open(const SessionRoad& road, bool reset, ViSession* session)
    {
        const std::string resource = "TCPIP::" + sim.host(0) + "|" + sim.host(1) + "::INSTR";
        const std::string options = "Cache=false" + halqtest::RoadOptions(road, domain);
        return HalqDsa_InitWithOptions(const_cast<ViChar*>(resource.c_str()), VI_FALSE, reset ? VI_TRUE : VI_FALSE,
                                       const_cast<ViChar*>(options.c_str()), session);
    }

    // Over DDS data the modules' writers keep nothing for a reader they have not met yet: a Read's
    // records come only once each host's writer has met the session's two readers (made by the
    // open), so the Read waits for that after the Initiate; a streamed measurement, whose cards
    // send as they measure, waits for it before.
    bool MeetReaders(const SessionRoad& road)
    {
        for (int host = 0; road.ddsData && host < 2; ++host)
            if (!sim->ddsDataWriter()->waitForReaders(host, 2, std::chrono::seconds(10)))
                return false;
        return true;
    }

    // Opens `vi` with a reset on the case's road, measures kRecords records and reads them: each
    // channel of `names` holds every record. The measurement is aborted after.
    void MeasureAndRead(std::initializer_list<const char*> names)
    {
        ASSERT_EQ(Open(GetParam(), true, &vi), VI_SUCCESS) << LastError(VI_NULL).text;
        ASSERT_EQ(Configure(vi), VI_SUCCESS) << LastError(vi).text;
        ASSERT_EQ(HalqDsa_InitiateMeasurement(vi), VI_SUCCESS) << LastError(vi).text;
        ASSERT_TRUE(MeetReaders(GetParam()));
        const ReadResult r = ReadRecords(vi, kRecords);
        EXPECT_EQ(r.status, VI_SUCCESS) << r.error;
        EXPECT_EQ(r.records, kRecords) << r.Seen();
        for (const char* name : names)
            EXPECT_EQ(r.entries.count(name) ? r.entries.at(name) : 0, kRecords) << name << " among " << r.Seen();
        EXPECT_EQ(HalqDsa_AbortMeasurement(vi), VI_SUCCESS) << LastError(vi).text;
    }

    // Over DDS data, the samples each host's writer published: a failure then tells records the
    // modules never sent from records the session did not take.
    std::string Published(const SessionRoad& road)
    {
        std::ostringstream text;
        for (int host = 0; road.ddsData && host < 2; ++host)
            text << "; host " << host << " published " << sim->ddsDataWriter()->published(host);
        return text.str();
    }

    const int domain;
    SimFixture sim;
    ViSession vi = VI_NULL;
    // A second program's session of the same modules.
    ViSession other = VI_NULL;
};

class CardStartingLate : public TwoHostsOnARoad {
protected:
    CardStartingLate() : TwoHostsOnARoad({0, 50, 51}, "mfunc") {}
};

// Host A's multi-function card starts measuring well after the other cards: when the digitizers'
// FIFOs hold the records asked for, its FIFO holds none of them yet. Every record carries a packet
// of that card all the same, so the Read waits for its FIFO too and gets every record made.
TEST_P(CardStartingLate, AReadGetsEveryRecordOfACardThatStartsLate)
{
    halqsim::Measurement& late = sim->dataPort(0, "slot2_1").measurement();
    halqsim::MeasurementSettings settings = late.settings();
    settings.settleTime = std::chrono::milliseconds(400);
    late.setSettings(settings);
    MeasureAndRead({"101!CH1", "301!CH1"});
}

class AnotherProgram : public TwoHostsOnARoad {
protected:
    // Digitizers only: the other program reads the one sample rate all cards share.
    AnotherProgram() : TwoHostsOnARoad({52, 162, 172}, "digitizer") {}
};

// A program measuring over DDS data reads on while another program opens the same modules without
// a reset (to look at a setting) and closes them again, by the case's road: only a session's own
// measurement start switches a DDS stream it finds on.
TEST_P(AnotherProgram, AnOpenWithoutResetLeavesAnotherProgramsMeasurementAlone)
{
    ASSERT_EQ(Open(halqtest::kDdsControlDdsData, true, &vi), VI_SUCCESS) << LastError(VI_NULL).text;
    ASSERT_EQ(Configure(vi, 0), VI_SUCCESS) << LastError(vi).text;
    ASSERT_EQ(HalqDsa_InitiateMeasurement(vi), VI_SUCCESS) << LastError(vi).text;
    ASSERT_TRUE(MeetReaders(halqtest::kDdsControlDdsData));
    const ReadResult first = ReadRecords(vi, 1);
    ASSERT_EQ(first.status, VI_SUCCESS) << first.error;
    ASSERT_EQ(first.records, 1);

    ASSERT_EQ(Open(GetParam(), false, &other), VI_SUCCESS) << LastError(VI_NULL).text;
    ViReal64 rate = 0;
    ASSERT_EQ(HalqDsa_GetAttributeViReal64(other, "", HALQDSA_ATTR_MEASUREMENT_SAMPLING_SAMPLE_RATE, &rate),
              VI_SUCCESS)
        << LastError(other).text;
    EXPECT_EQ(rate, kSampleRate);
    const auto readsOn = [&](const char* when) {
        const ReadResult r = ReadRecords(vi, 2);
        EXPECT_EQ(r.status, VI_SUCCESS) << when << ": " << r.error;
        EXPECT_EQ(r.records, 2) << when << ": " << r.Seen();
        for (const char* name : {"101!CH1", "301!CH1"})
            EXPECT_EQ(r.entries.count(name) ? r.entries.at(name) : 0, 2) << when << ": " << name << " among " << r.Seen();
    };
    readsOn("while the other program is open");
    ASSERT_EQ(HalqDsa_close(other), VI_SUCCESS) << LastError(other).text;
    other = VI_NULL;
    readsOn("after the other program closed");
    EXPECT_EQ(HalqDsa_AbortMeasurement(vi), VI_SUCCESS) << LastError(vi).text;
}

class FirstRepliesLost : public TwoHostsOnARoad {
protected:
    FirstRepliesLost() : TwoHostsOnARoad({0, 197, 198}, "digitizer") {}
};

// Over DDS control, each host's node loses its first reply to the open: a reply a node writes
// before its writer has met the session's reader does not reach it. The open still finds both
// hosts' cards, and a Read gets every record of each. (Over HTTP no reply is lost: the row reads
// the same instrument.)
TEST_P(FirstRepliesLost, AnOpenFindsEveryCardAndReadsThemWhenEachNodesFirstReplyIsLost)
{
    if (GetParam().ddsControl)
        for (int host = 0; host < 2; ++host)
            sim->ddsNode()->addFault({halqsim::DdsFaultKind::NoReply, sim.host(host), "", {}, 1});
    // One name per card: both hosts' two digitizers.
    MeasureAndRead({"101!CH1", "201!CH1", "301!CH1", "401!CH1"});
}

class MeasuringAgain : public TwoHostsOnARoad {
protected:
    MeasuringAgain() : TwoHostsOnARoad({0, 94, 95}, "digitizer") {}
};

// A measurement that runs until it is aborted, read twice, then started again: after an Abort,
// while it streams, and after a Read that ran out of its time while the records it asked for were
// still arriving. Over the data ports every start opens each card's data connection anew while the
// card's thread reads on, in the last case in the middle of a packet: each Read of the measurement
// started again holds whole records, every card's channel in each, on every road.
TEST_P(MeasuringAgain, EveryReadOfAMeasurementStartedAgainHoldsWholeRecords)
{
    // Links slower than the measurement, so that a short Read leaves packets on their way.
    for (int host = 0; host < 2; ++host)
        for (const char* card : {"slot1_1", "slot2_1"})
            sim->dataPort(host, card).setSendRate(1e6);
    ASSERT_EQ(Open(GetParam(), true, &vi), VI_SUCCESS) << LastError(VI_NULL).text;
    ASSERT_EQ(Configure(vi, 0), VI_SUCCESS) << LastError(vi).text;
    enum class Before { Nothing, Abort, ShortRead };
    struct Start {
        const char* name;
        Before before;
    };
    for (const Start start : {Start{"the first start", Before::Nothing}, Start{"again after an Abort", Before::Abort},
                              Start{"again while it streams", Before::Nothing},
                              Start{"again after a Read that ran out of time", Before::ShortRead}}) {
        SCOPED_TRACE(start.name);
        if (start.before == Before::Abort) {
            ASSERT_EQ(HalqDsa_AbortMeasurement(vi), VI_SUCCESS) << LastError(vi).text;
        } else if (start.before == Before::ShortRead) {
            // Its time ends with some records or none.
            const ReadResult r = ReadRecords(vi, 100, 5);
            ASSERT_TRUE(r.status == HALQDSA_WARN_READ_TIMEOUT || r.status == HALQDSA_ERROR_MAX_TIME_EXCEEDED)
                << r.records << " records: " << r.error;
        }
        ASSERT_EQ(HalqDsa_InitiateMeasurement(vi), VI_SUCCESS) << LastError(vi).text << halqtest::QueuedErrors(vi);
        ASSERT_TRUE(MeetReaders(GetParam()));
        for (int read = 0; read < 2; ++read) {
            const ReadResult r = ReadRecords(vi, kRecords);
            EXPECT_EQ(r.status, VI_SUCCESS) << "read " << read << ": " << r.error << halqtest::QueuedErrors(vi);
            EXPECT_EQ(r.records, kRecords) << "read " << read << ": " << r.Seen();
            for (const char* name : {"101!CH1", "201!CH1", "301!CH1", "401!CH1"})
                EXPECT_EQ(r.entries.count(name) ? r.entries.at(name) : 0, kRecords)
                    << "read " << read << ": " << name << " among " << r.Seen();
        }
    }
    EXPECT_EQ(HalqDsa_AbortMeasurement(vi), VI_SUCCESS) << LastError(vi).text;
}

class LateStartAnswers : public TwoHostsOnARoad {
protected:
    LateStartAnswers() : TwoHostsOnARoad({0, 96, 97}, "mfunc") {}
};

// Streamed to memory, with every card answering its start 200 ms late (over HTTP control; a DDS
// node answers at once): the cards measure and send while their answers are on their way, the
// multi-function cards on a stream that is on from the open. A memory read gets every record of
// every card. Over DDS data the records leave before Initiate returns: a host's writer that has
// not met the session's readers by then (discovery on a loaded machine) sends them to no one.
TEST_P(LateStartAnswers, AMemoryReadGetsTheRecordsCardsSentBeforeTheyAnsweredTheirStart)
{
    for (int host = 0; host < 2; ++host)
        sim.answerStartsLate(host, std::chrono::milliseconds(200));
    ASSERT_EQ(Open(GetParam(), true, &vi), VI_SUCCESS) << LastError(VI_NULL).text;
    ASSERT_EQ(Configure(vi), VI_SUCCESS) << LastError(vi).text;
    ASSERT_EQ(HalqDsa_EnableStreaming(vi), VI_SUCCESS) << LastError(vi).text;
    ASSERT_TRUE(MeetReaders(GetParam()));
    ASSERT_EQ(HalqDsa_InitiateMeasurement(vi), VI_SUCCESS) << LastError(vi).text;
    ViInt64 inMemory = 0;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         inMemory < kRecords && std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(std::chrono::milliseconds(10)))
        ASSERT_EQ(HalqDsa_GetAttributeViInt64(vi, "", HALQDSA_ATTR_STREAMING_DATA_NUM_MEMORY_RECORDS, &inMemory),
                  VI_SUCCESS);
    ASSERT_EQ(inMemory, kRecords) << "the records reached memory" << Published(GetParam())
                                  << halqtest::QueuedErrors(vi);
    std::vector<ViChar> names(1 << 16), additional(1 << 16);
    std::vector<ViReal64> data(1 << 20), seconds(4096), fractions(4096);
    ViInt32 records = 0, dataActual = 0, secondsActual = 0, fractionsActual = 0;
    ASSERT_EQ(HalqDsa_MemoryRead(vi, kRecords, &records, static_cast<ViInt32>(names.size()), names.data(),
                                 static_cast<ViInt32>(data.size()), data.data(), &dataActual,
                                 static_cast<ViInt32>(seconds.size()), seconds.data(), &secondsActual,
                                 static_cast<ViInt32>(fractions.size()), fractions.data(), &fractionsActual,
                                 static_cast<ViInt32>(additional.size()), additional.data()),
              VI_SUCCESS)
        << LastError(vi).text;
    EXPECT_EQ(records, kRecords);
    std::map<std::string, int> entries;
    std::stringstream list(names.data());
    for (std::string name; std::getline(list, name, ',');)
        ++entries[name];
    for (const char* name : {"101!CH1", "301!CH1"})
        EXPECT_EQ(entries[name], kRecords) << name;
    EXPECT_EQ(HalqDsa_AbortMeasurement(vi), VI_SUCCESS) << LastError(vi).text;
    EXPECT_EQ(HalqDsa_DisableStreaming(vi), VI_SUCCESS) << LastError(vi).text;
}

class CablePulled : public TwoHostsOnARoad {
protected:
    CablePulled() : TwoHostsOnARoad({0, 56, 57}, "mfunc") {}
};

// Host B's cable is pulled behind a switch (the simulator's frozen host: nothing answered, nothing
// closed) under an open session: the Initiate that goes to both hosts fails within the transfer
// time-out (12 s) naming host B, never host A, which answered. Once B answers again, the next
// Initiate measures and a Read gets both hosts' records.
TEST_P(CablePulled, TheCallThatWaitsOnAModuleThatStoppedAnsweringFailsNamingIt)
{
    ASSERT_EQ(Open(GetParam(), true, &vi), VI_SUCCESS) << LastError(VI_NULL).text;
    ASSERT_EQ(Configure(vi), VI_SUCCESS) << LastError(vi).text;
    sim->freezeHost(1, true);
    const auto began = std::chrono::steady_clock::now();
    EXPECT_LT(HalqDsa_InitiateMeasurement(vi), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(20));
    const std::string error = LastError(vi).text;
    EXPECT_NE(error.find(sim.host(1)), std::string::npos) << error;
    EXPECT_EQ(error.find(sim.host(0)), std::string::npos) << error;
    sim->freezeHost(1, false);
    // What the failed start left queued goes with the reset.
    ASSERT_EQ(HalqDsa_reset(vi), VI_SUCCESS) << LastError(vi).text;
    ASSERT_EQ(Configure(vi), VI_SUCCESS) << LastError(vi).text;
    ASSERT_EQ(HalqDsa_InitiateMeasurement(vi), VI_SUCCESS) << LastError(vi).text << halqtest::QueuedErrors(vi);
    ASSERT_TRUE(MeetReaders(GetParam()));
    const ReadResult r = ReadRecords(vi, kRecords);
    EXPECT_EQ(r.status, VI_SUCCESS) << r.error;
    for (const char* name : {"101!CH1", "301!CH1"})
        EXPECT_EQ(r.entries.count(name) ? r.entries.at(name) : 0, kRecords) << name << " among " << r.Seen();
    EXPECT_EQ(HalqDsa_AbortMeasurement(vi), VI_SUCCESS) << LastError(vi).text;
}

// The cases are named by road (PrintTo), and ctest's names with them.
INSTANTIATE_TEST_SUITE_P(Roads, CardStartingLate, testing::ValuesIn(halqtest::kSessionRoads));
INSTANTIATE_TEST_SUITE_P(Roads, AnotherProgram, testing::ValuesIn(halqtest::kSessionRoads));
INSTANTIATE_TEST_SUITE_P(Roads, FirstRepliesLost, testing::ValuesIn(halqtest::kSessionRoads));
INSTANTIATE_TEST_SUITE_P(Roads, MeasuringAgain, testing::ValuesIn(halqtest::kSessionRoads));
INSTANTIATE_TEST_SUITE_P(Roads, LateStartAnswers, testing::ValuesIn(halqtest::kSessionRoads));
INSTANTIATE_TEST_SUITE_P(Roads, CablePulled, testing::ValuesIn(halqtest::kSessionRoads));

} // namespace
