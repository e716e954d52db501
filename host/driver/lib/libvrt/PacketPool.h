#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "libvrt/PacketDescriptor.h"

// The receive buffers of one card. Buffers are handed out round robin; a buffer that still holds
// words of a live packet (active) is never handed out: the pool grows by 128 buffers instead, up
// to its limit. The card I/O thread is the only caller of nextBuffer; trim runs on a caller's
// thread. `lock` serializes nextBuffer, grow and trim.
class PacketPool {
public:
    // Buffers added when the next buffer is still active.
    static constexpr std::size_t growthStep = 128;

    // Throws HalqStreamException 0x80047056 "Could not allocate necessary memory." when the first
    // allocation fails. `backed` false leaves the first growth step's memory without pages until
    // backFirstStep, so that the thread that fills the pool pays for them, not the pool's maker.
    PacketPool(uint32_t wordsPerBuffer, std::size_t initialBufferCount, bool backed = true);
    ~PacketPool();
    PacketPool(const PacketPool&) = delete;
    PacketPool& operator=(const PacketPool&) = delete;

    // The next free buffer, with a reference; grows the pool when the buffer at the round-robin
    // position is active. Throws 0x80047056 when the pool may not or cannot grow.
    PacketBufferHandlePtr nextBuffer();
    // Up to `max` buffers in round-robin order into `out` for one receive: the first as nextBuffer
    // gives it (growing, or throwing, as it does), then those after it up to the first that is
    // active or the end of the pool, without growing. Returns the number handed out (at least 1).
    std::size_t nextBuffers(std::size_t max, PacketBufferHandlePtr* out);
    // The last `count` buffers of the last nextBuffers go back unfilled: the round robin hands them
    // out again next. Nothing goes back after a nextBuffer, a growth or a trim since.
    void returnBuffers(std::size_t count);
    // Grows to `target` buffers (cut to the limit); returns the number added, 0 when the target is
    // not above the current number. Throws 0x80047056 when a limit is set and already passed, when
    // the cut leaves nothing to add, or when the allocation fails.
    std::size_t grow(std::size_t target);
    // Gives the first growth step's buffers their pages when the pool was made without them; once:
    // later calls return at once. The pages are touched outside the lock.
    void backFirstStep();
    // Keeps only the buffers of the first growth step and restarts the round robin at the first;
    // memory of the other steps is freed once no packet uses it.
    void trim();

    // Largest number of buffers, 0 for no limit. A single word read by the next growth, so it is
    // stored without the lock.
    void setLimit(std::size_t buffers) { limit.store(buffers, std::memory_order_relaxed); }
    std::size_t getLimit() const { return limit.load(std::memory_order_relaxed); }

    uint32_t getWordsPerBuffer() const { return wordsPerBuffer; }
    std::size_t bufferCount() const;
    std::size_t regionCount() const;
    // Buffers with live packet words in them (for diagnostics and tests).
    std::size_t activeBufferCount() const;

private:
    std::size_t growLocked(std::size_t target, bool backed = true);
    // Under the lock: the round robin's next buffer, the pool grown first when that one is in use.
    PacketBufferHandlePtr takeNextLocked();

    mutable std::mutex lock;
    const uint32_t wordsPerBuffer;
    std::atomic<std::size_t> limit{0};
    std::vector<boost::intrusive_ptr<PacketRegion>> regions;
    std::vector<PacketBufferHandlePtr> handles;
    std::size_t next = 0;
    // Where the last nextBuffers left the round robin and what it handed out; `batch` is 0 once
    // anything else moved the round robin.
    std::size_t batchEnd = 0;
    std::size_t batch = 0;
    // Handles of the first growth step (kept by trim).
    std::size_t firstStepHandles = 0;
    bool firstStepBacked = true;
};
