// A session whose control runs over DDS (DDSControl) against one simulated host on 127.0.0.1 that
// holds a digitizer and a multi-function card: Initialize lists the card's DIO ports, the fan-out
// entry ALL among them, whose stream id reads -1 over DDS as it does over HTTP, and a record of the
// digitizer is read. Unicast only; domains: testsupport/DdsFixture.h.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/measurement/ImpDsaMeasurement.h"
#include "dsa/sampling/ImpDsaMeasurementSampling.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/tach_dio/ImpDsaDioChannel.h"
#include "dsa/tach_dio/ImpDsaDioChannels.h"
#include "dsa/tests/SessionFixture.h"
#include "testsupport/DdsFixture.h"
#include "transport/HalqException.h"
#include "transport/dds/DDSClientManager.h"

using halqtest::SimFixture;
using halqtest::SimResource;

namespace {

constexpr int kDomain = 142;

halqsim::SimulatorConfig DigitizerAndMultiFunction()
{
    halqsim::SimulatorConfig config = halqsim::SimulatorConfig::make(1, {"digitizer", "mfunc"});
    config.measurement.speedUp = 20;
    config.measurement.settleTime = std::chrono::microseconds(1000);
    return config;
}

class DdsMultiFunctionTest : public ::testing::Test {
protected:
    // The DIO ports' names and stream ids, in the collection's order.
    struct Ports {
        std::vector<std::string> names;
        std::vector<int32_t> ids;
    };
    static Ports ListPorts(ImpDsa& from)
    {
        Ports ports;
        for (ImpDsaDioChannel* port : from.dio->channels->Channels()) {
            ports.names.push_back(port->GetName());
            ports.ids.push_back(port->GetStreamId());
        }
        return ports;
    }

    void Run();

    const std::string options = "Cache=false, DriverSetup=DDSControl=true, DDSNetworkInterface=127.0.0.1, DDSDomainID=" +
                                std::to_string(kDomain);
    SimFixture sim{halqtest::withDds(DigitizerAndMultiFunction(), kDomain)};
    ImpDsa session;
};

TEST_F(DdsMultiFunctionTest, InitializeListsTheFanOutPortWithoutAnIdAndReadsTheDigitizer)
{
    try {
        Run();
    } catch (const Corvane::HalqException& e) {
        FAIL() << std::hex << static_cast<uint32_t>(e.code) << ": " << e.message;
    }
}

void DdsMultiFunctionTest::Run()
{
    // Over HTTP first, in a session of its own, for the ports to compare with.
    Ports http;
    {
        ImpDsa overHttp;
        ASSERT_EQ(overHttp.Initialize(SimResource(sim), false, true, "Cache=false"), 0);
        http = ListPorts(overHttp);
        ASSERT_EQ(overHttp.Close(), 0);
    }

    ASSERT_EQ(session.Initialize(SimResource(sim), false, true, options), 0);
    ASSERT_NE(dynamic_cast<DDSClientManager*>(session.clientManager.get()), nullptr);
    sim->clearRequests();
    const Ports dds = ListPorts(session);
    EXPECT_EQ(dds.names, (std::vector<std::string>{"201!DIO1", "201!DIO2", "201!DIO3", "201!DIO4", "201!ALL"}));
    ASSERT_EQ(dds.ids.size(), 5u);
    // Each port its own id; the fan-out's ports disagree, so it has none.
    const uint32_t card = 0x00020100u;
    for (uint32_t n = 1; n <= 4; ++n)
        EXPECT_EQ(static_cast<uint32_t>(dds.ids[n - 1]), 0x80000000u + card + n) << n;
    EXPECT_EQ(dds.ids.back(), -1);
    EXPECT_EQ(dds.names, http.names);
    EXPECT_EQ(dds.ids, http.ids);
    ImpDsaDioChannel& all = session.dio->channels->Lookup("201!ALL");
    EXPECT_FALSE(all.IsReportingEnabled());

    LibDsaMeasurementSampling& sampling = *session.measurement->sampling;
    ASSERT_EQ(sampling.SampleRate.put(25600.0), 0);
    ASSERT_EQ(sampling.RecordSize.put(int64_t{256}), 0);
    LibDsaMeasurement& measurement = *session.measurement;
    ASSERT_EQ(measurement.put_NumRecordsPerTrigger(1), 0);
    ASSERT_EQ(measurement.Initiate(), 0);
    uint32_t records = 0;
    std::string names;
    std::vector<double> data, seconds, fractions;
    std::string context;
    ASSERT_EQ(measurement.Read(10000, 1, records, names, data, seconds, fractions, context), 0);
    EXPECT_EQ(records, 1u);
    EXPECT_NE(names.find("101!CH1"), std::string::npos) << names;
    EXPECT_EQ(data.size(), 4u * 256u) << names;
    ASSERT_EQ(session.Close(), 0);
    EXPECT_TRUE(sim->requests().empty()) << "control never went over HTTP";
}

} // namespace
