// A session whose control runs over DDS (DDSControl) against the simulator's DDS node on
// 127.0.0.1, two hosts: no HTTP request reaches the simulator, the data still arrives over the
// cards' data ports, and every Initialize shakes hands anew. Domains: testsupport/DdsFixture.h.

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/channels/ImpDsaChannel.h"
#include "dsa/channels/ImpDsaChannels.h"
#include "dsa/measurement/ImpDsaMeasurement.h"
#include "dsa/sampling/ImpDsaMeasurementSampling.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/session/ImpDsaUtility.h"
#include "dsa/session/ImpHalqInherentPlatform.h"
#include "dsa/tests/SessionFixture.h"
#include "testsupport/DdsFixture.h"
#include "transport/HalqException.h"

using halqtest::SimFixture;
using halqtest::SimResource;

namespace {

// ctest runs the two cases at once, each in a process of its own: a node of one case would take the
// other's requests on a shared domain, so each case has its own.
int DomainOfThisCase()
{
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    return name == "ASimulatedSessionOnTheKeptDdsManagerSendsNothing" ? 31 : 30;
}

// A handshake sent again while the node is slow to answer comes from the same writer: it counts once.
int CountHandshakes(halqsim::DdsNode& node)
{
    std::set<std::pair<std::string, std::string>> handshakes;
    for (const auto& entry : node.requests())
        if (entry.topic == "Message") handshakes.insert({entry.hosts, entry.writer});
    return static_cast<int>(handshakes.size());
}

class DdsSessionTest : public ::testing::Test {
protected:
    DdsSessionTest()
    {
        for (int host = 0; host < 2; ++host)
            sim.speedUpMeasurement({"slot1_1", "slot2_1"}, host);
    }

    void Run();

    const int domain = DomainOfThisCase();
    const std::string options = "Cache=false, DriverSetup=DDSControl=true, DDSNetworkInterface=127.0.0.1, DDSDomainID=" +
                                std::to_string(domain);
    // Two hosts of two digitizers: a Read over a multi-function card of the simulator does not
    // complete over HTTP either.
    SimFixture sim{halqtest::withDds(halqsim::SimulatorConfig::make(2, {"digitizer", "digitizer"}), domain)};
    ImpDsa session;
};

TEST_F(DdsSessionTest, IdentityPlatformChannelsSamplingAndReadOverDdsControl)
{
    // The driver's exception is no std::exception: its code and text are shown here.
    try {
        Run();
    } catch (const Corvane::HalqException& e) {
        FAIL() << std::hex << static_cast<uint32_t>(e.code) << ": " << e.message;
    }
}

// The DDS manager a session object keeps serves its next Initialize too, a simulated one
// included: that session resets with no DDS request, and what needs a module is refused at once
// as a feature it does not have rather than asked of a node that does not exist.
TEST_F(DdsSessionTest, ASimulatedSessionOnTheKeptDdsManagerSendsNothing)
{
    ASSERT_EQ(session.Initialize(SimResource(sim), false, true, options), 0);
    ASSERT_EQ(session.Close(), 0);
    sim->ddsNode()->clearRequests();

    ASSERT_EQ(session.Initialize("TCPIP::192.0.2.1::slot1_1::INSTR", true, true, "Simulate=true"), 0);
    ASSERT_NE(dynamic_cast<DDSClientManager*>(session.clientManager.get()), nullptr);
    EXPECT_EQ(session.utility->Reset(), 0);
    EXPECT_EQ(session.utility->ResetWithDefaults(), 0);
    LibDsaChannel* channel = session.channels->Item.get("101!CH1");
    ASSERT_NE(channel, nullptr);
    const auto refusal = [](const auto& call) {
        try {
            call();
        } catch (const Corvane::HalqException& e) {
            return static_cast<uint32_t>(e.code);
        }
        return 0u;
    };
    double range = 0;
    EXPECT_EQ(refusal([&] { channel->Range.get(range); }), 0x80047012u);
    EXPECT_EQ(refusal([&] { channel->Range.put(1.0); }), 0x80047012u);
    ASSERT_EQ(session.Close(), 0);
    EXPECT_EQ(sim->ddsNode()->requests().size(), 0u);
}

void DdsSessionTest::Run()
{
    // With reset the cards of the two hosts get distinct card numbers (both hosts have slot1_1).
    ASSERT_EQ(session.Initialize(SimResource(sim), false, true, options), 0);
    ASSERT_NE(dynamic_cast<DDSClientManager*>(session.clientManager.get()), nullptr);
    EXPECT_EQ(CountHandshakes(*sim->ddsNode()), 2);
    ASSERT_EQ(session.clientManager->cards.size(), 4u);

    std::string serials;
    ASSERT_EQ(session.platform->get_SerialNumber(serials), 0);
    for (int host = 0; host < 2; ++host)
        EXPECT_NE(serials.find(sim->value(host, "slot1_1", "common/serial").stringRef()), std::string::npos) << serials;

    // A channel of each host, written and read back.
    const int32_t secondHost = session.clientManager->cardEntries.at(sim.cardBase(1, "slot1_1")).key;
    const std::string remote = std::to_string(secondHost) + "!CH2";
    for (const std::string& name : {std::string("101!CH1"), remote}) {
        SCOPED_TRACE(name);
        LibDsaChannel* channel = session.channels->Item.get(name);
        ASSERT_NE(channel, nullptr);
        ASSERT_EQ(channel->Range.put(1.0), 0);
        double range = 0;
        ASSERT_EQ(channel->Range.get(range), 0);
        EXPECT_EQ(range, 1.0);
    }
    EXPECT_EQ(sim->value(0, "slot1_1", "digitizer_1_3/channels/CH1/range"), zure::Object(1.0));
    EXPECT_EQ(sim->value(1, "slot1_1", "digitizer_1_3/channels/CH2/range"), zure::Object(1.0));

    LibDsaMeasurementSampling& sampling = *session.measurement->sampling;
    ASSERT_EQ(sampling.SampleRate.put(25600.0), 0);
    ASSERT_EQ(sampling.RecordSize.put(int64_t{256}), 0);
    double rate = 0;
    ASSERT_EQ(sampling.SampleRate.get(rate), 0);
    EXPECT_EQ(rate, 25600.0);

    LibDsaMeasurement& measurement = *session.measurement;
    ASSERT_EQ(measurement.put_NumRecordsPerTrigger(2), 0);
    // The two hosts are two chassis: no backplane line joins them, so their cards synchronize
    // at once instead.
    ASSERT_EQ(session.sync->put_Line("Immediate"), 0);
    ASSERT_EQ(measurement.Initiate(), 0);
    uint32_t records = 0;
    std::string names;
    std::vector<double> data, seconds, fractions;
    std::string context;
    ASSERT_EQ(measurement.Read(5000, 2, records, names, data, seconds, fractions, context), 0);
    EXPECT_EQ(records, 2u);
    EXPECT_NE(names.find(remote), std::string::npos) << names;
    EXPECT_FALSE(data.empty());

    ASSERT_EQ(session.Close(), 0);
    EXPECT_TRUE(sim->requests().empty()) << "control never went over HTTP";

    // The manager outlives Close; the next Initialize shakes hands again.
    ASSERT_EQ(session.Initialize(SimResource(sim), false, true, options), 0);
    EXPECT_EQ(CountHandshakes(*sim->ddsNode()), 4);
    ASSERT_EQ(session.Close(), 0);
}

// A DDS node name is 16 characters on the wire: a host given as "address:port" longer than that
// ("127.0.0.220:" and a five-digit port) is refused at open, the error naming the host and the
// limit.
TEST(DdsSessionHostNames, AHostLongerThanANodeNameIsRefusedNamingTheLimit)
{
    constexpr int kDomain = 222;
    SimFixture sim{halqtest::withDds(halqsim::SimulatorConfig::make(1, {"digitizer"}, "127.0.0.220"), kDomain)};
    sim->setDdsEnabled(0, true);
    const std::string host = sim.host();
    ASSERT_GT(host.size(), 16U) << host;
    ImpDsa session;
    try {
        session.Initialize(SimResource(sim), false, true,
                           "Cache=false, DriverSetup=DDSControl=true, DDSNetworkInterface=127.0.0.1, DDSDomainID=" +
                               std::to_string(kDomain));
        ADD_FAILURE() << "a host of " << host.size() << " characters opened";
    } catch (const Corvane::HalqException& e) {
        EXPECT_NE(e.message.find("DDS host " + host + " is " + std::to_string(host.size()) + " characters long"),
                  std::string::npos)
            << e.message;
        EXPECT_NE(e.message.find("at most 16 characters"), std::string::npos) << e.message;
    }
    EXPECT_FALSE(session.isInitialized());
}

} // namespace
