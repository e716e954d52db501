#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "dsa/sync/ImpDsaSync.h"

namespace {

// Waits and lead times are computed from user and module numbers: none may wrap or turn a NaN
// into an arbitrary count.
TEST(SyncConversions, ToMicrosecondsTruncatesAndSaturates)
{
    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    constexpr int64_t min = std::numeric_limits<int64_t>::min();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double seconds;
        int64_t expected;
    } rows[] = {
        {1.0015, 1001500},
        {2.5, 2500000},
        {0.0000019, 1},
        {-0.0000019, -1},
        {std::nan(""), 0},
        {inf, max},
        {-inf, min},
        {1e300, max},
        {-1e300, min},
        {9223372036854.775807, max},  // 2^63 microseconds: just past the range
    };
    for (const auto& row : rows)
        EXPECT_EQ(ToMicroseconds(row.seconds), row.expected) << row.seconds;
}

TEST(SyncConversions, JoinStringsSortsTheSet)
{
    EXPECT_EQ(JoinStrings(std::set<std::string>{}), "");
    EXPECT_EQ(JoinStrings(std::set<std::string>{"PXI1", "ALARM0", "PXI0"}), "ALARM0,PXI0,PXI1");
}

} // namespace
