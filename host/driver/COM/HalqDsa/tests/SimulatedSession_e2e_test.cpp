// A Simulate=true session of the driver object on its own model root, as a COM client opens it:
// Initialize makes the simulated cards without any network call (counted by the program's own
// definitions of the calls, which refuse anything off loopback), the identity and the channels
// answer, the simulated properties come from the simulation store, a measurement runs and ends,
// and after Close the same object opens a session on the simulator.

#include <gtest/gtest.h>

#include <string>

#include "COM/HalqDsa/tests/HalqDsaTestSupport.h"
#include "COM/iface/Channel.h"
#include "COM/iface/ChannelStrain.h"
#include "COM/tests/ErrorInfoReader.h"
#include "testsupport/NetworkCallCounter.h"

namespace {

using namespace halqdsatest;

template <class I>
ComPtr<I> Query(const HeldHalqDsa& d)
{
    ComPtr<I> pointer;
    EXPECT_EQ(d.reference->QueryInterface(I::kIid, pointer.putVoid()), S_OK);
    return pointer;
}

std::string Read(HRESULT (IIviDriverIdentity::*get)(BSTR*), IIviDriverIdentity* identity)
{
    BSTR text = nullptr;
    EXPECT_EQ((identity->*get)(&text), S_OK) << TakeErrorInfo().description;
    return TakeText(text);
}

TEST(SimulatedSession, InitializeAnswersFromTheSimulationAndCloseLeavesTheObjectReusable)
{
    ScopedComInit com;
    auto d = MakeHalqDsa();
    ASSERT_TRUE(d);
    const ComPtr<IIviDriver> driver = Query<IIviDriver>(d);
    const ComPtr<IIviDriverIdentity> identity = Query<IIviDriverIdentity>(d);
    const ComPtr<IHalqDsaMeasurement> measurement = Query<IHalqDsaMeasurement>(d);
    const halqtest::NetworkCalls before = halqtest::CountedNetworkCalls();

    // Plain, then with the ID query and the reset an IVI user asks for: neither has a module to
    // reach when simulating.
    for (const VARIANT_BOOL queryAndReset : {VARIANT_FALSE, VARIANT_TRUE}) {
        SCOPED_TRACE(queryAndReset ? "IdQuery and Reset" : "plain");
        Text resource("TCPIP::192.0.2.1::slot1_1,slot2_1::INSTR");
        Text options("Simulate=true");
        ASSERT_EQ(driver->Initialize(resource.value, queryAndReset, queryAndReset, options.value), S_OK)
            << TakeErrorInfo().description;

        EXPECT_EQ(Read(&IIviDriverIdentity::get_InstrumentModel, identity.get()), "KMR-7710");
        EXPECT_EQ(Read(&IIviDriverIdentity::get_InstrumentManufacturer, identity.get()), "PYX Instruments Corporation");
        EXPECT_EQ(Read(&IIviDriverIdentity::get_InstrumentFirmwareRevision, identity.get()), "Sim1.13.22.0");

        const ComPtr<IHalqDsaChannels> channels = Query<IHalqDsaChannels>(d);
        LONG count = 0;
        EXPECT_EQ(channels->get_Count(&count), S_OK);
        EXPECT_EQ(count, 9); // four inputs on each of the two cards, and ALL
        LONG physical = 0;
        EXPECT_EQ(channels->get_NumChannels(&physical), S_OK) << TakeErrorInfo().description;
        EXPECT_EQ(physical, 8);
        BSTR name = nullptr;
        EXPECT_EQ(channels->get_Name(5, &name), S_OK);
        EXPECT_EQ(TakeText(name), "201!CH1");

        // Part of every simulated face: a channel's strain settings, the sampling, the streaming limit
        // and the LXI time, each its default until put.
        ComPtr<IHalqDsaChannel> channel;
        Text channelName("201!CH1");
        ASSERT_EQ(channels->get_Item(channelName.value, channel.put()), S_OK) << TakeErrorInfo().description;
        ComPtr<IHalqDsaChannelStrain> strain;
        ASSERT_EQ(channel->get_Strain(strain.put()), S_OK);
        VARIANT_BOOL flag = VARIANT_FALSE;
        EXPECT_EQ(strain->get_RemoteShuntEnabled(&flag), S_OK) << TakeErrorInfo().description;
        EXPECT_EQ(flag, VARIANT_TRUE);
        EXPECT_EQ(strain->put_ShuntResistance(4321.5), S_OK);
        double resistance = 0;
        EXPECT_EQ(strain->get_ShuntResistance(&resistance), S_OK);
        EXPECT_EQ(resistance, 4321.5);

        const ComPtr<IHalqDsaMeasurementSampling> sampling = Query<IHalqDsaMeasurementSampling>(d);
        HalqDsaDecimationFilterEnum filter{};
        EXPECT_EQ(sampling->get_FilterType(&filter), S_OK) << TakeErrorInfo().description;
        EXPECT_EQ(filter, 1000);
        EXPECT_EQ(sampling->put_DownsamplingFactor(8), S_OK);
        LONG factor = 0;
        EXPECT_EQ(sampling->get_DownsamplingFactor(&factor), S_OK);
        EXPECT_EQ(factor, 8);
        const ComPtr<IHalqDsaStreamingData> streaming = Query<IHalqDsaStreamingData>(d);
        LONGLONG limit = -1;
        EXPECT_EQ(streaming->get_MemoryLimitEx(&limit), S_OK) << TakeErrorInfo().description;
        EXPECT_EQ(limit, 0);
        const ComPtr<IIviLxiSyncTime> time = Query<IIviLxiSyncTime>(d);
        flag = VARIANT_FALSE;
        EXPECT_EQ(time->get_IsMaster(&flag), S_OK) << TakeErrorInfo().description;
        EXPECT_EQ(flag, VARIANT_TRUE);

        EXPECT_EQ(measurement->Initiate(), S_OK) << TakeErrorInfo().description;
        EXPECT_EQ(measurement->WaitForMeasurementComplete(1000), S_OK) << TakeErrorInfo().description;
        EXPECT_EQ(measurement->Abort(), S_OK) << TakeErrorInfo().description;

        // The utility members succeed as a simulated module would, and the session stays simulated.
        const ComPtr<IIviDriverUtility> utility = Query<IIviDriverUtility>(d);
        EXPECT_EQ(utility->Reset(), S_OK) << TakeErrorInfo().description;
        EXPECT_EQ(utility->ResetWithDefaults(), S_OK) << TakeErrorInfo().description;
        const ComPtr<IIviDriverOperation> operation = Query<IIviDriverOperation>(d);
        flag = VARIANT_FALSE;
        EXPECT_EQ(operation->get_Simulate(&flag), S_OK) << TakeErrorInfo().description;
        EXPECT_EQ(flag, VARIANT_TRUE);
        LONG code = -1;
        BSTR message = nullptr;
        EXPECT_EQ(utility->SelfTest(&code, &message), S_OK) << TakeErrorInfo().description;
        const std::string testMessage = TakeText(message);
        EXPECT_EQ(code, 0) << testMessage;
        code = -1;
        message = nullptr;
        EXPECT_EQ(utility->ErrorQuery(&code, &message), S_OK) << TakeErrorInfo().description;
        const std::string errorMessage = TakeText(message);
        EXPECT_EQ(code, 0) << errorMessage;
        EXPECT_EQ(operation->InvalidateAllAttributes(), S_OK) << TakeErrorInfo().description;
        EXPECT_EQ(strain->get_ShuntResistance(&resistance), S_OK);
        EXPECT_NE(resistance, 4321.5) << "an invalidated simulated property answers its default again";
        EXPECT_EQ(driver->Close(), S_OK) << TakeErrorInfo().description;
    }

    const halqtest::NetworkCalls after = halqtest::CountedNetworkCalls();
    EXPECT_EQ(after.lookups, before.lookups);
    EXPECT_EQ(after.sockets, before.sockets);
    EXPECT_EQ(after.connects, before.connects);

    SimFixture sim(SimFixture::Layout::OneDigitizer);
    Text real(Resource(sim));
    Text cacheOff("Cache=false");
    ASSERT_EQ(driver->Initialize(real.value, VARIANT_FALSE, VARIANT_FALSE, cacheOff.value), S_OK)
        << TakeErrorInfo().description;
    EXPECT_EQ(Read(&IIviDriverIdentity::get_InstrumentModel, identity.get()), "KMR-7710");
    EXPECT_NE(Read(&IIviDriverIdentity::get_InstrumentFirmwareRevision, identity.get()).rfind("Sim", 0), 0u);
    EXPECT_EQ(measurement->Abort(), S_OK) << TakeErrorInfo().description;
    EXPECT_FALSE(sim->requests().empty());
    EXPECT_EQ(driver->Close(), S_OK) << TakeErrorInfo().description;
}

} // namespace
