#include "common/PacketAssembler.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <span>

#include "common/ClientQueue.h"
#include "common/HDFDiskManager.h"

namespace {

using ReadLock = tbb::spin_rw_mutex::scoped_lock;

// A context-only packet that stands for every later record of its stream (a context whose repeat
// count is 0).
bool IsStickyPacket(const VRTDataPacket& packet) {
    if (!packet.contextOnly)
        return false;
    return std::any_of(packet.contexts.begin(), packet.contexts.end(),
                       [](const VRTContextPacketPtr& context) { return context->repeatCount == 0; });
}

// A context-only packet that reports an event of its stream's data (a FIFO overflow, a dropped
// trigger) rather than standing for a record of its own, as a multifunction trigger does.
bool IsEventPacket(const VRTDataPacket& packet) {
    if (!packet.contextOnly)
        return false;
    bool event = false;
    for (const VRTContextPacketPtr& context : packet.contexts) {
        if (context->is_multifunction_trigger())
            return false;
        event = event || context->fifoOverflow || context->triggerDropped;
    }
    return event;
}

// The stream's first packet that can give a record its packet: one that is not an event; null
// when there is none. Called under the writer lock, when nobody pushes or pops, so the queue may
// be walked; an event sits at the head only until the packet after it arrives.
template <class Queue>
const VRTDataPacket* FirstRecordPacket(const Queue& queue) {
    for (auto packet = queue.unsafe_begin(); packet != queue.unsafe_end(); ++packet)
        if (!IsEventPacket(**packet))
            return packet->get();
    return nullptr;
}

// The time of a packet that stands for one instant of its stream: IF data with integer seconds
// and real-time picoseconds. Other fractional kinds (sample counts, free-running counts) do not
// step with the records, and a context-only packet may stand for several records.
bool InstantTime(const VRTDataPacket& packet, double& time) {
    const PacketDescriptor& descriptor = packet.getDescriptor();
    if (packet.contextOnly || packet.getPacketType() != VRT_IF_DATA || descriptor.tsi() == 0 || descriptor.tsf() != 2)
        return false;
    time = static_cast<double>(packet.integerSeconds) + packet.fractionalSeconds;
    return true;
}

// Streams whose periods differ by more than this make records of different lengths: their steps
// cannot be compared.
constexpr double kPeriodsAgree = 1.25;

} // namespace

PacketAssembler::PacketAssembler(const boost::intrusive_ptr<BaseClient>& owner, const StreamIdSet& enabled)
    : client(owner), enabledSet(enabled) {
    rebuild();
}

PacketAssembler::~PacketAssembler() = default;

void PacketAssembler::rebuildLocked() {
    activeSet.clear();
    if (client && !client->followsEnabledStreams())
        activeSet = clientIdSet;
    else
        std::set_intersection(enabledSet.begin(), enabledSet.end(), clientIdSet.begin(), clientIdSet.end(),
                              std::inserter(activeSet, activeSet.end()), StreamIdLess());
    recordOrder.clear();
    queueIndex.clear();
    queues.clear();
    recordStreams = 0;
    ready.store(0);
    recordOrder.reserve(activeSet.size());
    queueIndex.reserve(activeSet.size());
    for (uint32_t id : activeSet) {
        StreamQueue& queue = queues.emplace_back();
        queue.recordStream = secondarySet.count(id) == 0;
        recordStreams += queue.recordStream ? 1 : 0;
        recordOrder.push_back(&queue);
        queueIndex.emplace_back(id, &queue);
    }
    std::sort(queueIndex.begin(), queueIndex.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
}

PacketAssembler::StreamQueue* PacketAssembler::findQueue(uint32_t streamId) const {
    const auto found = std::lower_bound(queueIndex.begin(), queueIndex.end(), streamId,
                                        [](const auto& entry, uint32_t id) { return entry.first < id; });
    return found != queueIndex.end() && found->first == streamId ? found->second : nullptr;
}

void PacketAssembler::recordPacketLeft(StreamQueue& queue) {
    if (queue.recordStream && queue.recordPackets.fetch_sub(1) == 1)
        ready.fetch_sub(1);
}

void PacketAssembler::rebuild() {
    ReadLock guard(lock, /*write=*/true);
    rebuildLocked();
}

void PacketAssembler::setEnabledStreams(const StreamIdSet& ids) {
    ReadLock guard(lock, true);
    enabledSet = ids;
    rebuildLocked();
}

// The set is copied under the writer lock too: assemble reads it on the card threads.
void PacketAssembler::setSecondaryStreams(const StreamIdSet& ids) {
    ReadLock guard(lock, true);
    secondarySet = ids;
    rebuildLocked();
}

void PacketAssembler::setClientIds(const StreamIdSet& ids) {
    ReadLock guard(lock, true);
    clientIdSet = ids;
    rebuildLocked();
}

bool PacketAssembler::queuePacket(StreamQueue& queue, const boost::intrusive_ptr<VRTDataPacket>& packet) {
    queue.packets.push(packet);
    return !IsEventPacket(*packet) && queue.recordStream && queue.recordPackets.fetch_add(1) == 0;
}

bool PacketAssembler::addPacket(const boost::intrusive_ptr<VRTDataPacket>& packet) {
    const BuiltPacket one{packet, 1};
    return queueAndAssemble(&one, 1, nullptr, 1);
}

bool PacketAssembler::addPackets(const BuiltPacket* packets, std::size_t count, const StreamIdSet* withheld) {
    // Every record the queues hold: each packet of the batch may have completed one.
    return queueAndAssemble(packets, count, withheld, std::numeric_limits<std::size_t>::max());
}

bool PacketAssembler::queueAndAssemble(const BuiltPacket* packets, std::size_t count, const StreamIdSet* withheld,
                                       std::size_t records) {
    {
        ReadLock guard(lock, false);
        if (!client)
            return false;
        bool queued = false;
        std::size_t becameReady = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const uint32_t id = packets[i].packet->getStreamId();
            if (withheld != nullptr && withheld->count(id) != 0)
                continue;
            StreamQueue* const queue = findQueue(id);
            if (queue == nullptr)
                continue;
            for (uint32_t copy = 0; copy < packets[i].copies; ++copy)
                becameReady += queuePacket(*queue, packets[i].packet) ? 1 : 0;
            queued = true;
        }
        // Every card thread adds its streams after its packets are counted and reads the sum, so the
        // one whose addition comes last of a record's packets sees every stream ready; the count falls
        // only as records are made (under the writer lock, which waits for this reader side) or the
        // queues emptied.
        const std::size_t readyStreams = becameReady != 0 ? ready.fetch_add(becameReady) + becameReady : ready.load();
        if (!queued || readyStreams < recordStreams)
            return false;
    }
    ReadLock guard(lock, true);
    if (!client)
        return false;
    return assembleLocked(records) != 0;
}

void PacketAssembler::takeRecordPacket(StreamQueue& stream, Record* into) {
    PacketQueue& queue = stream.packets;
    boost::intrusive_ptr<VRTDataPacket> packet;
    // A stream's events go with its next packet, in front of it: taking that packet's place
    // would put each later packet of the stream into the record after its own.
    while (queue.try_pop(packet)) {
        const bool event = IsEventPacket(*packet);
        double time = 0;
        if (!event && stream.recordStream && InstantTime(*packet, time)) {
            const double step = time - stream.lastTime;
            if (stream.stepped && step > 0 && (stream.period <= 0 || step < stream.period))
                stream.period = step;
            stream.lastTime = time;
            stream.stepped = true;
            if (into) {
                stream.anchorTime = time;
                stream.anchored = true;
            }
        }
        // A context that repeats forever stays at the head and joins every later record.
        // Should a newer packet of the stream already wait behind it, the newer one wins:
        // keeping the old one in front would hold that packet back for good. One that stays
        // stays counted.
        if (!event && IsStickyPacket(*packet) && queue.empty())
            queue.push(packet);
        else if (!event)
            recordPacketLeft(stream);
        if (into)
            into->push_back(std::move(packet));
        if (!event)
            break;
    }
}

bool PacketAssembler::dropLostInstant() {
    // Each timed head's advance from its stream's packet in the last record made.
    double earliest = 0;
    double latest = 0;
    double shortest = 0;
    double longest = 0;
    std::size_t timed = 0;
    for (StreamQueue* queue : recordOrder) {
        if (!queue->recordStream)
            continue;
        StreamQueue& stream = *queue;
        double time = 0;
        if (!InstantTime(*FirstRecordPacket(stream.packets), time))
            continue;
        const double advance = time - stream.anchorTime;
        if (!stream.anchored || stream.period <= 0 || advance < 0)
            return false;
        earliest = timed == 0 ? advance : std::min(earliest, advance);
        latest = timed == 0 ? advance : std::max(latest, advance);
        shortest = timed == 0 ? stream.period : std::min(shortest, stream.period);
        longest = timed == 0 ? stream.period : std::max(longest, stream.period);
        ++timed;
    }
    const double tolerance = shortest / 2;
    if (timed < 2 || longest > kPeriodsAgree * shortest || latest - earliest <= tolerance)
        return false;
    for (StreamQueue* queue : recordOrder) {
        if (!queue->recordStream)
            continue;
        StreamQueue& stream = *queue;
        double time = 0;
        if (InstantTime(*FirstRecordPacket(stream.packets), time) && time - stream.anchorTime <= earliest + tolerance)
            takeRecordPacket(stream, nullptr);
    }
    client->noteInstantLost();
    return true;
}

bool PacketAssembler::assemble() {
    ReadLock guard(lock, true);
    if (!client)
        return false;
    return assembleLocked(1) != 0;
}

std::size_t PacketAssembler::assembleLocked(std::size_t records) {
    if (retime.exchange(false))
        for (StreamQueue& stream : queues) {
            stream.anchored = stream.stepped = false;
            stream.period = 0;
        }
    std::size_t pushed = 0;
    while (pushed < records) {
        // Under the writer lock nobody queues or takes, so a stream's count is the number of its
        // packets that can give a record its packet, and `ready` the streams holding one: the walk
        // of every stream's queue for it would keep the writer lock longer on each attempt.
        do {
            if (ready.load() < recordStreams)
                return pushed;
        } while (dropLostInstant());
        Record record;
        record.reserve(recordOrder.size());
        for (StreamQueue* queue : recordOrder)
            takeRecordPacket(*queue, &record);
        // A set change between the packet's queueing and this call can leave no stream to wait for.
        if (record.empty())
            return pushed;
        client->push(record);
        ++pushed;
    }
    return pushed;
}

// Reader side: packets may be queued meanwhile, so the queues are drained rather than cleared
// (the queue's clear is not safe against a concurrent push).
void PacketAssembler::clearQueues() {
    ReadLock guard(lock, false);
    boost::intrusive_ptr<VRTDataPacket> dropped;
    for (StreamQueue& queue : queues)
        while (queue.packets.try_pop(dropped)) {
            if (!IsEventPacket(*dropped))
                recordPacketLeft(queue);
            dropped.reset();
        }
    retime.store(true);
}

// Under the reader lock: a rebuild on another thread would otherwise destroy the map being walked.
std::map<uint32_t, std::size_t> PacketAssembler::getQueueInfo() const {
    ReadLock guard(lock, false);
    std::map<uint32_t, std::size_t> info;
    for (const auto& [id, queue] : queueIndex) {
        const auto n = queue->packets.unsafe_size();
        info[id] = n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    return info;
}

StreamIdSet PacketAssembler::getStreamIds() const {
    ReadLock guard(lock, false);
    return clientIdSet;
}

bool PacketAssembler::isActive(uint32_t streamId) const {
    ReadLock guard(lock, false);
    return activeSet.count(streamId) != 0;
}

void PacketAssembler::detachClient() {
    boost::intrusive_ptr<BaseClient> released;
    {
        ReadLock guard(lock, true);
        activeSet.clear();
        recordOrder.clear();
        queueIndex.clear();
        queues.clear();
        released.swap(client);
    }
}

PacketDistributor::PacketDistributor(HDFDiskManager* disk) : diskManager(disk) {}

PacketDistributor::~PacketDistributor() {
    for (auto& entry : registrations)
        entry.second->detachClient();
}

void PacketDistributor::setDiskManager(HDFDiskManager* manager) {
    ReadLock guard(lock, true);
    diskManager = manager;
}

bool PacketDistributor::isAbandoned(const BaseClient& client) {
    // Acquire: the last outside holder's writes to the client are seen before it is freed here.
    return client.m_refcount.load(std::memory_order_acquire) == 1;
}

PacketDistributor::Registrations PacketDistributor::takeAbandonedLocked() {
    Registrations abandoned;
    for (auto entry = registrations.begin(); entry != registrations.end();) {
        if (isAbandoned(*entry->first)) {
            abandoned.push_back(std::move(entry->second));
            entry = registrations.erase(entry);
        } else {
            ++entry;
        }
    }
    return abandoned;
}

// The client holds its assembler and the assembler its client: detaching breaks the cycle, so
// both are freed.
void PacketDistributor::release(Registrations& abandoned) {
    for (const auto& assembler : abandoned)
        assembler->detachClient();
    abandoned.clear();
}

void PacketDistributor::addClient(const boost::intrusive_ptr<BaseClient>& client) {
    if (!client)
        return;
    Registrations abandoned;
    {
        ReadLock guard(lock, true);
        abandoned = takeAbandonedLocked();
        if (!registrations.count(client.get())) {
            auto assembler = boost::shared_ptr<PacketAssembler>(new PacketAssembler(client, enabledSet));
            registrations.emplace(client.get(), assembler);
            client->assembler = assembler;
        }
    }
    release(abandoned);
}

// Per packet: one reference-count load per client, no lock or allocation beyond the reader side;
// the held set is looked at only while a hold lasts.
void PacketDistributor::deliver(const boost::intrusive_ptr<VRTDataPacket>& packet) {
    if (!packet)
        return;
    const BuiltPacket one{packet, 1};
    deliver(&one, 1);
}

void PacketDistributor::deliver(const PacketBatch& packets) { deliver(packets.data(), packets.size()); }

void PacketDistributor::deliver(const BuiltPacket* packets, std::size_t count) {
    if (count == 0)
        return;
    ReadLock guard(lock, false);
    const StreamIdSet* const withheld = held ? &heldSet : nullptr;
    for (auto& entry : registrations)
        if (!isAbandoned(*entry.first))
            entry.second->addPackets(packets, count, entry.first->followsEnabledStreams() ? withheld : nullptr);
    if (diskManager == nullptr)
        return;
    for (const BuiltPacket& built : std::span(packets, count))
        if (withheld == nullptr || withheld->count(built.packet->getStreamId()) == 0)
            for (uint32_t copy = 0; copy < built.copies; ++copy)
                diskManager->queuePacket(built.packet);
}

void PacketDistributor::holdEnabledStreams() {
    ReadLock guard(lock, true);
    held = true;
    heldSet = enabledSet;
}

void PacketDistributor::releaseEnabledStreams() {
    ReadLock guard(lock, true);
    held = false;
    heldSet.clear();
}

// One stream set of the distributor and of every registered assembler changes under the writer
// lock; abandoned clients are dropped on the way.
void PacketDistributor::changeStreams(StreamIdSet PacketDistributor::*set,
                                      void (PacketAssembler::*apply)(const StreamIdSet&), const StreamIdSet& ids) {
    Registrations abandoned;
    {
        ReadLock guard(lock, true);
        abandoned = takeAbandonedLocked();
        this->*set = ids;
        if (held && set == &PacketDistributor::enabledSet)
            heldSet.insert(ids.begin(), ids.end());
        for (auto& entry : registrations)
            (entry.second.get()->*apply)(this->*set);
    }
    release(abandoned);
}

void PacketDistributor::setEnabledStreams(const StreamIdSet& ids) {
    changeStreams(&PacketDistributor::enabledSet, &PacketAssembler::setEnabledStreams, ids);
}

void PacketDistributor::setSecondaryStreams(const StreamIdSet& ids) {
    changeStreams(&PacketDistributor::secondarySet, &PacketAssembler::setSecondaryStreams, ids);
}

void PacketDistributor::clearSubscriptions() {
    ReadLock guard(lock, false);
    for (auto& entry : registrations) {
        entry.first->clear();
        entry.second->clearQueues();
    }
}

void PacketDistributor::removeStream(uint32_t streamId) {
    ReadLock guard(lock, false);
    for (auto& entry : registrations) {
        if (!entry.second->isActive(streamId))
            continue;
        entry.first->clear();
        entry.second->clearQueues();
    }
}

std::size_t PacketDistributor::clientCount() const {
    ReadLock guard(lock, false);
    return registrations.size();
}
