/*
 * Runs the sampling objects against simulated instruments, so that requests, module state and the
 * spread of a setting over channels are checked together. Most tests use a fixture that connects a
 * session and fills in the channel paths by hand, after which they build the groups or add their
 * own. The last test lets ImpDsa::Initialize do all this for two hosts. Writes are confirmed on
 * single channels with sim->value and in the request log, read from a position noted before the
 * call, while sim->setValue changes a channel without the driver to provoke disagreement.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dsa/session/ImpDsa.h"
#include "dsa/sampling/ImpDsaDacChannelSampling.h"
#include "dsa/sampling/ImpDsaDioChannelSampling.h"
#include "dsa/sampling/ImpDsaMeasurementSampling.h"
#include "dsa/tests/SessionFixture.h"
#include "dsa/tests/TestSession.h"
#include "testsupport/SimFixture.h"
#include "transport/HalqException.h"

using halqtest::code;
using halqtest::failure;
using halqtest::TestSession;

namespace {

// A session connected to a simulated digitizer and multi-function module, whose channel lists are
// those the channel collections build from that layout.
class SamplingSession : public TestSession, public SamplingChannelSource {
public:
    SamplingChannelPaths GetSamplingChannelPaths() override { return paths; }
    SamplingChannelPaths paths;
};

class SamplingE2eTest : public ::testing::Test {
protected:
    SamplingE2eTest()
    {
        // An EXPECT is used because a fatal assertion cannot stand in a constructor. The session
        // has to be connected before a test builds groups, since the build reads the listings from
        // the simulator.
        EXPECT_EQ(session.Initialize("TCPIP::" + sim.host() + "::INSTR", false, false, "Cache=false"), 0);
        digitizer = sim.cardPath(0, "slot1_1");
        mfunc = sim.cardPath(0, "slot2_1");
        session.paths.firstDacChannels = {mfunc + "dac/channels/DAC1/"};
        // One ALL address covers the analog channels of the card; a write to it shows up on CH1
        // and CH2 in the tests below.
        session.paths.analogChannels = {digitizer + "channels/ALL/"};
        // DIO4 is left out because it has no sampling node.
        session.paths.dioChannels = {mfunc + "dio/channels/DIO1/", mfunc + "dio/channels/DIO2/",
                                     mfunc + "dio/channels/DIO3/"};
        session.paths.dacChannels = {mfunc + "dac/channels/DAC1/", mfunc + "dac/channels/DAC2/"};
    }

    // The PUTs the simulator received since `from`, as card-relative paths.
    std::vector<halqsim::LoggedRequest> PutsSince(size_t from)
    {
        std::vector<halqsim::LoggedRequest> puts;
        const auto log = sim->requests();
        // The argument is the number of requests logged before the call under test, which is also
        // the index of the first new one. Reads in between are dropped.
        for (size_t i = from; i < log.size(); ++i)
            if (log[i].method == "PUT")
                puts.push_back(log[i]);
        return puts;
    }

    // Declared before the session, so the simulator is running when the constructor connects and
    // is still there when the session is destroyed.
    halqtest::SimFixture sim{halqtest::SimFixture::Layout::DigitizerAndMultiFunction};
    SamplingSession session;
    std::string digitizer;
    std::string mfunc;
};

TEST_F(SamplingE2eTest, MeasurementSettingsReachEveryChannelThatOffersThem)
{
    ImpDsaMeasurementSampling sampling(&session);
    sampling.BuildAddressGroups();
    // Asserted because without this group the reads and writes below would only report an
    // unsupported property.
    ASSERT_GE(sampling.sampleRateGroup, 0);
    LibDsaMeasurementSampling& lib = sampling;

    // Analog channels, DIO and DAC channels all start at 51200.
    double rate = 0;
    EXPECT_EQ(lib.get_SampleRate(rate), 0);
    EXPECT_EQ(rate, 51200.0);

    // One call reaches channels by two routes: CH1 through the ALL address of its card, DIO3 and
    // DAC2 through addresses of their own.
    EXPECT_EQ(lib.put_SampleRate(25600.0), 0);
    EXPECT_EQ(sim->value(0, "slot1_1", "digitizer_1_3/channels/CH1/sampling/sample_rate"), zure::Object(25600.0));
    EXPECT_EQ(sim->value(0, "slot2_1", "mfunc_1_2/dio/channels/DIO3/sampling/sample_rate"), zure::Object(25600.0));
    EXPECT_EQ(sim->value(0, "slot2_1", "mfunc_1_2/dac/channels/DAC2/sampling/sample_rate"), zure::Object(25600.0));
    // Reset so that the next check cannot pass on the value of an earlier read.
    rate = 0;
    EXPECT_EQ(lib.get_SampleRate(rate), 0);
    EXPECT_EQ(rate, 25600.0);

    // One channel that disagrees makes the measurement-wide read fail.
    sim->setValue(0, "slot2_1", "mfunc_1_2/dio/channels/DIO2/sampling/sample_rate", zure::Object(1.0));
    const Corvane::HalqException e = failure([&] { lib.get_SampleRate(rate); });
    EXPECT_EQ(e.code, code(0x80044050U));
    // A failed read leaves the variable alone, so it still holds the last rate on which all
    // channels agreed.
    EXPECT_EQ(rate, 25600.0);
}

TEST_F(SamplingE2eTest, MeasurementConfigureSendsTheRecordThenOversample)
{
    ImpDsaMeasurementSampling sampling(&session);
    sampling.BuildAddressGroups();
    const size_t before = sim->requests().size();
    EXPECT_EQ(sampling.Configure(8192, 102400.0, true), 0);
    const std::vector<halqsim::LoggedRequest> puts = PutsSince(before);
    // The analog channels through ALL and the three DIO channels offer "configure" (one batch, in
    // any order); then only the analog channels offer "oversample".
    std::vector<std::string> paths;
    for (const halqsim::LoggedRequest& put : puts)
        paths.push_back(put.path);
    ASSERT_EQ(paths.size(), 5u);
    // The last entry stays out of the sort because its position is part of the check: oversample
    // must follow the four configure writes. Sorted along with the rest, it would move to second
    // place and its order would no longer be tested.
    std::sort(paths.begin(), paths.end() - 1);
    EXPECT_EQ(paths, (std::vector<std::string>{"digitizer_1_3/channels/ALL/sampling/configure",
                                               "mfunc_1_2/dio/channels/DIO1/sampling/configure",
                                               "mfunc_1_2/dio/channels/DIO2/sampling/configure",
                                               "mfunc_1_2/dio/channels/DIO3/sampling/configure",
                                               "digitizer_1_3/channels/ALL/sampling/oversample"}));
    // Stops one short of the end, since the last write carries the oversample flag and not a
    // record.
    for (size_t i = 0; i + 1 < puts.size(); ++i) {
        SCOPED_TRACE(puts[i].path);
        ASSERT_EQ(puts[i].value.kind(), zure::Object::object);
        EXPECT_EQ(puts[i].value.members().size(), 2u);
        EXPECT_EQ(puts[i].value.at("record_size"), zure::Object(8192));
        EXPECT_EQ(puts[i].value.at("sample_rate"), zure::Object(102400.0));
    }
    EXPECT_EQ(sim->value(0, "slot1_1", "digitizer_1_3/channels/CH2/sampling/oversample"), zure::Object(true));
    EXPECT_EQ(sim->value(0, "slot1_1", "digitizer_1_3/channels/CH2/sampling/record_size"), zure::Object(8192));
    EXPECT_EQ(sim->value(0, "slot2_1", "mfunc_1_2/dio/channels/DIO2/sampling/sample_rate"), zure::Object(102400.0));
    // The DAC channels offer no "configure": their record size stays, so the measurement-wide
    // read finds the channels disagreeing.
    int64_t records = 0;
    // The configured channels now hold 8192 records while the DAC channels still have their
    // earlier size, and one differing address is enough for 0x80044050.
    EXPECT_EQ(failure([&] { sampling.get_RecordSize(records); }).code, code(0x80044050U));
}

TEST_F(SamplingE2eTest, ClockFrequencyWritesOnlyTheFirstDacChannelOfTheModule)
{
    ImpDsaMeasurementSampling sampling(&session);
    sampling.BuildAddressGroups();
    LibDsaMeasurementSampling& lib = sampling;
    const size_t before = sim->requests().size();
    EXPECT_EQ(lib.ClockFrequency.put(6553600.0), 0);
    std::vector<std::string> dacPuts;
    // The same write also goes to other channels, the analog ones among them, so the paths are
    // filtered before the DAC part is compared.
    for (const halqsim::LoggedRequest& put : PutsSince(before))
        if (put.path.find("/dac/") != std::string::npos)
            dacPuts.push_back(put.path);
    EXPECT_EQ(dacPuts, std::vector<std::string>{"mfunc_1_2/dac/channels/DAC1/sampling/clock_frequency"});
    EXPECT_EQ(sim->value(0, "slot2_1", "mfunc_1_2/dac/channels/DAC1/sampling/clock_frequency"),
              zure::Object(6553600.0));
    EXPECT_EQ(sim->value(0, "slot1_1", "digitizer_1_3/channels/CH1/sampling/clock_frequency"),
              zure::Object(6553600.0));
    // The read takes DAC2 in too, which runs from DAC1's clock.
    double clock = 0;
    // This read needs all addresses to agree, and DAC2 received no write. It succeeds only because
    // DAC2 reports the 6553600 that was written to DAC1.
    EXPECT_EQ(lib.get_ClockFrequency(clock), 0);
    EXPECT_EQ(clock, 6553600.0);
    EXPECT_EQ(sim->value(0, "slot2_1", "mfunc_1_2/dac/channels/DAC2/sampling/clock_frequency"),
              zure::Object(6553600.0));
}

TEST_F(SamplingE2eTest, DacAndDioChannelsReadAndWriteTheirOwnNode)
{
    // Each channel object works on whatever its group holds, so a group with one address limits it
    // to one channel.
    const int32_t dacGroup = session.clientManager->addAddressGroup({mfunc + "dac/channels/DAC2/"});
    const int32_t dioGroup = session.clientManager->addAddressGroup({mfunc + "dio/channels/DIO1/"});
    ImpDsaDacChannelSampling dac(&session, dacGroup);
    ImpDsaDioChannelSampling dio(dioGroup, &session);

    EXPECT_EQ(dac.Configure(4096, 12800.0), 0);
    EXPECT_EQ(sim->value(0, "slot2_1", "mfunc_1_2/dac/channels/DAC2/sampling/record_size"), zure::Object(4096));
    EXPECT_EQ(sim->value(0, "slot2_1", "mfunc_1_2/dac/channels/DAC2/sampling/sample_rate"), zure::Object(12800.0));
    // DAC1 keeps its 1024 records, which shows that the write stayed within the group of DAC2.
    EXPECT_EQ(sim->value(0, "slot2_1", "mfunc_1_2/dac/channels/DAC1/sampling/record_size"), zure::Object(1024));

    LibDsaDioChannelSampling& lib = dio;
    // Taken after the DAC writes, so that the single request expected below is the DIO record
    // alone.
    const size_t before = sim->requests().size();
    EXPECT_EQ(lib.Configure(2048, 6400.0), 0);
    const std::vector<halqsim::LoggedRequest> puts = PutsSince(before);
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts[0].path, "mfunc_1_2/dio/channels/DIO1/sampling/configure");
    ASSERT_EQ(puts[0].value.kind(), zure::Object::object);
    EXPECT_EQ(puts[0].value.members().size(), 2u);
    EXPECT_EQ(puts[0].value.at("record_size"), zure::Object(2048));
    EXPECT_EQ(puts[0].value.at("sample_rate"), zure::Object(6400.0));

    // Starts at 0, so the 1 checked below has to come from the module.
    int32_t prescaler = 0;
    EXPECT_EQ(lib.Prescaler.get(prescaler), 0);
    EXPECT_EQ(prescaler, 1);

    // DIO4 has no sampling node.
    const int32_t bare = session.clientManager->addAddressGroup({mfunc + "dio/channels/DIO4/"});
    // The object can be created for a channel without the node. The failure appears at the first
    // access and is reported as an unsupported property.
    ImpDsaDioChannelSampling dio4(bare, &session);
    double span = 0;
    const Corvane::HalqException e = failure([&] { dio4.get_Span(span); });
    EXPECT_EQ(e.code, code(0x80047012U));
    EXPECT_EQ(e.message, "Does not support this class-compliant feature: property Span");
}

// Initialize builds the measurement's groups from the channel collections: here the analog
// channels of two hosts' digitizers, reached through each card's "channels/ALL/".
TEST(SamplingRootE2eTest, InitializeBindsTheMeasurementToEveryDigitizer)
{
    halqtest::SimFixture sim(halqtest::SimFixture::Layout::TwoHosts);
    ImpDsa root;
    ASSERT_EQ(root.Initialize(halqtest::SimResource(sim), false, false), 0);
    // The reference points into the tree that root holds, so it is valid only while root and its
    // measurement exist.
    ImpDsaMeasurementSampling& sampling = *root.measurement->sampling;
    TextList all = {sim.cardPath(0, "slot1_1") + "channels/ALL/", sim.cardPath(1, "slot1_1") + "channels/ALL/"};
    // So do the DIO ports with sampling settings (DIO4 has none; the fan-out node ALL lists its
    // ports' settings).
    for (int host = 0; host < 2; ++host)
        for (const char* dio : {"DIO1/", "DIO2/", "DIO3/", "ALL/"})
            all.push_back(sim.cardPath(host, "slot2_1") + "dio/channels/" + dio);
    // The DAC channels' sampling follows the measurement's record size too.
    for (int host = 0; host < 2; ++host)
        for (const char* dac : {"DAC1/", "DAC2/", "ALL/"})
            all.push_back(sim.cardPath(host, "slot2_1") + "dac/channels/" + dac);
    ASSERT_GE(sampling.recordSizeGroup, 0);
    // The comparison includes the order: analog, then DIO, then DAC addresses, and within each
    // kind host 0 before host 1. That makes 2 + 8 + 6 = 16 addresses.
    EXPECT_EQ(root.clientManager->getAddressGroup(sampling.recordSizeGroup), all);

    LibDsaMeasurementSampling& lib = sampling;
    EXPECT_EQ(lib.RecordSize.put(int64_t{4096}), 0);
    for (int host = 0; host < 2; ++host)
        EXPECT_EQ(sim->value(host, "slot1_1", "digitizer_1_3/channels/CH2/sampling/record_size"), zure::Object(4096));
    int64_t records = 0;
    // Succeeds because the write above went to the same group that is read here, so all 16
    // addresses return 4096.
    EXPECT_EQ(lib.get_RecordSize(records), 0);
    EXPECT_EQ(records, 4096);

    // Two modules that disagree.
    for (int channel = 1; channel <= 4; ++channel)
        sim->setValue(1, "slot1_1", "digitizer_1_3/channels/CH" + std::to_string(channel) + "/sampling/span",
                      zure::Object(1.0));
    double span = 0;
    // All four channels of the second host's digitizer were set to 1.0, so that card is consistent
    // in itself. The difference shows up between addresses, which gives 0x80044050.
    EXPECT_EQ(failure([&] { lib.get_Span(span); }).code, code(0x80044050U));
    EXPECT_EQ(span, 0.0);

    // Channels of one module that disagree: the module's ALL read answers with a warning status.
    sim->setValue(0, "slot1_1", "digitizer_1_3/channels/CH3/sampling/sample_rate", zure::Object(100.0));
    double rate = 0;
    // This time CH3 alone differs, inside one card, so the warning comes with that card's own
    // reply. The code is 0x80047001 and not the one for disagreement between addresses, and the
    // variable keeps its 0.0 as before.
    EXPECT_EQ(failure([&] { lib.get_SampleRate(rate); }).code, code(0x80047001U));
    EXPECT_EQ(rate, 0.0);
    EXPECT_EQ(root.Close(), 0);
}

} // namespace
