#pragma once

// One streaming-callback registration and the body of its thread: waits for a record on the
// registration's own client queue, takes it and hands it to the callback.
//
// Threads: Begin and Retire run on the caller's thread (or on the callback thread itself when a
// callback stops streaming from inside Invoke); the thread body runs on the callback thread and
// holds its own reference to this object, so a stop or a reset that drops the registry's
// reference frees nothing under it. runLock guards only the run number; it is never held while
// the callback runs.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "common/ClientQueue.h"
#include "streaming/LibDsaStreamingCallback.h"

class ImpHalqInherent;

class ImpDsaCallbackThread {
public:
    ImpDsaCallbackThread(ImpHalqInherent* session, boost::intrusive_ptr<DigitizerClient> queue,
                         LibDsaStreamingCallback* sink);

    // A new streaming period: the queue emptied, reopened and subscribed to `ids`. Returns the
    // period's run number, for Run.
    uint64_t Begin(const std::vector<int32_t>& ids);
    // The period is over: the queue is unsubscribed, closed and emptied, so it fills no memory
    // while no thread drains it.
    void Retire();
    // The thread body for period `run`. Returns on an interruption, or after queuing a thread
    // error when the fetch or the callback fails; nothing escapes.
    void Run(uint64_t run);

    ImpHalqInherent* root;
    boost::intrusive_ptr<DigitizerClient> client;
    LibDsaStreamingCallback* callback;

private:
    // Retire, unless a later Begin has handed the queue to another period.
    void RetireRun(uint64_t run);
    void RetireLocked();

    std::mutex runLock;
    uint64_t currentRun = 0;
};
