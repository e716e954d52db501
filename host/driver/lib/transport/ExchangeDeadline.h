#pragma once

// The time a caller gave a call, as the module exchanges of that call on the calling thread see
// it: each exchange gets what is left of it as its transfer limit (never more than the client's
// own), and once it is spent no further exchange starts; it fails at once as a timed-out transfer.
// The clean-up a call must send after its time ran out runs in a CleanUp scope, which lifts the
// limit for its length, so that it is sent with the client's own transfer limit.
// Every transport takes an exchange's limit from exchangeLimit as the exchange starts (a transfer
// queued behind others starts late and gets only what is left then).

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>

#include "transport/ZureTransfer.h"

class ExchangeDeadline {
public:
    using Clock = std::chrono::steady_clock;

    // The calling thread's exchanges end by `deadline` (an outer, earlier deadline stays).
    class Scope {
    public:
        explicit Scope(Clock::time_point deadline) : outer_(current())
        {
            if (!outer_ || deadline < *outer_)
                current() = deadline;
        }
        ~Scope() { current() = outer_; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::optional<Clock::time_point> outer_;
    };

    // What a wait's first look at the state gets at least, however late it starts: a module that
    // answers at all answers well within it. A busy machine can oversleep the pause before that
    // look, or the start of the wait, by more than a short wait's whole time; the wait still sees
    // an idle instrument idle before it may time out. A machine running twice as many processes
    // as it has cores delays a reply by hundreds of milliseconds now and then, so the floor is a
    // second; a wait shorter than that on a module that no longer answers ends after it.
    static constexpr std::chrono::milliseconds kFirstLook{1000};

    // A call's own time in milliseconds (a Read's, a wait's), counted from `from`: its exchanges
    // end by then, or `atLeast` from now when that is later. 0 (at once) and the negative (no
    // limit) set none: those calls look once, or wait without end.
    class CallerTime {
    public:
        explicit CallerTime(std::int32_t milliseconds, Clock::time_point from = Clock::now(),
                            Clock::duration atLeast = Clock::duration::zero())
        {
            if (milliseconds > 0)
                scope_.emplace(std::max(from + std::chrono::milliseconds(milliseconds), Clock::now() + atLeast));
        }

    private:
        std::optional<Scope> scope_;
    };

    class CleanUp {
    public:
        CleanUp() : outer_(current()) { current().reset(); }
        ~CleanUp() { current() = outer_; }
        CleanUp(const CleanUp&) = delete;
        CleanUp& operator=(const CleanUp&) = delete;

    private:
        std::optional<Clock::time_point> outer_;
    };

    // What is left of the calling thread's deadline (zero or less once spent); empty without one.
    static std::optional<std::chrono::milliseconds> remaining()
    {
        if (!current())
            return std::nullopt;
        return std::chrono::ceil<std::chrono::milliseconds>(*current() - Clock::now());
    }

    // The calling thread's deadline, if it has one: a thread that works for the call takes it
    // over with a Scope.
    static std::optional<Clock::time_point> deadline() { return current(); }

    // The limit of one exchange starting now: the transport's own, or what is left of the calling
    // thread's deadline when that is shorter (callerTime then tells, and the exchange's time-out
    // is the caller's time running out: DeadlineSpent). Throws DeadlineSpent once nothing is left.
    struct Limit {
        std::chrono::milliseconds span;
        bool callerTime;
    };
    static Limit exchangeLimit(std::chrono::milliseconds own)
    {
        const std::optional<std::chrono::milliseconds> left = remaining();
        if (!left || *left >= own)
            return {own, false};
        if (left->count() <= 0)
            throw zure::DeadlineSpent();
        return {*left, true};
    }

private:
    static std::optional<Clock::time_point>& current()
    {
        thread_local std::optional<Clock::time_point> deadline;
        return deadline;
    }
};
