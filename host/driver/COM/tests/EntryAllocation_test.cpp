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

// Every plain and nothrow form, scalar and array, is replaced: a form left to the runtime (say the
// nothrow new the COM objects are made with) would pair its allocation with our free, which the
// sanitizers report as a mismatch.
namespace {
void* CountedAllocate(size_t size) noexcept
{
    ++gAllocations;
    return std::malloc(size == 0 ? 1 : size);
}
} // namespace

void* operator new(size_t size)
{
    if (void* memory = CountedAllocate(size))
        return memory;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return CountedAllocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return CountedAllocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory, size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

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
