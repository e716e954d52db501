#pragma once

// The stops of one session (Abort, Close, Reset and their kin) as the session's module exchanges
// see them. A module that stops answering with its connections open holds an exchange until its
// transfer time-out, and every exchange of a driver call runs with the driver object's lock held:
// without this, a stop from another thread would wait out that time-out before it even begins,
// and then pay it again for each card and step of its own.
//
// A stop announces itself before it waits for the driver object's lock (Announcement, for the
// whole stop). Until it has the lock (arrived), the exchanges of the thread that holds that lock
// (Holder), unless that thread is itself in a stop, are abandoned: a transfer in flight ends at
// once, one about to start is refused. The call then ends, lets the lock go and the stop gets in,
// before any other call on the driver object: those wait for the stops that wait for the lock
// (TakeAfterWaitingStops), so that callers taking turns on the lock cannot keep a stop out.
// Once in, the stop abandons nothing: a call that gets the lock while the stop lets it go in a
// wait of its own exchanges as usual.
// A call on a repeated-capability object holds that object's lock, not the driver object's: the
// stop gets that one at once, but then waits for what the call holds for its length, the model
// items (shared) and, for each run of exchanges, the client's lock. A stop that finds either held
// waits for it as for the driver object's (LockWait), and the runs of the calls that hold it give
// way in the same way, after a longer grace that lets a late reply end its call: while a stop
// holds the driver object's lock, only such calls and other stops can be in a run.
//
// Within the stops, a module (host and port) that timed out once answers every later exchange of
// the stops with that time-out at once, so that a stop pays a dead module's time-out once. The
// calls that overlapped those stops (under way, past their object's lock, while any of them ran)
// keep that answer for their whole length: a call that gave way to a stop, or waited through it,
// and then sends its clean-up does not pay the time-out the stop already paid. A call that starts
// once the stops ended reaches the module afresh.
// Outside the stops too, a module that ran out a call's exchange on its own transfer limit answers
// the later exchanges of that call (its clean-up among them) with that time-out at once: a call
// pays a dead module's time-out once. One cut short by the caller's time was not found dead.
//
// Lock order: an object's lock (the driver object's, or a repeated-capability object's), the
// model items, the client's lock, then this object's (a leaf).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class ExchangeStops {
public:
    enum class Kind { Stop, Close };

    ExchangeStops();
    ~ExchangeStops();
    ExchangeStops(const ExchangeStops&) = delete;
    ExchangeStops& operator=(const ExchangeStops&) = delete;

    // A stop on the calling thread, from before it waits for the driver object's lock to its end.
    class Announcement {
    public:
        Announcement(ExchangeStops& stops, Kind kind);
        ~Announcement();
        Announcement(const Announcement&) = delete;
        Announcement& operator=(const Announcement&) = delete;
        // The stop holds the driver object's lock now.
        void arrived();

    private:
        ExchangeStops& stops_;
        Kind kind_;
        const ExchangeStops* outerStop_;
        Kind outerKind_;
        bool waiting_ = true;
    };

    // The calling thread holds the driver object's lock (a driver entry's whole length).
    class Holder {
    public:
        explicit Holder(ExchangeStops& stops);
        ~Holder();
        Holder(const Holder&) = delete;
        Holder& operator=(const Holder&) = delete;

    private:
        const ExchangeStops* outerHolder_;
    };

    // The calling thread is in a call of this session, on any of its objects, from the moment it
    // holds that object's lock; an inner call of the same session counts as the outer one.
    class Call {
    public:
        explicit Call(ExchangeStops& stops);
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        const ExchangeStops* outerSession_;
        std::uint64_t outerFirstRound_;
        bool began_ = false;
        std::vector<std::string> outerUnanswered_;
    };

    // The calling thread's stop, holding the driver object's lock, waits for a lock that another
    // thread's call holds: the model items or the client's lock.
    class LockWait {
    public:
        explicit LockWait(ExchangeStops& stops);
        ~LockWait();
        LockWait(const LockWait&) = delete;
        LockWait& operator=(const LockWait&) = delete;

    private:
        ExchangeStops& stops_;
        bool closes_;
    };

    // A call on the driver object that is no stop, around its taking of the driver object's lock:
    // while a stop waits for that lock, the call lets the stop in first, also when it was waiting
    // for the lock before the stop came. Threads that hold the lock already (an inner call) or
    // are in a stop of their own take it at once.
    template <class Lock, class Unlock>
    static void TakeAfterWaitingStops(ExchangeStops* stops, Lock&& lock, Unlock&& unlock)
    {
        if (stops == nullptr || stops->callingThreadHolds() || stops->callingThreadStops()) {
            lock();
            return;
        }
        for (;;) {
            stops->letWaitingStopsIn();
            lock();
            if (stops->waiting_.load() == 0)
                return;
            unlock();
        }
    }

    // The calling thread's exchanges give way to a stop of another thread once one is announced:
    // it holds the driver object's lock and is in no stop of its own.
    bool mayAbandonCallingThread() const;
    // ... and one waits for the lock now.
    bool abandonsCallingThread() const { return waiting_.load() > 0 && mayAbandonCallingThread(); }
    // A stop waits for a lock the calling thread's call holds (LockWait; a run of exchanges holds
    // the client's lock) and the calling thread is in no stop of its own: its run gives way.
    bool abandonsLockHolder() const { return lockWaits_.load() > 0 && !callingThreadStops(); }
    // When the first of the stops now waiting for the driver object's lock, or in a LockWait,
    // began to wait: a run of exchanges that starts after it gets no grace of its own. Read it
    // after seeing the stop wait (abandonsCallingThread, abandonsLockHolder): the time is stored
    // before the count is raised.
    std::chrono::steady_clock::time_point waitingSince() const { return Since(waitingSince_); }
    std::chrono::steady_clock::time_point lockWaitingSince() const { return Since(lockWaitingSince_); }
    // A Close is among the stops waiting for a lock (the driver object's, or a LockWait).
    bool closing() const { return closes_.load() > 0; }
    // Readable while a stop waits for the lock: an exchange that mayAbandonCallingThread waits on
    // it beside its sockets.
    int wakeDescriptor() const { return wake_; }
    // Readable while a stop waits in a LockWait: a run that is no stop's waits on it.
    int lockWakeDescriptor() const { return lockWake_; }
    // The calling thread is in a stop of this session.
    bool callingThreadStops() const;
    // The calling thread holds the driver object's lock (Holder).
    bool callingThreadHolds() const;
    // Modules, by "host:port", that timed out during the stops announced now; forgotten by the
    // stops once the last of them ends.
    void markUnanswered(const std::string& module);
    bool unanswered(const std::string& module) const;
    // The calling thread's call (Call) met the module's own transfer time-out.
    void markUnansweredInCall(const std::string& module) const;
    // The calling thread's exchange with the module is answered with its time-out at once: the
    // thread is in a stop and the module timed out in the stops announced now, or in a call that
    // overlapped the stops in which it timed out, or earlier in the thread's call itself.
    bool unansweredForCallingThread(const std::string& module) const;
    // False when no module can be unanswered for the calling thread: none timed out in a stop,
    // nor in the thread's call. An exchange asks this before it names a module, once a request.
    bool mayHoldUnanswered() const;

private:
    using Ticks = std::chrono::steady_clock::rep;
    static std::chrono::steady_clock::time_point Since(const std::atomic<Ticks>& ticks)
    {
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(ticks.load()));
    }
    static Ticks Now() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

    // The first of the stops waiting (for the driver object's lock, or in a LockWait) notes
    // when it began and raises the wake descriptor; called under lock_.
    static void StartWaiting(std::atomic<int>& waiting, std::atomic<Ticks>& since, int wake);
    // Returns once no stop waits for the driver object's lock.
    void letWaitingStopsIn();
    // The first round of stops that a call starting now overlaps.
    std::uint64_t roundFromNow() const;

    mutable std::mutex lock_;
    // Signalled when the last waiting stop got the driver object's lock.
    std::condition_variable stopsIn_;
    std::atomic<int> announced_{0};
    std::atomic<int> waiting_{0};
    std::atomic<int> lockWaits_{0};
    std::atomic<Ticks> waitingSince_{0};
    std::atomic<Ticks> lockWaitingSince_{0};
    std::atomic<int> closes_{0};
    // Numbers the rounds of stops (from the first announced to the end of the last), from 1;
    // guarded by lock_.
    std::uint64_t rounds_ = 0;
    // Module to the last round it timed out in; guarded by lock_. It holds one entry per module
    // that ever timed out in a stop, the session's modules at most.
    std::map<std::string, std::uint64_t> unanswered_;
    // Set once unanswered_ gets its first entry; read without lock_.
    std::atomic<bool> anyUnanswered_{false};
    int wake_ = -1;
    int lockWake_ = -1;
};

// Takes a lock that a run of exchanges holds (the HTTP client's, the DDS manager's): a stop that
// finds it held by another thread's call waits for it in a LockWait, so that the run holding it
// gives way instead of making the stop wait out a hung module.
template <class Mutex>
std::unique_lock<Mutex> TakeExchangeLock(Mutex& mutex, ExchangeStops* stops)
{
    std::unique_lock<Mutex> guard(mutex, std::try_to_lock);
    if (guard.owns_lock())
        return guard;
    if (stops != nullptr && stops->callingThreadStops()) {
        const ExchangeStops::LockWait waiting(*stops);
        guard.lock();
    } else {
        guard.lock();
    }
    return guard;
}
