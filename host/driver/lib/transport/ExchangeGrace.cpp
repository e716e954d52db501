#include "transport/ExchangeGrace.h"

#include <algorithm>

#include "transport/ExchangeStops.h"
#include "transport/ZureTransfer.h"

namespace exchangegrace {

namespace {

// When the calling thread's run began, and whether one of its runs gave way to the stop that
// waits now.
thread_local std::chrono::steady_clock::time_point t_runStarted;
thread_local bool t_gaveWay = false;

// Which lock that the calling thread holds a stop of another thread waits for: the driver
// object's, or one that a call on another object holds (ExchangeStops::LockWait).
enum class StopWaits { No, ForDriverObject, InLockWait };

StopWaits stopWaits(const ExchangeStops* stops)
{
    if (stops == nullptr)
        return StopWaits::No;
    if (stops->abandonsCallingThread())
        return StopWaits::ForDriverObject;
    return stops->abandonsLockHolder() ? StopWaits::InLockWait : StopWaits::No;
}

// What is left of the run's grace before it gives way to the stop that waits now (`waits`, as
// read just before: the stop's time is read after the count that showed it); none once one of
// the thread's runs gave way to it. The grace counts from the run's start, or from the stop's
// when the run began after it: a loop of short runs would otherwise start the grace afresh with
// each one and keep the stop out for the loop's whole length.
std::chrono::steady_clock::duration graceLeft(const ExchangeStops& stops, StopWaits waits)
{
    if (t_gaveWay)
        return std::chrono::steady_clock::duration::zero();
    const bool holder = waits == StopWaits::ForDriverObject;
    const std::chrono::milliseconds grace = holder ? kGraceBeforeGivingWay : kGraceBeforeGivingWayToLockWait;
    const auto from = std::min(t_runStarted, holder ? stops.waitingSince() : stops.lockWaitingSince());
    return grace - (std::chrono::steady_clock::now() - from);
}

} // namespace

void beginRun(const ExchangeStops* stops)
{
    t_runStarted = std::chrono::steady_clock::now();
    if (stopWaits(stops) == StopWaits::No)
        t_gaveWay = false;
}

bool givesWay(const ExchangeStops* stops)
{
    const StopWaits waits = stopWaits(stops);
    if (waits == StopWaits::No || graceLeft(*stops, waits) > std::chrono::steady_clock::duration::zero())
        return false;
    t_gaveWay = true;
    return true;
}

void giveWayIfDue(const ExchangeStops* stops)
{
    if (givesWay(stops))
        throw zure::Abandoned(stops->closing());
}

WaitStep waitStep(const ExchangeStops* stops, int limitMs)
{
    if (stops == nullptr || stops->callingThreadStops())
        return {limitMs, -1};
    // The descriptor stays readable while the stop waits: from then on the wait ends by the
    // grace's end instead of watching it.
    if (const StopWaits waits = stopWaits(stops); waits != StopWaits::No) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(graceLeft(*stops, waits));
        return {static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, limitMs)), -1};
    }
    // The driver object's holder watches the stops waiting for its lock; any other run those in
    // a LockWait (while one waits, the driver object's lock is the stop's).
    return {limitMs, stops->mayAbandonCallingThread() ? stops->wakeDescriptor() : stops->lockWakeDescriptor()};
}

void timedOut(ExchangeStops* stops, const std::string& module, bool cutToCallerTime)
{
    if (stops == nullptr)
        return;
    if (stops->callingThreadStops())
        stops->markUnanswered(module);
    if (!cutToCallerTime)
        stops->markUnansweredInCall(module);
}

bool unanswered(const ExchangeStops* stops, const std::string& module)
{
    return stops != nullptr && stops->unansweredForCallingThread(module);
}

} // namespace exchangegrace
