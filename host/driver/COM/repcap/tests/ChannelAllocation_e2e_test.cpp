// A simulated channel property through its generated wrapper with tracing off allocates nothing
// once its record and its store entry exist: this program counts the calling thread's heap
// allocations.

#include <gtest/gtest.h>

#include "COM/repcap/tests/RepCapTestSupport.h"
#include "COM/tests/ErrorInfoReader.h"
#include "testsupport/AllocationCounter.h"

namespace {

TEST(ChannelAllocation, ASimulatedStrainPropertyAllocatesNothingPerCall)
{
    repcaptest::Session session(halqtest::SimFixture::Layout::OneDigitizer, "Cache=false");
    ASSERT_EQ(session.initialized(), S_OK) << TakeErrorInfo().description;
    ASSERT_EQ(halqdsatest::RunBody(session.driver(), IID_IIviDriverOperation, "IIviDriverOperation", "put_Simulate",
                                   [&] { return session.driver()->IIviDriverOperation_put_Simulate(VARIANT_TRUE); }),
              S_OK);
    platform::com::ComPtr<IHalqDsaChannelStrain> strain = session.Get<IHalqDsaChannelStrain>("HalqDsaChannel");
    ASSERT_TRUE(strain);
    double value = 0;
    // The first calls build the members' records and the store entry.
    ASSERT_EQ(strain->put_ShuntResistance(59880.0), S_OK);
    ASSERT_EQ(strain->get_ShuntResistance(&value), S_OK);
    VARIANT_BOOL flag = 0;
    ASSERT_EQ(strain->get_RemoteShuntEnabled(&flag), S_OK);

    const uint64_t before = halqtest::allocations.load();
    halqtest::countingAllocations = true;
    for (int i = 0; i < 1000; ++i) {
        strain->get_ShuntResistance(&value);
        strain->put_ShuntResistance(value);
        strain->get_RemoteShuntEnabled(&flag);
    }
    halqtest::countingAllocations = false;
    EXPECT_EQ(halqtest::allocations.load() - before, 0U);
    EXPECT_EQ(value, 59880.0);
    EXPECT_EQ(flag, VARIANT_TRUE);
}

} // namespace
