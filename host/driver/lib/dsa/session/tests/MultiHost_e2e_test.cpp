// Two hosts as one instrument (127.0.0.1 and 127.0.0.2, a digitizer and a multi-function card
// each) over every road, as tables whose rows are the roads: HTTP control with the data ports,
// DDS control with the data ports, DDS control with DDS data. Every stream of every card carries
// its own card's number; a session opened without reset measures over both hosts and recovers
// through a reset, whatever stream ids the modules carried before; an open with a host that is not
// there names it. Domains: testsupport/DdsFixture.h.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/measurement/ImpDsaMeasurement.h"
#include "dsa/sampling/ImpDsaMeasurementSampling.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/session/ImpDsaUtility.h"
#include "dsa/sync/ImpDsaSync.h"
#include "dsa/tach_dio/ImpDsaDioChannel.h"
#include "dsa/tach_dio/ImpDsaDioChannels.h"
#include "dsa/tests/SessionFixture.h"
#include "testsupport/DdsFixture.h"
#include "testsupport/LoopbackPort.h"
#include "testsupport/SessionRoads.h"
#include "transport/HalqException.h"

using halqtest::SimFixture;
using halqtest::SimResource;
using halqtest::SplitNames;

namespace {

constexpr int64_t kRecordSize = 256;
constexpr int32_t kRecords = 4;

struct Road {
    const char* name;
    std::string options;
};

std::vector<Road> Roads(int domain)
{
    std::vector<Road> roads;
    for (const halqtest::SessionRoad& road : halqtest::kSessionRoads)
        roads.push_back({road.name, halqtest::RoadOptions(road, domain)});
    return roads;
}

// Every stream a card of the simulator carries, by card type.
const std::map<std::string, std::vector<std::string>> kStreams = {
    {"digitizer_1_3",
     {"channels/CH1/stream_id", "channels/CH2/stream_id", "channels/CH3/stream_id", "channels/CH4/stream_id",
      "measurement/stream_id"}},
    {"mfunc_1_2",
     {"dac/channels/DAC1/stream_id", "dac/channels/DAC2/stream_id", "tach/channels/TACH1/stream_id",
      "tach/channels/TACH2/stream_id", "dio/channels/DIO1/stream_id", "dio/channels/DIO2/stream_id",
      "dio/channels/DIO3/stream_id", "dio/channels/DIO4/stream_id", "measurement/stream_id"}},
};

std::string CardName(int card) { return "slot" + std::to_string(card + 1) + "_1"; }

// The card number the session names card `card` of host `host` by: the cards counted across the
// hosts in order.
int NamedCard(int host, int card) { return (host * 2 + card + 1) * 100 + 1; }

// The code and text of the driver error a call raises; 0 when it raises none.
struct Outcome {
    int32_t code = 0;
    std::string message;
};
template <class Call>
Outcome Catch(Call&& call)
{
    try {
        call();
    } catch (const Corvane::HalqException& e) {
        return {e.code, e.message};
    }
    return {};
}

struct ReadResult {
    Outcome outcome;
    uint32_t records = 0;
    std::map<std::string, int> entries; // per channel name
    std::string Seen() const
    {
        std::string seen;
        for (const auto& [name, count] : entries)
            seen += name + " x" + std::to_string(count) + " ";
        return seen;
    }
};

class MultiHostTest : public ::testing::Test {
protected:
    explicit MultiHostTest(int domain) : domain(domain)
    {
        for (int host = 0; host < 2; ++host) {
            sim->setDdsEnabled(host, true);
            sim.speedUpMeasurement({"slot1_1", "slot2_1"}, host);
        }
    }

    Outcome Open(const Road& road, bool reset)
    {
        return Catch([&] { session->Initialize(SimResource(sim), false, reset, "Cache=false" + road.options); });
    }

    // The two hosts are two chassis: no backplane line joins them, so the cards start at once.
    Outcome Configure()
    {
        return Catch([&] {
            LibDsaMeasurementSampling& sampling = *session->measurement->sampling;
            sampling.SampleRate.put(25600.0);
            sampling.RecordSize.put(kRecordSize);
            session->sync->put_Line("Immediate");
            session->measurement->put_NumRecordsPerTrigger(kRecords);
        });
    }

    ReadResult Measure()
    {
        ReadResult r;
        std::string names, context;
        std::vector<double> data, seconds, fractions;
        r.outcome = Catch([&] {
            session->measurement->Initiate();
            // Over DDS data the modules' writers keep nothing for a reader they have not met yet:
            // the Read's flush waits until each host's writer has met the session's two readers.
            for (int host = 0; session->ddsDataReceiver && host < 2; ++host)
                ASSERT_TRUE(sim->ddsDataWriter()->waitForReaders(host, 2, std::chrono::seconds(10)));
            session->measurement->Read(20000, kRecords, r.records, names, data, seconds, fractions, context);
        });
        for (const std::string& name : SplitNames(names))
            ++r.entries[name];
        Catch([&] { session->measurement->Abort(); });
        return r;
    }

    // Every stream id the modules carry that names another card than its own.
    std::string MisnumberedStreams()
    {
        std::string wrong;
        for (int host = 0; host < 2; ++host)
            for (int card = 0; card < 2; ++card) {
                const std::string type = sim->cardType(host, CardName(card));
                for (const std::string& path : kStreams.at(type)) {
                    const auto bits =
                        static_cast<uint32_t>(sim->value(host, CardName(card), type + "/" + path).toInt64());
                    const int number = static_cast<int>((bits >> 16) & 0xffU) * 100 + static_cast<int>((bits >> 8) & 0xffU);
                    if (number != NamedCard(host, card))
                        wrong += " host " + std::to_string(host) + " " + CardName(card) + "/" + path + " names " +
                                 std::to_string(number) + ";";
                }
            }
        return wrong;
    }

    const int domain;
    SimFixture sim{halqtest::withDds(SimFixture::configFor(SimFixture::Layout::TwoHosts), domain)};
    // A session object keeps the transport its first Initialize chose: one per road.
    std::unique_ptr<ImpDsa> session = std::make_unique<ImpDsa>();
};

class StreamIdsOfTwoHosts : public MultiHostTest {
protected:
    StreamIdsOfTwoHosts() : MultiHostTest(146) {}
};

// After the session's reset every stream of every card carries that card's number, so each host's
// DIO entries come under its own card's name ("201!DIO", "401!DIO").
TEST_F(StreamIdsOfTwoHosts, EveryStreamCarriesItsOwnCardOnEveryHost)
{
    const std::vector<Road> roads = Roads(domain);
    for (size_t i = 0; i < roads.size(); ++i) {
        const Road& road = roads[i];
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << road.name);
        session = std::make_unique<ImpDsa>();
        const Outcome opened = Open(road, true);
        ASSERT_EQ(opened.code, 0) << opened.message;
        EXPECT_EQ(MisnumberedStreams(), "");
        const Outcome configured = Catch([&] {
            for (const char* name : {"201!DIO1", "401!DIO1"})
                session->dio->channels->Item.get(name)->ReportingEnabled.put(true);
        });
        ASSERT_EQ(configured.code, 0) << configured.message;
        ASSERT_EQ(Configure().code, 0);
        const ReadResult r = Measure();
        EXPECT_EQ(r.outcome.code, 0) << r.outcome.message;
        EXPECT_EQ(r.records, static_cast<uint32_t>(kRecords));
        for (const char* name : {"101!CH1", "301!CH1", "201!DIO", "401!DIO"})
            EXPECT_EQ(r.entries.count(name) ? r.entries.at(name) : 0, kRecords) << name << " among " << r.Seen();
        ASSERT_EQ(session->Close(), 0);
    }
}

class OpenWithoutReset : public MultiHostTest {
protected:
    OpenWithoutReset() : MultiHostTest(147) {}

    // Host B's cards carry the ids of slots firstSlot, firstSlot + 1 of instance 1: from 1 the
    // numbers of host A's cards, as modules never numbered for this session carry them.
    void NumberHostB(uint32_t firstSlot)
    {
        for (int card = 0; card < 2; ++card) {
            const std::string type = sim->cardType(1, CardName(card));
            for (const std::string& path : kStreams.at(type)) {
                const auto bits = static_cast<uint32_t>(sim->value(1, CardName(card), type + "/" + path).toInt64());
                const uint32_t slot = firstSlot + static_cast<uint32_t>(card);
                const auto id = static_cast<int32_t>((bits & 0xff0000ffU) | slot << 16 | 0x0100U);
                sim->setValue(1, CardName(card), type + "/" + path, zure::Object(static_cast<long long>(id)));
            }
        }
    }
};

// Opened without reset over modules whose ids clash (both hosts number their cards from slot 1) or
// name other cards than the session does: the session measures over both hosts, a reset and a
// reset with defaults recover, and so does the next open without reset.
TEST_F(OpenWithoutReset, MeasuresOverTwoHostsAndRecoversThroughAReset)
{
    const std::vector<Road> roads = Roads(domain);
    // The road outside: a session over the data ports never follows one over DDS data.
    for (size_t i = 0; i < roads.size(); ++i) {
        for (const bool apart : {false, true}) {
            const Road& road = roads[i];
            SCOPED_TRACE(testing::Message() << "row " << i << ": " << road.name
                                            << (apart ? ", host B numbered apart" : ", ids clash"));
            NumberHostB(apart ? 7 : 1);
            session = std::make_unique<ImpDsa>();
            const auto measures = [&](const char* after) {
                const Outcome configured = Configure();
                ASSERT_EQ(configured.code, 0) << after << ": " << configured.message;
                const ReadResult r = Measure();
                EXPECT_EQ(r.outcome.code, 0) << after << ": " << r.outcome.message;
                for (const char* name : {"101!CH1", "301!CH1"})
                    EXPECT_EQ(r.entries.count(name) ? r.entries.at(name) : 0, kRecords)
                        << after << ": " << name << " among " << r.Seen();
            };
            const Outcome opened = Open(road, false);
            ASSERT_EQ(opened.code, 0) << opened.message;
            measures("open without reset");
            EXPECT_EQ(MisnumberedStreams(), "");
            const Outcome reset = Catch([&] { session->utility->Reset(); });
            EXPECT_EQ(reset.code, 0) << reset.message;
            measures("reset");
            const Outcome defaults = Catch([&] { session->utility->ResetWithDefaults(); });
            EXPECT_EQ(defaults.code, 0) << defaults.message;
            measures("reset with defaults");
            ASSERT_EQ(session->Close(), 0);
            NumberHostB(apart ? 7 : 1);
            session = std::make_unique<ImpDsa>();
            const Outcome again = Open(road, false);
            ASSERT_EQ(again.code, 0) << again.message;
            measures("open again without reset");
            ASSERT_EQ(session->Close(), 0);
        }
    }
}

class AbsentHost : public MultiHostTest {
protected:
    AbsentHost() : MultiHostTest(165) {}
};

// An open with a host that is not there names it, over HTTP and over DDS control alike.
TEST_F(AbsentHost, AnOpenWithAHostThatIsNotThereNamesIt)
{
    const std::string absent = halqtest::closedPortBeside("127.0.0.3");
    const std::vector<Road> roads = Roads(domain);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << roads[i].name);
        session = std::make_unique<ImpDsa>();
        const Outcome opened = Catch([&] {
            session->Initialize("TCPIP::" + sim.host(0) + "::INSTR|TCPIP::" + absent + "::INSTR", false, false,
                               "Cache=false" + roads[i].options);
        });
        EXPECT_EQ(static_cast<uint32_t>(opened.code), 0x80044051U) << opened.message;
        EXPECT_EQ(opened.message.find("No modules initialized."), 0U) << opened.message;
        EXPECT_NE(opened.message.find(" " + absent + ": "), std::string::npos) << opened.message;
    }
}

} // namespace
