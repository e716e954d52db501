#include "transport/ExchangeGrace.h"

#include <algorithm>

#include "transport/ExchangeStops.h"

namespace exchangegrace {

namespace {

// When the calling thread's run began, and whether one of its runs gave way to the stop that
// waits now.
thread_local std::chrono::steady_clock::time_point t_runStarted;
thread_local bool t_gaveWay = false;

} // namespace

void beginRun(const ExchangeStops* stops)
{
    t_runStarted = std::chrono::steady_clock::now();
    if (stops == nullptr || !stops->abandonsCallingThread())
        t_gaveWay = false;
    else if (t_gaveWay)
        t_runStarted -= kGraceBeforeGivingWay;
}

bool givesWay(const ExchangeStops* stops)
{
    if (stops == nullptr || !stops->abandonsCallingThread() ||
        std::chrono::steady_clock::now() - t_runStarted < kGraceBeforeGivingWay)
        return false;
    t_gaveWay = true;
    return true;
}

WaitStep waitStep(const ExchangeStops* stops, int limitMs)
{
    // The descriptor stays readable while the stop waits: from then on the wait ends by the
    // grace's end instead of watching it.
    if (stops == nullptr || !stops->mayAbandonCallingThread() || stops->wakeDescriptor() < 0)
        return {limitMs, -1};
    if (!stops->abandonsCallingThread())
        return {limitMs, stops->wakeDescriptor()};
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        kGraceBeforeGivingWay - (std::chrono::steady_clock::now() - t_runStarted));
    return {static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, limitMs)), -1};
}

void timedOutInStop(ExchangeStops* stops, const std::string& module)
{
    if (stops != nullptr && stops->callingThreadStops())
        stops->markUnanswered(module);
}

bool unansweredInStop(const ExchangeStops* stops, const std::string& module)
{
    return stops != nullptr && stops->callingThreadStops() && stops->unanswered(module);
}

} // namespace exchangegrace
