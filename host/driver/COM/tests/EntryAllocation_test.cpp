// Entering a member through the contract with tracing off allocates nothing: this program counts
// the heap allocations of the calling thread.

#include <gtest/gtest.h>

#include "COM/tests/ArmTableDriver.h"
#include "COM/tests/TableTestDriver.h"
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

// The same through wrappers the member tables generate: a row of seven [in] parameters, one of
// eight out-pointers, a row whose cell calls another body, and a simulated property written and
// read back from the store.
TEST(EntryAllocation, AnUntracedCallThroughAGeneratedWrapperAllocatesNothing)
{
    platform::ivi::SetProcessConfigStoreLocation("/nonexistent/halq-store.json");
    TableDriver* driver = nullptr;
    const platform::com::ComPtr<IIviDriver> reference = MakeTableDriver(&driver);
    ASSERT_NE(driver, nullptr);
    driver->spying = false;
    BSTR name = platform::BstrFromUtf8("TCPIP::a::INSTR");
    BSTR options = platform::BstrFromUtf8("Simulate=true");
    ASSERT_EQ(driver->Initialize(name, VARIANT_FALSE, VARIANT_FALSE, options), S_OK);
    SysFreeString(options);
    tabletest::IHalqDsaDevice* device = driver;
    LONG actual = 0;
    LONG count = 0;
    BSTR channel = nullptr;
    SAFEARRAY* data = nullptr;
    double seconds = 0;
    LONGLONG total = 0;
    VARIANT_BOOL done = 0;
    TestFilterEnum filter = TestFilterFirst;
    const auto calls = [&] {
        EXPECT_EQ(device->Configure(1, 2, 3.0, VARIANT_TRUE, name, nullptr, TestFilterSecond), S_OK);
        EXPECT_EQ(device->Read(-1, &actual, &channel, &data, &seconds, &total, &done, &filter), S_OK);
        EXPECT_EQ(device->get_Count(&count), S_OK);
        EXPECT_EQ(device->put_FileCount(count + 1), S_OK);
        EXPECT_EQ(device->get_FileCount(&count), S_OK);
    };
    calls(); // the first calls build the members' records
    const uint64_t before = halqtest::allocations.load();
    halqtest::countingAllocations = true;
    for (int i = 0; i < 1000; ++i)
        calls();
    halqtest::countingAllocations = false;
    EXPECT_EQ(halqtest::allocations.load() - before, 0U);
    EXPECT_EQ(count, 12); // the cell's body ran, then the store answered
    SysFreeString(name);
    EXPECT_EQ(driver->Close(), S_OK);
    platform::ivi::SetProcessConfigStoreLocation("");
}

} // namespace

// An IVI member that runs the driver-specific entry nested allocates no more than that entry:
// nothing, once both records exist.
TEST(EntryAllocation, ANestedEntryAllocatesNothing)
{
    platform::ivi::SetProcessConfigStoreLocation("/nonexistent/halq-store.json");
    ArmTableDriver* driver = nullptr;
    const platform::com::ComPtr<IIviDriver> reference = MakeArmTableDriver(&driver);
    ASSERT_NE(driver, nullptr);
    IHalqDsaArm* arm = driver;
    IIviLxiSyncArm* lxiArm = driver;
    LONG count = 0;
    ASSERT_EQ(lxiArm->put_ArmCount(5), S_OK); // the first calls build the members' records
    ASSERT_EQ(lxiArm->get_ArmCount(&count), S_OK);
    EXPECT_EQ(count, 5) << "the nested entry's body ran";
    ASSERT_EQ(arm->get_ArmCount(&count), S_OK);
    const uint64_t before = halqtest::allocations.load();
    halqtest::countingAllocations = true;
    for (int i = 0; i < 1000; ++i) {
        lxiArm->get_ArmCount(&count);
        arm->get_ArmCount(&count);
    }
    halqtest::countingAllocations = false;
    EXPECT_EQ(halqtest::allocations.load() - before, 0U);
    EXPECT_EQ(reference->Close(), S_OK);
    platform::ivi::SetProcessConfigStoreLocation("");
}
