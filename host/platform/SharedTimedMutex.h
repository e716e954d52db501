#pragma once

// A shared mutex with timed waits, for every lock taken with a time limit. libstdc++ takes the
// timed locks of std::shared_timed_mutex and std::timed_mutex on the steady clock through
// pthread_rwlock_clockrdlock, pthread_rwlock_clockwrlock and pthread_mutex_clocklock, which the
// thread sanitizer's runtime does not intercept: it misses such a lock, sees what its holder
// touches unordered with what the previous holder touched, and reports a race where there is none
// (hiding a real one among them). This one is a mutex and a condition variable, whose every step it
// sees.
//
// As with the POSIX read-write lock it replaces, readers are preferred: a shared lock is granted
// whenever no thread holds the mutex exclusively, also while a writer waits. It meets the
// standard's SharedTimedMutex requirements, so std::unique_lock and std::shared_lock take it.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace platform {

class SharedTimedMutex {
public:
    SharedTimedMutex() = default;
    SharedTimedMutex(const SharedTimedMutex&) = delete;
    SharedTimedMutex& operator=(const SharedTimedMutex&) = delete;

    void lock() { TakeWhenFree(Hold::Exclusive); }
    bool try_lock() { return TakeNow(Hold::Exclusive); }
    template <class Rep, class Period>
    bool try_lock_for(const std::chrono::duration<Rep, Period>& wait)
    {
        return TakeBy(std::chrono::steady_clock::now() + wait, Hold::Exclusive);
    }
    template <class Clock, class Duration>
    bool try_lock_until(const std::chrono::time_point<Clock, Duration>& deadline)
    {
        return TakeBy(deadline, Hold::Exclusive);
    }
    void unlock()
    {
        {
            const std::lock_guard guard(state_);
            writer_ = false;
        }
        changed_.notify_all();
    }

    void lock_shared() { TakeWhenFree(Hold::Shared); }
    bool try_lock_shared() { return TakeNow(Hold::Shared); }
    template <class Rep, class Period>
    bool try_lock_shared_for(const std::chrono::duration<Rep, Period>& wait)
    {
        return TakeBy(std::chrono::steady_clock::now() + wait, Hold::Shared);
    }
    template <class Clock, class Duration>
    bool try_lock_shared_until(const std::chrono::time_point<Clock, Duration>& deadline)
    {
        return TakeBy(deadline, Hold::Shared);
    }
    void unlock_shared()
    {
        bool last = false;
        {
            const std::lock_guard guard(state_);
            last = --readers_ == 0;
        }
        // Only a writer waits for the readers to leave.
        if (last)
            changed_.notify_all();
    }

private:
    enum class Hold { Exclusive, Shared };

    bool CanTake(Hold hold) const { return !writer_ && (hold == Hold::Shared || readers_ == 0); }
    // With state_ held.
    bool Take(Hold hold)
    {
        if (!CanTake(hold))
            return false;
        if (hold == Hold::Exclusive)
            writer_ = true;
        else
            ++readers_;
        return true;
    }
    bool TakeNow(Hold hold)
    {
        const std::lock_guard guard(state_);
        return Take(hold);
    }
    void TakeWhenFree(Hold hold)
    {
        std::unique_lock guard(state_);
        changed_.wait(guard, [&] { return CanTake(hold); });
        Take(hold);
    }
    template <class Clock, class Duration>
    bool TakeBy(const std::chrono::time_point<Clock, Duration>& deadline, Hold hold)
    {
        std::unique_lock guard(state_);
        changed_.wait_until(guard, deadline, [&] { return CanTake(hold); });
        return Take(hold);
    }

    std::mutex state_;
    std::condition_variable changed_;
    bool writer_ = false;
    std::size_t readers_ = 0;
};

} // namespace platform
