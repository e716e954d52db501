#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "transport/HalqStreamException.h"

namespace boost {
class thread;
class thread_group;
} // namespace boost

class CardIOManager;
class ClientManager;
class DigitizerClient;
class ErrorStore;
struct ErrorEntry;
class HDFDiskManager;
class PacketDistributor;
class TachClient;

// The session's owner of the card data streams: one card engine, one packetizer and one I/O
// thread per card, the packet distributor that fans complete data packets out to the client
// queues and the disk writer, and the disk-streaming thread.
//
// Threads: the manager's operations run on the caller's thread and, but for the ones below, must
// not run concurrently with each other; they take no lock over the card list, the flags or the
// thread queue. Output writes (writePacket, writeWaveform) and isConnected may come from any
// thread at any time (DAC channels and waveform downloads on their callers' threads): they hold
// the connection lock shared, and the operations that replace cards, engines' connections or I/O
// threads (initCardEngines, connect, disconnect, restartCard) hold it exclusively, so that a write
// never meets a card list being rebuilt or a connection being replaced. The card I/O threads only
// touch their own card, the distributor and the error store, and take no lock of the manager.
// connect, disconnect and restartCard stop a card's thread (interrupt, cancel the engine, join)
// before touching its engine or packetizer; reopenConnections parks it between two receives
// instead (CardIOManager::askToPark) and lets it go on once the card is reset.
class StreamManager {
public:
    // card key (chassis x 100 + slot) -> card address prefix, in key order.
    using SlotResourceMap = std::map<int32_t, std::string>;
    // card address prefix -> number of data channels of the card.
    using ChannelsPerCard = std::map<std::string, int32_t>;
    using CardList = std::vector<std::shared_ptr<CardIOManager>>;

    // The session makes its stream manager before it has a client manager, so `clients` is
    // normally null; initCardEngines brings the one to use.
    StreamManager(ErrorStore& errors, ClientManager* clients);
    // Disconnects the cards, clears the subscriptions, stops disk streaming and releases the
    // buffers; the first step that throws ends the sequence and its failure is dropped.
    ~StreamManager();
    StreamManager(const StreamManager&) = delete;
    StreamManager& operator=(const StreamManager&) = delete;

    // True once initCardEngines has made the card engines; never cleared.
    bool isInitialized() const;
    // Makes one engine, packetizer and I/O manager per card in ascending key order, then starts
    // the I/O threads; the cards' device paths and stream ports are read at once. A card without a channel count throws HalqStreamException 0x80044000
    // "StreamManager failed to init card engine."; engine failures pass as HalqCardIOException.
    // A failed call leaves no card of its own behind, so it can be retried.
    void initCardEngines(ClientManager* clients, SlotResourceMap slotResourceMap, std::vector<int32_t> streamIds,
                         const ChannelsPerCard& channelsPerCard);
    // One card: with prefer-PCIe the card's "common/stream/pxifile" device, falling back to the
    // socket (with a 0x00044002 warning) when the card has no such path (404) or the device does
    // not open; else the socket at "common/stream/port" of the card's host.
    void initCardEngine(ClientManager* clients, int32_t cardKey, const std::string& addressPrefix,
                        std::vector<int32_t> streamIds, int32_t channelCount);

    // Stops the threads, reconnects every engine, resets the splitters, output counters and
    // stream records, drops the disk manager's file and queues (its file-name pattern stays), and
    // starts the threads again.
    void connect();
    // connect, with every socket card's "common/stream/port" read again first and its engine
    // pointed there: a module that restarted serves its data port on another number. A failed read
    // ends it with the manager disconnected.
    void connectAnew();
    // Every card's data connection opened again, the banners awaited within one wait, with the
    // splitters, output counters and stream records reset as connect does; the subscriptions, the
    // queues and the disk writer stay. A card's connection takes with it what the card had built
    // and not yet sent: a measurement start that switched the card streams off drops that way
    // what the cards would still send of the earlier measurement. A failure leaves the manager
    // disconnected (isConnected false), so that the next measurement's start connects again.
    void reopenConnections();
    // reopenConnections on a thread of its own, for a caller with steps to take meanwhile that
    // need neither the manager nor the data connections (a measurement start's module reads):
    // until finish() or the destructor has joined it, the manager is the reopen's and the caller
    // touches none of it. The thread works for the caller's call: it keeps to the caller's time,
    // and when the caller holds the driver object's lock, its banner wait gives way to a stop
    // that waits for that lock as the caller's own exchanges do, so that the stop ends both.
    class ReopenAside {
    public:
        // No reopen: finish() does nothing.
        ReopenAside();
        // Joins; a failure the reopen met is dropped (it leaves the manager disconnected).
        ~ReopenAside();
        ReopenAside(ReopenAside&&) noexcept;
        ReopenAside& operator=(ReopenAside&&) noexcept;
        // Joins; rethrows the reopen's failure.
        void finish();

    private:
        friend class StreamManager;
        struct Run;
        std::unique_ptr<Run> run;
    };
    ReopenAside reopenConnectionsAside();
    void disconnect();
    // False after disconnect; otherwise whether every card's engine is connected and its I/O
    // thread still reads: a thread that ended on a stream error leaves a connection nobody reads,
    // which the on-demand connect of the next measurement must replace.
    bool isConnected() const;
    // The stream error of the first card whose I/O thread ended on one since it was started (its
    // records cannot come any more): code 0 while every card's thread reads.
    ErrorEntry streamFailure() const;

    void clearSubscriptions();
    // A measurement start's hold on the enabled streams (PacketDistributor::holdEnabledStreams),
    // from before it empties the queues until just before it switches the card streams on for
    // the new measurement. The release also drops the contexts the cards sent meanwhile ahead of
    // a data packet, so that none joins a packet of the new measurement.
    void holdMeasurementStreams();
    void releaseMeasurementStreams();
    void releaseBuffers();
    // Drops the stream's queued records and pending packets; the stream stays routable.
    void removeStream(int32_t streamId);
    void removeStreams(std::vector<int32_t> streamIds);

    boost::intrusive_ptr<DigitizerClient> createDigitizerClient();
    boost::intrusive_ptr<TachClient> createTachClient();
    void setEnabledStreams(std::vector<int32_t> streamIds);
    void setSecondaryStreams(std::vector<int32_t> streamIds);
    // Total pool budget in 32-bit words across the cards (0 = no limit); each card gets at least
    // 1536 words, as whole buffers of its pool.
    void setMemoryLimit(int64_t totalWords);

    // Starts a fresh disk-streaming thread (one at most); it records only when a file-name
    // pattern is set.
    void startDiskStreaming();
    void stopDiskStreaming();

    // Restarts the I/O thread and the engine of the stream's card and drops the stream's pending
    // packets; nothing happens when the card has no thread.
    void restartCard(int32_t streamId);
    // Output packets to a card's waveform outputs; an unknown card key does nothing (writePacket
    // returns 0, writeWaveform true). writeWaveform is false when the card did not take one of
    // the packets; the rest of the waveform was not sent.
    bool writeWaveform(int32_t cardKey, int32_t streamId, const std::vector<double>& samples);
    uint32_t writePacket(int32_t cardKey, int32_t streamId, std::vector<double> samples, int64_t timeLimitNs);

    HDFDiskManager& diskManager() { return *disk; }
    PacketDistributor& packetDistributor() { return *distributor; }
    ErrorStore& errors() { return errorStore; }
    const CardList& cards() const { return cardList; }

    // Samples of the current data format are raw counts: written by the measurement start and
    // the stream records (a raw-count context packet), read by the stream records and fetches.
    std::atomic<bool> unscaled{false};

    // Written by every Initialize before the connection starts: open a card's PCIe device path
    // instead of its socket when the card has one.
    bool preferPcie = false;

private:
    // Opens every card's data connection again and awaits their banners within one wait (the
    // connection lock held exclusively, the I/O threads stopped or parked).
    void reopenCards();
    struct IoThread {
        CardIOManager* card;
        boost::thread* thread;
    };

    // One card to set up: its key, its address prefix and its number of data channels.
    struct CardSetUp {
        int32_t key;
        std::string addressPrefix;
        int32_t channelCount;
    };

    void initLibraries();
    // The engines, packetizers and I/O managers of `cards`, appended to the card list in order.
    void makeCardEngines(ClientManager* clients, const std::vector<CardSetUp>& cards,
                         const std::vector<int32_t>& streamIds);
    void warnSocketFallback(int32_t cardKey);
    void startIoThreads();
    void startIoThread(const std::shared_ptr<CardIOManager>& card);
    void stopIoThreads();
    void resetCard(CardIOManager& card);
    void disconnectLocked();
    void connectLocked(bool readPorts);
    // Points every socket card's engine at the port its card answers now.
    void readStreamPorts();

    ErrorStore& errorStore;
    ClientManager* clientManager;
    CardList cardList;
    // The address prefix of each card of cardList, in its order.
    std::vector<std::string> cardPrefixes;
    // boost::thread_group guards itself with its own reader-writer lock (add/remove exclusive,
    // interrupt_all/join_all shared).
    std::unique_ptr<boost::thread_group> threadGroup;
    // The same threads in card-list order, with the card each one runs.
    std::deque<IoThread> ioThreads;
    std::shared_ptr<HDFDiskManager> disk;
    std::shared_ptr<PacketDistributor> distributor;
    std::atomic<boost::thread*> diskThread{nullptr};
    std::atomic<bool> initialized{false};
    // Read by model operations on any caller thread.
    std::atomic<bool> connected{false};
    // Shared by the writers, exclusive to whoever replaces what they write through (above); taken
    // before any card's write lock. `connectionTurn` comes first either way: a writer holds it only
    // until it has its share, an exclusive holder until it is done, so that while a reconnection
    // waits no new writer gets in and writers taking turns cannot hold it off for ever.
    mutable std::mutex connectionTurn;
    mutable std::shared_mutex connectionLock;
};
