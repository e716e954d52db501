// Entering a member through the contract with tracing off allocates nothing: this program counts
// the heap allocations of the calling thread.

#include <gtest/gtest.h>

#include "COM/tests/TestDriver.h"
#include "platform/ivi/ConfigStore.h"
#include "testsupport/AllocationCounter.h"

namespace {

TEST(EntryAllocation, AnUntracedCallAllocatesNothing)
{
    platform::ivi::SetProcessConfigStoreLocation("/nonexistent/halq-store.json");
    HeldDriver driver = MakeTestDriver();
    BSTR name = platform::BstrFromUtf8("TCPIP::a::INSTR");
    BSTR options = platform::BstrFromUtf8("Simulate=true");
    ASSERT_EQ(driver->Initialize(name, VARIANT_FALSE, VARIANT_FALSE, options), S_OK);
    SysFreeString(name);
    SysFreeString(options);
    LONG count = 0;
    ASSERT_EQ(driver->get_ArmCount(&count), S_OK); // first call builds the member's record
    const uint64_t before = halqtest::allocations.load();
    halqtest::countingAllocations = true;
    for (int i = 0; i < 1000; ++i)
        driver->get_ArmCount(&count);
    halqtest::countingAllocations = false;
    EXPECT_EQ(halqtest::allocations.load() - before, 0U);
    EXPECT_EQ(driver->Close(), S_OK);
    platform::ivi::SetProcessConfigStoreLocation("");
}

} // namespace
