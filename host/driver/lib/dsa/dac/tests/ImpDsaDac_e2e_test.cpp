/*
 * Drives the DAC objects of a whole session against a simulated instrument and checks both what
 * the driver returns and what the module received. A test calls Initialize, fetches a channel by
 * name, notes the length of the simulator's request log, acts, and then examines the requests
 * logged since and the values the simulator holds. Faults that concern the channel listing have to
 * be added before Initialize, which reads it. Caching is switched off so that property reads show
 * up in the log.
 */
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/dac/ImpDsaDac.h"
#include "dsa/dac/ImpDsaDacChannel.h"
#include "dsa/dac/tests/DacPropertyRows.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/tests/SessionFixture.h"
#include "dsa/tests/TestSession.h"
#include "testsupport/SimFixture.h"
#include "transport/HalqException.h"
#include "transport/ZureObject.h"

using halqtest::code;
using halqtest::failure;
using halqtest::SimFixture;
using halqtest::SimResource;

namespace {

// A digitizer in slot 1 and a multi-function card (card number 201) in slot 2.
class DacE2eTest : public ::testing::Test {
protected:
    DacE2eTest() : dacPath(sim.cardPath(0, "slot2_1") + "dac/channels/") {}

    // The assertion macros return from this helper alone, so a test goes on after a failed
    // Initialize. A driver exception is turned into a failure that shows its code in hexadecimal.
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
        for (const ImpDsaDacChannel* channel : root.dac->channels->Channels())
            names.push_back(channel->GetName());
        return names;
    }

    // The lookup throws for a name it cannot find, so no null pointer is dereferenced for a
    // missing channel. The cast gives tests the implementation class, which the property rows and
    // the state helper take.
    ImpDsaDacChannel& Channel(const std::string& name)
    {
        return *static_cast<ImpDsaDacChannel*>(root.dac->channels->get_Item(name));
    }

    // The DAC requests logged from `from` on: method, path relative to the card and value.
    std::vector<halqsim::LoggedRequest> DacRequestsSince(size_t from)
    {
        std::vector<halqsim::LoggedRequest> out;
        const auto log = sim->requests();
        // Searching backwards from position 0 can match at the start alone, which makes this a
        // prefix test. A start equal to the log's length gives an empty result.
        for (size_t i = from; i < log.size(); ++i)
            if (log[i].path.rfind("mfunc_1_2/dac/", 0) == 0)
                out.push_back(log[i]);
        return out;
    }

    HalqDsaOutputStateEnum State(ImpDsaDacChannel& channel)
    {
        // The start value is none of the states the tests expect, so a getter that wrote nothing
        // would be noticed.
        HalqDsaOutputStateEnum state = HalqDsaOutputStateEnum(-1);
        EXPECT_EQ(channel.get_State(state), 0);
        return state;
    }

    // The simulator is declared first because dacPath is computed from it, and so that the session
    // is destroyed while the simulator still exists.
    SimFixture sim;
    ImpDsa root;
    const std::string dacPath;
};

TEST_F(DacE2eTest, InitializeListsTheChannelsOfTheMultiFunctionCard)
{
    Initialize();
    // The simulator's fan-out node is an entry like any other.
    EXPECT_EQ(Names(), (std::vector<std::string>{"201!DAC1", "201!DAC2", "201!ALL"}));
    // "ALL" and "DAC2" are ordinary channels but no first channels, while the sampling paths below
    // include all three.
    EXPECT_EQ(root.dac->channels->GetFirstChannelPaths(), TextList{dacPath + "DAC1/"});
    EXPECT_EQ(root.GetSamplingChannelPaths().dacChannels,
              (TextList{dacPath + "DAC1/", dacPath + "DAC2/", dacPath + "ALL/"}));
    EXPECT_EQ(root.dac->channels->get_Name(2), "201!DAC2");

    // Close empties the collection, though the collection object itself stays reachable through
    // the root.
    EXPECT_EQ(root.Close(), 0);
    EXPECT_TRUE(root.dac->channels->Channels().empty());
}

TEST_F(DacE2eTest, ListingEntriesTheRulesRefuseNameNoChannel)
{
    halqsim::Fault listing;
    listing.card = "slot2_1";
    listing.path = "mfunc_1_2/dac/channels/";
    listing.method = "GET";
    listing.action = halqsim::FaultAction::ReplaceValue;
    listing.value = halqtest::Listing({"DAC2/", "enabled", "9X", "../", "a?b/", "dac1", "dac1/", "", "/"});
    // The replaced answer must be in place before Initialize, since the channels are made from the
    // listing read there.
    sim->addFault(0, listing);
    // The measurement sampling reads the "sampling/" listing of every channel found.
    for (const char* entry : {"9X", "dac1"})
        sim->setValue(0, "slot2_1", std::string("mfunc_1_2/dac/channels/") + entry + "/sampling/span",
                      zure::Object(1.0));
    Initialize();
    // Of nine entries three survive: "dac1" and "dac1/" give one channel, and "enabled", "../",
    // "a?b/", the empty text and "/" give none.
    EXPECT_EQ(Names(), (std::vector<std::string>{"201!DAC2", "201!9X", "201!dac1"}));
    // The lower-case "dac1" does not count as a first channel.
    EXPECT_TRUE(root.dac->channels->GetFirstChannelPaths().empty());
}

TEST_F(DacE2eTest, ASessionWithoutMultiFunctionCardHasNoDacChannel)
{
    // This test needs its own simulator layout, because the fixture's simulator includes a
    // multi-function card.
    SimFixture digitizerOnly(SimFixture::Layout::OneDigitizer);
    ASSERT_EQ(root.Initialize(SimResource(digitizerOnly), false, false, "Cache=false"), 0);
    int32_t count = -1;
    EXPECT_EQ(root.dac->channels->get_Count(count), 0);
    EXPECT_EQ(count, 0);
    // Having no channel is no error for the count, but asking for one by name is.
    EXPECT_EQ(failure([&] { root.dac->channels->get_Item("DAC1"); }).code, code(0x80047065U));
}

// The module holds each key with its own kind and refuses a write of another: every row written
// and read back is one request each, nothing answered from a cache.
TEST_F(DacE2eTest, EveryPropertyReachesTheModuleWithTheKindItHolds)
{
    Initialize();
    ImpDsaDacChannel& dac2 = Channel("201!DAC2");
    // The rows carry calls bound to this channel, each with its path and a sample value, so one
    // loop covers properties of different types.
    const std::vector<halqtest::PropertyRow> rows = halqtest::DacPropertyRows(dac2);
    for (size_t i = 0; i < rows.size(); ++i) {
        const halqtest::PropertyRow& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + " " + row.getTrace);
        const std::string key = "mfunc_1_2/dac/channels/DAC2/" + row.path;
        // A read-only value cannot be written through the driver, so the sample is planted in the
        // simulator for the read to find.
        if (row.readOnly)
            sim->setValue(0, "slot2_1", key, row.sample);
        // The log position is taken for each row, so the count below covers the requests of this
        // row alone.
        const size_t from = sim->requests().size();
        if (!row.readOnly) {
            ASSERT_EQ(row.put(), 0);
            EXPECT_TRUE(sim->value(0, "slot2_1", key) == row.sample);
        }
        zure::Object read;
        // The state follows the output, which stays Idle here.
        if (row.path != "state") {
            ASSERT_EQ(row.get(read), 0);
            EXPECT_TRUE(read == row.sample);
        }
        const auto requests = DacRequestsSince(from);
        // A writable row costs one write and one read, so 2 requests; a read-only row costs 1, and
        // the state row loses its read.
        EXPECT_EQ(requests.size(), (row.readOnly ? 0u : 1u) + (row.path != "state" ? 1u : 0u));
        for (const auto& request : requests)
            EXPECT_EQ(request.path, key);
    }
}

TEST_F(DacE2eTest, ConfigureSendsItsRequestsInOrder)
{
    Initialize();
    ImpDsaDacChannel& dac1 = Channel("201!DAC1");

    size_t from = sim->requests().size();
    ASSERT_EQ(dac1.Configure(true, HalqDsaDacOperationModeBurst, HalqDsaDacOutputModeFunction, 150.0, -1.0), 0);
    // A set is compared because the order of these five writes is left open; the count after it
    // rules out repeats.
    std::set<std::string> keys;
    for (const auto& request : DacRequestsSince(from))
        keys.insert(request.path);
    EXPECT_EQ(keys, (std::set<std::string>{
                        "mfunc_1_2/dac/channels/DAC1/enabled", "mfunc_1_2/dac/channels/DAC1/operation_mode",
                        "mfunc_1_2/dac/channels/DAC1/output_mode", "mfunc_1_2/dac/channels/DAC1/burst_duty_cycle",
                        "mfunc_1_2/dac/channels/DAC1/ramp_rate"}));
    EXPECT_EQ(DacRequestsSince(from).size(), 5u);
    // Neither 150.0 nor -1.0 is clamped or refused on the way: the module holds exactly what the
    // caller gave.
    EXPECT_TRUE(sim->value(0, "slot2_1", "mfunc_1_2/dac/channels/DAC1/burst_duty_cycle") == zure::Object(150.0));
    EXPECT_TRUE(sim->value(0, "slot2_1", "mfunc_1_2/dac/channels/DAC1/ramp_rate") == zure::Object(-1.0));

    const std::string sw = "mfunc_1_2/dac/channels/DAC1/standard_waveform/";
    from = sim->requests().size();
    ASSERT_EQ(dac1.StandardWaveform->Configure(HalqDsaWaveformSquare, 2.0, 0.5, 100.0, 45.0,
                                               HalqDsaWaveformUpdateModeSoftware),
              0);
    auto requests = DacRequestsSince(from);
    // Two leading writes have a fixed place, the offset set to zero and then the waveform; five
    // more may follow in whatever order, which makes 7.
    ASSERT_EQ(requests.size(), 7u);
    EXPECT_EQ(requests[0].path, sw + "dc_offset");
    EXPECT_TRUE(requests[0].value == zure::Object(0.0));
    EXPECT_EQ(requests[1].path, sw + "waveform");
    keys.clear();
    for (size_t i = 2; i < requests.size(); ++i)
        keys.insert(requests[i].path);
    EXPECT_EQ(keys, (std::set<std::string>{sw + "frequency", sw + "amplitude", sw + "dc_offset", sw + "start_phase",
                                           sw + "update_mode"}));
    // The offset is written twice, so 0.5 here shows that the caller's value came after the
    // leading zero.
    EXPECT_TRUE(sim->value(0, "slot2_1", sw + "dc_offset") == zure::Object(0.5));
    // No request above names the duty cycle, so 50.0 is the value the module held already.
    EXPECT_TRUE(sim->value(0, "slot2_1", sw + "duty_cycle_high") == zure::Object(50.0));

    halqsim::Fault refused;
    refused.card = "slot2_1";
    refused.path = sw + "waveform";
    refused.status = 404;
    sim->addFault(0, refused);
    from = sim->requests().size();
    EXPECT_EQ(failure([&] {
                  dac1.StandardWaveform->Configure(HalqDsaWaveformSine, 1.0, 0.25, 10.0, 0.0,
                                                   HalqDsaWaveformUpdateModeImmediate);
              }).code,
              code(0x80047011U));
    // The zero offset and the refused waveform are the two requests; the five remaining writes are
    // not sent after the failure.
    EXPECT_EQ(DacRequestsSince(from).size(), 2u);
    // The leading zero stays in force: neither the earlier 0.5 nor the requested 0.25 is written
    // after the refusal.
    EXPECT_TRUE(sim->value(0, "slot2_1", sw + "dc_offset") == zure::Object(0.0));
}

TEST_F(DacE2eTest, AChannelRunsAStandardWaveformUntilAnEmergencyShutdown)
{
    Initialize();
    // The lower-case name finds the channel listed as "DAC1", because lookup ignores case.
    ImpDsaDacChannel& dac1 = Channel("201!dac1");
    ImpDsaDacChannel& dac2 = Channel("201!DAC2");
    // A ramp that outlasts the test, so the read after the switch-on sees it whatever the load; the
    // module ends a ramp by the ramp time it holds, so a shorter one then ends it.
    ASSERT_EQ(dac1.Configure(false, HalqDsaDacOperationModeContinuous, HalqDsaDacOutputModeFunction, 50.0, 3600.0),
              0);
    ASSERT_EQ(dac1.StandardWaveform->Configure(HalqDsaWaveformSine, 1.0, 0.0, 1000.0, 0.0,
                                               HalqDsaWaveformUpdateModeImmediate),
              0);
    // Configuring with enabled set to false must not start the output.
    EXPECT_EQ(State(dac1), HalqDsaOutputStateIdle);
    ASSERT_EQ(dac1.put_Enabled(true), 0);
    EXPECT_EQ(State(dac1), HalqDsaOutputStateRampingUp);
    ASSERT_EQ(dac1.put_RampRate(0.0), 0);
    // The deadline turns a ramp that never ends into a failed assertion after 60 seconds instead
    // of a hanging test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (State(dac1) != HalqDsaOutputStateRunning && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(State(dac1), HalqDsaOutputStateRunning);

    sim->injectDacShutdown(0, "slot2_1");
    EXPECT_EQ(State(dac1), HalqDsaOutputStateShutdown);
    // The second channel was never switched on, yet the shutdown of the card shows on it too.
    EXPECT_EQ(State(dac2), HalqDsaOutputStateShutdown);
    // Starting at true proves that the getter reported the output as switched off.
    bool enabled = true;
    EXPECT_EQ(dac1.get_Enabled(enabled), 0);
    EXPECT_FALSE(enabled);
    // Switching on during a shutdown returns success but does not end the shutdown.
    ASSERT_EQ(dac1.put_Enabled(true), 0);
    EXPECT_EQ(State(dac1), HalqDsaOutputStateShutdown);

    // One channel's clear clears the whole card.
    ASSERT_EQ(dac2.ClearShutdown(), 0);
    // The channel comes back Idle, so the switch-on accepted during the shutdown does not take
    // effect afterwards.
    EXPECT_EQ(State(dac1), HalqDsaOutputStateIdle);
    EXPECT_EQ(State(dac2), HalqDsaOutputStateIdle);
}

} // namespace
