// Entering a member through the contract with tracing off allocates nothing: this program counts
// every heap allocation of the process.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "COM/tests/TestDriver.h"
#include "platform/ivi/ConfigStore.h"

namespace {
std::atomic<long> gAllocations{0};
}

// The replacements pair malloc with free; the compiler cannot see that they belong together.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size)
{
    ++gAllocations;
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }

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
    const long before = gAllocations.load();
    for (int i = 0; i < 1000; ++i)
        driver->get_ArmCount(&count);
    EXPECT_EQ(gAllocations.load() - before, 0);
    EXPECT_EQ(driver->Close(), S_OK);
    platform::ivi::SetProcessConfigStoreLocation("");
}

} // namespace
