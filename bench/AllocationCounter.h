#pragma once

// Counts the global operator new on the threads that ask for it; every other allocation goes on as
// usual. It replaces the program's operator new and delete, so one source file of a benchmark
// program includes it, no more.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace halqbench {

// Set on a thread while its allocations are to be counted (other threads' work is not the
// measured call's).
inline thread_local bool countingAllocations = false;
inline std::atomic<uint64_t> allocations{0};

} // namespace halqbench

// GCC cannot see that the replaced new and delete pair malloc with free, wherever they are inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size)
{
    if (halqbench::countingAllocations)
        halqbench::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
