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
// once, one about to start is refused. The call then ends, lets the lock go and the stop gets in.
// Once in, the stop abandons nothing: a call that gets the lock while the stop lets it go in a
// wait of its own exchanges as usual.
// Within the stops, a module (host and port) that timed out once answers every later exchange of
// the stops with that time-out at once, so that a stop pays a dead module's time-out once.
//
// Lock order: the driver object's lock, then the client's, then this object's (a leaf).

#include <atomic>
#include <mutex>
#include <set>
#include <string>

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

    // The calling thread's exchanges give way to a stop of another thread once one is announced:
    // it holds the driver object's lock and is in no stop of its own.
    bool mayAbandonCallingThread() const;
    // ... and one waits for the lock now.
    bool abandonsCallingThread() const { return waiting_.load() > 0 && mayAbandonCallingThread(); }
    // A Close is among the stops waiting for the lock.
    bool closing() const { return closes_.load() > 0; }
    // Readable while a stop waits for the lock: an exchange that mayAbandonCallingThread waits on
    // it beside its sockets.
    int wakeDescriptor() const { return wake_; }
    // The calling thread is in a stop of this session.
    bool callingThreadStops() const;
    // Modules, by "host:port", that timed out during the stops announced now; forgotten once the
    // last of them ends.
    void markUnanswered(const std::string& module);
    bool unanswered(const std::string& module) const;

private:
    mutable std::mutex lock_;
    std::atomic<int> announced_{0};
    std::atomic<int> waiting_{0};
    std::atomic<int> closes_{0};
    std::set<std::string> unanswered_; // guarded by lock_
    int wake_ = -1;
};
