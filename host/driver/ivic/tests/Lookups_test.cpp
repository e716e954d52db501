// The lookups on a session of the spy driver: one reference for the caller, a refusal through the
// status table, nothing handed out for a session that is gone, and nothing kept after the call.

#include <gtest/gtest.h>

#include "HalqDsa.h"
#include "IvicSpies.h"
#include "ivic/Lookups.h"

namespace {

TEST(Lookups, HandOneReferenceOrNothing)
{
    ivictest::SpyClasses spies;
    ViSession vi = VI_NULL;
    ASSERT_EQ(HalqDsa_init(nullptr, VI_FALSE, VI_FALSE, &vi), VI_SUCCESS);
    {
        IIviDriverUtility* utility = nullptr;
        ASSERT_EQ(halq::ivic::QueryIviDriverUtility(vi, &utility), VI_SUCCESS);
        ASSERT_NE(utility, nullptr);
        EXPECT_EQ(spies.driver.last->count, 2) << "the table's and the caller's";
        utility->Release();
    }
    IHalqDsa* root = reinterpret_cast<IHalqDsa*>(1);
    EXPECT_EQ(halq::ivic::QueryHalqDsa(vi, &root), static_cast<ViStatus>(0x80000000U)) << "E_NOINTERFACE";
    EXPECT_EQ(root, nullptr);
    EXPECT_EQ(spies.driver.last->count, 1) << "nothing kept by a lookup that returned";
    ASSERT_EQ(HalqDsa_close(vi), VI_SUCCESS);
    EXPECT_EQ(spies.driver.alive, 0) << "destroyed at close";
    IIviDriverOperation* operation = reinterpret_cast<IIviDriverOperation*>(1);
    EXPECT_EQ(halq::ivic::QueryIviDriverOperation(vi, &operation), static_cast<ViStatus>(0xBFFA1190U));
    EXPECT_EQ(operation, nullptr);
}

} // namespace
