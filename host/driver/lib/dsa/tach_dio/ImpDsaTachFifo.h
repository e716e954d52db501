#pragma once

// The FIFO of time-stamped counts that a module keeps for one tach channel. Clear and, while not
// streaming, Count act on the module's FIFO; with streaming on, the module sends the counts on the
// channel's stream, the stream manager queues them in a TachClient and Read waits on that queue.
//
// Locking: calls arrive under the lock of the tach channel's COM object, except DisableStreaming
// and the destructor, which the root runs under the driver object's lock (Close, Reset, a
// rebuild). A Read may therefore be waiting on another thread while either runs: both close the
// client queue, so the wait ends at once, and the destructor waits until that Read has left.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "dsa/session/ModelTables.h"

class ImpHalqInherent;
class TachClient;

// The FIFO's members in slot order, every body written by hand. Read's `timeSeconds` and
// `timeFraction` get one element per count taken; they are left as passed when the call is refused.
#define HALQ_TACH_FIFO_MEMBERS(METHOD, PROPERTY, C)                                                                \
    METHOD(C, Clear, , BODY, ())                                                                                   \
    METHOD(C, Read,                                                                                                \
           ((int32_t, maxTimeMilliseconds))((int32_t, numCounts))((int32_t&, actualCounts))(                       \
               (std::vector<double>&, timeSeconds))((std::vector<double>&, timeFraction)),                         \
           BODY, ())                                                                                               \
    PROPERTY(C, Count, int32_t, int32_t, RO, BODY, ())                                                             \
    PROPERTY(C, StreamingEnabled, bool, bool, RW, BODY, ())

class LibDsaTachFifo {
public:
    LibDsaTachFifo() = default;
    virtual ~LibDsaTachFifo() = default;
    LibDsaTachFifo(const LibDsaTachFifo&) = delete;
    LibDsaTachFifo& operator=(const LibDsaTachFifo&) = delete;

    HALQ_MODEL_PURE(HALQ_TACH_FIFO_MEMBERS, DSA)

    // Empty until the implementing constructor binds them; Count is read-only.
    HALQ_MODEL_DELEGATES(HALQ_TACH_FIFO_MEMBERS, DSA, LibDsaTachFifo)
};

// Read's wait in milliseconds: 200 per wanted count, no more than `maxTimeMilliseconds` unless it
// is -1, never less than 1000. Worked out in 64 bits and capped at the largest unsigned 32-bit
// wait, so a large count cannot wrap into a short one.
uint32_t TachReadTimeout(int64_t wantedCounts, int32_t maxTimeMilliseconds);

class ImpDsaTachFifo : public LibDsaTachFifo {
public:
    // `session` is the ImpDsa root; `group` the tach channel's one-address group.
    ImpDsaTachFifo(int32_t group, ImpHalqInherent* session);
    // Closes the client queue and waits for a Read still inside; sends nothing to the module.
    ~ImpDsaTachFifo() override;

    HALQ_MODEL_OVERRIDES(HALQ_TACH_FIFO_MEMBERS, DSA)

    // Ends a Read waiting on another thread at once, and makes Reads that come before ResumeReads
    // or the next EnableStreaming return what is queued without waiting: the client queue closes.
    // Sends nothing and takes neither the channel object's lock nor the model's items, so Close
    // and Reset run it before they wait for those, which a waiting Read holds.
    void WakeReads();
    // Opens the queue again after WakeReads when streaming is still on (a Reset that failed before
    // it turned streaming off).
    void ResumeReads();

    // No trace and no translation: failures pass to the caller's frame.
    void EnableStreaming();
    void DisableStreaming();
    // "stream_id", read afresh each time.
    int32_t GetStreamId();

    int32_t tachGroup;

protected:
    // The stream manager's new client queue; a null one counts as a queue that cannot be made.
    virtual boost::intrusive_ptr<TachClient> CreateClient();

private:
    int32_t QueryCount();
    void StartFlush();
    void StopFlush();
    // The queue a set streaming flag always has; 0x80044000 if it is missing.
    boost::intrusive_ptr<TachClient> RequireClient() const;

    std::atomic<bool> streaming{false};
    boost::intrusive_ptr<TachClient> client;
    ImpHalqInherent* root;

    // Reads inside the object, for the destructor to wait on. It also guards the client pointer's
    // replacement against WakeReads and ResumeReads, which run without the channel object's lock.
    std::mutex readersMutex;
    std::condition_variable readersLeft;
    int readers = 0;
};
