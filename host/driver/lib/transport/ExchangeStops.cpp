#include "transport/ExchangeStops.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace {

// The session whose stop, and whose driver object's lock, the calling thread is in; a thread
// reaching another session inside one keeps the outer one to restore.
thread_local const ExchangeStops* t_stopping = nullptr;
thread_local const ExchangeStops* t_holding = nullptr;

} // namespace

ExchangeStops::ExchangeStops() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ExchangeStops::~ExchangeStops()
{
    if (wake_ >= 0)
        ::close(wake_);
}

ExchangeStops::Announcement::Announcement(ExchangeStops& stops, Kind kind)
    : stops_(stops), kind_(kind), outerStop_(t_stopping)
{
    t_stopping = &stops;
    std::lock_guard guard(stops.lock_);
    ++stops.announced_;
    if (kind == Kind::Close)
        ++stops.closes_;
    if (stops.waiting_++ == 0 && stops.wake_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(stops.wake_, &one, sizeof one);
    }
}

void ExchangeStops::Announcement::arrived()
{
    if (!waiting_)
        return;
    waiting_ = false;
    std::lock_guard guard(stops_.lock_);
    if (kind_ == Kind::Close)
        --stops_.closes_;
    if (--stops_.waiting_ == 0 && stops_.wake_ >= 0) {
        std::uint64_t drained = 0;
        [[maybe_unused]] const ssize_t read = ::read(stops_.wake_, &drained, sizeof drained);
    }
}

ExchangeStops::Announcement::~Announcement()
{
    arrived();
    t_stopping = outerStop_;
    std::lock_guard guard(stops_.lock_);
    if (--stops_.announced_ == 0)
        stops_.unanswered_.clear();
}

ExchangeStops::Holder::Holder(ExchangeStops& stops) : outerHolder_(t_holding) { t_holding = &stops; }

ExchangeStops::Holder::~Holder() { t_holding = outerHolder_; }

bool ExchangeStops::mayAbandonCallingThread() const { return t_holding == this && t_stopping != this; }

bool ExchangeStops::callingThreadStops() const { return t_stopping == this; }

void ExchangeStops::markUnanswered(const std::string& module)
{
    std::lock_guard guard(lock_);
    if (announced_.load() > 0)
        unanswered_.insert(module);
}

bool ExchangeStops::unanswered(const std::string& module) const
{
    std::lock_guard guard(lock_);
    return unanswered_.count(module) != 0;
}
