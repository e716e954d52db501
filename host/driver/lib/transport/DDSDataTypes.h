#pragma once

#include <atomic>
#include <cassert>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include <boost/chrono.hpp>
#include <boost/intrusive_ptr.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <tbb/concurrent_queue.h>

// The sample-data messages of the DDS data topic, as plain data, and the listener queues that the
// DDS library's threads fill with them. Payload octets are the words as the cards send them:
// 32-bit big-endian, like the words of a VRT packet, so a context payload can be read as packet
// words directly.

// The generated DDS types carry the same names at global scope, and both sets are linked into one
// program: the plain types live in a namespace of their own, so that no special member of one
// can stand in for the other's at link time.
namespace ddsdata {

// Discriminator of a data entry's payload words; other kinds arrive as entries without samples.
enum class DataType : int32_t {
    Octet = 5,         // signed 32-bit counts, scaled like VRT integer samples
    EuFixedInt32 = 9,  // signed 32-bit counts, scaled like VRT integer samples
    EuReal32 = 10,     // IEEE 32-bit floats in engineering units
    RawInt32 = 11,     // signed 32-bit counts, never scaled
};

struct DDSTime {
    int64_t seconds = 0;
    uint32_t nanoseconds = 0;
};

// One stream's samples of a message.
struct MultiSampleParameterDataPYX {
    uint32_t parameterID = 0;  // stream id
    DataType dataType = DataType::Octet;
    std::vector<uint8_t> payload;
    DDSTime time;
    uint32_t vrtTrailer = 0;  // a VRT trailer word
    int32_t samplingType = 0;
    int32_t quality = 0;
    int32_t valueInstance = 0;
};

// The words of one VRT context packet of a stream.
struct VrtContextData {
    uint32_t parameterID = 0;  // stream id
    std::vector<uint8_t> payload;
};
using VrtExtContextData = VrtContextData;
using VrtIfContextData = VrtContextData;

struct MultiSampleParameterDataArray {
    // The IDL bounds of the three sequences and of an entry's payload octets (the words of the
    // largest VRT packet: a record of every size the cards accept fits one entry).
    static constexpr std::size_t maxEntries = 272;
    static constexpr std::size_t maxContextOctets = 16;
    static constexpr std::size_t maxPayloadOctets = 65535 * 4;
    // The bound of TypedOctetValues in HalqDds.idl, which the reader's check and the wire share.
    static_assert(maxPayloadOctets == 262140);

    std::string parameterID;  // the subscribed parameter name
    std::vector<MultiSampleParameterDataPYX> dataArray;
    std::vector<VrtExtContextData> extContextArray;
    std::vector<VrtIfContextData> ifContextArray;
    int32_t quality = 0;
    int32_t valueInstance = 0;
    // Set by the type support once the wire form was read whole and within its bounds. The DDS
    // library hands a sample that failed to read to the listener all the same, empty.
    bool received = false;
};

} // namespace ddsdata

using ddsdata::DataType;
using ddsdata::DDSTime;
using ddsdata::MultiSampleParameterDataArray;
using ddsdata::MultiSampleParameterDataPYX;
using ddsdata::VrtContextData;
using ddsdata::VrtExtContextData;
using ddsdata::VrtIfContextData;

// One received sample, shared between a listener's queue and the reader that takes it; the last
// release frees it.
class DDSOctetHandle : public MultiSampleParameterDataArray {
public:
    DDSOctetHandle() = default;
    explicit DDSOctetHandle(MultiSampleParameterDataArray sample) : MultiSampleParameterDataArray(std::move(sample)) {}
    DDSOctetHandle(const DDSOctetHandle&) = delete;
    DDSOctetHandle& operator=(const DDSOctetHandle&) = delete;

    std::atomic<int32_t> m_refcount{0};

    friend void intrusive_ptr_add_ref(DDSOctetHandle* ptr) {
        [[maybe_unused]] const int32_t before = ptr->m_refcount.fetch_add(1);
        assert(before >= 0);
    }
    friend void intrusive_ptr_release(DDSOctetHandle* ptr) {
        const int32_t count = ptr->m_refcount.fetch_sub(1);
        assert(count > 0);
        if (count == 1)
            delete ptr;
    }
};
using DDSOctetHandlePtr = boost::intrusive_ptr<DDSOctetHandle>;

// Wakes the readers waiting for records: the listeners of a topic raise it once per sample they
// queue (a record of one host, never per data value), and it costs them the mutex only while a
// reader waits.
class DDSRecordArrivals {
public:
    void raise() {
        // Both orders are sequentially consistent: either the waiter's count of arrivals sees
        // this one, or this sees the waiter and wakes it under the mutex.
        arrivals.fetch_add(1, std::memory_order_seq_cst);
        if (waiters.load(std::memory_order_seq_cst) == 0)
            return;
        { boost::lock_guard<boost::mutex> guard(mutex); }
        arrived.notify_all();
    }
    // Until `ready` answers true or the deadline passes; the answer of `ready` at the end. An
    // interruption point, as every wait of a boost thread. `ready` is asked without the mutex:
    // it may take locks of its own that a thread holds while the DDS library's locks are held
    // (a reader being made), and the library's threads take the mutex here when they raise.
    template <class Ready>
    bool waitUntil(boost::chrono::steady_clock::time_point deadline, Ready&& ready) {
        waiters.fetch_add(1, std::memory_order_seq_cst);
        struct Leave {
            std::atomic<uint32_t>& count;
            ~Leave() { count.fetch_sub(1, std::memory_order_seq_cst); }
        } leave{waiters};
        for (;;) {
            // An arrival after this count is seen below, under the mutex, or wakes the wait.
            const uint64_t seen = arrivals.load(std::memory_order_seq_cst);
            if (ready())
                return true;
            boost::unique_lock<boost::mutex> guard(mutex);
            while (arrivals.load(std::memory_order_seq_cst) == seen)
                if (arrived.wait_until(guard, deadline) == boost::cv_status::timeout) {
                    guard.unlock();
                    return ready();
                }
        }
    }

private:
    std::atomic<uint64_t> arrivals{0};
    std::atomic<uint32_t> waiters{0};
    boost::mutex mutex;
    boost::condition_variable arrived;
};

// The queue of one subscribed parameter. Writers are the DDS library's threads; the one reader
// takes the size and pops without blocking.
class LibDDSChassisDataListener {
public:
    // `arrivals`, when given, is raised for every sample queued and must outlive the listener.
    explicit LibDDSChassisDataListener(std::string parameter, DDSRecordArrivals* arrivals = nullptr)
        : parameterName(std::move(parameter)), arrivals(arrivals) {}
    LibDDSChassisDataListener(const LibDDSChassisDataListener&) = delete;
    LibDDSChassisDataListener& operator=(const LibDDSChassisDataListener&) = delete;

    const std::string& parameter() const { return parameterName; }

    // Whether a sample the module wrote at `written` (its clock, ns) belongs to the measurement:
    // not when written at or before `writtenAfter`. The module's writer delivers in order, so the
    // first sample admitted ends the check. A sample without a time of writing (the wire protocol
    // leaves it optional) cannot be told apart and is admitted.
    bool admits(int64_t written) {
        int64_t after = writtenAfter.load(std::memory_order_acquire);
        if (after == 0 || written <= 0)
            return true;
        if (written <= after)
            return false;
        writtenAfter.compare_exchange_strong(after, 0, std::memory_order_acq_rel);
        return true;
    }
    // Called for every received sample.
    void onSample(DDSOctetHandlePtr sample) {
        queue.push(std::move(sample));
        recordCount.fetch_add(1, std::memory_order_relaxed);
        if (arrivals)
            arrivals->raise();
    }
    // A snapshot; a negative size (pops racing pushes) reads as 0.
    std::size_t size() const {
        const auto n = queue.unsafe_size();
        return (n > 0 ? static_cast<std::size_t>(n) : 0) + (hasFront.load(std::memory_order_acquire) ? 1 : 0);
    }
    bool tryPop(DDSOctetHandlePtr& sample) {
        if (hasFront.load(std::memory_order_relaxed)) {
            sample = std::move(front);
            hasFront.store(false, std::memory_order_release);
            return true;
        }
        return queue.try_pop(sample);
    }
    // The reader's: a sample it popped to look past the one before goes back in front of the
    // queue (the queue cannot push at its front), for its next pop.
    void putBack(DDSOctetHandlePtr sample) {
        front = std::move(sample);
        hasFront.store(true, std::memory_order_release);
    }
    void clear() {
        recordCount.store(0, std::memory_order_relaxed);
        hasFront.store(false, std::memory_order_release);
        front.reset();
        DDSOctetHandlePtr drop;
        while (queue.try_pop(drop))
            drop.reset();
    }

    tbb::concurrent_queue<DDSOctetHandlePtr> queue;
    // Samples received since the last clear.
    std::atomic<uint32_t> recordCount{0};
    // Whether the parameter's samples make part of every record: a host with no card in the
    // measurement publishes nothing, and its records are not waited for.
    std::atomic<bool> takesPart{true};
    // The module's time of its latest reply as the streams went off for a new measurement: what
    // it wrote until then and the transport still held is the earlier measurement's. 0 admits all.
    std::atomic<int64_t> writtenAfter{0};

private:
    std::string parameterName;
    DDSRecordArrivals* arrivals;
    DDSOctetHandlePtr front;
    std::atomic<bool> hasFront{false};
};

// The texts in order joined with ","; "" for an empty list.
inline std::string JoinStrings(const std::vector<std::string>& texts) {
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i)
            joined += ',';
        joined += texts[i];
    }
    return joined;
}

// The DDS side of the topic's subscriptions: a reader per subscribed parameter whose samples
// reach that parameter's listener. Without one (the reader tests) listeners are only queues.
class DDSDataSubscriptions {
public:
    virtual ~DDSDataSubscriptions() = default;
    // Throws when the reader cannot be made; nothing of the subscription is kept then.
    virtual void subscribe(LibDDSChassisDataListener& listener) = 0;
};

// The sample-data topic: one listener per subscribed parameter, in subscription order.
//
// The list is changed by subscribeParameter and walked by the record readers, on callers'
// threads: subscribeParameter holds `lock` exclusively, the walkers hold it shared. The DDS
// library's threads reach only their own listener's queue, never the list.
class DDSDataTopic {
public:
    DDSDataTopic() = default;
    DDSDataTopic(const DDSDataTopic&) = delete;
    DDSDataTopic& operator=(const DDSDataTopic&) = delete;

    // Adds a listener for the parameter unless the topic already has one; returns it. When the
    // DDS side cannot subscribe, nothing is added and its failure passes on.
    LibDDSChassisDataListener& subscribeParameter(const std::string& parameter) {
        std::unique_lock<std::shared_mutex> exclusive(lock);
        if (LibDDSChassisDataListener* found = findListenerLocked(parameter))
            return *found;
        auto listener = std::make_unique<LibDDSChassisDataListener>(parameter, &arrivals);
        // Room first: a reader made for the listener must not outlive a failed append.
        listeners.reserve(listeners.size() + 1);
        if (subscriptions)
            subscriptions->subscribe(*listener);
        listeners.push_back(std::move(listener));
        return *listeners.back();
    }
    LibDDSChassisDataListener* findListener(const std::string& parameter) {
        std::shared_lock<std::shared_mutex> shared(lock);
        return findListenerLocked(parameter);
    }

    // Raised by every listener of the topic; declared before them, so it outlives them.
    DDSRecordArrivals arrivals;
    std::vector<std::unique_ptr<LibDDSChassisDataListener>> listeners;
    mutable std::shared_mutex lock;
    // Not owned; must go before the listeners it delivers to.
    DDSDataSubscriptions* subscriptions = nullptr;

private:
    LibDDSChassisDataListener* findListenerLocked(const std::string& parameter) {
        for (const auto& listener : listeners)
            if (listener->parameter() == parameter)
                return listener.get();
        return nullptr;
    }
};
