#include "common/ClientQueue.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <list>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

#include <boost/chrono.hpp>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "common/FetchOutputs.h"
#include "common/PacketAssembler.h"
#include "common/StreamManager.h"
#include "libvrt/PacketDecoder.h"
#include "libvrt/PacketJson.h"
#include "transport/DDSDataTypes.h"
#include "transport/ErrorStore.h"

namespace {

constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x80047056U);
constexpr int32_t kInvalidVrtData = static_cast<int32_t>(0x8004400EU);
constexpr int32_t kFifoOverflow = static_cast<int32_t>(0x8004400DU);
constexpr int32_t kNewerRevision = 0x00044001;
constexpr int32_t kFifoOverflowOccurred = 0x00044000;

// An output that has no room left (a fixed-size or unredimensionable array, a full caller
// buffer): handled like an allocation failure.
struct OutputFull {};

// The packets a fetch describes as it meets them, while their words and fields are still in the
// cache. A longer fetch of records already queued notes the packets after them and describes
// those in parallel parts once its last record is decoded, so that it does not end in a long pass
// on one thread.
constexpr std::size_t kDescribedAsMet = 8192;
// Descriptions one part holds.
constexpr std::size_t kDescriptionsPerTask = 128;
using fetchoutputs::kConvertedInPartsFrom;
using fetchoutputs::kSamplesPerPart;
// The most samples a fetch that waits for its records sizes its outputs for before they are in:
// a count of records that may never come asks for no more memory than this ahead of them.
constexpr std::size_t kSizedForArrivingSamples = std::size_t{64} << 20;
// A reused buffer that grew beyond this for one long fetch is let go after it.
constexpr std::size_t kKeptBufferBytes = std::size_t{16} << 20;

bool HasDecodeProblem(const VRTDataPacket& packet) {
    return std::any_of(packet.contexts.begin(), packet.contexts.end(),
                       [](const VRTContextPacketPtr& context) { return context->hasDecodeProblem(); });
}

bool HasFifoOverflow(const VRTDataPacket& packet) {
    return std::any_of(packet.contexts.begin(), packet.contexts.end(),
                       [](const VRTContextPacketPtr& context) { return context->fifoOverflow; });
}

// The context packets a record's texts read lie wherever the card threads made them, one after
// another behind pointers: met in turn, each costs the fetch a wait for memory of its own. The
// fetch asks for them a step ahead instead, so that their waits overlap: the contexts of the whole
// record when it takes it, then, packet by packet, the descriptors of the contexts two packets on
// and the first words of those one packet on.
void PrefetchContexts(const VRTDataPacket& packet) {
    for (const VRTContextPacketPtr& context : packet.contexts)
        __builtin_prefetch(context.get());
}

void PrefetchContextsAhead(const Record& record, std::size_t next) {
    if (next + 1 < record.size())
        for (const VRTContextPacketPtr& context : record[next + 1]->contexts)
            __builtin_prefetch(context->descriptor.get());
    if (next < record.size())
        for (const VRTContextPacketPtr& context : record[next]->contexts) {
            if (const uint32_t* const words = context->descriptor->seek(0).current) {
                __builtin_prefetch(words);
                __builtin_prefetch(words + 16);
            }
        }
}

using fetchoutputs::CopyText;

// Grows a sample count the way every fetch does: to the need plus eight times the shortfall, so
// that a long fetch reallocates a few times only; exactly the need when that would overflow.
std::size_t GrownSize(std::size_t needed, std::size_t current) {
    const std::size_t shortfall = needed - current;
    if (shortfall > (std::numeric_limits<std::size_t>::max() - needed) / 8)
        return needed;
    return needed + 8 * shortfall;
}

// Timestamp slots for the first record: one per packet for every record the fetch can take. The
// product is bounded by the records queued now, so that a caller's "all" (a huge maxRecords)
// neither overflows the multiplication nor asks for memory it will never fill; later records
// grow the outputs.
std::size_t FirstTimestampSize(std::size_t maxRecords, std::size_t queued, std::size_t packets) {
    const std::size_t records = std::max<std::size_t>(1, std::min(maxRecords, queued + 1));
    if (packets != 0 && records > std::numeric_limits<std::size_t>::max() / packets)
        return packets;
    return records * packets;
}

// Sample slots for the first record: its samples for every record queued now (at most
// maxRecords), so that a reader that reuses its array for fetches of one size finds it sized
// already and nothing is reallocated or zeroed again. 0 when the product overflows: the fetch
// then grows the output record by record.
std::size_t FirstSampleSize(std::size_t maxRecords, std::size_t queued, std::size_t recordSamples) {
    const std::size_t records = std::max<std::size_t>(1, std::min(maxRecords, queued));
    if (recordSamples != 0 && records > std::numeric_limits<std::size_t>::max() / recordSamples)
        return 0;
    return records * recordSamples;
}

// The room a fetch reserves in the caller's vector for the records it expects is new memory that
// the fetch then zeroes and writes in full. Faulted in a page at a time on the calling thread, the
// first fetch of a few cards' records spends longer in the kernel than in its conversion; the pages
// are backed beforehand instead, in parallel parts. Populating changes no byte.
void PopulateReserved(void* data, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    constexpr std::size_t kPopulatedFrom = std::size_t{8} << 20;
    constexpr std::size_t kPopulatedPart = std::size_t{4} << 20;
    if (bytes < kPopulatedFrom)
        return;
    const auto first = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) / page * page;
    const std::size_t parts = (end - first + kPopulatedPart - 1) / kPopulatedPart;
    // Isolated: the calling thread waits for these parts only, not for work another fetch spawned.
    tbb::this_task_arena::isolate([&] {
        tbb::parallel_for(std::size_t{0}, parts, [&](std::size_t part) {
            const std::uintptr_t from = first + part * kPopulatedPart;
            const std::uintptr_t to = std::min<std::uintptr_t>(end, from + kPopulatedPart);
            madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
        });
    });
#else
    (void)data;
    (void)bytes;
#endif
}

// The three output forms of the record fetch. Each keeps raw pointers to its sample and
// timestamp storage valid between its own calls.
class VectorOutput {
public:
    VectorOutput(std::vector<double>& samples, std::vector<double>& seconds, std::vector<double>& fractions)
        : samplesOut(samples), secondsOut(seconds), fractionsOut(fractions), samplesAtStart(samples.size()),
          secondsAtStart(seconds.size()), fractionsAtStart(fractions.size()) {}

    void sizeTimestamps(std::size_t n) {
        secondsOut.reserve(n);
        fractionsOut.reserve(n);
        if (secondsOut.size() < n)
            secondsOut.resize(n);
        if (fractionsOut.size() < n)
            fractionsOut.resize(n);
    }
    void ensureTimestamps(std::size_t n) {
        if (secondsOut.size() < n)
            secondsOut.resize(GrownSize(n, secondsOut.size()));
        if (fractionsOut.size() < n)
            fractionsOut.resize(GrownSize(n, fractionsOut.size()));
    }
    // A hint only: when the memory is not there the fetch grows the output as it goes. The room is
    // only reserved: a vector zeroes what it grows by, and a record's slot zeroed just before it is
    // written is still in the cache, while the whole fetch's zeroed at once would be written out to
    // memory first (a reader that takes one record, then many, grows its vector every time).
    void sizeSamples(std::size_t n) {
        if (samplesOut.capacity() >= n)
            return;
        try {
            const std::size_t kept = samplesOut.size();
            samplesOut.reserve(n);
            PopulateReserved(samplesOut.data() + kept, (n - kept) * sizeof(double));
        } catch (const std::bad_alloc&) {
        }
    }
    void ensureSamples(std::size_t needed) {
        if (samplesOut.size() >= needed)
            return;
        if (samplesOut.capacity() < needed) {
            try {
                samplesOut.reserve(GrownSize(needed, samplesOut.size()));
            } catch (const std::bad_alloc&) {
            }
        }
        samplesOut.resize(needed);
    }
    double* samples() { return samplesOut.data(); }
    double* seconds() { return secondsOut.data(); }
    double* fractions() { return fractionsOut.data(); }
    // Whether ensureSamples(needed) leaves the samples where they are.
    bool samplesStay(std::size_t needed) const { return needed <= samplesOut.capacity(); }
    // The most samples the output can take.
    std::size_t sampleLimit() const { return std::numeric_limits<std::size_t>::max(); }
    void finish(std::size_t samplesNeeded, std::size_t packets) {
        if (samplesOut.size() > samplesNeeded)
            samplesOut.resize(samplesNeeded);
        if (secondsOut.size() > packets)
            secondsOut.resize(packets);
        if (fractionsOut.size() > packets)
            fractionsOut.resize(packets);
    }
    // A fetch that delivers nothing after all (put back): the sizes the caller gave. The outputs
    // only grew, so this frees nothing and cannot fail.
    void restore() {
        samplesOut.resize(std::min(samplesOut.size(), samplesAtStart));
        secondsOut.resize(std::min(secondsOut.size(), secondsAtStart));
        fractionsOut.resize(std::min(fractionsOut.size(), fractionsAtStart));
    }

private:
    std::vector<double>& samplesOut;
    std::vector<double>& secondsOut;
    std::vector<double>& fractionsOut;
    const std::size_t samplesAtStart;
    const std::size_t secondsAtStart;
    const std::size_t fractionsAtStart;
};

class ArrayOutput {
public:
    ArrayOutput(double* samples, std::size_t samplesCapacity, double* seconds, std::size_t secondsCapacity,
                double* fractions, std::size_t fractionsCapacity)
        : samplesOut(samples), secondsOut(seconds), fractionsOut(fractions),
          sampleCapacity(samples ? samplesCapacity : 0),
          timestampCapacity(std::min(seconds ? secondsCapacity : 0, fractions ? fractionsCapacity : 0)) {}

    void sizeTimestamps(std::size_t) {}
    void sizeSamples(std::size_t) {}
    // The caller's arrays do not grow: a record whose timestamps do not fit is not written.
    void ensureTimestamps(std::size_t n) {
        if (n > timestampCapacity)
            throw OutputFull();
    }
    // A null array holds nothing.
    void ensureSamples(std::size_t needed) {
        if (needed > sampleCapacity)
            throw OutputFull();
    }
    double* samples() { return samplesOut; }
    double* seconds() { return secondsOut; }
    double* fractions() { return fractionsOut; }
    bool samplesStay(std::size_t) const { return true; }
    std::size_t sampleLimit() const { return sampleCapacity; }
    void finish(std::size_t, std::size_t) {}

private:
    double* samplesOut;
    double* secondsOut;
    double* fractionsOut;
    std::size_t sampleCapacity;
    std::size_t timestampCapacity;
};

// A VT_R8 SAFEARRAY held locked while the fetch works; redimensioning unlocks it for the call. It
// is the caller's variable: an array lent over the caller's memory is replaced by one of our own
// when it must grow.
class LockedDoubles {
public:
    explicit LockedDoubles(SAFEARRAY** variable) : variable(variable) { access(); }
    ~LockedDoubles() { release(); }
    LockedDoubles(const LockedDoubles&) = delete;
    LockedDoubles& operator=(const LockedDoubles&) = delete;

    std::size_t count() const { return (*variable)->rgsabound[0].cElements; }
    double* data() const { return data_; }
    // Throws OutputFull when the array cannot take the new size.
    void redim(std::size_t elements) {
        if (elements > std::numeric_limits<ULONG>::max())
            throw OutputFull();
        release();
        const bool owned = elements <= count() || fetchoutputs::OwnBeforeGrowing(variable);
        SAFEARRAYBOUND bound{static_cast<ULONG>(elements), 0};
        const HRESULT result = owned ? SafeArrayRedim(*variable, &bound) : E_OUTOFMEMORY;
        access();
        if (FAILED(result))
            throw OutputFull();
    }
    void release() {
        if (locked) {
            SafeArrayUnaccessData(*variable);
            locked = false;
            data_ = nullptr;
        }
    }

private:
    void access() {
        void* raw = nullptr;
        locked = SUCCEEDED(SafeArrayAccessData(*variable, &raw));
        data_ = static_cast<double*>(raw);
    }

    SAFEARRAY** variable;
    double* data_ = nullptr;
    bool locked = false;
};

class SafeArrayOutput {
public:
    SafeArrayOutput(SAFEARRAY** samples, SAFEARRAY** seconds, SAFEARRAY** fractions)
        : samplesOut(samples), secondsOut(seconds), fractionsOut(fractions), samplesAtStart(samplesOut.count()),
          secondsAtStart(secondsOut.count()), fractionsAtStart(fractionsOut.count()) {}

    // Grows only: a caller's array with room keeps it (a lent one could not take it back); finish
    // cuts what was not written.
    void sizeTimestamps(std::size_t n) {
        if (secondsOut.count() < n)
            secondsOut.redim(n);
        if (fractionsOut.count() < n)
            fractionsOut.redim(n);
    }
    void ensureTimestamps(std::size_t n) {
        if (secondsOut.count() < n)
            secondsOut.redim(GrownSize(n, secondsOut.count()));
        if (fractionsOut.count() < n)
            fractionsOut.redim(GrownSize(n, fractionsOut.count()));
    }
    // The array grows record by record, as its redimensioning may be refused.
    void sizeSamples(std::size_t) {}
    void ensureSamples(std::size_t needed) {
        if (samplesOut.count() >= needed)
            return;
        try {
            samplesOut.redim(GrownSize(needed, samplesOut.count()));
        } catch (const OutputFull&) {
            samplesOut.redim(needed);
        }
    }
    double* samples() { return samplesOut.data(); }
    double* seconds() { return secondsOut.data(); }
    double* fractions() { return fractionsOut.data(); }
    bool samplesStay(std::size_t needed) const { return needed <= samplesOut.count(); }
    std::size_t sampleLimit() const { return std::numeric_limits<ULONG>::max(); }
    // Trimming to fewer elements only frees memory; a failure there leaves the array longer.
    void finish(std::size_t samplesNeeded, std::size_t packets) {
        trim(samplesOut, samplesNeeded);
        trim(secondsOut, packets);
        trim(fractionsOut, packets);
        samplesOut.release();
        secondsOut.release();
        fractionsOut.release();
    }
    // A fetch that delivers nothing after all (put back): the sizes the caller gave.
    void restore() {
        trim(samplesOut, samplesAtStart);
        trim(secondsOut, secondsAtStart);
        trim(fractionsOut, fractionsAtStart);
        samplesOut.release();
        secondsOut.release();
        fractionsOut.release();
    }

private:
    static void trim(LockedDoubles& array, std::size_t n) {
        if (array.count() == n)
            return;
        try {
            array.redim(n);
        } catch (const OutputFull&) {
        }
    }

    LockedDoubles samplesOut;
    LockedDoubles secondsOut;
    LockedDoubles fractionsOut;
    const std::size_t samplesAtStart;
    const std::size_t secondsAtStart;
    const std::size_t fractionsAtStart;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// BaseClient

BaseClient::BaseClient(ErrorStore& errors, StreamManager& manager) : errorStore(errors), streamManager(manager) {
    held.reserve(1);
}

BaseClient::~BaseClient() {
    open.store(false);
    assembler.reset();
    records.clear();
}

void intrusive_ptr_add_ref(BaseClient* ptr) {
    [[maybe_unused]] const int32_t before = ptr->m_refcount.fetch_add(1);
    assert(before >= 0);
}

void intrusive_ptr_release(BaseClient* ptr) {
    const int32_t count = ptr->m_refcount.fetch_sub(1);
    assert(count > 0);
    if (count == 1)
        delete ptr;
}

void BaseClient::push(Record& record) {
    records.push(std::move(record));
    wakeWaiter();
}

void BaseClient::wakeWaiter() {
    // Read-modify-writes on both sides: either the waiter's comes after this one and it sees this
    // push when it tests the queue, or this one sees it waiting.
    const std::size_t wanted = awaited.fetch_add(0, std::memory_order_acq_rel);
    if (wanted == 0 || size() < wanted)
        return;
    // Under the waiters' mutex, so that a waiter between its test and its wait cannot miss it.
    boost::lock_guard<boost::mutex> guard(mutex);
    recordsAvailable.notify_all();
}

void BaseClient::noteInstantLost() {
    instantsLost.fetch_add(1, std::memory_order_relaxed);
    lossUnreported.store(true, std::memory_order_release);
}

void BaseClient::pop(Record& record) {
    if (!tryPop(record))
        records.pop(record);
}

bool BaseClient::tryPop(Record& record) {
    if (heldCount.load(std::memory_order_acquire) != 0) {
        boost::lock_guard<boost::mutex> guard(heldMutex);
        if (!held.empty()) {
            record.swap(held.back());
            held.pop_back();
            heldCount.store(held.size(), std::memory_order_release);
            return true;
        }
    }
    return records.try_pop(record);
}

void BaseClient::holdRecord(Record& record) {
    boost::lock_guard<boost::mutex> guard(heldMutex);
    // Never beyond the room `held` has: a fetch takes a held record first, so the one it puts
    // back had a place there or found it empty (the constructor keeps room for one). A fetch that
    // ran out of memory puts its record back here.
    held.emplace_back().swap(record);
    record.clear();
    heldCount.store(held.size(), std::memory_order_release);
}

void BaseClient::holdRecords(std::vector<Record>& taken) {
    if (taken.empty())
        return;
    boost::lock_guard<boost::mutex> guard(heldMutex);
    // A fetch puts back only once the queue ran dry, so nothing is held as a rule: the taken
    // records become the stack as they are, and no allocation can lose them (`held` keeps the
    // room of one that holdRecord relies on).
    if (held.empty()) {
        std::reverse(taken.begin(), taken.end());
        held.swap(taken);
        taken.clear();
        heldCount.store(held.size(), std::memory_order_release);
        return;
    }
    held.reserve(held.size() + taken.size());
    for (auto record = taken.rbegin(); record != taken.rend(); ++record)
        held.emplace_back().swap(*record);
    taken.clear();
    heldCount.store(held.size(), std::memory_order_release);
}

// The queue's own clear is not safe against a concurrent push; clearing happens while card
// threads may still deliver.
void BaseClient::drainRecords() {
    {
        boost::lock_guard<boost::mutex> guard(heldMutex);
        held.clear();
        heldCount.store(0, std::memory_order_release);
    }
    Record dropped;
    while (records.try_pop(dropped))
        dropped.clear();
}

std::size_t BaseClient::clear() {
    drainRecords();
    return 0;
}

void BaseClient::setStreamIds(const std::vector<int32_t>& ids) {
    StreamIdSet set;
    for (int32_t id : ids)
        set.insert(static_cast<uint32_t>(id));
    // The assembler's lock is taken outside the waiters' mutex: a card thread that forms a record
    // under that lock takes the mutex to wake a waiting reader.
    boost::shared_ptr<PacketAssembler> target;
    {
        boost::unique_lock<boost::mutex> guard(mutex);
        target = assembler;
    }
    if (target)
        target->setClientIds(set);
}

void BaseClient::close() {
    {
        // Under the waiters' mutex, so a reader between its test and its wait cannot miss this.
        boost::lock_guard<boost::mutex> guard(mutex);
        open.store(false);
    }
    recordsAvailable.notify_all();
}

bool BaseClient::waitForRecords(std::size_t count, unsigned timeout) {
    if (!open.load())
        return false;
    using Clock = boost::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + boost::chrono::milliseconds(timeout);
    boost::unique_lock<boost::mutex> guard(mutex);
    const std::size_t wanted = std::max<std::size_t>(count, 1);
    const std::size_t before = awaited.load(std::memory_order_relaxed);
    // A read-modify-write, as the pusher's look at it (wakeWaiter).
    awaited.exchange(waiters == 0 ? wanted : std::min(before, wanted), std::memory_order_acq_rel);
    ++waiters;
    struct Leave {
        BaseClient& client;
        // A waiter that stays may wait for more than the count left set: it is woken early and
        // waits again.
        ~Leave()
        {
            if (--client.waiters == 0)
                client.awaited.store(0, std::memory_order_relaxed);
        }
    } leave{*this};
    // Waits of at most 100 ms: an interruption point at least that often.
    while (open.load() && size() < count) {
        const Clock::duration remaining = deadline - Clock::now();
        if (remaining <= Clock::duration::zero())
            break;
        recordsAvailable.wait_for(guard, std::min<Clock::duration>(remaining, boost::chrono::milliseconds(100)));
    }
    return open.load() && size() >= count;
}

void BaseClient::reopen() { open.store(true); }

std::map<uint32_t, std::size_t> BaseClient::getQueueInfo() const {
    // A client that was never registered has no packets waiting anywhere.
    if (!assembler)
        return {};
    return assembler->getQueueInfo();
}

double BaseClient::sampleScale(const VRTDataPacket& packet) const {
    return (streamManager.unscaled.load(std::memory_order_relaxed) || packet.unscaled) ? 1.0 : VRT_INT32_SCALE;
}

// ---------------------------------------------------------------------------------------------
// DigitizerClient

void DigitizerClient::push(Record& record) {
    BaseClient::push(record);
    recordsPushed.fetch_add(1);
}

std::size_t DigitizerClient::clear() {
    awaitRelease();
    drainRecords();
    flushed.store(0, std::memory_order_relaxed);
    handedOut.store(0, std::memory_order_relaxed);
    instantsLost.store(0, std::memory_order_relaxed);
    lossUnreported.store(false, std::memory_order_relaxed);
    return recordsPushed.exchange(0);
}

std::size_t DigitizerClient::recordsReadyOrOnTheWay() const {
    // Every record asked for is queued, on its way, handed out, or an instant dropped for a
    // stream's lost packets; records pushed without a flush asked for (a stream left on) count
    // only while queued. The fetches count what they hand out on the reader's own thread, so a
    // Read that follows a fetch sees it: a count kept by the card threads as they push lags the
    // queue (a record already taken would still count as on its way, and the cards would be
    // asked for one record too few).
    const uint64_t asked = flushed.load(std::memory_order_relaxed);
    const uint64_t gone = handedOut.load(std::memory_order_relaxed) + instantsLost.load(std::memory_order_relaxed);
    return std::max(size(), static_cast<std::size_t>(asked > gone ? asked - gone : 0));
}

std::size_t DigitizerClient::size() const {
    const auto n = records.size();
    return (n > 0 ? static_cast<std::size_t>(n) : 0) + heldRecords();
}

namespace {

// What a fetch gathered besides the samples; shared by the three forms. The names and the
// context descriptions are gathered only when the caller asks for them: for records of small
// packets their per-packet work would otherwise dominate the fetch.
struct FetchResult {
    FetchResult(bool names, bool context, ErrorStore& errors)
        : wantNames(names), wantContext(context), errorStore(errors) {}

    const bool wantNames;
    const bool wantContext;
    ErrorStore& errorStore;
    std::size_t records = 0;
    std::size_t packets = 0;
    std::size_t samplesNeeded = 0;
    // A record taken carried a FIFO overflow: the fetch warns once, at its end. A record put back
    // does not count, or the fetch that finally takes it would warn a second time.
    bool overflowMet = false;
    // The channel names joined with "," as they are met; records repeat the same few streams, so
    // each name is made once per fetch.
    std::string names;
    std::vector<std::pair<uint64_t, std::string>> knownNames;

    void appendName(const VRTDataPacket& packet) {
        const uint64_t key = (uint64_t{packet.getPacketClass()} << 32) | packet.getStreamId();
        auto known = std::find_if(knownNames.begin(), knownNames.end(),
                                  [key](const auto& entry) { return entry.first == key; });
        if (known == knownNames.end()) {
            knownNames.emplace_back(key, packet.stream_name());
            known = knownNames.end() - 1;
        }
        if (!names.empty())
            names += ',';
        names += known->second;
    }

    // The descriptions written as the packets are met: the data packets' elements and the
    // context-only packets' (DescriptionElements), each in fetch order.
    std::string dataElements;
    std::string contextOnlyElements;
    // The packets left to describe once the records are decoded, in fetch order; they all come
    // after those described as met. The records taken keep them alive until the context is made.
    using Described = DescribedPacket;
    std::vector<Described> described;
    // Set by the fetch for each record: its packets are described as they are met.
    bool describingAsMet = false;
    // The data packets whose samples are converted in parallel parts once the records are taken,
    // in fetch order.
    std::vector<DeferredPacket> deferred;
    // The texts of the contexts described as met; the channels of an instant repeat them.
    ContextTextCache contextTexts;
    // A fetch that takes its records while they arrive keeps every record it took whole until it
    // ends, so that a failure can put them all back (RecordArrival::Outcome::PutBack).
    bool keepsRecords = false;
    bool putBack = false;

    // Whether the record of `recordPackets` packets about to be taken is described as it is met:
    // every record of the caller-buffer form and of a fetch that takes its records while they
    // arrive, else those within the first kDescribedAsMet packets. A fetch that waits for its
    // records describes them between its waits, with the cache of context texts, rather than all
    // after its last record, when nothing else is left to do.
    bool describesAsMet(std::size_t recordPackets) const {
        return limitsTexts || keepsRecords || (described.empty() && packets + recordPackets <= kDescribedAsMet);
    }

    void describe(VRTDataPacket& packet, bool warned) {
        if (!wantContext)
            return;
        if (!describingAsMet) {
            described.push_back({&packet, warned});
            return;
        }
        DescriptionElements(packet.contextOnly ? contextOnlyElements : dataElements, 0).add(packet, &contextTexts);
        // Writing a description can reveal a context the decoder does not know.
        if (!packet.contextOnly && !warned && HasDecodeProblem(packet))
            errorStore.queueError(kNewerRevision, "VRT Packet Format", "", "", "", "");
    }

    // The caller-buffer form: a record whose texts would not fit the buffers (NUL included) is not
    // taken. Its descriptions are written as each packet is met, so that the length of the merged
    // text is known record by record.
    void limitTexts(std::size_t namesBuffer, std::size_t contextBuffer) {
        limitsTexts = true;
        namesRoom = namesBuffer;
        contextRoom = contextBuffer;
    }
    bool limitsTexts = false;
    std::size_t namesRoom = 0;
    std::size_t contextRoom = 0;
    std::size_t contextLength() const {
        return fetchoutputs::MergedDescriptionsLength(dataElements.size(), contextOnlyElements.size());
    }
    bool textsFit() const {
        return !limitsTexts || ((!wantNames || names.size() < namesRoom) && (!wantContext || contextLength() < contextRoom));
    }
    // What the first record needs when it does not fit: its samples and timestamp entries, and its
    // texts' sizes with the NUL (0 for a text not asked for).
    bool firstDoesNotFit = false;
    std::size_t firstSamples = 0;
    std::size_t firstTimestamps = 0;
    std::size_t firstNamesSize = 0;
    std::size_t firstContextSize = 0;

    // Writes the descriptions of every packet taken into `out` (replacing what it held, keeping
    // its capacity), the data packets' first: those written as met, then the others, written in
    // parallel parts (into `parts`, whose strings keep their capacity) for a long fetch. Writing a
    // description can reveal a context the decoder does not know: its data packet's warning is
    // queued then, if the fetch did not already.
    void mergedContext(std::string& out, std::vector<std::string>& parts) const {
        out.clear();
        if (!wantContext)
            return;
        if (described.empty()) {
            AppendMergedDescriptions(out, dataElements, contextOnlyElements);
            return;
        }
        // Data packets, then context-only packets; a part holds packets of one kind.
        std::vector<const Described*> order;
        order.reserve(described.size());
        for (bool contextOnlyPass : {false, true})
            for (const Described& entry : described)
                if (entry.packet->contextOnly == contextOnlyPass)
                    order.push_back(&entry);
        const std::size_t dataCount = static_cast<std::size_t>(
            std::count_if(described.begin(), described.end(), [](const Described& e) { return !e.packet->contextOnly; }));
        const std::size_t dataTasks = (dataCount + kDescriptionsPerTask - 1) / kDescriptionsPerTask;
        const std::size_t tasks = dataTasks + (order.size() - dataCount + kDescriptionsPerTask - 1) / kDescriptionsPerTask;
        if (parts.size() < tasks)
            parts.resize(tasks);
        const auto writeTask = [&](std::size_t task) {
            std::string& text = parts[task];
            text.clear();
            DescriptionElements part(text);
            const std::size_t first = task < dataTasks ? task * kDescriptionsPerTask
                                                       : dataCount + (task - dataTasks) * kDescriptionsPerTask;
            const std::size_t end = std::min(task < dataTasks ? dataCount : order.size(), first + kDescriptionsPerTask);
            for (std::size_t i = first; i < end; ++i)
                part.add(*order[i]->packet);
        };
        if (tasks <= 2) {
            for (std::size_t task = 0; task < tasks; ++task)
                writeTask(task);
        } else {
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, tasks),
                              [&](const tbb::blocked_range<std::size_t>& range) {
                                  for (std::size_t task = range.begin(); task != range.end(); ++task)
                                      writeTask(task);
                              });
        }
        for (const Described* entry : order)
            if (!entry->packet->contextOnly && !entry->warned && HasDecodeProblem(*entry->packet))
                errorStore.queueError(kNewerRevision, "VRT Packet Format", "", "", "", "");
        std::size_t length = 2 + dataElements.size() + contextOnlyElements.size() + 4;
        for (std::size_t task = 0; task < tasks; ++task)
            length += parts[task].size() + 2;
        out.reserve(length);
        out += '[';
        DescriptionElements elements(out);
        elements.addText(dataElements);
        for (std::size_t task = 0; task < dataTasks; ++task)
            elements.addText(parts[task]);
        elements.addText(contextOnlyElements);
        for (std::size_t task = dataTasks; task < tasks; ++task)
            elements.addText(parts[task]);
        if (elements.empty())
            out.clear();
        else
            out += ']';
    }
};

// The client's reusable buffers lent to one fetch, when no other fetch holds them: the fetch's own
// (empty) buffers take their place, keeping their capacity, and go back emptied of records and
// packets when the fetch ends. A buffer one long fetch grew beyond kKeptBufferBytes is let go.
class LentBuffers {
public:
    LentBuffers(boost::mutex& lock, FetchBuffers& kept, std::vector<Record>& taken, FetchResult& result,
                std::vector<std::string>& parts, std::string* context)
        : guard(lock, boost::try_to_lock), kept(kept), taken(taken), result(result), parts(parts), context(context) {
        if (!guard.owns_lock())
            return;
        swapAll();
        result.names.clear();
        result.knownNames.clear();
        result.described.clear();
        result.deferred.clear();
        result.dataElements.clear();
        result.contextOnlyElements.clear();
        if (context)
            context->clear();
    }
    ~LentBuffers() {
        if (!guard.owns_lock())
            return;
        taken.clear();
        result.described.clear();
        result.deferred.clear();
        swapAll();
        for (std::string* text : {&kept.names, &kept.dataElements, &kept.contextOnlyElements, &kept.context})
            letGoIfOversized(*text, text->capacity());
        std::size_t partBytes = 0;
        for (const std::string& part : kept.parts)
            partBytes += part.capacity();
        letGoIfOversized(kept.parts, partBytes);
        letGoIfOversized(kept.taken, kept.taken.capacity() * sizeof(Record));
        letGoIfOversized(kept.described, kept.described.capacity() * sizeof(DescribedPacket));
        letGoIfOversized(kept.deferred, kept.deferred.capacity() * sizeof(DeferredPacket));
    }
    LentBuffers(const LentBuffers&) = delete;
    LentBuffers& operator=(const LentBuffers&) = delete;

private:
    template <class Buffer>
    static void letGoIfOversized(Buffer& buffer, std::size_t bytes) {
        if (bytes > kKeptBufferBytes)
            Buffer().swap(buffer);
    }
    void swapAll() {
        taken.swap(kept.taken);
        result.names.swap(kept.names);
        result.knownNames.swap(kept.knownNames);
        result.described.swap(kept.described);
        result.deferred.swap(kept.deferred);
        result.dataElements.swap(kept.dataElements);
        result.contextOnlyElements.swap(kept.contextOnlyElements);
        std::swap(result.contextTexts, kept.contextTexts);
        parts.swap(kept.parts);
        if (context)
            context->swap(kept.context);
    }

    boost::unique_lock<boost::mutex> guard;
    FetchBuffers& kept;
    std::vector<Record>& taken;
    FetchResult& result;
    std::vector<std::string>& parts;
    std::string* context;
};

// The fetches' conversion runs on the calling thread and one worker: it is bound by memory, and
// more workers, spinning once the parts end, cost the process more CPU than they save time (with
// four threads the IVI-C Read of 32 cards took an eighth more CPU per MB). Never destroyed, as a
// fetch may run while the process ends.
// TBB's library is not instrumented: without these the thread sanitizer sees no order between
// the fetch's writes before its parts, the parts, and its reads after them, and takes every sample
// converted for a race (scripts/tsan.supp hides the reports, at a cost per sample).
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
void PartsAcquire(void* address) { __tsan_acquire(address); }
void PartsRelease(void* address) { __tsan_release(address); }
#else
void PartsAcquire(void*) {}
void PartsRelease(void*) {}
#endif

tbb::task_arena& ConversionArena() {
    static tbb::task_arena* const arena = new tbb::task_arena(2);
    return *arena;
}

// Runs `part` (first, end) over [0, count) in parts of `grain` on the calling thread and the
// conversion arena's worker, and returns once every part is done. In an arena of its own: while it
// waits for its parts, the calling thread runs none of the other tasks of the process (a task that
// blocks, or one that takes a lock this fetch holds). `order` is what the parts share with the
// calling thread, for the thread sanitizer.
template <class Part>
void InParts(std::size_t count, std::size_t grain, void* order, Part&& part) {
    PartsRelease(order);
    ConversionArena().execute([&] {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, grain),
                          [&](const tbb::blocked_range<std::size_t>& range) {
                              PartsAcquire(order);
                              part(range.begin(), range.end());
                              PartsRelease(order);
                          });
    });
    PartsAcquire(order);
}

// Converts the deferred packets' samples into their slots of `samples` in parts of about
// kSamplesPerPart samples. The parts write disjoint slots; a part lets a packet go once converted
// where its record allows it, so that its references are dropped on the worker too.
void ConvertDeferred(double* samples, std::vector<DeferredPacket>& deferred) {
    if (deferred.empty())
        return;
    const DeferredPacket& last = deferred.back();
    const std::size_t spanned = last.offset + (*last.packet)->payload_length() - deferred.front().offset;
    const std::size_t grain =
        std::max<std::size_t>(1, deferred.size() * kSamplesPerPart / std::max<std::size_t>(spanned, 1));
    InParts(deferred.size(), grain, &deferred, [samples, &deferred](std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end; ++i) {
            DeferredPacket& entry = deferred[i];
            const VRTDataPacket& packet = **entry.packet;
            double* const slot = samples + entry.offset;
            // SamplesOf vouched for the packet; the zeros only keep the slot defined.
            if (!DecodePacket(slot, entry.room, packet, entry.scale))
                std::fill_n(slot, packet.payload_length(), 0.0);
            if (entry.release)
                entry.packet->reset();
        }
    });
    deferred.clear();
}

// Work on `items()` handed to the conversion worker, one run at a time. The calling thread leaves
// the items alone from start until it joins the run, taking a share of the run's parts when it is
// still going.
template <class Items>
class OnWorker {
public:
    OnWorker() = default;
    OnWorker(const OnWorker&) = delete;
    OnWorker& operator=(const OnWorker&) = delete;
    ~OnWorker() { join(); }

    bool running() const { return inFlight; }
    // Whether a join would return at once.
    bool ended() const { return !inFlight || done.load(std::memory_order_acquire); }
    Items& items() { return held; }

    // Runs work(items()) on the worker; the run before it must be joined. False when the task could
    // not be made: the items are still the caller's.
    template <class Work>
    bool start(Work work) {
        done.store(false, std::memory_order_relaxed);
        PartsRelease(&held);
        try {
            ConversionArena().execute([&] {
                group.run([this, work] {
                    PartsAcquire(&held);
                    work(held);
                    PartsRelease(&held);
                    done.store(true, std::memory_order_release);
                });
            });
        } catch (const std::bad_alloc&) {
            return false;
        }
        inFlight = true;
        return true;
    }

    // Returns once the run under way is done. The work must not throw.
    void join() {
        if (!inFlight)
            return;
        ConversionArena().execute([&] { group.wait(); });
        PartsAcquire(&held);
        inFlight = false;
    }

private:
    tbb::task_group group;
    Items held;
    std::atomic<bool> done{false};
    bool inFlight = false;
};

// The conversion of a fetch that takes its records while they arrive, handed to the conversion
// worker batch by batch while the calling thread takes and describes the records after them: with
// the conversion left until the queue runs dry, the worker would sit idle while the calling thread
// writes the texts, the calling thread would fall behind the arrival, and what it deferred would
// hold up the end of the Read. One batch runs at a time. The calling thread joins it before it
// converts anything itself, before the output's samples may move, and before the fetch's records
// can go back to the queue.
class ConversionAhead {
public:
    bool running() const { return worker.running(); }

    // Hands what `deferred` holds to the worker once it spans kConvertedAhead samples, unless a
    // batch is still running; a batch that ended is joined first. `deferred` is left empty when
    // its packets went to the worker.
    void startIfDue(double* samples, std::vector<DeferredPacket>& deferred) {
        if (deferred.empty())
            return;
        const DeferredPacket& last = deferred.back();
        if (last.offset + (*last.packet)->payload_length() - deferred.front().offset < kConvertedAhead)
            return;
        if (!worker.ended())
            return;
        worker.join();
        // A converted batch is left empty (ConvertDeferred).
        std::vector<DeferredPacket>& batch = worker.items();
        batch.swap(deferred);
        // Where the task cannot be made, the calling thread converts them with the rest.
        if (!worker.start([samples](std::vector<DeferredPacket>& packets) { ConvertDeferred(samples, packets); }))
            batch.swap(deferred);
    }

    // Returns once the running batch is converted. The parts cannot fail: SamplesOf vouched for
    // every packet deferred.
    void join() { worker.join(); }

private:
    // A batch of about a few parts: large enough that handing it over costs little beside its
    // conversion, small enough that the worker starts soon after the first records are in.
    static constexpr std::size_t kConvertedAhead = 2 * kSamplesPerPart;

    OnWorker<std::vector<DeferredPacket>> worker;
};

// Records a fetch lets go in parts, and a fetch that kept them until its end on the worker after it
// returns (DigitizerClient::releaseRecords).
constexpr std::size_t kReleasedInPartsFrom = 256;

// Lets the packets of the records a fetch kept until its end go, in parts for a long fetch:
// freeing the packets of thousands of records (a fetch that waited for them keeps every one) is a
// pass of its own after the last is written.
void ReleaseRecords(std::vector<Record>& taken) {
    constexpr std::size_t kRecordsPerPart = 64;
    if (taken.size() >= kReleasedInPartsFrom)
        InParts(taken.size(), kRecordsPerPart, &taken, [&taken](std::size_t first, std::size_t end) {
            for (std::size_t i = first; i != end; ++i)
                taken[i].clear();
        });
    taken.clear();
}

// Takes records one at a time and decodes them into `out`. A record whose packets are left to
// describe stays alive in `taken` until the caller is done with it; one described as met lets its
// packets go once it is written, while they are still in the cache. A record that does not fit the output (a full
// caller buffer, an array that cannot grow) or meets an allocation failure has everything it
// added undone and goes back to the head of the queue through `holdRecord`; the fetch ends there.
// An allocation failure queues 0x80047056. A full output that is not even the first record's: the
// caller-buffer form hands back what that record needs (FetchResult::firstDoesNotFit); the other
// forms, which cannot say it, queue 0x80047056.
// A fetch of kConvertedInPartsFrom samples or more (the records queued at its start, or those taken
// so far) writes its timestamps, texts and warnings record by record as any, but defers the
// conversion of the data packets that SamplesOf vouches for to ConvertDeferred once the last record
// is taken; every warning and failure a packet can raise is then met in fetch order as before, and
// what a record put back had deferred is dropped with it.
//
// A fetch given `await` (FetchResult::keepsRecords) takes its records while they arrive: when the
// queue runs dry it converts what it deferred, then asks `await` (records taken, records of about
// kConvertedInPartsFrom samples) to wait for more of the `arriving` records; a put-back hands
// every record taken back to `holdRecords` and the fetch delivers none.
template <class Output, class TakeRecord, class HoldRecord, class ScaleOf, class Await, class HoldRecords>
void FetchInto(Output& out, std::size_t maxRecords, std::size_t queuedAtStart, std::size_t arriving, ErrorStore& errors,
               TakeRecord&& takeRecord, HoldRecord&& holdRecord, ScaleOf&& scaleOf, std::vector<Record>& taken,
               FetchResult& result, Await&& await, HoldRecords&& holdRecords) {
    // Every form ends in its output's finish, which cuts the caller's arrays to what the fetch
    // wrote: no allocation failure leaves here, or a caller that takes it for a fetch of nothing
    // would hand out arrays of their old size beside no record.
    try {
        taken.reserve(std::min(maxRecords, queuedAtStart + 1));
    } catch (const std::bad_alloc&) {
        errors.queueError(kOutOfMemory);
        return;
    }
    std::size_t samplesWritten = 0;
    bool inParts = false;
    bool arrivalEnded = !result.keepsRecords;
    ConversionAhead ahead;
    std::size_t lastRecordSamples = 0;
    try {
        while (result.records < maxRecords) {
            Record record;
            if (!takeRecord(record)) {
                if (arrivalEnded)
                    break;
                ahead.join();
                ConvertDeferred(out.samples(), result.deferred);
                const std::size_t batch =
                    lastRecordSamples == 0 ? 1 : std::max<std::size_t>(1, kConvertedInPartsFrom / lastRecordSamples);
                const RecordArrival::Outcome outcome = await(result.records, batch);
                if (outcome == RecordArrival::Outcome::PutBack) {
                    result.putBack = true;
                    break;
                }
                arrivalEnded = outcome == RecordArrival::Outcome::TakeWhatIsQueued;
                continue;
            }
            try {
                taken.push_back(std::move(record));
            } catch (const std::bad_alloc&) {
                // Records arrived during the fetch beyond the room kept for them.
                holdRecord(record);
                errors.queueError(kOutOfMemory);
                break;
            }
            Record& current = taken.back();

            const std::size_t namesBefore = result.names.size();
            const std::size_t describedBefore = result.described.size();
            const std::size_t packetsBefore = result.packets;
            const std::size_t neededBefore = result.samplesNeeded;
            const std::size_t writtenBefore = samplesWritten;
            const std::size_t dataElementsBefore = result.dataElements.size();
            const std::size_t contextOnlyBefore = result.contextOnlyElements.size();
            const std::size_t deferredBefore = result.deferred.size();
            auto undo = [&](bool report) {
                result.deferred.resize(deferredBefore);
                result.names.resize(namesBefore);
                result.described.resize(describedBefore);
                result.dataElements.resize(dataElementsBefore);
                result.contextOnlyElements.resize(contextOnlyBefore);
                result.packets = packetsBefore;
                result.samplesNeeded = neededBefore;
                samplesWritten = writtenBefore;
                holdRecord(taken.back());
                taken.pop_back();
                if (report)
                    errors.queueError(kOutOfMemory);
            };
            std::size_t dataPackets = 0;
            std::size_t recordSamples = 0;
            for (const auto& packet : current) {
                recordSamples += packet->payload_length();
                dataPackets += packet->contextOnly ? 0 : 1;
                if (result.wantContext)
                    PrefetchContexts(*packet);
            }
            lastRecordSamples = recordSamples;
            bool textsMade = false;
            bool overflowMet = false;
            result.describingAsMet = result.describesAsMet(current.size());
            try {
                // A fetch that waits for its records sizes for those it waits for, as if they were
                // queued, up to kSizedForArrivingSamples.
                const std::size_t arrivingSized =
                    std::max<std::size_t>(1, kSizedForArrivingSamples / std::max<std::size_t>(recordSamples, 1));
                const std::size_t sizedFor = std::max(queuedAtStart, std::min(arriving, arrivingSized));
                if (result.records == 0)
                    out.sizeTimestamps(FirstTimestampSize(maxRecords, sizedFor, current.size()));
                if (result.records == 0) {
                    const std::size_t expected = FirstSampleSize(maxRecords, sizedFor, recordSamples);
                    out.sizeSamples(expected);
                    const std::size_t likely = std::min(expected == 0 ? recordSamples : expected, out.sampleLimit());
                    inParts = likely >= kConvertedInPartsFrom;
                }
                // A packet's share of the names and descriptions; the caller-buffer form makes them
                // before any sample is written, so that a record whose texts do not fit leaves the
                // caller's arrays as they were.
                const auto textsOf = [&](VRTDataPacket& packet) {
                    if (packet.contextOnly) {
                        result.describe(packet, false);
                        overflowMet = overflowMet || HasFifoOverflow(packet);
                        return;
                    }
                    const bool problem = HasDecodeProblem(packet);
                    if (problem)
                        errors.queueError(kNewerRevision, "VRT Packet Format", "", "", "", "");
                    if (result.wantNames)
                        result.appendName(packet);
                    result.describe(packet, problem);
                };
                // Ahead of the packet at `next`, when the record's context texts are written now.
                const auto prefetchAhead = [&](std::size_t next) {
                    if (result.wantContext && result.describingAsMet)
                        PrefetchContextsAhead(current, next);
                };
                if (result.limitsTexts) {
                    for (std::size_t i = 0; i < current.size(); ++i) {
                        prefetchAhead(i + 1);
                        textsOf(*current[i]);
                    }
                    textsMade = true;
                }
                result.samplesNeeded += recordSamples;
                inParts = inParts || result.samplesNeeded >= kConvertedInPartsFrom;
                // A record that is neither described later nor put back lets its packets go once
                // written, while they are still in the cache.
                const bool releases = !result.keepsRecords && (!result.wantContext || result.describingAsMet);
                if (ahead.running() && !out.samplesStay(result.samplesNeeded))
                    ahead.join();
                out.ensureSamples(result.samplesNeeded);
                out.ensureTimestamps(result.packets + dataPackets);
                if (!result.textsFit())
                    throw OutputFull();

                double* const samples = out.samples();
                for (std::size_t i = 0; i < current.size(); ++i) {
                    auto& packet = current[i];
                    if (!result.limitsTexts) {
                        prefetchAhead(i + 1);
                        textsOf(*packet);
                    }
                    if (packet->contextOnly)
                        continue;
                    DecodeTimestamp(*packet, out.seconds()[result.packets], out.fractions()[result.packets]);
                    // Every data packet owns the slot of its payload length; what the decoder does
                    // not write there is zeroed, so the packets after it keep their places.
                    const std::size_t length = packet->payload_length();
                    if (inParts) {
                        const PacketSamples kind = SamplesOf(*packet);
                        if (kind == PacketSamples::Int32 || kind == PacketSamples::Float32) {
                            result.deferred.push_back({&packet, samplesWritten, result.samplesNeeded - samplesWritten,
                                                       scaleOf(*packet), releases});
                            samplesWritten += length;
                            ++result.packets;
                            continue;
                        }
                    }
                    double* const slot = samples + samplesWritten;
                    double* const slotEnd = slot + length;
                    double* written = slot;
                    try {
                        double* next = DecodePacket(slot, result.samplesNeeded - samplesWritten, *packet,
                                                    scaleOf(*packet));
                        if (!next)
                            throw HalqStreamException(kInvalidVrtData, "Failed to unpack data");
                        written = std::min(next, slotEnd);
                    } catch (const HalqPacketDecodeException& problem) {
                        if (problem.code <= 0)
                            throw HalqStreamException(problem.code, problem.message);
                        errors.queueError(problem.code, problem.message, "", "", "", "");
                    }
                    std::fill(written, slotEnd, 0.0);
                    samplesWritten += length;
                    ++result.packets;
                }
                ++result.records;
                result.overflowMet = result.overflowMet || overflowMet;
                // A record with deferred packets keeps the others until the fetch ends.
                if (releases && result.deferred.size() == deferredBefore)
                    taken.back().clear();
            } catch (const std::bad_alloc&) {
                undo(true);
                break;
            } catch (const OutputFull&) {
                const bool first = result.records == 0;
                if (first && result.limitsTexts) {
                    result.firstDoesNotFit = true;
                    result.firstSamples = recordSamples;
                    result.firstTimestamps = dataPackets;
                    result.firstNamesSize = textsMade && result.wantNames ? result.names.size() + 1 : 0;
                    result.firstContextSize = textsMade && result.wantContext ? result.contextLength() + 1 : 0;
                }
                undo(first && !result.limitsTexts);
                break;
            }
            if (result.keepsRecords && inParts)
                ahead.startIfDue(out.samples(), result.deferred);
        }
    } catch (...) {
        // A decoder failure ends the fetch where a serial one would; what it deferred is written
        // first, so that the outputs hold what they would have held.
        ahead.join();
        ConvertDeferred(out.samples(), result.deferred);
        throw;
    }
    ahead.join();
    if (result.putBack) {
        holdRecords(taken);
        result.records = 0;
        result.packets = 0;
        result.samplesNeeded = 0;
        result.overflowMet = false;
        result.deferred.clear();
        result.described.clear();
        result.names.clear();
        result.dataElements.clear();
        result.contextOnlyElements.clear();
        return;
    }
    ConvertDeferred(out.samples(), result.deferred);
    if (result.overflowMet)
        errors.queueError(kFifoOverflowOccurred);
}

} // namespace

// The records a fetch kept until its end, let go on the worker after it returned.
struct DigitizerClient::PendingRelease : OnWorker<std::vector<Record>> {};

DigitizerClient::DigitizerClient(ErrorStore& errors, StreamManager& manager) : BaseClient(errors, manager) {}

DigitizerClient::~DigitizerClient() { awaitRelease(); }

void DigitizerClient::awaitRelease() {
    if (!releasePending.load(std::memory_order_acquire))
        return;
    boost::lock_guard<boost::mutex> guard(releaseLock);
    joinReleaseLocked();
}

void DigitizerClient::joinReleaseLocked() {
    if (!pendingRelease || !pendingRelease->running())
        return;
    // The parts cannot fail.
    pendingRelease->join();
    releasePending.store(false, std::memory_order_release);
}

void DigitizerClient::releaseRecords(std::vector<Record>& taken, bool kept) {
    if (!kept || taken.size() < kReleasedInPartsFrom) {
        ReleaseRecords(taken);
        return;
    }
    boost::lock_guard<boost::mutex> guard(releaseLock);
    joinReleaseLocked();
    try {
        if (!pendingRelease)
            pendingRelease = std::make_unique<PendingRelease>();
    } catch (const std::bad_alloc&) {
        ReleaseRecords(taken);
        return;
    }
    // A run that ended left its records empty (ReleaseRecords).
    std::vector<Record>& records = pendingRelease->items();
    records.swap(taken);
    if (pendingRelease->start([](std::vector<Record>& held) { ReleaseRecords(held); })) {
        releasePending.store(true, std::memory_order_release);
        return;
    }
    records.swap(taken);
    ReleaseRecords(taken);
}

template <class Output, class Result>
void DigitizerClient::fetchLocked(Output& out, std::size_t maxRecords, std::vector<Record>& taken, Result& result,
                                  RecordArrival* arrival, boost::unique_lock<boost::mutex>* fetching) {
    // An instant dropped for a stream's lost packets is reported with the overflow warning.
    const bool lossMet = lossUnreported.exchange(false, std::memory_order_acq_rel);
    result.overflowMet = lossMet;
    result.keepsRecords = arrival != nullptr;
    // The wait lets the fetch's lock go: a fetch of another thread that holds the driver object's
    // lock, which the wait gives up meanwhile, would otherwise wait for it for ever.
    const auto await = [&](std::size_t takenSoFar, std::size_t batch) {
        fetching->unlock();
        const RecordArrival::Outcome outcome = arrival->await(takenSoFar, batch);
        fetching->lock();
        return outcome;
    };
    FetchInto(out, maxRecords, size(), arrival ? maxRecords : 0, errorStore, [this](Record& r) { return tryPop(r); },
              [this](Record& r) { holdRecord(r); }, [this](const VRTDataPacket& p) { return sampleScale(p); },
              taken, result, await, [this](std::vector<Record>& records) { holdRecords(records); });
    if (result.putBack && lossMet)
        lossUnreported.store(true, std::memory_order_release);
    handedOut.fetch_add(result.records, std::memory_order_relaxed);
}

std::size_t DigitizerClient::fetchRecords(std::size_t maxRecords, std::string& names, std::vector<double>& samples,
                                          std::vector<double>& seconds, std::vector<double>& fractions,
                                          std::string& context, RecordArrival* arrival) {
    if (!open.load() || (queueEmpty() && !arrival))
        return 0;
    std::vector<Record> taken;
    FetchResult result(true, true, errorStore);
    std::vector<std::string> parts;
    // The context text is written into the caller's string; the caller's previous names go to the
    // buffers kept.
    const LentBuffers lent(scratchLock, scratch, taken, result, parts, nullptr);
    VectorOutput out(samples, seconds, fractions);
    boost::unique_lock<boost::mutex> fetching(fetchMutex);
    fetchLocked(out, maxRecords, taken, result, arrival, &fetching);
    fetching.unlock();
    if (result.putBack) {
        out.restore();
        return 0;
    }
    out.finish(result.samplesNeeded, result.packets);
    try {
        result.mergedContext(context, parts);
        names.swap(result.names);
    } catch (const std::bad_alloc&) {
        // A text cut short would not parse.
        context.clear();
        errorStore.queueError(kOutOfMemory);
    }
    result.described.clear();
    releaseRecords(taken, result.keepsRecords);
    return result.records;
}

std::size_t DigitizerClient::fetchRecordsToArrays(std::size_t maxRecords, char* names, std::size_t* namesSize,
                                                  double* samples, std::size_t* sampleCount, double* seconds,
                                                  std::size_t* secondsSize, double* fractions,
                                                  std::size_t* fractionsSize, char* context,
                                                  std::size_t* contextSize, bool* doesNotFit) {
    if (doesNotFit)
        *doesNotFit = false;
    const std::size_t namesRoom = namesSize ? *namesSize : 0;
    const std::size_t contextRoom = contextSize ? *contextSize : 0;
    // Every size says what was written, also when nothing is: a caller that trusts a capacity
    // left in place would read what its arrays held before as samples.
    const auto handBack = [&](std::size_t sampleTotal, std::size_t packets, std::size_t nameLength,
                              std::size_t contextLength) {
        if (sampleCount)
            *sampleCount = sampleTotal;
        if (secondsSize)
            *secondsSize = packets;
        if (fractionsSize)
            *fractionsSize = packets;
        if (namesSize)
            *namesSize = nameLength;
        if (contextSize)
            *contextSize = contextLength;
    };
    if (!open.load() || queueEmpty()) {
        CopyText(std::string(), names, namesRoom);
        CopyText(std::string(), context, contextRoom);
        handBack(0, 0, 0, 0);
        return 0;
    }
    std::vector<Record> taken;
    FetchResult result(names && namesRoom > 0, context && contextRoom > 0, errorStore);
    result.limitTexts(namesRoom, contextRoom);
    std::vector<std::string> parts;
    std::string merged;
    const LentBuffers lent(scratchLock, scratch, taken, result, parts, &merged);
    ArrayOutput out(samples, sampleCount ? *sampleCount : 0, seconds, secondsSize ? *secondsSize : 0, fractions,
                    fractionsSize ? *fractionsSize : 0);
    boost::unique_lock<boost::mutex> fetching(fetchMutex);
    fetchLocked(out, maxRecords, taken, result);
    fetching.unlock();
    if (result.firstDoesNotFit) {
        CopyText(std::string(), names, namesRoom);
        CopyText(std::string(), context, contextRoom);
        handBack(result.firstSamples, result.firstTimestamps, result.firstNamesSize, result.firstContextSize);
        if (doesNotFit)
            *doesNotFit = true;
        return 0;
    }
    const std::size_t nameLength = CopyText(result.names, names, namesRoom);
    std::size_t contextLength = 0;
    try {
        result.mergedContext(merged, parts);
        contextLength = CopyText(merged, context, contextRoom);
    } catch (const std::bad_alloc&) {
        // A text cut short would not parse: none.
        CopyText(std::string(), context, contextRoom);
        errorStore.queueError(kOutOfMemory);
    }
    handBack(result.samplesNeeded, result.packets, nameLength, contextLength);
    return result.records;
}

namespace {

using fetchoutputs::CheckOrCreateDoubles;

BSTR BstrOrEmpty(const std::string& text) { return platform::BstrFromUtf8(text); }

} // namespace

int DigitizerClient::fetchRecordsToSafeArrays(int maxRecords, BSTR* names, SAFEARRAY** samples, SAFEARRAY** seconds,
                                              SAFEARRAY** fractions, BSTR* context, RecordArrival* arrival) {
    // The arrays made here for the caller's empty variables; a fetch that delivers nothing after
    // all (put back) destroys them again, as a failed call hands back none.
    SAFEARRAY** const variables[] = {samples, seconds, fractions};
    bool made[3] = {};
    for (std::size_t i = 0; i < 3; ++i)
        made[i] = variables[i] != nullptr && *variables[i] == nullptr;
    CheckOrCreateDoubles(samples);
    CheckOrCreateDoubles(seconds);
    CheckOrCreateDoubles(fractions);
    std::vector<Record> taken;
    FetchResult result(true, true, errorStore);
    std::vector<std::string> parts;
    std::string merged;
    const LentBuffers lent(scratchLock, scratch, taken, result, parts, &merged);
    {
        SafeArrayOutput out(samples, seconds, fractions);
        boost::unique_lock<boost::mutex> fetching(fetchMutex);
        if (maxRecords > 0)
            fetchLocked(out, static_cast<std::size_t>(maxRecords), taken, result, arrival, &fetching);
        fetching.unlock();
        if (result.putBack) {
            out.restore();
            for (std::size_t i = 0; i < 3; ++i)
                if (made[i]) {
                    SafeArrayDestroy(*variables[i]);
                    *variables[i] = nullptr;
                }
            return 0;
        }
        out.finish(result.samplesNeeded, result.packets);
        try {
            result.mergedContext(merged, parts);
        } catch (const std::bad_alloc&) {
            errorStore.queueError(kOutOfMemory);
            result.names.clear();
            merged.clear();
        }
        result.described.clear();
        releaseRecords(taken, result.keepsRecords);
    }
    // The texts the caller passed in are its own: the new ones replace them.
    if (names) {
        BSTR text = BstrOrEmpty(result.names);
        SysFreeString(*names);
        *names = text;
    }
    if (context) {
        BSTR text = BstrOrEmpty(merged);
        SysFreeString(*context);
        *context = text;
    }
    return static_cast<int>(result.records);
}

// ---------------------------------------------------------------------------------------------
// TachClient

TachClient::TachClient(ErrorStore& errors, StreamManager& manager) : BaseClient(errors, manager) {}

TachClient::~TachClient() = default;

uint32_t TachClient::packetCounts(const VRTDataPacket& packet) {
    const uint32_t length = packet.payload_length();
    return packet.getPacketClass() == VRT_CLASS_TIMESTAMP_INT32 ? length >> 1 : length;
}

uint32_t TachClient::recordCounts(const Record& record) {
    uint32_t counts = 0;
    for (const auto& packet : record)
        counts += packetCounts(*packet);
    return counts;
}

void TachClient::push(Record& record) {
    const uint32_t counts = recordCounts(record);
    totalCounts.fetch_add(counts);
    queuedCounts.fetch_add(counts);
    {
        tbb::spin_rw_mutex::scoped_lock guard(sizeLock, true);
        recordSizes.push_back(counts);
    }
    records.push(std::move(record));
    wakeWaiter();
}

namespace {
void TakeRecordSize(tbb::spin_rw_mutex& lock, std::deque<uint32_t>& sizes, std::atomic<uint32_t>& queued,
                    uint32_t counts) {
    uint32_t recordSize = counts;
    {
        tbb::spin_rw_mutex::scoped_lock guard(lock, true);
        if (!sizes.empty()) {
            recordSize = sizes.front();
            sizes.pop_front();
        }
    }
    queued.fetch_sub(std::min(counts, queued.load()));
    assert(recordSize == counts);
    (void)recordSize;
}
} // namespace

void TachClient::pop(Record& record) {
    records.pop(record);
    TakeRecordSize(sizeLock, recordSizes, queuedCounts, recordCounts(record));
}

bool TachClient::popWithSize(Record& record) {
    if (!records.try_pop(record))
        return false;
    TakeRecordSize(sizeLock, recordSizes, queuedCounts, recordCounts(record));
    return true;
}

std::size_t TachClient::clear() {
    drainRecords();
    {
        tbb::spin_rw_mutex::scoped_lock guard(sizeLock, true);
        recordSizes.clear();
    }
    queuedCounts.store(0);
    return totalCounts.exchange(0);
}

std::size_t TachClient::size() const { return queuedCounts.load(); }

std::size_t TachClient::fetchCounts(std::size_t maxCounts, std::vector<double>& counts, std::vector<double>& times) {
    if (!open.load())
        return 0;
    std::list<Record> taken;
    std::size_t expected = 0;
    while (expected < maxCounts && !records.empty()) {
        uint32_t next = 0;
        {
            tbb::spin_rw_mutex::scoped_lock guard(sizeLock, false);
            if (recordSizes.empty())
                break;
            next = recordSizes.front();
        }
        if (expected + next > maxCounts)
            break;
        Record record;
        if (!popWithSize(record))
            break;
        taken.push_back(std::move(record));
        expected += next;
        try {
            if (counts.capacity() < expected || times.capacity() < expected) {
                try {
                    const std::size_t grown = GrownSize(expected, std::min(counts.size(), times.size()));
                    counts.reserve(grown);
                    times.reserve(grown);
                } catch (const std::bad_alloc&) {
                    counts.reserve(expected);
                    times.reserve(expected);
                }
            }
        } catch (const std::bad_alloc&) {
            throw HalqStreamException(kOutOfMemory, "Could not allocate necessary memory.");
        }
        for (const auto& packet : taken.back()) {
            if (packet->contextOnly) {
                try {
                    DescriptionElements(m_context_text, 0).add(*packet);
                } catch (const std::bad_alloc&) {
                    throw HalqStreamException(kOutOfMemory, "Could not allocate necessary memory.");
                }
                if (HasFifoOverflow(*packet))
                    overflow = true;
                continue;
            }
            try {
                DecodeTachPacket(counts, times, *packet);
            } catch (const HalqPacketDecodeException& problem) {
                if (problem.code <= 0)
                    throw HalqStreamException(problem.code, problem.message);
                errorStore.queueError(problem.code, problem.message, "", "", "", "");
            }
        }
    }
    counts.resize(expected);
    times.resize(expected);
    return expected;
}

void TachClient::checkFifoOverflow() {
    if (!overflow || !records.empty())
        return;
    std::string text = MergeContextJson(m_context_text, {});
    m_context_text.clear();
    overflow = false;
    throw HalqStreamException(kFifoOverflow, std::move(text));
}

// ---------------------------------------------------------------------------------------------


std::string MergeContextJson(std::string_view dataDescriptions, std::string_view contextOnlyDescriptions) {
    std::string text;
    AppendMergedDescriptions(text, dataDescriptions, contextOnlyDescriptions);
    return text;
}

std::string JoinChannelNames(const std::vector<std::string>& names) { return JoinStrings(names); }
