// Finding an attribute and dispatching to its accessor allocate nothing: this program counts the
// heap allocations of the calling thread.

#include <gtest/gtest.h>

#include <array>

#include "ivic/attr/AttributeTable.h"
#include "testsupport/AllocationCounter.h"

namespace {

using halq::ivic::attr::AttributeType;
using halq::ivic::attr::ReadKind;

ViStatus ReadSeven(ViSession, ViConstString, ViInt32* value)
{
    *value = 7;
    return VI_SUCCESS;
}
ViStatus TakeAny(ViSession, ViConstString, ViInt32) { return VI_SUCCESS; }

// Accessors that allocate nothing themselves, so that whatever is counted is the dispatch's.
constexpr auto kTable = halq::ivic::attr::SortedById(std::array{
    halq::ivic::attr::MakeEntry<ViInt32>(20, "LATER", ReadKind::PLAIN, &ReadSeven, 1, &TakeAny, 3),
    halq::ivic::attr::MakeEntry<ViInt32>(10, "EARLIER", ReadKind::PLAIN, &ReadSeven, 1, &TakeAny, 3),
});

TEST(AttributeDispatchAllocation, FindingEveryIdAndReachingAnAccessorAllocateNothing)
{
    const auto table = halq::ivic::attr::Attributes();
    ASSERT_EQ(table.size(), 408u);
    size_t found = 0;
    ViInt32 value = 0;
    ViStatus read = -1;
    ViStatus written = -1;
    const uint64_t before = halqtest::allocations.load();
    halqtest::countingAllocations = true;
    for (const auto& entry : table)
        found += halq::ivic::attr::FindAttribute(table, entry.id) == &entry;
    for (int i = 0; i < 1000; ++i) {
        read = halq::ivic::attr::DispatchGet<AttributeType::Int32>(kTable, VI_NULL, nullptr, 10, &value);
        written = halq::ivic::attr::DispatchSet<AttributeType::Int32>(kTable, VI_NULL, nullptr, 20, 3);
    }
    halqtest::countingAllocations = false;
    EXPECT_EQ(halqtest::allocations.load() - before, 0U);
    EXPECT_EQ(found, table.size());
    EXPECT_EQ(read, VI_SUCCESS);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(written, VI_SUCCESS);
}

} // namespace
