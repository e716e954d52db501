#pragma once

// A client manager's call caught in an exchange with a frozen module while a stop of the driver
// session is announced on another thread (transport/ExchangeStops.h), as RunEntry announces one:
// the call runs on a thread of its own as the holder of the driver object's lock.
//
//   StoppingOwner owner;                       // a StubOwner with the session's stops
//   StopRaceEnd end = RaceStop(owner.stops, ExchangeStops::Kind::Close, call, waiting, thaw);
//
// `waiting()` tells that the call waits in its exchange; `thaw()` lets a call that did not give
// way end, so that a failing case still ends.

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "testsupport/ClientManagerStubs.h"
#include "transport/ExchangeGrace.h"
#include "transport/ExchangeStops.h"
#include "transport/InternalException.h"
#include "transport/ZureTransfer.h"

namespace halqtest {

struct StoppingOwner : StubOwner {
    ExchangeStops stops;
    ExchangeStops* GetExchangeStops() override { return &stops; }
};

struct StopRaceEnd {
    bool waited = false;     // the call came to wait in its exchange
    bool endedInTime = false; // within the limit after the announcement
    bool abandoned = false;  // it ended with zure::Abandoned
    bool closing = false;    // ... for a Close
    std::string other;       // how it ended otherwise
    std::chrono::steady_clock::duration afterStop{};
};

template <class Call, class Waiting, class Thaw>
StopRaceEnd RaceStop(ExchangeStops& stops, ExchangeStops::Kind kind, Call&& call, Waiting&& waiting, Thaw&& thaw,
                     std::chrono::steady_clock::duration limit = std::chrono::seconds(3))
{
    using Clock = std::chrono::steady_clock;
    StopRaceEnd end;
    std::future<void> running = std::async(std::launch::async, [&] {
        const ExchangeStops::Holder holder(stops);
        try {
            call();
            end.other = "no failure";
        } catch (const zure::Abandoned& e) {
            end.abandoned = true;
            end.closing = e.closing;
        } catch (const zure::BadTransfer& e) {
            end.other = e.what();
        } catch (const InternalException& e) {
            end.other = e.message;
        } catch (...) {
            end.other = "another exception";
        }
    });
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(20);
    while (!(end.waited = waiting()) && Clock::now() < giveUp &&
           running.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
    }
    // Well inside the exchange, and past the grace a run has before it gives way.
    std::this_thread::sleep_for(exchangegrace::kGraceBeforeGivingWay + std::chrono::milliseconds(100));
    {
        ExchangeStops::Announcement announced(stops, kind);
        const Clock::time_point stopped = Clock::now();
        end.endedInTime = running.wait_for(limit) == std::future_status::ready;
        end.afterStop = Clock::now() - stopped;
        if (!end.endedInTime)
            thaw();
        running.wait();
    }
    return end;
}

} // namespace halqtest
