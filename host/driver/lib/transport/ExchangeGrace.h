#pragma once

// How a run of the calling thread's module exchanges gives way to the session's stops
// (ExchangeStops.h), whatever the transport: the HTTP client, the LNP socket layer and the DDS
// configuration exchange share it, so that one call pays the grace once across all of them.
//
// A run begins (beginRun), then checks between its steps whether it is to give way (givesWay),
// and bounds each wait by waitStep: a wait that may be abandoned also watches the stop's wake
// descriptor, and once a stop waits for the lock no wait lasts past the grace's end.
// Within a stop, a module ("host:port", or a DDS node's name) that timed out is marked
// (timedOut) and answers the later exchanges of the stops, and of the calls that overlapped
// them, with that time-out at once (unanswered); so does, for the rest of a call, one that ran
// out that call's exchange on its own transfer limit. A null stops pointer is a session without
// stops: nothing gives way.

#include <chrono>
#include <string>

class ExchangeStops;

namespace exchangegrace {

// How long a run goes on before it gives way to a stop waiting for the driver's lock: a module
// that answers at all answers well within it, so a wait that lets the lock go between its reads
// ends as the stop makes it end, and only an exchange that hangs is abandoned.
inline constexpr std::chrono::milliseconds kGraceBeforeGivingWay{200};
// ... and to a stop waiting for a lock that a call on another object holds (ExchangeStops::
// LockWait): that call may be one the stop is to wait for, on a module that answers late but
// answers (a reply 400 ms late still ends the call with its own result), and it still gives way
// well within a second.
inline constexpr std::chrono::milliseconds kGraceBeforeGivingWayToLockWait{700};

// The calling thread begins a run of exchanges. A thread whose earlier run gave way to the stop
// that still waits gives way at once, so that a call leaving a hung module behind pays the grace once.
void beginRun(const ExchangeStops* stops);
// The run is to give way now: a stop of another thread waits for a lock the calling thread
// holds (the driver object's, or one of an ExchangeStops::LockWait) and the run's grace is over.
// The caller ends its exchanges and throws zure::Abandoned.
bool givesWay(const ExchangeStops* stops);
// A run that is to give way ends here: throws zure::Abandoned (closing when a Close waits).
void giveWayIfDue(const ExchangeStops* stops);

// One wait of a run: at most limitMs, and the descriptor to watch beside the sockets (-1: none).
struct WaitStep {
    int limitMs;
    int wakeDescriptor;
};
WaitStep waitStep(const ExchangeStops* stops, int limitMs);

// The module timed out on an exchange of the calling thread: within a stop it is marked for the
// rest of the stops, and, unless the exchange was cut to the caller's time, for the rest of the
// thread's call. unanswered: it did so earlier in the stops, in stops that the calling thread's
// call overlapped, or earlier in that call.
void timedOut(ExchangeStops* stops, const std::string& module, bool cutToCallerTime);
bool unanswered(const ExchangeStops* stops, const std::string& module);

} // namespace exchangegrace
