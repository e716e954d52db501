#pragma once

// The time a caller gave a call, as the module exchanges of that call on the calling thread see
// it: each exchange gets what is left of it as its transfer limit (never more than the client's
// own), and once it is spent no further exchange starts; it fails at once as a timed-out transfer.
// The clean-up a call must send after its time ran out runs in a CleanUp scope, which lifts the
// limit for its length, so that it is sent with the client's own transfer limit.

#include <chrono>
#include <optional>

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

private:
    static std::optional<Clock::time_point>& current()
    {
        thread_local std::optional<Clock::time_point> deadline;
        return deadline;
    }
};
