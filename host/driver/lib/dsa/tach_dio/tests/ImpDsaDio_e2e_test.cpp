/*
 * Checks the DIO ports of a root initialized against the simulator, from the listing of the ports
 * to their samples in a measurement read. A test places faults on the simulator before Initialize,
 * because that call reads the listing and builds the ports. It then looks at the ports, at the
 * simulator's stored values or at its request log. Errors queued on the way are read through
 * ErrorQuery, which removes what it returns.
 */
#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/measurement/ImpDsaMeasurement.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/session/ImpDsaUtility.h"
#include "dsa/tach_dio/ImpDsaDioChannel.h"
#include "dsa/tach_dio/ImpDsaDioChannels.h"
#include "dsa/tests/SessionFixture.h"
#include "dsa/tests/TestSession.h"
#include "testsupport/SimFixture.h"
#include "transport/HalqException.h"
#include "transport/ZureObject.h"

using halqtest::SimFixture;
using halqtest::SimResource;

namespace {

// A digitizer in slot 1 and a multi-function card (card number 201) in slot 2.
class DioE2eTest : public ::testing::Test {
protected:
    // cardPath already ends in "mfunc_1_2/", while faults, stored values and logged requests name
    // the card separately and start their path with that part.
    DioE2eTest() : list(sim.cardPath(0, "slot2_1") + "dio/channels/") {}

    // A failure in here leaves only this helper, not the test that called it. The exception is
    // caught to show its code and message.
    void Initialize()
    {
        try {
            ASSERT_EQ(root.Initialize(SimResource(sim), false, false, "Cache=false"), 0);
        } catch (const Corvane::HalqException& e) {
            FAIL() << std::hex << e.code << " " << e.message;
        }
    }

    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (const ImpDsaDioChannel* channel : root.dio->channels->Channels())
            names.push_back(channel->GetName());
        return names;
    }

    // Fills in where the fault acts; what it does, and how often, is left to the caller. The fault
    // is a copy, so the caller's own stays as it was.
    void FaultOnList(halqsim::Fault fault)
    {
        fault.card = "slot2_1";
        fault.path = "mfunc_1_2/dio/channels/";
        fault.method = "GET";
        sim->addFault(0, fault);
    }

    // The codes ErrorQuery hands out until its queues are empty.
    std::vector<int32_t> QueuedErrors()
    {
        // A code of 0 means that nothing is queued. No more than 20 are taken, so a queue that
        // keeps filling cannot hang the test.
        std::vector<int32_t> codes;
        for (int i = 0; i < 20; ++i) {
            int32_t code = 0;
            std::string message;
            EXPECT_EQ(root.utility->ErrorQuery(code, message), 0);
            if (code == 0)
                break;
            codes.push_back(code);
        }
        return codes;
    }

    // Declared first because `list` is built from it, and because members are destroyed in reverse
    // order: the root goes while its simulator is still there.
    SimFixture sim;
    ImpDsa root;
    const std::string list;
};

TEST_F(DioE2eTest, InitializeListsThePortsOfTheMultiFunctionCard)
{
    Initialize();
    // The simulator's fan-out node is a port like any other; DIO4 has no sampling settings.
    EXPECT_EQ(Names(), (std::vector<std::string>{"201!DIO1", "201!DIO2", "201!DIO3", "201!DIO4", "201!ALL"}));
    EXPECT_EQ(root.dio->channels->GetSamplingChannelPaths(),
              (TextList{list + "DIO1/", list + "DIO2/", list + "DIO3/", list + "ALL/"}));
    EXPECT_EQ(root.GetSamplingChannelPaths().dioChannels, root.dio->channels->GetSamplingChannelPaths());

    // Ports without an id of their own: ALL reads inconsistent across its ports (-1).
    StreamIdList ids;
    root.dio->channels->GetStreamIds(ids);
    // Checked with ASSERT because back() on an empty list is undefined. ALL is listed last, so its
    // -1 is the last id.
    ASSERT_EQ(ids.size(), 5u);
    EXPECT_EQ(ids.back(), -1);

    EXPECT_EQ(root.Close(), 0);
    EXPECT_TRUE(root.dio->channels->Channels().empty());
}

// The fan-out port has no stream of its own: asking the module for its id or its reporting would
// only make the module queue its "not consistent" error for the caller's next ErrorQuery while its
// ports differ, and the enabled ids never hold the fan-out port's -1, whichever ports report.
TEST_F(DioE2eTest, ASuccessfulInitializeAndTheStreamIdListsLeaveNoModuleErrorQueued)
{
    Initialize();
    EXPECT_EQ(QueuedErrors(), std::vector<int32_t>{});

    // The requests of Initialize lie before this position and are not part of the check at the
    // end.
    const size_t from = sim->requests().size();
    EXPECT_EQ(root.dio->channels->Lookup("201!ALL").GetStreamId(), -1);
    StreamIdList ids;
    root.dio->channels->GetStreamIds(ids);
    EXPECT_EQ(ids.size(), 5u);
    EXPECT_EQ(QueuedErrors(), std::vector<int32_t>{});

    const std::string ports[] = {"DIO1", "DIO2", "DIO3", "DIO4"};
    const struct {
        const char* what;
        bool reporting[4];
        std::size_t enabled;
    } rows[] = {
        {"only DIO1 reports", {true, false, false, false}, 1},
        {"every port reports", {true, true, true, true}, 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Set in the simulator directly, not through the port's property, so no write by the
        // driver takes part.
        for (std::size_t p = 0; p < 4; ++p)
            sim->setValue(0, "slot2_1", "mfunc_1_2/dio/channels/" + ports[p] + "/reporting_enabled",
                          zure::Object(row.reporting[p]));
        EXPECT_FALSE(root.dio->channels->Lookup("201!ALL").IsReportingEnabled());
        StreamIdList enabled;
        root.dio->channels->GetEnabledStreamIds(enabled);
        // With all four ports reporting the result is 4 ids, not 5: ALL is left out even when its
        // ports agree.
        EXPECT_EQ(enabled.size(), row.enabled);
        EXPECT_EQ(std::count(enabled.begin(), enabled.end(), -1), 0);
        EXPECT_EQ(QueuedErrors(), std::vector<int32_t>{});
    }
    const auto log = sim->requests();
    for (size_t i = from; i < log.size(); ++i) {
        // The -1 and false seen above do not prove this, since a failed request gives them as
        // well; only the log shows that nothing was asked.
        EXPECT_NE(log[i].path, "mfunc_1_2/dio/channels/ALL/stream_id") << "request " << i;
        EXPECT_NE(log[i].path, "mfunc_1_2/dio/channels/ALL/reporting_enabled") << "request " << i;
    }
}

TEST_F(DioE2eTest, ListingEntriesTheRulesRefuseNameNoPortAndAFailedListLeavesTheDioPort)
{
    halqsim::Fault listing;
    listing.action = halqsim::FaultAction::ReplaceValue;
    listing.value = halqtest::Listing({"DIO1/", "7", "out", "", "../", "a?b/"});
    // Meant for the first Initialize alone, so that the 404 placed further down is what the second
    // one meets.
    listing.count = 1;
    FaultOnList(listing);
    Initialize();
    EXPECT_EQ(Names(), (std::vector<std::string>{"201!DIO1", "201!7"}));
    EXPECT_EQ(root.dio->channels->GetSamplingChannelPaths(), TextList{list + "DIO1/"});
    for (const halqsim::LoggedRequest& request : sim->requests())
        EXPECT_TRUE(request.target.find("/../") == std::string::npos && request.target.find('?') == std::string::npos)
            << request.target;
    // The same root is initialized again below, so the session is closed first.
    EXPECT_EQ(root.Close(), 0);

    halqsim::Fault missing;
    missing.status = 404;
    FaultOnList(missing);
    Initialize();
    // Without a list the card still has one port, whose base is "dio/" itself.
    EXPECT_EQ(Names(), std::vector<std::string>{"201!DIO"});
    EXPECT_EQ(root.clientManager->getAddressGroup(root.dio->channels->Channels()[0]->groupIndex),
              TextList{sim.cardPath(0, "slot2_1") + "dio/"});
    EXPECT_TRUE(root.dio->channels->GetSamplingChannelPaths().empty());
}

TEST_F(DioE2eTest, AReportingPortFeedsTheStreamIdsTheChannelListAndTheDataFileAttributes)
{
    Initialize();
    ImpDsaDioChannel& dio2 = root.dio->channels->Lookup("201!dio2");
    const int32_t id = dio2.GetStreamId();
    ASSERT_NE(id, -1);
    // The card has its entry before any port reports, only without streams; at() would throw if
    // the entry were missing.
    EXPECT_TRUE(root.dio->channels->GetSamplingAttributes().at(sim.cardPath(0, "slot2_1")).empty());

    ASSERT_EQ(static_cast<LibDsaDioChannel&>(dio2).ReportingEnabled.put(true), 0);
    EXPECT_TRUE(sim->value(0, "slot2_1", "mfunc_1_2/dio/channels/DIO2/reporting_enabled") == zure::Object(true));
    // The order matters to the measurement test below, which finds the port's samples after those
    // of the digitizer.
    EXPECT_EQ(root.GetEnabledStreamIds().back(), id) << "reporting DIO ids come last";
    const StreamIdList named = root.GetChannelListStreamIds("201!DIO2");
    EXPECT_NE(std::find(named.begin(), named.end(), id), named.end());

    // Held in a local because `streams` refers into it and would dangle on a temporary.
    const ChannelAttributeMap map = root.dio->channels->GetSamplingAttributes();
    const auto& streams = map.at(sim.cardPath(0, "slot2_1"));
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams.begin()->first, id);
    std::vector<std::string> names;
    for (const auto& [name, value] : streams.begin()->second)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Clock Frequency", "Prescaler", "Record Size", "Sample Rate", "Span"}));
    EXPECT_TRUE(streams.begin()->second.at("Sample Rate") == zure::Object(51200.0));
}

TEST_F(DioE2eTest, AReportingPortsSamplesReachAMeasurementRead)
{
    sim.speedUpMeasurement({"slot1_1", "slot2_1"});
    Initialize();
    ImpDsaDioChannel& dio2 = root.dio->channels->Lookup("201!DIO2");
    // Turned on before Initiate, so that the port's stream is part of the measurement from its
    // first record.
    ASSERT_EQ(static_cast<LibDsaDioChannel&>(dio2).ReportingEnabled.put(true), 0);
    LibDsaMeasurement& measurement = *root.measurement;
    ASSERT_EQ(measurement.put_NumRecordsPerTrigger(2), 0);
    ASSERT_EQ(measurement.Initiate(), 0);
    uint32_t records = 0;
    std::string names, context;
    std::vector<double> data, seconds, fractions;
    ASSERT_EQ(measurement.Read(10000, 2, records, names, data, seconds, fractions, context), 0);
    ASSERT_EQ(records, 2u);
    // Per record the digitizer's four channels and the reporting port: a square wave of 0 and 1.
    ASSERT_EQ(seconds.size(), 10u) << names;
    // `data` holds blocks of equal length, one for each channel of each record: 2 records of 5
    // channels make 10 blocks, each with one entry in `seconds`.
    const size_t perPacket = data.size() / seconds.size();
    std::set<double> portValues;
    // The port is the fifth channel of a record, so its blocks are 0 * 5 + 4 = 4 and 1 * 5 + 4 =
    // 9.
    for (size_t record = 0; record < 2; ++record)
        for (size_t i = 0; i < perPacket; ++i)
            portValues.insert(data[(record * 5 + 4) * perPacket + i]);
    // Both levels must occur and nothing else; a digitizer block taken by mistake would be likely
    // to add other values.
    EXPECT_EQ(portValues, (std::set<double>{0.0, 1.0})) << names;
    EXPECT_EQ(measurement.Abort(), 0);
}

} // namespace
