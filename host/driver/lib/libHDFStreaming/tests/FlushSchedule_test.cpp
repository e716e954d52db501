// The writer's flush bound: whichever of the byte and time bounds comes first makes a flush due,
// never one without anything appended since the last flush.

#include <chrono>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "libHDFStreaming/FlushSchedule.h"

namespace {

using namespace std::chrono_literals;

TEST(FlushSchedule, WhicheverBoundComesFirstMakesAFlushDue)
{
    struct Row {
        uint64_t appended;
        std::chrono::milliseconds elapsed;
        bool due;
    };
    // Bounds of 1 s and 1 MiB.
    const std::vector<Row> rows = {
        {0, 0ms, false},
        {0, 5000ms, false},          // nothing to flush however long it has been
        {1, 999ms, false},
        {1, 1000ms, true},           // the time bound with one byte pending
        {1048575, 0ms, false},
        {1048576, 0ms, true},        // the byte bound at once
        {3 << 20, 10ms, true},
    };
    const auto start = FlushSchedule::Clock::now();
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].appended << " bytes after "
                                        << rows[i].elapsed.count() << " ms");
        FlushSchedule schedule(1000ms, 1048576);
        schedule.restart(start);
        schedule.appended(rows[i].appended);
        EXPECT_EQ(schedule.due(start + rows[i].elapsed), rows[i].due);
    }
}

TEST(FlushSchedule, AFlushStartsBothBoundsAfresh)
{
    const auto start = FlushSchedule::Clock::now();
    FlushSchedule schedule(1000ms, 1048576);
    schedule.restart(start);
    schedule.appended(2 << 20);
    ASSERT_TRUE(schedule.due(start + 1500ms));
    schedule.flushed(start + 1500ms);
    EXPECT_EQ(schedule.pendingBytes(), 0U);
    schedule.appended(10);
    EXPECT_FALSE(schedule.due(start + 2400ms)) << "the interval counts from the flush";
    EXPECT_TRUE(schedule.due(start + 2500ms));
}

} // namespace
