#include "common/CardIOManager.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <set>

#include <pthread.h>

#include <boost/thread/thread.hpp>

#include "common/CardEngine.h"
#include "common/OutputPacket.h"
#include "common/PacketAssembler.h"
#include "common/StreamManager.h"
#include "libvrt/HalqPacketDecodeException.h"
#include "libvrt/PacketPool.h"
#include "libvrt/VrtPacket.h"
#include "transport/ErrorStore.h"
#include "transport/HalqStreamException.h"

namespace {

// How long the receive loop rests while its engine is disconnected (by a failed write on another
// thread), instead of spinning until the stream manager stops the thread.
constexpr boost::chrono::milliseconds kDisconnectedRest{20};

constexpr int64_t kWaveformWriteLimitNs = 1000000000;

// How long a packet may stay incomplete while the card sends nothing. A card sends a packet's
// words back to back; a packet still short after this long announced more words than the card
// sent (a corrupt size field), and every word that comes later would be taken as its rest.
constexpr auto kIncompletePacketLimit = std::chrono::seconds(2);

} // namespace

// ---------------------------------------------------------------------------------------------
// Packetizer

Packetizer::Packetizer(uint32_t cardKey, StreamManager* manager, PacketDistributor* sink, ErrorStore* errors,
                       const std::vector<uint32_t>& streamIds)
    : key(cardKey), streamManager(manager), distributor(sink), contextMemory(sizeof(VRTContextPacket)),
      dataMemory(sizeof(VRTDataPacket)), errorStore(errors)
{
    if (sink != nullptr)
        sinkFunction = [sink](const VRTDataPacketPtr& packet) { sink->deliver(packet); };
    registerStreams(streamIds);
}

Packetizer::Packetizer(uint32_t cardKey, StreamManager* manager, PacketSink sink, ErrorStore* errors,
                       const std::vector<uint32_t>& streamIds)
    : key(cardKey), streamManager(manager), sinkFunction(std::move(sink)), contextMemory(sizeof(VRTContextPacket)),
      dataMemory(sizeof(VRTDataPacket)), errorStore(errors)
{
    registerStreams(streamIds);
}

Packetizer::~Packetizer() = default;

std::atomic<bool>* Packetizer::unscaledFlag()
{
    return streamManager != nullptr ? &streamManager->unscaled : &ownUnscaled;
}

void Packetizer::registerStreams(const std::vector<uint32_t>& streamIds)
{
    std::lock_guard<std::mutex> guard(lock);
    const std::set<uint32_t, StreamIdLess> ids(streamIds.begin(), streamIds.end());
    for (const uint32_t id : ids) {
        if (StreamIdCardKey(id) != key || registry.count(id) != 0)
            continue;
        registry.emplace(id, std::make_unique<StreamRecord>(id, sinkFunction, errorStore, unscaledFlag()));
    }
    routes.clear();
    routes.reserve(registry.size());
    for (const auto& [id, record] : registry)
        routes.emplace_back(id, record.get());
    std::sort(routes.begin(), routes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

void Packetizer::split(const PacketBufferHandlePtr& handle, uint32_t words) { split(&handle, &words, 1); }

void Packetizer::split(const PacketBufferHandlePtr* handles, const uint32_t* words, std::size_t count)
{
    std::lock_guard<std::mutex> guard(lock);
    try {
        for (std::size_t i = 0; i < count; ++i)
            splitLocked(handles[i], words[i]);
    } catch (...) {
        releaseRecord();
        // The split's own failure is the one that counts; the packets before it still go on.
        try {
            handOn();
        } catch (...) {
        }
        throw;
    }
    releaseRecord();
    handOn();
}

void Packetizer::releaseRecord()
{
    if (heldRecord == nullptr)
        return;
    recordHold.unlock();
    heldRecord = nullptr;
}

void Packetizer::handOn()
{
    if (built.empty())
        return;
    // Emptied also when a delivery fails, so that no packet is handed on twice.
    struct Emptied {
        PacketBatch& batch;
        ~Emptied() { batch.clear(); }
    } emptied{built};
    if (distributor != nullptr) {
        distributor->deliver(built);
    } else if (sinkFunction) {
        for (const BuiltPacket& packet : built)
            for (uint32_t copy = 0; copy < packet.copies; ++copy)
                sinkFunction(packet.packet);
    }
}

void Packetizer::splitLocked(const PacketBufferHandlePtr& handle, uint32_t words)
{
    const uint32_t* p = handle->wordBase();
    const uint32_t* const end = p + std::min(words, handle->wordLength());
    while (p < end) {
        if (packetStart.load(std::memory_order_relaxed)) {
            // The packet size field: the low 16 bits of the VITA-49 header, in words.
            header = WordFromBigEndian(*p);
            expected = header & 0xFFFFU;
            collected = 0;
            parts.clear();
            if (expected < 2)
                throw HalqStreamException(E_HALQDSA_INVALID_VRT_DATA, "Not enough bytes given");
            packetStart.store(false, std::memory_order_relaxed);
            // The pieces it will take if the buffers after this one come full, as a card's
            // stream fills them.
            const auto here = static_cast<uint32_t>(end - p);
            if (expected > here) {
                const uint32_t length = handle->wordLength();
                const std::size_t pieces = 1 + (expected - here + length - 1) / length;
                if (pieces > parts.capacity())
                    parts.reserve(pieces);
            }
        }
        const uint32_t need = expected - collected;
        const auto remaining = static_cast<uint32_t>(end - p);
        if (remaining < need) {
            // The packet goes on in the next buffer; this chunk keeps the buffer out of reuse.
            parts.emplace_back(handle, p, remaining);
            collected += remaining;
            break;
        }
        parts.emplace_back(handle, p, need);
        // The descriptor takes the parts over; the next packet starts a list of its own. The
        // packet the record makes of it goes into its allocation.
        const PacketDescriptorPtr descriptor = makeDescriptor(header);
        route(descriptor);
        packetStart.store(true, std::memory_order_relaxed);
        p += need;
    }
}

PacketDescriptorPtr Packetizer::makeDescriptor(uint32_t packetHeader)
{
    const std::size_t room = PacketRoomFor(packetHeader);
    if (room == contextMemory.room())
        return PacketDescriptor::create(std::move(parts), contextMemory);
    if (room == dataMemory.room())
        return PacketDescriptor::create(std::move(parts), dataMemory);
    return PacketDescriptor::create(std::move(parts), room);
}

void Packetizer::route(const PacketDescriptorPtr& descriptor)
{
    const uint32_t id = descriptor->streamId;
    const auto found = std::lower_bound(routes.begin(), routes.end(), id,
                                        [](const auto& entry, uint32_t key) { return entry.first < key; });
    if (found == routes.end() || found->first != id) {
        if (errorStore != nullptr)
            errorStore->queueThreadError(
                E_HALQDSA_INVALID_VRT_DATA,
                "Received packet from unknown stream ID " + std::to_string(static_cast<int32_t>(id)));
        return;
    }
    if (found->second != heldRecord) {
        releaseRecord();
        recordHold = std::unique_lock<std::mutex>(found->second->lock);
        heldRecord = found->second;
    }
    heldRecord->addPacketLocked(descriptor, built);
}

void Packetizer::reset()
{
    std::lock_guard<std::mutex> guard(lock);
    packetStart.store(true, std::memory_order_relaxed);
    expected = 0;
    collected = 0;
}

StreamRecord* Packetizer::record(uint32_t streamId) const
{
    const auto found = registry.find(streamId);
    return found == registry.end() ? nullptr : found->second.get();
}

// The discard flag is raised before the record's lock is taken and lowered before it is
// released: a packet the record takes up meanwhile is dropped, every later one is kept.
void Packetizer::emptyRecord(StreamRecord& record)
{
    record.discard = 1;
    std::lock_guard<std::mutex> guard(record.lock);
    record.pending.clear();
    record.discard = 0;
}

void Packetizer::clearStreams()
{
    for (auto& entry : registry)
        emptyRecord(*entry.second);
    // The packets a split under way built before the records were emptied go on with it.
    const std::lock_guard<std::mutex> settled(lock);
}

void Packetizer::removeStream(uint32_t streamId)
{
    if (StreamRecord* found = record(streamId)) {
        emptyRecord(*found);
        const std::lock_guard<std::mutex> settled(lock);
    }
}

// ---------------------------------------------------------------------------------------------
// CardIOManager

CardIOManager::CardIOManager(std::unique_ptr<CardEngine> engine, std::shared_ptr<Packetizer> packetizer,
                             ErrorStore* errors, uint32_t wordsPerBuffer, uint32_t bufferCount, std::string module)
    : cardEngine(std::move(engine)),
      // A session makes every card's pool on the caller's thread, one card after another; the
      // pages go to each card's own thread instead, which fills them.
      packetPool(std::make_unique<PacketPool>(wordsPerBuffer, bufferCount, false)),
      cardPacketizer(std::move(packetizer)),
      errorStore(errors),
      moduleText(std::move(module))
{
}

CardIOManager::~CardIOManager()
{
    cardEngine.reset();
    outputCounters.clear();
    cardPacketizer.reset();
    packetPool.reset();
}

void CardIOManager::step()
{
    if (!cardEngine->isConnected())
        return;
    constexpr std::size_t kMaxBuffers = 16;
    PacketBufferHandlePtr handles[kMaxBuffers];
    uint32_t* buffers[kMaxBuffers];
    uint32_t words[kMaxBuffers] = {};
    const std::size_t taken =
        packetPool->nextBuffers(std::min(kMaxBuffers, std::max<std::size_t>(cardEngine->buffersPerRead(), 1)), handles);
    for (std::size_t i = 0; i < taken; ++i)
        buffers[i] = handles[i]->wordBase();
    // All buffers of one pool have the same length.
    const uint32_t capacity = handles[0]->wordLength();
    std::size_t filled = 0;
    std::optional<std::chrono::steady_clock::time_point> quietSince;
    do {
        boost::this_thread::interruption_point();
        if (parkAsked())
            return;
        filled = cardEngine->readBuffers(buffers, taken, capacity, words);
        // Only an empty read looks at the clock: the data path pays nothing for the check.
        if (filled == 0 && !cardPacketizer->atPacketStart()) {
            const auto now = std::chrono::steady_clock::now();
            if (!quietSince)
                quietSince = now;
            else if (now - *quietSince >= kIncompletePacketLimit)
                throw HalqStreamException(E_HALQDSA_INVALID_VRT_DATA, "Packet size is corrupted or invalid");
        }
    } while (filled == 0);
    // The buffers the receive left empty are handed out again first.
    packetPool->returnBuffers(taken - filled);
    boost::this_thread::interruption_point();
    // What the connection being replaced sent last goes with it.
    if (parkAsked())
        return;
    cardPacketizer->split(handles, words, filled);
}

void CardIOManager::run()
{
    runningThread = static_cast<uint64_t>(pthread_self());
    // Nothing may escape the thread: every failure becomes one queued thread error.
    auto fail = [this](int32_t code, const std::string& message) {
        {
            const std::lock_guard<std::mutex> guard(failureLock);
            lastFailure = ErrorEntry{code, message};
        }
        failedStream = true;
        if (errorStore != nullptr)
            errorStore->queueThreadError(code, message);
    };
    try {
        packetPool->backFirstStep();
        for (;;) {
            boost::this_thread::interruption_point();
            parkIfAsked();
            if (!cardEngine->isConnected()) {
                boost::this_thread::sleep_for(kDisconnectedRest);
                continue;
            }
            step();
        }
    } catch (const boost::thread_interrupted&) {
    } catch (const HalqCardIOException& error) {
        // The code's own text, then the module whose data path failed (a lost host).
        fail(error.code, moduleText.empty() ? error.message : error.message + " from " + moduleText);
    } catch (const HalqStreamException& error) {
        fail(error.code, error.message);
    } catch (const HalqPacketDecodeException& error) {
        fail(error.code, error.message);
    } catch (const std::bad_alloc&) {
        fail(static_cast<int32_t>(0x80047056U), "Could not allocate necessary memory.");
    } catch (const std::exception& error) {
        fail(E_HALQDSA_INTERNAL, error.what());
    } catch (...) {
        fail(E_HALQDSA_INTERNAL, "unknown failure on the card I/O thread");
    }
    try {
        cardPacketizer->reset();
        cardEngine->cancel();
    } catch (...) {
    }
    // A caller waiting for the loop to park learns that it will not.
    try {
        const boost::lock_guard<boost::mutex> guard(parkLock);
        loopEnded = true;
        parkChanged.notify_all();
    } catch (...) {
    }
}

void CardIOManager::prepareRun()
{
    failedStream = false;
    const boost::lock_guard<boost::mutex> guard(parkLock);
    parkWanted = false;
    parked = false;
    loopEnded = false;
}

void CardIOManager::parkIfAsked()
{
    if (!parkAsked())
        return;
    boost::unique_lock<boost::mutex> guard(parkLock);
    parked = true;
    parkChanged.notify_all();
    try {
        while (parkAsked())
            parkChanged.wait(guard);
    } catch (...) {
        parked = false;
        throw;
    }
    parked = false;
}

void CardIOManager::askToPark() { parkWanted.store(true, std::memory_order_release); }

bool CardIOManager::awaitParked()
{
    // The caller's own interruption must not leave it between a park and its unpark.
    const boost::this_thread::disable_interruption uninterrupted;
    boost::unique_lock<boost::mutex> guard(parkLock);
    while (!parked && !loopEnded)
        parkChanged.wait(guard);
    return parked;
}

void CardIOManager::unpark()
{
    const boost::lock_guard<boost::mutex> guard(parkLock);
    parkWanted.store(false, std::memory_order_release);
    parkChanged.notify_all();
}

ErrorEntry CardIOManager::streamFailure() const
{
    if (!failedStream.load())
        return {};
    const std::lock_guard<std::mutex> guard(failureLock);
    return lastFailure;
}

std::size_t CardIOManager::sendPacket(uint32_t streamId, const double* samples, std::size_t count, int64_t timeLimitNs,
                                     const ExchangeStops* stops, bool cutToRoom)
{
    uint32_t& counter = outputCounters[streamId];
    const uint32_t packetCount = counter;
    count = std::min(count, kMaxOutputSamples);
    if (cutToRoom) {
        // A card that plays its FIFO slower than a packet's samples a second frees less than a
        // packet's room within the limit, while it takes data all along: what it made room for
        // goes out as a shorter packet of its own, so that a stream to a slow card goes on.
        constexpr std::size_t kPrefixBytes = kOutputPacketPrefixWords * sizeof(uint32_t);
        const auto wanted = static_cast<uint32_t>(kPrefixBytes + count * sizeof(uint32_t));
        const std::size_t room = cardEngine->awaitRoom(wanted, timeLimitNs, stops);
        if (room < wanted) {
            if (room < kPrefixBytes + sizeof(uint32_t))
                return 0;
            count = (room - kPrefixBytes) / sizeof(uint32_t);
        }
    }
    BuildOutputPacket(streamId, packetCount, samples, count, outputWords);
    const auto bytes = static_cast<uint32_t>(outputWords.size() * sizeof(uint32_t));
    // Whole or nothing: a packet that did not go out leaves the count for the next one, so the
    // card sees no gap in a stream's counts.
    const uint32_t written = cardEngine->write(outputWords.data(), bytes, timeLimitNs, stops);
    if (written != bytes)
        return 0;
    counter = (packetCount + 1) & 0xFU;
    return count;
}

uint32_t CardIOManager::writePacket(uint32_t streamId, std::vector<double> samples, int64_t timeLimitNs,
                                   const ExchangeStops* stops)
{
    const auto hold = lockWrites();
    return static_cast<uint32_t>(sendPacket(streamId, samples.data(), samples.size(), timeLimitNs, stops, true));
}

bool CardIOManager::writeWaveform(uint32_t streamId, const std::vector<double>& samples, const ExchangeStops* stops)
{
    // The whole waveform under one hold, so another writer's packets do not interleave with it.
    const auto hold = lockWrites();
    for (std::size_t first = 0; first < samples.size(); first += kMaxOutputSamples) {
        const std::size_t count = std::min(kMaxOutputSamples, samples.size() - first);
        if (sendPacket(streamId, samples.data() + first, count, kWaveformWriteLimitNs, stops, false) == 0)
            return false;
    }
    return true;
}
