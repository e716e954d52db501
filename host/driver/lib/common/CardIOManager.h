#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include "libvrt/PacketDecoder.h"
#include "libvrt/PacketDescriptor.h"
#include "libvrt/StreamId.h"
#include "transport/ErrorStore.h"

class CardEngine;
class ErrorStore;
class PacketDistributor;
class PacketPool;
class ExchangeStops;
class StreamManager;

// Cuts one card's word stream into VITA-49 packets without copying: a packet is the list of word
// ranges (sub-packets) it occupies in the pool buffers, and may start in one buffer and end in a
// later one. Each complete packet becomes a PacketDescriptor routed by stream id to the card's
// StreamRecord of that stream. The data packets the records build from one split go on to the
// distributor together once it has cut every buffer it was given.
//
// Lock: `lock` serializes split (routing and the hand-on included) with reset. clearStreams and
// removeStream run on callers' threads and use each record's own lock and discard flag, so they
// may run while the card thread routes; before they return they wait for a split under way, so
// that no packet built before them reaches the distributor after them. A split holds a record's
// lock across a run of packets of its stream (a context and the record it precedes) and lets it
// go before the next stream's and before the hand-on: the lock order is `lock`, then one record's.
class Packetizer {
public:
    // Registers a record for every id of this card (ids of other cards are ignored).
    Packetizer(uint32_t cardKey, StreamManager* manager, PacketDistributor* sink, ErrorStore* errors,
               const std::vector<uint32_t>& streamIds);
    // The records hand their data packets to `sink` instead of a distributor (tests, tools). Without
    // a manager the records share the packetizer's own unscaled flag.
    Packetizer(uint32_t cardKey, StreamManager* manager, PacketSink sink, ErrorStore* errors,
               const std::vector<uint32_t>& streamIds);
    ~Packetizer();
    Packetizer(const Packetizer&) = delete;
    Packetizer& operator=(const Packetizer&) = delete;

    // Under the lock, so that it may run while the card thread splits.
    void registerStreams(const std::vector<uint32_t>& streamIds);
    // `words` words from the handle's word base. A packet size below 2 throws
    // HalqStreamException 0x8004400e "Not enough bytes given"; descriptor and record errors pass.
    void split(const PacketBufferHandlePtr& handle, uint32_t words);
    // The buffers of one receive in their order, `words[i]` words of `handles[i]`: as a split of
    // each, their packets handed on together. On a failure the packets cut before it go on first.
    void split(const PacketBufferHandlePtr* handles, const uint32_t* words, std::size_t count);
    // Back to packet start; the parts of a half-collected packet go with the next packet start.
    void reset();
    // Empties the pending list of every record; the records stay registered.
    void clearStreams();
    void removeStream(uint32_t streamId);

    uint32_t cardKey() const { return key; }
    // May be read on any thread (the others below only on the card's).
    bool atPacketStart() const { return packetStart.load(std::memory_order_relaxed); }
    uint32_t expectedWords() const { return expected; }
    uint32_t collectedWords() const { return collected; }
    std::size_t recordCount() const { return registry.size(); }
    StreamRecord* record(uint32_t streamId) const;
    // The parts of the packet being collected (read by the descriptor that completes it).
    const SubPacketList& currentParts() const { return parts; }

private:
    void splitLocked(const PacketBufferHandlePtr& handle, uint32_t words);
    // The descriptor of the packet collected in `parts`, with room for the packet made over it.
    PacketDescriptorPtr makeDescriptor(uint32_t packetHeader);
    // A packet of an unknown stream is dropped with one queued thread error.
    void route(const PacketDescriptorPtr& descriptor);
    // Lets the held record's lock go.
    void releaseRecord();
    // Hands the packets built so far to the distributor (or the sink) and empties the batch.
    void handOn();
    void emptyRecord(StreamRecord& record);
    std::atomic<bool>* unscaledFlag();

    SubPacketList parts;
    uint32_t key;
    std::mutex lock;
    std::atomic<bool> packetStart{true};
    // The header of the packet being collected and its size in words.
    uint32_t header = 0;
    uint32_t expected = 0;
    uint32_t collected = 0;
    StreamManager* streamManager;
    std::map<uint32_t, std::unique_ptr<StreamRecord>, StreamIdLess> registry;
    // The same records by ascending id in one array, which route searches for every packet: the
    // map's nodes cost a cache miss or more each.
    std::vector<std::pair<uint32_t, StreamRecord*>> routes;
    PacketSink sinkFunction;
    PacketDistributor* distributor = nullptr;
    // The allocations of the next context and data packets, made ahead (DescriptorMemory).
    DescriptorMemory contextMemory;
    DescriptorMemory dataMemory;
    // The data packets of the split under way; kept from split to split, so that it allocates
    // only while it grows.
    PacketBatch built;
    // The record whose lock the split under way holds (null: none), and that hold.
    StreamRecord* heldRecord = nullptr;
    std::unique_lock<std::mutex> recordHold;
    ErrorStore* errorStore;
    std::atomic<bool> ownUnscaled{false};
};

// One card's receive side: its engine, its packet pool, its packetizer, the receive loop run by
// the card's I/O thread, and the writer of output packets (run on callers' threads).
class CardIOManager {
public:
    // Takes ownership of the engine. `module` ("host:port") is the module the card is on: a failure
    // of the card's data path names it, so that a caller of several hosts learns which one is gone.
    CardIOManager(std::unique_ptr<CardEngine> engine, std::shared_ptr<Packetizer> packetizer, ErrorStore* errors,
                  uint32_t wordsPerBuffer, uint32_t bufferCount, std::string module = {});
    ~CardIOManager();
    CardIOManager(const CardIOManager&) = delete;
    CardIOManager& operator=(const CardIOManager&) = delete;

    // The thread body: gives the pool its pages (the first run only), then steps until interrupted
    // or a stream error, which is queued as a thread error and marks the stream failed. Either way
    // the splitter is reset and the engine cancelled.
    void run();
    // One receive step: a pool buffer filled by one engine read, split into packets. Returns at
    // once while the engine is disconnected or a park is asked (askToPark). A packet that stays
    // incomplete while the card sends nothing for 2 s throws HalqStreamException 0x8004400e
    // "Packet size is corrupted or invalid".
    void step();
    // The receive loop ended on a stream error: nothing is read until the thread is started again.
    bool streamFailed() const { return failedStream.load(); }
    // Before a thread is started on run(): no stream error, not parked, not ended.
    void prepareRun();
    // The stream error it ended on, as it was queued (its code and text, the module named):
    // code 0 while the loop reads.
    ErrorEntry streamFailure() const;
    // The module the card belongs to ("host:port"), which its failures name.
    const std::string& module() const { return moduleText; }

    // A pause of the receive loop between two receives, its thread kept, for a caller that
    // replaces the engine's connection: the loop leaves a receive it is in without splitting what
    // it got (the caller wakes the engine's read), then waits until unpark. awaitParked waits
    // until the loop waits so or has ended (false: a stream error or an interruption ended it,
    // and the thread must be started again). An interruption ends a parked loop as any other.
    void askToPark();
    bool awaitParked();
    void unpark();

    // One output packet of at most 65531 samples (more are cut to 65531): the samples sent, 0
    // when nothing went out within the limit (the engine sends packets whole or not at all). When
    // the card made room for part of the packet within the limit, that part goes out as a packet
    // of its own and the rest is left to the caller. The stream's packet count advances only with
    // a packet sent.
    // Both writes wait for the card by the session's `stops` (CardEngine::write): a stop of
    // another thread ends them between two packets, or the packet's wait for room.
    uint32_t writePacket(uint32_t streamId, std::vector<double> samples, int64_t timeLimitNs,
                         const ExchangeStops* stops);
    // The whole waveform in packets of 65531 samples, each with a 1 s limit. Stops at a packet the
    // card does not take within its limit and returns false: the card could not complete the
    // waveform from the packets after it, and waiting a second for each of them only delays the
    // failure.
    bool writeWaveform(uint32_t streamId, const std::vector<double>& samples, const ExchangeStops* stops);
    void clearOutputCounters() { outputCounters.clear(); }
    // Output packets to one card come from several callers' threads (two DAC channels, a
    // waveform download) and share the output buffer and counters: each write holds this lock,
    // and whoever replaces the engine's connection (connect, disconnect, restartCard) holds it too.
    std::unique_lock<std::mutex> lockWrites() { return std::unique_lock<std::mutex>(writeLock); }

    CardEngine& engine() const { return *cardEngine; }
    PacketPool& pool() const { return *packetPool; }
    Packetizer& packetizer() const { return *cardPacketizer; }
    // pthread id of the thread in run(), 0 before it starts.
    uint64_t threadId() const { return runningThread.load(); }

private:
    // Parks the loop while askToPark is in force (an interruption point).
    void parkIfAsked();
    bool parkAsked() const { return parkWanted.load(std::memory_order_acquire); }

    // Samples of the packet sent, 0 when it did not go out whole. `cutToRoom`: the packet is cut
    // to the room the engine has when the limit ends (a waveform's packets are sent whole only).
    std::size_t sendPacket(uint32_t streamId, const double* samples, std::size_t count, int64_t timeLimitNs,
                           const ExchangeStops* stops, bool cutToRoom);

    std::unique_ptr<CardEngine> cardEngine;
    std::unique_ptr<PacketPool> packetPool;
    std::shared_ptr<Packetizer> cardPacketizer;
    ErrorStore* errorStore;
    std::string moduleText;
    std::atomic<uint64_t> runningThread{0};
    std::atomic<bool> failedStream{false};
    // Read by the loop at each receive; the park states below change under parkLock.
    std::atomic<bool> parkWanted{false};
    boost::mutex parkLock;
    boost::condition_variable parkChanged;
    bool parked = false;
    bool loopEnded = false;
    mutable std::mutex failureLock; // a leaf: guards lastFailure only
    ErrorEntry lastFailure;
    // stream id -> 4-bit packet count of the next output packet.
    std::map<uint32_t, uint32_t> outputCounters;
    // Reused by writeWaveform and writePacket so a transfer allocates once.
    std::vector<uint32_t> outputWords;
    std::mutex writeLock;
};
