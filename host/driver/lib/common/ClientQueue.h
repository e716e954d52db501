#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/intrusive_ptr.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <tbb/concurrent_queue.h>
#include <tbb/spin_rw_mutex.h>

#include "libvrt/PacketJson.h"
#include "libvrt/VrtPacket.h"
#include "platform/OleAuto.h"

class ErrorStore;
class PacketAssembler;
class StreamManager;

// At most one packet per subscribed stream, in stream-id order, with a stream's events in front of
// its packet. The vector keeps its packets alive; it is made with one allocation on the card
// thread that completes the record, and freed with one by the reader.
using Record = std::vector<boost::intrusive_ptr<VRTDataPacket>>;

// The meeting point of the card I/O threads (through the client's PacketAssembler, which pushes
// whole records) and one reader, which waits for records and decodes them straight into its
// outputs. Reference counted; created by the stream manager and held by its assembler and reader.
class BaseClient {
public:
    BaseClient(ErrorStore& errors, StreamManager& manager);
    virtual ~BaseClient();
    BaseClient(const BaseClient&) = delete;
    BaseClient& operator=(const BaseClient&) = delete;

    virtual void push(Record& record);
    // The assembler dropped the packets of an instant some stream lost on the way: the next
    // fetch queues 0x00044000 "some data has been lost" (once for the losses noted before it).
    void noteInstantLost();
    // Blocks until a record is queued.
    virtual void pop(Record& record);
    // Empties the record queue; the result is the subclass's count since the previous clear.
    virtual std::size_t clear();
    // Records queued (counts for a tach client).
    virtual std::size_t size() const = 0;

    // Makes the ids the subscription of the client's assembler; nothing happens before the client
    // is registered.
    void setStreamIds(const std::vector<int32_t>& ids);
    // True when at least `count` records (counts for a tach client) are queued within `timeout`
    // milliseconds. Timeout 0 tests once. An interruption point.
    bool waitForRecords(std::size_t count, unsigned timeout);
    // Stream id -> packets waiting in the assembler. The client must be registered.
    std::map<uint32_t, std::size_t> getQueueInfo() const;

    bool isOpen() const { return open.load(); }
    // Whether the subscription takes only the streams the stream manager has enabled (the
    // measurement's); a client of a stream that flows on its own takes every stream it asked for.
    virtual bool followsEnabledStreams() const { return true; }
    // Drops the open flag and wakes every waiter, so a wait returns false at once and the fetches
    // take nothing; the queue keeps what it holds. reopen raises the flag again.
    void close();
    void reopen();
    const boost::shared_ptr<PacketAssembler>& getAssembler() const { return assembler; }

    friend void intrusive_ptr_add_ref(BaseClient* ptr);
    friend void intrusive_ptr_release(BaseClient* ptr);

protected:
    friend class PacketDistributor;

    // Only the fetches' own reader pops; a non-blocking pop for the fetch loops. A held record
    // comes first.
    bool tryPop(Record& record);
    // Puts a record the reader took but could not deliver back at the head of the queue, for the
    // next fetch. The concurrent queue cannot push at its front, so the record waits in a slot of
    // its own, before any held already. Fetches hold `fetchMutex` from their first take to their
    // last put-back, so that no other fetch takes a record between.
    void holdRecord(Record& record);
    // Puts the records a fetch took back at the head of the queue, in their order, before any
    // held already: a fetch that waited for its records and ended in a failure delivers none.
    void holdRecords(std::vector<Record>& taken);
    // After a push: wakes a waiter once the queue holds what it waits for.
    void wakeWaiter();
    bool hasHeldRecord() const { return heldCount.load(std::memory_order_acquire) != 0; }
    std::size_t heldRecords() const { return heldCount.load(std::memory_order_acquire); }
    void drainRecords();
    bool queueEmpty() const { return !hasHeldRecord() && records.empty(); }
    // The scale of a packet's integer samples: 1.0 for raw counts, else 2^-24.
    double sampleScale(const VRTDataPacket& packet) const;

    boost::condition_variable recordsAvailable;
    mutable boost::mutex mutex;
    // The smallest count the waiters in waitForRecords wait for (0: none waits; set under `mutex`),
    // and how many wait (under `mutex`). A push wakes the waiters only once that many are queued: a
    // wake per record would cost the card thread that formed it a wake-up under its assembler's
    // writer lock, and the reader a wake-up to find too few.
    std::atomic<std::size_t> awaited{0};
    int waiters = 0;
    std::atomic<int32_t> m_refcount{0};
    ErrorStore& errorStore;
    StreamManager& streamManager;
    std::atomic<bool> open{true};
    // Instants dropped since the last clear, and whether a fetch has yet to report the latest.
    std::atomic<uint64_t> instantsLost{0};
    std::atomic<bool> lossUnreported{false};
    tbb::concurrent_bounded_queue<Record> records;
    boost::shared_ptr<PacketAssembler> assembler;

    // Held by a fetch from its first take to its last put-back. Readers on several threads then
    // take records one fetch after the other, and a record one of them puts back is the next one
    // taken; without it a second fetch's put-back would replace the first one's in the held slot,
    // and records taken meanwhile would pass the one put back.
    boost::mutex fetchMutex;

private:
    // Guards `held` against a clear from another thread; the count lets the fetches skip the
    // lock when nothing is held. The head of the queue is the last record of `held`.
    boost::mutex heldMutex;
    std::vector<Record> held;
    std::atomic<std::size_t> heldCount{0};
};

// What a fetch that takes the records while they arrive asks of its caller once the queue runs
// dry before it has them all: a Read, which waits with its locks let go (the fetch lets its own
// go for the call) and decides how a wait that ends short ends the fetch.
class RecordArrival {
public:
    enum class Outcome {
        // More records are queued: the fetch takes them and asks again when it runs dry.
        Arrived,
        // No more will come in time: the fetch takes what is queued now and ends.
        TakeWhatIsQueued,
        // The fetch fails: every record it took goes back to the head of the queue, in its order,
        // and it delivers none.
        PutBack,
    };
    virtual ~RecordArrival() = default;
    // Waits until `batch` records are queued, or fewer when fewer are left of the fetch's;
    // `taken` records the fetch holds so far.
    virtual Outcome await(std::size_t taken, std::size_t batch) = 0;
};

// A packet a fetch will describe in its context text; `warned` when the fetch already queued the
// decode warning of that data packet.
struct DescribedPacket {
    VRTDataPacket* packet;
    bool warned;
};

// A data packet whose samples a long fetch converts in parallel parts once its records are taken:
// the packet's place in its record, its slot in the samples (offset, and the room the record left
// from there), its scale, and whether its part lets it go once converted (its record is neither
// put back nor left to describe).
struct DeferredPacket {
    boost::intrusive_ptr<VRTDataPacket>* packet;
    std::size_t offset;
    std::size_t room;
    double scale;
    bool release;
};

// What a record fetch reuses from call to call: the records taken, the names and the parts of the
// context text, the packets left to describe or to convert, the merged text.
struct FetchBuffers {
    std::vector<Record> taken;
    std::vector<DeferredPacket> deferred;
    std::string names;
    std::vector<std::pair<uint64_t, std::string>> knownNames;
    std::vector<DescribedPacket> described;
    std::string dataElements;
    std::string contextOnlyElements;
    std::vector<std::string> parts;
    std::string context;
    ContextTextCache contextTexts;
};

// Records of analog and DIO channels.
class DigitizerClient : public BaseClient {
public:
    DigitizerClient(ErrorStore& errors, StreamManager& manager);
    ~DigitizerClient() override;

    void push(Record& record) override;
    // Returns the records pushed since the previous clear.
    std::size_t clear() override;
    std::size_t size() const override;
    // The records pushed since the previous clear; reading it clears nothing.
    uint32_t recordCount() const { return recordsPushed.load(); }
    // The cards were told to send `records` more records (a Read's flush); counted until the
    // next clear.
    void noteFlushed(std::size_t records) { flushed.fetch_add(records, std::memory_order_relaxed); }
    // The records queued and those the cards were told to send that no record pushed yet: a Read
    // that ended short leaves both for the next, which asks the cards only for the rest.
    std::size_t recordsReadyOrOnTheWay() const;
    // Returns once the records that a fetch which took them while they arrived left to be let go
    // are gone (such a fetch hands its thousands of records to the conversion worker to let go
    // after it returns). A Read calls it before it asks the cards for more, so that their receive
    // buffers are free again; a clear and the destructor call it too.
    void awaitRelease();

    // Takes at most maxRecords whole records: samples decoded one packet after the other, one
    // seconds/fractions entry and one name per data packet, the context descriptions merged.
    // Every data packet keeps a slot of its payload length in the samples; a packet that yields
    // fewer samples (a decoding that only warns, a class without samples) is zero-filled to it,
    // so the packets after it stay at their channel's place.
    // A closed client or an empty queue returns 0 and leaves the outputs untouched. Running out
    // of memory queues 0x80047056 and returns the records finished before it; the record in hand
    // stays queued. Decoder warnings are queued and the fetch goes on; other decoder failures
    // throw HalqStreamException. A fetch that takes a record carrying a FIFO overflow queues
    // 0x00044000 once (the description is in the context text, as a dropped trigger's is).
    // With an `arrival`, the fetch starts on an empty queue, converts the records queued while
    // the others come and asks `arrival` to wait whenever the queue runs dry before it has
    // maxRecords (RecordArrival). Its records are the ones a fetch after that wait would take.
    // A fetch that ends put back takes nothing: the outputs keep their sizes and the texts are
    // left as they were.
    std::size_t fetchRecords(std::size_t maxRecords, std::string& names, std::vector<double>& samples,
                             std::vector<double>& seconds, std::vector<double>& fractions, std::string& context,
                             RecordArrival* arrival = nullptr);
    // Caller buffers: *sampleCount gives the capacity of `samples`, *secondsSize and
    // *fractionsSize those of the timestamp arrays, *namesSize and *contextSize the text buffer
    // sizes (NUL included; 0 or a null buffer: the text is not built). A record whose samples,
    // timestamps or texts do not fit ends the fetch and stays at the head of the queue for the
    // next call; the call returns the records that fit. On return *sampleCount, *secondsSize,
    // *fractionsSize, *namesSize and *contextSize hold what was written: all 0, and the texts
    // empty, when nothing is taken (also on a closed client). When not even the first record
    // fits, *doesNotFit is set, the texts are empty and the sizes hold what that record needs: its
    // samples and timestamp entries, and its texts' sizes with the NUL (0 for a text not asked
    // for); the caller's arrays are then as they were.
    std::size_t fetchRecordsToArrays(std::size_t maxRecords, char* names, std::size_t* namesSize, double* samples,
                                     std::size_t* sampleCount, double* seconds, std::size_t* secondsSize,
                                     double* fractions, std::size_t* fractionsSize, char* context,
                                     std::size_t* contextSize, bool* doesNotFit = nullptr);
    // COM form: null arrays become new VT_R8 vectors; a given array must hold VT_R8, else
    // E_INVALIDARG (HRESULT thrown as HalqStreamException with that code) before anything is taken.
    // The arrays grow; a record an array cannot grow for (a fixed-size array) stays queued as in
    // the caller-buffer form.
    // An `arrival` as in fetchRecords.
    int fetchRecordsToSafeArrays(int maxRecords, BSTR* names, SAFEARRAY** samples, SAFEARRAY** seconds,
                                 SAFEARRAY** fractions, BSTR* context, RecordArrival* arrival = nullptr);

private:
    // Under fetchMutex: takes at most maxRecords records and decodes them into `out`, the loss of
    // an instant noted since the last fetch reported with them. Every fetch form comes here.
    // With an `arrival`, `fetching` (held) is let go for its waits.
    template <class Output, class Result>
    void fetchLocked(Output& out, std::size_t maxRecords, std::vector<Record>& taken, Result& result,
                     RecordArrival* arrival = nullptr, boost::unique_lock<boost::mutex>* fetching = nullptr);
    // Lets the records a fetch took go: a fetch that kept many until its end (`kept`) hands them to
    // the conversion worker, after the one it handed over before is done.
    void releaseRecords(std::vector<Record>& taken, bool kept);
    // Under releaseLock: returns once the records handed to the worker are gone.
    void joinReleaseLocked();
    struct PendingRelease;

    std::atomic<uint32_t> recordsPushed{0};
    std::atomic<uint64_t> flushed{0};
    // Records the fetches handed to their callers since the last clear.
    std::atomic<uint64_t> handedOut{0};
    // What the fetches reuse from call to call, so that a steady reader (a callback thread taking
    // one record per call, a Read of many cards) allocates nothing per record or per Read for its
    // texts. A second reader meanwhile finds it taken and uses buffers of its own.
    boost::mutex scratchLock;
    FetchBuffers scratch;
    // The records handed to the worker to let go; `releasePending` lets awaitRelease skip the lock
    // when none are.
    boost::mutex releaseLock;
    std::atomic<bool> releasePending{false};
    std::unique_ptr<PendingRelease> pendingRelease;
};

// Records of tach FIFO streams; its size is the number of counts queued.
class TachClient : public BaseClient {
public:
    TachClient(ErrorStore& errors, StreamManager& manager);
    ~TachClient() override;

    void push(Record& record) override;
    void pop(Record& record) override;
    // Returns the counts pushed since the previous clear.
    std::size_t clear() override;
    std::size_t size() const override;
    // A tach FIFO streams whether or not a measurement runs.
    bool followsEnabledStreams() const override { return false; }

    // Takes whole records while their counts fit in maxCounts; appends counts and times (seconds).
    // The vectors are expected empty.
    std::size_t fetchCounts(std::size_t maxCounts, std::vector<double>& counts, std::vector<double>& times);
    // Throws HalqStreamException 0x8004400d with the gathered context descriptions once a fetched
    // FIFO overflow has been reached by the reader (the queue is empty).
    void checkFifoOverflow();

    // A packet's count: its payload length, halved for count/time pair packets.
    static uint32_t packetCounts(const VRTDataPacket& packet);
    static uint32_t recordCounts(const Record& record);

private:
    bool popWithSize(Record& record);

    mutable tbb::spin_rw_mutex sizeLock;
    std::deque<uint32_t> recordSizes;
    std::atomic<uint32_t> totalCounts{0};
    std::atomic<uint32_t> queuedCounts{0};
    // The descriptions of the context-only packets fetched, as DescriptionElements.
    std::string m_context_text;
    bool overflow = false;
};

// The merged context text of description elements (DescriptionElements in PacketJson.h), the
// data packets' first: one JSON array, or "" when both are empty.
std::string MergeContextJson(std::string_view dataDescriptions, std::string_view contextOnlyDescriptions);
std::string JoinChannelNames(const std::vector<std::string>& names);
