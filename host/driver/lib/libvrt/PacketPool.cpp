/*
 * Hands out a card's receive buffers from `handles`, a list in region order that `next` walks and
 * wraps. Public methods that touch the lists take `lock` and leave the work to takeNextLocked and
 * growLocked, which expect it held. Growth appends one region with its handles and moves `next` to
 * the first new one. `batch` and `batchEnd` remember the last nextBuffers so that returnBuffers
 * can step back over its unfilled tail.
 */
#include "libvrt/PacketPool.h"

#include <limits>

#include "transport/HalqStreamException.h"

namespace {

constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x80047056U);

[[noreturn]] void ThrowOutOfMemory() {
    throw HalqStreamException(kOutOfMemory, "Could not allocate necessary memory.");
}

}  // namespace

PacketPool::PacketPool(uint32_t words, std::size_t initialBufferCount, bool backed) : wordsPerBuffer(words) {
    std::lock_guard<std::mutex> guard(lock);
    growLocked(initialBufferCount, backed);
    firstStepHandles = handles.size();
    firstStepBacked = backed;
}

void PacketPool::backFirstStep() {
    boost::intrusive_ptr<PacketRegion> first;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (firstStepBacked || regions.empty())
            return;
        // Set before the pages are touched, so a second call returns without waiting for them. The
        // reference taken next keeps the region alive outside the lock.
        firstStepBacked = true;
        first = regions.front();
    }
    first->back();
}

PacketPool::~PacketPool() {
    std::lock_guard<std::mutex> guard(lock);
    handles.clear();
    regions.clear();
}

PacketBufferHandlePtr PacketPool::takeNextLocked() {
    if (next >= handles.size())
        next = 0;
    // growLocked leaves `next` at the first new buffer: with 256 handles and the one at 0 active,
    // the pool grows to 384, hands out 256 and leaves `next` at 257.
    if (handles.empty() || handles[next]->isActive())
        growLocked(handles.size() + growthStep);
    return handles[next++];
}

PacketBufferHandlePtr PacketPool::nextBuffer() {
    std::lock_guard<std::mutex> guard(lock);
    batch = 0;
    return takeNextLocked();
}

std::size_t PacketPool::nextBuffers(std::size_t max, PacketBufferHandlePtr* out) {
    std::lock_guard<std::mutex> guard(lock);
    batch = 0;
    out[0] = takeNextLocked();
    std::size_t taken = 1;
    while (taken < max && next < handles.size() && !handles[next]->isActive())
        out[taken++] = handles[next++];
    batchEnd = next;
    batch = taken;
    return taken;
}

void PacketPool::returnBuffers(std::size_t count) {
    std::lock_guard<std::mutex> guard(lock);
    if (batch == 0 || next != batchEnd || count > batch)
        return;
    // After handles 5 to 12 went out, `next` is 13; returning 3 makes it 10. Clearing `batch`
    // turns a second return into a no-op.
    next -= count;
    batch = 0;
}

std::size_t PacketPool::grow(std::size_t target) {
    std::lock_guard<std::mutex> guard(lock);
    return growLocked(target);
}

std::size_t PacketPool::growLocked(std::size_t target, bool backed) {
    const std::size_t current = handles.size();
    if (target <= current)
        return 0;
    const std::size_t max = limit.load(std::memory_order_relaxed);
    if (max != 0 && current > max)
        ThrowOutOfMemory();
    // With 100 buffers, a limit of 150 and a target of 228, 50 are added.
    std::size_t add = target - current;
    if (max != 0 && target > max)
        add = max - current;
    if (add == 0 || wordsPerBuffer == 0 || add > std::numeric_limits<std::size_t>::max() / wordsPerBuffer)
        ThrowOutOfMemory();

    boost::intrusive_ptr<PacketRegion> region(PacketRegion::create(add * wordsPerBuffer, backed));
    // Both lists get their room before either changes, so a throw up to here leaves the pool as it
    // was.
    regions.reserve(regions.size() + 1);
    handles.reserve(current + add);
    PacketBuffer* buffer = PacketBuffer::create(region, add, wordsPerBuffer);
    // The handles hold the region from here on; no allocation below can fail.
    regions.push_back(std::move(region));
    for (std::size_t i = 0; i < add; ++i)
        handles.emplace_back(&buffer->handle(i));
    next = current;
    batch = 0;
    return add;
}

void PacketPool::trim() {
    std::lock_guard<std::mutex> guard(lock);
    if (regions.size() > 1) {
        regions.resize(1);
        handles.resize(firstStepHandles);
    }
    next = 0;
    batch = 0;
}

std::size_t PacketPool::bufferCount() const {
    std::lock_guard<std::mutex> guard(lock);
    return handles.size();
}

std::size_t PacketPool::regionCount() const {
    std::lock_guard<std::mutex> guard(lock);
    return regions.size();
}

std::size_t PacketPool::activeBufferCount() const {
    std::lock_guard<std::mutex> guard(lock);
    std::size_t active = 0;
    for (const PacketBufferHandlePtr& handle : handles)
        active += handle->isActive() ? 1 : 0;
    return active;
}
