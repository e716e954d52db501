// When a run of module exchanges gives way to a stop of another thread: a run in flight when the
// stop comes keeps its grace from its own start; runs that begin after it get none of their own,
// so that a loop of short exchanges (an error queue drained entry by entry) lets the stop in.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "transport/ExchangeGrace.h"
#include "transport/ExchangeStops.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// How the calling thread holds what the stop waits for.
enum class Hold { DriverObjectLock, LockWaitedFor };

struct Row {
    const char* name;
    Hold hold;
    // How long each run of the loop lasts; the loop begins a new run after each.
    std::chrono::milliseconds run;
    std::chrono::milliseconds grace;
};

// The loop runs on its own thread; the stop comes once it has run a while, and the loop must give
// way within the grace (and some scheduling) of the stop, long before the loop would end by itself.
TEST(ExchangeGrace, ALoopOfShortRunsGivesWayWithinTheGraceOfTheStopsArrival)
{
    const Row rows[] = {
        {"holding the driver object's lock, runs of 20 ms", Hold::DriverObjectLock, 20ms,
         exchangegrace::kGraceBeforeGivingWay},
        {"holding a lock a stop waits for, runs of 20 ms", Hold::LockWaitedFor, 20ms,
         exchangegrace::kGraceBeforeGivingWayToLockWait},
        {"holding the driver object's lock, runs of 150 ms", Hold::DriverObjectLock, 150ms,
         exchangegrace::kGraceBeforeGivingWay},
    };
    for (size_t index = 0; index < std::size(rows); ++index) {
        const Row& row = rows[index];
        SCOPED_TRACE(testing::Message() << "row " << index << ": " << row.name);
        ExchangeStops stops;
        std::atomic<bool> running{false};
        std::optional<Clock::time_point> gaveWay;
        std::thread loop([&] {
            std::optional<ExchangeStops::Holder> holder;
            if (row.hold == Hold::DriverObjectLock)
                holder.emplace(stops);
            const auto endsByItself = Clock::now() + 10s;
            running = true;
            while (Clock::now() < endsByItself) {
                exchangegrace::beginRun(&stops);
                const auto runEnds = Clock::now() + row.run;
                while (Clock::now() < runEnds) {
                    if (exchangegrace::givesWay(&stops)) {
                        gaveWay = Clock::now();
                        return;
                    }
                    std::this_thread::sleep_for(2ms);
                }
            }
        });
        while (!running)
            std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(300ms);
        Clock::time_point stopCame;
        {
            ExchangeStops::Announcement stop(stops, ExchangeStops::Kind::Stop);
            std::optional<ExchangeStops::LockWait> lockWait;
            if (row.hold == Hold::LockWaitedFor) {
                stop.arrived();
                lockWait.emplace(stops);
            }
            stopCame = Clock::now();
            loop.join();
        }
        ASSERT_TRUE(gaveWay.has_value()) << "the loop never gave way";
        // The grace, one run's length at most for a run that began just before the stop, and room
        // for a loaded machine; the loop alone would have run 10 s.
        EXPECT_LT(*gaveWay - stopCame, row.grace + row.run + 1s);
    }
}

// A run that began long before the stop has spent its grace: it gives way at once. (The rule the
// loops above need leaves this one as it was; the case keeps it so.)
TEST(ExchangeGrace, ARunInFlightSinceBeforeTheStopGivesWayOnceItsOwnGraceIsOver)
{
    ExchangeStops stops;
    ExchangeStops::Holder holder(stops);
    exchangegrace::beginRun(&stops);
    EXPECT_FALSE(exchangegrace::givesWay(&stops));
    std::this_thread::sleep_for(exchangegrace::kGraceBeforeGivingWay + 50ms);
    std::atomic<bool> announced{false};
    std::atomic<bool> checked{false};
    std::thread stopper([&] {
        ExchangeStops::Announcement stop(stops, ExchangeStops::Kind::Stop);
        announced = true;
        while (!checked)
            std::this_thread::sleep_for(1ms);
    });
    while (!announced)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(exchangegrace::givesWay(&stops));
    checked = true;
    stopper.join();
}

// A run that sees a stop begin to wait, the instant it does, has its grace from then: the stop's
// time is in place before the run can see the stop at all, so no run takes an earlier time (the
// session's first stop finds none but zero) and gives way at once. The run spins on the check so
// that it meets the stop's announcement as it happens; each try is a fresh session.
TEST(ExchangeGrace, ARunThatSeesAStopBeginToWaitHasItsGraceFromThen)
{
    constexpr int kTries = 500;
    const struct Row {
        const char* name;
        bool lockWait;
    } rows[] = {{"a stop waiting for the driver object's lock", false}, {"a stop in a lock wait", true}};
    for (std::size_t index = 0; index < std::size(rows); ++index) {
        const Row& row = rows[index];
        SCOPED_TRACE(testing::Message() << "row " << index << ": " << row.name);
        int gaveWayAtOnce = 0;
        for (int attempt = 0; attempt < kTries; ++attempt) {
            ExchangeStops stops;
            std::atomic<bool> running{false};
            bool gaveWay = false;
            std::thread run([&] {
                std::optional<ExchangeStops::Holder> holder;
                if (!row.lockWait)
                    holder.emplace(stops);
                exchangegrace::beginRun(&stops);
                running = true;
                const auto until = Clock::now() + 10s;
                while (Clock::now() < until) {
                    if (exchangegrace::givesWay(&stops)) {
                        gaveWay = true;
                        return;
                    }
                    if (row.lockWait ? stops.abandonsLockHolder() : stops.abandonsCallingThread())
                        return;
                }
            });
            while (!running)
                std::this_thread::yield();
            {
                ExchangeStops::Announcement stop(stops, ExchangeStops::Kind::Stop);
                std::optional<ExchangeStops::LockWait> lockWait;
                if (row.lockWait) {
                    stop.arrived();
                    lockWait.emplace(stops);
                }
                run.join();
            }
            gaveWayAtOnce += gaveWay ? 1 : 0;
        }
        EXPECT_EQ(gaveWayAtOnce, 0) << "of " << kTries << " runs, these took no grace";
    }
}

} // namespace
