/*
 * Delivers tachometer timestamps either from a client queue, while streaming, or as a bare count
 * read from the module when not. Enabling creates the queue on first use, subscribes it to the
 * input's stream id, starts the flush and only then raises the streaming flag that Read and the
 * count query test. Disabling closes and unsubscribes the queue but keeps it for the next enable.
 * A mutex, a condition variable and a reader count let Reads wait on other threads while the FIFO
 * is woken, resumed or destroyed.
 */
#include "dsa/tach_dio/ImpDsaTachFifo.h"

#include <algorithm>
#include <limits>
#include <new>
#include <string>

#include "common/ClientQueue.h"
#include "common/StreamManager.h"
#include "dsa/session/ImpDsa.h"
#include "dsa/session/ModelOperation.h"
#include "transport/ErrorStore.h"
#include "transport/InternalException.h"
#include "transport/ZureObject.h"
#include "transport/ZureTransfer.h"

namespace {

constexpr int32_t E_IVI_INVALID_VALUE = static_cast<int32_t>(0x80047010U);
constexpr int32_t E_IVI_OUT_OF_MEMORY = static_cast<int32_t>(0x80047056U);

// For codes whose message takes no arguments; failures that need text filled in build their
// exception at the place they occur.
[[noreturn]] void Refuse(ImpHalqInherent& root, int32_t code)
{
    throw InternalException(code, root.errorStore.formatMessage(code));
}

// Counts a Read inside the FIFO for the destructor, which waits until none is left.
class ReaderGuard {
public:
    ReaderGuard(std::mutex& mutex, std::condition_variable& left, int& readers)
        : mutex_(mutex), left_(left), readers_(readers)
    {
        // The count changes under the mutex that the destructor waits with, so no change can slip
        // between its test and its sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        ++readers_;
    }
    ~ReaderGuard()
    {
        // Notified under the lock: once the destructor holds it, this Read touches nothing more.
        std::lock_guard<std::mutex> lock(mutex_);
        --readers_;
        left_.notify_all();
    }
    ReaderGuard(const ReaderGuard&) = delete;
    ReaderGuard& operator=(const ReaderGuard&) = delete;

private:
    std::mutex& mutex_;
    std::condition_variable& left_;
    int& readers_;
};

} // namespace

// Allows 200 ms per wanted count, capped by the caller's maximum unless that is -1, and never less
// than 1000 ms. Ten counts give 2000; a maximum of 1500 lowers that to 1500, but a maximum of 100
// ends at 1000 because the floor is applied after the cap.
uint32_t TachReadTimeout(int64_t wantedCounts, int32_t maxTimeMilliseconds)
{
    // A wanted count is at most 2^32 (a queue size) in magnitude, so the product stays in range.
    int64_t timeout = wantedCounts * 200;
    if (maxTimeMilliseconds != -1)
        timeout = std::min<int64_t>(timeout, maxTimeMilliseconds);
    // The floor also absorbs negative products and negative maximums, so the cast below never sees
    // a value under zero. At the other end, 30,000,000 counts give 6,000,000,000, which is cut to
    // the largest uint32_t instead of wrapping.
    timeout = std::max<int64_t>(timeout, 1000);
    return static_cast<uint32_t>(std::min<int64_t>(timeout, std::numeric_limits<uint32_t>::max()));
}

ImpDsaTachFifo::ImpDsaTachFifo(int32_t group, ImpHalqInherent* session) : tachGroup(group), root(session)
{
    HALQ_MODEL_BIND(HALQ_TACH_FIFO_MEMBERS, LibDsaTachFifo)
}

// Closing the queue first wakes a waiting Read; otherwise the wait below could last as long as
// that Read's timeout. The members may go only once the reader count is back to zero.
ImpDsaTachFifo::~ImpDsaTachFifo()
{
    if (client)
        client->close();
    std::unique_lock<std::mutex> lock(readersMutex);
    readersLeft.wait(lock, [this] { return readers == 0; });
}

// Returns a counted reference, so the queue stays alive for the caller whatever happens to the
// member afterwards.
boost::intrusive_ptr<TachClient> ImpDsaTachFifo::RequireClient() const
{
    if (!client)
        throw InternalException(E_HALQDSA_INTERNAL,
                                root->errorStore.formatMessage(E_HALQDSA_INTERNAL, "the tach FIFO has no client queue"));
    return client;
}

int32_t ImpDsaTachFifo::Clear()
{
    // This put acts on the module's FIFO; the client queue is cleared separately, when streaming
    // is enabled.
    return RunModelOperation(*root, OperationFrame{Ladder::M, "", "Clear"}, {}, [&] {
        root->clientManager->putGroup(tachGroup, "fifo/clear", zure::Object(int64_t{0}));
    });
}

int32_t ImpDsaTachFifo::Read(int32_t maxTimeMilliseconds, int32_t numCounts, int32_t& actualCounts,
                             std::vector<double>& timeSeconds, std::vector<double>& timeFraction)
{
    // Constructed outside the operation, so every way out of it, refusals included, is counted
    // until the operation has completely returned.
    ReaderGuard inside(readersMutex, readersLeft, readers);
    OperationFrame frame{Ladder::M, "ImpDsaTachFifo::Read", "Read"};
    frame.takesRecords = true;
    return RunModelOperation(
        *root, frame, {{"num_counts", numCounts}, {"max_time_milliseconds", maxTimeMilliseconds}}, [&] {
            // The checks run in a fixed order: data reader, streaming, then a zero count. The
            // output arguments are reset only after all of them and the overflow check have
            // passed, so a refused call leaves them as they were.
            if (!root->options.dataReaderEnabled)
                throw InternalException(E_HALQDSA_DATA_READER_DISABLED,
                                        root->errorStore.formatMessage(E_HALQDSA_DATA_READER_DISABLED, "Read"));
            if (!streaming.load())
                Refuse(*root, E_HALQDSA_NOT_STREAMING);
            if (numCounts == 0)
                throw InternalException(E_IVI_INVALID_VALUE,
                                        root->errorStore.formatMessage(E_IVI_INVALID_VALUE, "0",
                                                                       "ImpDsaTachFifo::Read", "num_counts"));
            // Our own reference: a Close or Reset on another thread may drop the FIFO's meanwhile.
            const boost::intrusive_ptr<TachClient> queue = RequireClient();
            queue->checkFifoOverflow();
            // A negative count other than -1 turns into a huge unsigned one: never reached, so
            // the wait runs out and every queued count is taken.
            std::size_t wanted = numCounts == -1 ? queue->size() : static_cast<std::size_t>(int64_t{numCounts});
            actualCounts = 0;
            timeSeconds.clear();
            timeFraction.clear();
            // Kept signed for the timeout. With 12 counts queued, -1 wants 12 and allows 2400 ms;
            // a request of -5 gives -1000, which TachReadTimeout raises to 1000 ms.
            const int64_t signedWanted = numCounts == -1 ? static_cast<int64_t>(wanted) : numCounts;
            // An unfulfilled wait is not an error: the request shrinks to what is queued, so
            // asking for 10 when 4 have arrived returns 4. The reported count comes from
            // fetchCounts, not from the request.
            if (!queue->waitForRecords(wanted, TachReadTimeout(signedWanted, maxTimeMilliseconds)))
                wanted = queue->size();
            actualCounts = static_cast<int32_t>(queue->fetchCounts(wanted, timeSeconds, timeFraction));
        });
}

int32_t ImpDsaTachFifo::get_Count(int32_t& value)
{
    return RunModelOperation(*root, Ladder::P, "ImpDsaTachFifo::get_Count", "Count", [&] { value = QueryCount(); });
}

int32_t ImpDsaTachFifo::QueryCount()
{
    // While streaming, the answer is the number of records waiting in the client queue; otherwise
    // the module is asked for its own count.
    if (streaming.load()) {
        const boost::intrusive_ptr<TachClient> queue = RequireClient();
        queue->checkFifoOverflow();
        return static_cast<int32_t>(queue->size());
    }
    int32_t count = 0;
    root->ReadGroupInt32(tachGroup, "fifo/count", count);
    return count;
}

int32_t ImpDsaTachFifo::get_StreamingEnabled(bool& value)
{
    return RunModelOperation(*root, Ladder::P, "ImpDsaTachFifo::get_StreamingEnabled", "StreamingEnabled",
                             [&] { value = streaming.load(); });
}

int32_t ImpDsaTachFifo::put_StreamingEnabled(bool value)
{
    return RunModelOperation(*root, Ladder::P, "ImpDsaTachFifo::put_StreamingEnabled", "StreamingEnabled",
                             {{"val", value}}, [&] {
                                 // Handled before the option checks, so streaming can be turned
                                 // off even when the options would refuse turning it on.
                                 if (!value) {
                                     DisableStreaming();
                                     return;
                                 }
                                 if (root->options.ddsData)
                                     throw InternalException(
                                         E_HALQDSA_CONFIGURATION_CONFLICT,
                                         root->errorStore.formatMessage(E_HALQDSA_CONFIGURATION_CONFLICT,
                                                                        "StreamingEnabled", "True", "DDS", "Enabled"));
                                 if (!root->options.dataReaderEnabled)
                                     throw InternalException(E_HALQDSA_DATA_READER_DISABLED,
                                                             root->errorStore.formatMessage(
                                                                 E_HALQDSA_DATA_READER_DISABLED, "StreamingEnabled"));
                                 EnableStreaming();
                             });
}

void ImpDsaTachFifo::EnableStreaming()
{
    // Read ahead of the streaming check, so the request goes out even when the call is then
    // refused as already streaming.
    const int32_t streamId = GetStreamId();
    if (streaming.load())
        Refuse(*root, E_HALQDSA_ALREADY_STREAMING);
    // A queue left by an earlier enable is reused, so creation happens once per FIFO unless it
    // fails.
    if (!client) {
        boost::intrusive_ptr<TachClient> created;
        try {
            created = CreateClient();
        } catch (...) {
            // Whatever stopped it, no queue came: reported as the out-of-memory failure below.
        }
        if (!created)
            Refuse(*root, E_IVI_OUT_OF_MEMORY);
        // WakeReads and ResumeReads test the pointer under this mutex, so it is assigned under it
        // too. Creation stays outside the lock.
        std::lock_guard<std::mutex> lock(readersMutex);
        client = std::move(created);
    }

    BringUpDataStreams(*root);
    if (auto* dsa = dynamic_cast<ImpDsa*>(root); dsa && dsa->streamingData) {
        int32_t memoryLimit = 0;
        dsa->streamingData->MemoryLimit.get(memoryLimit);
        // The shift passes on a quarter of the property's value: 4096 becomes 1024. Without an
        // ImpDsa root or its streaming object the manager's limit is left alone.
        root->streamManager->setMemoryLimit(memoryLimit >> 2);
    }

    client->clear();
    // A reused queue was closed by DisableStreaming and must be opened again before Reads can wait
    // on it. Subscription follows, so the queue is ready before the flush is started.
    client->reopen();
    client->setStreamIds({streamId});
    StartFlush();
    // Set only once the queue exists and is subscribed: a step above that fails leaves streaming
    // off, and a Read that sees the flag also sees the queue.
    streaming.store(true);
}

boost::intrusive_ptr<TachClient> ImpDsaTachFifo::CreateClient()
{
    return root->streamManager->createTachClient();
}

// Closes the queue but leaves the streaming flag set, which is how ResumeReads knows to open it
// again.
void ImpDsaTachFifo::WakeReads()
{
    std::lock_guard<std::mutex> lock(readersMutex);
    if (client)
        client->close();
}

void ImpDsaTachFifo::ResumeReads()
{
    std::lock_guard<std::mutex> lock(readersMutex);
    // The flag test keeps a queue closed by DisableStreaming from being reopened here.
    if (client && streaming.load())
        client->reopen();
}

// May be called when streaming was never enabled: with no queue, it only writes the flush stop and
// stores false.
void ImpDsaTachFifo::DisableStreaming()
{
    StopFlush();
    if (client) {
        // Wakes a Read waiting on another thread: it returns what it has, which is nothing.
        client->close();
        // The subscription is dropped before the stream is removed from the manager, so the queue
        // no longer names a stream that is going away.
        client->setStreamIds({});
        root->streamManager->removeStream(GetStreamId());
    }
    streaming.store(false);
}

int32_t ImpDsaTachFifo::GetStreamId()
{
    int32_t id = 0;
    root->ReadGroupInt32(tachGroup, "stream_id", id);
    return id;
}

void ImpDsaTachFifo::StartFlush()
{
    // A zure::BadTransfer is dropped here, so EnableStreaming carries on and raises the flag even
    // if this write did not get through.
    try {
        root->clientManager->putGroup(tachGroup, "flush", zure::Object(int64_t{-1}));
    } catch (const zure::BadTransfer&) {
    }
}

void ImpDsaTachFifo::StopFlush()
{
    // Dropped likewise, so a module that cannot be reached does not keep DisableStreaming from
    // closing the queue and waking its readers.
    try {
        root->clientManager->putGroup(tachGroup, "flush", zure::Object(int64_t{0}));
    } catch (const zure::BadTransfer&) {
    }
}
