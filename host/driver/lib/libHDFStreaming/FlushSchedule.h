#pragma once

#include <chrono>
#include <cstdint>

// When the disk-streaming writer flushes its open file: once `maxBytes` have been appended since
// the last flush, or once `maxInterval` has passed since it with anything appended, whichever
// comes first. A flush writes HDF5's metadata (the tables' extents and indexes) to the file, so a
// process killed between flushes leaves a file that opens and holds every record appended before
// the last one. Between flushes the file on disk may lag behind the records appended, never more
// than the bound.
//
// No lock of its own: its owner holds one around every call (the writer flushes while a new
// recording may restart the schedule from another thread).
class FlushSchedule {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds defaultInterval{1000};
    static constexpr uint64_t defaultBytes = 16ULL << 20;

    explicit FlushSchedule(std::chrono::milliseconds interval = defaultInterval, uint64_t bytes = defaultBytes)
        : maxInterval(interval), maxBytes(bytes)
    {
    }

    // A new file: nothing appended, the interval counts from `now`.
    void restart(Clock::time_point now)
    {
        pending = 0;
        last = now;
    }
    void appended(uint64_t bytes) { pending += bytes; }
    bool due(Clock::time_point now) const
    {
        return pending > 0 && (pending >= maxBytes || now - last >= maxInterval);
    }
    void flushed(Clock::time_point now) { restart(now); }
    uint64_t pendingBytes() const { return pending; }

private:
    std::chrono::milliseconds maxInterval;
    uint64_t maxBytes;
    uint64_t pending = 0;
    Clock::time_point last = Clock::now();
};
