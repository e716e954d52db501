/*
 * Lets a loop that waits on a module end early when another thread stops the session. A stop shows
 * as a count that differs from the one noted at construction, or as a closed session. Pause, and
 * AwaitStop after a try that gave way, wait with the lock let go and then leave through
 * EndIfStopped, which throws if a stop came.
 */
#include "dsa/session/ModulePoll.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <boost/thread/thread.hpp>

#include "dsa/session/ImpHalqInherent.h"
#include "dsa/session/ModelOperation.h"
#include "transport/ExchangeGrace.h"
#include "transport/InternalException.h"

namespace {

// How soon a pause sees a stop that came during it.
constexpr std::chrono::nanoseconds kLongestSlice = std::chrono::milliseconds(100);

} // namespace

ModulePoll::ModulePoll(ImpHalqInherent& session) : session_(session), noted_(session.stops.load()) {}

bool ModulePoll::Stopped() const { return session_.stops.load() != noted_ || !session_.isInitialized(); }

void ModulePoll::EndIfStopped() const
{
    // Checked first, so a closed session ends with its own error even when the count has moved
    // too.
    RequireConnection(session_);
    if (session_.stops.load() != noted_)
        throw StopResult(session_.errorStore, false);
}

void ModulePoll::Pause(std::chrono::nanoseconds pause, const Sleep& sleep)
{
    using Clock = std::chrono::steady_clock;
    session_.WaitWithLockLetGo([&] {
        if (sleep) {
            sleep(pause);
            return;
        }
        // The deadline is fixed once, so oversleeping in one slice shortens the rest: 250 ms runs
        // as about 100, 100 and 50.
        const Clock::time_point end = Clock::now() + pause;
        for (Clock::time_point now = Clock::now(); now < end && !Stopped(); now = Clock::now())
            boost::this_thread::sleep_for(boost::chrono::nanoseconds(std::min(end - now, kLongestSlice).count()));
    });
    EndIfStopped();
}

bool ModulePoll::GaveWay() const
{
    // Rethrows the exception in flight to sort it by type; with none in flight this would
    // terminate the process.
    try {
        throw;
    } catch (const zure::Abandoned&) {
        return true;
    } catch (...) {
        return exchangegrace::givesWay(&session_.exchangeStops);
    }
}

void ModulePoll::AwaitStop()
{
    // The stop counts itself once it holds the lock; it is waiting for it now.
    constexpr auto kStopArrives = std::chrono::seconds(2);
    const auto until = std::chrono::steady_clock::now() + kStopArrives;
    session_.WaitWithLockLetGo([&] {
        while (!Stopped() && std::chrono::steady_clock::now() < until)
            boost::this_thread::sleep_for(boost::chrono::milliseconds(5));
    });
    EndIfStopped();
}

std::chrono::nanoseconds ModulePoll::Seconds(double seconds)
{
    if (!(seconds > 0))
        return std::chrono::nanoseconds::zero();
    constexpr int64_t longest = std::numeric_limits<int64_t>::max() / 2;
    // Rounded up, so 1e-10 s becomes 1 ns and not zero. The limit is compared as a double before
    // the cast, because casting infinity or 1e300 to int64_t is undefined.
    const double count = std::ceil(seconds * 1e9);
    return std::chrono::nanoseconds(count >= static_cast<double>(longest) ? longest : static_cast<int64_t>(count));
}
