#pragma once

#include <atomic>

// The flags that say "the active cards and the groups made from them must be rebuilt" are raised
// by channel calls, which hold their channel object's lock, while a call of the driver object
// (a Read's FIFO wait among them, with the driver object's lock let go) rebuilds from them. The
// rebuild takes the flag down before it reads the channels, so a raise that lands during the
// rebuild stays for the next call; a rebuild that throws raises it again. `force` rebuilds with
// the flag down (a group not made yet).
template <class Rebuild>
void RebuildIfStale(std::atomic<bool>& stale, bool force, Rebuild&& rebuild)
{
    if (!stale.exchange(false) && !force)
        return;
    try {
        rebuild();
    } catch (...) {
        stale = true;
        throw;
    }
}
