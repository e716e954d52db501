#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/SharedTimedMutex.h"

namespace {

using platform::SharedTimedMutex;
using namespace std::chrono_literals;

// Long enough for any loaded machine; a lock that is free is taken at once.
constexpr auto kGranted = 20s;
// A wait that must time out.
constexpr auto kRefused = 50ms;

TEST(SharedTimedMutex, AnExclusiveHolderKeepsEveryoneOutAndReadersShare)
{
    SharedTimedMutex mutex;
    {
        const std::unique_lock held(mutex);
        std::thread other([&] {
            EXPECT_FALSE(mutex.try_lock());
            EXPECT_FALSE(mutex.try_lock_for(kRefused));
            EXPECT_FALSE(mutex.try_lock_shared());
            EXPECT_FALSE(mutex.try_lock_shared_for(kRefused));
        });
        other.join();
    }
    {
        const std::shared_lock reader(mutex);
        std::thread other([&] {
            EXPECT_FALSE(mutex.try_lock_for(kRefused));
            ASSERT_TRUE(mutex.try_lock_shared_for(kGranted));
            mutex.unlock_shared();
        });
        other.join();
    }
    ASSERT_TRUE(mutex.try_lock_for(kGranted));
    mutex.unlock();
}

// A writer that waits gets in once the last reader has left; a reader that comes meanwhile is let
// in before it (readers are preferred, as with the POSIX lock this replaces).
TEST(SharedTimedMutex, AWaitingWriterGetsInOnceTheLastReaderLeaves)
{
    SharedTimedMutex mutex;
    mutex.lock_shared();
    std::atomic<bool> writerIn{false};
    std::thread writer([&] {
        ASSERT_TRUE(mutex.try_lock_for(kGranted));
        writerIn = true;
        mutex.unlock();
    });
    std::this_thread::sleep_for(kRefused);
    std::thread reader([&] {
        ASSERT_TRUE(mutex.try_lock_shared_for(kGranted));
        EXPECT_FALSE(writerIn);
        mutex.unlock_shared();
    });
    reader.join();
    EXPECT_FALSE(writerIn);
    mutex.unlock_shared();
    writer.join();
    EXPECT_TRUE(writerIn);
}

// What one holder writes, the next one reads, whichever timed lock each took: the thread
// sanitizer must see every such lock (it does not see std::shared_timed_mutex's timed locks and
// reports this counter as a race).
TEST(SharedTimedMutex, TimedLocksOrderWhatTheirHoldersTouch)
{
    SharedTimedMutex mutex;
    int guarded = 0;
    constexpr int kWriters = 2;
    constexpr int kRounds = 500;
    std::atomic<int> stale{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2 * kWriters; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                if (t % 2 == 0) {
                    std::unique_lock held(mutex, std::defer_lock);
                    ASSERT_TRUE(held.try_lock_for(kGranted));
                    ++guarded;
                } else {
                    std::shared_lock held(mutex, std::defer_lock);
                    ASSERT_TRUE(held.try_lock_for(kGranted));
                    if (guarded < 0 || guarded > kWriters * kRounds)
                        ++stale;
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(guarded, kWriters * kRounds);
    EXPECT_EQ(stale, 0);
}

} // namespace
