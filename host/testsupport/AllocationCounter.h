#pragma once

// Counts the global operator new on the threads that ask for it; every other allocation goes on as
// usual. It replaces the program's operator new and delete, so one source file of a test or
// benchmark program includes it, no more.
//
// Every plain and nothrow form, scalar and array, is replaced: a form left to the runtime (say the
// nothrow new the COM objects are made with) would pair its allocation with our free, which the
// sanitizers report as a mismatch.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace halqtest {

// Set on a thread while its allocations are to be counted (other threads' work is not the
// measured call's).
inline thread_local bool countingAllocations = false;
inline std::atomic<uint64_t> allocations{0};
// A fault on the thread that sets it: its allocation after this many more fails (-1: none does),
// as when memory runs out there.
inline thread_local int64_t failAfterAllocations = -1;

inline void* CountedAllocate(std::size_t size) noexcept
{
    if (countingAllocations)
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (failAfterAllocations >= 0 && failAfterAllocations-- == 0)
        return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

} // namespace halqtest

// GCC cannot see that the replaced new and delete pair malloc with free, wherever they are inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size)
{
    if (void* memory = halqtest::CountedAllocate(size))
        return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return halqtest::CountedAllocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return halqtest::CountedAllocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
