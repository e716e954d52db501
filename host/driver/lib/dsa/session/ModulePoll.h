#pragma once

// How every loop of the model that polls a module, or sleeps between tries, pauses between two
// tries: with the driver object's lock let go (the session's WaitWithLockLetGo), so that an
// Abort, Close or Reset from another thread gets in there at once, where the poll's exchanges
// would give way to it only at the end of the grace (transport/ExchangeGrace.h). Once one did, the
// poll ends with the stop's result: 0x80042002 (maximum time exceeded,
// message 103) after an Abort or a reset, as a poll whose time ran out, and message 12 after a
// Close, as a call arriving after the Close (the driver object's hook throws it first).
//
// A poll runs inside its model operation, on the calling thread, and is not shared.

#include <chrono>
#include <functional>

#include "transport/ZureTransfer.h"

class ImpHalqInherent;

class ModulePoll {
public:
    // What takes a whole pause in place of the real sleep: tests shorten the pauses here.
    using Sleep = std::function<void(std::chrono::nanoseconds)>;

    // Notes the session's stops: a stop counted from here on ends the poll.
    explicit ModulePoll(ImpHalqInherent& session);
    ModulePoll(const ModulePoll&) = delete;
    ModulePoll& operator=(const ModulePoll&) = delete;

    // Pauses `pause` with the lock let go: Boost.Thread's interruptible sleep on the steady
    // clock, in slices of at most 100 ms with a look for a stop after each, or `sleep` when given.
    // Throws the stop's result when one came before or during the pause.
    void Pause(std::chrono::nanoseconds pause, const Sleep& sleep = {});
    // Runs one try's module exchanges. When a stop of another thread made them give way (the try
    // ran past the grace while the stop waited), the poll lets the lock go until the stop has had
    // it and ends with the stop's result, as a pause that met the stop does. A try that is a
    // model operation of its own (a self-test's Initiate) leaves with that operation's failure in
    // place of zure::Abandoned: the stop still waiting tells that it gave way.
    template <class Try>
    decltype(auto) Ask(Try&& ask)
    {
        try {
            return ask();
        } catch (...) {
            if (GaveWay())
                AwaitStop();
            throw;
        }
    }
    // A pause of `seconds`: none for zero, negative or NaN, and at most half the 64-bit range,
    // so that a deadline now + pause stays in range.
    static std::chrono::nanoseconds Seconds(double seconds);

private:
    // An Abort or a reset was counted since the poll began, or the session was closed.
    bool Stopped() const;
    // Throws the stop's result when a stop came since the poll began.
    void EndIfStopped() const;
    // Inside a catch: the try's exchanges gave way to a stop of another thread.
    bool GaveWay() const;
    // After a try gave way: lets the lock go until the stop that waited for it came in, then
    // throws its result; returns when none came within a while.
    void AwaitStop();

    ImpHalqInherent& session_;
    unsigned noted_;
};
