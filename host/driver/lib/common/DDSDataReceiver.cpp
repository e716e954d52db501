#include "common/DDSDataReceiver.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <new>

#include <boost/chrono.hpp>

#include "common/ClientQueue.h"
#include "common/FetchOutputs.h"
#include "libvrt/PacketDecoder.h"
#include "transport/ErrorStore.h"
#include "transport/HalqStreamException.h"
#include "transport/InternalException.h"
#include "transport/dds/DDSReplyTimes.h"
#include "transport/dds/DDSDataSubscriber.h"
#include "transport/dds/DDSException.h"

namespace {

constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x80047056U);
constexpr int32_t kInternalError = static_cast<int32_t>(0x80044000U);
// The warning that some data were lost.
constexpr int32_t kRecordsLost = 0x00044000;
// How long a wait for records goes before the readers no sample has reached announce themselves
// again, and again after that: a module's writer meets a new reader within milliseconds, but an
// announcement lost on the way is repaired by the library only a second later, and until then the
// writer sends the reader nothing.
constexpr boost::chrono::milliseconds kAnnounceAgain(100);
constexpr char kDdsFailure[] = "DDS failed to initialize";

using SharedLock = std::shared_lock<std::shared_mutex>;

using fetchoutputs::CopyText;

using fetchoutputs::CheckOrCreateDoubles;

std::size_t ElementCount(SAFEARRAY* array) { return array->rgsabound[0].cElements; }

// Grows an unlocked array to `needed` elements (lower bound 0); false when it cannot.
bool GrowTo(SAFEARRAY** array, std::size_t needed) {
    if (ElementCount(*array) >= needed)
        return true;
    if (needed > std::numeric_limits<ULONG>::max() || !fetchoutputs::OwnBeforeGrowing(array))
        return false;
    SAFEARRAYBOUND bound{static_cast<ULONG>(needed), 0};
    return SUCCEEDED(SafeArrayRedim(*array, &bound));
}

// The data of one array, locked for the scope.
class ArrayAccess {
public:
    explicit ArrayAccess(SAFEARRAY* array) : array(array) {
        void* raw = nullptr;
        locked = SUCCEEDED(SafeArrayAccessData(array, &raw));
        data = static_cast<double*>(raw);
    }
    ~ArrayAccess() {
        if (locked)
            SafeArrayUnaccessData(array);
    }
    ArrayAccess(const ArrayAccess&) = delete;
    ArrayAccess& operator=(const ArrayAccess&) = delete;

    SAFEARRAY* array;
    double* data = nullptr;
    bool locked = false;
};

} // namespace

DDSDataReceiver::DDSDataReceiver(ErrorStore& errors) : errorStore(errors) {}

DDSDataReceiver::DDSDataReceiver(ErrorStore& errors, eprosima::fastdds::dds::DomainParticipant* participant)
    : errorStore(errors) {
    try {
        participantSide = std::make_unique<DDSDataSubscriber>(participant);
    } catch (const DDSException&) {
        throw InternalException(kInternalError, errorStore.formatMessage(kInternalError, kDdsFailure));
    }
    dataTopic.subscriptions = participantSide.get();
}

DDSDataReceiver::~DDSDataReceiver() {
    // Readers first: no listener may run into the queues being freed.
    dataTopic.subscriptions = nullptr;
    participantSide.reset();
}

void intrusive_ptr_add_ref(DDSDataReceiver* ptr) {
    [[maybe_unused]] const int32_t before = ptr->m_refcount.fetch_add(1);
    assert(before >= 0);
}

void intrusive_ptr_release(DDSDataReceiver* ptr) {
    const int32_t count = ptr->m_refcount.fetch_sub(1);
    assert(count > 0);
    if (count == 1)
        delete ptr;
}

void DDSDataReceiver::subscribeParameters(std::vector<std::string>& parameters) {
    try {
        for (const auto& parameter : parameters)
            subscribeParameter(parameter);
    } catch (...) {
        parameters.clear();
        throw;
    }
    parameters.clear();
}

void DDSDataReceiver::subscribeParameter(std::string parameter) {
    try {
        dataTopic.subscribeParameter(parameter);
        // The new reader's wait for its module, with the topic's list let go: other callers'
        // reads of the records go on meanwhile.
        if (participantSide)
            static_cast<DDSDataSubscriber&>(*participantSide).waitForModule(parameter);
    } catch (const DDSException&) {
        throw InternalException(kInternalError, errorStore.formatMessage(kInternalError, kDdsFailure));
    }
}

void DDSDataReceiver::clearQueues() {
    // A fetch under way on another thread would put back, after the clear, a pass it took before.
    std::lock_guard<std::mutex> fetching(fetchMutex);
    {
        std::lock_guard<std::mutex> guard(heldMutex);
        heldPass.clear();
        holdingPass.store(false, std::memory_order_release);
    }
    flushed.store(0, std::memory_order_relaxed);
    passesOut.store(0, std::memory_order_relaxed);
    instantsLost.store(0, std::memory_order_relaxed);
    joins.clear();
    SharedLock shared(dataTopic.lock);
    for (const auto& listener : dataTopic.listeners)
        listener->clear();
}

void DDSDataReceiver::admitWrittenAfter(const DDSReplyTimes& times) {
    SharedLock shared(dataTopic.lock);
    for (const auto& listener : dataTopic.listeners)
        listener->writtenAfter.store(times.latest(ParameterIdOf(listener->parameter())), std::memory_order_release);
}

void DDSDataReceiver::noteFlushed(std::size_t records) { flushed.fetch_add(records, std::memory_order_relaxed); }

std::size_t DDSDataReceiver::recordsReadyOrOnTheWay() const {
    // Every record asked for becomes a pass handed out or an instant that went for a host's
    // lost record; more than was asked for may be ready (a Read of what the FIFOs hold).
    const uint64_t asked = flushed.load(std::memory_order_relaxed);
    const uint64_t gone = passesOut.load(std::memory_order_relaxed) + instantsLost.load(std::memory_order_relaxed);
    return std::max(availableRecords(), static_cast<std::size_t>(asked > gone ? asked - gone : 0));
}

void DDSDataReceiver::setTakingPart(const std::vector<std::string>& hosts) {
    std::vector<uint32_t> ids;
    for (const std::string& host : hosts)
        ids.push_back(ParameterIdOf(host));
    SharedLock shared(dataTopic.lock);
    for (const auto& listener : dataTopic.listeners)
        listener->takesPart.store(std::find(ids.begin(), ids.end(), ParameterIdOf(listener->parameter())) != ids.end(),
                                  std::memory_order_release);
}

std::size_t DDSDataReceiver::availableRecords() const {
    // A held pass gives each listener whose item it holds one record more.
    std::lock_guard<std::mutex> guard(heldMutex);
    SharedLock shared(dataTopic.lock);
    std::size_t smallest = std::numeric_limits<std::size_t>::max();
    for (std::size_t i = 0; i < dataTopic.listeners.size(); ++i)
        if (dataTopic.listeners[i]->takesPart.load(std::memory_order_acquire))
            smallest = std::min(smallest, dataTopic.listeners[i]->size() + (i < heldPass.size() && heldPass[i] ? 1 : 0));
    return smallest == std::numeric_limits<std::size_t>::max() ? 0 : smallest;
}

uint64_t DDSDataReceiver::receivedRecords() const {
    SharedLock shared(dataTopic.lock);
    uint64_t smallest = std::numeric_limits<uint64_t>::max();
    for (const auto& listener : dataTopic.listeners)
        if (listener->takesPart.load(std::memory_order_acquire))
            smallest = std::min<uint64_t>(smallest, listener->recordCount.load(std::memory_order_relaxed));
    return smallest == std::numeric_limits<uint64_t>::max() ? 0 : smallest;
}

namespace {

// The time of a host's sample: its earliest data entry's, which steps by the record period from
// record to record whichever card's entry comes first (the cards of a host start apart, and
// their entries come in the order the cards gave the record); false for a sample without one.
bool SampleTime(const DDSOctetHandle& sample, double& time) {
    if (sample.dataArray.empty())
        return false;
    time = std::numeric_limits<double>::infinity();
    for (const MultiSampleParameterDataPYX& entry : sample.dataArray)
        time = std::min(time, static_cast<double>(entry.time.seconds) + static_cast<double>(entry.time.nanoseconds) * 1e-9);
    return true;
}

} // namespace

bool DDSDataReceiver::HostJoin::stepsBack(const DDSOctetHandle& sample) const {
    double time = 0;
    return started && timed && SampleTime(sample, time) && time < lastTime;
}

bool DDSDataReceiver::HostJoin::stray(const DDSOctetHandle& behind, const DDSOctetHandle& next,
                                      double otherPeriod) const {
    double at = 0;
    double nextAt = 0;
    if (!SampleTime(behind, at) || !SampleTime(next, nextAt))
        return false;
    // After a step back of the clock the next sample follows `behind` by one period, which may
    // still be past the last one (a step of less than two periods).
    const double step = period > 0 ? period : otherPeriod;
    return nextAt >= lastTime && (step <= 0 || nextAt - at >= 1.5 * step);
}

int64_t DDSDataReceiver::HostJoin::instantOf(const DDSOctetHandle& sample, double otherPeriod) const {
    double time = 0;
    if (!started)
        return 0;
    const double step = period > 0 ? period : otherPeriod;
    if (!timed || step <= 0 || !SampleTime(sample, time) || time - lastTime < 1.5 * step)
        return lastIndex + 1;
    return lastIndex + std::llround((time - lastTime) / step);
}

void DDSDataReceiver::HostJoin::take(const DDSOctetHandle& sample, int64_t instant) {
    double time = 0;
    if (SampleTime(sample, time)) {
        // The period is the shortest step met: a step over a lost record is longer.
        const double step = time - lastTime;
        if (started && timed && step > 0 && (period <= 0 || step < 0.75 * period))
            period = step;
        lastTime = time;
        timed = true;
    }
    started = true;
    lastIndex = instant;
}

bool DDSDataReceiver::takePass(Pass& pass, bool& lost) {
    pass.clear();
    {
        std::lock_guard<std::mutex> guard(heldMutex);
        if (holdingPass.load(std::memory_order_relaxed)) {
            pass.swap(heldPass);
            heldPass.clear();
            holdingPass.store(false, std::memory_order_release);
            // A pass held by a fetch whose outputs it did not fit was joined already.
            if (heldJoined)
                return true;
        }
    }
    SharedLock shared(dataTopic.lock);
    const auto& listeners = dataTopic.listeners;
    pass.resize(listeners.size());
    if (joins.size() < listeners.size())
        joins.resize(listeners.size());
    instants.resize(listeners.size());
    for (;;) {
        // A host that has not met two records in a row yet steps by the others' shortest period.
        double shortest = 0;
        for (const HostJoin& join : joins)
            if (join.period > 0 && (shortest <= 0 || join.period < shortest))
                shortest = join.period;
        bool whole = true;
        for (std::size_t i = 0; i < listeners.size(); ++i) {
            if (!listeners[i]->takesPart.load(std::memory_order_acquire)) {
                pass[i].reset();
                continue;
            }
            // A sample behind the host's last one is judged by the one after it, when that came.
            while (!pass[i] && listeners[i]->tryPop(pass[i])) {
                DDSOctetHandlePtr next;
                if (!joins[i].stepsBack(*pass[i]) || !listeners[i]->tryPop(next))
                    continue;
                const bool stray = joins[i].stray(*pass[i], *next, shortest);
                listeners[i]->putBack(std::move(next));
                if (stray) {
                    pass[i].reset();
                    lost = true;
                }
            }
            whole = whole && static_cast<bool>(pass[i]);
        }
        if (!whole) {
            shared.unlock();
            holdPass(pass, false);
            return false;
        }
        // Each host's sample is of the instant its time gives after the host's last one: a host
        // that lost a record is one instant ahead, and the others' samples of the instant it
        // lacks go, rather than join its next one.
        int64_t earliest = std::numeric_limits<int64_t>::max();
        bool together = true;
        for (std::size_t i = 0; i < listeners.size(); ++i) {
            if (!pass[i])
                continue;
            instants[i] = joins[i].instantOf(*pass[i], shortest);
            together = together && (earliest == std::numeric_limits<int64_t>::max() || instants[i] == earliest);
            earliest = std::min(earliest, instants[i]);
        }
        for (std::size_t i = 0; i < listeners.size(); ++i) {
            if (!pass[i] || instants[i] != earliest)
                continue;
            joins[i].take(*pass[i], earliest);
            if (!together)
                pass[i].reset();
        }
        if (together) {
            // A module whose FIFO overflowed marks the first record after the records it lost.
            for (const DDSOctetHandlePtr& item : pass)
                lost = lost || (item && ReportsFifoOverflow(*item));
            return true;
        }
        lost = true;
        instantsLost.fetch_add(1, std::memory_order_relaxed);
    }
}

void DDSDataReceiver::holdPass(Pass& pass, bool joined) {
    // A pass of empty queues (emptied under a concurrent clear) holds nothing to keep.
    if (std::none_of(pass.begin(), pass.end(), [](const DDSOctetHandlePtr& item) { return bool(item); }))
        return;
    std::lock_guard<std::mutex> guard(heldMutex);
    heldPass.swap(pass);
    pass.clear();
    heldJoined = joined;
    holdingPass.store(true, std::memory_order_release);
}

namespace {

// What one pass needs of the outputs: its sample words, the data entries of its items that carry
// samples (those get timestamps), and the data entries of all its items.
struct PassNeeds {
    std::size_t words = 0;
    std::size_t timedEntries = 0;
    std::size_t entries = 0;
};

template <class Pass>
PassNeeds NeedsOf(const Pass& pass) {
    PassNeeds needs;
    for (const auto& item : pass) {
        if (!item)
            continue;
        const std::size_t words = TotalPayloadWords(*item);
        needs.words += words;
        needs.entries += item->dataArray.size();
        if (words != 0)
            needs.timedEntries += item->dataArray.size();
    }
    return needs;
}

} // namespace

void DDSDataReceiver::ReportLoss(bool lost) {
    if (lost)
        errorStore.queueError(kRecordsLost);
}

bool DDSDataReceiver::waitForRecords(std::size_t count, unsigned timeout) {
    using Clock = boost::chrono::steady_clock;
    if (timeout == 0)
        return false;
    const Clock::time_point deadline = Clock::now() + boost::chrono::milliseconds(timeout);
    Clock::time_point announce = Clock::now() + kAnnounceAgain;
    for (;;) {
        if (dataTopic.arrivals.waitUntil(std::min(deadline, announce), [&] { return availableRecords() >= count; }))
            return true;
        const Clock::time_point now = Clock::now();
        if (now >= announce && participantSide) {
            static_cast<DDSDataSubscriber&>(*participantSide).announceSilentReadersAgain();
            announce = now + kAnnounceAgain;
        }
        if (now >= deadline)
            return false;
    }
}

int DDSDataReceiver::fetchRecords(int maxRecords, std::string& names, std::vector<double>& samples,
                                  std::vector<double>& seconds, std::vector<double>& fractions,
                                  std::string& context) {
    std::unique_lock<std::mutex> fetching(fetchMutex);
    std::size_t n = availableRecords();
    if (maxRecords != -1)
        n = maxRecords < 0 ? 0 : std::min(n, static_cast<std::size_t>(maxRecords));
    std::vector<std::string> channelNames;
    std::string recordDescriptions;
    std::string contextOnlyDescriptions;
    std::size_t sampleIndex = 0;
    std::size_t recordIndex = 0;
    const bool rawSamples = raw.load() != 0;
    Pass items;
    bool lost = false;
    std::size_t passes = 0;
    for (; passes < n; ++passes) {
        if (!takePass(items, lost))
            break;
        const PassNeeds needs = NeedsOf(items);
        try {
            if (samples.size() < sampleIndex + needs.words)
                samples.resize(sampleIndex + needs.words);
            if (needs.timedEntries != 0 && seconds.size() < recordIndex + needs.timedEntries)
                seconds.resize(recordIndex + needs.timedEntries);
            if (needs.timedEntries != 0 && fractions.size() < recordIndex + needs.timedEntries)
                fractions.resize(recordIndex + needs.timedEntries);
        } catch (const std::bad_alloc&) {
            holdPass(items, true);
            ReportLoss(lost);
            throw;
        }
        for (const auto& item : items)
            if (item)
                AssembleDdsRecords(*item, samples.data(), sampleIndex, channelNames, seconds.data(),
                                   fractions.data(), recordIndex, recordDescriptions, contextOnlyDescriptions,
                                   rawSamples);
    }
    passesOut.fetch_add(passes, std::memory_order_relaxed);
    fetching.unlock();
    ReportLoss(lost);
    names = JoinStrings(channelNames);
    context = MergeContextJson(recordDescriptions, contextOnlyDescriptions);
    return static_cast<int>(passes);
}

int DDSDataReceiver::fetchRecordsToSafeArrays(int maxRecords, BSTR* names, SAFEARRAY** samples, SAFEARRAY** seconds,
                                              SAFEARRAY** fractions, BSTR* context) {
    CheckOrCreateDoubles(samples);
    CheckOrCreateDoubles(seconds);
    CheckOrCreateDoubles(fractions);
    std::unique_lock<std::mutex> fetching(fetchMutex);
    std::size_t n = availableRecords();
    if (maxRecords != -1)
        n = maxRecords < 0 ? 0 : std::min(n, static_cast<std::size_t>(maxRecords));
    std::vector<std::string> channelNames;
    std::string recordDescriptions;
    std::string contextOnlyDescriptions;
    std::size_t sampleIndex = 0;
    std::size_t recordIndex = 0;
    const bool rawSamples = raw.load() != 0;
    std::size_t passes = 0;
    bool full = false;
    bool lost = false;
    Pass items;
    for (std::size_t pass = 0; pass < n && !full; ++pass) {
        bool taken = false;
        try {
            taken = takePass(items, lost);
        } catch (const std::bad_alloc&) {
            // Its bookkeeping grows before a sample is joined: what it holds is kept unjoined.
            holdPass(items, false);
            errorStore.queueError(kOutOfMemory);
            break;
        }
        if (!taken)
            break;
        const PassNeeds needs = NeedsOf(items);
        // A pass the arrays cannot grow for stays whole for the next fetch.
        if (!GrowTo(samples, sampleIndex + needs.words) ||
            (needs.timedEntries != 0 && (!GrowTo(seconds, recordIndex + needs.timedEntries) ||
                                         !GrowTo(fractions, recordIndex + needs.timedEntries)))) {
            errorStore.queueError(kOutOfMemory);
            holdPass(items, true);
            full = true;
            break;
        }
        ArrayAccess sampleData(*samples);
        ArrayAccess secondsData(*seconds);
        ArrayAccess fractionsData(*fractions);
        // A pass that runs out of memory half assembled is undone and stays whole for the next
        // fetch: no allocation failure leaves before the arrays are cut to what they hold.
        const std::size_t samplesBefore = sampleIndex, recordsBefore = recordIndex;
        const std::size_t namesBefore = channelNames.size(), describedBefore = recordDescriptions.size(),
                          orphansBefore = contextOnlyDescriptions.size();
        try {
            for (const auto& item : items)
                if (item)
                    AssembleDdsRecords(*item, sampleData.data, sampleIndex, channelNames, secondsData.data,
                                       fractionsData.data, recordIndex, recordDescriptions, contextOnlyDescriptions,
                                       rawSamples);
        } catch (const std::bad_alloc&) {
            sampleIndex = samplesBefore;
            recordIndex = recordsBefore;
            channelNames.resize(namesBefore);
            recordDescriptions.resize(describedBefore);
            contextOnlyDescriptions.resize(orphansBefore);
            errorStore.queueError(kOutOfMemory);
            holdPass(items, true);
            break;
        }
        ++passes;
    }
    passesOut.fetch_add(passes, std::memory_order_relaxed);
    fetching.unlock();
    fetchoutputs::TrimDoubles(*samples, sampleIndex);
    fetchoutputs::TrimDoubles(*seconds, recordIndex);
    fetchoutputs::TrimDoubles(*fractions, recordIndex);
    ReportLoss(lost);
    // The passes are taken: their texts may be lost for want of memory, never they.
    std::string joined;
    std::string merged;
    try {
        joined = JoinStrings(channelNames);
        merged = MergeContextJson(recordDescriptions, contextOnlyDescriptions);
    } catch (const std::bad_alloc&) {
        joined.clear();
        merged.clear();
        errorStore.queueError(kOutOfMemory);
    }
    // The texts the caller passed in are its own: the new ones replace them.
    if (names) {
        BSTR text = platform::BstrFromUtf8(joined);
        SysFreeString(*names);
        *names = text;
    }
    if (context) {
        BSTR text = platform::BstrFromUtf8(merged);
        SysFreeString(*context);
        *context = text;
    }
    return static_cast<int>(passes);
}

std::size_t DDSDataReceiver::fetchRecordsToArrays(std::size_t maxRecords, char* names, std::size_t* namesSize,
                                                  double* samples, std::size_t* sampleCount, double* seconds,
                                                  std::size_t* secondsSize, double* fractions,
                                                  std::size_t* fractionsSize, char* context,
                                                  std::size_t* contextSize, bool* doesNotFit) {
    bool firstDoesNotFit = false;
    std::unique_lock<std::mutex> fetching(fetchMutex);
    const std::size_t n = std::min(maxRecords, availableRecords());
    // A missing array holds nothing.
    const std::size_t sampleRoom = samples && sampleCount ? *sampleCount : 0;
    const std::size_t timeRoom =
        std::min(seconds && secondsSize ? *secondsSize : 0, fractions && fractionsSize ? *fractionsSize : 0);
    // A text buffer of size 0 (or none) asks for no text and limits nothing.
    const std::size_t namesRoom = names && namesSize ? *namesSize : 0;
    const std::size_t contextRoom = context && contextSize ? *contextSize : 0;
    std::size_t namesLength = 0;
    const auto textsFit = [&](std::size_t joinedLength, std::size_t contextLength) {
        return (namesRoom == 0 || joinedLength < namesRoom) && (contextRoom == 0 || contextLength < contextRoom);
    };
    // What the first pass needs when it does not fit (the texts' sizes with the NUL, when they
    // were made).
    std::size_t needSamples = 0, needTimes = 0, needNames = 0, needContext = 0;
    std::vector<std::string> channelNames;
    std::string recordDescriptions;
    std::string contextOnlyDescriptions;
    std::size_t sampleIndex = 0;
    std::size_t recordIndex = 0;
    const bool rawSamples = raw.load() != 0;
    std::size_t passesWithSamples = 0;
    bool lost = false;
    Pass items;
    for (std::size_t pass = 0; pass < n; ++pass) {
        if (!takePass(items, lost))
            break;
        const PassNeeds needs = NeedsOf(items);
        // Passes are taken whole: one that does not fit is held, never cut or dropped.
        if (sampleIndex + needs.words > sampleRoom || recordIndex + needs.entries > timeRoom) {
            if (pass == 0) {
                needSamples = needs.words;
                needTimes = needs.entries;
                firstDoesNotFit = true;
            }
            holdPass(items, true);
            break;
        }
        const std::size_t samplesBefore = sampleIndex, entriesBefore = recordIndex;
        const std::size_t namesBefore = channelNames.size(), namesLengthBefore = namesLength;
        const std::size_t recordTextBefore = recordDescriptions.size();
        const std::size_t contextOnlyBefore = contextOnlyDescriptions.size();
        bool wrote = false;
        for (const auto& item : items)
            if (item && AssembleDdsRecords(*item, samples, sampleIndex, channelNames, seconds, fractions, recordIndex,
                                           recordDescriptions, contextOnlyDescriptions, rawSamples) != 0)
                wrote = true;
        for (std::size_t k = namesBefore; k < channelNames.size(); ++k)
            namesLength += channelNames[k].size() + (k != 0 ? 1 : 0);
        const std::size_t contextLength =
            fetchoutputs::MergedDescriptionsLength(recordDescriptions.size(), contextOnlyDescriptions.size());
        if (!textsFit(namesLength, contextLength)) {
            if (pass == 0) {
                needSamples = needs.words;
                needTimes = needs.entries;
                needNames = namesRoom != 0 ? namesLength + 1 : 0;
                needContext = contextRoom != 0 ? contextLength + 1 : 0;
                firstDoesNotFit = true;
            }
            sampleIndex = samplesBefore;
            recordIndex = entriesBefore;
            channelNames.resize(namesBefore);
            namesLength = namesLengthBefore;
            recordDescriptions.resize(recordTextBefore);
            contextOnlyDescriptions.resize(contextOnlyBefore);
            holdPass(items, true);
            break;
        }
        if (wrote)
            ++passesWithSamples;
        passesOut.fetch_add(1, std::memory_order_relaxed);
    }
    fetching.unlock();
    ReportLoss(lost);
    if (doesNotFit)
        *doesNotFit = firstDoesNotFit;
    if (firstDoesNotFit) {
        CopyText(std::string(), names, namesRoom);
        CopyText(std::string(), context, contextRoom);
        if (sampleCount)
            *sampleCount = needSamples;
        if (secondsSize)
            *secondsSize = needTimes;
        if (fractionsSize)
            *fractionsSize = needTimes;
        if (namesSize)
            *namesSize = needNames;
        if (contextSize)
            *contextSize = needContext;
        return 0;
    }
    const std::size_t nameLength = CopyText(JoinStrings(channelNames), names, namesSize ? *namesSize : 0);
    const std::size_t contextLength =
        CopyText(MergeContextJson(recordDescriptions, contextOnlyDescriptions), context, contextSize ? *contextSize : 0);
    // What was written, also when nothing was: a capacity left in place would have the caller read
    // what its arrays held before as samples.
    if (sampleCount)
        *sampleCount = sampleIndex;
    if (secondsSize)
        *secondsSize = recordIndex;
    if (fractionsSize)
        *fractionsSize = recordIndex;
    if (namesSize)
        *namesSize = nameLength;
    if (contextSize)
        *contextSize = contextLength;
    return passesWithSamples;
}
