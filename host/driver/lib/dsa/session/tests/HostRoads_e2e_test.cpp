// Two hosts of one session on every road the behaviour applies to (HTTP control with the data
// ports, DDS control with the data ports, DDS control with DDS data), as rows of one table: a host
// whose channels alone are enabled delivers its records; a software sync on the Immediate line
// synchronizes both hosts; with PTP chassis controllers, LAN coordination is accepted; an
// instrument of 14 cards on two hosts, and one of 16 hosts, delivers every record. Each case names
// a domain of its own (testsupport/DdsFixture.h).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/channels/ImpDsaChannel.h"
#include "dsa/channels/ImpDsaChannels.h"
#include "dsa/measurement/ImpDsaMeasurement.h"
#include "dsa/sampling/ImpDsaMeasurementSampling.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/sync/ImpDsaSync.h"
#include "dsa/tests/SessionFixture.h"
#include "testsupport/DdsFixture.h"
#include "testsupport/SessionRoads.h"
#include "transport/HalqException.h"

using halqtest::Guarded;
using halqtest::SimFixture;
using halqtest::SimResource;
using halqtest::SplitNames;

namespace {

constexpr double kSampleRate = 25600.0;
constexpr int64_t kRecordSize = 256;
constexpr double kPi = 3.14159265358979323846;
const char* const kCards[] = {"slot1_1", "slot2_1"};

using Road = halqtest::SessionRoad;
const Road kControlRoads[] = {{"HTTP control", "Http", false, false}, {"DDS control", "Dds", true, false}};
const auto& kDataRoads = halqtest::kSessionRoads;

// The session options of a road, DDS on `domain`.
std::string SessionOptions(const Road& road, int domain) { return "Cache=false" + halqtest::RoadOptions(road, domain); }

// The simulator's tone of channel c (sim/DataPort.h), sample n of the measurement.
double Tone(int channel, uint64_t n, double sampleRate = kSampleRate)
{
    return 0.5 * channel * std::sin(2.0 * kPi * 1000.0 * channel * static_cast<double>(n) / sampleRate);
}

// Two hosts of two cards each, every host also a DDS node and DDS data writer.
class HostRoads {
public:
    HostRoads(int domain, std::vector<std::string> models, bool controllers) : domain(domain), sim(Config(domain, models, controllers))
    {
        for (int host = 0; host < 2; ++host)
            sim->setDdsEnabled(host, true);
    }

    static halqsim::SimulatorConfig Config(int domain, const std::vector<std::string>& models, bool controllers)
    {
        halqsim::SimulatorConfig config = halqsim::SimulatorConfig::make(2, models);
        for (auto& host : config.hosts)
            host.controller = controllers;
        return halqtest::withDds(config, domain);
    }

    void Open(const Road& road)
    {
        ASSERT_EQ(session.Initialize(SimResource(sim), false, true, SessionOptions(road, domain)), 0);
        ASSERT_EQ(static_cast<bool>(session.ddsDataReceiver), road.ddsData);
    }

    // The card number the session gave a card of a host.
    int32_t CardNumber(int host, const char* card) { return session.clientManager->cardEntries.at(sim.cardBase(host, card)).key; }

    const int domain;
    SimFixture sim;
    ImpDsa session;
};

// Only one host's channels enabled: that host's cards measure, the other host's stay idle, and a
// Read delivers the measuring host's records, whole and in order.
TEST(HostRoadsE2e, AHostMeasuringAloneDeliversItsRecords)
{
    constexpr int32_t kRecords = 10;
    for (const Road& road : kDataRoads) {
        for (const int alone : {0, 1}) {
            SCOPED_TRACE(testing::Message() << road.name << ", only host " << alone << "'s channels enabled");
            HostRoads t(143, {"digitizer", "digitizer"}, false);
            for (int host = 0; host < 2; ++host)
                t.sim.speedUpMeasurement({"slot1_1", "slot2_1"}, host);
            Guarded([&] {
                ASSERT_NO_FATAL_FAILURE(t.Open(road));
                ImpDsaMeasurement& measurement = *t.session.measurement;
                ASSERT_EQ(static_cast<LibDsaMeasurementSampling&>(*measurement.sampling).SampleRate.put(kSampleRate), 0);
                ASSERT_EQ(static_cast<LibDsaMeasurementSampling&>(*measurement.sampling).RecordSize.put(kRecordSize), 0);
                ASSERT_EQ(t.session.sync->put_Line("Immediate"), 0);
                ASSERT_EQ(measurement.put_NumRecordsPerTrigger(0), 0);
                std::vector<std::string> expected;
                for (const char* card : kCards) {
                    for (int channel = 1; channel <= 4; ++channel) {
                        const std::string name =
                            std::to_string(t.CardNumber(alone, card)) + "!CH" + std::to_string(channel);
                        const std::string other =
                            std::to_string(t.CardNumber(1 - alone, card)) + "!CH" + std::to_string(channel);
                        expected.push_back(name);
                        ASSERT_EQ(t.session.channels->ItemEntry(other).put_Enabled(false), 0) << other;
                    }
                }
                ASSERT_EQ(measurement.Initiate(), 0);

                uint32_t records = 0;
                std::string names, context;
                std::vector<double> data, seconds, fractions;
                ASSERT_EQ(measurement.Read(6000, kRecords, records, names, data, seconds, fractions, context), 0);
                ASSERT_EQ(records, static_cast<uint32_t>(kRecords));
                const std::vector<std::string> entries = SplitNames(names);
                ASSERT_EQ(entries.size(), kRecords * expected.size());
                ASSERT_EQ(data.size(), entries.size() * kRecordSize);
                for (size_t e = 0; e < entries.size(); ++e) {
                    // Every record holds the measuring host's channels, each once.
                    ASSERT_EQ(entries[e], expected[e % expected.size()]) << "entry " << e;
                    const int channel = entries[e].back() - '0';
                    const uint64_t record = e / expected.size();
                    for (size_t i = 0; i < static_cast<size_t>(kRecordSize); i += 37)
                        ASSERT_NEAR(data[e * kRecordSize + i], Tone(channel, record * kRecordSize + i), 1e-6)
                            << entries[e] << " record " << record << " sample " << i;
                }
                ASSERT_EQ(measurement.Abort(), 0);
                ASSERT_EQ(t.session.Close(), 0);
            });
        }
    }
}

// Runs `check` on a session of two hosts of two digitizers opened on each control road.
template <class Check>
void OnEachControlRoad(int domain, bool controllers, Check&& check)
{
    for (const Road& road : kControlRoads) {
        SCOPED_TRACE(road.name);
        HostRoads t(domain, {"digitizer", "digitizer"}, controllers);
        Guarded([&] {
            ASSERT_NO_FATAL_FAILURE(t.Open(road));
            check(t);
            ASSERT_EQ(t.session.Close(), 0);
        });
    }
}

// A software sync on the Immediate line arms every card of both hosts, which then report
// synchronized, and the sync succeeds on every control road.
TEST(HostRoadsE2e, SoftwareSyncOnTheImmediateLineSynchronizesBothHosts)
{
    OnEachControlRoad(144, false, [](HostRoads& t) {
        ASSERT_EQ(t.session.sync->put_Line("Immediate"), 0);
        ASSERT_EQ(t.session.sync->SendSoftwareSync(), 0);
        bool synchronized = false;
        ASSERT_EQ(t.session.sync->get_IsSynchronized(synchronized), 0);
        EXPECT_TRUE(synchronized);
        for (int host = 0; host < 2; ++host)
            for (const char* card : kCards)
                EXPECT_TRUE(t.sim->value(host, card, t.sim->cardType(host, card) + "/sync/is_synchronized").toBool())
                    << "host " << host << " " << card;
    });
}

// With a PTP chassis controller on each host, both controllers are the session's platforms and LAN
// coordination is accepted on every control road.
TEST(HostRoadsE2e, LanCoordinationIsAcceptedWithPtpControllers)
{
    OnEachControlRoad(145, true, [](HostRoads& t) {
        EXPECT_EQ(t.session.GetControllerTimeSource(), 3) << "PTP";
        const TextList platforms = t.session.clientManager->getAddressGroup(t.session.platformGroup);
        EXPECT_EQ(platforms, (TextList{t.sim.controllerBase(0) + "platform/", t.sim.controllerBase(1) + "platform/"}));
        ASSERT_EQ(t.session.sync->put_CoordinationLine("LAN"), 0);
        std::string line;
        ASSERT_EQ(t.session.sync->get_CoordinationLine(line), 0);
        EXPECT_EQ(line, "LAN");
    });
}

// An instrument of many cards or hosts on every data road: each record the cards make arrives
// once, whole (every channel of every card once), in order (each channel's tone runs on from
// record to record) and of one instant (every entry of record k carries the time of its card's
// record k, on the card's record time grid).
class ManyCards {
public:
    ManyCards(int domain, int hosts, int cards) : domain(domain), sim(Config(domain, hosts, cards))
    {
        for (int host = 0; host < hosts; ++host)
            sim->setDdsEnabled(host, true);
    }

    static halqsim::SimulatorConfig Config(int domain, int hosts, int cards)
    {
        return halqtest::withDds(halqsim::SimulatorConfig::make(hosts, std::vector<std::string>(cards, "digitizer")),
                                 domain);
    }

    // What befalls host 1 from the second Read on.
    enum class HostFault {
        None,
        // Its records come later than the Reads wait (its DDS samples, or its data ports, held
        // back): Reads may end short or fail for their time, and the records must still all arrive.
        Late,
        // One record of it is lost on the way (its DDS sample, or its first card's packets of the
        // record): that record is reported as data lost and goes whole, never joined with another
        // instant of the other host.
        LosesARecord,
    };

    // Opens on the road, measures `records` records of every channel and reads them all in Reads
    // of a few records each, checking each.
    void MeasureAndCheck(const Road& road, double sampleRate, int64_t recordSize, int32_t records,
                         HostFault fault = HostFault::None)
    {
        constexpr int kFaultyHost = 1;
        constexpr auto kHeldBack = std::chrono::milliseconds(1500);
        ImpDsa session;
        ASSERT_EQ(session.Initialize(SimResource(sim), false, true, SessionOptions(road, domain)), 0);
        ASSERT_EQ(session.clientManager->cards.size(), static_cast<size_t>(sim->hostCount() * CardsPerHost()));
        ImpDsaMeasurement& measurement = *session.measurement;
        ASSERT_EQ(static_cast<LibDsaMeasurementSampling&>(*measurement.sampling).SampleRate.put(sampleRate), 0);
        ASSERT_EQ(static_cast<LibDsaMeasurementSampling&>(*measurement.sampling).RecordSize.put(recordSize), 0);
        ASSERT_EQ(session.sync->put_Line("Immediate"), 0);
        ASSERT_EQ(measurement.put_NumRecordsPerTrigger(records), 0);
        ASSERT_EQ(measurement.Initiate(), 0);

        const size_t channels = session.clientManager->cards.size() * 4;
        const double period = static_cast<double>(recordSize) / sampleRate;
        std::map<std::string, uint64_t> seen;
        std::map<std::string, double> firstTimes;
        std::thread release;
        const auto befall = [&] {
            if (fault == HostFault::LosesARecord) {
                if (road.ddsData) {
                    halqsim::DdsDataFault drop;
                    drop.kind = halqsim::DdsDataFaultKind::Drop;
                    drop.host = kFaultyHost;
                    sim->ddsDataWriter()->addFault(drop);
                } else {
                    halqsim::DataPortFault drop;
                    drop.kind = halqsim::DataPortFaultKind::DropPackets;
                    drop.count = 4;
                    sim->addDataPortFault(kFaultyHost, sim->cardNames(kFaultyHost).front(), drop);
                }
                return;
            }
            if (road.ddsData) {
                halqsim::DdsDataFault lag;
                lag.kind = halqsim::DdsDataFaultKind::LagHost;
                lag.host = kFaultyHost;
                lag.delay = kHeldBack;
                sim->ddsDataWriter()->addFault(lag);
                return;
            }
            for (const std::string& card : sim->cardNames(kFaultyHost))
                sim->dataPort(kFaultyHost, card).setFrozen(true);
            release = std::thread([this, host = kFaultyHost, kHeldBack] {
                std::this_thread::sleep_for(kHeldBack);
                for (const std::string& card : sim->cardNames(host))
                    sim->dataPort(host, card).setFrozen(false);
            });
        };
        struct Join {
            std::thread& thread;
            ~Join()
            {
                if (thread.joinable())
                    thread.join();
            }
        } join{release};

        // A Read waits a second at most while a host is held back (less than it is held back), and
        // two when a record is lost (the Read that lacks it waits its whole time); ten Reads in a
        // row that take nothing end the case, as does a minute.
        const int32_t readTime = fault == HostFault::Late ? 1000 : fault == HostFault::LosesARecord ? 2000 : 10000;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The record lost, once its absence is met.
        const int32_t lost = fault == HostFault::LosesARecord ? 1 : 0;
        int32_t skipped = 0;
        bool reported = false;
        int32_t taken = 0;
        for (int read = 0, idle = 0; taken + lost < records; ++read) {
            ASSERT_TRUE(idle < 10 && std::chrono::steady_clock::now() < giveUp) << "the Reads stopped taking: "
                << taken << " of " << records << " records arrived";
            if (fault != HostFault::None && read == 1)
                befall();
            const int32_t ask = std::min<int32_t>(40, records - lost - taken);
            uint32_t got = 0;
            std::string names, context;
            std::vector<double> data, seconds, fractions;
            if (fault != HostFault::None) {
                try {
                    measurement.Read(readTime, ask, got, names, data, seconds, fractions, context);
                } catch (const Corvane::HalqException& failure) {
                    // Nothing arrived within the Read's time.
                    ASSERT_EQ(static_cast<uint32_t>(failure.code), 0x80042002U) << failure.message;
                    ++idle;
                    continue;
                }
            } else {
                ASSERT_EQ(measurement.Read(readTime, ask, got, names, data, seconds, fractions, context), 0)
                    << "after " << taken << " records";
                ASSERT_EQ(got, static_cast<uint32_t>(ask)) << "after " << taken << " records";
            }
            const std::vector<std::string> entries = SplitNames(names);
            ASSERT_EQ(entries.size(), got * channels) << "after " << taken << " records";
            ASSERT_EQ(seconds.size(), entries.size());
            ASSERT_EQ(data.size(), entries.size() * recordSize);
            for (size_t r = 0; r < got; ++r) {
                // A record lost goes whole: the next one delivered is the one after it.
                if (skipped < lost && r * channels < entries.size()) {
                    const double own = seconds[r * channels] + fractions[r * channels];
                    const auto first = firstTimes.find(entries[r * channels]);
                    if (first != firstTimes.end() &&
                        own - first->second > (static_cast<double>(taken + r) + 0.5) * period)
                        ++skipped;
                }
                const uint64_t record = static_cast<uint64_t>(taken) + r + skipped;
                // The hosts start at their own moments: every entry of a record must be its card's
                // record of that number, on its card's record time grid.
                std::map<std::string, int> inRecord;
                for (size_t k = 0; k < channels; ++k) {
                    const size_t e = r * channels + k;
                    ++inRecord[entries[e]];
                    const double own = seconds[e] + fractions[e];
                    const double first = firstTimes.emplace(entries[e], own).first->second;
                    ASSERT_NEAR(own - first, static_cast<double>(record) * period, period / 4)
                        << entries[e] << " in record " << record << " is off its record time grid";
                    ASSERT_LE(seen[entries[e]], record) << entries[e] << " repeated a record";
                    seen[entries[e]] = record + 1;
                    const int channel = entries[e].back() - '0';
                    for (size_t i = 0; i < static_cast<size_t>(recordSize); i += 101) {
                        ASSERT_NEAR(data[e * recordSize + i], Tone(channel, record * recordSize + i, sampleRate), 1e-6)
                            << entries[e] << " record " << record << " sample " << i;
                    }
                }
                ASSERT_EQ(inRecord.size(), channels) << "record " << record << " is not whole";
            }
            taken += static_cast<int32_t>(got);
            idle = got == 0 ? idle + 1 : 0;
            for (int32_t code = 0; [&] {
                     std::string text;
                     session.errorStore.popError(code, text);
                     return code != 0;
                 }();)
                reported = reported || static_cast<uint32_t>(code) == 0x00044000U;
        }
        if (lost != 0) {
            EXPECT_EQ(skipped, lost) << "the record lost";
            EXPECT_TRUE(reported) << "the loss is reported as data lost";
        }
        ASSERT_EQ(measurement.Abort(), 0);
        ASSERT_EQ(session.Close(), 0);
    }

    int CardsPerHost() { return static_cast<int>(sim->cardNames(0).size()); }

    const int domain;
    SimFixture sim;
};

// One row per data road, each a case (and a process) of its own, on a domain of its own.
class ManyCardsE2e : public ::testing::TestWithParam<size_t> {
protected:
    const Road& road() const { return kDataRoads[GetParam()]; }
};

// Fourteen cards of four channels on two hosts: more values in one write than one DDS message
// carries, and two hosts' records of 200 a second a card joined, for a second.
TEST_P(ManyCardsE2e, FourteenCardsOnTwoHostsDeliverEveryRecord)
{
    SCOPED_TRACE(road().name);
    ManyCards t(184 + static_cast<int>(GetParam()), 2, 7);
    Guarded([&] { t.MeasureAndCheck(road(), 204800.0, 1024, 200); });
}

// Fourteen cards on two hosts, one host's records coming later than the Reads wait: the Reads
// that end short or fail for their time leave what was on its way for the next, and every record
// arrives once, whole and in order.
TEST_P(ManyCardsE2e, AHostWhoseRecordsComeLateLosesNoneToTheReadsThatEndShort)
{
    SCOPED_TRACE(road().name);
    ManyCards t(40 + static_cast<int>(GetParam()), 2, 7);
    Guarded([&] { t.MeasureAndCheck(road(), 204800.0, 1024, 200, ManyCards::HostFault::Late); });
}

// Fourteen cards on two hosts, one record of one host lost on the way: it is reported and goes
// whole, and every other record arrives whole, in order and of one instant.
TEST_P(ManyCardsE2e, ARecordOneHostLostIsReportedAndNeverJoinedWithAnotherInstant)
{
    SCOPED_TRACE(road().name);
    ManyCards t(43 + static_cast<int>(GetParam()), 2, 7);
    Guarded([&] { t.MeasureAndCheck(road(), 204800.0, 1024, 200, ManyCards::HostFault::LosesARecord); });
}

// Sixteen hosts of one card each.
TEST_P(ManyCardsE2e, SixteenHostsOpenAndDeliverEveryRecord)
{
    SCOPED_TRACE(road().name);
    ManyCards t(180 + static_cast<int>(GetParam()), 16, 1);
    Guarded([&] { t.MeasureAndCheck(road(), 25600.0, 256, 20); });
}

INSTANTIATE_TEST_SUITE_P(Roads, ManyCardsE2e, ::testing::Range<size_t>(0, std::size(kDataRoads)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::string(kDataRoads[info.param].id);
                         });

} // namespace
