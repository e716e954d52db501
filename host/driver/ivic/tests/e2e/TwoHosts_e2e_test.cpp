// Two hosts as one instrument through the installed library, over HTTP control and the data
// ports: a host lost during a measurement is named by the Read's failure, and a Read short of its
// records says so in its status (with channels on one host only, coordinated over LAN).

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "LibrarySession.h"

namespace {

using halqtest::LastError;
using halqtest::ReadResult;
using halqtest::SimFixture;

constexpr ViInt64 kRecordSize = 256;
constexpr ViInt32 kRecords = 4;

class TwoHostsTest : public testing::Test {
protected:
    TwoHostsTest()
    {
        for (int host = 0; host < 2; ++host)
            sim.speedUpMeasurement({"slot1_1", "slot2_1"}, host);
    }
    ~TwoHostsTest() override
    {
        if (vi != VI_NULL)
            HalqDsa_close(vi);
    }

    std::string Resource() const { return "TCPIP::" + sim.host(0) + "|" + sim.host(1) + "::INSTR"; }

    ViStatus Open()
    {
        return HalqDsa_InitWithOptions(const_cast<ViChar*>(Resource().c_str()), VI_FALSE, VI_TRUE,
                                       const_cast<ViChar*>("Cache=false"), &vi);
    }

    // The two hosts are two chassis: no backplane line joins them, so the cards start at once.
    ViStatus Configure()
    {
        ViStatus status = HalqDsa_ConfigureMeasurementSampling(vi, kRecordSize, 25600.0, VI_FALSE);
        if (status >= 0)
            status = HalqDsa_SetAttributeViString(vi, "", HALQDSA_ATTR_SYNC_LINE, const_cast<ViChar*>("Immediate"));
        if (status >= 0)
            status = HalqDsa_SetAttributeViInt64(vi, "", HALQDSA_ATTR_MEASUREMENT_NUM_RECORDS_PER_TRIGGER, kRecords);
        return status;
    }

    // Reads kRecords records of the measurement under way, then aborts it.
    ReadResult Read()
    {
        ReadResult r = halqtest::ReadRecords(vi, kRecords);
        HalqDsa_AbortMeasurement(vi);
        return r;
    }

    SimFixture sim{SimFixture::Layout::TwoHosts};
    ViSession vi = VI_NULL;
};

// A host that goes away during a measurement: the Read's failure says which.
TEST_F(TwoHostsTest, AReadThatLosesAHostNamesIt)
{
    ASSERT_EQ(Open(), VI_SUCCESS) << LastError(VI_NULL).text;
    ASSERT_EQ(Configure(), VI_SUCCESS) << LastError(vi).text;
    ASSERT_EQ(HalqDsa_InitiateMeasurement(vi), VI_SUCCESS) << LastError(vi).text;
    const std::string lost = sim.host(1);
    sim->stopHost(1);
    const ReadResult r = Read();
    EXPECT_LT(r.status, 0);
    // The card I/O thread may meet the loss first: its queued error names the host then, and the
    // Read's own text points at the queue. Once the queue is empty the query asks the modules,
    // which the lost one does not answer.
    const std::string said = r.error + halqtest::QueuedErrors(vi);
    EXPECT_NE(said.find(lost), std::string::npos) << said;
}

class LanCoordination : public testing::Test {
protected:
    static halqsim::SimulatorConfig Config()
    {
        // A PTP chassis controller on each host: the LAN coordination is accepted.
        return SimFixture::withControllers(SimFixture::Layout::TwoHosts);
    }
    ~LanCoordination() override
    {
        if (vi != VI_NULL)
            HalqDsa_close(vi);
    }

    SimFixture sim{Config()};
    ViSession vi = VI_NULL;
};

// Channels on host B only, coordinated over LAN: the first active card leads (host A's
// multi-function card, always active) and host B's cards follow. Their filters settle within the
// wait the driver gives them, and a Read that delivers fewer records than asked says so in its
// status.
TEST_F(LanCoordination, FollowersOnTheOtherHostSettleAndAShortReadWarns)
{
    const std::string resource = "TCPIP::" + sim.host(0) + "|" + sim.host(1) + "::INSTR";
    ASSERT_EQ(HalqDsa_InitWithOptions(const_cast<ViChar*>(resource.c_str()), VI_FALSE, VI_TRUE,
                                      const_cast<ViChar*>("Cache=false"), &vi),
              VI_SUCCESS)
        << LastError(VI_NULL).text;
    ASSERT_EQ(HalqDsa_SetAttributeViBoolean(vi, "101!CH1-4", HALQDSA_ATTR_CHANNEL_ENABLED, VI_FALSE), VI_SUCCESS)
        << LastError(vi).text;
    ASSERT_EQ(HalqDsa_SetAttributeViString(vi, "", HALQDSA_ATTR_SYNC_COORDINATION_LINE, const_cast<ViChar*>("LAN")),
              VI_SUCCESS)
        << LastError(vi).text;
    // The hosts are two chassis: no backplane line reaches from one to the other.
    ASSERT_EQ(HalqDsa_SetAttributeViString(vi, "", HALQDSA_ATTR_SYNC_LINE, const_cast<ViChar*>("Immediate")),
              VI_SUCCESS)
        << LastError(vi).text << halqtest::QueuedErrors(vi);
    for (const ViReal64 rate : {51200.0, 25600.0, 3200.0}) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        ASSERT_EQ(HalqDsa_ConfigureMeasurementSampling(vi, 256, rate, VI_FALSE), VI_SUCCESS) << LastError(vi).text;
        ASSERT_EQ(HalqDsa_SetAttributeViInt64(vi, "", HALQDSA_ATTR_MEASUREMENT_NUM_RECORDS_PER_TRIGGER, 10),
                  VI_SUCCESS);
        // The driver's settle poll reads the followers' state: a follower already through its 10
        // records is Idle again and reads as unsettled. Paced so that they take 200 ms at every
        // rate, far longer than a poll takes on a loaded machine (20 times faster, 10 records at
        // 51.2 kHz took 2.5 ms).
        halqsim::MeasurementSettings pace = sim->measurementSettings();
        pace.speedUp = 10 * 256 / rate / 0.2;
        sim->setMeasurementSettings(pace);
        ASSERT_EQ(HalqDsa_InitiateMeasurement(vi), VI_SUCCESS) << LastError(vi).text << halqtest::QueuedErrors(vi);
        std::vector<ViChar> names(1 << 18), additional(1 << 18);
        std::vector<ViReal64> data(1 << 16), seconds(1024), fractions(1024);
        ViInt32 records = 0, dataActual = 0, secondsActual = 0, fractionsActual = 0;
        const ViStatus status = HalqDsa_ReadMeasurement(
            vi, 12000, 10, &records, static_cast<ViInt32>(names.size()), names.data(),
            static_cast<ViInt32>(data.size()), data.data(), &dataActual, static_cast<ViInt32>(seconds.size()),
            seconds.data(), &secondsActual, static_cast<ViInt32>(fractions.size()), fractions.data(),
            &fractionsActual, static_cast<ViInt32>(additional.size()), additional.data());
        EXPECT_EQ(status, records == 10 ? VI_SUCCESS : HALQDSA_WARN_READ_TIMEOUT)
            << records << " records: " << LastError(vi).text;
        EXPECT_GT(records, 0) << LastError(vi).text;
        EXPECT_NE(std::string(names.data()).find("301!CH1"), std::string::npos) << names.data();
        ASSERT_EQ(HalqDsa_AbortMeasurement(vi), VI_SUCCESS) << LastError(vi).text << halqtest::QueuedErrors(vi);
    }
}

} // namespace
