#include "transport/ExchangeStops.h"

#include <algorithm>

#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// The session whose stop (and its kind), whose driver object's lock and whose call the calling
// thread is in; a thread reaching another session inside one keeps the outer one to restore.
thread_local const ExchangeStops* t_stopping = nullptr;
thread_local ExchangeStops::Kind t_stoppingKind = ExchangeStops::Kind::Stop;
thread_local const ExchangeStops* t_holding = nullptr;
thread_local const ExchangeStops* t_calling = nullptr;
// The first round of stops the call of t_calling overlaps.
thread_local std::uint64_t t_callFirstRound = 0;
// The modules that ran out an exchange of the call of t_calling on their own transfer limit.
thread_local std::vector<std::string> t_callUnanswered;

int NewWakeDescriptor() { return ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

// A wake descriptor is readable from the first of its waiters to the last.
void Raise(int wake)
{
    if (wake < 0)
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake, &one, sizeof one);
}

void Lower(int wake)
{
    if (wake < 0)
        return;
    std::uint64_t drained = 0;
    [[maybe_unused]] const ssize_t read = ::read(wake, &drained, sizeof drained);
}

} // namespace

void ExchangeStops::StartWaiting(std::atomic<int>& waiting, std::atomic<Ticks>& since, int wake)
{
    // The time goes before the count: a run that sees the count raised then reads this stop's
    // time, never an earlier stop's, which would leave it no grace at all.
    const bool first = waiting.load() == 0;
    if (first)
        since = Now();
    ++waiting;
    if (first)
        Raise(wake);
}

ExchangeStops::ExchangeStops() : wake_(NewWakeDescriptor()), lockWake_(NewWakeDescriptor()) {}

ExchangeStops::~ExchangeStops()
{
    for (const int wake : {wake_, lockWake_})
        if (wake >= 0)
            ::close(wake);
}

ExchangeStops::Announcement::Announcement(ExchangeStops& stops, Kind kind)
    : stops_(stops), kind_(kind), outerStop_(t_stopping), outerKind_(t_stoppingKind)
{
    t_stopping = &stops;
    t_stoppingKind = kind;
    std::lock_guard guard(stops.lock_);
    if (stops.announced_++ == 0)
        ++stops.rounds_;
    if (kind == Kind::Close)
        ++stops.closes_;
    StartWaiting(stops.waiting_, stops.waitingSince_, stops.wake_);
}

void ExchangeStops::Announcement::arrived()
{
    if (!waiting_)
        return;
    waiting_ = false;
    std::lock_guard guard(stops_.lock_);
    if (kind_ == Kind::Close)
        --stops_.closes_;
    if (--stops_.waiting_ == 0) {
        Lower(stops_.wake_);
        stops_.stopsIn_.notify_all();
    }
}

ExchangeStops::Announcement::~Announcement()
{
    arrived();
    t_stopping = outerStop_;
    t_stoppingKind = outerKind_;
    std::lock_guard guard(stops_.lock_);
    --stops_.announced_;
}

ExchangeStops::Holder::Holder(ExchangeStops& stops) : outerHolder_(t_holding) { t_holding = &stops; }

ExchangeStops::Holder::~Holder() { t_holding = outerHolder_; }

ExchangeStops::Call::Call(ExchangeStops& stops) : outerSession_(t_calling), outerFirstRound_(t_callFirstRound)
{
    if (t_calling == &stops)
        return;
    began_ = true;
    t_calling = &stops;
    t_callFirstRound = stops.roundFromNow();
    outerUnanswered_.swap(t_callUnanswered);
}

ExchangeStops::Call::~Call()
{
    t_calling = outerSession_;
    t_callFirstRound = outerFirstRound_;
    if (began_)
        t_callUnanswered.swap(outerUnanswered_);
}

ExchangeStops::LockWait::LockWait(ExchangeStops& stops)
    : stops_(stops), closes_(t_stopping == &stops && t_stoppingKind == Kind::Close)
{
    std::lock_guard guard(stops.lock_);
    if (closes_)
        ++stops.closes_;
    StartWaiting(stops.lockWaits_, stops.lockWaitingSince_, stops.lockWake_);
}

ExchangeStops::LockWait::~LockWait()
{
    std::lock_guard guard(stops_.lock_);
    if (closes_)
        --stops_.closes_;
    if (--stops_.lockWaits_ == 0)
        Lower(stops_.lockWake_);
}

bool ExchangeStops::mayAbandonCallingThread() const { return t_holding == this && t_stopping != this; }

bool ExchangeStops::callingThreadStops() const { return t_stopping == this; }

bool ExchangeStops::callingThreadHolds() const { return t_holding == this; }

void ExchangeStops::letWaitingStopsIn()
{
    // Every entry of the driver object comes here: without a stop it takes no lock. A stop
    // announced just after this look is found by the look its caller takes once it has the lock.
    if (waiting_.load() == 0)
        return;
    std::unique_lock guard(lock_);
    stopsIn_.wait(guard, [&] { return waiting_.load() == 0; });
}

std::uint64_t ExchangeStops::roundFromNow() const
{
    std::lock_guard guard(lock_);
    return announced_.load() > 0 ? rounds_ : rounds_ + 1;
}

void ExchangeStops::markUnanswered(const std::string& module)
{
    std::lock_guard guard(lock_);
    if (announced_.load() > 0) {
        unanswered_[module] = rounds_;
        anyUnanswered_.store(true);
    }
}

bool ExchangeStops::unanswered(const std::string& module) const
{
    std::lock_guard guard(lock_);
    const auto found = unanswered_.find(module);
    return found != unanswered_.end() && announced_.load() > 0 && found->second == rounds_;
}

void ExchangeStops::markUnansweredInCall(const std::string& module) const
{
    if (t_calling == this &&
        std::find(t_callUnanswered.begin(), t_callUnanswered.end(), module) == t_callUnanswered.end())
        t_callUnanswered.push_back(module);
}

bool ExchangeStops::mayHoldUnanswered() const
{
    return anyUnanswered_.load() || (t_calling == this && !t_callUnanswered.empty());
}

bool ExchangeStops::unansweredForCallingThread(const std::string& module) const
{
    if (callingThreadStops() && unanswered(module))
        return true;
    if (t_calling != this)
        return false;
    if (std::find(t_callUnanswered.begin(), t_callUnanswered.end(), module) != t_callUnanswered.end())
        return true;
    std::lock_guard guard(lock_);
    const auto found = unanswered_.find(module);
    return found != unanswered_.end() && found->second >= t_callFirstRound;
}
